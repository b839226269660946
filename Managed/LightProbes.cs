// Baked light probes: the scene's probe asset (reached through
// LightmapSettings.lightProbes), its interpolated probe at a point, and the
// light probe group component, which keeps no probes in the player.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine.Rendering
{
    // Second-order spherical-harmonics lighting: nine coefficients for each
    // of red, green and blue, in the native record's order.
    [StructLayout(LayoutKind.Sequential)]
    public struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        public unsafe float this[int rgb, int coefficient]
        {
            get
            {
                int index = Index(rgb, coefficient);
                fixed (float* first = &shr0) { return first[index]; }
            }
            set
            {
                int index = Index(rgb, coefficient);
                fixed (float* first = &shr0) { first[index] = value; }
            }
        }

        static int Index(int rgb, int coefficient)
        {
            if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                throw new IndexOutOfRangeException("Invalid index!");
            return rgb * 9 + coefficient;
        }
    }
}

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
