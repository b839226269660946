// Colour ramps: the managed Gradient owns a native gradient (its first field)
// from its constructor (Init) to its finalizer (Cleanup). Up to eight colour
// and eight alpha keys; key times are kept as 16-bit fractions, so a time
// outside [0, 1] is clamped into it. Key arrays that are null or longer than
// eight are logged and change nothing.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // 20 bytes: the colour, then the time.
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;
        public GradientColorKey(Color col, float time) { color = col; this.time = time; }
    }

    // 8 bytes: the alpha, then the time.
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;
        public GradientAlphaKey(float alpha, float time) { this.alpha = alpha; this.time = time; }
    }

    public enum GradientMode
    {
        Blend = 0,
        Fixed = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal IntPtr m_Ptr;

        public Gradient() { Init(); }
        ~Gradient() { Cleanup(); }

        // Reported with alpha 1.
        public extern GradientColorKey[] colorKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern GradientAlphaKey[] alphaKeys
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern GradientMode mode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);

        // The time clamped to [0, 1].
        public Color Evaluate(float time)
        {
            Color value;
            INTERNAL_CALL_Evaluate(this, time, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Evaluate(Gradient self, float time, out Color value);
    }
}
