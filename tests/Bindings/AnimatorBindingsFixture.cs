// The scripts of the Animator binding suite: each probe calls the Animator
// it is given and answers what the calls gave, parts joined with ';'.
using System;
using System.Globalization;
using OrvexEngine;

namespace OrvexAnimatorFixture
{
    public class WalkBehaviour : StateMachineBehaviour {}

    public static class Probe
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        public static string Parameters(Animator animator)
        {
            animator.SetFloat("Speed", 1.5f);
            animator.SetInteger(Animator.StringToHash("Count"), 4);
            animator.SetBool("Count", true);
            string names = "";
            foreach (AnimatorControllerParameter parameter in animator.parameters)
                names += parameter.name + "=" + parameter.nameHash + ",";
            return F(animator.GetFloat("Speed")) + ";" + animator.GetInteger("Count") + ";" +
                   animator.GetBool("Count") + ";" + animator.parameterCount + ";" + names;
        }

        public static string Trigger(Animator animator)
        {
            animator.SetTrigger("Go");
            return animator.GetBool("Go").ToString();
        }

        public static string State(Animator animator)
        {
            AnimatorStateInfo state = animator.GetCurrentAnimatorStateInfo(0);
            return (state.shortNameHash == Animator.StringToHash("Run")) + ";" + state.IsName("Run") + ";" +
                   animator.layerCount + ";" + animator.GetLayerName(0) + ";" + animator.GetLayerIndex("Base") +
                   ";" + animator.HasState(0, Animator.StringToHash("Idle")) + ";" + animator.IsInTransition(0) +
                   ";" + F(animator.GetLayerWeight(0));
        }

        public static string Behaviours(Animator animator)
        {
            string text = (animator.GetBehaviour<WalkBehaviour>() == null) + ";" +
                          animator.GetBehaviours<WalkBehaviour>().Length;
            try
            {
                animator.GetBehaviours<StateMachineBehaviour>();
                text += ";" + animator.GetBehaviours<StateMachineBehaviour>().Length;
            }
            catch (Exception e)
            {
                text += ";" + e.GetType().Name;
            }
            return text;
        }
    }
}
