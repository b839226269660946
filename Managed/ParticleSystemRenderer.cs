// The renderer that draws a particle system's particles: how each particle
// becomes geometry, how particles are ordered, and which per-vertex values
// (vertex streams) the geometry carries, its meshes and its trail material.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum ParticleSystemRenderMode
    {
        Billboard = 0,
        Stretch = 1,
        HorizontalBillboard = 2,
        VerticalBillboard = 3,
        Mesh = 4,
        None = 5,
    }

    public enum ParticleSystemSortMode
    {
        None = 0,
        Distance = 1,
        OldestInFront = 2,
        YoungestInFront = 3,
    }

    public enum ParticleSystemVertexStream
    {
        Position = 0,
        Normal = 1,
        Tangent = 2,
        Color = 3,
        UV = 4,
        UV2 = 5,
        UV3 = 6,
        UV4 = 7,
        AnimBlend = 8,
        AnimFrame = 9,
        Center = 10,
        VertexID = 11,
        SizeX = 12,
        SizeXY = 13,
        SizeXYZ = 14,
        Rotation = 15,
        Rotation3D = 16,
        RotationSpeed = 17,
        RotationSpeed3D = 18,
        Velocity = 19,
        Speed = 20,
        AgePercent = 21,
        InvStartLifetime = 22,
        StableRandomX = 23,
        StableRandomXY = 24,
        StableRandomXYZ = 25,
        StableRandomXYZW = 26,
        VaryingRandomX = 27,
        VaryingRandomXY = 28,
        VaryingRandomXYZ = 29,
        VaryingRandomXYZW = 30,
        Custom1X = 31,
        Custom1XY = 32,
        Custom1XYZ = 33,
        Custom1XYZW = 34,
        Custom2X = 35,
        Custom2XY = 36,
        Custom2XYZ = 37,
        Custom2XYZW = 38,
    }

    // Which way billboards face.
    public enum ParticleSystemRenderSpace
    {
        View = 0,
        World = 1,
        Local = 2,
        Facing = 3,
    }

    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public extern ParticleSystemRenderMode renderMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemSortMode sortMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float minParticleSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxParticleSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float cameraVelocityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float velocityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float lengthScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float sortingFudge
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float normalDirection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemRenderSpace alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 pivot
        {
            get { Vector3 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
        // Mesh slot 0; setting it refreshes the renderer's usable meshes.
        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Material slot 1.
        public extern Material trailMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int activeVertexStreamsCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // How many of the four mesh slots name a mesh.
        public int meshCount
        {
            get { return Internal_GetMeshCount(); }
        }

        // The meshes of the set slots, in slot order, up to the array's
        // length; the number stored.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetMeshes(Mesh[] meshes);
        // The first min(size, 4) meshes (the whole array for a negative size
        // or one beyond it); the other slots are cleared.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMeshes(Mesh[] meshes, int size);
        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, meshes.Length); }

        // At most 39 streams are kept; an empty list keeps the position.
        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams)
        {
            SetActiveVertexStreamsInternal(streams);
        }

        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams)
        {
            GetActiveVertexStreamsInternal(streams);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_pivot(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_pivot(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetActiveVertexStreamsInternal(List<ParticleSystemVertexStream> streams);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetActiveVertexStreamsInternal(List<ParticleSystemVertexStream> streams);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetMeshCount();
    }
}
