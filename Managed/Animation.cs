// The legacy Animation component: clips added by name, played, cross-faded
// and stopped by name; and the script side of AnimationClip that builds a
// legacy clip at run time (its curves and events).
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum PlayMode { StopSameLayer = 0, StopAll = 4 }
    public enum AnimationCullingType { AlwaysAnimate = 0, BasedOnRenderers = 1 }

    public sealed partial class Animation : Behaviour
    {
        public bool Play() { return PlayNamed("", 0); }
        public bool Play(string animation) { return PlayNamed(animation, 0); }
        public bool Play(string animation, PlayMode mode) { return PlayNamed(animation, (int)mode); }
        public void CrossFade(string animation) { CrossFadeNamed(animation, 0.3f, 0); }
        public void CrossFade(string animation, float fadeLength) { CrossFadeNamed(animation, fadeLength, 0); }
        public void CrossFade(string animation, float fadeLength, PlayMode mode)
        {
            CrossFadeNamed(animation, fadeLength, (int)mode);
        }
        public void Stop(string name) { StopNamed(name); }
        public bool IsPlaying(string name) { return IsPlayingNamed(name); }

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public WrapMode wrapMode
        {
            get { return (WrapMode)GetWrapModeValue(); }
            set { SetWrapModeValue((int)value); }
        }
        public extern bool animatePhysics
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public AnimationCullingType cullingType
        {
            get { return (AnimationCullingType)GetCullingTypeValue(); }
            set { SetCullingTypeValue((int)value); }
        }
        public bool animateOnlyIfVisible
        {
            get { return GetCullingTypeValue() == 1; }
            set { SetCullingTypeValue(value ? 1 : 0); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetClipCount();
        public void AddClip(AnimationClip clip, string newName) { AddClip(clip, newName, int.MinValue, int.MaxValue); }
        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame, bool addLoopFrame);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SyncLayer(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Sample();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool PlayNamed(string animation, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CrossFadeNamed(string animation, float fadeLength, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopNamed(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool IsPlayingNamed(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetWrapModeValue();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetWrapModeValue(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int GetCullingTypeValue();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetCullingTypeValue(int type);
    }

    public partial class Motion : Object {}

    public sealed partial class AnimationClip : Motion
    {
        public AnimationClip() { Internal_Create(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(AnimationClip self);

        public extern bool legacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);

        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);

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
