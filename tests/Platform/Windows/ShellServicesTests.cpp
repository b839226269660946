// Opening files and addresses through a stand-in opener, and the registry
// value readers over a registry of the test's own.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Registry.h"
#include "Platform/Windows/ShellServices.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "Support/VersionResource.h"

namespace
{
// Runs platform services against files laid down in scratch folders and checks what comes back,
// including defaults and logged errors. The fixtures prepare their surroundings in SetUp and undo
// them in TearDown, because PATH, environment variables and the registry root belong to the whole
// process and would leak into later tests. WriteText lays down the opener script, its exit code,
// the machine hive's value file and the module images. The opener tests pass data the other way
// too: the script appends its arguments to a file that the test reads back.
void WriteText(const std::string& path, const std::string& text, mode_t mode = 0600)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // fopen leaves the mode to the umask and sets no execute bit, so the mode is set explicitly;
    // the opener script needs 0700 to be run at all.
    chmod(path.c_str(), mode);
}

class ShellOpenTest : public ::testing::Test
{
protected:
    // A fatal assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        m_Folder = testsupport::MakeScratchFolder("shellopen");
        ASSERT_FALSE(m_Folder.empty());
        // The stand-in opener records its arguments and exits with the code
        // in "status".
        WriteText(m_Folder + "/xdg-open",
                  "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" >> '" + m_Folder + "/calls'\nexit $(cat '" + m_Folder +
                      "/status')\n",
                  0700);
        WriteText(m_Folder + "/status", "0");
        const char* path = std::getenv("PATH");
        // Copied into a string before setenv below, which may invalidate the pointer getenv
        // returned.
        m_Path = path != nullptr ? path : "";
        setenv("PATH", (m_Folder + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_Path.c_str(), 1);
        testsupport::RemoveTree(m_Folder);
    }
    // Reads and deletes the record, so a check sees only the calls made since the previous one; no
    // call since then reads as an empty string. The script appends without a separator, so several
    // calls run together.
    std::string TakeCalls()
    {
        std::string calls = testsupport::ReadFile(m_Folder + "/calls");
        std::remove((m_Folder + "/calls").c_str());
        return calls;
    }
    std::string m_Folder;
    std::string m_Path;
};

TEST_F(ShellOpenTest, TextIsOneArgumentAndFailuresAreReported)
{
    LogCapture log;
    OpenURL("http://example.invalid/a b;$(touch x)&c");
    // The leading 1 is the argument count: the space, semicolon and $( ) arrive as plain text in
    // one argument, neither split nor run by a shell.
    EXPECT_EQ(TakeCalls(), "1|http://example.invalid/a b;$(touch x)&c");
    EXPECT_TRUE(log.Get().empty());

    // Text that reads as an option never reaches the opener.
    OpenURL("--help");
    EXPECT_EQ(TakeCalls(), "");
    // The log capture spans the whole test, so counts are cumulative; the different error numbers
    // keep the messages apart.
    EXPECT_EQ(log.Count("OpenURL failed with error 22\n"), 1);
    EXPECT_FALSE(OpenWithDefaultApplication("-x"));
    EXPECT_FALSE(OpenWithDefaultApplication(""));
    EXPECT_EQ(TakeCalls(), "");

    WriteText(m_Folder + "/status", "3");
    OpenURL("file:///nowhere");
    EXPECT_EQ(log.Count("OpenURL failed with error 65539\n"), 1);
    EXPECT_FALSE(OpenWithDefaultApplication("/tmp/file"));
    WriteText(m_Folder + "/status", "0");
    EXPECT_TRUE(OpenWithDefaultApplication("/tmp/file"));
    // Three records back to back: the address, then the file twice. An opener that exits with a
    // failure has still been called, so it is recorded too.
    EXPECT_EQ(TakeCalls(), "1|file:///nowhere1|/tmp/file1|/tmp/file");

    // No opener at all: the spawn's error.
    setenv("PATH", "/nonexistent", 1);
    OpenURL("http://example.invalid/");
    EXPECT_EQ(log.Count("OpenURL failed with error 2\n"), 1);
}

class RegistryValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = testsupport::MakeScratchFolder("regvalues");
        ASSERT_FALSE(m_Root.empty());
        // Must precede the key creation, so that the keys land in the scratch folder.
        win32::SetRegistryRoot(m_Root.c_str());
        win32::RegistryKey key = nullptr;
        ASSERT_EQ(win32::RegCreateKeyW(win32::kHkeyCurrentUser, u"Software\\T", &key), win32::kRegistrySuccess);
        // The explicit length keeps the terminating zero in the data; built from the literal
        // alone, the string would stop before it.
        Set(key, "one", win32::kRegSz, std::string("x\0", 2));
        // Stored low byte first: 2A 00 00 01 reads back as 0x0100002A.
        Set(key, "dword", win32::kRegDword, std::string("\x2a\x00\x00\x01", 4));
        Set(key, "qword", win32::kRegQword, std::string(8, '\x01'));
        Set(key, "short", win32::kRegBinary, std::string("\x01\x02", 2));
        Set(key, "both", win32::kRegSz, std::string("user\0", 5));
        // 36 is the 35 visible characters plus the terminator. One variable is set below, one is
        // not, and a lone percent sign ends the text.
        Set(key, "expand", win32::kRegExpandSz, std::string("%SHELLTEST_VAR%/a%UNSET_SHELLTEST%%\0", 36));
        win32::RegCloseKey(key);
        // The local machine's hive is read-only: its key file is laid down.
        std::vector<win32::RegistryValueRecord> machine(3);
        // "both" exists in the two hives with different texts, which shows which hive answered;
        // "only" and "count" exist in this one alone.
        machine[0] = {"both", win32::kRegSz, {'m', 0}};
        machine[1] = {"only", win32::kRegSz, {'M', 'L', 0}};
        machine[2] = {"count", win32::kRegDword, {7, 0, 0, 0}};
        const std::string folder = m_Root + "/HKEY_LOCAL_MACHINE/Software/T";
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        const std::vector<uint8_t> bytes = win32::WriteRegistryKeyFile(machine);
        WriteText(folder + "/%values", std::string(bytes.begin(), bytes.end()));
        setenv("SHELLTEST_VAR", "v", 1);
    }
    void TearDown() override
    {
        unsetenv("SHELLTEST_VAR");
        // The root is reset before its folder is removed, so the registry never points at a
        // deleted tree.
        win32::SetRegistryRoot(nullptr);
        testsupport::RemoveTree(m_Root);
    }
    static void Set(win32::RegistryKey key, const char* name, uint32_t type, const std::string& data)
    {
        ASSERT_EQ(win32::RegSetValueExA(key, name, 0, type, reinterpret_cast<const uint8_t*>(data.data()),
                                        static_cast<uint32_t>(data.size())),
                  win32::kRegistrySuccess);
    }
    std::string m_Root;
};

