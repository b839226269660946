// The math check's game script: at Start it prints the values math_check.py
// recomputes (random draws after InitState(42), powers of two, noise at a
// lattice point, rotations, the perspective matrix and its inverse, a plane
// test and the bounds of points, a curve, a gradient, colour text), then
// calls each remaining math, random, curve, gradient and layer member once,
// and ends with "Done".
using System;
using System.Globalization;
using OrvexEngine;
using Random = OrvexEngine.Random;

namespace MathCheck
{
    public class Script : MonoBehaviour
    {
        static string F(params float[] values)
        {
            var parts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                parts[i] = values[i].ToString("R", CultureInfo.InvariantCulture);
            return string.Join(" ", parts);
        }

        static string V(Vector3 v) { return F(v.x, v.y, v.z); }

        static string M(Matrix4x4 m)
        {
            return F(m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31, m.m02, m.m12, m.m22, m.m32, m.m03, m.m13,
                     m.m23, m.m33);
        }

        static void Print(string key, string values) { Console.WriteLine("math: " + key + " " + values); }

        void Start()
        {
            Random.InitState(42);
            var draws = new float[10];
            for (int i = 0; i < draws.Length; ++i)
                draws[i] = Random.value;
            Print("random", F(draws));
            Print("seed", Random.seed.ToString(CultureInfo.InvariantCulture));
            Print("range", F(Random.Range(2f, 5f), Random.Range(10, 20)));

            Print("closest", F(Mathf.ClosestPowerOfTwo(48), Mathf.ClosestPowerOfTwo(47), Mathf.ClosestPowerOfTwo(100)));
            Print("ispower", F(Mathf.IsPowerOfTwo(0) ? 1 : 0, Mathf.IsPowerOfTwo(48) ? 1 : 0, Mathf.IsPowerOfTwo(64) ? 1 : 0));
            Print("next", F(Mathf.NextPowerOfTwo(0), Mathf.NextPowerOfTwo(5), Mathf.NextPowerOfTwo(1025)));
            Print("perlin", F(Mathf.PerlinNoise(3f, 7f)));

            Print("euler", V(Quaternion.Euler(90f, 0f, 0f) * Vector3.up));
            Print("eulerangles", V(Quaternion.Euler(-30f, 200f, -50f).eulerAngles));
            float angle;
            Vector3 axis;
            Quaternion.identity.ToAngleAxis(out angle, out axis);
            Print("axisangle", F(angle) + " " + V(axis));

            Matrix4x4 perspective = Matrix4x4.Perspective(90f, 2f, 1f, 3f);
            Print("perspective", M(perspective));
            Print("inverse", M(Matrix4x4.Inverse(perspective)));

            var sides = new Plane[] { new Plane(Vector3.right, 1f), new Plane(-Vector3.right, 1f) };
            Print("planes", F(GeometryUtility.TestPlanesAABB(sides, new Bounds(new Vector3(1.5f, 0f, 0f), Vector3.one)) ? 1 : 0,
                              GeometryUtility.TestPlanesAABB(sides, new Bounds(new Vector3(1.6f, 0f, 0f), Vector3.one)) ? 1 : 0));
            Bounds points = GeometryUtility.CalculateBounds(new Vector3[] { Vector3.zero, new Vector3(2f, -2f, 1f) },
                                                            Matrix4x4.TRS(Vector3.one, Quaternion.identity, Vector3.one));
            Print("pointbounds", V(points.center) + " " + V(points.extents));

            var curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 1f));
            Print("curve", F(curve.Evaluate(0.25f), curve.Evaluate(0.5f)));

            var gradient = new Gradient();
            gradient.SetKeys(new[] { new GradientColorKey(new Color(1f, 0f, 0f, 1f), 0f),
                                     new GradientColorKey(new Color(0f, 0f, 1f, 1f), 1f) },
                             new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0f, 1f) });
            Color at = gradient.Evaluate(0.25f);
            Print("gradient", F(at.r, at.g, at.b, at.a));

            Color parsed;
            bool valid = ColorUtility.TryParseHtmlString("#ff000080", out parsed);
            Print("html", F(valid ? 1 : 0, parsed.r, parsed.g, parsed.b, parsed.a));
            Print("layer", F(LayerMask.NameToLayer("nope")));

            CallTheRest();
            Console.WriteLine("Done");
        }

        // Each remaining call once: the check needs them to answer, not their values.
        static void CallTheRest()
        {
            Vector3 a = Vector3.right, b = Vector3.up, c = Vector3.forward;
            Vector3.Slerp(a, b, 0.5f);
            Vector3.SlerpUnclamped(a, b, 1.5f);
            Vector3.OrthoNormalize(ref a, ref b);
            Vector3.OrthoNormalize(ref a, ref b, ref c);
            Vector3.RotateTowards(a, b, 0.1f, 1f);
            Quaternion q = Quaternion.AngleAxis(30f, b);
            Quaternion.FromToRotation(a, b);
            Quaternion.Slerp(q, Quaternion.identity, 0.5f);
            Quaternion.SlerpUnclamped(q, Quaternion.identity, 1.5f);
            Quaternion.Lerp(q, Quaternion.identity, 0.5f);
            Quaternion.LerpUnclamped(q, Quaternion.identity, 1.5f);
            Quaternion.Inverse(q);
            Vector3 euler = q.eulerAngles;
            Quaternion.AxisAngle(b, 1f);
            Quaternion.LookRotation(c, b);
            Matrix4x4 m = Matrix4x4.TRS(euler, q, Vector3.one), inverse;
            Matrix4x4.Invert(m, out inverse);
            Matrix4x4.Transpose(m);
            Matrix4x4.Determinant(m);
            bool identity = m.isIdentity;
            Matrix4x4.Ortho(-1f, 1f, -1f, 1f, 0.1f, 10f);
            Matrix4x4.LookAt(a, c, b);
            var box = new Bounds(Vector3.zero, Vector3.one);
            float distance;
            box.Contains(a);
            box.SqrDistance(a);
            box.IntersectRay(new Ray(c * -5f, c), out distance);
            box.ClosestPoint(a * 3f);
            Mathf.GammaToLinearSpace(0.5f);
            Mathf.LinearToGammaSpace(0.5f);
            Mathf.CorrelatedColorTemperatureToRGB(6500f);
            Mathf.HalfToFloat(0x3C00);

            Random.seed = 7;
            Random.State state = Random.state;
            Random.state = state;
            Random.Range(5, 5);
            Vector3 sphere = Random.onUnitSphere + Random.insideUnitSphere;
            Vector2 circle = Random.insideUnitCircle;
            Quaternion rotation = Random.rotation * Random.rotationUniform;

            var curve = new AnimationCurve();
            curve.AddKey(0f, 1f);
            curve.AddKey(new Keyframe(1f, 2f));
            curve.MoveKey(1, new Keyframe(2f, 2f));
            curve.SmoothTangents(0, 0.5f);
            Keyframe first = curve[0];
            curve.keys = curve.keys;
            curve.preWrapMode = WrapMode.Loop;
            curve.postWrapMode = curve.preWrapMode;
            curve.RemoveKey(curve.length - 1);

            var gradient = new Gradient();
            gradient.colorKeys = gradient.colorKeys;
            gradient.alphaKeys = gradient.alphaKeys;
            gradient.mode = GradientMode.Fixed;
            gradient.mode = gradient.mode;

            string layer = LayerMask.LayerToName(0);
            Print("rest", F(identity ? 1 : 0, sphere.x * 0f, circle.x * 0f, rotation.w * 0f, first.time,
                            layer == null ? 1 : 0, (int)curve.postWrapMode));
        }
    }
}
