/*
 * Maps an avatar's skeleton nodes to live Transforms by comparing hashes of their paths. Both Bind
 * functions follow one route: the skeleton is checked, the hierarchy is walked into temporary
 * entries, the useful entries go into arrays owned by the binding, and destroy listeners are
 * registered last. A skeleton bind fills the node arrays and an exposed bind fills the exposed
 * array, so the shared listener and release code loops over both counts. Pose reads and writes
 * skip null slots, which stand for nodes never bound or since destroyed.
 */
#include "Runtime/Animation/AvatarBinding.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
const Skeleton* SkeletonOf(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// Linear search in which the lowest index wins when a hash occurs twice. A count of 0 gives -1
// without reading the array, so values may then be null.
int32_t FindHash(uint32_t hash, const uint32_t* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (values[i] == hash)
            return int32_t(i);
    return -1;
}

int32_t FindIndex(uint32_t hash, const AvatarConstant* avatar, TransformPathSearch search)
{
    if (avatar == nullptr)
        return -1;
    if (search == kSearchSkeletonNameIDs)
        return FindHash(hash, avatar->m_SkeletonNameIDArray.Get(), avatar->m_SkeletonNameIDCount);
    const Skeleton* skeleton = SkeletonOf(avatar);
    return skeleton != nullptr ? FindHash(hash, skeleton->m_ID.Get(), skeleton->m_IDCount) : -1;
}

// No constructor runs here, so T must be a type for which all-zero bytes are a usable value, such
// as a pointer or a struct of pointers and integers.
template<class T>
T* AllocateZeroed(uint32_t count, MemoryLabel label)
{
    if (count == 0)
        return nullptr;
    void* memory = ORVEX_MALLOC_ALIGNED(label, sizeof(T) * size_t(count), alignof(T));
    std::memset(memory, 0, sizeof(T) * size_t(count));
    return static_cast<T*>(memory);
}

AvatarTransformBinding* NewBinding(Transform& root, MemoryLabel label)
{
    AvatarTransformBinding* binding = ORVEX_NEW(AvatarTransformBinding, label);
    binding->label = label;
    GameObject* gameObject = root.GetGameObjectPtr();
    binding->rootGameObject = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
    return binding;
}

const char* NameOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}
} // namespace

uint32_t AppendPathToHash(uint32_t parentRunning, const char* name)
{
    uint32_t running = parentRunning;
    // A first-level name gets no separator because the root's running value is still the initial
    // one. With Hips below the root and Spine below Hips, the hashed texts are Hips and
    // Hips/Spine, the second continued from the first.
    if (parentRunning != Crc32Begin())
        running = Crc32Update(running, "/", 1);
    return Crc32Update(running, name, std::strlen(name));
}

void CollectTransformPathHashes(Transform& root, dynamic_array<TransformPathEntry>& entries,
                                const AvatarConstant* avatar, TransformPathSearch search)
{
    struct Pending
    {
        Transform* transform;
        uint32_t running;
    };
    // Depth first in child order, without recursion: children are pushed in
    // reverse so the first child is taken first.
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back(Pending{&root, Crc32Begin()});
    bool isRoot = true;
    while (!stack.empty())
    {
        // A copy, not a reference: the entry is popped at once and the pushes below may reuse or
        // move its storage.
        const Pending at = stack.back();
        stack.pop_back();
        const uint32_t hash = isRoot ? 0u : Crc32Finish(at.running);
        isRoot = false;
        entries.push_back(TransformPathEntry{hash, at.transform, FindIndex(hash, avatar, search)});
        // For a root with children A and B, where A has a child C, B is pushed before A, then A is
        // popped and pushes C, so the entries come out as root, A, C, B.
        for (uint32_t i = at.transform->GetChildrenCount(); i-- > 0;)
        {
            Transform* child = at.transform->GetChild(i);
            stack.push_back(Pending{child, AppendPathToHash(at.running, NameOf(*child))});
        }
    }
}

