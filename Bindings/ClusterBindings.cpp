// The cluster modules' registrations (kModuleClusterInput,
// kModuleClusterRenderer), whose initialise and clean-up entries are the
// modules' start-up and shutdown (Runtime/Networking/Cluster/
// ClusterModules.h), and the internal calls of ClusterInput and
// ClusterNetwork. The ClusterInput calls do nothing, and the getters answer
// their defaults (0, false, zero, identity), when the cluster input manager
// or the cluster rendering module is absent. ClusterNetwork answers without
// the module: not the master, disconnected, node index -1.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Networking/Cluster/ClusterInput.h"
#include "Runtime/Networking/Cluster/ClusterModules.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

namespace
{
using Bindings::StringArgument;

ClusterInputManager* Inputs()
{
    ClusterInputManager* manager = GetClusterInputManager();
    return manager != nullptr && GetClusterRendererModuleInterface() != nullptr ? manager : nullptr;
}

float ClusterInput_GetAxis(MonoString* name)
{
    ClusterInputManager* manager = Inputs();
    return manager != nullptr ? manager->GetAxis(StringArgument(name).c_str()) : 0.0f;
}

bool ClusterInput_GetButton(MonoString* name)
{
    ClusterInputManager* manager = Inputs();
    return manager != nullptr && manager->GetButton(StringArgument(name).c_str());
}

void ClusterInput_GetTrackerPosition(MonoString* name, Vector3f* result)
{
    ClusterInputManager* manager = Inputs();
    *result = manager != nullptr ? manager->GetTrackerPosition(StringArgument(name).c_str()) : Vector3f();
}

void ClusterInput_GetTrackerRotation(MonoString* name, Quaternionf* result)
{
    ClusterInputManager* manager = Inputs();
    *result = manager != nullptr ? manager->GetTrackerRotation(StringArgument(name).c_str()) : Quaternionf();
}

void ClusterInput_SetAxis(MonoString* name, float value)
{
    if (ClusterInputManager* manager = Inputs())
        manager->SetAxis(StringArgument(name).c_str(), value);
}

void ClusterInput_SetButton(MonoString* name, bool value)
{
    if (ClusterInputManager* manager = Inputs())
        manager->SetButton(StringArgument(name).c_str(), value);
}

void ClusterInput_SetTrackerPosition(MonoString* name, const Vector3f* value)
{
    if (ClusterInputManager* manager = Inputs())
        manager->SetTrackerPosition(StringArgument(name).c_str(), *value);
}

void ClusterInput_SetTrackerRotation(MonoString* name, const Quaternionf* value)
{
    if (ClusterInputManager* manager = Inputs())
        manager->SetTrackerRotation(StringArgument(name).c_str(), *value);
}

bool ClusterInput_AddInput(MonoString* name, MonoString* deviceName, MonoString* serverUrl,
                           int32_t index, int32_t type)
{
    ClusterInputManager* manager = Inputs();
    return manager != nullptr &&
           manager->AddInput(StringArgument(name).c_str(), StringArgument(deviceName).c_str(),
                             StringArgument(serverUrl).c_str(), index, type);
}

bool ClusterInput_EditInput(MonoString* name, MonoString* deviceName, MonoString* serverUrl,
                            int32_t index, int32_t type)
{
    ClusterInputManager* manager = Inputs();
    return manager != nullptr &&
           manager->EditInput(StringArgument(name).c_str(), StringArgument(deviceName).c_str(),
                              StringArgument(serverUrl).c_str(), index, type);
}

bool ClusterInput_CheckConnectionToServer(MonoString* name)
{
    ClusterInputManager* manager = Inputs();
    return manager != nullptr && manager->CheckConnectionToServer(StringArgument(name).c_str());
}

bool ClusterNetwork_get_isMasterOfCluster()
{
    ClusterRendererModuleInterface* module = GetClusterRendererModuleInterface();
    return module != nullptr && module->IsMaster();
}

bool ClusterNetwork_get_isDisconnected()
{
    ClusterRendererModuleInterface* module = GetClusterRendererModuleInterface();
    return module == nullptr || module->IsDisconnected();
}

int32_t ClusterNetwork_get_nodeIndex()
{
    ClusterRendererModuleInterface* module = GetClusterRendererModuleInterface();
    return module != nullptr ? module->GetNodeIndex() : -1;
}

void ClusterNetwork_set_nodeIndex(int32_t index)
{
    if (ClusterRendererModuleInterface* module = GetClusterRendererModuleInterface())
        module->SetNodeIndex(index);
}

struct ClusterCall
{
    const char* name;
    const void* function;
};

const ClusterCall kClusterInputCalls[] = {
    {"OrvexEngine.ClusterInput::GetAxis", reinterpret_cast<const void*>(&ClusterInput_GetAxis)},
    {"OrvexEngine.ClusterInput::GetButton", reinterpret_cast<const void*>(&ClusterInput_GetButton)},
    {"OrvexEngine.ClusterInput::INTERNAL_CALL_GetTrackerPosition",
     reinterpret_cast<const void*>(&ClusterInput_GetTrackerPosition)},
    {"OrvexEngine.ClusterInput::INTERNAL_CALL_GetTrackerRotation",
     reinterpret_cast<const void*>(&ClusterInput_GetTrackerRotation)},
    {"OrvexEngine.ClusterInput::SetAxis", reinterpret_cast<const void*>(&ClusterInput_SetAxis)},
    {"OrvexEngine.ClusterInput::SetButton", reinterpret_cast<const void*>(&ClusterInput_SetButton)},
    {"OrvexEngine.ClusterInput::INTERNAL_CALL_SetTrackerPosition",
     reinterpret_cast<const void*>(&ClusterInput_SetTrackerPosition)},
    {"OrvexEngine.ClusterInput::INTERNAL_CALL_SetTrackerRotation",
     reinterpret_cast<const void*>(&ClusterInput_SetTrackerRotation)},
    {"OrvexEngine.ClusterInput::AddInput", reinterpret_cast<const void*>(&ClusterInput_AddInput)},
    {"OrvexEngine.ClusterInput::EditInput", reinterpret_cast<const void*>(&ClusterInput_EditInput)},
    {"OrvexEngine.ClusterInput::CheckConnectionToServer",
     reinterpret_cast<const void*>(&ClusterInput_CheckConnectionToServer)},
};

const ClusterCall kClusterNetworkCalls[] = {
    {"OrvexEngine.ClusterNetwork::get_isMasterOfCluster",
     reinterpret_cast<const void*>(&ClusterNetwork_get_isMasterOfCluster)},
    {"OrvexEngine.ClusterNetwork::get_isDisconnected",
     reinterpret_cast<const void*>(&ClusterNetwork_get_isDisconnected)},
    {"OrvexEngine.ClusterNetwork::get_nodeIndex", reinterpret_cast<const void*>(&ClusterNetwork_get_nodeIndex)},
    {"OrvexEngine.ClusterNetwork::set_nodeIndex", reinterpret_cast<const void*>(&ClusterNetwork_set_nodeIndex)},
};

void RegisterClusterInputInternalCalls()
{
    for (const ClusterCall& call : kClusterInputCalls)
        Scripting::RegisterInternalCall(call.name, call.function);
}

void RegisterClusterNetworkInternalCalls()
{
    for (const ClusterCall& call : kClusterNetworkCalls)
        Scripting::RegisterInternalCall(call.name, call.function);
}

ModuleEntryPoints ClusterInputEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterClusterInputInternalCalls;
    entries.initialize = &StartClusterInputModule;
    entries.cleanup = &ShutdownClusterInputModule;
    return entries;
}

ModuleEntryPoints ClusterRendererEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterClusterNetworkInternalCalls;
    entries.initialize = &StartClusterRendererModule;
    entries.cleanup = &ShutdownClusterRendererModule;
    return entries;
}

const ModuleRegistration s_ClusterInputModule(kModuleClusterInput, ClusterInputEntryPoints());
const ModuleRegistration s_ClusterRendererModule(kModuleClusterRenderer, ClusterRendererEntryPoints());
} // namespace
