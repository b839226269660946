// Shader property arrays of materials and of the global values: floats,
// vectors, colours and matrices by property identifier (the name overloads
// look it up). Arrays hold at most 1023 elements (the rest is cut with a
// warning); an empty array is refused. Getters give null, or an emptied
// list, for a name never set.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // The argument checks every property-array setter and list getter shares.
    static class PropertyArrayChecks
    {
        internal static void CheckArray(Array values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Length == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
        }
        internal static object Checked(object values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            return values;
        }
    }

    public partial class Material
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatArrayImpl(int name, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVectorArrayImpl(int name, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetColorArrayImpl(int name, Color[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetColorArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetMatrixArrayImpl(int name, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float[] GetFloatArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Vector4[] GetVectorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Color[] GetColorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Matrix4x4[] GetMatrixArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetFloatArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVectorArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetColorArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetMatrixArrayImplList(int name, object values);

        public void SetFloatArray(int name, float[] values) { PropertyArrayChecks.CheckArray(values); SetFloatArrayImpl(name, values); }
        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(int name, Vector4[] values) { PropertyArrayChecks.CheckArray(values); SetVectorArrayImpl(name, values); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int name, Color[] values) { PropertyArrayChecks.CheckArray(values); SetColorArrayImpl(name, values); }
        public void SetColorArray(string name, Color[] values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(int name, List<Color> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            if (values.Count == 0)
                throw new ArgumentException("Zero-sized array is not allowed.");
            SetColorArrayImplList(name, values);
        }
        public void SetMatrixArray(int name, Matrix4x4[] values) { PropertyArrayChecks.CheckArray(values); SetMatrixArrayImpl(name, values); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }

        public float[] GetFloatArray(int name) { return GetFloatArrayImpl(name); }
        public float[] GetFloatArray(string name) { return GetFloatArrayImpl(Shader.PropertyToID(name)); }
        public Vector4[] GetVectorArray(int name) { return GetVectorArrayImpl(name); }
        public Color[] GetColorArray(int name) { return GetColorArrayImpl(name); }
        public Matrix4x4[] GetMatrixArray(int name) { return GetMatrixArrayImpl(name); }
        public void GetFloatArray(int name, List<float> values) { GetFloatArrayImplList(name, PropertyArrayChecks.Checked(values)); }
        public void GetVectorArray(int name, List<Vector4> values) { GetVectorArrayImplList(name, PropertyArrayChecks.Checked(values)); }
        public void GetColorArray(int name, List<Color> values) { GetColorArrayImplList(name, PropertyArrayChecks.Checked(values)); }
        public void GetMatrixArray(int name, List<Matrix4x4> values) { GetMatrixArrayImplList(name, PropertyArrayChecks.Checked(values)); }
    }

    public partial class Shader
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalFloatArrayImpl(int name, float[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalVectorArrayImpl(int name, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetGlobalMatrixArrayImpl(int name, Matrix4x4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float[] GetGlobalFloatArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Vector4[] GetGlobalVectorArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Matrix4x4[] GetGlobalMatrixArrayImpl(int name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGlobalFloatArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGlobalVectorArrayImplList(int name, object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetGlobalMatrixArrayImplList(int name, object values);

        public static void SetGlobalFloatArray(int name, float[] values)
        {
            PropertyArrayChecks.CheckArray(values);
            SetGlobalFloatArrayImpl(name, values);
        }
        public static void SetGlobalVectorArray(int name, Vector4[] values)
        {
            PropertyArrayChecks.CheckArray(values);
            SetGlobalVectorArrayImpl(name, values);
        }
        public static void SetGlobalMatrixArray(int name, Matrix4x4[] values)
        {
            PropertyArrayChecks.CheckArray(values);
            SetGlobalMatrixArrayImpl(name, values);
        }
        public static float[] GetGlobalFloatArray(int name) { return GetGlobalFloatArrayImpl(name); }
        public static Vector4[] GetGlobalVectorArray(int name) { return GetGlobalVectorArrayImpl(name); }
        public static Matrix4x4[] GetGlobalMatrixArray(int name) { return GetGlobalMatrixArrayImpl(name); }
        public static void GetGlobalFloatArray(int name, List<float> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            GetGlobalFloatArrayImplList(name, values);
        }
        public static void GetGlobalVectorArray(int name, List<Vector4> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            GetGlobalVectorArrayImplList(name, values);
        }
        public static void GetGlobalMatrixArray(int name, List<Matrix4x4> values)
        {
            if (values == null)
                throw new ArgumentNullException("values");
            GetGlobalMatrixArrayImplList(name, values);
        }
    }
}
