/*
 * Turns the stored list of assembly names into loaded images, then derives from those images every
 * lookup between managed classes, engine types and script assets that the manager answers.
 * AwakeAfterLoad drives two stages: ReloadAssemblies drops the old state and loads index 0 alone,
 * then EndReloadAssembly loads the rest, fills the class caches, builds the type tables and tells
 * listeners. Each stage reads what the one before it produced, so the order is fixed. Image slots
 * use the same indices as the assembly names. The script-cache map is separate from this flow and
 * has its own lock and reference counting.
 */
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <chrono>
#include <dlfcn.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Mono/LazyScriptMethodCache.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

namespace
{
constexpr int32_t kAwakeModeScriptCreated = 4;
constexpr uint32_t kMaxClassCaches = 64;

// Parallel arrays: fill[i] and clear[i] come from one registration, and only the first `count`
// entries are in use. Either half of a pair may be null and is then skipped when the lists run.
struct ClassCacheLists
{
    Scripting::ClassCacheFunction fill[kMaxClassCaches] = {};
    Scripting::ClassCacheFunction clear[kMaxClassCaches] = {};
    uint32_t count = 0;
};

ClassCacheLists& ClassCaches()
{
    // Built on the first call, so a registration made from another file's static initialiser finds
    // it ready whatever the initialisation order.
    static ClassCacheLists lists;
    return lists;
}

// Gives GetCommonScriptingClasses something to refer to while there is no manager: callers then
// read null classes instead of following a null pointer.
const CommonScriptingClasses kNoCommonClasses;

uint64_t NowTicks()
{
    // The steady clock never steps back, so the unsigned subtraction in EndReloadAssembly cannot
    // wrap. The unit is nanoseconds, which the factor 1e-9 there relies on.
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool IsBitSet(const MonoManager::AssemblyMask& mask, uint32_t index)
{
    // An index past the end counts as clear, so a short mask is valid: the two-entry mask of
    // ReloadAssemblies selects nothing from index 2 on.
    return index < mask.size() && mask[index] != 0;
}

// Native libraries that the runtime cannot open itself are looked up in the
// runtime's own folder; names the file system resolves as they are (absolute
// or known paths) are left to the runtime.
// Never destroyed: the memory manager is gone once static destructors run.
CoreString& RuntimeFolder()
{
    static CoreString* folder = new CoreString();
    return *folder;
}

// Null tells the runtime that this handler has no library for the name. With the folder
// "/game/Mono", the name "libfoo.so" is tried as "/game/Mono/libfoo.so". The flags the runtime
// passes are ignored, and its error-text argument is left untouched, so a failure shows only in
// the log and the null result.
void* DlFallbackLoad(const char* name, int, char**, void*)
{
    if (name == nullptr || RuntimeFolder().empty() || IsAbsolutePath(PathString(name)))
        return nullptr;
    CoreString path = AppendPathComponent(RuntimeFolder(), name);
    void* handle = dlopen(path.c_str(), RTLD_LAZY);
    if (handle == nullptr)
        ORVEX_LOG("Fallback handler could not load library %s", path.c_str());
    return handle;
}

void* DlFallbackSymbol(void* handle, const char* name, char**, void*)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr)
        ORVEX_LOG("Fallback handler could not load symbol %s", name);
    return symbol;
}

void* DlFallbackClose(void* handle, void*)
{
    dlclose(handle);
    return nullptr;
}

// The flag belongs to the process, not to a manager, so a second manager does not register the
// handlers again. With no assembly folders RuntimeFolder stays empty, and DlFallbackLoad then
// declines every name.
void RegisterDlFallbackOnce()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const MonoFunctionTable& mono = g_MonoFunctions;
    const dynamic_array<CoreString>& folders = GetMonoAssemblyFolders();
    // The runtime folder is the last one the loader was given (the data
    // folder's runtime, or the installed class library).
    if (!folders.empty())
        RuntimeFolder() = folders.back();
    mono.mono_dl_fallback_register(DlFallbackLoad, DlFallbackSymbol, DlFallbackClose, nullptr);
}

