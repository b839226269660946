// The load operations over files written to a scratch folder, run through
// the process's preload queue and its loading thread with the store's scene
// loading installed: awake order of early assets, the integration queue's
// try-lock and pending uploads, scene loads by mode (kept objects, the unload
// step, "OnLevelWasLoaded", additive loads), held scene activation, loads
// that are done at once, and the preload list read from a file.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"

// One 32-bit value; its awake is recorded as "<class>:<value>".
class AwakeThing : public Object
{
    // The macro declares the Transfer members, and the template below reads one word, m_Value,
    // after the base class's part. Classes derived from this one inherit that layout, so a single
    // file writer serves them all.
    DECLARE_OBJECT_SERIALIZE()

public:
    AwakeThing(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_CLASS(AwakeThing, Object)

    void AwakeAfterLoad(int32_t) override
    {
        // The class name comes from the virtual GetType, so a derived class with its own record
        // shows up under its own name: a texture holding 30 is recorded as "Texture:30", a plain
        // object holding 1 as "AwakeThing:1".
        s_Awakes.push_back(std::string(GetType()->className) + ":" + std::to_string(m_Value));
    }

    int32_t m_Value = 0;
    // Shared by every instance and by the derived classes, so the entries stand in the order of
    // the awakes. SetUp empties it; otherwise one test's awakes would leak into the next test's
    // comparison.
    static inline std::vector<std::string> s_Awakes;
};

template<class TransferFunction>
void AwakeThing::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
}
IMPLEMENT_OBJECT_SERIALIZE(AwakeThing)
ORVEX_IMPLEMENT_UNLISTED_CLASS(AwakeThing, 1420)

namespace
{
enum : int32_t
{
    // Must stay equal to the number given to ORVEX_IMPLEMENT_UNLISTED_CLASS above, because
    // ThingFile writes this value as the class of its objects.
    kThingClass = 1420,
    kTextureClass = 28,
    kShaderClass = 48,
    kMaterialClass = 21,
    kListenerClass = 1421,
};

// Classes named as the loading steps and the activation rules name them.
struct NamedRecords
{
    // The records start empty and are filled by RegisterTestClasses. Their addresses are the
    // identity of the types: GetType returns them and the upload hook compares against them, so
    // they need static storage.
    RuntimeTypeRecord texture, shader, material, listener, levelManager;
} s_Records;

// A level game manager of slot 26, made for every loaded scene.
class LevelManagerStandIn : public LevelGameManager
{
public:
    LevelManagerStandIn(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(LevelManagerStandIn, label, label, mode);
    }
    const RuntimeTypeRecord* GetType() const override { return &s_Records.levelManager; }
};

// The template argument picks a member of NamedRecords, which gives one distinct class per record
// without repeating the code. Data and awake recording come from AwakeThing; only the reported
// type differs.
template<RuntimeTypeRecord NamedRecords::*kRecord>
class Named : public AwakeThing
{
public:
    Named(MemoryLabel label, ObjectCreationMode mode) : AwakeThing(label, mode) {}
    static Object* Create(MemoryLabel label, ObjectCreationMode mode) { return ORVEX_NEW(Named, label, label, mode); }
    const RuntimeTypeRecord* GetType() const override { return &(s_Records.*kRecord); }
};

// A component that records the "OnLevelWasLoaded" it hears.
class LevelListener : public Component
{
public:
    LevelListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &s_Records.listener; }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(LevelListener, label, label, mode);
    }
    // One entry per message, holding its data value, so a test can tell both how often the
    // listener was called and with which scene index.
    std::vector<intptr_t> heard;
};

// The cast is valid because this callback is registered for s_Records.listener alone, and
// LevelListener is the class that reports that record.
void RecordLevelWasLoaded(Object* receiver, int32_t, MessageData& data)
{
    static_cast<LevelListener*>(receiver)->heard.push_back(data.data);
}

// The class is the last member so that it can be left out: {1, 3} is a plain AwakeThing with path
// ID 1 and value 3, while {3, 30, kTextureClass} is a texture.
struct ThingEntry
{
    int64_t pathID;
    int32_t value;
    int32_t classID = kThingClass;
};

