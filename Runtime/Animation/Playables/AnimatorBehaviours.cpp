#include "Runtime/Animation/Playables/AnimatorBehaviours.h"

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
BehaviourMessageHooks s_Hooks;

// Restores the previous setting on the way out.
class DestroyImmediateForbiddenScope
{
public:
    DestroyImmediateForbiddenScope() : m_Previous(SetDestroyImmediateForbidden(true)) {}
    ~DestroyImmediateForbiddenScope() { SetDestroyImmediateForbidden(m_Previous); }
    DestroyImmediateForbiddenScope(const DestroyImmediateForbiddenScope&) = delete;
    DestroyImmediateForbiddenScope& operator=(const DestroyImmediateForbiddenScope&) = delete;

private:
    bool m_Previous;
};

bool KeyBefore(const StateKey& a, const StateKey& b)
{
    return a.m_StateID != b.m_StateID ? a.m_StateID < b.m_StateID : a.m_LayerIndex < b.m_LayerIndex;
}
} // namespace

void SetBehaviourMessageHooks(const BehaviourMessageHooks& hooks)
{
    s_Hooks = hooks;
}

const BehaviourMessageHooks& GetBehaviourMessageHooks()
{
    return s_Hooks;
}

bool IsSharedBetweenAnimators(Object& behaviour)
{
    return s_Hooks.isShared != nullptr && s_Hooks.isShared(behaviour);
}

int32_t GetBehaviourMessageSlot(int32_t code)
{
    for (int32_t bit = 0; bit < 7; ++bit)
        if (code == (1 << bit))
            return 22 + bit;
    return -1;
}

bool BehaviourMessageSender::SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, int32_t code)
{
    BehaviourMessageArguments arguments;
    arguments.m_Animator = m_Animator;
    arguments.m_StateInfo = &info;
    arguments.m_LayerIndex = layerIndex;
    arguments.m_StateMessage = true;
    return Send(StateKey{info.m_FullPathID, layerIndex}, arguments, code);
}

bool BehaviourMessageSender::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t code)
{
    BehaviourMessageArguments arguments;
    arguments.m_Animator = m_Animator;
    arguments.m_StateMachineID = fullPathID;
    arguments.m_LayerIndex = layerIndex;
    arguments.m_StateMessage = false;
    return Send(StateKey{fullPathID, layerIndex}, arguments, code);
}

bool BehaviourMessageSender::Send(const StateKey& key, BehaviourMessageArguments& arguments, int32_t code)
{
    RuntimeAnimatorController* controller = m_Playable.GetController();
    if (!m_Playable.IsInitialized() || controller == nullptr)
        return false;
    // A lower-bound search over the ranges, sorted by state (unsigned), then
    // layer.
    const StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourVectorDescription();
    const auto& ranges = description.m_StateMachineBehaviourRanges;
    uint32_t low = 0, high = ranges.size();
    while (low < high)
    {
        const uint32_t mid = low + (high - low) / 2;
        if (KeyBefore(ranges[mid].first, key))
            low = mid + 1;
        else
            high = mid;
    }
    if (low >= ranges.size() || ranges[low].first.m_StateID != key.m_StateID ||
        ranges[low].first.m_LayerIndex != key.m_LayerIndex)
        return false;
    const StateRange range = ranges[low].second;
    arguments.m_Controller = m_Playable.GetHandle();
    const int32_t slot = GetBehaviourMessageSlot(code);
    const int32_t animatorID = m_Animator != nullptr ? m_Animator->GetInstanceID() : 0;
    DestroyImmediateForbiddenScope forbidden;
    bool result = false;
    for (uint64_t p = range.m_StartIndex; p < uint64_t(range.m_StartIndex) + range.m_Count; ++p)
    {
        // A message may have changed the controller.
        if (!m_Playable.IsInitialized())
            return result;
        if (p >= description.m_StateMachineBehaviourIndices.size())
            break;
        const uint32_t index = description.m_StateMachineBehaviourIndices[uint32_t(p)];
        const dynamic_array<PPtr<Object>>& behaviours = m_Playable.GetBehaviours();
        if (index >= behaviours.size())
            continue;
        Object* behaviour = behaviours[index].Resolve();
        if (behaviour == nullptr || s_Hooks.isEnabled == nullptr || !s_Hooks.isEnabled(*behaviour))
            continue;
        if (slot < 0)
        {
            ORVEX_REPORT(kLogModeWarning, animatorID, "Unknow Message ID: %x", code);
            continue;
        }
        if (s_Hooks.invoke != nullptr && s_Hooks.invoke(*behaviour, slot, arguments))
            result = true;
    }
    return result;
}
