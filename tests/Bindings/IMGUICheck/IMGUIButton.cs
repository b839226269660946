// The game script of the GUI button check: its OnGUI draws a GUI.Button at
// (50, 60, 120, 40) with a style of its own (a white background, no text
// drawn without a text module) and prints "clicked" each time the button
// reports a click. It prints "check: ready" once the frames have settled.
// Each mouse press and release OnGUI sees goes as a line ("MouseDown",
// "MouseUp") into the transcript file named by ORVEX_IMGUI_TRANSCRIPT, once
// the button has had it: the check sends the next input when the one before
// has arrived.
using System;
using System.IO;
using OrvexEngine;

namespace IMGUICheck
{
    public class IMGUIButtonScript : MonoBehaviour
    {
        int frame;
        GUIStyle style;
        string transcript;

        void Start()
        {
            Texture2D white = new Texture2D(1, 1);
            white.SetPixel(0, 0, Color.white);
            white.Apply();
            style = new GUIStyle();
            style.normal.background = white;
            transcript = Environment.GetEnvironmentVariable("ORVEX_IMGUI_TRANSCRIPT");
        }

        void Update()
        {
            if (++frame == 20)
                Console.WriteLine("check: ready");
        }

        void OnGUI()
        {
            EventType type = Event.current.type;
            if (GUI.Button(new Rect(50, 60, 120, 40), "Press", style))
                Console.WriteLine("clicked");
            if (transcript != null && (type == EventType.MouseDown || type == EventType.MouseUp))
                File.AppendAllText(transcript, type + "\n");
        }
    }
}
