/*
 * Connects the curves of a shared clip set to live objects and copies evaluated values into them.
 * A bind function resolves the set's path hashes against the hierarchy or the avatar skeleton.
 * Finish then lays out the record in the caller's allocator, captures the current values as
 * defaults and registers destruction listeners. The writers later pair bindings with values by
 * position: a Transform binding's slot is its rank among bindings of its value group, while a
 * property's slot is its own index. Binding order is therefore part of the data format between the
 * two sides. Release must run with the same allocator, because listeners hold the record's
 * address.
 */
#include "Runtime/Animation/AnimatorCurveBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Math/EulerFloat4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

namespace
{
// Transform change notification bit for a Transform that physics follows.
constexpr int kTransformChangedForPhysics = 0x20;
// Degrees per radian, as the float the Euler curves were made with.
constexpr float kDegreesPerRadian = 57.2957763671875f;
// Euler curves read from a Transform use this rotation order.
constexpr int kTransformEulerOrder = 4;

// The value counter a Transform binding kind advances.
enum ValueGroup
{
    // These values index the per-group counters and limit arrays, and they are stored in each
    // write's group field.
    kGroupPosition = 0,
    kGroupRotation = 1,
    kGroupScale = 2,
    kGroupCount = 3,
    // Equal to kGroupCount, so it is one past the end of arrays sized by the group count. Callers
    // must test for it before they index a counter or a limit.
    kGroupNone = 3,
};

// Euler and quaternion rotations share one group, because both end up in the quaternion values. A
// list of rotation, Euler, rotation thus takes quaternion slots 0, 1 and 2.
ValueGroup GroupOf(int32_t kind)
{
    switch (kind)
    {
    case kAnimatorBindPosition:
        return kGroupPosition;
    case kAnimatorBindRotation:
    case kAnimatorBindEuler:
        return kGroupRotation;
    case kAnimatorBindScale:
        return kGroupScale;
    default:
        return kGroupNone;
    }
}

// Gives the number of floats a constant curve occupies in the set's packed constant values, not in
// the evaluated arrays. Euler curves take 3 there although they are evaluated as quaternions. An
// unrecognized kind also counts as 3, which keeps the read cursor moving past it.
uint32_t ComponentCount(int32_t kind)
{
    return kind == kAnimatorBindRotation ? 4 : 3;
}

// An empty array is represented by null, so users of the result must bound their loops by the
// matching count and never dereference it when that count is zero.
template<class T>
T* ConstructArray(BlobAllocator& allocator, uint32_t count)
{
    return count != 0 ? allocator.Construct<T>(count) : nullptr;
}

template<class T>
void FillArray(T* values, uint32_t count, T value)
{
    for (uint32_t i = 0; i < count; ++i)
        values[i] = value;
}

const Skeleton* SkeletonOf(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// Zero stands for both no avatar and an avatar without a skeleton. Code that loops or range-checks
// against this count then needs no separate null test for the skeleton.
uint32_t NodeCountOf(const AvatarConstant* avatar)
{
    const Skeleton* skeleton = SkeletonOf(avatar);
    return skeleton != nullptr ? skeleton->m_NodeCount : 0;
}

// Per avatar node: whether the human description drives it (a body or
// finger bone). Indices out of range are ignored.
dynamic_array<uint8_t> HumanBoneNodes(const AvatarConstant* avatar)
{
    // The result has one entry per skeleton node even when the avatar is not human, so callers can
    // index it with a node that is below the node count.
    dynamic_array<uint8_t> marks(kMemTempAlloc);
    const uint32_t nodeCount = NodeCountOf(avatar);
    marks.resize_initialized(nodeCount);
    if (avatar == nullptr || !IsHumanAvatar(*avatar))
        return marks;
    const Human* human = avatar->m_Human.Get();
    const int32_t* toAvatar = avatar->m_HumanSkeletonIndexArray.Get();
    // Two index spaces are crossed here: a human bone names a node of the human skeleton, and the
    // index array turns that into an avatar node. Either step may give -1 or a value out of range
    // for a bone that is absent, so each is checked before use.
    auto mark = [&](int32_t humanNode)
    {
        if (humanNode < 0 || uint32_t(humanNode) >= avatar->m_HumanSkeletonIndexCount)
            return;
        const int32_t node = toAvatar[humanNode];
        if (node >= 0 && uint32_t(node) < nodeCount)
            marks[uint32_t(node)] = 1;
    };
    for (uint32_t b = 0; b < Human::kBoneCount; ++b)
        mark(human->m_HumanBoneIndex[b]);
    // A hand counts only when its flag is set and its data pointer is present, so an avatar
    // without fingers adds no marks.
    for (const Hand* hand : {human->m_HasLeftHand ? human->m_LeftHand.Get() : nullptr,
                             human->m_HasRightHand ? human->m_RightHand.Get() : nullptr})
        if (hand != nullptr)
            for (uint32_t b = 0; b < Hand::kBoneCount; ++b)
                mark(hand->m_HandBoneIndex[b]);
    return marks;
}

// Linear search that returns the first node whose identifier matches, or -1. The bound is the
// smaller of the two counts, so a result can index both the identifier table and the node arrays.
int32_t FindNodeByPath(const AvatarConstant* avatar, uint32_t pathHash)
{
    const Skeleton* skeleton = SkeletonOf(avatar);
    if (skeleton == nullptr)
        return -1;
    const uint32_t* ids = skeleton->m_ID.Get();
    const uint32_t count = std::min(skeleton->m_IDCount, skeleton->m_NodeCount);
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == pathHash)
            return int32_t(i);
    return -1;
}

// Returns the first entry with the hash, so when two objects share a path the earlier one in the
// walk gets the curves. The pointer refers into the walk array and is valid only while that array
// is alive and not resized.
const TransformPathEntry* FindEntry(const dynamic_array<TransformPathEntry>& walk, uint32_t pathHash)
{
    for (const TransformPathEntry& entry : walk)
        if (entry.pathHash == pathHash)
            return &entry;
    return nullptr;
}

// The value of a Transform binding kind as the constant curves hold it.
void ReadLocalValue(const Transform& transform, int32_t kind, float* out)
{
    switch (kind)
    {
    // Each case fills as many floats as ComponentCount reports for its kind, because the
    // comparison in KeptTransformCount reads exactly that many.
    case kAnimatorBindPosition:
    {
        const Vector3f p = transform.GetLocalPosition();
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        break;
    }
    case kAnimatorBindScale:
    {
        const Vector3f s = transform.GetLocalScale();
        out[0] = s.x, out[1] = s.y, out[2] = s.z;
        break;
    }
    case kAnimatorBindRotation:
    {
        const Quaternionf q = transform.GetLocalRotation();
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        break;
    }
    case kAnimatorBindEuler:
    {
        const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), kTransformEulerOrder);
        out[0] = e.x * kDegreesPerRadian, out[1] = e.y * kDegreesPerRadian, out[2] = e.z * kDegreesPerRadian;
        break;
    }
    // An unrecognized kind leaves the output as the caller prepared it, which in
    // KeptTransformCount is four zeros.
    default:
        break;
    }
}

