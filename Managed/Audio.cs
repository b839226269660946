// The audio classes as scripts see them: AudioSettings (the configuration of
// the output, the DSP clock and OnAudioConfigurationChanged, raised by the
// engine after every change of the configuration with whether the output
// device changed), AudioClip (sound data; a script-made clip reads its
// samples from a PCM reader callback and hears seeks through the
// set-position callback), AudioListener (the global volume and pause, the
// output's samples and spectrum) and Microphone (recording devices by
// name). The classes keep nothing but their native object and a clip's two
// callbacks; everything else is the engine's.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // The kit's speaker modes.
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7
    }

    // The window of a spectrum; numbered as the kit's.
    public enum FFTWindow
    {
        Rectangular = 0,
        Triangle = 1,
        Hamming = 2,
        Hanning = 3,
        Blackman = 4,
        BlackmanHarris = 5
    }

    // The format of audio data a script names; numbered as the kit's sound
    // types.
    public enum AudioType
    {
        UNKNOWN = 0,
        ACC = 1,
        AIFF = 2,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OGGVORBIS = 14,
        S3M = 17,
        WAV = 20,
        XM = 21,
        XMA = 22,
        VAG = 23,
        AUDIOQUEUE = 24
    }

    public enum AudioDataLoadState
    {
        Unloaded = 0,
        Loading = 1,
        Loaded = 2,
        Failed = 3
    }

    public enum AudioClipLoadType
    {
        DecompressOnLoad = 0,
        CompressedInMemory = 1,
        Streaming = 2
    }

    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }

        public static extern AudioSpeakerMode driverCapabilities { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern AudioSpeakerMode speakerMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal static extern int profilerCaptureFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds of output mixed, standing still while paused.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int outputSampleRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDSPBufferSize(out int bufferLength, out int numBuffers);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDSPBufferSize(int bufferLength, int numBuffers);

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration configuration;
            INTERNAL_CALL_GetConfiguration(out configuration);
            return configuration;
        }

        // Rebuilds the output with the configuration; false when that failed.
        public static bool Reset(AudioConfiguration config) { return INTERNAL_CALL_Reset(ref config); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetConfiguration(out AudioConfiguration value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

        public static extern bool orvexAudioDisabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // Sound data; made by the audio module or by Create.
    public sealed partial class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        event PCMReaderCallback m_PCMReaderCallback;
        event PCMSetPositionCallback m_PCMSetPositionCallback;

        AudioClip() {}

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

        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int channels { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadyToPlay { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioClipLoadType loadType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool preloadAudioData { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool loadInBackground { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioDataLoadState loadState { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool UnloadAudioData();

        // data.Length / channels frames from offsetSamples on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetData(float[] data, int offsetSamples);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetData(float[] data, int offsetSamples);

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
                                       PCMReaderCallback pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
                                       PCMReaderCallback pcmreadercallback,
                                       PCMSetPositionCallback pcmsetpositioncallback)
        {
            if (name == null)
                throw new System.NullReferenceException();
            if (lengthSamples <= 0)
                throw new System.ArgumentException("Length of created clip must be larger than 0");
            if (channels <= 0)
                throw new System.ArgumentException("Number of channels in created clip must be greater than 0");
            if (frequency <= 0)
                throw new System.ArgumentException("Frequency in created clip must be greater than 0");
            AudioClip clip = Construct_Internal();
            if (pcmreadercallback != null)
                clip.m_PCMReaderCallback += pcmreadercallback;
            if (pcmsetpositioncallback != null)
                clip.m_PCMSetPositionCallback += pcmsetpositioncallback;
            clip.Init_Internal(name, lengthSamples, channels, frequency, stream);
            return clip;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AudioClip Construct_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init_Internal(string name, int lengthSamples, int channels, int frequency, bool stream);
    }

    public sealed partial class AudioListener : AudioBehaviour
    {
        public static extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool pause
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AudioVelocityUpdateMode velocityUpdateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static float[] GetOutputData(int numSamples, int channel)
        {
            float[] samples = new float[numSamples];
            GetOutputDataHelper(samples, channel);
            return samples;
        }

        public static void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }

        public static float[] GetSpectrumData(int numSamples, int channel, FFTWindow window)
        {
            float[] samples = new float[numSamples];
            GetSpectrumDataHelper(samples, channel, window);
            return samples;
        }

        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window)
        {
            GetSpectrumDataHelper(samples, channel, window);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetOutputDataHelper(float[] samples, int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetSpectrumDataHelper(float[] samples, int channel, FFTWindow window);
    }

    // Recording devices by name: a name no device has records nothing.
    public sealed class Microphone
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioClip Start(string deviceName, bool loop, int lengthSec, int frequency);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End(string deviceName);
        public static extern string[] devices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsRecording(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPosition(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDeviceCaps(string deviceName, out int minFreq, out int maxFreq);
    }
}
