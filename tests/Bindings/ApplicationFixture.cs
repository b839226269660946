// Script-side probes of the application and logging suite: log callbacks
// defined from a script, and a log from a managed thread.
using System.Threading;
using OrvexEngine;

namespace OrvexBindingsFixture
{
    public static class LogProbe
    {
        static int s_First;
        static int s_Second;
        static string s_Last = "";

        static void First(string condition, string stackTrace, LogType type)
        {
            s_First++;
            s_Last = type + ":" + condition;
        }

        static void Second(string condition, string stackTrace, LogType type)
        {
            s_Second++;
        }

        // Two callbacks: the log callback is defined twice.
        public static void Listen()
        {
            Application.logMessageReceived += First;
            Application.logMessageReceived += Second;
        }

        public static void StopListening()
        {
            Application.logMessageReceived -= First;
            Application.logMessageReceived -= Second;
        }

        // "<calls of the first> <calls of the second> <last type:text>", then
        // counts from zero again.
        public static string Drain()
        {
            string text = s_First + " " + s_Second + " " + s_Last;
            s_First = 0;
            s_Second = 0;
            s_Last = "";
            return text;
        }

        public static void WarnFromThread(string message, Object context)
        {
            Thread thread = new Thread(() => Debug.LogWarning(message, context));
            thread.Start();
            thread.Join();
        }
    }
}
