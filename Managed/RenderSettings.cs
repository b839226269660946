// The active scene's render settings: fog, ambient lighting, the default
// reflection, halo and flare strengths, the skybox and the sun. Each setter
// re-applies what depends on the value at once.
using System.Runtime.CompilerServices;
using OrvexEngine.Rendering;

namespace OrvexEngine
{
    public enum FogMode
    {
        Linear = 1,
        Exponential = 2,
        ExponentialSquared = 3,
    }

    public sealed partial class RenderSettings : Object
    {
        public static extern bool fog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern FogMode fogMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_fogColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_fogColor(ref Color value);
        public static Color fogColor
        {
            get { Color value; INTERNAL_get_fogColor(out value); return value; }
            set { INTERNAL_set_fogColor(ref value); }
        }
        public static extern float fogDensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float fogStartDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float fogEndDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern AmbientMode ambientMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_ambientSkyColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientSkyColor(ref Color value);
        public static Color ambientSkyColor
        {
            get { Color value; INTERNAL_get_ambientSkyColor(out value); return value; }
            set { INTERNAL_set_ambientSkyColor(ref value); }
        }
        // The sky colour under its older name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_ambientLight(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientLight(ref Color value);
        public static Color ambientLight
        {
            get { Color value; INTERNAL_get_ambientLight(out value); return value; }
            set { INTERNAL_set_ambientLight(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_ambientEquatorColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientEquatorColor(ref Color value);
        public static Color ambientEquatorColor
        {
            get { Color value; INTERNAL_get_ambientEquatorColor(out value); return value; }
            set { INTERNAL_set_ambientEquatorColor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_ambientGroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientGroundColor(ref Color value);
        public static Color ambientGroundColor
        {
            get { Color value; INTERNAL_get_ambientGroundColor(out value); return value; }
            set { INTERNAL_set_ambientGroundColor(ref value); }
        }
        public static extern float ambientIntensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_ambientProbe(out SphericalHarmonicsL2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_ambientProbe(ref SphericalHarmonicsL2 value);
        public static SphericalHarmonicsL2 ambientProbe
        {
            get { SphericalHarmonicsL2 value; INTERNAL_get_ambientProbe(out value); return value; }
            set { INTERNAL_set_ambientProbe(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_subtractiveShadowColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_subtractiveShadowColor(ref Color value);
        public static Color subtractiveShadowColor
        {
            get { Color value; INTERNAL_get_subtractiveShadowColor(out value); return value; }
            set { INTERNAL_set_subtractiveShadowColor(ref value); }
        }

        public static extern float reflectionIntensity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int reflectionBounces
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern DefaultReflectionMode defaultReflectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int defaultReflectionResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern Cubemap customReflection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float haloStrength
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float flareStrength
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float flareFadeSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern Material skybox
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The chosen sun, else the brightest directional light.
        public static extern Light sun
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Back to the defaults, applied at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Reset();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Object GetRenderSettings();
    }
}

namespace OrvexEngine.Rendering
{
    public enum AmbientMode
    {
        Skybox = 0,
        Trilight = 1,
        Flat = 3,
        Custom = 4,
    }

    public enum DefaultReflectionMode
    {
        Skybox = 0,
        Custom = 1,
    }
}
