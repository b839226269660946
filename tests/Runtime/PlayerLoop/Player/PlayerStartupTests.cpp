/*
 * Checks how the player finds its data folder, picks its first screen mode, quits, resets after a
 * level load and unloads a bundle. The folder tests work on real files in a scratch folder, while
 * the resolution tests swap in stub startup steps that read the current case through a global
 * pointer and log what they are asked to do. The quit tests compare a refused quit with one that
 * goes ahead. Manager slots, startup steps, the pause state and the current directory are
 * process-wide, so the order in which tests set and restore them matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/AssetBundleServices.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/Player/PlayerStartupSteps.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/QuitListenerFixture.h"
#include "Support/Scratch.h"

namespace
{
using testsupport::MakeScratchFolder;
using testsupport::RemoveTree;

// The file gets one byte, which the read request in the cleanup test later asks for. The parent
// folder has to exist, since fopen makes none. A failed assertion leaves only this function, so
// the calling test carries on after it.
void Touch(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs("x", file);
    std::fclose(file);
}

class DataFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Created first and destroyed last, so the file system is there for the whole life of the
        // scratch folder.
        CreateFileSystem();
        m_Folder = MakeScratchFolder("datafolder");
        // A fatal failure here keeps the test body from running, so no test goes on to build paths
        // such as "/0" from an empty root.
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        RemoveTree(m_Folder);
        DestroyFileSystem();
    }
    std::string m_Folder;
};

// The two built-in resource names, as scenes store them and in any case,
// lead to their fixed files in the data folder; other names keep their own
// place.
TEST_F(DataFolderTest, BuiltinResourceNamesLeadToTheirFilesInTheDataFolder)
{
    // The store is process-wide. It is made only when there is none and destroyed only when this
    // test made it, so a store set up elsewhere survives.
    const bool ownStore = GetPlayerPersistentObjectStore() == nullptr;
    PlayerPersistentObjectStore& store =
        ownStore ? *CreatePlayerPersistentObjectStore() : *GetPlayerPersistentObjectStore();
    // The call returns the directory that was current until now, which is put back at the end so
    // that later tests do not run inside a removed folder.
    const CoreString previous = SetFileSystemCurrentDirectory(m_Folder.c_str());
    LoadDefaultResources(m_Folder.c_str());
    const std::string library = m_Folder + "/Library/orvex default resources";
    const std::string extra = m_Folder + "/Resources/orvex_builtin_extra";
    EXPECT_EQ(library, store.RemapPath("library/orvex default resources").c_str());
    EXPECT_EQ(library, store.RemapPath("Library/orvex default resources").c_str());
    EXPECT_EQ(extra, store.RemapPath("resources/orvex_builtin_extra").c_str());
    EXPECT_EQ(extra, store.RemapPath("Resources/ORVEX_builtin_extra").c_str());
    // Only the two full names are mapped, not their folder part. The lower-case r stays here,
    // while "resources/orvex_builtin_extra" above came out under "Resources".
    EXPECT_EQ(m_Folder + "/resources/other", store.RemapPath("resources/other").c_str());
    // The store may outlive this test, but both remaps lead into a scratch folder that TearDown
    // removes, so they are overwritten before it goes.
    store.SetPathRemap("library/orvex default resources", "");
    store.SetPathRemap("resources/orvex_builtin_extra", "");
    SetFileSystemCurrentDirectory(previous.c_str());
    if (ownStore)
        DestroyPlayerPersistentObjectStore();
}

// The first candidate is the executable's name without its extension plus "_Data", so
// "Game.x86_64" and "Game" both give Game_Data; then come DataSource and Data. A candidate counts
// only if it holds a globalgamemanagers file, in any ASCII case, or data.orvex3d. A lone level0 in
// Game_Data therefore sends the search on to the next folder.
TEST_F(DataFolderTest, SearchTakesTheFirstFolderHoldingManagersOrTheArchive)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files; // made under the scratch folder
        // Only the name is used: the test never creates this file, and the search still has to
        // succeed.
        const char* executable;
        const char* expected; // relative to the scratch folder; "" for none
    };
    const Case cases[] = {
        {"named folder with managers", {"Game_Data/globalgamemanagers"}, "Game.x86_64", "Game_Data"},
        {"named folder with the archive only", {"Game_Data/data.orvex3d"}, "Game.x86_64", "Game_Data"},
        {"no extension", {"Game_Data/globalgamemanagers"}, "Game", "Game_Data"},
        {"other ASCII case", {"Game_Data/GlobalGameManagers"}, "Game.x86_64", "Game_Data"},
        {"named folder without either is skipped",
         {"Game_Data/level0", "DataSource/data.orvex3d"},
         "Game.x86_64",
         "DataSource"},
        {"Data last", {"Game_Data/level0", "Data/globalgamemanagers"}, "Game.x86_64", "Data"},
        {"DataSource before Data", {"DataSource/globalgamemanagers", "Data/globalgamemanagers"}, "Game", "DataSource"},
        {"a folder named like the managers does not count", {"Game_Data/globalgamemanagers/x"}, "Game", ""},
        {"none", {}, "Game.x86_64", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // c refers to an element of the array, so the pointer difference is its index and the
        // first case works in "<scratch>/0". A root for each case keeps the files of one from
        // being found by the next.
        std::string root = m_Folder + "/" + std::to_string(&c - cases);
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        for (const char* file : c.files)
        {
            // root.size() is the index of the slash after the root, so the search for parent
            // folders starts one past it. "Game_Data/globalgamemanagers/x" makes Game_Data and
            // then Game_Data/globalgamemanagers, which turns the managers' name into a folder. The
            // result of mkdir is ignored, as a parent may exist already.
            std::string path = root + "/" + file;
            for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                mkdir(path.substr(0, slash).c_str(), 0700);
            Touch(path);
        }
        // No match is expected as an empty string, not as the root with a trailing slash.
        std::string expected = c.expected[0] != '\0' ? root + "/" + c.expected : "";
        EXPECT_EQ(std::string(ComputeDataFolderPath((root + "/" + c.executable).c_str()).c_str()), expected);
    }
}

// The player settings' screen defaults of one case.
struct ScreenDefaults
{
    int32_t width;
    int32_t height;
    bool fullscreen;
    bool nativeResolution;
};

// The screen manager, preferences and settings defaults of one case.
struct ScreenCase
{
    ScreenDefaults defaults;
    // A key missing from this list counts as never stored: the stub returns false for it and
    // leaves the value it was given untouched.
    std::vector<std::pair<const char*, int32_t>> preferences;
    // What the stub answers to the resolution request. Cases that leave it out get true; "refused"
    // sets it to false and expects ApplyStartupResolution to pass that on.
    bool accept = true;
};
// The stub steps capture nothing, so the current case reaches them through this pointer. It has to
// be set before ApplyStartupResolution runs, because the stubs dereference it without a check.
const ScreenCase* s_Screen = nullptr;
// Screen and cursor calls share one list so that their order can be compared too. It is emptied
// before each case.
std::vector<std::string> s_Requests;

class StartupResolutionTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPlayerSettingsSlot, m_Settings);
        PlayerStartupSteps steps;
        steps.tryGetIntPreference = [](const char* key, int32_t& value)
        {
            for (const auto& stored : s_Screen->preferences)
            {
                if (std::string(stored.first) == key)
                {
                    value = stored.second;
                    return true;
                }
            }
            return false;
        };
        // No default or preference in the cases has this size, so a request for 2560x1440 can only
        // come from the native resolution.
        steps.getCurrentResolution = [](int32_t& width, int32_t& height)
        {
            width = 2560;
            height = 1440;
            return true;
        };
        // The request is recorded before the answer is given, so a refused one still shows up in
        // the list.
        steps.setResolutionImmediate = [](int32_t width, int32_t height, bool fullscreen, int32_t refresh)
        {
            s_Requests.push_back(std::to_string(width) + "x" + std::to_string(height) +
                                 (fullscreen ? " full" : " window") + " @" + std::to_string(refresh));
            return s_Screen->accept;
        };
        steps.setCursorVisible = [](bool visible) { s_Requests.push_back(visible ? "cursor shown" : "cursor hidden"); };
        SetPlayerStartupSteps(steps);
    }
    void TearDown() override
    {
        // The stubs go first: s_Screen points into an array local to the test body, which is gone
        // by now.
        SetPlayerStartupSteps(PlayerStartupSteps());
        // The slot is emptied before the object is freed, so nothing can reach freed settings
        // through it.
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        EngineFixture::TearDown();
    }

    // The case's defaults in the player settings, as the data would hold them.
    void UseDefaults(const ScreenDefaults& defaults)
    {
        m_Settings->defaultScreenWidth = defaults.width;
        m_Settings->defaultScreenHeight = defaults.height;
        m_Settings->defaultIsFullScreen = defaults.fullscreen;
        m_Settings->defaultIsNativeResolution = defaults.nativeResolution;
    }

    PlayerSettings* m_Settings = nullptr;
};

// Each value is looked up on its own, and a stored preference beats the default. With native off
// and only a width of 1280 stored, the height falls back to the default, giving 1280x600. With
// native on the same lone width is ignored and the screen's 2560x1440 is used. Storing both sizes,
// or a preference for a window, turns the native size off again.
TEST_F(StartupResolutionTest, PreferencesThenDefaultsAndNativeOnlyWithoutBothSizes)
{
    const ScreenDefaults nativeFull{800, 600, true, true};
    struct Case
    {
        const char* name;
        ScreenCase screen;
        bool result;
        // Written as the stub formats it: size, mode, then the refresh rate, which is 0 in each
        // case here.
        const char* request;
    };
    const Case cases[] = {
        {"native: only the width stored",
         {nativeFull, {{"Screenmanager Resolution Width", 1280}}},
         true,
         "2560x1440 full @0"},
        {"native: nothing stored", {nativeFull, {}}, true, "2560x1440 full @0"},
        {"both sizes stored",
         {nativeFull, {{"Screenmanager Resolution Width", 1280}, {"Screenmanager Resolution Height", 720}}},
         true,
         "1280x720 full @0"},
        {"windowed by preference", {nativeFull, {{"Screenmanager Is Fullscreen mode", 0}}}, true, "800x600 window @0"},
        {"native off", {{800, 600, true, false}, {{"Screenmanager Resolution Width", 1280}}}, true, "1280x600 full @0"},
        {"refused", {{640, 480, false, false}, {}, false}, false, "640x480 window @0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Screen = &c.screen;
        UseDefaults(c.screen.defaults);
        s_Requests.clear();
        EXPECT_EQ(ApplyStartupResolution(), c.result);
        // The cursor is shown after the request and even when the request was refused, so the last
        // case expects both entries as well.
        EXPECT_EQ(s_Requests, (std::vector<std::string>{c.request, "cursor shown"}));
    }
}

// The quit listeners of tests/Support/QuitListenerFixture.h.
std::vector<std::string>& s_QuitEvents = testsupport::QuitListeners().events;
// Both names are references into the fixture's listener record, so clearing the events or setting
// the flag here acts on the state the listeners themselves use.
bool& s_CancelQuit = testsupport::QuitListeners().cancelQuit;

class QuitSequenceTest : public testsupport::QuitListenerFixture
{
};

// Three of the four checks run with the settings slot filled, which gives the three expected
// events: one refused, one forced, one accepted. The forced check still tells the listeners but
// does not heed their refusal.
TEST_F(QuitSequenceTest, ScriptsHearTheQuitAndMayRefuseItUnlessForced)
{
    // Without player settings the player may always quit, and nobody hears it.
    s_QuitEvents.clear();
    GameObject* active = NewListeningGameObject(true);
    // The inactive object is there to stay silent. If it were told as well, its events would add
    // to the three expected at the end.
    NewListeningGameObject(false);
    EXPECT_TRUE(PlayerQuitCheck(false));
    EXPECT_TRUE(s_QuitEvents.empty());

    // Filling the slot is what makes the check ask the listeners. A plain game object is enough
    // for that here.
    SetManagerInContext(kPlayerSettingsSlot, active);
    s_CancelQuit = true;
    EXPECT_FALSE(PlayerQuitCheck(false));
    EXPECT_TRUE(PlayerQuitCheck(true));
    s_CancelQuit = false;
    EXPECT_TRUE(PlayerQuitCheck(false));
    // Only the active game object heard it, each time with both flags set.
    EXPECT_EQ(s_QuitEvents, (std::vector<std::string>(3, "OnApplicationQuit paused=0 flags=1")));
}

TEST_F(QuitSequenceTest, TheNetworkManagerShutsDownOnlyWhenTheQuitGoesAhead)
{
    NetworkManager* network = static_cast<NetworkManager*>(
        Object::Produce(&NetworkManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kNetworkManagerSlot, network);
    SetManagerInContext(kPlayerSettingsSlot, NewListeningGameObject(true));
    // The quit shutdown puts the minimum view ids back to 100.
    network->SetMinimumAllocatableViewIDs(300);
    s_CancelQuit = true;
    EXPECT_FALSE(PlayerQuitCheck(false));
    // 300 differs from the value a shutdown leaves behind, so reading it back proves that the
    // shutdown did not run.
    EXPECT_EQ(300, network->GetMinimumAllocatableViewIDs()) << "a refused quit keeps the network running";
    s_CancelQuit = false;
    EXPECT_TRUE(PlayerQuitCheck(false));
    EXPECT_EQ(100, network->GetMinimumAllocatableViewIDs());
    // The slot is emptied before the manager is freed, so that the fixture's teardown does not
    // find a dangling pointer there.
    SetManagerInContext(kNetworkManagerSlot, nullptr);
    DestroyAndFreeObject(network);
}

TEST_F(QuitSequenceTest, AnAcceptedQuitStopsTheLoadingAndReleasesEveryScene)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    // Scenes may exist already, so the refused quit is measured against this count. The accepted
    // one has to remove those earlier scenes too, as the list must end up empty.
    const size_t before = scenes.GetScenes().size();
    scenes.CreateAndActivateScene();
    // A second scene beside the activated one shows that the release covers more than the active
    // scene.
    scenes.CreateScene();
    SetManagerInContext(kPlayerSettingsSlot, NewListeningGameObject(true));
    s_CancelQuit = true;
    EXPECT_FALSE(PlayerQuitCheck(false));
    EXPECT_EQ(scenes.GetScenes().size(), before + 2) << "a refused quit keeps the scenes";
    s_CancelQuit = false;

    EXPECT_TRUE(PlayerQuitCheck(false));
    EXPECT_TRUE(scenes.GetScenes().empty());
    EXPECT_EQ(scenes.GetActiveScene(), nullptr);
    EXPECT_FALSE(GetPreloadManager().IsLoadingThreadRunning());
}

// Counts the audio module's stop-and-reload of the video textures.
class MovieStoppingAudio : public AudioModuleInterface
{
public:
    int32_t GetOutputDriverCount() override { return 0; }
    void StopMovies() override { ++stops; }
    // A count rather than a flag, so that stopping twice in one quit would fail the test as well.
    int stops = 0;
};

// PlayerCleanup changes the pause state before it asks the listeners, which is why they report
// paused=2 here and paused=0 when PlayerQuitCheck is called directly. A refusal has to undo that
// change and leave the cleanup repeatable; success leaves the player paused and the cleanup done.
TEST_F(QuitSequenceTest, CleanupPausesRestoresRunningOnRefusalAndSucceedsOnce)
{
    MovieStoppingAudio audio;
    AudioModuleInterface* previousAudio = GetAudioModuleInterface();
    SetAudioModuleInterface(&audio);
    SetManagerInContext(kPlayerSettingsSlot, NewListeningGameObject(true));
    s_QuitEvents.clear();
    s_CancelQuit = true;
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(s_QuitEvents, (std::vector<std::string>{"OnApplicationQuit paused=2 flags=1"}));
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(IsPlayerCleanupDone());
    EXPECT_EQ(audio.stops, 0) << "a refused quit leaves the video textures playing";

    // The read service holds a file open through the file system; the quit
    // sequence closes it, so the file system can go afterwards.
    CreateFileSystem();
    InitializeAsyncReadManager();
    std::string path = testsupport::TempPath("quitread");
    Touch(path);
    char byte = 0;
    Semaphore event;
    AsyncReadRequest request;
    request.path = path.c_str();
    request.buffer = &byte;
    request.size = 1;
    request.completionEvent = &event;
    // The buffer and the semaphore are locals passed by address, so they have to outlive the read.
    // The wait below ensures that, and makes the status final before it is checked.
    GetAsyncReadManager()->Request(&request);
    GetAsyncReadManager()->WaitForRequest(&request);
    EXPECT_EQ(request.status, kAsyncReadComplete);

    s_CancelQuit = false;
    EXPECT_TRUE(PlayerCleanup(false));
    EXPECT_EQ(audio.stops, 1) << "the quit stops and reloads the video textures";
    // The audio stub is a local object, so the earlier interface must be back in place before the
    // test returns.
    SetAudioModuleInterface(previousAudio);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_EQ(GetAsyncReadManager(), nullptr);
    DestroyFileSystem();
    std::remove(path.c_str());

    s_QuitEvents.clear();
    // Once a cleanup has succeeded, even a forced one returns false and tells no listener.
    EXPECT_FALSE(PlayerCleanup(true)) << "a second quit sequence ran";
    EXPECT_TRUE(s_QuitEvents.empty());
    // The successful cleanup left the process-wide state at paused, which later tests would
    // inherit.
    SetPlayerPause(kPlayerRunning);
}

// A message logged once is logged again after a level load: the player's
// after-load reset forgets them (and runs its other steps without managers,
// device or scripting runtime).
TEST(PlayerAfterLevelLoadTest, TheMessagesLoggedOnceAreForgotten)
{
    // The set comes from the init callbacks. They run only when it is missing, so that a process
    // that has already run them does not do so twice.
    if (!HasLogMessageOnceSet())
        RunInitCallbacks();
    // An earlier test may have logged the same text, which would swallow the first message here.
    ClearLogMessageOnceSet();
    LogCapture log;
    LogMessageOnce("logged once per level", kLogModeWarning, 0);
    LogMessageOnce("logged once per level", kLogModeWarning, 0);
    EXPECT_EQ(log.Count("logged once per level"), 1);
    PlayerAfterLevelLoad();
    // The text, mode and last argument repeat the earlier calls exactly. Had the reset not emptied
    // the set, this call would be dropped and the count would stay at 1.
    LogMessageOnce("logged once per level", kLogModeWarning, 0);
    EXPECT_EQ(log.Count("logged once per level"), 2);
}

// A bundle that loses its archive when it is released.
class FakeResourceFile : public LoadedResourceFile
{
public:
    // Returning false with no paths added is how the bundle tells that its archive is gone, and
    // UnloadResourceFile takes that as a second unload.
    bool CollectSerializedFiles(dynamic_array<CoreString>& paths) override
    {
        if (!hasArchive)
            return false;
        paths.push_back(CoreString("archive:/CAB-1"));
        paths.push_back(CoreString("archive:/CAB-2"));
        return true;
    }
    // The flag becomes part of the text, so one list shows the order of the calls and the mode of
    // each.
    void UnloadFileObjects(const char* path, bool destroy) override
    {
        calls.push_back(std::string(destroy ? "destroy " : "forget ") + path);
    }
    void DestroyBundleObject() override { calls.push_back("bundle"); }
    void UnloadFileFromStore(const char* path) override { calls.push_back(std::string("unload ") + path); }
    void ReleaseArchive() override
    {
        calls.push_back("release");
        hasArchive = false;
    }
    bool hasArchive = true;
    std::vector<std::string> calls;
};

// The order is the point: the objects of both files go first, then the bundle object, then the
// files leave the store. The archive is released last, since the paths of those files lie inside
// it.
TEST(UnloadResourceFile, SecondUnloadLogsAndChangesNothing)
{
    FakeResourceFile bundle;
    UnloadResourceFile(bundle, true);
    EXPECT_EQ(bundle.calls, (std::vector<std::string>{"destroy archive:/CAB-1", "destroy archive:/CAB-2", "bundle",
                                                      "unload archive:/CAB-1", "unload archive:/CAB-2", "release"}));
    bundle.calls.clear();
    LogCapture log;
    UnloadResourceFile(bundle, false);
    EXPECT_TRUE(bundle.calls.empty());
    // Fatal on purpose, because the next line indexes the first message and an empty log has none.
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_NE(log.Get()[0].find("Resource file has already been unloaded."), std::string::npos);
}
} // namespace
