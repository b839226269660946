// The audio classes as scripts see them, as far as the engine calls them:
// AudioSettings.OnAudioConfigurationChanged, raised by the engine after every
// change of the audio configuration (with whether the output device
// changed), and AudioClip's two callbacks of a script-made clip, the PCM
// reader (fills a block of samples) and the set-position callback. The
// engine calls the three Invoke methods; the rest comes with the audio
// bindings.
namespace OrvexEngine
{
    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }
    }

    // Sound data; made by the audio module.
    public sealed partial class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        event PCMReaderCallback m_PCMReaderCallback;
        event PCMSetPositionCallback m_PCMSetPositionCallback;

        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}
