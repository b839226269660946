// An event of an animation clip as handed to a script's method: the clip
// time and the name of the method called.
namespace OrvexEngine
{
    public partial class AnimationEvent
    {
        float m_Time;
        string m_FunctionName = "";

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value ?? ""; } }
    }
}
