// Shader values of one draw, set beside a material: floats, vectors,
// colours, matrices, textures, compute buffers and their arrays, by property
// name or identifier (strings are interned with Shader.PropertyToID). A name
// never set reads as 0, (0, 0, 0, 0), the identity matrix, a null texture or
// a null array; a float is not read back as a vector. The block holds its
// native values from construction to Dispose (or the finalizer); any call
// after that raises NullReferenceException.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class MaterialPropertyBlock : IDisposable
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        public void Dispose()
        {
            DestroyBlock();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DestroyBlock();

        public extern bool isEmpty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public void SetFloat(string name, float value) { SetFloatImpl(Shader.PropertyToID(name), value); }
        public void SetFloat(int nameID, float value) { SetFloatImpl(nameID, value); }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVectorImpl(this, nameID, ref value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrixImpl(this, nameID, ref value); }
        // A null texture or buffer clears the name's value.
        public void SetTexture(string name, Texture value) { SetTextureImpl(Shader.PropertyToID(name), value); }
        public void SetTexture(int nameID, Texture value) { SetTextureImpl(nameID, value); }
        public void SetBuffer(string name, ComputeBuffer value) { SetBufferImpl(Shader.PropertyToID(name), value); }
        public void SetBuffer(int nameID, ComputeBuffer value) { SetBufferImpl(nameID, value); }

        public float GetFloat(string name) { return GetFloatImpl(Shader.PropertyToID(name)); }
        public float GetFloat(int nameID) { return GetFloatImpl(nameID); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID)
        {
            Vector4 value;
            INTERNAL_CALL_GetVectorImpl(this, nameID, out value);
            return value;
        }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 value;
            INTERNAL_CALL_GetMatrixImpl(this, nameID, out value);
            return value;
        }
        public Texture GetTexture(string name) { return GetTextureImpl(Shader.PropertyToID(name)); }
        public Texture GetTexture(int nameID) { return GetTextureImpl(nameID); }

        // Arrays hold at most 1023 elements (the rest is cut with a warning);
        // an empty or null one is refused.
        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, float[] values) { PropertyArrayChecks.CheckArray(values); SetFloatArrayImpl(nameID, values); }
        public void SetFloatArray(string name, List<float> values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetFloatArray(int nameID, List<float> values) { SetFloatArray(nameID, ListValues(values)); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, Vector4[] values) { PropertyArrayChecks.CheckArray(values); SetVectorArrayImpl(nameID, values); }
        public void SetVectorArray(string name, List<Vector4> values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int nameID, List<Vector4> values) { SetVectorArray(nameID, ListValues(values)); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, Matrix4x4[] values) { PropertyArrayChecks.CheckArray(values); SetMatrixArrayImpl(nameID, values); }
        public void SetMatrixArray(string name, List<Matrix4x4> values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(int nameID, List<Matrix4x4> values) { SetMatrixArray(nameID, ListValues(values)); }

        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public float[] GetFloatArray(int nameID) { return GetFloatArrayImpl(nameID); }
        public Vector4[] GetVectorArray(string name) { return GetVectorArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int nameID) { return GetVectorArrayImpl(nameID); }
        public Matrix4x4[] GetMatrixArray(string name) { return GetMatrixArrayImpl(Shader.PropertyToID(name)); }
        public Matrix4x4[] GetMatrixArray(int nameID) { return GetMatrixArrayImpl(nameID); }
        public void GetFloatArray(string name, List<float> values) { GetFloatArray(Shader.PropertyToID(name), values); }
        public void GetFloatArray(int nameID, List<float> values) { GetFloatArrayImplList(nameID, PropertyArrayChecks.Checked(values)); }
        public void GetVectorArray(string name, List<Vector4> values) { GetVectorArray(Shader.PropertyToID(name), values); }
        public void GetVectorArray(int nameID, List<Vector4> values) { GetVectorArrayImplList(nameID, PropertyArrayChecks.Checked(values)); }
        public void GetMatrixArray(string name, List<Matrix4x4> values) { GetMatrixArray(Shader.PropertyToID(name), values); }
        public void GetMatrixArray(int nameID, List<Matrix4x4> values) { GetMatrixArrayImplList(nameID, PropertyArrayChecks.Checked(values)); }

        // The list's elements up to its count (its backing array may be longer).
        static T[] ListValues<T>(List<T> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            return values.ToArray();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatImpl(int name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVectorImpl(MaterialPropertyBlock self, int name, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColorImpl(MaterialPropertyBlock self, int name, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrixImpl(MaterialPropertyBlock self, int name, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTextureImpl(int name, Texture value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBufferImpl(int name, ComputeBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatArrayImpl(int name, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVectorArrayImpl(int name, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetMatrixArrayImpl(int name, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetVectorImpl(MaterialPropertyBlock self, int name, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrixImpl(MaterialPropertyBlock self, int name, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture GetTextureImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float[] GetFloatArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector4[] GetVectorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Matrix4x4[] GetMatrixArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetFloatArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVectorArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetMatrixArrayImplList(int name, object values);

        // A List<T>'s backing array (null for null), for the calls that take a
        // list's elements with its count.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Array ExtractArrayFromList(object list);
    }
}