bool ValidateAvatarSkeleton(const AvatarConstant& avatar, const char* avatarName)
{
    const Skeleton* skeleton = SkeletonOf(&avatar);
    // An avatar without a skeleton counts as having 0 nodes. It passes only if its human bone
    // indices are all -1, because any other index is then out of range.
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_NodeCount : 0;
    const char* problem = nullptr;
    // Binding uses a position in the ID array as a node index, which is sure to be in range only
    // when both counts agree.
    if (skeleton != nullptr && skeleton->m_IDCount != nodeCount)
        problem = "its node path hashes do not match its nodes";
    for (uint32_t i = 0; problem == nullptr && i < nodeCount; ++i)
    {
        // Parents in range, and every walk up ends at -1 within the node count.
        int32_t parent = skeleton->m_Node[i].m_ParentId;
        // An acyclic walk over n nodes visits at most n - 1 parents, so going past n steps proves
        // a loop. A single node that is its own parent passes step 1, returns to itself, and is
        // caught when step 2 exceeds the count of 1.
        uint32_t steps = 0;
        while (parent != -1 && problem == nullptr)
        {
            if (parent < 0 || uint32_t(parent) >= nodeCount)
                problem = "a node's parent is out of range";
            else if (++steps > nodeCount)
                problem = "its parents form a cycle";
            else
                parent = skeleton->m_Node[parent].m_ParentId;
        }
    }
    for (uint32_t i = 0; problem == nullptr && i < avatar.m_HumanSkeletonIndexCount; ++i)
    {
        const int32_t bone = avatar.m_HumanSkeletonIndexArray[i];
        if (bone != -1 && (bone < 0 || uint32_t(bone) >= nodeCount))
            problem = "a human bone names a node out of range";
    }
    if (problem == nullptr)
        return true;
    ORVEX_ERROR("The skeleton of avatar '%s' cannot be bound: %s", avatarName != nullptr ? avatarName : "", problem);
    return false;
}

namespace
{
// The avatar when its skeleton passes the checks (else null), with the walk
// of the hierarchy searched in it.
const AvatarConstant* WalkValidAvatar(Transform& root, const AvatarConstant* avatar, const char* avatarName,
                                      TransformPathSearch search, dynamic_array<TransformPathEntry>& walk)
{
    // A rejected avatar is treated like a missing one from here on: the hierarchy is still walked,
    // but its entries get index -1 and the caller receives null.
    if (avatar != nullptr && !ValidateAvatarSkeleton(*avatar, avatarName))
        avatar = nullptr;
    CollectTransformPathHashes(root, walk, avatar, search);
    return avatar;
}
} // namespace

AvatarTransformBinding* BindSkeletonTransforms(Transform& root, const AvatarConstant* avatar, const char* avatarName,
                                               MemoryLabel label)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    avatar = WalkValidAvatar(root, avatar, avatarName, kSearchSkeletonIDs, walk);

    const Skeleton* skeleton = SkeletonOf(avatar);
    AvatarTransformBinding* binding = NewBinding(root, label);
    binding->nodeCount = skeleton != nullptr ? skeleton->m_NodeCount : 0;
    binding->nodeTransforms = AllocateZeroed<Transform*>(binding->nodeCount, label);
    if (binding->nodeCount != 0)
    {
        // The elements are constructed here because ReadDefaultPose skips nodes without a
        // Transform, which therefore keep these initial values.
        binding->defaultPose = static_cast<math::xform*>(
            ORVEX_MALLOC_ALIGNED(label, sizeof(math::xform) * binding->nodeCount, alignof(math::xform)));
        for (uint32_t i = 0; i < binding->nodeCount; ++i)
            new (binding->defaultPose + i) math::xform();
    }

    // The required nodes: the hips with its ancestors, then every human bone.
    dynamic_array<uint8_t> required(kMemTempAlloc);
    required.resize_initialized(binding->nodeCount, 0);
    // The skeleton is read below without a null test: validation has passed, so a human index
    // other than -1 names an existing node. A first index of -1 skips the walk up from the hips.
    if (avatar != nullptr && avatar->m_HumanSkeletonIndexCount != 0)
    {
        int32_t node = avatar->m_HumanSkeletonIndexArray[0];
        for (uint32_t steps = 0; node != -1 && steps <= binding->nodeCount; ++steps)
        {
            required[uint32_t(node)] = 1;
            node = skeleton->m_Node[node].m_ParentId;
        }
        for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
            if (avatar->m_HumanSkeletonIndexArray[i] != -1)
                required[uint32_t(avatar->m_HumanSkeletonIndexArray[i])] = 1;
    }
    // Entries come in depth-first order and a filled slot is not overwritten, so of two siblings
    // with the same name the first is bound. The -1 test must come first, before the index is used
    // on the arrays.
    for (const TransformPathEntry& entry : walk)
    {
        if (entry.index == -1 || required[uint32_t(entry.index)] == 0 ||
            binding->nodeTransforms[entry.index] != nullptr)
            continue;
        binding->nodeTransforms[entry.index] = entry.transform;
        binding->flags |= kAvatarBindingFoundRequiredNode;
    }
    if (binding->nodeCount != 0)
        ReadDefaultPose(*binding, binding->defaultPose);
    // Has to follow the loop that fills the slots, since null slots get no listener.
    RegisterBindingListeners(*binding);
    return binding;
}

