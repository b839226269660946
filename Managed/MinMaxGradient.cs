// A particle colour as scripts give and read it: one colour, one gradient,
// two colours, two gradients or a random colour from one gradient. The
// fields' order and sizes are what the engine reads and writes; gradients
// read back from a system are new objects each time.
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    public enum ParticleSystemGradientMode
    {
        Color = 0,
        Gradient = 1,
        TwoColors = 2,
        TwoGradients = 3,
        RandomColor = 4,
    }

    public sealed partial class ParticleSystem
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            private ParticleSystemGradientMode m_Mode;
            private Gradient m_GradientMin;
            private Gradient m_GradientMax;
            private Color m_ColorMin;
            private Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = ParticleSystemGradientMode.Color;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = Color.black;
                m_ColorMax = color;
            }

            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = ParticleSystemGradientMode.Gradient;
                m_GradientMin = null;
                m_GradientMax = gradient;
                m_ColorMin = Color.black;
                m_ColorMax = Color.black;
            }

            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = ParticleSystemGradientMode.TwoColors;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = min;
                m_ColorMax = max;
            }

            public MinMaxGradient(Gradient min, Gradient max)
            {
                m_Mode = ParticleSystemGradientMode.TwoGradients;
                m_GradientMin = min;
                m_GradientMax = max;
                m_ColorMin = Color.black;
                m_ColorMax = Color.black;
            }

            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Gradient gradient { get { return m_GradientMax; } set { m_GradientMax = value; } }

            public static implicit operator MinMaxGradient(Color color) { return new MinMaxGradient(color); }
            public static implicit operator MinMaxGradient(Gradient gradient) { return new MinMaxGradient(gradient); }
        }
    }
}
