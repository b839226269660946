// The runtime scene manager against fake scene-loading hooks: a build
// settings list of three scenes, an operation factory and queue that record
// what they were asked, and scripts' notifications recorded as text. The load
// operation's integration is driven by hand in the order the operation runs
// it.

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ActivationQueue.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/ManagerTestSupport.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Support/LogCapture.h"

namespace
{
// SceneProbe::GetType returns this record's address, and RegisterTestClasses has to register it
// before Node can create a probe by its class name.
RuntimeTypeRecord s_ProbeType;

class SceneProbe : public Component
{
public:
    SceneProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &s_ProbeType; }
    // The factory handed to the type registry. The label appears twice because the first one goes
    // to the allocation and the second to the constructor.
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(SceneProbe, label, label, mode);
    }
};

// A stand-in for the store's operations: the load holds its scene as the real
// one does.
class FakeOperation : public AsyncOperation
{
public:
    // The unload and unused-asset operations pass null here. A scene that is passed gains one
    // reference, given back in the destructor, so a test counting references has to count the
    // living operations too.
    explicit FakeOperation(Scene* scene) : AsyncOperation(kMemSerialization), scene(scene)
    {
        if (scene != nullptr)
            scene->Retain();
    }
    ~FakeOperation() override
    {
        if (scene != nullptr)
            scene->Release();
    }
    // Nothing is loaded when the operation runs. A scene therefore stays in its loading state
    // until a test takes it through the integration steps itself.
    void Perform() override {}
    Scene* scene;
};

// Hook calls and script notifications go to separate lists, so a test can clear and compare one
// without disturbing the other. Each entry in the queued list owns a reference that TearDown
// releases.
struct FakeHooks
{
    std::vector<std::string> calls;
    std::vector<std::string> scripts;
    std::vector<AsyncOperation*> queued;
    bool bundleHasScene = false;
    bool bundleFileInMemory = false;
};

// The hooks are lambdas without captures, so they reach their state through this one static. It
// outlives each test, which is why SetUp assigns a fresh value to it.
FakeHooks& Fake()
{
    static FakeHooks fake;
    return fake;
}

// The position in this array is the build index, and getScene derives the level file from it:
// index 1 is Level1 and "level1". The getSceneIndex and getSceneCount hooks spell out the length
// 3, so a change in the number of scenes must be made there as well.
const char* const kBuildScenes[] = {"Assets/Scenes/Start.orvex", "Assets/Scenes/Level1.orvex",
                                    "Assets/Scenes/Level2.orvex"};

SceneLoadingHooks MakeFakeHooks()
{
    SceneLoadingHooks hooks;
    hooks.createSceneLoadOperation = [](Scene* scene, const char* levelFile, int32_t mode,
                                        bool immediately) -> AsyncOperation*
    {
        // One text holds the whole request. A single load of Level1 that is to run immediately
        // gives "load level1 mode 0 now"; the same load without the flag ends after the mode.
        Fake().calls.push_back("load " + std::string(levelFile) + " mode " + std::to_string(mode) +
                               (immediately ? " now" : ""));
        return ORVEX_NEW(FakeOperation, kMemSerialization, scene);
    };
    hooks.createSceneUnloadOperation = [](int32_t handle) -> AsyncOperation*
    {
        Fake().calls.push_back("unload " + std::to_string(handle));
        return ORVEX_NEW(FakeOperation, kMemSerialization, nullptr);
    };
    hooks.createUnloadUnusedAssetsOperation = []() -> AsyncOperation*
    {
        Fake().calls.push_back("unused assets");
        return ORVEX_NEW(FakeOperation, kMemSerialization, nullptr);
    };
    hooks.queueOperation = [](AsyncOperation* operation)
    {
        Fake().calls.push_back("queue");
        // The queue needs its own reference, because the tests release the operation they were
        // handed while the queued pointer must stay valid until TearDown.
        operation->Retain();
        Fake().queued.push_back(operation);
    };
    // Waiting is just recorded and completes nothing, so a scene from a synchronous load is still
    // loading when the call returns.
    hooks.waitForAllAsyncOperations = []() { Fake().calls.push_back("wait"); };
    // This flag is separate from bundleHasScene, so a test can have a bundle that knows the
    // scene's name while its file is not in memory.
    hooks.isStreamFromMemory = [](const char* path)
    { return Fake().bundleFileInMemory && std::string(path) == "archive:/CAB-1/CAB-1"; };
    hooks.getScenePathInBundle = [](const char* name, CoreString& scenePath, CoreString& levelFile)
    {
        // The outputs are left untouched on failure, and the name comparison is exact, including
        // case.
        if (!Fake().bundleHasScene || std::string(name) != "Bundled")
            return false;
        scenePath = "Assets/Bundled/Bundled.orvex";
        levelFile = "archive:/CAB-1/CAB-1";
        return true;
    };
    hooks.getSceneIndex = [](const char* name) -> int32_t
    {
        // The name has to fill the whole part between a slash and a dot: "Level1" is searched as
        // "/Level1." and gives 1, while "Level" finds nothing and gives -1. The search respects
        // case.
        for (int32_t i = 0; i < 3; ++i)
            if (std::string(kBuildScenes[i]).find(std::string("/") + name + ".") != std::string::npos)
                return i;
        return -1;
    };
    hooks.getSceneCount = []() -> uint32_t { return 3; };
    hooks.getScene = [](int32_t index, CoreString& scenePath, CoreString& levelFile)
    {
        // The index is used directly, so it must lie between 0 and 2.
        scenePath = kBuildScenes[index];
        levelFile = ("level" + std::to_string(index)).c_str();
        return true;
    };
    hooks.scriptsSceneLoaded = [](int32_t handle, int32_t mode)
    { Fake().scripts.push_back("loaded " + std::to_string(handle) + " mode " + std::to_string(mode)); };
    hooks.scriptsSceneUnloaded = [](int32_t handle) { Fake().scripts.push_back("unloaded " + std::to_string(handle)); };
    hooks.scriptsActiveSceneChanged = [](int32_t previous, int32_t next)
    { Fake().scripts.push_back("active " + std::to_string(previous) + " -> " + std::to_string(next)); };
    return hooks;
}