// The same from an avatar's default pose node; Euler angles stay radians.
void ReadPoseValue(const math::xform& pose, int32_t kind, float* out)
{
    switch (kind)
    {
    case kAnimatorBindPosition:
        out[0] = pose.t.x, out[1] = pose.t.y, out[2] = pose.t.z;
        break;
    case kAnimatorBindScale:
        out[0] = pose.s.x, out[1] = pose.s.y, out[2] = pose.s.z;
        break;
    case kAnimatorBindRotation:
        out[0] = pose.q.x, out[1] = pose.q.y, out[2] = pose.q.z, out[3] = pose.q.w;
        break;
    case kAnimatorBindEuler:
    {
        const Vector4f e = QuaternionToEulerFloat4(0, Vector4f(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
        out[0] = e.x, out[1] = e.y, out[2] = e.z;
        break;
    }
    default:
        break;
    }
}

// One Transform binding of the set as resolved against the live objects or
// the avatar: its kind, target and node (-1 off the skeleton).
struct ResolvedTransform
{
    int32_t kind = kAnimatorBindNone;
    Transform* target = nullptr;
    int32_t node = -1;
    bool humanBone = false;
};

// How many of the set's Transform bindings are kept: with the optimisation,
// the constant ones after the last that differs from `current` (false when
// the pose cannot be read: it counts as equal) are dropped.
template<class ReadCurrent>
uint32_t KeptTransformCount(const AnimationSetBindings& set, const dynamic_array<ResolvedTransform>& resolved,
                            bool allowConstantOptimization, bool& allDefault, ReadCurrent readCurrent)
{
    // Expects varying bindings first and constant ones after them. Only a tail can be cut, because
    // slots are assigned by counting from the front. With 5 bindings of which 2 vary, if constant
    // binding 3 differs and 2 and 4 match, kept becomes 4: binding 2 stays although it matches,
    // and binding 4 goes.
    const uint32_t count = set.transformBindingCount;
    const uint32_t varying = std::min(set.varyingTransformBindingCount, count);
    allDefault = false;
    if (!allowConstantOptimization)
        return count;
    uint32_t kept = varying;
    // Position in the packed constant values. It advances by each binding's component count
    // whether or not the pose could be read; position, rotation, scale start at 0, 3 and 7.
    uint32_t cursor = 0;
    for (uint32_t i = varying; i < count; ++i)
    {
        const uint32_t n = ComponentCount(resolved[i].kind);
        // Tested before the constants are read, so the loop never runs past the end of the packed
        // values.
        if (cursor + n > set.constantTransformValueCount)
        {
            // A set whose constant values run short: keep what follows.
            kept = count;
            break;
        }
        float current[4] = {};
        if (readCurrent(resolved[i], current))
        {
            const float* constant = set.constantTransformValues + cursor;
            // The comparison is negated so that a NaN in either value counts as a difference and
            // the curve is kept. The break leaves just the component loop; later bindings are
            // still examined and can raise the kept count further.
            for (uint32_t c = 0; c < n; ++c)
                if (!(std::fabs(constant[c] - current[c]) <= kConstantCurveTolerance))
                {
                    kept = i + 1;
                    break;
                }
        }
        cursor += n;
    }
    // True when no constant binding had to be kept, which includes a set that has no constant
    // bindings at all. It stays false when the optimization is off, since nothing was compared
    // then.
    allDefault = kept == varying;
    return kept;
}

// Several curves commonly bind the same object, so the existing registration is looked up first
// and one record listens to a target once. The record's address is the user data, so the record
// must not move while listeners exist.
void Listen(Object* target, AnimatorCurveBindings& bindings)
{
    if (target != nullptr && !target->HasEvent(AnimatorCurveBindings::OnTargetDestroyed, &bindings))
        target->AddEvent(AnimatorCurveBindings::OnTargetDestroyed, &bindings);
}

// Passes null targets too, so visitors must test for them, and visits an object once per entry
// that names it. The write list is left out because its targets are all taken from the Transform
// bindings.
template<class Visit>
void ForEachTarget(const AnimatorCurveBindings& bindings, Visit visit)
{
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
        visit(static_cast<Object*>(bindings.transformBindings[i].target));
    for (uint32_t i = 0; i < bindings.genericBindingCount; ++i)
        visit(bindings.genericBindings[i].target);
    for (uint32_t i = 0; i < bindings.pptrBindingCount; ++i)
        visit(bindings.pptrBindings[i].target);
    for (uint32_t i = 0; i < bindings.humanBoneTransformCount; ++i)
        visit(static_cast<Object*>(bindings.humanBoneTransforms[i]));
}

// The generic (or object-reference) bindings of the set resolved against
// the game object at each path.
void BindProperties(const GenericBinding* source, uint32_t count, GenericBoundCurve* out,
                    const dynamic_array<TransformPathEntry>& walk)
{
    GenericBindingCache& cache = GetGenericBindingCache();
    // Output index i always matches source index i, even when binding fails, because the writers
    // use that index to find the value. A failed entry is reset again afterwards, so whatever the
    // cache may have filled in is discarded and the null target marks it as unbound.
    for (uint32_t i = 0; i < count; ++i)
    {
        out[i] = GenericBoundCurve();
        const TransformPathEntry* entry = FindEntry(walk, source[i].path);
        GameObject* gameObject = entry != nullptr ? entry->transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr || cache.Bind(source[i], *gameObject, out[i]) == nullptr)
            out[i] = GenericBoundCurve();
    }
}

// Write-list order: by hierarchy, then node (the hierarchy's depth-first
// slots are mostly its node order, so the stores walk each block's arrays
// front to back).
bool WritesBefore(const AnimatorTransformWrite& a, const AnimatorTransformWrite& b)
{
    // Hierarchy addresses are compared as integers just to group writes of one hierarchy together;
    // which hierarchy comes first has no meaning. Writes with no hierarchy sort to the front.
    // Equal entries compare false both ways, which the insertion in RetakeTransformWrites needs to
    // keep their order.
    const uintptr_t ha = reinterpret_cast<uintptr_t>(a.hierarchy);
    const uintptr_t hb = reinterpret_cast<uintptr_t>(b.hierarchy);
    return ha != hb ? ha < hb : a.node < b.node;
}

// Takes every write's node again when the storage count moved since they
// were taken, and puts the list back in order by insertion, which keeps the
// writes of one node in their order and is one pass over a list that is
// already in order.
void RetakeTransformWrites(const AnimatorCurveBindings& bindings)
{
    // The cached hierarchy and node of each write are valid only for the storage count they were
    // taken at. While the count is unchanged this costs a single comparison.
    const uint64_t now = GetTransformStorageCount();
    if (bindings.transformWritesTakenAt == now)
        return;
    AnimatorTransformWrite* writes = bindings.transformWrites;
    Transform** targets = bindings.transformWriteTargets;
    for (uint32_t i = 0; i < bindings.transformWriteCount; ++i)
    {
        // Everything before position i already has its new node and is sorted. Nodes 4, 2, 7
        // become 2, 4, 7: the 2 shifts the 4 up by one, then the 7 stays in place. The write is
        // copied out first because the shifts overwrite its place.
        AnimatorTransformWrite write = writes[i];
        Transform* target = targets[i];
        // The target is used without a null test. TakeTransformWrites lists no null targets and
        // OnTargetDestroyed removes dying ones, and that must stay true for this line.
        const TransformAccess access = target->GetTransformAccess();
        write.hierarchy = access.hierarchy;
        write.node = access.hierarchy != nullptr ? access.index : -1;
        uint32_t at = i;
        for (; at != 0 && WritesBefore(write, writes[at - 1]); --at)
        {
            // The two arrays are parallel and must be shifted together, or a write would be paired
            // with another object's Transform.
            writes[at] = writes[at - 1];
            targets[at] = targets[at - 1];
        }
        writes[at] = write;
        targets[at] = target;
    }
    bindings.transformWritesTakenAt = now;
}

// The write list of the bound Transforms: each binding with a target, its
// kind and slot (the slots count every binding of the kind, with a target
// or not), in storage order. A destroyed target's writes leave the list, so
// that the others keep their slots.
void TakeTransformWrites(AnimatorCurveBindings& record)
{
    uint32_t count = 0;
    uint32_t next[kGroupCount] = {};
    for (uint32_t i = 0; i < record.transformBindingCount; ++i)
    {
        const AnimatorTransformBinding& binding = record.transformBindings[i];
        const ValueGroup group = GroupOf(binding.bindingKind);
        if (group == kGroupNone)
            continue;
        // The slot is consumed before the target is tested, because the value exists whether or
        // not something receives it. Positions A, B without target, and C take slots 0, 1 and 2,
        // and the list holds A with 0 and C with 2.
        const uint32_t slot = next[group]++;
        if (binding.target == nullptr)
            continue;
        AnimatorTransformWrite& write = record.transformWrites[count];
        write.group = uint32_t(group);
        write.slot = slot;
        record.transformWriteTargets[count++] = binding.target;
    }
    record.transformWriteCount = count;
    // Marking the list stale forces the retake on the next line to fill in hierarchy and node,
    // which the loop above leaves unset, and to sort the list.
    record.transformWritesTakenAt = kAnimatorTransformWritesStale;
    RetakeTransformWrites(record);
}

// The part of binding both forms share once the Transform bindings are
// resolved: the entries, the root indices, the properties, the values and
// the listeners.
AnimatorCurveBindings* Finish(AnimatorCurveBindings* record, const AnimationSetBindings& set, Transform& root,
                              const AvatarConstant* avatar, const dynamic_array<ResolvedTransform>& resolved,
                              uint32_t kept, const dynamic_array<TransformPathEntry>& walk, BlobAllocator& allocator)
{
    // Only the first `kept` bindings get entries, and the write arrays have the same size because
    // a binding yields at most one write.
    record->transformBindingCount = kept;
    record->transformBindings = ConstructArray<AnimatorTransformBinding>(allocator, kept);
    record->transformWrites = ConstructArray<AnimatorTransformWrite>(allocator, kept);
    record->transformWriteTargets = ConstructArray<Transform*>(allocator, kept);
    const uint32_t nodeCount = NodeCountOf(avatar);
    record->skeletonNodeCount = nodeCount;
    record->nodePositionIndex = ConstructArray<int32_t>(allocator, nodeCount);
    record->nodeRotationIndex = ConstructArray<int32_t>(allocator, nodeCount);
    record->nodeScaleIndex = ConstructArray<int32_t>(allocator, nodeCount);
    // -1 means that no curve feeds this component of the node. Zero could not serve, since it is a
    // valid slot.
    FillArray(record->nodePositionIndex, nodeCount, -1);
    FillArray(record->nodeRotationIndex, nodeCount, -1);
    FillArray(record->nodeScaleIndex, nodeCount, -1);
    int32_t next[kGroupCount] = {};
    uint32_t humanCount = 0;
    // Human bones are counted over the whole set, not just the kept part, so a bone stays listed
    // even if its constant curve was dropped. The first pass sizes the array and the second fills
    // it.
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
        humanCount += resolved[i].humanBone ? 1 : 0;
    record->humanBoneTransformCount = humanCount;
    record->humanBoneTransforms = ConstructArray<Transform*>(allocator, humanCount);
    humanCount = 0;
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
        if (resolved[i].humanBone)
            record->humanBoneTransforms[humanCount++] = resolved[i].target;
    for (uint32_t i = 0; i < kept; ++i)
    {
        const ResolvedTransform& binding = resolved[i];
        const ValueGroup group = GroupOf(binding.kind);
        // A human bone's entry keeps its kind but loses its target, so its slot is still counted
        // and later bindings stay aligned with their values.
        const Transform* target = binding.humanBone ? nullptr : binding.target;
        record->transformBindings[i] = AnimatorTransformBinding{binding.kind, const_cast<Transform*>(target)};
        if (group == kGroupNone)
            continue;
        // This counter must advance by the same rule as those in TakeTransformWrites and
        // ForEachTransformValue: once for each entry whose kind has a group, target or not.
        // Changing one of them alone would shift values onto the wrong objects.
        const int32_t slot = next[group]++;
        // Optimized hierarchies have no Transform targets below the root:
        // their curves feed the skeleton pose through the node's indices.
        if (!binding.humanBone && binding.node >= 0 && uint32_t(binding.node) < nodeCount)
        {
            int32_t* indices = group == kGroupPosition   ? record->nodePositionIndex
                               : group == kGroupRotation ? record->nodeRotationIndex
                                                         : record->nodeScaleIndex;
            // If two bindings name the same node and group, the later one's slot wins.
            indices[binding.node] = slot;
        }
        if (target == nullptr)
            continue;
        // The root's slots are also stored apart, so that WriteRootTransform can treat the root on
        // its own and NeedsRootMotionValues can tell whether a curve drives it.
        if (target == &root)
        {
            int32_t& rootIndex = group == kGroupPosition   ? record->rootPositionIndex
                                 : group == kGroupRotation ? record->rootRotationIndex
                                                           : record->rootScaleIndex;
            rootIndex = slot;
        }
        // Position and rotation curves each set both of those bits, while a scale curve sets only
        // the scale bit. The mask gathers the bits of all bindings with a target.
        record->transformChangeMask |= group == kGroupScale
                                           ? uint32_t(kAnimatorChangedScale)
                                           : uint32_t(kAnimatorChangedPosition | kAnimatorChangedRotation);
    }

    // Has to follow the loop above, since it builds the write list from the finished Transform
    // entries.
    TakeTransformWrites(*record);

    record->genericBindingCount = set.genericBindingCount;
    record->genericBindings = ConstructArray<GenericBoundCurve>(allocator, set.genericBindingCount);
    BindProperties(set.genericBindings, set.genericBindingCount, record->genericBindings, walk);
    record->pptrBindingCount = set.pptrBindingCount;
    record->pptrBindings = ConstructArray<GenericBoundCurve>(allocator, set.pptrBindingCount);
    BindProperties(set.pptrBindings, set.pptrBindingCount, record->pptrBindings, walk);

    const ValueArrayConstant* constant = set.animationSet != nullptr ? set.animationSet->valuesConstant : nullptr;
    if (constant != nullptr)
    {
        record->defaultValues = CreateValueArray(*constant, allocator);
        record->defaultMask = CreateValueArrayMask(*constant, allocator);
    }
    // Registration waits until the target arrays are filled, because ForEachTarget walks them.
    ForEachTarget(*record, [record](Object* target) { Listen(target, *record); });
    if (record->defaultValues != nullptr)
    {
        ValueArray& values = *record->defaultValues;
        // The defaults are the values the objects hold at the moment of binding, so binding again
        // after animation has moved them captures the moved state.
        ReadTransformDefaults(*record, values);
        float* floats = values.m_FloatValues.Get();
        // Unbound properties are skipped and keep the value that CreateValueArray gave them. The
        // second bound covers a value array with fewer floats than there are bindings.
        for (uint32_t i = 0; i < record->genericBindingCount && i < values.m_FloatCount; ++i)
            if (record->genericBindings[i].target != nullptr)
                floats[i] = GetBoundCurveFloatValue(record->genericBindings[i]);
        int32_t* ints = values.m_IntValues.Get();
        for (uint32_t i = 0; i < record->pptrBindingCount && i < values.m_IntCount; ++i)
            if (record->pptrBindings[i].target != nullptr)
                ints[i] = GetBoundObjectReference(record->pptrBindings[i]);
    }
    return record;
}

// An attribute within the range of Transform kinds is used directly as the kind, so those
// constants must stay contiguous from position to Euler. Everything else becomes a kind without a
// value group.
int32_t KindOfAttribute(uint32_t attribute)
{
    return attribute >= kAnimatorBindPosition && attribute <= kAnimatorBindEuler ? int32_t(attribute)
                                                                                 : kAnimatorBindNone;
}
} // namespace

