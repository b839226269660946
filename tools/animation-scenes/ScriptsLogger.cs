// The scripts scene's script: drives the animation calls from a game script.
// In Start it logs the hash of "Idle" ("hash <value>") and plays "Move" by
// name; after each frame's animation (LateUpdate) it logs the current state's
// short name hash and clips ("clips <frame> <hash> <count> <name>=<weight>
// ..."); after the second frame's it builds a graph of a mixer with
// two inputs fed by clip playables of the controller's two clips into an
// animation output, and logs the mixer's input count and weights before and
// after setting them ("mixer <count> <w0> <w1>", "weights <w0> <w1>", "graph
// <playables> <outputs> <clip 0> <clip 1> <output valid>"); then it plays the
// legacy object's clip and logs its state ("legacy <played> <is playing>
// <clip count> <times the state is enumerated> <length> <enabled> <weight> <time>") with the
// time read after setting the normalized time to 0.5. It quits after the
// third frame.
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Experimental.Director;

namespace Scripts
{
    public class ScriptsLogger : MonoBehaviour
    {
        Animator animator;
        int frame;

        static string R(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            animator = GetComponent<Animator>();
            Console.WriteLine("hash " + Animator.StringToHash("Idle"));
            animator.Play("Move");
        }

        void LogClips()
        {
            AnimatorClipInfo[] infos = animator.GetCurrentAnimatorClipInfo(0);
            string text = "clips " + frame + " " + animator.GetCurrentAnimatorStateInfo(0).shortNameHash + " " +
                          infos.Length;
            foreach (AnimatorClipInfo info in infos)
                text += " " + (info.clip != null ? info.clip.name : "none") + "=" + R(info.weight);
            Console.WriteLine(text);
        }

        void BuildGraph()
        {
            AnimationClip[] clips = animator.runtimeAnimatorController.animationClips;
            PlayableGraph graph = PlayableGraph.CreateGraph();
            AnimationMixerPlayable mixer = graph.CreateAnimationMixerPlayable(2);
            PlayableHandle handle = mixer;
            Console.WriteLine("mixer " + handle.inputCount + " " + R(handle.GetInputWeight(0)) + " " +
                              R(handle.GetInputWeight(1)));
            AnimationClipPlayable first = graph.CreateAnimationClipPlayable(clips[0]);
            AnimationClipPlayable second = graph.CreateAnimationClipPlayable(clips[1]);
            graph.Connect(first, 0, mixer, 0);
            graph.Connect(second, 0, mixer, 1);
            handle.SetInputWeight(0, 0.25f);
            handle.SetInputWeight(1, 0.75f);
            AnimationPlayableOutput output = graph.CreateAnimationOutput("Mix", animator);
            output.sourcePlayable = mixer;
            Console.WriteLine("weights " + R(handle.GetInputWeight(0)) + " " + R(handle.GetInputWeight(1)));
            Console.WriteLine("graph " + graph.playableCount + " " + graph.GetAnimationOutputCount() + " " +
                              first.clip.name + " " + second.clip.name + " " + output.IsValid());
            graph.Destroy();
        }

        void PlayLegacy()
        {
            Animation legacy = transform.Find("Legacy").GetComponent<Animation>();
            bool played = legacy.Play("Slide");
            AnimationState state = legacy["Slide"];
            state.normalizedTime = 0.5f;
            int states = 0;
            foreach (AnimationState each in legacy)
                states += each == state ? 1 : 0;
            Console.WriteLine("legacy " + played + " " + legacy.isPlaying + " " + legacy.GetClipCount() + " " +
                              states + " " + R(state.length) + " " + state.enabled + " " +
                              R(state.weight) + " " + R(state.time));
        }

        void LateUpdate()
        {
            frame++;
            LogClips();
            if (frame == 2)
            {
                BuildGraph();
                PlayLegacy();
            }
            else if (frame >= 3)
                Application.Quit();
        }
    }
}
