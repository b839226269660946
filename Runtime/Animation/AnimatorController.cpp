/*
 * Holds an animator controller's constant, names, clips and state behaviours, and moves them
 * between streams, callers and memory. The constant and the clip bindings built from it share one
 * arena, so they are dropped together. Reading fills the arena and the lists, sorts the behaviour
 * ranges and then checks the whole, dropping a constant that fails. AwakeAfterLoad builds the
 * bindings afterwards, and only where a constant is left. Behaviour lookups are binary searches,
 * so both ways of filling the ranges sort them by state and layer.
 */
#include "Runtime/Animation/AnimatorController.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/ControllerConstantCheck.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(AnimatorController, 91, .initCallback = AnimatorController::InitializeClass,
                               .postInitCallback = AnimatorController::PostInitializeClass)

namespace
{
// The type name under which behaviour references are transferred; in memory they are held as
// PPtr<Object>, so Transfer converts between the two.
const char kMonoBehaviourReference[] = "PPtr<MonoBehaviour>";
typedef ClassNamedPPtr<kMonoBehaviourReference> BehaviourReference;
typedef dynamic_array<std::pair<uint32_t, CoreString>> StoredNameTable;

void HandleClipChanged(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because PostInitializeClass registers this handler for the AnimatorController
    // type.
    NotifyControllerModified(*static_cast<AnimatorController*>(receiver));
}

// The byte budget of the blob read next: the stored size, but no more than
// the bytes the stream still holds (each stored byte becomes at most a few
// in memory) nor the fixed cap.
template<class TransferFunction>
size_t ReserveFor(TransferFunction& transfer, uint32_t stored)
{
    const uint64_t left = transfer.GetCachedReader().GetBytesLeftInRange();
    uint64_t budget = stored;
    // With 100 bytes left, a stored size of 5000 is cut to 100 * 4 + 64 = 464, while a stored size
    // of 300 stays 300. A damaged size field therefore cannot ask for more memory than the stream
    // could fill.
    budget = std::min<uint64_t>(budget, left * 4 + 64);
    return size_t(std::min<uint64_t>(budget, AnimatorController::kMaxReserve));
}
} // namespace

// Orders by state first and by layer within a state, so (3, 9) comes before (4, 0). The sorts and
// the lookup must all use this one order.
bool operator<(const StateKey& a, const StateKey& b)
{
    if (a.m_StateID != b.m_StateID)
        return a.m_StateID < b.m_StateID;
    return a.m_LayerIndex < b.m_LayerIndex;
}

// Needs the ranges sorted by key. Returns a default StateRange when the state has no entry on that
// layer.
StateRange FindStateMachineBehaviourRange(const StateMachineBehaviourVectorDescription& description, uint32_t stateID,
                                          int32_t layerIndex)
{
    StateKey key;
    key.m_StateID = stateID;
    key.m_LayerIndex = layerIndex;
    const auto& ranges = description.m_StateMachineBehaviourRanges;
    const auto found = std::lower_bound(ranges.begin(), ranges.end(), key,
                                        [](const std::pair<StateKey, StateRange>& entry, const StateKey& wanted)
                                        { return entry.first < wanted; });
    // lower_bound gives the first entry not below the key, which need not be equal to it: with
    // entries (5, 0) and (5, 2), a search for (5, 1) lands on (5, 2). Neither key being less than
    // the other is what proves a match.
    if (found == ranges.end() || found->first < key || key < found->first)
        return StateRange();
    return found->second;
}

template<class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map",
                                    kNoTransferFlags);
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
}
INSTANTIATE_TEMPLATE_TRANSFER(StateMachineBehaviourVectorDescription)

void AnimatorController::InitializeClass()
{
    RegisterControllerConstantConversions();
}

void AnimatorController::PostInitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    // A message with a negative index is left out of the registration.
    for (const ScriptMessageId* message : {&kOnDidModifyMotion, &kOnDidDeleteMotion})
        if (message->GetMessageIndex() >= 0)
            handler.RegisterMessageCallback(AnimatorController::GetTypeStatic(), *message, HandleClipChanged,
                                            message->GetParameterType());
}

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
{
}