void FillCommonClasses(CommonScriptingClasses& common)
{
    // Without a corlib image the fields keep the nulls that ClearScriptingClassCaches gave them.
    MonoImage* corlib = g_MonoFunctions.mono_get_corlib();
    if (corlib == nullptr)
        return;
    common.systemObject = g_MonoFunctions.mono_get_object_class();
    common.systemString = g_MonoFunctions.mono_get_string_class();
    common.systemBoolean = g_MonoFunctions.mono_get_boolean_class();
    common.systemInt32 = g_MonoFunctions.mono_get_int32_class();
    common.systemSingle = g_MonoFunctions.mono_get_single_class();
    common.systemType = g_MonoFunctions.mono_class_from_name(corlib, "System", "Type");
    common.iEnumerator = g_MonoFunctions.mono_class_from_name(corlib, "System.Collections", "IEnumerator");
}

// The core class table is the first class cache.
MonoImage* s_EngineImage = nullptr;
// A ClassCacheFunction takes no arguments, so the image arrives through s_EngineImage.
// AssembliesLoaded must set that before it rebuilds the caches.
void FillCoreClassTable()
{
    InitializeCoreScriptingClasses(s_EngineImage);
}
void ClearCoreClassTable()
{
    InitializeCoreScriptingClasses(nullptr);
}

// Orders by address alone. The sort in RebuildTypeClassTables and the search in
// GetEngineTypeOfClass must share this order, or lookups miss entries that are there.
bool ClassPairLess(const MonoManager::ClassTypePair& left, const MonoManager::ClassTypePair& right)
{
    return left.klass < right.klass;
}
} // namespace

void Scripting::RegisterClassCache(ClassCacheFunction fill, ClassCacheFunction clear)
{
    ClassCacheLists& lists = ClassCaches();
    // Registering the same pair again does nothing, so each new MonoManager can register the core
    // table without making it run twice. Both functions must match for a pair to count as the
    // same.
    for (uint32_t i = 0; i < lists.count; ++i)
    {
        if (lists.fill[i] == fill && lists.clear[i] == clear)
            return;
    }
    ORVEX_ERROR_RETURN_VOID(lists.count < kMaxClassCaches, "Too many scripting class caches (at most %u)",
                            kMaxClassCaches);
    lists.fill[lists.count] = fill;
    lists.clear[lists.count] = clear;
    ++lists.count;
}

void ClearScriptingClassCaches(CommonScriptingClasses& common)
{
    const ClassCacheLists& lists = ClassCaches();
    for (uint32_t i = 0; i < lists.count; ++i)
    {
        if (lists.clear[i] != nullptr)
            lists.clear[i]();
    }
    common = CommonScriptingClasses();
}

// The fill functions run in registration order and the common classes come last. On a load after a
// clear, a fill function that reads the common classes therefore still sees nulls.
void RebuildScriptingClassCaches(CommonScriptingClasses& common)
{
    const ClassCacheLists& lists = ClassCaches();
    for (uint32_t i = 0; i < lists.count; ++i)
    {
        if (lists.fill[i] != nullptr)
            lists.fill[i]();
    }
    FillCommonClasses(common);
}

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scripts(label), m_AssemblyNames(label), m_Images(label),
      m_EngineTypeToClass(label), m_ClassToType(label)
{
    Scripting::RegisterClassCache(FillCoreClassTable, ClearCoreClassTable);
    SetManagerInContext(kMonoManagerSlot, this);
    // The function table is null until LoadMono succeeds, so a manager made without a runtime must
    // not call through it.
    if (IsMonoLoaded())
        RegisterDlFallbackOnce();
}

MonoManager::~MonoManager()
{
    ReleaseAllScriptCaches();
}

