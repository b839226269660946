// The Animator as scripts use it: parameters by name or hash, layers,
// states and transitions, playback commands, the humanoid pose controls
// (IK goals and hints, look-at, body and root pose, target matching), the
// root-motion results, the recorder and the statistics text, each over its
// internal call. Failed parameter calls report nothing; their getters answer
// 0, 0.0 or false.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 }
    public enum AvatarIKHint { LeftKnee = 0, RightKnee = 1, LeftElbow = 2, RightElbow = 3 }
    public enum AvatarTarget { Root = 0, Body = 1, LeftFoot = 2, RightFoot = 3, LeftHand = 4, RightHand = 5 }
    public enum AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 }
    public enum AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 }
    public enum AnimatorRecorderMode { Offline = 0, Playback = 1, Record = 2 }

    public struct MatchTargetWeightMask
    {
        Vector3 m_PositionXYZWeight;
        float m_RotationWeight;

        public MatchTargetWeightMask(Vector3 positionXYZWeight, float rotationWeight)
        {
            m_PositionXYZWeight = positionXYZWeight;
            m_RotationWeight = rotationWeight;
        }
        public Vector3 positionXYZWeight { get { return m_PositionXYZWeight; } set { m_PositionXYZWeight = value; } }
        public float rotationWeight { get { return m_RotationWeight; } set { m_RotationWeight = value; } }
    }

    public partial class Animator : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);

        // --- Parameters ---
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(string name, float value, float dampTime, float deltaTime)
        {
            SetFloatStringDamp(name, value, dampTime, deltaTime);
        }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime)
        {
            SetFloatIDDamp(id, value, dampTime, deltaTime);
        }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatStringDamp(string name, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFloatIDDamp(int id, float value, float dampTime, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsParameterControlledByCurveID(int id);

        public extern int parameterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AnimatorControllerParameter[] parameters { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // --- Layers and states ---
        public extern int layerCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetLayerName(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetLayerIndex(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetLayerWeight(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetLayerWeight(int layerIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsInTransition(int layerIndex);

        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info;
            GetCurrentAnimatorStateInfo(layerIndex, out info);
            return info;
        }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex)
        {
            AnimatorStateInfo info;
            GetNextAnimatorStateInfo(layerIndex, out info);
            return info;
        }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex)
        {
            AnimatorTransitionInfo info;
            GetAnimatorTransitionInfo(layerIndex, out info);
            return info;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCurrentAnimatorStateInfo(int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetNextAnimatorStateInfo(int layerIndex, out AnimatorStateInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetAnimatorTransitionInfo(int layerIndex, out AnimatorTransitionInfo info);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetCurrentAnimatorClipInfoCount(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetNextAnimatorClipInfoCount(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex);
        public void GetCurrentAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips)
        {
            if (clips == null)
                throw new ArgumentNullException("clips");
            GetAnimatorClipInfoInternal(layerIndex, true, clips);
        }
        public void GetNextAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips)
        {
            if (clips == null)
                throw new ArgumentNullException("clips");
            GetAnimatorClipInfoInternal(layerIndex, false, clips);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetAnimatorClipInfoInternal(int layerIndex, bool isCurrent, object clips);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasState(int layerIndex, int stateID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern string ResolveHash(int hash);

        // --- Playback commands ---
        public void Play(string stateName) { Play(StringToHash(stateName), -1, float.NegativeInfinity); }
        public void Play(string stateName, int layer) { Play(StringToHash(stateName), layer, float.NegativeInfinity); }
        public void Play(string stateName, int layer, float normalizedTime)
        {
            Play(StringToHash(stateName), layer, normalizedTime);
        }
        public void Play(int stateNameHash) { Play(stateNameHash, -1, float.NegativeInfinity); }
        public void Play(int stateNameHash, int layer) { Play(stateNameHash, layer, float.NegativeInfinity); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play(int stateNameHash, int layer, float normalizedTime);
        public void PlayInFixedTime(string stateName, int layer, float fixedTime)
        {
            PlayInFixedTime(StringToHash(stateName), layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayInFixedTime(int stateNameHash, int layer, float fixedTime);
        public void CrossFade(string stateName, float transitionDuration)
        {
            CrossFade(StringToHash(stateName), transitionDuration, -1, float.NegativeInfinity);
        }
        public void CrossFade(string stateName, float transitionDuration, int layer, float normalizedTime)
        {
            CrossFade(StringToHash(stateName), transitionDuration, layer, normalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        public void CrossFadeInFixedTime(string stateName, float transitionDuration, int layer, float fixedTime)
        {
            CrossFadeInFixedTime(StringToHash(stateName), transitionDuration, layer, fixedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer,
                                                float fixedTime);

        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool applyRootMotion
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool linearVelocityBlending
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool fireEvents
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool logWarnings
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // --- IK goals and hints, look-at, body ---
        public Vector3 GetIKPosition(AvatarIKGoal goal)
        {
            Vector3 value;
            INTERNAL_CALL_GetIKPositionInternal(this, goal, out value);
            return value;
        }
        public void SetIKPosition(AvatarIKGoal goal, Vector3 goalPosition)
        {
            INTERNAL_CALL_SetIKPositionInternal(this, goal, ref goalPosition);
        }
        public Quaternion GetIKRotation(AvatarIKGoal goal)
        {
            Quaternion value;
            INTERNAL_CALL_GetIKRotationInternal(this, goal, out value);
            return value;
        }
        public void SetIKRotation(AvatarIKGoal goal, Quaternion goalRotation)
        {
            INTERNAL_CALL_SetIKRotationInternal(this, goal, ref goalRotation);
        }
        public float GetIKPositionWeight(AvatarIKGoal goal) { return GetIKPositionWeightInternal(goal); }
        public void SetIKPositionWeight(AvatarIKGoal goal, float value) { SetIKPositionWeightInternal(goal, value); }
        public float GetIKRotationWeight(AvatarIKGoal goal) { return GetIKRotationWeightInternal(goal); }
        public void SetIKRotationWeight(AvatarIKGoal goal, float value) { SetIKRotationWeightInternal(goal, value); }
        public Vector3 GetIKHintPosition(AvatarIKHint hint)
        {
            Vector3 value;
            INTERNAL_CALL_GetIKHintPositionInternal(this, hint, out value);
            return value;
        }
        public void SetIKHintPosition(AvatarIKHint hint, Vector3 hintPosition)
        {
            INTERNAL_CALL_SetIKHintPositionInternal(this, hint, ref hintPosition);
        }
        public float GetIKHintPositionWeight(AvatarIKHint hint) { return GetHintWeightPositionInternal(hint); }
        public void SetIKHintPositionWeight(AvatarIKHint hint, float value)
        {
            SetIKHintPositionWeightInternal(hint, value);
        }
        public void SetLookAtPosition(Vector3 lookAtPosition)
        {
            INTERNAL_CALL_SetLookAtPositionInternal(this, ref lookAtPosition);
        }
        public void SetLookAtWeight(float weight) { SetLookAtWeightInternal(weight, 0.0f, 1.0f, 0.0f, 0.5f); }
        public void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight,
                                    float clampWeight)
        {
            SetLookAtWeightInternal(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
        }
        public Vector3 bodyPosition
        {
            get { Vector3 value; INTERNAL_CALL_GetBodyPositionInternal(this, out value); return value; }
            set { INTERNAL_CALL_SetBodyPositionInternal(this, ref value); }
        }
        public Quaternion bodyRotation
        {
            get
            {
                Quaternion value = Quaternion.identity;
                INTERNAL_CALL_GetBodyRotationInternal(this, out value);
                return value;
            }
            set { INTERNAL_CALL_SetBodyRotationInternal(this, ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetIKPositionInternal(Animator self, AvatarIKGoal goal, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetIKPositionInternal(Animator self, AvatarIKGoal goal, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetIKRotationInternal(Animator self, AvatarIKGoal goal,
                                                               out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetIKRotationInternal(Animator self, AvatarIKGoal goal,
                                                               ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetIKPositionWeightInternal(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIKPositionWeightInternal(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetIKRotationWeightInternal(AvatarIKGoal goal);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIKRotationWeightInternal(AvatarIKGoal goal, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetIKHintPositionInternal(Animator self, AvatarIKHint hint,
                                                                   out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetIKHintPositionInternal(Animator self, AvatarIKHint hint,
                                                                   ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetHintWeightPositionInternal(AvatarIKHint hint);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetIKHintPositionWeightInternal(AvatarIKHint hint, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLookAtPositionInternal(Animator self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetLookAtWeightInternal(float weight, float bodyWeight, float headWeight, float eyesWeight,
                                            float clampWeight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetBodyPositionInternal(Animator self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetBodyPositionInternal(Animator self, ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetBodyRotationInternal(Animator self, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetBodyRotationInternal(Animator self, ref Quaternion value);

        public Transform GetBoneTransform(HumanBodyBones humanBoneId)
        {
            return GetBoneTransformInternal((int)humanBoneId);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Transform GetBoneTransformInternal(int humanBoneId);
        public void SetBoneLocalRotation(HumanBodyBones humanBoneId, Quaternion rotation)
        {
            INTERNAL_CALL_SetBoneLocalRotationInternal(this, (int)humanBoneId, ref rotation);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetBoneLocalRotationInternal(Animator self, int humanBoneId,
                                                                      ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsBoneTransform(Transform transform);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool IsControlled(Transform transform);

        public extern bool isRootPositionOrRotationControlledByCurves
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // --- State machine behaviours ---
        public T GetBehaviour<T>() where T : StateMachineBehaviour { return GetBehaviour(typeof(T)) as T; }
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour
        {
            return (T[])GetBehaviours(typeof(T));
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern object GetBehaviour(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetBehaviours(Type type);

        // --- Root pose and root motion ---
        public Vector3 rootPosition
        {
            get { Vector3 value; INTERNAL_get_rootPosition(out value); return value; }
            set { INTERNAL_set_rootPosition(ref value); }
        }
        public Quaternion rootRotation
        {
            get { Quaternion value; INTERNAL_get_rootRotation(out value); return value; }
            set { INTERNAL_set_rootRotation(ref value); }
        }
        public Vector3 deltaPosition { get { Vector3 value; INTERNAL_get_deltaPosition(out value); return value; } }
        public Quaternion deltaRotation
        {
            get { Quaternion value; INTERNAL_get_deltaRotation(out value); return value; }
        }
        public Vector3 velocity { get { Vector3 value; INTERNAL_get_velocity(out value); return value; } }
        public Vector3 angularVelocity
        {
            get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; }
        }
        public Vector3 pivotPosition { get { Vector3 value; INTERNAL_get_pivotPosition(out value); return value; } }
        public Vector3 targetPosition { get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; } }
        public Quaternion targetRotation
        {
            get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rootPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rootPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rootRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rootRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_deltaPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_deltaRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivotPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_targetRotation(out Quaternion value);

        public extern float gravityWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float pivotWeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float feetPivotActive
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stabilizeFeet
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool layersAffectMassCenter
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal bool IsInIKPass() { return CheckIfInIKPassInternal(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool CheckIfInIKPassInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTarget(AvatarTarget targetIndex, float targetNormalizedTime);

        // --- Target matching and the built-in move ---
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
                                MatchTargetWeightMask weightMask, float startNormalizedTime)
        {
            MatchTarget(matchPosition, matchRotation, targetBodyPart, weightMask, startNormalizedTime, 1.0f);
        }
        public void MatchTarget(Vector3 matchPosition, Quaternion matchRotation, AvatarTarget targetBodyPart,
                                MatchTargetWeightMask weightMask, float startNormalizedTime,
                                float targetNormalizedTime)
        {
            INTERNAL_CALL_MatchTarget(this, ref matchPosition, ref matchRotation, targetBodyPart, ref weightMask,
                                      startNormalizedTime, targetNormalizedTime);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MatchTarget(Animator self, ref Vector3 matchPosition,
                                                     ref Quaternion matchRotation, AvatarTarget targetBodyPart,
                                                     ref MatchTargetWeightMask weightMask,
                                                     float startNormalizedTime, float targetNormalizedTime);
        public void InterruptMatchTarget() { InterruptMatchTarget(true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InterruptMatchTarget(bool completeMatch);
        public extern bool isMatchingTarget { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ApplyBuiltinRootMotion();

        // --- Recorder and statistics ---
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StartRecording(int frameCount);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopRecording();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StartPlayback();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopPlayback();
        public extern AnimatorRecorderMode recorderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float recorderStartTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float recorderStopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float playbackTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetStats();
    }
}
