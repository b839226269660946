// Gizmos as the player has them: it draws none, so the drawing state is
// fixed (white, the identity matrix). The engine answers natively
// ("OrvexEngine.Gizmos::<method>").
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed class Gizmos
    {
        public static Color color
        {
            get
            {
                Color value;
                INTERNAL_get_color(out value);
                return value;
            }
        }

        public static Matrix4x4 matrix
        {
            get
            {
                Matrix4x4 value;
                INTERNAL_get_matrix(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_matrix(out Matrix4x4 value);
    }
}