ORVEX_IMPLEMENT_CLASS(MonoManager, 116)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Version 1 data with the custom names {"A.dll", "B.dll"} becomes {"OrvexEngine.dll", "",
        // "A.dll", "B.dll"}, which puts the game's assemblies at index 2 on, where the rest of the
        // class expects them. The resize to two also drops any further names the transfer above
        // left in the list.
        if (transfer.IsOldVersion(1))
        {
            // The two fixed names, then the game's own assemblies.
            dynamic_array<CoreString> custom(kMemTempAlloc);
            transfer.Transfer(custom, "m_CustomDlls");
            m_AssemblyNames.resize_initialized(2);
            m_AssemblyNames[0] = "OrvexEngine.dll";
            m_AssemblyNames[1] = CoreString();
            for (const CoreString& name : custom)
                m_AssemblyNames.push_back(name);
        }
    }
}

void MonoManager::CleanupBeforeDestroy()
{
    SetScriptingStacktraceCallback(nullptr);
    Super::CleanupBeforeDestroy();
}

void MonoManager::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    ReloadTimer timer;
    // When the engine assembly fails, the second stage is skipped altogether: no class cache is
    // filled and neither reload callback fires. The timer is started inside the first stage and
    // read in the second, so the logged time covers both.
    if (ReloadAssemblies(timer) == kReloadFailed)
        return;
    EndReloadAssembly(timer, GetAvailableAssemblies());
}

MonoManager::ReloadResult MonoManager::ReloadAssemblies(ReloadTimer& timer)
{
    ORVEX_LOG("Begin MonoManager ReloadAssembly");
    // An awake run inside a load holds the loading lock; the loading thread
    // then waits for it, not the other way round.
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (store == nullptr || !store->IsLoadingLockHeldByCurrentThread())
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Started after the wait, so the time reported at the end leaves out the queued loading work.
    timer.startTicks = NowTicks();
    // Looks at the slots' contents and not at the array's size, because ClearImages leaves null
    // slots behind after a failed load.
    const bool anyLoaded = std::any_of(m_Images.begin(), m_Images.end(), [](MonoImage* image) { return image; });
    if (anyLoaded)
        ORVEX_ERROR("Reload Assembly may not be called multiple times in the player");

    // Behaviours drop their scripts' classes, then objects their wrappers;
    // one walk of the objects serves both (dropping a class makes or
    // destroys no object).
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
    for (Object* object : objects)
    {
        if (object->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
            static_cast<MonoBehaviour*>(object)->SetScriptClass(nullptr);
    }
    for (Object* object : objects)
    {
        if (object->GetManagedHandle().Resolve() != nullptr)
            object->SetCachedScriptingObject(nullptr);
    }

    // LoadAssemblies keeps a non-null image in slots 0 and 1, so without this step it would pass
    // over the engine assembly.
    for (MonoImage*& image : m_Images)
        image = nullptr;
    ClearScriptingClassCaches(m_CommonClasses);

    const MonoFunctionTable& mono = g_MonoFunctions;
    // These settings belong to the whole runtime and are made before the first LoadAssemblies
    // call, so they are in force when the engine assembly is opened and its Init method runs.
    mono.mono_security_set_core_clr_platform_callback(IsPlatformAssembly);
    mono.mono_security_set_mode(0);
    mono.mono_verifier_set_mode(0);
    mono.mono_orvex_socket_security_enabled_set(0);

    // The mask is {1, 0}: the engine assembly only. Game assemblies wait for the second stage,
    // which is reached only if this one succeeds.
    AssemblyMask engineOnly(kMemTempAlloc);
    engineOnly.resize_initialized(2);
    engineOnly[0] = 1;
    const bool failed = LoadAssemblies(engineOnly);
    // Runs whether or not the load failed. The wrappers dropped above are garbage by now unless
    // something else still refers to them.
    mono.mono_gc_collect(mono.mono_gc_max_generation());
    if (failed)
    {
        ClearImages(0, 2);
        m_EngineTypeToClass.clear();
        m_CommonClasses = CommonScriptingClasses();
        return kReloadFailed;
    }
    return kReloadSucceeded;
}

// With the names {engine, "", A, B} and B's file missing, the mask is {1, 0, 1, 0}. Bit 0 is set
// without looking for the file, so a missing engine assembly is attempted and reported by
// LoadAssemblies instead of being passed over in silence. Index 1 stays clear.
MonoManager::AssemblyMask MonoManager::GetAvailableAssemblies() const
{
    AssemblyMask mask(kMemTempAlloc);
    mask.resize_initialized(m_AssemblyNames.size());
    if (mask.empty())
        return mask;
    mask[0] = 1;
    for (uint32_t i = 2; i < mask.size(); ++i)
        mask[i] = IsFileCreated(ResolvePath(GetAssemblyPath(int32_t(i)))) ? 1 : 0;
    return mask;
}

CoreString MonoManager::GetAssemblyPath(int32_t index) const
{
    // The index is not checked and must be below GetAssemblyCount. The path is relative; callers
    // pass it through ResolvePath before they touch the file.
    return AppendPathComponent(PathString("Managed"), m_AssemblyNames[size_t(index)]);
}

namespace
{
// Opens the assembly file into the root domain; null with the runtime's
// texts on failure.
MonoAssembly* LoadAssemblyFromFile(const CoreString& path)
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    const CoreString absolute = ResolvePath(path);
    PathString bytes;
    if (!ReadFileToString(bytes, absolute))
    {
        ORVEX_LOG("Failed loading assembly %s", path.c_str());
        return nullptr;
    }
    int status = 0;
    // The argument 1 makes the runtime copy the data, which it must, since `bytes` is freed when
    // this function returns. The absolute path serves as the image's name.
    MonoImage* image = mono.mono_image_open_from_data_with_name(const_cast<char*>(bytes.data()), uint32_t(bytes.size()),
                                                                1, &status, 0, absolute.c_str());
    if (status != 0 || image == nullptr)
    {
        ORVEX_LOG("Failed loading assembly %s: %s", path.c_str(), mono.mono_image_strerror(status));
        return nullptr;
    }
    ORVEX_LOG("Loading %s into Orvex Child Domain", absolute.c_str());
    MonoAssembly* assembly = mono.mono_assembly_load_from_full(image, absolute.c_str(), &status, 0);
    // Gives back the reference taken by opening the image. A loaded assembly holds its own, so the
    // image outlives this call; after a failed load nothing here keeps it.
    mono.mono_image_close(image);
    if (assembly == nullptr)
        ORVEX_LOG("Failed loading assembly '%s'", absolute.c_str());
    return assembly;
}
} // namespace

