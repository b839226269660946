// Script particle values as text, shared by the particle scripts of the
// bindings suite and the particle check: floats round-trip ("R"), a curve
// as its key count and time/value pairs (or "null"), a script curve as its
// mode, multiplier, constants and both curves, a colour as its four
// channels.
using System.Globalization;
using OrvexEngine;

namespace OrvexParticleText
{
    public static class ParticleValueText
    {
        public static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        public static string Keys(AnimationCurve curve)
        {
            if (curve == null)
                return "null";
            string text = curve.length.ToString(CultureInfo.InvariantCulture);
            for (int i = 0; i < curve.length; ++i)
                text += " " + F(curve[i].time) + "/" + F(curve[i].value);
            return text;
        }

        public static string Curve(ParticleSystem.MinMaxCurve c)
        {
            return (int)c.mode + " " + F(c.curveMultiplier) + " " + F(c.constantMin) + " " + F(c.constantMax) + " [" +
                   Keys(c.curveMin) + "] [" + Keys(c.curveMax) + "]";
        }

        public static string C(Color c) { return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a); }
    }
}
