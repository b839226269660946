// The game script of the scripting check: emits five particles into a
// stopped system, simulates it with and without a restart, replaces its
// particles with three made here, lets them move, reads them back (also
// into a smaller array), emits with explicit values, sets and reads custom
// data, sets particles with a negative, a too large and a zero size, and
// prints what each step left; then quits.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace ScriptingCheck
{
    public class ScriptingScript : MonoBehaviour
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

        static void PrintAges(string step, ParticleSystem system)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            int n = system.GetParticles(particles);
            float youngest = float.MaxValue, oldest = 0f;
            for (int i = 0; i < n; ++i)
            {
                float age = particles[i].startLifetime - particles[i].remainingLifetime;
                youngest = Math.Min(youngest, age);
                oldest = Math.Max(oldest, age);
            }
            Console.WriteLine(step + ": " + n + " " + F(system.time) + " " + system.isPaused + " " + F(youngest) + " " + F(oldest));
        }

        static ParticleSystem.Particle Make(Vector3 position, Vector3 velocity, float remaining, float lifetime)
        {
            ParticleSystem.Particle p = new ParticleSystem.Particle();
            p.position = position;
            p.velocity = velocity;
            p.remainingLifetime = remaining;
            p.startLifetime = lifetime;
            p.startSize = 1f;
            p.startColor = new Color32(255, 255, 255, 255);
            return p;
        }

        void Start()
        {
            ParticleSystem system = GameObject.Find("Scripted").GetComponent<ParticleSystem>();
            system.Emit(5);
            Console.WriteLine("emit: " + system.particleCount + " " + system.isPlaying + " " + system.isEmitting);

            system.Simulate(1.5f);
            PrintAges("simulate", system);
            system.Simulate(4f, true, true);
            PrintAges("restart", system);

            ParticleSystem.Particle[] made = {
                Make(new Vector3(1f, 0f, 0f), new Vector3(2f, 0f, 0f), 5f, 2f),
                Make(new Vector3(0f, 1f, 0f), new Vector3(0f, -1f, 0f), 1f, 2f),
                Make(new Vector3(0f, 0f, 3f), new Vector3(1f, 1f, 1f), 0.75f, 1.5f),
            };
            system.SetParticles(made, made.Length);
            Console.WriteLine("set: " + system.particleCount);
            system.Simulate(0.5f, true, false);
            ParticleSystem.Particle[] read = new ParticleSystem.Particle[8];
            int count = system.GetParticles(read);
            Console.WriteLine("get: " + count);
            for (int i = 0; i < count; ++i)
                Console.WriteLine("particle " + i + ": " + V(read[i].position) + " " + F(read[i].remainingLifetime));
            ParticleSystem.Particle[] small = new ParticleSystem.Particle[2];
            Console.WriteLine("get small: " + system.GetParticles(small));

            List<Vector4> data = new List<Vector4>();
            for (int i = 0; i < count; ++i)
                data.Add(new Vector4(i, i * 2f, -i, 0.5f));
            system.SetCustomParticleData(data, ParticleSystemCustomData.Custom1);
            List<Vector4> back = new List<Vector4>();
            int customCount = system.GetCustomParticleData(back, ParticleSystemCustomData.Custom1);
            string vectors = "";
            for (int i = 0; i < customCount; ++i)
                vectors += " " + F(back[i].x) + " " + F(back[i].y) + " " + F(back[i].z) + " " + F(back[i].w);
            Console.WriteLine("custom: " + customCount + " " + back.Count + vectors);
            try
            {
                system.GetCustomParticleData(back, (ParticleSystemCustomData)2);
                Console.WriteLine("custom stream 2: none");
            }
            catch (Exception e)
            {
                Console.WriteLine("custom stream 2: " + e.GetType().Name.Replace("Exception", "") + " " + e.Message);
            }

            ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
            emit.position = new Vector3(5f, 5f, 5f);
            emit.velocity = new Vector3(0f, 0f, 1f);
            emit.startLifetime = 2f;
            system.Emit(emit, 2);
            ParticleSystem.Particle[] all = new ParticleSystem.Particle[system.particleCount];
            int total = system.GetParticles(all);
            string emitted = "";
            for (int i = count; i < total; ++i)
                emitted += " " + V(all[i].position) + " " + V(all[i].velocity) + " " + F(all[i].startLifetime);
            Console.WriteLine("emit params: " + total + emitted);

            system.SetParticles(made, -1);
            Console.WriteLine("set whole: " + system.particleCount);
            system.SetParticles(made, 10);
            Console.WriteLine("set beyond: " + system.particleCount);
            system.SetParticles(made, 0);
            Console.WriteLine("set none: " + system.particleCount);
            List<Vector4> stale = new List<Vector4>();
            stale.Add(new Vector4(1f, 1f, 1f, 1f));
            int none = system.GetCustomParticleData(stale, ParticleSystemCustomData.Custom2);
            Console.WriteLine("custom empty: " + none + " " + stale.Count);
            Application.Quit();
        }
    }
}
