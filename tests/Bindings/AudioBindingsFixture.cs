// Script-side probe of the audio bindings suite: a handler of
// AudioSettings.OnAudioConfigurationChanged that logs what it hears.
using OrvexEngine;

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
