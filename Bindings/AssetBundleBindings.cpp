// The internal calls of OrvexEngine.AssetBundle, its two load requests
// (AssetBundleCreateRequest, AssetBundleRequest) and AssetBundleManifest:
// bundles opened from files or memory, at once or through the preload
// queue, their assets loaded and listed, and the manifest's queries.
//
// A request object holds the creator's reference of its native operation
// (AsyncOperation's finaliser gives it back). The synchronous loads build,
// perform and destroy their operation within the call. Reading a create
// request's bundle before the load is done finishes the load here, stepping
// the preload queue's main-thread part until the operation is done.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/AsyncOperationBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"

using ObjectBindingSupport::NativeObjectOrRaise;

namespace
{
// Used for every single object handed to scripts in this code, so a load that finds nothing
// becomes a managed null.
MonoObject* WrapperOrNull(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A managed Object[] of the objects' wrappers, in order.
MonoArray* NewObjectArray(const dynamic_array<Object*>& objects)
{
    // Wrappers are gathered first because the managed array is made from a finished block of
    // references. A null object keeps its place as a null element, so indices match the native
    // list.
    dynamic_array<MonoObject*> wrappers(kMemTempAlloc);
    wrappers.reserve(objects.size());
    for (Object* object : objects)
        wrappers.push_back(WrapperOrNull(object));
    // The element type is the base Object class whatever type was asked for, so a typed array has
    // to be made on the managed side.
    return Scripting::NewObjectArray(wrappers.data(), wrappers.size(), GetCoreScriptingClasses().object);
}

// The engine class a script's System.Type asks for; null (any class) for a
// null type or one outside the engine's Object tree.
const RuntimeTypeRecord* RequestedType(MonoObject* systemType)
{
    // Goes from the System.Type object to its managed class and from there to the native type
    // record. The loads below take a null record as no restriction on the class.
    return systemType != nullptr ? Scripting::NativeTypeForManagedClass(Scripting::ClassFromSystemType(systemType))
                                 : nullptr;
}

// The bundle of an asset-loading call; null (an exception pending) for a
// missing one or a scene bundle.
AssetBundle* AssetBundleForAssetLoad(MonoObject* self)
{
    // Shared by the calls that load assets. On null the caller must return at once, because an
    // exception is already waiting for the script.
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    if (bundle != nullptr && bundle->IsStreamedSceneAssetBundle())
    {
        // Raising does not leave this function by itself, so the null return after it is what
        // stops the load.
        Scripting::RaiseInvalidOperationException("This method cannot be used on a streamed scene AssetBundle.");
        return nullptr;
    }
    return bundle;
}

// --- AssetBundle: opening ------------------------------------------------------

MonoObject* WrapCreateRequest(AsyncOperation* operation)
{
    // Both asynchronous ways of opening a bundle end here, so their results are the same managed
    // request class and CreateRequest_GetAssetBundle can treat them alike.
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().assetBundleCreateRequest, operation);
}

MonoObject* LoadFromFileAsync(MonoString* path, uint32_t crc, uint64_t offset)
{
    Bindings::StringArgument text(path);
    // The operation is not deleted here: the managed request made below holds the creator's
    // reference and its finaliser releases it.
    AssetBundleLoadFromFileOperation* operation =
        ORVEX_NEW(AssetBundleLoadFromFileOperation, kMemFile, text.c_str(), crc, offset);
    // Started before it is wrapped, so the script receives a request whose load is already under
    // way.
    operation->Start();
    return WrapCreateRequest(operation);
}

// Returns the bundle itself and not a request. When no bundle comes back the script gets null, and
// nothing is raised here.
MonoObject* LoadFromFile(MonoString* path, uint32_t crc, uint64_t offset)
{
    Bindings::StringArgument text(path);
    return WrapperOrNull(AssetBundleLoadFromFileOperation::LoadSynchronous(text.c_str(), crc, offset));
}

MonoObject* LoadFromMemoryAsync(MonoArray* data, uint32_t crc)
{
    // Tested before the operation is made, so a null array leaves nothing behind to release.
    if (data == nullptr)
        return nullptr;
    AssetBundleLoadFromMemoryOperation* operation = ORVEX_NEW(AssetBundleLoadFromMemoryOperation, kMemFile, crc);
    // The converter keeps its own copy of the bytes.
    operation->Start(Scripting::GetArrayElementPtr(data, 0, 1), Scripting::GetArrayLength(data));
    return WrapCreateRequest(operation);
}

MonoObject* LoadFromMemory(MonoArray* data, uint32_t crc)
{
    if (data == nullptr)
        return nullptr;
    // The element size of 1 means a byte array, so the managed length is also the number of bytes.
    // The call finishes before returning, so no request object is involved.
    return WrapperOrNull(AssetBundleLoadFromMemoryOperation::LoadSynchronous(
        Scripting::GetArrayElementPtr(data, 0, 1), Scripting::GetArrayLength(data), crc));
}

// --- AssetBundle: contents -----------------------------------------------------

MonoObject* GetMainAsset(MonoObject* self)
{
    // Goes through the plain lookup and not AssetBundleForAssetLoad, so a scene bundle raises
    // nothing here.
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    return bundle != nullptr ? WrapperOrNull(bundle->GetMainAsset()) : nullptr;
}

bool GetIsStreamedSceneAssetBundle(MonoObject* self)
{
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    // A missing bundle gives false with the exception from the lookup pending, so the value itself
    // does not matter then.
    return bundle != nullptr && bundle->IsStreamedSceneAssetBundle();
}

bool Contains(MonoObject* self, MonoString* name)
{
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    if (bundle == nullptr)
        return false;
    Bindings::StringArgument text(name);
    const AssetBundle::range found = bundle->FindAssetsByName(text.c_str());
    // The lookup returns a pair of iterators, and equal ends mean that nothing matched. Several
    // assets under one name still count as a plain yes.
    return found.first != found.second;
}

MonoObject* LoadAsset(MonoObject* self, MonoString* name, MonoObject* systemType)
{
    AssetBundle* bundle = AssetBundleForAssetLoad(self);
    if (bundle == nullptr)
        return nullptr;
    // The name is converted after the bundle check, so a failed check costs no conversion.
    Bindings::StringArgument text(name);
    return WrapperOrNull(bundle->LoadAsset(text.c_str(), RequestedType(systemType)));
}

MonoArray* LoadAssetWithSubAssets(MonoObject* self, MonoString* name, MonoObject* systemType)
{
    AssetBundle* bundle = AssetBundleForAssetLoad(self);
    if (bundle == nullptr)
        return nullptr;
    Bindings::StringArgument text(name);
    // Filled by the bundle and then wrapped in the same order. Nothing found gives an array of
    // length zero; null is kept for a missing or scene bundle.
    dynamic_array<Object*> found(kMemTempAlloc);
    bundle->LoadAssetWithSubAssets(text.c_str(), RequestedType(systemType), found);
    return NewObjectArray(found);
}

// One body serves the two asynchronous loads. The flag goes to the operation's last argument and
// decides whether sub-assets are collected, so both return the same request class.
template<bool WithSubAssets>
MonoObject* LoadAssetAsync(MonoObject* self, MonoString* name, MonoObject* systemType)
{
    AssetBundle* bundle = AssetBundleForAssetLoad(self);
    if (bundle == nullptr)
        return nullptr;
    Bindings::StringArgument text(name);
    // Bundle, name and type are all resolved on the calling thread before the operation exists, so
    // a bad bundle raises in the script's own call and not later through the request.
    AssetBundleLoadAssetOperation* operation = ORVEX_NEW(AssetBundleLoadAssetOperation, kMemFile, bundle,
                                                         text.c_str(), RequestedType(systemType), WithSubAssets);
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().assetBundleRequest, operation);
}

