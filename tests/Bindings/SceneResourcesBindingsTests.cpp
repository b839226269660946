// The SceneManagement, Resources and AsyncOperation script classes over the
// runtime scene manager, the resource table and native operations: the
// calls the core groups register, reached through the engine assembly's own
// members.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Bindings/AsyncOperationBindings.h"
#include "EngineAssemblyCalls.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptedObjectCreation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/BuiltinResourceFileStore.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/MonoTestDomain.h"

namespace
{
using EngineAssemblyCalls::Call;
using EngineAssemblyCalls::CallResult;
using EngineAssemblyCalls::EngineClass;
using EngineAssemblyCalls::EngineImage;
using EngineAssemblyCalls::Text;
using EngineAssemblyCalls::Unbox;

// Scene and SceneManager are looked up in this namespace, while Resources, AsyncOperation and
// ResourceRequest are looked up in plain "OrvexEngine".
constexpr const char* kScenes = "OrvexEngine.SceneManagement";

// An operation that counts its releases and is never freed by them.
class CountingOperation : public AsyncOperation
{
public:
    CountingOperation() : AsyncOperation(kMemTempAlloc) {}
    void Perform() override {}
    // The base release is deliberately not called: the test keeps this operation on its stack, so
    // a release that freed it would hand back memory that was never allocated. It also leaves the
    // count readable after the last release.
    void Release() override { ++releases; }
    int releases = 0;
};

// Gives each test its own object model and scripting layer. The resource manager exists only in
// tests that ask for it through Resources(). Objects that belong to no scene are kept in
// m_Resources and m_Assets so that TearDown can free them, while game objects are left to the
// unloading of their scenes.
class SceneResourcesBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test looks
        // up classes in a null image.
        ASSERT_NE(EngineImage(), nullptr);
        // The object model comes up before scripting, and TearDown takes the two down in the
        // opposite order.
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        // Scripts' game objects are made through the player loop's path.
        WirePlayerEntries({"playerloop"});
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is freed, so the manager table does not hold a
        // dangling pointer in between. When no test code made a manager this just writes null.
        SetManagerInContext(kResourceManagerSlot, nullptr);
        if (m_Resources != nullptr)
            DestroyAndFreeObject(m_Resources);
        RuntimeSceneManager& manager = GetSceneManager();
        // Works on a copy of the scene list, because RemoveScene changes the manager's own list
        // while the loop is running.
        dynamic_array<Scene*> scenes(manager.GetScenes());
        for (Scene* scene : scenes)
        {
            manager.UnloadSceneInternal(scene);
            manager.RemoveScene(scene);
        }
        // Text assets are in no scene, so the loop above does not reach them. They have to go
        // while the object model is still running.
        for (Object* object : m_Assets)
            DestroyAndFreeObject(object);
        CleanupScripting();
        StopObjectModel();
    }

    static MonoClass* SceneClass() { return EngineClass(kScenes, "Scene"); }
    static MonoClass* ManagerClass() { return EngineClass(kScenes, "SceneManager"); }
    static MonoClass* ResourcesClass() { return EngineClass("OrvexEngine", "Resources"); }
    static MonoClass* OperationClass() { return EngineClass("OrvexEngine", "AsyncOperation"); }

    // A loaded scene that is the active one when none is.
    static Scene* NewScene(const char* name)
    {
        Scene* scene = GetSceneManager().CreateScene();
        scene->SetName(name);
        // The first scene made this way takes the active place and later ones leave it there,
        // which decides where NewRoot puts its objects. Tests that need a scene that is not active
        // call CreateScene directly.
        if (GetSceneManager().GetActiveScene() == nullptr)
            GetSceneManager().SetActiveScene(scene);
        return scene;
    }
    // A game object made as a script makes one: a root of the active scene.
    static GameObject* NewRoot(const char* name) { return CreateGameObjectFromScript(name); }

    // The script side's Scene is a value type read here as its int32 handle, so a returned Scene
    // unboxes as a plain integer.
    static int32_t HandleOf(const CallResult& result) { return Unbox<int32_t>(result); }
    // Arguments follow Mono's invoke convention: a value type is passed as the address of its
    // value, a string or other object as the pointer itself. Locals passed by address must
    // therefore outlive the call, and out parameters are written back into them.
    static CallResult SceneCall(const char* method, std::vector<void*> arguments)
    {
        return Call(ManagerClass(), method, arguments);
    }

    ResourceManager& Resources()
    {
        // Made on first use and put in the manager slot, so a bare call to Resources() is enough
        // to install an empty table. Later calls return the same manager.
        if (m_Resources == nullptr)
        {
            m_Resources = static_cast<ResourceManager*>(
                Object::Produce(&ResourceManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            SetManagerInContext(kResourceManagerSlot, m_Resources);
        }
        return *m_Resources;
    }
    TextAsset* NewTextAsset(const char* text)
    {
        TextAsset* asset = static_cast<TextAsset*>(
            Object::Produce(&TextAsset::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        asset->SetText(text);
        // Recorded at creation, so that an asset is freed in TearDown even if the test stops early
        // at a fatal assertion.
        m_Assets.push_back(asset);
        return asset;
    }
    // Builds the System.Type object that a script would get from typeof. A reflection type is
    // itself a managed object, which is why the cast to MonoObject holds.
    static MonoObject* TypeOf(const char* nameSpace, const char* name)
    {
        return reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
            g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(EngineClass(nameSpace, name))));
    }

    // A List<GameObject> of that capacity, and its count and version.
    static MonoObject* NewList(int32_t capacity)
    {
        MonoClass* list = GetCoreScriptingClasses().gameObjectList;
        EXPECT_NE(list, nullptr);
        // This only allocates the object. The constructor has to be invoked separately, and until
        // it has run the list has no items array.
        MonoObject* object = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), list);
        MonoObject* exception = nullptr;
        // The capacity is an int, so its address goes into the argument array.
        void* arguments[1] = {&capacity};
        g_MonoFunctions.mono_runtime_invoke(g_MonoFunctions.mono_class_get_method_from_name(list, ".ctor", 1), object,
                                            arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return object;
    }
    static int32_t Field(MonoObject* list, MonoClassField* field)
    {
        // mono_field_get_value copies the field's raw value into the buffer, so this helper suits
        // 32-bit integer fields such as the size and version. The items array is a reference and
        // is read into a pointer instead.
        int32_t value = 0;
        g_MonoFunctions.mono_field_get_value(list, field, &value);
        return value;
    }

    ResourceManager* m_Resources = nullptr;
    std::vector<Object*> m_Assets;
};

