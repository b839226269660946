// Particle systems: playback (play, pause, stop with or without the live
// particles, the state queries), the main settings and start values both on
// the system and through its MainModule, simulation and emission from
// scripts, and copies of the live particles and their custom data.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum ParticleShapeType
    {
        SphereVolume = 0,
        SphereSurface = 1,
        HemisphereVolume = 2,
        HemisphereSurface = 3,
        ConeBase = 4,
        BoxVolume = 5,
        MeshAsset = 6,
        ConeBaseRim = 7,
        ConeVolume = 8,
        ConeVolumeRim = 9,
        Disc = 10,
        DiscRim = 11,
        Line = 12,
        MeshRendererSource = 13,
        SkinnedMeshSource = 14,
        BoxSurface = 15,
        BoxEdges = 16
    }

    public enum ParticleMeshPlacement
    {
        Vertex = 0,
        Edge = 1,
        Triangle = 2
    }

    public enum ParticleShapeMultiMode
    {
        Random = 0,
        Loop = 1,
        PingPong = 2,
        SpreadEvenly = 3
    }

    public enum ParticleSystemStopBehavior
    {
        StopEmittingAndClear = 0,
        StopEmitting = 1,
    }

    public enum ParticleSystemSimulationSpace
    {
        Local = 0,
        World = 1,
        Custom = 2,
    }

    public enum ParticleSystemScalingMode
    {
        Hierarchy = 0,
        Local = 1,
        Shape = 2,
    }

    public enum ParticleSystemInheritVelocityMode
    {
        Initial = 0,
        Current = 1,
    }

    public enum ParticleSystemCustomDataMode
    {
        Disabled = 0,
        Vector = 1,
        Color = 2,
    }

    public enum ParticleSystemCustomData
    {
        Custom1 = 0,
        Custom2 = 1,
    }

    public sealed partial class ParticleSystem : Component
    {
        // The values of particles emitted by Emit(EmitParams, int): each one
        // set here replaces what the system would give them.
        public struct EmitParams
        {
            internal Particle m_Particle;
            internal bool m_PositionSet;
            internal bool m_VelocitySet;
            internal bool m_AxisOfRotationSet;
            internal bool m_RotationSet;
            internal bool m_AngularVelocitySet;
            internal bool m_StartSizeSet;
            internal bool m_StartColorSet;
            internal bool m_RandomSeedSet;
            internal bool m_StartLifetimeSet;
            internal bool m_ApplyShapeToPosition;

            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public Vector3 axisOfRotation { get { return m_Particle.axisOfRotation; } set { m_Particle.axisOfRotation = value; m_AxisOfRotationSet = true; } }
            public float rotation { get { return m_Particle.rotation; } set { m_Particle.rotation = value; m_RotationSet = true; } }
            public Vector3 rotation3D { get { return m_Particle.rotation3D; } set { m_Particle.rotation3D = value; m_RotationSet = true; } }
            public float angularVelocity { get { return m_Particle.angularVelocity; } set { m_Particle.angularVelocity = value; m_AngularVelocitySet = true; } }
            public Vector3 angularVelocity3D { get { return m_Particle.angularVelocity3D; } set { m_Particle.angularVelocity3D = value; m_AngularVelocitySet = true; } }
            public float startSize { get { return m_Particle.startSize; } set { m_Particle.startSize = value; m_StartSizeSet = true; } }
            public Vector3 startSize3D { get { return m_Particle.startSize3D; } set { m_Particle.startSize3D = value; m_StartSizeSet = true; } }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
            public float startLifetime
            {
                get { return m_Particle.startLifetime; }
                set { m_Particle.startLifetime = value; m_Particle.remainingLifetime = value; m_StartLifetimeSet = true; }
            }

            public void ResetPosition() { m_PositionSet = false; }
            public void ResetVelocity() { m_VelocitySet = false; }
            public void ResetAxisOfRotation() { m_AxisOfRotationSet = false; }
            public void ResetRotation() { m_RotationSet = false; }
            public void ResetAngularVelocity() { m_AngularVelocitySet = false; }
            public void ResetStartSize() { m_StartSizeSet = false; }
            public void ResetStartColor() { m_StartColorSet = false; }
            public void ResetRandomSeed() { m_RandomSeedSet = false; }
            public void ResetStartLifetime() { m_StartLifetimeSet = false; }
        }

        // One particle as scripts exchange it (120 bytes).
        [StructLayout(LayoutKind.Sequential)]
        public partial struct Particle
        {
            private Vector3 m_Position;
            private Vector3 m_Velocity;
            private Vector3 m_AnimatedVelocity;
            private Vector3 m_InitialVelocity;
            private Vector3 m_AxisOfRotation;
            private Vector3 m_Rotation;
            private Vector3 m_AngularVelocity;
            private Vector3 m_StartSize;
            private Color32 m_StartColor;
            private uint m_RandomSeed;
            private float m_Lifetime;
            private float m_StartLifetime;
            private float m_EmitAccumulator0;
            private float m_EmitAccumulator1;

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 animatedVelocity { get { return m_AnimatedVelocity; } }
            public Vector3 totalVelocity { get { return m_Velocity + m_AnimatedVelocity; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public Vector3 rotation3D { get { return m_Rotation * Mathf.Rad2Deg; } set { m_Rotation = value * Mathf.Deg2Rad; } }
            public float rotation { get { return m_Rotation.z * Mathf.Rad2Deg; } set { m_Rotation = new Vector3(0f, 0f, value * Mathf.Deg2Rad); } }
            public Vector3 angularVelocity3D { get { return m_AngularVelocity * Mathf.Rad2Deg; } set { m_AngularVelocity = value * Mathf.Deg2Rad; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public float angularVelocity { get { return m_AngularVelocity.z * Mathf.Rad2Deg; } set { m_AngularVelocity = new Vector3(0f, 0f, value * Mathf.Deg2Rad); } }

            // The start size after the enabled size modules.
            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system)
            {
                Vector3 value;
                INTERNAL_CALL_GetCurrentSize3D(system, ref this, out value);
                return value;
            }
            // The start colour after the enabled colour modules.
            public Color32 GetCurrentColor(ParticleSystem system)
            {
                Color32 value;
                INTERNAL_CALL_GetCurrentColor(system, ref this, out value);
                return value;
            }
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetCurrentSize(ParticleSystem system, ref Particle particle);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetCurrentSize3D(ParticleSystem system, ref Particle particle, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetCurrentColor(ParticleSystem system, ref Particle particle, out Color32 value);
        }

        // Where new particles start and which way they move. Made by the
        // system; one made without a system raises on every use.
        public partial struct ShapeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float randomDirectionAmount { get { return GetRandomDirectionAmount(m_ParticleSystem); } set { SetRandomDirectionAmount(m_ParticleSystem, value); } }
            public float sphericalDirectionAmount { get { return GetSphericalDirectionAmount(m_ParticleSystem); } set { SetSphericalDirectionAmount(m_ParticleSystem, value); } }
            public bool alignToDirection { get { return GetAlignToDirection(m_ParticleSystem); } set { SetAlignToDirection(m_ParticleSystem, value); } }
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            public float radiusSpread { get { return GetRadiusSpread(m_ParticleSystem); } set { SetRadiusSpread(m_ParticleSystem, value); } }
            public float radiusSpeedMultiplier { get { return GetRadiusSpeedMultiplier(m_ParticleSystem); } set { SetRadiusSpeedMultiplier(m_ParticleSystem, value); } }
            public float angle { get { return GetAngle(m_ParticleSystem); } set { SetAngle(m_ParticleSystem, value); } }
            public float length { get { return GetLength(m_ParticleSystem); } set { SetLength(m_ParticleSystem, value); } }
            public int meshMaterialIndex { get { return GetMeshMaterialIndex(m_ParticleSystem); } set { SetMeshMaterialIndex(m_ParticleSystem, value); } }
            public bool useMeshMaterialIndex { get { return GetUseMeshMaterialIndex(m_ParticleSystem); } set { SetUseMeshMaterialIndex(m_ParticleSystem, value); } }
            public bool useMeshColors { get { return GetUseMeshColors(m_ParticleSystem); } set { SetUseMeshColors(m_ParticleSystem, value); } }
            public float normalOffset { get { return GetNormalOffset(m_ParticleSystem); } set { SetNormalOffset(m_ParticleSystem, value); } }
            public float meshScale { get { return GetMeshScale(m_ParticleSystem); } set { SetMeshScale(m_ParticleSystem, value); } }
            public float arc { get { return GetArc(m_ParticleSystem); } set { SetArc(m_ParticleSystem, value); } }
            public float arcSpread { get { return GetArcSpread(m_ParticleSystem); } set { SetArcSpread(m_ParticleSystem, value); } }
            public float arcSpeedMultiplier { get { return GetArcSpeedMultiplier(m_ParticleSystem); } set { SetArcSpeedMultiplier(m_ParticleSystem, value); } }
            public ParticleShapeType shapeType { get { return (ParticleShapeType)GetShapeType(m_ParticleSystem); } set { SetShapeType(m_ParticleSystem, (int)value); } }
            public ParticleMeshPlacement meshShapeType { get { return (ParticleMeshPlacement)GetMeshShapeType(m_ParticleSystem); } set { SetMeshShapeType(m_ParticleSystem, (int)value); } }
            public ParticleShapeMultiMode radiusMode { get { return (ParticleShapeMultiMode)GetRadiusMode(m_ParticleSystem); } set { SetRadiusMode(m_ParticleSystem, (int)value); } }
            public ParticleShapeMultiMode arcMode { get { return (ParticleShapeMultiMode)GetArcMode(m_ParticleSystem); } set { SetArcMode(m_ParticleSystem, (int)value); } }
            public Vector3 box { get { Vector3 value; INTERNAL_CALL_GetBox(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetBox(m_ParticleSystem, ref value); } }
            public Mesh mesh { get { return GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
            public MeshRenderer meshRenderer { get { return GetMeshRenderer(m_ParticleSystem); } set { SetMeshRenderer(m_ParticleSystem, value); } }
            public SkinnedMeshRenderer skinnedMeshRenderer { get { return GetSkinnedMeshRenderer(m_ParticleSystem); } set { SetSkinnedMeshRenderer(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRandomDirectionAmount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRandomDirectionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetSphericalDirectionAmount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSphericalDirectionAmount(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetAlignToDirection(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetAlignToDirection(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRadius(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadius(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRadiusSpread(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadiusSpread(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRadiusSpeedMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadiusSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetAngle(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetAngle(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetLength(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLength(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMeshMaterialIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetUseMeshMaterialIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUseMeshMaterialIndex(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetUseMeshColors(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUseMeshColors(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetNormalOffset(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetNormalOffset(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetMeshScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMeshScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetArc(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetArc(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetArcSpread(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetArcSpread(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetArcSpeedMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetArcSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMeshShapeType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMeshShapeType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetRadiusMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadiusMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetArcMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetArcMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetBox(ParticleSystem system, out Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetBox(ParticleSystem system, ref Vector3 value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern Mesh GetMesh(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMesh(ParticleSystem system, Mesh value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern MeshRenderer GetMeshRenderer(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMeshRenderer(ParticleSystem system, MeshRenderer value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern SkinnedMeshRenderer GetSkinnedMeshRenderer(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSkinnedMeshRenderer(ParticleSystem system, SkinnedMeshRenderer value);

            public MinMaxCurve radiusSpeed { get { MinMaxCurve value; GetRadiusSpeed(m_ParticleSystem, out value); return value; } set { SetRadiusSpeed(m_ParticleSystem, ref value); } }
            public MinMaxCurve arcSpeed { get { MinMaxCurve value; GetArcSpeed(m_ParticleSystem, out value); return value; } set { SetArcSpeed(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadiusSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRadiusSpeed(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetArcSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetArcSpeed(ParticleSystem system, out MinMaxCurve curve);
        }

        // The emission rates and bursts of one system. Made by the
        // system; one made without a system raises on every use.
        public struct EmissionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve rateOverTime { get { MinMaxCurve value; GetRateOverTime(m_ParticleSystem, out value); return value; } set { SetRateOverTime(m_ParticleSystem, ref value); } }
            public float rateOverTimeMultiplier { get { return GetRateOverTimeMultiplier(m_ParticleSystem); } set { SetRateOverTimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve rateOverDistance { get { MinMaxCurve value; GetRateOverDistance(m_ParticleSystem, out value); return value; } set { SetRateOverDistance(m_ParticleSystem, ref value); } }
            public float rateOverDistanceMultiplier { get { return GetRateOverDistanceMultiplier(m_ParticleSystem); } set { SetRateOverDistanceMultiplier(m_ParticleSystem, value); } }
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } }
            public void SetBursts(Burst[] bursts) { SetBursts(m_ParticleSystem, bursts, -1); }
            public void SetBursts(Burst[] bursts, int size) { SetBursts(m_ParticleSystem, bursts, size); }
            public int GetBursts(Burst[] bursts) { return GetBursts(m_ParticleSystem, bursts); }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRateOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRateOverTime(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRateOverTimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRateOverTimeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRateOverDistance(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRateOverDistance(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRateOverDistanceMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRateOverDistanceMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetBursts(ParticleSystem system, Burst[] bursts, int size);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetBursts(ParticleSystem system, Burst[] bursts);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetBurstCount(ParticleSystem system);
        }

        // The velocity added over each particle's life. Made by the
        // system; one made without a system raises on every use.
        public struct VelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal VelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetWorldSpace(ParticleSystem system);
        }

        // The speed limit over each particle's life. Made by the
        // system; one made without a system raises on every use.
        public struct LimitVelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve limitX { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float limitXMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve limitY { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float limitYMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve limitZ { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float limitZMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve limit { get { MinMaxCurve value; GetMagnitude(m_ParticleSystem, out value); return value; } set { SetMagnitude(m_ParticleSystem, ref value); } }
            public float limitMultiplier { get { return GetMagnitudeMultiplier(m_ParticleSystem); } set { SetMagnitudeMultiplier(m_ParticleSystem, value); } }
            public float dampen { get { return GetDampen(m_ParticleSystem); } set { SetDampen(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMagnitude(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetMagnitude(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMagnitudeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetMagnitudeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDampen(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetDampen(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetWorldSpace(ParticleSystem system);
        }

        // How much of the emitter's velocity particles take. Made by the
        // system; one made without a system raises on every use.
        public struct InheritVelocityModule
        {
            private ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemInheritVelocityMode mode { get { return (ParticleSystemInheritVelocityMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve curve { get { MinMaxCurve value; GetCurve(m_ParticleSystem, out value); return value; } set { SetCurve(m_ParticleSystem, ref value); } }
            public float curveMultiplier { get { return GetCurveMultiplier(m_ParticleSystem); } set { SetCurveMultiplier(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCurve(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetCurve(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCurveMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetCurveMultiplier(ParticleSystem system);
        }

        // The force applied over each particle's life. Made by the
        // system; one made without a system raises on every use.
        public struct ForceOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ForceOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace space { get { return GetWorldSpace(m_ParticleSystem) ? ParticleSystemSimulationSpace.World : ParticleSystemSimulationSpace.Local; } set { SetWorldSpace(m_ParticleSystem, value == ParticleSystemSimulationSpace.World); } }
            public bool randomized { get { return GetRandomized(m_ParticleSystem); } set { SetRandomized(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetWorldSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRandomized(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetRandomized(ParticleSystem system);
        }

        // The size scaled by each particle's speed. Made by the
        // system; one made without a system raises on every use.
        public struct SizeBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SizeBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }

        // The rotation speed over each particle's life. Made by the
        // system; one made without a system raises on every use.
        public struct RotationOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSeparateAxes(ParticleSystem system);
        }

        // The rotation speed set by each particle's speed. Made by the
        // system; one made without a system raises on every use.
        public struct RotationBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal RotationBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 value);
        }

        // How strongly wind zones push the particles. Made by the
        // system; one made without a system raises on every use.
        public struct ExternalForcesModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float multiplier { get { return GetMultiplier(m_ParticleSystem); } set { SetMultiplier(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetMultiplier(ParticleSystem system);
        }

        // The turbulence added to the particles' motion. Made by the
        // system; one made without a system raises on every use.
        public struct NoiseModule
        {
            private ParticleSystem m_ParticleSystem;
            internal NoiseModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public MinMaxCurve strengthX { get { MinMaxCurve value; GetStrengthX(m_ParticleSystem, out value); return value; } set { SetStrengthX(m_ParticleSystem, ref value); } }
            public float strengthXMultiplier { get { return GetStrengthXMultiplier(m_ParticleSystem); } set { SetStrengthXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthY { get { MinMaxCurve value; GetStrengthY(m_ParticleSystem, out value); return value; } set { SetStrengthY(m_ParticleSystem, ref value); } }
            public float strengthYMultiplier { get { return GetStrengthYMultiplier(m_ParticleSystem); } set { SetStrengthYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthZ { get { MinMaxCurve value; GetStrengthZ(m_ParticleSystem, out value); return value; } set { SetStrengthZ(m_ParticleSystem, ref value); } }
            public float strengthZMultiplier { get { return GetStrengthZMultiplier(m_ParticleSystem); } set { SetStrengthZMultiplier(m_ParticleSystem, value); } }
            public float frequency { get { return GetFrequency(m_ParticleSystem); } set { SetFrequency(m_ParticleSystem, value); } }
            public bool damping { get { return GetDamping(m_ParticleSystem); } set { SetDamping(m_ParticleSystem, value); } }
            public int octaveCount { get { return GetOctaveCount(m_ParticleSystem); } set { SetOctaveCount(m_ParticleSystem, value); } }
            public float octaveMultiplier { get { return GetOctaveMultiplier(m_ParticleSystem); } set { SetOctaveMultiplier(m_ParticleSystem, value); } }
            public float octaveScale { get { return GetOctaveScale(m_ParticleSystem); } set { SetOctaveScale(m_ParticleSystem, value); } }
            public int quality { get { return GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, value); } }
            public MinMaxCurve scrollSpeed { get { MinMaxCurve value; GetScrollSpeed(m_ParticleSystem, out value); return value; } set { SetScrollSpeed(m_ParticleSystem, ref value); } }
            public float scrollSpeedMultiplier { get { return GetScrollSpeedMultiplier(m_ParticleSystem); } set { SetScrollSpeedMultiplier(m_ParticleSystem, value); } }
            public bool remapEnabled { get { return GetRemapEnabled(m_ParticleSystem); } set { SetRemapEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve remapX { get { MinMaxCurve value; GetRemapX(m_ParticleSystem, out value); return value; } set { SetRemapX(m_ParticleSystem, ref value); } }
            public float remapXMultiplier { get { return GetRemapXMultiplier(m_ParticleSystem); } set { SetRemapXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapY { get { MinMaxCurve value; GetRemapY(m_ParticleSystem, out value); return value; } set { SetRemapY(m_ParticleSystem, ref value); } }
            public float remapYMultiplier { get { return GetRemapYMultiplier(m_ParticleSystem); } set { SetRemapYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapZ { get { MinMaxCurve value; GetRemapZ(m_ParticleSystem, out value); return value; } set { SetRemapZ(m_ParticleSystem, ref value); } }
            public float remapZMultiplier { get { return GetRemapZMultiplier(m_ParticleSystem); } set { SetRemapZMultiplier(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSeparateAxes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStrengthX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStrengthX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStrengthXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStrengthXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStrengthY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStrengthY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStrengthYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStrengthYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStrengthZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStrengthZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStrengthZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStrengthZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetFrequency(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetFrequency(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDamping(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetDamping(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetOctaveCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetOctaveCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetOctaveMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetOctaveMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetOctaveScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetOctaveScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetQuality(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetQuality(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetScrollSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetScrollSpeed(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetScrollSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetScrollSpeedMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetRemapEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRemapX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRemapXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRemapY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRemapYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRemapZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRemapZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRemapZMultiplier(ParticleSystem system);
        }

        // The two custom data streams of one system's particles. Made by the
        // system; one made without a system raises on every use.
        public struct CustomDataModule
        {
            private ParticleSystem m_ParticleSystem;
            internal CustomDataModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public void SetMode(ParticleSystemCustomData stream, ParticleSystemCustomDataMode mode) { SetMode(m_ParticleSystem, (int)stream, (int)mode); }
            public ParticleSystemCustomDataMode GetMode(ParticleSystemCustomData stream) { return (ParticleSystemCustomDataMode)GetMode(m_ParticleSystem, (int)stream); }
            public void SetVectorComponentCount(ParticleSystemCustomData stream, int count) { SetVectorComponentCount(m_ParticleSystem, (int)stream, count); }
            public int GetVectorComponentCount(ParticleSystemCustomData stream) { return GetVectorComponentCount(m_ParticleSystem, (int)stream); }
            public void SetVector(ParticleSystemCustomData stream, int component, MinMaxCurve curve) { SetVector(m_ParticleSystem, (int)stream, component, ref curve); }
            public MinMaxCurve GetVector(ParticleSystemCustomData stream, int component) { MinMaxCurve curve; GetVector(m_ParticleSystem, (int)stream, component, out curve); return curve; }
            public void SetColor(ParticleSystemCustomData stream, MinMaxGradient gradient) { SetColor(m_ParticleSystem, (int)stream, ref gradient); }
            public MinMaxGradient GetColor(ParticleSystemCustomData stream) { MinMaxGradient gradient; GetColor(m_ParticleSystem, (int)stream, out gradient); return gradient; }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMode(ParticleSystem system, int stream, int mode);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMode(ParticleSystem system, int stream);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetVectorComponentCount(ParticleSystem system, int stream, int count);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetVectorComponentCount(ParticleSystem system, int stream);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetVector(ParticleSystem system, int stream, int component, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetVector(ParticleSystem system, int stream, int component, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetColor(ParticleSystem system, int stream, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetColor(ParticleSystem system, int stream, out MinMaxGradient gradient);
        }

        // The colour over each particle's life. Made by the system; one
        // made without a system raises on every use.
        public struct ColorOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient value; GetColor(m_ParticleSystem, out value); return value; } set { SetColor(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetColor(ParticleSystem system, out MinMaxGradient gradient);
        }

        // The colour by each particle's speed over a speed range. Made by
        // the system; one made without a system raises on every use.
        public struct ColorBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient value; GetColor(m_ParticleSystem, out value); return value; } set { SetColor(m_ParticleSystem, ref value); } }
            public Vector2 range { get { Vector2 value; INTERNAL_CALL_GetRange(m_ParticleSystem, out value); return value; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetColor(ParticleSystem system, out MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetRange(ParticleSystem system, ref Vector2 range);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetRange(ParticleSystem system, out Vector2 range);
        }

        // The size over each particle's life, one curve or one per axis.
        // Made by the system; one made without a system raises on every use.
        public struct SizeOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SizeOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve size { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float sizeMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve value; GetX(m_ParticleSystem, out value); return value; } set { SetX(m_ParticleSystem, ref value); } }
            public float xMultiplier { get { return GetXMultiplier(m_ParticleSystem); } set { SetXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve y { get { MinMaxCurve value; GetY(m_ParticleSystem, out value); return value; } set { SetY(m_ParticleSystem, ref value); } }
            public float yMultiplier { get { return GetYMultiplier(m_ParticleSystem); } set { SetYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve z { get { MinMaxCurve value; GetZ(m_ParticleSystem, out value); return value; } set { SetZ(m_ParticleSystem, ref value); } }
            public float zMultiplier { get { return GetZMultiplier(m_ParticleSystem); } set { SetZMultiplier(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeparateAxes(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSeparateAxes(ParticleSystem system);
        }

        // Collisions of the particles with up to six planes or with the
        // world's colliders. Made by the system; one made without a system
        // raises on every use. Plane indices are clamped into 0..5.
        public struct CollisionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal CollisionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemCollisionType type { get { return (ParticleSystemCollisionType)GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, (int)value); } }
            public ParticleSystemCollisionMode mode { get { return (ParticleSystemCollisionMode)GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, (int)value); } }
            public MinMaxCurve dampen { get { MinMaxCurve value; GetDampen(m_ParticleSystem, out value); return value; } set { SetDampen(m_ParticleSystem, ref value); } }
            public float dampenMultiplier { get { return GetDampenMultiplier(m_ParticleSystem); } set { SetDampenMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve bounce { get { MinMaxCurve value; GetBounce(m_ParticleSystem, out value); return value; } set { SetBounce(m_ParticleSystem, ref value); } }
            public float bounceMultiplier { get { return GetBounceMultiplier(m_ParticleSystem); } set { SetBounceMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve lifetimeLoss { get { MinMaxCurve value; GetLifetimeLoss(m_ParticleSystem, out value); return value; } set { SetLifetimeLoss(m_ParticleSystem, ref value); } }
            public float lifetimeLossMultiplier { get { return GetLifetimeLossMultiplier(m_ParticleSystem); } set { SetLifetimeLossMultiplier(m_ParticleSystem, value); } }
            public float minKillSpeed { get { return GetMinKillSpeed(m_ParticleSystem); } set { SetMinKillSpeed(m_ParticleSystem, value); } }
            public float maxKillSpeed { get { return GetMaxKillSpeed(m_ParticleSystem); } set { SetMaxKillSpeed(m_ParticleSystem, value); } }
            public LayerMask collidesWith { get { LayerMask mask = new LayerMask(); mask.value = GetCollidesWith(m_ParticleSystem); return mask; } set { SetCollidesWith(m_ParticleSystem, value.value); } }
            public bool enableDynamicColliders { get { return GetEnableDynamicColliders(m_ParticleSystem); } set { SetEnableDynamicColliders(m_ParticleSystem, value); } }
            public bool enableInteriorCollisions { get { return GetEnableInteriorCollisions(m_ParticleSystem); } set { SetEnableInteriorCollisions(m_ParticleSystem, value); } }
            public int maxCollisionShapes { get { return GetMaxCollisionShapes(m_ParticleSystem); } set { SetMaxCollisionShapes(m_ParticleSystem, value); } }
            public ParticleSystemCollisionQuality quality { get { return (ParticleSystemCollisionQuality)GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, (int)value); } }
            public float voxelSize { get { return GetVoxelSize(m_ParticleSystem); } set { SetVoxelSize(m_ParticleSystem, value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public bool sendCollisionMessages { get { return GetUsesCollisionMessages(m_ParticleSystem); } set { SetUsesCollisionMessages(m_ParticleSystem, value); } }
            public int maxPlaneCount { get { return GetMaxPlaneCount(); } }
            public void SetPlane(int index, Transform transform) { SetPlane(m_ParticleSystem, index, transform); }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMode(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDampen(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetDampen(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDampenMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetDampenMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetBounce(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetBounce(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetBounceMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetBounceMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLifetimeLoss(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetLifetimeLoss(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLifetimeLossMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetLifetimeLossMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMinKillSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetMinKillSpeed(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMaxKillSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetMaxKillSpeed(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCollidesWith(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetCollidesWith(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnableDynamicColliders(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnableDynamicColliders(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnableInteriorCollisions(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnableInteriorCollisions(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMaxCollisionShapes(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMaxCollisionShapes(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetQuality(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetQuality(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetVoxelSize(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetVoxelSize(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRadiusScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUsesCollisionMessages(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetUsesCollisionMessages(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetPlane(ParticleSystem system, int index, Transform transform);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern Transform GetPlane(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMaxPlaneCount();
        }

        // What happens to particles inside, outside, entering and leaving up
        // to six colliders. Made by the system; one made without a system
        // raises on every use. Collider indices are clamped into 0..5.
        public struct TriggerModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TriggerModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction inside { get { return (ParticleSystemOverlapAction)GetInside(m_ParticleSystem); } set { SetInside(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction outside { get { return (ParticleSystemOverlapAction)GetOutside(m_ParticleSystem); } set { SetOutside(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction enter { get { return (ParticleSystemOverlapAction)GetEnter(m_ParticleSystem); } set { SetEnter(m_ParticleSystem, (int)value); } }
            public ParticleSystemOverlapAction exit { get { return (ParticleSystemOverlapAction)GetExit(m_ParticleSystem); } set { SetExit(m_ParticleSystem, (int)value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public int maxColliderCount { get { return GetMaxColliderCount(); } }
            public void SetCollider(int index, Component collider) { SetCollider(m_ParticleSystem, index, collider); }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetInside(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetInside(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetOutside(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetOutside(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnter(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetEnter(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetExit(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetExit(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRadiusScale(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRadiusScale(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCollider(ParticleSystem system, int index, Component collider);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern Component GetCollider(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMaxColliderCount();
        }

        // The systems this system's particles set off at birth, on collision
        // or at death. Made by the system; one made without a system raises
        // on every use. An index outside the list raises
        // IndexOutOfRangeException.
        public struct SubEmittersModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int subEmittersCount { get { return GetSubEmittersCount(m_ParticleSystem); } }
            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
            public void AddSubEmitter(ParticleSystem subEmitter, ParticleSystemSubEmitterType type, ParticleSystemSubEmitterProperties properties) { AddSubEmitter(m_ParticleSystem, subEmitter, (int)type, (int)properties); }
            public void RemoveSubEmitter(int index) { RemoveSubEmitter(m_ParticleSystem, index); }
            public void SetSubEmitterSystem(int index, ParticleSystem subEmitter) { SetSubEmitterSystem(m_ParticleSystem, index, subEmitter); }
            public void SetSubEmitterType(int index, ParticleSystemSubEmitterType type) { SetSubEmitterType(m_ParticleSystem, index, (int)type); }
            public void SetSubEmitterProperties(int index, ParticleSystemSubEmitterProperties properties) { SetSubEmitterProperties(m_ParticleSystem, index, (int)properties); }
            public ParticleSystem GetSubEmitterSystem(int index) { return GetSubEmitterSystem(m_ParticleSystem, index); }
            public ParticleSystemSubEmitterType GetSubEmitterType(int index) { return (ParticleSystemSubEmitterType)GetSubEmitterType(m_ParticleSystem, index); }
            public ParticleSystemSubEmitterProperties GetSubEmitterProperties(int index) { return (ParticleSystemSubEmitterProperties)GetSubEmitterProperties(m_ParticleSystem, index); }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetSubEmittersCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetBirth(ParticleSystem system, int index, ParticleSystem value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCollision(ParticleSystem system, int index, ParticleSystem value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDeath(ParticleSystem system, int index, ParticleSystem value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern ParticleSystem GetBirth(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern ParticleSystem GetCollision(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern ParticleSystem GetDeath(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void AddSubEmitter(ParticleSystem system, ParticleSystem subEmitter, int type, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void RemoveSubEmitter(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSubEmitterSystem(ParticleSystem system, int index, ParticleSystem subEmitter);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSubEmitterType(ParticleSystem system, int index, int type);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSubEmitterProperties(ParticleSystem system, int index, int properties);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern ParticleSystem GetSubEmitterSystem(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetSubEmitterType(ParticleSystem system, int index);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetSubEmitterProperties(ParticleSystem system, int index);
        }

        // The frame each particle shows of a sheet of tiles. Made by the
        // system; one made without a system raises on every use.
        public struct TextureSheetAnimationModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            public ParticleSystemAnimationType animation { get { return (ParticleSystemAnimationType)GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, (int)value); } }
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            public MinMaxCurve frameOverTime { get { MinMaxCurve value; GetFrameOverTime(m_ParticleSystem, out value); return value; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            public float frameOverTimeMultiplier { get { return GetFrameOverTimeMultiplier(m_ParticleSystem); } set { SetFrameOverTimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startFrame { get { MinMaxCurve value; GetStartFrame(m_ParticleSystem, out value); return value; } set { SetStartFrame(m_ParticleSystem, ref value); } }
            public float startFrameMultiplier { get { return GetStartFrameMultiplier(m_ParticleSystem); } set { SetStartFrameMultiplier(m_ParticleSystem, value); } }
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            public UVChannelFlags uvChannelMask { get { return (UVChannelFlags)GetUVChannelMask(m_ParticleSystem); } set { SetUVChannelMask(m_ParticleSystem, (int)value); } }
            public float flipU { get { return GetFlipU(m_ParticleSystem); } set { SetFlipU(m_ParticleSystem, value); } }
            public float flipV { get { return GetFlipV(m_ParticleSystem); } set { SetFlipV(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetNumTilesX(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetNumTilesX(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetNumTilesY(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetNumTilesY(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetAnimationType(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetAnimationType(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUseRandomRow(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetUseRandomRow(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetFrameOverTime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetFrameOverTime(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetFrameOverTimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetFrameOverTimeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartFrame(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartFrame(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartFrameMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartFrameMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCycleCount(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetCycleCount(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRowIndex(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetRowIndex(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUVChannelMask(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetUVChannelMask(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetFlipU(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetFlipU(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetFlipV(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetFlipV(ParticleSystem system);
        }

        // Real-time lights that follow a share of the particles. Made by the
        // system; one made without a system raises on every use.
        public struct LightsModule
        {
            private ParticleSystem m_ParticleSystem;
            internal LightsModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public bool useRandomDistribution { get { return GetUseRandomDistribution(m_ParticleSystem); } set { SetUseRandomDistribution(m_ParticleSystem, value); } }
            public Light light { get { return GetLightPrefab(m_ParticleSystem); } set { SetLightPrefab(m_ParticleSystem, value); } }
            public bool useParticleColor { get { return GetUseParticleColor(m_ParticleSystem); } set { SetUseParticleColor(m_ParticleSystem, value); } }
            public bool sizeAffectsRange { get { return GetSizeAffectsRange(m_ParticleSystem); } set { SetSizeAffectsRange(m_ParticleSystem, value); } }
            public bool alphaAffectsIntensity { get { return GetAlphaAffectsIntensity(m_ParticleSystem); } set { SetAlphaAffectsIntensity(m_ParticleSystem, value); } }
            public MinMaxCurve range { get { MinMaxCurve value; GetRange(m_ParticleSystem, out value); return value; } set { SetRange(m_ParticleSystem, ref value); } }
            public float rangeMultiplier { get { return GetRangeMultiplier(m_ParticleSystem); } set { SetRangeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve intensity { get { MinMaxCurve value; GetIntensity(m_ParticleSystem, out value); return value; } set { SetIntensity(m_ParticleSystem, ref value); } }
            public float intensityMultiplier { get { return GetIntensityMultiplier(m_ParticleSystem); } set { SetIntensityMultiplier(m_ParticleSystem, value); } }
            public int maxLights { get { return GetMaxLights(m_ParticleSystem); } set { SetMaxLights(m_ParticleSystem, value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRatio(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRatio(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUseRandomDistribution(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetUseRandomDistribution(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLightPrefab(ParticleSystem system, Light value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern Light GetLightPrefab(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetUseParticleColor(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetUseParticleColor(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSizeAffectsRange(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSizeAffectsRange(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetAlphaAffectsIntensity(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetAlphaAffectsIntensity(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRange(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRange(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRangeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRangeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetIntensity(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetIntensity(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetIntensityMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetIntensityMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMaxLights(ParticleSystem system, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMaxLights(ParticleSystem system);
        }

        // The ribbons drawn behind a share of the particles. Made by the
        // system; one made without a system raises on every use.
        public struct TrailModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TrailModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public MinMaxCurve lifetime { get { MinMaxCurve value; GetLifetime(m_ParticleSystem, out value); return value; } set { SetLifetime(m_ParticleSystem, ref value); } }
            public float lifetimeMultiplier { get { return GetLifetimeMultiplier(m_ParticleSystem); } set { SetLifetimeMultiplier(m_ParticleSystem, value); } }
            public float minVertexDistance { get { return GetMinVertexDistance(m_ParticleSystem); } set { SetMinVertexDistance(m_ParticleSystem, value); } }
            public ParticleSystemTrailTextureMode textureMode { get { return (ParticleSystemTrailTextureMode)GetTextureMode(m_ParticleSystem); } set { SetTextureMode(m_ParticleSystem, (float)value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            public bool dieWithParticles { get { return GetDieWithParticles(m_ParticleSystem); } set { SetDieWithParticles(m_ParticleSystem, value); } }
            public bool sizeAffectsWidth { get { return GetSizeAffectsWidth(m_ParticleSystem); } set { SetSizeAffectsWidth(m_ParticleSystem, value); } }
            public bool sizeAffectsLifetime { get { return GetSizeAffectsLifetime(m_ParticleSystem); } set { SetSizeAffectsLifetime(m_ParticleSystem, value); } }
            public bool inheritParticleColor { get { return GetInheritParticleColor(m_ParticleSystem); } set { SetInheritParticleColor(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverLifetime { get { MinMaxGradient value; GetColorOverLifetime(m_ParticleSystem, out value); return value; } set { SetColorOverLifetime(m_ParticleSystem, ref value); } }
            public MinMaxCurve widthOverTrail { get { MinMaxCurve value; GetWidthOverTrail(m_ParticleSystem, out value); return value; } set { SetWidthOverTrail(m_ParticleSystem, ref value); } }
            public float widthOverTrailMultiplier { get { return GetWidthOverTrailMultiplier(m_ParticleSystem); } set { SetWidthOverTrailMultiplier(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverTrail { get { MinMaxGradient value; GetColorOverTrail(m_ParticleSystem, out value); return value; } set { SetColorOverTrail(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRatio(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRatio(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetLifetime(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLifetimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetLifetimeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMinVertexDistance(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetMinVertexDistance(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetTextureMode(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetTextureMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWorldSpace(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetWorldSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDieWithParticles(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetDieWithParticles(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSizeAffectsWidth(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSizeAffectsWidth(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSizeAffectsLifetime(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetSizeAffectsLifetime(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetInheritParticleColor(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetInheritParticleColor(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetColorOverLifetime(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetColorOverLifetime(ParticleSystem system, out MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWidthOverTrail(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetWidthOverTrail(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetWidthOverTrailMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetWidthOverTrailMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetColorOverTrail(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetColorOverTrail(ParticleSystem system, out MinMaxGradient gradient);
        }

        // The main settings and start values of one system. Made by the
        // system; one made without a system raises on every use.
        public partial struct MainModule
        {
            private ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }

            public float duration { get { return GetDuration(m_ParticleSystem); } set { SetDuration(m_ParticleSystem, value); } }
            public bool loop { get { return GetLoop(m_ParticleSystem); } set { SetLoop(m_ParticleSystem, value); } }
            public bool prewarm { get { return GetPrewarm(m_ParticleSystem); } set { SetPrewarm(m_ParticleSystem, value); } }
            public float startDelayMultiplier { get { return GetStartDelayMultiplier(m_ParticleSystem); } set { SetStartDelayMultiplier(m_ParticleSystem, value); } }
            public float startLifetimeMultiplier { get { return GetStartLifetimeMultiplier(m_ParticleSystem); } set { SetStartLifetimeMultiplier(m_ParticleSystem, value); } }
            public float startSpeedMultiplier { get { return GetStartSpeedMultiplier(m_ParticleSystem); } set { SetStartSpeedMultiplier(m_ParticleSystem, value); } }
            public bool startSize3D { get { return GetStartSize3D(m_ParticleSystem); } set { SetStartSize3D(m_ParticleSystem, value); } }
            public float startSizeMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            public float startSizeXMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            public float startSizeYMultiplier { get { return GetStartSizeYMultiplier(m_ParticleSystem); } set { SetStartSizeYMultiplier(m_ParticleSystem, value); } }
            public float startSizeZMultiplier { get { return GetStartSizeZMultiplier(m_ParticleSystem); } set { SetStartSizeZMultiplier(m_ParticleSystem, value); } }
            public bool startRotation3D { get { return GetStartRotation3D(m_ParticleSystem); } set { SetStartRotation3D(m_ParticleSystem, value); } }
            public float startRotationMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            public float startRotationXMultiplier { get { return GetStartRotationXMultiplier(m_ParticleSystem); } set { SetStartRotationXMultiplier(m_ParticleSystem, value); } }
            public float startRotationYMultiplier { get { return GetStartRotationYMultiplier(m_ParticleSystem); } set { SetStartRotationYMultiplier(m_ParticleSystem, value); } }
            public float startRotationZMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            public float randomizeRotationDirection { get { return GetRandomizeRotationDirection(m_ParticleSystem); } set { SetRandomizeRotationDirection(m_ParticleSystem, value); } }
            public float gravityModifierMultiplier { get { return GetGravityModifierMultiplier(m_ParticleSystem); } set { SetGravityModifierMultiplier(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace simulationSpace { get { return GetSimulationSpace(m_ParticleSystem); } set { SetSimulationSpace(m_ParticleSystem, value); } }
            public Transform customSimulationSpace { get { return GetCustomSimulationSpace(m_ParticleSystem); } set { SetCustomSimulationSpace(m_ParticleSystem, value); } }
            public float simulationSpeed { get { return GetSimulationSpeed(m_ParticleSystem); } set { SetSimulationSpeed(m_ParticleSystem, value); } }
            public ParticleSystemScalingMode scalingMode { get { return GetScalingMode(m_ParticleSystem); } set { SetScalingMode(m_ParticleSystem, value); } }
            public bool playOnAwake { get { return GetPlayOnAwake(m_ParticleSystem); } set { SetPlayOnAwake(m_ParticleSystem, value); } }
            public int maxParticles { get { return GetMaxParticles(m_ParticleSystem); } set { SetMaxParticles(m_ParticleSystem, value); } }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve startDelay { get { MinMaxCurve value; GetStartDelay(m_ParticleSystem, out value); return value; } set { SetStartDelay(m_ParticleSystem, ref value); } }
            public MinMaxCurve startLifetime { get { MinMaxCurve value; GetStartLifetime(m_ParticleSystem, out value); return value; } set { SetStartLifetime(m_ParticleSystem, ref value); } }
            public MinMaxCurve startSpeed { get { MinMaxCurve value; GetStartSpeed(m_ParticleSystem, out value); return value; } set { SetStartSpeed(m_ParticleSystem, ref value); } }
            public MinMaxCurve startSize { get { MinMaxCurve value; GetStartSizeX(m_ParticleSystem, out value); return value; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            public MinMaxCurve startSizeX { get { MinMaxCurve value; GetStartSizeX(m_ParticleSystem, out value); return value; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            public MinMaxCurve startSizeY { get { MinMaxCurve value; GetStartSizeY(m_ParticleSystem, out value); return value; } set { SetStartSizeY(m_ParticleSystem, ref value); } }
            public MinMaxCurve startSizeZ { get { MinMaxCurve value; GetStartSizeZ(m_ParticleSystem, out value); return value; } set { SetStartSizeZ(m_ParticleSystem, ref value); } }
            public MinMaxCurve startRotation { get { MinMaxCurve value; GetStartRotationZ(m_ParticleSystem, out value); return value; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            public MinMaxCurve startRotationX { get { MinMaxCurve value; GetStartRotationX(m_ParticleSystem, out value); return value; } set { SetStartRotationX(m_ParticleSystem, ref value); } }
            public MinMaxCurve startRotationY { get { MinMaxCurve value; GetStartRotationY(m_ParticleSystem, out value); return value; } set { SetStartRotationY(m_ParticleSystem, ref value); } }
            public MinMaxCurve startRotationZ { get { MinMaxCurve value; GetStartRotationZ(m_ParticleSystem, out value); return value; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            public MinMaxCurve gravityModifier { get { MinMaxCurve value; GetGravityModifier(m_ParticleSystem, out value); return value; } set { SetGravityModifier(m_ParticleSystem, ref value); } }
            public MinMaxGradient startColor { get { MinMaxGradient value; GetStartColor(m_ParticleSystem, out value); return value; } set { SetStartColor(m_ParticleSystem, ref value); } }

            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetEnabled(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetEnabled(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartDelay(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartDelay(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartLifetime(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartLifetime(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSpeed(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartSpeed(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSizeX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartSizeX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSizeY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartSizeY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSizeZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartSizeZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotationX(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartRotationX(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotationY(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartRotationY(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotationZ(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartRotationZ(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetGravityModifier(ParticleSystem system, ref MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetGravityModifier(ParticleSystem system, out MinMaxCurve curve);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetStartColor(ParticleSystem system, out MinMaxGradient gradient);


            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetDuration(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetDuration(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetLoop(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetLoop(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetPrewarm(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetPrewarm(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartDelayMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartDelayMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartLifetimeMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartLifetimeMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartSpeedMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSpeedMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetStartSize3D(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSize3D(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartSizeXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSizeXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartSizeYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSizeYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartSizeZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartSizeZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetStartRotation3D(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotation3D(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartRotationXMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotationXMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartRotationYMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotationYMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetStartRotationZMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetStartRotationZMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetRandomizeRotationDirection(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetRandomizeRotationDirection(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetGravityModifierMultiplier(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetGravityModifierMultiplier(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern ParticleSystemSimulationSpace GetSimulationSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSimulationSpace(ParticleSystem system, ParticleSystemSimulationSpace value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern Transform GetCustomSimulationSpace(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCustomSimulationSpace(ParticleSystem system, Transform value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetSimulationSpeed(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSimulationSpeed(ParticleSystem system, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern ParticleSystemScalingMode GetScalingMode(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetScalingMode(ParticleSystem system, ParticleSystemScalingMode value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool GetPlayOnAwake(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetPlayOnAwake(ParticleSystem system, bool value);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetMaxParticles(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetMaxParticles(ParticleSystem system, int value);
        }

        public MainModule main { get { return new MainModule(this); } }
        public EmissionModule emission { get { return new EmissionModule(this); } }
        public VelocityOverLifetimeModule velocityOverLifetime { get { return new VelocityOverLifetimeModule(this); } }
        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime { get { return new LimitVelocityOverLifetimeModule(this); } }
        public InheritVelocityModule inheritVelocity { get { return new InheritVelocityModule(this); } }
        public ForceOverLifetimeModule forceOverLifetime { get { return new ForceOverLifetimeModule(this); } }
        public SizeBySpeedModule sizeBySpeed { get { return new SizeBySpeedModule(this); } }
        public RotationOverLifetimeModule rotationOverLifetime { get { return new RotationOverLifetimeModule(this); } }
        public RotationBySpeedModule rotationBySpeed { get { return new RotationBySpeedModule(this); } }
        public ExternalForcesModule externalForces { get { return new ExternalForcesModule(this); } }
        public NoiseModule noise { get { return new NoiseModule(this); } }
        public CustomDataModule customData { get { return new CustomDataModule(this); } }
        public ShapeModule shape { get { return new ShapeModule(this); } }
        public ColorOverLifetimeModule colorOverLifetime { get { return new ColorOverLifetimeModule(this); } }
        public ColorBySpeedModule colorBySpeed { get { return new ColorBySpeedModule(this); } }
        public SizeOverLifetimeModule sizeOverLifetime { get { return new SizeOverLifetimeModule(this); } }
        public CollisionModule collision { get { return new CollisionModule(this); } }
        public TriggerModule trigger { get { return new TriggerModule(this); } }
        public SubEmittersModule subEmitters { get { return new SubEmittersModule(this); } }
        public TextureSheetAnimationModule textureSheetAnimation { get { return new TextureSheetAnimationModule(this); } }
        public LightsModule lights { get { return new LightsModule(this); } }
        public TrailModule trails { get { return new TrailModule(this); } }

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isEmitting { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStopped { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float playbackSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool playOnAwake
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemSimulationSpace simulationSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ParticleSystemScalingMode scalingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern uint randomSeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useAutoRandomSeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int maxParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float startRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector3 startRotation3D
        {
            get { Vector3 value; INTERNAL_get_startRotation3D(out value); return value; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }
        public extern float startLifetime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float gravityModifier
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_startRotation3D(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_startRotation3D(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_startColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_startColor(ref Color value);

        public void Play() { Internal_Play(this); }
        public void Play(bool withChildren) { Internal_Play(this); }
        public void Pause() { Internal_Pause(this); }
        public void Pause(bool withChildren) { Internal_Pause(this); }
        // Removes every live particle; playback goes on.
        public void Clear() { Internal_Clear(this); }
        public void Clear(bool withChildren) { Internal_Clear(this); }
        public void Stop() { Internal_Stop(this, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren) { Internal_Stop(this, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior) { Internal_Stop(this, stopBehavior); }
        public bool IsAlive() { return Internal_IsAlive(this); }
        public bool IsAlive(bool withChildren) { return Internal_IsAlive(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Play(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Pause(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Clear(ParticleSystem self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Stop(ParticleSystem self, ParticleSystemStopBehavior stopBehavior);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool Internal_IsAlive(ParticleSystem self);

        // Copies min(array length, particle count) live particles into the
        // array; the number copied.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetParticles(Particle[] particles);
        // Replaces the live particles with the first `size` of the array (the
        // whole array for a negative size or one beyond it).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetParticles(Particle[] particles, int size);
        public void SetParticles(Particle[] particles) { SetParticles(particles, -1); }

        // Advances the system by t seconds and leaves it paused; a restart
        // first brings it to the part of t still alive.
        public void Simulate(float t) { Internal_Simulate(this, t, true, true); }
        public void Simulate(float t, bool withChildren) { Internal_Simulate(this, t, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Internal_Simulate(this, t, restart, true); }
        public void Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) { Internal_Simulate(this, t, restart, fixedTimeStep); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_Simulate(ParticleSystem self, float t, bool restart, bool fixedTimeStep);

        // Emits count particles at once; with parameters, each value they
        // set replaces the system's.
        public void Emit(int count) { INTERNAL_CALL_Emit(this, count); }
        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }
        public void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
        {
            Particle particle = new Particle();
            particle.position = position;
            particle.velocity = velocity;
            particle.remainingLifetime = lifetime;
            particle.startLifetime = lifetime;
            particle.startSize = size;
            particle.rotation3D = Vector3.zero;
            particle.angularVelocity3D = Vector3.zero;
            particle.startColor = color;
            particle.randomSeed = 5;
            Internal_EmitOld(ref particle);
        }
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_Emit(ParticleSystem self, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_Emit(ref EmitParams emitParams, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_EmitOld(ref Particle particle);

        // The custom data of the live particles in stream 0 or 1: set from the
        // first min(list size, particle count) vectors; read into a list made
        // as long as the particle count.
        public void SetCustomParticleData(List<Vector4> customData, ParticleSystemCustomData streamIndex) { SetCustomParticleDataInternal(customData, (int)streamIndex); }
        public int GetCustomParticleData(List<Vector4> customData, ParticleSystemCustomData streamIndex) { return GetCustomParticleDataInternal(customData, (int)streamIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetCustomParticleDataInternal(object customData, int streamIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int GetCustomParticleDataInternal(object customData, int streamIndex);
    }

    // Which trigger list a script reads or writes.
    public enum ParticleSystemTriggerEventType
    {
        Inside = 0,
        Outside = 1,
        Enter = 2,
        Exit = 3
    }

    // One collision of a particle with a collider in the last update.
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleCollisionEvent
    {
        private Vector3 m_Intersection;
        private Vector3 m_Normal;
        private Vector3 m_Velocity;
        private int m_ColliderInstanceID;
        internal int colliderInstanceID { get { return m_ColliderInstanceID; } }

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        // The component whose collider was hit (null once it is gone).
        public Component colliderComponent { get { return InstanceIDToColliderComponent(m_ColliderInstanceID) as Component; } }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Object InstanceIDToColliderComponent(int instanceID);
    }

    // The collision events and trigger particles of a particle system.
    public static class ParticlePhysicsExtensions
    {
        public static int GetSafeCollisionEventSize(this ParticleSystem ps)
        {
            return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps);
        }

        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEventsDeprecated(ps, go, collisionEvents);
        }

        // The list holds as many events as the system has; the game object's
        // come first, and their number is returned.
        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, collisionEvents);
        }

        public static int GetSafeTriggerParticlesSize(this ParticleSystem ps, ParticleSystemTriggerEventType type)
        {
            return ParticleSystemExtensionsImpl.GetSafeTriggerParticlesSize(ps, (int)type);
        }

        public static int GetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles)
        {
            return ParticleSystemExtensionsImpl.GetTriggerParticles(ps, (int)type, particles);
        }

        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles, int offset, int count)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, offset, count);
        }

        public static void SetTriggerParticles(this ParticleSystem ps, ParticleSystemTriggerEventType type, List<ParticleSystem.Particle> particles)
        {
            ParticleSystemExtensionsImpl.SetTriggerParticles(ps, (int)type, particles, 0, particles.Count);
        }
    }

    internal static class ParticleSystemExtensionsImpl
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetSafeCollisionEventSize(ParticleSystem ps);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetCollisionEvents(ParticleSystem ps, GameObject go, List<ParticleCollisionEvent> collisionEvents);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetCollisionEventsDeprecated(ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetSafeTriggerParticlesSize(ParticleSystem ps, int type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetTriggerParticles(ParticleSystem ps, int type, List<ParticleSystem.Particle> particles);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTriggerParticles(ParticleSystem ps, int type, List<ParticleSystem.Particle> particles, int offset, int count);
    }
}
