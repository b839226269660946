// What an animator reports to scripts about its states, transitions, clips
// and parameters.
namespace OrvexEngine
{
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
        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_FullPath || hash == m_Name || hash == m_Path;
        }
        public bool IsTag(string tag) { return Animator.StringToHash(tag) == m_Tag; }
    }

    // Six words, in the engine's order (the any-state flag one byte and
    // padding).
    public partial struct AnimatorTransitionInfo
    {
        internal int m_FullPath;
        internal int m_UserName;
        internal int m_Name;
        internal float m_NormalizedTime;
        internal bool m_AnyState;
        internal int m_TransitionType;

        public bool IsName(string name)
        {
            int hash = Animator.StringToHash(name);
            return hash == m_Name || hash == m_FullPath;
        }
        public bool IsUserName(string name) { return Animator.StringToHash(name) == m_UserName; }
        public int fullPathHash { get { return m_FullPath; } }
        public int nameHash { get { return m_Name; } }
        public int userNameHash { get { return m_UserName; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
    }

    // The clip's instance id and its weight.
    public partial struct AnimatorClipInfo
    {
        internal int m_ClipInstanceID;
        internal float m_Weight;

        public float weight { get { return m_Weight; } }
        public AnimationClip clip
        {
            get { return m_ClipInstanceID != 0 ? ClipInstanceToScriptingObject(m_ClipInstanceID) : null; }
        }
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern AnimationClip ClipInstanceToScriptingObject(int instanceID);
    }

    // One parameter of a controller: its name, type and default values.
    public partial class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal int m_Type = 1;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
        public int nameHash { get { return Animator.StringToHash(m_Name); } }
        public float defaultFloat { get { return m_DefaultFloat; } set { m_DefaultFloat = value; } }
        public int defaultInt { get { return m_DefaultInt; } set { m_DefaultInt = value; } }
        public bool defaultBool { get { return m_DefaultBool; } set { m_DefaultBool = value; } }
    }
}
