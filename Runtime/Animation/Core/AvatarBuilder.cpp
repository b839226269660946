/*
 * Turns a GameObject's transform hierarchy and a HumanDescription into the constant data of an
 * Avatar. BuildAvatar checks the description and the hierarchy, Collect flattens the transforms
 * into a list, and Construct lays out skeleton, poses, human and root-motion data in a temporary
 * arena before passing them to the avatar. The position of an entry in the collected list is also
 * its node index in the avatar skeleton, so the list must keep its order from Collect to the end
 * of Construct. The checks report through one shared message, which BuildAvatar wraps into the
 * caller's error string.
 */
#include "Runtime/Animation/Core/AvatarBuilder.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/HumanSetup.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

using namespace HumanTrait;

namespace
{
// The construction arena's chunk size.
constexpr size_t kBuildChunkSize = 30720;

// One collected transform. The path is relative to the root and leaves out the root's name: for
// Rig with child Hips and grandchild Spine the paths are empty, "Hips" and "Hips/Spine".
struct TransformEntry
{
    CoreString name{kMemAnimation};
    CoreString path{kMemAnimation};
    Transform* transform = nullptr;
};
typedef dynamic_array<TransformEntry> EntryList;

// The result points into the game object's own name, so it must not outlive or survive a renaming
// of that object.
const char* NameOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

bool InFilter(const dynamic_array<CoreString>& filter, const char* name)
{
    // An empty filter lets everything pass, so filtering by a description that lists no skeleton
    // bones collects the whole hierarchy.
    if (filter.empty())
        return true;
    for (const CoreString& allowed : filter)
        if (allowed == name)
            return true;
    return false;
}

// Depth-first pre-order (a transform, then each child subtree in child
// order), with an explicit stack so that a deep hierarchy cannot exhaust the
// call stack.
void Collect(Transform& root, const dynamic_array<CoreString>& filter, EntryList& out)
{
    struct Pending
    {
        Transform* transform;
        CoreString path;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back(Pending{&root, CoreString(kMemAnimation)});
    while (!stack.empty())
    {
        // The element is moved out before the pop, because pop_back destroys it and the pushes
        // below may reallocate the stack.
        Pending at = std::move(stack.back());
        stack.pop_back();
        const char* name = NameOf(*at.transform);
        // The filter decides only about the entry itself. The children of a rejected transform are
        // still visited, and their paths still contain its name.
        if (InFilter(filter, name))
        {
            TransformEntry& entry = out.emplace_back();
            entry.name = name;
            entry.path = at.path;
            entry.transform = at.transform;
        }
        // Children are pushed last to first so that the first one is popped first: with three
        // children the pushes are 2, 1, 0 and child 0 is handled next. The test comes before the
        // decrement, so a count of zero ends the unsigned loop at once.
        for (uint32_t i = at.transform->GetChildrenCount(); i-- > 0;)
        {
            Transform* child = at.transform->GetChild(i);
            CoreString path(at.path, kMemAnimation);
            if (!path.empty())
                path += '/';
            path += NameOf(*child);
            stack.push_back(Pending{child, std::move(path)});
        }
    }
}

// Returns the first match at or after start, or -1. When several transforms share a name, the
// earliest one in pre-order wins.
int32_t FindEntryByName(const EntryList& list, const CoreString& name, size_t start = 0)
{
    for (size_t i = start; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    return -1;
}

// Compares the transforms themselves, which stays exact where several of them have the same name.
int32_t FindEntryByTransform(const EntryList& list, const Transform* transform)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].transform == transform)
            return int32_t(i);
    return -1;
}

// The trait's name of bone 0-54 ("Hips", ..., "Left Thumb Proximal").
CoreString BoneName(int32_t bone)
{
    if (bone < kBodyBoneCount)
        return CoreString(GetBodyBoneName(bone), kMemAnimation);
    const bool left = bone < kRightHandFirstBone;
    // The offset in the hand counts three phalanges per finger: offset 7 gives finger 7 / 3 = 2
    // and phalanx 7 % 3 = 1.
    const int32_t k = bone - (left ? kLeftHandFirstBone : kRightHandFirstBone);
    CoreString name(left ? "Left " : "Right ", kMemAnimation);
    name += GetFingerName(k / 3);
    name += ' ';
    name += GetPhalanxName(k % 3);
    return name;
}

