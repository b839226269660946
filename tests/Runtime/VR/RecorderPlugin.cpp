// VRRecorder: a VR runtime as an outside native plug-in, built by the tests
// and loaded by the player from a game's Plugins folder. It includes only the
// plug-in interface's records and the load entry's types, and links nothing
// of the engine. Its load entry finds the definition interface in the
// registry it is handed and registers "recorder" (always present); the
// runtime's `initialize` sets a refresh rate, the fence mode from
// ORVEX_VR_RECORDER_FENCE_MODE and the two event callbacks, which print
// "vr main <code> <data>" and "vr render <code> <data> <same thread as
// main>" to standard output.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Plugins/NativePluginLoader.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/VR/VRDeviceRecords.h"

namespace
{
pthread_t s_MainThread;

void OnMainThreadEvent(int32_t event, int32_t data)
{
    std::printf("vr main %d %d\n", event, data);
    std::fflush(stdout);
}

int32_t OnRenderThreadEvent(int32_t event, int32_t data)
{
    std::printf("vr render %d %d %d\n", event, data, pthread_equal(pthread_self(), s_MainThread) ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

bool Initialize(VRDeviceCallbacks* record)
{
    s_MainThread = pthread_self();
    std::strcpy(record->model, "VRRecorder");
    record->refreshRate = 90.0f;
    const char* mode = std::getenv("ORVEX_VR_RECORDER_FENCE_MODE");
    record->fenceMode = mode != nullptr ? std::atoi(mode) : 0;
    record->onMainThreadEvent = &OnMainThreadEvent;
    record->onRenderThreadEvent = &OnRenderThreadEvent;
    return true;
}

bool IsPresent()
{
    return true;
}
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) void OrvexPluginLoad(PluginInterfaceRegistry* registry)
    {
        auto* definitions = static_cast<VRDefinitionInterface*>(
            registry->GetInterfaceSplit(kVRDefinitionInterfaceGUIDHigh, kVRDefinitionInterfaceGUIDLow));
        if (definitions == nullptr)
            return;
        VRDeviceDefinition definition;
        std::memset(&definition, 0, sizeof(definition));
        std::strcpy(definition.name, "recorder");
        std::strcpy(definition.displayName, "VR Recorder");
        definition.initialize = &Initialize;
        definition.isPresent = &IsPresent;
        definitions->RegisterVRDeviceDefinition(definition);
    }
}
