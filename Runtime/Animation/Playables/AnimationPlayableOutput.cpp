#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"

#include <cstring>

#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
AnimationOutputTargetResolver s_Resolver = nullptr;
bool s_ResolverUsesInstanceIDMap = false;

constexpr int32_t kUpdateAnimatePhysics = 1;
} // namespace

void SetAnimationOutputTargetResolver(AnimationOutputTargetResolver resolver, bool fromInstanceIDMap)
{
    s_Resolver = resolver;
    s_ResolverUsesInstanceIDMap = resolver != nullptr && fromInstanceIDMap;
}

AnimationPlayableOutput* AnimationPlayableOutput::Create(PlayableGraph& graph, const char* name)
{
    return graph.NewOutput<AnimationPlayableOutput>(ComputeCRC32(name, std::strlen(name)));
}

AnimationOutputTarget* AnimationPlayableOutput::GetTarget() const
{
    if (m_Target == 0 || s_Resolver == nullptr)
        return nullptr;
    if (!s_ResolverUsesInstanceIDMap)
        return s_Resolver(m_Target);
    // A live target stays registered under its id until it leaves the map,
    // which moves the erase count; a missing one may be loaded later, so
    // only a found target is kept.
    const uint64_t erases = GetInstanceIDMapEraseCount();
    if (m_ResolvedTarget != nullptr && m_ResolvedID == m_Target && m_ResolvedBy == s_Resolver &&
        m_ResolvedEraseCount == erases)
        return m_ResolvedTarget;
    m_ResolvedTarget = s_Resolver(m_Target);
    m_ResolvedBy = s_Resolver;
    m_ResolvedID = m_Target;
    m_ResolvedEraseCount = erases;
    return m_ResolvedTarget;
}

void AnimationPlayableOutput::SetTarget(int32_t instanceID)
{
    AnimationOutputTarget* old = GetTarget();
    if (Playable* source = GetRawSource(); source != nullptr && old != nullptr)
        old->RemovePlayable(source, m_SourceInputPort);
    m_Target = instanceID;
    AnimationOutputTarget* target = GetTarget();
    if (Playable* source = GetSourcePlayable(); source != nullptr && target != nullptr)
        target->AddPlayable(source, m_SourceInputPort);
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    AnimationOutputTarget* target = GetTarget();
    if (Playable* current = GetRawSource(); current != nullptr && target != nullptr)
        target->RemovePlayable(current, m_SourceInputPort);
    const bool set = PlayableOutput::SetSourcePlayable(playable);
    if (Playable* source = GetSourcePlayable(); set && source != nullptr && target != nullptr)
        target->AddPlayable(source, m_SourceInputPort);
    return set;
}

void AnimationPlayableOutput::OnSourceChanged()
{
    if (AnimationOutputTarget* target = GetTarget())
        target->OnPlayableChanged(GetSourcePlayable(), m_SourceInputPort);
}

void AnimationPlayableOutput::Release()
{
    AnimationOutputTarget* target = GetTarget();
    if (Playable* source = GetSourcePlayable(); source != nullptr && target != nullptr)
        target->RemovePlayable(source, m_SourceInputPort);
    PlayableOutput::Release();
}

void AnimationPlayableOutput::GetPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& out)
{
    const AnimationOutputTarget* target = GetTarget();
    const bool physics = target != nullptr && target->GetUpdateMode() == kUpdateAnimatePhysics;
    out.push_back(PlayablePhaseCallback{AnimatorManager::Stage1, physics ? 0 : 3});
    out.push_back(PlayablePhaseCallback{AnimatorManager::Stage2, physics ? 1 : 4});
}
