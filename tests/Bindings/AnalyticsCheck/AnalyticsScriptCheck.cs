using System;
using System.Collections.Generic;
using OrvexEngine;
using OrvexEngine.Analytics;

// The analytics check's game script: prints the remote settings once their
// update arrived ("remote: key=value;..."), sends two custom events and
// prints their results ("custom: <long name> <with parameters>"), throws
// the same exception in three frames, then quits.
public class AnalyticsScriptCheck : MonoBehaviour
{
    OrvexAnalyticsHandler handler;
    bool updated;
    int thrown;
    int frames;
    float quitAt = -1.0f;

    void Start()
    {
        RemoteSettings.Updated += OnUpdated;
        handler = new OrvexAnalyticsHandler();
        AnalyticsResult tooLong = handler.SendCustomEventName(new string('n', 101));
        CustomEventData data = new CustomEventData("check_event");
        data.AddString("level", "one");
        data.AddInt32("score", 42);
        data.AddBool("won", true);
        AnalyticsResult sent = handler.SendCustomEvent(data);
        Debug.Log("custom: " + (int)tooLong + " " + (int)sent);
        handler.FlushEvents();
    }

    void OnUpdated()
    {
        if (updated)
            return;
        updated = true;
        List<string> pairs = new List<string>();
        foreach (string key in RemoteSettings.GetKeys())
        {
            string value;
            if (RemoteSettings.HasKey(key) && RemoteSettings.GetString(key, "\u0001") != "\u0001")
                value = RemoteSettings.GetString(key);
            else if (RemoteSettings.GetInt(key, int.MinValue) != int.MinValue)
                value = RemoteSettings.GetInt(key).ToString();
            else if (RemoteSettings.GetBool(key, false) || !RemoteSettings.GetBool(key, true))
                value = RemoteSettings.GetBool(key) ? "true" : "false";
            else
                value = RemoteSettings.GetFloat(key).ToString(System.Globalization.CultureInfo.InvariantCulture);
            pairs.Add(key + "=" + value);
        }
        Debug.Log("remote: " + string.Join(";", pairs.ToArray()));
    }

    void Update()
    {
        ++frames;
        if (!updated && frames < 3000)
            return;
        if (thrown < 3)
        {
            ++thrown;
            throw new InvalidOperationException("analytics check failure");
        }
        // A little time for the uploads under way, then the quit flushes.
        if (quitAt < 0.0f)
            quitAt = Time.realtimeSinceStartup + 2.0f;
        if (Time.realtimeSinceStartup >= quitAt)
            Application.Quit();
    }
}