// Brings every slot in line with the mask and goes on after a failure. Suppose the first stage
// left one slot, the engine's, and the mask is now {1, 0, 1, 0}: slot 0 is kept, index 1 has no
// slot to clear, index 2 grows the array to three and loads, and index 3 has no slot. The image
// array can thus be shorter than the name list, which is why readers check their index.
bool MonoManager::LoadAssemblies(const AssemblyMask& mask)
{
    bool failed = false;
    bool engineLoaded = false;
    for (uint32_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (!IsBitSet(mask, i))
        {
            if (i < m_Images.size())
                m_Images[i] = nullptr;
            continue;
        }
        if (m_Images.size() <= i)
            m_Images.resize_initialized(i + 1);
        // Keeps the engine image that the first stage loaded. As engineLoaded then stays false,
        // the initialiser below does not run a second time.
        if (i <= 1 && m_Images[i] != nullptr)
            continue;
        if (i <= 1)
            engineLoaded = true;
        m_Images[i] = nullptr;
        const CoreString path = GetAssemblyPath(int32_t(i));
        MonoAssembly* assembly = LoadAssemblyFromFile(path);
        m_Images[i] = assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
        if (m_Images[i] == nullptr)
        {
            failed = true;
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "Loading script assembly \"%s\" failed!", path.c_str());
        }
    }
    // Runs in the call that loaded the engine assembly. In a normal reload that is the first
    // stage, so the class library is initialised before any game assembly is opened.
    if (engineLoaded && m_Images[0] != nullptr)
    {
        ScriptingMethod init =
            Scripting::FindMethod("OrvexEngine.dll", "OrvexEngine", "ClassLibraryInitializer", "Init");
        if (init)
        {
            ManagedMethodCall call(init);
            call.Invoke(nullptr);
        }
    }
    return failed;
}

