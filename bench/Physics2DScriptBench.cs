// The script side of bench_physics2d_script: loops of Physics2D ray casts,
// 100,000 per run, along the row of boxes the benchmark lays out.
using OrvexEngine;

namespace Physics2DScriptBench
{
    public static class Loops
    {
        static readonly Vector2 Origin = new Vector2(-1, 0);
        static readonly RaycastHit2D[] Hits = new RaycastHit2D[4];

        public static float Raycasts(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
                sum += Physics2D.Raycast(Origin, Vector2.right, 100).distance;
            return sum;
        }

        public static int RaycastNonAllocs(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += Physics2D.RaycastNonAlloc(Origin, Vector2.right, Hits, 100);
            return sum;
        }

        public static int RaycastAlls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += Physics2D.RaycastAll(Origin, Vector2.right, 100).Length;
            return sum;
        }
    }
}
