// The hidden batch-mode window: its reference-counted class, the shell
// version it needs, close and destroy through the quit sequence, and the
// whole batch loop run from outside and closed by a signal.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/BatchModeWindow.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Support/QuitListenerFixture.h"

namespace
{
bool IsClassRegistered()
{
    return win32::FindClass("Orvex.BatchModeWindow", GetInstanceHandle(), nullptr) != 0;
}

int32_t ShellVersion4(win32::DllVersionInfo* info)
{
    info->majorVersion = 4;
    return win32::kResultOk;
}

TEST(BatchModeWindow, TwoWindowsRegisterTheClassOnceAndUnregisterAfterTheSecond)
{
    BatchModeWindow* first = CreateBatchModeWindow(u"first");
    ASSERT_NE(first, nullptr);
    const uint16_t atom = win32::FindClass("Orvex.BatchModeWindow", GetInstanceHandle(), nullptr);
    BatchModeWindow* second = CreateBatchModeWindow(u"second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(win32::FindClass("Orvex.BatchModeWindow", GetInstanceHandle(), nullptr), atom) << "registered again";
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    // Each window finds its record through its pointer-wide window long.
    EXPECT_EQ(GetBatchModeWindow(first->GetHandle()), first);
    EXPECT_EQ(GetBatchModeWindow(second->GetHandle()), second);
    EXPECT_FALSE(win32::IsWindowVisible(first->GetHandle()));

    win32::WindowHandle handle = first->GetHandle();
    first->Destroy();
    EXPECT_FALSE(win32::IsWindow(handle));
    EXPECT_TRUE(IsClassRegistered());
    second->Destroy();
    EXPECT_FALSE(IsClassRegistered());
    // Destroying ended the loop, once per window.
    win32::Message message;
    EXPECT_TRUE(win32::PeekMessage(message, win32::kPmRemove) && message.message == win32::kWmQuit);
    EXPECT_TRUE(GetStartupErrorText().empty()) << GetStartupErrorText().c_str();
}

TEST(BatchModeWindow, AnOldShellRefusesTheClass)
{
    win32::OverrideModuleExport("shell32.dll", "DllGetVersion", reinterpret_cast<void*>(&ShellVersion4));
    EXPECT_FALSE(IsShellVersion5OrLater());
    EXPECT_EQ(CreateBatchModeWindow(u""), nullptr);
    win32::OverrideModuleExport("shell32.dll", "DllGetVersion", nullptr);
    EXPECT_STREQ(GetStartupErrorText().c_str(), "Unsupported platform.\r\nFailed to create batch mode window.");
    // The text is process-wide: later tests start with none.
    ClearStartupErrorText();
    EXPECT_FALSE(IsClassRegistered());
    EXPECT_TRUE(IsShellVersion5OrLater());
}

TEST(BatchModeWindow, AnInvalidHandleEndsThePlayer)
{
    EXPECT_EXIT(
        {
            SetDialogsSuppressed(true);
            GetBatchModeWindow(reinterpret_cast<win32::WindowHandle>(0x7777));
        },
        testing::ExitedWithCode(1), "");
}

class BatchModeWindowQuitTest : public testsupport::QuitListenerFixture
{
};

TEST_F(BatchModeWindowQuitTest, CloseRunsTheQuitSequenceAndARefusalKeepsTheWindow)
{
    if (IsPlayerCleanupDone())
        GTEST_SKIP() << "the quit sequence already ran in this process";
    BatchModeWindow* window = CreateBatchModeWindow(u"quit");
    ASSERT_NE(window, nullptr);
    win32::WindowHandle handle = window->GetHandle();
    SetManagerInContext(kPlayerSettingsSlot, NewListeningGameObject(true));
    testsupport::QuitListeners().events.clear();
    testsupport::QuitListeners().cancelQuit = true;
    win32::PostMessage(handle, win32::kWmClose, 0, 0, nullptr);
    win32::Message message;
    ASSERT_EQ(win32::GetMessage(message), 1);
    win32::DispatchMessage(message);
    EXPECT_TRUE(win32::IsWindow(handle)) << "a refused quit keeps the window";
    EXPECT_EQ(testsupport::QuitListeners().events.size(), 1u);
    EXPECT_FALSE(win32::PeekMessage(message, win32::kPmNoRemove));

    testsupport::QuitListeners().cancelQuit = false;
    win32::SendMessage(handle, win32::kWmClose, 0, 0);
    EXPECT_TRUE(IsPlayerCleanupDone());
    EXPECT_FALSE(win32::IsWindow(handle));
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_TRUE(win32::PeekMessage(message, win32::kPmRemove) && message.message == win32::kWmQuit)
        << "the destroyed window ends the loop";
    window->Destroy();
    EXPECT_FALSE(IsClassRegistered());
    SetPlayerPause(kPlayerRunning);
}

// The batch loop probe is the player's batch-mode life from the window on;
// a SIGTERM while it runs frames closes the window through the quit sequence.
TEST(BatchModeWindowProcess, TerminateSignalEndsTheLoopThroughTheQuitSequence)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(ORVEX_BATCH_LOOP_PROBE, ORVEX_BATCH_LOOP_PROBE, "-batchmode", "-nographics", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof(line), lines) != nullptr)
    {
        text += line;
        if (text.find("loop running\n") != std::string::npos)
            break;
    }
    // The 43 core slots, the native input module's four, the sorting
    // groups' update, the skinned renderers' update and the director's ten, the video module's
    // two, the audio module's three, the GUI's event processing, the physics
    // module's three, the 2D physics module's two, the particle frame's two,
    // the legacy particles' one, the navigation's two, the canvases' two, the cloth module's two, the
    // legacy animation's two, the web requests' script handler poll, the wind zones' update, the realtime
    // GI's update, the legacy networking's two, the online services' two (the
    // connect session's timer and the containers' update), the procedural
    // materials' update and the VR frame start.
    ASSERT_EQ(text, "engine: 90 core slots, modules initialised\nloop running\n");
    kill(pid, SIGTERM);
    while (std::fgets(line, sizeof(line), lines) != nullptr)
        text += line;
    std::fclose(lines);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the signal killed the process";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text, "engine: 90 core slots, modules initialised\nloop running\nplayer quitting after several "
                    "frames\nloop ended with 0, quit done\n");
}
} // namespace