// --- operations -------------------------------------------------------------------

TEST_F(SceneResourcesBindingsTest, NegativePriorityIsRefusedAsZeroAndTheFinaliserReleasesOnce)
{
    CountingOperation operation;
    // Takes a reference before the operation is wrapped, to be balanced by the release that the
    // finaliser makes.
    operation.Retain();
    MonoObject* managed = Bindings::NewManagedOperation(GetCoreScriptingClasses().asyncOperation, &operation);
    ASSERT_NE(managed, nullptr);

    int32_t priority = 7;
    Call(OperationClass(), "set_priority", {&priority}, managed);
    EXPECT_EQ(Unbox<int32_t>(Call(OperationClass(), "get_priority", {}, managed)), 7);
    // The capture starts after the valid set to 7, so the single expected message can only belong
    // to the negative value.
    LogCapture log;
    priority = -5;
    Call(OperationClass(), "set_priority", {&priority}, managed);
    EXPECT_EQ(log.Count("Priority can't be set to negative value"), 1);
    // The stored priority was 7 when -5 arrived. Reading 0 shows that the setter replaces a
    // negative value with zero instead of keeping the old one.
    EXPECT_EQ(operation.GetPriority(), 0);
    EXPECT_TRUE(Unbox<bool>(Call(OperationClass(), "get_allowSceneActivation", {}, managed)));

    // Finalize is called by hand, twice, and the second call must find nothing left to release.
    // The collector may still finalise the object after this test has returned, when the operation
    // on the stack no longer exists.
    EXPECT_EQ(Call(OperationClass(), "Finalize", {}, managed).exception, "");
    EXPECT_EQ(Call(OperationClass(), "Finalize", {}, managed).exception, "");
    EXPECT_EQ(operation.releases, 1);
}

