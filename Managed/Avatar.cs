// The avatar asset, the descriptions of an avatar's bones (a human bone's
// mapping onto the model's skeleton and a skeleton bone's reference
// transform), and the avatar mask: the body parts and transforms an
// animation layer may drive.
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Avatar : Object
    {
    }

    public partial struct HumanBone
    {
    }

    public partial struct SkeletonBone
    {
    }

    public enum AvatarMaskBodyPart
    {
        Root = 0,
        Body = 1,
        Head = 2,
        LeftLeg = 3,
        RightLeg = 4,
        LeftArm = 5,
        RightArm = 6,
        LeftFingers = 7,
        RightFingers = 8,
        LeftFootIK = 9,
        RightFootIK = 10,
        LeftHandIK = 11,
        RightHandIK = 12,
        LastBodyPart = 13
    }

    public sealed partial class AvatarMask : Object
    {
        public AvatarMask() { Internal_Create(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(AvatarMask self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetHumanoidBodyPartActive(AvatarMaskBodyPart index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetHumanoidBodyPartActive(AvatarMaskBodyPart index, bool value);

        public extern int transformCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void AddTransformPath(Transform transform) { AddTransformPath(transform, true); }
        public void AddTransformPath(Transform transform, bool recursive)
        {
            Internal_AddTransformPath(transform, recursive);
        }
        public void RemoveTransformPath(Transform transform) { RemoveTransformPath(transform, true); }
        public void RemoveTransformPath(Transform transform, bool recursive)
        {
            Internal_RemoveTransformPath(transform, recursive);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_AddTransformPath(Transform transform, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_RemoveTransformPath(Transform transform, bool recursive);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetTransformPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTransformPath(int index, string path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetTransformActive(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTransformActive(int index, bool value);

        internal extern bool hasFeetIK { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