// --- Binding -------------------------------------------------------------------

AnimatorCurveBindings* AnimatorCurveBindings::BindCurves(const AnimationSetBindings& set, Transform& avatarRoot,
                                                         const AvatarConstant* avatar,
                                                         const AvatarTransformBinding* skeleton,
                                                         const AnimatorBindingFlags& flags, BlobAllocator& allocator)
{
    // The exposed Transforms in `skeleton` matter only to the optimized form; with a full
    // hierarchy the curves reach their Transforms directly.
    if (flags.hasTransformHierarchy)
        return BindCurvesWithHierarchy(set, avatarRoot, avatar, flags.allowConstantClipSamplingOptimization, allocator);
    return BindCurvesOptimized(set, avatarRoot, avatar, skeleton, flags.allowConstantClipSamplingOptimization,
                               allocator);
}

AnimatorCurveBindings* AnimatorCurveBindings::BindCurvesWithHierarchy(const AnimationSetBindings& set,
                                                                      Transform& avatarRoot,
                                                                      const AvatarConstant* avatar,
                                                                      bool allowConstantOptimization,
                                                                      BlobAllocator& allocator)
{
    AnimatorCurveBindings* record = allocator.Construct<AnimatorCurveBindings>();
    if (record == nullptr)
        return nullptr;
    record->hasTransformHierarchy = true;
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    CollectTransformPathHashes(avatarRoot, walk, avatar, kSearchSkeletonIDs);
    const dynamic_array<uint8_t> humanBones = HumanBoneNodes(avatar);

    dynamic_array<ResolvedTransform> resolved(kMemTempAlloc);
    resolved.resize_initialized(set.transformBindingCount);
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
    {
        ResolvedTransform& binding = resolved[i];
        // The set stores each binding as a pair in a flat array, path hash at 2i and attribute at
        // 2i + 1. The kind is set before the path lookup, so a binding whose object is not found
        // still takes its slot.
        binding.kind = KindOfAttribute(set.transformBindings[2 * i + 1]);
        const TransformPathEntry* entry = FindEntry(walk, set.transformBindings[2 * i]);
        if (entry == nullptr)
            continue;
        binding.target = entry->transform;
        // Without an avatar the marks are empty, every index fails this test, and the node stays
        // -1 while the Transform itself is still bound.
        binding.node = entry->index >= 0 && uint32_t(entry->index) < humanBones.size() ? entry->index : -1;
        // The human pose drives the bone: its curves are not bound.
        binding.humanBone = binding.node != -1 && humanBones[uint32_t(binding.node)] != 0;
    }
    // Constants are compared with what the Transforms hold now. A missing object or a human bone
    // reports false, so it never forces the tail to be kept.
    const uint32_t kept = KeptTransformCount(set, resolved, allowConstantOptimization, record->allConstantCurvesDefault,
                                             [](const ResolvedTransform& binding, float* current)
                                             {
                                                 if (binding.target == nullptr || binding.humanBone)
                                                     return false;
                                                 ReadLocalValue(*binding.target, binding.kind, current);
                                                 return true;
                                             });
    return Finish(record, set, avatarRoot, avatar, resolved, kept, walk, allocator);
}

