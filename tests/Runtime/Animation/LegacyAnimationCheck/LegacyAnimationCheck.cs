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
