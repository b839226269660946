#pragma once

// The table behind the scripts' load-by-path calls (manager table slot 12,
// "ResourceManager", persistent type id 147, class version 1): resource paths
// to objects ("m_Container", an ordered multimap stored as a "map"), and for
// each object the objects it depends on ("m_DependentAssets").
//
// The container is kept as an array sorted by key (byte order, a shorter key
// before a longer one it prefixes); equal keys keep the order they were read
// in. The dependency table is sorted by object instance id after every read
// and searched by binary search. Both replace their contents on every read.
//
// Dependency walks (CollectDependencies, PreloadDependencies) run on an
// explicit stack with the order of a depth-first pre-order walk, so a long
// chain of records in the data cannot exhaust the thread's stack.
//
// Threading: main thread; no lock. The loading thread only receives the
// collected instance ids.
//
// PersistentObjectStore::GetClassOfInstanceID (default null) tells the
// preload which dependencies are scripts before they load. Where the settings
// managers live: PlayerSettings (with SplashScreenSettings), BuildSettings,
// InputManager, this manager, RuntimeInitializeOnLoadManager and the
// BuiltinResourceManager in Runtime/PlayerLoop; QualitySettings in
// Runtime/Renderers; GraphicsSettings in Runtime/Cameras. Accessors answer
// through GetManagerOfClass<T>(slot) (Runtime/ObjectModel/Managers/
// GameManager.h). InstallPlayerLoopWiring fills the settings entries of
// GfxDeviceHooks (build graphics APIs, graphics jobs, colour space; default
// answers while no manager is loaded) and the device layer's plug-in
// render-event entries from the loaded native plug-ins (NativePlugins.h).

#include <cstdint>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class LoadObjectsOperation;

struct ResourceManager_Dependency
{
    explicit ResourceManager_Dependency(MemoryLabel label = kMemResource) : m_Dependencies(label) {}

    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::pair<CoreString, PPtr<Object>> Entry;
    typedef const Entry* iterator;
    typedef std::pair<iterator, iterator> range;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(ResourceManager, GlobalGameManager)

    // The entries whose key equals the path lower-cased (A to Z only), in
    // file order; an empty range when none does.
    range FindPath(const CoreString& path) const;
    // Every entry in key order.
    range GetAll() const;

    // Appends `id` and everything reachable from it through the table, each
    // once, in depth-first pre-order; an id already in `ids` ends that branch.
    void CollectDependencies(int32_t id, dynamic_array<int32_t>& ids) const;
    // Loads what `id` depends on (not `id` itself): every MonoScript of the
    // closure first, then the rest.
    void PreloadDependencies(int32_t id) const;
    // The scripts' asynchronous load: the dependency closures of the objects
    // of every entry (an empty path) or of the path's entries go into one
    // object load on the preload queue; with no entry it is done at once
    // and not queued. The caller owns the returned reference.
    LoadObjectsOperation* LoadAsync(const CoreString& path) const;

    // The record of an object, or null.
    const ResourceManager_Dependency* FindDependencies(int32_t id) const;

    // Builders for tests and sample data: the same insertion and sort a read
    // applies.
    void AddEntry(const CoreString& path, PPtr<Object> object);
    void AddDependencies(PPtr<Object> object, const PPtr<Object>* dependencies, uint32_t count);
    void SortDependencies();

private:
    void SortContainer();
    void PreloadDependenciesPass(int32_t id, bool scriptsOnly) const;

    dynamic_array<Entry> m_Container;
    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
};

// The manager of slot 12, or null.
ResourceManager* GetResourceManager();

// Whether `id` names a MonoScript: the loaded object's class, else the class
// the persistent object store records for it.
bool IsMonoScriptInstance(int32_t id);

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (TransferFunction::IsReading())
    {
        m_Container.clear();
        m_DependentAssets.clear();
    }
    transfer.TransferWithTypeString(m_Container, "m_Container", "map", kNoTransferFlags);
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
    {
        SortContainer();
        SortDependencies();
    }
}
