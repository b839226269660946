// The internal calls of OrvexEngine.SceneManagement.Scene, SceneManager and
// SceneUtility (three core groups): scenes looked up by handle in the
// runtime scene manager (Scene.h), their loads, unloads, merges and root
// lists, and the build settings' scene list. A handle that finds no scene is
// invalid; argument faults raise before anything changes. The scene manager
// group also hands the scene manager's notifications to the scripts' events
// (sceneLoaded, sceneUnloaded, activeSceneChanged). Main thread.

#include <cstdint>
#include <cstring>

#include "Bindings/AsyncOperationBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"

namespace
{
using Bindings::ReadStruct;
using Bindings::StringArgument;
using Bindings::WriteStruct;
using ObjectBindingSupport::NativeObjectOrRaise;

// The managed Scene: its handle.
struct ManagedScene
{
    // The struct's only field, so a managed Scene passed by value, by pointer or as a bare int32_t
    // has the same bytes; the script events below rely on this when they pass the address of a
    // handle.
    int32_t handle;
};

// Every handle that scripts pass in is resolved here, and the result may be null, so each caller
// decides what a missing scene means: a default value, an exception or silence.
Scene* FindScene(int32_t handle)
{
    // Handle 0 is answered without asking the manager. It is the value WriteScene stores for no
    // scene, so an invalid Scene handed back by a script resolves to null again.
    return handle != 0 ? GetSceneManager().GetSceneByHandle(handle) : nullptr;
}

Scene* FindScene(const ManagedScene* scene)
{
    return FindScene(ReadStruct(scene).handle);
}

// The counterpart of FindScene: a null scene is written as handle 0, so lookups that find nothing
// need no separate path in their callers.
void WriteScene(const Scene* scene, ManagedScene* out)
{
    WriteStruct(ManagedScene{scene != nullptr ? scene->GetHandle() : 0}, out);
}

// UnloadSceneNameIndexInternal passes its operation on even when it is null, having used the null
// test only to set its success flag.
MonoObject* WrapOperation(AsyncOperation* operation)
{
    return Bindings::NewManagedOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

// --- Scene --------------------------------------------------------------------

bool IsValidInternal(int32_t handle)
{
    return FindScene(handle) != nullptr;
}

bool GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // Only the fully loaded state counts. A scene in a state that is neither kSceneLoaded nor
    // kSceneNotLoaded reads false here, although Loaded further down lets it through.
    return scene != nullptr && scene->GetLoadState() == kSceneLoaded;
}

int32_t GetLoadingStateInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // An unknown handle gives the same answer as a known scene that is not loaded; IsValidInternal
    // is the call that tells the two apart.
    return scene != nullptr ? scene->GetLoadState() : kSceneNotLoaded;
}

int32_t GetBuildIndexInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // -1 stands for no scene, the same value that SceneToUnload takes to mean that no index was
    // given.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t GetRootCountInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr ? static_cast<int32_t>(scene->GetRootCount()) : 0;
}

MonoString* GetPathInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // No scene gives a null managed string, not an empty one, so a script can tell it from a scene
    // whose path is empty. GetScenePathByBuildIndex answers a failed lookup with a string object
    // instead.
    return scene != nullptr ? Bindings::NewString(scene->GetPath()) : nullptr;
}

MonoString* GetNameInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    return scene != nullptr ? Bindings::NewString(scene->GetName()) : nullptr;
}

MonoString* GetGUIDInternal(int32_t handle)
{
    const Scene* scene = FindScene(handle);
    // Without a scene the default-constructed GUID is formatted as it is, so the script gets a
    // string object in both cases. With a scene, GetIdentifier must point at no fewer bytes than
    // guid.data holds, since that size drives the copy.
    GUID guid;
    if (scene != nullptr)
        std::memcpy(guid.data, scene->GetIdentifier(), sizeof(guid.data));
    return Bindings::NewString(GUIDToString(guid));
}

void SetNameInternal(int32_t handle, MonoString* name)
{
    Scene* scene = FindScene(handle);
    if (scene == nullptr)
        return;
    // A non-empty path marks a scene whose name follows from its file, so only scenes without a
    // path may be renamed. A handle that finds no scene has already returned without an exception.
    if (!scene->GetPath().empty())
    {
        Scripting::RaiseInvalidOperationException(
            "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'",
            scene->GetPath().c_str());
        return;
    }
    // The converted text is a local so that the pointer from c_str stays valid through the SetName
    // call.
    StringArgument text(name);
    scene->SetName(text.c_str());
}

