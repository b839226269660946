// Script classes whose message methods the script cache sorts into its
// slots: coroutines, parameters, hiding, statics, message signatures and the
// kinds a class may be.
using System.Collections;

namespace CacheFixture
{
    public class CoroutineStart : OrvexEngine.MonoBehaviour
    {
        IEnumerator Start() { yield return null; }
    }

    public class PlainStart : OrvexEngine.MonoBehaviour
    {
        void Start() {}
        void Awake() {}
    }

    public class BadUpdates : OrvexEngine.MonoBehaviour
    {
        void Update(int frame) {}
        IEnumerator LateUpdate() { yield return null; }
    }

    public class BaseMover : OrvexEngine.MonoBehaviour
    {
        protected void Update() {}
        void FixedUpdate() {}
    }

    public class DerivedMover : BaseMover
    {
        new void Update() {}
        static void LateUpdate() {}
    }

    public class Messages : OrvexEngine.MonoBehaviour
    {
        void OnLevelWasLoaded(int level) {}
        void OnJointBreak(object force) {}
        void OnBecameVisible(int extra) {}
        void OnTransformParentChanged() {}
        void OnConnectedToServer(int a, int b) {}
    }

    public class ThreeParameterView : OrvexEngine.MonoBehaviour
    {
        void OnSerializeNetworkView(object a, object b, object c) {}
    }

    [OrvexEngine.DefaultExecutionOrder(-10)]
    public class Early : OrvexEngine.MonoBehaviour {}

    public class Data : OrvexEngine.ScriptableObject
    {
        void OnEnable() {}
    }

    public class Plain
    {
        void Update() {}
    }

    public abstract class Abstract : OrvexEngine.MonoBehaviour {}

    public interface IScript {}

    public class Generic<T> : OrvexEngine.MonoBehaviour {}
}

namespace CacheFixture
{
    // Internal calls the binding helpers serve; each wrapper answers what the
    // call gave or the name of the exception it raised.
    public static class BindingProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern static int NativeInstanceId(OrvexEngine.Object target);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern static string Echo(string text);

        static string IdOf(OrvexEngine.Object target)
        {
            try { return NativeInstanceId(target).ToString(); }
            catch (System.NullReferenceException) { return "NullReferenceException"; }
        }

        static string EchoTwice(string text)
        {
            return Echo(text) + "|" + Echo(text);
        }
    }
}
