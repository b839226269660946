// What an Animator or a legacy Animation plays: Motion, the base with its
// average speeds and kind, and AnimationClip, which scripts also build and
// edit at run time (curves, events, range and settings) and sample onto a
// game object.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Motion : Object
    {
        public extern float averageDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float averageAngularSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Vector3 averageSpeed { get { Vector3 value; INTERNAL_get_averageSpeed(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_averageSpeed(out Vector3 value);
        public extern float apparentSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHumanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ValidateIfRetargetable(bool val);
        public extern bool isAnimatorMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed partial class AnimationClip : Motion
    {
        public AnimationClip() { Internal_CreateAnimationClip(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationClip(AnimationClip self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);

        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern float startTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern float stopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float frameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);

        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);

        public new extern bool legacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool humanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool empty { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }
        public AnimationEvent[] events
        {
            get { return GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void AddEventInternal(AnimationEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetEventsInternal(AnimationEvent[] events);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AnimationEvent[] GetEventsInternal();
    }
}
