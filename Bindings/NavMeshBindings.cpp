// The internal calls of the navigation module (classes of OrvexEngine.AI):
// the build settings' validation report, the navigation data asset (made by
// a script for an agent type; its source bounds, position and rotation) and
// the project settings' calls of NavMesh (area costs and names, agent
// types). Build settings records travel as their 52-byte image. Without
// project settings the calls answer what an empty project would: cost 0,
// area -1, no agent types. Also the module's one registration. Main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

using orvex::NavMeshBuildSettings;

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

NavMeshBuildSettings ReadSettings(const void* managed)
{
    return NavMeshBuildSettings::FromCanonicalBytes(static_cast<const uint8_t*>(managed));
}

void WriteSettings(const NavMeshBuildSettings& settings, void* managed)
{
    settings.WriteCanonicalBytes(static_cast<uint8_t*>(managed));
}

// The record, or the defaults with agent type -1 when there is none.
void WriteSettingsOrNone(const NavMeshBuildSettings* settings, void* managed)
{
    NavMeshBuildSettings none;
    none.agentTypeID = -1;
    WriteSettings(settings != nullptr ? *settings : none, managed);
}

// NavMeshBuildSettings.
MonoArray* BuildSettings_ValidationReport(const void* settings, const AABB* bounds)
{
    dynamic_array<CoreString> report(kMemTempAlloc);
    NavMeshBuildSettings effective;
    NavMeshBuildSettings::ValidationReport(effective, &report, ReadSettings(settings),
                                           Bindings::ReadStruct(bounds));
    return Bindings::NewStringArray(report);
}

// NavMeshData.
void NavMeshData_Internal_Create(MonoObject* self, int32_t agentTypeID)
{
    NavMeshData* data = static_cast<NavMeshData*>(
        Object::Produce(&NavMeshData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (data == nullptr)
        return;
    data->SetAgentTypeID(agentTypeID);
    Scripting::ConnectScriptingWrapperToObject(self, data);
}

void NavMeshData_get_sourceBounds(MonoObject* self, AABB* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        Bindings::WriteStruct(data->GetSourceBounds(), value);
}
void NavMeshData_get_position(MonoObject* self, Vector3f* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        Bindings::WriteStruct(data->GetPosition(), value);
}
void NavMeshData_set_position(MonoObject* self, const Vector3f* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        data->SetPosition(Bindings::ReadStruct(value));
}
void NavMeshData_get_rotation(MonoObject* self, Quaternionf* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        Bindings::WriteStruct(data->GetRotation(), value);
}
void NavMeshData_set_rotation(MonoObject* self, const Quaternionf* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        data->SetRotation(Bindings::ReadStruct(value));
}

// NavMesh: the project settings. A negative script index is a large
// unsigned one.
void NavMesh_SetAreaCost(int32_t index, float cost)
{
    if (NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        settings->SetAreaCost(uint32_t(index), cost);
}
float NavMesh_GetAreaCost(int32_t index)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    return settings != nullptr ? settings->GetAreaCost(uint32_t(index)) : 0.0f;
}
int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    Bindings::StringArgument text(name);
    return settings != nullptr ? settings->GetAreaFromName(text.Get()) : -1;
}
int32_t NavMesh_GetSettingsCount()
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    return settings != nullptr ? settings->GetSettingsCount() : 0;
}
void NavMesh_GetSettingsByIndex(int32_t index, void* value)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    WriteSettingsOrNone(settings != nullptr ? settings->GetSettingsByIndex(index) : nullptr, value);
}
void NavMesh_GetSettingsByID(int32_t agentTypeID, void* value)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    WriteSettingsOrNone(settings != nullptr ? settings->GetSettingsByID(agentTypeID) : nullptr, value);
}
MonoString* NavMesh_GetSettingsNameFromID(int32_t agentTypeID)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    const CoreString* name = settings != nullptr ? settings->GetSettingsNameFromID(agentTypeID) : nullptr;
    return Bindings::NewString(name != nullptr ? *name : CoreString());
}
void NavMesh_CreateSettings(void* value)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    WriteSettingsOrNone(settings != nullptr ? &settings->CreateSettings() : nullptr, value);
}
void NavMesh_RemoveSettings(int32_t agentTypeID)
{
    if (NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        settings->RemoveSettings(agentTypeID);
}

void RegisterNavMeshInternalCalls()
{
    const BindingEntry buildSettings[] = {
        {"INTERNAL_CALL_InternalValidationReport", BindingFunction(&BuildSettings_ValidationReport)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshBuildSettings", buildSettings);
    const BindingEntry data[] = {
        {"Internal_Create", BindingFunction(&NavMeshData_Internal_Create)},
        {"INTERNAL_get_sourceBounds", BindingFunction(&NavMeshData_get_sourceBounds)},
        {"INTERNAL_get_position", BindingFunction(&NavMeshData_get_position)},
        {"INTERNAL_set_position", BindingFunction(&NavMeshData_set_position)},
        {"INTERNAL_get_rotation", BindingFunction(&NavMeshData_get_rotation)},
        {"INTERNAL_set_rotation", BindingFunction(&NavMeshData_set_rotation)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshData", data);
    const BindingEntry navMesh[] = {
        {"SetAreaCost", BindingFunction(&NavMesh_SetAreaCost)},
        {"GetAreaCost", BindingFunction(&NavMesh_GetAreaCost)},
        {"GetAreaFromName", BindingFunction(&NavMesh_GetAreaFromName)},
        {"GetNavMeshLayerFromName", BindingFunction(&NavMesh_GetAreaFromName)},
        {"GetSettingsCount", BindingFunction(&NavMesh_GetSettingsCount)},
        {"INTERNAL_CALL_GetSettingsByIndex", BindingFunction(&NavMesh_GetSettingsByIndex)},
        {"INTERNAL_CALL_GetSettingsByID", BindingFunction(&NavMesh_GetSettingsByID)},
        {"GetSettingsNameFromID", BindingFunction(&NavMesh_GetSettingsNameFromID)},
        {"INTERNAL_CALL_CreateSettings", BindingFunction(&NavMesh_CreateSettings)},
        {"RemoveSettings", BindingFunction(&NavMesh_RemoveSettings)},
    };
    RegisterBindings("OrvexEngine.AI.NavMesh", navMesh);
}

ModuleEntryPoints NavigationEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterNavMeshInternalCalls;
    return entries;
}

const ModuleRegistration s_NavigationModule(kModuleNavigation, NavigationEntryPoints());
} // namespace
