// The mixer assets as scripts see them: a mixer's exposed values by name,
// its groups by path, its snapshots by name and the transitions to one or
// a weighted several, its update mode and output group; a group's and a
// snapshot's mixer, and a snapshot's transition.
using System.Runtime.CompilerServices;
using OrvexEngine.Audio;

namespace OrvexEngine.Audio
{
    // The clock the mixer's transitions run on.
    public enum AudioMixerUpdateMode
    {
        Normal = 0,
        UnscaledTime = 1
    }

    public partial class AudioMixer : Object
    {
        public extern AudioMixerGroup outputAudioMixerGroup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The groups whose path contains subPath, parents before children.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerGroup[] FindMatchingGroups(string subPath);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerSnapshot FindSnapshot(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionToSnapshots(AudioMixerSnapshot[] snapshots, float[] weights, float timeToReach);
        public extern AudioMixerUpdateMode updateMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);
        // False for an unknown name and for a value that is not set.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
    }

    public partial class AudioMixerGroup : Object
    {
        public extern AudioMixer audioMixer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public partial class AudioMixerSnapshot : Object
    {
        public extern AudioMixer audioMixer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionTo(float timeToReach);
    }
}
