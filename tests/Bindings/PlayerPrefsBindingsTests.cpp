// PlayerPrefs and OpenURL from the engine assembly's own methods, over the
// shell's preferences (a registry of a scratch folder) and its URL opener.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "EngineAssemblyCalls.h"
#include "Kits/Win32/Win32Registry.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/MonoTestDomain.h"
#include "Support/Scratch.h"

namespace
{
// The preferences go through the engine assembly's real methods into a registry kept in a scratch
// folder, so the tests neither read nor change the user's own. Each test starts with a folder of
// its own.
class PlayerPrefsBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_NE(EngineAssemblyCalls::EngineImage(), nullptr);
        m_Root = testsupport::MakeScratchFolder("prefs-bindings");
        win32::SetRegistryRoot(m_Root.c_str());
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->companyName = "Studio";
        m_Settings->productName = "Game";
        SetManagerInContext(kPlayerSettingsSlot, m_Settings);
    }
    void TearDown() override
    {
        // The slot is emptied before the settings are freed, and the registry leaves the scratch
        // folder before the folder is removed, so neither is left pointing at something gone.
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        win32::SetRegistryRoot(nullptr);
        testsupport::RemoveTree(m_Root);
        EngineFixture::TearDown();
    }

    // A static method of OrvexEngine.PlayerPrefs; the escaped exception's
    // class goes to `raised`.
    MonoObject* Prefs(const char* method, std::vector<void*> arguments, std::string* raised = nullptr)
    {
        const EngineAssemblyCalls::CallResult result =
            EngineAssemblyCalls::Call(EngineAssemblyCalls::EngineClass("OrvexEngine", "PlayerPrefs"), method,
                                      std::move(arguments));
        if (result.exception.empty())
            return result.value;
        // The exception text starts with its class, so the part before the first colon is kept:
        // "PlayerPrefsException: text" gives "PlayerPrefsException".
        const std::string name = result.exception.substr(0, result.exception.find(':'));
        // A caller that expects an exception passes `raised`. For the others an exception is a
        // test failure, and the null returned afterwards is caught by Unbox.
        if (raised != nullptr)
            *raised = name;
        else
            ADD_FAILURE() << method << " raised " << name;
        return nullptr;
    }
    static MonoString* String(const std::string& text)
    {
        // The length is passed along because a key or value may hold a zero byte, at which a plain
        // C string would end.
        return Scripting::NewStringWithLength(text.data(), static_cast<uint32_t>(text.size()));
    }
    static std::string Text(MonoObject* text)
    {
        const CoreString utf8 = Scripting::StringToUTF8(reinterpret_cast<MonoString*>(text));
        return std::string(utf8.c_str(), utf8.size());
    }
    template<class T>
    static T Unbox(MonoObject* boxed)
    {
        EXPECT_NE(boxed, nullptr);
        // A null result has already been reported by the check above, and the zero value only lets
        // the test go on without reading through null.
        return boxed != nullptr ? *static_cast<T*>(g_MonoFunctions.mono_object_unbox(boxed)) : T{};
    }
    int32_t GetInt(const std::string& key, int32_t fallback)
    {
        return Unbox<int32_t>(Prefs("GetInt", {String(key), &fallback}));
    }
    bool HasKey(const std::string& key) { return Unbox<bool>(Prefs("HasKey", {String(key)})); }

    // Every file under the folder.
    static std::vector<std::string> StoredFiles(const std::string& folder)
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        return files;
    }

    std::string m_Root;
    PlayerSettings* m_Settings = nullptr;
};

