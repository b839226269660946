// Second-order spherical harmonics: 9 coefficients for each of red, green
// and blue (coefficient k of channel c at index 9c + k), laid out as the
// native 27-float record so it moves as one block.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct SphericalHarmonicsL2
    {
        float shr0, shr1, shr2, shr3, shr4, shr5, shr6, shr7, shr8;
        float shg0, shg1, shg2, shg3, shg4, shg5, shg6, shg7, shg8;
        float shb0, shb1, shb2, shb3, shb4, shb5, shb6, shb7, shb8;

        // Channel `rgb` (0 red, 1 green, 2 blue), coefficient 0..8.
        public unsafe float this[int rgb, int coefficient]
        {
            get
            {
                int index = Index(rgb, coefficient);
                fixed (float* first = &shr0)
                    return first[index];
            }
            set
            {
                int index = Index(rgb, coefficient);
                fixed (float* first = &shr0)
                    first[index] = value;
            }
        }

        // All 27 coefficients 0.
        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }
        // Adds the colour to the constant term of each channel.
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }
        // Adds a directional light shining along `direction` (unit length).
        public void AddDirectionalLight(Vector3 direction, Color color)
        {
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref color, ref this);
        }
        // The lighting in each direction into the result of the same index
        // (alpha 1); both arrays of one length.
        public void Evaluate(Vector3[] directions, Color[] results) { Evaluate(ref this, directions, results); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearInternal(ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddAmbientLightInternal(ref Color color, ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddDirectionalLightInternal(ref Vector3 direction, ref Color color,
                                                                     ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Evaluate(ref SphericalHarmonicsL2 sh, Vector3[] directions, Color[] results);

        static int Index(int rgb, int coefficient)
        {
            if (rgb < 0 || rgb > 2 || coefficient < 0 || coefficient > 8)
                throw new System.IndexOutOfRangeException("Invalid index!");
            return rgb * 9 + coefficient;
        }
    }
}
