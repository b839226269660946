/*
 * Holds the fixed tables of the human trait and converts between its numberings of bones, muscles
 * and script bones. The numbering functions read constant tables, so they work at any time. The
 * name lists exist only between Initialize and Cleanup, and outside that span their getters return
 * empty results. FoldMissingBoneMasses, DescribeAxes and SetupFingerAxes turn the default rows
 * into the data of one particular avatar.
 */
#include "Runtime/Animation/Core/HumanTrait.h"

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

using math::float4;

namespace
{
using namespace HumanTrait;

// One body bone of the trait. The parent is the one in the complete trait, so it may name an
// optional bone that an avatar lacks.
struct BodyBoneRow
{
    const char* name;
    bool required;
    int32_t parent;
    // The muscle that drives the X, Y and Z axis, or -1 for none. The spine's {2, 1, 0} means that
    // muscle 2 twists about X while muscle 0 bends about Z.
    int32_t muscle[3];
    float mass;
};

// Rows are looked up by bone number, so their order has to match the bone constants and the rows
// of kBodyDefaults. Each body muscle from 0 to 54 occurs exactly once, which BoneFromMuscle relies
// on. The masses add up to 82.5.
constexpr BodyBoneRow kBodyBones[kBodyBoneCount] = {
    {"Hips", true, -1, {-1, -1, -1}, 12.0f},
    {"LeftUpperLeg", true, kHips, {23, 22, 21}, 10.0f},
    {"RightUpperLeg", true, kHips, {31, 30, 29}, 10.0f},
    {"LeftLowerLeg", true, kLeftUpperLeg, {25, -1, 24}, 4.0f},
    {"RightLowerLeg", true, kRightUpperLeg, {33, -1, 32}, 4.0f},
    {"LeftFoot", true, kLeftLowerLeg, {-1, 27, 26}, 0.8f},
    {"RightFoot", true, kRightLowerLeg, {-1, 35, 34}, 0.8f},
    {"Spine", true, kHips, {2, 1, 0}, 2.5f},
    {"Chest", false, kSpine, {5, 4, 3}, 12.0f},
    {"UpperChest", false, kChest, {8, 7, 6}, 12.0f},
    {"Neck", false, kUpperChest, {11, 10, 9}, 1.0f},
    {"Head", true, kNeck, {14, 13, 12}, 4.0f},
    {"LeftShoulder", false, kUpperChest, {-1, 38, 37}, 0.5f},
    {"RightShoulder", false, kUpperChest, {-1, 47, 46}, 0.5f},
    {"LeftUpperArm", true, kLeftShoulder, {41, 40, 39}, 2.0f},
    {"RightUpperArm", true, kRightShoulder, {50, 49, 48}, 2.0f},
    {"LeftLowerArm", true, kLeftUpperArm, {43, -1, 42}, 1.5f},
    {"RightLowerArm", true, kRightUpperArm, {52, -1, 51}, 1.5f},
    {"LeftHand", true, kLeftLowerArm, {-1, 45, 44}, 0.5f},
    {"RightHand", true, kRightLowerArm, {-1, 54, 53}, 0.5f},
    {"LeftToes", false, kLeftFoot, {-1, -1, 28}, 0.2f},
    {"RightToes", false, kRightFoot, {-1, -1, 36}, 0.2f},
    {"LeftEye", false, kHead, {-1, 16, 15}, 0.0f},
    {"RightEye", false, kHead, {-1, 18, 17}, 0.0f},
    {"Jaw", false, kHead, {-1, 20, 19}, 0.0f},
};

// These quaternions are not unit length: with w = 1, x, y and z hold the tangent of the half
// angle. An x of -0.268 is a turn of about -30 degrees about X.
float4 Q(float x, float y, float z)
{
    return float4(x, y, z, 1.0f);
}
float4 V(float x, float y, float z, float w = 0.0f)
{
    return float4(x, y, z, w);
}

// PreQ, MainAxis, Min, Max, Sgn, Type, RefAxis.
const HumanBoneDefaults kBodyDefaults[kBodyBoneCount] = {
    {Q(0, 0, 0), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 1, 0},
    {Q(-0.268f, 0, 0), V(1, 0, 0), V(-60, -60, -90), V(60, 60, 50), V(1, 1, 1, 1), 1, 0},
    {Q(-0.268f, 0, 0), V(1, 0, 0), V(-60, -60, -90), V(60, 60, 50), V(-1, -1, 1, 1), 1, 0},
    {Q(0.839f, 0, 0), V(1, 0, 0), V(-90, 0, -80), V(90, 0, 80), V(1, 1, -1, 1), 1, 0},
    {Q(0.839f, 0, 0), V(1, 0, 0), V(-90, 0, -80), V(90, 0, 80), V(-1, 1, -1, 1), 1, 0},
    {Q(0, 0, 0), V(1, 0, 0), V(0, -30, -50), V(0, 30, 50), V(1, 1, 1, 1), 1, -2},
    {Q(0, 0, 0), V(1, 0, 0), V(0, -30, -50), V(0, 30, 50), V(1, -1, 1, 1), 1, -2},
    {Q(0, 0, 0), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 1, 0},
    {Q(0, 0, 0), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 1, 0},
    {Q(0, 0, 0), V(-1, 0, 0), V(-20, -20, -20), V(20, 20, 20), V(1, 1, 1, 1), 1, 0},
    {Q(0, 0, 0), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 1, 0},
    {Q(0, 0, 0), V(-1, 0, 0), V(-40, -40, -40), V(40, 40, 40), V(1, 1, 1, 1), 1, 2},
    {Q(0, 0, 0), V(0, 0, 1), V(0, -15, -15), V(0, 15, 30), V(1, 1, -1, 1), 1, 0},
    {Q(0, 0, 0), V(0, 0, 1), V(0, -15, -15), V(0, 15, 30), V(1, 1, 1, 1), 1, 0},
    {Q(0, 0.268f, 0.364f), V(0, 0, 1), V(-90, -100, -60), V(90, 100, 100), V(1, 1, -1, 1), 1, 0},
    {Q(0, -0.268f, -0.364f), V(0, 0, 1), V(-90, -100, -60), V(90, 100, 100), V(-1, 1, 1, 1), 1, 0},
    {Q(0, 0.839f, 0), V(0, 1, 0), V(-90, 0, -80), V(90, 0, 80), V(1, 1, -1, 1), 1, 0},
    {Q(0, -0.839f, 0), V(0, 1, 0), V(-90, 0, -80), V(90, 0, 80), V(-1, 1, 1, 1), 1, 0},
    {Q(0, 0, 0), V(0, 0, 1), V(0, -40, -80), V(0, 40, 80), V(1, 1, -1, 1), 1, 0},
    {Q(0, 0, 0), V(0, 0, 1), V(0, -40, -80), V(0, 40, 80), V(1, 1, 1, 1), 1, 0},
    {Q(0, 0, 0), V(1, 0, 0), V(0, 0, -50), V(0, 0, 50), V(1, 1, 1, 1), 1, 3},
    {Q(0, 0, 0), V(1, 0, 0), V(0, 0, -50), V(0, 0, 50), V(1, 1, 1, 1), 1, 3},
    {Q(0, 0, 0), V(1, 0, 0), V(0, -20, -10), V(0, 20, 15), V(1, 1, -1, 1), 1, 3},
    {Q(0, 0, 0), V(1, 0, 0), V(0, -20, -10), V(0, 20, 15), V(1, -1, -1, 1), 1, 3},
    {Q(0.09f, 0, 0), V(1, 0, 0), V(0, -10, -10), V(0, 10, 10), V(1, 1, -1, 1), 1, 3},
};

// Per finger: Proximal Y and Z limits, Intermediate Z, Distal Z.
struct FingerLimits
{
    // The proximal Y range is symmetric and needs a single number; the Z ranges have both ends.
    float proximalY, proximalZMin, proximalZMax, intermediateMin, intermediateMax, distalMin, distalMax;
};
constexpr FingerLimits kFingerLimits[5] = {
    {25.0f, -20.0f, 20.0f, -40.0f, 35.0f, -40.0f, 35.0f}, // Thumb
    {20.0f, -50.0f, 50.0f, -45.0f, 45.0f, -45.0f, 45.0f}, // Index
    {7.5f, -50.0f, 50.0f, -45.0f, 45.0f, -45.0f, 45.0f},  // Middle
    {7.5f, -50.0f, 50.0f, -45.0f, 45.0f, -45.0f, 45.0f},  // Ring
    {20.0f, -50.0f, 50.0f, -45.0f, 45.0f, -45.0f, 45.0f}, // Little
};

// Takes k from 0 to 14 within one hand; both hands share the resulting row. SetupFingerAxes passes
// the side separately.
HumanBoneDefaults FingerDefaults(int32_t k)
{
    // Three phalanges per finger: k = 7 is finger 2, phalanx 1, the middle finger's intermediate
    // bone.
    const int32_t finger = k / 3, phalanx = k % 3;
    const FingerLimits& l = kFingerLimits[finger];
    HumanBoneDefaults d{};
    d.Type = 1;
    d.RefAxis = 0;
    // Only the proximal bone can move about Y, matching kFingerPattern, where the other two
    // phalanges have a muscle on Z alone.
    if (phalanx == 0)
    {
        d.Min = V(0, -l.proximalY, l.proximalZMin);
        d.Max = V(0, l.proximalY, l.proximalZMax);
    }
    else
    {
        const bool intermediate = phalanx == 1;
        d.Min = V(0, 0, intermediate ? l.intermediateMin : l.distalMin);
        d.Max = V(0, 0, intermediate ? l.intermediateMax : l.distalMax);
    }
    // The thumb has its own main axis, Y where the other fingers have Z, and returns before their
    // rules apply.
    if (finger == 0)
    {
        d.PreQ = phalanx == 0 ? Q(0, 0.125f, 0.125f) : Q(0, -0.2f, 0);
        d.MainAxis = V(0, 1, 0);
        d.Sgn = phalanx == 0 ? V(-1, -1, 1, -1) : V(-1, 1, 1, -1);
        return d;
    }
    d.MainAxis = V(0, 0, 1);
    if (phalanx != 0)
    {
        d.PreQ = Q(0, 0, 0.33f);
        d.Sgn = V(-1, 1, -1, -1);
        return d;
    }
    // The tilt fans the fingers out, from 0.08 at the index to -0.08 at the little finger. The
    // thumb's entry only keeps the index aligned and is never read.
    constexpr float kSpreadTilt[5] = {0.0f, 0.08f, 0.04f, -0.04f, -0.08f};
    d.PreQ = Q(0, kSpreadTilt[finger], 0.3f);
    // The Y sign changes between the middle and the ring finger, so the same spread value drives
    // the two halves of the hand in opposite directions about Y.
    d.Sgn = finger <= 2 ? V(-1, -1, -1, -1) : V(-1, 1, -1, -1);
    return d;
}

struct FingerTable
{
    HumanBoneDefaults rows[kFingerBoneCount];
    FingerTable()
    {
        for (int32_t k = 0; k < kFingerBoneCount; ++k)
            rows[k] = FingerDefaults(k);
    }
};

const FingerTable& Fingers()
{
    // Built on first use. The language guarantees that the constructor runs once, even when
    // several threads arrive together.
    static const FingerTable table;
    return table;
}

constexpr const char* kBodyMuscleNames[kBodyMuscleCount] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "UpperChest Front-Back",
    "UpperChest Left-Right",
    "UpperChest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};
constexpr const char* kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
constexpr const char* kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};
// The order is the muscle order within a finger and has to match kFingerPattern and kKindPhalanx.
constexpr const char* kHandMuscleKinds[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// Finger bone phalanx -> hand muscle per axis (finger 0), and hand muscle
// kind -> phalanx.
constexpr int32_t kFingerPattern[3][3] = {{-1, 1, 0}, {-1, -1, 2}, {-1, -1, 3}};
// Kinds 0 and 1 both belong to the proximal bone, which has two muscles. This table and
// kFingerPattern are inverses; changing one alone would make MuscleFromBone and BoneFromMuscle
// disagree.
constexpr int32_t kKindPhalanx[4] = {0, 0, 1, 2};

// Each pair is the translated bone and the bone it is relative to. HumanPoseMirror swaps entries 4
// with 5 and 6 with 7, so the left and right partners have to stay at these places.
constexpr int32_t kTDoFBones[kTDoFCount][2] = {
    {kSpine, kHips},        {kChest, kSpine},        {kUpperChest, kChest},        {kNeck, kUpperChest},
    {kLeftUpperLeg, kHips}, {kRightUpperLeg, kHips}, {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest},
};

// boneNames is in bone order, while scriptBoneNames has the same names in script order.
struct RuntimeTables
{
    dynamic_array<CoreString> muscleNames{kMemAnimation};
    dynamic_array<CoreString> boneNames{kMemAnimation};
    dynamic_array<CoreString> scriptBoneNames{kMemAnimation};
};
// Null before Initialize and after Cleanup; readers go through Tables().
RuntimeTables* s_Tables = nullptr;

const RuntimeTables& Tables()
{
    // Stands in while there are no tables, so that the getters can return a reference at any time.
    static const RuntimeTables kEmpty;
    return s_Tables != nullptr ? *s_Tables : kEmpty;
}

bool InRange(int32_t value, int32_t count)
{
    return value >= 0 && value < count;
}

// The defaults of a bone of either hand.
const HumanBoneDefaults& DefaultsOfBone(int32_t bone)
{
    // The finger bones of both hands follow the body bones, 15 per hand, so the remainder is the
    // finger row on either side. The bone has to be in range already, as nothing is checked here.
    return bone < kBodyBoneCount ? kBodyDefaults[bone] : Fingers().rows[(bone - kBodyBoneCount) % kFingerBoneCount];
}

// The limit of the axis the muscle drives; 0 when none.
float DefaultLimit(int32_t muscle, bool upper)
{
    const int32_t bone = BoneFromMuscle(muscle);
    if (bone == -1)
        return 0.0f;
    const HumanBoneDefaults& d = DefaultsOfBone(bone);
    const float4& limit = upper ? d.Max : d.Min;
    const float values[3] = {limit.x, limit.y, limit.z};
    // Finds the axis by asking which one leads back to the muscle. Muscle 21 belongs to the left
    // upper leg on its Z axis, so its limits are -90 and 50. The hips have limits in their row but
    // no muscle, so those are never returned here.
    for (int32_t axis = 0; axis < 3; ++axis)
        if (MuscleFromBone(bone, axis) == muscle)
            return values[axis];
    return 0.0f;
}

CoreString JoinName(const char* side, const char* finger, const char* part)
{
    // The side brings its own trailing space, so the parts join to a name such as "Left Index 1
    // Stretched".
    CoreString name(side, kMemAnimation);
    name += finger;
    name += " ";
    name += part;
    return name;
}
} // namespace

