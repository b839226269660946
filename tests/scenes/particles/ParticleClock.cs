// The particle check's clock: when the first particle system's time reaches
// firstPause it pauses every system of the scene and logs each one's time,
// goes on once a file named "resume" shows up in resumeFolder, and pauses
// them all again at secondPause, for good.
using System;
using System.Globalization;
using System.IO;
using OrvexEngine;

namespace Particles
{
    public class ParticleClock : MonoBehaviour
    {
        public float firstPause = 1.5f;
        public float secondPause = 2.5f;
        public string resumeFolder = "";
        ParticleSystem[] systems;
        int phase;

        void Start()
        {
            systems = OrvexEngine.Object.FindObjectsOfType<ParticleSystem>();
            Console.WriteLine("ParticleClock: " + systems.Length + " systems");
        }

        void Update()
        {
            if (systems.Length == 0)
                return;
            float time = systems[0].time;
            if ((phase == 0 && time >= firstPause) || (phase == 2 && time >= secondPause))
            {
                string line = "ParticleClock: paused " + (phase / 2 + 1);
                foreach (ParticleSystem system in systems)
                {
                    system.Pause();
                    line += " " + system.gameObject.name + "=" + system.time.ToString("R", CultureInfo.InvariantCulture);
                }
                Console.WriteLine(line);
                ++phase;
            }
            else if (phase == 1 && File.Exists(Path.Combine(resumeFolder, "resume")))
            {
                foreach (ParticleSystem system in systems)
                    system.Play();
                Console.WriteLine("ParticleClock: resumed");
                ++phase;
            }
        }
    }
}
