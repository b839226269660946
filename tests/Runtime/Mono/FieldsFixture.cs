// Script classes for the field-serialization suites: field selection, exact
// layouts, nesting, arrays and lists, callbacks, the depth limit and
// references.
using System;
using System.Collections.Generic;
using OrvexEngine;

namespace FieldsFixture
{
    public enum ByteEnum : byte { A = 1, B = 2 }
    public enum IntEnum { X = 7 }
    public enum LongEnum : long { Big = 1 }

    [Serializable]
    public class SelfNested
    {
        public int value;
        public SelfNested next;
    }

    public class Selection : MonoBehaviour
    {
        public int publicInt;
        int privateInt;
        [SerializeField] int markedPrivate;
        protected int protectedInt;
        internal int internalInt;
        public static int staticInt;
        public readonly int readOnlyInt;
        public const int constInt = 3;
        [NonSerialized] public int notSerialized;
        public Action callback;
        public Dictionary<int, int> dictionary;
        public int[][] jagged;
        public List<List<int>> nestedList;
        public List<int> list;
        public int[] array;
        public Selection self;
        public SelfNested selfNested;
        public LongEnum longEnum;
        public IntEnum intEnum;
        public IntPtr pointer;
        public object anything;

        public int Touch() { return privateInt + markedPrivate + readOnlyInt; }
    }

    [SerializePrivateVariables]
    public class PrivateAll : MonoBehaviour
    {
        int hidden;
        [NonSerialized] int skipped;
        public int Touch() { return hidden + skipped; }
    }

    public class Golden : MonoBehaviour
    {
        public bool first = true;
        public bool second = false;
        public ByteEnum small = ByteEnum.B;
        public string text = "abc";
        public short[] shorts = { 1, 2, 3 };
        public Color32 tint = new Color32(1, 2, 3, 4);
        public int number = 0x01020304;
        public char letter = 'A';
        public Vector3 position = new Vector3(1, 2, 3);
        public string missing;
    }

    // Every kind of field, for the checked-in bytes and type tree.
    [Serializable]
    public struct Pair
    {
        public int x;
        public float y;
    }

    [Serializable]
    public class Inner
    {
        public int a = 5;
        public string s = "in";
    }

    public class EveryField : MonoBehaviour
    {
        public bool flag = true;
        public byte u8 = 200;
        public sbyte s8 = -3;
        public short s16 = -300;
        public ushort u16 = 60000;
        public char letter = 'Z';
        public int s32 = -70000;
        public uint u32 = 4000000000;
        public long s64 = -5000000000;
        public ulong u64 = 10000000000;
        public float single = 1.5f;
        public double dbl = 2.25;
        public string text = "every";
        public ByteEnum byteEnum = ByteEnum.A;
        public IntEnum intEnum = IntEnum.X;
        public Vector2 v2 = new Vector2(1, 2);
        public Vector3 v3 = new Vector3(3, 4, 5);
        public Vector4 v4 = new Vector4(6, 7, 8, 9);
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public Color color = new Color(0.5f, 0.25f, 1, 1);
        public Color32 color32 = new Color32(10, 20, 30, 40);
        public Rect rect = new Rect(1, 2, 3, 4);
        public Bounds bounds = new Bounds(new Vector3(1, 1, 1), new Vector3(2, 4, 6));
        public Matrix4x4 matrix;
        public LayerMask mask;
        public PropertyName property;
        public Pair pair;
        public Inner inner = new Inner();
        public OrvexEngine.Object target;
        public int[] ints = { 1, 2 };
        public bool[] flags = { true, false, true };
        public string[] names = { "a", "bc" };
        public Vector3[] points = { new Vector3(1, 2, 3) };
        public Color32[] tints = { new Color32(1, 2, 3, 4) };
        public List<float> floats = new List<float> { 0.5f };
        public Pair[] pairs = { new Pair() };
        public List<Inner> inners = new List<Inner> { new Inner() };
        public GameObject[] objects = new GameObject[0];
    }

    // Base fields first; callbacks resolved on the derived class.
    public class BaseBehaviour : MonoBehaviour
    {
        public int baseValue = 1;
    }

    public class Derived : BaseBehaviour, ISerializationCallbackReceiver
    {
        public int derivedValue = 2;
        public static int before;
        public static int after;
        public void OnBeforeSerialize() { before++; }
        public void OnAfterDeserialize() { after++; }
    }

    [Serializable]
    public struct CallbackStruct : ISerializationCallbackReceiver
    {
        public int value;
        public static int after;
        public void OnBeforeSerialize() {}
        public void OnAfterDeserialize() { after++; value = 99; }
    }

    public class Holder : MonoBehaviour
    {
        public Inner inner;
        public Pair pair;
        public CallbackStruct callbackStruct;
        public Pair[] pairs;
        public List<Inner> inners;
        public List<int> numbers;
        public int[] ints;
        public string[] names;
        public OrvexEngine.Object target;
        public OrvexEngine.Object[] targets;
        public int plain;
    }

    // Holder's arrays as a later version sees them: a field added before
    // them and inside the struct elements.
    [Serializable]
    public struct PairWide
    {
        public int x;
        public int z;
        public float y;
    }

    public class HolderWide : MonoBehaviour
    {
        public int addedFirst = 4;
        public PairWide[] pairs;
        public List<Inner> inners;
        public int plain;
    }

    // The two sides of a matching read after a field was added and removed.
    public class VersionOne : MonoBehaviour
    {
        public int removed = 1;
        public int kept = 2;
    }

    public class VersionTwo : MonoBehaviour
    {
        public int kept;
        public int added = 9;
        public int[] addedInts;
        public string[] addedNames;
        public OrvexEngine.Object[] addedTargets;
    }

    // Nine levels of nested classes below the behaviour.
    [Serializable] public class Chain1 { public Chain2 next; public int v1; }
    [Serializable] public class Chain2 { public Chain3 next; public int v2; }
    [Serializable] public class Chain3 { public Chain4 next; public int v3; }
    [Serializable] public class Chain4 { public Chain5 next; public int v4; }
    [Serializable] public class Chain5 { public Chain6 next; public int v5; }
    [Serializable] public class Chain6 { public Chain7 next; public int v6; }
    [Serializable] public class Chain7 { public Chain8 next; public int v7; }
    [Serializable] public class Chain8 { public Chain9 next; public int v8; }
    [Serializable] public class Chain9 { public int v9; }

    public class Deep : MonoBehaviour
    {
        public Chain1 chain;
    }

    // Classes that nest each other without end.
    [Serializable] public class Ping { public Pong pong; public int p; }
    [Serializable] public class Pong { public Ping ping; }

    public class Cycle : MonoBehaviour
    {
        public Ping ping;
    }

    // What a copied behaviour carries.
    public class Linked : MonoBehaviour
    {
        public GameObject inside;
        public GameObject outside;
        public int count = 3;
        public string label = "linked";
    }

    // Engine structures held by wrappers.
    public class Structures : MonoBehaviour
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public RectOffset[] offsets;
    }

    public class OffsetHolder : MonoBehaviour
    {
        public RectOffset offset;
    }

    public class StyleHolder : MonoBehaviour
    {
        public GUIStyle style;
        public GUIStyle[] styles;
    }
}
