// The game script of the audio settings check: it prints the output's
// configuration and the DSP clock on two frames, rebuilds the output at
// 22050 Hz and prints the configuration-changed call it hears, makes a clip
// whose PCM reader writes a ramp and reads it back, and on the scene's mixer
// finds the groups of "Music" and sets an exposed value; then it quits.
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Audio;

namespace AudioScriptCheck
{
    public class AudioScript : MonoBehaviour
    {
        int frames;

        static string F(double value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static void Changed(bool deviceWasChanged)
        {
            Console.WriteLine("changed: " + deviceWasChanged + " " + AudioSettings.outputSampleRate);
        }

        static void Ramp(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = i / 256f;
        }

        void Start()
        {
            Time.captureFramerate = 60;
            AudioSettings.OnAudioConfigurationChanged += Changed;
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            Console.WriteLine("configuration: " + configuration.sampleRate + " " + configuration.speakerMode + " " +
                              configuration.dspBufferSize);
        }

        void Update()
        {
            ++frames;
            if (frames == 2 || frames == 3)
                Console.WriteLine("dsp " + frames + ": " + F(AudioSettings.dspTime));
            if (frames == 30)
            {
                AudioConfiguration configuration = AudioSettings.GetConfiguration();
                configuration.sampleRate = 22050;
                Console.WriteLine("reset: " + AudioSettings.Reset(configuration) + " " +
                                  AudioSettings.GetConfiguration().sampleRate);
            }
            if (frames == 40)
            {
                AudioClip clip = AudioClip.Create("ramp", 256, 1, 22050, false, Ramp);
                float[] back = new float[4];
                bool read = clip.GetData(back, 100);
                Console.WriteLine("clip: " + clip.name + " " + clip.samples + " " + read + " " + F(back[0]) + " " +
                                  F(back[3]));
                AudioMixer mixer = GetComponent<AudioSource>().outputAudioMixerGroup.audioMixer;
                string names = "";
                foreach (AudioMixerGroup group in mixer.FindMatchingGroups("Music"))
                    names += group.name + " ";
                float value;
                bool set = mixer.SetFloat("MusicVolume", -6f);
                bool got = mixer.GetFloat("MusicVolume", out value);
                Console.WriteLine("groups: " + names.Trim());
                Console.WriteLine("exposed: " + set + " " + got + " " + F(value));
            }
            if (frames == 60)
            {
                AudioSettings.OnAudioConfigurationChanged -= Changed;
                Console.WriteLine("Done");
                Application.Quit();
            }
        }
    }
}
