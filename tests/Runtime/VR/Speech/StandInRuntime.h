#pragma once

// The suites' access to the stand-in runtime: binds the layer to the
// build's system-module folder (or to none) and finds the stand-in's control
// surface in the loaded module.

#include "Kits/WinRT/WinRTStandIn.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/VR/Speech/WinRTAccess.h"

struct StandInControls
{
    WinRTStandInCountFunction liveStrings = nullptr;
    WinRTStandInCountFunction createdStrings = nullptr;
    WinRTStandInCountFunction deletedStrings = nullptr;
    WinRTStandInCountFunction liveObjects = nullptr;
    WinRTStandInCountFunction roInitializeCalls = nullptr;
    WinRTStandInApartmentFunction lastApartment = nullptr;
    WinRTStandInActivationsFunction activations = nullptr;
    WinRTStandInInjectFunction inject = nullptr;
    WinRTStandInModeFunction setRecognizerMode = nullptr;
    WinRTStandInResetFunction reset = nullptr;
    WinRTStandInThreadIdFunction kitThreadId = nullptr;
    WinRTStandInRunFunction runOnKitThread = nullptr;
    WinRTStandInHoldFunction holdKitThread = nullptr;
    WinRTStandInDrainFunction drainKitThread = nullptr;
    WinRTStandInSpeakFunction speak = nullptr;
    WinRTStandInEndSessionFunction endSession = nullptr;
    WinRTStandInDictateFunction dictate = nullptr;
    WinRTStandInScenarioFunction lastTopicScenario = nullptr;
    WinRTStandInSessionStateFunction sessionState = nullptr;
    WinRTStandInSpeechLogFunction speechLog = nullptr;
    WinRTStandInLimitFunction limitGetMany = nullptr;
};

// The stand-in's module, loaded from the build's folder (its controls are
// looked up without binding the layer); null when the build has none.
void* LoadStandInModule(const char* moduleName = "api-ms-win-core-winrt-l1-1-0.dll");
StandInControls FindStandInControls(void* module);

// Forgets the layer's table and binds it again with the system-module folder
// set to `folder` (null: none), after resetting the stand-in's controls.
// Gives the controls (empty without the stand-in).
StandInControls BindLayer(const char* folder);

// The build's system-module folder.
const char* StandInFolder();
