/*
 * Checks how the kit loads system modules from a folder, looks up their symbols and refuses stale
 * handles, and how its task allocator behaves. The module tests share a fixture, because the
 * folder setting and the environment variable behind it are process-wide and must not leak into
 * the next test. One test walks a successful load to its release, the other runs a table of folder
 * and name pairs that should or should not be found.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32WindowClasses.h"

namespace
{
const char kCore[] = "api-ms-win-core-winrt-l1-1-0.dll";
const char kStrings[] = "api-ms-win-core-winrt-string-l1-1-0.dll";

class Win32SystemModules : public testing::Test
{
protected:
    // Runs after a failed ASSERT too, so the folder and the variable are cleared on each way out
    // of a test.
    void TearDown() override
    {
        win32::SetSystemModuleFolder(nullptr);
        unsetenv("ORVEX_SYSTEM_MODULE_PATH");
    }
};

TEST_F(Win32SystemModules, OpensTheSoOfANameFromTheFolderAndLooksUpItsSymbols)
{
    win32::SetSystemModuleFolder(ORVEX_SYSTEM_MODULE_DIR);
    int32_t error = -1;
    void* core = win32::LoadLibrary("API-MS-WIN-CORE-WINRT-L1-1-0.DLL", &error);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(error, win32::kErrorNone);
    void* strings = win32::LoadLibrary(kStrings, &error);
    ASSERT_NE(strings, nullptr);
    EXPECT_NE(win32::GetProcAddress(core, "RoInitialize", &error), nullptr);
    // The link and its file are one loaded library.
    EXPECT_EQ(win32::GetProcAddress(core, "WindowsDeleteString", nullptr),
              win32::GetProcAddress(strings, "WindowsDeleteString", nullptr));
    EXPECT_EQ(win32::GetProcAddress(core, "NoSuchExport", &error), nullptr);
    EXPECT_EQ(error, win32::kErrorProcedureNotFound);
    EXPECT_TRUE(win32::FreeLibrary(strings));
    EXPECT_TRUE(win32::FreeLibrary(core));
    // The freed handle serves as a mere value here: the lookup has to recognise it as closed and
    // report kErrorInvalidHandle.
    EXPECT_EQ(win32::GetProcAddress(core, "RoInitialize", &error), nullptr);
    EXPECT_EQ(error, win32::kErrorInvalidHandle);
}

TEST_F(Win32SystemModules, FindsOnlyRegularFilesOfTheNamedFolder)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("win32-modules-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "folder-module.so");
    // The target is never created, so the link has the right name but leads to no file.
    std::filesystem::create_symlink(folder / "missing.so", folder / "dangling.so");
    // Row four leaves the folder null and finds the module through the environment variable; row
    // three has neither and fails. In the last four rows a directory, a dangling link, a name with
    // a path in it and an empty name count as not found.
    const struct
    {
        const char* folder; // null: the environment's
        const char* environment;
        const char* name;
        bool found;
    } cases[] = {
        {ORVEX_SYSTEM_MODULE_DIR, nullptr, kCore, true},
        {"", nullptr, kCore, false},
        {nullptr, nullptr, kCore, false},
        {nullptr, ORVEX_SYSTEM_MODULE_DIR, kCore, true},
        {folder.c_str(), nullptr, "folder-module.dll", false},
        {folder.c_str(), nullptr, "dangling.dll", false},
        {ORVEX_SYSTEM_MODULE_DIR, nullptr, "../system-modules/api-ms-win-core-winrt-l1-1-0.dll", false},
        {ORVEX_SYSTEM_MODULE_DIR, nullptr, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder != nullptr ? c.folder : "(environment)") + " " + c.name);
        // Each row sets or clears the variable, since the value of the row before would otherwise
        // still be there.
        if (c.environment != nullptr)
            setenv("ORVEX_SYSTEM_MODULE_PATH", c.environment, 1);
        else
            unsetenv("ORVEX_SYSTEM_MODULE_PATH");
        win32::SetSystemModuleFolder(c.folder);
        int32_t error = -1;
        void* module = win32::LoadLibrary(c.name, &error);
        EXPECT_EQ(module != nullptr, c.found);
        EXPECT_EQ(error, c.found ? win32::kErrorNone : win32::kErrorModuleNotFound);
        if (module != nullptr)
            win32::FreeLibrary(module);
    }
    std::filesystem::remove_all(folder);
}

TEST(Win32TaskAllocator, AllocatesUntilToldToFail)
{
    void* block = win32::CoTaskMemAlloc(48);
    ASSERT_NE(block, nullptr);
    win32::CoTaskMemFree(block);
    win32::CoTaskMemFree(nullptr);
    // The switch stays on until it is cleared, so it goes off again before the next allocation.
    win32::SetCoTaskMemAllocFailure(true);
    EXPECT_EQ(win32::CoTaskMemAlloc(48), nullptr);
    win32::SetCoTaskMemAllocFailure(false);
    // A request for zero bytes still yields a block of its own, which has to be freed like the
    // others.
    block = win32::CoTaskMemAlloc(0);
    EXPECT_NE(block, nullptr);
    win32::CoTaskMemFree(block);
}
} // namespace