// Reads and writes an int field of a managed object.
int32_t ReadIntField(MonoObject* object, MonoClassField* field)
{
    int32_t value = 0;
    // Mono counts a field's offset from the start of the object, header included, so it is added
    // to the object pointer directly. The copy goes through memcpy, which needs neither a typed
    // pointer nor any alignment.
    std::memcpy(&value, reinterpret_cast<char*>(object) + g_MonoFunctions.mono_field_get_offset(field), sizeof(value));
    return value;
}

// Fits 32-bit value fields only: a reference written this way would bypass any write barrier of
// the garbage collector, which is why array elements below go through SetArrayElementObject.
void WriteIntField(MonoObject* object, MonoClassField* field, int32_t value)
{
    std::memcpy(reinterpret_cast<char*>(object) + g_MonoFunctions.mono_field_get_offset(field), &value, sizeof(value));
}

// Stores the roots' game objects into the list's own array, never past its
// length whatever the caller sized; an invalid handle leaves it empty. The
// count becomes the number stored and the version moves on once.
void GetRootGameObjectsInternal(int32_t handle, MonoObject* list)
{
    if (Scripting::RaiseIfNull(list))
        return;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // Without the list class its field offsets are not available, so the list is left exactly as
    // the caller passed it, count and version included.
    if (classes.gameObjectList == nullptr)
        return;
    // The list object holds a reference to its backing array; this is the address of that field
    // inside the object, and the next step reads the array from it.
    MonoObject** itemsSlot = reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(list) +
                                                            g_MonoFunctions.mono_field_get_offset(classes.listItems));
    MonoArray* items = reinterpret_cast<MonoArray*>(*itemsSlot);
    // The array's length, not the list's count, bounds the writes. The array is never grown here,
    // so the caller has to make room first, for instance from GetRootCountInternal.
    const uintptr_t capacity = Scripting::GetArrayLength(items);
    uintptr_t stored = 0;
    if (const Scene* scene = FindScene(handle))
    {
        // Ends at the last root or at a full array, whichever comes first: with 6 roots and an
        // array of 4, four objects are stored and the count becomes 4.
        for (Transform* root = scene->GetFirstRoot(); root != nullptr && stored < capacity;
             root = scene->GetNextRoot(*root))
        {
            GameObject* gameObject = root->GetGameObjectPtr();
            // A root without a game object is skipped before stored moves on, so the filled
            // elements stay contiguous from 0 and the count matches them.
            if (gameObject == nullptr)
                continue;
            Scripting::SetArrayElementObject(items, stored++, Scripting::ScriptingWrapperFor(gameObject));
        }
    }
    WriteIntField(list, classes.listSize, static_cast<int32_t>(stored));
    // Enumerators of a .NET List compare this version with the one they started from, so a loop
    // already running over the list notices that its contents were replaced.
    WriteIntField(list, classes.listVersion, ReadIntField(list, classes.listVersion) + 1);
}

// Paired by position with kSceneFunctions, and ended by a null entry. A new call needs its name
// and its function at the same place in both tables.
const char* const kSceneNames[] = {
    "OrvexEngine.SceneManagement.Scene::IsValidInternal",
    "OrvexEngine.SceneManagement.Scene::GetIsLoadedInternal",
    "OrvexEngine.SceneManagement.Scene::GetLoadingStateInternal",
    "OrvexEngine.SceneManagement.Scene::GetBuildIndexInternal",
    "OrvexEngine.SceneManagement.Scene::GetRootCountInternal",
    "OrvexEngine.SceneManagement.Scene::GetPathInternal",
    "OrvexEngine.SceneManagement.Scene::GetNameInternal",
    "OrvexEngine.SceneManagement.Scene::GetGUIDInternal",
    "OrvexEngine.SceneManagement.Scene::SetNameInternal",
    "OrvexEngine.SceneManagement.Scene::GetRootGameObjectsInternal",
    nullptr,
};
// The casts drop the functions' types, so the compiler cannot compare their parameters with the
// managed declarations; a signature change has to be made on both sides by hand.
const void* const kSceneFunctions[] = {
    reinterpret_cast<const void*>(&IsValidInternal),
    reinterpret_cast<const void*>(&GetIsLoadedInternal),
    reinterpret_cast<const void*>(&GetLoadingStateInternal),
    reinterpret_cast<const void*>(&GetBuildIndexInternal),
    reinterpret_cast<const void*>(&GetRootCountInternal),
    reinterpret_cast<const void*>(&GetPathInternal),
    reinterpret_cast<const void*>(&GetNameInternal),
    reinterpret_cast<const void*>(&GetGUIDInternal),
    reinterpret_cast<const void*>(&SetNameInternal),
    reinterpret_cast<const void*>(&GetRootGameObjectsInternal),
    nullptr,
};
// Both tables hold plain pointers, so equal sizes mean equal counts. Two entries swapped in just
// one table still pass this check and bind the wrong function to a name.
static_assert(sizeof(kSceneNames) == sizeof(kSceneFunctions), "one function per name");