// A logged text without the newlines the log pipeline ends it with.
std::string Text(const CapturedLog& entry)
{
    // For "abc\n\n" the last other character is at 2, so three characters are kept. If the text is
    // empty or all newlines, the search gives npos, adding 1 wraps it to 0, and the result is
    // empty.
    return entry.text.substr(0, entry.text.find_last_not_of('\n') + 1);
}

// A null scene is written as 0, the same number the active-scene notification carries when there
// is no scene.
std::string H(const Scene* scene)
{
    return std::to_string(scene != nullptr ? scene->GetHandle() : 0);
}

class SceneManagerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The recorder is static, so without this the calls and bundle flags of the previous test
        // would carry over.
        Fake() = FakeHooks();
        StartObjectModel();
        // A fatal assertion inside StartObjectModel just returns from that function. The check
        // stops the rest of the setup from running on an object model that did not start.
        if (HasFatalFailure())
            return;
        ClearManagerTable();
        FillManagerTableTypes();
        // The unload destroys through the player loop's destroy path; the
        // fake scene hooks come after, replacing its scene list.
        InstallPlayerWiringEntry("playerloop");
        SetSceneLoadingHooks(MakeFakeHooks());
    }

    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // Registering the test class under this name is what makes a created scene fill its render
        // settings slot with a TestRenderSettings, which the manager tests then look up.
        TestRenderSettings::Register("RenderSettings", 104);
        registry.RegisterObjectClass(&s_ProbeType, &Component::GetTypeStatic(), "SceneProbe", 5101, sizeof(SceneProbe),
                                     SceneProbe::Create);
    }

    void TearDown() override
    {
        RuntimeSceneManager& manager = Manager();
        EXPECT_EQ(manager.GetIntegratingScene(), nullptr) << "a test left a scene being integrated";
        // These objects belong to no scene, so unloading the scenes below would not destroy them.
        // They go first, while the object model and the player loop's destroy path are still
        // installed.
        for (Object* object : m_Unowned)
            DestroyObjectHighLevel(object, true);
        // The loop works on a copy because RemoveScene takes entries out of the manager's own
        // array.
        dynamic_array<Scene*> scenes(manager.GetScenes());
        for (Scene* scene : scenes)
        {
            // Unloading comes before removal, since removal by itself leaves the scene's level
            // managers undestroyed.
            manager.UnloadSceneInternal(scene);
            manager.RemoveScene(scene);
        }
        // The loading list holds references of its own, apart from those of the scene array, so
        // scenes that were still loading need this step as well.
        manager.ClearLoadingScenes();
        // Drops the ids of the kept objects destroyed above.
        std::set<int32_t> kept;
        manager.CollectKeptObjects(kept);
        EXPECT_TRUE(kept.empty());
        // Releasing an operation can destroy it and drop a scene's last reference, so this has to
        // happen before StopObjectModel.
        for (AsyncOperation* operation : Fake().queued)
            operation->Release();
        SetSceneLoadingHooks(SceneLoadingHooks());
        UninstallPlayerWiringEntry("playerloop");
        ClearManagerTable();
        StopObjectModel();
    }

    static RuntimeSceneManager& Manager() { return GetSceneManager(); }

    // A game object with a Transform and a probe, under `father` or a root of
    // the scene new roots join.
    static Transform* Node(const char* name, Transform* father = nullptr)
    {
        // The list ends at the null entry. Tests that count components rely on exactly these two
        // being present.
        static const char* const kComponents[] = {"Transform", "SceneProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), kComponents);
        Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
        // The object is created as a root first and then moved under its father, so it does not
        // stay among the scene's roots.
        if (father != nullptr)
            transform->SetParent(father);
        return transform;
    }

    // The vector follows the scene's own root order from front to back. New roots are put at the
    // front, so the one created last comes first.
    static std::vector<Transform*> Roots(const Scene& scene)
    {
        std::vector<Transform*> roots;
        for (Transform* root = scene.GetFirstRoot(); root != nullptr; root = scene.GetNextRoot(*root))
            roots.push_back(root);
        return roots;
    }

    // Loads by name or index and integrates as the load operation does.
    Scene* LoadAndIntegrate(const char* name, int32_t buildIndex, bool additive)
    {
        // Callers pass either a name with index -1 or a null name with a real index. When the
        // index is not negative it decides, even if a name is given too.
        AsyncOperation* operation = Manager().LoadSceneAsync(name, buildIndex, additive, false);
        EXPECT_NE(operation, nullptr);
        if (operation == nullptr)
            return nullptr;
        // The cast holds because MakeFakeHooks builds each load operation as a FakeOperation.
        Scene* scene = static_cast<FakeOperation*>(operation)->scene;
        // The queue still holds the operation, and the operation and the manager hold the scene,
        // so the scene pointer stays valid after this release.
        operation->Release();
        // From here new roots join the incoming scene. This precedes the unloading below, which
        // removes the old scenes and leaves this one in place. SceneLoadFinished has to follow, or
        // TearDown reports a scene still being integrated.
        Manager().PushIntegratingScene(scene);
        if (!additive)
        {
            std::set<int32_t> kept;
            // Collecting also drops the ids of kept objects that have since been destroyed, so the
            // list is current before the old scenes go.
            Manager().CollectKeptObjects(kept);
            Manager().UnloadAllLoadedScenes();
        }
        // A null queue means that no managers come from a scene file.
        scene->LoadLevelGameManagers(nullptr);
        // A single load puts the new scene's managers into the manager table. An additive load
        // skips this, so the active scene's managers stay there.
        if (!additive)
            scene->ActivateLevelGameManagers();
        Manager().SceneLoadFinished(scene, additive ? kSceneLoadAdditive : kSceneLoadSingle);
        return scene;
    }

    // Objects no scene owns (kept, or made outside a scene): destroyed at the
    // end of the test.
    std::vector<Object*> m_Unowned;
};