TEST_F(PlayerPrefsBindingsTest, ValuesRoundTripAndKindsDoNotMix)
{
    // 0.1 has no exact binary form, so the equality below holds only if the same float comes back,
    // not a rounded one.
    float value = 0.1f;
    Prefs("SetFloat", {String("f"), &value});
    float fallback = -1.0f;
    EXPECT_EQ(Unbox<float>(Prefs("GetFloat", {String("f"), &fallback})), 0.1f);

    // The literal is split because "e" is also a hexadecimal digit: written in one piece, the
    // escape \x9F would take in the letter that follows it.
    const std::string text = "gr\xC3\xBC\xC3\x9F"
                             "e \xE6\x97\xA5\xE6\x9C\xAC";
    Prefs("SetString", {String("s"), String(text)});
    EXPECT_EQ(Text(Prefs("GetString", {String("s"), String("none")})), text);
    // Without a fallback argument, a missing key reads as an empty string.
    EXPECT_EQ(Text(Prefs("GetString", {String("missing")})), "");

    int32_t number = 7;
    Prefs("SetInt", {String("i"), &number});
    EXPECT_EQ(GetInt("i", 0), 7);
    EXPECT_EQ(GetInt("s", 5), 5) << "a string read as an int";
    // The fallback is still -1 from above, so the stored string was neither converted nor read as
    // 0.
    EXPECT_EQ(Unbox<float>(Prefs("GetFloat", {String("s"), &fallback})), -1.0f);

    Prefs("DeleteKey", {String("i")});
    EXPECT_FALSE(HasKey("i"));
    EXPECT_TRUE(HasKey("s"));
    Prefs("Save", {});
    Prefs("DeleteAll", {});
    EXPECT_FALSE(HasKey("s"));
    EXPECT_FALSE(HasKey("f"));
}

TEST_F(PlayerPrefsBindingsTest, KeysAndValuesOfAnyBytesStayOneValueOfTheKeyFile)
{
    // The explicit length 3 keeps the zero byte and what follows it. The key "x" is there on
    // purpose: if keys were cut at the zero byte, both would name one value.
    const std::string keys[] = {"a/b", "..", "../../escape", std::string("x\0y", 3), "x"};
    int32_t number = 0;
    for (const std::string& key : keys)
    {
        ++number;
        Prefs("SetInt", {String(key), &number});
    }
    // Reading starts only after the last write. Had "x\0y" and "x" shared a value, the fourth key
    // would read 5 instead of 4.
    number = 0;
    for (const std::string& key : keys)
        EXPECT_EQ(GetInt(key, -1), ++number) << key;
    // The seven bytes are v, the zero byte, a slash, two dots, a slash and w, so the value is
    // tried with the same awkward bytes as the keys.
    Prefs("SetString", {String("value"), String(std::string("v\0/../w", 7))});
    EXPECT_TRUE(HasKey("value"));
    EXPECT_EQ(GetInt("x", -1), 5) << "unchanged by the other writes";

    // Everything lives in files under the registry folder; no key made a
    // path of its own outside it.
    const std::vector<std::string> files = StoredFiles(m_Root);
    EXPECT_FALSE(files.empty());
    // The parent of the scratch folder is where a key used as a path could have left a file, so
    // two such names are looked up there and must not exist.
    const std::string parent = m_Root.substr(0, m_Root.rfind('/'));
    for (const char* escaped : {"/escape", "/b"})
        EXPECT_NE(access((parent + escaped).c_str(), F_OK), 0) << escaped;
}

TEST_F(PlayerPrefsBindingsTest, AFailedWriteRaisesPlayerPrefsException)
{
    // A registry root under a plain file: no key can be made.
    const std::string blocker = m_Root + "/file";
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The blocker is a regular file, so no folder can be created beneath it and the writes below
    // must fail. TearDown resets the root.
    win32::SetRegistryRoot((blocker + "/Registry").c_str());
    int32_t number = 1;
    float value = 1.0f;
    const struct
    {
        const char* method;
        std::vector<void*> arguments;
    } cases[] = {
        {"SetInt", {String("k"), &number}},
        {"SetFloat", {String("k"), &value}},
        {"SetString", {String("k"), String("v")}},
    };
    for (const auto& testCase : cases)
    {
        std::string raised;
        Prefs(testCase.method, testCase.arguments, &raised);
        EXPECT_EQ(raised, "PlayerPrefsException") << testCase.method;
    }
    // Only the writes raise. A read from the same unusable registry quietly gives the caller's
    // fallback, here 3.
    EXPECT_EQ(GetInt("k", 3), 3);
}

TEST_F(PlayerPrefsBindingsTest, OpenURLRefusesAnOptionAndReportsTheSpawnsError)
{
    LogCapture log;
    EXPECT_EQ(EngineAssemblyCalls::Call(EngineAssemblyCalls::EngineClass("OrvexEngine", "Application"), "OpenURL",
                                        {String("--help")})
                  .exception,
              "");
    // The script sees no exception, so the log line is the only sign that the text starting with
    // dashes was refused.
    EXPECT_EQ(log.Count("OpenURL failed with error 22"), 1);
}
} // namespace
