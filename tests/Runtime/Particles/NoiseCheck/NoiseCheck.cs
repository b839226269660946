// The game script of the noise check: at 60 captured frames a second it
// reads the "Noise" system's particles with GetParticles after the 60th
// frame's update and prints their count and an FNV-1a hash over the
// positions and velocities (x, y, z of each particle in turn, as float
// bits), the fastest speed, then quits.
using System;
using OrvexEngine;

namespace NoiseCheck
{
    public class NoiseScript : MonoBehaviour
    {
        ParticleSystem noise;
        int frames;

        void Start()
        {
            Time.captureFramerate = 60;
            noise = GameObject.Find("Noise").GetComponent<ParticleSystem>();
        }

        static ulong Add(ulong hash, float value)
        {
            foreach (byte b in BitConverter.GetBytes(value))
                hash = (hash ^ b) * 1099511628211UL;
            return hash;
        }

        void LateUpdate()
        {
            frames++;
            if (frames != 60)
                return;
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[noise.particleCount];
            int count = noise.GetParticles(particles);
            ulong hash = 1469598103934665603UL;
            float fastest = 0f;
            for (int i = 0; i < count; ++i)
            {
                Vector3 p = particles[i].position;
                Vector3 v = particles[i].velocity;
                hash = Add(Add(Add(hash, p.x), p.y), p.z);
                hash = Add(Add(Add(hash, v.x), v.y), v.z);
                Vector3 total = v + particles[i].animatedVelocity;
                fastest = Math.Max(fastest, (float)Math.Sqrt(total.x * total.x + total.y * total.y + total.z * total.z));
            }
            Console.WriteLine("noise: " + count + " " + hash.ToString("x16") + " " +
                              fastest.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
            Application.Quit();
        }
    }
}
