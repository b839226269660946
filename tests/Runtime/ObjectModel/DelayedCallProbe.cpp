// Developer tool: drives the delayed-call manager through five frames of the
// player loop (frames of 1/32 s with two fixed steps of 1/64 s each) and
// prints one line per call that runs, is dropped or is cleaned up:
// "frame N | phase | event". The calls cover every mode its users queue:
// deferred start, fixed-step and frame delays, a repeating invocation, a
// coroutine continuation that waits again, a download poll that cancels
// itself, an end-of-frame call, a delayed destruction and a call whose object
// is already gone. After the last frame the manager is destroyed, which
// clears what is still queued.

#include <cstdio>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
int32_t s_Frame = 0;
const char* s_Phase = "queue";

void Print(const char* event, const char* name)
{
    std::printf("frame %d | %-17s | %s %s\n", s_Frame, s_Phase, event, name);
}

struct ProbeCall
{
    const char* name;
    // Runs left before the call cancels itself (0: never).
    int cancelAfter;
    int runs;
};

bool SameCall(void* callUserData, void* matchData)
{
    return callUserData == matchData;
}

int32_t RunCall(Object* object, void* userData)
{
    ProbeCall& call = *static_cast<ProbeCall*>(userData);
    Print("run", call.name);
    ++call.runs;
    if (call.cancelAfter != 0 && call.runs == call.cancelAfter)
        GetDelayedCallManager()->CancelCallDelayed(object->GetInstanceID(), RunCall, SameCall, &call);
    return 1;
}

ProbeCall s_WaitAgain = {"coroutine-resumed", 0, 0};

// A coroutine continuation that waits one more frame.
int32_t RunCoroutine(Object* object, void* userData)
{
    RunCall(object, userData);
    GetDelayedCallManager()->CallDelayed(RunCall, object->GetInstanceID(), 0.0f, &s_WaitAgain, 0.0f, nullptr,
                                         DelayedCallFrame | DelayedCallNextFrame);
    return 0;
}

void Cleanup(void* userData)
{
    Print("cleanup", static_cast<ProbeCall*>(userData)->name);
}

void OnDestroyed(void*, Object* object, int32_t eventKind)
{
    if (eventKind == kObjectEventWillDestroy)
        Print("destroy", object->GetName());
}

GameObject* NewGameObject(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject->SetName(name);
    gameObject->Activate();
    gameObject->AddEvent(OnDestroyed, nullptr);
    return gameObject;
}
} // namespace

int main()
{
    InitializeCore();
    InstallPlayerWiringEntry("playerloop");
    if (!InitializeObjectModel())
        return 1;
    Object* manager =
        Object::Produce(&DelayedCallManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    SetManagerInContext(kDelayedCallManagerSlot, manager);
    Object* timeManager = Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    SetManagerInContext(kTimeManagerSlot, timeManager);
    DelayedCallManager& calls = *GetDelayedCallManager();

    GameObject* hero = NewGameObject("Hero");
    GameObject* crate = NewGameObject("Crate");
    GameObject* ghost = NewGameObject("Ghost");
    int32_t id = hero->GetInstanceID();

    static ProbeCall start = {"start", 0, 0};
    static ProbeCall fixed = {"fixed-delay", 0, 0};
    static ProbeCall frame = {"frame-delay", 0, 0};
    static ProbeCall repeat = {"repeat", 0, 0};
    static ProbeCall coroutine = {"coroutine", 0, 0};
    static ProbeCall poll = {"poll", 3, 0};
    static ProbeCall endOfFrame = {"end-of-frame", 0, 0};
    static ProbeCall orphan = {"orphan", 0, 0};
    TimeManager& time = GetTimeManager();
    time.SetTime(0.0, 0.0, 0.0, 0);
    calls.CallDelayed(RunCall, id, -10.0f, &start, 0.0f, Cleanup,
                      DelayedCallFixedStep | DelayedCallFrame | DelayedCallBeforeFixedStep);
    calls.CallDelayed(RunCall, id, 0.04f, &fixed, 0.0f, Cleanup, DelayedCallFixedStep);
    calls.CallDelayed(RunCall, id, 0.07f, &frame, 0.0f, Cleanup, DelayedCallFrame);
    calls.CallDelayed(RunCall, id, 0.05f, &repeat, 0.05f, Cleanup, DelayedCallFixedStep | DelayedCallFrame);
    calls.CallDelayed(RunCoroutine, id, 0.0f, &coroutine, 0.0f, Cleanup, DelayedCallFrame | DelayedCallNextFrame);
    calls.CallDelayed(RunCall, id, 0.0f, &poll, -1.0f, Cleanup, DelayedCallFrame | DelayedCallNextFrame);
    calls.CallDelayed(RunCall, id, 0.09f, &endOfFrame, 0.0f, Cleanup, DelayedCallEndOfFrame);
    calls.CallDelayed(RunCall, ghost->GetInstanceID(), 0.0f, &orphan, 0.0f, Cleanup, DelayedCallFrame);
    DestroyObjectDelayed(crate, 0.1f);
    DestroyAndFreeObject(ghost);

    SetPlayerLoopActive(true);
    const double frameStep = 1.0 / 32.0;
    const double fixedStep = 1.0 / 64.0;
    double frameTime = 0.0;
    double fixedTime = 0.0;
    static const char* const kFixedPhases[] = {"fixed step 1", "fixed step 2", "fixed step 3"};
    for (s_Frame = 1; s_Frame <= 5; ++s_Frame)
    {
        frameTime += frameStep;
        time.SetFrameTime(frameTime);
        time.SetFrameCount(s_Frame);
        time.SetCurTime(frameTime);
        SetPlayModeActiveThisFrame(true);

        s_Phase = "before fixed";
        DelayedCallsBeforeFixedHook();
        for (int step = 0; fixedTime + fixedStep <= frameTime; ++step)
        {
            fixedTime += fixedStep;
            time.SetFixedTime(fixedTime);
            time.SetCurTime(fixedTime);
            s_Phase = kFixedPhases[step < 2 ? step : 2];
            ScriptFixedUpdateHook();
            DelayedCallsFixedHook();
        }
        time.SetCurTime(frameTime);
        s_Phase = "after update";
        ScriptUpdateHook();
        DelayedCallsAfterUpdateHook();
        s_Phase = "after late update";
        ScriptLateUpdateHook();
        DelayedCallsAfterUpdateHook();
        s_Phase = "end of frame";
        DelayedCallsEndOfFrameHook();
    }
    s_Phase = "shutdown";
    std::printf("frame %d | %-17s | queued %u\n", s_Frame, s_Phase, calls.GetQueuedCallCount());
    DestroyAndFreeObject(manager);
    DestroyAndFreeObject(timeManager);
    hero->RemoveEvent(OnDestroyed, nullptr);
    DestroyAndFreeObject(hero);

    return CleanupObjectModel() == 0 ? 0 : 1;
}
