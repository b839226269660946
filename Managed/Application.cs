// The player-wide services of the scripts: quitting, the player's identity,
// folders and command line, the frame-rate target, the log callback,
// screenshots and URLs (Application), and the crash reports (CrashReport).
// The engine implements the calls natively
// ("OrvexEngine.Application::<method>", "OrvexEngine.CrashReport::<method>").
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum RuntimePlatform
    {
        WindowsPlayer = 2,
    }

    public enum NetworkReachability
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    }

    public enum StackTraceLogType
    {
        None = 0,
        ScriptOnly = 1,
        Full = 2,
    }

    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    public enum UserAuthorization
    {
        WebCam = 1,
        Microphone = 2,
    }

    public sealed class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);
        public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled,
                                                           string errorMsg);

        static LogCallback s_LogCallbackHandler;

        // Every log of the engine and the scripts, on the main thread.
        public static event LogCallback logMessageReceived
        {
            add
            {
                s_LogCallbackHandler += value;
                SetLogCallbackDefined(true);
            }
            remove
            {
                s_LogCallbackHandler -= value;
                if (s_LogCallbackHandler == null)
                    SetLogCallbackDefined(false);
            }
        }

        // Called by the engine for every log while a callback is defined.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (!invokedOnMainThread)
                return;
            LogCallback handler = s_LogCallbackHandler;
            if (handler != null)
                handler(logString, stackTrace, type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLogCallbackDefined(bool defined);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Unload();

        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern RuntimePlatform platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern NetworkReachability internetReachability
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool get_isBatchmode();
        public static bool isBatchMode { get { return get_isBatchmode(); } }
        public static extern bool isTestRun { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isHumanControllingUs { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string orvexVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int installMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int sandboxType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RequestAdvertisingIdentifierAsync(AdvertisingIdentifierCallback delegateMethod);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void ForceCrash(int mode);

        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern StackTraceLogType stackTraceLogType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern StackTraceLogType GetStackTraceLogType(LogType logType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetStackTraceLogType(LogType logType, StackTraceLogType stackTraceType);
        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool submitAnalytics { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);
        // 1 for a scene the player can load (all of it is at hand), else 0.
        public static float GetStreamProgressForLevel(string levelName)
        {
            return GetStreamProgressForLevelByName(levelName);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float GetStreamProgressForLevelByName(string levelName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);
        public static bool CanStreamedLevelBeLoaded(string levelName)
        {
            return CanStreamedLevelBeLoadedByName(levelName);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool CanStreamedLevelBeLoadedByName(string levelName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetBuildTags();
        public static extern string buildGUID { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExternalCall(string script);

        // A call of the hosting page's script: the player has no page, so the
        // call text is only logged. Arguments are written as script values:
        // texts quoted, numbers in the invariant culture, null as null.
        public static void ExternalCall(string functionName, params object[] args)
        {
            var call = new System.Text.StringBuilder(functionName).Append('(');
            for (int i = 0; args != null && i < args.Length; ++i)
            {
                if (i != 0)
                    call.Append(',');
                call.Append(ScriptValue(args[i]));
            }
            Internal_ExternalCall(call.Append(");").ToString());
        }

        public static void ExternalEval(string script) { Internal_ExternalCall(script); }

        static string ScriptValue(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + ((string)value).Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"";
            if (value is bool)
                return (bool)value ? "true" : "false";
            IFormattable number = value as IFormattable;
            return number != null ? number.ToString(null, System.Globalization.CultureInfo.InvariantCulture)
                                  : value.ToString();
        }

        public static extern string version { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string identifier { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string installerName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string productName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string companyName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string cloudProjectId { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void CaptureScreenshot(string filename) { CaptureScreenshot(filename, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        // An operation that is done at once: nothing is asked of the user.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(UserAuthorization mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool HasARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetValueForARGV(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);
    }

    // The crash reports kept for scripts: none on this player.
    public sealed class CrashReport
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetReports();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetReportData(string id, out double secondsSinceUnixEpoch);
    }
}
