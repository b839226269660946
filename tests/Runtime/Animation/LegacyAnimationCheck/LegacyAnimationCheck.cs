// The game script of the legacy animation check: on its game object it adds
// an Animation with two legacy clips built at run time, "Slide" (x from 0 to
// 10 over 1 s, repeating, with an event "Hit" at 0.5 s) and "Hold" (x at 5),
// plays "Slide", cross-fades to "Hold" over 0.3 s once 1.2 s have passed and
// prints, after every animation update, the time and x; then "Done" after
// 3 s. A second game object, "Gauge", has a script field animated: its clip
// "Gauge" moves Gauge.speed from 0 to 4 over 1 s (frames 0-60 at 60 frames
// per second), and the component plays the copy of frames 30 to 60 under the
// name "GaugePart", repeating. Lines: "play t", "key clip time value inSlope
// outSlope", "x t x", "fade t", "Hit t", "gauge t", "speed t v", "Done".
// The slide also carries "Tagged" at 0.25 s (taking the whole event) and
// "Scaled" at 0.75 s (taking its float); the script prints the clip's events
// as it reads them back and the refusal of a list with a null element, and
// the "Tagged" handler names the sending state. A third game object, "Probe",
// answers the state, clip and motion calls one "probe <what> <answer>" line
// each: states by name, index and foreach, times and speeds over the length,
// the fields, queued plays, bounds, clip settings, sampling and the refusals
// (out-of-range index, null arguments, a removed state's script object).
using System;
using System.Globalization;
using System.Reflection;
using OrvexEngine;

namespace LegacyAnimationCheck
{
    // A behaviour no scene names: a clip curve naming it finds no script.
    public class Unlisted : MonoBehaviour
    {
        public float value;
    }

    public class Gauge : MonoBehaviour
    {
        public float speed = -1f;

        void LateUpdate()
        {
            Console.WriteLine("speed " + Time.time.ToString("R", CultureInfo.InvariantCulture) + " " +
                              speed.ToString("R", CultureInfo.InvariantCulture));
        }
    }

    public class SlideScript : MonoBehaviour
    {
        Animation anim;
        bool faded;
        bool done;
        float playAt;

