/*
 * Merges the bindings of a controller's clips into one record, takes such a record apart again,
 * and maintains the dependency links between clips, controllers and their users. Building runs
 * from ResolveClipsAndBuildBindings into AnimationSetBindings::Create, which gathers the bindings,
 * numbers the value slots and returns a record holding the set. The record and its tables come
 * from the caller's BlobAllocator, so ReleaseClipSetRecord has to be given that same allocator. A
 * clip keeps its position from the input list throughout, even when it is missing.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/ClipSetBindings.h"
#include "Runtime/Animation/Core/HumanCurveNames.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(RuntimeAnimatorController, 93, .isAbstract = true)

const char* FindNameFromHash(const NameHashTable& table, uint32_t hash)
{
    // The returned pointer refers into the table's own string, so it lasts only while that entry
    // stays unchanged. An unknown hash gives a literal, never null.
    const auto found = table.find(hash);
    return found != table.end() ? found->second.c_str() : "";
}

dynamic_array<PPtr<AnimationClip>> RuntimeAnimatorController::CopyAnimationClips()
{
    const dynamic_array<PPtr<AnimationClip>>& clips = GetAnimationClips();
    dynamic_array<PPtr<AnimationClip>> copy(clips.get_label());
    for (const PPtr<AnimationClip>& clip : clips)
        copy.push_back(clip);
    return copy;
}

void RuntimeAnimatorController::RegisterClipUsers()
{
    // Dropping the old links first lets this run again after the clip list changes: clips no
    // longer listed stop notifying, and the rest are not linked twice.
    m_ClipDependencies.RemoveAllLinks();
    // The loop walks a copy, so a change to the controller's own list while clips resolve cannot
    // disturb it. References that do not resolve get no link until the next call.
    const dynamic_array<PPtr<AnimationClip>> clips = CopyAnimationClips();
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference.Resolve())
            clip->AddDependent(m_ClipDependencies);
}

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    // Both nodes are unlinked before the base cleanup, so neither the clips nor the controller's
    // dependents keep a link to an object that is going away.
    m_ClipDependencies.RemoveAllLinks();
    m_DependencyNode.RemoveAllLinks();
    NamedObject::CleanupBeforeDestroy();
}

void NotifyControllerModified(RuntimeAnimatorController& controller)
{
    controller.GetDependencyNode().SendToDependents(kOnDidModifyAnimatorController);
}

template<class TransferFunction>
void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_OriginalClip, "m_OriginalClip");
    transfer.Transfer(m_OverrideClip, "m_OverrideClip");
}
INSTANTIATE_TEMPLATE_TRANSFER(AnimationClipOverride)

PPtr<AnimationClip> GetOverrideClip(const AnimationClipOverride& pair)
{
    return pair.m_OverrideClip;
}

// The override counts only if it resolves: a pair whose override clip was destroyed falls back to
// the original, which is returned without being resolved. GetOverrideClip has no such fallback.
PPtr<AnimationClip> GetEffectiveClip(const AnimationClipOverride& pair)
{
    return pair.m_OverrideClip.Resolve() != nullptr ? pair.m_OverrideClip : pair.m_OriginalClip;
}

// Frees from the inside out, because each pointer is read from a record that is itself freed
// later. A null set is ignored.
void DestroyControllerClipSet(ControllerClipSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->clipCount && set->clipEntries != nullptr; ++i)
    {
        // The entry's seven slot tables (each may be none; an entry without
        // tables hands back seven nones), then their record.
        static const ClipBindings kNoTables;
        ClipBindings* tables = set->clipEntries[i].bindings;
        const ClipBindings& owned = tables != nullptr ? *tables : kNoTables;
        for (void* table :
             {static_cast<void*>(owned.m_PositionIndex.Get()), static_cast<void*>(owned.m_QuaternionIndex.Get()),
              static_cast<void*>(owned.m_EulerIndex.Get()), static_cast<void*>(owned.m_EulerOrder.Get()),
              static_cast<void*>(owned.m_ScaleIndex.Get()), static_cast<void*>(owned.m_FloatIndex.Get()),
              static_cast<void*>(owned.m_IntIndex.Get())})
            allocator.Deallocate(table);
        allocator.Deallocate(tables);
    }
    allocator.Deallocate(set->clipEntries);
    // The null test is needed here because the child array's address is read out of the record
    // before both are freed.
    if (set->valuesConstant != nullptr)
        allocator.FreeWithChildArray(set->valuesConstant, set->valuesConstant->m_ValueArray.Get());
    allocator.Deallocate(set);
}

// Counterpart of AnimationSetBindings::Create. Lists that were empty are null here and are passed
// on unchecked; the record goes last because it holds the other pointers.
void ReleaseClipSetRecord(AnimationSetBindings* record, BlobAllocator& allocator)
{
    if (record == nullptr)
        return;
    for (void* list :
         {static_cast<void*>(record->genericBindings), static_cast<void*>(record->pptrBindings),
          static_cast<void*>(record->transformBindings), static_cast<void*>(record->constantTransformValues)})
        allocator.Deallocate(list);
    DestroyControllerClipSet(record->animationSet, allocator);
    allocator.Deallocate(record);
}

namespace
{
constexpr int32_t kGravityWeightName = 43;
// Entries 0 to 6 of a muscle clip's index array are its motion curves, 7 to
// 13 its root curves.
constexpr uint32_t kRootMotionIndexCount = 14;
constexpr uint32_t kPositionAttribute = 1, kScaleAttribute = 3;

// A temporary array of pointers: on the stack while it is small, else from
// the temporary allocator.
template<class T>
class TemporaryPointers
{
public:
    explicit TemporaryPointers(uint32_t count) : m_Heap(kMemTempAlloc)
    {
        // With 8-byte pointers, 249 entries give 1992 + 3 = 1995 and stay on the stack, while 250
        // give 2003 and go to the heap.
        if (size_t(count) * sizeof(T*) + 3 < kStackBytes)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_initialized(count);
            m_Data = m_Heap.data();
        }
        for (uint32_t i = 0; i < count; ++i)
            m_Data[i] = nullptr;
    }
    T*& operator[](uint32_t i) { return m_Data[i]; }
    T** data() { return m_Data; }

private:
    static constexpr size_t kStackBytes = 2000;
    T* m_Stack[kStackBytes / sizeof(T*)];
    dynamic_array<T*> m_Heap;
    // May point into this object's own m_Stack, so a copied or moved object would still refer to
    // the source's storage.
    T** m_Data = nullptr;
};

// Copies bytes, so T must be trivially copyable. An empty list gives null without allocating;
// callers store the count separately.
template<class T>
T* CopyList(const dynamic_array<T>& list, BlobAllocator& allocator)
{
    if (list.empty())
        return nullptr;
    T* copy = static_cast<T*>(allocator.Allocate(sizeof(T) * list.size(), alignof(T)));
    if (copy != nullptr)
        std::memcpy(static_cast<void*>(copy), list.data(), sizeof(T) * list.size());
    return copy;
}

// One used index among the 14 is enough, so a clip with motion curves but no root curves counts
// too; -1 marks an unused entry.
bool HasRootMotionCurves(const ClipMuscleConstant& muscle)
{
    for (uint32_t i = 0; i < kRootMotionIndexCount; ++i)
        if (muscle.m_IndexArray[i] != -1)
            return true;
    return false;
}

// One value per generic float binding (type 1), then per object-reference
// binding (type 3), then per transform binding by attribute; each type
// numbers its own slots.
ValueArrayConstant* CreateSetValues(const ClipSetBindingLists& lists, BlobAllocator& allocator)
{
    ValueArrayConstant* values = allocator.Construct<ValueArrayConstant>();
    const uint32_t count = lists.genericBindings.size() + lists.pptrBindings.size() + lists.transformBindings.size();
    // Two outcomes share this return: null means the allocation failed, while a record without
    // entries is a valid result for clips that bind nothing.
    if (values == nullptr || count == 0)
        return values;
    ValueConstant* entries = allocator.Construct<ValueConstant>(count);
    if (entries == nullptr)
        return nullptr;
    values->m_Count = count;
    values->m_ValueArray.Set(entries);
    uint32_t next = 0;
    // Next free slot per type. Two floats, one object reference, then position, rotation, position
    // get the indices 0, 1, then 0, then 0, 0, 1, so m_Index is meaningful only together with
    // m_Type.
    uint32_t slots[kValueTrigger + 1] = {};
    auto add = [&](uint32_t id, uint32_t type)
    {
        entries[next].m_ID = id;
        entries[next].m_Type = type;
        entries[next].m_Index = slots[type]++;
        ++next;
    };
    for (const GenericBinding& binding : lists.genericBindings)
        add(binding.attribute, kValueFloat);
    for (const GenericBinding& binding : lists.pptrBindings)
        add(binding.attribute, kValueInt);
    // Transform values use the path as their ID, so position and scale of one transform share an
    // ID and differ only by type. Attributes other than those two become quaternions.
    for (const GenericBinding& binding : lists.transformBindings)
        add(binding.path, binding.attribute == kPositionAttribute ? kValuePosition
                          : binding.attribute == kScaleAttribute  ? kValueScale
                                                                  : kValueQuaternion);
    return values;
}
} // namespace

// The temporary arrays and the set's entries are all indexed like `clips`. A null `clips` is
// treated as `count` missing clips, and null is returned when collecting the bindings fails.
AnimationSetBindings* AnimationSetBindings::Create(AnimationClip* const* clips, uint32_t count,
                                                   BlobAllocator& allocator)
{
    TemporaryPointers<const ClipMuscleConstant> muscles(count);
    AnimationSet* set = allocator.Construct<AnimationSet>();
    AnimationSetClip* entries = count != 0 ? allocator.Construct<AnimationSetClip>(count) : nullptr;
    if (set == nullptr || (count != 0 && entries == nullptr))
        return nullptr;
    set->clipCount = count;
    // Both fields name the same array, which is why release frees it only once, through
    // clipEntries.
    set->clips = entries;
    set->clipEntries = entries;
    set->bindingSetField = 4;
    dynamic_array<ClipSetInput> inputs(kMemTempAlloc);
    inputs.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationClip* clip = clips != nullptr ? clips[i] : nullptr;
        entries[i].clip = clip;
        entries[i].instanceID = clip != nullptr ? clip->GetInstanceID() : 0;
        muscles[i] = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        // A clip without muscle data keeps its slot with an untouched input, so the indices of
        // later clips do not shift.
        if (muscles[i] == nullptr)
            continue;
        set->hasRootMotion = set->hasRootMotion || HasRootMotionCurves(*muscles[i]);
        const ClipBindingConstant& constant = clip->GetBindingConstant();
        inputs[i] = ClipSetInput{muscles[i], constant.genericBindings.data(), constant.genericBindings.size()};
        entries[i].pptrCurveMappingCount = constant.pptrCurveMapping.size();
        // Borrowed from the clip, not copied: the pointer holds only while the clip's binding
        // constant stays in place, and releasing the set leaves it alone.
        entries[i].pptrCurveMapping = constant.pptrCurveMapping.empty() ? nullptr : constant.pptrCurveMapping.data();
    }
    dynamic_array<ClipSetEntry> clipEntries(kMemTempAlloc);
    clipEntries.resize_initialized(count);
    ClipSetBindingLists lists;
    if (!CollectBindings(inputs.data(), count, clipEntries.data(), lists, allocator))
        return nullptr;
    // The collected entries are temporary, so their table pointers move into the set's lasting
    // entries, from which release later frees them.
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].bindings = clipEntries[i].bindings;
        entries[i].curveCount = clipEntries[i].curveCount;
    }
    set->valuesConstant = CreateSetValues(lists, allocator);
    if (set->valuesConstant == nullptr)
        return nullptr;
    const uint32_t gravity = GetPredefinedNameID(kGravityWeightName);
    for (uint32_t i = 0; i < set->valuesConstant->m_Count; ++i)
    {
        const ValueConstant& value = set->valuesConstant->m_ValueArray[i];
        // The type has to match as well, since the IDs of transform values are paths and come from
        // a different source. The first match wins; without one the index keeps its initial value.
        if (value.m_ID == gravity && value.m_Type == kValueFloat)
        {
            set->gravityWeightIndex = value.m_Index;
            break;
        }
    }

    AnimationSetBindings* bindings = allocator.Construct<AnimationSetBindings>();
    if (bindings == nullptr)
        return nullptr;
    bindings->genericBindingCount = lists.genericBindings.size();
    bindings->genericBindings = CopyList(lists.genericBindings, allocator);
    bindings->pptrBindingCount = lists.pptrBindings.size();
    bindings->pptrBindings = CopyList(lists.pptrBindings, allocator);
    bindings->varyingTransformBindingCount = lists.varyingTransformCount;
    bindings->transformBindingCount = lists.transformBindings.size();
    // Flattened to path and attribute pairs: three bindings make six numbers, with binding i at 2i
    // and 2i + 1. transformBindingCount counts bindings, not numbers.
    dynamic_array<uint32_t> transforms(kMemTempAlloc);
    for (const GenericBinding& binding : lists.transformBindings)
    {
        transforms.push_back(binding.path);
        transforms.push_back(binding.attribute);
    }
    bindings->transformBindings = CopyList(transforms, allocator);
    bindings->constantTransformValueCount = lists.constantTransformValues.size();
    bindings->constantTransformValues = CopyList(lists.constantTransformValues, allocator);
    bindings->animationSet = set;
    return bindings;
}

AnimationSetBindings* ResolveClipsAndBuildBindings(const dynamic_array<PPtr<AnimationClip>>& clips,
                                                   BlobAllocator& allocator)
{
    const uint32_t count = clips.size();
    TemporaryPointers<AnimationClip> resolved(count);
    // An unresolved reference leaves null in its slot, which Create accepts, so clip indices still
    // match the controller's list.
    for (uint32_t i = 0; i < count; ++i)
        resolved[i] = clips[i].Resolve();
    return AnimationSetBindings::Create(resolved.data(), count, allocator);
}
