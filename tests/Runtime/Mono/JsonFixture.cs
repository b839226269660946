// Script classes for the JSON suite and a driver that makes the scripts'
// calls, giving back the text or the exception as "Type: message".
using System;
using System.Collections.Generic;
using OrvexEngine;

namespace JsonFixture
{
    [Serializable]
    public class Plain
    {
        public static int constructed;
        public int a = 5;

        public Plain()
        {
            ++constructed;
        }
    }

    [Serializable]
    public class Fields
    {
        public static int ignored = 9;
        public int a = 5;
        public bool b = true;
        public float f = 0.1f;
        public string s = "x\t";
        public char c = 'A';
        public long l = 1;
        public double d = 0.1;
        public byte by = 2;
        public uint u = 7;
        public int[] ints = { 1, 2 };
        public string[] strs = { "p", null };
        public bool[] flags = { true, false };
        public GameObject go;

        public override string ToString()
        {
            // Floating numbers as thousandths: their text needs the culture tables.
            string text = a + "," + b + "," + (int)(f * 1000) + "," + (s == null ? "<null>" : s) + "," + (int)c + ","
                + l + "," + (long)(d * 1000) + "," + by + "," + u + ",[";
            foreach (int i in ints) text += i + " ";
            text += "],[";
            foreach (string t in strs) text += (t == null ? "<null>" : t) + " ";
            text += "],[";
            foreach (bool g in flags) text += g + " ";
            return text + "]," + (go == null ? "no object" : "object");
        }
    }

    // The fields of the compact form's reference text.
    [Serializable]
    public class Simple
    {
        public int a = 5;
        public Vector3 v = new Vector3(1, 2, 3);
        public bool b = true;
    }

    [Serializable]
    public class Leaf
    {
        public int n = 1;
    }

    [Serializable]
    public struct Point
    {
        public int x;
        public float y;
    }

    public enum Mode { First, Second = 4 }

    // One field of each managed kind the JSON commands move.
    [Serializable]
    public class Managed
    {
        public char c = 'A';
        public bool flag;
        public Vector3[] points = { new Vector3(1, 2, 3) };
        public List<int> numbers;
        public List<int> filled = new List<int> { 3, 4 };
        public Gradient gradient;
        public AnimationCurve curve = new AnimationCurve();
        public RectOffset offset;
        public GameObject target;
        public Leaf leaf;
        public Leaf[] leaves;
        public Point point;
        public List<Point> pointList;
        public Mode mode = Mode.Second;
        public string[] words;
        public Gradient[] gradients;
        public List<RectOffset> offsets;
        public GameObject[] targets;
        public GUIStyle style;
    }

    // Counts its callbacks; the nested child counts its own.
    [Serializable]
    public class Callbacks : ISerializationCallbackReceiver
    {
        public static int before;
        public static int after;
        public int value = 1;
        public CallbackChild child = new CallbackChild();

        public void OnBeforeSerialize() { ++before; }
        public void OnAfterDeserialize() { ++after; }
    }

    [Serializable]
    public class CallbackChild : ISerializationCallbackReceiver
    {
        public static int before;
        public static int after;
        public int value = 2;

        public void OnBeforeSerialize() { ++before; }
        public void OnAfterDeserialize() { ++after; }
    }

    // A composition cycle: each null link is filled while converting.
    [Serializable]
    public class ChainA
    {
        public int depth;
        public ChainB b;
    }

    [Serializable]
    public class ChainB
    {
        public ChainA a;
    }

    public class Script : MonoBehaviour
    {
        public int a = 3;
    }

    public class Data : ScriptableObject
    {
        public int a = 4;
    }

    public abstract class Shape
    {
        public int a;
    }

    public static class Driver
    {
        static string Describe(Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }

        public static string Compact()
        {
            return JsonUtility.ToJson(new Plain());
        }

        public static string Pretty()
        {
            return JsonUtility.ToJson(new Plain(), true);
        }

        public static string OfNull()
        {
            return JsonUtility.ToJson(null) == "" ? "empty" : "text";
        }

        public static string OfScript()
        {
            return JsonUtility.ToJson(new Script());
        }

        public static string FromText(string json)
        {
            try
            {
                Plain p = JsonUtility.FromJson<Plain>(json);
                return p == null ? "null" : "a=" + p.a;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Overwrite(string json)
        {
            try
            {
                Plain p = new Plain();
                p.a = 1;
                JsonUtility.FromJsonOverwrite(json, p);
                return "a=" + p.a;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string FieldsCompact()
        {
            return JsonUtility.ToJson(new Fields());
        }

        public static string FieldsFromText(string json)
        {
            try
            {
                return JsonUtility.FromJson<Fields>(json).ToString();
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // A script's data object (made without its native side) writes; new
        // objects of behaviours and abstract classes are refused.
        public static string ScriptTypes()
        {
            string result = "";
            object data = System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Data));
            try { result += JsonUtility.ToJson(data) + "|"; } catch (Exception e) { result += Describe(e) + "|"; }
            try { JsonUtility.FromJson("{}", typeof(Script)); } catch (Exception e) { result += Describe(e) + "|"; }
            try { JsonUtility.FromJson("{}", typeof(Shape)); } catch (Exception e) { result += Describe(e) + "|"; }
            // Without text nothing is read, whatever the type.
            result += (JsonUtility.FromJson("", null) == null) + "|" + (JsonUtility.FromJson(null, typeof(Shape)) == null);
            return result;
        }

        public static string EngineTypes()
        {
            string result = "";
            try { JsonUtility.ToJson(new GameObject()); } catch (Exception e) { result += Describe(e) + "|"; }
            try { JsonUtility.FromJson("{}", typeof(GameObject)); } catch (Exception e) { result += Describe(e) + "|"; }
            try { JsonUtility.FromJsonOverwrite("{}", new GameObject()); } catch (Exception e) { result += Describe(e); }
            return result;
        }
    }
}