TEST_F(SceneManagerTest, NamesMatchTheLastComponentWithoutExtensionIgnoringCase)
{
    Scene* level = Manager().CreateScene();
    level->SetPath("Assets/Scenes/level1.orvex");
    Scene* renamed = Manager().CreateScene();
    renamed->SetPath("Assets/Menu.orvex");
    // An explicit name takes the place of the one derived from the path, so this scene is found as
    // "Main" and no longer as "Menu".
    renamed->SetName("Menus/Main");
    EXPECT_STREQ(level->GetName().c_str(), "level1");

    struct Case
    {
        // A query matches either the whole name or its last component, ignoring case: "menus/MAIN"
        // and "Main" both find "Menus/Main". The query itself is not cut down, so "Scenes/level1"
        // and "Level1.orvex" do not match the name "level1", and the prefix "level" is not enough.
        const char* text;
        Scene* expected;
    } cases[] = {
        {"Level1", level},          {"LEVEL1", level},  {"Level1.orvex", nullptr},
        {"Scenes/level1", nullptr}, {"level", nullptr}, {"Main", renamed},
        {"menus/MAIN", renamed},    {"Menu", nullptr},  {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Manager().GetSceneByName(c.text), c.expected) << c.text;

    EXPECT_EQ(Manager().GetSceneByPath("Assets/Scenes/level1.orvex"), level);
    // Unlike names, paths are compared with their case.
    EXPECT_EQ(Manager().GetSceneByPath("assets/scenes/level1.orvex"), nullptr);
    EXPECT_EQ(Manager().GetSceneByHandle(renamed->GetHandle()), renamed);
}

TEST_F(SceneManagerTest, ScenesThatCannotBeFoundGiveTheirErrorAndCreateNothing)
{
    struct Case
    {
        // An index of 0 or more decides the lookup and its message, so "Level1" with index 3 fails
        // although the name exists. Index -1 leaves the lookup to the name. Other negative values
        // do not: "Level1" with -5 fails even though the build list has it.
        const char* name;
        int32_t buildIndex;
        const char* message;
    } cases[] = {
        {"", 4,
         "Scene with build index: 4 couldn't be loaded because it has not been added to the build settings.\nTo add a "
         "scene to the build settings use the menu File->Build Settings..."},
        {"Level1", 3,
         "Scene with build index: 3 couldn't be loaded because it has not been added to the build settings.\nTo add a "
         "scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        {"Level1", -5,
         "Scene 'Level1' couldn't be loaded because it has not been added to the build settings or the AssetBundle has "
         "not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"Missing", -1,
         "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps the expected count at one.
        LogCapture log;
        EXPECT_EQ(Manager().LoadSceneAsync(c.name, c.buildIndex, false, false), nullptr);
        ASSERT_EQ(log.Logs().size(), 1u) << c.name << " " << c.buildIndex;
        EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
        EXPECT_EQ(Text(log.Logs()[0]), c.message);
    }
    // The lookup hooks record nothing, so an empty list shows that no operation was created or
    // queued.
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_EQ(Manager().GetScenes().size(), 0u);
}

TEST_F(SceneManagerTest, LevelPathsComeFromLoadedBundlesThenTheBuildSettings)
{
    LevelPathRecord record;
    // The shared assets file is derived from the level: index 2 gives "level2" and
    // "sharedassets2.assets". For a scene in a bundle it is the level file's path with
    // ".sharedAssets" added, as checked further down.
    ASSERT_TRUE(GetLevelPathByBuildIndex("Level2", -1, record));
    EXPECT_EQ(std::string(record.scenePath.c_str()), "Assets/Scenes/Level2.orvex");
    EXPECT_EQ(std::string(record.levelFile.c_str()), "level2");
    EXPECT_EQ(std::string(record.sharedAssetsFile.c_str()), "sharedassets2.assets");
    EXPECT_EQ(record.buildIndex, 2);
    ASSERT_TRUE(GetLevelPathByBuildIndex(nullptr, 1, record));
    EXPECT_EQ(std::string(record.levelFile.c_str()), "level1");
    EXPECT_EQ(record.buildIndex, 1);

    // A bundle's scene counts only when its file is in memory.
    Fake().bundleHasScene = true;
    EXPECT_FALSE(GetLevelPathByBuildIndex("Bundled", -1, record));
    EXPECT_FALSE(IsSceneInLoadedBundle("Bundled"));
    Fake().bundleFileInMemory = true;
    EXPECT_TRUE(IsSceneInLoadedBundle("Bundled"));
    ASSERT_TRUE(GetLevelPathByBuildIndex("Bundled", -1, record));
    EXPECT_EQ(std::string(record.scenePath.c_str()), "Assets/Bundled/Bundled.orvex");
    EXPECT_EQ(std::string(record.levelFile.c_str()), "archive:/CAB-1/CAB-1");
    EXPECT_EQ(std::string(record.sharedAssetsFile.c_str()), "archive:/CAB-1/CAB-1.sharedAssets");
    // A scene from a bundle has no place in the build settings, so its index is -1.
    EXPECT_EQ(record.buildIndex, -1);

    // Without hooks nothing is found.
    SetSceneLoadingHooks(SceneLoadingHooks());
    EXPECT_FALSE(GetLevelPathByBuildIndex("Level2", -1, record));
    EXPECT_FALSE(GetLevelPathByBuildIndex(nullptr, 0, record));
}

TEST_F(SceneManagerTest, LoadsCreateTheSceneAndQueueItsOperation)
{
    AsyncOperation* single = Manager().LoadSceneAsync("Level1", -1, false, true);
    ASSERT_NE(single, nullptr);
    Scene* scene = static_cast<FakeOperation*>(single)->scene;
    // A single load queues two operations, the load and then a collection of unused assets. The
    // additive loads below queue just the load.
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"load level1 mode 0 now", "queue", "unused assets", "queue"}));
    EXPECT_EQ(scene->GetLoadState(), kSceneLoading);
    EXPECT_EQ(scene->GetBuildIndex(), 1);
    EXPECT_STREQ(scene->GetPath().c_str(), "Assets/Scenes/Level1.orvex");
    EXPECT_STREQ(scene->GetName().c_str(), "Level1");
    EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets1.assets");
    ASSERT_EQ(Manager().GetLoadingScenes().size(), 1u);
    EXPECT_EQ(Manager().GetLoadingScenes()[0], scene);
    // The array, the loading list and the operation hold it.
    EXPECT_EQ(scene->GetRefCount(), 3);
    // This drops the caller's reference. The queue keeps the operation alive, so the operation
    // keeps its hold on the scene, which the last check of this test depends on.
    single->Release();

    // Additive: no collection. Two loads of one path are two scenes.
    Fake().calls.clear();
    Scene* first = nullptr;
    Scene* second = nullptr;
    // The remaining thirteen bytes are zero. Reading back the third byte shows that the identifier
    // reached the scene.
    const uint8_t identifier[16] = {1, 2, 3};
    Manager()
        .LoadSceneOperation("Assets/A.orvex", "level7", "", identifier, -1, kSceneLoadAdditive, false, &first)
        ->Release();
    Manager()
        .LoadSceneOperation("Assets/A.orvex", "level7", "", identifier, -1, kSceneLoadAdditive, false, &second)
        ->Release();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"load level7 mode 1", "queue", "load level7 mode 1", "queue"}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(first->GetIdentifier()[2], 3);
    EXPECT_EQ(Manager().GetScenes().size(), 3u);
    // When two scenes share a path, the lookup returns the one created first.
    EXPECT_EQ(Manager().GetSceneByPath("Assets/A.orvex"), first);
    // The two functions count differently. The count covers scenes that finished loading, here
    // none, while the collected array also takes those still loading, here Level1 and the two
    // copies of A.
    EXPECT_EQ(Manager().GetLoadedSceneCount(), 0u);
    dynamic_array<Scene*> loaded(kMemTempAlloc);
    Manager().CollectLoadedScenes(loaded);
    EXPECT_EQ(loaded.size(), 3u);

    // A synchronous load waits for the queue.
    Fake().calls.clear();
    Scene* now = Manager().LoadSceneSync("Assets/B.orvex", "level8", "", identifier, -1, kSceneLoadAdditive);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"load level8 mode 1 now", "queue", "wait"}));

    // Without an operation factory the load fails and leaves no scene.
    SceneLoadingHooks noFactory = MakeFakeHooks();
    noFactory.createSceneLoadOperation = nullptr;
    SetSceneLoadingHooks(noFactory);
    {
        LogCapture log;
        // It starts out pointing at a real scene, so the null found afterwards proves that a
        // failed load resets the output.
        Scene* none = first;
        EXPECT_EQ(Manager().LoadSceneOperation("Assets/C.orvex", "level9", "", identifier, -1, kSceneLoadSingle, false,
                                               &none),
                  nullptr);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(log.Count("couldn't be loaded"), 1);
    }
    // The four are Level1, the two loads of A, and B. The failed load of C added nothing.
    EXPECT_EQ(Manager().GetScenes().size(), 4u);
    SetSceneLoadingHooks(MakeFakeHooks());

    // Shut-down unloads what is still loading.
    Manager().ClearLoadingScenes();
    EXPECT_EQ(Manager().GetScenes().size(), 0u);
    EXPECT_EQ(Manager().GetLoadingScenes().size(), 0u);
    EXPECT_EQ(scene->GetLoadState(), kSceneNotLoaded);
    // The count falls from 3 to 1 as the scene array and the loading list let go. The queued
    // operation is also what makes it valid to read the scene here.
    EXPECT_EQ(scene->GetRefCount(), 1) << "only the queued operation holds it now";
}

