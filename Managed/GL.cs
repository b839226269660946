// The fixed-function style matrix stack of immediate drawing: push and pop
// save and restore the device's world, view and projection matrices (15 can
// be outstanding), and the loaders set an orthographic or pixel projection
// with an identity view.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class GL
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PopMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InvalidateState();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadIdentity();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadPixelMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void LoadPixelMatrixArgs(float left, float right, float bottom, float top);

        public static void LoadPixelMatrix(float left, float right, float bottom, float top)
        {
            LoadPixelMatrixArgs(left, right, bottom, top);
        }
    }
}
