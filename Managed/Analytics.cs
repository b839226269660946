// Analytics for scripts: the handler that sends user attributes,
// transactions and custom events, the custom-event data with its typed
// parameters, the remote settings with their update event, and the
// performance reporting switch. Sending calls answer an AnalyticsResult.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine.Analytics
{
    public enum AnalyticsResult
    {
        Ok = 0,
        NotInitialized = 1,
        AnalyticsDisabled = 2,
        TooManyItems = 3,
        SizeLimitReached = 4,
        TooManyRequests = 5,
        InvalidData = 6,
        UnsupportedPlatform = 7,
    }

    public enum Gender
    {
        Male = 0,
        Female = 1,
        Unknown = 2,
    }

    // The native handler behind it is shared; this object holds one
    // reference from its creation to Dispose (or its finalizer).
    [StructLayout(LayoutKind.Sequential)]
    public class OrvexAnalyticsHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public OrvexAnalyticsHandler() { InternalCreate(); }
        ~OrvexAnalyticsHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();

        public static extern bool limitUserTracking
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool deviceStatsEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult FlushEvents();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult SetUserId(string userId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult SetUserGender(Gender gender);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult SetUserBirthYear(int birthYear);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult Transaction(string productId, double amount, string currency);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnalyticsResult InternalTransaction(string productId, double amount, string currency,
            string receiptPurchaseData, string signature, bool usingIAPService);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult SendCustomEventName(string customEventName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnalyticsResult SendCustomEvent(CustomEventData eventData);

        public AnalyticsResult Transaction(string productId, double amount, string currency,
            string receiptPurchaseData, string signature, bool usingIAPService)
        {
            return InternalTransaction(productId, amount, currency, receiptPurchaseData, signature, usingIAPService);
        }
    }

    // A custom event's name and parameters; the same data can be sent again.
    [StructLayout(LayoutKind.Sequential)]
    public class CustomEventData : IDisposable
    {
        internal IntPtr m_Ptr;

        public CustomEventData(string name) { InternalCreate(name); }
        ~CustomEventData() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreate(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddString(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddBool(string key, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddChar(string key, char value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddByte(string key, byte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddSByte(string key, sbyte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddInt16(string key, short value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddUInt16(string key, ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddInt32(string key, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddUInt32(string key, uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddInt64(string key, long value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddUInt64(string key, ulong value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool AddDouble(string key, double value);

        // Each entry by the type of its value; false for a value of another
        // type or a key already present.
        public bool Add(IDictionary<string, object> eventData)
        {
            foreach (KeyValuePair<string, object> item in eventData)
            {
                object value = item.Value;
                bool added;
                if (value == null) added = AddString(item.Key, "null");
                else if (value is string) added = AddString(item.Key, (string)value);
                else if (value is bool) added = AddBool(item.Key, (bool)value);
                else if (value is char) added = AddChar(item.Key, (char)value);
                else if (value is byte) added = AddByte(item.Key, (byte)value);
                else if (value is sbyte) added = AddSByte(item.Key, (sbyte)value);
                else if (value is short) added = AddInt16(item.Key, (short)value);
                else if (value is ushort) added = AddUInt16(item.Key, (ushort)value);
                else if (value is int) added = AddInt32(item.Key, (int)value);
                else if (value is uint) added = AddUInt32(item.Key, (uint)value);
                else if (value is long) added = AddInt64(item.Key, (long)value);
                else if (value is ulong) added = AddUInt64(item.Key, (ulong)value);
                else if (value is float) added = AddDouble(item.Key, (double)(float)value);
                else if (value is double) added = AddDouble(item.Key, (double)value);
                else added = AddString(item.Key, value.ToString());
                if (!added)
                    return false;
            }
            return true;
        }
    }

    // The start-up and scene-loading events; off spares the one start-up
    // event.
    public static class PerformanceReporting
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}

namespace OrvexEngine
{
    // Values the game's operators set on the server, read back by kind; a
    // key of another kind answers the default. Updated raises after every
    // configuration that carries them, on the main thread.
    public static class RemoteSettings
    {
        public delegate void UpdatedEventHandler();

        public static event UpdatedEventHandler Updated;

        internal static void CallOnUpdate()
        {
            UpdatedEventHandler handler = Updated;
            if (handler != null)
                handler();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);
        public static int GetInt(string key) { return GetInt(key, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);
        public static float GetFloat(string key) { return GetFloat(key, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetString(string key, string defaultValue);
        public static string GetString(string key) { return GetString(key, ""); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetBool(string key, bool defaultValue);
        public static bool GetBool(string key) { return GetBool(key, false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetCount();
    }
}