// Returns the first entry whose human name matches exactly, or null when the description does not
// list the bone. The pointer leads into m_Human, so it holds only while that array is unchanged.
const HumanBone* FindHumanBone(const HumanDescription& description, const CoreString& humanName)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_HumanName == humanName)
            return &bone;
    return nullptr;
}

// Carries the reason of a failed check to BuildAvatar. The message string belongs to the caller
// and must outlive this object; a second failure would overwrite the first.
class Checks
{
public:
    explicit Checks(CoreString& message) : m_Message(message) {}
    // The result is false every time, so a check can set its message and leave in one return
    // statement. The format attribute counts the hidden this as argument 1, hence 2 for the format
    // and 3 for the first value.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        m_Message = FormatStringV(format, args);
        va_end(args);
        return false;
    }

private:
    CoreString& m_Message;
};

bool CheckRequiredAndDuplicateBones(const HumanDescription& description, Checks& checks)
{
    // Only body bones are tested here, so a description without finger bones passes.
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
        if (RequiredBone(bone) && FindHumanBone(description, BoneName(bone)) == nullptr)
            return checks.Fail("Required human bone '%s' not found", GetBodyBoneName(bone));
    const dynamic_array<HumanBone>& bones = description.m_Human;
    for (size_t k = 0; k < bones.size(); ++k)
    {
        // An entry without a transform name is unassigned and starts no comparison. Each later
        // entry is compared once, since the inner loop begins at k + 1.
        if (bones[k].m_BoneName.empty())
            continue;
        for (size_t later = k + 1; later < bones.size(); ++later)
            if (bones[later].m_HumanName == bones[k].m_HumanName)
                return checks.Fail("Found duplicate human bone '%s' with transform '%s' and '%s'",
                                   bones[k].m_HumanName.c_str(), bones[later].m_BoneName.c_str(),
                                   bones[k].m_BoneName.c_str());
    }
    // The first pass looked for a human bone that is given twice; this one looks for a transform
    // that plays two human bones. The skip matters here because unassigned entries would otherwise
    // match one another.
    for (size_t k = 0; k < bones.size(); ++k)
    {
        if (bones[k].m_BoneName.empty())
            continue;
        for (size_t later = k + 1; later < bones.size(); ++later)
            if (bones[later].m_BoneName == bones[k].m_BoneName)
                return checks.Fail("Found duplicate transform '%s' for human bone '%s' and '%s'",
                                   bones[k].m_BoneName.c_str(), bones[later].m_HumanName.c_str(),
                                   bones[k].m_HumanName.c_str());
    }
    return true;
}

bool IsMappedName(const HumanDescription& description, const CoreString& name)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_BoneName == name)
            return true;
    return false;
}

// Walking from the last entry back, an entry stays when one of its children
// is still listed at or after it, or when it plays a human bone; so branches
// that lead to no human bone go.
void Prune(EntryList& list, const HumanDescription& description)
{
    // Pre-order puts descendants behind their ancestor, so going backwards settles the children
    // before the parent asks for them. Erasing at i moves only entries already visited. For Root,
    // Hips, Spine, Prop with Hips and Spine mapped, Prop goes, Spine and Hips stay as human bones,
    // and Root stays because Hips is still listed.
    for (size_t i = list.size(); i-- > 0;)
    {
        const Transform& transform = *list[i].transform;
        bool keep = false;
        // The search starts at i because the children that survived can only lie behind their
        // parent; the loop ends at the first one found.
        for (uint32_t c = 0; c < transform.GetChildrenCount() && !keep; ++c)
            keep = FindEntryByName(list, CoreString::Borrow(NameOf(*transform.GetChild(c))), i) != -1;
        if (!keep && !IsMappedName(description, list[i].name))
            list.erase(list.begin() + i);
    }
}

