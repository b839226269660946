// The script side of bench_network_bindings: one state serialization's
// 10,000 BitStream.Serialize(ref float, maxDelta) calls on the stream the
// benchmark binds, beside the same loop over an empty internal call of the
// same arguments (registered by the benchmark).
using System.Runtime.CompilerServices;
using OrvexEngine;

namespace NetworkBindingsBench
{
    public static class Loops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool EmptySerialize(BitStream stream, ref float value, float maxDelta);

        // The values move by 0.02 a pass, so half of them pass the delta.
        public static float SerializeFloats(BitStream stream, int count, float offset)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                float value = (i & 1) == 0 ? offset : i;
                stream.Serialize(ref value, 0.01f);
                sum += value;
            }
            return sum;
        }

        public static float EmptyCalls(BitStream stream, int count, float offset)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                float value = (i & 1) == 0 ? offset : i;
                EmptySerialize(stream, ref value, 0.01f);
                sum += value;
            }
            return sum;
        }
    }
}
