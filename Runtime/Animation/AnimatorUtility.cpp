/*
 * Takes a character from a full bone hierarchy to a reduced one and back, and finds the Transform
 * its avatar's skeleton hangs from. Both operations start from Animator::GetAvatarRoot, which
 * scores the Transforms of the subtree against the avatar's name hashes in a way chosen by
 * m_HasTransformHierarchy, so each flips that flag only as its last step. Reducing releases the
 * skinned renderers from their bones, sorts out non-skeleton Transforms while paths are still
 * intact, flattens, then destroys what is not marked. Rebuilding walks the skeleton nodes in index
 * order, so that parents exist before their children, and binds the renderers once the Transforms
 * are in place.
 */
#include "Runtime/Animation/AnimatorUtility.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

namespace
{
// The Animator's avatar constant when the avatar resolves and holds one.
const AvatarConstant* AvatarConstantOf(const Animator& animator, const Avatar** avatarOut = nullptr)
{
    const Avatar* avatar = animator.GetAvatarReference().Resolve();
    // Written before the constant is looked at, so a caller can receive an avatar together with a
    // null result; the result is the one to test.
    if (avatarOut != nullptr)
        *avatarOut = avatar;
    return avatar != nullptr ? avatar->GetAsset() : nullptr;
}

Animator* AnimatorOf(GameObject& gameObject)
{
    return static_cast<Animator*>(gameObject.QueryComponentByType(Animator::GetTypeStatic()));
}

// The Transforms of the subtree in pre-order, `root` first.
void CollectPreOrder(Transform& root, dynamic_array<Transform*>& out)
{
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        out.push_back(transform);
        // Pushed last to first, so the first child is popped next and the output keeps sibling
        // order. For a root with children A and B, where A has a child C, the output is root, A,
        // C, B. The callers rely on a parent coming before everything below it.
        for (uint32_t i = transform->GetChildrenCount(); i != 0; --i)
            stack.push_back(transform->GetChild(i - 1));
    }
}

void CollectSkinnedRenderers(Transform& root, dynamic_array<SkinnedMeshRenderer*>& out)
{
    dynamic_array<Component*> found(kMemTempAlloc);
    CollectComponentsInChildren(*root.GetGameObjectPtr(), true, SkinnedMeshRenderer::GetTypeStatic(), found);
    for (Component* component : found)
        out.push_back(static_cast<SkinnedMeshRenderer*>(component));
}

// Puts the renderer's own Transform where its root bone is in the world.
void MoveRendererToRootBone(SkinnedMeshRenderer& renderer, const Transform& rootBone)
{
    Transform* own = GetTransformFromObject(renderer);
    // A renderer sitting on its own root bone is already in place.
    if (own == nullptr || own == &rootBone)
        return;
    const TransformAccess bone = rootBone.GetTransformAccess();
    const TransformAccess target = own->GetTransformAccess();
    if (bone.hierarchy == nullptr || target.hierarchy == nullptr)
        return;
    // Position, rotation and scale are all read before the renderer's Transform is touched: the
    // bone may lie below that Transform and would then move with it.
    const Vector3f position = bone.hierarchy->CalculateGlobalPosition(bone.index);
    const Quaternionf rotation = bone.hierarchy->CalculateGlobalRotation(bone.index);
    Matrix3x3f scale;
    bone.hierarchy->CalculateGlobalScaleMatrix(bone.index, scale);
    if (target.hierarchy->ConvertWorldToLocalTRS(target.index, position, rotation, scale))
        QueueTransformChanges(*target.hierarchy, target.index,
                              kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale);
}

// One path text per skeleton node from the avatar's table ("" when it lacks
// the node's identifier).
void SkeletonPaths(const Avatar& avatar, const Skeleton& skeleton, dynamic_array<CoreString>& paths)
{
    // Sized by the node count, not by the identifier count, so that an index into the list is a
    // node index. With 5 nodes and 3 identifiers, entries 3 and 4 stay empty strings.
    paths.resize_initialized(skeleton.m_NodeCount);
    const uint32_t ids = std::min(skeleton.m_NodeCount, skeleton.m_IDCount);
    for (uint32_t i = 0; i < ids; ++i)
        paths[i] = avatar.FindNameFromHash(skeleton.m_ID[i]);
}

