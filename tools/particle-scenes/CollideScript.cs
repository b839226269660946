// The collide scene's script, on the floor, the box and the dropping system.
// On the colliders, every "OnParticleCollision" prints the frame, this
// object's name, the other object's name and the events the system reports
// for this object, then one line per event with its intersection and normal.
// On the system, every message prints the frame and the collider's object.
// The system's script sets 60 captured frames a second and after 120 frames
// prints both systems' particle counts and quits.
using System;
using System.Globalization;
using OrvexEngine;

namespace Collide
{
    public class CollideScript : MonoBehaviour
    {
        ParticleCollisionEvent[] events = new ParticleCollisionEvent[512];
        int frames;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            if (GetComponent<ParticleSystem>() != null)
                Time.captureFramerate = 60;
        }

        void OnParticleCollision(GameObject other)
        {
            ParticleSystem own = GetComponent<ParticleSystem>();
            if (own != null)
            {
                Console.WriteLine("system " + Time.frameCount + " " + other.name);
                return;
            }
            ParticleSystem system = other.GetComponent<ParticleSystem>();
            int count = system.GetCollisionEvents(gameObject, events);
            Console.WriteLine("collider " + Time.frameCount + " " + name + " " + other.name + " " + count);
            for (int i = 0; i < count; ++i)
            {
                Vector3 p = events[i].intersection;
                Vector3 n = events[i].normal;
                Console.WriteLine("hit " + name + " " + F(p.x) + " " + F(p.y) + " " + F(p.z) + " " + F(n.x) + " " +
                                  F(n.y) + " " + F(n.z));
            }
        }

        void LateUpdate()
        {
            ParticleSystem own = GetComponent<ParticleSystem>();
            if (own == null)
                return;
            frames++;
            if (frames < 120)
                return;
            ParticleSystem spark = GameObject.Find("Spark").GetComponent<ParticleSystem>();
            Console.WriteLine("count Dropper " + own.particleCount);
            Console.WriteLine("count Spark " + spark.particleCount);
            Application.Quit();
        }
    }
}
