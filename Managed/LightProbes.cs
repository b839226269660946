// Baked light probes: the scene's probe asset (reached through
// LightmapSettings.lightProbes, beside the scene's lightmaps and their mode), its interpolated probe at a point, and the
// light probe group component, which keeps no probes in the player.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public sealed class LightProbes : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInterpolatedProbe(ref Vector3 position, Renderer renderer,
                                                              out OrvexEngine.Rendering.SphericalHarmonicsL2 probe);

        // The probe at `position`, walked from the renderer's last cell (from
        // the first cell without one); the ambient probe without probes.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer,
                                                out OrvexEngine.Rendering.SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }

        public extern Vector3[] positions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // Setting needs one value per probe.
        public extern OrvexEngine.Rendering.SphericalHarmonicsL2[] bakedProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int count
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int cellCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class LightmapSettings : Object
    {
        public static extern LightProbes lightProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Other values than the two modes raise ArgumentException.
        public static extern LightmapsMode lightmapsMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // New objects on every read; a null element is refused on setting.
        public static extern LightmapData[] lightmaps
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Reset();
    }

    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
    }

    // One lightmap: its colour, directional and shadow-mask textures.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LightmapData
    {
        internal Texture2D m_Lightmap;
        internal Texture2D m_DirLightmap;
        internal Texture2D m_ShadowMask;

        public Texture2D lightmapColor { get { return m_Lightmap; } set { m_Lightmap = value; } }
        public Texture2D lightmapDir { get { return m_DirLightmap; } set { m_DirLightmap = value; } }
        public Texture2D shadowMask { get { return m_ShadowMask; } set { m_ShadowMask = value; } }
    }

    public sealed class LightProbeGroup : Behaviour
    {
        // Always empty in the player; setting changes nothing.
        public extern Vector3[] probePositions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
