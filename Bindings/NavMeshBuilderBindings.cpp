// The internal calls of the run-time navmesh builder: collecting build
// sources from the scene, the synchronous and background updates of a
// NavMeshData from a source array (the background one answers an
// AsyncOperation), cancelling, and the object look-ups of the source and
// markup records. Sources and markups travel as their 92- and 16-byte
// records, settings as their 52-byte image; a null source array raises
// NullReferenceException "(null)". Without a navigation manager a
// background update answers null; the synchronous one still fills the data.
// Main thread.

#include "Bindings/NavMeshBuilderBindings.h"

#include <cstdint>

#include "Bindings/AsyncOperationBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/AI/AIScriptingClasses.h"
#include "Runtime/AI/Builder/NavMeshBuildMarkups.h"
#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

using orvex::NavMeshBuildMarkup;
using orvex::NavMeshBuildSettings;
using orvex::NavMeshBuildSource;

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Converts script arguments into native arrays and structs, forwards them to the run-time navmesh
// builder and wraps what comes back for scripts. The two updates share one path: DataArgument
// resolves the target, the source array is copied to temporary memory, and the settings image is
// decoded just before the call. The synchronous update calls RuntimeNavMeshBuilder directly, while
// the background update and the cancel go through the builder queue owned by the navigation
// manager. The record look-ups resolve instance identifiers through WrapperIfDerived. The function
// at the end binds everything to its script names.
MonoArray* Builder_CollectSourcesInternal(int32_t includedLayerMask, const AABB* includedWorldBounds, MonoObject* root,
                                          bool useBounds, int32_t geometry, int32_t defaultArea, MonoArray* markups)
{
    dynamic_array<NavMeshBuildMarkup> markupList(kMemTempAlloc);
    // A null markup array is allowed here and leaves the list empty, unlike a null source array in
    // the updates, which raises.
    if (markups != nullptr)
        Bindings::CopyArrayArgument(markups, markupList);
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    orvex::RuntimeNavMeshBuilder::CollectSources(includedLayerMask, Bindings::ReadStruct(includedWorldBounds),
                                                 root != nullptr ? GetRef<Transform>(root) : nullptr, useBounds,
                                                 geometry, defaultArea, markupList.data(), int32_t(markupList.size()),
                                                 sources);
    MonoClass* sourceClass = GetAIScriptingClasses().navMeshBuildSource;
    // Without the managed record class no array can be built, so the script gets null even though
    // the collection has already run.
    if (sourceClass == nullptr)
        return nullptr;
    return Bindings::NewValueArray(sourceClass, sources.data(), sources.size());
}

// The data of a script argument, raising for null.
NavMeshData* DataArgument(MonoObject* data)
{
    // A null script object and one that GetRef resolves to null both end in the same check.
    // Callers test the result again and return, so they do not go on with a null pointer after the
    // raise.
    NavMeshData* native = data != nullptr ? GetRef<NavMeshData>(data) : nullptr;
    if (native == nullptr)
        Scripting::RaiseArgumentNullException("data");
    return native;
}

// Data is checked before sources, so when both are null the exception names the data. The
// temporary source list is released on return, after the builder has finished with it.
bool Builder_UpdateNavMeshDataListInternal(MonoObject* data, const void* settings, MonoArray* sources,
                                           const AABB* localBounds)
{
    NavMeshData* native = DataArgument(data);
    if (native == nullptr)
        return false;
    if (Scripting::RaiseIfNull(sources))
        return false;
    dynamic_array<NavMeshBuildSource> list(kMemTempAlloc);
    Bindings::CopyArrayArgument(sources, list);
    return orvex::RuntimeNavMeshBuilder::UpdateNavMeshData(
        *native, NavMeshBuildSettings::FromCanonicalBytes(static_cast<const uint8_t*>(settings)), list.data(),
        int32_t(list.size()), Bindings::ReadStruct(localBounds), nullptr);
}