namespace HumanTrait
{
int32_t MuscleFromBone(int32_t bone, int32_t axis)
{
    // Out-of-range input gives -1, the same answer as for an axis without a muscle.
    if (!InRange(bone, kBoneCount) || !InRange(axis, 3))
        return -1;
    if (bone < kBodyBoneCount)
        return kBodyBones[bone].muscle[axis];
    const bool left = bone < kRightHandFirstBone;
    const int32_t k = bone - (left ? kLeftHandFirstBone : kRightHandFirstBone);
    const int32_t pattern = kFingerPattern[k % 3][axis];
    if (pattern == -1)
        return -1;
    // Each finger has four muscles. The index intermediate bone has k = 4, and its Z axis gives 2
    // + 4 * 1 = 6, the hand's muscle 6.
    return pattern + 4 * (k / 3) + (left ? kLeftHandFirstMuscle : kRightHandFirstMuscle);
}

int32_t BoneFromMuscle(int32_t muscle)
{
    if (!InRange(muscle, kMuscleCount))
        return -1;
    if (muscle < kBodyMuscleCount)
    {
        // The table has no reverse index, so it is searched; each muscle occurs once and the first
        // match is the only one.
        for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
            for (int32_t axis = 0; axis < 3; ++axis)
                if (kBodyBones[bone].muscle[axis] == muscle)
                    return bone;
        return -1;
    }
    const bool left = muscle < kRightHandFirstMuscle;
    const int32_t m = muscle - (left ? kLeftHandFirstMuscle : kRightHandFirstMuscle);
    // Undoes the step in MuscleFromBone: hand muscle 6 is finger 1, kind 2, and so bone 3 * 1 + 1
    // = 4 of that hand.
    return (left ? kLeftHandFirstBone : kRightHandFirstBone) + 3 * (m / 4) + kKindPhalanx[m % 4];
}

bool RequiredBone(int32_t bone)
{
    // Finger bones are past the body range and therefore never required.
    return InRange(bone, kBodyBoneCount) && kBodyBones[bone].required;
}

int32_t GetRequiredBoneCount()
{
    int32_t count = 0;
    // Counted from the table, so it follows any change there; the present rows give 15.
    for (const BodyBoneRow& row : kBodyBones)
        count += row.required ? 1 : 0;
    return count;
}

int32_t GetParentBone(int32_t bone)
{
    if (!InRange(bone, kBoneCount))
        return -1;
    if (bone < kBodyBoneCount)
        return kBodyBones[bone].parent;
    const bool left = bone < kRightHandFirstBone;
    const int32_t k = bone - (left ? kLeftHandFirstBone : kRightHandFirstBone);
    // The first bone of a finger hangs from the hand, and the others from the phalanx just before
    // them. As in the body table, the parent may be a bone that an avatar does not map.
    if (k % 3 == 0)
        return left ? kLeftHand : kRightHand;
    return bone - 1;
}

float GetMuscleDefaultMin(int32_t muscle)
{
    return DefaultLimit(muscle, false);
}

float GetMuscleDefaultMax(int32_t muscle)
{
    return DefaultLimit(muscle, true);
}

int32_t ScriptToBone(int32_t scriptBone)
{
    if (!InRange(scriptBone, kBoneCount))
        return -1;
    // The script order has the upper chest at the very end, not at 9. Scripts 0 to 8 are therefore
    // equal to the bone numbers, and later ones are one lower.
    if (scriptBone <= 8)
        return scriptBone;
    // Script 9 is bone 10, the neck, and the last script number is bone 9, the upper chest.
    return scriptBone == kBoneCount - 1 ? int32_t(kUpperChest) : scriptBone + 1;
}

int32_t BoneToScript(int32_t bone)
{
    if (!InRange(bone, kBoneCount))
        return -1;
    if (bone <= 8)
        return bone;
    // The exact inverse of ScriptToBone: bone 10 goes back to 9, and the upper chest to the last
    // number.
    return bone == kUpperChest ? kBoneCount - 1 : bone - 1;
}

const HumanBoneDefaults* GetBodyBoneDefaults(int32_t bodyBone)
{
    return InRange(bodyBone, kBodyBoneCount) ? &kBodyDefaults[bodyBone] : nullptr;
}

const HumanBoneDefaults* GetFingerBoneDefaults(int32_t fingerBone)
{
    // Takes the finger bone within one hand, 0 to 14, and not a trait bone number.
    return InRange(fingerBone, kFingerBoneCount) ? &Fingers().rows[fingerBone] : nullptr;
}

int32_t GetTDoFBone(int32_t i)
{
    return InRange(i, kTDoFCount) ? kTDoFBones[i][0] : -1;
}

int32_t GetTDoFParentBone(int32_t i)
{
    return InRange(i, kTDoFCount) ? kTDoFBones[i][1] : -1;
}

float GetBoneDefaultMass(int32_t bodyBone)
{
    return InRange(bodyBone, kBodyBoneCount) ? kBodyBones[bodyBone].mass : 0.0f;
}

bool HasCollider(const AvatarConstant* avatar, int32_t bodyBone)
{
    if (avatar == nullptr || !InRange(bodyBone, kBodyBoneCount))
        return false;
    const Human* human = avatar->m_Human.Get();
    // A human without a skeleton or with an empty one counts as having no colliders, whatever its
    // index array holds.
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_NodeCount == 0)
        return false;
    return human->m_ColliderIndex[bodyBone] != -1;
}

