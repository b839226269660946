// Script-side probe of the audio bindings suite: a handler of
// AudioSettings.OnAudioConfigurationChanged that logs what it hears, and
// drivers of the settings, clip, listener, microphone, mixer, source,
// reverb, filter, webcam and movie calls that log what each answers (or the
// exception it raised).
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

        // Infinities and NaN leave the pitch as it was.
        public static void DrivePitch(AudioSource source)
        {
            source.pitch = 0.5f;
            source.pitch = float.PositiveInfinity;
            source.pitch = float.NegativeInfinity;
            source.pitch = float.NaN;
            Debug.Log("pitch heard " + source.pitch);
        }

        // One start value each; the test reads what the source scheduled.
        public static void PlaySamples(AudioSource source) { source.Play(44100); }
        public static void PlayNow(AudioSource source) { source.Play(); }
        public static void PlayDelayedBack(AudioSource source) { source.PlayDelayed(-2f); }
        public static void PlayDelayedOn(AudioSource source) { source.PlayDelayed(1.5f); }
        public static void PlayScheduledBack(AudioSource source) { source.PlayScheduled(-1.0); }
        public static void PlayScheduledOn(AudioSource source) { source.PlayScheduled(2.5); }

        public static void DriveGoneSource(AudioSource gone, AudioClip clip)
        {
            Try("oneshot null", () => gone.PlayOneShot(null));
            Try("oneshot clip", () => gone.PlayOneShot(clip));
            Try("volume", () => gone.volume = 1f);
        }

        static AnimationCurve Line(float t0, float v0, float t1, float v1)
        {
            return new AnimationCurve(new Keyframe(t0, v0), new Keyframe(t1, v1));
        }

        static string Keys(AnimationCurve curve)
        {
            if (curve == null)
                return "null";
            string text = "";
            foreach (Keyframe key in curve.keys)
                text += "(" + key.time + "," + key.value + ")";
            return text;
        }

        public static void DriveCurves(AudioSource source)
        {
            source.SetCustomCurve((AudioSourceCurveType)4, Line(0, 0.5f, 1, 1));
            source.SetCustomCurve((AudioSourceCurveType)4, new AnimationCurve());
            source.SetCustomCurve(AudioSourceCurveType.SpatialBlend, new AnimationCurve());
            source.SetCustomCurve(AudioSourceCurveType.SpatialBlend, null);
            Debug.Log("unchanged heard " + Keys(source.GetCustomCurve(AudioSourceCurveType.SpatialBlend)));
            source.SetCustomCurve(AudioSourceCurveType.Spread, Line(0, 0.5f, 2, 1));
            Debug.Log("spread curve heard " + Keys(source.GetCustomCurve(AudioSourceCurveType.Spread)) + " " +
                      source.spread);
            Debug.Log("unknown curve heard " + Keys(source.GetCustomCurve((AudioSourceCurveType)9)));
            source.spread = 90f;
            source.spatialBlend = 0.25f;
            source.reverbZoneMix = 2f;
            Debug.Log("values heard " + source.spread + " " + source.spatialBlend + " " + source.reverbZoneMix + " " +
                      Keys(source.GetCustomCurve(AudioSourceCurveType.Spread)));
        }

        public static void DriveSourceSettings(AudioSource source)
        {
            source.bypassEffects = true;
            source.ignoreListenerVolume = true;
            source.ignoreListenerPause = true;
            source.spatialize = true;
            source.spatializePostEffects = true;
            source.playOnAwake = false;
            source.rolloffMode = AudioRolloffMode.Linear;
            source.velocityUpdateMode = AudioVelocityUpdateMode.Fixed;
            source.priority = 400;
            source.dopplerLevel = 2f;
            source.minDistance = 3f;
            source.maxDistance = 2f;
            source.panStereo = -4f;
            float value = 7f;
            Debug.Log("settings heard " + source.bypassEffects + " " + source.ignoreListenerVolume + " " +
                      source.ignoreListenerPause + " " + source.spatialize + " " + source.spatializePostEffects + " " +
                      source.playOnAwake + " " + source.rolloffMode + " " + source.velocityUpdateMode + " " +
                      source.priority + " " + source.dopplerLevel + " " + source.minDistance + " " +
                      source.maxDistance + " " + source.panStereo + " " + source.SetSpatializerFloat(0, 1f) + " " +
                      source.GetSpatializerFloat(0, out value) + " " + value + " " + source.isVirtual);
#pragma warning disable 618
            source.minVolume = 1f;
            Debug.Log("gone settings heard " + source.minVolume + " " + source.maxVolume + " " + source.rolloffFactor);
#pragma warning restore 618
            float[] samples = new float[] {5f, 5f};
            source.GetOutputData(samples, 0);
            Debug.Log("output heard " + samples[0] + " " + samples[1]);
        }

        public static void DriveFilters(AudioEchoFilter echo, AudioChorusFilter chorus, AudioLowPassFilter lowPass,
                                        AudioHighPassFilter highPass)
        {
            echo.delay = 500.9f;
            string delays = "" + echo.delay;
            echo.delay = -3f;
            delays += " " + echo.delay;
            chorus.feedback = 0.7f;
            chorus.dryMix = 0.25f;
            highPass.cutoffFrequency = 300f;
            string cutoffs = "";
            foreach (float level in new float[] {1.5f, -1f, 0.5f})
            {
                lowPass.customCutoffCurve = Line(0, level, 1, 0);
                cutoffs += " " + lowPass.cutoffFrequency;
            }
            lowPass.customCutoffCurve = new AnimationCurve();
            Debug.Log("filters heard " + delays + " " + chorus.feedback + " " + chorus.dryMix + " " +
                      highPass.cutoffFrequency + cutoffs + " " + Keys(lowPass.customCutoffCurve));
        }

        public static void DriveReverbs(AudioReverbFilter user, AudioReverbFilter hangar, AudioReverbZone zone)
        {
            user.room = -300f;
            hangar.room = -300f;
            user.dryLevel = -100f;
            zone.room = -20000;
            zone.decayTime = 1.5f;
            zone.reverbPreset = AudioReverbPreset.User;
            Debug.Log("reverbs heard " + user.room + " " + (hangar.room == -300f) + " " + user.dryLevel + " " +
                      hangar.reverbPreset + " " + zone.room + " " + zone.decayTime + " " + zone.reverbPreset);
        }

        // As bytes.
        static string Color(Color c)
        {
            return "(" + Math.Round(c.r * 255) + "," + Math.Round(c.g * 255) + "," + Math.Round(c.b * 255) + "," +
                   Math.Round(c.a * 255) + ")";
        }

        public static void DriveStoppedWebCam()
        {
            WebCamTexture camera = new WebCamTexture();
            Debug.Log("webcam heard " + camera.deviceName + " " + camera.isPlaying + " " + camera.requestedWidth + " " +
                      camera.requestedFPS + " " + Color(camera.GetPixel(1, 1)) + " " +
                      (camera.GetPixels(0, 0, 65536, 65536) == null) + " " +
                      (camera.GetPixels32(new Color32[5]) == null));
            camera.Play();
            Debug.Log("unreadable heard " + camera.isPlaying + " " + camera.GetPixels32().Length + " " +
                      Color(camera.GetPixels()[0]));
            OrvexEngine.Object.DestroyImmediate(camera);
        }

        public static void DriveWebCam(WebCamTexture camera)
        {
            camera.Play();
            Color32[] all = camera.GetPixels32();
            Color[] clamped = camera.GetPixels(-1, 1, 2, 2);
            Debug.Log("pixels heard " + all[3].r + " " + all[3].a + " " + Color(camera.GetPixel(1, 1)) + " " +
                      Color(clamped[0]) + " " + Color(clamped[1]) + " " + Color(clamped[3]) + " " +
                      camera.didUpdateThisFrame);
            camera.Stop();
            Debug.Log("stopped heard " + camera.isPlaying + " " + (camera.GetPixels32() != null));
        }

        public static void DriveWebCamDevices()
        {
            WebCamTexture claimed = new WebCamTexture("Test Cam", 320, 240, 30);
            WebCamTexture plain = new WebCamTexture(64, 48);
            string names = "";
            foreach (WebCamDevice device in WebCamTexture.devices)
                names += " " + device.name + ":" + device.isFrontFacing;
            Debug.Log("devices heard" + names + " / " + claimed.GetInstanceID() + " " + claimed.requestedWidth + " " +
                      claimed.requestedFPS + " " + plain.deviceName);
            OrvexEngine.Object.DestroyImmediate(claimed);
            OrvexEngine.Object.DestroyImmediate(plain);
        }

        public static void DriveMovie(MovieTexture movie)
        {
            movie.loop = true;
            movie.Play();
            Debug.Log("movie heard " + movie.loop + " " + movie.isPlaying + " " + movie.duration + " " +
                      movie.isReadyToPlay + " " + (movie.audioClip == null));
            movie.Pause();
            Debug.Log("paused heard " + movie.isPlaying);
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