bool MonoManager::EndReloadAssembly(const ReloadTimer& timer, const AssemblyMask& mask)
{
    // A failed assembly does not end the reload. The remaining steps work with whatever did load,
    // and the failure is only passed back to the caller.
    const bool failed = LoadAssemblies(mask);
    AssembliesLoaded();
    RebuildTypeClassTables();
    // Fired after the class caches and type tables are rebuilt, so listeners can already look
    // classes up. scriptClassesReady follows once all of these listeners have returned.
    GetGlobalCallbacks().scriptAssembliesReloaded.Invoke();

    // Both classes in one walk of the objects.
    const RuntimeTypeRecord* const scriptTypes[] = {&MonoBehaviour::GetTypeStatic(), &MonoScript::GetTypeStatic()};
    bool anyScripts = false;
    Object::VisitObjectsOfTypes(scriptTypes, 2, false,
                                [](Object*, void* found) { *static_cast<bool*>(found) = true; }, &anyScripts);
    if (anyScripts)
        ORVEX_ERROR("Instances of MonoBehaviour or MonoScript found during assembly reload.");
    GetGlobalCallbacks().scriptClassesReady.Invoke();

    // Ticks are nanoseconds: a difference of 2500000000 prints as 2.500.
    const double seconds = double(NowTicks() - timer.startTicks) * 1e-9;
    ORVEX_LOG("- Completed reload, in %6.3f seconds", seconds);
    return failed;
}

void MonoManager::AssembliesLoaded()
{
    // Must come before the rebuild below, because FillCoreClassTable reads this variable.
    s_EngineImage = GetAssemblyImage(0);
    RebuildScriptingClassCaches(m_CommonClasses);
    if (s_EngineImage != nullptr)
    {
        InstallScriptingRuntimeHooks();
        // Message lookups (SendMessage and its kin) go through the method
        // cache; it lives from the first load on and empties on each reload.
        LazyScriptMethodCache::Create();
        // The script-field converter tables hold classes of the loaded assemblies.
        InitializeScriptFieldSerialization();
    }
    InstallScriptCacheHooks();
    ScriptingMethod setFolder =
        Scripting::FindMethod("OrvexEngine.dll", "OrvexEngine", "StackTraceUtility", "SetProjectFolder");
    // A class library without this method is accepted, and the call is then left out. The trailing
    // slash added to the folder makes it a prefix that ends at a folder boundary.
    if (setFolder)
    {
        CoreString folder = CopyFileSystemCurrentDirectory();
        folder += "/";
        ManagedMethodCall call(setFolder);
        call.AddString(folder.c_str());
        call.Invoke(nullptr);
    }
}

