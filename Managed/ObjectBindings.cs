// The internal calls of the object classes: the engine implements each of
// these natively (names "OrvexEngine.<Class>::<method>").
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetOffsetOfInstanceIDInCPlusPlusObject();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindSceneObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnsureRunningOnMainThread();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string ToString(Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingle(Object data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingleWithParent(Object data, Transform parent, bool worldPositionStays);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingleWithParent(Object data, Transform parent,
                                                                                ref Vector3 pos, ref Quaternion rot);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool DoesObjectWithInstanceIDExist(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Where the native object keeps its instance id, asked once.
        static int s_InstanceIDOffset = -1;

        // The native object's instance id; 0 once it is gone (or for an
        // object that never had one).
        public unsafe int GetInstanceID()
        {
            if (!HasNativeObject())
                return 0;
            if (s_InstanceIDOffset < 0)
                s_InstanceIDOffset = GetOffsetOfInstanceIDInCPlusPlusObject();
            return *(int*)((byte*)m_CachedPtr.ToPointer() + s_InstanceIDOffset);
        }

        // An object whose native object is gone (destroyed, or never made, as
        // for a behaviour made with new) compares equal to null and is false
        // as a condition; live objects compare by identity.
        public static bool operator ==(Object x, Object y) { return SameObject(x, y); }
        public static bool operator !=(Object x, Object y) { return !SameObject(x, y); }
        public static implicit operator bool(Object exists) { return !SameObject(exists, null); }

        static bool SameObject(Object x, Object y)
        {
            bool xNull = (object)x == null, yNull = (object)y == null;
            if (xNull && yNull)
                return true;
            if (yNull)
                return !x.HasNativeObject();
            if (xNull)
                return !y.HasNativeObject();
            return ReferenceEquals(x, y);
        }

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            if (other != null && (object)otherObject == null)
                return false;
            return SameObject(this, otherObject);
        }
        public override int GetHashCode() { return base.GetHashCode(); }

        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }
        public override string ToString() { return ToString(this); }
        public static Object Instantiate(Object original) { return Internal_CloneSingle(original); }
        public static Object Instantiate(Object original, Transform parent, bool worldPositionStays)
        {
            return Internal_CloneSingleWithParent(original, parent, worldPositionStays);
        }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            // Only a missing parent goes without one: a destroyed one raises.
            if ((object)parent == null)
                return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
            return INTERNAL_CALL_Internal_InstantiateSingleWithParent(original, parent, ref position, ref rotation);
        }
        public static Object Instantiate(Object original, Transform parent) { return Instantiate(original, parent, false); }
        public static T Instantiate<T>(T original) where T : Object { return (T)Internal_CloneSingle(original); }
        public static T Instantiate<T>(T original, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, parent, false);
        }
        public static T Instantiate<T>(T original, Transform parent, bool worldPositionStays) where T : Object
        {
            return (T)Instantiate((Object)original, parent, worldPositionStays);
        }
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation);
        }
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation, Transform parent)
            where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation, parent);
        }

        // The first loaded scene object of the type, or null.
        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found != null && found.Length > 0 ? found[0] : null;
        }
        public static T FindObjectOfType<T>() where T : Object { return (T)FindObjectOfType(typeof(T)); }
        public static T[] FindObjectsOfType<T>() where T : Object { return Typed<T>(FindObjectsOfType(typeof(T))); }

        // The engine's object array as an array of the element type.
        internal static T[] Typed<T>(Array found)
        {
            if (found == null)
                return new T[0];
            T[] typed = found as T[];
            if (typed != null)
                return typed;
            typed = new T[found.Length];
            Array.Copy(found, typed, found.Length);
            return typed;
        }
    }

    // The shapes CreatePrimitive makes, by the engine's numbers.
    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
        Quad = 5,
    }

    public partial class GameObject
    {
        public GameObject() { Internal_CreateGameObject(this, null); }
        public GameObject(string name) { Internal_CreateGameObject(this, name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateGameObject(GameObject self, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreatePrimitive(int type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_scene(out SceneManagement.Scene value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern unsafe void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInChildren(Type type, bool includeInactive);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInParent(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                           bool includeInactive, bool reverse, object resultList);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component GetComponentByName(string type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component AddComponentInternal(string className);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component Internal_AddComponentWithType(Type componentType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, int options);

        public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int layer { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool activeSelf { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool activeInHierarchy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public SceneManagement.Scene scene
        {
            get
            {
                SceneManagement.Scene value;
                INTERNAL_get_scene(out value);
                return value;
            }
        }

        public static GameObject FindWithTag(string tag) { return FindGameObjectWithTag(tag); }
        // With the renderer, collider and mesh the shape needs.
        public static GameObject CreatePrimitive(PrimitiveType type) { return CreatePrimitive((int)type); }
        public Component GetComponent(string type) { return GetComponentByName(type); }
        public Component AddComponent(string className) { return AddComponentInternal(className); }
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return (T)(object)AddComponent(typeof(T)); }
        public GameObject gameObject { get { return this; } }

        public unsafe T GetComponent<T>()
        {
            CastHelper<T> helper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&helper.onePointerFurtherThanT));
            return helper.t;
        }
        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        public T GetComponentInChildren<T>() { return (T)(object)GetComponentInChildren(typeof(T), false); }
        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return (T)(object)GetComponentInChildren(typeof(T), includeInactive);
        }
        public T GetComponentInParent<T>() { return (T)(object)GetComponentInParent(typeof(T)); }
        public T[] GetComponents<T>() { return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null); }
        public void GetComponents(Type type, List<Component> results)
        {
            GetComponentsInternal(type, false, false, true, false, results);
        }
        public Component[] GetComponentsInChildren(Type type) { return GetComponentsInChildren(type, false); }
        public T[] GetComponentsInChildren<T>() { return GetComponentsInChildren<T>(false); }
        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false, null);
        }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(typeof(T), true, true, includeInactive, false, results);
        }
        public void GetComponentsInChildren<T>(List<T> results) { GetComponentsInChildren<T>(false, results); }
        public Component[] GetComponentsInParent(Type type) { return GetComponentsInParent(type, false); }
        public T[] GetComponentsInParent<T>() { return GetComponentsInParent<T>(false); }
        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true, null);
        }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            GetComponentsInternal(typeof(T), true, true, includeInactive, true, results);
        }
        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true, false, null);
        }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null);
        }
        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, true, null);
        }
        public void GetComponents<T>(List<T> results)
        {
            GetComponentsInternal(typeof(T), true, false, true, false, results);
        }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, 0); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, 0); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, 0); }
        public void SendMessage(string methodName) { SendMessage(methodName, null, 0); }
        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, 0); }
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, 0); }
    }

    // The fast component lookup writes the component into the word right
    // before the address it is given: the field t of this helper on the
    // caller's stack frame.
    struct CastHelper<T>
    {
        public T t;
        public IntPtr onePointerFurtherThanT;
    }

    public partial class Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentsForListInternal(Type searchType, object resultList);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, int options);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, int options);

        public extern Transform transform { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern GameObject gameObject { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void GetComponents<T>(List<T> results) { GetComponentsForListInternal(typeof(T), results); }
        public void GetComponents(Type type, List<Component> results) { GetComponentsForListInternal(type, results); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, 0); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, 0); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, 0); }
        public void SendMessage(string methodName) { SendMessage(methodName, null, 0); }
        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, 0); }
        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, 0); }

        // The searches of the component's game object.
        public string tag { get { return gameObject.tag; } set { gameObject.tag = value; } }
        public Component GetComponent(Type type) { return gameObject.GetComponent(type); }

        public unsafe T GetComponent<T>()
        {
            CastHelper<T> helper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&helper.onePointerFurtherThanT));
            return helper.t;
        }
        public Component GetComponentInChildren(Type type) { return gameObject.GetComponentInChildren(type, false); }
        public Component GetComponentInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentInChildren(type, includeInactive);
        }
        public T GetComponentInChildren<T>() { return gameObject.GetComponentInChildren<T>(false); }
        public T GetComponentInChildren<T>(bool includeInactive) { return gameObject.GetComponentInChildren<T>(includeInactive); }
        public Component GetComponentInParent(Type type) { return gameObject.GetComponentInParent(type); }
        public T GetComponentInParent<T>() { return gameObject.GetComponentInParent<T>(); }
        public Component[] GetComponents(Type type) { return gameObject.GetComponents(type); }
        public T[] GetComponents<T>() { return gameObject.GetComponents<T>(); }
        public Component[] GetComponentsInChildren(Type type) { return gameObject.GetComponentsInChildren(type, false); }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInChildren(type, includeInactive);
        }
        public T[] GetComponentsInChildren<T>() { return gameObject.GetComponentsInChildren<T>(false); }
        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInChildren<T>(includeInactive);
        }
        public void GetComponentsInChildren<T>(List<T> results) { gameObject.GetComponentsInChildren<T>(false, results); }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInChildren<T>(includeInactive, results);
        }
        public Component[] GetComponentsInParent(Type type) { return gameObject.GetComponentsInParent(type, false); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInParent(type, includeInactive);
        }
        public T[] GetComponentsInParent<T>() { return gameObject.GetComponentsInParent<T>(false); }
        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInParent<T>(includeInactive);
        }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInParent<T>(includeInactive, results);
        }
    }

    public partial class Behaviour
    {
        public extern bool isActiveAndEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Whether the behaviour gets its updates; a disabled one keeps its
        // state and receives OnDisable.
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public partial class MonoBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInvoking(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool Internal_IsInvokingAll();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutine_Auto_Internal(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutine_Auto(Coroutine routine);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        public extern bool useGUILayout
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Debug.Log for scripts.
        public static void print(object message) { Debug.Log(message); }

        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto_Internal(routine); }
        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }
        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }
        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }
    }
}
