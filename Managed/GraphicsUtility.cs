// The graphics utility members of Mathf: the truncating float-to-half
// conversion (the mantissa is cut, never rounded).
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public static partial class Mathf
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ushort FloatToHalf(float val);
    }
}