// Builds both directions anew: engine type to class, indexed by runtimeTypeIndex, and class to
// engine type, a list that can be searched only after the sort at the end. If the managed Object
// class is not found, the first table is left full of nulls and the second empty, so lookups
// answer null.
void MonoManager::RebuildTypeClassTables()
{
    dynamic_array<const RuntimeTypeRecord*> types(kMemTempAlloc);
    FindAllDerivedClasses(Object::GetTypeStatic(), types, kFindAllDerivedClasses);
    m_EngineTypeToClass.clear();
    m_EngineTypeToClass.resize_initialized(GetTypeRegistry().GetTypeCount());
    m_ClassToType.clear();

    MonoClass* managedObject = Scripting::FindClassByAssemblyName("OrvexEngine.dll", "OrvexEngine", "Object");
    if (managedObject == nullptr)
        return;
    // Each class's namesake is looked up once: the walks up from the derived
    // classes meet the same bases again and again.
    const size_t typeCount = m_EngineTypeToClass.size();
    dynamic_array<MonoClass*> namesakes(kMemTempAlloc);
    namesakes.resize_initialized(typeCount);
    // Kept apart from the results because null is a valid answer: a type without a namesake must
    // not be looked up again on every walk.
    dynamic_array<uint8_t> lookedUp(kMemTempAlloc);
    lookedUp.resize_initialized(typeCount);
    const auto namesake = [&](const RuntimeTypeRecord* type) -> MonoClass*
    {
        const uint32_t index = type->runtimeTypeIndex;
        if (index < typeCount && lookedUp[index])
            return namesakes[index];
        MonoClass* klass = Scripting::FindEngineClass(type->className);
        // A managed class that merely shares the name but does not derive from Object is turned
        // down, so the type falls back to its nearest base instead.
        if (klass != nullptr && klass != managedObject && !Scripting::IsSubclassOf(klass, managedObject))
            klass = nullptr;
        if (index < typeCount)
        {
            lookedUp[index] = 1;
            namesakes[index] = klass;
        }
        return klass;
    };
    for (const RuntimeTypeRecord* type : types)
    {
        if (type->runtimeTypeIndex >= m_EngineTypeToClass.size())
            continue;
        if (MonoClass* own = namesake(type))
        {
            // Only an exact namesake is entered in both directions. The class's user data also
            // gets the type, so code holding the class can reach the type without a search.
            m_EngineTypeToClass[type->runtimeTypeIndex] = own;
            m_ClassToType.push_back(ClassTypePair{own, type});
            g_MonoFunctions.mono_class_set_userdata(own, const_cast<RuntimeTypeRecord*>(type));
            continue;
        }
        // Walks up to the nearest base with a namesake. If C derives from B, B from A, and only A
        // has one, then B and C both map to A's class. No reverse pair is added, so A's class
        // still leads back to A and not to a derived type.
        MonoClass* inherited = nullptr;
        for (const RuntimeTypeRecord* base = type->base; base != nullptr && inherited == nullptr; base = base->base)
            inherited = namesake(base);
        m_EngineTypeToClass[type->runtimeTypeIndex] = inherited;
    }

    // Message parameter classes and the pseudo types they stand for.
    const struct
    {
        MonoClass* klass;
        const RuntimeTypeRecord* type;
    } parameters[] = {
        {Scripting::FindClassByAssemblyName("OrvexEngine.dll", "OrvexEngine", "Collision"),
         &MessageParameterTypes::Collision},
        {Scripting::FindClassByAssemblyName("OrvexEngine.dll", "OrvexEngine", "Collision2D"),
         &MessageParameterTypes::Collision2D},
        {g_MonoFunctions.mono_get_boolean_class(), &MessageParameterTypes::Bool},
        {g_MonoFunctions.mono_get_int32_class(), &MessageParameterTypes::Int},
        {g_MonoFunctions.mono_get_single_class(), &MessageParameterTypes::Float},
    };
    // These pairs go into the class-to-type list only; GetClassForEngineType never answers from
    // them. Classes that were not found are left out.
    for (const auto& parameter : parameters)
    {
        if (parameter.klass != nullptr && parameter.type != nullptr)
            m_ClassToType.push_back(ClassTypePair{parameter.klass, parameter.type});
    }

    // The stable sort keeps equal classes in the order they were added, and unique keeps the first
    // of them. If K was paired with T1 and later with T3, K stays with T1, so an engine type's
    // pair wins over a message parameter's pair for the same class.
    std::stable_sort(m_ClassToType.begin(), m_ClassToType.end(), ClassPairLess);
    auto last = std::unique(m_ClassToType.begin(), m_ClassToType.end(),
                            [](const ClassTypePair& a, const ClassTypePair& b) { return a.klass == b.klass; });
    m_ClassToType.resize_uninitialized(size_t(last - m_ClassToType.begin()));
}

