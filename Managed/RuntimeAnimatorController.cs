// The controllers an Animator plays: a controller lists the clips it uses;
// an override controller plays another controller with some of its clips
// replaced, each override found by the original clip or its name.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class RuntimeAnimatorController : Object
    {
        public extern AnimationClip[] animationClips { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public partial class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimatorOverrideController(this, null); }
        public AnimatorOverrideController(RuntimeAnimatorController controller)
        {
            Internal_CreateAnimatorOverrideController(this, controller);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimatorOverrideController(AnimatorOverrideController self,
                                                                     RuntimeAnimatorController controller);

        public extern RuntimeAnimatorController runtimeAnimatorController
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }
        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value, true); }
        }

        public extern int overridesCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SendNotification();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AnimationClip Internal_GetClipByName(string name, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetClipByName(string name, AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AnimationClip Internal_GetClip(AnimationClip originalClip, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_SetClip(AnimationClip originalClip, AnimationClip overrideClip, bool notify);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnimationClip Internal_GetOriginalClip(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern AnimationClip Internal_GetOverrideClip(AnimationClip originalClip);
    }
}
