// Scripts of the math, random, curve, gradient, layer and colour binding
// suites. Each probe runs the named case through the engine assembly's
// public members and answers its numbers, space-separated ("1"/"0" for
// booleans), or "Exception: message" when the case threw.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using Random = OrvexEngine.Random;

namespace OrvexValueFixture
{
    public static class Probe
    {
        static string Numbers(params float[] values)
        {
            var parts = new List<string>();
            foreach (float value in values)
                parts.Add(value.ToString("R", CultureInfo.InvariantCulture));
            return string.Join(" ", parts.ToArray());
        }

        static string V(Vector3 v) { return Numbers(v.x, v.y, v.z); }
        static string Q(Quaternion q) { return Numbers(q.x, q.y, q.z, q.w); }
        static string C(Color c) { return Numbers(c.r, c.g, c.b, c.a); }
        static float B(bool b) { return b ? 1f : 0f; }

        static string M(Matrix4x4 m)
        {
            return Numbers(m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                           m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33);
        }

        static Matrix4x4 Diagonal(float a, float b, float c, float d)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = a; m.m11 = b; m.m22 = c; m.m33 = d;
            return m;
        }

        static string Run(Func<string> body)
        {
            try
            {
                return body();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // The NaN and infinite floats every call takes in turn.
        static readonly float[] kBad = { float.NaN, float.PositiveInfinity, float.NegativeInfinity };

        public static string Math(string name)
        {
            return Run(() => MathCase(name));
        }

        static string MathCase(string name)
        {
            Vector3 x = Vector3.right, y = Vector3.up, z = Vector3.forward;
            switch (name)
            {
            case "operators":
                return V((x + y * 2f - z) / 2f + -x + 2f * z);
            case "constants":
                return V(Vector3.zero) + " " + V(Vector3.one) + " " + Q(Quaternion.identity);
            case "mathf basics":
                return Numbers(Mathf.PI, Mathf.Deg2Rad * 180f, Mathf.Sin(Mathf.PI / 2f), Mathf.Cos(Mathf.PI),
                               Mathf.Clamp(5f, 0f, 2f), Mathf.Clamp(-3, 0, 2), Mathf.Lerp(2f, 4f, 0.25f),
                               Mathf.Lerp(2f, 4f, 7f), B(Mathf.Approximately(1f, 1f + 1e-7f)),
                               B(Mathf.Approximately(1f, 1.001f)));
            case "quaternion products":
                // 90 degrees about z takes y to -x; z * x turns about x first, taking y to z
                return V(Quaternion.AngleAxis(90f, z) * y) + " " +
                       V((Quaternion.AngleAxis(90f, z) * Quaternion.AngleAxis(90f, x)) * y);
            case "powers of two":
                return Numbers(Mathf.ClosestPowerOfTwo(48), Mathf.ClosestPowerOfTwo(47), Mathf.ClosestPowerOfTwo(0),
                               B(Mathf.IsPowerOfTwo(0)), B(Mathf.IsPowerOfTwo(6)), B(Mathf.IsPowerOfTwo(64)),
                               Mathf.NextPowerOfTwo(0), Mathf.NextPowerOfTwo(5), Mathf.NextPowerOfTwo(64));
            case "perspective":
                return M(Matrix4x4.Perspective(90f, 2f, 1f, 3f));
            case "ortho":
                return M(Matrix4x4.Ortho(-1f, 3f, -2f, 2f, 1f, 5f));
            case "quaternion inverse":
                return Q(Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f))) + " " +
                       Q(Quaternion.Inverse(new Quaternion(0f, 0f, 0f, 2f)));
            case "axis angle of identity":
            {
                float angle;
                Vector3 axis;
                Quaternion.identity.ToAngleAxis(out angle, out axis);
                return Numbers(angle) + " " + V(axis);
            }
            case "axis angle":
            {
                float angle;
                Vector3 axis;
                Quaternion.AngleAxis(90f, new Vector3(0f, 2f, 0f)).ToAngleAxis(out angle, out axis);
                return Numbers(angle) + " " + V(axis) + " " + Q(Quaternion.AxisAngle(z, Mathf.PI)) + " " +
                       Q(Quaternion.AxisAngle(Vector3.zero, 1f));
            }
            case "look rotation of zero":
                return Q(Quaternion.LookRotation(Vector3.zero));
            case "look rotation":
                return V(Quaternion.LookRotation(x) * z) + " " + V(Quaternion.LookRotation(y * 3f, y) * z);
            case "euler":
                return V(Quaternion.Euler(90f, 0f, 0f) * y) + " " + V(Quaternion.Euler(0f, 90f, 0f) * z) + " " +
                       V(Quaternion.Euler(30f, 40f, 50f).eulerAngles);
            case "from to":
                return V(Quaternion.FromToRotation(x, y * 5f) * x) + " " + Q(Quaternion.FromToRotation(Vector3.zero, y));
            case "quaternion blends":
            {
                Quaternion a = Quaternion.identity, b = Quaternion.AngleAxis(90f, y);
                return V(Quaternion.Slerp(a, b, 0.5f) * z) + " " + V(Quaternion.Slerp(a, b, 2f) * z) + " " +
                       V(Quaternion.SlerpUnclamped(a, b, 2f) * z) + " " + Q(Quaternion.Lerp(a, b, 1f)) + " " +
                       Q(Quaternion.LerpUnclamped(a, b, 0f)) + " " +
                       Q(Quaternion.Lerp(a, new Quaternion(0f, 0f, 0f, -1f), 0.5f));
            }
            case "vector blends":
            {
                Vector3 n = new Vector3(2f, 0f, 0f), t = new Vector3(1f, 1f, 0f), b = new Vector3(1f, 1f, 1f);
                Vector3.OrthoNormalize(ref n, ref t);
                string two = V(n) + " " + V(t);
                n = new Vector3(0f, 0f, 3f); t = new Vector3(0f, 1f, 1f);
                Vector3.OrthoNormalize(ref n, ref t, ref b);
                return V(Vector3.Slerp(x, y * 3f, 0.5f)) + " " + V(Vector3.Slerp(x, y, -1f)) + " " +
                       V(Vector3.SlerpUnclamped(x, y, 2f)) + " " + two + " " + V(b) + " " +
                       V(Vector3.RotateTowards(x, y * 3f, Mathf.PI / 4f, 1f));
            }
            case "matrices":
            {
                Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, z), new Vector3(2f, 2f, 2f));
                Matrix4x4 inverse;
                bool invertible = Matrix4x4.Invert(trs, out inverse);
                Matrix4x4 singular;
                bool invertedSingular = Matrix4x4.Invert(Diagonal(1f, 1f, 0f, 1f), out singular);
                return M(trs) + " " + Numbers(B(invertible), B(Matrix4x4.Inverse(trs).Equals(inverse)),
                                              Matrix4x4.Determinant(trs), Matrix4x4.Transpose(trs).m30,
                                              B(trs.isIdentity), B(Matrix4x4.TRS(Vector3.zero, Quaternion.identity,
                                                                                 Vector3.one).isIdentity),
                                              B(invertedSingular), singular.m00, Matrix4x4.Inverse(Diagonal(2f, 4f, 8f, 1f)).m22);
            }
            case "look at":
                return M(Matrix4x4.LookAt(new Vector3(1f, 2f, 3f), new Vector3(1f, 2f, 10f), y));
            case "bounds":
            {
                Bounds box = new Bounds(new Vector3(1f, 0f, 0f), new Vector3(4f, 4f, 6f));
                float distance;
                bool hit = box.IntersectRay(new Ray(new Vector3(-5f, 0f, 0f), x), out distance);
                return Numbers(B(box.Contains(new Vector3(3f, 2f, -3f))), B(box.Contains(new Vector3(3.5f, 0f, 0f))),
                               box.SqrDistance(new Vector3(5f, 0f, 0f)), B(hit), distance,
                               B(box.IntersectRay(new Ray(new Vector3(5f, 0f, 0f), x)))) + " " +
                       V(box.ClosestPoint(new Vector3(-2f, 4f, 0f))) + " " + V(box.ClosestPoint(Vector3.zero));
            }
            case "geometry":
            {
                // The six faces of the box from (-1,-1,-1) to (1,1,1), inside positive.
                var faces = new Plane[] {
                    new Plane(x, 1f), new Plane(-x, 1f), new Plane(y, 1f),
                    new Plane(-y, 1f), new Plane(new Vector3(0f, 0f, 1f), 1f), new Plane(new Vector3(0f, 0f, -1f), 1f) };
                var sides = new Plane[] { faces[0], faces[1] };
                Bounds touching = new Bounds(new Vector3(1.5f, 0f, 0f), Vector3.one);
                Bounds apart = new Bounds(new Vector3(1.6f, 0f, 0f), Vector3.one);
                Bounds below = new Bounds(new Vector3(0f, -5f, 0f), Vector3.one);
                var points = new Vector3[] { Vector3.zero, new Vector3(2f, -2f, 1f), new Vector3(-1f, 4f, 3f) };
                Bounds moved = GeometryUtility.CalculateBounds(points, Matrix4x4.TRS(new Vector3(10f, 0f, 0f),
                                                                                     Quaternion.identity, Vector3.one));
                Bounds none = GeometryUtility.CalculateBounds(null, Matrix4x4.TRS(Vector3.zero, Quaternion.identity, Vector3.one));
                return Numbers(B(GeometryUtility.TestPlanesAABB(faces, touching)),
                               B(GeometryUtility.TestPlanesAABB(faces, apart)),
                               B(GeometryUtility.TestPlanesAABB(faces, below)),
                               B(GeometryUtility.TestPlanesAABB(sides, below))) + " " +
                       V(moved.center) + " " + V(moved.extents) + " " + V(none.center) + " " + V(none.extents);
            }
            case "too many planes":
                return Numbers(B(GeometryUtility.TestPlanesAABB(new Plane[32], new Bounds(Vector3.zero, Vector3.one))),
                               B(GeometryUtility.TestPlanesAABB(new Plane[31], new Bounds(Vector3.zero, Vector3.one))));
            case "null planes":
                return Numbers(B(GeometryUtility.TestPlanesAABB(null, new Bounds(Vector3.zero, Vector3.one))));
            case "colour and noise":
                return Numbers(Mathf.GammaToLinearSpace(0.5f), Mathf.LinearToGammaSpace(0.21404114f),
                               Mathf.GammaToLinearSpace(1f), Mathf.PerlinNoise(2f, 5f), Mathf.PerlinNoise(0.5f, 0.5f),
                               Mathf.HalfToFloat(0x3C00), Mathf.HalfToFloat(0x7C00), Mathf.HalfToFloat(0x0001)) +
                       " " + C(Mathf.CorrelatedColorTemperatureToRGB(500f)) + " " +
                       C(Mathf.CorrelatedColorTemperatureToRGB(40000f));
            case "bad floats":
                return BadFloats();
            }
            return "unknown case " + name;
        }

        // Every math call with NaN and infinite arguments: each answers.
        static string BadFloats()
        {
            int calls = 0;
            foreach (float f in kBad)
            {
                Vector3 v = new Vector3(f, 0f, f), w = Vector3.up;
                Quaternion q = new Quaternion(f, 0f, 0f, f);
                Vector3.Slerp(v, w, f); Vector3.SlerpUnclamped(w, v, 0.5f);
                Vector3.OrthoNormalize(ref v, ref w); Vector3.OrthoNormalize(ref v, ref w, ref v);
                Vector3.RotateTowards(v, Vector3.up, f, f);
                Quaternion.FromToRotation(v, Vector3.up); Quaternion.Slerp(q, Quaternion.identity, f);
                Quaternion.SlerpUnclamped(q, q, f); Quaternion.Lerp(q, Quaternion.identity, f);
                Quaternion.LerpUnclamped(q, q, f); Quaternion.Inverse(q); Quaternion.Euler(v);
                Vector3 e = q.eulerAngles; float angle; Vector3 axis; q.ToAngleAxis(out angle, out axis);
                Quaternion.AngleAxis(f, v); Quaternion.AxisAngle(v, f); Quaternion.LookRotation(v, v);
                Matrix4x4 m = Diagonal(f, 1f, f, 1f), r;
                Matrix4x4.Inverse(m); Matrix4x4.Invert(m, out r); Matrix4x4.Transpose(m); Matrix4x4.Determinant(m);
                bool identity = m.isIdentity; Matrix4x4.TRS(v, q, v); Matrix4x4.Ortho(f, f, 0f, 1f, f, 2f);
                Matrix4x4.Perspective(f, f, f, f); Matrix4x4.LookAt(v, Vector3.zero, v);
                Bounds box = new Bounds(v, v); float distance;
                box.Contains(v); box.SqrDistance(v); box.IntersectRay(new Ray(v, v), out distance); box.ClosestPoint(v);
                Mathf.GammaToLinearSpace(f); Mathf.LinearToGammaSpace(f); Mathf.PerlinNoise(f, f);
                Mathf.PerlinNoise(1e30f, -f); Mathf.CorrelatedColorTemperatureToRGB(f);
                Random.Range(f, 1f);
                calls += identity || e.x == 0f || angle == 0f ? 1 : 1;
            }
            return Numbers(calls);
        }

        public static string RandomCase(string name)
        {
            return Run(() => RandomValues(name));
        }

        // The state words x, y, z, w, read and written past the struct's
        // private fields.
        static string StateWords()
        {
            object state = Random.state;
            var words = new List<string>();
            foreach (string field in new[] { "s0", "s1", "s2", "s3" })
                words.Add(((uint)(int)typeof(Random.State).GetField(field, kPrivate).GetValue(state)).ToString());
            return string.Join(" ", words.ToArray());
        }

        static void SetStateWords(uint x, uint y, uint z, uint w)
        {
            object state = new Random.State();
            uint[] words = { x, y, z, w };
            for (int i = 0; i < 4; ++i)
                typeof(Random.State).GetField("s" + i, kPrivate).SetValue(state, (int)words[i]);
            Random.state = (Random.State)state;
        }

        const System.Reflection.BindingFlags kPrivate =
            System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;

        static string RandomValues(string name)
        {
            switch (name)
            {
            case "seed":
                Random.seed = 77;
                return Numbers(Random.seed);
            case "ten values":
            {
                Random.InitState(42);
                var values = new float[10];
                for (int i = 0; i < 10; ++i)
                    values[i] = Random.value;
                return Numbers(values);
            }
            case "ranges":
            {
                Random.InitState(9);
                Random.State before = Random.state;
                int same = Random.Range(5, 5);
                bool untouched = Random.state.Equals(before);
                var down = new List<float>();
                for (int i = 0; i < 40; ++i)
                    down.Add(Random.Range(5, 2));
                float lowest = 5f, highest = 0f;
                foreach (float v in down) { lowest = System.Math.Min(lowest, v); highest = System.Math.Max(highest, v); }
                return Numbers(same, B(untouched), lowest, highest, Random.Range(10, 13) >= 10 ? 1f : 0f);
            }
            case "points":
            {
                Random.InitState(5);
                float worstSphere = 0f, worstInside = 0f, worstCircle = 0f, worstRotation = 0f, negativeW = 0f;
                for (int i = 0; i < 100; ++i)
                {
                    Vector3 on = Random.onUnitSphere;
                    worstSphere = System.Math.Max(worstSphere, System.Math.Abs(Length(on) - 1f));
                    worstInside = System.Math.Max(worstInside, Length(Random.insideUnitSphere));
                    Vector2 c = Random.insideUnitCircle;
                    worstCircle = System.Math.Max(worstCircle, (float)System.Math.Sqrt(c.x * c.x + c.y * c.y));
                    foreach (Quaternion q in new[] { Random.rotation, Random.rotationUniform })
                    {
                        worstRotation = System.Math.Max(worstRotation,
                            System.Math.Abs((float)System.Math.Sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1f));
                        if (q.w < 0f)
                            negativeW = 1f;
                    }
                }
                return Numbers(worstSphere, worstInside, worstCircle, worstRotation, negativeW);
            }
            }
            return "unknown case " + name;
        }

        static float Length(Vector3 v) { return (float)System.Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

        public static string RandomState(int seed)
        {
            return Run(() => { Random.InitState(seed); return StateWords(); });
        }

        // One Range draw from the given state.
        public static string RangeFrom(uint x, uint y, uint z, uint w, float min, float max)
        {
            return Run(() => { SetStateWords(x, y, z, w); return Numbers(Random.Range(min, max)); });
        }

        static string K(Keyframe k) { return Numbers(k.time, k.value, k.inTangent, k.outTangent); }

        static string Keys(Keyframe[] keys)
        {
            if (keys == null)
                return "null";
            var parts = new List<string>();
            foreach (Keyframe k in keys)
                parts.Add(K(k));
            return keys.Length + (keys.Length > 0 ? " " + string.Join(" ", parts.ToArray()) : "");
        }

        static AnimationCurve Ramp()
        {
            return new AnimationCurve(new Keyframe(0f, 0f, 1f, 1f), new Keyframe(1f, 1f, 1f, 1f));
        }

        static void CleanUp(object target)
        {
            target.GetType().GetMethod("Cleanup", kPrivate).Invoke(target, null);
        }

        public static string Curve(string name)
        {
            return Run(() => CurveCase(name));
        }

        static string CurveCase(string name)
        {
            switch (name)
            {
            case "evaluate and keys":
            {
                AnimationCurve ramp = Ramp();
                return Numbers(ramp.Evaluate(0.25f), ramp.Evaluate(-1f), ramp.Evaluate(5f), ramp.length) + " " +
                       Keys(ramp.keys) + " " + K(ramp[1]) + " " + Keys(new AnimationCurve().keys);
            }
            case "add key at a used time":
            {
                AnimationCurve ramp = Ramp();
                int added = ramp.AddKey(1f, 7f);
                int whole = ramp.AddKey(new Keyframe(0f, 3f));
                return Numbers(added, whole) + " " + Keys(ramp.keys);
            }
            case "add and move keys":
            {
                AnimationCurve curve = new AnimationCurve();
                int first = curve.AddKey(0f, 0f), last = curve.AddKey(2f, 2f), middle = curve.AddKey(1f, 5f);
                int whole = curve.AddKey(new Keyframe(3f, 1f, 0.5f, 0.5f));
                int moved = curve.MoveKey(0, new Keyframe(2.5f, 4f));
                return Numbers(first, last, middle, whole, moved) + " " + Keys(curve.keys);
            }
            case "remove and smooth":
            {
                AnimationCurve curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 2f), new Keyframe(2f, 0f),
                                                          new Keyframe(3f, 3f));
                curve.SmoothTangents(1, 0f);
                string smoothed = K(curve[1]);
                curve.RemoveKey(0);
                curve.keys = new[] { new Keyframe(4f, 1f), new Keyframe(float.NaN, 2f) };
                return smoothed + " " + Keys(curve.keys);
            }
            case "wrap modes":
            {
                AnimationCurve ramp = Ramp();
                string before = Numbers((int)ramp.preWrapMode, (int)ramp.postWrapMode);
                ramp.preWrapMode = WrapMode.PingPong;
                ramp.postWrapMode = WrapMode.Loop;
                return before + " " + Numbers((int)ramp.preWrapMode, (int)ramp.postWrapMode, ramp.Evaluate(1.25f),
                                              ramp.Evaluate(-0.25f));
            }
            case "remove -1": { AnimationCurve c = Ramp(); c.RemoveKey(-1); return "none"; }
            case "remove 2": { AnimationCurve c = Ramp(); c.RemoveKey(2); return "none"; }
            case "remove -1 after cleanup": { AnimationCurve c = Ramp(); CleanUp(c); c.RemoveKey(-1); return "none"; }
            case "remove 0 after cleanup": { AnimationCurve c = Ramp(); CleanUp(c); c.RemoveKey(0); return "none"; }
            case "move 2": { AnimationCurve c = Ramp(); c.MoveKey(2, new Keyframe()); return "none"; }
            case "get -1": { AnimationCurve c = Ramp(); return K(c[-1]); }
            case "get 2": { AnimationCurve c = Ramp(); return K(c[2]); }
            case "smooth 5": { AnimationCurve c = Ramp(); c.SmoothTangents(5, 0f); return "none"; }
            case "evaluate after cleanup": { AnimationCurve c = Ramp(); CleanUp(c); CleanUp(c); return Numbers(c.Evaluate(0f)); }
            case "bad floats":
            {
                AnimationCurve curve = Ramp();
                float[] times = { float.NaN, float.PositiveInfinity, float.NegativeInfinity };
                var values = new List<float>();
                foreach (WrapMode mode in new[] { WrapMode.Clamp, WrapMode.Loop, WrapMode.PingPong })
                {
                    curve.preWrapMode = mode;
                    curve.postWrapMode = mode;
                    foreach (float t in times)
                        values.Add(curve.Evaluate(t));
                }
                curve.AddKey(float.NaN, 1f);
                curve.AddKey(new Keyframe(float.PositiveInfinity, float.NaN));
                curve.MoveKey(0, new Keyframe(float.NaN, float.NaN));
                curve.SmoothTangents(0, float.NaN);
                curve.Evaluate(0.5f);
                curve.keys = new[] { new Keyframe(float.NaN, 1f), new Keyframe(0f, float.PositiveInfinity) };
                values.Add(curve.length);
                values.Add(curve.Evaluate(float.NaN));
                return Numbers(values.ToArray());
            }
            }
            return "unknown case " + name;
        }

        static string ColorKeys(GradientColorKey[] keys)
        {
            var parts = new List<string>();
            foreach (GradientColorKey k in keys)
                parts.Add(C(k.color) + " " + Numbers(k.time));
            return keys.Length + " " + string.Join(" ", parts.ToArray());
        }

        static string AlphaKeys(GradientAlphaKey[] keys)
        {
            var parts = new List<string>();
            foreach (GradientAlphaKey k in keys)
                parts.Add(Numbers(k.alpha, k.time));
            return keys.Length + " " + string.Join(" ", parts.ToArray());
        }

        static Gradient RedToBlue()
        {
            var g = new Gradient();
            g.SetKeys(new[] { new GradientColorKey(new Color(1f, 0f, 0f, 0.5f), 0f),
                              new GradientColorKey(new Color(0f, 0f, 1f, 0.5f), 1f) },
                      new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0f, 1f) });
            return g;
        }

        public static string GradientCase(string name)
        {
            return Run(() => GradientValues(name));
        }

        static string GradientValues(string name)
        {
            switch (name)
            {
            case "default":
            {
                var g = new Gradient();
                return ColorKeys(g.colorKeys) + " " + AlphaKeys(g.alphaKeys) + " " + Numbers((int)g.mode);
            }
            case "keys report alpha 1":
                return ColorKeys(RedToBlue().colorKeys) + " " + AlphaKeys(RedToBlue().alphaKeys);
            case "evaluate clamps time":
            {
                Gradient g = RedToBlue();
                return C(g.Evaluate(0.5f)) + " " + B(g.Evaluate(-0.5f).Equals(g.Evaluate(0f))) + " " +
                       B(g.Evaluate(1.5f).Equals(g.Evaluate(1f)));
            }
            case "fixed mode":
            {
                Gradient g = RedToBlue();
                g.mode = GradientMode.Fixed;
                return Numbers((int)g.mode) + " " + C(g.Evaluate(0.5f));
            }
            case "nine colour keys":
            {
                Gradient g = RedToBlue();
                g.colorKeys = new GradientColorKey[9];
                return ColorKeys(g.colorKeys);
            }
            case "nine alpha keys":
            {
                Gradient g = RedToBlue();
                g.alphaKeys = new GradientAlphaKey[9];
                return AlphaKeys(g.alphaKeys);
            }
            case "null colour keys":
            {
                Gradient g = RedToBlue();
                g.colorKeys = null;
                return ColorKeys(g.colorKeys);
            }
            case "null alpha keys in SetKeys":
            {
                Gradient g = RedToBlue();
                g.SetKeys(new[] { new GradientColorKey(new Color(0f, 1f, 0f, 1f), 0.5f) }, null);
                return ColorKeys(g.colorKeys);
            }
            case "times outside clamp":
            {
                var g = new Gradient();
                g.colorKeys = new[] { new GradientColorKey(new Color(0f, 1f, 0f, 1f), -0.5f),
                                      new GradientColorKey(new Color(1f, 0f, 0f, 1f), 1.5f),
                                      new GradientColorKey(new Color(0f, 0f, 1f, 1f), float.NaN) };
                g.alphaKeys = new[] { new GradientAlphaKey(0.25f, 2f) };
                g.Evaluate(float.NaN);
                g.Evaluate(float.PositiveInfinity);
                return ColorKeys(g.colorKeys) + " " + AlphaKeys(g.alphaKeys);
            }
            case "after cleanup":
            {
                Gradient g = RedToBlue();
                CleanUp(g);
                CleanUp(g);
                return C(g.Evaluate(0f));
            }
            }
            return "unknown case " + name;
        }

        public static string LayerToName(int layer) { return Run(() => "[" + LayerMask.LayerToName(layer) + "]"); }
        public static string NameToLayer(string name) { return Run(() => Numbers(LayerMask.NameToLayer(name))); }

        public static string ParseColor(string text)
        {
            return Run(() =>
            {
                Color color;
                bool valid = ColorUtility.TryParseHtmlString(text, out color);
                return Numbers(B(valid)) + " " + C(color);
            });
        }
    }
}