// The listed transform that plays bone 0-54, or null.
Transform* HumanBoneTransform(const EntryList& list, const HumanDescription& description, int32_t bone)
{
    // Null has two causes, a bone the description does not list and a named transform that is not
    // in the list; callers treat both as a bone to skip.
    const HumanBone* human = FindHumanBone(description, BoneName(bone));
    if (human == nullptr)
        return nullptr;
    const int32_t entry = FindEntryByName(list, human->m_BoneName);
    return entry == -1 ? nullptr : list[entry].transform;
}

bool IsAncestorOrSelf(const Transform* ancestor, const Transform* transform)
{
    // The walk begins at the transform itself, so a transform counts as its own ancestor, and a
    // null transform gives false.
    for (const Transform* at = transform; at != nullptr; at = at->GetParent())
        if (at == ancestor)
            return true;
    return false;
}

bool CheckParentConsistency(const EntryList& list, const HumanDescription& description, Checks& checks)
{
    const dynamic_array<SkeletonBone>& skeleton = description.m_Skeleton;
    for (const TransformEntry& entry : list)
    {
        const Transform* parent = entry.transform->GetParent();
        // A transform at the top of the hierarchy has no parent to compare.
        if (parent == nullptr)
            continue;
        const SkeletonBone* described = nullptr;
        for (const SkeletonBone& bone : skeleton)
            if (bone.m_Name == entry.name)
            {
                described = &bone;
                break;
            }
        // Every listed transform that has a parent must be described, even when it plays no human
        // bone.
        if (described == nullptr)
            return checks.Fail("Transform '%s' not found in HumanDescription.", entry.name.c_str());
        // A description entry that records no parent name accepts whatever parent is found.
        if (described->m_ParentName.empty())
            continue;
        // Giving expected the actual name makes the comparison below succeed, so the object
        // standing for the first described bone may have another name. Construct treats that bone
        // the same way and assigns it to node 0 without looking at its name.
        const char* actual = NameOf(*parent);
        // The first described bone stands for any parent.
        const char* expected = described->m_ParentName == skeleton[0].m_Name ? actual : described->m_ParentName.c_str();
        if (std::strcmp(expected, actual) != 0)
            return checks.Fail("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead "
                               "of '%s'.",
                               entry.name.c_str(), actual, expected);
    }
    return true;
}