// Null until the bindings are built, and again after DropConstant.
AnimationSet* AnimatorController::GetAnimationSet()
{
    return m_AnimationSetBindings != nullptr ? m_AnimationSetBindings->animationSet : nullptr;
}

const dynamic_array<PPtr<AnimationClip>>& AnimatorController::GetAnimationClips()
{
    GetControllerConstant(true);
    return m_AnimationClips;
}

// Forgets the constant and its bindings but keeps names, clips and behaviours. Both pointers lead
// into the arena, so they are cleared along with its release and none is left dangling.
void AnimatorController::DropConstant()
{
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_ControllerSize = 0;
    m_Allocator.Release();
}

// Goes further than DropConstant: the names, clips and behaviours are emptied too, and the
// threading flag returns to true.
void AnimatorController::Clear()
{
    DropConstant();
    m_TOS.clear();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear();
    m_MultiThreadedStateMachine = true;
}

// Replaces the constant, names and clips; any of the arguments may be this controller's own data.
// A null constant still updates names and clips and leaves the controller without a constant. No
// bindings are built here.
void AnimatorController::SetControllerConstant(const ControllerConstant* constant, const NameHashTable& tos,
                                               const dynamic_array<PPtr<AnimationClip>>& clips)
{
    // A relocatable copy first: the source may live in this arena.
    ChainedBlobAllocator staging(kMemTempAlloc);
    size_t size = 0;
    const ControllerConstant* copy = constant != nullptr ? CopyBlob(*constant, staging, size) : nullptr;
    if (&tos != &m_TOS)
        m_TOS = tos;
    // Clearing the list first would empty the source if the caller passed this controller's own
    // clips.
    if (&clips != &m_AnimationClips)
    {
        m_AnimationClips.clear();
        for (const PPtr<AnimationClip>& clip : clips)
            m_AnimationClips.push_back(clip);
    }
    // The arena may go only now, when the constant has been copied to staging and the source is no
    // longer read.
    DropConstant();
    if (copy == nullptr)
        return;
    m_Allocator.Reserve(size);
    void* region = m_Allocator.Allocate(size, 16);
    if (region == nullptr)
        return;
    std::memcpy(region, copy, size);
    m_Controller = static_cast<ControllerConstant*>(region);
    m_ControllerSize = uint32_t(size);
}

// Each list is cleared before it is refilled, so the arguments must not be this controller's own
// lists.
void AnimatorController::SetStateMachineBehaviours(const StateMachineBehaviourVectorDescription& description,
                                                   const dynamic_array<PPtr<Object>>& behaviours)
{
    StateMachineBehaviourVectorDescription& own = m_StateMachineBehaviourVectorDescription;
    own.m_StateMachineBehaviourRanges.clear();
    for (const auto& entry : description.m_StateMachineBehaviourRanges)
        own.m_StateMachineBehaviourRanges.push_back(entry);
    // The caller's order is not relied on, since the lookup needs sorted keys. Being stable, the
    // sort keeps entries with equal keys in their given order, and the lookup finds the first of
    // them.
    std::stable_sort(own.m_StateMachineBehaviourRanges.begin(), own.m_StateMachineBehaviourRanges.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    own.m_StateMachineBehaviourIndices.clear();
    for (uint32_t index : description.m_StateMachineBehaviourIndices)
        own.m_StateMachineBehaviourIndices.push_back(index);
    m_StateMachineBehaviours.clear();
    for (const PPtr<Object>& behaviour : behaviours)
        m_StateMachineBehaviours.push_back(behaviour);
}

void AnimatorController::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Existing bindings are kept, so a repeated awake does not build a second set into the arena.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    RegisterClipUsers();
    m_AnimationSetBindings = ResolveClipsAndBuildBindings(m_AnimationClips, m_Allocator);
}

void AnimatorController::CleanupBeforeDestroy()
{
    // Emptied before the notification, so that a user reacting to it finds no constant or clips
    // here.
    Clear();
    // The users rebuild without this controller.
    NotifyControllerModified(*this);
    Super::CleanupBeforeDestroy();
}