const char* GetBodyBoneName(int32_t bodyBone)
{
    // Comes from the constant table, so it needs no Initialize, unlike GetBoneName and
    // GetBoneNameOfBone.
    return InRange(bodyBone, kBodyBoneCount) ? kBodyBones[bodyBone].name : nullptr;
}

const char* GetBodyMuscleName(int32_t bodyMuscle)
{
    return InRange(bodyMuscle, kBodyMuscleCount) ? kBodyMuscleNames[bodyMuscle] : nullptr;
}

const char* GetFingerName(int32_t finger)
{
    return InRange(finger, 5) ? kFingerNames[finger] : nullptr;
}

const char* GetPhalanxName(int32_t phalanx)
{
    return InRange(phalanx, 3) ? kPhalanxNames[phalanx] : nullptr;
}

const char* GetHandMuscleKindName(int32_t kind)
{
    return InRange(kind, 4) ? kHandMuscleKinds[kind] : nullptr;
}

void Initialize()
{
    // A repeated call replaces the old tables instead of leaking them. References handed out
    // earlier by the name getters end here.
    Cleanup();
    s_Tables = ORVEX_NEW(RuntimeTables, kMemAnimation);
    for (int32_t m = 0; m < kBodyMuscleCount; ++m)
        s_Tables->muscleNames.push_back(CoreString(kBodyMuscleNames[m], kMemAnimation));
    // The left hand goes before the right, after the body, because a name's position in the list
    // is its muscle number. The bone names below follow the same rule.
    for (const char* side : {"Left ", "Right "})
        for (int32_t m = 0; m < kHandMuscleCount; ++m)
            s_Tables->muscleNames.push_back(JoinName(side, kFingerNames[m / 4], kHandMuscleKinds[m % 4]));
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        s_Tables->boneNames.push_back(CoreString(kBodyBones[b].name, kMemAnimation));
    for (const char* side : {"Left ", "Right "})
        for (int32_t k = 0; k < kFingerBoneCount; ++k)
            s_Tables->boneNames.push_back(JoinName(side, kFingerNames[k / 3], kPhalanxNames[k % 3]));
    // Runs last because it copies out of boneNames, which has to be complete by now.
    for (int32_t s = 0; s < kBoneCount; ++s)
        s_Tables->scriptBoneNames.push_back(s_Tables->boneNames[ScriptToBone(s)]);
}

