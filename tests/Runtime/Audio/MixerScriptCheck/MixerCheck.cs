// The game script of the mixer check: its object's source plays this
// script's filter (every sample 0.5) into the "Music" group of the mixer
// "Mix". At 60 captured frames a second: from frame 40 the exposed
// "MusicVolume" holds -20 dB, at frame 80 it is cleared, at frame 100 the
// "Low" snapshot (Music at -6 dB) is reached over one second, and at frame
// 200 the game quits. What each call answers is printed.
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Audio;

namespace MixerCheck
{
    public class MixerScript : MonoBehaviour
    {
        AudioMixer mixer;
        int frames;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            Time.captureFramerate = 60;
            AudioSource source = GetComponent<AudioSource>();
            AudioMixerGroup group = source.outputAudioMixerGroup;
            mixer = group.audioMixer;
            Console.WriteLine("routing: " + group.name + " " + mixer.name);
            source.Play();
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.5f;
        }

        void Update()
        {
            ++frames;
            if (frames == 40)
            {
                bool set = mixer.SetFloat("MusicVolume", -20f);
                float value;
                bool got = mixer.GetFloat("MusicVolume", out value);
                bool unknown = mixer.SetFloat("NoSuchValue", 1f);
                Console.WriteLine("exposed: " + set + " " + got + " " + F(value) + " " + unknown);
            }
            if (frames == 80)
                Console.WriteLine("cleared: " + mixer.ClearFloat("MusicVolume"));
            if (frames == 100)
            {
                AudioMixerSnapshot low = mixer.FindSnapshot("Low");
                Console.WriteLine("snapshot: " + low.name + " " + (low.audioMixer == mixer) + " " +
                                  (mixer.FindSnapshot("Nothing") == null));
                low.TransitionTo(1f);
            }
            if (frames == 200)
            {
                Console.WriteLine("Done");
                Application.Quit();
            }
        }
    }
}
