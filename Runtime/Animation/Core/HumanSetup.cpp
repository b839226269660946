/*
 * Builds a human record and fills it from a global reference pose. HumanSetupFromPose derives the
 * body transform and scale, then gives each mapped bone its axes, using the trait's default rows
 * and a reference bone picked by ReferenceOf. HumanSetupColliders reads the lengths of those axes
 * back to size one shape per mapped bone, so it has to run second. The passes share nothing but
 * the Human and its skeleton, and bones without a node are skipped.
 */
#include "Runtime/Animation/Core/HumanSetup.h"

#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"

using namespace HumanTrait;
using math::float4;

// Any failed allocation makes the whole call return null. What was allocated before that is not
// released here, since it belongs to the allocator.
Human* HumanCreate(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount,
                   BlobAllocator& allocator)
{
    Human* human = allocator.Construct<Human>();
    if (human == nullptr)
        return nullptr;
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    if (handleCount != 0)
    {
        Handle* handles = allocator.Construct<Handle>(handleCount);
        if (handles == nullptr)
            return nullptr;
        // The count is set only once its array exists, so that a nonzero count goes with a valid
        // pointer.
        human->m_Handles.Set(handles);
        human->m_HandlesCount = handleCount;
    }
    if (colliderCount != 0)
    {
        HumanCollider* colliders = allocator.Construct<HumanCollider>(colliderCount);
        if (colliders == nullptr)
            return nullptr;
        human->m_ColliderArray.Set(colliders);
        human->m_ColliderCount = colliderCount;
    }
    return human;
}

namespace
{
float4 GlobalPosition(const SkeletonPose& global, int32_t node)
{
    // An absent bone has node -1 and ends here as the origin, so callers need no test of their
    // own.
    if (node < 0 || uint32_t(node) >= global.m_Count)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 p = math::Load(global.m_X[node].t);
    p.w = 0.0f;
    return p;
}

// The first present bone of the list; the last one without test.
int32_t FirstPresent(const Human& human, std::initializer_list<int32_t> bones)
{
    // When no bone of the list is present, the last one is returned although it is absent too. Its
    // node is then -1, which the caller passes on as having no reference.
    int32_t chosen = -1;
    for (int32_t bone : bones)
    {
        chosen = bone;
        if (HumanBoneNode(human, bone) != -1)
            break;
    }
    return chosen;
}

// The bone that a bone's axes are set up against, and the factor handed to SetupAxes with it.
struct AxesReference
{
    int32_t bone; // -1 for none
    float factor;
};

AxesReference ReferenceOf(const Human& human, const SkeletonPose& global, int32_t bone)
{
    switch (bone)
    {
    case kHips:
        return {kSpine, 1.0f};
    case kLeftUpperLeg:
    case kRightUpperLeg:
    case kLeftLowerLeg:
    case kRightLowerLeg:
    case kLeftShoulder:
    case kRightShoulder:
    case kLeftUpperArm:
    case kRightUpperArm:
    case kLeftLowerArm:
    case kRightLowerArm:
        // The next bone down the limb is two further on in the trait's order.
        return {bone + 2, 1.0f};
    case kLeftFoot:
    case kRightFoot:
        // A foot has no reference bone; its factor is the negated height of the foot in the
        // reference pose. A foot node at y = 0.08 gives -0.08.
        return {-1, -GlobalPosition(global, HumanBoneNode(human, bone)).y};
    case kSpine:
        // Chest, upper chest and neck are optional, so the spine looks upwards to the nearest one
        // that is mapped and ends at the required head.
        return {FirstPresent(human, {kChest, kUpperChest, kNeck, kHead}), 1.0f};
    case kChest:
        return {FirstPresent(human, {kUpperChest, kNeck, kHead}), 1.0f};
    case kUpperChest:
        return {FirstPresent(human, {kNeck, kHead}), 1.0f};
    case kNeck:
        return {kHead, 1.0f};
    case kHead:
    {
        // The head has no bone further up to aim at, so it refers back down the spine with a
        // negative factor. The factor shrinks the further down the reference lies: -1 for the
        // neck, -0.5 for the chest and -0.25 for the spine.
        const int32_t reference = FirstPresent(human, {kNeck, kChest, kSpine});
        return {reference, reference == kNeck ? -1.0f : (reference == kChest ? -0.5f : -0.25f)};
    }
    case kLeftHand:
    case kRightHand:
        // Two back in the trait's order is the lower arm of the same side.
        return {bone - 2, -0.5f};
    case kLeftToes:
    case kRightToes:
        // Fifteen back is the foot of the same side: 20 - 15 = 5 on the left, 21 - 15 = 6 on the
        // right.
        return {bone - 15, 0.5f};
    default: // the eyes and the jaw
        return {-1, 0.1f};
    }
}
} // namespace