MonoClass* MonoManager::GetClassForEngineType(const RuntimeTypeRecord& type) const
{
    // The bound also covers an empty table, as after a failed engine load, and types whose index
    // lies past the registry's count at the last rebuild.
    return type.runtimeTypeIndex < m_EngineTypeToClass.size() ? m_EngineTypeToClass[type.runtimeTypeIndex] : nullptr;
}

const RuntimeTypeRecord* MonoManager::GetEngineTypeOfClass(MonoClass* klass) const
{
    // The comparison looks at the class alone, so the null type in the key plays no part.
    const ClassTypePair key{klass, nullptr};
    auto found = std::lower_bound(m_ClassToType.begin(), m_ClassToType.end(), key, ClassPairLess);
    return found != m_ClassToType.end() && found->klass == klass ? found->type : nullptr;
}

MonoClass* MonoManager::FindClassInAssembly(const char* className, const char* nameSpace,
                                            const char* assemblyName) const
{
    MonoClass* klass = Scripting::FindClassByAssemblyName(assemblyName, nameSpace, className);
    if (klass != nullptr || className == nullptr || className[0] == '\0')
        return klass;
    // Starts at 2, so a class missing from the engine assembly gives null without a message; only
    // game assemblies are reported.
    for (uint32_t i = 2; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i] != assemblyName)
            continue;
        CoreString fullName = nameSpace != nullptr && nameSpace[0] != '\0'
                                  ? FormatString("%s.%s", nameSpace, className)
                                  : CoreString(className);
        {
            std::lock_guard<std::mutex> lock(m_MissingClassLock);
            // The second lookup of "Game.Player" finds the name already in the set and skips the
            // message. The assembly is not part of the key, so the same full name missing from two
            // assemblies is reported once. The lock covers just the set and is released before
            // anything is logged.
            if (!m_ReportedMissingClasses.insert(fullName).second)
                break;
        }
        const CoreString path = GetAssemblyPath(int32_t(i));
        // A loaded assembly without the class: renamed, or in another
        // namespace than the data says.
        if (GetAssemblyImage(int32_t(i)) != nullptr)
            ORVEX_ERROR("The script class '%s' cannot be found in its assembly '%s'.", fullName.c_str(), path.c_str());
        else
            ORVEX_ERROR("The script class '%s' cannot be found: its assembly '%s' %s.", fullName.c_str(), path.c_str(),
                        IsFileCreated(ResolvePath(path)) ? "failed to load" : "is missing");
        break;
    }
    return nullptr;
}

int32_t MonoManager::GetAssemblyIndexOfImage(MonoImage* image) const
{
    for (uint32_t i = 0; i < m_Images.size(); ++i)
    {
        if (m_Images[i] == image)
            return int32_t(i);
    }
    return -1;
}

MonoImage* MonoManager::GetAssemblyImage(int32_t index) const
{
    // An index can be valid for the names and still lie past the images, when the last assemblies
    // were not loaded; the answer is null then.
    return index >= 0 && uint32_t(index) < m_Images.size() ? m_Images[size_t(index)] : nullptr;
}

void MonoManager::ClearImages(uint32_t first, uint32_t last)
{
    // The range excludes `last` and is cut to the slots that exist, so clearing 0 to 2 is fine
    // when only slot 0 was ever made.
    for (uint32_t i = first; i < last && i < m_Images.size(); ++i)
        m_Images[i] = nullptr;
}

void MonoManager::AddScript(const MonoScript& script)
{
    const PPtr<MonoScript> reference(&script);
    // Keeps the list sorted without sorting it again. With the ids {2, 5, 9}, adding 7 finds the
    // place of 9 and inserts before it, while adding 5 finds itself and changes nothing.
    auto at = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), reference,
                               [](const PPtr<MonoScript>& a, const PPtr<MonoScript>& b)
                               { return a.GetInstanceID() < b.GetInstanceID(); });
    if (at != m_Scripts.end() && *at == reference)
        return;
    m_Scripts.insert(at, reference);
}

MonoScript* MonoManager::FindScript(MonoClass* klass) const
{
    return klass != nullptr ? MonoScript::FindByClass(m_Scripts, klass) : nullptr;
}

