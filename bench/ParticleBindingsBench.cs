// The script side of bench_particle_bindings: one million writes of a
// particle module's float setting per run (noise.frequency: the module's
// system reference checked, its update job waited for, the value stored and
// the procedural shortcut marked stale), beside the same loop over an
// internal call of the same signature that stores the float in a static
// (registered by the benchmark).
using System.Runtime.CompilerServices;
using OrvexEngine;

namespace ParticleBindingsBench
{
    public static class Loops
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void StoreFloat(ParticleSystem system, float value);

        public static void StaticStores(ParticleSystem system, int count)
        {
            for (int i = 0; i < count; ++i)
                StoreFloat(system, 0.5f);
        }

        public static void FrequencyWrites(ParticleSystem system, int count)
        {
            ParticleSystem.NoiseModule noise = system.noise;
            for (int i = 0; i < count; ++i)
                noise.frequency = 0.5f;
        }
    }
}
