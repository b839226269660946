// The mixer assets as scripts see them: a mixer's exposed values by name,
// its snapshots by name and its output group; a group's and a snapshot's
// mixer, and a snapshot's transition.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class AudioMixer : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);
        // False for an unknown name and for a value that is not set.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerSnapshot FindSnapshot(string name);
        public extern AudioMixerGroup outputAudioMixerGroup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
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

    public sealed partial class AudioSource : Behaviour
    {
        public extern AudioMixerGroup outputAudioMixerGroup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