// Expects the list already pruned to the branches that lead to human bones. The order of the
// checks decides which message the user sees, since the first failure ends the function.
bool CheckHumanHierarchy(const EntryList& list, const HumanDescription& description, const Transform& root,
                         Checks& checks)
{
    // After this loop HumanBoneTransform returns null for a body bone only when the description
    // does not list it. Finger bones whose transform is absent are tolerated and skipped later.
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
    {
        const HumanBone* human = FindHumanBone(description, BoneName(bone));
        if (human != nullptr && FindEntryByName(list, human->m_BoneName) == -1)
            return checks.Fail("Transform '%s' for human bone '%s' not found", human->m_BoneName.c_str(),
                               human->m_HumanName.c_str());
    }
    // The hips need a listed parent because CreateHumanSkeleton makes that parent node 0 of the
    // human skeleton.
    if (const Transform* hips = HumanBoneTransform(list, description, kHips))
    {
        const Transform* parent = hips->GetParent();
        if (parent == nullptr)
            return checks.Fail("Hips bone '%s' must have a parent", NameOf(*hips));
        if (FindEntryByName(list, CoreString::Borrow(NameOf(*parent))) == -1)
            return checks.Fail("Hips bone parent '%s' must be included in the HumanDescription Skeleton",
                               NameOf(*parent));
    }
    // Each bone lies under the nearest required bone above it in the
    // trait's hierarchy.
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
    {
        const Transform* transform = HumanBoneTransform(list, description, bone);
        if (transform == nullptr)
            continue;
        int32_t above = GetParentBone(bone);
        // Optional bones and finger bones are climbed over, because they may have no transform to
        // compare with. The range test comes first, so RequiredBone is asked about body bones
        // only.
        while (above != -1 && !(above < kBodyBoneCount && RequiredBone(above)))
            above = GetParentBone(above);
        // No required bone lies above this one, so its place in the hierarchy is not constrained
        // here.
        if (above == -1)
            continue;
        const Transform* ancestor = HumanBoneTransform(list, description, above);
        if (ancestor != nullptr && !IsAncestorOrSelf(ancestor, transform))
            return checks.Fail("Transform '%s' is not an ancestor of '%s'", NameOf(*ancestor), NameOf(*transform));
    }
    for (const TransformEntry& entry : list)
    {
        const Transform* parent = entry.transform->GetParent();
        // The root and its direct children are exempt. For anything deeper the direct parent has
        // to be in the list: in Root/Arm/Elbow/Hand with Elbow filtered out and Hand a human bone,
        // Hand fails because Elbow is not listed.
        if (entry.transform == &root || parent == &root || parent == nullptr)
            continue;
        if (FindEntryByTransform(list, parent) == -1)
            return checks.Fail("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                               entry.name.c_str(), NameOf(*parent));
    }
    if (description.m_SkeletonHasParents)
        return CheckParentConsistency(list, description, checks);
    return true;
}

uint32_t NameHash(const CoreString& path)
{
    // Only the last part of the path is hashed: "Hips/Spine" gives the hash of "Spine", and a path
    // without a slash is hashed whole.
    const CoreString::size_type slash = path.find_last_of("/");
    const char* name = slash == CoreString::npos ? path.c_str() : path.c_str() + slash + 1;
    return ComputeCRC32OfString(name);
}

// The chain of node r and its ancestors as a skeleton of its own.
Skeleton* CreateRootMotionSkeleton(const Skeleton& skeleton, int32_t r, BlobAllocator& arena)
{
    dynamic_array<uint8_t> marked(skeleton.m_NodeCount, uint8_t(0), kMemTempAlloc);
    uint32_t count = 0;
    // r must be a valid node index. The count of marked nodes is the length of the chain and sizes
    // the new skeleton.
    for (int32_t node = r; node != -1; node = skeleton.m_Node[node].m_ParentId)
    {
        marked[node] = 1;
        ++count;
    }
    Skeleton* chain = CreateSkeleton(count, 0, arena);
    if (chain == nullptr)
        return nullptr;
    uint32_t k = 0;
    for (uint32_t node = 0; node < skeleton.m_NodeCount; ++node)
    {
        if (!marked[node])
            continue;
        // Parents have lower indices than their children and the marked nodes form a single line,
        // so the previous copied node is the parent. Marked nodes 0, 2 and 5 become 0, 1 and 2
        // with parents -1, 0 and 1.
        chain->m_Node[k].m_ParentId = int32_t(k) - 1;
        chain->m_Node[k].m_AxesId = -1;
        // Keeping the ID lets a node of the chain be matched with its node in the full skeleton.
        chain->m_ID[k] = skeleton.m_ID[node];
        ++k;
    }
    return chain;
}

// Tells for each avatar skeleton node which human bone it plays, with -1 for none. Body values are
// bone numbers; hand values count from the first bone of their own hand, with index 0 for left and
// 1 for right.
struct HumanMaps
{
    dynamic_array<int32_t> body{kMemTempAlloc};
    dynamic_array<int32_t> hand[2] = {dynamic_array<int32_t>(kMemTempAlloc), dynamic_array<int32_t>(kMemTempAlloc)};
    bool hasHand[2] = {false, false};

    bool Mapped(size_t node) const { return body[node] != -1 || hand[0][node] != -1 || hand[1][node] != -1; }
};

HumanMaps MapHumanBones(const EntryList& list, const HumanDescription& description)
{
    HumanMaps maps;
    // The maps are filled with -1 because 0 is a valid bone number in each of them.
    for (dynamic_array<int32_t>* map : {&maps.body, &maps.hand[0], &maps.hand[1]})
    {
        map->resize_initialized(list.size());
        for (int32_t& value : *map)
            value = -1;
    }
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
    {
        const HumanBone* human = FindHumanBone(description, BoneName(bone));
        if (human == nullptr)
            continue;
        const int32_t side = bone < kBodyBoneCount ? -1 : (bone < kRightHandFirstBone ? 0 : 1);
        // Finger bones are renumbered per hand, so the first right-hand bone gets side 1 and value
        // 0.
        const int32_t value = side == -1 ? bone : bone - (side == 0 ? kLeftHandFirstBone : kRightHandFirstBone);
        dynamic_array<int32_t>& map = side == -1 ? maps.body : maps.hand[side];
        // The scan does not stop at the first match: every listed node with the bone's transform
        // name gets the value.
        for (size_t node = 0; node < list.size(); ++node)
            if (list[node].name == human->m_BoneName)
            {
                map[node] = value;
                if (side != -1)
                    maps.hasHand[side] = true;
            }
    }
    return maps;
}

// The human skeleton: node 0 for the hips' parent, then the mapped nodes and
// their ancestors up to the hips, in node order; mapped nodes get axes.
Skeleton* CreateHumanSkeleton(const Skeleton& skeleton, const HumanMaps& maps, BlobAllocator& arena)
{
    // Stays -1 when no node is mapped to the hips; the climb below then runs up to the top of the
    // skeleton.
    int32_t hips = -1;
    for (size_t node = 0; node < maps.body.size() && hips == -1; ++node)
        if (maps.body[node] == kHips)
            hips = int32_t(node);
    dynamic_array<uint8_t> marked(skeleton.m_NodeCount, uint8_t(0), kMemTempAlloc);
    uint32_t markedCount = 0, axesCount = 0;
    for (uint32_t node = 0; node < skeleton.m_NodeCount; ++node)
    {
        if (!maps.Mapped(node))
            continue;
        ++axesCount;
        // The climb ends after marking the hips. For nodes Root, Armature, Hips, Spine, Extra,
        // Head in one line, with Hips, Spine and Head mapped, it marks Hips, Spine, Extra and
        // Head, and three of them get axes.
        for (int32_t at = int32_t(node); at != -1; at = at == hips ? -1 : skeleton.m_Node[at].m_ParentId)
            marked[at] = 1;
    }
    for (uint8_t m : marked)
        markedCount += m;
    // The extra node is the hips' parent. In the example above that makes five nodes, with
    // Armature as node 0 and Hips as node 1.
    Skeleton* human = CreateSkeleton(markedCount + 1, axesCount, arena);
    if (human == nullptr)
        return nullptr;
    const int32_t hipsParent = hips == -1 ? -1 : skeleton.m_Node[hips].m_ParentId;
    human->m_Node[0].m_ParentId = -1;
    human->m_Node[0].m_AxesId = -1;
    human->m_ID[0] = hipsParent == -1 ? 0u : skeleton.m_ID[hipsParent];
    uint32_t k = 1;
    int32_t nextAxes = 0;
    for (uint32_t node = 0; node < skeleton.m_NodeCount; ++node)
    {
        if (!marked[node])
            continue;
        // This is still an index into the avatar skeleton. It has to be translated through the
        // IDs, since the human skeleton numbers its nodes differently.
        const int32_t parent = skeleton.m_Node[node].m_ParentId;
        human->m_ID[k] = skeleton.m_ID[node];
        // Searched among the nodes made so far, so a parent precedes its
        // child.
        human->m_Node[k].m_ParentId = -1;
        if (parent != -1)
            for (uint32_t j = 0; j < k; ++j)
                if (human->m_ID[j] == skeleton.m_ID[parent])
                {
                    human->m_Node[k].m_ParentId = int32_t(j);
                    break;
                }
        // Mapped nodes are all marked, so nextAxes ends exactly at the axesCount the skeleton was
        // created with. Extra from the example is kept as a link in the chain but gets -1.
        human->m_Node[k].m_AxesId = maps.Mapped(node) ? nextAxes++ : -1;
        ++k;
    }
    return human;
}

void ApplyLimit(Skeleton& skeleton, int32_t node, const HumanLimit& limit)
{
    // A negative index stands for a bone without a node. The sign is tested before the cast, which
    // would turn -1 into a huge unsigned number.
    if (node < 0 || uint32_t(node) >= skeleton.m_NodeCount)
        return;
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    // A node without axes has no place to store a limit.
    if (axesId < 0 || uint32_t(axesId) >= skeleton.m_AxesCount)
        return;
    const float kDegrees = 0.017453292f;
    Limit& target = skeleton.m_AxesArray[axesId].m_Limit;
    // The description gives its limits in degrees and the axes hold radians, so 90 is stored as
    // about 1.5708.
    target.m_Min = math::Store3(math::Load(limit.m_Min) * kDegrees);
    target.m_Max = math::Store3(math::Load(limit.m_Max) * kDegrees);
}

// Steps of the human record on the avatar skeleton S with its description
// pose; null when the arena has no memory.
Human* BuildHuman(const Skeleton& skeleton, const SkeletonPose& descriptionPose, const EntryList& list,
                  const HumanDescription& description, BlobAllocator& arena)
{
    const HumanMaps maps = MapHumanBones(list, description);
    Skeleton* humanSkeleton = CreateHumanSkeleton(skeleton, maps, arena);
    if (humanSkeleton == nullptr)
        return nullptr;
    // The first pose goes into the human record, the second holds the global pose the setup steps
    // read, and the third covers the full avatar skeleton. An early null return releases nothing
    // itself, because all of it lies in the caller's arena.
    SkeletonPose* own = CreateSkeletonPose(*humanSkeleton, arena);
    SkeletonPose* work = CreateSkeletonPose(*humanSkeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(skeleton, arena);
    Human* human =
        own && work && global ? HumanCreate(humanSkeleton, own, 0, humanSkeleton->m_AxesCount, arena) : nullptr;
    if (human == nullptr)
        return nullptr;
    Hand* hands[2] = {nullptr, nullptr};
    for (int32_t side = 0; side < 2; ++side)
    {
        // A hand record is made only when at least one of its finger bones was found, so
        // hands[side] can be null in every later step.
        if (!maps.hasHand[side])
            continue;
        hands[side] = AllocateHand(arena);
        if (hands[side] == nullptr)
            return nullptr;
        (side == 0 ? human->m_LeftHand : human->m_RightHand).Set(hands[side]);
        (side == 0 ? human->m_HasLeftHand : human->m_HasRightHand) = true;
    }
    for (uint32_t node = 0; node < skeleton.m_NodeCount; ++node)
    {
        // The maps are indexed by avatar node while the human record needs human skeleton nodes,
        // and the shared ID links the two.
        const int32_t humanNode = SkeletonFindNode(*humanSkeleton, skeleton.m_ID[node]);
        if (maps.body[node] != -1)
            human->m_HumanBoneIndex[maps.body[node]] = humanNode;
        for (int32_t side = 0; side < 2; ++side)
            if (maps.hand[side][node] != -1 && hands[side] != nullptr)
                hands[side]->m_HandBoneIndex[maps.hand[side][node]] = humanNode;
    }
    human->m_ArmTwist = description.m_ArmTwist;
    human->m_ForeArmTwist = description.m_ForeArmTwist;
    human->m_UpperLegTwist = description.m_UpperLegTwist;
    human->m_LegTwist = description.m_LegTwist;
    human->m_ArmStretch = description.m_ArmStretch;
    human->m_LegStretch = description.m_LegStretch;
    human->m_FeetSpacing = description.m_FeetSpacing;
    human->m_HasTDoF = description.m_HasTranslationDoF;

    // The global pose is computed on the full avatar skeleton first, so that transforms above the
    // hips, which the human skeleton leaves out, still count for the bones below them.
    SkeletonPoseComputeGlobal(skeleton, descriptionPose, *global);
    SkeletonPoseCopyByID(skeleton, *global, *humanSkeleton, *work);
    // The hips' parent gets a default transform in place of its copied global one, so this has to
    // follow the copy.
    work->m_X[0] = math::xform();
    // Needs m_HumanBoneIndex, which the node loop above fills.
    FoldMissingBoneMasses(human->m_HumanBoneIndex, human->m_HumanBoneMass);
    HumanSetupFromPose(*human, *work);
    HumanSetupColliders(*human, *work);
    for (int32_t side = 0; side < 2; ++side)
        if (hands[side] != nullptr)
            SetupFingerAxes(*humanSkeleton, *work, hands[side]->m_HandBoneIndex, side == 0);

    // The limits are written after the setup steps, so a limit marked as modified in the
    // description has the last word on its axes.
    for (int32_t bone = 0; bone < kBoneCount; ++bone)
    {
        const HumanBone* described = FindHumanBone(description, BoneName(bone));
        if (described == nullptr || !described->m_Limit.m_Modified)
            continue;
        if (bone < kBodyBoneCount)
        {
            ApplyLimit(*humanSkeleton, human->m_HumanBoneIndex[bone], described->m_Limit);
            continue;
        }
        const int32_t side = bone < kRightHandFirstBone ? 0 : 1;
        if (hands[side] != nullptr)
            ApplyLimit(*humanSkeleton,
                       hands[side]->m_HandBoneIndex[bone - (side == 0 ? kLeftHandFirstBone : kRightHandFirstBone)],
                       described->m_Limit);
    }
    return human;
}

// Expects a list that passed the checks in BuildAvatar. The avatar is touched only by SetAsset at
// the very end, so a false return leaves it as it was.
bool Construct(const EntryList& list, const HumanDescription& description, AvatarBuilder::AvatarType type,
               Avatar& avatar)
{
    // Skeletons, poses and the constant are all made in this local arena, which is why the failure
    // paths return without freeing anything.
    ChainedBlobAllocator arena(kMemTempAlloc, kBuildChunkSize);
    AvatarNameTable tos(kMemTempAlloc);
    const uint32_t count = uint32_t(list.size());
    Skeleton* skeleton = CreateSkeleton(count, 0, arena);
    uint32_t* nameIds = arena.Construct<uint32_t>(count);
    if (skeleton == nullptr || nameIds == nullptr)
        return false;
    for (uint32_t k = 0; k < count; ++k)
    {
        const Transform* parent = list[k].transform->GetParent();
        // The parent index is -1 for the root and also for a transform whose parent was filtered
        // out. Any other parent index is smaller than k, which the skeleton functions above rely
        // on.
        skeleton->m_Node[k].m_ParentId = parent != nullptr ? FindEntryByTransform(list, parent) : -1;
        skeleton->m_Node[k].m_AxesId = -1;
        const uint32_t id = ComputeCRC32OfString(list[k].path.c_str());
        skeleton->m_ID[k] = id;
        bool known = false;
        // The name table holds each ID once, with the first path that produced it.
        for (const auto& pair : tos)
            known = known || pair.first == id;
        if (!known)
            tos.emplace_back(id, CoreString(list[k].path, kMemAnimation));
        nameIds[k] = NameHash(list[k].path);
    }

    SkeletonPose* current = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* described = CreateSkeletonPose(*skeleton, arena);
    if (current == nullptr || described == nullptr)
        return false;
    for (uint32_t k = 0; k < count; ++k)
        current->m_X[k] = ReadLocalTransform(*list[k].transform);
    // The description pose starts as a copy of the current one, so nodes the description does not
    // mention keep the transform they have now.
    CopySkeletonPose(*current, *described);
    const dynamic_array<SkeletonBone>& bones = description.m_Skeleton;
    for (size_t b = 0; b < bones.size() && count != 0; ++b)
    {
        // The first described bone goes to node 0 whatever its name. The others are searched from
        // node 1 on, so none of them can overwrite the root.
        const int32_t node = b == 0 ? 0 : FindEntryByName(list, bones[b].m_Name, 1);
        if (node == -1)
            continue;
        math::xform& x = described->m_X[node];
        x.t = bones[b].m_Position;
        x.q = bones[b].m_Rotation;
        x.s = bones[b].m_Scale;
    }

    math::xform rootMotionX;
    int32_t rootMotionIndex = -1;
    Skeleton* rootMotion = nullptr;
    Human* human = nullptr;
    if (type == AvatarBuilder::kGeneric && !description.m_RootMotionBoneName.empty())
    {
        rootMotionIndex = FindEntryByName(list, description.m_RootMotionBoneName);
        // BuildAvatar looked for this bone in the unfiltered hierarchy, so the filter can still
        // have removed it from this list. The avatar is then built without root-motion data.
        if (rootMotionIndex != -1)
        {
            // Only the rotation comes from the description; position and scale keep their
            // defaults.
            rootMotionX.q = description.m_RootMotionBoneRotation;
            rootMotion = CreateRootMotionSkeleton(*skeleton, rootMotionIndex, arena);
            if (rootMotion == nullptr)
                return false;
        }
    }
    if (type == AvatarBuilder::kHuman)
    {
        human = BuildHuman(*skeleton, *described, list, description, arena);
        if (human == nullptr)
            return false;
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, described, current, human, rootMotion, nullptr,
                                                    rootMotionIndex, rootMotionX, arena);
    if (constant == nullptr)
        return false;
    // The name IDs are parallel to the nodes: entry k belongs to skeleton node k.
    constant->m_SkeletonNameIDCount = count;
    constant->m_SkeletonNameIDArray.Set(nameIds);
    avatar.SetAsset(constant, tos);
    return true;
}
} // namespace

namespace AvatarBuilder
{
bool BuildAvatar(CoreString& error, Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                 AvatarType type, bool filterByDescription)
{
    // The error is emptied first, so it is empty after success and filled after any failure.
    error.clear();
    CoreString message(kMemTempAlloc);
    Checks checks(message);
    auto failed = [&]()
    {
        error = FormatString("AvatarBuilder '%s': %s", gameObject.GetName(), message.c_str());
        return false;
    };
    Transform* root = static_cast<Transform*>(gameObject.QueryTransform());
    // This check needs only the description, so it runs before the transform is looked at.
    if (type == kHuman && !CheckRequiredAndDuplicateBones(description, checks))
        return failed();
    if (root == nullptr)
    {
        checks.Fail("Transform '%s' must be the top most parent, found '%s'.", gameObject.GetName(), "");
        return failed();
    }
    // The hierarchy must start at this object, because the paths and their IDs are formed relative
    // to it.
    if (root->GetParent() != nullptr)
    {
        checks.Fail("Transform '%s' must be the top most parent, found '%s'.", NameOf(*root), NameOf(root->GetRoot()));
        return failed();
    }
    const dynamic_array<CoreString> noFilter(kMemTempAlloc);
    // The bone is searched among all transforms, without the filter, so a wrong name is reported
    // before anything is built.
    if (type == kGeneric && !description.m_RootMotionBoneName.empty())
    {
        EntryList all(kMemTempAlloc);
        Collect(*root, noFilter, all);
        if (FindEntryByName(all, description.m_RootMotionBoneName) == -1)
        {
            checks.Fail("Cannot find root motion transform '%s'.", description.m_RootMotionBoneName.c_str());
            return failed();
        }
    }
    dynamic_array<CoreString> filter(kMemTempAlloc);
    if (filterByDescription)
        for (const SkeletonBone& bone : description.m_Skeleton)
            filter.push_back(bone.m_Name);
    EntryList list(kMemTempAlloc);
    Collect(*root, filter, list);
    if (type == kHuman)
    {
        // The pruned list serves only the checks. Construct gets the full list, so transforms that
        // lead to no human bone still become nodes of the avatar skeleton.
        EntryList human(kMemTempAlloc);
        Collect(*root, filter, human);
        Prune(human, description);
        if (!CheckHumanHierarchy(human, description, *root, checks))
            return failed();
    }
    // Construct returns false only when something it tried to create came back null, hence the
    // fixed message.
    if (!Construct(list, description, type, avatar))
    {
        checks.Fail("Out of memory building '%s'.", gameObject.GetName());
        return failed();
    }
    return true;
}
} // namespace AvatarBuilder

// Reads position, rotation and scale relative to the parent, component by component and without
// conversion; Construct fills the current pose with it.
math::xform ReadLocalTransform(const Transform& transform)
{
    const Vector3f t = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    math::xform x;
    x.t = math::float3(t.x, t.y, t.z);
    x.q = math::float4(q.x, q.y, q.z, q.w);
    x.s = math::float3(s.x, s.y, s.z);
    return x;
}
