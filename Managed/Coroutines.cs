// Coroutines as scripts see them: the yield instructions the engine reads
// (their first field is what it needs), the handle of a running coroutine and
// the helpers the engine calls to step an enumerator and to make a late-bound
// call by name.
using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    // The base of every value a coroutine may yield to wait for something.
    public class YieldInstruction {}

    // Resumes after the given number of seconds of scaled time.
    public sealed class WaitForSeconds : YieldInstruction
    {
        // Read by the engine as the first field.
        internal float m_Seconds;

        public WaitForSeconds(float seconds) { m_Seconds = seconds; }
    }

    // Resumes in the next fixed step.
    public sealed class WaitForFixedUpdate : YieldInstruction {}

    // Resumes at the end of the frame, after rendering.
    public sealed class WaitForEndOfFrame : YieldInstruction {}

    // A running coroutine; yielding it waits until it finishes.
    public sealed partial class Coroutine : YieldInstruction
    {
        // The engine's record; written by the engine right after the header.
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        Coroutine() {}

        ~Coroutine() { ReleaseCoroutine(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();
    }

    // An asynchronous engine operation; yielding it waits until it is done.
    public partial class AsyncOperation : YieldInstruction
    {
        // The engine's operation, right after the header.
#pragma warning disable 649
        internal IntPtr m_Ptr;
#pragma warning restore 649

        // Gives the wrapper's reference of the engine's operation back. The
        // wrappers the engine makes hold none yet, except the one of
        // Application.RequestUserAuthorization; no finalizer calls it before
        // every wrapper holds one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();
    }
}
