/*
 * Stores player preferences as values of one per-user registry key built from the company and
 * product names. Each operation opens that key afresh through PlayerPrefsKey and closes it on
 * return, so no handle or cached value outlives a call. Writes use a name with a hash suffix;
 * reads try that name first and then the plain one, and deletion removes both. Numbers are told
 * apart by their stored size, 4 bytes for an int and 8 for a float, so reading one as the other
 * yields the default. Without player settings no key can be opened, and reads give their defaults.
 */
#include "Platform/Windows/PlayerPrefs.h"

#include <cstdio>
#include <cstring>

#include "Kits/Win32/Win32Registry.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"

namespace
{
bool ToWidePath(const CoreString& text, dynamic_array<UTF16>& wide)
{
    if (!CoreStringToUTF16(text, wide))
        return false;
    // The registry calls take no length, so the buffer must end with a zero unit.
    wide.push_back(0);
    return true;
}

// One opened key for one operation: closed by the destructor.
class PlayerPrefsKey
{
public:
    explicit PlayerPrefsKey(bool create) { Open(create); }
    ~PlayerPrefsKey()
    {
        // Only a successful open leaves a handle to close.
        if (!m_Failed)
            win32::RegCloseKey(m_Key);
    }
    PlayerPrefsKey(const PlayerPrefsKey&) = delete;
    PlayerPrefsKey& operator=(const PlayerPrefsKey&) = delete;

    bool Failed() const { return m_Failed; }
    win32::RegistryKey Handle() const { return m_Key; }

    // The hashed name first, then the plain key text.
    int32_t Query(const CoreString& key, uint32_t* type, uint8_t* data, uint32_t* size) const
    {
        CoreString hashed = PlayerPrefsValueName(key);
        // The first query overwrites `size` even when it fails, so the caller's capacity is kept
        // and put back before the second try. Otherwise the plain name could be read with a wrong
        // buffer size.
        uint32_t capacity = size != nullptr ? *size : 0;
        int32_t result = win32::RegQueryValueExA(m_Key, hashed.c_str(), nullptr, type, data, size);
        if (result == win32::kRegistrySuccess)
            return result;
        if (size != nullptr)
            *size = capacity;
        return win32::RegQueryValueExA(m_Key, key.c_str(), nullptr, type, data, size);
    }

private:
    void Open(bool create)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        if (settings == nullptr)
            return;
        dynamic_array<UTF16> path;
        if (!ToWidePath(PlayerPrefsRegistryKey(settings->companyName, settings->productName), path))
            return;
        const char16_t* wide = reinterpret_cast<const char16_t*>(path.data());
        // Creating also opens a key that already exists, with write access. The other branch opens
        // for reading only and fails when the key is missing, so a mere read never leaves an empty
        // key behind.
        int32_t result = create ? win32::RegCreateKeyW(win32::kHkeyCurrentUser, wide, &m_Key)
                                : win32::RegOpenKeyExW(win32::kHkeyCurrentUser, wide, 0, win32::kKeyRead, &m_Key);
        m_Failed = result != win32::kRegistrySuccess;
    }

    win32::RegistryKey m_Key = nullptr;
    // Starts true so that the early returns in Open, for missing settings or a failed conversion,
    // count as failures and the destructor closes nothing.
    bool m_Failed = true;
};

CoreString KeyPrefix()
{
    // A low-integrity process may not write to the ordinary Software branch, so it gets the
    // AppDataLow one. The same product therefore has separate preferences at the two levels.
    return CoreString(IsLowIntegrityProcess() ? "Software\\AppDataLow\\Software\\" : "Software\\");
}

// A company or product name as one key level.
CoreString KeyComponent(const CoreString& name)
{
    return CleanCompanyProductName(name, 2, false);
}

// The return value tells whether the key could be opened; the outcome of the write itself comes
// back in `written`, which stays untouched when the open fails.
bool WriteValue(const CoreString& key, uint32_t type, const void* data, uint32_t size, bool& written)
{
    PlayerPrefsKey opened(true);
    if (opened.Failed())
        return false;
    CoreString name = PlayerPrefsValueName(key);
    written = win32::RegSetValueExA(opened.Handle(), name.c_str(), 0, type, static_cast<const uint8_t*>(data), size) ==
              win32::kRegistrySuccess;
    return true;
}

