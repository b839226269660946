// The avatar asset, the descriptions of an avatar's bones (a human bone's
// mapping onto the model's skeleton and a skeleton bone's reference
// transform), the avatar builder that makes avatars from a hierarchy, the
// human pose handler that reads and writes a human pose on the transforms
// under a root, and the avatar mask: the body parts and transforms an
// animation layer may drive. Bone arguments are script bone indices
// (HumanTrait's numbering).
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class Avatar : Object
    {
        // Avatars are made by the engine or the avatar builder.
        Avatar() { }

        public extern bool isValid { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isHuman { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Degrees.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetMuscleMinMax(int muscleId, float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void SetParameter(int parameterId, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float GetAxisLength(int humanId);

        internal Quaternion GetPreRotation(int humanId)
        {
            Quaternion value;
            INTERNAL_CALL_GetPreRotation(this, humanId, out value);
            return value;
        }
        internal Quaternion GetPostRotation(int humanId)
        {
            Quaternion value;
            INTERNAL_CALL_GetPostRotation(this, humanId, out value);
            return value;
        }
        internal Vector3 GetLimitSign(int humanId)
        {
            Vector3 value;
            INTERNAL_CALL_GetLimitSign(this, humanId, out value);
            return value;
        }
        internal Quaternion GetZYRoll(int humanId, Vector3 uvw)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYRoll(this, humanId, ref uvw, out value);
            return value;
        }
        internal Quaternion GetZYPostQ(int humanId, Quaternion parentQ, Quaternion q)
        {
            Quaternion value;
            INTERNAL_CALL_GetZYPostQ(this, humanId, ref parentQ, ref q, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPreRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPostRotation(Avatar self, int humanId, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLimitSign(Avatar self, int humanId, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetZYRoll(Avatar self, int humanId, ref Vector3 uvw, out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetZYPostQ(Avatar self, int humanId, ref Quaternion parentQ, ref Quaternion q,
                                                    out Quaternion value);
    }

    // A human bone's limits in degrees; the defaults of the human trait are
    // used unless useDefaultValues is cleared.
    public struct HumanLimit
    {
        Vector3 m_Min;
        Vector3 m_Max;
        Vector3 m_Center;
        float m_AxisLength;
        int m_UseDefaultValues;

        public bool useDefaultValues
        {
            get { return m_UseDefaultValues != 0; }
            set { m_UseDefaultValues = value ? 1 : 0; }
        }
        public Vector3 min { get { return m_Min; } set { m_Min = value; } }
        public Vector3 max { get { return m_Max; } set { m_Max = value; } }
        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public float axisLength { get { return m_AxisLength; } set { m_AxisLength = value; } }
    }

    // Which transform (by name) plays which human bone (by HumanTrait's bone
    // name).
    public partial struct HumanBone
    {
        string m_BoneName;
        string m_HumanName;
        public HumanLimit limit;

        public string boneName { get { return m_BoneName; } set { m_BoneName = value; } }
        public string humanName { get { return m_HumanName; } set { m_HumanName = value; } }
    }

    // A named transform's reference (rest) local transform.
    public partial struct SkeletonBone
    {
        public string name;
        public string parentName;
        public Vector3 position;
        public Quaternion rotation;
        public Vector3 scale;
    }

    // A humanoid rig bone by bone: the bone mapping, the reference pose and
    // the twist, stretch and spacing values.
    public struct HumanDescription
    {
        public HumanBone[] human;
        public SkeletonBone[] skeleton;
        public float armTwist;
        public float foreArmTwist;
        public float upperLegTwist;
        public float legTwist;
        public float armStretch;
        public float legStretch;
        public float feetSpacing;
        public bool hasTranslationDoF;
    }

    public static class AvatarBuilder
    {
        // The failed build's message is logged; the returned avatar is then
        // not valid.
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription humanDescription)
        {
            if (go == null)
                throw new NullReferenceException("go is null");
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref humanDescription);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Avatar INTERNAL_CALL_BuildHumanAvatarMono(GameObject go, ref HumanDescription humanDescription);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Avatar BuildGenericAvatar(GameObject go, string rootMotionTransformName);
    }

    // A pose in the human muscle space: the body's position (in units of the
    // avatar's human scale) and rotation, and the 95 muscle values.
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;
    }

    // Reads and writes human poses on the transforms under a root through a
    // human avatar. Answers nothing (the pose is left as it is) once
    // disposed, or when the avatar is not human, was rebuilt or destroyed.
    public class HumanPoseHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root)
        {
            m_Ptr = IntPtr.Zero;
            Internal_HumanPoseHandler(this, avatar, root);
        }

        // A handler dropped without Dispose still releases its native one.
        ~HumanPoseHandler() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public void GetHumanPose(ref HumanPose humanPose)
        {
            if (humanPose.muscles == null || humanPose.muscles.Length < 95)
                humanPose.muscles = new float[95];
            INTERNAL_CALL_Internal_GetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation,
                                                humanPose.muscles);
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            if (humanPose.muscles == null || humanPose.muscles.Length < 95)
                throw new ArgumentException("HumanPose.muscles must hold 95 muscle values");
            INTERNAL_CALL_Internal_SetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation,
                                                humanPose.muscles);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_HumanPoseHandler(HumanPoseHandler self, Avatar avatar, Transform root);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_GetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition,
                                                               ref Quaternion bodyRotation, float[] muscles);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_SetHumanPose(HumanPoseHandler self, ref Vector3 bodyPosition,
                                                               ref Quaternion bodyRotation, float[] muscles);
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
