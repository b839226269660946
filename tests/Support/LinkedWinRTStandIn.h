#pragma once

// For programs that link the stand-in Windows Runtime's source instead of
// loading its module (fuzz targets, benchmarks): its exports, the speech
// layer's function table bound to them, the plug-in event queue the speech
// events go through, and calls run while the stand-in's kit thread goes.

#include "Kits/WinRT/WinRTStandIn.h"
#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

namespace standin
{
extern "C" HRESULT RoGetActivationFactory(HSTRING className, const IID& iid, void** factory);
extern "C" HRESULT RoActivateInstance(HSTRING className, IInspectable** instance);
extern "C" HRESULT WindowsCreateStringReference(const char16_t* text, uint32_t length, HSTRING_HEADER* header,
                                                HSTRING* string);
extern "C" HRESULT WindowsDeleteString(HSTRING string);
extern "C" HRESULT WindowsDuplicateString(HSTRING string, HSTRING* copy);
extern "C" const char16_t* WindowsGetStringRawBuffer(HSTRING string, uint32_t* length);
} // namespace standin

// The activation and string functions of the linked stand-in (no
// RoInitialize: nothing initializes the apartment).
inline void BindLinkedWinRTStandIn()
{
    WinRTFunctions table = {};
    table.roGetActivationFactory = &standin::RoGetActivationFactory;
    table.roActivateInstance = &standin::RoActivateInstance;
    table.windowsCreateStringReference = &standin::WindowsCreateStringReference;
    table.windowsDeleteString = &standin::WindowsDeleteString;
    table.windowsDuplicateString = &standin::WindowsDuplicateString;
    table.windowsGetStringRawBuffer = &standin::WindowsGetStringRawBuffer;
    SetWinRTFunctionsForTests(table);
}

// The engine's plug-in event queue, made under the "Speech" label when
// there is none.
inline PluginEventQueue* SpeechEventQueue()
{
    if (GetPluginEventQueue() == nullptr)
        CreatePluginEventQueue(kMemSpeech);
    return GetPluginEventQueue();
}

// Runs the call with the kit thread going, after what it holds has run,
// and holds it again once the call and what it queued have run (calls that
// may wait for a completion, such as a step queue's close).
template<class Call>
void RunWithKitThreadGoing(Call call)
{
    winrtStandIn_HoldKitThread(0);
    winrtStandIn_DrainKitThread();
    call();
    winrtStandIn_DrainKitThread();
    winrtStandIn_HoldKitThread(1);
}
