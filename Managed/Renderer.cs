// The renderer base: membership of the drawn scene through enabled, the
// visibility the cameras found, lightmap indices (-1 for none), shadows,
// probe usages, sorting and static batching, the world box and matrices,
// the shared materials and the renderer's own copies of them, and the
// property block; lightmap scale-offsets, motion vectors, probe anchor and
// proxy volume, static batch root and range, and the reflection probes that
// light it. The graphics settings' built-in shader records, transparency
// sorting and light switches.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Renderer : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int lightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int realtimeLightmapIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern OrvexEngine.Rendering.ShadowCastingMode shadowCastingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool receiveShadows
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isPartOfStaticBatch
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern OrvexEngine.Rendering.LightProbeUsage lightProbeUsage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern OrvexEngine.Rendering.ReflectionProbeUsage reflectionProbeUsage
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string sortingLayerName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);

        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }
        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }
        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }

        public extern Material sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Material[] sharedMaterials
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Material[] materials
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lightmapScaleOffset(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_lightmapScaleOffset(ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_realtimeLightmapScaleOffset(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_realtimeLightmapScaleOffset(ref Vector4 value);
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }
        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }
        public extern MotionVectorGenerationMode motionVectorGenerationMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform probeAnchor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern GameObject lightProbeProxyVolumeOverride
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform staticBatchRootTransform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int staticBatchIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetStaticBatchInfo(int firstSubMesh, int subMeshCount);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPropertyBlock(MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetPropertyBlock(MaterialPropertyBlock dest);

        // The reflection probes that light the renderer with their weights,
        // into `result` (its array is kept when long enough).
        public void GetClosestReflectionProbes(System.Collections.Generic.List<OrvexEngine.Rendering.ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetClosestReflectionProbesInternal(System.Collections.Generic.List<OrvexEngine.Rendering.ReflectionProbeBlendInfo> result);
    }

    public static class RendererExtensions
    {
        // The renderer's materials go to the realtime GI solver again
        // (nothing without realtime GI).
        public static void UpdateGIMaterials(this Renderer renderer) { UpdateGIMaterialsForRenderer(renderer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void UpdateGIMaterialsForRenderer(Renderer renderer);
    }

    public enum MotionVectorGenerationMode
    {
        Camera = 0,
        Object = 1,
        ForceNoMotion = 2,
    }
}

namespace OrvexEngine.Rendering
{
    public enum ShadowCastingMode
    {
        Off = 0,
        On = 1,
        TwoSided = 2,
        ShadowsOnly = 3,
    }

    public enum LightProbeUsage
    {
        Off = 0,
        BlendProbes = 1,
        UseProxyVolume = 2,
    }

    public enum ReflectionProbeUsage
    {
        Off = 0,
        BlendProbes = 1,
        BlendProbesAndSkybox = 2,
        Simple = 3,
    }

    public enum BuiltinShaderType
    {
        DeferredShading = 0,
        DeferredReflections = 1,
        LegacyDeferredLighting = 2,
        ScreenSpaceShadows = 3,
        DepthNormals = 4,
        MotionVectors = 5,
        LightHalo = 6,
        LensFlare = 7,
    }

    public enum BuiltinShaderMode
    {
        Disabled = 0,
        UseBuiltin = 1,
        UseCustom = 2,
    }

    public sealed partial class GraphicsSettings : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern BuiltinShaderMode GetShaderMode(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode);
        public static extern bool lightsUseLinearIntensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool lightsUseColorTemperature
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader GetCustomShader(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCustomShader(BuiltinShaderType type, Shader shader);
        public static extern TransparencySortMode transparencySortMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Kept as given (not normalised).
        public static Vector3 transparencySortAxis
        {
            get { Vector3 axis; INTERNAL_get_transparencySortAxis(out axis); return axis; }
            set { INTERNAL_set_transparencySortAxis(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_transparencySortAxis(out Vector3 axis);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_transparencySortAxis(ref Vector3 axis);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetGraphicsSettings();
    }

    // One reflection probe that lights a renderer and its weight.
    public struct ReflectionProbeBlendInfo
    {
        public ReflectionProbe probe;
        public float weight;
    }
}

namespace OrvexEngine
{
    // How transparent objects are ordered: by the camera's kind, by distance
    // (perspective), along the view axis (orthographic) or along an axis.
    public enum TransparencySortMode
    {
        Default = 0,
        Perspective = 1,
        Orthographic = 2,
        CustomAxis = 3,
    }
}
