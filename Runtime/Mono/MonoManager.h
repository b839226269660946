#pragma once

// The scripting manager: the global manager of slot 5 (kMonoManagerSlot) that
// loads the script assemblies into the root domain and keeps what the engine
// knows of the managed classes.
//
// Stored (version 2, in "globalgamemanagers"): "m_Scripts" (the script assets,
// sorted by instance id) and "m_AssemblyNames" (file names under the data
// folder's "Managed", index 0 the engine assembly). Version 1 data held the
// game's extra assemblies in "m_CustomDlls": they are appended after the two
// fixed names, the second name read as empty.
//
// Awake after load runs the reload once: "Begin MonoManager ReloadAssembly",
// waits for the preload queue, drops the behaviours' script instances and the
// objects' wrappers, loads the engine assembly (then calls
// OrvexEngine.ClassLibraryInitializer.Init), then every game assembly whose
// file exists (a missing one is not loaded; one that fails logs the
// runtime's image-open status text and "Loading script assembly \"<path>\"
// failed!" and the others still load), fills the class caches, rebuilds the engine-type tables, announces
// the reload and prints "- Completed reload, in %6.3f seconds". A failing
// engine assembly loads no game assembly and clears the tables. A second
// reload logs "Reload Assembly may not be called multiple times in the
// player" and keeps the engine image.
//
// The manager also owns the class -> script-cache map (MonoScriptCache.h,
// guarded by a lock: the loading thread resolves scripts too) and the script
// list that FindOrCreateScript grows: the script asset of a class that no
// asset names is made on first use (label BaseObject, reset, initialised
// from the class, awoken with mode 4) and made anew once destroyed.
//
// Threading: main thread, apart from the cache map.
//
// Assembly index 1 is reserved (game assemblies take 2 on). The class caches
// are filled through Scripting::RegisterClassCache (the core class table
// first). "The script manager exists" means slot 5 is filled. Scripting
// suites that need scripts resolved make one that loads nothing
// (MonoTestSupport::MakeMonoManager); the real loads run in
// orvex_mono_manager_tests, one load per test process.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoImage MonoImage;
class MonoScript;
struct MonoScriptCache;
struct RuntimeTypeRecord;

// The corlib classes the engine uses instead of name lookups; filled after
// the assemblies load, zeroed when they are cleared.
struct CommonScriptingClasses
{
    MonoClass* systemObject = nullptr;
    MonoClass* systemString = nullptr;
    MonoClass* systemBoolean = nullptr;
    MonoClass* systemInt32 = nullptr;
    MonoClass* systemSingle = nullptr;
    MonoClass* systemType = nullptr;
    MonoClass* iEnumerator = nullptr;
};

namespace Scripting
{
typedef void (*ClassCacheFunction)();
// Adds a fill function (run after the assemblies load) and its clear function
// (run before they are reloaded); up to 64 of each.
void RegisterClassCache(ClassCacheFunction fill, ClassCacheFunction clear);
} // namespace Scripting

// Runs every clear function and zeroes the common classes.
void ClearScriptingClassCaches(CommonScriptingClasses& common);
// Runs every fill function (the core class table first) and fills the common
// classes.
void RebuildScriptingClassCaches(CommonScriptingClasses& common);

class MonoManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    ORVEX_DECLARE_CLASS(MonoManager, GlobalGameManager)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // One bit per assembly name.
    typedef dynamic_array<uint8_t> AssemblyMask;
    struct ReloadTimer
    {
        uint64_t startTicks = 0;
    };
    enum ReloadResult : int32_t
    {
        kReloadSucceeded = 0,
        kReloadFailed = 2,
    };
    ReloadResult ReloadAssemblies(ReloadTimer& timer);
    // Loads the masked assemblies and finishes the reload; true on failure.
    bool EndReloadAssembly(const ReloadTimer& timer, const AssemblyMask& mask);
    // Bit 0 and every game assembly (index 2 on) whose file exists.
    AssemblyMask GetAvailableAssemblies() const;
    // "Managed/<name>".
    CoreString GetAssemblyPath(int32_t index) const;
    // True when an assembly failed.
    bool LoadAssemblies(const AssemblyMask& mask);
    void RebuildTypeClassTables();

    // Null when the class is not there. A class of a game assembly that did
    // not load (its file missing or refused), or that the loaded assembly
    // lacks, logs that, once per class: the layout errors that follow would
    // not say why.
    MonoClass* FindClassInAssembly(const char* className, const char* nameSpace, const char* assemblyName) const;
    int32_t GetAssemblyIndexOfImage(MonoImage* image) const;
    MonoImage* GetAssemblyImage(int32_t index) const;
    uint32_t GetAssemblyCount() const { return static_cast<uint32_t>(m_AssemblyNames.size()); }
    const CoreString& GetAssemblyName(int32_t index) const { return m_AssemblyNames[size_t(index)]; }
    void SetAssemblyNames(const dynamic_array<CoreString>& names) { m_AssemblyNames = names; }

    // The managed class of an engine class: its namesake, else its nearest
    // engine base's; null before the tables are built.
    MonoClass* GetClassForEngineType(const RuntimeTypeRecord& type) const;
    // The engine type a managed class was paired with; null for none.
    const RuntimeTypeRecord* GetEngineTypeOfClass(MonoClass* klass) const;
    struct ClassTypePair
    {
        MonoClass* klass;
        const RuntimeTypeRecord* type;
    };
    const dynamic_array<ClassTypePair>& GetClassTypePairs() const { return m_ClassToType; }

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }

    // The script list (sorted instance ids).
    const dynamic_array<PPtr<MonoScript>>& GetScripts() const { return m_Scripts; }
    void AddScript(const MonoScript& script);
    MonoScript* FindScript(MonoClass* klass) const;
    MonoScript* FindOrCreateScript(MonoClass* klass);

    // The cache map.
    MonoScriptCache* FindScriptCache(uintptr_t key);
    // The entry of the key with one more reference, taken under the map's
    // lock; null when there is none.
    MonoScriptCache* FindAndRetainScriptCache(uintptr_t key);
    // Puts the cache in under its key unless an entry exists; the entry holds
    // one reference (see MonoScriptCache.h), taken here for a cache made
    // outside the map. Answers the key's entry: this cache, or the one there
    // already (retained when `retainExisting`).
    MonoScriptCache* EnterScriptCache(MonoScriptCache& cache, bool retainExisting);
    // Drops the map's entry (and so the cache) when it is the only holder.
    void ReleaseScriptCacheIfOnlyHolder(MonoScriptCache& cache);
    size_t GetScriptCacheCount();

protected:
    // After the assemblies load: the class caches, then the stack-trace
    // utility's project folder.
    virtual void AssembliesLoaded();

private:
    void ClearImages(uint32_t first, uint32_t last);
    void ReleaseAllScriptCaches();

    dynamic_array<PPtr<MonoScript>> m_Scripts;
    dynamic_array<CoreString> m_AssemblyNames;
    dynamic_array<MonoImage*> m_Images;
    dynamic_array<MonoClass*> m_EngineTypeToClass;
    dynamic_array<ClassTypePair> m_ClassToType;
    CommonScriptingClasses m_CommonClasses;
    std::mutex m_CacheLock;
    // The classes already reported missing with their assembly.
    mutable std::mutex m_MissingClassLock;
    mutable std::set<CoreString> m_ReportedMissingClasses;
    std::map<uintptr_t, MonoScriptCache*> m_ScriptCaches;
};

// The manager of slot 5; null when there is none.
MonoManager* GetMonoManagerPtr();
// The manager of slot 5; only where one must exist.
MonoManager& GetMonoManager();
const CommonScriptingClasses& GetCommonScriptingClasses();