AnimatorCurveBindings* AnimatorCurveBindings::BindCurvesOptimized(const AnimationSetBindings& set,
                                                                  Transform& avatarRoot, const AvatarConstant* avatar,
                                                                  const AvatarTransformBinding* skeleton,
                                                                  bool allowConstantOptimization,
                                                                  BlobAllocator& allocator)
{
    AnimatorCurveBindings* record = allocator.Construct<AnimatorCurveBindings>();
    if (record == nullptr)
        return nullptr;
    record->hasTransformHierarchy = false;
    // The Transform bindings below do not use the walk, but Finish needs it to find the game
    // objects of the generic and object-reference curves.
    dynamic_array<TransformPathEntry> walk(kMemTempAlloc);
    CollectTransformPathHashes(avatarRoot, walk, avatar, kSearchSkeletonIDs);
    const dynamic_array<uint8_t> humanBones = HumanBoneNodes(avatar);
    const uint32_t nodeCount = NodeCountOf(avatar);
    const SkeletonPose* defaultPose = avatar != nullptr ? avatar->m_DefaultPose.Get() : nullptr;

    // The curves feed the skeleton pose: only the root's own Transform is a
    // target (the exposed ones are written from the pose).
    dynamic_array<ResolvedTransform> resolved(kMemTempAlloc);
    resolved.resize_initialized(set.transformBindingCount);
    for (uint32_t i = 0; i < set.transformBindingCount; ++i)
    {
        ResolvedTransform& binding = resolved[i];
        const uint32_t path = set.transformBindings[2 * i];
        binding.kind = KindOfAttribute(set.transformBindings[2 * i + 1]);
        binding.node = FindNodeByPath(avatar, path);
        // The empty path's hash, 0, names the root. Other bindings keep a null target and act only
        // through the node indices that Finish fills.
        if (path == 0)
            binding.target = &avatarRoot;
    }
    const uint32_t kept = KeptTransformCount(
        set, resolved, allowConstantOptimization, record->allConstantCurvesDefault,
        [defaultPose](const ResolvedTransform& binding, float* current)
        {
            // The reference here is the avatar's default pose, as there are no Transforms to read.
            // A binding off the skeleton or beyond the pose counts as equal.
            if (binding.node < 0 || defaultPose == nullptr || uint32_t(binding.node) >= defaultPose->m_Count)
                return false;
            ReadPoseValue(defaultPose->m_X.Get()[binding.node], binding.kind, current);
            return true;
        });
    // Must come before the scale marks, which read the node scale indices that Finish fills from
    // the kept bindings.
    Finish(record, set, avatarRoot, avatar, resolved, kept, walk, allocator);

    // Scale marks: a node a kept scale curve binds, and every node below it,
    // except the human avatar's bones.
    if (skeleton != nullptr && skeleton->exposedCount != 0)
    {
        dynamic_array<uint8_t> marked(kMemTempAlloc);
        marked.resize_initialized(nodeCount);
        for (uint32_t node = 0; node < nodeCount; ++node)
            marked[node] = record->nodeScaleIndex[node] != -1 ? 1 : 0;
        const Skeleton* nodes = SkeletonOf(avatar);
        for (uint32_t node = 0; node < nodeCount; ++node)
        {
            // Bounded walk up the parents: data from files may loop.
            int32_t parent = nodes->m_Node[node].m_ParentId;
            // The test looks at each ancestor's own curve, not at its mark, so the result does not
            // depend on parents being stored before children. With a chain 0, 1, 2 and a scale
            // curve on 1, nodes 1 and 2 are marked and 0 is not. The step limit ends the walk if
            // the parents form a loop.
            for (uint32_t steps = 0; !marked[node] && parent >= 0 && uint32_t(parent) < nodeCount && steps < nodeCount;
                 ++steps)
            {
                if (record->nodeScaleIndex[parent] != -1 && humanBones[uint32_t(parent)] == 0)
                    marked[node] = 1;
                parent = nodes->m_Node[parent].m_ParentId;
            }
        }
        // Human bones are cleared last, since both earlier passes can mark them. A scaled human
        // bone does not pass its mark down either, though a scaled ancestor above it that is not a
        // human bone still does.
        for (uint32_t node = 0; node < nodeCount; ++node)
            if (humanBones[node] != 0)
                marked[node] = 0;
        // The flags run parallel to the exposed entries of this skeleton binding, and
        // WriteExposedTransforms reads them with the same index.
        record->exposedCount = skeleton->exposedCount;
        record->exposedScaleFlags = ConstructArray<uint8_t>(allocator, skeleton->exposedCount);
        for (uint32_t i = 0; i < skeleton->exposedCount; ++i)
        {
            const int32_t node = skeleton->exposed[i].skeletonIndex;
            record->exposedScaleFlags[i] = node >= 0 && uint32_t(node) < nodeCount ? marked[uint32_t(node)] : 0;
        }
    }
    return record;
}