TEST_F(RegistryValuesTest, ValuesByTypeAndRoot)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* text; // expected string, or the default "d"
    };
    // A path without a root tries the current user first and then the local machine, so "both"
    // gives "user" and "only" gives "ML". A named root, in either letter case, is searched alone.
    // A missing key or a value that is no string gives the default, and an unset variable stays in
    // the text with its percent signs.
    const Case strings[] = {
        {"Software\\T", "one", "x"},
        {"Software\\T", "dword", "d"},
        {"Software\\T", "both", "user"},
        {"hkey_local_machine\\Software\\T", "both", "m"},
        {"HKEY_CURRENT_USER\\Software\\T", "only", "d"},
        {"Software\\T", "only", "ML"},
        {"HKEY_CLASSES_ROOT\\Software\\T", "one", "d"},
        {"Software\\T", "expand", "v/a%UNSET_SHELLTEST%%"},
        {"Software\\Missing", "one", "d"},
    };
    for (const Case& c : strings)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.name);
        EXPECT_STREQ(GetRegistryStringUTF8(c.path, c.name, CoreString("d")).c_str(), c.text);
    }
    EXPECT_EQ(GetRegistryDwordUTF8("Software\\T", "dword", 5), 0x0100002Au);
    EXPECT_EQ(GetRegistryDwordUTF8("Software\\T", "qword", 5), 5u) << "a 64-bit value is no DWORD";
    EXPECT_EQ(GetRegistryDwordUTF8("Software\\T", "short", 5), 5u);
    EXPECT_EQ(GetRegistryDwordUTF8("Software\\T", "one", 5), 5u);
    EXPECT_EQ(GetRegistryDwordUTF8("Software\\T", "count", 5), 7u);
    // The same value was found as 7 without a root; naming the user's root rules out the machine
    // hive, leaving the default.
    EXPECT_EQ(GetRegistryDwordUTF8("HKEY_CURRENT_USER\\Software\\T", "count", 5), 5u);

    const char* path = "Hkey_Current_User\\X";
    // A match moves the pointer past the root and its backslash, leaving the subkey.
    EXPECT_EQ(ParseRegistryRoot(&path), kRegistryRootCurrentUser);
    EXPECT_STREQ(path, "X");
    path = "HKEY_CURRENT_USERX";
    // A root name must end where the path component ends: with an extra letter it is no match, and
    // the pointer stays where it was.
    EXPECT_EQ(ParseRegistryRoot(&path), kRegistryRootNone);
    EXPECT_STREQ(path, "HKEY_CURRENT_USERX");
}