// Exactly `size` bytes of REG_BINARY or REG_DWORD.
bool ReadNumber(const CoreString& key, void* out, uint32_t size)
{
    PlayerPrefsKey opened(false);
    if (opened.Failed())
        return false;
    // Room for the larger of the two number sizes; `size` must not exceed 8.
    uint8_t buffer[8] = {};
    uint32_t type = 0;
    uint32_t returned = size;
    if (opened.Query(key, &type, buffer, &returned) != win32::kRegistrySuccess)
        return false;
    // The type does not separate ints from floats, since both are written as REG_DWORD; the byte
    // count does. A 4-byte int read as a float returns 4 instead of 8 and is refused.
    if ((type != win32::kRegBinary && type != win32::kRegDword) || returned != size)
        return false;
    memcpy(out, buffer, size);
    return true;
}
} // namespace

uint32_t PlayerPrefsHash(const char* key)
{
    uint32_t h = 5381;
    // Each byte is sign-extended before the xor, so a byte from 0x80 up also flips the upper 24
    // bits. Stored value names depend on this: with unsigned bytes, non-ASCII keys would hash
    // differently and their values would no longer be found. For "a": 5381 * 33 = 177573, xor 97
    // gives 177604.
    for (const char* c = key; *c != 0; ++c)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return h;
}

CoreString PlayerPrefsValueName(const CoreString& key)
{
    // The longest suffix is "_h" plus ten digits and the terminator, 13 bytes. The key "a" becomes
    // "a_h177604".
    char suffix[16];
    snprintf(suffix, sizeof(suffix), "_h%u", PlayerPrefsHash(key.c_str()));
    CoreString name(key);
    name += suffix;
    return name;
}

CoreString PlayerPrefsRegistryKey(const CoreString& company, const CoreString& product)
{
    CoreString path = KeyPrefix();
    path += KeyComponent(company);
    // An empty product gives the company's key alone, which PlayerPrefsDeleteAll needs as the
    // parent of the product key.
    if (!product.empty())
    {
        path += "\\";
        path += KeyComponent(product);
    }
    return path;
}

CoreString PlayerPrefsLocation()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return CoreString();
    CoreString location(win32::GetRegistryRoot().c_str());
    location += "/HKEY_CURRENT_USER/";
    const CoreString key = PlayerPrefsRegistryKey(settings->companyName, settings->productName);
    // Key levels are parted by backslashes, while the location is a path with forward slashes, as
    // in "/HKEY_CURRENT_USER/Software/Company/Product" below the registry root.
    for (size_t i = 0; i < key.size(); ++i)
        location += key[i] == '\\' ? '/' : key[i];
    return location;
}

bool PlayerPrefsSetInt(const CoreString& key, int32_t value)
{
    uint8_t bytes[4];
    // Lowest byte first whatever the machine's byte order, matching PlayerPrefsTryGetInt: 258 is
    // stored as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    bool written = false;
    return WriteValue(key, win32::kRegDword, bytes, 4, written);
}

bool PlayerPrefsSetFloat(const CoreString& key, float value)
{
    // Every float fits a double exactly, so the cast back on reading restores the same value; the
    // 8 bytes also mark the value as a float.
    double wide = value;
    bool written = false;
    return WriteValue(key, win32::kRegDword, &wide, 8, written);
}

bool PlayerPrefsSetString(const CoreString& key, const CoreString& value)
{
    bool written = false;
    // The terminator is stored too, so even an empty string takes one byte and is not mistaken for
    // the zero-size value that reads as the default.
    if (!WriteValue(key, win32::kRegBinary, value.c_str(), static_cast<uint32_t>(value.size()) + 1, written))
        return false;
    return written;
}

bool PlayerPrefsTryGetInt(const CoreString& key, int32_t defaultValue, int32_t& value)
{
    uint8_t bytes[4];
    if (!ReadNumber(key, bytes, 4))
    {
        value = defaultValue;
        return false;
    }
    value = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                 uint32_t(bytes[3]) << 24);
    return true;
}