// The Transform of the skeleton node with the path identifier below `root`,
// or null when the skeleton has no such node.
Transform* FindSkeletonTransform(const Skeleton& skeleton, const dynamic_array<CoreString>& paths, Transform& root,
                                 uint32_t id)
{
    const int32_t node = SkeletonFindNode(skeleton, id);
    // The second test covers a node index beyond the path list, so the lookup below stays within
    // it.
    if (node < 0 || uint32_t(node) >= paths.size())
        return nullptr;
    return root.Find(paths[node].c_str(), false);
}

// Needs the Transforms below `root` to stand at their skeleton paths already, since the bones are
// found by path and not by name alone.
void BindRendererToSkeleton(SkinnedMeshRenderer& renderer, const Skeleton& skeleton,
                            const dynamic_array<CoreString>& paths, Transform& root)
{
    const Mesh* mesh = renderer.GetMesh();
    if (mesh == nullptr)
        return;
    // A root bone hash of 0 counts as no root bone, and so does a hash the skeleton lacks; both
    // give null.
    Transform* rootBone = mesh->GetRootBoneNameHash() != 0
                              ? FindSkeletonTransform(skeleton, paths, root, mesh->GetRootBoneNameHash())
                              : nullptr;
    // When the root bone found is the renderer's own Transform, the renderer's root bone setting
    // is left as it is.
    if (rootBone != GetTransformFromObject(renderer))
        renderer.SetRootBone(rootBone);
    dynamic_array<PPtr<Transform>> bones(kMemDynamicArray);
    // A bone that is not found still takes an entry, a null one, so entry i keeps belonging to the
    // mesh's bone hash i.
    for (uint32_t hash : mesh->GetBoneNameHashes())
        bones.push_back(PPtr<Transform>(FindSkeletonTransform(skeleton, paths, root, hash)));
    renderer.SetBones(bones);
}
} // namespace

// --- The Animator's part ---------------------------------------------------

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = m_Avatar.Resolve();
    return avatar != nullptr && avatar->IsValid();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (m_HasTransformHierarchy == value)
        return;
    m_HasTransformHierarchy = value;
}

namespace
{
// How many skeleton nodes below node 0 match, by name identifier, a chain of
// Transforms starting at `candidate`: each node's children are searched among
// the children of the Transform its parent matched, starting at the child
// whose index is the count of its siblings matched so far and wrapping round.
uint32_t ScoreHierarchyMatch(Transform& candidate, const AvatarConstant& avatar,
                             const dynamic_array<dynamic_array<uint32_t>>& childNodes)
{
    struct Pending
    {
        Transform* transform;
        uint32_t node;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    stack.push_back(Pending{&candidate, 0});
    uint32_t score = 0;
    while (!stack.empty())
    {
        // The candidate stands for node 0 and its own name is never compared; only matches below
        // it count towards the score.
        const Pending at = stack.back();
        stack.pop_back();
        const uint32_t count = at.transform->GetChildrenCount();
        uint32_t matched = 0;
        for (uint32_t node : childNodes[at.node])
        {
            // A node without a name identifier is passed over, and with it everything below it,
            // because only matched nodes are pushed.
            if (count == 0 || node >= avatar.m_SkeletonNameIDCount)
                continue;
            const uint32_t id = avatar.m_SkeletonNameIDArray[node];
            for (uint32_t k = 0; k < count; ++k)
            {
                // When Transforms and nodes list siblings in the same order, the first probe hits.
                // With 5 children and 2 matched so far, the order tried is 2, 3, 4, 0, 1, so a
                // different order still finds its match, only later.
                Transform* child = at.transform->GetChild((matched + k) % count);
                if (ComputeCRC32OfString(child->GetName()) == id)
                {
                    ++matched;
                    ++score;
                    stack.push_back(Pending{child, node});
                    break;
                }
            }
        }
    }
    return score;
}

// Pairs of a direct child of `candidate` and a skeleton name identifier the
// child's name hashes to.
uint32_t ScoreFlatMatch(Transform& candidate, const AvatarConstant& avatar)
{
    // Counts pairs, not children: a child whose name hash occurs twice among the identifiers adds
    // 2. Parentage plays no part, which suits a flattened hierarchy where bones are direct
    // children of the root.
    uint32_t score = 0;
    for (uint32_t c = 0; c < candidate.GetChildrenCount(); ++c)
    {
        const uint32_t hash = ComputeCRC32OfString(candidate.GetChild(c)->GetName());
        for (uint32_t i = 0; i < avatar.m_SkeletonNameIDCount; ++i)
            score += avatar.m_SkeletonNameIDArray[i] == hash ? 1 : 0;
    }
    return score;
}
} // namespace

Transform* Animator::GetAvatarRoot() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* own = gameObject != nullptr ? GetTransformFromObject(*gameObject) : nullptr;
    const AvatarConstant* avatar = AvatarConstantOf(*this);
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    // Without a skeleton to compare against, the Animator's own Transform is the answer; it is
    // null when there is no game object.
    if (own == nullptr || skeleton == nullptr || skeleton->m_NodeCount == 0)
        return own;

