// The animation playable wrappers the animation runtime creates and
// recognises. Each playable kind and the animation output is a handle (the
// engine's node and its version); their internal calls come with the
// animation playable bindings.
using System;

namespace OrvexEngine.Experimental.Director
{
    public partial class AnimationPlayable
    {
    }

    public partial struct AnimationPlayableOutput
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    public partial struct AnimationClipPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    public partial struct AnimationMixerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    public partial struct AnimationLayerMixerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    public partial struct AnimationOffsetPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }

    public partial struct AnimatorControllerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;
    }
}

namespace OrvexEngine
{
    using OrvexEngine.Experimental.Director;

    // The long forms of the behaviour messages: the controller playable
    // that plays the state comes last.
    public abstract partial class StateMachineBehaviour
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                         AnimatorControllerPlayable controller) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                          AnimatorControllerPlayable controller) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                        AnimatorControllerPlayable controller) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                        AnimatorControllerPlayable controller) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                      AnimatorControllerPlayable controller) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash,
                                                AnimatorControllerPlayable controller) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash,
                                               AnimatorControllerPlayable controller) {}
    }
}
