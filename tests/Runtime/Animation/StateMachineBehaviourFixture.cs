// Receivers of the state-machine behaviour messages for the controller
// playable's Mono suite: script behaviours with the short and the long form
// of "OnStateEnter", one whose message throws, each call journalled. They
// are shared between animators, so the controller playable sends to these
// very components.
using OrvexEngine;
using OrvexEngine.Experimental.Director;

namespace OrvexBehaviourFixture
{
    [SharedBetweenAnimators]
    public class StateProbeShort : MonoBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Journal.Add("short:" + info.fullPathHash + ":" + layer + ":" + (animator == null ? "none" : "set"));
        }
    }

    [SharedBetweenAnimators]
    public class StateProbeLong : MonoBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer,
                                 AnimatorControllerPlayable controller)
        {
            bool handle = !controller.Equals(default(AnimatorControllerPlayable));
            Journal.Add("long:" + info.fullPathHash + ":" + layer + ":" + (handle ? "handle" : "empty"));
        }

        public void OnStateMachineEnter(Animator animator, int hash, AnimatorControllerPlayable controller)
        {
            Journal.Add("machine:" + hash);
        }
    }

    [SharedBetweenAnimators]
    public class StateProbeThrows : MonoBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            throw new System.InvalidOperationException("behaviour failed");
        }
    }

    [SharedBetweenAnimators]
    public class StateProbeEnterExit : MonoBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
        {
            Journal.Add("enter:" + info.fullPathHash);
        }

        public void OnStateExit(Animator animator, AnimatorStateInfo info, int layer)
        {
            Journal.Add("exit:" + info.fullPathHash);
        }
    }

    [SharedBetweenAnimators]
    public class StateProbeWrong : MonoBehaviour
    {
        public void OnStateEnter(Animator animator, int layer) { Journal.Add("wrong"); }
    }

    // Classes only marked by the animation module as their caches are made:
    // state-machine behaviours with and without the shared attribute, and a
    // shared class that is no state-machine behaviour.
    public class StateMachineProbe : StateMachineBehaviour
    {
    }

    [SharedBetweenAnimators]
    public class SharedStateMachineProbe : StateMachineBehaviour
    {
    }

    [SharedBetweenAnimators]
    public class SharedPlainProbe : MonoBehaviour
    {
    }
}