    // Filled only for the hierarchy score; the flat score does not use it.
    dynamic_array<dynamic_array<uint32_t>> childNodes(kMemTempAlloc);
    if (m_HasTransformHierarchy)
    {
        childNodes.resize_initialized(skeleton->m_NodeCount);
        for (uint32_t i = 1; i < skeleton->m_NodeCount; ++i)
        {
            // Node 0 is left out as it is the candidate itself. Accepting only parents with a
            // lower index also means the lists cannot form a cycle, so the walk over them ends.
            const int32_t parent = skeleton->m_Node[i].m_ParentId;
            // Parents precede their children in a checked skeleton.
            if (parent >= 0 && uint32_t(parent) < i)
                childNodes[parent].push_back(i);
        }
    }

    dynamic_array<Transform*> candidates(kMemTempAlloc);
    CollectPreOrder(*own, candidates);
    Transform* best = own;
    uint32_t bestScore = 0;
    for (uint32_t i = 0; i < candidates.size(); ++i)
    {
        // In pre-order a Transform's descendants all come after it, so candidate i has at most
        // size - i - 1 of them to match. With 10 candidates and a best score of 7, the search
        // stops at i = 3, where 10 - 3 = 7.
        if (bestScore >= candidates.size() - i)
            break;
        const uint32_t score = m_HasTransformHierarchy ? ScoreHierarchyMatch(*candidates[i], *avatar, childNodes)
                                                       : ScoreFlatMatch(*candidates[i], *avatar);
        // Strictly greater, so among equal scores the earliest in pre-order wins, and if nothing
        // matches at all the Animator's own Transform stays the result.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
    }
    return best;
}

// --- The steps ---------------------------------------------------------------

void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& collected)
{
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&transform);
    while (!stack.empty())
    {
        Transform* at = stack.back();
        stack.pop_back();
        // The hash is taken over the whole path below `root`, so a Transform that has a bone's
        // name but hangs elsewhere is no skeleton node. This is why collecting has to come before
        // flattening, which changes the paths.
        const CoreString path = CalculateTransformPath(*at, &root);
        if (SkeletonFindNode(skeleton, ComputeCRC32OfString(path.c_str())) < 0)
        {
            collected.push_back(at);
            // Its children are not visited: the topmost non-skeleton Transform stands for its
            // whole subtree.
            continue;
        }
        for (uint32_t i = at->GetChildrenCount(); i != 0; --i)
            stack.push_back(at->GetChild(i - 1));
    }
}