void Cleanup()
{
    ORVEX_DELETE(s_Tables, kMemAnimation);
    // With the pointer null, Tables() returns its empty set instead of the deleted one.
    s_Tables = nullptr;
}

const dynamic_array<CoreString>& GetMuscleName()
{
    // Indexed by muscle number; empty while the tables do not exist.
    return Tables().muscleNames;
}

const dynamic_array<CoreString>& GetBoneName()
{
    // Indexed by script number, not by bone number: entry 9 is the neck. Use GetBoneNameOfBone for
    // a trait bone.
    return Tables().scriptBoneNames;
}

const CoreString& GetBoneNameOfBone(int32_t bone)
{
    static const CoreString kEmpty;
    const dynamic_array<CoreString>& names = Tables().boneNames;
    // Checked against the actual list size, so before Initialize every bone gets the empty name.
    return InRange(bone, int32_t(names.size())) ? names[bone] : kEmpty;
}

void FoldMissingBoneMasses(const int32_t* humanBoneIndex, float* humanBoneMass)
{
    // The order matters, because a fold may pass on mass it has just received: neck and shoulders
    // go to the upper chest before that goes to the chest, and the chest goes to the spine last.
    // If all of them are missing, the upper chest collects 14, the chest 26 and the spine ends at
    // 28.5.
    constexpr int32_t kFolds[][2] = {
        {kNeck, kUpperChest}, {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest}, {kUpperChest, kChest},
        {kChest, kSpine},     {kLeftToes, kLeftFoot},       {kRightToes, kRightFoot}};
    for (const auto& fold : kFolds)
    {
        if (humanBoneIndex[fold[0]] != -1)
            continue;
        // Moving the mass keeps the total unchanged. Clearing the source also means that a second
        // call adds nothing more.
        humanBoneMass[fold[1]] += humanBoneMass[fold[0]];
        humanBoneMass[fold[0]] = 0.0f;
    }
}

