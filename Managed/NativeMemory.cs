// Native memory and safety handles for the scripts' native containers. The
// calls take raw addresses: the container that allocated the memory owns it.
// The engine implements the externs natively ("OrvexEngine.UnsafeUtility::
// <method>", "OrvexEngine.AtomicSafetyHandle::<method>").
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // Where native container memory comes from; None and Invalid allocate
    // nothing.
    public enum Allocator
    {
        Invalid = 0,
        None = 1,
        Temp = 2,
        TempJob = 3,
        Persistent = 4,
    }

    public static class UnsafeUtility
    {
        // Throws ArgumentException for a negative size or an alignment that
        // is not a power of two; IntPtr.Zero for an allocator without memory.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr Malloc(int size, int alignment, Allocator allocator);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Free(IntPtr memory, Allocator allocator);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MemCpy(IntPtr destination, IntPtr source, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SizeOfStruct(Type type);
        // Logs an error at the given place, without a stack trace.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LogError(string message, string filename, int line);
    }

    // A version-checked handle: the shared version word and the version this
    // copy was made with. Once released, every copy fails its checks.
    [StructLayout(LayoutKind.Sequential)]
    public struct AtomicSafetyHandle
    {
        internal IntPtr versionNode;
        internal int version;

        public static AtomicSafetyHandle Create()
        {
            AtomicSafetyHandle handle;
            Create_Injected(out handle);
            return handle;
        }

        public static void Release(AtomicSafetyHandle handle) { Release_Injected(ref handle); }
        public static void EnforceAllBufferJobsHaveCompletedAndRelease(AtomicSafetyHandle handle)
        {
            EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref handle);
        }
        public static void CheckReadAndThrow(AtomicSafetyHandle handle) { CheckReadAndThrowNoEarlyOut_Injected(ref handle); }
        public static void CheckWriteAndThrow(AtomicSafetyHandle handle) { CheckWriteAndThrowNoEarlyOut_Injected(ref handle); }
        public static void CheckDeallocateAndThrow(AtomicSafetyHandle handle) { CheckDeallocateAndThrow_Injected(ref handle); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Create_Injected(out AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Release_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EnforceAllBufferJobsHaveCompletedAndRelease_Injected(ref AtomicSafetyHandle handle);
        // The handle can no longer be deallocated.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PrepareUndisposable(ref AtomicSafetyHandle handle);
        // Makes the handle follow the secondary version word.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseSecondaryVersion(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BumpSecondaryVersion(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CheckReadAndThrowNoEarlyOut_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CheckWriteAndThrowNoEarlyOut_Injected(ref AtomicSafetyHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CheckDeallocateAndThrow_Injected(ref AtomicSafetyHandle handle);
    }

    // Property names as ids: the CRC-32 of the name's UTF-8 bytes, 0 for null.
    public static class PropertyNameUtils
    {
        public static PropertyName PropertyNameFromString(string name)
        {
            PropertyName result;
            PropertyNameFromString_Injected(name, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void PropertyNameFromString_Injected(string name, out PropertyName result);
    }
}