void HumanSetupFromPose(Human& human, const SkeletonPose& global)
{
    // Reset first, so that the two computations below do not see a body transform left over from
    // an earlier set-up.
    human.m_RootX = math::xform();
    const float4 position = ComputeBodyPosition(human, global);
    const float4 rotation = ComputeBodyRotation(human, global);
    human.m_RootX.t = math::Store3(position);
    human.m_RootX.q = rotation;
    human.m_RootX.s = math::float3(1.0f, 1.0f, 1.0f);
    // The scale is the height of the body position above the origin, so the reference pose has to
    // stand on y = 0 for it to be a true height.
    human.m_Scale = position.y;

    // Without a skeleton the body transform and the scale are still set; only the default pose and
    // the axes are left out.
    Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    if (SkeletonPose* pose = human.m_SkeletonPose.Get())
        SkeletonPoseComputeLocal(*skeleton, global, *pose);
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
    {
        const int32_t node = HumanBoneNode(human, bone);
        if (node == -1)
            continue;
        const AxesReference reference = ReferenceOf(human, global, bone);
        // Covers both having no reference bone and having one that is not mapped: SetupAxes gets
        // -1 in either case.
        const int32_t referenceNode = reference.bone == -1 ? -1 : HumanBoneNode(human, reference.bone);
        // The defaults are never null here, because the loop stays within the body bones. Both
        // sides pass true where SetupFingerAxes passes its side; left and right limbs differ
        // through their own rows in the defaults.
        SetupAxes(*skeleton, global, DescribeAxes(*GetBodyBoneDefaults(bone)), node, referenceNode, true,
                  reference.factor);
    }
}

