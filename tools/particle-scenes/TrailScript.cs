// The trail scene's script, on the trail's system. At 60 captured frames a
// second it moves the system's one particle 0.1 along +x in each of ten
// frames once it exists, printing "move <k> <x>" after each; then it prints
// "size <start lifetime> <remaining> <start size> <GetCurrentSize>" for a
// particle of the "Sized" system at three ages and quits.
using System;
using System.Globalization;
using OrvexEngine;

namespace Trail
{
    public class TrailScript : MonoBehaviour
    {
        ParticleSystem system;
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];
        int moves;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            Time.captureFramerate = 60;
            system = GetComponent<ParticleSystem>();
        }

        void Update()
        {
            if (moves == 10)
            {
                ParticleSystem sized = GameObject.Find("Sized").GetComponent<ParticleSystem>();
                foreach (float remaining in new float[] {4f, 2.5f, 0.4f})
                {
                    ParticleSystem.Particle p = new ParticleSystem.Particle();
                    p.startLifetime = 4f;
                    p.remainingLifetime = remaining;
                    p.startSize = 2f;
                    Console.WriteLine("size 4 " + F(remaining) + " 2 " + F(p.GetCurrentSize(sized)));
                }
                Application.Quit();
                moves++;
                return;
            }
            if (moves > 10 || system.GetParticles(particles) != 1)
                return;
            particles[0].position = particles[0].position + new Vector3(0.1f, 0f, 0f);
            system.SetParticles(particles, 1);
            moves++;
            Console.WriteLine("move " + moves + " " + F(particles[0].position.x));
        }
    }
}