TEST_F(SceneManagerTest, TheFirstSceneIsTheBuildSettingsFirstEntryWithoutKeptObjects)
{
    Transform* kept = Node("Kept");
    // LoadFirstScene empties the list of kept objects but does not destroy the objects, so the
    // fixture has to do it.
    m_Unowned.push_back(kept->GetGameObjectPtr());
    ASSERT_TRUE(Manager().DontDestroyOnLoad(*kept));
    Scene* first = Manager().LoadFirstScene(true);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Manager().GetKeptObjects().empty());
    // The first scene loads with mode 2 and, unlike a single load, queues no collection of unused
    // assets.
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"load level0 mode 2", "queue"}));
    EXPECT_STREQ(first->GetPath().c_str(), "Assets/Scenes/Start.orvex");
    EXPECT_STREQ(first->GetSharedAssetsPath().c_str(), "sharedassets0.assets");
    EXPECT_EQ(first->GetBuildIndex(), 0);

    Fake().calls.clear();
    // The argument chooses between queueing and waiting: false asks for an immediate load and then
    // waits for the queue.
    ASSERT_NE(Manager().LoadFirstScene(false), nullptr);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"load level0 mode 2 now", "queue", "wait"}));
}

TEST_F(SceneManagerTest, ASingleLoadReplacesTheActiveSceneAnAdditiveOneDoesNot)
{
    Scene* first = LoadAndIntegrate("Start", -1, false);
    EXPECT_EQ(Manager().GetActiveScene(), first);
    EXPECT_EQ(first->GetLoadState(), kSceneLoaded);
    EXPECT_TRUE(Manager().GetLoadingScenes().empty());

    Scene* additive = LoadAndIntegrate("Level1", -1, true);
    EXPECT_EQ(Manager().GetActiveScene(), first);
    EXPECT_EQ(additive->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(Manager().GetLoadedSceneCount(), 2u);

    // The handles are read now because the single load below removes both scenes from the manager.
    const int32_t firstHandle = first->GetHandle();
    const int32_t additiveHandle = additive->GetHandle();
    Fake().scripts.clear();
    Scene* single = LoadAndIntegrate(nullptr, 2, false);
    EXPECT_EQ(Manager().GetActiveScene(), single);
    ASSERT_EQ(Manager().GetScenes().size(), 1u);
    EXPECT_EQ(Manager().GetScenes()[0], single);
    const std::string s = std::to_string(single->GetHandle());
    // Both old scenes are reported unloaded before the new one becomes active, so the previous
    // handle is 0 by then. The loaded notification comes last, when the new scene is already the
    // active one.
    EXPECT_EQ(Fake().scripts, (std::vector<std::string>{"unloaded " + std::to_string(firstHandle),
                                                        "unloaded " + std::to_string(additiveHandle),
                                                        "active 0 -> " + s, "loaded " + s + " mode 0"}));
    // The new scene's manager is the one in the table.
    EXPECT_EQ(GetManagerFromTable(kRenderSettingsSlot), single->GetLevelGameManager(kRenderSettingsSlot));
}

TEST_F(SceneManagerTest, WhileAnotherSceneLoadsNewRootsJoinIt)
{
    Scene* active = Manager().CreateAndActivateScene();
    Scene* loading = nullptr;
    Manager()
        .LoadSceneOperation("Assets/L.orvex", "level5", "", nullptr, -1, kSceneLoadAdditive, false, &loading)
        ->Release();
    // Pushing the scene redirects new roots to it without changing which scene is active.
    Manager().PushIntegratingScene(loading);
    Transform* root = Node("Root");
    EXPECT_EQ(root->GetScene(), loading);
    EXPECT_EQ(Manager().GetActiveScene(), active);
    // Finishing an additive load ends the redirection and leaves the active scene as it was, so
    // the next root goes there again.
    Manager().SceneLoadFinished(loading, kSceneLoadAdditive);
    EXPECT_EQ(Node("Later")->GetScene(), active);
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneOfTwoActivatesTheOtherFirst)
{
    Scene* first = Manager().CreateAndActivateScene();
    Transform* root = Node("Root");
    Node("Child", root);
    // Instance ids are kept instead of pointers, because the objects are destroyed by the unload
    // and can afterwards just be looked up by id.
    const int32_t rootID = root->GetGameObjectPtr()->GetInstanceID();
    Scene* second = Manager().CreateScene();
    const int32_t firstHandle = first->GetHandle();
    const int32_t managerID = first->GetLevelGameManagerInstanceID(kRenderSettingsSlot);
    ASSERT_NE(managerID, 0);
    Fake().scripts.clear();

    ASSERT_TRUE(Manager().UnloadSceneNow(first));
    EXPECT_EQ(Manager().GetActiveScene(), second);
    // The change of active scene is announced first, so its previous handle still names the scene
    // about to go. In a single load the order is reversed and that handle is 0.
    EXPECT_EQ(Fake().scripts, (std::vector<std::string>{"active " + std::to_string(firstHandle) + " -> " + H(second),
                                                        "unloaded " + std::to_string(firstHandle)}));
    EXPECT_EQ(FindObjectInInstanceIDMap(rootID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(managerID), nullptr);
    ASSERT_EQ(Manager().GetScenes().size(), 1u);
    EXPECT_EQ(Manager().GetScenes()[0], second);
    EXPECT_EQ(GetManagerFromTable(kRenderSettingsSlot), second->GetLevelGameManager(kRenderSettingsSlot));

    // The asynchronous form refuses the last one; with two it queues.
    Scene* third = Manager().CreateScene();
    Fake().calls.clear();
    AsyncOperation* unload = Manager().UnloadSceneAsync(third);
    ASSERT_NE(unload, nullptr);
    unload->Release();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"unload " + H(third), "queue"}));
    // The state changes when the operation is queued, not when it runs; the fake operation does
    // nothing. That is what makes a second unload of the same scene refused.
    EXPECT_EQ(third->GetLoadState(), kSceneUnloading);
    EXPECT_FALSE(Manager().CanUnloadScene(third)) << "already unloading";
}