// The flag comes straight from the script and decides whether objects already loaded from the
// bundle go too. The helper takes a reference, so the null test has to come first.
void Unload(MonoObject* self, bool unloadAllLoadedObjects)
{
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    if (bundle != nullptr)
        UnloadAssetBundleFiles(*bundle, unloadAllLoadedObjects);
}

MonoArray* GetAllAssetNames(MonoObject* self)
{
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    if (bundle == nullptr)
        return nullptr;
    // The names are collected in temporary native memory and copied into managed strings before
    // the list goes out of scope.
    dynamic_array<CoreString> names(kMemTempAlloc);
    bundle->GetAllAssetNames(names);
    return Bindings::NewStringArray(names);
}

// Open to both kinds of bundle, as is GetAllAssetNames: neither uses the scene-bundle check of the
// asset loads.
MonoArray* GetAllScenePaths(MonoObject* self)
{
    AssetBundle* bundle = NativeObjectOrRaise<AssetBundle>(self);
    if (bundle == nullptr)
        return nullptr;
    dynamic_array<CoreString> paths(kMemTempAlloc);
    bundle->GetAllScenePaths(paths);
    return Bindings::NewStringArray(paths);
}

// --- the requests --------------------------------------------------------------

MonoObject* CreateRequest_GetAssetBundle(MonoObject* self)
{
    AssetBundleLoadOperation* operation = Bindings::GetOwnedRef<AssetBundleLoadOperation>(self);
    // A request without a native operation gives null and raises nothing, unlike the bundle calls
    // above.
    if (operation == nullptr)
        return nullptr;
    // The operation needs main-thread work to finish and this call occupies that thread, so merely
    // waiting would never end. Stepping the queue here lets it complete. A load that is already
    // done skips the loop.
    while (!operation->IsDone())
        GetPreloadManager().UpdatePreloading();
    // Read after the loop, when the result is final. A failed load has no bundle and gives null.
    return WrapperOrNull(operation->GetAssetBundle());
}

