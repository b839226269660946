// The game script of the legacy particle check, on the cube that the sample
// writer's --legacy-particles option gives an ellipsoid emitter, an animator
// and a renderer. At the start it prints the calls whose checks the bindings
// make (negative energies, the colour keys' length and null arrays, a
// destroyed emitter, a negative burst, the Particle value's layout) and puts
// every changed value back; at 50 captured frames a second it prints each
// frame's time step, and at frames 10 and 100 the particle count and the
// first three particles; after frame 100 it quits.
using System;
using System.Globalization;
using System.Runtime.InteropServices;
using OrvexEngine;

namespace LegacyParticlesCheck
{
    public class LegacyParticlesScript : MonoBehaviour
    {
        ParticleEmitter emitter;
        int frames;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Awake()
        {
            Console.WriteLine("awake: " + F(Time.deltaTime));
        }

        void Start()
        {
            Time.captureFramerate = 50;
            emitter = GetComponent<ParticleEmitter>();
            ParticleAnimator animator = GetComponent<ParticleAnimator>();
            ParticleRenderer renderer = GetComponent<ParticleRenderer>();
            Console.WriteLine("classes: " + emitter.GetType().Name + " " + (animator != null) + " " + (renderer != null));
            Console.WriteLine("settings: " + F(emitter.minEnergy) + " " + F(emitter.maxEmission) + " " +
                              F(animator.damping) + " " + F(renderer.maxParticleSize) + " " + emitter.useWorldSpace);

            float minEnergy = emitter.minEnergy;
            emitter.minEnergy = -3f;
            Console.WriteLine("negative energy: " + F(emitter.minEnergy));
            emitter.minEnergy = minEnergy;

            Color[] keys = animator.colorAnimation;
            Console.WriteLine("keys: " + keys.Length + " " + F(keys[0].a) + " " + F(keys[2].a));
            try { animator.colorAnimation = new Color[4]; Console.WriteLine("four keys: accepted"); }
            catch (OrvexException e) { Console.WriteLine("four keys: '" + e.Message + "'"); }
            catch (System.Exception) { Console.WriteLine("four keys: other"); }
            try { animator.colorAnimation = null; Console.WriteLine("null keys: accepted"); }
            catch (NullReferenceException e) { Console.WriteLine("null keys: " + e.Message); }
            Console.WriteLine("keys kept: " + F(animator.colorAnimation[0].a));

            Console.WriteLine("empty particles: " + emitter.particles.Length + " " + emitter.particleCount);
            emitter.Emit(-5);
            Console.WriteLine("negative burst: " + emitter.particleCount);
            Console.WriteLine("particle value: " + Marshal.SizeOf(typeof(Particle)) + " " +
                              Marshal.OffsetOf(typeof(Particle), "m_Energy") + " " +
                              Marshal.OffsetOf(typeof(Particle), "m_Color"));
            renderer.uvAnimationXTile = 0;
            Console.WriteLine("tiles: " + renderer.uvAnimationXTile + " " + renderer.uvTiles.Length);

            GameObject other = new GameObject("Doomed");
            EllipsoidParticleEmitter doomed = other.AddComponent<EllipsoidParticleEmitter>();
            DestroyImmediate(doomed);
            try { float size = doomed.minSize; Console.WriteLine("destroyed: " + F(size)); }
            catch (NullReferenceException) { Console.WriteLine("destroyed: null reference"); }
            DestroyImmediate(other);
        }

        void LateUpdate()
        {
            frames++;
            Console.WriteLine("frame: " + frames + " " + F(Time.deltaTime));
            if (frames == 10 || frames == 100)
            {
                Particle[] particles = emitter.particles;
                Console.WriteLine("count: " + frames + " " + particles.Length + " " + emitter.particleCount);
                for (int i = 0; i < 3 && i < particles.Length; ++i)
                {
                    Particle p = particles[i];
                    Console.WriteLine("particle: " + frames + " " + i + " " + F(p.position.x) + " " + F(p.position.y) +
                                      " " + F(p.position.z) + " " + F(p.velocity.x) + " " + F(p.velocity.y) + " " +
                                      F(p.velocity.z) + " " + F(p.energy) + " " + F(p.size));
                }
            }
            if (frames == 100)
                Application.Quit();
        }
    }
}