bool AnimatorCurveBindings::NeedsRootMotionValues(bool applyRootMotion, const AvatarConstant* avatar,
                                                  const AnimationSetBindings& set) const
{
    // The tests go from the caller's request through the avatar and the clips to this record; one
    // that holds is enough. The last makes a plain curve on the root's own position, rotation or
    // scale count as well.
    if (applyRootMotion)
        return true;
    if (avatar != nullptr && (IsHumanAvatar(*avatar) || avatar->m_RootMotionBoneIndex != -1))
        return true;
    if (set.animationSet != nullptr && set.animationSet->hasRootMotion)
        return true;
    return rootPositionIndex != -1 || rootRotationIndex != -1 || rootScaleIndex != -1;
}

// --- Lifetime --------------------------------------------------------------------

void AnimatorCurveBindings::RemoveListeners()
{
    // Must run while the target arrays are intact. An object bound by several entries is visited
    // several times though Listen registered it once, so this relies on repeated removal being
    // harmless.
    AnimatorCurveBindings* self = this;
    ForEachTarget(*this,
                  [self](Object* target)
                  {
                      if (target != nullptr)
                          target->RemoveEvent(OnTargetDestroyed, self);
                  });
}

void AnimatorCurveBindings::OnTargetDestroyed(void* userData, Object* object, int32_t eventKind)
{
    if (eventKind != kObjectEventWillDestroy || object == nullptr)
        return;
    AnimatorCurveBindings& bindings = *static_cast<AnimatorCurveBindings*>(userData);
    // The write list keeps the others in order, with their slots.
    uint32_t kept = 0;
    // Compacts in place; `kept` never passes i, so no unread entry is overwritten. Each write
    // carries its own slot, so nothing is renumbered, and the order by node stays valid.
    for (uint32_t i = 0; i < bindings.transformWriteCount; ++i)
        if (bindings.transformWriteTargets[i] != object)
        {
            bindings.transformWrites[kept] = bindings.transformWrites[i];
            bindings.transformWriteTargets[kept++] = bindings.transformWriteTargets[i];
        }
    bindings.transformWriteCount = kept;
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
        if (bindings.transformBindings[i].target == object)
            bindings.transformBindings[i] = AnimatorTransformBinding();
    // Property entries are blanked in place instead of being removed, because their index is also
    // their value slot.
    for (uint32_t i = 0; i < bindings.genericBindingCount; ++i)
        if (bindings.genericBindings[i].target == object)
            bindings.genericBindings[i] = GenericBoundCurve();
    for (uint32_t i = 0; i < bindings.pptrBindingCount; ++i)
        if (bindings.pptrBindings[i].target == object)
            bindings.pptrBindings[i] = GenericBoundCurve();
    for (uint32_t i = 0; i < bindings.humanBoneTransformCount; ++i)
        if (bindings.humanBoneTransforms[i] == object)
            bindings.humanBoneTransforms[i] = nullptr;
}

