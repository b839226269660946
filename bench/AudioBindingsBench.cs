// The script side of bench_audio_bindings: one million AudioListener.volume
// reads and writes per run, beside the same loops over empty internal calls
// of the same signatures (registered by the benchmark); and a frame's
// AudioSource.volume writes on every playing source the benchmark made,
// beside one empty internal call per source.
using System.Collections.Generic;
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

        static readonly List<AudioSource> sources = new List<AudioSource>();
        static AudioSource[] playing = new AudioSource[0];

        public static void Keep(AudioSource source)
        {
            sources.Add(source);
            playing = sources.ToArray();
        }

        // One frame: every source's volume.
        public static void SetVolumes(float volume)
        {
            AudioSource[] all = playing;
            for (int i = 0; i < all.Length; ++i)
                all[i].volume = volume;
        }

        public static void EmptySetPerSource(float volume)
        {
            AudioSource[] all = playing;
            for (int i = 0; i < all.Length; ++i)
                EmptySet(volume);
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
