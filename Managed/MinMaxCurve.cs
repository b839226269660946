// A particle quantity as scripts give and read it: a constant, a curve times
// a multiplier, two curves or two constants (a random value between them per
// particle). The fields' order and sizes are what the engine reads and
// writes; curves read back from a system are new objects each time.
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum ParticleSystemCurveMode
    {
        Constant = 0,
        Curve = 1,
        TwoCurves = 2,
        TwoConstants = 3,
    }

    public sealed partial class ParticleSystem
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxCurve
        {
            private ParticleSystemCurveMode m_Mode;
            private float m_CurveMultiplier;
            private AnimationCurve m_CurveMin;
            private AnimationCurve m_CurveMax;
            private float m_ConstantMin;
            private float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = ParticleSystemCurveMode.Constant;
                m_CurveMultiplier = 0f;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = 0f;
                m_ConstantMax = constant;
            }

            public MinMaxCurve(float multiplier, AnimationCurve curve)
            {
                m_Mode = ParticleSystemCurveMode.Curve;
                m_CurveMultiplier = multiplier;
                m_CurveMin = null;
                m_CurveMax = curve;
                m_ConstantMin = 0f;
                m_ConstantMax = 0f;
            }

            public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
            {
                m_Mode = ParticleSystemCurveMode.TwoCurves;
                m_CurveMultiplier = multiplier;
                m_CurveMin = min;
                m_CurveMax = max;
                m_ConstantMin = 0f;
                m_ConstantMax = 0f;
            }

            public MinMaxCurve(float min, float max)
            {
                m_Mode = ParticleSystemCurveMode.TwoConstants;
                m_CurveMultiplier = 0f;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = min;
                m_ConstantMax = max;
            }

            public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public AnimationCurve curve { get { return m_CurveMax; } set { m_CurveMax = value; } }

            public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
        }
    }
}