void AnimatorCurveBindings::Release(AnimatorCurveBindings* bindings, BlobAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Listeners go first: the walk needs the arrays freed below, and a target destroyed later
    // would otherwise call back into released memory.
    bindings->RemoveListeners();
    DestroyValueArray(bindings->defaultValues, allocator);
    DestroyValueArrayMask(bindings->defaultMask, allocator);
    allocator.Deallocate(bindings->transformBindings);
    allocator.Deallocate(bindings->transformWrites);
    allocator.Deallocate(bindings->transformWriteTargets);
    allocator.Deallocate(bindings->genericBindings);
    allocator.Deallocate(bindings->pptrBindings);
    allocator.Deallocate(bindings->nodePositionIndex);
    allocator.Deallocate(bindings->nodeRotationIndex);
    allocator.Deallocate(bindings->nodeScaleIndex);
    allocator.Deallocate(bindings->exposedScaleFlags);
    allocator.Deallocate(bindings->humanBoneTransforms);
    // The destructor is called by hand because the record was built in the allocator, whose
    // Deallocate follows as a separate step.
    bindings->~AnimatorCurveBindings();
    allocator.Deallocate(bindings);
}

// --- Writers ---------------------------------------------------------------------

namespace
{
// The value slot of each Transform binding in order, its kind's counter
// advancing also for entries without target; `visit` gets the entry and its
// slot, or -1 past the values the array holds.
template<class Visit>
void ForEachTransformValue(const AnimatorCurveBindings& bindings, const ValueArray& values, Visit visit)
{
    uint32_t next[kGroupCount] = {};
    const uint32_t limits[kGroupCount] = {values.m_PositionCount, values.m_QuaternionCount, values.m_ScaleCount};
    for (uint32_t i = 0; i < bindings.transformBindingCount; ++i)
    {
        const AnimatorTransformBinding& binding = bindings.transformBindings[i];
        const ValueGroup group = GroupOf(binding.bindingKind);
        if (group == kGroupNone)
            continue;
        const uint32_t slot = next[group]++;
        // Entries without a target, or with a slot beyond the array's count, are skipped, so
        // `visit` can use both without further checks. The counter has already advanced for them.
        if (binding.target != nullptr && slot < limits[group])
            visit(binding, group, slot);
    }
}

Vector3f ToVector(const math::float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Uses the setters that send no notification, so telling listeners is left to the caller. A group
// other than position or rotation is taken as scale, and the slot must already be checked against
// the matching count.
void WriteTransformValue(Transform& target, ValueGroup group, uint32_t slot, const ValueArray& values)
{
    if (group == kGroupPosition)
        target.SetLocalPositionWithoutNotification(ToVector(values.m_PositionValues.Get()[slot]));
    else if (group == kGroupRotation)
        target.SetLocalRotationWithoutNotification(ToQuaternion(values.m_QuaternionValues.Get()[slot]));
    else
        target.SetLocalScaleWithoutNotification(ToVector(values.m_ScaleValues.Get()[slot]));
}

// Writes each bound entry with `write`, telling each target that changed
// once per run of consecutive entries.
template<class Write>
void ApplyBoundCurves(const GenericBoundCurve* curves, uint32_t count, Write write)
{
    // Changes are gathered per run of equal targets. Entries on A, A, B, A give at most three
    // notices, to A, B and A again, so sets that group curves by object cause fewer. Entries
    // without a target do not end a run.
    Object* runTarget = nullptr;
    bool runChanged = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const GenericBoundCurve& bound = curves[i];
        if (bound.target == nullptr)
            continue;
        if (bound.target != runTarget)
        {
            if (runChanged)
                NotifyAnimatedTarget(*runTarget);
            runTarget = bound.target;
            runChanged = false;
        }
        // The write stands on the left of the || on purpose: the other way round, an earlier
        // change in the run would short-circuit and skip this value.
        runChanged = write(bound, i) || runChanged;
    }
    // The loop notifies when the target changes, so the last run has to be closed here. A set flag
    // implies that a target was seen, so the pointer is not null.
    if (runChanged)
        NotifyAnimatedTarget(*runTarget);
}
} // namespace

