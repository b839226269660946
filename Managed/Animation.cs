// The legacy Animation component: its clips by name, played, cross-faded,
// blended, queued, rewound and stopped, its states (by name, by index or in
// a foreach) and its settings.
using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum PlayMode { StopSameLayer = 0, StopAll = 4 }
    public enum QueueMode { CompleteOthers = 0, PlayNow = 2 }
    public enum AnimationBlendMode { Blend = 0, Additive = 1 }
    public enum AnimationCullingType { AlwaysAnimate = 0, BasedOnRenderers = 1 }

    public sealed partial class Animation : Behaviour, IEnumerable
    {
        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool playAutomatically
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void Stop() { INTERNAL_CALL_Stop(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Stop(Animation self);
        public void Stop(string name) { Internal_StopByName(name); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_StopByName(string name);
        public void Rewind(string name) { Internal_RewindByName(name); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_RewindByName(string name);
        public void Rewind() { INTERNAL_CALL_Rewind(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rewind(Animation self);
        public void Sample() { INTERNAL_CALL_Sample(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Sample(Animation self);

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsPlaying(string name);

        public AnimationState this[string name] { get { return GetState(name); } }

        public bool Play() { return PlayDefaultAnimation(PlayMode.StopSameLayer); }
        public bool Play(PlayMode mode) { return PlayDefaultAnimation(mode); }
        public bool Play(string animation) { return Play(animation, PlayMode.StopSameLayer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Play(string animation, PlayMode mode);

        public void CrossFade(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void CrossFade(string animation, float fadeLength)
        {
            CrossFade(animation, fadeLength, PlayMode.StopSameLayer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CrossFade(string animation, float fadeLength, PlayMode mode);

        public void Blend(string animation) { Blend(animation, 1f, 0.3f); }
        public void Blend(string animation, float targetWeight) { Blend(animation, targetWeight, 0.3f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Blend(string animation, float targetWeight, float fadeLength);

        public AnimationState CrossFadeQueued(string animation)
        {
            return CrossFadeQueued(animation, 0.3f, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState CrossFadeQueued(string animation, float fadeLength)
        {
            return CrossFadeQueued(animation, fadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue)
        {
            return CrossFadeQueued(animation, fadeLength, queue, PlayMode.StopSameLayer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue,
                                                     PlayMode mode);

        public AnimationState PlayQueued(string animation)
        {
            return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }
        public AnimationState PlayQueued(string animation, QueueMode queue)
        {
            return PlayQueued(animation, queue, PlayMode.StopSameLayer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState PlayQueued(string animation, QueueMode queue, PlayMode mode);

        public void AddClip(AnimationClip clip, string newName) { AddClip(clip, newName, int.MinValue, int.MaxValue); }
        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame, bool addLoopFrame);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveClip(AnimationClip clip);
        public void RemoveClip(string clipName) { RemoveClip2(clipName); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void RemoveClip2(string clipName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetClipCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool PlayDefaultAnimation(PlayMode mode);

        public void SyncLayer(int layer) { INTERNAL_CALL_SyncLayer(this, layer); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SyncLayer(Animation self, int layer);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnimationState GetState(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnimationState GetStateAtIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetStateCount();

        public IEnumerator GetEnumerator() { return new Enumerator(this); }

        sealed class Enumerator : IEnumerator
        {
            readonly Animation m_Outer;
            int m_Index = -1;

            internal Enumerator(Animation outer) { m_Outer = outer; }
            public object Current { get { return m_Outer.GetStateAtIndex(m_Index); } }
            public bool MoveNext() { return ++m_Index < m_Outer.GetStateCount(); }
            public void Reset() { m_Index = -1; }
        }

        public extern bool animatePhysics
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool animateOnlyIfVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern AnimationCullingType cullingType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The component keeps no bounds: they read as zero.
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);
    }
}