TEST(PlatformFolders, OverridesWinAndTheLookupIsKept)
{
    // Taken before any override, to compare with the answer once the override is cleared.
    const CoreString first = GetLocalLowAppDataFolder();
    SetLocalLowAppDataFolder(CoreString("/x/low"));
    SetSystemTempFolder(CoreString("/x/temp"));
    EXPECT_STREQ(GetLocalLowAppDataFolder().c_str(), "/x/low");
    EXPECT_STREQ(GetSystemTempFolder().c_str(), "/x/temp");
    // An empty folder removes the override, which also keeps it from reaching later tests.
    SetLocalLowAppDataFolder(CoreString());
    SetSystemTempFolder(CoreString());
    EXPECT_STREQ(GetLocalLowAppDataFolder().c_str(), first.c_str());
}
TEST_F(RegistryValuesTest, WideReadersAnswerAsTheUTF8Ones)
{
    EXPECT_EQ(GetRegistryString(u"Software\\T", u"one", u"d"), u"x");
    EXPECT_EQ(GetRegistryString(u"hkey_local_machine\\Software\\T", u"both", u"d"), u"m");
    EXPECT_EQ(GetRegistryString(u"Software\\T", u"dword", u"d"), u"d") << "a DWORD is no string";
    EXPECT_EQ(GetRegistryString(u"Software\\T", u"dword", nullptr), u"") << "no default: empty";
    EXPECT_EQ(GetRegistryDword(u"Software\\T", u"count", 5), 7u);
    EXPECT_EQ(GetRegistryDword(u"Software\\T", u"qword", 5), 5u);
    // A null path gives the default.
    EXPECT_EQ(GetRegistryDword(nullptr, u"count", 5), 5u);
}

class FileVersionInfoTest : public testing::Test
{
protected:
    void SetUp() override { m_Folder = testsupport::MakeScratchFolder("fileversion"); }
    void TearDown() override { testsupport::RemoveTree(m_Folder); }
    std::u16string Write(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        WriteText(path, std::string(bytes.begin(), bytes.end()));
        // Widens byte by byte, which is right only for ASCII paths.
        return std::u16string(path.begin(), path.end());
    }
    std::string m_Folder;
};

TEST_F(FileVersionInfoTest, AnImageWithAVersionResourceGivesItsNumbersAndTexts)
{
    const std::u16string path = Write("probe.dll", testsupport::PortableImage(testsupport::VersionResource()));
    FileVersionInfo info(path.c_str());
    ASSERT_TRUE(info.IsValid());
    uint16_t file[4];
    uint16_t product[4];
    info.GetFileVersion(file);
    info.GetProductVersion(product);
    // Compared as vectors because bare arrays would decay to pointers and compare addresses.
    EXPECT_EQ(std::vector<uint16_t>(file, file + 4), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<uint16_t>(product, product + 4), (std::vector<uint16_t>{5, 6, 7, 8}));
    EXPECT_EQ(info.GetFileFlags(), 0x20u);
    EXPECT_EQ(info.GetFileOS(), 4u);
    EXPECT_EQ(info.GetFileType(), 2u);
    char text[64];
    EXPECT_EQ(info.GetCompanyName(text, sizeof(text)), 1);
    EXPECT_STREQ(text, "Orvex Tests");
    EXPECT_EQ(info.GetFileDescription(text, sizeof(text)), 1);
    EXPECT_STREQ(text, "Probe module");
    EXPECT_EQ(info.GetProductName(text, sizeof(text)), 1);
    // The text comes back as UTF-8. The literal is split because the f and e that follow are hex
    // digits and would be read as part of the \xbc escape.
    EXPECT_STREQ(text, "Pr\xc3\xbc"
                       "fer");
    // Six bytes hold five characters and the terminator.
    EXPECT_EQ(info.GetCompanyName(text, 6), 1);
    EXPECT_STREQ(text, "Orvex") << "at most size - 1 characters";
    EXPECT_EQ(info.GetCompanyName(nullptr, 6), 0);
}

TEST_F(FileVersionInfoTest, FilesWithoutAResourceStayInvalidAndClearTheBuffer)
{
    std::vector<uint8_t> truncated = testsupport::PortableImage(testsupport::VersionResource());
    truncated.resize(truncated.size() - 40);
    std::vector<uint8_t> wrongType = testsupport::PortableImage(testsupport::VersionResource());
    wrongType[0x200 + 0x10] = 3; // an icon, not a version
    char self[4096] = {};
    // readlink writes no terminator; the zeroed array and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string own(self);
    const std::u16string paths[] = {
        std::u16string(own.begin(), own.end()), // this machine's own image format
        Write("truncated.dll", truncated),
        Write("icon.dll", wrongType),
        Write("text.dll", {'M', 'Z', 'x'}),
        u"/nonexistent/file.dll",
        u"/dev/zero",                                     // never ends: refused before any read
        std::u16string(m_Folder.begin(), m_Folder.end()), // a folder
    };
    for (const std::u16string& path : paths)
    {
        FileVersionInfo info(path.c_str());
        EXPECT_FALSE(info.IsValid()) << std::string(path.begin(), path.end());
        char text[8];
        // Filled with a non-zero byte so that clearing shows. The comparison below covers all
        // eight bytes, not just an empty string at the front.
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(info.GetProductName(text, sizeof(text)), 0);
        EXPECT_EQ(std::string(text, sizeof(text)), std::string(sizeof(text), '\0'));
    }
}
} // namespace
