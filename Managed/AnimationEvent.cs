// An event of an animation clip as handed to a script's method and as a
// script gives it to a clip: the clip time, the method's name, its one
// argument (text, object, float or int) and the send options, and while it is
// delivered who sent it. The engine reads and writes these fields by name.
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationEvent
    {
        float m_Time;
        string m_FunctionName = "";
        string m_StringParameter = "";
        Object m_ObjectReferenceParameter;
        float m_FloatParameter;
        int m_IntParameter;
        int m_MessageOptions;
        int m_Source;
        AnimationState m_StateSender;
        AnimatorStateInfo m_AnimatorStateInfo;
        AnimatorClipInfo m_AnimatorClipInfo;

        public AnimationEvent() {}

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value ?? ""; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value ?? ""; } }
        public Object objectReferenceParameter
        {
            get { return m_ObjectReferenceParameter; }
            set { m_ObjectReferenceParameter = value; }
        }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public int messageOptions { get { return m_MessageOptions; } set { m_MessageOptions = value; } }
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        public AnimationState animationState { get { return m_StateSender; } }
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }
}
