// The internal calls of OrvexEngine.Resources (its core group): loads by
// path over the resource manager's table (ResourceManager.h), one, all under
// a folder or asynchronously; the widest object search; built-in resources;
// unloading one asset or every unused one. An entry of a game object asked
// for a component type answers the game object's first such component.
// Main thread.

#include <cstdint>

#include "Bindings/AsyncOperationBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"

namespace
{
using Bindings::StringArgument;
using ObjectBindingSupport::NativeObjectOf;

// The wrapper of an entry's object when it is of the requested class, else
// of its game object's first component of the requested type; null when
// neither. The object's dependencies are loaded first.
MonoObject* MatchOfEntry(const ResourceManager& manager, const ResourceManager::Entry& entry, MonoClass* requested,
                         MonoObject* systemType)
{
    Object* object = entry.second;
    if (object == nullptr)
        return nullptr;
    manager.PreloadDependencies(object->GetInstanceID());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    if (wrapper == nullptr)
        return nullptr;
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(wrapper);
    if (klass == requested || Scripting::IsSubclassOf(klass, requested))
        return wrapper;
    if (object->IsDerivedFrom(GameObject::GetTypeStatic()))
        return Scripting::GetComponentFastPath(static_cast<GameObject&>(*object), systemType);
    return nullptr;
}

// Procedural materials loaded by the call render on the procedural worker:
// the call returns once their queued work is done.
void WaitForProceduralWork()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForQueue();
}

MonoObject* Load(MonoString* path, MonoObject* systemType)
{
    if (Scripting::RaiseIfNull(systemType))
        return nullptr;
    MonoClass* requested = Scripting::ClassFromSystemType(systemType);
    const StringArgument text(path);
    const ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return nullptr;
    MonoObject* found = nullptr;
    const ResourceManager::range entries = manager->FindPath(text.Get());
    for (ResourceManager::iterator entry = entries.first; entry != entries.second && found == nullptr; ++entry)
        found = MatchOfEntry(*manager, *entry, requested, systemType);
    WaitForProceduralWork();
    return found;
}

MonoArray* LoadAll(MonoString* path, MonoObject* systemType)
{
    if (path == nullptr)
    {
        Scripting::RaiseArgumentException("Input path is null.");
        return nullptr;
    }
    if (Scripting::RaiseIfNull(systemType))
        return nullptr;
    MonoClass* requested = Scripting::ClassFromSystemType(systemType);
    const StringArgument text(path);
    // The hits are kept as instance ids: native memory is not scanned by the
    // collector, so no wrapper is held here.
    dynamic_array<int32_t> hits(kMemTempAlloc);
    if (const ResourceManager* manager = GetResourceManager())
    {
        const ResourceManager::range entries = manager->GetAll();
        for (ResourceManager::iterator entry = entries.first; entry != entries.second; ++entry)
        {
            if (!PathBeginsWithCaseInsensitive(entry->first, text.Get()))
                continue;
            if (MonoObject* match = MatchOfEntry(*manager, *entry, requested, systemType))
                hits.push_back(Scripting::GetInstanceIDFromWrapper(match));
        }
    }
    WaitForProceduralWork();
    MonoArray* array = Scripting::NewArray(GetCoreScriptingClasses().object, hits.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < hits.size(); ++i)
        Scripting::SetArrayElementObject(array, i,
                                         Scripting::ScriptingWrapperFor(PPtr<Object>::FromInstanceID(hits[i])));
    return array;
}

MonoObject* LoadAsync(MonoString* path, MonoObject* systemType)
{
    const StringArgument text(path);
    const ResourceManager* manager = GetResourceManager();
    LoadObjectsOperation* operation =
        manager != nullptr ? manager->LoadAsync(text.Get()) : CreateLoadObjectsOperation(text.c_str(), nullptr, 0);
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    MonoObject* request = Bindings::NewManagedOperation(classes.resourceRequest, operation);
    if (request == nullptr)
        return nullptr;
    if (classes.resourceRequestPath != nullptr)
        g_MonoFunctions.mono_field_set_value(request, classes.resourceRequestPath, path);
    if (classes.resourceRequestType != nullptr)
        g_MonoFunctions.mono_field_set_value(request, classes.resourceRequestType, systemType);
    return request;
}

MonoArray* FindObjectsOfTypeAll(MonoObject* systemType)
{
    return Scripting::FindAllObjectsOfType(systemType, 2);
}

MonoObject* GetBuiltinResource(MonoObject* systemType, MonoString* path)
{
    if (Scripting::RaiseIfNull(systemType))
        return nullptr;
    const StringArgument text(path);
    return static_cast<MonoObject*>(GetBuiltinResourceForScript(systemType, text.Get()));
}

void UnloadAsset(MonoObject* asset)
{
    Scripting::UnloadAssetFromScript(NativeObjectOf<Object>(asset));
}

MonoObject* UnloadUnusedAssets()
{
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    AsyncOperation* operation =
        hooks.createUnloadUnusedAssetsOperation != nullptr ? hooks.createUnloadUnusedAssetsOperation() : nullptr;
    if (operation != nullptr && hooks.queueOperation != nullptr)
        hooks.queueOperation(operation);
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

const char* const kResourcesCallNames[] = {
    "OrvexEngine.Resources::Load",
    "OrvexEngine.Resources::LoadAll",
    "OrvexEngine.Resources::LoadAsync",
    "OrvexEngine.Resources::FindObjectsOfTypeAll",
    "OrvexEngine.Resources::GetBuiltinResource",
    "OrvexEngine.Resources::UnloadAsset",
    "OrvexEngine.Resources::UnloadUnusedAssets",
    nullptr,
};
const void* const kResourcesCallFunctions[] = {
    reinterpret_cast<const void*>(&Load),
    reinterpret_cast<const void*>(&LoadAll),
    reinterpret_cast<const void*>(&LoadAsync),
    reinterpret_cast<const void*>(&FindObjectsOfTypeAll),
    reinterpret_cast<const void*>(&GetBuiltinResource),
    reinterpret_cast<const void*>(&UnloadAsset),
    reinterpret_cast<const void*>(&UnloadUnusedAssets),
    nullptr,
};
static_assert(sizeof(kResourcesCallNames) == sizeof(kResourcesCallFunctions), "one function per name");

void RegisterResourcesBindings()
{
    RegisterInternalCallTable(InternalCallTable{kResourcesCallNames, kResourcesCallFunctions});
}

const CoreInternalCallRegistration s_Resources(kCallsResources, RegisterResourcesBindings);
} // namespace
