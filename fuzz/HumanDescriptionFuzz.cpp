// Avatars built from a hierarchy and a human description that both come from
// the bytes. Layout: a flags byte (bit 0 human, bit 1 filter by the
// description, bit 2 check the described parents, bit 3 name a root-motion
// transform), a node count, per node after the root its parent (below its
// own index), its name and its position; a root-motion name; the human
// bones (transform name, human name, a modified flag and six limit angles);
// the skeleton bones (name, parent name, position). Names come from a pool:
// the 55 human bone names, "", "Root" and a few others. Whatever the bytes:
// a build either fails with one message naming the game object and leaves
// the avatar empty, or gives a constant that passes the avatar constant
// check, and a human one reads a pose through a pose handler.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/AvatarConstantCheck.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/HumanPoseHandler.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;
using namespace HumanTrait;

namespace
{
constexpr uint32_t kPoolSize = 66;
constexpr uint32_t kMaxNodes = 40;
constexpr uint32_t kMaxBones = 64;

CoreString PoolName(uint8_t index)
{
    const uint32_t i = index % kPoolSize;
    if (i < uint32_t(kBodyBoneCount))
        return CoreString(GetBodyBoneName(int32_t(i)));
    if (i < uint32_t(kBoneCount))
    {
        const bool left = i < uint32_t(kRightHandFirstBone);
        const uint32_t k = i - uint32_t(left ? kLeftHandFirstBone : kRightHandFirstBone);
        CoreString name(left ? "Left " : "Right ");
        name += GetFingerName(int32_t(k / 3));
        name += ' ';
        name += GetPhalanxName(int32_t(k % 3));
        return name;
    }
    if (i == 55)
        return CoreString("");
    if (i == 56)
        return CoreString("Root");
    CoreString other("X");
    other += char('0' + (i - 57));
    return other;
}

float Coordinate(int8_t value)
{
    return float(value) / 64.0f;
}

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

void Run(FuzzInput& input)
{
    const uint8_t flags = input.Take<uint8_t>();
    const uint32_t nodeCount = 1 + input.Take<uint8_t>() % kMaxNodes;
    const char* classes[] = {"Transform", nullptr};
    GameObject* root = CreateGameObject(CoreString("Root"), classes);
    std::vector<Transform*> nodes{&TransformOf(*root)};
    for (uint32_t k = 1; k < nodeCount; ++k)
    {
        const uint32_t parent = input.Take<uint8_t>() % k;
        GameObject* child = CreateGameObject(PoolName(input.Take<uint8_t>()), classes);
        Transform& transform = TransformOf(*child);
        transform.SetParent(nodes[parent], 0);
        const float x = Coordinate(input.Take<int8_t>()), y = Coordinate(input.Take<int8_t>());
        transform.SetLocalPosition(Vector3f(x, y, Coordinate(input.Take<int8_t>())));
        nodes.push_back(&transform);
    }
    HumanDescription description;
    const CoreString rootMotion = PoolName(input.Take<uint8_t>());
    if (flags & 8)
        description.m_RootMotionBoneName = rootMotion;
    description.m_SkeletonHasParents = (flags & 4) != 0;
    const uint32_t humanCount = input.Take<uint8_t>() % kMaxBones;
    for (uint32_t i = 0; i < humanCount; ++i)
    {
        HumanBone& bone = description.m_Human.emplace_back();
        bone.m_BoneName = PoolName(input.Take<uint8_t>());
        bone.m_HumanName = PoolName(input.Take<uint8_t>());
        bone.m_Limit.m_Modified = (input.Take<uint8_t>() & 1) != 0;
        float angles[6];
        for (float& angle : angles)
            angle = float(input.Take<int8_t>());
        bone.m_Limit.m_Min = math::float3(angles[0], angles[1], angles[2]);
        bone.m_Limit.m_Max = math::float3(angles[3], angles[4], angles[5]);
    }
    const uint32_t skeletonCount = input.Take<uint8_t>() % kMaxBones;
    for (uint32_t i = 0; i < skeletonCount; ++i)
    {
        SkeletonBone& bone = description.m_Skeleton.emplace_back();
        bone.m_Name = PoolName(input.Take<uint8_t>());
        bone.m_ParentName = PoolName(input.Take<uint8_t>());
        const float x = Coordinate(input.Take<int8_t>()), y = Coordinate(input.Take<int8_t>());
        bone.m_Position = math::float3(x, y, Coordinate(input.Take<int8_t>()));
    }

    Avatar* avatar =
        static_cast<Avatar*>(Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const bool human = (flags & 1) != 0;
    CoreString error;
    const bool built = AvatarBuilder::BuildAvatar(
        error, *avatar, *root, description, human ? AvatarBuilder::kHuman : AvatarBuilder::kGeneric, (flags & 2) != 0);
    if (!built)
    {
        static const char kPrefix[] = "AvatarBuilder 'Root': ";
        FUZZ_CHECK(std::strncmp(error.c_str(), kPrefix, sizeof(kPrefix) - 1) == 0);
        FUZZ_CHECK(std::strchr(error.c_str(), '\n') == nullptr);
        FUZZ_CHECK(avatar->GetAsset() == nullptr);
    }
    else
    {
        FUZZ_CHECK(error.empty());
        FUZZ_CHECK(avatar->GetAsset() != nullptr);
        FUZZ_CHECK(CheckAvatarConstant(*avatar->GetAsset()) == nullptr);
        FUZZ_CHECK(avatar->IsHuman() == human);
        if (HumanPoseHandler* handler = HumanPoseHandler::Create(avatar, nodes[0]))
        {
            math::float3 position;
            math::float4 rotation;
            float muscles[HumanPoseHandler::kMuscleCount];
            FUZZ_CHECK(handler->GetHumanPose(position, rotation, muscles));
            FUZZ_CHECK(handler->SetHumanPose(position, rotation, muscles));
            HumanPoseHandler::Destroy(handler);
        }
    }
    DestroyAndFreeObject(avatar);
    DestroyObjectHighLevel(root, true);
}
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    Run(input);
    return 0;
}

namespace
{
// The global T-pose positions of the 25 body bones, in 1/64 units.
const int8_t kTPose[kBodyBoneCount][3] = {
    {0, 64, 0},   {-6, 61, 0},  {6, 61, 0},   {-6, 32, 1}, {6, 32, 1},   {-6, 5, 0},  {6, 5, 0},
    {0, 70, 0},   {0, 80, 0},   {0, 86, 0},   {0, 96, 0},  {0, 102, 0},  {-3, 93, 0}, {3, 93, 0},
    {-12, 93, 0}, {12, 93, 0},  {-29, 93, 0}, {29, 93, 0}, {-45, 93, 0}, {45, 93, 0}, {-6, 1, 8},
    {6, 1, 8},    {-2, 108, 5}, {2, 108, 5},  {0, 101, 3},
};

// A T-pose hierarchy with its full human description, for the given flags.
std::vector<uint8_t> TPoseInput(uint8_t flags, int32_t leftOut)
{
    std::vector<uint8_t> bytes{flags, uint8_t(kBodyBoneCount)}; // 25 nodes after the root
    auto local = [](int32_t bone, int32_t axis)
    {
        const int32_t parent = GetParentBone(bone);
        return uint8_t(int8_t(kTPose[bone][axis] - (parent == -1 ? 0 : kTPose[parent][axis])));
    };
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        bytes.insert(bytes.end(), {uint8_t(GetParentBone(b) + 1), uint8_t(b), local(b, 0), local(b, 1), local(b, 2)});
    bytes.push_back(56);
    bytes.push_back(uint8_t(leftOut == -1 ? kBodyBoneCount : kBodyBoneCount - 1));
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        if (b != leftOut)
            bytes.insert(bytes.end(), {uint8_t(b), uint8_t(b), uint8_t(b == kLeftUpperLeg), 226, 236, 226, 30, 20, 30});
    bytes.push_back(uint8_t(kBodyBoneCount + 1));
    bytes.insert(bytes.end(), {56, 55, 0, 0, 0});
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
    {
        const int32_t parent = GetParentBone(b);
        bytes.insert(bytes.end(),
                     {uint8_t(b), uint8_t(parent == -1 ? 56 : parent), local(b, 0), local(b, 1), local(b, 2)});
    }
    return bytes;
}
} // namespace

// human_description: T-pose humans (filtered, with the parent check, with a
// bone left out), a generic build with a root-motion transform, and a
// refusal of a transform that is not in the hierarchy.
void SeedHumanDescription(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "human_description", "tpose", TPoseInput(3, -1));
    FuzzSeed(folder, "human_description", "tpose_parents", TPoseInput(7, -1));
    FuzzSeed(folder, "human_description", "no_chest", TPoseInput(3, kChest));
    FuzzSeed(folder, "human_description", "no_head", TPoseInput(3, kHead));
    FuzzSeed(folder, "human_description", "generic_root_motion", TPoseInput(8, -1));
    FuzzSeed(folder, "human_description", "generic_missing_motion", {8, 2, 0, 57, 0, 0, 0, 0, 58, 0, 0, 0, 60, 0, 0});
}
FUZZ_SEEDS(SeedHumanDescription)
