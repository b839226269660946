/*
 * Checks the preference calls against the raw registry values they read and write. The fixture
 * redirects the registry to a scratch folder and puts a PlayerSettings with a company and a
 * product name into its manager slot. The preference calls build their registry key from those two
 * names at the time of the call, so a test moves to another product just by assigning productName.
 * Raw() and Put() bypass the preference code, to look at stored bytes or to plant values in forms
 * the setters do not write.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Registry.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

using namespace win32;

namespace
{
class PlayerPrefsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Root = testsupport::MakeScratchFolder("prefs");
        SetRegistryRoot(m_Root.c_str());
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->companyName = "Studio";
        m_Settings->productName = "Game";
        SetManagerInContext(kPlayerSettingsSlot, m_Settings);
    }
    // The slot is emptied before the settings object is freed, so the manager table never holds a
    // dead pointer, and the registry root is reset before its folder is removed.
    void TearDown() override
    {
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        SetRegistryRoot(nullptr);
        testsupport::RemoveTree(m_Root);
        EngineFixture::TearDown();
    }

    // The raw value under the product key.
    bool Raw(const char* name, uint32_t& type, std::vector<uint8_t>& data,
             const char16_t* path = u"Software\\Studio\\Game")
    {
        RegistryKey key = nullptr;
        if (RegOpenKeyExW(kHkeyCurrentUser, path, 0, kKeyRead, &key) != kRegistrySuccess)
            return false;
        // The first query passes no buffer and only learns the type and size; the second fetches
        // the bytes. A failed first query leaves the size at 0 and so empties data, and a value of
        // zero bytes counts as found without a second query.
        uint32_t size = 0;
        bool ok = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == kRegistrySuccess;
        data.assign(size, 0);
        if (ok && size > 0)
            ok = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == kRegistrySuccess;
        RegCloseKey(key);
        return ok;
    }
    // Creates the product key if it is not there yet. The ASSERT needs a void function and leaves
    // only this helper, not the calling test.
    void Put(const char* name, uint32_t type, const std::vector<uint8_t>& data)
    {
        RegistryKey key = nullptr;
        ASSERT_EQ(kRegistrySuccess, RegCreateKeyW(kHkeyCurrentUser, u"Software\\Studio\\Game", &key));
        RegSetValueExA(key, name, 0, type, data.data(), static_cast<uint32_t>(data.size()));
        RegCloseKey(key);
    }

    std::string m_Root;
    PlayerSettings* m_Settings = nullptr;
};

TEST(PlayerPrefsNames, ValueNamesCarryTheSignedByteHash)
{
    // The hash starts at 5381 and for each byte multiplies by 33 and XORs the byte in: abc gives
    // 177604, then 5860902, then 193409669. An empty name keeps the start value.
    EXPECT_STREQ("abc_h193409669", PlayerPrefsValueName("abc").c_str());
    EXPECT_STREQ("Screenmanager Resolution Width_h182942802",
                 PlayerPrefsValueName("Screenmanager Resolution Width").c_str());
    // Bytes enter the hash as signed: 0xC3 is -61 and 0xA9 is -87. Each flips the sign of the
    // running value, so two of them end positive again. Unsigned bytes would give a different
    // name, and existing values would not be found.
    EXPECT_STREQ("\xC3\xA9_h5859471", PlayerPrefsValueName("\xC3\xA9").c_str());
    EXPECT_STREQ("_h5381", PlayerPrefsValueName("").c_str());
    EXPECT_STREQ("Software\\Studio\\Game", PlayerPrefsRegistryKey("Studio", "Game").c_str());
    EXPECT_STREQ("Software\\Studio", PlayerPrefsRegistryKey("Studio", "").c_str());
    // A separator in a name stays inside its one key level.
    EXPECT_STREQ("Software\\A_B\\C_D", PlayerPrefsRegistryKey("A\\B", "C/D").c_str());
}

TEST_F(PlayerPrefsTest, StoredFormsAreExact)
{
    ASSERT_TRUE(PlayerPrefsSetInt("abc", 5));
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(Raw("abc_h193409669", type, data));
    EXPECT_EQ(kRegDword, type);
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0}), data);
    // An int is no float: the stored size does not fit, so the caller's default comes back.
    EXPECT_FLOAT_EQ(-1.5f, PlayerPrefsGetFloat("abc", -1.5f));
    EXPECT_EQ(5, PlayerPrefsGetInt("abc", 0));

    ASSERT_TRUE(PlayerPrefsSetFloat("f", 0.25f));
    ASSERT_TRUE(Raw(PlayerPrefsValueName("f").c_str(), type, data));
    EXPECT_EQ(kRegDword, type);
    // A float is stored as an eight-byte double although its type says DWORD. Both kinds share
    // that type, so the size is what tells them apart.
    ASSERT_EQ(8u, data.size());
    double stored = 0;
    memcpy(&stored, data.data(), 8);
    EXPECT_EQ(0.25, stored);
    EXPECT_EQ(7, PlayerPrefsGetInt("f", 7));
    EXPECT_FLOAT_EQ(0.25f, PlayerPrefsGetFloat("f", 0.0f));

    ASSERT_TRUE(PlayerPrefsSetString("s", ""));
    ASSERT_TRUE(Raw(PlayerPrefsValueName("s").c_str(), type, data));
    EXPECT_EQ(kRegBinary, type);
    // The terminator is stored too, so an empty string is one byte and differs from a value
    // without data.
    EXPECT_EQ((std::vector<uint8_t>{0}), data);
    EXPECT_STREQ("", PlayerPrefsGetString("s", "default").c_str());
    ASSERT_TRUE(PlayerPrefsSetString("t", "h\xC3\xA9"));
    EXPECT_STREQ("h\xC3\xA9", PlayerPrefsGetString("t", "").c_str());
    EXPECT_STREQ("d", PlayerPrefsGetString("missing", "d").c_str());
    EXPECT_EQ(kMemTempAlloc, PlayerPrefsGetString("missing", CoreString("d", kMemTempAlloc)).GetLabel());
}

TEST_F(PlayerPrefsTest, PlainNamesAreFoundThenTheHashedNameWinsAndDeleteRemovesBoth)
{
    Put("lives", kRegDword, {3, 0, 0, 0});
    EXPECT_TRUE(PlayerPrefsHasKey("lives"));
    EXPECT_EQ(3, PlayerPrefsGetInt("lives", 0));
    ASSERT_TRUE(PlayerPrefsSetInt("lives", 9));
    EXPECT_EQ(9, PlayerPrefsGetInt("lives", 0));
    uint32_t type = 0;
    std::vector<uint8_t> data;
    // Setting the value added the hashed name and left the plain one alone, so both exist until
    // the delete.
    EXPECT_TRUE(Raw("lives", type, data));
    PlayerPrefsDeleteKey("lives");
    EXPECT_FALSE(PlayerPrefsHasKey("lives"));
    EXPECT_FALSE(Raw("lives", type, data));
    int32_t value = 0;
    // The out value starts at 0 to show that a failed read still writes the default into it.
    EXPECT_FALSE(PlayerPrefsTryGetInt("lives", 4, value));
    EXPECT_EQ(4, value);
}

TEST_F(PlayerPrefsTest, StringTypesAndSizesOutsideTheAcceptedFormsGiveTheDefault)
{
    Put("ascii", kRegSz, {'o', 'k', 0});
    // Text of type REG_SZ is accepted only while it is plain ASCII; the two bytes of the accented
    // letter make the whole string fall back to the default.
    Put("accent", kRegSz, {'c', 0xC3, 0xA9, 0});
    Put("dword", kRegDword, {1, 0, 0, 0});
    Put("empty", kRegBinary, {});
    Put("int8", kRegBinary, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_STREQ("ok", PlayerPrefsGetString("ascii", "d").c_str());
    EXPECT_STREQ("d", PlayerPrefsGetString("accent", "d").c_str());
    EXPECT_STREQ("d", PlayerPrefsGetString("dword", "d").c_str());
    EXPECT_STREQ("d", PlayerPrefsGetString("empty", "d").c_str());
    EXPECT_EQ(-1, PlayerPrefsGetInt("int8", -1));
    // HasKey asks only whether the value exists, not whether a getter could read it.
    EXPECT_TRUE(PlayerPrefsHasKey("empty"));
}

TEST_F(PlayerPrefsTest, WithoutSettingsNothingIsStoredAndDeleteAllTakesTheProductKey)
{
    ASSERT_TRUE(PlayerPrefsSetInt("a", 1));
    m_Settings->productName = "Other";
    ASSERT_TRUE(PlayerPrefsSetInt("b", 2));
    m_Settings->productName = "Game";
    PlayerPrefsDeleteAll();
    EXPECT_FALSE(PlayerPrefsHasKey("a"));
    m_Settings->productName = "Other";
    EXPECT_TRUE(PlayerPrefsHasKey("b"));
    // An empty product removes the company key with every product below it.
    m_Settings->productName = "";
    PlayerPrefsDeleteAll();
    m_Settings->productName = "Other";
    EXPECT_FALSE(PlayerPrefsHasKey("b"));

    SetManagerInContext(kPlayerSettingsSlot, nullptr);
    EXPECT_FALSE(PlayerPrefsSetInt("a", 1));
    EXPECT_FALSE(PlayerPrefsHasKey("a"));
    EXPECT_EQ(6, PlayerPrefsGetInt("a", 6));
    SetManagerInContext(kPlayerSettingsSlot, m_Settings);
}
} // namespace
