// The profiler as the player offers it: no sampling (switching it on logs
// an error, samples and recorders do nothing), the memory figures of the
// engine's memory manager. The engine implements the externs natively
// ("OrvexEngine.Profiling.Profiler::<method>", "...Recorder::<method>").
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine.Profiling
{
    public sealed class Profiler
    {
        public static extern bool supported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string logFile
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enableBinaryLog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int maxNumberOfSamplesPerFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern uint usedHeapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long usedHeapSizeLong { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddFramesFromFile(string file);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSampleOnly(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetTempAllocatorRequestedSize(uint size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTempAllocatorSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalAllocatedMemoryLong();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalReservedMemoryLong();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetTotalUnusedReservedMemoryLong();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetRuntimeMemorySizeLong(OrvexEngine.Object o);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetMonoHeapSizeLong();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long GetMonoUsedSizeLong();
    }

    // A sampler's recorder: never enabled, nothing recorded.
    public sealed class Recorder
    {
#pragma warning disable 169
        IntPtr m_Ptr;
#pragma warning restore 169

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern long elapsedNanoseconds { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int sampleBlockCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        ~Recorder() { DisposeNative(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DisposeNative();
    }
}
