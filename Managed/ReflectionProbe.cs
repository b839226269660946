// Reflection probes: a box whose cube map (baked, custom or rendered at run
// time) the renderers inside it reflect, its capture settings, the default
// reflection used where no probe reaches, and the blend of two cube maps.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed class ReflectionProbe : Behaviour
    {
        public extern OrvexEngine.Rendering.ReflectionProbeType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern OrvexEngine.Rendering.ReflectionProbeMode mode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern OrvexEngine.Rendering.ReflectionProbeRefreshMode refreshMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern OrvexEngine.Rendering.ReflectionProbeTimeSlicingMode timeSlicingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int resolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int importance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool hdr
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool boxProjection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);
        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        public extern float nearClipPlane
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float farClipPlane
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float shadowDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float intensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float blendDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int cullingMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern OrvexEngine.Rendering.ReflectionProbeClearFlags clearFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_backgroundColor(ref Color value);
        public Color backgroundColor
        {
            get { Color value; INTERNAL_get_backgroundColor(out value); return value; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public extern Texture bakedTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Texture customBakedTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_textureHDRDecodeValues(out Vector4 value);
        public Vector4 textureHDRDecodeValues
        {
            get { Vector4 value; INTERNAL_get_textureHDRDecodeValues(out value); return value; }
        }
        public int RenderProbe() { return RenderProbe(null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int RenderProbe(RenderTexture targetTexture);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsFinishedRendering(int renderId);

        public static extern Texture defaultTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_defaultTextureHDRDecodeValues(out Vector4 value);
        public static Vector4 defaultTextureHDRDecodeValues
        {
            get { Vector4 value; INTERNAL_get_defaultTextureHDRDecodeValues(out value); return value; }
        }
        public static extern int minBakedCubemapResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int maxBakedCubemapResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool BlendCubemap(Texture src, Texture dst, float blend, RenderTexture target);
    }
}

namespace OrvexEngine.Rendering
{
    public enum ReflectionProbeType { Cube = 0, Card = 1 }
    public enum ReflectionProbeMode { Baked = 0, Realtime = 1, Custom = 2 }
    public enum ReflectionProbeRefreshMode { OnAwake = 0, EveryFrame = 1, ViaScripting = 2 }
    public enum ReflectionProbeTimeSlicingMode { AllFacesAtOnce = 0, IndividualFaces = 1, NoTimeSlicing = 2 }
    public enum ReflectionProbeClearFlags { Skybox = 1, SolidColor = 2 }
}
