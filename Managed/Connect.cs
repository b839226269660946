// The project's online-service settings for scripts: the connect settings'
// switches and test addresses, the ads record (for the script side only:
// nothing in the player shows ads), and the crash report handler's switch
// for the capture of exceptions.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine.Connect
{
    internal static class OrvexConnectSettings
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool testMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern string testEventUrl
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern string testConfigUrl
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int testInitMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    internal static class OrvexAdsSettings
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool initializeOnStartup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool testMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsPlatformEnabled(RuntimePlatform platform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPlatformEnabled(RuntimePlatform platform, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetGameId(RuntimePlatform platform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGameId(RuntimePlatform platform, string gameId);
    }
}

namespace OrvexEngine.CrashReportHandler
{
    // False (and ignored) while no crash report uploader runs.
    public static class CrashReportHandler
    {
        public static extern bool enableCaptureExceptions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
