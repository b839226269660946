// The quality levels: the current level (chosen levels are remembered in the
// player preferences), stepping up and down, the level names, and the
// rendering limits of the current level; the device's frame queue and the
// colour space.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class QualitySettings : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetQualityLevel();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetQualityLevel(int index, bool applyExpensiveChanges);
        public static void SetQualityLevel(int index) { SetQualityLevel(index, true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IncreaseLevel(bool applyExpensiveChanges);
        public static void IncreaseLevel() { IncreaseLevel(false); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DecreaseLevel(bool applyExpensiveChanges);
        public static void DecreaseLevel() { DecreaseLevel(false); }
        public static extern string[] names
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The frames the device may buffer ahead, kept in -1..10.
        public static extern int maxQueuedFrames
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The project's colour space (active and desired are one in a player).
        public static extern ColorSpace activeColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern ColorSpace desiredColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern int pixelLightCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int shadows
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int shadowResolution
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int shadowProjection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int shadowCascades
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float shadowDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float shadowNearPlaneOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float shadowCascade2Split
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_shadowCascade4Split(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_shadowCascade4Split(ref Vector3 value);
        public static Vector3 shadowCascade4Split
        {
            get { Vector3 value; INTERNAL_get_shadowCascade4Split(out value); return value; }
            set { INTERNAL_set_shadowCascade4Split(ref value); }
        }
        public static extern int blendWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int masterTextureLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int anisotropicFiltering
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int antiAliasing
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int vSyncCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float lodBias
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int maximumLODLevel
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int particleRaycastBudget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int asyncUploadTimeSlice
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int asyncUploadBufferSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool softParticles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool softVegetation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool realtimeReflectionProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool billboardsFaceCameraPosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public enum ColorSpace
    {
        Uninitialized = -1,
        Gamma = 0,
        Linear = 1,
    }
}
