// The terrain physics module's registration (kModuleTerrainPhysics) and the
// internal calls of OrvexEngine.TerrainCollider. The class registers from
// its own file (Runtime/Terrain/Physics/TerrainCollider.h). The initialise
// entry makes the module's interface object, which the "terrainphysics"
// wiring entry puts in its slot; the clean-up entry frees it. A null or
// destroyed collider raises NullReferenceException without a message.
//
// Threading: main thread.

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Terrain/Physics/TerrainCollider.h"
#include "Runtime/Terrain/Physics/TerrainPhysicsWiring.h"
#include "Runtime/Terrain/TerrainData.h"

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
MonoObject* TerrainCollider_get_terrainData(MonoObject* self)
{
    const TerrainCollider* collider = NativeObjectOrRaise<TerrainCollider>(self);
    return collider != nullptr ? Scripting::ScriptingWrapperFor(collider->GetTerrainData()) : nullptr;
}

void TerrainCollider_set_terrainData(MonoObject* self, MonoObject* data)
{
    TerrainCollider* collider = NativeObjectOrRaise<TerrainCollider>(self);
    if (collider == nullptr)
        return;
    PPtr<TerrainData> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFromWrapper(data));
    collider->SetTerrainData(reference);
}

void RegisterTerrainColliderInternalCalls()
{
    const BindingEntry entries[] = {
        {"get_terrainData", BindingFunction(&TerrainCollider_get_terrainData)},
        {"set_terrainData", BindingFunction(&TerrainCollider_set_terrainData)},
    };
    RegisterBindings("OrvexEngine.TerrainCollider", entries);
}

ModuleEntryPoints TerrainPhysicsEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTerrainColliderInternalCalls;
    entries.initialize = &CreateTerrainPhysicsModule;
    entries.cleanup = &DestroyTerrainPhysicsModule;
    return entries;
}

const ModuleRegistration s_TerrainPhysicsModule(kModuleTerrainPhysics, TerrainPhysicsEntryPoints());
} // namespace
