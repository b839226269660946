// The managed end of the native input queue: the engine hands over the
// queued event records, the newly discovered devices and the update steps;
// scripts of the input system register for them and query the native side
// through the internal calls.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngineInternal.Input
{
    public struct NativeInputDeviceInfo
    {
        public int deviceId;
        public string deviceName;
        public string deviceDescriptor;
    }

    public delegate void NativeUpdateCallback(int updateType, int eventCount, IntPtr eventData);
    public delegate void NativeDeviceDiscoveredCallback(NativeInputDeviceInfo deviceInfo);
    public delegate void NativeBeforeUpdateCallback(int updateType);

    public partial class NativeInputSystem
    {
        public static NativeUpdateCallback onUpdate;
        public static NativeBeforeUpdateCallback onBeforeUpdate;
        public static NativeDeviceDiscoveredCallback onDeviceDiscovered;

        static int s_LastUpdateType;

        // The update step that follows (0..3).
        static void NotifyUpdate(int updateType)
        {
            s_LastUpdateType = updateType;
            NativeBeforeUpdateCallback callback = onBeforeUpdate;
            if (callback != null)
                callback(updateType);
        }

        // The records are valid only during this call.
        static void NotifyEvents(int eventCount, IntPtr eventData)
        {
            NativeUpdateCallback callback = onUpdate;
            if (callback != null)
                callback(s_LastUpdateType, eventCount, eventData);
        }

        static void NotifyDeviceDiscovered(NativeInputDeviceInfo deviceInfo)
        {
            NativeDeviceDiscoveredCallback callback = onDeviceDiscovered;
            if (callback != null)
                callback(deviceInfo);
        }

        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern double zeroEventTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The record and the number of bytes it may take.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendInput(IntPtr inputEvent, int length);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetDeviceConfiguration(int deviceId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetControlConfiguration(int deviceId, int controlIndex);

        public static float pollingFrequency
        {
            set { SetPollingFrequencyInternal(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetPollingFrequencyInternal(float hertz);
    }
}