MonoScript* MonoManager::FindOrCreateScript(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    if (MonoScript* script = FindScript(klass))
        return script;
    // Init adds the new script to the list.
    return MonoScript::CreateForClass(klass);
}

// Takes no reference, so the pointer is good only while something else is known to hold the cache.
// Use FindAndRetainScriptCache where another thread may drop it.
MonoScriptCache* MonoManager::FindScriptCache(uintptr_t key)
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    auto found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

MonoScriptCache* MonoManager::FindAndRetainScriptCache(uintptr_t key)
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end())
        return nullptr;
    // Counted while the lock is held, so ReleaseScriptCacheIfOnlyHolder cannot see a count of 1
    // and drop the cache between the search and the increment. The map's own reference keeps the
    // cache alive here, so relaxed order is enough.
    found->second->refCount.fetch_add(1, std::memory_order_relaxed);
    return found->second;
}

MonoScriptCache* MonoManager::EnterScriptCache(MonoScriptCache& cache, bool retainExisting)
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    // An existing entry is never replaced. A new cache with count 1 stays at 1 if that reference
    // was meant for the map, and otherwise goes to 2, one for the caller and one for the map. When
    // another cache already holds the key, the one passed in is left unchanged and remains the
    // caller's to release.
    auto placed = m_ScriptCaches.emplace(cache.key, &cache);
    MonoScriptCache* entry = placed.first->second;
    if (placed.second)
    {
        // A creation reference GetOrCreate meant for the map is the map's;
        // any other cache gets a reference of the map's own.
        if (!cache.mapOwnsCreationReference)
            cache.refCount.fetch_add(1, std::memory_order_relaxed);
        cache.mapOwnsCreationReference = true;
    }
    else if (retainExisting && entry != &cache)
        entry->refCount.fetch_add(1, std::memory_order_relaxed);
    return entry;
}

void MonoManager::ReleaseScriptCacheIfOnlyHolder(MonoScriptCache& cache)
{
    MonoScriptCache* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_CacheLock);
        auto found = m_ScriptCaches.find(cache.key);
        // The key may belong to a different cache, so the entry must be this very object. A count
        // of 1 is then the map's own reference; at 2 or more someone else still uses the cache and
        // it stays.
        if (found == m_ScriptCaches.end() || found->second != &cache ||
            cache.refCount.load(std::memory_order_acquire) != 1)
            return;
        m_ScriptCaches.erase(found);
        cache.mapOwnsCreationReference = false;
        dropped = &cache;
    }
    // Done after the lock is released: std::mutex is not recursive, so a release that came back to
    // the map would otherwise block on itself.
    dropped->Release();
}

size_t MonoManager::GetScriptCacheCount()
{
    std::lock_guard<std::mutex> lock(m_CacheLock);
    return m_ScriptCaches.size();
}

void MonoManager::ReleaseAllScriptCaches()
{
    std::map<uintptr_t, MonoScriptCache*> caches;
    {
        std::lock_guard<std::mutex> lock(m_CacheLock);
        // Empties the map in one step under the lock, so other threads see either all entries or
        // none, and the releases below run unlocked. Only the map's references are given up; a
        // cache with other holders keeps theirs.
        caches.swap(m_ScriptCaches);
    }
    for (auto& entry : caches)
    {
        entry.second->mapOwnsCreationReference = false;
        entry.second->Release();
    }
}

MonoManager* GetMonoManagerPtr()
{
    return GetManagerOfClass<MonoManager>(kMonoManagerSlot);
}

MonoManager& GetMonoManager()
{
    return *GetMonoManagerPtr();
}

const CommonScriptingClasses& GetCommonScriptingClasses()
{
    const MonoManager* manager = GetMonoManagerPtr();
    // With a manager this refers to its live member, which a reload zeroes and refills in place. A
    // kept reference follows those changes, whereas a copied class pointer would go stale.
    return manager != nullptr ? manager->GetCommonClasses() : kNoCommonClasses;
}
