// Calls the Transform and RectTransform bindings from a script and answers
// what happened, as text: vectors rounded to four places, exceptions as
// "Type: message".
using System;
using System.Globalization;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    // Notes each change of its game object's children order.
    public class ChildrenWatcher : MonoBehaviour
    {
        void OnTransformChildrenChanged() { Journal.Add("children"); }
    }

    // Detaches its parent's children when it is disabled.
    public class Detacher : MonoBehaviour
    {
        void OnDisable() { transform.parent.DetachChildren(); }
    }

    public static class TransformProbe
    {
        static string Outcome(Func<string> action)
        {
            try
            {
                return action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        static string F(float value)
        {
            double rounded = Math.Round(value, 4);
            if (rounded == 0)
                rounded = 0;
            return rounded.ToString("0.####", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v) { return "(" + F(v.x) + "," + F(v.y) + "," + F(v.z) + ")"; }
        static string V(Vector2 v) { return "(" + F(v.x) + "," + F(v.y) + ")"; }

        // The rotation as the directions of its axes: forward, up.
        static string Axes(Transform t) { return V(t.forward) + " " + V(t.up); }

        static string Children(Transform parent)
        {
            string names = "";
            for (int i = 0; i < parent.childCount; ++i)
                names += (i == 0 ? "" : ",") + parent.GetChild(i).name;
            return names;
        }

        public static string GetChildAt(Transform parent, int index)
        {
            return Outcome(() => parent.GetChild(index).name);
        }

        // op: "last", "first" or a sibling index; answers the order after.
        public static string Reorder(Transform child, string op)
        {
            Transform parent = child.parent;
            if (op == "last")
                child.SetAsLastSibling();
            else if (op == "first")
                child.SetAsFirstSibling();
            else
                child.SetSiblingIndex(int.Parse(op));
            return Children(parent) + " @" + child.GetSiblingIndex();
        }

        public static string Hierarchy(Transform top)
        {
            Transform found = top.Find("B/C");
            string text = (found != null ? found.name : "null") + " " + (top.Find("C") == null ? "null" : "found") +
                          " root=" + found.root.name + " count=" + top.hierarchyCount + " childOf=" +
                          found.IsChildOf(top) + "," + top.IsChildOf(found);
            top.DetachChildren();
            return text + " detached=" + top.childCount + " parent=" + (found.parent != null ? found.parent.name : "null");
        }

        // x, y, z of the target; the axes after LookAt.
        public static string LookAt(Transform t, float x, float y, float z)
        {
            return Outcome(() => { t.LookAt(new Vector3(x, y, z)); return Axes(t); });
        }

        public static string LookAtTransform(Transform t, Transform target)
        {
            t.LookAt(target);
            return Axes(t);
        }

        public static string Reparent(Transform child, Transform parent, bool viaSetter)
        {
            if (viaSetter)
                child.parent = parent;
            else
                child.SetParent(parent, false);
            return "local " + V(child.localPosition) + " " + V(child.localEulerAngles) + " " + V(child.localScale) +
                   " world " + V(child.position) + " " + V(child.lossyScale);
        }

        public static void SetPose(Transform t, float px, float py, float pz, float ex, float ey, float ez, float scale)
        {
            t.localPosition = new Vector3(px, py, pz);
            t.localEulerAngles = new Vector3(ex, ey, ez);
            t.localScale = new Vector3(scale, scale, scale);
        }

        public static string SetCapacity(Transform t, int capacity)
        {
            t.hierarchyCapacity = capacity;
            return t.hierarchyCapacity.ToString();
        }

        public static string IsChildOfNull(Transform t)
        {
            return Outcome(() => t.IsChildOf(null).ToString());
        }

        // Every kind of call on a destroyed Transform.
        public static string OnDestroyed(Transform t)
        {
            Func<string>[] calls = {
                () => V(t.position),
                () => { t.localRotation = new Quaternion(0, 0, 0, 1); return "set"; },
                () => t.childCount.ToString(),
                () => t.GetChild(0).name,
                () => V(t.TransformPoint(1, 2, 3)),
                () => { t.LookAt(new Vector3(1, 0, 0)); return "looked"; },
                () => { t.Rotate(0, 30, 0); return "rotated"; },
                () => { t.SetParent(null, false); return "set parent"; },
            };
            string text = "";
            foreach (Func<string> call in calls)
                text += Outcome(call) + ";";
            return text;
        }

        // The conversions of a Transform at (1,2,3), turned 90 degrees about
        // y and scaled 2, applied to (1,0,0); then back.
        public static string Conversions(Transform t)
        {
            Vector3 point = t.TransformPoint(1, 0, 0);
            Vector3 vector = t.TransformVector(1, 0, 0);
            Vector3 direction = t.TransformDirection(1, 0, 0);
            Matrix4x4 toWorld = t.localToWorldMatrix;
            Matrix4x4 toLocal = t.worldToLocalMatrix;
            Vector3 local = new Vector3(toLocal.m00 * point.x + toLocal.m01 * point.y + toLocal.m02 * point.z + toLocal.m03,
                                        toLocal.m10 * point.x + toLocal.m11 * point.y + toLocal.m12 * point.z + toLocal.m13,
                                        toLocal.m20 * point.x + toLocal.m21 * point.y + toLocal.m22 * point.z + toLocal.m23);
            return V(point) + V(vector) + V(direction) + " back " + V(t.InverseTransformPoint(point)) +
                   V(t.InverseTransformVector(vector)) + V(t.InverseTransformDirection(direction)) + " matrices " +
                   V(new Vector3(toWorld.m03, toWorld.m13, toWorld.m23)) + V(local);
        }

        // The same rotation reached by Rotate and by Euler angles set on a
        // pair of Transforms: `a` starts turned by (sx,sy,sz), gets Rotate
        // (x,y,z); `outer`/`inner` hold the expected product (outer applied
        // last), set here. Answers both as axes.
        public static string RotateEuler(Transform a, Transform outer, Transform inner, bool world, float sx, float sy,
                                         float sz, float x, float y, float z)
        {
            a.localEulerAngles = new Vector3(sx, sy, sz);
            a.Rotate(x, y, z, world ? Space.World : Space.Self);
            inner.SetParent(outer, false);
            outer.localEulerAngles = world ? new Vector3(x, y, z) : new Vector3(sx, sy, sz);
            inner.localEulerAngles = world ? new Vector3(sx, sy, sz) : new Vector3(x, y, z);
            return Axes(a) + " | " + Axes(inner);
        }

        // Turned 90 degrees about y first, then 90 about (1,0,0) in the
        // given space; answers the axes.
        public static string RotateAxis(Transform t, bool world)
        {
            t.localEulerAngles = new Vector3(0, 90, 0);
            t.Rotate(new Vector3(1, 0, 0), 90, world ? Space.World : Space.Self);
            return Axes(t);
        }

        public static string RotateAroundPoint(Transform t)
        {
            t.position = new Vector3(0, 0, 0);
            t.rotation = new Quaternion(0, 0, 0, 1);
            t.RotateAround(new Vector3(1, 0, 0), new Vector3(0, 1, 0), 90);
            return V(t.position) + " " + Axes(t);
        }

        // The radian axis calls: a quarter turn about y each.
        public static string RotateRadians(Transform t, bool local)
        {
            t.rotation = new Quaternion(0, 0, 0, 1);
            if (local)
                t.RotateAroundLocal(new Vector3(0, 1, 0), (float)(Math.PI / 2));
            else
                t.RotateAround(new Vector3(0, 1, 0), (float)(Math.PI / 2));
            return V(t.forward) + V(t.right) + V(t.up);
        }

        public static string PoseCalls(Transform t)
        {
            t.SetPositionAndRotation(new Vector3(4, 5, 6), new Quaternion(0, 0.7071068f, 0, 0.7071068f));
            Quaternion r = t.rotation;
            Quaternion local = t.localRotation;
            t.hasChanged = false;
            bool cleared = t.hasChanged;
            t.position = new Vector3(4, 5, 7);
            return V(t.position) + " " + F(r.y) + "," + F(r.w) + " " + F(local.y) + "," + F(local.w) + " " +
                   V(t.localEulerAngles) + " " + cleared + "," +
                   t.hasChanged;
        }

        // Sets each layout value to itself, then to itself one unit in the
        // last place higher, then to a far value; answers what is stored
        // after each step.
        public static string LayoutSetters(RectTransform r)
        {
            string text = "";
            string[] names = { "anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot" };
            foreach (string name in names)
            {
                Vector2 start = Get(r, name);
                Set(r, name, start);
                bool same = Get(r, name).Equals(start);
                Set(r, name, new Vector2(NextUp(start.x), start.y));
                bool nudged = Get(r, name).Equals(start);
                Set(r, name, new Vector2(start.x + 0.25f, start.y));
                text += name + ":" + same + "," + nudged + "," + V(Get(r, name)) + ";";
            }
            Rect rect = r.rect;
            return text + " rect " + F(rect.width) + "x" + F(rect.height);
        }

        static float NextUp(float value)
        {
            int bits = BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
            return BitConverter.ToSingle(BitConverter.GetBytes(value >= 0 ? bits + 1 : bits - 1), 0);
        }

        static Vector2 Get(RectTransform r, string name)
        {
            switch (name)
            {
                case "anchorMin": return r.anchorMin;
                case "anchorMax": return r.anchorMax;
                case "anchoredPosition": return r.anchoredPosition;
                case "sizeDelta": return r.sizeDelta;
                default: return r.pivot;
            }
        }

        static void Set(RectTransform r, string name, Vector2 value)
        {
            switch (name)
            {
                case "anchorMin": r.anchorMin = value; break;
                case "anchorMax": r.anchorMax = value; break;
                case "anchoredPosition": r.anchoredPosition = value; break;
                case "sizeDelta": r.sizeDelta = value; break;
                default: r.pivot = value; break;
            }
        }

        public static string Driven(RectTransform r, GameObject driver)
        {
            r.drivenByObject = driver;
            r.drivenProperties = 7;
            return (r.drivenByObject == null ? "null" : "driven") + "," + r.drivenProperties + "," +
                   DrivenRectTransformTracker.CanRecordModifications();
        }
    }
}