AxesDescription DescribeAxes(const HumanBoneDefaults& d)
{
    AxesDescription description;
    description.m_PreQ = d.PreQ;
    // Only x, y and z are carried over; the fourth component of these table entries is dropped.
    description.m_MainAxis = math::float3(d.MainAxis.x, d.MainAxis.y, d.MainAxis.z);
    description.m_Min = math::float3(d.Min.x, d.Min.y, d.Min.z);
    description.m_Max = math::float3(d.Max.x, d.Max.y, d.Max.z);
    description.m_Sgn = math::float3(d.Sgn.x, d.Sgn.y, d.Sgn.z);
    description.m_Type = d.Type;
    description.m_AxisMode = d.RefAxis;
    return description;
}

// handBones holds the 15 nodes of one hand, three per finger from the proximal bone outwards, with
// -1 for a missing one.
void SetupFingerAxes(Skeleton& skeleton, const SkeletonPose& referencePose, const int32_t* handBones, bool left)
{
    for (int32_t finger = 0; finger < 5; ++finger)
    {
        for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
        {
            const int32_t k = 3 * finger + phalanx;
            const int32_t node = handBones[k];
            if (node == -1)
                continue;
            int32_t direction = -1;
            float scale = 1.0f;
            // The phalanx tests keep k + 1 and k - 1 within the same finger; from a distal bone, k
            // + 1 would already be the next finger.
            if (phalanx != 2 && handBones[k + 1] != -1)
                direction = handBones[k + 1];
            else if (phalanx != 0 && handBones[k - 1] != -1)
            {
                // Without a next bone the axes are aimed from the previous one, and the negative
                // scale turns that direction round to point outwards. A distal bone takes this
                // path whenever its intermediate bone is mapped.
                direction = handBones[k - 1];
                scale = -0.75f;
            }
            const AxesDescription description = DescribeAxes(Fingers().rows[k]);
            // If neither neighbour is mapped, the direction is still -1 and the scale 1.
            SetupAxes(skeleton, referencePose, description, node, direction, left, scale);
        }
    }
}
} // namespace HumanTrait
