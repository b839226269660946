// The controller playable scene's script: at start it plays its own graph
// with a controller playable of the controller it was given ("controller")
// into the Animator beside it. After the third frame's animation it logs
// the playable's parameters ("parameter <name> <hash> <default bool>"), its
// layer ("layer <count> [<name>]"), its current state ("state <short hash>
// <full hash> <length> <loop>") and its clip records in the array, count and
// list forms ("clips <array> <count> <list> <array weight> <list weight>
// <array clip is the given "hold"> <list clip is it>", the list held two
// records before) and sets the trigger "Go"; two frames
// later it logs the state again ("after <short hash> <full hash>") and quits.
using System;
using System.Collections.Generic;
using System.Globalization;
using OrvexEngine;
using OrvexEngine.Experimental.Director;

namespace ControllerPlayableCheck
{
    public class ControllerPlayableLogger : MonoBehaviour
    {
        public RuntimeAnimatorController controller;
        public AnimationClip hold;
        PlayableGraph graph;
        AnimatorControllerPlayable playable;
        int frame;

        static string R(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        void Start()
        {
            graph = PlayableGraph.CreateGraph();
            playable = graph.CreateAnimatorControllerPlayable(controller);
            AnimationPlayableOutput output = graph.CreateAnimationOutput("Controller", GetComponent<Animator>());
            output.sourcePlayable = playable;
            graph.Play();
            Console.WriteLine("same controller " + (playable.animatorController == controller));
        }

        void LateUpdate()
        {
            frame++;
            if (frame == 3)
            {
                foreach (AnimatorControllerParameter parameter in playable.parameters)
                    Console.WriteLine("parameter " + parameter.name + " " + parameter.nameHash + " " +
                                      parameter.defaultBool);
                Console.WriteLine("layer " + playable.layerCount + " [" + playable.GetLayerName(0) + "]");
                AnimatorStateInfo state = playable.GetCurrentAnimatorStateInfo(0);
                Console.WriteLine("state " + state.shortNameHash + " " + state.fullPathHash + " " + R(state.length) +
                                  " " + state.loop);
                AnimatorClipInfo[] clips = playable.GetCurrentAnimatorClipInfo(0);
                List<AnimatorClipInfo> listed = new List<AnimatorClipInfo>();
                listed.Add(new AnimatorClipInfo());
                listed.Add(new AnimatorClipInfo());
                playable.GetCurrentAnimatorClipInfo(0, listed);
                Console.WriteLine("clips " + clips.Length + " " + playable.GetCurrentAnimatorClipInfoCount(0) + " " +
                                  listed.Count + " " + (clips.Length > 0 ? R(clips[0].weight) : "-") + " " +
                                  (listed.Count > 0 ? R(listed[0].weight) : "-") + " " +
                                  (clips.Length > 0 && clips[0].clip == hold) + " " +
                                  (listed.Count > 0 && listed[0].clip == hold));
                playable.SetTrigger("Go");
            }
            else if (frame == 5)
            {
                AnimatorStateInfo state = playable.GetCurrentAnimatorStateInfo(0);
                Console.WriteLine("after " + state.shortNameHash + " " + state.fullPathHash);
                graph.Destroy();
                Application.Quit();
            }
        }
    }
}
