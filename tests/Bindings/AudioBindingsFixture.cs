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
    }
}