        static string R(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static AnimationCurve Line(string clip, float from, float to)
        {
            float slope = to - from;
            Console.WriteLine("key " + clip + " 0 " + R(from) + " " + R(slope) + " " + R(slope));
            Console.WriteLine("key " + clip + " 1 " + R(to) + " " + R(slope) + " " + R(slope));
            return new AnimationCurve(new Keyframe(0f, from, slope, slope), new Keyframe(1f, to, slope, slope));
        }

        void Start()
        {
            anim = gameObject.AddComponent("Animation") as Animation;
            AnimationClip slide = new AnimationClip();
            slide.legacy = true;
            slide.SetCurve("", typeof(Transform), "localPosition.x", Line("Slide", 0f, 10f));
            AnimationEvent hit = new AnimationEvent();
            hit.time = 0.5f;
            hit.functionName = "Hit";
            slide.AddEvent(hit);
            // Events with arguments: the whole event, and its float.
            AnimationEvent tagged = new AnimationEvent();
            tagged.time = 0.25f;
            tagged.functionName = "Tagged";
            tagged.stringParameter = "tag";
            tagged.floatParameter = 2.5f;
            tagged.intParameter = 7;
            tagged.objectReferenceParameter = gameObject;
            slide.AddEvent(tagged);
            AnimationEvent scaled = new AnimationEvent();
            scaled.time = 0.75f;
            scaled.functionName = "Scaled";
            scaled.floatParameter = 0.5f;
            slide.AddEvent(scaled);
            AnimationEvent[] listed = slide.events;
            Console.WriteLine("events " + listed.Length + " " + listed[0].functionName + " " + listed[1].functionName +
                              " " + listed[0].stringParameter + " " + (listed[0].objectReferenceParameter == gameObject) +
                              " " + listed[0].isFiredByLegacy);
            // Clearing the curves keeps the events.
            AnimationClip cleared = new AnimationClip();
            cleared.legacy = true;
            cleared.SetCurve("", typeof(Transform), "localPosition.x", Line("Cleared", 0f, 1f));
            cleared.AddEvent(scaled);
            cleared.ClearCurves();
            Console.WriteLine("cleared " + cleared.events.Length);
            try
            {
                new AnimationClip().events = new AnimationEvent[] { tagged, scaled, null };
            }
            catch (NullReferenceException e)
            {
                Console.WriteLine("null element: " + e.Message);
            }
            AnimationClip hold = new AnimationClip();
            hold.legacy = true;
            hold.SetCurve("", typeof(Transform), "localPosition.x", Line("Hold", 5f, 5f));
            anim.wrapMode = WrapMode.Loop;
            anim.AddClip(slide, "Slide");
            anim.AddClip(hold, "Hold");
            anim.Play("Slide");
            playAt = Time.time;
            Console.WriteLine("play " + R(playAt) + " " + anim.GetClipCount() + " " + anim.isPlaying);
            GameObject gauge = new GameObject("Gauge");
            gauge.AddComponent<Gauge>();
            Animation gaugeAnim = gauge.AddComponent<Animation>();
            AnimationClip speed = new AnimationClip();
            speed.legacy = true;
            speed.SetCurve("", typeof(Gauge), "speed", Line("Gauge", 0f, 4f));
            gaugeAnim.wrapMode = WrapMode.Loop;
            gaugeAnim.AddClip(speed, "GaugePart", 30, 60);
            gaugeAnim.Play("GaugePart");
            Console.WriteLine("gauge " + R(Time.time) + " " + gaugeAnim.GetClipCount());
            // No renderer to follow: culled while it animates only if visible.
            anim.animateOnlyIfVisible = true;
            int culled = (int)anim.cullingType;
            anim.cullingType = AnimationCullingType.AlwaysAnimate;
            Console.WriteLine("culling " + culled + " " + (int)anim.cullingType + " " + anim.animateOnlyIfVisible);
            ProbeStates(hold);
        }

        void Hit() { Console.WriteLine("Hit " + R(Time.time)); }
        void Tagged(AnimationEvent e)
        {
            Console.WriteLine("Tagged " + e.stringParameter + " " + R(e.floatParameter) + " " + e.intParameter + " " +
                              (e.objectReferenceParameter == gameObject) + " " + e.isFiredByLegacy + " " + R(e.time) +
                              " " + e.animationState.name + " " + (e.animationState == anim["Slide"]));
        }

        static void P(string what, object answer) { Console.WriteLine("probe " + what + " " + answer); }
        static string V(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

        // Runs `call` and names what it raised: "refused <message>" for a
        // null reference, "engine <message>" for the engine's own exception.
        static string Raised(Action call)
        {
            try
            {
                call();
                return "returned";
            }
            catch (TargetInvocationException e)
            {
                return Raised(() => { throw e.InnerException; });
            }
            catch (NullReferenceException e)
            {
                return "refused " + e.Message;
            }
            catch (OrvexException e)
            {
                return "engine " + e.Message;
            }
        }

        static object Internal(Animation animation, string method, params object[] arguments)
        {
            return typeof(Animation).GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance)
                .Invoke(animation, arguments);
        }

        // The state, clip and motion calls on a component of their own:
        // "Long" (x from 0 to 1 over 2 s, linear) and "Short" (x at 2).
        void ProbeStates(AnimationClip hold)
        {
            GameObject probeObject = new GameObject("Probe");
            Animation probe = probeObject.AddComponent<Animation>();
            // Named as its state, the clip is played itself (not a copy).
            AnimationClip longClip = new AnimationClip();
            longClip.name = "Long";
            longClip.legacy = true;
            Console.WriteLine("key Long 0 0 0.5 0.5");
            Console.WriteLine("key Long 2 1 0.5 0.5");
            longClip.SetCurve("", typeof(Transform), "localPosition.x",
                              new AnimationCurve(new Keyframe(0f, 0f, 0.5f, 0.5f), new Keyframe(2f, 1f, 0.5f, 0.5f)));
            probe.AddClip(longClip, "Long");
            probe.AddClip(hold, "Short");
            probe.playAutomatically = false;
            probe.clip = longClip;
            P("component", probe.playAutomatically + " " + (probe.clip == longClip));

            // One script object per state, by name, by index and in a foreach.
            AnimationState state = probe["Long"];
            int count = 0;
            foreach (AnimationState each in probe)
                if (each != null)
                    ++count;
            object last = Internal(probe, "GetStateAtIndex", count - 1);
            P("states", count + " " + (probe["Long"] == state) + " " + (last == Internal(probe, "GetStateAtIndex", count - 1)) +
                        " " + (last == probe["Short"]) + " " + (probe["Missing"] == null));
            P("index-below", Raised(() => Internal(probe, "GetStateAtIndex", -1)));
            P("index-past", Raised(() => Internal(probe, "GetStateAtIndex", count)));

            // Times and speeds relative to the length.
            state.time = 1f;
            P("length", R(state.length) + " " + R(state.normalizedTime));
            state.normalizedTime = 0.25f;
            P("time", R(state.time));
            state.speed = 3f;
            P("speed", R(state.speed) + " " + R(state.normalizedSpeed));
            state.normalizedSpeed = 0.25f;
            P("normalized-speed", R(state.speed) + " " + R(state.normalizedSpeed));
            state.speed = 1f;
            state.weight = 0.75f;
            state.layer = 3;
            state.blendMode = AnimationBlendMode.Additive;
            state.wrapMode = WrapMode.ClampForever;
            state.enabled = true;
            P("fields", R(state.weight) + " " + state.layer + " " + (int)state.blendMode + " " + (int)state.wrapMode +
                        " " + state.enabled + " " + (state.clip == longClip) + " " + probe.IsPlaying("Long"));
            state.AddMixingTransform(probeObject.transform);
            state.RemoveMixingTransform(probeObject.transform);
            P("mix-null", Raised(() => state.AddMixingTransform(null, true)));
            probe.Rewind("Long");
            P("rewind", R(state.time));
            state.name = "Renamed";
            P("renamed", state.name + " " + (probe["Renamed"] == state));
            probe.Stop("Renamed");
            P("stopped", state.enabled + " " + probe.isPlaying);
            // Without a name the default clip plays.
            P("default", probe.Play() + " " + state.enabled);
            probe.animatePhysics = true;
            P("physics", probe.animatePhysics);
            probe.animatePhysics = false;
            probe.Blend("Renamed", 0.5f, 0f);
            probe.Rewind();
            probe.Sample();
            probe.SyncLayer(3);
            probe.Stop();

            // Queued plays give the new state, playing the clip of "Short".
            AnimationClip shortClip = probe["Short"].clip;
            AnimationState queued = probe.PlayQueued("Short", QueueMode.PlayNow);
            AnimationState faded = probe.CrossFadeQueued("Short", 0.2f, QueueMode.PlayNow);
            P("queued", (queued != null) + " " + (queued != null && queued.clip == shortClip) + " " + (faded != null) +
                        " " + (faded != queued) + " " + (probe.PlayQueued("Missing") == null));
            probe.Stop();

            // The component's bounds read zero whatever is set.
            probe.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 4f, 4f));
            P("component-bounds", V(probe.localBounds.center) + " " + V(probe.localBounds.extents));

