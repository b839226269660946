#include "tests/Runtime/VR/Speech/StandInRuntime.h"

namespace
{
// The slot's own type decides the cast, so each export takes the signature declared for its field
// in StandInControls.
template<class Function>
void Find(void* module, const char* name, Function* slot)
{
    *slot = reinterpret_cast<Function>(win32::GetProcAddress(module, name, nullptr));
}
} // namespace

const char* StandInFolder()
{
    return ORVEX_SYSTEM_MODULE_DIR;
}

void* LoadStandInModule(const char* moduleName)
{
    win32::SetSystemModuleFolder(StandInFolder());
    return win32::LoadLibrary(moduleName, nullptr);
}

StandInControls FindStandInControls(void* module)
{
    StandInControls controls;
    // Without a module the fields keep their null defaults, which callers test before use.
    if (module == nullptr)
        return controls;
    Find(module, "winrtStandIn_LiveStrings", &controls.liveStrings);
    Find(module, "winrtStandIn_CreatedStrings", &controls.createdStrings);
    Find(module, "winrtStandIn_DeletedStrings", &controls.deletedStrings);
    Find(module, "winrtStandIn_LiveObjects", &controls.liveObjects);
    Find(module, "winrtStandIn_RoInitializeCalls", &controls.roInitializeCalls);
    Find(module, "winrtStandIn_LastApartment", &controls.lastApartment);
    Find(module, "winrtStandIn_Activations", &controls.activations);
    Find(module, "winrtStandIn_InjectResult", &controls.inject);
    Find(module, "winrtStandIn_SetRecognizerMode", &controls.setRecognizerMode);
    Find(module, "winrtStandIn_Reset", &controls.reset);
    Find(module, "winrtStandIn_KitThreadId", &controls.kitThreadId);
    Find(module, "winrtStandIn_RunOnKitThread", &controls.runOnKitThread);
    Find(module, "winrtStandIn_HoldKitThread", &controls.holdKitThread);
    Find(module, "winrtStandIn_DrainKitThread", &controls.drainKitThread);
    Find(module, "winrtStandIn_Speak", &controls.speak);
    Find(module, "winrtStandIn_EndSession", &controls.endSession);
    Find(module, "winrtStandIn_Dictate", &controls.dictate);
    Find(module, "winrtStandIn_LastTopicScenario", &controls.lastTopicScenario);
    Find(module, "winrtStandIn_SessionState", &controls.sessionState);
    Find(module, "winrtStandIn_SpeechLog", &controls.speechLog);
    Find(module, "winrtStandIn_LimitGetMany", &controls.limitGetMany);
    return controls;
}

StandInControls BindLayer(const char* folder)
{
    // The controls come from the build's folder even when the layer is to find nothing, so a test
    // can still read the counters.
    StandInControls controls = FindStandInControls(LoadStandInModule());
    // Resetting before the load lets the counters show the RoInitialize call made by this binding.
    if (controls.reset != nullptr)
        controls.reset();
    ForgetWinRTFunctionsForTests();
    win32::SetSystemModuleFolder(folder != nullptr ? folder : "");
    LoadWinRTFunctions();
    win32::SetSystemModuleFolder(nullptr);
    return controls;
}
