// Colours as scripts use them, in plain C#: the named colours, the
// arithmetic (component by component), interpolation, hue-saturation-value
// conversion and the text forms "RGBA(1.000, 0.000, 0.000, 1.000)" (three
// decimals unless a format is given) and "RGBA(255, 0, 0, 255)". Two colours
// are equal when they differ by less than 1e-5 as four-vectors. A colour
// becomes bytes clamped to [0, 1] and rounded to the nearest step of 1/255.
// The gamma conversions are the engine's (Mathf's internal calls).
using System;
using System.Globalization;

namespace OrvexEngine
{
    public partial struct Color
    {
        public Color(float r, float g, float b) { this.r = r; this.g = g; this.b = b; a = 1f; }

        public static Color red { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color green { get { return new Color(0f, 1f, 0f, 1f); } }
        public static Color blue { get { return new Color(0f, 0f, 1f, 1f); } }
        public static Color white { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color black { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color yellow { get { return new Color(1f, 0.921568632f, 0.0156862754f, 1f); } }
        public static Color cyan { get { return new Color(0f, 1f, 1f, 1f); } }
        public static Color magenta { get { return new Color(1f, 0f, 1f, 1f); } }
        public static Color gray { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color grey { get { return new Color(0.5f, 0.5f, 0.5f, 1f); } }
        public static Color clear { get { return new Color(0f, 0f, 0f, 0f); } }

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* first = &r)
                    return ValueComponents.Get(first, 4, index, "Color");
            }
            set
            {
                fixed (float* first = &r)
                    ValueComponents.Set(first, 4, index, value, "Color");
            }
        }

        // Luma weights 0.299, 0.587, 0.114.
        public float grayscale { get { return 0.299f * r + 0.587f * g + 0.114f * b; } }
        public float maxColorComponent { get { return Math.Max(Math.Max(r, g), b); } }
        public Color linear
        {
            get { return new Color(Mathf.GammaToLinearSpace(r), Mathf.GammaToLinearSpace(g), Mathf.GammaToLinearSpace(b), a); }
        }
        public Color gamma
        {
            get { return new Color(Mathf.LinearToGammaSpace(r), Mathf.LinearToGammaSpace(g), Mathf.LinearToGammaSpace(b), a); }
        }

        public static Color Lerp(Color a, Color b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Color LerpUnclamped(Color a, Color b, float t)
        {
            return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
        }

        // Hue, saturation and value in [0, 1]; hue 0 is red.
        public static void RGBToHSV(Color rgb, out float H, out float S, out float V)
        {
            float max = rgb.maxColorComponent;
            float min = Math.Min(Math.Min(rgb.r, rgb.g), rgb.b);
            float range = max - min;
            V = max;
            S = max > 0f ? range / max : 0f;
            if (range <= 0f)
            {
                H = 0f;
                return;
            }
            float h;
            if (max == rgb.r)
                h = (rgb.g - rgb.b) / range;
            else if (max == rgb.g)
                h = 2f + (rgb.b - rgb.r) / range;
            else
                h = 4f + (rgb.r - rgb.g) / range;
            h /= 6f;
            H = h < 0f ? h + 1f : h;
        }

        public static Color HSVToRGB(float H, float S, float V) { return HSVToRGB(H, S, V, true); }

        // Values above 1 stay unless hdr is false.
        public static Color HSVToRGB(float H, float S, float V, bool hdr)
        {
            Color result = new Color(V, V, V, 1f);
            if (S == 0f)
                return hdr ? result : Clamped(result);
            float sector = Mathf.Repeat(H, 1f) * 6f;
            int index = (int)Math.Floor(sector);
            float fraction = sector - index;
            float p = V * (1f - S);
            float q = V * (1f - S * fraction);
            float t = V * (1f - S * (1f - fraction));
            switch (index % 6)
            {
                case 0: result = new Color(V, t, p, 1f); break;
                case 1: result = new Color(q, V, p, 1f); break;
                case 2: result = new Color(p, V, t, 1f); break;
                case 3: result = new Color(p, q, V, 1f); break;
                case 4: result = new Color(t, p, V, 1f); break;
                default: result = new Color(V, p, q, 1f); break;
            }
            return hdr ? result : Clamped(result);
        }

        static Color Clamped(Color c)
        {
            return new Color(Mathf.Clamp01(c.r), Mathf.Clamp01(c.g), Mathf.Clamp01(c.b), Mathf.Clamp01(c.a));
        }

        public static Color operator +(Color a, Color b) { return new Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a); }
        public static Color operator -(Color a, Color b) { return new Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a); }
        public static Color operator *(Color a, Color b) { return new Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }
        public static Color operator *(Color a, float d) { return new Color(a.r * d, a.g * d, a.b * d, a.a * d); }
        public static Color operator *(float d, Color a) { return a * d; }
        public static Color operator /(Color a, float d) { return new Color(a.r / d, a.g / d, a.b / d, a.a / d); }
        public static bool operator ==(Color lhs, Color rhs) { return (Vector4)lhs == (Vector4)rhs; }
        public static bool operator !=(Color lhs, Color rhs) { return !(lhs == rhs); }
        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }
        public static implicit operator Color(Vector4 v) { return new Color(v.x, v.y, v.z, v.w); }

        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            Color c = (Color)other;
            return r.Equals(c.r) && g.Equals(c.g) && b.Equals(c.b) && a.Equals(c.a);
        }
        public override int GetHashCode() { return ((Vector4)this).GetHashCode(); }
        public override string ToString() { return ToString("F3"); }
        public string ToString(string format) { return "RGBA" + ValueText.Of(format, r, g, b, a); }
    }

    public partial struct Color32
    {
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        static byte ToByte(float value) { return (byte)Math.Round(Mathf.Clamp01(value) * 255f); }

        // Each step rounded to the nearest byte.
        public static Color32 Lerp(Color32 a, Color32 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Color32 LerpUnclamped(Color32 a, Color32 b, float t)
        {
            return new Color32(Step(a.r, b.r, t), Step(a.g, b.g, t), Step(a.b, b.b, t), Step(a.a, b.a, t));
        }

        static byte Step(byte a, byte b, float t)
        {
            return (byte)Mathf.Clamp((float)Math.Round(a + (b - a) * t), 0f, 255f);
        }

        public override string ToString()
        {
            return string.Format(CultureInfo.InvariantCulture, "RGBA({0}, {1}, {2}, {3})", r, g, b, a);
        }
        public string ToString(string format)
        {
            return "RGBA(" + r.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   g.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   b.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   a.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }
}