            // The clip's own settings.
            longClip.frameRate = 30f;
            longClip.wrapMode = WrapMode.PingPong;
            longClip.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 8f));
            longClip.EnsureQuaternionContinuity();
            P("clip", R(longClip.length) + " " + R(longClip.frameRate) + " " + (int)longClip.wrapMode + " " +
                      V(longClip.localBounds.center) + " " + V(longClip.localBounds.extents) + " " + longClip.empty +
                      " " + new AnimationClip().empty + " " + longClip.humanMotion);
            PropertyInfo start = typeof(AnimationClip).GetProperty("startTime", BindingFlags.NonPublic | BindingFlags.Instance);
            PropertyInfo stop = typeof(AnimationClip).GetProperty("stopTime", BindingFlags.NonPublic | BindingFlags.Instance);
            P("range", R((float)start.GetValue(longClip, null)) + " " + R((float)stop.GetValue(longClip, null)));
            Motion motion = longClip;
            P("motion", motion.legacy + " " + motion.isHumanMotion + " " + motion.isLooping + " " +
                        motion.ValidateIfRetargetable(true) + " " + motion.isAnimatorMotion + " " +
                        R(motion.averageDuration) + " " + R(motion.averageAngularSpeed) + " " +
                        V(motion.averageSpeed) + " " + R(motion.apparentSpeed));

            // Sampling writes the clip's value at the time.
            longClip.SampleAnimation(probeObject, 1.5f);
            P("sampled", R(probeObject.transform.localPosition.x));
            P("sample-null", Raised(() => longClip.SampleAnimation(null, 0f)));
            P("curve-null-type", Raised(() => longClip.SetCurve("", null, "m_Speed", new AnimationCurve())));
            longClip.SetCurve("", typeof(Unlisted), "value", new AnimationCurve(new Keyframe(0f, 1f)));

            // A removed state's script object is refused; so are null clips.
            AnimationState shortState = probe["Short"];
            probe.RemoveClip("Short");
            P("removed", Raised(() => Console.WriteLine(shortState.name)) + " " + probe.GetClipCount());
            P("remove-null", Raised(() => probe.RemoveClip((AnimationClip)null)));
            P("add-null", Raised(() => probe.AddClip(null, "None")));
            probe.RemoveClip(longClip);
            P("removed-clip", probe.GetClipCount() + " " + Raised(() => Console.WriteLine(state.time)));
        }
        void Scaled(float f) { Console.WriteLine("Scaled " + R(f)); }

        void LateUpdate()
        {
            if (done)
                return;
            float t = Time.time;
            Console.WriteLine("x " + R(t) + " " + R(transform.localPosition.x));
            if (!faded && t - playAt >= 1.2f)
            {
                faded = true;
                anim.CrossFade("Hold", 0.3f);
                Console.WriteLine("fade " + R(t));
            }
            if (t - playAt >= 3f)
            {
                done = true;
                Console.WriteLine("Done");
            }
        }
    }
}
