// Script-side probe of the audio bindings suite: a handler of
// AudioSettings.OnAudioConfigurationChanged that logs what it hears, and
// drivers of the settings, clip, listener, microphone and mixer calls that
// log what each answers (or the exception it raised).
using System;
using OrvexEngine;
using OrvexEngine.Audio;

namespace OrvexBindingsFixture
{
    public static class AudioProbe
    {
        static void Heard(bool deviceWasChanged)
        {
            Debug.Log("script heard " + deviceWasChanged);
        }

        public static void Listen()
        {
            AudioSettings.OnAudioConfigurationChanged += Heard;
        }

        public static void StopListening()
        {
            AudioSettings.OnAudioConfigurationChanged -= Heard;
        }

        static void Try(string what, Action call)
        {
            try
            {
                call();
                Debug.Log(what + " heard no exception");
            }
            catch (Exception e)
            {
                Debug.Log(what + " heard " + e.GetType().Name + " [" + e.Message + "]");
            }
        }

        public static void LogDspTime()
        {
            Debug.Log("dsp heard " + AudioSettings.dspTime.ToString("R"));
        }

        public static void DriveSettings()
        {
            AudioConfiguration configuration = AudioSettings.GetConfiguration();
            Debug.Log("settings heard " + configuration.sampleRate + " " + configuration.speakerMode + " " +
                      AudioSettings.outputSampleRate + " " + AudioSettings.orvexAudioDisabled);
            AudioSettings.outputSampleRate = configuration.sampleRate;
            configuration.sampleRate = 22050;
            Debug.Log("reset heard " + AudioSettings.Reset(configuration) + " " + AudioSettings.outputSampleRate);
            int length = -1, count = -1;
            AudioSettings.GetDSPBufferSize(out length, out count);
            Debug.Log("buffer heard " + length + " " + count);
        }

        public static void DriveDisabledSettings()
        {
            int length = -1, count = -2;
            AudioSettings.GetDSPBufferSize(out length, out count);
            Debug.Log("disabled heard " + AudioSettings.orvexAudioDisabled + " " + AudioSettings.outputSampleRate + " " +
                      length + " " + count);
        }

        public static void DriveListener()
        {
            foreach (int channel in new int[] {2, -1})
            {
                Try("output", () => AudioListener.GetOutputData(new float[64], channel));
                Try("spectrum", () => AudioListener.GetSpectrumData(new float[64], channel, FFTWindow.Hanning));
            }
            Try("output", () => AudioListener.GetOutputData(new float[64], 1));
            AudioListener.volume = 0.5f;
            AudioListener.pause = true;
            Debug.Log("listener heard " + AudioListener.volume + " " + AudioListener.pause);
            AudioListener.pause = false;
        }

        public static void DriveClip()
        {
            int reads = 0;
            AudioClip clip = AudioClip.Create("made", 1000, 2, 44100, false, data =>
            {
                ++reads;
                for (int i = 0; i < data.Length; ++i)
                    data[i] = 0.25f;
            });
            Debug.Log("clip heard " + clip.name + " " + clip.samples + " " + clip.channels + " " + clip.frequency +
                      " " + clip.loadInBackground + " " + clip.loadState + " " + (reads > 0));
            float[] back = new float[8];
            Debug.Log("getdata heard " + clip.GetData(back, 0) + " " + back[0] + " " + back[7]);
            float[] untouched = new float[] {9, 9, 9, 9};
            Debug.Log("getdata heard " + clip.GetData(untouched, -1) + " " + clip.GetData(untouched, 5000) + " " +
                      untouched[0]);
            Try("setdata", () => clip.SetData(new float[4], 1000));
            Try("setdata", () => clip.SetData(new float[4], -1));
            Try("setdata", () => clip.SetData(new float[0], 0));
            Debug.Log("setdata heard " + clip.SetData(new float[] {0.5f, 0.75f}, 10) + " " + clip.GetData(back, 10) +
                      " " + back[0] + " " + back[1] + " " + back[2]);
            OrvexEngine.Object.DestroyImmediate(clip);
        }

        public static void DriveEmptyClip(AudioClip clip)
        {
            Debug.Log("empty heard " + clip.GetData(new float[2], 0) + " " + clip.SetData(new float[2], 0) + " " +
                      clip.loadInBackground + " " + clip.loadState);
        }

        public static void DriveGoneClip(AudioClip clip)
        {
            Try("gone", () => Debug.Log(clip.samples));
            Try("gone", () => clip.GetData(new float[2], 0));
        }

        public static void DriveMicrophone()
        {
            Debug.Log("devices heard " + string.Join(",", Microphone.devices));
            AudioClip clip = Microphone.Start("nobody", false, 1, 44100);
            int min = -7, max = -8;
            Microphone.GetDeviceCaps("nobody", out min, out max);
            Microphone.End("nobody");
            Debug.Log("unknown heard " + (clip == null) + " " + Microphone.IsRecording("nobody") + " " +
                      Microphone.GetPosition("nobody") + " " + min + " " + max);
            Microphone.GetDeviceCaps("mic 1", out min, out max);
            Debug.Log("caps heard " + min + " " + max);
        }

        public static void DriveMixer(AudioMixer mixer, AudioMixerSnapshot start, AudioMixerSnapshot stranger)
        {
            string names = "";
            foreach (AudioMixerGroup group in mixer.FindMatchingGroups(""))
                names += " " + group.name;
            Debug.Log("groups heard" + names + " / " + mixer.FindMatchingGroups("Music").Length);
            Try("snapshots", () => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {start, null}, new float[3], 1));
            Try("snapshots",
                () => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {start, stranger}, new float[3], 1));
            Try("snapshots", () => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {start, start}, new float[3], 1));
            Try("snapshots",
                () => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {start, start}, new float[] {1, 0}, 0));
            float value = 7;
            bool silent = mixer.GetFloat("Silent", out value);
            bool set = mixer.SetFloat("MusicVolume", -3);
            float music;
            bool read = mixer.GetFloat("MusicVolume", out music);
            mixer.updateMode = AudioMixerUpdateMode.UnscaledTime;
            Debug.Log("mixer heard " + silent + " " + set + " " + read + " " + music + " " + mixer.updateMode + " " +
                      (mixer.FindSnapshot("Start") == start));
        }

        public static void DriveOrphanSnapshot(AudioMixerSnapshot snapshot)
        {
            snapshot.TransitionTo(1);
            Debug.Log("orphan heard " + (snapshot.audioMixer == null));
        }

        // Drives a source without a clip through its calls.
        public static void DriveSource(AudioSource source)
        {
            source.volume = 2.0f;
            source.pitch = float.NaN;
            source.timeSamples = -5;
            source.loop = true;
            source.PlayScheduled(-3.0);
            source.Pause();
            source.UnPause();
            source.PlayOneShot(null);
            source.Stop();
            Debug.Log("source heard " + source.volume + " " + source.pitch + " " + source.timeSamples + " " +
                      source.loop + " " + source.isPlaying + " " + (source.clip == null) + " " + source.time);
        }
    }
}

namespace OrvexBehaviourFixture
{
    // A script filter: halves each sample and adds the channel count.
    public class HalvingAudioFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = data[i] * 0.5f + channels;
        }
    }
}
