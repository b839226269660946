// The game script of the shape check: after the first frame's particle
// update it prints every live particle of every system named "Shape N"
// (position, velocity, remaining lifetime) and quits.
using System;
using System.Globalization;
using System.Text;
using OrvexEngine;

namespace ShapeCheck
{
    public class ShapeScript : MonoBehaviour
    {
        static readonly int[] Types = { 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16 };

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void LateUpdate()
        {
            foreach (int type in Types)
            {
                GameObject shape = GameObject.Find("Shape " + type);
                if (shape == null)
                {
                    Console.WriteLine("missing: " + type);
                    continue;
                }
                ParticleSystem system = shape.GetComponent<ParticleSystem>();
                ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
                int count = system.GetParticles(particles);
                StringBuilder lines = new StringBuilder();
                for (int i = 0; i < count; ++i)
                {
                    ParticleSystem.Particle p = particles[i];
                    lines.Append("p: ").Append(type).Append(' ').Append(F(p.position.x)).Append(' ')
                        .Append(F(p.position.y)).Append(' ').Append(F(p.position.z)).Append(' ')
                        .Append(F(p.velocity.x)).Append(' ').Append(F(p.velocity.y)).Append(' ')
                        .Append(F(p.velocity.z)).Append(' ').Append(F(p.remainingLifetime)).Append('\n');
                }
                Console.Write(lines.ToString());
            }
            Application.Quit();
        }
    }
}
