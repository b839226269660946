// The animation playable wrappers the animation runtime creates and
// recognises, and their script calls. Each playable kind and the animation
// output is a handle (the engine's node and its version) made only by the
// graph extensions below, so a handle of one of these types always names a
// playable of that kind (the engine checks it again). Handles convert to
// PlayableHandle (and the output to PlayableOutput) for the graph's own
// calls.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine.Experimental.Director
{
    public partial class AnimationPlayable
    {
    }

    public static partial class AnimationPlayableGraphExtensions
    {
        public static AnimationPlayableOutput CreateAnimationOutput(this PlayableGraph graph, string name, Animator target)
        {
            AnimationPlayableOutput output;
            if (!InternalCreateAnimationOutput(ref graph, name, out output))
                return AnimationPlayableOutput.Null;
            output.target = target;
            return output;
        }
        public static void DestroyOutput(this PlayableGraph graph, AnimationPlayableOutput output)
        {
            InternalDestroyOutput(ref graph, ref output);
        }
        public static int GetAnimationOutputCount(this PlayableGraph graph) { return InternalAnimationOutputCount(ref graph); }
        public static AnimationPlayableOutput GetAnimationOutput(this PlayableGraph graph, int index)
        {
            AnimationPlayableOutput output = AnimationPlayableOutput.Null;
            InternalGetAnimationOutput(ref graph, index, out output);
            return output;
        }
        public static void SyncUpdateAndTimeMode(this PlayableGraph graph, Animator animator)
        {
            InternalSyncUpdateAndTimeMode(ref graph, animator);
        }
        public static AnimationClipPlayable CreateAnimationClipPlayable(this PlayableGraph graph, AnimationClip clip)
        {
            AnimationClipPlayable playable;
            INTERNAL_CALL_InternalCreateAnimationClipPlayable(ref graph, clip, out playable);
            return playable;
        }
        public static AnimatorControllerPlayable CreateAnimatorControllerPlayable(this PlayableGraph graph,
                                                                                  RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable playable;
            INTERNAL_CALL_InternalCreateAnimatorControllerPlayable(ref graph, controller, out playable);
            return playable;
        }
        public static AnimationMixerPlayable CreateAnimationMixerPlayable(this PlayableGraph graph, int inputCount,
                                                                          bool normalizeWeights)
        {
            AnimationMixerPlayable playable;
            INTERNAL_CALL_InternalCreateAnimationMixerPlayable(ref graph, inputCount, normalizeWeights, out playable);
            return playable;
        }
        public static AnimationMixerPlayable CreateAnimationMixerPlayable(this PlayableGraph graph, int inputCount)
        {
            return CreateAnimationMixerPlayable(graph, inputCount, false);
        }
        public static AnimationLayerMixerPlayable CreateAnimationLayerMixerPlayable(this PlayableGraph graph)
        {
            AnimationLayerMixerPlayable playable;
            INTERNAL_CALL_InternalCreateAnimationLayerMixerPlayable(ref graph, out playable);
            return playable;
        }
        public static AnimationOffsetPlayable CreateAnimationOffsetPlayable(this PlayableGraph graph, Vector3 position,
                                                                            Quaternion rotation)
        {
            AnimationOffsetPlayable playable;
            INTERNAL_CALL_InternalCreateAnimationOffsetPlayable(ref graph, ref position, ref rotation, out playable);
            return playable;
        }
        public static PlayableHandle CreateAnimationMotionXToDeltaPlayable(this PlayableGraph graph)
        {
            PlayableHandle playable;
            INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable(ref graph, out playable);
            return playable;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateAnimationOutput(ref PlayableGraph graph, string name, out AnimationPlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalDestroyOutput(ref PlayableGraph graph, ref AnimationPlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InternalAnimationOutputCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalGetAnimationOutput(ref PlayableGraph graph, int index, out AnimationPlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSyncUpdateAndTimeMode(ref PlayableGraph graph, Animator animator);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreateAnimationClipPlayable(ref PlayableGraph graph, AnimationClip clip, out AnimationClipPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreateAnimatorControllerPlayable(ref PlayableGraph graph, RuntimeAnimatorController controller, out AnimatorControllerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreateAnimationMixerPlayable(ref PlayableGraph graph, int inputCount, bool normalizeWeights, out AnimationMixerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreateAnimationLayerMixerPlayable(ref PlayableGraph graph, out AnimationLayerMixerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreateAnimationOffsetPlayable(ref PlayableGraph graph, ref Vector3 position, ref Quaternion rotation, out AnimationOffsetPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable(ref PlayableGraph graph, out PlayableHandle playable);
    }

    public partial struct AnimationPlayableOutput
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static AnimationPlayableOutput Null
        {
            get { AnimationPlayableOutput output; output.m_Handle = IntPtr.Zero; output.m_Version = 10; return output; }
        }
        public static implicit operator PlayableOutput(AnimationPlayableOutput output)
        {
            PlayableOutput plain; plain.m_Handle = output.m_Handle; plain.m_Version = output.m_Version; return plain;
        }
        public bool IsValid() { return ((PlayableOutput)this).IsValid(); }
        public Animator target { get { return InternalGetTarget(ref this); } set { InternalSetTarget(ref this, value); } }
        public float weight { get { return ((PlayableOutput)this).weight; } set { PlayableOutput o = this; o.weight = value; } }
        public PlayableHandle sourcePlayable
        {
            get { return ((PlayableOutput)this).sourcePlayable; }
            set { PlayableOutput o = this; o.sourcePlayable = value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Animator InternalGetTarget(ref AnimationPlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSetTarget(ref AnimationPlayableOutput output, Animator target);
    }

    public partial struct AnimationClipPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static implicit operator PlayableHandle(AnimationClipPlayable playable)
        {
            PlayableHandle h; h.m_Handle = playable.m_Handle; h.m_Version = playable.m_Version; return h;
        }
        public PlayableHandle handle { get { return this; } }
        public AnimationClip clip { get { return INTERNAL_CALL_GetAnimationClip(ref this); } }
        public float speed { get { return INTERNAL_CALL_GetSpeed(ref this); } set { INTERNAL_CALL_SetSpeed(ref this, value); } }
        public bool applyFootIK
        {
            get { return INTERNAL_CALL_GetApplyFootIK(ref this); }
            set { INTERNAL_CALL_SetApplyFootIK(ref this, value); }
        }
        public bool removeStartOffset
        {
            get { return INTERNAL_CALL_GetRemoveStartOffset(ref this); }
            set { INTERNAL_CALL_SetRemoveStartOffset(ref this, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimationClip INTERNAL_CALL_GetAnimationClip(ref AnimationClipPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float INTERNAL_CALL_GetSpeed(ref AnimationClipPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetSpeed(ref AnimationClipPlayable playable, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_GetApplyFootIK(ref AnimationClipPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetApplyFootIK(ref AnimationClipPlayable playable, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_GetRemoveStartOffset(ref AnimationClipPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetRemoveStartOffset(ref AnimationClipPlayable playable, bool value);
    }

    public partial struct AnimationMixerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static implicit operator PlayableHandle(AnimationMixerPlayable playable)
        {
            PlayableHandle h; h.m_Handle = playable.m_Handle; h.m_Version = playable.m_Version; return h;
        }
        public PlayableHandle handle { get { return this; } }
    }

    public partial struct AnimationLayerMixerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static implicit operator PlayableHandle(AnimationLayerMixerPlayable playable)
        {
            PlayableHandle h; h.m_Handle = playable.m_Handle; h.m_Version = playable.m_Version; return h;
        }
        public PlayableHandle handle { get { return this; } }
    }

    public partial struct AnimationOffsetPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static implicit operator PlayableHandle(AnimationOffsetPlayable playable)
        {
            PlayableHandle h; h.m_Handle = playable.m_Handle; h.m_Version = playable.m_Version; return h;
        }
        public PlayableHandle handle { get { return this; } }
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_CALL_GetPosition(ref this, out value); return value; }
            set { INTERNAL_CALL_SetPosition(ref this, ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_CALL_GetRotation(ref this, out value); return value; }
            set { INTERNAL_CALL_SetRotation(ref this, ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetPosition(ref AnimationOffsetPlayable playable, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetPosition(ref AnimationOffsetPlayable playable, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetRotation(ref AnimationOffsetPlayable playable, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetRotation(ref AnimationOffsetPlayable playable, ref Quaternion value);
    }

    // Mirrors the Animator's parameter, layer and state calls on one
    // controller playable; failed parameter calls warn.
    public partial struct AnimatorControllerPlayable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static implicit operator PlayableHandle(AnimatorControllerPlayable playable)
        {
            PlayableHandle h; h.m_Handle = playable.m_Handle; h.m_Version = playable.m_Version; return h;
        }
        public PlayableHandle handle { get { return this; } }
        public RuntimeAnimatorController animatorController { get { return INTERNAL_CALL_GetAnimatorControllerInternal(ref this); } }
        public int layerCount { get { return INTERNAL_CALL_GetLayerCountInternal(ref this); } }
        public string GetLayerName(int layerIndex) { return INTERNAL_CALL_GetLayerNameInternal(ref this, layerIndex); }
        public int GetLayerIndex(string layerName) { return INTERNAL_CALL_GetLayerIndexInternal(ref this, layerName); }
        public float GetLayerWeight(int layerIndex) { return INTERNAL_CALL_GetLayerWeightInternal(ref this, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { INTERNAL_CALL_SetLayerWeightInternal(ref this, layerIndex, weight); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info; INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal(ref this, layerIndex, out info); return info;
        }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info; INTERNAL_CALL_GetNextAnimatorStateInfoInternal(ref this, layerIndex, out info); return info;
        }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex)
        {
            AnimatorTransitionInfo info; INTERNAL_CALL_GetAnimatorTransitionInfoInternal(ref this, layerIndex, out info); return info;
        }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal(ref this, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return INTERNAL_CALL_GetNextAnimatorClipInfoInternal(ref this, layerIndex); }
        public void GetCurrentAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { INTERNAL_CALL_GetAnimatorClipInfoInternal(ref this, layerIndex, true, clips); }
        public void GetNextAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { INTERNAL_CALL_GetAnimatorClipInfoInternal(ref this, layerIndex, false, clips); }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref this, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref this, layerIndex, false); }
        internal string ResolveHash(int hash) { return INTERNAL_CALL_ResolveHashInternal(ref this, hash); }
        public bool IsInTransition(int layerIndex) { return INTERNAL_CALL_IsInTransitionInternal(ref this, layerIndex); }
        public int parameterCount { get { return INTERNAL_CALL_GetParameterCountInternal(ref this); } }
        public AnimatorControllerParameter[] parameters { get { return INTERNAL_CALL_GetParametersArrayInternal(ref this); } }
        public AnimatorControllerParameter GetParameter(int index)
        {
            AnimatorControllerParameter[] all = parameters;
            if (index < 0 || all == null || index >= all.Length)
                throw new IndexOutOfRangeException("Index must be between 0 and " + (all == null ? 0 : all.Length));
            return all[index];
        }
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            INTERNAL_CALL_CrossFadeInFixedTimeInternal(ref this, stateNameHash, transitionDuration, layer, fixedTime);
        }
        public void CrossFade(string stateName, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_CrossFadeInternal(ref this, stateNameHash, transitionDuration, layer, normalizedTime);
        }
        public void PlayInFixedTime(string stateName, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_PlayInFixedTimeInternal(ref this, stateNameHash, layer, fixedTime);
        }
        public void Play(string stateName, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            INTERNAL_CALL_PlayInternal(ref this, stateNameHash, layer, normalizedTime);
        }
        public bool HasState(int layerIndex, int stateID) { return INTERNAL_CALL_HasStateInternal(ref this, layerIndex, stateID); }
        public void SetFloat(string name, float value) { INTERNAL_CALL_SetFloatString(ref this, name, value); }
        public void SetFloat(int id, float value) { INTERNAL_CALL_SetFloatID(ref this, id, value); }
        public float GetFloat(string name) { return INTERNAL_CALL_GetFloatString(ref this, name); }
        public float GetFloat(int id) { return INTERNAL_CALL_GetFloatID(ref this, id); }
        public void SetBool(string name, bool value) { INTERNAL_CALL_SetBoolString(ref this, name, value); }
        public void SetBool(int id, bool value) { INTERNAL_CALL_SetBoolID(ref this, id, value); }
        public bool GetBool(string name) { return INTERNAL_CALL_GetBoolString(ref this, name); }
        public bool GetBool(int id) { return INTERNAL_CALL_GetBoolID(ref this, id); }
        public void SetInteger(string name, int value) { INTERNAL_CALL_SetIntegerString(ref this, name, value); }
        public void SetInteger(int id, int value) { INTERNAL_CALL_SetIntegerID(ref this, id, value); }
        public int GetInteger(string name) { return INTERNAL_CALL_GetIntegerString(ref this, name); }
        public int GetInteger(int id) { return INTERNAL_CALL_GetIntegerID(ref this, id); }
        public void SetTrigger(string name) { INTERNAL_CALL_SetTriggerString(ref this, name); }
        public void SetTrigger(int id) { INTERNAL_CALL_SetTriggerID(ref this, id); }
        public void ResetTrigger(string name) { INTERNAL_CALL_ResetTriggerString(ref this, name); }
        public void ResetTrigger(int id) { INTERNAL_CALL_ResetTriggerID(ref this, id); }
        public bool IsParameterControlledByCurve(string name) { return INTERNAL_CALL_IsParameterControlledByCurveString(ref this, name); }
        public bool IsParameterControlledByCurve(int id) { return INTERNAL_CALL_IsParameterControlledByCurveID(ref this, id); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern RuntimeAnimatorController INTERNAL_CALL_GetAnimatorControllerInternal(ref AnimatorControllerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int INTERNAL_CALL_GetLayerCountInternal(ref AnimatorControllerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string INTERNAL_CALL_GetLayerNameInternal(ref AnimatorControllerPlayable playable, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int INTERNAL_CALL_GetLayerIndexInternal(ref AnimatorControllerPlayable playable, string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float INTERNAL_CALL_GetLayerWeightInternal(ref AnimatorControllerPlayable playable, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetLayerWeightInternal(ref AnimatorControllerPlayable playable, int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal(ref AnimatorControllerPlayable playable, int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetNextAnimatorStateInfoInternal(ref AnimatorControllerPlayable playable, int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetAnimatorTransitionInfoInternal(ref AnimatorControllerPlayable playable, int layerIndex, out AnimatorTransitionInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimatorClipInfo[] INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal(ref AnimatorControllerPlayable playable, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetAnimatorClipInfoInternal(ref AnimatorControllerPlayable playable, int layerIndex, bool isCurrent, object clipInfo);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int INTERNAL_CALL_GetAnimatorClipInfoCountInternal(ref AnimatorControllerPlayable playable, int layerIndex, bool current);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimatorClipInfo[] INTERNAL_CALL_GetNextAnimatorClipInfoInternal(ref AnimatorControllerPlayable playable, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string INTERNAL_CALL_ResolveHashInternal(ref AnimatorControllerPlayable playable, int hash);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_IsInTransitionInternal(ref AnimatorControllerPlayable playable, int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int INTERNAL_CALL_GetParameterCountInternal(ref AnimatorControllerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AnimatorControllerParameter[] INTERNAL_CALL_GetParametersArrayInternal(ref AnimatorControllerPlayable playable);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_CrossFadeInFixedTimeInternal(ref AnimatorControllerPlayable playable, int stateNameHash, float transitionDuration, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_CrossFadeInternal(ref AnimatorControllerPlayable playable, int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_PlayInFixedTimeInternal(ref AnimatorControllerPlayable playable, int stateNameHash, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_PlayInternal(ref AnimatorControllerPlayable playable, int stateNameHash, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_HasStateInternal(ref AnimatorControllerPlayable playable, int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetFloatString(ref AnimatorControllerPlayable playable, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetFloatID(ref AnimatorControllerPlayable playable, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float INTERNAL_CALL_GetFloatString(ref AnimatorControllerPlayable playable, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float INTERNAL_CALL_GetFloatID(ref AnimatorControllerPlayable playable, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetBoolString(ref AnimatorControllerPlayable playable, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetBoolID(ref AnimatorControllerPlayable playable, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_GetBoolString(ref AnimatorControllerPlayable playable, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_GetBoolID(ref AnimatorControllerPlayable playable, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetIntegerString(ref AnimatorControllerPlayable playable, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetIntegerID(ref AnimatorControllerPlayable playable, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int INTERNAL_CALL_GetIntegerString(ref AnimatorControllerPlayable playable, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int INTERNAL_CALL_GetIntegerID(ref AnimatorControllerPlayable playable, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetTriggerString(ref AnimatorControllerPlayable playable, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_SetTriggerID(ref AnimatorControllerPlayable playable, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_ResetTriggerString(ref AnimatorControllerPlayable playable, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_ResetTriggerID(ref AnimatorControllerPlayable playable, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_IsParameterControlledByCurveString(ref AnimatorControllerPlayable playable, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_IsParameterControlledByCurveID(ref AnimatorControllerPlayable playable, int id);
    }
}

namespace OrvexEngine
{
    using OrvexEngine.Experimental.Director;

    // The controllers the Animator and the controller playables play; its
    // own members come with the Animator family.
    public partial class RuntimeAnimatorController : Object
    {
    }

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
