// The single-instance guard: the identity, the lock, the identity answer of
// the running copy's window procedure and the activation, within one process
// (two guards of one identity behave as two copies: their flock locks are on
// separate open files).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowClasses.h"
#include "Platform/Windows/SingleInstance.h"
#include "Support/Scratch.h"

using namespace win32;

namespace
{
SingleInstance* s_Answering = nullptr;

intptr_t AnsweringProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (s_Answering != nullptr)
        if (const uint32_t identity = s_Answering->HandleIdentityMessage(window, message, wParam, lParam))
            return identity;
    return DefWindowProc(window, message, wParam, lParam);
}

std::atomic<uint64_t> s_FakeNow{0};
uint64_t SteppingClock()
{
    // Every reading is 50 ms later: a wait of 200 ms ends after a few polls.
    return s_FakeNow.fetch_add(50) + 50;
}
uint64_t CreepingClock()
{
    // Every reading is 1 ms later: a wait of 200 ms lasts 200 polls of up to
    // 10 ms each, so a loaded machine still answers in time.
    return s_FakeNow.fetch_add(1) + 1;
}

class SingleInstanceLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetUserState();
        m_Folder = testsupport::MakeScratchFolder("si");
        ASSERT_FALSE(m_Folder.empty());
        SetSingleInstanceRuntimeFolder(m_Folder.c_str());
        const char* display = std::getenv("DISPLAY");
        m_Display = display != nullptr ? display : "";
        setenv("DISPLAY", ":7", 1);
    }
    void TearDown() override
    {
        s_Answering = nullptr;
        SetSingleInstanceClock(nullptr);
        SetSingleInstanceRuntimeFolder(nullptr);
        if (m_Display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_Display.c_str(), 1);
        ResetUserState();
        testsupport::RemoveTree(m_Folder);
    }
    WindowHandle MakeWindow()
    {
        WindowClassDesc desc;
        desc.name = "SingleInstanceTestClass";
        desc.procedure = &AnsweringProc;
        desc.instance = &m_Instance;
        m_Atom = RegisterClass(desc, nullptr);
        CreateWindowDesc window;
        window.className = desc.name;
        window.instance = &m_Instance;
        window.width = 100;
        window.height = 100;
        return CreateWindowEx(window, nullptr);
    }
    // Runs the second copy's question on a thread while this thread runs
    // the first copy's window procedure.
    bool AskWhilePumping(SingleInstance& second, bool activate)
    {
        std::atomic<bool> done{false};
        bool answer = false;
        std::thread asker(
            [&]
            {
                answer = activate ? second.ActivateOtherInstance() : second.IsAnotherInstanceRunning();
                done = true;
            });
        Message message;
        while (!done)
            while (PeekMessage(message, kPmRemove))
                DispatchMessage(message);
        asker.join();
        return answer;
    }

    std::string m_Folder;
    std::string m_Display;
    int m_Instance = 0;
    uint16_t m_Atom = 0;
};

TEST(SingleInstanceIdentity, LastThirtyCharactersWithOnlyLettersAndDigits)
{
    const char* paths[] = {"/home/user/games/My Game.v2/Player.x86", "/opt/a:b/Game \xC3\xA9t\xC3\xA9/bin/Player",
                           "/g/P", ""};
    for (const char* text : paths)
    {
        SCOPED_TRACE(text);
        const CoreString identity = MakeSingleInstanceIdentity(text);
        const std::string path(text);
        EXPECT_LE(identity.size(), 30u);
        if (path.size() > 30)
        {
            EXPECT_EQ(identity.size(), 30u);
        }
        for (size_t i = 0; i < identity.size(); ++i)
        {
            const char ch = identity.c_str()[i];
            const char original = path[path.size() - identity.size() + i];
            EXPECT_EQ(ch, std::isalnum(static_cast<unsigned char>(original)) && original > 0 ? original : '-');
        }
    }
    // A 40-character path keeps exactly its last 30.
    const std::string forty = "/0123456789/abcdefghij/ABCD.EFGH:ij k/z";
    ASSERT_EQ(forty.size(), 39u);
    const std::string path40 = forty + "y";
    EXPECT_STREQ(MakeSingleInstanceIdentity(path40.c_str()).c_str(), "9-abcdefghij-ABCD-EFGH-ij-k-zy");
    EXPECT_STREQ(MakeSingleInstanceIdentity("/g/P\xC3\xA9").c_str(), "-g-P--");
}

