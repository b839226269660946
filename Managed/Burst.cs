// One burst of an emission module as scripts give and read it: at `time`
// into the cycle, between minCount and maxCount particles, `cycleCount`
// times (0 for ever) every `repeatInterval` seconds. 16 bytes, laid out as
// the engine reads it.
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public sealed partial class ParticleSystem
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct Burst
        {
            private float m_Time;
            private short m_MinCount;
            private short m_MaxCount;
            private int m_CycleCount;
            private float m_RepeatInterval;

            public Burst(float time, short count) : this(time, count, count, 1, 0.01f) {}
            public Burst(float time, short minCount, short maxCount) : this(time, minCount, maxCount, 1, 0.01f) {}
            public Burst(float time, short minCount, short maxCount, int cycleCount, float repeatInterval)
            {
                m_Time = time;
                m_MinCount = minCount;
                m_MaxCount = maxCount;
                m_CycleCount = cycleCount;
                m_RepeatInterval = repeatInterval;
            }

            public float time { get { return m_Time; } set { m_Time = value; } }
            public short minCount { get { return m_MinCount; } set { m_MinCount = value; } }
            public short maxCount { get { return m_MaxCount; } set { m_MaxCount = value; } }
            public int cycleCount { get { return m_CycleCount; } set { m_CycleCount = value; } }
            public float repeatInterval { get { return m_RepeatInterval; } set { m_RepeatInterval = value; } }
        }
    }
}
