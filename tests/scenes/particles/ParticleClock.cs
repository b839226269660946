// The particle check's clock: it keeps each particle system's time at the
// first frame its particle is there (the end of the step that emitted it);
// when the first system's time reaches firstPause it pauses every system of
// the scene and logs each one's time and that emission time, goes on once a
// file named "resume" shows up in resumeFolder, and pauses them all again
// at secondPause, for good.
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
        float[] emitted;
        int phase;

        void Start()
        {
            systems = OrvexEngine.Object.FindObjectsOfType<ParticleSystem>();
            emitted = new float[systems.Length];
            for (int i = 0; i < systems.Length; ++i)
                emitted[i] = -1f;
            Console.WriteLine("ParticleClock: " + systems.Length + " systems");
        }

        static string Text(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        void Update()
        {
            if (systems.Length == 0)
                return;
            for (int i = 0; i < systems.Length; ++i)
                if (emitted[i] < 0f && systems[i].particleCount > 0)
                    emitted[i] = systems[i].time;
            float time = systems[0].time;
            if ((phase == 0 && time >= firstPause) || (phase == 2 && time >= secondPause))
            {
                string line = "ParticleClock: paused " + (phase / 2 + 1);
                for (int i = 0; i < systems.Length; ++i)
                {
                    systems[i].Pause();
                    line += " " + systems[i].gameObject.name + "=" + Text(systems[i].time) + "/" + Text(emitted[i]);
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