// Objects are written in the order of the list, which lets a test choose a file order that differs
// from the awake order it expects. The payload of an object is the single word that
// AwakeThing::Transfer reads.
SerializedFileWriter ThingFile(std::initializer_list<ThingEntry> things)
{
    SerializedFileWriter writer;
    writer.typeTrees = false;
    for (const ThingEntry& thing : things)
        writer.objects.push_back(
            MakeObject(thing.pathID, RecordOfClass(writer, thing.classID), Words({uint32_t(thing.value)})));
    return writer;
}

// The scene list of these tests: five scenes, "level<i>" each.
SceneLoadingHooks WithSceneList(SceneLoadingHooks hooks)
{
    // Valid scene indices are therefore 0 to 4; the tests load scenes by these numbers.
    hooks.getSceneCount = []() -> uint32_t { return 5; };
    // No path resolves to a scene here, so the tests pass a null path and an index to
    // LoadSceneAsync.
    hooks.getSceneIndex = [](const char*) -> int32_t { return -1; };
    // Index 3 gives "Assets/Scenes/Scene3.orvex" and "level3". The level name is relative, so it
    // is found because SetUp makes the scratch folder the current directory.
    hooks.getScene = [](int32_t index, CoreString& scenePath, CoreString& levelFile)
    {
        scenePath = ("Assets/Scenes/Scene" + std::to_string(index) + ".orvex").c_str();
        levelFile = ("level" + std::to_string(index)).c_str();
        return true;
    };
    return hooks;
}

// Pending uploads of these tests: every texture has one while the flag says.
std::atomic<bool> s_UploadsPending{false};
// Read by the isUploadFinished hook. With uploads pending and this flag false, a texture stays
// blocked until the test turns the flag on.
std::atomic<bool> s_UploadsFinished{true};

// Game objects made by the after-awake callback of every scene load.
std::vector<int32_t> s_CreatedListeners;
// Stores instance IDs instead of pointers because a later single load destroys these objects; a
// lookup by ID then gives null, which the tests check.
void CreateListenerAfterAwake(int32_t, void*, int32_t)
{
    static const char* const kComponents[] = {"Transform", "LevelListener", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("made on load"), kComponents);
    gameObject->Activate();
    s_CreatedListeners.push_back(gameObject->GetInstanceID());
}