// Affects this one operation, not a global setting. There is no call here to switch the checks on
// again.
void CreateRequest_DisableCompatibilityChecks(MonoObject* self)
{
    if (AssetBundleLoadOperation* operation = Bindings::GetOwnedRef<AssetBundleLoadOperation>(self))
        operation->SetCompatibilityChecks(false);
}

// Has no stepping loop of its own, unlike the create request's getter: it passes on what the
// operation answers at that moment.
MonoObject* Request_GetAsset(MonoObject* self)
{
    AssetBundleLoadAssetOperation* operation = Bindings::GetOwnedRef<AssetBundleLoadAssetOperation>(self);
    return operation != nullptr ? WrapperOrNull(operation->GetAsset()) : nullptr;
}

MonoArray* Request_GetAllAssets(MonoObject* self)
{
    AssetBundleLoadAssetOperation* operation = Bindings::GetOwnedRef<AssetBundleLoadAssetOperation>(self);
    if (operation == nullptr)
        return nullptr;
    // An operation without assets gives an empty array; null means that the request has no
    // operation at all.
    dynamic_array<Object*> assets(kMemTempAlloc);
    operation->GetAllAssets(assets);
    return NewObjectArray(assets);
}

// --- AssetBundleManifest -------------------------------------------------------

template<void (AssetBundleManifest::*Query)(dynamic_array<CoreString>&) const>
MonoArray* ManifestNames(MonoObject* self)
{
    // The query is a template argument, so each one becomes a plain function with its own address,
    // as the table below needs. The null check and the conversion are then written once for both
    // lists.
    AssetBundleManifest* manifest = NativeObjectOrRaise<AssetBundleManifest>(self);
    if (manifest == nullptr)
        return nullptr;
    dynamic_array<CoreString> names(kMemTempAlloc);
    (manifest->*Query)(names);
    return Bindings::NewStringArray(names);
}

