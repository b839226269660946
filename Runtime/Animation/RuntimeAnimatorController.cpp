#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

ORVEX_IMPLEMENT_CLASS(RuntimeAnimatorController, 93, .isAbstract = true)

const char* FindNameFromHash(const NameHashTable& table, uint32_t hash)
{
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

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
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

PPtr<AnimationClip> GetEffectiveClip(const AnimationClipOverride& pair)
{
    return pair.m_OverrideClip.Resolve() != nullptr ? pair.m_OverrideClip : pair.m_OriginalClip;
}

void ReleaseClipSetRecord(AnimationSetBindings* record, AllocatorBase& allocator)
{
    if (record == nullptr)
        return;
    for (void* list :
         {static_cast<void*>(record->genericBindings), static_cast<void*>(record->pptrBindings),
          static_cast<void*>(record->transformBindings), static_cast<void*>(record->constantTransformValues)})
        if (list != nullptr)
            allocator.Deallocate(list);
    if (record->animationSet != nullptr)
    {
        if (record->animationSet->clips != nullptr)
            allocator.Deallocate(record->animationSet->clips);
        allocator.Deallocate(record->animationSet);
    }
    allocator.Deallocate(record);
}
