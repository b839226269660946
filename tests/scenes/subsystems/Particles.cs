// The particles scene's script on the fountain: fifty captured frames a
// second, and after every frame's update the system's particle count
// ("count <frame> <time> <particles>"); it quits after a hundred frames.
using System;
using OrvexEngine;

namespace Subsystems
{
    public class ParticlesProbe : MonoBehaviour
    {
        ParticleSystem system;
        int frame;

        void Start()
        {
            Time.captureFramerate = 50;
            system = GetComponent<ParticleSystem>();
        }

        void LateUpdate()
        {
            Console.WriteLine("count " + frame + " " + Time.time.ToString("R") + " " + system.particleCount);
            if (++frame >= 100)
                Application.Quit();
        }
    }
}
