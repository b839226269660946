#pragma once

// The human trait: the built-in description of the human body onto which
// humanoid avatars are mapped. 55 bones (25 body bones, then 15 finger
// bones of the left hand and 15 of the right; finger bone k is finger k/3,
// phalanx k%3) and 95 muscles (55 body muscles, then 20 per hand; hand
// muscle m is finger m/4, kind m%4: "1 Stretched", "Spread", "2 Stretched",
// "3 Stretched"); which muscle drives which axis of which bone, the required
// bones, the default hierarchy, limits (degrees), masses and axis data.
//
// Scripts number the bones with UpperChest last (script 0-8 = bones 0-8,
// 9-53 = bones 10-54, 54 = bone 9); ScriptToBone / BoneToScript convert,
// mapping anything outside 0-54 to -1. Every index outside its range, and an
// axis outside 0-2, answers -1 (or false, 0).
//
// Threading: the lookups are pure and callable from any thread once the
// Animator class has initialised. Initialize (the Animator's class
// initialisation) builds the muscle and bone name lists and Cleanup (its
// clean-up) frees them; the name
// lists are read on the main thread inside that window. Ownership: the
// lists belong to this module (label kMemAnimation).

#include <cstdint>

#include "Runtime/Animation/Core/AnimationMath.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

struct AvatarConstant;
struct AxesDescription;
struct Skeleton;
struct SkeletonPose;

namespace HumanTrait
{
constexpr int32_t kBoneCount = 55;
constexpr int32_t kBodyBoneCount = 25;
constexpr int32_t kFingerBoneCount = 15;
constexpr int32_t kMuscleCount = 95;
constexpr int32_t kBodyMuscleCount = 55;
constexpr int32_t kHandMuscleCount = 20;
constexpr int32_t kRequiredBoneCount = 15;
constexpr int32_t kTDoFCount = 8;
constexpr int32_t kLeftHandFirstBone = 25;
constexpr int32_t kRightHandFirstBone = 40;
constexpr int32_t kLeftHandFirstMuscle = 55;
constexpr int32_t kRightHandFirstMuscle = 75;

enum BodyBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};

// A bone's default axis data: limits in degrees, ref axis 0 none, +-1 X,
// +-2 Y, +-3 Z.
struct HumanBoneDefaults
{
    math::float4 PreQ;
    math::float4 MainAxis;
    math::float4 Min;
    math::float4 Max;
    math::float4 Sgn;
    int32_t Type;
    int32_t RefAxis;
};

int32_t MuscleFromBone(int32_t bone, int32_t axis);
int32_t BoneFromMuscle(int32_t muscle);
bool RequiredBone(int32_t bone);
int32_t GetRequiredBoneCount();
int32_t GetParentBone(int32_t bone);
float GetMuscleDefaultMin(int32_t muscle);
float GetMuscleDefaultMax(int32_t muscle);
int32_t ScriptToBone(int32_t scriptBone);
int32_t BoneToScript(int32_t bone);
// Null outside 0-24 and 0-14.
const HumanBoneDefaults* GetBodyBoneDefaults(int32_t bodyBone);
const HumanBoneDefaults* GetFingerBoneDefaults(int32_t fingerBone);
// The bone of translation degree of freedom i and the bone it is measured
// from; -1 outside 0-7.
int32_t GetTDoFBone(int32_t i);
int32_t GetTDoFParentBone(int32_t i);
// The default mass of a body bone (they sum to 82.5); 0 outside 0-24.
float GetBoneDefaultMass(int32_t bodyBone);

// Whether the avatar's human description gives the body bone a collider:
// false outside 0-24, for a null avatar, one without a human or with an
// empty human skeleton.
bool HasCollider(const AvatarConstant* avatar, int32_t bodyBone);

// The raw names; null outside their ranges.
const char* GetBodyBoneName(int32_t bodyBone);
const char* GetBodyMuscleName(int32_t bodyMuscle);
const char* GetFingerName(int32_t finger);
const char* GetPhalanxName(int32_t phalanx);
const char* GetHandMuscleKindName(int32_t kind);

// The run-time lists: 95 muscle names, 55 bone names in script order (both
// empty outside the module's window).
void Initialize();
void Cleanup();
const dynamic_array<CoreString>& GetMuscleName();
const dynamic_array<CoreString>& GetBoneName();
// The bone name in bone order; empty outside 0-54 or the window.
const CoreString& GetBoneNameOfBone(int32_t bone);

// On a freshly built human's per-body-bone node indices (-1 unmapped) and
// masses: the mass of each missing optional bone moves onto the bone that
// takes its place (Neck, then the shoulders onto UpperChest, UpperChest onto
// Chest, Chest onto Spine, the toes onto the feet), its own becoming 0.
void FoldMissingBoneMasses(const int32_t* humanBoneIndex, float* humanBoneMass);

// A bone's defaults as the avatar builder's axes description (axis mode
// the ref axis).
AxesDescription DescribeAxes(const HumanBoneDefaults& defaults);
// Builds the axes of a hand's mapped finger bones (handBones: 15 skeleton
// nodes or -1) from their defaults, towards the next phalanx (scale 1) or
// away from the previous one (scale -0.75); `left` says which side the
// defaults describe as given.
void SetupFingerAxes(Skeleton& skeleton, const SkeletonPose& referencePose, const int32_t* handBones, bool left);
} // namespace HumanTrait
