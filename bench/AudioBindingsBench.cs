// The script side of bench_audio_bindings: one million AudioListener.volume
// reads and writes per run, beside the same loops over empty internal calls
// of the same signatures (registered by the benchmark).
using System.Runtime.CompilerServices;
using OrvexEngine;

namespace AudioBindingsBench
{
    public static class Loops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float EmptyGet();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void EmptySet(float value);

        public static float EmptyGetsAndSets(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                EmptySet(0.5f);
                sum += EmptyGet();
            }
            return sum;
        }

        public static float VolumeGetsAndSets(int count)
        {
            float sum = 0;
            for (int i = 0; i < count; ++i)
            {
                AudioListener.volume = 0.5f;
                sum += AudioListener.volume;
            }
            return sum;
        }
    }
}