namespace
{
// One write into the batch's hierarchy: store, then note the node with the
// mask its setter would have marked and its dirty byte.
void StoreIntoBatch(TransformHierarchy& h, const AnimatorTransformWrite& write, const ValueArray& values,
                    TransformMarkBatch& batch)
{
    const int node = write.node;
    const uint32_t slot = write.slot;
    uint32_t mask;
    uint8_t flag;
    if (write.group == kGroupPosition)
    {
        mask = h.StoreLocalPosition(node, ToVector(values.m_PositionValues.Get()[slot]));
        flag = kTransformChangedPosition;
    }
    else if (write.group == kGroupRotation)
    {
        mask = h.StoreLocalRotation(node, ToQuaternion(values.m_QuaternionValues.Get()[slot]));
        flag = kTransformChangedRotation;
    }
    else
    {
        mask = h.StoreLocalScale(node, ToVector(values.m_ScaleValues.Get()[slot]));
        flag = kTransformChangedScale;
    }
    // A zero mask means the store has nothing to report, so the node is neither noted in the batch
    // nor flagged dirty.
    if (mask != 0)
    {
        batch.Note(node, mask);
        h.dirtyFlags[node] |= flag;
    }
}
} // namespace

void WriteTransformBindings(const AnimatorCurveBindings& bindings, const ValueArray& values, const Transform* own)
{
    // Must come first, because the node comparisons and direct stores below rely on current
    // hierarchy pointers and node numbers.
    RetakeTransformWrites(bindings);
    // The whole pose first, then the changed nodes' subtrees marked in one
    // walk from the Animator's own node (or the first target's). Writes
    // into other hierarchies go through their Transforms.
    TransformAccess top{nullptr, -1};
    if (own != nullptr)
        top = own->GetTransformAccess();
    else if (bindings.transformBindingCount != 0 && bindings.transformBindings[0].target != nullptr)
        top = bindings.transformBindings[0].target->GetTransformAccess();
    // With neither `own` nor a first target the batch is built on a null hierarchy and index -1.
    TransformMarkBatch batch(top.hierarchy, top.index);
    // With the nodes current, a write is to `own` exactly when it names
    // own's node.
    const TransformAccess ownNode = own != nullptr ? top : TransformAccess{nullptr, -1};
    const uint32_t limits[kGroupCount] = {values.m_PositionCount, values.m_QuaternionCount, values.m_ScaleCount};
    const AnimatorTransformWrite* writes = bindings.transformWrites;
    for (uint32_t i = 0; i < bindings.transformWriteCount; ++i)
    {
        const AnimatorTransformWrite& write = writes[i];
        // Evaluated arrays can be shorter than the bindings expect; such writes are dropped.
        // Indexing by group is valid because TakeTransformWrites lists none without a group.
        if (write.slot >= limits[write.group])
            continue;
        if (write.hierarchy == nullptr)
        {
            // No node when the nodes were taken: through the Transform.
            Transform* target = bindings.transformWriteTargets[i];
            if (target != own)
                WriteTransformValue(*target, ValueGroup(write.group), write.slot, values);
            continue;
        }
        // The Animator's own Transform is left out here, since WriteRootTransform handles it
        // together with root motion. When `own` is null its hierarchy is null too, so nothing is
        // skipped and the root is written like the others.
        if (write.hierarchy == ownNode.hierarchy && write.node == ownNode.index)
            continue;
        if (batch.Accepts(write.hierarchy))
            StoreIntoBatch(*write.hierarchy, write, values, batch);
        else
            WriteTransformValue(*write.hierarchy->transforms[write.node], ValueGroup(write.group), write.slot,
                                values);
    }
}

