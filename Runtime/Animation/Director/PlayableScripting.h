#pragma once

// The scripting side of playables: the managed instance a script-created
// playable holds, the lookup of a script class's callbacks (its own
// declarations and its bases' below "ScriptPlayable"), and the calls of
// "PrepareFrame", "ProcessFrame", "OnDestroy", "OnPlayStateChanged",
// "OnGraphStart" and "OnGraphStop" with the managed FrameData.
//
// Threading: main thread (managed calls).

#include <cstdint>

#include "Runtime/ObjectModel/ObjectModelHooks.h"

struct FrameData;
class Playable;

enum PlayableScriptCallback : int32_t
{
    kScriptPrepareFrame = 0,
    kScriptProcessFrame = 1,
    kScriptOnDestroy = 2,
    kScriptOnPlayStateChanged = 3,
    kScriptOnGraphStart = 4,
    kScriptOnGraphStop = 5,
};

// The managed FrameData the callbacks receive.
struct ManagedFrameData
{
    uint64_t frameID;
    double deltaTime;
    float weight;
    float effectiveWeight;
    float effectiveSpeed;
    uint32_t flags; // bit 0 manual evaluation, bit 1 the time jumped
};
static_assert(sizeof(ManagedFrameData) == 32, "the managed FrameData's layout");

// The method of that name that a script class (a MonoClass) declares below
// "ScriptPlayable", or null.
void* FindPlayableScriptMethod(void* scriptClass, const char* name);
// The script class of a managed object.
void* GetPlayableScriptClass(ScriptingObjectPtr instance);
// The engine assembly's "Playable" class (the type of playables without a
// managed instance), or null.
void* GetPlayableBaseScriptClass();
// Calls the callback on the playable's managed instance when its class has
// it; `frame` may be null for the callbacks without one.
void CallPlayableScript(Playable& playable, PlayableScriptCallback callback, const FrameData* frame, int32_t state,
                        ScriptingObjectPtr playerData);
