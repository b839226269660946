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
// as it reads them back and the refusal of a list with a null element.
using System;
using System.Globalization;
using OrvexEngine;

namespace LegacyAnimationCheck
{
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
        }

        void Hit() { Console.WriteLine("Hit " + R(Time.time)); }
        void Tagged(AnimationEvent e)
        {
            Console.WriteLine("Tagged " + e.stringParameter + " " + R(e.floatParameter) + " " + e.intParameter + " " +
                              (e.objectReferenceParameter == gameObject) + " " + e.isFiredByLegacy + " " + R(e.time));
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
