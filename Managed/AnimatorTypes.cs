// What an animator reports to scripts about its states, transitions, clips
// and parameters.
namespace OrvexEngine
{
    // The component that plays controllers and playables; its members come
    // with the Animator component.
    public partial class Animator : Behaviour
    {
    }

    // Nine words, in the engine's order.
    public partial struct AnimatorStateInfo
    {
        internal int m_Name;
        internal int m_Path;
        internal int m_FullPath;
        internal float m_NormalizedTime;
        internal float m_Length;
        internal float m_Speed;
        internal float m_SpeedMultiplier;
        internal int m_Tag;
        internal int m_Loop;

        public int fullPathHash { get { return m_FullPath; } }
        public int shortNameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
    }

    public partial struct AnimatorTransitionInfo
    {
    }

    public partial struct AnimatorClipInfo
    {
    }

    public partial class AnimatorControllerParameter
    {
    }
}