AvatarTransformBinding* BindExposedTransforms(Transform& root, const AvatarConstant* avatar, const char* avatarName,
                                              MemoryLabel label)
{
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    avatar = WalkValidAvatar(root, avatar, avatarName, kSearchSkeletonNameIDs, walk);

    AvatarTransformBinding* binding = NewBinding(root, label);
    dynamic_array<ExposedTransformEntry> entries(kMemTempAlloc);
    for (const TransformPathEntry& entry : walk)
    {
        if (entry.transform->GetParent() != &root)
            continue;
        // Both indices start as the position among the name IDs; a skinned mesh can replace the
        // second with its root bone's skeleton node. A child at name position 2 whose root bone is
        // node 7 becomes 2 and 7. One without a name match is still listed, as -1 and 7.
        ExposedTransformEntry candidate{entry.transform, entry.index, entry.index};
        GameObject* gameObject = entry.transform->GetGameObjectPtr();
        SkinnedMeshRenderer* skin = gameObject != nullptr
                                        ? static_cast<SkinnedMeshRenderer*>(
                                              gameObject->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()))
                                        : nullptr;
        Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0)
        {
            const int32_t node = FindIndex(mesh->GetRootBoneNameHash(), avatar, kSearchSkeletonIDs);
            if (node != -1)
                candidate.skeletonIndex = node;
        }
        if (candidate.skeletonIndex != -1)
            entries.push_back(candidate);
    }
    binding->exposedCount = entries.size();
    binding->exposed = AllocateZeroed<ExposedTransformEntry>(entries.size(), label);
    for (uint32_t i = 0; i < entries.size(); ++i)
        binding->exposed[i] = entries[i];
    RegisterBindingListeners(*binding);
    return binding;
}

void ReadDefaultPose(const AvatarTransformBinding& binding, math::xform* pose)
{
    for (uint32_t i = 0; i < binding.nodeCount; ++i)
    {
        const Transform* transform = binding.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const Vector3f position = transform->GetLocalPosition();
        const Quaternionf rotation = transform->GetLocalRotation();
        pose[i].t = math::float3(position.x, position.y, position.z);
        pose[i].q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    }
}

void WriteLocalPose(const AvatarTransformBinding& binding, const math::xform* pose, bool skipRoot)
{
    for (uint32_t i = skipRoot ? 1 : 0; i < binding.nodeCount; ++i)
    {
        Transform* transform = binding.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        transform->SetLocalPositionWithoutNotification(Vector3f(pose[i].t.x, pose[i].t.y, pose[i].t.z));
        transform->SetLocalRotationWithoutNotification(Quaternionf(pose[i].q.x, pose[i].q.y, pose[i].q.z, pose[i].q.w));
    }
}

void RegisterBindingListeners(AvatarTransformBinding& binding)
{
    // The binding's address is the listener's user data, so the binding must stay at that address
    // until Release removes the listeners. The HasEvent test prevents a second listener if
    // registration runs again.
    auto listen = [&binding](Transform* transform)
    {
        if (transform != nullptr && !transform->HasEvent(OnBoundTransformDestroyed, &binding))
            transform->AddEvent(OnBoundTransformDestroyed, &binding);
    };
    for (uint32_t i = 0; i < binding.nodeCount; ++i)
        listen(binding.nodeTransforms[i]);
    for (uint32_t i = 0; i < binding.exposedCount; ++i)
        listen(binding.exposed[i].transform);
}

void OnBoundTransformDestroyed(void* userData, Object* object, int32_t eventKind)
{
    if (eventKind != kObjectEventWillDestroy)
        return;
    AvatarTransformBinding& binding = *static_cast<AvatarTransformBinding*>(userData);
    for (uint32_t i = 0; i < binding.nodeCount; ++i)
        if (binding.nodeTransforms[i] == object)
            binding.nodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < binding.exposedCount; ++i)
        if (binding.exposed[i].transform == object)
            binding.exposed[i].transform = nullptr;
}

void AvatarTransformBinding::Release(AvatarTransformBinding* binding)
{
    if (binding == nullptr)
        return;
    // Listeners come off first, while the arrays that name the Transforms still exist. Slots
    // cleared by an earlier destroy event are skipped.
    auto forget = [binding](Transform* transform)
    {
        if (transform != nullptr)
            transform->RemoveEvent(OnBoundTransformDestroyed, binding);
    };
    for (uint32_t i = 0; i < binding->nodeCount; ++i)
        forget(binding->nodeTransforms[i]);
    for (uint32_t i = 0; i < binding->exposedCount; ++i)
        forget(binding->exposed[i].transform);
    const MemoryLabel label = binding->label;
    if (binding->nodeTransforms != nullptr)
        ORVEX_FREE(label, binding->nodeTransforms);
    if (binding->exposed != nullptr)
        ORVEX_FREE(label, binding->exposed);
    if (binding->defaultPose != nullptr)
        ORVEX_FREE(label, binding->defaultPose);
    ORVEX_DELETE(binding, label);
}
