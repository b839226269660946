// The game script of the VR settings check: the sample's build lists no VR
// device, so every VR call answers neutrally. On Start it prints, one
// "check: name=value" line each, the settings, the device, the statistics
// and the tracked nodes, then asks for no device and prints "Done".
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Internal.VR;
using OrvexEngine.VR;

namespace VRSettingsCheck
{
    public class VRSettingsScript : MonoBehaviour
    {
        static void Print(string name, object value)
        {
            Console.WriteLine("check: " + name + "=" + value);
        }

        static string Text(float value)
        {
            return value.ToString("0.###", CultureInfo.InvariantCulture);
        }

        static string Text(Vector3 v)
        {
            return Text(v.x) + " " + Text(v.y) + " " + Text(v.z);
        }

        void Start()
        {
            Print("loadedDeviceName", "[" + VRSettings.loadedDeviceName + "]");
            Print("enabled", VRSettings.enabled);
            Print("isDeviceActive", VRSettings.isDeviceActive);
            Print("showDeviceView", VRSettings.showDeviceView);
            Print("renderScale", Text(VRSettings.renderScale));
            Print("eyeTextureWidth", VRSettings.eyeTextureWidth);
            Print("eyeTextureHeight", VRSettings.eyeTextureHeight);
            VRSettings.renderViewportScale = 1.5f;
            Print("renderViewportScale", Text(VRSettings.renderViewportScale));
            Print("supportedDevices", string.Join(",", VRSettings.supportedDevices));
            Print("isPresent", VRDevice.isPresent);
            Print("family", "[" + VRDevice.family + "]");
            Print("model", "[" + VRDevice.model + "]");
            Print("refreshRate", Text(VRDevice.refreshRate));
            Print("trackingSpace", (int)VRDevice.GetTrackingSpaceType());
            Print("setTrackingSpace", VRDevice.SetTrackingSpaceType(TrackingSpaceType.RoomScale));
            Print("nativePtr", VRDevice.GetNativePtr().ToInt64());
            int dropped = 7;
            Print("droppedFrames", VRStats.TryGetDroppedFrameCount(out dropped) + " " + dropped);
            float gpu = 7.0f;
            Print("gpuTime", VRStats.TryGetGPUTimeLastFrame(out gpu) + " " + Text(gpu));
            Print("head", Text(InputTracking.GetLocalPosition(VRNode.Head)));
            Quaternion rotation = InputTracking.GetLocalRotation(VRNode.LeftHand);
            Print("leftHandRotation", Text(rotation.x) + " " + Text(rotation.y) + " " + Text(rotation.z) + " " +
                                          Text(rotation.w));
            InputTracking.Recenter();
            InputTracking.disablePositionalTracking = true;
            Print("positionalTrackingDisabled", InputTracking.disablePositionalTracking);
            VRTestMock.Reset();
            VRSettings.LoadDeviceByName(new string[0]);
            Console.WriteLine("Done");
            Console.Out.Flush();
        }
    }
}
