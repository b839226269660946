// The script side of bench_transform_calls: loops of script calls, each
// one million times per run, over a Transform the benchmark hands in.
using System.Runtime.CompilerServices;
using OrvexEngine;

namespace TransformCallsBench
{
    public static class Loops
    {
        [MethodImpl(MethodImplOptions.NoInlining)]
        static void Empty() {}

        public static void EmptyCalls(int count)
        {
            for (int i = 0; i < count; ++i)
                Empty();
        }

        public static float PositionReads(Transform transform, int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += transform.position.x;
            return sum;
        }

        public static void Rotates(Transform transform, int count)
        {
            for (int i = 0; i < count; ++i)
                transform.Rotate(0, 30, 0);
        }
    }
}
