// The renderer that draws a particle system's particles: how each particle
// becomes geometry, how particles are ordered, and which per-vertex values
// (vertex streams) the geometry carries.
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

    public sealed partial class ParticleSystemRenderer : Renderer
    {
        // How many of the four mesh slots name a mesh.
        public int meshCount
        {
            get { return Internal_GetMeshCount(); }
        }

        // At most 39 streams are kept; an empty list keeps the position.
        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams)
        {
            SetActiveVertexStreamsInternal(streams);
        }

        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams)
        {
            GetActiveVertexStreamsInternal(streams);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetActiveVertexStreamsInternal(List<ParticleSystemVertexStream> streams);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetActiveVertexStreamsInternal(List<ParticleSystemVertexStream> streams);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int Internal_GetMeshCount();
    }
}
