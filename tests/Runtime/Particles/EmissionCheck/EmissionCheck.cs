// The game script of the emission check: it prints the frame time the
// systems' update after the scene's load takes; at 60 captured frames a second it
// moves the "Moving" emitter one unit along x every frame and, after each
// frame's particle update, prints both systems' particle counts with the
// frame's time step and the emitter's position; at frame 60 it prints every
// live particle of both systems; after 120 frames it quits.
using System;
using System.Globalization;
using OrvexEngine;

namespace EmissionCheck
{
    public class EmissionScript : MonoBehaviour
    {
        ParticleSystem bursting;
        ParticleSystem moving;
        int frames;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Awake()
        {
            Console.WriteLine("awake: " + F(Time.deltaTime) + " " + Time.frameCount);
        }

        void Start()
        {
            Time.captureFramerate = 60;
            Console.WriteLine("maximum step: " + F(Time.maximumParticleDeltaTime));
            bursting = GameObject.Find("Bursting").GetComponent<ParticleSystem>();
            moving = GameObject.Find("Moving").GetComponent<ParticleSystem>();
            ParticleSystem.MainModule main = bursting.main;
            Console.WriteLine("settings: " + F(main.duration) + " " + main.loop + " " + bursting.randomSeed + " " +
                              bursting.useAutoRandomSeed + " " + moving.simulationSpace);
        }

        void Update()
        {
            Transform t = moving.transform;
            t.position = t.position + new Vector3(1f, 0f, 0f);
        }

        void LateUpdate()
        {
            frames++;
            Console.WriteLine("frame: " + frames + " " + F(Time.deltaTime) + " " + bursting.particleCount + " " +
                              moving.particleCount + " " + F(moving.transform.position.x));
            if (frames == 60)
            {
                PrintParticles("bursting", bursting);
                PrintParticles("moving", moving);
            }
            if (frames == 120)
                Application.Quit();
        }

        static void PrintParticles(string name, ParticleSystem system)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int count = system.GetParticles(particles);
            for (int i = 0; i < count; ++i)
            {
                ParticleSystem.Particle p = particles[i];
                Console.WriteLine("particle: " + name + " " + F(p.position.x) + " " + F(p.position.y) + " " +
                                  F(p.position.z) + " " + F(p.velocity.x) + " " + F(p.velocity.y) + " " +
                                  F(p.velocity.z) + " " + F(p.remainingLifetime));
            }
        }
    }
}
