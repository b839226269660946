// Script logging: the Debug class's log calls, which go through the
// engine's log pipeline (the file and the console, with the script's stack
// trace), and the writer that carries the managed console into the same
// log. The engine implements the calls natively
// ("OrvexEngine.DebugLogHandler::<method>", "OrvexEngine.Debug::<method>",
// "OrvexEngine.OrvexLogWriter::<method>").
using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace OrvexEngine
{
    // The kinds of log entry, as the engine numbers them.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    // The engine's side of Debug's log calls.
    internal sealed class DebugLogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);
    }

    public sealed class Debug
    {
        static string Text(object message)
        {
            return message != null ? message.ToString() : "Null";
        }

        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), null); }
        public static void Log(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Log, Text(message), context);
        }
        public static void LogWarning(object message)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null);
        }
        public static void LogWarning(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Warning, Text(message), context);
        }
        public static void LogError(object message) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), null); }
        public static void LogError(object message, Object context)
        {
            DebugLogHandler.Internal_Log(LogType.Error, Text(message), context);
        }
        public static void LogException(Exception exception)
        {
            DebugLogHandler.Internal_LogException(exception, null);
        }
        public static void LogException(Exception exception, Object context)
        {
            DebugLogHandler.Internal_LogException(exception, context);
        }
        public static void LogFormat(string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), null);
        }
        public static void LogFormat(Object context, string format, params object[] args)
        {
            DebugLogHandler.Internal_Log(LogType.Log, string.Format(format, args), context);
        }

        // A failed condition logs an assert entry.
        public static void Assert(bool condition)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, "Assertion failed", null);
        }
        public static void Assert(bool condition, object message)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null);
        }
        public static void Assert(bool condition, object message, Object context)
        {
            if (!condition)
                DebugLogHandler.Internal_Log(LogType.Assert, Text(message), context);
        }

        // Lines for a scene view: the player has none, so they draw nothing.
        public static void DrawLine(Vector3 start, Vector3 end) {}
        public static void DrawLine(Vector3 start, Vector3 end, Color color) {}
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration) {}
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest) {}
        public static void DrawRay(Vector3 start, Vector3 dir) {}
        public static void DrawRay(Vector3 start, Vector3 dir, Color color) {}
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration) {}
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();
        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();
    }

    // Console.Out and Console.Error of the scripts: the text goes to the
    // engine's console output (the log file, or standard output), whole lines
    // at a time and in order, whichever Write overload the caller takes; text
    // after the last line end waits for the next line or for Flush.
    internal sealed class OrvexLogWriter : TextWriter
    {
        readonly StringBuilder m_Pending = new StringBuilder();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void WriteStringToOrvexLog(string text);

        public override Encoding Encoding { get { return Encoding.UTF8; } }

        public override void Write(char value)
        {
            lock (m_Pending)
            {
                m_Pending.Append(value);
                if (value == '\n')
                    HandOverLines();
            }
        }

        public override void Write(string value)
        {
            if (value == null)
                return;
            lock (m_Pending)
            {
                m_Pending.Append(value);
                if (value.IndexOf('\n') >= 0)
                    HandOverLines();
            }
        }

        public override void Write(char[] buffer, int index, int count)
        {
            if (buffer == null)
                return;
            Write(new string(buffer, index, count));
        }

        public override void Flush()
        {
            lock (m_Pending)
            {
                if (m_Pending.Length == 0)
                    return;
                string text = m_Pending.ToString();
                m_Pending.Length = 0;
                WriteStringToOrvexLog(text);
            }
        }

        // Hands over everything up to the last line end.
        void HandOverLines()
        {
            string text = m_Pending.ToString();
            int end = text.LastIndexOf('\n') + 1;
            m_Pending.Remove(0, end);
            WriteStringToOrvexLog(text.Substring(0, end));
        }
    }
}