TEST_F(SceneManagerTest, UnloadingTheLastLoadedSceneWarnsAndChangesNothing)
{
    Scene* only = Manager().CreateAndActivateScene();
    // The warning quotes the path, and a scene made this way has build index -1.
    only->SetPath("Assets/Only.orvex");
    Transform* root = Node("Root");
    Fake().scripts.clear();
    LogCapture log;
    EXPECT_FALSE(Manager().UnloadSceneNow(only));
    EXPECT_EQ(Manager().UnloadSceneAsync(only), nullptr);
    // The immediate and the asynchronous form each log the warning once.
    ASSERT_EQ(log.Logs().size(), 2u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
    EXPECT_EQ(Text(log.Logs()[0]), "Unloading the last loaded scene Assets/Only.orvex(build index: -1), is not "
                                   "supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to "
                                   "switch to another scene.");
    EXPECT_EQ(only->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(Manager().GetActiveScene(), only);
    EXPECT_EQ(root->GetScene(), only);
    EXPECT_TRUE(Fake().scripts.empty());
    EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(SceneManagerTest, OnlyRootGameObjectsAreKeptAndLeaveTheirScene)
{
    Scene* scene = Manager().CreateAndActivateScene();
    Transform* root = Node("Root");
    Transform* child = Node("Child", root);
    {
        LogCapture log;
        EXPECT_FALSE(Manager().DontDestroyOnLoad(*child->GetGameObjectPtr()));
        // A level manager is neither a game object nor a component on one, so it is refused with
        // the same warning as a child object.
        EXPECT_FALSE(Manager().DontDestroyOnLoad(*scene->GetLevelGameManager(kRenderSettingsSlot)));
        ASSERT_EQ(log.Logs().size(), 2u);
        for (const CapturedLog& entry : log.Logs())
        {
            EXPECT_EQ(entry.type, kLogTypeWarning);
            EXPECT_EQ(Text(entry),
                      "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        }
    }
    EXPECT_TRUE(Manager().GetKeptObjects().empty());

    // A component stands for its game object.
    ASSERT_TRUE(Manager().DontDestroyOnLoad(*root));
    // A kept root belongs to no scene any more, so no scene's unload would destroy it.
    m_Unowned.push_back(root->GetGameObjectPtr());
    ASSERT_EQ(Manager().GetKeptObjects().size(), 1u);
    EXPECT_EQ(Manager().GetKeptObjects()[0], root->GetGameObjectPtr()->GetInstanceID());
    EXPECT_EQ(root->GetScene(), nullptr);
    EXPECT_EQ(scene->GetRootCount(), 0u);
}

TEST_F(SceneManagerTest, KeptObjectsAreCollectedWithTheirWholeHierarchy)
{
    Manager().CreateAndActivateScene();
    Transform* kept = Node("Kept");
    Transform* child = Node("Child", kept);
    Transform* grandchild = Node("Grandchild", child);
    Transform* other = Node("Other");
    Transform* gone = Node("Gone");
    ASSERT_TRUE(Manager().DontDestroyOnLoad(*kept));
    ASSERT_TRUE(Manager().DontDestroyOnLoad(*gone));
    m_Unowned.push_back(kept->GetGameObjectPtr());
    // The object is destroyed after it was kept, so its id is still listed until the collection
    // below finds the object gone. It is not added to m_Unowned, which would destroy it a second
    // time.
    DestroyObjectHighLevel(gone->GetGameObjectPtr(), true);

    std::set<int32_t> expected;
    for (Transform* transform : {kept, child, grandchild})
    {
        GameObject& gameObject = *transform->GetGameObjectPtr();
        expected.insert(gameObject.GetInstanceID());
        // The two components are the Transform and the probe. With the game object that makes
        // three ids for each of the three levels, nine in total.
        ASSERT_EQ(gameObject.GetComponentCount(), 2u);
        for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            expected.insert(gameObject.GetComponentPtrAtIndex(i)->GetInstanceID());
    }
    std::set<int32_t> collected;
    Manager().CollectKeptObjects(collected);
    EXPECT_EQ(collected, expected);
    // A root that was not kept stays with its scene and is left out.
    EXPECT_EQ(collected.count(other->GetInstanceID()), 0u);
    // The destroyed one left the list.
    ASSERT_EQ(Manager().GetKeptObjects().size(), 1u);
    EXPECT_EQ(Manager().GetKeptObjects()[0], kept->GetGameObjectPtr()->GetInstanceID());
}

TEST_F(SceneManagerTest, ASceneFileKeepsItsFirstManagerOfAClassAndReportsTheOthers)
{
    Scene* scene = Manager().CreateScene();
    Object* created = scene->GetLevelGameManager(kRenderSettingsSlot);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsDerivedFrom(TestRenderSettings::GetTypeStatic()));
    // Only the classes this build has get a manager.
    Object* createdLightmaps = scene->GetLevelGameManager(kLightmapSettingsSlot);
    ASSERT_NE(createdLightmaps, nullptr);
    EXPECT_STREQ(createdLightmaps->GetType()->className, "LightmapSettings");
    Object* createdOcclusion = scene->GetLevelGameManager(kOcclusionCullingSettingsSlot);
    ASSERT_NE(createdOcclusion, nullptr);
    EXPECT_STREQ(createdOcclusion->GetType()->className, "OcclusionCullingSettings");
    Object* createdNavigation = scene->GetLevelGameManager(kNavMeshSettingsSlot);
    ASSERT_NE(createdNavigation, nullptr);
    EXPECT_STREQ(createdNavigation->GetType()->className, "NavMeshSettings");
    for (int32_t slot : {3, 29})
        EXPECT_EQ(scene->GetLevelGameManagerInstanceID(slot), 0) << slot;

    Scene* loaded = nullptr;
    Manager()
        .LoadSceneOperation("Assets/L.orvex", "level5", "", nullptr, -1, kSceneLoadAdditive, false, &loaded)
        ->Release();
    // Both managers are made outside a scene and passed in through the activation queue, standing
    // in for what a scene file would bring.
    Object* first =
        Object::Produce(&TestRenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    Object* second =
        Object::Produce(&TestRenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // The scene takes the first manager and refuses this one, so it has no owner to destroy it.
    m_Unowned.push_back(second);
    ActivationQueue queue(kMemTempAlloc);
    // The order of adding decides which manager is kept and which is reported.
    queue.Add(first);
    queue.Add(second);
    {
        LogCapture log;
        loaded->LoadLevelGameManagers(&queue);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
        EXPECT_EQ(Text(log.Logs()[0]), "Multiple managers are loaded of type: RenderSettings");
    }
    EXPECT_EQ(loaded->GetLevelGameManager(kRenderSettingsSlot), first);
    loaded->ActivateLevelGameManagers();
    EXPECT_EQ(GetManagerFromTable(kRenderSettingsSlot), first);

    // The unused-asset collection keeps every scene's managers.
    std::vector<int32_t> marked;
    UnusedAssetRootMarker marker;
    // The callback has no captures, so the vector travels through the marker's untyped collector
    // pointer.
    marker.markReachable = [](void* collector, int32_t id)
    { static_cast<std::vector<int32_t>*>(collector)->push_back(id); };
    marker.collector = &marked;
    GetGlobalCallbacks().unusedAssetRootMarking.Invoke(&marker);
    // Eight ids are expected, four managers for each of the two scenes. Both lists are sorted
    // because the marking order does not matter, and since they are vectors, an id marked twice
    // would still fail the comparison.
    std::vector<int32_t> managers{created->GetInstanceID(), createdLightmaps->GetInstanceID(),
                                  createdOcclusion->GetInstanceID(), createdNavigation->GetInstanceID(),
                                  first->GetInstanceID(),
                                  loaded->GetLevelGameManagerInstanceID(kLightmapSettingsSlot),
                                  loaded->GetLevelGameManagerInstanceID(kOcclusionCullingSettingsSlot),
                                  loaded->GetLevelGameManagerInstanceID(kNavMeshSettingsSlot)};
    std::sort(marked.begin(), marked.end());
    std::sort(managers.begin(), managers.end());
    EXPECT_EQ(marked, managers);
}

TEST_F(SceneManagerTest, MergingMovesTheRootsAndUnloadsTheSource)
{
    Scene* source = Manager().CreateAndActivateScene();
    Transform* a1 = Node("A1");
    Transform* a2 = Node("A2");
    Scene* destination = Manager().CreateScene();
    // New roots join the active scene, so the switch sends B1 to the destination.
    ASSERT_TRUE(Manager().SetActiveScene(destination));
    Transform* b1 = Node("B1");
    EXPECT_EQ(Roots(*source), (std::vector<Transform*>{a2, a1})) << "new roots go to the front";

    // The list is static so that the callback can use it without a capture. It is cleared because
    // a static would keep its entries if the test ran again in the same process.
    static std::vector<std::string> merged;
    merged.clear();
    auto record = [](int32_t from, int32_t to)
    { merged.push_back(std::to_string(from) + " -> " + std::to_string(to)); };
    GetGlobalCallbacks().scenesMerged.Register(record);
    // The text is built before the merge, which removes the source scene.
    const std::string expected = H(source) + " -> " + H(destination);
    Manager().MergeScenes(source, destination);
    // The callback list is global, so leaving the entry in would let later merges call it too.
    GetGlobalCallbacks().scenesMerged.Unregister(record);

    EXPECT_EQ(merged, (std::vector<std::string>{expected}));
    // The moved roots go behind those already in the destination and keep their order: [b1] and
    // [a2, a1] become [b1, a2, a1].
    EXPECT_EQ(Roots(*destination), (std::vector<Transform*>{b1, a2, a1}));
    for (Transform* root : {a1, a2, b1})
        EXPECT_EQ(root->GetScene(), destination);
    ASSERT_EQ(Manager().GetScenes().size(), 1u);
    EXPECT_EQ(Manager().GetScenes()[0], destination);
    EXPECT_NE(FindObjectInInstanceIDMap(a1->GetInstanceID()), nullptr) << "moved roots survive the unload";
}

TEST_F(SceneManagerTest, OnlyALoadedSceneThatIsNotActiveCanBeActivated)
{
    Scene* loaded = Manager().CreateScene();
    Scene* loading = nullptr;
    Manager()
        .LoadSceneOperation("Assets/L.orvex", "level5", "", nullptr, -1, kSceneLoadAdditive, false, &loading)
        ->Release();
    EXPECT_FALSE(Manager().SetActiveScene(nullptr));
    EXPECT_FALSE(Manager().SetActiveScene(loading));
    Fake().scripts.clear();
    EXPECT_TRUE(Manager().SetActiveScene(loaded));
    // Activating the scene that is already active returns false and sends no notification, so the
    // scripts list below holds a single entry.
    EXPECT_FALSE(Manager().SetActiveScene(loaded));
    EXPECT_EQ(Fake().scripts, (std::vector<std::string>{"active 0 -> " + H(loaded)}));
    // A removed scene stops being the active one.
    loaded->Retain();
    EXPECT_TRUE(Manager().RemoveScene(loaded));
    EXPECT_FALSE(Manager().RemoveScene(loaded));
    EXPECT_EQ(Manager().GetActiveScene(), nullptr);
    // The scene has left the array, so TearDown will not unload it. Its managers have to be
    // destroyed by hand before the test's reference is released.
    loaded->DestroyLevelGameManagers();
    loaded->Release();
}
} // namespace
