// The game script of the animation playable check: in its first frame it
// builds a graph from script (a clip playable, a mixer of three inputs, an
// empty mixer, an offset playable, a controller playable without a
// controller and an animation output driving an Animator on a new game
// object) and prints what the calls answer, then the target of a destroyed
// Animator and the refusal of a destroyed controller playable. Values print
// in full precision.
using System;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Experimental.Director;

namespace AnimationPlayableCheck
{
    public class PlayableScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Q(Quaternion q) { return F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w); }
        static string Weights(PlayableHandle h)
        {
            string text = "";
            for (int i = 0; i < h.inputCount; ++i)
                text += (i == 0 ? "" : " ") + F(h.GetInputWeight(i)) + (h.GetInput(i).IsValid() ? "+" : "-");
            return text;
        }

        void Update()
        {
            if (done)
                return;
            done = true;
            PlayableGraph graph = PlayableGraph.CreateGraph();

            AnimationClip clip = new AnimationClip();
            AnimationClipPlayable clipPlayable = graph.CreateAnimationClipPlayable(clip);
            Console.WriteLine("clip same: " + (clipPlayable.clip == clip));
            Console.WriteLine("clip defaults: " + F(clipPlayable.speed) + " " + clipPlayable.applyFootIK + " " +
                              clipPlayable.removeStartOffset);
            clipPlayable.speed = 0.5f;
            clipPlayable.applyFootIK = false;
            clipPlayable.removeStartOffset = true;
            Console.WriteLine("clip set: " + F(clipPlayable.speed) + " " + clipPlayable.applyFootIK + " " +
                              clipPlayable.removeStartOffset + " handle speed " +
                              clipPlayable.handle.speed.ToString("R", CultureInfo.InvariantCulture));

            AnimationMixerPlayable mixer = graph.CreateAnimationMixerPlayable(3, true);
            Console.WriteLine("mixer inputs: " + mixer.handle.inputCount + " [" + Weights(mixer) + "]");
            AnimationMixerPlayable empty = graph.CreateAnimationMixerPlayable(0);
            Console.WriteLine("empty mixer inputs: " + empty.handle.inputCount);
            graph.Connect(clipPlayable, 0, mixer, 1);
            mixer.handle.SetInputWeight(1, 0.75f);
            Console.WriteLine("mixer connected: [" + Weights(mixer) + "]");

            AnimationOffsetPlayable offset =
                graph.CreateAnimationOffsetPlayable(new Vector3(1.5f, -2.0f, 0.25f), new Quaternion(1, 2, 3, 4));
            Console.WriteLine("offset: " + V(offset.position) + " | " + Q(offset.rotation));
            offset.position = new Vector3(-4.0f, 0.5f, 8.0f);
            offset.rotation = new Quaternion(0, 0, 0, 0);
            Console.WriteLine("offset set: " + V(offset.position) + " | " + Q(offset.rotation));

            GameObject holder = new GameObject("Animated");
            Animator animator = holder.AddComponent<Animator>();
            AnimationPlayableOutput output = graph.CreateAnimationOutput("Motion", animator);
            output.sourcePlayable = mixer;
            Console.WriteLine("outputs: " + graph.GetAnimationOutputCount() + " valid " + output.IsValid() +
                              " target " + (output.target == animator) + " source " +
                              (output.sourcePlayable.GetInputWeight(1) == 0.75f));
            Console.WriteLine("output lookup: " + graph.GetAnimationOutput(0).IsValid() + " " +
                              graph.GetAnimationOutput(1).IsValid() + " " + graph.GetAnimationOutput(-1).IsValid());
            graph.SyncUpdateAndTimeMode(animator);
            output.target = null;
            Console.WriteLine("target cleared: " + (output.target == null));
            // A destroyed Animator is no target: the output reads null.
            output.target = animator;
            OrvexEngine.Object.DestroyImmediate(animator);
            Console.WriteLine("target destroyed: " + ((object)output.target == null));

            AnimatorControllerPlayable controller = graph.CreateAnimatorControllerPlayable(null);
            Console.WriteLine("hash Idle: " + AnimatorControllerPlayable.StringToHash("Idle"));
            Console.WriteLine("controller: " + controller.layerCount + " " + controller.parameterCount + " " +
                              (controller.animatorController == null) + " " + F(controller.GetFloat("Speed")) + " " +
                              controller.GetInteger(AnimatorControllerPlayable.StringToHash("Count")) + " " +
                              controller.IsParameterControlledByCurve("Speed"));
            Console.WriteLine("playables: " + graph.playableCount);
            graph.DestroyPlayable(controller);
            try
            {
                Console.WriteLine("destroyed answered " + controller.layerCount);
            }
            catch (InvalidOperationException error)
            {
                Console.WriteLine("destroyed raised: " + error.Message);
            }

            graph.DestroyOutput(output);
            Console.WriteLine("outputs after destroy: " + graph.GetAnimationOutputCount() + " " + output.IsValid());
            graph.Destroy();
            Console.WriteLine("Done");
        }
    }
}