// Sets up process-wide state (hooks, manager table, current directory, static lists) around each
// test. Whatever SetUp installs, TearDown has to take back, or the next test starts with it.
class LoadOperationThreadTest : public PlayerStoreFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // AwakeThing is registered first because its record serves as the base of the three named
        // classes that follow.
        AwakeThing::RegisterClass(registry);
        const RuntimeTypeRecord* thing = &AwakeThing::GetTypeStatic();
        registry.RegisterObjectClass(&s_Records.texture, thing, "Texture", kTextureClass, 0,
                                     Named<&NamedRecords::texture>::Create);
        registry.RegisterObjectClass(&s_Records.shader, thing, "Shader", kShaderClass, 0,
                                     Named<&NamedRecords::shader>::Create);
        registry.RegisterObjectClass(&s_Records.material, thing, "Material", kMaterialClass, 0,
                                     Named<&NamedRecords::material>::Create);
        registry.RegisterObjectClass(&s_Records.listener, &Component::GetTypeStatic(), "LevelListener", kListenerClass,
                                     sizeof(LevelListener), LevelListener::Create);
        // Registered as "RenderSettings" under LevelGameManager; the additive test looks these
        // managers up through kRenderSettingsSlot.
        registry.RegisterObjectClass(&s_Records.levelManager, &LevelGameManager::GetTypeStatic(), "RenderSettings", 104,
                                     sizeof(LevelManagerStandIn), LevelManagerStandIn::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(s_Records.listener, kOnLevelWasLoaded, RecordLevelWasLoaded,
                                        kOnLevelWasLoaded.GetParameterType());
    }

    void SetUp() override
    {
        PlayerStoreFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the steps below build on the fixture.
        if (HasFatalFailure())
            return;
        AwakeThing::s_Awakes.clear();
        s_CreatedListeners.clear();
        s_UploadsPending = false;
        s_UploadsFinished = true;
        // The table is emptied before its types are filled in, so no manager of an earlier test
        // remains in a slot.
        ClearManagerTable();
        FillManagerTableTypes();
        m_PreviousDirectory = SetFileSystemCurrentDirectory(m_Folder.c_str());
        InstallSceneLoading();
        // The player loop's steps of a single scene load (the unload of the
        // replaced scenes' game objects, the unused-asset collection); the
        // test's scene list and loading members come after.
        InstallPlayerWiringEntry("playerloop");
        // Takes the hooks as installed so far and replaces just the three scene list members.
        // Passing fresh hooks instead would drop the operation members that InstallSceneLoading
        // has set.
        SetSceneLoadingHooks(WithSceneList(GetSceneLoadingHooks()));
        LoadingHooks loading = GetLoadingHooks();
        // Leaves command and fence untouched for anything but a texture, and for textures too
        // while the flag is off. That is how an object without an upload is reported.
        loading.getPendingUpload = [](Object& object, uint32_t& command, uint32_t& fence)
        {
            if (s_UploadsPending && object.GetType() == &s_Records.texture)
            {
                command = 40;
                fence = 7;
            }
        };
        // Answers true only for the very pair handed out above, so a command or fence that got
        // lost or mixed up on the way would keep the texture waiting and fail the test.
        loading.isUploadFinished = [](uint32_t command, uint32_t fence)
        { return command == 40 && fence == 7 && s_UploadsFinished.load(); };
        SetLoadingHooks(loading);
    }

    void TearDown() override
    {
        CleanupSceneLoading();
        RuntimeSceneManager& manager = GetSceneManager();
        // A copy of the list, since RemoveScene changes the manager's own list while this loop
        // runs.
        dynamic_array<Scene*> scenes(manager.GetScenes());
        for (Scene* scene : scenes)
        {
            manager.UnloadSceneInternal(scene);
            manager.RemoveScene(scene);
        }
        // Unloading the scenes does not reach these objects, as no scene owns them. They must be
        // gone before the check for kept objects below.
        for (int32_t id : m_Unowned)
            DestroyObjectHighLevel(FindObjectInInstanceIDMap(id), true);
        // Proves that no kept object outlives the test, where it would survive into the scenes of
        // the next one.
        std::set<int32_t> kept;
        manager.CollectKeptObjects(kept);
        EXPECT_TRUE(kept.empty());
        UninstallPlayerWiringEntry("playerloop");
        // Hooks are global, so empty ones are put back; the lambdas and the test's scene list must
        // not serve later tests.
        SetSceneLoadingHooks(SceneLoadingHooks());
        SetLoadingHooks(LoadingHooks());
        SetFileSystemCurrentDirectory(m_PreviousDirectory.c_str());
        ClearManagerTable();
        // What the loads made and no scene destroyed.
        dynamic_array<int32_t> live(kMemTempAlloc);
        // Collects the remaining objects with positive instance IDs into m_Objects. This has to
        // happen before the base TearDown call, which follows last.
        Object::FindAllObjectsWithInstanceIDs(Object::GetTypeStatic(), live);
        for (int32_t id : live)
            if (Object* object = FindObjectInInstanceIDMap(id); object != nullptr && id > 0)
                m_Objects.push_back(object);
        PlayerStoreFixture::TearDown();
    }

    // Works before the object is loaded as well; the tests use it to name the objects they are
    // about to request.
    int32_t IDOf(const std::string& path, int64_t pathID)
    {
        return m_Store->GetInstanceIDFromPathAndPathID(path.c_str(), pathID);
    }

    // The assets file of these tests, material and shader before the texture.
    std::string WriteAssets(const char* name)
    {
        // Path ID 1 is the material with 10, 2 the shader with 20, 3 the texture with 30. This is
        // the reverse of the awake order the tests expect, so a load that just followed the file
        // would be noticed.
        return Write(name, ThingFile({{1, 10, kMaterialClass}, {2, 20, kShaderClass}, {3, 30, kTextureClass}}));
    }

    // A LoadObjectsOperation over every object of the assets file, performed
    // here on the main thread.
    LoadObjectsOperation* PerformedAssetLoad(const std::string& path)
    {
        // Bypasses the preload queue, so no frame step integrates the operation behind the test's
        // back. The caller drives IntegrateTimeSliced until it returns true, then calls
        // IntegrateMainThread and Release.
        LoadObjectsOperation* operation = ORVEX_NEW(LoadObjectsOperation, kMemSerialization, kMemSerialization);
        for (int64_t pathID : {1, 2, 3})
            operation->GetInstanceIDs().push_back(IDOf(path, pathID));
        operation->Perform();
        // Set by hand because Perform was called directly and no loading thread is involved to
        // advance the state.
        operation->SetState(kAsyncOperationPerformed);
        return operation;
    }

    // Frames until the operation is done; false when it does not finish.
    static bool RunFramesUntilDone(AsyncOperation& operation)
    {
        // The loading thread works in parallel, so the sleep gives it time between frames. 2000
        // frames of at least a millisecond give it about two seconds before the test fails instead
        // of hanging.
        for (int frame = 0; frame < 2000 && !operation.IsDone(); ++frame)
        {
            GetPreloadManager().UpdatePreloading();
            ThreadSleep(0.001);
        }
        return operation.IsDone();
    }

    // A root game object with a Transform and a listener; with `child` it
    // gets a child game object too.
    GameObject* Root(const char* name, bool child)
    {
        static const char* const kComponents[] = {"Transform", "LevelListener", nullptr};
        GameObject* root = CreateGameObject(CoreString(name), kComponents);
        if (child)
        {
            GameObject* below = CreateGameObject(CoreString("child"), kComponents);
            // The parent is set before the activation below, so that SetActiveRecursively on the
            // root reaches the child too.
            static_cast<Transform*>(below->QueryTransform())
                ->SetParent(static_cast<Transform*>(root->QueryTransform()));
        }
        root->SetActiveRecursively(true);
        return root;
    }

    // Returns null when the game object no longer exists. The listener is looked up afresh from
    // the ID because a pointer held across a scene load could dangle.
    static LevelListener* ListenerOf(int32_t gameObjectID)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(gameObjectID));
        return gameObject != nullptr ? static_cast<LevelListener*>(gameObject->QueryComponentByType(s_Records.listener))
                                     : nullptr;
    }

    CoreString m_PreviousDirectory;
    // Game objects no scene owns (kept ones): destroyed at the end.
    std::vector<int32_t> m_Unowned;
};