TEST_F(SceneResourcesBindingsTest, AnOperationWithoutItsNativeOneRaisesGetRefExceptOnDestroy)
{
    // Allocates the managed object without attaching a native operation, so the getters have
    // nothing to read from and must raise instead of following a null pointer.
    MonoObject* managed = Scripting::NewObject(GetCoreScriptingClasses().asyncOperation);
    for (const char* getter : {"get_isDone", "get_progress", "get_priority", "get_allowSceneActivation"})
        EXPECT_EQ(Call(OperationClass(), getter, {}, managed).exception, "NullReferenceException: GetRef") << getter;
    // With no native operation there is nothing to release, so destroying returns quietly where
    // the getters raise.
    EXPECT_EQ(Call(OperationClass(), "InternalDestroy", {}, managed).exception, "");
}

// --- scenes -----------------------------------------------------------------------

TEST_F(SceneResourcesBindingsTest, SceneArgumentFaultsRaiseTheirTexts)
{
    // Three scenes serve the cases: "main" is loaded and active, "cold" is not loaded, and "saved"
    // has a path. Valid indices are therefore 0 to 2, and the index 3 used below is the first one
    // past the end.
    Scene* only = NewScene("main");
    Scene* unloaded = GetSceneManager().CreateScene();
    unloaded->SetName("cold");
    unloaded->SetLoadState(kSceneNotLoaded);
    Scene* saved = GetSceneManager().CreateScene();
    saved->SetPath("Assets/Levels/saved.orvex");
    // Handle 0 names no scene, so it stands for an invalid Scene value.
    const int32_t zero = 0;
    int32_t mainHandle = only->GetHandle();
    int32_t coldHandle = unloaded->GetHandle();
    int32_t savedHandle = saved->GetHandle();
    int32_t index = 3;
    int32_t outScene = 0;
    GameObject* parent = NewRoot("parent");
    GameObject* child = NewRoot("child");
    // Parenting takes the child off the scene's root list, which the "move: a child" case needs.
    // The parent stays a root, so moving it gets past that check and fails on the unloaded
    // destination instead.
    static_cast<Transform*>(child->QueryTransform())->SetParent(static_cast<Transform*>(parent->QueryTransform()), 0);

    struct Case
    {
        const char* what;
        CallResult result;
        std::string expected;
    };
    // The initialisers run in order, so the calls have all been made before the first result is
    // compared, and a case sees whatever earlier ones changed. With both merge handles invalid,
    // the destination is the one reported. Merging a scene with itself raises nothing.
    const Case cases[] = {
        {"scene at the count", SceneCall("INTERNAL_CALL_GetSceneAt", {&index, &outScene}),
         "IndexOutOfRangeException: Scene index \"3\" is out of range."},
        {"active: invalid", SceneCall("INTERNAL_CALL_SetActiveScene", {const_cast<int32_t*>(&zero)}),
         "ArgumentException: SceneManager.SetActiveScene failed; invalid scene"},
        {"active: not loaded", SceneCall("INTERNAL_CALL_SetActiveScene", {&coldHandle}),
         "ArgumentException: SceneManager.SetActiveScene failed; scene 'cold' is not loaded and therefore cannot be "
         "set active"},
        {"create: null", SceneCall("INTERNAL_CALL_CreateScene", {nullptr, &outScene}),
         "ArgumentNullException: The input scene name cannot be null"},
        {"create: empty", SceneCall("INTERNAL_CALL_CreateScene", {Scripting::NewStringUTF8(""), &outScene}),
         "ArgumentException: The input scene name cannot be empty"},
        {"create: taken", SceneCall("INTERNAL_CALL_CreateScene", {Scripting::NewStringUTF8("main"), &outScene}),
         "ArgumentException: Scene with name \"main\" already exists"},
        {"merge: both invalid",
         SceneCall("INTERNAL_CALL_MergeScenes", {const_cast<int32_t*>(&zero), const_cast<int32_t*>(&zero)}),
         "ArgumentException: DestinationScene is invalid"},
        {"merge: with itself", SceneCall("INTERNAL_CALL_MergeScenes", {&mainHandle, &mainHandle}), ""},
        {"move: a child",
         SceneCall("INTERNAL_CALL_MoveGameObjectToScene", {Scripting::ScriptingWrapperFor(child), &mainHandle}),
         "ArgumentException: Gameobject is not a root in a scene"},
        {"move: to a cold scene",
         SceneCall("INTERNAL_CALL_MoveGameObjectToScene", {Scripting::ScriptingWrapperFor(parent), &coldHandle}),
         "ArgumentException: Destination scene is not loaded"},
        {"rename a saved scene",
         Call(SceneClass(), "SetNameInternal", {&savedHandle, Scripting::NewStringUTF8("other")}),
         "InvalidOperationException: Setting a name on a saved scene is not allowed (the filename is used as "
         "name). Scene: 'Assets/Levels/saved.orvex'"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.result.exception, test.expected) << test.what;
    EXPECT_EQ(GetSceneManager().GetScenes().size(), 3u) << "no scene was made or merged away";
    // The name comes from the path: "Assets/Levels/saved.orvex" without its folders and extension
    // is "saved". Still reading that shows the refused rename changed nothing.
    EXPECT_EQ(saved->GetName(), "saved");
}

TEST_F(SceneResourcesBindingsTest, SceneQueriesAnswerForValidAndInvalidHandles)
{
    Scene* scene = NewScene("main");
    NewRoot("one");
    int32_t handle = scene->GetHandle();
    int32_t none = 0;
    // A nonzero handle that this test gave to no scene. It checks a failed lookup separately from
    // the reserved value 0.
    int32_t gone = scene->GetHandle() + 1000;
    EXPECT_FALSE(Unbox<bool>(Call(SceneClass(), "IsValidInternal", {&none})));
    EXPECT_FALSE(Unbox<bool>(Call(SceneClass(), "IsValidInternal", {&gone})));
    EXPECT_TRUE(Unbox<bool>(Call(SceneClass(), "IsValidInternal", {&handle})));
    EXPECT_TRUE(Unbox<bool>(Call(SceneClass(), "GetIsLoadedInternal", {&handle})));
    EXPECT_EQ(Unbox<int32_t>(Call(SceneClass(), "GetLoadingStateInternal", {&handle})), kSceneLoaded);
    EXPECT_EQ(Unbox<int32_t>(Call(SceneClass(), "GetRootCountInternal", {&handle})), 1);
    // An unknown handle answers -1 here, since 0 could be taken for a real build index.
    EXPECT_EQ(Unbox<int32_t>(Call(SceneClass(), "GetBuildIndexInternal", {&gone})), -1);
    EXPECT_EQ(Text(Call(SceneClass(), "GetNameInternal", {&handle}).value), "main");
    // The path of an unknown handle is a null string, which the Text helper spells as "<null>",
    // and not an empty one.
    EXPECT_EQ(Text(Call(SceneClass(), "GetPathInternal", {&gone}).value), "<null>");
    // The GUID differs from the path for the same unknown handle: it is still a string, of 32 zero
    // digits.
    EXPECT_EQ(Text(Call(SceneClass(), "GetGUIDInternal", {&gone}).value), std::string(32, '0'));
    EXPECT_EQ(HandleOf(SceneCall("GetActiveScene", {})), handle);
    EXPECT_EQ(Unbox<int32_t>(SceneCall("get_sceneCount", {})), 1);
    // The scene is named "main", so finding it as "MAIN" shows that the name comparison ignores
    // case.
    EXPECT_EQ(HandleOf(SceneCall("GetSceneByName", {Scripting::NewStringUTF8("MAIN")})), handle);
}

TEST_F(SceneResourcesBindingsTest, UnloadByNameLooksUpAPathWithASlashAndANameWithout)
{
    // This scene outlives both unloads, so neither of them removes the last scene, and it is the
    // valid target for the refusal at the end.
    NewScene("keeper");
    Scene* byPath = GetSceneManager().CreateScene();
    byPath->SetPath("Assets/a/b.orvex");
    Scene* byName = GetSceneManager().CreateScene();
    byName->SetName("b");
    // The handles are copied now because the Scene pointers must not be used once their scenes are
    // unloaded. Looking a handle up afterwards is how the test tells that a scene has gone.
    const int32_t pathHandle = byPath->GetHandle();
    const int32_t nameHandle = byName->GetHandle();
    // One method serves unloading by name and by index; with -1 here the name decides.
    int32_t index = -1;
    bool immediately = true;
    bool success = false;

    // "a/b" contains a slash, so it is matched against the path "Assets/a/b.orvex" without the
    // leading folder and the extension. The scene merely named "b" must survive this call.
    CallResult first =
        SceneCall("UnloadSceneNameIndexInternal", {Scripting::NewStringUTF8("a/b"), &index, &immediately, &success});
    EXPECT_EQ(first.exception, "");
    EXPECT_TRUE(success);
    EXPECT_EQ(GetSceneManager().GetSceneByHandle(pathHandle), nullptr);
    EXPECT_NE(GetSceneManager().GetSceneByHandle(nameHandle), nullptr);

    // Reset so that the next check sees what the second call wrote and not the true left by the
    // first.
    success = false;
    // The scene with the path would also be called "b", from its file name. It is already gone, so
    // by now this name fits one scene only.
    SceneCall("UnloadSceneNameIndexInternal", {Scripting::NewStringUTF8("b"), &index, &immediately, &success});
    EXPECT_TRUE(success);
    EXPECT_EQ(GetSceneManager().GetSceneByHandle(nameHandle), nullptr);

    // A name that matches no scene raises an exception; it is not reported merely through the
    // success flag.
    EXPECT_EQ(
        SceneCall("UnloadSceneNameIndexInternal", {Scripting::NewStringUTF8("missing"), &index, &immediately, &success})
            .exception,
        "ArgumentException: Scene to unload is invalid");
    // The scene asked for next is valid and loaded, so the refusal can only come from this flag.
    // The flag outlives the call, so its previous value is kept and put back.
    const bool previous = SetDestroyImmediateForbidden(true);
    EXPECT_EQ(
        SceneCall("UnloadSceneNameIndexInternal", {Scripting::NewStringUTF8("keeper"), &index, &immediately, &success})
            .exception,
        "InvalidOperationException: Scene cannot be unloaded synchronous during physics callbacks, use "
        "UnloadSceneAsync(...)");
    // The check above is not a fatal one, so this line is reached even when it fails and later
    // tests do not inherit the ban.
    SetDestroyImmediateForbidden(previous);
}

TEST_F(SceneResourcesBindingsTest, RootGameObjectsFillTheListWithinItsArray)
{
    Scene* scene = NewScene("main");
    GameObject* first = NewRoot("first");
    GameObject* second = NewRoot("second");
    int32_t handle = scene->GetHandle();
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();

    // The capacity equals the number of roots, 2, so the list's array has exactly enough room.
    MonoObject* list = NewList(2);
    const int32_t version = Field(list, classes.listVersion);
    EXPECT_EQ(Call(SceneClass(), "GetRootGameObjectsInternal", {&handle, list}).exception, "");
    EXPECT_EQ(Field(list, classes.listSize), 2);
    // List<T> raises its version on each change so that running enumerators notice. Native code
    // fills the array without calling Add, so it has to raise the version itself, by one for the
    // whole fill.
    EXPECT_EQ(Field(list, classes.listVersion), version + 1);
    MonoArray* items = nullptr;
    g_MonoFunctions.mono_field_get_value(list, classes.listItems, &items);
    std::vector<MonoObject*> found{Scripting::GetArrayElementObject(items, 0),
                                   Scripting::GetArrayElementObject(items, 1)};
    // Both roots are searched for, so the test does not depend on their order in the array.
    EXPECT_NE(std::find(found.begin(), found.end(), Scripting::ScriptingWrapperFor(first)), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), Scripting::ScriptingWrapperFor(second)), found.end());

    // A caller that sized the array short gets no more than it holds.
    MonoObject* small = NewList(1);
    Call(SceneClass(), "GetRootGameObjectsInternal", {&handle, small});
    g_MonoFunctions.mono_field_get_value(small, classes.listItems, &items);
    // Two roots meet an array of one. The array is neither replaced nor overrun, and the size
    // stops at 1, so the size never exceeds the array's length.
    EXPECT_EQ(Scripting::GetArrayLength(items), 1u);
    EXPECT_EQ(Field(small, classes.listSize), 1);

    // An invalid handle leaves the list empty.
    int32_t none = 0;
    // The list still holds the 2 objects from the first call. A size of 0 below therefore means
    // that it was cleared, not that it was left alone, and clearing also counts as one change of
    // version.
    const int32_t before = Field(list, classes.listVersion);
    Call(SceneClass(), "GetRootGameObjectsInternal", {&none, list});
    EXPECT_EQ(Field(list, classes.listSize), 0);
    EXPECT_EQ(Field(list, classes.listVersion), before + 1);

    // The managed form sizes the list to the root count itself.
    MonoObject* sized = NewList(0);
    // A value type's method takes the value's address as its target.
    EXPECT_EQ(Call(SceneClass(), "GetRootGameObjects", {sized}, reinterpret_cast<MonoObject*>(&handle)).exception, "");
    // The list started with capacity 0, so reaching 2 means that its array was enlarged before the
    // native fill, which by itself stays within the existing length.
    EXPECT_EQ(Field(sized, classes.listSize), 2);
}