// Follows the chain from ranges to indices to behaviours and reports the first problem found.
// Without a constant nothing is checked.
void AnimatorController::CheckConsistency(const char* path)
{
    if (m_Controller == nullptr)
        return;
    const char* problem = CheckControllerConstant(*m_Controller, m_AnimationClips.size());
    const StateMachineBehaviourVectorDescription& description = m_StateMachineBehaviourVectorDescription;
    const uint32_t indexCount = description.m_StateMachineBehaviourIndices.size();
    // The sum is taken in 64 bits because in 32 bits a start of 4294967295 and a count of 2 would
    // wrap to 1 and pass. A range ending exactly at the index count is valid.
    for (const auto& entry : description.m_StateMachineBehaviourRanges)
        if (problem == nullptr && uint64_t(entry.second.m_StartIndex) + entry.second.m_Count > indexCount)
            problem = "has a behaviour range past its behaviour indices";
    for (uint32_t index : description.m_StateMachineBehaviourIndices)
        if (problem == nullptr && index >= m_StateMachineBehaviours.size())
            problem = "has a behaviour index past its behaviours";
    if (problem == nullptr)
        return;
    ORVEX_ERROR("The animator controller '%s' in '%s' is damaged: the controller constant %s; it is not valid",
                GetName(), path != nullptr ? path : "", problem);
    // Only the constant goes; with it null, AwakeAfterLoad builds no bindings.
    DropConstant();
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        DropConstant();
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
        m_Allocator.Reserve(ReserveFor(transfer, m_ControllerSize));
        m_Controller = m_Allocator.Construct<ControllerConstant>();
        // Stands in when the arena yields no constant: the stored one must still be read past, or
        // the fields after it would be read from the wrong place.
        ControllerConstant scratch;
        ControllerConstant& target = m_Controller != nullptr ? *m_Controller : scratch;
        {
            BlobTransferScope<TransferFunction> scope(transfer, m_Allocator);
            transfer.Transfer(target, "m_Controller");
        }
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        // Remapping passes over the size alone and does not visit the constant.
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    }
    else
    {
        // A controller without a constant is written with an empty one.
        ChainedBlobAllocator scratchArena(kMemTempAlloc);
        ControllerConstant empty;
        ControllerConstant& source = m_Controller != nullptr ? *m_Controller : empty;
        BlobAllocator& arena = m_Controller != nullptr ? static_cast<BlobAllocator&>(m_Allocator) : scratchArena;
        // A local copy, so that a missing constant is written with size 0 without touching the
        // member.
        uint32_t size = m_Controller != nullptr ? m_ControllerSize : 0;
        transfer.Transfer(size, "m_ControllerSize");
        BlobTransferScope<TransferFunction> scope(transfer, arena);
        transfer.Transfer(source, "m_Controller");
    }

    // The names pass through a flat list of pairs, which is transferred as a map; only reading
    // puts them back into the table.
    StoredNameTable names(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (const auto& entry : m_TOS)
            names.push_back(std::make_pair(entry.first, entry.second));
    transfer.TransferWithTypeString(names, "m_TOS", "map", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading())
    {
        m_TOS.clear();
        for (const auto& entry : names)
            m_TOS.insert(entry);
    }

    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");

    dynamic_array<BehaviourReference> behaviours(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (const PPtr<Object>& behaviour : m_StateMachineBehaviours)
            behaviours.push_back(BehaviourReference(behaviour));
    transfer.Transfer(behaviours, "m_StateMachineBehaviours");
    // Remapping may change the references in the temporary list, so they are copied back then as
    // well as after reading.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
    {
        m_StateMachineBehaviours.clear();
        for (const BehaviourReference& behaviour : behaviours)
            m_StateMachineBehaviours.push_back(behaviour);
    }

    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kMetaHideInEditor);
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
    {
        auto& ranges = m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges;
        // The stored order is not trusted to match operator<, which the binary search depends on.
        std::stable_sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (m_Controller == nullptr)
            ORVEX_ERROR("The animator controller '%s' has no memory for its constant", GetName());
        // Comes last because the check compares the constant with the clip count and the ranges
        // with the behaviours, all of which must have been read.
        CheckConsistency(transfer.GetCachedReader().GetPathName());
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)