TEST_F(LoadOperationThreadTest, AssetsAwakeTextureShaderMaterialWhateverTheFileOrder)
{
    const std::string path = WriteAssets("assets");
    const int32_t ids[] = {IDOf(path, 1), IDOf(path, 2), IDOf(path, 3)};
    LoadObjectsOperation* operation = CreateLoadObjectsOperation(path.c_str(), ids, 3);
    // Integration needs the main thread, and this thread has not pumped the queue yet, so the
    // operation cannot be done whatever the loading thread has managed so far.
    EXPECT_FALSE(operation->IsDone());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(AwakeThing::s_Awakes, (std::vector<std::string>{"Texture:30", "Shader:20", "Material:10"}));
    for (int32_t id : ids)
        EXPECT_NE(FindObjectInInstanceIDMap(id), nullptr);
    operation->Release();

    // A resource load with nothing under its path is done at once, unqueued.
    LoadObjectsOperation* empty = CreateLoadObjectsOperation("nothing/here", nullptr, 0);
    EXPECT_TRUE(empty->IsDone());
    EXPECT_EQ(empty->GetProgress(), 1.0f);
    // Shows that the empty operation never entered the queue, so nothing has to be pumped before
    // it is released.
    EXPECT_FALSE(GetPreloadManager().IsLoading());
    empty->Release();
}