// --- SceneManager -------------------------------------------------------------

int32_t GetSceneCount()
{
    // Counts the manager's whole list whatever the load state of its scenes, so the indexes
    // GetSceneAt accepts are exactly 0 up to this count less one.
    return static_cast<int32_t>(GetSceneManager().GetScenes().size());
}

int32_t GetBuildSceneCount()
{
    const BuildSettings* settings = GetBuildSettings();
    // Without build settings the count is 0, which makes GetSceneByBuildIndex refuse every index
    // instead of reaching the manager.
    return settings != nullptr ? static_cast<int32_t>(settings->GetSceneCount()) : 0;
}

void GetActiveScene(ManagedScene* out)
{
    WriteScene(GetSceneManager().GetActiveScene(), out);
}

bool SetActiveScene(const ManagedScene* value)
{
    Scene* scene = FindScene(value);
    if (scene == nullptr)
    {
        Scripting::RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
        return false;
    }
    // Only the not-loaded state is refused. A scene in any other state goes on to the manager, and
    // the manager's answer becomes the script's return value.
    if (scene->GetLoadState() == kSceneNotLoaded)
    {
        Scripting::RaiseArgumentException(
            "SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
        return false;
    }
    return GetSceneManager().SetActiveScene(scene);
}

// A loaded scene: not in state 0.
Scene* Loaded(Scene* scene)
{
    // Null passes through as null, so the result of a manager lookup can be wrapped directly and
    // then handed to WriteScene or compared with null.
    return scene != nullptr && scene->GetLoadState() != kSceneNotLoaded ? scene : nullptr;
}

void GetSceneByPath(MonoString* path, ManagedScene* out)
{
    StringArgument text(path);
    // A path that is unknown and a path whose scene is not loaded both come out as handle 0;
    // neither raises.
    WriteScene(Loaded(GetSceneManager().GetSceneByPath(text.c_str())), out);
}

void GetSceneByName(MonoString* name, ManagedScene* out)
{
    StringArgument text(name);
    WriteScene(Loaded(GetSceneManager().GetSceneByName(text.c_str())), out);
}

void GetSceneByBuildIndex(int32_t buildIndex, ManagedScene* out)
{
    // With 3 scenes in the build settings, 0 to 2 pass while -1 and 3 raise and leave the out
    // value unwritten. A valid index whose scene is not loaded raises nothing and yields handle 0.
    if (buildIndex < 0 || buildIndex >= GetBuildSceneCount())
    {
        Scripting::RaiseArgumentException("GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build "
                                          "settings use the menu File->Build Settings...",
                                          buildIndex);
        return;
    }
    WriteScene(Loaded(GetSceneManager().GetSceneByBuildIndex(buildIndex)), out);
}

void GetSceneAt(int32_t index, ManagedScene* out)
{
    const dynamic_array<Scene*>& scenes = GetSceneManager().GetScenes();
    // The size is cast to signed so that the comparison works on signed numbers. The negative test
    // has to come before the cast to size_t below, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int32_t>(scenes.size()))
    {
        Scripting::RaiseOutOfRangeException("Scene index \"%d\" is out of range.", index);
        return;
    }
    // No Loaded filter here, unlike the lookups by path, name and build index: the scene at the
    // index is returned in whatever state it is.
    WriteScene(scenes[static_cast<size_t>(index)], out);
}

MonoObject* LoadSceneAsyncNameIndexInternal(MonoString* name, int32_t buildIndex, bool additive,
                                            bool mustCompleteImmediately)
{
    // Name, index and both flags go to the manager unchecked; no argument exception is raised on
    // this side.
    StringArgument text(name);
    return WrapOperation(GetSceneManager().LoadSceneAsync(text.c_str(), buildIndex, additive, mustCompleteImmediately));
}

// The scene an unload by name or build index means: with index -1 a name
// holding '/' is a path the build settings complete, else a name.
Scene* SceneToUnload(MonoString* name, int32_t buildIndex)
{
    RuntimeSceneManager& manager = GetSceneManager();
    // Any index other than -1 decides alone, and the name is then not even converted.
    if (buildIndex != -1)
        return manager.GetSceneByBuildIndex(buildIndex);
    StringArgument text(name);
    // "Levels/Cave" is taken as a path and completed first, while "Cave" is looked up as a name.
    // The completed path is used within a single statement, so even a temporary string lives until
    // the lookup has returned.
    if (std::strchr(text.c_str(), '/') != nullptr)
        return manager.GetSceneByPath(GetScenePathFromName(text.Get()).c_str());
    return manager.GetSceneByName(text.c_str());
}

MonoObject* UnloadSceneNameIndexInternal(MonoString* name, int32_t buildIndex, bool immediately, bool* success)
{
    *success = false;
    // Tested before the scene is looked up, so a forbidden synchronous unload reports this error
    // even when the scene is invalid too. The asynchronous form is not restricted.
    if (immediately && IsDestroyImmediateForbidden())
    {
        Scripting::RaiseInvalidOperationException(
            "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
        return nullptr;
    }
    Scene* scene = SceneToUnload(name, buildIndex);
    if (scene == nullptr)
    {
        Scripting::RaiseArgumentException("Scene to unload is invalid");
        return nullptr;
    }
    // A synchronous unload has no operation to return, so the script gets null and learns the
    // outcome from the success flag alone. The flag was cleared at the start, so each path that
    // raises leaves it false.
    if (immediately)
    {
        *success = GetSceneManager().UnloadSceneNow(scene);
        return nullptr;
    }
    AsyncOperation* operation = GetSceneManager().UnloadSceneAsync(scene);
    *success = operation != nullptr;
    return WrapOperation(operation);
}

bool UnloadSceneInternal(const ManagedScene* value)
{
    // The scene comes from its handle here, so none of the name and index rules of SceneToUnload
    // apply.
    Scene* scene = FindScene(value);
    if (scene == nullptr)
    {
        Scripting::RaiseArgumentException("Scene to unload is invalid");
        return false;
    }
    return GetSceneManager().UnloadSceneNow(scene);
}

MonoObject* UnloadSceneAsyncInternal(const ManagedScene* value)
{
    Scene* scene = FindScene(value);
    if (scene == nullptr)
    {
        Scripting::RaiseArgumentException("Scene to unload is invalid");
        return nullptr;
    }
    // There is no success flag in this form; the returned operation is all the script has to go
    // by.
    return WrapOperation(GetSceneManager().UnloadSceneAsync(scene));
}

void CreateScene(MonoString* name, ManagedScene* out)
{
    StringArgument text(name);
    // Null and empty are told apart because they raise different managed exceptions; both are
    // ruled out before the text is used for a lookup.
    if (text.IsNull())
    {
        Scripting::RaiseManagedException("System", "ArgumentNullException", "The input scene name cannot be null");
        return;
    }
    if (text.Get().empty())
    {
        Scripting::RaiseArgumentException("The input scene name cannot be empty");
        return;
    }
    // Only scenes that pass Loaded hold their name: a scene of the same name that is known to the
    // manager but not loaded does not block the new one.
    if (Loaded(GetSceneManager().GetSceneByName(text.c_str())) != nullptr)
    {
        Scripting::RaiseArgumentException("Scene with name \"%s\" already exists", text.c_str());
        return;
    }
    // Creation comes after all checks, because a name refused later would leave a nameless scene
    // behind in the manager.
    Scene* scene = GetSceneManager().CreateScene();
    scene->SetName(text.c_str());
    WriteScene(scene, out);
}

void MergeScenes(const ManagedScene* sourceValue, const ManagedScene* destinationValue)
{
    Scene* destination = FindScene(destinationValue);
    Scene* source = FindScene(sourceValue);
    // The first fault found is the one reported, destination before source. The order also guards
    // the pointers: each load state is read only after the null test for that scene has passed.
    const char* fault = destination == nullptr                        ? "DestinationScene is invalid"
                        : destination->GetLoadState() != kSceneLoaded ? "Destination scene is not loaded"
                        : source == nullptr                           ? "Source scene is invalid"
                        : source->GetLoadState() != kSceneLoaded      ? "Source scene is not loaded"
                                                                      : nullptr;
    if (fault != nullptr)
    {
        // The text goes through a "%s" format so that it is printed as data and not itself read as
        // a format string.
        Scripting::RaiseArgumentException("%s", fault);
        return;
    }
    // Merging a scene into itself passes all the checks above and then does nothing, without an
    // exception.
    if (source != destination)
        GetSceneManager().MergeScenes(source, destination);
}

void MoveGameObjectToScene(MonoObject* gameObjectWrapper, const ManagedScene* value)
{
    Scene* scene = FindScene(value);
    if (scene == nullptr)
    {
        Scripting::RaiseArgumentException("Destination scene is not valid");
        return;
    }
    if (scene->GetLoadState() != kSceneLoaded)
    {
        Scripting::RaiseArgumentException("Destination scene is not loaded");
        return;
    }
    // This helper raises its own exception when the wrapper yields no native object, so a plain
    // return is enough.
    GameObject* gameObject = NativeObjectOrRaise<GameObject>(gameObjectWrapper);
    if (gameObject == nullptr)
        return;
    Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
    // Only a transform without a parent can move, because scenes keep lists of roots; a child
    // would have to be detached by the script first.
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        Scripting::RaiseArgumentException("Gameobject is not a root in a scene");
        return;
    }
    // The root leaves its old scene's list before it joins the new one, so it is never in two
    // lists at once. A transform that belongs to no scene skips the removal, and moving to the
    // same scene takes it out and adds it again.
    if (Scene* current = transform->GetScene())
        current->RemoveRootTransform(*transform);
    scene->AddRootTransform(*transform);
}

// The INTERNAL_CALL_ names are the calls that take or return a Scene, which crosses as a pointer
// to ManagedScene; the others pass their arguments and results directly.
const char* const kSceneManagerNames[] = {
    "OrvexEngine.SceneManagement.SceneManager::get_sceneCount",
    "OrvexEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_SetActiveScene",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByPath",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByName",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneByBuildIndex",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt",
    "OrvexEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
    "OrvexEngine.SceneManagement.SceneManager::UnloadSceneNameIndexInternal",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_UnloadSceneInternal",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_UnloadSceneAsyncInternal",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_CreateScene",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_MergeScenes",
    "OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_MoveGameObjectToScene",
    nullptr,
};
// Several functions are named differently from their calls, such as GetBuildSceneCount for
// get_sceneCountInBuildSettings, so position is the only link between the two tables.
const void* const kSceneManagerFunctions[] = {
    reinterpret_cast<const void*>(&GetSceneCount),
    reinterpret_cast<const void*>(&GetBuildSceneCount),
    reinterpret_cast<const void*>(&GetActiveScene),
    reinterpret_cast<const void*>(&SetActiveScene),
    reinterpret_cast<const void*>(&GetSceneByPath),
    reinterpret_cast<const void*>(&GetSceneByName),
    reinterpret_cast<const void*>(&GetSceneByBuildIndex),
    reinterpret_cast<const void*>(&GetSceneAt),
    reinterpret_cast<const void*>(&LoadSceneAsyncNameIndexInternal),
    reinterpret_cast<const void*>(&UnloadSceneNameIndexInternal),
    reinterpret_cast<const void*>(&UnloadSceneInternal),
    reinterpret_cast<const void*>(&UnloadSceneAsyncInternal),
    reinterpret_cast<const void*>(&CreateScene),
    reinterpret_cast<const void*>(&MergeScenes),
    reinterpret_cast<const void*>(&MoveGameObjectToScene),
    nullptr,
};
static_assert(sizeof(kSceneManagerNames) == sizeof(kSceneManagerFunctions), "one function per name");

// --- SceneUtility -------------------------------------------------------------

MonoString* GetScenePathByBuildIndex(int32_t buildIndex)
{
    LevelPathRecord record;
    // GetLevelPathByBuildIndex serves both directions: here the index is the key, while
    // GetBuildIndexByScenePath passes a path together with index -1. The record is read only when
    // the call succeeds.
    if (!GetLevelPathByBuildIndex("", buildIndex, record))
        return Scripting::NewStringUTF8("");
    return Bindings::NewString(record.scenePath);
}

int32_t GetBuildIndexByScenePath(MonoString* path)
{
    StringArgument text(path);
    LevelPathRecord record;
    return GetLevelPathByBuildIndex(text.c_str(), -1, record) ? record.buildIndex : -1;
}

const char* const kSceneUtilityNames[] = {
    "OrvexEngine.SceneManagement.SceneUtility::GetScenePathByBuildIndex",
    "OrvexEngine.SceneManagement.SceneUtility::GetBuildIndexByScenePath",
    nullptr,
};
const void* const kSceneUtilityFunctions[] = {
    reinterpret_cast<const void*>(&GetScenePathByBuildIndex),
    reinterpret_cast<const void*>(&GetBuildIndexByScenePath),
    nullptr,
};
static_assert(sizeof(kSceneUtilityNames) == sizeof(kSceneUtilityFunctions), "one function per name");

void RegisterSceneBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSceneNames, kSceneFunctions});
}

