// The engine's pseudo-random generator (xorshift128), one state shared by
// scripts and engine code. The state belongs to the main thread: a call from
// another thread is not guarded and races with the main thread's draws.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public static class Random
    {
        // The four state words (x, y, z, w) as saved and restored.
        [Serializable]
        public struct State
        {
#pragma warning disable 169
            [SerializeField] int s0;
            [SerializeField] int s1;
            [SerializeField] int s2;
            [SerializeField] int s3;
#pragma warning restore 169
        }

        // The first state word: the seed only until the first draw.
        public static extern int seed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitState(int seed);

        public static State state
        {
            get
            {
                State value;
                INTERNAL_get_state(out value);
                return value;
            }
            set { INTERNAL_set_state(ref value); }
        }

        // In [0, 1], both ends included.
        public static extern float value { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Both ends included.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float Range(float min, float max);
        // max excluded; equal bounds give min without a draw.
        public static int Range(int min, int max) { return RandomRangeInt(min, max); }

        public static Vector3 onUnitSphere
        {
            get
            {
                Vector3 value;
                INTERNAL_get_onUnitSphere(out value);
                return value;
            }
        }

        public static Vector3 insideUnitSphere
        {
            get
            {
                Vector3 value;
                INTERNAL_get_insideUnitSphere(out value);
                return value;
            }
        }

        public static Vector2 insideUnitCircle
        {
            get
            {
                Vector2 value;
                GetRandomUnitCircle(out value);
                return value;
            }
        }

        public static Quaternion rotation
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotation(out value);
                return value;
            }
        }

        public static Quaternion rotationUniform
        {
            get
            {
                Quaternion value;
                INTERNAL_get_rotationUniform(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_state(out State value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_state(ref State value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RandomRangeInt(int min, int max);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_insideUnitSphere(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRandomUnitCircle(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_rotationUniform(out Quaternion value);
    }
}
