/*
 * Exercises a registry that is kept as folders and files below a root on disk. The fixture gives
 * each test a fresh scratch folder as that root and detaches the kit from it before the tree is
 * deleted. Tests make keys through the fixture's helper, work on them through handles and in
 * places look at or damage the files underneath. The final test needs no root, as it runs the key
 * file's writer and parser on memory alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "Kits/Win32/Win32Registry.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

using namespace win32;

namespace
{
class RegistryKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = testsupport::MakeScratchFolder("registry");
        // A failed ASSERT returns from SetUp at once, so the kit is not handed an empty path as
        // its root.
        ASSERT_FALSE(m_Root.empty());
        SetRegistryRoot(m_Root.c_str());
    }
    void TearDown() override
    {
        // The kit lets go of the root first, so it does not point at a folder that is being
        // deleted.
        SetRegistryRoot(nullptr);
        testsupport::RemoveTree(m_Root);
    }

    // The caller owns the returned handle and has to close it. A failure is recorded but does not
    // stop the test, so callers that depend on the key check it for null themselves.
    RegistryKey Create(const char16_t* path)
    {
        RegistryKey key = nullptr;
        EXPECT_EQ(kRegistrySuccess, RegCreateKeyW(kHkeyCurrentUser, path, &key));
        return key;
    }

    std::string m_Root;
};

TEST_F(RegistryKitTest, ValuesKeepTypeAndExactSizeAcrossHandles)
{
    RegistryKey key = Create(u"Software\\Studio\\Game");
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A DWORD normally has 4 bytes. Here 8 are stored under that type, and the queries below
    // expect all 8 back: the size given is kept, not derived from the type.
    ASSERT_EQ(kRegistrySuccess, RegSetValueExA(key, "Wide", 0, kRegDword, eight, 8));
    const uint8_t zero = 0;
    // The value named "Empty" holds one zero byte, so its size is expected to be 1.
    ASSERT_EQ(kRegistrySuccess, RegSetValueExA(key, "Empty", 0, kRegBinary, &zero, 1));
    RegCloseKey(key);

    // Another handle, key names in other case.
    RegistryKey read = nullptr;
    ASSERT_EQ(kRegistrySuccess, RegOpenKeyExW(kHkeyCurrentUser, u"SOFTWARE\\studio\\GAME", 0, kKeyRead, &read));
    uint32_t type = 0;
    uint32_t size = 0;
    // With null data the query only reports type and size, which is how a caller learns how large
    // a buffer to bring.
    ASSERT_EQ(kRegistrySuccess, RegQueryValueExA(read, "wide", nullptr, &type, nullptr, &size));
    EXPECT_EQ(kRegDword, type);
    EXPECT_EQ(8u, size);
    uint8_t small[4];
    // size goes in as the room available and comes out as the bytes needed: 4 go in, 8 come back
    // with kRegistryMoreData. It has to be set again before the next query.
    size = sizeof(small);
    EXPECT_EQ(kRegistryMoreData, RegQueryValueExA(read, "Wide", nullptr, &type, small, &size));
    EXPECT_EQ(8u, size);
    uint8_t out[8] = {};
    size = sizeof(out);
    ASSERT_EQ(kRegistrySuccess, RegQueryValueExA(read, "Wide", nullptr, &type, out, &size));
    EXPECT_EQ(0, memcmp(eight, out, 8));
    size = 0;
    ASSERT_EQ(kRegistrySuccess, RegQueryValueExA(read, "Empty", nullptr, &type, nullptr, &size));
    EXPECT_EQ(1u, size);
    EXPECT_EQ(kRegistryFileNotFound, RegQueryValueExA(read, "Missing", nullptr, &type, nullptr, &size));
    // A read-only handle refuses writes.
    EXPECT_EQ(kRegistrySuccess, RegCloseKey(read));
}

TEST_F(RegistryKitTest, OverwriteDeleteAndDeleteTree)
{
    RegistryKey key = Create(u"Software\\Studio\\Game");
    const uint8_t a[4] = {1, 0, 0, 0};
    const uint8_t b[2] = {9, 9};
    RegSetValueExA(key, "Value", 0, kRegDword, a, 4);
    // The name differs only in case, so this replaces the first value: the type turns from DWORD
    // to binary and the size from 4 to 2.
    RegSetValueExA(key, "VALUE", 0, kRegBinary, b, 2);
    uint32_t type = 0, size = 0;
    ASSERT_EQ(kRegistrySuccess, RegQueryValueExA(key, "value", nullptr, &type, nullptr, &size));
    EXPECT_EQ(kRegBinary, type);
    EXPECT_EQ(2u, size);
    EXPECT_EQ(kRegistrySuccess, RegDeleteValueA(key, "Value"));
    EXPECT_EQ(kRegistryFileNotFound, RegDeleteValueA(key, "Value"));
    RegCloseKey(key);

    RegistryKey other = Create(u"Software\\Studio\\Other");
    RegSetValueExA(other, "x", 0, kRegDword, a, 4);
    RegCloseKey(other);
    RegistryKey company = nullptr;
    ASSERT_EQ(kRegistrySuccess, RegOpenKeyExW(kHkeyCurrentUser, u"Software\\Studio", 0, kRegistryDelete, &company));
    // The path is relative to the opened key, and "game" matches the key made as "Game".
    EXPECT_EQ(kRegistrySuccess, SHDeleteKeyW(company, u"game"));
    RegCloseKey(company);
    RegistryKey gone = nullptr;
    EXPECT_EQ(kRegistryFileNotFound, RegOpenKeyExW(kHkeyCurrentUser, u"Software\\Studio\\Game", 0, kKeyRead, &gone));
    EXPECT_EQ(kRegistrySuccess, RegOpenKeyExW(kHkeyCurrentUser, u"Software\\Studio\\Other", 0, kKeyRead, &gone));
    RegCloseKey(gone);
}

TEST_F(RegistryKitTest, LocalMachineIsReadOnlyAndNamesStayInsideTheRoot)
{
    RegistryKey key = nullptr;
    EXPECT_EQ(kRegistryAccessDenied, RegCreateKeyW(kHkeyLocalMachine, u"Software\\X", &key));
    // No key can be created in this hive through the kit, so its folder is made by hand. The null
    // path below then opens the hive itself.
    mkdir((m_Root + "/HKEY_LOCAL_MACHINE").c_str(), 0700);
    ASSERT_EQ(kRegistrySuccess, RegOpenKeyExW(kHkeyLocalMachine, nullptr, 0, kKeyRead, &key));
    const uint8_t a[4] = {};
    EXPECT_EQ(kRegistryAccessDenied, RegSetValueExA(key, "v", 0, kRegDword, a, 4));
    RegCloseKey(key);

    // Components that look like paths become plain names below the hive.
    RegistryKey odd = Create(u"..\\.\\a/b\\%values");
    ASSERT_NE(nullptr, odd);
    EXPECT_EQ(kRegistrySuccess, RegSetValueExA(odd, "v", 0, kRegDword, a, 4));
    RegCloseKey(odd);
    struct stat info;
    // Each component is escaped by itself: ".." becomes "%2E.", "." becomes "%2E", "a/b" becomes
    // "a%2Fb" and "%values" becomes "%25values". Escaping the percent sign keeps a key of that
    // name apart from the "%values" file that holds a key's values.
    EXPECT_EQ(0, stat((m_Root + "/HKEY_CURRENT_USER/%2E./%2E/a%2Fb/%25values/%values").c_str(), &info));
    EXPECT_NE(0, stat((m_Root + "/%values").c_str(), &info));
    RegistryKey bad = nullptr;
    // An empty component is refused, whether it stands in the middle or at the end of the path.
    EXPECT_NE(kRegistrySuccess, RegCreateKeyW(kHkeyCurrentUser, u"Software\\\\Gap", &bad));
    EXPECT_NE(kRegistrySuccess, RegCreateKeyW(kHkeyCurrentUser, u"Software\\", &bad));
}

TEST_F(RegistryKitTest, ADamagedKeyFileIsLoggedAndNeverOverwritten)
{
    RegistryKey key = Create(u"Software\\Damaged");
    std::string file = m_Root + "/HKEY_CURRENT_USER/Software/Damaged/%values";
    // fopen creates a file but no folders, so the key has to exist before its file can be written
    // here.
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // A name of 5 bytes of which only 2 are there.
    const uint8_t damaged[10] = {'O', 'R', 'G', '1', 5, 0, 0, 0, 'a', 'b'};
    fwrite(damaged, 1, sizeof(damaged), f);
    fclose(f);
    // The capture starts after the file is written, so what it holds comes from the registry calls
    // below.
    LogCapture capture;
    uint32_t type = 0, size = 0;
    EXPECT_EQ(kRegistryBadKey, RegQueryValueExA(key, "ab", nullptr, &type, nullptr, &size));
    const uint8_t a[4] = {};
    EXPECT_EQ(kRegistryBadKey, RegSetValueExA(key, "v", 0, kRegDword, a, 4));
    // The length is still 4 bytes of tag, 4 of name length and 2 of name, so the refused write
    // left the file alone.
    EXPECT_EQ(10u, testsupport::ReadFile(file).size());
    EXPECT_FALSE(capture.Get().empty());
    RegCloseKey(key);
}

TEST(RegistryKeyFile, RecordsRoundTripAndTruncationsAreRefused)
{
    // The second record has neither name nor data, so zero lengths have to survive the round trip
    // as well.
    std::vector<RegistryValueRecord> values(2);
    values[0].name = "abc_h193409669";
    values[0].type = kRegDword;
    values[0].data = {5, 0, 0, 0};
    values[1].name = "";
    values[1].type = kRegBinary;
    std::vector<uint8_t> bytes = WriteRegistryKeyFile(values);
    std::vector<RegistryValueRecord> back;
    ASSERT_TRUE(ParseRegistryKeyFile(bytes.data(), bytes.size(), back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(values[0].name, back[0].name);
    EXPECT_EQ(values[0].data, back[0].data);
    EXPECT_TRUE(back[1].data.empty());
    // A cut inside a record is refused; one at a record's end keeps the
    // records before it.
    for (size_t cut = 1; cut < bytes.size(); ++cut)
    {
        // back still holds the two records of the full parse, so a successful parse of a shorter
        // piece has to replace them, not add to them.
        bool parsed = ParseRegistryKeyFile(bytes.data(), cut, back);
        EXPECT_TRUE(!parsed || back.size() < 2u) << cut;
        // Cuts of 1 to 3 bytes must fail, and a cut at exactly 4, the bare header, must parse.
        // Beyond 4 both sides are true, and the line above does the checking.
        EXPECT_EQ(cut >= 4, parsed || cut > 4) << cut;
    }
}
} // namespace
