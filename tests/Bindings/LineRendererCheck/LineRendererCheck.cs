// The game script of the line and trail renderer check: on a new line it
// reads Reset's line, sets and reads the point count (a negative one
// refused), single points (one out of range), arrays (a short one), the
// flags, the widths through the multiplier, the colours quantised to bytes,
// the curve and gradient copies (changed only when assigned back, each
// renderer its own), the position count under both names, the corner, cap, alignment and texture
// settings (kept as given); on a new trail the lifetime, distance and
// auto-destruction, its empty history and Clear; then the null arguments.
// It prints one "name: value" line per result, then "Done".
using System;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace LineRendererCheck
{
    public class LineRendererScript : MonoBehaviour
    {
        int frame;

        static void Print(string name, object value) { Console.WriteLine(name + ": " + value); }
        static string R(float value) { return Math.Round((double)value, 4).ToString(System.Globalization.CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

        void Update()
        {
            if (++frame != 1)
                return;
            LineRenderer line = (LineRenderer)new GameObject("Line").AddComponent("LineRenderer");
            Print("reset", line.positionCount + " " + V(line.GetPosition(0)) + " " + V(line.GetPosition(1)) + " " +
                  line.useWorldSpace + " " + line.loop + " " + R(line.widthMultiplier));
            line.positionCount = -3;
            Print("negative", line.positionCount);
            line.numPositions = 4;
            line.SetPosition(2, new Vector3(1, 2, 3));
            line.SetPosition(4, new Vector3(9, 9, 9));
            Print("points", line.numPositions + " " + V(line.GetPosition(2)) + " " + V(line.GetPosition(3)));
            line.SetPositions(new Vector3[] { new Vector3(5, 0, 0), new Vector3(6, 0, 0), new Vector3(7, 0, 0),
                                              new Vector3(8, 0, 0), new Vector3(9, 0, 0) });
            Vector3[] two = new Vector3[2];
            int copied = line.GetPositions(two);
            Print("arrays", copied + " " + V(two[1]) + " " + line.positionCount + " " + V(line.GetPosition(3)));
            line.useWorldSpace = false;
            line.loop = true;
            Print("flags", line.useWorldSpace + " " + line.loop);

            line.widthMultiplier = 4;
            line.startWidth = 2;
            line.endWidth = 6;
            AnimationCurve curve = line.widthCurve;
            Print("widths", R(line.startWidth) + " " + R(line.endWidth) + " " + curve.length + " " + R(curve[0].value) +
                  " " + R(curve[1].time));
            line.widthCurve = new AnimationCurve(new Keyframe(0, 1), new Keyframe(0.5f, 2), new Keyframe(1, 3));
            Print("curve", line.widthCurve.length + " " + R(line.endWidth));

            line.startColor = new Color(1, 0.5f, 0, 1);
            line.endColor = new Color(0, 0, 1, 0.25f);
            Print("colors", R(line.startColor.g) + " " + R(line.endColor.b) + " " + R(line.endColor.a));
            Gradient gradient = line.colorGradient;
            Print("gradient", gradient.colorKeys.Length + " " + gradient.alphaKeys.Length);
            Gradient stepped = new Gradient();
            stepped.mode = GradientMode.Fixed;
            line.colorGradient = stepped;
            Print("gradient set", (int)line.colorGradient.mode);

            line.numCornerVertices = 200;
            line.numCapVertices = -1;
            line.alignment = LineAlignment.Local;
            line.textureMode = LineTextureMode.Tile;
            Print("shape", line.numCornerVertices + " " + line.numCapVertices + " " + line.alignment + " " +
                  line.textureMode);

            TrailRenderer trail = (TrailRenderer)new GameObject("Trail").AddComponent("TrailRenderer");
            Print("trail reset", R(trail.time) + " " + R(trail.minVertexDistance) + " " + trail.autodestruct + " " +
                  trail.positionCount);
            trail.time = 2;
            trail.minVertexDistance = 0.5f;
            trail.autodestruct = true;
            trail.widthMultiplier = 3;
            trail.startWidth = 1.5f;
            trail.endColor = new Color(1, 0, 0, 1);
            trail.numCapVertices = 4;
            trail.Clear();
            Vector3[] none = new Vector3[1];
            Print("trail", R(trail.time) + " " + R(trail.minVertexDistance) + " " + trail.autodestruct + " " +
                  R(trail.startWidth) + " " + R(trail.endColor.r) + " " + trail.numCapVertices + " " +
                  trail.numPositions + " " + trail.GetPositions(none) + " " + V(trail.GetPosition(0)));
            trail.alignment = LineAlignment.View;
            trail.textureMode = LineTextureMode.Stretch;
            trail.colorGradient = new Gradient();
            trail.widthCurve = new AnimationCurve(new Keyframe(0, 1));
            Print("trail shape", trail.alignment + " " + trail.textureMode + " " + trail.widthCurve.length + " " +
                  trail.colorGradient.colorKeys.Length + " " + R(trail.endWidth) + " " + trail.numCornerVertices);

            // The curve and gradient come back as copies: a changed copy
            // changes nothing until assigned back; each renderer keeps its own.
            AnimationCurve copy = line.widthCurve;
            copy.AddKey(0.25f, 9);
            Gradient gradientCopy = line.colorGradient;
            gradientCopy.mode = GradientMode.Blend;
            Print("copies", copy.length + " " + line.widthCurve.length + " " + (int)line.colorGradient.mode + " " +
                  (line.widthCurve != line.widthCurve));
            line.widthCurve = copy;
            LineRenderer other = (LineRenderer)new GameObject("Other Line").AddComponent("LineRenderer");
            other.startColor = new Color(0, 1, 0, 1);
            Print("assigned", line.widthCurve.length + " " + R(line.startColor.g) + " " + R(other.startColor.r) + " " +
                  R(other.startColor.g));
            other.numPositions = 7;
            Print("aliases", other.positionCount + " " + other.numPositions + " " + trail.numPositions + " " +
                  trail.positionCount);

            // Extreme arguments: each call answers; NaN colour channels are 0,
            // the others clamped to 0..1.
            other.startColor = new Color(float.NaN, float.PositiveInfinity, -1, 2);
            other.endColor = new Color(float.NaN, float.NaN, float.NegativeInfinity, float.NaN);
            other.SetPosition(int.MinValue, new Vector3(1, 1, 1));
            other.numCornerVertices = int.MinValue;
            other.widthMultiplier = float.NaN;
            Print("hostile", R(other.startColor.r) + " " + R(other.startColor.g) + " " + R(other.startColor.b) + " " +
                  R(other.startColor.a) + " " + R(other.endColor.r) + " " + R(other.endColor.a) + " " +
                  V(other.GetPosition(int.MaxValue)) + " " + other.numCornerVertices + " " +
                  float.IsNaN(other.widthMultiplier));

            Print("nulls", Outcome(() => line.widthCurve = null, true) + "," +
                  Outcome(() => trail.colorGradient = null, true) + "," + Outcome(() => line.GetPositions(null), true) + "," +
                  Outcome(() => line.SetPositions(null), true) + "," + Outcome(() => trail.GetPositions(null), true));
            Console.WriteLine("Done");
        }
    }
}