TEST_F(SceneResourcesBindingsTest, CreateAndMoveKeepTheRootListsInStep)
{
    Scene* main = NewScene("main");
    GameObject* root = NewRoot("mover");
    // The new scene does not take the active place by being created here; the root made above
    // belongs to "main", which was active at that moment.
    int32_t extra = HandleOf(SceneCall("CreateScene", {Scripting::NewStringUTF8("extra")}));
    // Handle 0 would mean that no scene came back, and the remaining steps would then test
    // nothing.
    ASSERT_NE(extra, 0);
    EXPECT_EQ(Text(Call(SceneClass(), "GetNameInternal", {&extra}).value), "extra");
    EXPECT_EQ(
        SceneCall("INTERNAL_CALL_MoveGameObjectToScene", {Scripting::ScriptingWrapperFor(root), &extra}).exception, "");
    // Both ends are checked, because a move has to take the root off one list as well as add it to
    // the other: "main" goes from 1 to 0 and "extra" from 0 to 1.
    EXPECT_EQ(main->GetRootCount(), 0u);
    EXPECT_EQ(Unbox<int32_t>(Call(SceneClass(), "GetRootCountInternal", {&extra})), 1);
}

// --- resources --------------------------------------------------------------------

TEST_F(SceneResourcesBindingsTest, LoadFindsTheEntryOfTheTypeOrTheGameObjectsComponent)
{
    // CreateGameObjectFromScript puts its object in the active scene, so a scene is needed before
    // the game object is made.
    NewScene("main");
    TextAsset* greeting = NewTextAsset("hello");
    GameObject* thing = NewRoot("thing");
    Resources().AddEntry("greeting", PPtr<Object>(greeting));
    Resources().AddEntry("thing", PPtr<Object>(thing));
    MonoObject* textType = TypeOf("OrvexEngine", "TextAsset");
    MonoObject* transformType = TypeOf("OrvexEngine", "Transform");

    // The entry is stored as "greeting" and asked for as "Greeting", so the lookup ignores case.
    // Comparing pointers works because an object keeps a single managed wrapper.
    EXPECT_EQ(Call(ResourcesClass(), "Load", {Scripting::NewStringUTF8("Greeting"), textType}).value,
              Scripting::ScriptingWrapperFor(greeting));
    // The entry is a game object, not a Transform, so the answer is the component of the requested
    // type found on it.
    EXPECT_EQ(Call(ResourcesClass(), "Load", {Scripting::NewStringUTF8("thing"), transformType}).value,
              Scripting::ScriptingWrapperFor(thing->QueryTransform()));
    // The path exists, but the game object has no TextAsset to offer. The answer is null without
    // an exception, just as for a missing path.
    EXPECT_EQ(Call(ResourcesClass(), "Load", {Scripting::NewStringUTF8("thing"), textType}).value, nullptr);
    EXPECT_EQ(Call(ResourcesClass(), "Load", {Scripting::NewStringUTF8("missing"), textType}).value, nullptr);

    MonoObject* objectType = TypeOf("OrvexEngine", "Object");
    MonoArray* all = reinterpret_cast<MonoArray*>(
        Call(ResourcesClass(), "LoadAll", {Scripting::NewStringUTF8(""), objectType}).value);
    // The text asset and the game object are both of type Object, so the type filter drops neither
    // and the array holds 2.
    EXPECT_EQ(Scripting::GetArrayLength(all), 2u);
    MonoArray* texts = reinterpret_cast<MonoArray*>(
        Call(ResourcesClass(), "LoadAll", {Scripting::NewStringUTF8("greeting"), textType}).value);
    // Fatal on purpose, since the next line reads element 0 and needs the array to have one.
    ASSERT_EQ(Scripting::GetArrayLength(texts), 1u);
    EXPECT_EQ(Scripting::GetArrayElementObject(texts, 0), Scripting::ScriptingWrapperFor(greeting));
}

