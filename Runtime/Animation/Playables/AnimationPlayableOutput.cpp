#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"

#include <cstring>

#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"

namespace
{
AnimationOutputTargetResolver s_Resolver = nullptr;

constexpr int32_t kUpdateAnimatePhysics = 1;
} // namespace

void SetAnimationOutputTargetResolver(AnimationOutputTargetResolver resolver)
{
    s_Resolver = resolver;
}

AnimationPlayableOutput* AnimationPlayableOutput::Create(PlayableGraph& graph, const char* name)
{
    AnimationPlayableOutput* output =
        ORVEX_NEW(AnimationPlayableOutput, kMemDirector, ComputeCRC32(name, std::strlen(name)), &graph);
    graph.AddOutput(output);
    return output;
}

AnimationOutputTarget* AnimationPlayableOutput::GetTarget() const
{
    return m_Target != 0 && s_Resolver != nullptr ? s_Resolver(m_Target) : nullptr;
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
