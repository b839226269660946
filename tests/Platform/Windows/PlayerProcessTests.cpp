// The player executable run from outside, from folders laid out as a user
// would lay them out: exit codes, what the error dialogs show on standard
// error, and where the log goes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Support/EngineFixture.h"
#include "Support/Scratch.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
using testsupport::ReadFile;

struct PlayerRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The object model serves the tests that write a game's data with the
// engine's own transfers.
class PlayerProcessTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Folder = testsupport::MakeScratchFolder("playerprocess");
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        testsupport::RemoveTree(m_Folder);
        EngineFixture::TearDown();
    }

    // "globalgamemanagers" with the six settings managers at their local
    // ids (slot + 1), each as its class resets it (the build settings with
    // one scene and this player's version unless `buildVersion` says
    // otherwise; `skipSlot` leaves one out), and "globalgamemanagers.assets"
    // with an empty PreloadData at local id 1.
    void WriteManagers(const std::string& game, const char* buildVersion = kPlayerEngineVersion, int32_t skipSlot = -1)
    {
        SerializedFileWriter managers;
        std::vector<Object*> made;
        for (int32_t slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot,
                             kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot})
        {
            if (slot == skipSlot)
                continue;
            const RuntimeTypeRecord* type = FindTypeByName(GetManagerSlotClassName(slot));
            ASSERT_NE(type, nullptr) << GetManagerSlotClassName(slot);
            Object* manager = Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
            manager->Reset();
            if (slot == kBuildSettingsSlot)
            {
                BuildSettings& build = static_cast<BuildSettings&>(*manager);
                const CoreString scenes[] = {"Assets/Main.orvex"};
                build.SetScenes(scenes, 1);
                build.SetVersion(buildVersion);
            }
            managers.AddObject(*manager, slot + 1);
            made.push_back(manager);
        }
        ASSERT_TRUE(managers.WriteToFile((game + "/MyGame_Data/globalgamemanagers").c_str()));
        SerializedFileWriter assets;
        Object* preload =
            Object::Produce(FindTypeByName("PreloadData"), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        assets.AddObject(*preload, 1);
        made.push_back(preload);
        ASSERT_TRUE(assets.WriteToFile((game + "/MyGame_Data/globalgamemanagers.assets").c_str()));
        for (Object* object : made)
            DestroyAndFreeObject(object);
    }

    // A game folder holding the player as "MyGame.x86_64" with the runtime
    // extension library beside it and, when dataFiles is not empty,
    // "MyGame_Data" with those (empty) files, folders made as named.
    std::string MakeGame(const char* name, std::vector<const char*> dataFiles)
    {
        std::string game = m_Folder + "/" + name;
        EXPECT_EQ(mkdir(game.c_str(), 0700), 0);
        std::string copy =
            "cp '" ORVEX_PLAYER_EXE "' '" + game + "/MyGame.x86_64' && cp '" ORVEX_MONOEXT_LIBRARY "' '" + game + "/'";
        EXPECT_EQ(std::system(copy.c_str()), 0);
        if (!dataFiles.empty())
        {
            EXPECT_EQ(mkdir((game + "/MyGame_Data").c_str(), 0700), 0);
        }
        for (const char* file : dataFiles)
        {
            for (const char* slash = std::strchr(file, '/'); slash != nullptr; slash = std::strchr(slash + 1, '/'))
                mkdir((game + "/MyGame_Data/" + std::string(file, slash)).c_str(), 0700);
            FILE* f = std::fopen((game + "/MyGame_Data/" + file).c_str(), "w");
            EXPECT_NE(f, nullptr);
            if (f != nullptr)
            {
                std::fclose(f);
            }
        }
        return game;
    }

    // `wrapper` runs before the player (a playable game runs its frames
    // until told to quit: "timeout ..." ends it with a signal).
    PlayerRun Start(const std::string& game, const std::string& args, const std::string& wrapper = "")
    {
        std::string out = game + "/stdout.txt";
        std::string err = game + "/stderr.txt";
        std::string command = "cd '" + game + "' && env -u ORVEX_LOG_FILE -u DISPLAY XDG_CONFIG_HOME='" + game +
                              "/config' " + wrapper + " ./MyGame.x86_64 " + args + " >'" + out + "' 2>'" + err + "'";
        PlayerRun run;
        int status = std::system(command.c_str());
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(out);
        run.err = ReadFile(err);
        return run;
    }
    std::string m_Folder;
};

