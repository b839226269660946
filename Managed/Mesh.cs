// Meshes as scripts build and edit them: vertex channels as typed arrays
// (a channel id, an element format and a dimension cross to the native
// side with the array and its element count), triangles and indices per
// submesh (submesh -1: the whole mesh), skin and bind poses, blend shapes,
// bounds, clearing, the recalculations, upload, the native buffer handles
// and combining. A mesh that is not readable prints the access error instead
// of touching its data.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float weight0, weight1, weight2, weight3;
        public int boneIndex0, boneIndex1, boneIndex2, boneIndex3;
    }

    public partial class Object
    {
        // The native object's instance id (0 without one), as the records
        // that name meshes by id carry it.
        internal unsafe int InstanceIDOfNative()
        {
            if (m_CachedPtr == IntPtr.Zero)
                return 0;
            return *(int*)((byte*)m_CachedPtr + GetOffsetOfInstanceIDInCPlusPlusObject());
        }
        internal static int InstanceIDOfNative(Object value) { return value == null ? 0 : value.InstanceIDOfNative(); }
    }

    // One source of Mesh.CombineMeshes: a mesh (kept as its instance id), one
    // of its submeshes, the transform applied and the lightmap scale-offsets
    // (x, y scale; z, w offset) of texture coordinate sets 1 and 2.
    [StructLayout(LayoutKind.Sequential)]
    public struct CombineInstance
    {
        int m_MeshInstanceID;
        int m_SubMeshIndex;
        Matrix4x4 m_Transform;
        Vector4 m_LightmapScaleOffset;
        Vector4 m_RealtimeLightmapScaleOffset;

        public Mesh mesh
        {
            get { return CombineInstanceHelper.GetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = Object.InstanceIDOfNative(value); }
        }
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        public Vector4 lightmapScaleOffset
        {
            get { return m_LightmapScaleOffset; }
            set { m_LightmapScaleOffset = value; }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { return m_RealtimeLightmapScaleOffset; }
            set { m_RealtimeLightmapScaleOffset = value; }
        }
    }

    static class CombineInstanceHelper
    {
        // Null for 0; the object is loaded when needed.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Mesh GetMesh(int instanceID);
    }

    // The two steps of static batching: the vertices of every instance into
    // a new mesh, then one submesh of indices per instance at its vertex
    // offset (the mesh then stops being readable). Meshes are named by
    // instance id (0: none).
    public static class StaticBatchingHelper
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct MeshInstance
        {
            public int meshInstanceID;
            public int rendererInstanceID;
            public int additionalVertexStreamsMeshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }
        [StructLayout(LayoutKind.Sequential)]
        public struct SubMeshInstance
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Mesh InternalCombineVertices(MeshInstance[] meshes, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InternalCombineIndices(SubMeshInstance[] submeshes, Mesh combinedMesh);

        // The instance id a record takes for the mesh (0 for null).
        public static int InstanceIDOf(Mesh mesh) { return Object.InstanceIDOfNative(mesh); }
    }

    public sealed partial class Mesh : Object
    {
        // Channel ids and element formats of the native calls.
        const int kVertex = 0, kNormal = 1, kColor = 2, kTexCoord0 = 3, kTangent = 7;
        const int kFloat = 0, kColor32 = 2;

        public Mesh() { Internal_Create(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Mesh self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetArrayForChannelImpl(int channel, int format, int dimension, Array values, int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetArrayFromChannelImpl(int channel, int format, int dimension, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetAllocArrayFromChannelImpl(int channel, int format, int dimension);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTrianglesImpl(int submesh, Array triangles, int count, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIndicesImpl(int submesh, MeshTopology topology, Array indices, int count, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int[] GetTrianglesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int[] GetIndicesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetTrianglesNonAllocImpl(object values, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetIndicesNonAllocImpl(object values, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorCantAccessMesh(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorCantAccessMeshForIndices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorBadSubmeshIndexTriangles();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PrintErrorBadSubmeshIndexIndices();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_bounds(ref Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetBoneWeightsNonAllocImpl(object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetBindposesNonAllocImpl(object values);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetBindposeCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeVertexBufferPtr(Mesh self, int bufferIndex, out IntPtr value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetNativeIndexBufferPtr(Mesh self, out IntPtr value);
        // The list's count becomes `size` (its array already holds that many).
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResizeList(object list, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Array ExtractArrayFromList(object list);

        public extern int subMeshCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Copies: one weight per vertex (empty without skin), the bind poses.
        public extern BoneWeight[] boneWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Matrix4x4[] bindposes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Into the caller's lists, keeping an array that is long enough.
        public void GetBoneWeights(List<BoneWeight> weights)
        {
            if (weights == null)
                throw new ArgumentNullException("weights");
            GetBoneWeightsNonAllocImpl(weights);
        }
        public void GetBindposes(List<Matrix4x4> bindposes)
        {
            if (bindposes == null)
                throw new ArgumentNullException("bindposes");
            GetBindposesNonAllocImpl(bindposes);
        }
        public int bindposeCount { get { return GetBindposeCount(); } }

        // --- blend shapes ---
        public extern int blendShapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearBlendShapes();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetBlendShapeName(int shapeIndex);
        // -1 when no shape has the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeIndex(string blendShapeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        // Arrays of one element per vertex (normals and tangents may be null).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices,
                                                      Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices,
                                              Vector3[] deltaNormals, Vector3[] deltaTangents);

        // --- device buffers ---
        public extern int vertexBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public IntPtr GetNativeVertexBufferPtr(int bufferIndex)
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeVertexBufferPtr(this, bufferIndex, out value);
            return value;
        }
        public IntPtr GetNativeIndexBufferPtr()
        {
            IntPtr value;
            INTERNAL_CALL_GetNativeIndexBufferPtr(this, out value);
            return value;
        }
        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
            set { INTERNAL_set_bounds(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear(bool keepVertexLayout);
        public void Clear() { Clear(true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateNormals();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateTangents();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UploadMeshData(bool markNoLongerReadable);
        // Readable meshes only: the device buffers become dynamic.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MarkDynamic();
        // Kept for old scripts; does nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Optimize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MeshTopology GetTopology(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern uint GetIndexStart(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern uint GetIndexCount(int submesh);

        // --- combining ---
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices,
                                         bool hasLightmapData);
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices)
        {
            CombineMeshes(combine, mergeSubMeshes, useMatrices, false);
        }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true, false); }

        // --- channels ---
        T[] GetChannel<T>(int channel, int format, int dimension)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessMesh(channel);
                return new T[0];
            }
            if (!HasChannel(channel))
                return new T[0];
            return (T[])GetAllocArrayFromChannelImpl(channel, format, dimension);
        }
        void SetChannel(int channel, int format, int dimension, Array values, int count)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessMesh(channel);
                return;
            }
            SetArrayForChannelImpl(channel, format, dimension, values, count);
        }
        static int Length(Array values) { return values == null ? 0 : values.Length; }

        public Vector3[] vertices
        {
            get { return GetChannel<Vector3>(kVertex, kFloat, 3); }
            set { SetChannel(kVertex, kFloat, 3, value, Length(value)); }
        }
        public Vector3[] normals
        {
            get { return GetChannel<Vector3>(kNormal, kFloat, 3); }
            set { SetChannel(kNormal, kFloat, 3, value, Length(value)); }
        }
        public Vector4[] tangents
        {
            get { return GetChannel<Vector4>(kTangent, kFloat, 4); }
            set { SetChannel(kTangent, kFloat, 4, value, Length(value)); }
        }
        public Color[] colors
        {
            get { return GetChannel<Color>(kColor, kFloat, 4); }
            set { SetChannel(kColor, kFloat, 4, value, Length(value)); }
        }
        public Color32[] colors32
        {
            get { return GetChannel<Color32>(kColor, kColor32, 4); }
            set { SetChannel(kColor, kColor32, 4, value, Length(value)); }
        }
        public Vector2[] uv
        {
            get { return GetChannel<Vector2>(kTexCoord0, kFloat, 2); }
            set { SetChannel(kTexCoord0, kFloat, 2, value, Length(value)); }
        }
        public Vector2[] uv2
        {
            get { return GetChannel<Vector2>(kTexCoord0 + 1, kFloat, 2); }
            set { SetChannel(kTexCoord0 + 1, kFloat, 2, value, Length(value)); }
        }
        // The list's first Count elements.
        public void SetVertices(List<Vector3> values)
        {
            if (values == null)
                throw new ArgumentNullException("vertices");
            SetChannel(kVertex, kFloat, 3, ExtractArrayFromList(values), values.Count);
        }
        // Into the caller's array of the vertex count.
        public void GetVertices(Vector3[] values)
        {
            if (!canAccess)
                PrintErrorCantAccessMesh(kVertex);
            else
                GetArrayFromChannelImpl(kVertex, kFloat, 3, values);
        }

        // --- indices ---
        public int[] triangles
        {
            get
            {
                if (canAccess)
                    return GetTrianglesImpl(-1);
                PrintErrorCantAccessMeshForIndices();
                return new int[0];
            }
            set
            {
                if (canAccess)
                    SetTrianglesImpl(-1, value, Length(value), true);
                else
                    PrintErrorCantAccessMeshForIndices();
            }
        }
        public int[] GetTriangles(int submesh)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessMeshForIndices();
                return new int[0];
            }
            if (submesh < 0 || submesh >= subMeshCount)
            {
                PrintErrorBadSubmeshIndexTriangles();
                return new int[0];
            }
            return GetTrianglesImpl(submesh);
        }
        public void GetTriangles(List<int> values, int submesh)
        {
            if (values == null)
                throw new ArgumentNullException("triangles");
            if (!canAccess)
                PrintErrorCantAccessMeshForIndices();
            else
                GetTrianglesNonAllocImpl(values, submesh);
        }
        public int[] GetIndices(int submesh)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessMeshForIndices();
                return new int[0];
            }
            if (submesh < 0 || submesh >= subMeshCount)
            {
                PrintErrorBadSubmeshIndexIndices();
                return new int[0];
            }
            return GetIndicesImpl(submesh);
        }
        public void GetIndices(List<int> values, int submesh)
        {
            if (values == null)
                throw new ArgumentNullException("indices");
            if (!canAccess)
                PrintErrorCantAccessMeshForIndices();
            else
                GetIndicesNonAllocImpl(values, submesh);
        }
        public void SetTriangles(int[] values, int submesh, bool calculateBounds)
        {
            if (canAccess)
                SetTrianglesImpl(submesh, values, Length(values), calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }
        public void SetTriangles(int[] values, int submesh) { SetTriangles(values, submesh, true); }
        public void SetIndices(int[] values, MeshTopology topology, int submesh, bool calculateBounds)
        {
            if (canAccess)
                SetIndicesImpl(submesh, topology, values, Length(values), calculateBounds);
            else
                PrintErrorCantAccessMeshForIndices();
        }
        public void SetIndices(int[] values, MeshTopology topology, int submesh)
        {
            SetIndices(values, topology, submesh, true);
        }
    }
}
