// A tour of the engine assembly as a first game script uses it, played on
// the sample's cube in batch mode. At Start it uses each member once and
// prints one line per group, "tour: <group> <values>" (floats round-trip,
// booleans as 1 or 0), which api_tour_check.py recomputes; the value types'
// texts go through Debug.Log; then it prints "Done" and quits.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;

namespace ApiTour
{
    // A second behaviour on the cube, switched off and on by the tour.
    public class Helper : MonoBehaviour
    {
    }

    public class Tour : MonoBehaviour
    {
        static string F(params float[] values)
        {
            var parts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                parts[i] = values[i].ToString("R", CultureInfo.InvariantCulture);
            return string.Join(" ", parts);
        }

        static string V(params Vector3[] vectors)
        {
            var parts = new List<string>();
            foreach (Vector3 v in vectors)
                parts.Add(F(v.x, v.y, v.z));
            return string.Join(" ", parts.ToArray());
        }

        static string Q(Quaternion q) { return F(q.x, q.y, q.z, q.w); }
        static string C(Color c) { return F(c.r, c.g, c.b, c.a); }
        static string V2(Vector2 v) { return F(v.x, v.y); }
        static string V4(Vector4 v) { return F(v.x, v.y, v.z, v.w); }
        static string B(params bool[] flags)
        {
            var parts = new string[flags.Length];
            for (int i = 0; i < flags.Length; ++i)
                parts[i] = flags[i] ? "1" : "0";
            return string.Join(" ", parts);
        }

        static string M(Matrix4x4 m)
        {
            var parts = new List<string>();
            for (int row = 0; row < 4; ++row)
                parts.Add(V4(m.GetRow(row)));
            return string.Join(" ", parts.ToArray());
        }

        static void Print(string group, string values) { Console.WriteLine("tour: " + group + " " + values); }

        void Start()
        {
            Bindings();
            Components();
            Vectors();
            Rotations();
            Shapes();
            Colours();
            Scalars();
            Texts();
            Edges();
            MoreVectors();
            MoreRotations();
            MoreShapes();
            MoreColours();
            MoreScalars();
            MoreObjects();
            Console.WriteLine("Done");
            Application.Quit();
        }

        // The calls bound last: sensors, motion vectors, streaming by name,
        // the cursor from a texture.
        void Bindings()
        {
            Print("sensors", B(SystemInfo.supportsAccelerometer, SystemInfo.supportsGyroscope,
                               SystemInfo.supportsLocationService, SystemInfo.supportsVibration,
                               SystemInfo.supportsMotionVectors));
            Print("stream", F(Application.GetStreamProgressForLevel("no such scene"), Application.GetStreamProgressForLevel(0)));
            Cursor.SetCursor(new Texture2D(4, 4), new Vector2(1f, 2f), CursorMode.ForceSoftware);
            Cursor.SetCursor(null, Vector2.zero, CursorMode.Auto);
            var screen = new RenderBuffer[] { Display.main.colorBuffer, Display.main.depthBuffer };
            Print("buffers", F(screen.Length));
            Print("gizmos", C(Gizmos.color) + " " + M(Gizmos.matrix));
            Application.ExternalCall("page.tell", "say \"hi\"", 1.5f, true, null);

            // The legacy networking with no peer: settings as stored, no
            // players, the unassigned view id; a ping destroyed at once.
            Network.sendRate = -2.5f;
            Network.minimumAllocatableViewIDs = 150;
            NetworkViewID none = NetworkViewID.unassigned;
            var ping = new Ping("127.0.0.1");
            ping.DestroyPing();
            Print("network", F(Network.sendRate, Network.minimumAllocatableViewIDs, (int)Network.peerType,
                               Network.connections.Length, int.Parse(Network.player.ToString())) + " " +
                             B(Network.isServer, Network.isClient, none.Same(none), none == new NetworkViewID(),
                               ping.isDone, Network.isMessageQueueRunning));
            Debug.Log(none.ToString());

            // The settings a script sets and reads back (ports cut to 16
            // bits), a view on an object of its own; then as they were.
            Network.logLevel = NetworkLogLevel.Informational;
            Network.useNat = true;
            Network.useProxy = true;
            Network.maxConnections = 8;
            Network.proxyPort = 70000;
            Network.natFacilitatorIP = "127.0.0.1";
            Network.natFacilitatorPort = 50010;
            Network.incomingPassword = "pw";
            Network.proxyPassword = "abc";
            Network.SetLevelPrefix(2);
            Network.SetSendingEnabled(0, true);
            var holder = new GameObject("Networked");
            var view = holder.AddComponent<NetworkView>();
            view.group = 3;
            view.stateSynchronization = NetworkStateSynchronization.Off;
            view.observed = holder.transform;
            Print("network settings", F((int)Network.logLevel, Network.maxConnections, Network.proxyPort,
                                        Network.natFacilitatorPort, Network.incomingPassword.Length,
                                        Network.proxyPassword.Length) + " " +
                                      B(Network.useNat, Network.useProxy, Network.time >= 0,
                                        view.observed == holder.transform, view.viewID == none));
            Debug.Log(Network.natFacilitatorIP);
            Network.logLevel = NetworkLogLevel.Off;
            Network.useNat = false;
            Network.useProxy = false;
            Network.incomingPassword = "";
            Network.proxyPassword = "";
            Network.SetLevelPrefix(0);
            DestroyImmediate(holder);

            // The master server's and the tester's settings read back; no
            // host list was asked for.
            MasterServer.ipAddress = "127.0.0.1";
            MasterServer.port = 23467;
            MasterServer.updateRate = 5;
            MasterServer.dedicatedServer = true;
            Network.connectionTesterIP = "127.0.0.1";
            Network.connectionTesterPort = 70001;
            Print("master server", F(MasterServer.port, MasterServer.updateRate, Network.connectionTesterPort,
                                     MasterServer.PollHostList().Length) + " " + B(MasterServer.dedicatedServer));
            Debug.Log(MasterServer.ipAddress + " " + Network.connectionTesterIP);
            MasterServer.ClearHostList();
            MasterServer.dedicatedServer = false;
            MasterServer.updateRate = 10;
        }

