// The renderer base: membership of the drawn scene through enabled, the
// visibility the cameras found, lightmap indices (-1 for none), shadows,
// sorting and static batching. The graphics settings' built-in shader modes
// and light switches.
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
    }
}
