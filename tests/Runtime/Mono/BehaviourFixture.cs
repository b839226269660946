// Scripts for the behaviour suites: every step they take goes into one
// journal the native tests drain after each pass.
using System;
using System.Collections;
using System.Collections.Generic;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public static class Journal
    {
        static List<string> entries = new List<string>();

        public static void Add(string entry) { entries.Add(entry); }

        public static string Drain()
        {
            string text = string.Join(",", entries.ToArray());
            entries.Clear();
            return text;
        }
    }

    public interface IMarked {}

    // Coroutines of every yield kind.
    public class Stepper : MonoBehaviour, IMarked
    {
        static bool always = true;
        public Coroutine shortOne;
        public IEnumerator parent;

        IEnumerator YieldNull() { Journal.Add("a"); yield return null; Journal.Add("b"); }
        IEnumerator EndOfFrame() { Journal.Add("a"); yield return new WaitForEndOfFrame(); Journal.Add("b"); }
        IEnumerator FixedStep() { Journal.Add("a"); yield return new WaitForFixedUpdate(); Journal.Add("b"); }
        IEnumerator Seconds() { Journal.Add("a"); yield return new WaitForSeconds(2.0f); Journal.Add("b"); }
        IEnumerator OtherValue() { Journal.Add("a"); yield return 5; Journal.Add("b"); }
        IEnumerator Twice() { Journal.Add("a"); yield return null; Journal.Add("b"); yield return null; Journal.Add("c"); }
        IEnumerator Finished() { Journal.Add("a"); yield break; }
        IEnumerator NestedFinished() { Journal.Add("a"); yield return Empty(); Journal.Add("b"); }
        IEnumerator Empty() { Journal.Add("e"); yield break; }
        IEnumerator NestedThrows() { Journal.Add("a"); yield return Throws(); Journal.Add("b"); }
        IEnumerator Throws()
        {
            Journal.Add("t");
            if (always)
                throw new InvalidOperationException("nested");
            yield break;
        }
        IEnumerator Nested() { Journal.Add("a"); yield return Child(); Journal.Add("b"); }
        IEnumerator Child() { Journal.Add("c1"); yield return null; Journal.Add("c2"); }
        IEnumerator StopsItself() { Journal.Add("a"); StopCoroutine("StopsItself"); yield return null; Journal.Add("b"); }
        IEnumerator NaNSeconds() { yield return new WaitForSeconds(float.NaN); }

        IEnumerator Short() { Journal.Add("s1"); yield return null; Journal.Add("s2"); }
        IEnumerator AwaitShort() { Journal.Add("w1"); yield return shortOne; Journal.Add("w2"); }
        public void StartShort() { shortOne = StartCoroutine(Short()); }
        public void StartAwaitShort() { StartCoroutine(AwaitShort()); }

        public void StartParent() { parent = Nested(); StartCoroutine(parent); }
        public void StopParent() { StopCoroutine(parent); }

        IEnumerator AwaitOperation(AsyncOperation operation) { Journal.Add("a"); yield return operation; Journal.Add("b"); }
    }

    // Methods called by name with one argument.
    public class Receiver : MonoBehaviour
    {
        // Hundredths, so no number formatting of the runtime's native library is needed.
        void TakesFloat(float value) { Journal.Add("float:" + (int)(value * 100)); }
        void TakesInt(int value) { Journal.Add("int:" + value); }
        void TakesDouble(double value) { Journal.Add("double:" + (int)(value * 100)); }
        void TakesLong(long value) { Journal.Add("long:" + value); }
        void TakesString(string value) { Journal.Add("string:" + value); }
        void TakesObject(object value) { Journal.Add("object:" + value); }
        void TakesStepper(Stepper value) { Journal.Add("stepper"); }
        void TakesTwo(int a, int b) { Journal.Add("two"); }
        void TakesNone() { Journal.Add("none"); }
        IEnumerator Routine() { Journal.Add("r1"); yield return null; Journal.Add("r2"); }
        void OnProbeMessage(int value) { Journal.Add("probe:" + value); }
        void OnProbeModuleMessage(int value) { Journal.Add("module:" + value); }
        void Tick() { Journal.Add("tick"); }
        void Tock() { Journal.Add("tock"); }
        void Ping() { Journal.Add("ping:" + gameObject.name); }
        void DestroySelf() { Journal.Add("destroy:" + gameObject.name); DestroyImmediate(gameObject); }

        public string TryInvokeRepeating(float rate)
        {
            try
            {
                InvokeRepeating("Tick", 1.0f, rate);
                return "ok";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }
    }

    // Start and Update in their order.
    public class Starter : MonoBehaviour
    {
        void Start() { Journal.Add("start"); }
        void Update() { Journal.Add("update"); }
    }

    public class StartOnly : MonoBehaviour
    {
        void Start() { Journal.Add("start-only"); }
    }

    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start() { Journal.Add("s1"); yield return null; Journal.Add("s2"); }
    }

    // Needs a Receiver beside it, once per game object, early in the order.
    [RequireComponent(typeof(Receiver))]
    [DisallowMultipleComponent]
    [DefaultExecutionOrder(-5)]
    public class Needy : MonoBehaviour {}

    public class NeedierStill : Needy {}

    // Calls the object bindings and answers what happened.
    public static class BindingProbe
    {
        static string Outcome(Action action)
        {
            try
            {
                action();
                return "ok";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        public static string SetTag(GameObject target, string tag) { return Outcome(() => target.tag = tag); }
        public static string CompareTag(GameObject target, string tag)
        {
            bool same = false;
            string outcome = Outcome(() => same = target.CompareTag(tag));
            return outcome == "ok" ? same.ToString() : outcome;
        }
        public static string GetTag(GameObject target)
        {
            string tag = null;
            string outcome = Outcome(() => tag = target.tag);
            return outcome == "ok" ? tag : outcome;
        }
        public static string TransformOf(Component component)
        {
            Transform transform = null;
            string outcome = Outcome(() => transform = component.transform);
            return outcome == "ok" ? (transform == null ? "null" : "transform") : outcome;
        }
        public static string StartOnNew()
        {
            Stepper stepper = (Stepper)Activator.CreateInstance(typeof(Stepper), true);
            return Outcome(() => stepper.StartCoroutine(Empty()));
        }
        static IEnumerator Empty() { yield break; }
        public static bool PrimitiveIsNull(int type) { return GameObject.CreatePrimitive(type) == null; }
        public static string EnsureMainThreadFromWorker()
        {
            string outcome = null;
            var thread = new System.Threading.Thread(() => outcome = Outcome(() => OrvexEngine.Object.EnsureRunningOnMainThread()));
            thread.Start();
            thread.Join();
            return outcome;
        }
        public static string EnsureMainThreadHere() { return Outcome(() => OrvexEngine.Object.EnsureRunningOnMainThread()); }
        public static int InstanceIDOffset() { return OrvexEngine.Object.GetOffsetOfInstanceIDInCPlusPlusObject(); }
        public static string Describe(OrvexEngine.Object target) { return target.ToString(); }
        public static string DestroyNull()
        {
            return Outcome(() => { OrvexEngine.Object.Destroy(null); OrvexEngine.Object.DestroyImmediate(null); });
        }
        public static int CountInChildren(GameObject target, bool includeInactive)
        {
            return target.GetComponentsInChildren(typeof(Stepper), includeInactive).Length;
        }
        public static bool FindsByInterface(GameObject target)
        {
            return target.GetComponent(typeof(IMarked)) is Stepper;
        }
        public static string FillList(GameObject target)
        {
            var list = new List<Stepper>(8);
            list.Add(null);
            list.Add(null);
            list.Add(null);
            target.GetComponents<Stepper>(list);
            return list.Count + "/" + list.Capacity + "/" + (list[0] != null);
        }
    }
}
