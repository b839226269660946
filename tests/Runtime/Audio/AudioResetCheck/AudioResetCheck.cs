// The game script of the audio reset check, on the scene's speaker and on
// its listener. On both it halves every sample it filters and counts the
// blocks. The speaker's instance plays the looped tone at Start (60
// captured frames a second), resets the audio output with its own
// configuration at frame 20 and prints, in that frame and ten frames later,
// whether the source plays, its position and how many blocks each filter
// saw in the ten frames before; at frames 10 and 20 it prints the frame
// count, the game's time and the DSP time; at frame 40 it quits.
using System;
using System.Globalization;
using System.Threading;
using OrvexEngine;

namespace AudioResetCheck
{
    public class ResetScript : MonoBehaviour
    {
        AudioSource source;
        ResetScript listener;
        int blocks;
        int frames;
        int sourceBlocks;
        int listenerBlocks;

        static string F(double value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            Time.captureFramerate = 60;
            source = GetComponent<AudioSource>();
            if (source == null)
                return;
            listener = FindObjectOfType<AudioListener>().GetComponent<ResetScript>();
            source.Play();
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
            Interlocked.Increment(ref blocks);
        }

        // The blocks each filter saw since the last call.
        string Blocks()
        {
            int heardBySource = Interlocked.CompareExchange(ref blocks, 0, 0);
            int heardByListener = Interlocked.CompareExchange(ref listener.blocks, 0, 0);
            string text = (heardBySource - sourceBlocks) + " " + (heardByListener - listenerBlocks);
            sourceBlocks = heardBySource;
            listenerBlocks = heardByListener;
            return text;
        }

        void Update()
        {
            if (source == null)
                return;
            ++frames;
            if (frames == 10)
            {
                Blocks();
                Console.WriteLine("clock 10: " + Time.frameCount + " " + F(Time.time) + " " + F(AudioSettings.dspTime));
            }
            if (frames == 20)
            {
                Console.WriteLine("before: " + source.isPlaying + " " + source.timeSamples + " " + Blocks());
                AudioConfiguration configuration = AudioSettings.GetConfiguration();
                Console.WriteLine("clock 20: " + Time.frameCount + " " + F(Time.time) + " " + F(AudioSettings.dspTime));
                Console.WriteLine("output: " + configuration.sampleRate + " " + configuration.dspBufferSize);
                bool reset = AudioSettings.Reset(configuration);
                Console.WriteLine("reset: " + reset + " " + source.isPlaying + " " + source.timeSamples);
            }
            if (frames == 30)
                Console.WriteLine("after: " + source.isPlaying + " " + source.timeSamples + " " + Blocks());
            if (frames == 40)
            {
                Console.WriteLine("Done");
                Application.Quit();
            }
        }
    }
}
