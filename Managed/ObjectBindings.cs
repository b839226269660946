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
            if (parent == null)
                return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
            return INTERNAL_CALL_Internal_InstantiateSingleWithParent(original, parent, ref position, ref rotation);
        }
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
        public Component GetComponent(string type) { return GetComponentByName(type); }
        public Component AddComponent(string className) { return AddComponentInternal(className); }
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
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
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, 0); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, 0); }
        public void BroadcastMessage(string methodName, object parameter) { BroadcastMessage(methodName, parameter, 0); }
    }

    public partial class Behaviour
    {
        public extern bool isActiveAndEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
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

        public void CancelInvoke() { Internal_CancelInvokeAll(); }
        public bool IsInvoking() { return Internal_IsInvokingAll(); }
        public Coroutine StartCoroutine(IEnumerator routine) { return StartCoroutine_Auto_Internal(routine); }
        public Coroutine StartCoroutine(string methodName) { return StartCoroutine(methodName, null); }
        public void StopCoroutine(IEnumerator routine) { StopCoroutineViaEnumerator_Auto(routine); }
        public void StopCoroutine(Coroutine routine) { StopCoroutine_Auto(routine); }
    }
}
