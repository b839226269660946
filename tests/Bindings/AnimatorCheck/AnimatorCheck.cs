// The game script of the Animator check: in its first frame it adds an
// Animator without controller to a new game object and prints what its
// script calls answer: the name hashes, the defaults of every parameter,
// layer and state query, the speed and recorder rules, the pose controls of a
// generic (not human) Animator, the root pose, the statistics text and the
// exception a destroyed Animator raises. Values print in full precision.
using System;
using System.Globalization;
using OrvexEngine;

namespace AnimatorCheck
{
    public class AnimatorScript : MonoBehaviour
    {
        bool done;

        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Q(Quaternion q) { return F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w); }

        void Update()
        {
            if (done)
                return;
            done = true;
            foreach (string name in new string[] { "abc", "Speed", "Base Layer.Idle", "Gr\u00f6\u00dfe", "" })
                Console.WriteLine("Hash [" + name + "] " + Animator.StringToHash(name));

            GameObject holder = new GameObject("Animated");
            Animator animator = holder.AddComponent<Animator>();
            animator.SetFloat("Speed", 2.0f);
            animator.SetFloat("Speed", 2.0f, 0.5f, 0.1f);
            animator.SetBool("Run", true);
            animator.SetInteger("Count", 3);
            animator.SetTrigger("Go");
            animator.ResetTrigger("Go");
            Console.WriteLine("Parameters float " + F(animator.GetFloat("Speed")) + " bool " + animator.GetBool("Run") +
                              " int " + animator.GetInteger("Count") + " curve " +
                              animator.IsParameterControlledByCurve("Speed") + " count " + animator.parameterCount + " " + animator.parameters.Length);
            Console.WriteLine("Layers count " + animator.layerCount + " weight " + F(animator.GetLayerWeight(0)) +
                              " index " + animator.GetLayerIndex("Base Layer") + " name [" +
                              animator.GetLayerName(0) + "] transition " + animator.IsInTransition(0));
            System.Collections.Generic.List<AnimatorClipInfo> listed =
                new System.Collections.Generic.List<AnimatorClipInfo>();
            listed.Add(new AnimatorClipInfo());
            animator.GetCurrentAnimatorClipInfo(0, listed);
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            AnimatorTransitionInfo transition = animator.GetAnimatorTransitionInfo(0);
            Console.WriteLine("State hash " + state.fullPathHash + " length " + F(state.length) + " transition " +
                              transition.fullPathHash + " clips " + animator.GetCurrentAnimatorClipInfoCount(0) +
                              " " + animator.GetCurrentAnimatorClipInfo(0).Length + " " + listed.Count + " has " +
                              animator.HasState(0, Animator.StringToHash("Idle")));
            animator.Play("Idle");
            animator.CrossFade("Idle", 0.25f);

            animator.speed = -1.0f;
            Console.WriteLine("Speed " + F(animator.speed));
            // Recording excludes playback; a negative speed stays while
            // recording and becomes 0 when playback stops.
            animator.speed = 1.5f;
            animator.StartRecording(20000);
            animator.StartPlayback();
            animator.speed = -1.0f;
            Console.WriteLine("Recording mode " + (int)animator.recorderMode + " speed " + F(animator.speed) +
                              " playback " + F(animator.playbackTime) + " start " + F(animator.recorderStartTime) +
                              " stop " + F(animator.recorderStopTime));
            animator.StopRecording();
            animator.StartPlayback();
            animator.StartRecording(5);
            animator.speed = -1.0f;
            Console.WriteLine("Playback mode " + (int)animator.recorderMode + " speed " + F(animator.speed) +
                              " time " + F(animator.playbackTime));
            animator.StopPlayback();
            Console.WriteLine("Stopped mode " + (int)animator.recorderMode + " speed " + F(animator.speed) +
                              " time " + F(animator.playbackTime));

            animator.SetLookAtWeight(0.5f, 1.0f, 1.0f, 0.0f, 0.5f);
            animator.SetIKPosition(AvatarIKGoal.LeftHand, new Vector3(1, 2, 3));
            animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1.0f);
            animator.bodyPosition = new Vector3(1, 1, 1);
            Console.WriteLine("Generic ik " + V(animator.GetIKPosition(AvatarIKGoal.LeftHand)) + " weight " +
                              F(animator.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + " rotation " +
                              Q(animator.GetIKRotation(AvatarIKGoal.LeftHand)) + " body " + V(animator.bodyPosition) +
                              " gravity " + F(animator.gravityWeight) + " matching " + animator.isMatchingTarget);
            holder.transform.position = new Vector3(4, 5, 6);
            animator.rootPosition = new Vector3(7, 8, 9);
            Console.WriteLine("Root " + V(animator.rootPosition) + " delta " + V(animator.deltaPosition) +
                              " turn " + Q(animator.deltaRotation));
            animator.applyRootMotion = true;
            animator.fireEvents = false;
            Console.WriteLine("Settings root " + animator.applyRootMotion + " events " + animator.fireEvents +
                              " warnings " + animator.logWarnings);
            Console.WriteLine("Stats [" + animator.GetStats().Replace("\n", "|") + "]");

            DestroyImmediate(animator);
            try
            {
                animator.SetFloat("Speed", 1.0f);
                Console.WriteLine("Destroyed no exception");
            }
            catch (NullReferenceException)
            {
                Console.WriteLine("Destroyed raises null reference");
            }
            Console.WriteLine("Done");
        }
    }
}
