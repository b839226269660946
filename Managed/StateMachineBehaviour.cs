// The base of the behaviours attached to animator states, and the attribute
// that makes one behaviour instance serve every animator using the state.
// The engine calls only the messages a behaviour defines: the state
// messages with (animator, state information, layer) or, in their long
// form, the controller playable as well; the state-machine messages with
// (animator, state machine path hash) or the long form (declared with the
// playable types, AnimationPlayables.cs).
using System;

namespace OrvexEngine
{
    public abstract partial class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed partial class SharedBetweenAnimatorsAttribute : Attribute
    {
    }
}