TEST_F(LoadOperationThreadTest, DrainingWhileAnotherThreadHoldsTheActivationLockAwakesNothing)
{
    LoadObjectsOperation* operation = PerformedAssetLoad(WriteAssets("assets"));
    Semaphore locked;
    Semaphore release;
    // The lock is taken and released on the same helper thread. The first semaphore makes sure it
    // is held before the main thread tries, the second keeps it held until both tries are over.
    std::thread holder(
        [&]()
        {
            m_Store->LockActivation();
            locked.Signal();
            release.WaitForSignal();
            m_Store->UnlockActivation();
        });
    locked.WaitForSignal();
    // Must return instead of blocking: the holder waits for a signal that this thread sends later,
    // so waiting here would deadlock. The same slice of 1000 succeeds once the lock is free, so
    // the false comes from the lock and not from the time budget.
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000)) << "a frame later it tries again, still without waiting";
    EXPECT_TRUE(AwakeThing::s_Awakes.empty());
    release.Signal();
    holder.join();

    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(AwakeThing::s_Awakes, (std::vector<std::string>{"Texture:30", "Shader:20", "Material:10"}));
    operation->IntegrateMainThread();
    operation->Release();
}

TEST_F(LoadOperationThreadTest, APendingUploadHoldsTheWholeQueueUntilItFinishes)
{
    // Set before the load is performed, so the hook reports the texture's upload no matter at
    // which step it is asked.
    s_UploadsPending = true;
    s_UploadsFinished = false;
    LoadObjectsOperation* operation = PerformedAssetLoad(WriteAssets("assets"));
    // Several tries with an unfinished upload; none may skip the texture, which is first in awake
    // order, to reach the shader or the material.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_TRUE(AwakeThing::s_Awakes.empty()) << "the shader and material wait behind the texture";

    s_UploadsFinished = true;
    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(AwakeThing::s_Awakes, (std::vector<std::string>{"Texture:30", "Shader:20", "Material:10"}));
    operation->IntegrateMainThread();
    operation->Release();
}

