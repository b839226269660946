#pragma once

// AnimationEvent: one event of an animation clip, a function to call by name
// at a time of the clip with one of its parameters (text, object, float,
// int) and the send-message options of the call. Stored as
// "AnimationEvent": "time", "functionName", "data",
// "objectReferenceParameter", "floatParameter", "intParameter",
// "messageOptions". The state and clip information that sends an event is
// filled while it is dispatched and never stored.
//
// Threading: plain data of its clip (main thread).

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/PPtr.h"

struct AnimationEvent
{
    float time = 0.0f;
    CoreString functionName;
    CoreString data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Filled while the event is dispatched.
    void* stateSender = nullptr;
    void* animatorStateInfo = nullptr;
    void* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};
