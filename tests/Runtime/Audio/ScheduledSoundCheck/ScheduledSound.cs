// The game scripts of the scheduled sound check. ScheduledTone, on the
// object with the scene's AudioSource, schedules the source's clip half a
// second of DSP time after the first frame, prints the DSP time of that
// frame, the scheduled time and the output rate, and quits once two seconds
// of DSP time have passed. PlacedTone does the same after making the source
// fully 3D and placing it five units to the right of the listener.
// Listening only quits after two seconds of DSP time (the scene's source
// plays on awake).
using System;
using System.Globalization;
using OrvexEngine;

namespace ScheduledSoundCheck
{
    public class ScheduledTone : MonoBehaviour
    {
        protected AudioSource source;
        double start;
        bool done;

        static string F(double value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        protected virtual void Place() {}

        void Start()
        {
            source = GetComponent<AudioSource>();
            Place();
            start = AudioSettings.dspTime;
            double scheduled = start + 0.5;
            source.PlayScheduled(scheduled);
            Console.WriteLine("scheduled: " + F(start) + " " + F(scheduled) + " " + AudioSettings.outputSampleRate);
            Console.WriteLine("waiting: " + source.isPlaying + " " + source.clip.name + " " + source.clip.frequency);
        }

        void Update()
        {
            if (done || AudioSettings.dspTime < start + 2.0)
                return;
            done = true;
            Console.WriteLine("playing: " + source.isPlaying);
            Console.WriteLine("Done");
            Application.Quit();
        }
    }

    public class PlacedTone : ScheduledTone
    {
        protected override void Place()
        {
            source.spatialBlend = 1f;
            Vector3 listener = Camera.main.transform.position;
            transform.position = listener + new Vector3(5f, 0f, 0f);
            Console.WriteLine("placed: " + transform.position.x + " " + source.spatialBlend);
        }
    }

    public class Listening : MonoBehaviour
    {
        double start;
        bool done;

        void Start()
        {
            start = AudioSettings.dspTime;
            AudioSource source = GetComponent<AudioSource>();
            Console.WriteLine("awake: " + source.isPlaying + " " + source.spatialBlend + " " + source.rolloffMode);
        }

        void Update()
        {
            if (done || AudioSettings.dspTime < start + 2.0)
                return;
            done = true;
            Console.WriteLine("Done");
            Application.Quit();
        }
    }
}
