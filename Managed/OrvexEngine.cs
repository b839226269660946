// The engine assembly: the classes the engine binds to and the sample's
// scripts derive from. The scripting work grows it; games ship their own.
// HasNativeObject and RectTransform's recording of its driven-properties
// call are looked up by the scripting suites on these classes. The core
// classes are partial: each area adds its members (internal calls, helpers)
// in its own file of this folder.
using System;

namespace OrvexEngine
{
    public partial class Object
    {
        // The native object; the engine writes it right after the header.
#pragma warning disable 649
        IntPtr m_CachedPtr;
#pragma warning restore 649

        public bool HasNativeObject() { return m_CachedPtr != IntPtr.Zero; }
    }

    public partial class Component : Object {}
    public partial class Behaviour : Component {}
    public partial class MonoBehaviour : Behaviour {}
    public partial class GameObject : Object {}
    public partial class Transform : Component {}

    public partial class RectTransform : Transform
    {
        // What the engine's calls delivered.
        public static int reapplyCount;
        public static RectTransform lastDriven;

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ++reapplyCount;
            lastDriven = driven;
        }
    }

    // The exception the engine raises for its own failures in script calls.
    public class OrvexException : Exception
    {
        public OrvexException() {}
        public OrvexException(string message) : base(message) {}
    }

    // Exceptions as the engine logs them: the message, then one line per
    // frame, "Class:Method(Parameters) (at file:line)" where the debug data
    // knows the source.
    public static partial class StackTraceUtility
    {
        static void ExtractStringFromExceptionInternal(object exceptionObject, out string message,
                                                       out string stackTrace)
        {
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null or a non-exception");
            message = exception.GetType().FullName + ": " + exception.Message;
            var text = new System.Text.StringBuilder();
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                if (current != exception)
                    text.Append("Rethrow as ").Append(current.GetType().Name).Append(": ").Append(current.Message)
                        .Append("\n");
                AppendFrames(text, new System.Diagnostics.StackTrace(current, true));
            }
            stackTrace = text.ToString();
        }

        // The calling script's stack for a log message, one line per frame as
        // for an exception, from the frame that called this one.
        static string ExtractStackTraceForLog()
        {
            var text = new System.Text.StringBuilder();
            AppendFrames(text, new System.Diagnostics.StackTrace(1, true));
            return text.ToString();
        }

        static void AppendFrames(System.Text.StringBuilder text, System.Diagnostics.StackTrace trace)
        {
            for (int i = 0; i < trace.FrameCount; ++i)
            {
                System.Diagnostics.StackFrame frame = trace.GetFrame(i);
                System.Reflection.MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type != null)
                    text.Append(type.FullName).Append(":");
                text.Append(method.Name).Append("(");
                System.Reflection.ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; ++p)
                {
                    if (p != 0)
                        text.Append(", ");
                    text.Append(parameters[p].ParameterType.Name);
                }
                text.Append(")");
                string file = frame.GetFileName();
                if (!string.IsNullOrEmpty(file))
                    text.Append(" (at ").Append(file.Replace('\\', '/')).Append(":").Append(frame.GetFileLineNumber())
                        .Append(")");
                text.Append("\n");
            }
        }
    }
}