void FlattenSkeletonTransforms(GameObject& root, const dynamic_array<Transform*>& collected)
{
    Transform* rootTransform = GetTransformFromObject(root);
    if (rootTransform == nullptr)
        return;
    const auto isCollected = [&collected](Transform* transform)
    { return std::find(collected.begin(), collected.end(), transform) != collected.end(); };
    // A copy, because each SetParent below adds to the root's own child list while this loop is
    // running.
    const dynamic_array<Transform*> children(rootTransform->GetChildrenInternal());
    dynamic_array<Transform*> pending(kMemTempAlloc);
    for (Transform* child : children)
    {
        // The child itself already hangs under the root, so only what lies below it is queued. For
        // root/A/B/C, A stays, B moves to the root, then C is queued and moves too, leaving A, B
        // and C side by side.
        pending.clear();
        for (uint32_t i = child->GetChildrenCount(); i != 0; --i)
            pending.push_back(child->GetChild(i - 1));
        while (!pending.empty())
        {
            Transform* moving = pending.back();
            pending.pop_back();
            // Left under the bone that carries it, and its children are not queued, so it travels
            // with that bone when the bone is moved.
            if (isCollected(moving))
                continue;
            // Its children are looked at after it has moved, in their order.
            moving->SetParent(rootTransform, kTransformKeepWorldPose);
            for (uint32_t i = moving->GetChildrenCount(); i != 0; --i)
                pending.push_back(moving->GetChild(i - 1));
        }
    }
}

void StripTransformHierarchy(GameObject& gameObject, const dynamic_array<CoreString>& exposedNames)
{
    Transform* own = GetTransformFromObject(gameObject);
    if (own == nullptr)
        return;
    dynamic_array<Transform*> all(kMemTempAlloc);
    CollectPreOrder(*own, all);
    std::map<Transform*, bool> marked;
    // A count above 1 means something besides the Transform. In OptimizeTransformHierarchy the
    // game object carries the Animator as well, and that marks it and keeps it from the
    // destruction below.
    for (Transform* transform : all)
        marked[transform] = transform->GetGameObjectPtr()->GetComponentCount() > 1;
    for (const CoreString& name : exposedNames)
        if (Transform* found = own->Find(name.c_str(), false))
            marked[found] = true;
    // Backwards through the pre-order, each child is seen before its parent, so one pass carries a
    // mark all the way up. For A/B/C with only C marked, C marks B and then B marks A. Marks stop
    // at the game object's own Transform.
    for (uint32_t i = all.size(); i != 0; --i)
    {
        Transform* transform = all[i - 1];
        if (marked[transform] && transform != own && transform->GetParent() != nullptr)
            marked[transform->GetParent()] = true;
    }
    // Last to first: children go before their fathers, so nothing destroyed
    // is visited again.
    for (uint32_t i = all.size(); i != 0; --i)
        if (!marked[all[i - 1]])
            DestroyObjectHighLevel(all[i - 1]->GetGameObjectPtr(), false);
}

// `used` must be sorted by pointer value, since it is searched by bisection;
// DeoptimizeTransformHierarchy keeps it so by inserting at the upper bound.
Transform* FindUnusedTransformByName(const dynamic_array<Transform*>& used, Transform& transform, const char* name)
{
    dynamic_array<Transform*> subtree(kMemTempAlloc);
    CollectPreOrder(transform, subtree);
    for (Transform* candidate : subtree)
        if (std::strcmp(candidate->GetName(), name) == 0 && !std::binary_search(used.begin(), used.end(), candidate))
            return candidate;
    return nullptr;
}

// --- The two operations ------------------------------------------------------

void AnimatorUtility::OptimizeTransformHierarchy(GameObject& gameObject,
                                                 const dynamic_array<CoreString>& exposedTransforms)
{
    Animator* animator = AnimatorOf(gameObject);
    if (animator == nullptr || !animator->IsOptimizable() || !animator->GetHasTransformHierarchy())
        return;
    // Asked for while the hierarchy is whole and the flag still set, so the candidates are scored
    // by parent and child matches.
    Transform* root = animator->GetAvatarRoot();
    const AvatarConstant* avatar = AvatarConstantOf(*animator);
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (root == nullptr || skeleton == nullptr)
        return;

    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectSkinnedRenderers(*root, renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // Done while the bones exist and before the root bone is cleared. Afterwards the renderer
        // holds no reference to Transforms that the strip below may destroy.
        if (Transform* rootBone = renderer->GetRootBone())
            MoveRendererToRootBone(*renderer, *rootBone);
        renderer->SetRootBone(nullptr);
        renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    }

    // Must precede the flattening: once bones are direct children of the root, their paths would
    // no longer hash to their skeleton nodes.
    dynamic_array<Transform*> collected(kMemTempAlloc);
    CollectNonSkeletonTransforms(*skeleton, *root, *root, collected);
    FlattenSkeletonTransforms(*root->GetGameObjectPtr(), collected);

    // The Animator binds anew at its next preparation (SetHasTransformHierarchy
    // below).
    dynamic_array<CoreString> names(kMemTempAlloc);
    // Flattening has made longer paths meaningless, so "Hips/Spine/Head" is reduced to "Head".
    for (const CoreString& exposed : exposedTransforms)
        names.push_back(CoreString(GetLastPathComponentCStr(exposed.c_str(), exposed.size())));
    StripTransformHierarchy(gameObject, names);
    animator->SetHasTransformHierarchy(false);
}

