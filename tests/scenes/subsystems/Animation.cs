// The animation scene's script on the lift: after every frame's animation
// (LateUpdate) the Animator's state as a script reads it, whether it is
// "Idle" or "Rise", its normalized time, the lift's local height and turn
// about y, its lamp's intensity and the crate's scale, which a legacy
// Animation plays ("frame <n> <time> <idle> <rise> <normalized time> <y>
// <turn> <intensity> <crate scale>"); in its fifth frame it sets the trigger "Go"
// ("go <n>"), and it quits after two seconds.
using System;
using OrvexEngine;

namespace Subsystems
{
    public class AnimationProbe : MonoBehaviour
    {
        Animator animator;
        Light lamp;
        Transform crate;
        int frame;

        static string R(float value) { return value.ToString("R"); }

        void Start()
        {
            animator = GetComponent<Animator>();
            lamp = GetComponentInChildren<Light>();
            crate = GameObject.Find("Crate").transform;
        }

        void LateUpdate()
        {
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            Console.WriteLine("frame " + frame + " " + R(Time.time) + " " + state.IsName("Idle") + " " + state.IsName("Base Layer.Rise") + " " +
                              R(state.normalizedTime) + " " + R(transform.localPosition.y) + " " +
                              R(transform.localEulerAngles.y) + " " + R(lamp.intensity) + " " + R(crate.localScale.x));
            if (frame == 5)
            {
                animator.SetTrigger("Go");
                Console.WriteLine("go " + frame);
            }
            frame++;
            if (Time.time >= 2.0f)
                Application.Quit();
        }
    }
}
