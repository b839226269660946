// The component that plays sound: play now, after a delay or at a DSP time,
// one-shots over the main clip, stop, pause, the position, and the settings
// the per-frame update hands to the playing channels.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public sealed partial class AudioSource : Behaviour
    {
        // 0 now, negative: that many seconds later, positive: at that DSP time.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_Play(double startValue);

        public void Play() { INTERNAL_Play(0.0); }
        public void PlayDelayed(float delay) { INTERNAL_Play(delay > 0.0f ? -delay : 0.0); }
        public void PlayScheduled(double time) { INTERNAL_Play(time > 0.0 ? time : 0.0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayOneShot(AudioClip clip, float volumeScale);
        public void PlayOneShot(AudioClip clip) { PlayOneShot(clip, 1.0f); }

        // Also ends the one-shots.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Pause();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UnPause();

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int timeSamples
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AudioClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pitch
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool mute
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
