#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"

#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

namespace
{
void UpdateDelayedCalls(uint32_t mask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mask);
}

void UpdateList(BehaviourListManager* list)
{
    if (list != nullptr)
        list->Update();
}
} // namespace

void DelayedCallsBeforeFixedHook()
{
    UpdateDelayedCalls(DelayedCallBeforeFixedStep);
}

void DelayedCallsFixedHook()
{
    if (IsPlayModeActiveThisFrame())
        UpdateDelayedCalls(DelayedCallFixedStep);
}

void DelayedCallsAfterUpdateHook()
{
    UpdateDelayedCalls(DelayedCallFrame);
}

void DelayedCallsEndOfFrameHook()
{
    if (IsPlayerLoopActive())
        UpdateDelayedCalls(DelayedCallEndOfFrame);
}

void ScriptFixedUpdateHook()
{
    if (IsPlayModeActiveThisFrame())
        UpdateList(GetFixedBehaviourManagerPtr());
}

void ScriptUpdateHook()
{
    UpdateList(GetBehaviourManagerPtr());
}

void ScriptLateUpdateHook()
{
    UpdateList(GetLateBehaviourManagerPtr());
}
