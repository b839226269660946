// What the player reads from its user before any game data: the command
// line and the preferences. The first byte picks the part (bit 0).
//   command line: the rest is the text the shell splits (SplitCommandLine)
//     into arguments, which then go through the common options, the player
//     shell's options and the window options. Properties: the split stores at
//     most its capacity, every argument is a piece of the text, and the
//     options read stay in their ranges (a monitor override is -1 or at
//     least 0; size overrides are -1 or at least 300 x 200).
//     Arguments that end the process or open files by design ("-nographics"
//     without "-batchmode", "-dbgbreak", "-cleanedLogFile") are left out.
//   preferences: a stored value (type, size and bytes from the input, under
//     the key's hashed or plain value name) read back by every typed read.
//     Properties: an integer reads only from 4 stored bytes and is them; a
//     float only from 8 (a double); a string read is the default or a text
//     that is no longer than what was stored.

#include <strings.h>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Registry.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
constexpr int32_t kArgumentCapacity = 64;

void Initialize()
{
    fuzzobjects::Initialize();
    const std::string root = FuzzScratchFolder("prefs");
    win32::SetRegistryRoot(root.c_str());
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->companyName = "Fuzz";
    settings->productName = "Prefs";
    SetManagerInContext(kPlayerSettingsSlot, settings);
}

bool LeftOut(const char* argument)
{
    if (argument[0] != '-')
        return false;
    return strcasecmp(argument + 1, "nographics") == 0 || strcasecmp(argument + 1, "dbgbreak") == 0 ||
           strcasecmp(argument + 1, "cleanedLogFile") == 0;
}

void CommandLine(FuzzInput& input)
{
    std::vector<uint8_t> bytes = input.TakeRest();
    std::vector<char> text(bytes.begin(), bytes.end());
    text.push_back('\0');
    const std::vector<char> original = text;
    char* arguments[kArgumentCapacity] = {};
    const int32_t count = SplitCommandLine(text.data(), arguments, kArgumentCapacity);
    FUZZ_CHECK(count >= 0 && count <= kArgumentCapacity);
    // Kept for the life of the next parse: the command line is stored, not copied.
    static std::vector<std::string> s_Kept;
    static std::vector<const char*> s_Argv;
    s_Kept.clear();
    for (int32_t i = 1; i < count; ++i)
    {
        FUZZ_CHECK(arguments[i] != nullptr);
        const size_t length = std::strlen(arguments[i]);
        FUZZ_CHECK(length < original.size());
        if (!LeftOut(arguments[i]))
            s_Kept.emplace_back(arguments[i], length);
    }
    // As the shell hands them over (InitializeCommandLine, which keeps its
    // copy for the life of the process): "" first.
    s_Argv.assign(1, "");
    for (const std::string& argument : s_Kept)
        s_Argv.push_back(argument.c_str());
    ParseCommonCommandLineOptions(int32_t(s_Argv.size()), s_Argv.data());

    PlayerShellOptions& options = GetPlayerShellOptions();
    options = PlayerShellOptions();
    ParseCommandLineOptions();
    ApplyWindowModeOption();
    uint32_t style = 0;
    int32_t height = 0, width = 0;
    intptr_t parent = 0;
    ReadParentWindowOption(style, height, width, parent);
    FUZZ_CHECK(options.monitorOverride >= -1);
    FUZZ_CHECK(options.screenWidthOverride == -1 || options.screenWidthOverride >= 300);
    FUZZ_CHECK(options.screenHeightOverride == -1 || options.screenHeightOverride >= 200);
    FUZZ_CHECK(options.d3d9FullscreenMode >= -1 && options.d3d9FullscreenMode <= 1);
}

void Preferences(FuzzInput& input)
{
    const CoreString key(input.TakeText(16).c_str());
    const uint8_t form = input.Take<uint8_t>();
    const uint32_t type = form & 0x7F;
    const std::vector<uint8_t> stored = input.TakeRest();
    const CoreString name = (form & 0x80) != 0 ? key : PlayerPrefsValueName(key);

    // Stored under the preferences' key as any writer could have left it.
    PlayerPrefsDeleteAll();
    const std::string path = "Software\\Fuzz\\Prefs";
    std::u16string wide(path.begin(), path.end());
    win32::RegistryKey handle = nullptr;
    if (win32::RegCreateKeyW(win32::kHkeyCurrentUser, wide.c_str(), &handle) != win32::kRegistrySuccess)
        return;
    const bool written = win32::RegSetValueExA(handle, name.c_str(), 0, type, stored.data(),
                                               uint32_t(stored.size())) == win32::kRegistrySuccess;
    win32::RegCloseKey(handle);
    if (!written)
        return;

    int32_t integer = 0;
    if (PlayerPrefsTryGetInt(key, -7, integer))
    {
        FUZZ_CHECK(stored.size() == 4);
        int32_t expected;
        std::memcpy(&expected, stored.data(), 4);
        FUZZ_CHECK(integer == expected);
    }
    else
        FUZZ_CHECK(integer == -7);
    float real = 0.0f;
    if (PlayerPrefsTryGetFloat(key, 0.5f, real))
        FUZZ_CHECK(stored.size() == 8);
    else
        FUZZ_CHECK(real == 0.5f);
    const CoreString text = PlayerPrefsGetString(key, CoreString("default"));
    FUZZ_CHECK(std::strcmp(text.c_str(), "default") == 0 || text.size() <= stored.size());
    FUZZ_CHECK(PlayerPrefsHasKey(key));
    PlayerPrefsGetInt(key, 0);
    PlayerPrefsGetFloat(key, 0.0f);
    PlayerPrefsDeleteKey(key);
    FUZZ_CHECK(!PlayerPrefsHasKey(key));
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    if ((input.Take<uint8_t>() & 1) == 0)
        CommandLine(input);
    else
        Preferences(input);
    return 0;
}