// The checks run left to right: null data raises even without a manager, but null sources raise
// only once data and manager both exist. The source list is a local that is gone when this
// function returns, so the queued operation must not rely on its memory afterwards.
MonoObject* Builder_UpdateNavMeshDataAsyncListInternal(MonoObject* data, const void* settings, MonoArray* sources,
                                                       const AABB* localBounds)
{
    NavMeshData* native = DataArgument(data);
    NavMeshManager* manager = GetNavMeshManager();
    if (native == nullptr || manager == nullptr || Scripting::RaiseIfNull(sources))
        return nullptr;
    dynamic_array<NavMeshBuildSource> list(kMemTempAlloc);
    Bindings::CopyArrayArgument(sources, list);
    orvex::NavMeshBuildOperation* operation = manager->GetNavMeshBuilderQueue().UpdateNavMeshDataAsync(
        *native, NavMeshBuildSettings::FromCanonicalBytes(static_cast<const uint8_t*>(settings)), list.data(),
        int32_t(list.size()), Bindings::ReadStruct(localBounds), nullptr);
    // The native operation is wrapped in the core AsyncOperation class, which is what the script
    // holds to follow the build.
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

void Builder_Cancel(MonoObject* data)
{
    NavMeshData* native = DataArgument(data);
    NavMeshManager* manager = GetNavMeshManager();
    if (native == nullptr || manager == nullptr)
        return;
    // Asks for the queue only if one exists already, so cancelling before any background update
    // does nothing.
    if (orvex::NavMeshBuilderQueue* queue = manager->GetNavMeshBuilderQueueIfCreated())
        queue->Cancel(native);
}

// NavMeshBuildSource and NavMeshBuildMarkup: the object of an identifier
// when it is of the class asked, else null.
MonoObject* WrapperIfDerived(int32_t instanceID, const RuntimeTypeRecord* type)
{
    // Identifier 0 means no object and skips the look-up. A null type accepts an object of any
    // class.
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    if (object == nullptr || (type != nullptr && !object->IsDerivedFrom(*type)))
        return nullptr;
    return Scripting::ScriptingWrapperFor(object);
}
MonoObject* Source_InternalGetObject(int32_t instanceID)
{
    return WrapperIfDerived(instanceID, nullptr);
}
MonoObject* Source_InternalGetComponent(int32_t instanceID)
{
    return WrapperIfDerived(instanceID, &Component::GetTypeStatic());
}
MonoObject* Markup_InternalGetRootGO(int32_t instanceID)
{
    // The identifier is checked against Transform, not against the game object class, so the
    // identifier of a game object answers null.
    return WrapperIfDerived(instanceID, &Transform::GetTypeStatic());
}
} // namespace

void RegisterNavMeshBuilderInternalCalls()
{
    // Each entry pairs a script method name with its native function. Mono binds internal calls by
    // name, so renaming one side alone breaks the call, and the parameter lists must be kept in
    // step by hand.
    static const BindingEntry source[] = {
        {"InternalGetComponent", BindingFunction(&Source_InternalGetComponent)},
        {"InternalGetObject", BindingFunction(&Source_InternalGetObject)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshBuildSource", source);
    static const BindingEntry markup[] = {
        {"InternalGetRootGO", BindingFunction(&Markup_InternalGetRootGO)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshBuildMarkup", markup);
    static const BindingEntry builder[] = {
        {"INTERNAL_CALL_CollectSourcesInternal", BindingFunction(&Builder_CollectSourcesInternal)},
        {"INTERNAL_CALL_UpdateNavMeshDataListInternal", BindingFunction(&Builder_UpdateNavMeshDataListInternal)},
        {"Cancel", BindingFunction(&Builder_Cancel)},
        {"INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal",
         BindingFunction(&Builder_UpdateNavMeshDataAsyncListInternal)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshBuilder", builder);
}
