// The split check's script: on its third frame it prints, one
// "vr split: name=value" line each, what the VR script calls say of the
// split display, after asking for a render viewport scale of 1.5.
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.VR;

namespace VRCheck
{
    public class SplitReport : MonoBehaviour
    {
        int seen;

        static void Print(string name, object value)
        {
            Console.WriteLine("vr split: " + name + "=" + value);
        }

        static string Text(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        void Update()
        {
            if (++seen != 3)
                return;
            Print("loadedDeviceName", VRSettings.loadedDeviceName);
            Print("enabled", VRSettings.enabled);
            Print("isDeviceActive", VRSettings.isDeviceActive);
            Print("eyeTextureWidth", VRSettings.eyeTextureWidth);
            Print("eyeTextureHeight", VRSettings.eyeTextureHeight);
            Print("supportedDevices", string.Join(",", VRSettings.supportedDevices));
            VRSettings.renderViewportScale = 1.5f;
            Print("renderViewportScale", Text(VRSettings.renderViewportScale));
            Vector3 head = InputTracking.GetLocalPosition(VRNode.Head);
            Print("head", Text(head.x) + " " + Text(head.y) + " " + Text(head.z));
            int dropped = 7;
            Print("droppedFrames", VRStats.TryGetDroppedFrameCount(out dropped) + " " + dropped);
            Console.Out.Flush();
        }
    }
}