// Same scheme as ManifestNames for queries that also take a bundle name. Direct and complete
// dependencies differ in the chosen member function alone.
template<void (AssetBundleManifest::*Query)(const char*, dynamic_array<CoreString>&) const>
MonoArray* ManifestDependencies(MonoObject* self, MonoString* bundleName)
{
    AssetBundleManifest* manifest = NativeObjectOrRaise<AssetBundleManifest>(self);
    if (manifest == nullptr)
        return nullptr;
    Bindings::StringArgument text(bundleName);
    dynamic_array<CoreString> names(kMemTempAlloc);
    (manifest->*Query)(text.c_str(), names);
    return Bindings::NewStringArray(names);
}

// The hash is a struct, so it goes back through a pointer from the managed caller. When the
// manifest is missing, that memory is left as it was.
void GetAssetBundleHash(MonoObject* self, MonoString* bundleName, Hash128* out)
{
    AssetBundleManifest* manifest = NativeObjectOrRaise<AssetBundleManifest>(self);
    if (manifest == nullptr)
        return;
    Bindings::StringArgument text(bundleName);
    Bindings::WriteStruct(manifest->GetAssetBundleHash(text.c_str()), out);
}

// --- registration --------------------------------------------------------------

const char* const kCreateRequestNames[] = {
    "OrvexEngine.AssetBundleCreateRequest::get_assetBundle",
    "OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
    nullptr,
};
// Names and functions are matched by position: entry 1 here answers for entry 1 above. A new call
// needs a line at the same place in both lists, before the closing null.
const void* const kCreateRequestFunctions[] = {
    reinterpret_cast<const void*>(&CreateRequest_GetAssetBundle),
    reinterpret_cast<const void*>(&CreateRequest_DisableCompatibilityChecks),
    nullptr,
};
// Both arrays hold pointers, so equal byte sizes mean equal counts: two calls and the null make
// three entries each. The check cannot see two entries in the wrong order.
static_assert(sizeof(kCreateRequestNames) == sizeof(kCreateRequestFunctions), "one function per name");

const char* const kRequestNames[] = {
    "OrvexEngine.AssetBundleRequest::get_asset",
    "OrvexEngine.AssetBundleRequest::get_allAssets",
    nullptr,
};
// The casts drop the signatures, so parameters and return type have to be kept in step with the
// managed declarations by hand.
const void* const kRequestFunctions[] = {
    reinterpret_cast<const void*>(&Request_GetAsset),
    reinterpret_cast<const void*>(&Request_GetAllAssets),
    nullptr,
};
static_assert(sizeof(kRequestNames) == sizeof(kRequestFunctions), "one function per name");

const char* const kBundleNames[] = {
    "OrvexEngine.AssetBundle::LoadFromFileAsync",
    "OrvexEngine.AssetBundle::LoadFromFile",
    "OrvexEngine.AssetBundle::LoadFromMemoryAsync",
    "OrvexEngine.AssetBundle::LoadFromMemory",
    "OrvexEngine.AssetBundle::get_mainAsset",
    "OrvexEngine.AssetBundle::get_isStreamedSceneAssetBundle",
    "OrvexEngine.AssetBundle::Contains",
    "OrvexEngine.AssetBundle::LoadAsset_Internal",
    "OrvexEngine.AssetBundle::LoadAssetAsync_Internal",
    "OrvexEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
    "OrvexEngine.AssetBundle::LoadAssetWithSubAssetsAsync_Internal",
    "OrvexEngine.AssetBundle::Unload",
    "OrvexEngine.AssetBundle::GetAllAssetNames",
    "OrvexEngine.AssetBundle::GetAllScenePaths",
    nullptr,
};
// The two template instances are easy to swap: <false> stands at index 8 for
// LoadAssetAsync_Internal, <true> at index 10 for LoadAssetWithSubAssetsAsync_Internal. Both have
// the same type, so an exchange would compile and simply load with the wrong sub-asset setting.
const void* const kBundleFunctions[] = {
    reinterpret_cast<const void*>(&LoadFromFileAsync),
    reinterpret_cast<const void*>(&LoadFromFile),
    reinterpret_cast<const void*>(&LoadFromMemoryAsync),
    reinterpret_cast<const void*>(&LoadFromMemory),
    reinterpret_cast<const void*>(&GetMainAsset),
    reinterpret_cast<const void*>(&GetIsStreamedSceneAssetBundle),
    reinterpret_cast<const void*>(&Contains),
    reinterpret_cast<const void*>(&LoadAsset),
    reinterpret_cast<const void*>(&LoadAssetAsync<false>),
    reinterpret_cast<const void*>(&LoadAssetWithSubAssets),
    reinterpret_cast<const void*>(&LoadAssetAsync<true>),
    reinterpret_cast<const void*>(&Unload),
    reinterpret_cast<const void*>(&GetAllAssetNames),
    reinterpret_cast<const void*>(&GetAllScenePaths),
    nullptr,
};
static_assert(sizeof(kBundleNames) == sizeof(kBundleFunctions), "one function per name");