TEST_F(SceneResourcesBindingsTest, ResourceArgumentFaultsRaiseOrLog)
{
    NewScene("main");
    GameObject* sceneObject = NewRoot("scene object");
    MonoObject* textType = TypeOf("OrvexEngine", "TextAsset");
    // This test installs no resource manager, so a missing type or path has to be turned away
    // before the table is needed.
    EXPECT_EQ(Call(ResourcesClass(), "Load", {Scripting::NewStringUTF8("a"), nullptr}).exception,
              "NullReferenceException: (null)");
    EXPECT_EQ(Call(ResourcesClass(), "GetBuiltinResource", {nullptr, Scripting::NewStringUTF8("a")}).exception,
              "NullReferenceException: (null)");
    EXPECT_EQ(Call(ResourcesClass(), "LoadAll", {nullptr, textType}).exception,
              "ArgumentException: Input path is null.");
    LogCapture log;
    // An object living in a scene is not an asset. The refusal is only logged, whereas the null
    // arguments above raise.
    EXPECT_EQ(Call(ResourcesClass(), "UnloadAsset", {Scripting::ScriptingWrapperFor(sceneObject)}).exception, "");
    EXPECT_EQ(log.Count("UnloadAsset can only be used on assets;"), 1);
}

// A built-in resource for a script: the row's object of the requested
// managed type; a row of another class answers null with the manager's
// error, and an empty path raises.
TEST_F(SceneResourcesBindingsTest, GetBuiltinResourceAnswersTheRowOfTheRequestedType)
{
    BuiltinResourceFileStore store;
    store.classes[10001] = &Texture2D::GetTypeStatic(); // "Soft.psd"
    // The store must be in place before the built-in resources are initialised, because they find
    // their rows through it. The previous store is put back at the end, as this one lives on the
    // test's stack.
    PersistentObjectStore* previous = SetPersistentObjectStore(&store);
    InitializeBuiltinResourceManager();
    InitializeBuiltinResources();
    MonoObject* textureType = TypeOf("OrvexEngine", "Texture2D");
    const CallResult soft =
        Call(ResourcesClass(), "GetBuiltinResource", {textureType, Scripting::NewStringUTF8("Soft.psd")});
    ASSERT_EQ(soft.exception, "");
    ASSERT_NE(soft.value, nullptr);
    // Compares instance ids: the store noted the id it gave to row 10001, and the wrapper must
    // lead to that same object.
    EXPECT_EQ(Scripting::GetInstanceIDFromWrapper(soft.value), store.ids[10001]);
    {
        LogCapture log;
        // Texture is the base class of Texture2D, yet the request fails. The type has to match the
        // row's class exactly, and being derived from the requested type is not enough.
        EXPECT_EQ(Call(ResourcesClass(), "GetBuiltinResource",
                       {TypeOf("OrvexEngine", "Texture"), Scripting::NewStringUTF8("Soft.psd")})
                      .value,
                  nullptr)
            << "the row is a Texture2D";
        EXPECT_EQ(log.Count("The resource Soft.psd could not be loaded from the resource file!"), 1);
    }
    EXPECT_EQ(Call(ResourcesClass(), "GetBuiltinResource", {textureType, Scripting::NewStringUTF8("")}).exception,
              "ArgumentException: Invalid path");
    // The resources are destroyed while their manager and store still exist; the manager goes
    // next, and the store is unhooked last.
    GetBuiltinResourceManager()->DestroyAllResources();
    CleanupBuiltinResourceManager();
    SetPersistentObjectStore(previous);
}