TEST_F(SingleInstanceLock, FirstCopyHoldsTheLockAndASilentCopyIsNotFound)
{
    SetSingleInstanceClock(&SteppingClock);
    SingleInstance first(CoreString("Game"));
    SingleInstance second(CoreString("Game"));
    EXPECT_NE(first.GetIdentityMessage(), 0u);
    EXPECT_EQ(first.GetIdentityMessage(), second.GetIdentityMessage()) << "one number per identity";

    EXPECT_FALSE(first.IsAnotherInstanceRunning());
    EXPECT_TRUE(first.HoldsLock());
    EXPECT_STREQ(first.GetMutexName().c_str(), "Game-SingleInstanceMutex--7");
    struct stat info;
    ASSERT_EQ(lstat((m_Folder + "/Game-SingleInstanceMutex--7.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The first copy has no window that answers yet: the second runs.
    EXPECT_FALSE(second.IsAnotherInstanceRunning());
    EXPECT_FALSE(second.HoldsLock());
    EXPECT_FALSE(second.ActivateOtherInstance());

    // A window whose procedure does not run within 200 ms of the guard's
    // clock (a hung copy): not found either.
    WindowHandle window = MakeWindow();
    first.SetAnsweringWindow(window);
    SingleInstance third(CoreString("Game"));
    EXPECT_FALSE(third.IsAnotherInstanceRunning());
    DestroyWindow(window, nullptr);
    UnregisterClassAtom(m_Atom, &m_Instance, nullptr);
}

TEST_F(SingleInstanceLock, RunningCopyAnswersThroughItsWindowProcedureAndComesToTheFront)
{
    SetSingleInstanceClock(&CreepingClock);
    SingleInstance first(CoreString("Game"));
    ASSERT_FALSE(first.IsAnotherInstanceRunning());
    s_Answering = &first;
    WindowHandle window = MakeWindow();
    ASSERT_NE(window, nullptr);
    first.SetAnsweringWindow(window);
    ShowWindow(window, kSwMinimize);
    ASSERT_TRUE(IsIconic(window));

    SingleInstance second(CoreString("Game"));
    EXPECT_TRUE(AskWhilePumping(second, false));
    EXPECT_TRUE(IsIconic(window)) << "asking does not activate";
    EXPECT_TRUE(AskWhilePumping(second, true));
    EXPECT_FALSE(IsIconic(window)) << "restored";

    // Another identity, or the same game on another display, is another game.
    SingleInstance other(CoreString("OtherGame"));
    EXPECT_FALSE(AskWhilePumping(other, false));
    setenv("DISPLAY", ":8", 1);
    SingleInstance elsewhere(CoreString("Game"));
    EXPECT_FALSE(AskWhilePumping(elsewhere, false));
    EXPECT_TRUE(elsewhere.HoldsLock());
    DestroyWindow(window, nullptr);
    UnregisterClassAtom(m_Atom, &m_Instance, nullptr);
}

TEST_F(SingleInstanceLock, LockFileThroughASymbolicLinkIsRefused)
{
    const std::string target = m_Folder + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (m_Folder + "/Game-SingleInstanceMutex--7.lock").c_str()), 0);
    SetSingleInstanceClock(&SteppingClock);
    SingleInstance first(CoreString("Game"));
    EXPECT_FALSE(first.IsAnotherInstanceRunning());
    EXPECT_FALSE(first.HoldsLock());
    struct stat info;
    EXPECT_NE(lstat(target.c_str(), &info), 0) << "nothing made through the link";
}

TEST(SingleInstanceIdentity, MessageFilterAnswersOnlyItsNumber)
{
    SingleInstance guard(CoreString("Game"));
    EXPECT_EQ(guard.HandleIdentityMessage(nullptr, 0x0010, 0, 0), 0u);
    EXPECT_EQ(guard.HandleIdentityMessage(nullptr, guard.GetIdentityMessage(), 0, 0), guard.GetIdentityMessage());
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_GE(RegisterWindowMessageA("x"), 0xC000u);
}
} // namespace
