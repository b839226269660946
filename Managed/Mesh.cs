// Meshes as scripts build and edit them: vertex channels as typed arrays
// (a channel id, an element format and a dimension cross to the native
// side with the array and its element count), triangles and indices per
// submesh (submesh -1: the whole mesh), skin and bind poses, clearing, the
// recalculations and upload. A mesh that is not readable prints the access
// error instead of touching its data.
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

    // One source of Mesh.CombineMeshes: a mesh, one of its submeshes, the
    // transform applied and the lightmap scale-offsets (x, y scale; z, w
    // offset) of texture coordinate sets 1 and 2.
    public struct CombineInstance
    {
        public Mesh mesh;
        public int subMeshIndex;
        public Matrix4x4 transform;
        public Vector4 lightmapScaleOffset;
        public Vector4 realtimeLightmapScaleOffset;
    }

    // The two steps of static batching: the vertices of every instance into
    // a new mesh, then one submesh of indices per instance at its vertex
    // offset (the mesh then stops being readable).
    public static class StaticBatchingHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Mesh InternalCombineVertices(Mesh[] meshes, Mesh[] additionalStreams,
                                                          Matrix4x4[] transforms, Vector4[] lightmapScaleOffsets,
                                                          Vector4[] realtimeLightmapScaleOffsets, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InternalCombineIndices(Mesh[] meshes, int[] vertexOffsets, int[] subMeshIndices,
                                                         Matrix4x4[] transforms, Mesh combinedMesh);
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

        public extern int subMeshCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern BoneWeight[] boneWeights { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Matrix4x4[] bindposes { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }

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
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MeshTopology GetTopology(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern uint GetIndexStart(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern uint GetIndexCount(int submesh);

        // --- combining ---
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CombineMeshes(Mesh target, Mesh[] meshes, int[] subMeshIndices, Matrix4x4[] transforms,
                                         Vector4[] lightmapScaleOffsets, Vector4[] realtimeLightmapScaleOffsets,
                                         bool mergeSubMeshes, bool useMatrices, bool hasLightmapData);
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices,
                                  bool hasLightmapData)
        {
            if (combine == null)
                throw new ArgumentNullException("combine");
            int count = combine.Length;
            Mesh[] meshes = new Mesh[count];
            int[] subMeshes = new int[count];
            Matrix4x4[] transforms = new Matrix4x4[count];
            Vector4[] lightmaps = new Vector4[count];
            Vector4[] realtime = new Vector4[count];
            for (int i = 0; i < count; ++i)
            {
                meshes[i] = combine[i].mesh;
                subMeshes[i] = combine[i].subMeshIndex;
                transforms[i] = combine[i].transform;
                lightmaps[i] = combine[i].lightmapScaleOffset;
                realtime[i] = combine[i].realtimeLightmapScaleOffset;
            }
            CombineMeshes(this, meshes, subMeshes, transforms, lightmaps, realtime, mergeSubMeshes, useMatrices,
                          hasLightmapData);
        }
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