TEST_F(PlayerProcessTest, StartUpFailuresShowTheirTextAndEndWithOne)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> dataFiles;
        const char* args;
        const char* dialog; // %s: the game folder
        const char* logged; // in the data folder's output_log.txt; null: no log file
    };
    const Case cases[] = {
        {"nodata",
         {},
         "-batchmode",
         "[Error] Data folder not found\nDetails:\nThere should be 'MyGame_Data'\r\nfolder next to the executable\n",
         nullptr},
        {"nographics",
         {"data.orvex3d"},
         "-nographics",
         "[Error] Bad command line arguments\nDetails:\n-nographics requires -batchmode\n",
         nullptr},
        {"nomanagers",
         {"data.orvex3d"},
         "-batchmode -nographics",
         "[Fatal error] Failed to initialize player\n",
         "No GlobalGameManagers file was found at %s/MyGame_Data, quitting player!\n"},
        // A runtime in the data folder that is no library: the player still
        // starts, and fails with the loader's text.
        {"brokenmono",
         {"data.orvex3d", "Mono/x86_64/libmonoboehm-2.0.so.1"},
         "-batchmode -nographics",
         "[Error] Failed to load mono\nDetails:\nUnable to load mono library from "
         "\"%s/MyGame_Data/Mono/x86_64/libmonoboehm-2.0.so.1\" (error = 8).\n",
         "Unable to load mono library from \"%s/MyGame_Data/Mono/x86_64/libmonoboehm-2.0.so.1\" (error = 8).\n"},
        // A "_Data" folder with neither file is no data folder.
        {"emptydata",
         {"level0"},
         "-batchmode",
         "[Error] Data folder not found\nDetails:\n"
         "There should be 'MyGame_Data'\r\nfolder next to the executable\n",
         nullptr},
    };
    for (const Case& c : cases)
    {
        for (const char* quiet : {"", " -no-dialogs", " -silent-crashes"})
        {
            SCOPED_TRACE(std::string(c.name) + quiet);
            std::string game =
                MakeGame((std::string(c.name) + (quiet[0] != '\0' ? quiet + 2 : "")).c_str(), c.dataFiles);
            PlayerRun run = Start(game, std::string(c.args) + quiet);
            EXPECT_EQ(run.exitCode, 1);
            std::vector<char> dialog(4096);
            std::snprintf(dialog.data(), dialog.size(), c.dialog, game.c_str());
            EXPECT_EQ(run.err, quiet[0] != '\0' ? "" : dialog.data());
            std::string log = game + "/MyGame_Data/output_log.txt";
            if (c.logged == nullptr)
                continue;
            ASSERT_TRUE(Exists(log)) << "the log opens before the engine starts";
            std::vector<char> expected(4096);
            std::snprintf(expected.data(), expected.size(), c.logged, game.c_str());
            EXPECT_NE(ReadFile(log).find(expected.data()), std::string::npos) << ReadFile(log);
        }
    }
}

TEST_F(PlayerProcessTest, LogFileDashIsStandardOutputAndNoFileIsDeleted)
{
    std::string game = MakeGame("dash", {"data.orvex3d"});
    FILE* f = std::fopen((game + "/-").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("keep me", f);
    std::fclose(f);
    PlayerRun run = Start(game, "-batchmode -nographics -logfile -");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("No GlobalGameManagers file was found at"), std::string::npos) << run.out;
    // With no runtime in the data folder the system's starts, and the log
    // names the library loaded.
    size_t loaded = run.out.find("Loaded mono library \"/");
    ASSERT_NE(loaded, std::string::npos) << run.out;
    std::string line = run.out.substr(loaded, run.out.find('\n', loaded) - loaded);
    EXPECT_NE(line.find("/libmonoboehm-2.0.so.1\""), std::string::npos) << line;
    EXPECT_NE(run.out.find("Mono config path = '/etc'"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(game + "/-"), "keep me");
    EXPECT_FALSE(Exists(game + "/MyGame_Data/output_log.txt"));
}

TEST_F(PlayerProcessTest, LogFileOnADeviceLeavesTheDevice)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can delete /dev/null";
    std::string game = MakeGame("devnull", {"data.orvex3d"});
    PlayerRun run = Start(game, "-batchmode -nographics -logfile /dev/null");
    EXPECT_EQ(run.exitCode, 1);
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}
TEST_F(PlayerProcessTest, WrittenGlobalManagersPassTheSettingsLoad)
{
    std::string game = MakeGame("settings", {"level0"});
    WriteManagers(game);
    // SIGTERM becomes a close of the batch window: the quit sequence runs and
    // the player ends with 0.
    PlayerRun run = Start(game, "-batchmode -nographics -logfile -", "timeout --preserve-status -s TERM 5");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("UnloadTime: "), std::string::npos) << run.out;
    // The empty level0 of the fixture is reported; no settings manager is.
    EXPECT_EQ(run.out.find("(internal index #"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Failed to load 'globalgamemanagers'"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Incompatible build settings."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Initialize engine version: "), std::string::npos) << run.out;
}

TEST_F(PlayerProcessTest, BrokenGlobalManagersStopTheStartWithTheirTexts)
{
    const struct
    {
        const char* name;
        const char* buildVersion;
        int32_t skipSlot;
        const char* logged;
        int exitCode;
    } cases[] = {
        {"oldbuild", "4.6.1f1", -1, "Incompatible build settings.", 1},
        {"nographicssettings", kPlayerEngineVersion, kGraphicsSettingsSlot,
         "Failed to load GraphicsSettings (internal index #6).\r\nMost likely data file is corrupted, or built with "
         "mismatching\r\neditor and platform support versions.",
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string game = MakeGame(c.name, {"level0"});
        WriteManagers(game, c.buildVersion, c.skipSlot);
        PlayerRun run = Start(game, "-batchmode -nographics -logfile -");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.out.find(c.logged), std::string::npos) << run.out;
    }
}
} // namespace