int32_t PlayerPrefsGetInt(const CoreString& key, int32_t defaultValue)
{
    int32_t value = defaultValue;
    PlayerPrefsTryGetInt(key, defaultValue, value);
    return value;
}

bool PlayerPrefsTryGetFloat(const CoreString& key, float defaultValue, float& value)
{
    double wide = 0.0;
    if (!ReadNumber(key, &wide, 8))
    {
        value = defaultValue;
        return false;
    }
    value = static_cast<float>(wide);
    return true;
}

float PlayerPrefsGetFloat(const CoreString& key, float defaultValue)
{
    float value = defaultValue;
    PlayerPrefsTryGetFloat(key, defaultValue, value);
    return value;
}

CoreString PlayerPrefsGetString(const CoreString& key, const CoreString& defaultValue)
{
    PlayerPrefsKey opened(false);
    if (opened.Failed())
        return defaultValue;
    uint32_t type = 0;
    uint32_t size = 0;
    // Asks for type and size only, so that the buffer can be made to fit.
    if (opened.Query(key, &type, nullptr, &size) != win32::kRegistrySuccess || size == 0)
        return defaultValue;
    if (type != win32::kRegBinary && type != win32::kRegSz)
        return defaultValue;
    dynamic_array<uint8_t> buffer;
    // The extra zero byte ends the text even if the stored data has no terminator.
    buffer.resize_with_value(size + 1, 0);
    uint32_t returned = size;
    uint32_t again = 0;
    // The value may change between the two queries. One that has grown no longer fits and fails,
    // and one of another type is refused.
    if (opened.Query(key, &again, buffer.data(), &returned) != win32::kRegistrySuccess || again != type)
        return defaultValue;
    // REG_SZ text read through the ANSI call is in the system's code page. Only pure ASCII reads
    // the same in every such page, so one byte from 0x80 up gives the default.
    if (type == win32::kRegSz)
        for (uint32_t i = 0; i < returned; ++i)
            if (buffer[i] >= 0x80)
                return defaultValue;
    return CoreString(reinterpret_cast<const char*>(buffer.data()), defaultValue.GetLabel());
}

bool PlayerPrefsHasKey(const CoreString& key)
{
    PlayerPrefsKey opened(false);
    if (opened.Failed())
        return false;
    uint32_t type = 0;
    // Asks for no data, so a value of any type counts as present, even one the getters would
    // refuse.
    return opened.Query(key, &type, nullptr, nullptr) == win32::kRegistrySuccess;
}

void PlayerPrefsDeleteKey(const CoreString& key)
{
    // Opened as for writing, because the read-only open does not allow values to be deleted.
    PlayerPrefsKey opened(true);
    if (opened.Failed())
        return;
    CoreString hashed = PlayerPrefsValueName(key);
    // Both names must go: if only the hashed one were deleted, Query would fall back to the plain
    // one and the old value would reappear.
    win32::RegDeleteValueA(opened.Handle(), hashed.c_str());
    win32::RegDeleteValueA(opened.Handle(), key.c_str());
}

void PlayerPrefsDeleteAll()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return;
    dynamic_array<UTF16> companyPath;
    dynamic_array<UTF16> product;
    // The parent path and the product name are converted separately because the delete call takes
    // an open parent key and the name of the subkey below it.
    if (!ToWidePath(PlayerPrefsRegistryKey(settings->companyName, CoreString()), companyPath) ||
        !ToWidePath(KeyComponent(settings->productName), product))
    {
        ORVEX_ERROR("Failed to convert keyname to UTF16 and couldn't delete it.");
        return;
    }
    win32::RegistryKey company = nullptr;
    // If the company key cannot be opened, for instance because nothing was ever saved, there is
    // nothing further to do.
    if (win32::RegOpenKeyExW(win32::kHkeyCurrentUser, reinterpret_cast<const char16_t*>(companyPath.data()), 0,
                             win32::kRegistryDelete, &company) != win32::kRegistrySuccess)
        return;
    // Removes the product key with everything below it; the company key and its other products
    // stay.
    win32::SHDeleteKeyW(company, reinterpret_cast<const char16_t*>(product.data()));
    win32::RegCloseKey(company);
}