        void Components()
        {
            var child = new GameObject("Child");
            child.transform.SetParent(transform, false);
            Helper helper = gameObject.AddComponent<Helper>();
            Print("lookups", B(GetComponent<Renderer>() != null, GetComponent<MeshFilter>() != null,
                               gameObject.GetComponent<Transform>() == transform,
                               GetComponentInChildren<MeshRenderer>() != null,
                               child.GetComponentInParent<Tour>() == this, child.transform.GetComponent<Tour>() == null,
                               GetComponent<Helper>() == helper));
            var behaviours = new List<MonoBehaviour>();
            GetComponents<MonoBehaviour>(behaviours);
            Print("counts", F(GetComponents<Component>().Length, gameObject.GetComponents<MonoBehaviour>().Length,
                              GetComponentsInChildren<Transform>().Length,
                              child.GetComponentsInParent<Transform>().Length, behaviours.Count,
                              FindObjectsOfType<Light>().Length));
            Camera found = FindObjectOfType<Camera>();
            Console.WriteLine("tour: camera " + (found != null ? found.name : "none"));

            helper.enabled = false;
            bool off = helper.enabled || helper.isActiveAndEnabled;
            helper.enabled = true;
            Print("enabled", B(enabled, off, helper.enabled, helper.isActiveAndEnabled));
            print("tour: printed");

            GameObject primitive = GameObject.CreatePrimitive(PrimitiveType.Capsule);
            GameObject copy = Instantiate<GameObject>(primitive);
            Console.WriteLine("tour: primitive " + primitive.name + " " + B(primitive.GetComponent<MeshFilter>() != null,
                                                                          copy.GetComponent<Renderer>() != null));
            // A destroyed object is null to scripts; its wrapper stays.
            bool hadID = copy.GetInstanceID() != 0;
            DestroyImmediate(copy);
            Print("destroyed", B(hadID, copy == null, !copy, copy.GetInstanceID() == 0, (object)copy != null,
                                 primitive != null, primitive ? true : false, copy.Equals(null)));
            // The cube stands turned 30 degrees about y: its own x axis.
            child.transform.Translate(1f, 0f, 0f);
            int children = 0;
            foreach (Transform each in transform)
                children += each == child.transform ? 1 : 100;
            Print("translate", V(child.transform.position) + " " + F(children));
            Debug.DrawLine(Vector3.zero, Vector3.one, Color.red);
            Debug.DrawRay(Vector3.zero, Vector3.up);
        }