// --- The scripts' scene events -------------------------------------------------

// Calls one of the scene manager's static notifications with the arguments
// `add` puts in (a managed Scene is its handle, passed as the struct); an
// escaping exception is logged by the call. Nothing runs without the runtime
// (a shut-down that unloads scenes after it) or without the method in the
// engine assembly.
template<class AddArguments>
void NotifyScripts(ScriptingMethod SceneScriptingClasses::* member, AddArguments add)
{
    if (!IsMonoLoaded())
        return;
    // The member pointer picks one of the notification methods out of the shared record, and it is
    // read anew on each call, so no copy is kept between events.
    const ScriptingMethod& method = GetSceneScriptingClasses().*member;
    if (!method)
        return;
    ManagedMethodCall call(method);
    // Arguments are added only once the runtime and the method are known to exist, and in the
    // order of the managed method's parameters.
    add(call);
    call.Invoke(nullptr);
}

// Scripts know two load modes: the loads that keep the other scenes (1, and
// 5 which loads the same way) are additive (1), every other one, the first
// scene at start-up included, is single (0).
int32_t ScriptLoadMode(int32_t loadMode)
{
    return loadMode == 1 || loadMode == 5 ? 1 : 0;
}

void ScriptsSceneLoaded(int32_t handle, int32_t mode)
{
    // The lambda captures the parameters by reference, which holds because NotifyScripts adds them
    // and invokes the method before it returns.
    NotifyScripts(&SceneScriptingClasses::internal_SceneLoaded, [&](ManagedMethodCall& call) {
        call.AddStruct(&handle);
        call.AddEnum(ScriptLoadMode(mode));
    });
}

