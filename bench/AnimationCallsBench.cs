// The script side of bench_animation_calls: one million Animator.SetFloat
// and GetFloat calls by parameter hash per run, beside the same loops over
// empty internal calls of the natives' signatures (registered by the
// benchmark), on an Animator the benchmark hands in.
using System.Runtime.CompilerServices;
using OrvexEngine;

namespace AnimationCallsBench
{
    public static class Loops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySet(Animator self, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float EmptyGet(Animator self, int id);

        public static void EmptySets(Animator animator, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                EmptySet(animator, id, 0.5f);
        }

        public static float EmptyGets(Animator animator, int id, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += EmptyGet(animator, id);
            return sum;
        }

        public static void SetFloats(Animator animator, int id, int count)
        {
            for (int i = 0; i < count; ++i)
                animator.SetFloat(id, 0.5f);
        }

        public static float GetFloats(Animator animator, int id, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += animator.GetFloat(id);
            return sum;
        }
    }
}
