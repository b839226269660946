// Scripts of the lifecycle suites: each records its callbacks, as
// "<class>.<callback>", in the behaviour suites' journal
// (BehaviourFixture.cs), which the native tests drain.
using System;
using System.Collections;
using System.Collections.Generic;
using OrvexEngine;
using OrvexBehaviourFixture;

namespace OrvexLifecycleFixture
{
    // Every lifecycle callback, recorded.
    public class Full : MonoBehaviour
    {
        protected virtual string Tag { get { return "Full"; } }
        void Awake() { Journal.Add(Tag + ".Awake"); }
        void OnEnable() { Journal.Add(Tag + ".OnEnable"); }
        void Start() { Journal.Add(Tag + ".Start"); }
        void Update() { Journal.Add(Tag + ".Update"); }
        void OnDisable() { Journal.Add(Tag + ".OnDisable"); }
        void OnDestroy() { Journal.Add(Tag + ".OnDestroy"); }
    }

    // The same callbacks under an earlier execution order.
    [DefaultExecutionOrder(-5)]
    public class Early : Full
    {
        protected override string Tag { get { return "Early"; } }
    }

    // Awake destroys its own game object.
    public class SelfDestroying : MonoBehaviour
    {
        void Awake() { Journal.Add("SelfDestroying.Awake"); DestroyImmediate(gameObject); }
        void OnEnable() { Journal.Add("SelfDestroying.OnEnable"); }
        void Start() { Journal.Add("SelfDestroying.Start"); }
        void Update() { Journal.Add("SelfDestroying.Update"); }
        void OnDestroy() { Journal.Add("SelfDestroying.OnDestroy"); }
    }

    public class ThrowingAwake : MonoBehaviour
    {
        void Awake() { Journal.Add("ThrowingAwake.Awake"); throw new InvalidOperationException("awake"); }
        void OnEnable() { Journal.Add("ThrowingAwake.OnEnable"); }
        void Start() { Journal.Add("ThrowingAwake.Start"); }
        void Update() { Journal.Add("ThrowingAwake.Update"); }
    }

    // Start without any update method.
    public class StartAlone : MonoBehaviour
    {
        void Start() { Journal.Add("StartAlone.Start"); }
    }

    // Destroys its game object while it is itself being destroyed.
    public class DestroysObjectInOnDestroy : MonoBehaviour
    {
        void OnDestroy() { Journal.Add("DestroysObjectInOnDestroy.OnDestroy"); DestroyImmediate(gameObject); }
    }

    public class WithGUI : MonoBehaviour
    {
        void OnGUI() { Journal.Add("WithGUI.OnGUI"); }
    }

    // An image effect that also draws (the engine assembly has no render texture class yet:
    // the parameters are objects, which the cache's check accepts).
    public class Effect : MonoBehaviour
    {
        void Start() { Journal.Add("Effect.Start"); }
        [ImageEffectOpaque]
        void OnRenderImage(object source, object destination) { Journal.Add("Effect.OnRenderImage"); }
        void OnRenderObject() { Journal.Add("Effect.OnRenderObject"); }
    }

    public class WithAudioFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels) { Journal.Add("WithAudioFilter.OnAudioFilterRead"); }
    }

    public class Asset : ScriptableObject
    {
        void Awake() { Journal.Add("Asset.Awake"); }
        void OnEnable() { Journal.Add("Asset.OnEnable"); }
        void OnDisable() { Journal.Add("Asset.OnDisable"); }
        void OnDestroy() { Journal.Add("Asset.OnDestroy"); }
    }

    // Messages delivered through the script cache's slots.
    public class Listener : MonoBehaviour
    {
        void OnProbeMessage(int value) { Journal.Add("Listener.OnProbeMessage:" + value); }
    }

    // The transcript scene's script: every callback and every coroutine step.
    public class Chronicle : MonoBehaviour
    {
        int frame;

        void Awake() { Journal.Add("Awake"); }
        void OnEnable() { Journal.Add("OnEnable"); }

        IEnumerator Start()
        {
            Journal.Add("Start begins");
            StartCoroutine(Steps());
            yield return null;
            Journal.Add("Start resumes after yield null");
            yield return new WaitForEndOfFrame();
            Journal.Add("Start resumes at end of frame");
        }

        IEnumerator Steps()
        {
            Journal.Add("Steps 1");
            yield return new WaitForFixedUpdate();
            Journal.Add("Steps 2 after fixed update");
            yield return StartCoroutine(Inner());
            Journal.Add("Steps 3 after Inner");
        }

        IEnumerator Inner()
        {
            Journal.Add("Inner 1");
            yield return null;
            Journal.Add("Inner 2");
        }

        void FixedUpdate() { Journal.Add("FixedUpdate " + frame); }
        void Update() { Journal.Add("Update " + frame); }
        void LateUpdate() { Journal.Add("LateUpdate " + frame); frame++; }
        void OnDisable() { Journal.Add("OnDisable"); }
        void OnDestroy() { Journal.Add("OnDestroy"); }
    }
}