void ScriptsSceneUnloaded(int32_t handle)
{
    // Only the handle travels to the scripts, so this step never touches the scene object that is
    // going away.
    NotifyScripts(&SceneScriptingClasses::internal_SceneUnloaded,
                  [&](ManagedMethodCall& call) { call.AddStruct(&handle); });
}

void ScriptsActiveSceneChanged(int32_t previousHandle, int32_t newHandle)
{
    NotifyScripts(&SceneScriptingClasses::internal_ActiveSceneChanged, [&](ManagedMethodCall& call) {
        // The previous scene goes first and the new one second; both are plain integers, so the
        // compiler would not notice a swap.
        call.AddStruct(&previousHandle);
        call.AddStruct(&newHandle);
    });
}

void RegisterSceneManagerBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSceneManagerNames, kSceneManagerFunctions});
    // The store and the player loop fill the record's other members.
    SceneLoadingHooks hooks = GetSceneLoadingHooks();
    // The record fetched above is a local copy. Starting from the current one instead of a fresh
    // record keeps the members that others have set.
    hooks.scriptsSceneLoaded = &ScriptsSceneLoaded;
    hooks.scriptsSceneUnloaded = &ScriptsSceneUnloaded;
    hooks.scriptsActiveSceneChanged = &ScriptsActiveSceneChanged;
    // Nothing takes effect until the whole record is stored back here.
    SetSceneLoadingHooks(hooks);
}

void RegisterSceneUtilityBindings()
{
    RegisterInternalCallTable(InternalCallTable{kSceneUtilityNames, kSceneUtilityFunctions});
}

// These objects exist for their constructors, which run during static initialisation and tie each
// registration function to its call group.
const CoreInternalCallRegistration s_Scene(kCallsScene, RegisterSceneBindings);
const CoreInternalCallRegistration s_SceneManager(kCallsSceneManager, RegisterSceneManagerBindings);
const CoreInternalCallRegistration s_SceneUtility(kCallsSceneUtility, RegisterSceneUtilityBindings);
} // namespace
