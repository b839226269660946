// The scripting core of the engine assembly: ScriptableObject (whose
// instances the engine holds in native behaviours without game object),
// SetupCoroutine (the managed half of coroutine steps and late-bound calls)
// and the stack-trace post-processing of logged exceptions.
using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class ScriptableObject : Object
    {
        // A script's own `new` reports here: the engine warns and gives the
        // object a native side. Objects the engine makes already have one.
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void Internal_CreateScriptableObject(ScriptableObject self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern static ScriptableObject CreateInstance(string className);

        public static ScriptableObject CreateInstance(Type type)
        {
            return CreateInstanceFromType(type);
        }

        public static T CreateInstance<T>() where T : ScriptableObject
        {
            return (T)CreateInstance(typeof(T));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static ScriptableObject CreateInstanceFromType(Type type);

        public void SetDirty()
        {
            INTERNAL_CALL_SetDirty(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern static void INTERNAL_CALL_SetDirty(ScriptableObject self);
    }

    public sealed class SetupCoroutine
    {
        // One step of a coroutine: MoveNext's answer written through the
        // engine's address.
        unsafe static void InvokeMoveNext(IEnumerator enumerator, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            *(bool*)returnValueAddress = enumerator.MoveNext();
        }

        // A call by name whose argument the engine could not convert itself.
        static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] {variable} : null;
            return behaviour.GetType().InvokeMember(
                name, BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance,
                null, behaviour, arguments, null, null, null);
        }

        static object InvokeStatic(Type type, string name, object variable)
        {
            object[] arguments = variable != null ? new object[] {variable} : null;
            return type.InvokeMember(
                name, BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static,
                null, null, arguments, null, null, null);
        }
    }

    public static partial class StackTraceUtility
    {
        // The engine's own helper frames, which say nothing about the script.
        static readonly string[] s_InternalFrames = {
            "OrvexEngine.StackTraceUtility:", "OrvexEngine.SetupCoroutine:", "System.Reflection.",
            "OrvexEngine.DebugLogHandler:",
        };

        // The trace as logged: with `stripEngineInternalInformation` the
        // lines of engine-internal frames are dropped; every line ends with
        // a line feed.
        static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            var text = new System.Text.StringBuilder(oldString.Length);
            foreach (string line in oldString.Split('\n'))
            {
                if (line.Length == 0)
                    continue;
                if (stripEngineInternalInformation && IsInternalFrame(line))
                    continue;
                text.Append(line).Append('\n');
            }
            return text.ToString();
        }

        static bool IsInternalFrame(string line)
        {
            foreach (string prefix in s_InternalFrames)
                if (line.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            return false;
        }
    }
}