namespace
{
struct ColliderShape
{
    uint32_t type;
    uint32_t motion[3];
    // The order is lowest X, highest X, highest Y, highest Z. Y and Z have no lowest value of
    // their own.
    float limits[4];
};

void SetShape(HumanCollider& collider, const ColliderShape& shape)
{
    collider.m_Type = shape.type;
    collider.m_XMotionType = shape.motion[0];
    collider.m_YMotionType = shape.motion[1];
    collider.m_ZMotionType = shape.motion[2];
    collider.m_MinLimitX = shape.limits[0];
    collider.m_MaxLimitX = shape.limits[1];
    collider.m_MaxLimitY = shape.limits[2];
    collider.m_MaxLimitZ = shape.limits[3];
}

// Fills the collider of one body bone whose axes are L long; hw and sw are
// the hip and shoulder widths.
void ShapeCollider(HumanCollider& collider, int32_t bone, float L, float hw, float sw)
{
    math::xform& x = collider.m_X;
    x = math::xform();
    // The shape is L long in x with its centre at L / 2, so it reaches from the bone's origin to
    // the end of its axes. With L = 0.4 the centre lies at 0.2.
    x.s.x = L;
    x.t.x = L / 2.0f;
    auto scaleYZ = [&](float y, float z)
    {
        x.s.y = y;
        x.s.z = z;
    };
    switch (bone)
    {
    case kHips:
        // The hips are centred on their bone instead of starting at it, while their length stays
        // L.
        x.t.x = 0.0f;
        scaleYZ(hw, 1.5f * hw);
        SetShape(collider, {1, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    case kLeftUpperLeg:
    case kRightUpperLeg:
        scaleYZ(0.175f * L, 0.175f * L);
        SetShape(collider, {4, {2, 2, 2}, {-70, 10, 45, 60}});
        break;
    case kLeftLowerLeg:
    case kRightLowerLeg:
        scaleYZ(0.175f * L, 0.175f * L);
        SetShape(collider, {4, {2, 1, 2}, {0, 130, 0, 10}});
        break;
    case kLeftFoot:
    case kRightFoot:
        // Moves the centre down by a quarter of the shape's height of 0.85 * sw.
        x.t.y = -0.25f * 0.85f * sw;
        scaleYZ(0.85f * sw, 0.4f * sw);
        SetShape(collider, {1, {2, 2, 2}, {-45, 20, 30, 50}});
        break;
    case kSpine:
        scaleYZ(0.8f * hw, 1.2f * hw);
        SetShape(collider, {2, {2, 2, 2}, {-7, 7, 7, 7}});
        break;
    case kChest:
        scaleYZ(0.6f * sw, sw);
        SetShape(collider, {1, {2, 2, 2}, {-11, 11, 11, 11}});
        break;
    case kNeck:
        x.t.y = 0.1f * L;
        scaleYZ(0.33f * L, 0.33f * L);
        SetShape(collider, {2, {2, 2, 2}, {-10, 10, 20, 5}});
        break;
    case kHead:
        // The position keeps half the axes length; the scale is the
        // shoulders'.
        x.t.y = 0.2f * 0.6f * sw;
        x.s.x = 0.6f * sw;
        scaleYZ(0.45f * sw, 0.4f * sw);
        SetShape(collider, {2, {2, 2, 2}, {-5, 8, 20, 10}});
        break;
    case kLeftShoulder:
    case kRightShoulder:
        scaleYZ(0.2f * sw, 0.1f * sw);
        SetShape(collider, {0, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    case kLeftUpperArm:
    case kRightUpperArm:
        scaleYZ(0.25f * L, 0.25f * L);
        SetShape(collider, {4, {2, 2, 2}, {-100, 100, 20, 45}});
        break;
    // The forearms are the one pair with a case for each side, because their X range changes sign:
    // -130 to 0 on the left, 0 to 130 on the right.
    case kLeftLowerArm:
        scaleYZ(0.25f * L, 0.25f * L);
        SetShape(collider, {4, {2, 1, 2}, {-130, 0, 5, 20}});
        break;
    case kRightLowerArm:
        scaleYZ(0.25f * L, 0.25f * L);
        SetShape(collider, {4, {2, 1, 2}, {0, 130, 5, 20}});
        break;
    case kLeftHand:
    case kRightHand:
        scaleYZ(0.2f * L, 0.5f * L);
        SetShape(collider, {1, {2, 2, 2}, {-30, 30, 40, 25}});
        break;
    case kLeftToes:
    case kRightToes:
        // Half the height of 0.2 * sw, so the top of the shape is level with the bone.
        x.t.y = -0.5f * 0.2f * sw;
        scaleYZ(0.2f * sw, 0.4f * sw);
        SetShape(collider, {0, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    default: // UpperChest, the eyes and the jaw keep the default scale
        SetShape(collider, {0, {0, 0, 0}, {0, 0, 0, 0}});
        break;
    }
}
} // namespace

// Needs the skeleton's axes to be set up already, as each shape takes its length from them. A
// human without a skeleton or without colliders is left unchanged.
void HumanSetupColliders(Human& human, const SkeletonPose& global)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    HumanCollider* colliders = human.m_ColliderArray.Get();
    if (skeleton == nullptr || colliders == nullptr)
        return;
    auto at = [&](int32_t bone) { return GlobalPosition(global, HumanBoneNode(human, bone)); };
    // The widths are plain distances between the left and right upper legs and upper arms. These
    // are required bones; an unmapped one would be measured from the origin.
    const float hw = math::Length3(at(kRightUpperLeg) - at(kLeftUpperLeg));
    const float sw = math::Length3(at(kLeftUpperArm) - at(kRightUpperArm));
    uint32_t next = 0;
    // Colliders are handed out without gaps in bone order, so next counts mapped bones only. When
    // they run out, the remaining bones keep the m_ColliderIndex they had.
    for (int32_t bone = 0; bone < kBodyBoneCount && next < human.m_ColliderCount; ++bone)
    {
        const int32_t node = HumanBoneNode(human, bone);
        if (node == -1)
            continue;
        const int32_t axesId = skeleton->m_Node[node].m_AxesId;
        // A node without valid axes falls back to the length of default axes.
        const float length = axesId >= 0 && uint32_t(axesId) < skeleton->m_AxesCount
                                 ? skeleton->m_AxesArray[axesId].m_Length
                                 : Axes().m_Length;
        ShapeCollider(colliders[next], bone, length, hw, sw);
        // HasCollider later reads this entry, where -1 stands for no collider.
        human.m_ColliderIndex[bone] = int32_t(next);
        ++next;
    }
}