void AnimatorUtility::DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    Animator* animator = AnimatorOf(gameObject);
    if (animator == nullptr || !animator->IsOptimizable() || animator->GetHasTransformHierarchy())
        return;
    // The flag is clear here, so the root is chosen by how many direct children bear skeleton
    // names.
    Transform* root = animator->GetAvatarRoot();
    const Avatar* avatarObject = nullptr;
    const AvatarConstant* avatar = AvatarConstantOf(*animator, &avatarObject);
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (root == nullptr || skeleton == nullptr)
        return;
    const SkeletonPose* pose = avatar->m_DefaultPose.Get();

    dynamic_array<CoreString> paths(kMemTempAlloc);
    SkeletonPaths(*avatarObject, *skeleton, paths);
    dynamic_array<Transform*> used(kMemTempAlloc);
    // Node 0 is the avatar root itself. Ascending order matters because a parent has a lower index
    // than its children, so the path lookup below finds parents that are already in place.
    for (uint32_t i = 1; i < skeleton->m_NodeCount; ++i)
    {
        const CoreString& path = paths[i];
        // Points into the text held by `paths`, which must therefore not change during the loop.
        const char* name = GetLastPathComponentCStr(path.c_str(), path.size());
        Transform* transform = nullptr;
        // Searches below the root only, so the root itself can never be taken for a bone. Whole
        // subtrees are searched because earlier rounds have already moved some Transforms deeper.
        for (uint32_t c = 0; c < root->GetChildrenCount() && transform == nullptr; ++c)
            transform = FindUnusedTransformByName(used, *root->GetChild(c), name);
        if (transform == nullptr)
        {
            const char* classes[] = {"Transform", nullptr};
            GameObject* created = CreateGameObjectWithFlags(CoreString(name), true, 0, classes);
            transform = created != nullptr ? GetTransformFromObject(*created) : nullptr;
            // The node goes without a Transform, and the remaining nodes are still processed.
            if (transform == nullptr)
                continue;
        }
        Transform* parent = root;
        // For "Hips/Spine/Head" the last slash is at 10, so the parent is looked up as
        // "Hips/Spine". A path without a slash hangs directly under the root.
        const CoreString::size_type slash = path.find_last_of("/");
        if (slash != CoreString::npos)
            parent = root->Find(path.Substr(0, slash).c_str(), false);
        if (parent != nullptr)
            transform->SetParent(parent, kTransformKeepWorldPose);
        // Runs after the re-parenting because these values are local to the new parent; they
        // replace the world pose SetParent kept. A node beyond the pose's count, or an avatar
        // without a default pose, leaves that world pose standing.
        if (pose != nullptr && i < pose->m_Count)
        {
            const math::xform& x = pose->m_X[i];
            transform->SetLocalTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w),
                                   Vector3f(x.s.x, x.s.y, x.s.z));
        }
        // Keeps the list sorted for the bisection in FindUnusedTransformByName. Once entered, a
        // Transform is not handed out again, so two nodes sharing a name get two different
        // Transforms.
        used.insert(std::upper_bound(used.begin(), used.end(), transform), transform);
    }

    // Only after the loop, when the bones can be found at their full paths.
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    CollectSkinnedRenderers(*root, renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
        BindRendererToSkeleton(*renderer, *skeleton, paths, *root);
    animator->SetHasTransformHierarchy(true);
}