        void Vectors()
        {
            var a = new Vector3(1f, 2f, 3f);
            var b = new Vector3(-4f, 0.5f, 2f);
            Print("vector3 ops", V(a + b, a - b, a * 2.5f, a / 4f, -a, Vector3.Scale(a, b)));
            Print("vector3 products", F(Vector3.Dot(a, b), Vector3.Distance(a, b), a.magnitude, a.sqrMagnitude,
                                         Vector3.Angle(a, b)) + " " +
                                          V(Vector3.Cross(a, b), a.normalized, Vector3.Project(a, b),
                                            Vector3.ProjectOnPlane(a, b), Vector3.Reflect(a, b.normalized),
                                            Vector3.Min(a, b), Vector3.Max(a, b)));
            Print("vector3 interpolation", V(Vector3.Lerp(a, b, 0.25f), Vector3.Lerp(a, b, 1.5f),
                                              Vector3.LerpUnclamped(a, b, 1.5f), Vector3.MoveTowards(a, b, 1f),
                                              Vector3.MoveTowards(a, b, 100f), Vector3.ClampMagnitude(a, 2f)));
            Print("vector3 constants", V(Vector3.zero, Vector3.one, Vector3.up, Vector3.down, Vector3.left,
                                          Vector3.right, Vector3.forward, Vector3.back));
            Print("vector3 equality", B(a == new Vector3(1f, 2f, 3.000001f), a != new Vector3(1f, 2f, 3.001f)));

            var c = new Vector2(3f, -1f);
            var d = new Vector2(0.5f, 2f);
            Print("vector2", V2(c + d) + " " + F(Vector2.Dot(c, d), Vector2.Distance(c, d), Vector2.Angle(c, d),
                                                   Vector2.SignedAngle(c, d)) + " " +
                                 V2(Vector2.Lerp(c, d, 0.4f)) + " " + V2(Vector2.MoveTowards(c, d, 0.5f)) + " " +
                                 V2(c.normalized) + " " + V2(Vector2.Perpendicular(c)));

            var e = new Vector4(1f, -2f, 3f, 0.5f);
            var f = new Vector4(0f, 1f, -1f, 2f);
            Print("vector4", F(Vector4.Dot(e, f), e.magnitude, Vector4.Distance(e, f)) + " " +
                                 V4(Vector4.Lerp(e, f, 0.3f)) + " " + V4(e.normalized) + " " + V4(Vector4.Project(e, f)));
        }