// The names carry the full class, in contrast to tables that give the class once. The hash entry
// also has an INTERNAL_CALL_ prefix, which is part of the name that is looked up and must be kept.
const char* const kManifestNames[] = {
    "OrvexEngine.AssetBundleManifest::GetAllAssetBundles",
    "OrvexEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
    "OrvexEngine.AssetBundleManifest::GetDirectDependencies",
    "OrvexEngine.AssetBundleManifest::GetAllDependencies",
    "OrvexEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash",
    nullptr,
};
// The first two take the manifest alone and the next two also a bundle name, so an entry moved
// across that border would be called with the wrong number of arguments.
const void* const kManifestFunctions[] = {
    reinterpret_cast<const void*>(&ManifestNames<&AssetBundleManifest::GetAllAssetBundles>),
    reinterpret_cast<const void*>(&ManifestNames<&AssetBundleManifest::GetAllAssetBundlesWithVariant>),
    reinterpret_cast<const void*>(&ManifestDependencies<&AssetBundleManifest::GetDirectDependencies>),
    reinterpret_cast<const void*>(&ManifestDependencies<&AssetBundleManifest::GetAllDependencies>),
    reinterpret_cast<const void*>(&GetAssetBundleHash),
    nullptr,
};
static_assert(sizeof(kManifestNames) == sizeof(kManifestFunctions), "one function per name");

void RegisterCreateRequestBindings()
{
    // The table structure is a temporary that carries two pointers. The arrays behind them have
    // static storage and stay valid after the call.
    RegisterInternalCallTable(InternalCallTable{kCreateRequestNames, kCreateRequestFunctions});
}

void RegisterRequestBindings()
{
    RegisterInternalCallTable(InternalCallTable{kRequestNames, kRequestFunctions});
}

void RegisterAssetBundleBindings()
{
    RegisterInternalCallTable(InternalCallTable{kBundleNames, kBundleFunctions});
}

void RegisterManifestBindings()
{
    RegisterInternalCallTable(InternalCallTable{kManifestNames, kManifestFunctions});
}

// Each class registers separately, three in the asset bundle group under their own names and the
// manifest in a group of its own. A new table in this code needs a register function and an object
// here, or its calls are never entered.
const CoreInternalCallRegistration s_CreateRequest(kCallsAssetBundle, RegisterCreateRequestBindings,
                                                   "AssetBundleCreateRequest");
const CoreInternalCallRegistration s_Request(kCallsAssetBundle, RegisterRequestBindings, "AssetBundleRequest");
const CoreInternalCallRegistration s_AssetBundle(kCallsAssetBundle, RegisterAssetBundleBindings, "AssetBundle");
const CoreInternalCallRegistration s_Manifest(kCallsAssetBundleManifest, RegisterManifestBindings);
} // namespace
