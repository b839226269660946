// The states scene's script: after every frame's animation (LateUpdate) it
// logs the current state's hashes, its normalized time and the bone's local
// x ("frame <n> <short name hash> <full path hash> <normalized time> <x>");
// the current state's clips with their weights ("clips <n> <name>=<weight>
// ..."); in the third frame it logs the hashes before setting the trigger
// "Go" ("before ...") and in the next the hashes after it ("after ..."); at the
// end the statistics text ("stats <text with | for line breaks>") and it
// quits after two seconds of game time.
using System;
using System.Globalization;
using OrvexEngine;

namespace States
{
    public class StatesLogger : MonoBehaviour
    {
        Animator animator;
        Transform bone;
        int frame;
        bool set;

        static string R(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Hashes(AnimatorStateInfo state) { return state.shortNameHash + " " + state.fullPathHash; }

        string Clips()
        {
            string names = "";
            foreach (AnimatorClipInfo info in animator.GetCurrentAnimatorClipInfo(0))
                names += " " + (info.clip != null ? info.clip.name : "none") + "=" + R(info.weight);
            return names;
        }

        void Start()
        {
            animator = GetComponent<Animator>();
            bone = transform.Find("Bone");
        }

        void LateUpdate()
        {
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            Console.WriteLine("frame " + frame + " " + Hashes(state) + " " + R(state.normalizedTime) + " " +
                              R(bone.localPosition.x));
            Console.WriteLine("clips " + frame + Clips());
            if (frame == 2)
            {
                Console.WriteLine("before " + Hashes(state));
                animator.SetTrigger("Go");
                set = true;
            }
            else if (set)
            {
                Console.WriteLine("after " + Hashes(state));
                set = false;
            }
            frame++;
            if (Time.time >= 2f)
            {
                Console.WriteLine("stats " + animator.GetStats().Replace("\n", "|"));
                Application.Quit();
            }
        }
    }
}
