// The game script of the shape check: after the first frame's particle
// update it prints every live particle of every system named "Shape N"
// (position, velocity, remaining lifetime) with its shape settings as the
// script reads them, writes a few settings of one system and reads them
// back, clears and restores the mesh source of another, and quits.
using System;
using System.Globalization;
using System.Text;
using OrvexEngine;

namespace ShapeCheck
{
    public class ShapeScript : MonoBehaviour
    {
        static readonly int[] Types = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16 };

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
                ParticleSystem.ShapeModule settings = system.shape;
                Console.WriteLine("shape: " + type + " " + (int)settings.shapeType + " " + F(settings.radius) + " " +
                                  F(settings.angle) + " " + F(settings.arc) + " " + F(settings.box.x) + " " +
                                  F(settings.box.y) + " " + F(settings.box.z) + " " + settings.enabled + " " +
                                  (int)settings.arcMode);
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
            // Setters store what they are given, unchecked, and the getters
            // read it back.
            ParticleSystem.ShapeModule written = GameObject.Find("Shape 11").GetComponent<ParticleSystem>().shape;
            written.arcSpread = 1.5f;
            written.arcMode = ParticleShapeMultiMode.PingPong;
            written.box = new Vector3(-1f, 2f, 3f);
            written.radiusSpeedMultiplier = 4f;
            Console.WriteLine("written: " + F(written.arcSpread) + " " + (int)written.arcMode + " " + F(written.box.x) +
                              " " + F(written.radiusSpeedMultiplier));
            // The mesh source's references: read, cleared and set again.
            ParticleSystem.ShapeModule meshShape = GameObject.Find("Shape 6").GetComponent<ParticleSystem>().shape;
            Mesh source = meshShape.mesh;
            string before = source != null ? source.name : "none";
            meshShape.mesh = null;
            string cleared = meshShape.mesh == null ? "none" : "kept";
            meshShape.mesh = source;
            string again = meshShape.mesh == source ? "same" : "other";
            Console.WriteLine("references: " + before + " " + cleared + " " + again + " " +
                              (meshShape.meshRenderer == null) + " " + (meshShape.skinnedMeshRenderer == null));
            Application.Quit();
        }
    }
}