TEST_F(LoadOperationThreadTest, SingleLoadsKeepDontDestroyOnLoadRootsAndOnlyLaterScenesHearOnLevelWasLoaded)
{
    Write("level0", ThingFile({{1, 1}}));
    WriteAssets("sharedassets0.assets");
    Write("level3", ThingFile({{1, 3}}));
    // Registered before the first load, so both loads make a listener: index 0 belongs to the
    // first scene, index 1 to scene 3.
    GetGlobalCallbacks().sceneLoaded.Register(CreateListenerAfterAwake);

    Scene* first = GetSceneManager().LoadFirstScene(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(GetSceneManager().GetActiveScene(), first);
    // The objects of "sharedassets0.assets" awake before the object of "level0", and among
    // themselves in the order texture, shader, material.
    EXPECT_EQ(AwakeThing::s_Awakes,
              (std::vector<std::string>{"Texture:30", "Shader:20", "Material:10", "AwakeThing:1"}));
    ASSERT_EQ(s_CreatedListeners.size(), 1u);
    ASSERT_NE(ListenerOf(s_CreatedListeners[0]), nullptr);
    EXPECT_TRUE(ListenerOf(s_CreatedListeners[0])->heard.empty()) << "the first scene sends no OnLevelWasLoaded";

    GameObject* kept = Root("kept", true);
    Transform* keptChild = static_cast<Transform*>(kept->QueryTransform())->GetChild(0);
    // IDs are noted before the load, because afterwards the pointers to destroyed objects can no
    // longer be used.
    const int32_t keptID = kept->GetInstanceID();
    const int32_t keptChildID = keptChild->GetGameObjectPtr()->GetInstanceID();
    const int32_t keptListenerID = ListenerOf(keptID)->GetInstanceID();
    ASSERT_TRUE(GetSceneManager().DontDestroyOnLoad(*kept));
    // From here on no scene destroys this root, so TearDown has to. Its child goes with it and
    // needs no entry of its own.
    m_Unowned.push_back(keptID);
    GameObject* doomed = Root("doomed", true);
    const int32_t doomedID = doomed->GetInstanceID();
    const int32_t doomedChildID =
        static_cast<Transform*>(doomed->QueryTransform())->GetChild(0)->GetGameObjectPtr()->GetInstanceID();

    // Not additive, and completing immediately: the single UpdatePreloading below must do loading,
    // unloading and integration in one step, without a frame loop.
    AsyncOperation* load = GetSceneManager().LoadSceneAsync(nullptr, 3, false, true);
    ASSERT_NE(load, nullptr);
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(load->IsDone()) << "a load that must complete immediately finishes in the next frame step";
    load->Release();

    EXPECT_NE(FindObjectInInstanceIDMap(keptID), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(keptChildID), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(keptListenerID), nullptr);
    EXPECT_FALSE(FindObjectInInstanceIDMap(keptID)->IsMarkedKept()) << "the marks are cleared again";
    EXPECT_EQ(FindObjectInInstanceIDMap(doomedID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(doomedChildID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(s_CreatedListeners[0]), nullptr) << "made in the first scene";
    // Exactly one message, carrying the build index of the new scene. The kept listener hears it
    // although it was made before that scene.
    EXPECT_EQ(ListenerOf(keptID)->heard, std::vector<intptr_t>{3});
    ASSERT_EQ(s_CreatedListeners.size(), 2u);
    // This listener is made inside the sceneLoaded callback and still hears the message, so the
    // message has to go out after that callback.
    EXPECT_EQ(ListenerOf(s_CreatedListeners[1])->heard, std::vector<intptr_t>{3});
    EXPECT_EQ(AwakeThing::s_Awakes.back(), "AwakeThing:3");
    ASSERT_EQ(GetSceneManager().GetScenes().size(), 1u);
    EXPECT_EQ(GetSceneManager().GetActiveScene()->GetBuildIndex(), 3);
    GetGlobalCallbacks().sceneLoaded.Unregister(CreateListenerAfterAwake);
}

TEST_F(LoadOperationThreadTest, AnAdditiveLoadKeepsEverySceneObjectAndTheActiveScene)
{
    Write("level0", ThingFile({{1, 1}}));
    Write("level2", ThingFile({{1, 2}}));
    Scene* first = GetSceneManager().LoadFirstScene(false);
    ASSERT_NE(first, nullptr);
    Object* firstManager = GetManagerFromTable(kRenderSettingsSlot);
    ASSERT_NE(firstManager, nullptr);
    // Ties the active table entry to the first scene, which gives the later comparison its
    // meaning.
    EXPECT_EQ(firstManager->GetInstanceID(), first->GetLevelGameManagerInstanceID(kRenderSettingsSlot));
    GameObject* earlier = Root("earlier", true);
    const int32_t earlierID = earlier->GetInstanceID();
    EXPECT_EQ(static_cast<Transform*>(earlier->QueryTransform())->GetScene(), first);

    // Registered after the first load, so the one listener counted below can only stem from the
    // additive load.
    GetGlobalCallbacks().sceneLoaded.Register(CreateListenerAfterAwake);
    AsyncOperation* load = GetSceneManager().LoadSceneAsync(nullptr, 2, true, false);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(RunFramesUntilDone(*load));
    load->Release();
    GetGlobalCallbacks().sceneLoaded.Unregister(CreateListenerAfterAwake);

    EXPECT_NE(FindObjectInInstanceIDMap(earlierID), nullptr) << "no unload step";
    EXPECT_EQ(GetSceneManager().GetActiveScene(), first);
    EXPECT_EQ(GetSceneManager().GetLoadedSceneCount(), 2u);
    const int32_t secondManager =
        GetSceneManager().GetScenes().back()->GetLevelGameManagerInstanceID(kRenderSettingsSlot);
    // "level2" holds just an AwakeThing, so this manager was made by the load and not read from
    // the file.
    EXPECT_NE(secondManager, 0) << "the added scene has its own manager";
    EXPECT_EQ(GetManagerFromTable(kRenderSettingsSlot), firstManager) << "and leaves it inactive";
    ASSERT_EQ(s_CreatedListeners.size(), 1u);
    EXPECT_TRUE(ListenerOf(s_CreatedListeners[0])->heard.empty()) << "no OnLevelWasLoaded for an additive load";
    EXPECT_EQ(AwakeThing::s_Awakes, (std::vector<std::string>{"AwakeThing:1", "AwakeThing:2"}));
}

TEST_F(LoadOperationThreadTest, HeldSceneActivationWaitsAtNinetyAndBlocksLaterOperations)
{
    Write("level1", ThingFile({{1, 1}}));
    const std::string assets = WriteAssets("assets");
    AsyncOperation* scene = GetSceneManager().LoadSceneAsync(nullptr, 1, true, false);
    ASSERT_NE(scene, nullptr);
    // Comes before any frame step, so the scene cannot be integrated before it is held.
    scene->SetAllowSceneActivation(false);
    EXPECT_FALSE(scene->GetAllowSceneActivation());
    const int32_t ids[] = {IDOf(assets, 3)};
    LoadObjectsOperation* later = CreateLoadObjectsOperation(assets.c_str(), ids, 1);

    // Until the loading thread performed both, then a good many frames more.
    int frames = 0;
    // Waits for both operations to be performed. This shows that a held scene does not stop the
    // loading thread; what it holds back is the integration on the main thread.
    for (; frames < 2000 &&
           (scene->GetState() != kAsyncOperationPerformed || later->GetState() != kAsyncOperationPerformed);
         ++frames)
    {
        GetPreloadManager().UpdatePreloading();
        ThreadSleep(0.001);
    }
    // Gives the later operation ample chance to integrate. Without these frames the checks below
    // could pass merely because its turn had not come.
    for (int frame = 0; frame < 20; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FLOAT_EQ(scene->GetProgress(), 0.9f);
    EXPECT_FALSE(scene->IsDone());
    EXPECT_FALSE(later->IsDone()) << "behind the held scene";
    EXPECT_TRUE(AwakeThing::s_Awakes.empty());
    EXPECT_EQ(FindSceneLoadOperation(GetSceneManager().GetLoadingScenes()[0]), scene);

    scene->SetAllowSceneActivation(true);
    // Waiting for the later operation is enough: it stands behind the scene, so once it is done
    // the scene must be done as well.
    EXPECT_TRUE(RunFramesUntilDone(*later));
    EXPECT_TRUE(scene->IsDone());
    EXPECT_EQ(scene->GetProgress(), 1.0f);
    EXPECT_EQ(AwakeThing::s_Awakes, (std::vector<std::string>{"AwakeThing:1", "Texture:30"}));
    scene->Release();
    later->Release();
}

TEST_F(LoadOperationThreadTest, InstallingAndCleaningUpTouchOnlyTheStoresMembers)
{
    // Starts from hooks that hold nothing but the scene list, so the members checked next must
    // come from InstallSceneLoading and not from SetUp.
    SetSceneLoadingHooks(WithSceneList(SceneLoadingHooks()));
    InstallSceneLoading();
    const SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    EXPECT_NE(hooks.createSceneLoadOperation, nullptr);
    EXPECT_NE(hooks.createSceneUnloadOperation, nullptr);
    EXPECT_NE(hooks.createUnloadUnusedAssetsOperation, nullptr);
    EXPECT_NE(hooks.queueOperation, nullptr);
    EXPECT_NE(hooks.waitForAllAsyncOperations, nullptr);
    ASSERT_NE(hooks.isStreamFromMemory, nullptr);
    EXPECT_FALSE(hooks.isStreamFromMemory("level0"));
    ASSERT_NE(hooks.getSceneCount, nullptr) << "the scene list stays";
    EXPECT_EQ(hooks.getSceneCount(), 5u);

    // TearDown calls this a second time, so the cleanup has to cope with members that are already
    // cleared.
    CleanupSceneLoading();
    EXPECT_EQ(GetSceneLoadingHooks().createSceneLoadOperation, nullptr);
    EXPECT_EQ(GetSceneLoadingHooks().queueOperation, nullptr);
    EXPECT_EQ(GetSceneLoadingHooks().isStreamFromMemory, nullptr);
    EXPECT_NE(GetSceneLoadingHooks().getScene, nullptr);
}

TEST_F(LoadOperationThreadTest, AnUnreadableLevelFileIsReportedAndItsSceneStillFinishes)
{
    {
        std::ofstream garbage(m_Folder + "/level4", std::ios::binary);
        garbage << std::string(64, '\xff');
    }
    // Its object 1 is no preload list: the load goes on without one.
    Write("sharedassets4.assets", ThingFile({{1, 7}}));
    // Starts before the load is requested, so that the message is caught whichever step reports
    // it.
    LogCapture log;
    AsyncOperation* load = GetSceneManager().LoadSceneAsync(nullptr, 4, true, false);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(RunFramesUntilDone(*load));
    load->Release();
    EXPECT_EQ(log.Count("Unknown error occurred while loading 'level4'."), 1);
    EXPECT_EQ(GetSceneManager().GetLoadedSceneCount(), 1u);
    // The assets file is still loaded and its object awakes, even though the level file next to it
    // yields nothing.
    EXPECT_EQ(AwakeThing::s_Awakes, std::vector<std::string>{"AwakeThing:7"});
}

TEST_F(LoadOperationThreadTest, APreloadListReadFromItsFileNamesItsAssetsAndRoundTrips)
{
    // "m_Name" "pre", two references into the same file, one bundle name.
    SerializedFileWriter writer;
    writer.typeTrees = false;
    // The second argument of MakeObject below is an index into these types: 0 is the preload
    // list's class, 1 the texture's.
    writer.types.push_back(MakeType(150));
    writer.types.push_back(MakeType(kTextureClass));
    // A reference takes three words, the file and then the 64-bit path ID with its low word first:
    // 0, 2, 0 names object 2 of this same file.
    writer.objects.push_back(
        MakeObject(1, 0, Words({3, 0x00657270, 2, 0, 2, 0, 0, 3, 0, 1, 6, 0x646e7562, 0x0000656c})));
    writer.objects.push_back(MakeObject(2, 1, Words({20})));
    writer.objects.push_back(MakeObject(3, 1, Words({30})));
    const std::string path = Write("sharedassets1.assets", writer);

    dynamic_array<int32_t> assets(kMemTempAlloc);
    ASSERT_TRUE(m_Store->GetPreloadAssetInstanceIDs(path.c_str(), 1, assets));
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[0], IDOf(path, 2));
    EXPECT_EQ(assets[1], IDOf(path, 3));
    // The array is compared again after the round trip, so this failed call must also leave its
    // two entries as they are.
    EXPECT_FALSE(m_Store->GetPreloadAssetInstanceIDs(path.c_str(), 2, assets)) << "a texture is no preload list";

    // Reading the list has left the object itself loaded, so it can be found by its ID and checked
    // directly.
    PreloadData* read = static_cast<PreloadData*>(FindObjectInInstanceIDMap(IDOf(path, 1)));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName(), "pre");
    ASSERT_EQ(read->GetDependencies().size(), 1u);
    EXPECT_EQ(read->GetDependencies()[0], "bundle");

    PreloadData* copy = Make<PreloadData>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *read, 0);
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_STREQ(copy->GetName(), "pre");
    dynamic_array<int32_t> copied(kMemTempAlloc);
    copy->GetAssetInstanceIDs(copied);
    // References survive the round trip as the same instance IDs, in the same order.
    EXPECT_EQ(std::vector<int32_t>(copied.begin(), copied.end()), std::vector<int32_t>(assets.begin(), assets.end()));
    EXPECT_EQ(copy->GetDependencies().size(), 1u);
}
} // namespace
