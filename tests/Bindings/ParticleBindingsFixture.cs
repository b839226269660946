// What the particle bindings suite asks of scripts: the curve, colour range
// and bursts of a system as a script reads them (every field, so the suite
// sees each one land where the engine wrote it), and the size of the burst
// record as the runtime lays it out.
using System;
using System.Globalization;
using System.Runtime.InteropServices;
using OrvexEngine;
using static OrvexParticleText.ParticleValueText;

namespace OrvexParticleBindingsFixture
{
    public static class Probe
    {
        static string Colors(Gradient gradient) { return gradient == null ? "null" : C(gradient.Evaluate(0f)) + " " + C(gradient.Evaluate(1f)); }

        // The start lifetime: mode, multiplier, constants, then both curves.
        public static string StartLifetime(ParticleSystem system)
        {
            return Curve(system.main.startLifetime);
        }

        // The start colour: mode, both colours, then both gradients' ends.
        public static string StartColor(ParticleSystem system)
        {
            ParticleSystem.MinMaxGradient g = system.main.startColor;
            return (int)g.mode + " " + C(g.colorMin) + " " + C(g.colorMax) + " [" + Colors(g.gradientMin) + "] [" +
                   Colors(g.gradientMax) + "]";
        }

        public static string Bursts(ParticleSystem system)
        {
            ParticleSystem.Burst[] bursts = new ParticleSystem.Burst[2];
            int count = system.emission.GetBursts(bursts);
            string text = count.ToString(CultureInfo.InvariantCulture);
            for (int i = 0; i < count; ++i)
                text += " " + F(bursts[i].time) + "/" + bursts[i].minCount + "/" + bursts[i].maxCount + "/" +
                        bursts[i].cycleCount + "/" + F(bursts[i].repeatInterval);
            return text;
        }

        public static int BurstSize() { return Marshal.SizeOf(typeof(ParticleSystem.Burst)); }

        // The start lifetime written from a script value of any mode.
        public static void SetStartLifetime(ParticleSystem system, int mode, float multiplier, float min, float max, bool withCurves)
        {
            ParticleSystem.MinMaxCurve c = new ParticleSystem.MinMaxCurve(min, max);
            c.mode = (ParticleSystemCurveMode)mode;
            c.curveMultiplier = multiplier;
            if (withCurves)
            {
                c.curveMin = new AnimationCurve(new Keyframe(0f, 0.5f));
                c.curveMax = new AnimationCurve(new Keyframe(0f, 0.25f), new Keyframe(1f, 2f));
            }
            ParticleSystem.MainModule main = system.main;
            main.startLifetime = c;
        }

        public static void SetMaxParticles(ParticleSystem system, int value)
        {
            ParticleSystem.MainModule main = system.main;
            main.maxParticles = value;
        }

        public static float Duration(ParticleSystem system) { return system.main.duration; }
    }
}