        void Rotations()
        {
            Quaternion euler = Quaternion.Euler(30f, 45f, 60f);
            Quaternion axis = Quaternion.AngleAxis(40f, new Vector3(0f, 0.6f, 0.8f));
            var from = new Vector3(1f, 2f, 3f);
            var to = new Vector3(-4f, 0.5f, 2f);
            Print("quaternion made", Q(euler) + " " + Q(axis) + " " + Q(Quaternion.FromToRotation(from, to)) + " " +
                                         Q(Quaternion.LookRotation(new Vector3(1f, 0.5f, 2f), Vector3.up)));
            Print("quaternion ops", Q(Quaternion.Inverse(euler)) + " " + Q(euler * axis) + " " + V(euler * from) + " " +
                                        F(Quaternion.Dot(euler, axis), Quaternion.Angle(euler, axis)) + " " +
                                        Q(Quaternion.Slerp(euler, axis, 0.3f)) + " " +
                                        Q(Quaternion.RotateTowards(euler, axis, 10f)));
            Print("quaternion compare", B(euler == Quaternion.Euler(30f, 45f, 60f), euler != axis,
                                          transform.rotation != Quaternion.identity,
                                          Quaternion.identity == new Quaternion(0f, 0f, 0f, 1f)));

            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), euler, new Vector3(2f, 1f, 0.5f));
            Print("matrix trs", M(trs));
            Print("matrix ops", V(trs.MultiplyPoint3x4(Vector3.one), trs.MultiplyVector(Vector3.up),
                                  trs.MultiplyPoint(new Vector3(-1f, 0.5f, 2f))) + " " + F(trs.determinant) + " " +
                                    M(trs.inverse) + " " + M(trs * Matrix4x4.Translate(Vector3.one)));
        }

        void Shapes()
        {
            var box = new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f));
            bool inside = box.Contains(new Vector3(0.5f, 0.5f, 0.5f));
            bool outside = box.Contains(new Vector3(2f, 0f, 0f));
            box.Encapsulate(new Vector3(3f, -1f, 0f));
            var other = new Bounds(new Vector3(-2f, 0f, 0f), Vector3.one);
            bool touching = box.Intersects(other);
            box.Encapsulate(other);
            Print("bounds", B(inside, outside, touching) + " " + V(box.min, box.max, box.center, box.extents));

            var rect = new Rect(1f, 2f, 3f, 4f);
            Print("rect", B(rect.Contains(new Vector2(1f, 2f)), rect.Contains(new Vector2(4f, 2f)),
                            rect.Overlaps(new Rect(3f, 5f, 2f, 2f)), rect.Overlaps(new Rect(4f, 2f, 1f, 1f))) + " " +
                              V2(rect.center) + " " + F(rect.xMax, rect.yMax));

            var margins = new RectOffset(1, 2, 3, 4);
            Rect grown = margins.Add(rect);
            Rect shrunk = margins.Remove(rect);
            Print("rectoffset", F(margins.horizontal, margins.vertical, grown.x, grown.y, grown.width, grown.height,
                                  shrunk.x, shrunk.y, shrunk.width, shrunk.height));

            var ray = new Ray(new Vector3(0f, 1f, -5f), new Vector3(0f, 0.6f, 0.8f));
            var plane = new Plane(new Vector3(0f, 0f, -1f), new Vector3(0f, 0f, 3f));
            float enter;
            bool hit = plane.Raycast(ray, out enter);
            Print("ray plane", B(hit) + " " + F(enter, plane.GetDistanceToPoint(Vector3.zero)) + " " +
                                   V(ray.GetPoint(2.5f)));
        }

        void Colours()
        {
            var some = new Color(0.2f, 0.4f, 0.6f);
            Color32 bytes = new Color(1f, 0.5f, 0.25f, 1f);
            float h, s, v;
            Color.RGBToHSV(some, out h, out s, out v);
            Print("colour", C(Color.red) + " " + C(Color.black) + " " + C(Color.white) + " " +
                                C(Color.Lerp(Color.red, Color.blue, 0.25f)) + " " + C(some * 0.5f + Color.green) + " " +
                                F(some.grayscale, bytes.r, bytes.g, bytes.b, bytes.a, h, s, v) + " " +
                                C(Color.HSVToRGB(0.6f, 0.5f, 0.8f)));
        }

        void Scalars()
        {
            Print("mathf", F(Mathf.Lerp(2f, 10f, 0.25f), Mathf.InverseLerp(2f, 10f, 4f), Mathf.SmoothStep(0f, 1f, 0.3f),
                             Mathf.Repeat(7.5f, 3f), Mathf.PingPong(4f, 3f), Mathf.DeltaAngle(350f, 10f),
                             Mathf.MoveTowards(1f, 5f, 1.5f), Mathf.Clamp01(1.5f), Mathf.LerpAngle(350f, 10f, 0.5f),
                             Mathf.Sqrt(2f), Mathf.Atan2(1f, -1f), Mathf.Pow(2f, 0.5f)));
        }

        static bool Throws(Action action)
        {
            try
            {
                action();
                return false;
            }
            catch (IndexOutOfRangeException)
            {
                return true;
            }
        }

        // The cases at the edges: vectors too short to have a direction, the
        // other sign of a rotation, inverted rectangles, a ray along its
        // plane, wrapped scalars, clamped bytes, bad indices and a culture
        // with a decimal comma.
        void Edges()
        {
            var a = new Vector3(1f, 2f, 3f);
            Quaternion q = Quaternion.Euler(30f, 45f, 60f);
            var inverted = new Rect(5f, 5f, -2f, -2f);
            float enter;
            bool parallel = new Plane(Vector3.up, 0f).Raycast(new Ray(Vector3.one, Vector3.right), out enter);
            Color32 clamped = new Color(1.5f, -0.2f, 0.5f, 0.999f);
            Print("edges", V(Vector3.Normalize(new Vector3(1e-6f, 0f, 0f)), Vector3.MoveTowards(a, a, 1f)) + " " +
                               F(Vector3.Angle(Vector3.zero, a), enter, Mathf.Repeat(-1f, 3f), Mathf.InverseLerp(3f, 3f, 5f),
                                 Mathf.PingPong(-1f, 2f), clamped.r, clamped.g, clamped.b, clamped.a) + " " +
                               B(q == new Quaternion(-q.x, -q.y, -q.z, -q.w), inverted.Contains(new Vector2(4f, 4f)),
                                 inverted.Contains(new Vector3(4f, 4f, 0f), true), parallel,
                                 Throws(() => { float x = a[3]; }), Throws(() => { float x = Matrix4x4.identity[16]; }),
                                 Throws(() => { Color c = Color.red; c[4] = 0f; }),
                                 Matrix4x4.identity == Matrix4x4.Scale(new Vector3(1f, 1f, 1.000001f)),
                                 Matrix4x4.identity != Matrix4x4.Scale(new Vector3(1f, 1f, 1.001f))));
            System.Threading.Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            Debug.Log(new Vector3(1.5f, 2f, 3f));
            System.Threading.Thread.CurrentThread.CurrentCulture = CultureInfo.InvariantCulture;
        }

        // The remaining vector members, each once.
        void MoreVectors()
        {
            var v = new Vector2(3f, 4f);
            v[1] = 5f;
            Vector2 w = Vector2.zero;
            w.Set(1f, -2f);
            Vector2 unitV = v;
            unitV.Normalize();
            Vector2 scaled = v;
            scaled.Scale(w);
            Vector3 lifted = Vector2.up;
            Vector2 dropped = new Vector3(7f, 8f, 9f);
            Print("vector2 more", V2(Vector2.one) + " " + V2(Vector2.up) + " " + V2(Vector2.down) + " " +
                                      V2(Vector2.left) + " " + V2(Vector2.right) + " " + V2(v) + " " + V2(w) + " " +
                                      F(v.sqrMagnitude, v.magnitude, Vector2.SqrMagnitude(w), v[0]) + " " + V2(unitV) +
                                      " " + V2(Vector2.Scale(v, w)) + " " + V2(scaled) + " " + V2(Vector2.Min(v, w)) +
                                      " " + V2(Vector2.Max(v, w)) + " " + V2(Vector2.Reflect(v, Vector2.up)) + " " +
                                      V2(Vector2.LerpUnclamped(v, w, -0.5f)) + " " + V2(Vector2.ClampMagnitude(v, 1f)) +
                                      " " + V2(v - w) + " " + V2(-v) + " " + V2(v * w) + " " + V2(v * 2f) + " " +
                                      V2(2f * v) + " " + V2(v / 2f) + " " + V(lifted) + " " + V2(dropped) + " " +
                                      B(v == new Vector2(3f, 5.000001f), v != w));

            var a = new Vector3(1f, 2f);
            a[2] = 3f;
            Vector3 b = Vector3.zero;
            b.Set(-1f, 0.5f, 4f);
            Vector3 unitA = a;
            unitA.Normalize();
            Vector3 scaledA = a;
            scaledA.Scale(b);
            Vector3 normal = new Vector3(1f, 1f, 0f), tangent = Vector3.up;
            Vector3.OrthoNormalize(ref normal, ref tangent);
            Print("vector3 more", V(a, b, unitA, scaledA, a * b) + " " +
                                      F(a[1], Vector3.Magnitude(a), Vector3.SqrMagnitude(b),
                                        Vector3.SignedAngle(Vector3.right, Vector3.forward, Vector3.up)) + " " +
                                      V(Vector3.Slerp(Vector3.right, Vector3.forward, 0.5f),
                                        Vector3.SlerpUnclamped(Vector3.right, Vector3.up, 1.5f),
                                        Vector3.RotateTowards(Vector3.right, Vector3.forward, Mathf.PI / 4f, 0f), normal,
                                        tangent));

            var e = new Vector4(1f, 2f, 3f);
            e[3] = 2f;
            Vector4 f = Vector4.zero;
            f.Set(0f, 1f, 0f, 1f);
            Vector4 unitE = e;
            unitE.Normalize();
            Vector4 scaledE = e;
            scaledE.Scale(f);
            Vector3 cut = e;
            Vector2 cut2 = e;
            Vector4 grown = new Vector3(1f, 2f, 3f);
            Vector4 grown2 = new Vector2(1f, 2f);
            Print("vector4 more", V4(Vector4.one) + " " + V4(e) + " " + V4(f) + " " +
                                      F(e.sqrMagnitude, Vector4.SqrMagnitude(f), e[2]) + " " + V4(unitE) + " " +
                                      V4(Vector4.Normalize(e)) + " " + V4(Vector4.Scale(e, f)) + " " + V4(scaledE) +
                                      " " + V4(Vector4.Min(e, f)) + " " + V4(Vector4.Max(e, f)) + " " +
                                      V4(Vector4.LerpUnclamped(e, f, -0.5f)) + " " + V4(Vector4.MoveTowards(e, f, 1f)) +
                                      " " + V4(e - f) + " " + V4(-e) + " " + V4(e * 2f) + " " + V4(2f * e) + " " +
                                      V4(e / 2f) + " " + V(cut) + " " + V2(cut2) + " " + V4(grown) + " " + V4(grown2) +
                                      " " + B(e == new Vector4(1f, 2f, 3f, 2.000001f), e != f));
        }

        void MoreRotations()
        {
            Quaternion q = Quaternion.Euler(30f, 45f, 60f);
            Quaternion other = Quaternion.AngleAxis(120f, new Vector3(0.6f, 0f, 0.8f));
            Quaternion r = Quaternion.identity;
            r.Set(0f, 0f, 0.6f, 0.8f);
            Quaternion toNormalize = new Quaternion(0f, 0f, 3f, 4f);
            Quaternion normalizedInPlace = toNormalize;
            normalizedInPlace.Normalize();
            Quaternion byEuler = Quaternion.identity;
            byEuler.eulerAngles = new Vector3(10f, 20f, 30f);
            float angle;
            Vector3 axis;
            Quaternion.AngleAxis(40f, new Vector3(0f, 0.6f, 0.8f)).ToAngleAxis(out angle, out axis);
            Quaternion looking = Quaternion.identity;
            looking.SetLookRotation(new Vector3(1f, 0.5f, 2f));
            Quaternion turning = Quaternion.identity;
            turning.SetFromToRotation(Vector3.up, new Vector3(1f, 1f, 0f));
            Print("quaternion more", Q(r) + " " + Q(Quaternion.Normalize(toNormalize)) + " " + Q(toNormalize.normalized) +
                                         " " + Q(normalizedInPlace) + " " + Q(byEuler) + " " +
                                         Q(Quaternion.AxisAngle(Vector3.forward, Mathf.PI / 2f)) + " " +
                                         Q(Quaternion.Lerp(q, other, 0.3f)) + " " +
                                         Q(Quaternion.LerpUnclamped(q, other, 1.2f)) + " " +
                                         Q(Quaternion.SlerpUnclamped(q, other, 1.2f)) + " " +
                                         Q(Quaternion.LookRotation(new Vector3(1f, 0.5f, 2f))) + " " + Q(looking) + " " +
                                         Q(turning) + " " + F(r[3], angle) + " " + V(axis, q.eulerAngles));

            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), q, new Vector3(2f, 1f, 0.5f));
            var columns = new Matrix4x4(new Vector4(1f, 2f, 3f, 4f), new Vector4(5f, 6f, 7f, 8f),
                                        new Vector4(9f, 10f, 11f, 12f), new Vector4(13f, 14f, 15f, 16f));
            Matrix4x4 edited = columns;
            edited.SetColumn(0, new Vector4(-1f, -2f, -3f, -4f));
            edited.SetRow(3, new Vector4(0f, 0f, 0f, 1f));
            edited[1, 2] = 42f;
            Matrix4x4 set = Matrix4x4.zero;
            set.SetTRS(new Vector3(1f, 2f, 3f), q, new Vector3(2f, 1f, 0.5f));
            Print("matrix more", M(Matrix4x4.zero) + " " + M(columns) + " " + V4(columns.GetColumn(2)) + " " +
                                     F(columns[1, 2], columns[7]) + " " + M(edited) + " " + M(trs.transpose) + " " +
                                     M(Matrix4x4.Scale(new Vector3(2f, 3f, 4f))) + " " + M(Matrix4x4.Rotate(q)) + " " +
                                     M(set) + " " + M(Matrix4x4.Ortho(-1f, 1f, -2f, 2f, 0.5f, 10f)) + " " +
                                     M(Matrix4x4.LookAt(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 3f), Vector3.up)) +
                                     " " + B(Matrix4x4.identity.isIdentity, Matrix4x4.zero.isIdentity, set == trs));
        }

        void MoreShapes()
        {
            var rect = new Rect(new Vector2(1f, 2f), new Vector2(3f, 4f));
            var copy = new Rect(rect);
            Rect minMax = Rect.MinMaxRect(1f, 2f, 5f, 8f);
            Rect moved = Rect.zero;
            moved.Set(1f, 1f, 4f, 2f);
            moved.center = Vector2.zero;
            Rect edged = rect;
            edged.xMin = 2f;
            edged.yMax = 10f;
            Rect corners = rect;
            corners.min = Vector2.zero;
            corners.max = new Vector2(2f, 2f);
            Rect placed = rect;
            placed.position = new Vector2(-1f, -1f);
            placed.size = new Vector2(0.5f, 0.5f);
            Print("rect more", F(copy.x, copy.y, copy.width, copy.height, minMax.width, minMax.height, moved.x, moved.y,
                                 edged.x, edged.width, edged.height, corners.x, corners.width, placed.xMin, placed.xMax) +
                                   " " + V2(rect.position) + " " + V2(rect.size) + " " + V2(rect.min) + " " +
                                   V2(rect.max) + " " + V2(Rect.NormalizedToPoint(rect, new Vector2(0.5f, 0.25f))) + " " +
                                   V2(Rect.PointToNormalized(rect, new Vector2(2.5f, 100f))) + " " +
                                   B(rect.Overlaps(new Rect(5f, 7f, -2f, -2f), true), rect.Overlaps(new Rect(5f, 7f, -2f, -2f)),
                                     rect.Contains(new Vector3(1.5f, 2.5f, 9f)), copy == rect, minMax != rect));

            var box = new Bounds(new Vector3(1f, 0f, 0f), new Vector3(2f, 2f, 2f));
            Vector3 size = box.size;
            float entry;
            bool ahead = box.IntersectRay(new Ray(new Vector3(-5f, 0f, 0f), Vector3.right), out entry);
            bool beside = box.IntersectRay(new Ray(new Vector3(-5f, 5f, 0f), Vector3.right));
            Bounds grown = box;
            grown.Expand(1f);
            Bounds stretched = box;
            stretched.Expand(new Vector3(2f, 0f, 0f));
            Bounds spanned = box;
            spanned.SetMinMax(new Vector3(-1f, -1f, -1f), new Vector3(3f, 1f, 5f));
            Bounds resized = box;
            resized.size = new Vector3(4f, 4f, 4f);
            resized.min = new Vector3(-2f, -2f, -2f);
            Print("bounds more", V(size, box.ClosestPoint(new Vector3(4f, 3f, 0f)), grown.size, stretched.size,
                                   spanned.center, spanned.extents, resized.center, resized.extents) + " " +
                                     F(box.SqrDistance(new Vector3(4f, 0f, 0f)), entry) + " " +
                                     B(ahead, beside, box == new Bounds(new Vector3(1f, 0f, 0f), new Vector3(2f, 2f, 2f)),
                                       box != grown));

            var plane = new Plane(Vector3.zero, Vector3.right, Vector3.up);
            Plane flipped = plane.flipped;
            Plane turned = plane;
            turned.Flip();
            Plane raised = plane;
            raised.SetNormalAndPosition(Vector3.up, new Vector3(0f, 2f, 0f));
            Plane spanned3 = plane;
            spanned3.Set3Points(Vector3.zero, Vector3.forward, Vector3.right);
            Print("plane more", V(plane.normal, flipped.normal, turned.normal, raised.normal, spanned3.normal,
                                  raised.ClosestPointOnPlane(new Vector3(5f, 7f, 1f))) + " " +
                                    F(plane.distance, raised.distance, spanned3.distance,
                                      raised.GetDistanceToPoint(new Vector3(0f, 3f, 0f))) + " " +
                                    B(raised.GetSide(new Vector3(0f, 3f, 0f)),
                                      raised.SameSide(new Vector3(0f, 3f, 0f), new Vector3(0f, 1f, 0f)),
                                      raised.SameSide(new Vector3(0f, 3f, 0f), new Vector3(1f, 4f, 0f))));
        }

        void MoreColours()
        {
            var c = new Color(0.1f, 0.2f, 0.3f);
            c[3] = 0.5f;
            Vector4 asVector = c;
            Color fromVector = new Vector4(0.4f, 0.3f, 0.2f, 0.1f);
            var dark = new Color32(10, 20, 30, 40);
            var light = new Color32(250, 240, 230, 220);
            Print("colour more", C(c) + " " + C(Color.green) + " " + C(Color.blue) + " " + C(Color.yellow) + " " +
                                     C(Color.cyan) + " " + C(Color.magenta) + " " + C(Color.gray) + " " + C(Color.grey) +
                                     " " + C(Color.clear) + " " + F(c[2], c.maxColorComponent) + " " +
                                     C(new Color(0.5f, 0.02f, 1f, 0.5f).linear) + " " +
                                     C(new Color(0.5f, 0.002f, 1f, 0.5f).gamma) + " " +
                                     C(Color.LerpUnclamped(Color.black, Color.white, 1.5f)) + " " + C(c - Color.clear) +
                                     " " + C(c / 2f) + " " + C(c * Color.gray) + " " + C(2f * c) + " " + V4(asVector) +
                                     " " + C(fromVector) + " " + C(Color.HSVToRGB(0.25f, 1f, 1.5f, false)) + " " +
                                     C(Color.HSVToRGB(0.25f, 1f, 1.5f)) + " " + C(Color32.Lerp(dark, light, 0.5f)) + " " +
                                     C(Color32.LerpUnclamped(dark, light, -0.1f)) + " " +
                                     B(c == new Color(0.1f, 0.2f, 0.3f, 0.500001f), c != Color.red));
            Debug.Log(light.ToString("X2"));
        }

        void MoreScalars()
        {
            Print("mathf more", F(Mathf.Sin(1f), Mathf.Cos(1f), Mathf.Tan(1f), Mathf.Asin(0.5f), Mathf.Acos(0.5f),
                                  Mathf.Atan(2f), Mathf.Abs(-3), Mathf.Abs(-2.5f), Mathf.Exp(1.5f), Mathf.Log(10f),
                                  Mathf.Log(8f, 2f), Mathf.Log10(1000f), Mathf.Min(3f, -1f, 2f), Mathf.Max(3f, -1f, 2f),
                                  Mathf.Min(3f, 4f), Mathf.Max(3f, 4f), Mathf.Min(3, 4), Mathf.Max(3, 4),
                                  Mathf.Ceil(-1.5f), Mathf.Floor(-1.5f), Mathf.Round(2.5f), Mathf.Round(3.5f),
                                  Mathf.CeilToInt(1.2f), Mathf.FloorToInt(-1.2f), Mathf.RoundToInt(-2.5f), Mathf.Sign(0f),
                                  Mathf.Sign(-3f), Mathf.Clamp(7, 1, 5), Mathf.Clamp(-7f, 1f, 5f),
                                  Mathf.MoveTowardsAngle(350f, 20f, 15f), Mathf.LerpUnclamped(0f, 10f, 1.5f),
                                  Mathf.Cos(Mathf.PI), Mathf.Deg2Rad * 180f, Mathf.Rad2Deg * Mathf.PI) + " " +
                                    B(Mathf.Approximately(1f, 1.0000001f), Mathf.Approximately(1f, 1.001f),
                                      Mathf.Infinity > float.MaxValue, Mathf.NegativeInfinity < -float.MaxValue,
                                      Mathf.Epsilon > 0f));
        }

        // Counts the messages that reach the tour.
        int m_Pings;
        void Ping() { ++m_Pings; }

        void MoreObjects()
        {
            Transform child = transform.GetChild(0);
            GameObject primitive = GameObject.CreatePrimitive(PrimitiveType.Cube);
            GameObject placed = Instantiate<GameObject>(primitive, new Vector3(1f, 2f, 3f), Quaternion.identity);
            GameObject held = Instantiate<GameObject>(primitive, transform);
            GameObject heldHere = Instantiate<GameObject>(primitive, transform, true);
            GameObject heldAt = Instantiate<GameObject>(primitive, Vector3.one, Quaternion.identity, transform);
            OrvexEngine.Object plain = Instantiate(primitive, transform);
            SendMessage("Ping");
            gameObject.BroadcastMessage("Ping");
            Print("messages", F(m_Pings));
            child.up = Vector3.right;
            Vector3 childUp = child.up;
            child.right = Vector3.up;
            Vector3 childRight = child.right;
            child.forward = Vector3.left;
            Vector3 childForward = child.forward;
            Debug.Assert(true, "tour: no assert");
            Print("objects more", B(tag == "Untagged", gameObject.gameObject == gameObject,
                                    GetComponent(typeof(MeshFilter)) != null, held.transform.parent == transform,
                                    heldHere.transform.parent == transform, heldAt.transform.parent == transform,
                                    plain is GameObject, FindObjectsOfType<Camera>().Length == 1,
                                    gameObject.GetComponentInChildren<Helper>(true) != null) + " " +
                                      F(GetComponentsInChildren(typeof(Transform)).Length,
                                        child.GetComponentsInParent<Transform>(true).Length,
                                        gameObject.GetComponentsInParent(typeof(Tour)).Length,
                                        GetComponents(typeof(Component)).Length) + " " +
                                      V(placed.transform.position, childUp, childRight, childForward));
        }

        // The texts, each on its own log line.
        void Texts()
        {
            transform.position = new Vector3(1.5f, -2.4f, 3f);
            Debug.Log(transform.position);
            Debug.Log(new Vector3(1f, 2f, 3f).ToString("F3"));
            Debug.Log(new Vector2(3f, -1f));
            Debug.Log(Quaternion.identity);
            Debug.Log(new Vector4(0.1f, 0.2f, 0.3f, 0.4f));
            Debug.Log(Color.red);
            Debug.Log((Color32)new Color(1f, 0.5f, 0.25f, 1f));
            Debug.Log(new Rect(1f, 2f, 3f, 4f));
            Debug.Log(new Bounds(Vector3.zero, new Vector3(2f, 2f, 2f)));
            Debug.Log(new Ray(Vector3.zero, Vector3.forward));
            Debug.Log(new Plane(Vector3.up, 2f));
        }
    }
}