TEST_F(SceneResourcesBindingsTest, LoadAsyncOfAnUnknownPathIsDoneAtOnceAndKeepsItsArguments)
{
    // Installs an empty table, so the path asked for below cannot be found.
    Resources();
    MonoObject* textType = TypeOf("OrvexEngine", "TextAsset");
    MonoString* path = Scripting::NewStringUTF8("nowhere");
    CallResult request = Call(ResourcesClass(), "LoadAsync", {path, textType});
    ASSERT_EQ(request.exception, "");
    ASSERT_NE(request.value, nullptr);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(request.value), GetCoreScriptingClasses().resourceRequest);
    // Nothing was found, so there is nothing to wait for: the request is finished when it is
    // returned and its progress is already exactly 1.
    EXPECT_TRUE(Unbox<bool>(Call(OperationClass(), "get_isDone", {}, request.value)));
    EXPECT_EQ(Unbox<float>(Call(OperationClass(), "get_progress", {}, request.value)), 1.0f);
    MonoObject* storedPath = nullptr;
    g_MonoFunctions.mono_field_get_value(request.value, GetCoreScriptingClasses().resourceRequestPath, &storedPath);
    // The request keeps a reference to the very string object that was passed in, not a copy with
    // the same text.
    EXPECT_EQ(storedPath, reinterpret_cast<MonoObject*>(path));
    EXPECT_EQ(Call(EngineClass("OrvexEngine", "ResourceRequest"), "get_asset", {}, request.value).value, nullptr);
    // Gives the native operation back now instead of leaving it until the collector finalises the
    // request.
    Call(OperationClass(), "InternalDestroy", {}, request.value);
}
} // namespace
