#include "Platform/Windows/ShellServices.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Kits/Win32/Win32Registry.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"

namespace
{
constexpr uint32_t kStringQuerySize = 4096;

win32::RegistryKey RootKey(RegistryRoot root)
{
    switch (root)
    {
    case kRegistryRootCurrentUser:
        return win32::kHkeyCurrentUser;
    case kRegistryRootLocalMachine:
        return win32::kHkeyLocalMachine;
    default:
        return nullptr;
    }
}

// An open key with read access, or null.
win32::RegistryKey OpenRegistryKeyForRead(RegistryRoot root, const char* keyPath)
{
    win32::RegistryKey rootKey = RootKey(root);
    if (rootKey == nullptr || keyPath == nullptr)
        return nullptr;
    char16_t wide[1024];
    if (UTF8ToWide(keyPath, wide, sizeof(wide) / sizeof(wide[0])) == 0 && keyPath[0] != 0)
        return nullptr;
    win32::RegistryKey key = nullptr;
    if (win32::RegOpenKeyExW(rootKey, wide, 0, win32::kKeyRead, &key) != win32::kRegistrySuccess)
        return nullptr;
    return key;
}

// "%NAME%" replaced by the environment's value; a name that is not set, and a
// lone '%', stay as they are.
std::string ExpandEnvironmentText(const std::string& text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size())
    {
        const size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        if (end != std::string::npos && end > i + 1)
        {
            const char* value = std::getenv(text.substr(i + 1, end - i - 1).c_str());
            if (value != nullptr)
            {
                out += value;
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}
} // namespace

bool OpenWithDefaultApplication(const char* path)
{
    return ShellOpenFile(path);
}

void OpenURL(const char* url)
{
    int error = 0;
    if (!ShellOpenFile(url, &error))
        ORVEX_ERROR("OpenURL failed with error %i\n", error);
}

RegistryRoot ParseRegistryRoot(const char** path)
{
    static const struct
    {
        const char* name;
        RegistryRoot root;
    } kRoots[] = {
        {"HKEY_CURRENT_USER\\", kRegistryRootCurrentUser},
        {"HKEY_LOCAL_MACHINE\\", kRegistryRootLocalMachine},
        {"HKEY_CLASSES_ROOT\\", kRegistryRootClassesRoot},
    };
    if (path == nullptr || *path == nullptr)
        return kRegistryRootNone;
    for (const auto& entry : kRoots)
    {
        const size_t length = std::strlen(entry.name);
        if (strncasecmp(*path, entry.name, length) == 0)
        {
            *path += length;
            return entry.root;
        }
    }
    return kRegistryRootNone;
}

bool ReadRegistryDword(RegistryRoot root, const char* keyPath, const char* valueName, uint32_t& value)
{
    win32::RegistryKey key = OpenRegistryKeyForRead(root, keyPath);
    if (key == nullptr)
        return false;
    uint8_t data[4] = {};
    uint32_t type = 0;
    uint32_t size = sizeof(data);
    const int32_t result = win32::RegQueryValueExA(key, valueName, nullptr, &type, data, &size);
    win32::RegCloseKey(key);
    if (result != win32::kRegistrySuccess || (type != win32::kRegDword && type != win32::kRegBinary) || size != 4)
        return false;
    value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    return true;
}

bool ReadRegistryString(RegistryRoot root, const char* keyPath, const char* valueName, CoreString& value)
{
    win32::RegistryKey key = OpenRegistryKeyForRead(root, keyPath);
    if (key == nullptr)
        return false;
    std::string data(kStringQuerySize, '\0');
    uint32_t type = 0;
    uint32_t size = kStringQuerySize;
    const int32_t result =
        win32::RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<uint8_t*>(data.data()), &size);
    win32::RegCloseKey(key);
    if (result != win32::kRegistrySuccess || size == 0 ||
        (type != win32::kRegSz && type != win32::kRegMultiSz && type != win32::kRegExpandSz))
        return false;
    data.resize(size);
    // The stored terminator is not part of the text.
    if (data.back() == '\0')
        data.pop_back();
    if (type == win32::kRegExpandSz)
        data = ExpandEnvironmentText(data.substr(0, std::strlen(data.c_str())));
    value = CoreString(data.c_str(), static_cast<CoreString::size_type>(data.size()));
    return true;
}

uint32_t GetRegistryDwordUTF8(const char* keyPath, const char* valueName, uint32_t defaultValue)
{
    const char* path = keyPath;
    const RegistryRoot named = ParseRegistryRoot(&path);
    uint32_t value = 0;
    if (named != kRegistryRootNone)
        return ReadRegistryDword(named, path, valueName, value) ? value : defaultValue;
    for (RegistryRoot root : {kRegistryRootCurrentUser, kRegistryRootLocalMachine})
        if (ReadRegistryDword(root, path, valueName, value))
            return value;
    return defaultValue;
}

CoreString GetRegistryStringUTF8(const char* keyPath, const char* valueName, const CoreString& defaultValue)
{
    const char* path = keyPath;
    const RegistryRoot named = ParseRegistryRoot(&path);
    CoreString value;
    if (named != kRegistryRootNone)
        return ReadRegistryString(named, path, valueName, value) ? value : defaultValue;
    for (RegistryRoot root : {kRegistryRootCurrentUser, kRegistryRootLocalMachine, kRegistryRootClassesRoot})
        if (ReadRegistryString(root, path, valueName, value))
            return value;
    return defaultValue;
}
