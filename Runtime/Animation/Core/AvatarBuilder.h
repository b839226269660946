#pragma once

// Building an avatar at run time from a live transform hierarchy and a
// human description: a generic avatar (every transform under the root, an
// optional root-motion transform) or a human one (the transforms the
// description names, pruned to the branches that lead to a mapped human
// bone, with the human record set up from the description's reference
// pose). The description is validated against the hierarchy first; the
// first failed check ends the build with its message and the avatar is left
// as it was. A build that passes hands one finished constant and its path
// table to Avatar::SetAsset.
//
// Names match as whole, case-sensitive byte strings. Descriptions come from
// scripts: any number of bones, any names; every check runs before a record
// is made, and name lookups are linear (descriptions hold tens to a few
// hundred bones).
//
// Threading: main thread (the hierarchy and the avatar are main-thread
// objects). Ownership: the description belongs to the caller; the records
// live in a temporary arena released after the avatar copied them.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationMath.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Avatar;
class GameObject;
class Transform;
struct ScriptHumanDescription;

// A human bone's limits in degrees; m_Modified asks for them in place of the
// trait's defaults (m_Value and m_Length are carried, not used).
struct HumanLimit
{
    math::float3 m_Min;
    math::float3 m_Max;
    math::float3 m_Value;
    float m_Length = 0.0f;
    bool m_Modified = false;
};

// Which transform (by name) plays which human bone (by the trait's bone
// name: "Hips", "LeftUpperLeg", ..., "Left Thumb Proximal", ...).
struct HumanBone
{
    CoreString m_BoneName{kMemAnimation};
    CoreString m_HumanName{kMemAnimation};
    HumanLimit m_Limit;
};

// The reference (rest) local transform of a named transform.
struct SkeletonBone
{
    CoreString m_Name{kMemAnimation};
    CoreString m_ParentName{kMemAnimation};
    math::float3 m_Position;
    math::float4 m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    math::float3 m_Scale{1.0f, 1.0f, 1.0f};
};

struct HumanDescription
{
    dynamic_array<HumanBone> m_Human{kMemAnimation};
    dynamic_array<SkeletonBone> m_Skeleton{kMemAnimation};
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    // Generic avatars only; empty for none.
    CoreString m_RootMotionBoneName{kMemAnimation};
    math::float4 m_RootMotionBoneRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_HasTranslationDoF = false;
    // Checks each transform's parent against the described parent names.
    bool m_SkeletonHasParents = false;

    // The script side's description (its layout is the bindings'); no
    // root-motion values and no parent check.
    static HumanDescription FromScript(const ScriptHumanDescription& description);
};

namespace AvatarBuilder
{
enum AvatarType : int32_t
{
    kGeneric = 2,
    kHuman = 3,
};

// Validates and builds into `avatar`; true on success with `error` empty,
// else false with "AvatarBuilder '<game object>': <message>" and the avatar
// untouched. filterByDescription keeps only the transforms the description's
// skeleton names.
bool BuildAvatar(CoreString& error, Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                 AvatarType type, bool filterByDescription);
} // namespace AvatarBuilder

// A transform's local position, rotation and scale as a pose entry.
math::xform ReadLocalTransform(const Transform& transform);
