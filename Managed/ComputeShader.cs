// Compute shaders and compute buffers as scripts use them. A compute
// shader comes from the game's data; its kernels are found by name and
// dispatched with values, textures and buffers set by name. A compute
// buffer holds its native record from construction to Release (or
// Dispose); a buffer a script drops unreleased is finalized on the
// runtime's thread, which leaves the device alone and hands the record to
// the main thread for release.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public sealed partial class ComputeShader : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int FindKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasKernel(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetKernelThreadGroupSizes(int kernelIndex, out uint x, out uint y, out uint z);

        // Values, textures and buffers by property name or identifier (names
        // are interned with Shader.PropertyToID).
        public void SetFloat(string name, float val) { SetFloat(Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetFloat(int nameID, float val);
        public void SetInt(string name, int val) { SetInt(Shader.PropertyToID(name), val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetInt(int nameID, int val);
        public void SetVector(string name, Vector4 val) { SetVector(Shader.PropertyToID(name), val); }
        public void SetVector(int nameID, Vector4 val) { INTERNAL_CALL_SetVector(this, nameID, ref val); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVector(ComputeShader self, int nameID, ref Vector4 val);
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(Shader.PropertyToID(name), values); }
        public void SetFloats(int nameID, params float[] values) { Internal_SetFloats(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetFloats(int nameID, float[] values);
        public void SetInts(string name, params int[] values) { Internal_SetInts(Shader.PropertyToID(name), values); }
        public void SetInts(int nameID, params int[] values) { Internal_SetInts(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetInts(int nameID, int[] values);

        public void SetTexture(int kernelIndex, string name, Texture texture)
        {
            SetTexture(kernelIndex, Shader.PropertyToID(name), texture);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(int kernelIndex, int nameID, Texture texture);
        public void SetTextureFromGlobal(int kernelIndex, string name, string globalTextureName)
        {
            SetTextureFromGlobal(kernelIndex, Shader.PropertyToID(name), Shader.PropertyToID(globalTextureName));
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTextureFromGlobal(int kernelIndex, int nameID, int globalTextureNameID);
        public void SetBuffer(int kernelIndex, string name, ComputeBuffer buffer)
        {
            SetBuffer(kernelIndex, Shader.PropertyToID(name), buffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBuffer(int kernelIndex, int nameID, ComputeBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispatch(int kernelIndex, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset = 0)
        {
            Internal_DispatchIndirect(kernelIndex, argsBuffer, argsOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset);
    }

    [Flags]
    public enum ComputeBufferType
    {
        Default = 0,
        Raw = 1,
        Append = 2,
        Counter = 4,
        IndirectArguments = 256,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type) { InitBuffer(this, count, stride, type); }

        ~ComputeBuffer() { ReleaseFromFinalizer(this); }

        // The native buffer goes at once; the pointer is cleared here too, so
        // a later call raises NullReferenceException.
        public void Dispose()
        {
            DestroyBuffer(this);
            m_Ptr = IntPtr.Zero;
            GC.SuppressFinalize(this);
        }
        public void Release() { Dispose(); }

        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetData(Array data) { InternalSetData(data, ElementSize(data)); }
        public void GetData(Array data) { InternalGetData(data, ElementSize(data)); }
        static int ElementSize(Array data)
        {
            return data == null ? 0 : Marshal.SizeOf(data.GetType().GetElementType());
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetData(Array data, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalGetData(Array data, int elemSize);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCounterValue(uint counterValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffset);

        public IntPtr GetNativeBufferPtr()
        {
            IntPtr result;
            INTERNAL_CALL_GetNativeBufferPtr(this, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeBufferPtr(ComputeBuffer self, out IntPtr value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitBuffer(ComputeBuffer self, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DestroyBuffer(ComputeBuffer self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ReleaseFromFinalizer(ComputeBuffer self);
    }
}
