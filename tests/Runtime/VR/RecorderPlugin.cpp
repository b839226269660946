// VRRecorder: a VR runtime as an outside native plug-in, built by the tests
// and loaded by the player from a game's Plugins folder. It includes only the
// plug-in interface's records and the load entry's types, and links nothing
// of the engine. Its load entry finds the definition interface in the
// registry it is handed and registers "recorder" (always present); the
// runtime's `initialize` sets a refresh rate, the fence mode from
// ORVEX_VR_RECORDER_FENCE_MODE and the two event callbacks, which print
// "vr main <code> <data>" and "vr render <code> <data> <same thread as
// main>" to standard output. With ORVEX_VR_RECORDER_NODES set it also
// reports tracked nodes (the eyes 0.064 apart at (0, 1.5, 0) and a left hand
// at (0.25, 1, 0.5)) and one controller, "Recorder Controller", with axis 0
// at 0.75 and button 0 down.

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

bool GetNode(int32_t index, VRNodeRecord* node)
{
    const struct
    {
        const char* name;
        float x, y, z;
    } nodes[] = {{"HMD1_LeftEye", -0.032f, 1.5f, 0.0f},
                 {"HMD1_RightEye", 0.032f, 1.5f, 0.0f},
                 {"HMD1_LeftHand", 0.25f, 1.0f, 0.5f}};
    if (index < 0 || index >= 3)
        return false;
    std::memset(node, 0, sizeof(*node));
    std::strcpy(node->name, nodes[index].name);
    node->position[0] = nodes[index].x;
    node->position[1] = nodes[index].y;
    node->position[2] = nodes[index].z;
    node->rotation[3] = 1.0f;
    return true;
}

void GetControllerStates(VRControllerRecord* records)
{
    std::strcpy(records[0].name, "Recorder Controller");
    records[0].axes[0] = 0.75f;
    records[0].buttons[0] = 1;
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
    if (std::getenv("ORVEX_VR_RECORDER_NODES") != nullptr)
    {
        record->hasTrackedNodes = 1;
        record->getNode = &GetNode;
        record->getControllerStates = &GetControllerStates;
    }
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