void ReadTransformDefaults(const AnimatorCurveBindings& bindings, ValueArray& values)
{
    // Reverse of the write path, using the same slots. An Euler binding is captured as a
    // quaternion, since its slot lies in the quaternion values.
    ForEachTransformValue(bindings, values,
                          [&](const AnimatorTransformBinding& binding, ValueGroup group, uint32_t slot)
                          {
                              const Transform& target = *binding.target;
                              if (group == kGroupPosition)
                              {
                                  const Vector3f p = target.GetLocalPosition();
                                  values.m_PositionValues.Get()[slot] = math::float3(p.x, p.y, p.z);
                              }
                              else if (group == kGroupRotation)
                              {
                                  const Quaternionf q = target.GetLocalRotation();
                                  values.m_QuaternionValues.Get()[slot] = math::float4(q.x, q.y, q.z, q.w);
                              }
                              else
                              {
                                  const Vector3f s = target.GetLocalScale();
                                  values.m_ScaleValues.Get()[slot] = math::float3(s.x, s.y, s.z);
                              }
                          });
}

void WriteRootTransform(const AnimatorCurveBindings& bindings, const ValueArray& values, Transform& root,
                        bool rootMotionApplied, bool physics)
{
    // When root motion has been applied, position and rotation curves on the root must not
    // overwrite its result. Scale is not part of that and is written either way. An index of -1
    // means that no curve is bound.
    if (!rootMotionApplied)
    {
        if (bindings.rootPositionIndex >= 0 && uint32_t(bindings.rootPositionIndex) < values.m_PositionCount)
            WriteTransformValue(root, kGroupPosition, uint32_t(bindings.rootPositionIndex), values);
        if (bindings.rootRotationIndex >= 0 && uint32_t(bindings.rootRotationIndex) < values.m_QuaternionCount)
            WriteTransformValue(root, kGroupRotation, uint32_t(bindings.rootRotationIndex), values);
    }
    if (bindings.rootScaleIndex >= 0 && uint32_t(bindings.rootScaleIndex) < values.m_ScaleCount)
        WriteTransformValue(root, kGroupScale, uint32_t(bindings.rootScaleIndex), values);
    int flags = kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale;
    if (physics)
        flags |= kTransformChangedForPhysics;
    // Sent once after the silent writes, with all three change bits, even if no index was bound or
    // the values were already the same.
    root.SendTransformChanged(flags);
}

void WriteExposedTransforms(const AvatarConstant& avatar, const AnimatorCurveBindings& bindings,
                            const math::xform* globalPose, const AvatarTransformBinding& skeleton)
{
    const uint32_t nodeCount = NodeCountOf(&avatar);
    if (globalPose == nullptr || nodeCount == 0)
        return;
    for (uint32_t i = 0; i < skeleton.exposedCount; ++i)
    {
        const ExposedTransformEntry& exposed = skeleton.exposed[i];
        if (exposed.transform == nullptr || exposed.skeletonIndex < 0 || uint32_t(exposed.skeletonIndex) >= nodeCount)
            continue;
        // The pose is global, while each exposed Transform is set relative to skeleton node 0.
        // Without rotation or scale, a root at x = 2 and a node at x = 5 give a local x of 3. Node
        // 0 exists because an empty skeleton returned above.
        const math::xform local = InverseComposeXform(globalPose[0], globalPose[exposed.skeletonIndex]);
        exposed.transform->SetLocalPositionWithoutNotification(ToVector(local.t));
        exposed.transform->SetLocalRotationWithoutNotification(ToQuaternion(local.q));
        // Scale is written only where a scale curve acts on the node or above it, so a scale set
        // by other code otherwise survives. The index test covers records without flags, such as
        // those bound with a full hierarchy.
        if (i < bindings.exposedCount && bindings.exposedScaleFlags[i] != 0)
            exposed.transform->SetLocalScaleWithoutNotification(ToVector(local.s));
    }
}

void ApplyGenericBindings(const AnimatorCurveBindings& bindings, const ValueArray& values)
{
    const float* floats = values.m_FloatValues.Get();
    // The smaller count is used, so bindings beyond the value array keep their objects unchanged.
    const uint32_t count = std::min(bindings.genericBindingCount, values.m_FloatCount);
    ApplyBoundCurves(bindings.genericBindings, count,
                     [floats](const GenericBoundCurve& bound, uint32_t i)
                     { return SetBoundCurveFloatValue(bound, floats[i]); });
}

void ApplyObjectBindings(const AnimatorCurveBindings& bindings, const ValueArray& values)
{
    const int32_t* ints = values.m_IntValues.Get();
    const uint32_t count = std::min(bindings.pptrBindingCount, values.m_IntCount);
    ApplyBoundCurves(bindings.pptrBindings, count,
                     [ints](const GenericBoundCurve& bound, uint32_t i)
                     { return SetBoundObjectReference(bound, ints[i]); });
}

void WriteDefaultPose(const AnimatorCurveBindings* bindings, const AvatarTransformBinding* skeleton,
                      const AvatarConstant* avatar, const ValueArray& values)
{
    // Both records are required: without a skeleton binding not even the property defaults are
    // written.
    if (bindings == nullptr || skeleton == nullptr)
        return;
    ApplyGenericBindings(*bindings, values);
    ApplyObjectBindings(*bindings, values);
    // Bones driven by the human pose have no target in the Transform bindings, so the write below
    // cannot restore them; they come from the skeleton's stored default pose instead.
    if (avatar != nullptr && IsHumanAvatar(*avatar) && skeleton->defaultPose != nullptr)
        WriteLocalPose(*skeleton, skeleton->defaultPose, false);
    // Uses the Transform values captured at binding, not the `values` argument, which serves the
    // properties above. Passing no own Transform lets the root be restored too.
    if (bindings->defaultValues != nullptr)
        WriteTransformBindings(*bindings, *bindings->defaultValues, nullptr);
}
