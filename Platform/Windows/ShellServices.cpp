/*
 * Hands files and addresses to ShellOpenFile, reads single registry values and reads a file's
 * version resource. The registry code is layered: the by-root readers open a key, query it once
 * and close it; the UTF-8 getters split a root name off the path and choose which roots to try;
 * the UTF-16 getters convert their arguments and go through the same layers. A failed read travels
 * up as false and becomes the caller's default at the top. FileVersionInfo does its reading in the
 * constructor, and its accessors only copy out of fields.
 */
#include "Platform/Windows/ShellServices.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Kits/Win32/Win32Registry.h"
#include "Kits/Win32/Win32Version.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
constexpr uint32_t kStringQuerySize = 4096;

// The classes root has no case, so it ends as null like an unnamed root, and a read under it fails
// before the registry is asked.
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
    // A zero count is accepted only for an empty path, which opens the root key itself.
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
        // The end > i + 1 test below leaves "%%" alone, as it encloses no name.
        const size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
        if (end != std::string::npos && end > i + 1)
        {
            const char* value = std::getenv(text.substr(i + 1, end - i - 1).c_str());
            if (value != nullptr)
            {
                out += value;
                // Scanning resumes after the closing '%', so a value that itself contains %NAME%
                // is not expanded again.
                i = end + 1;
                continue;
            }
        }
        // For an unset name only its first '%' is copied here, so its closing '%' can open the
        // next name: with NO unset and HOME=/h, "%NO%HOME%" becomes "%NO/h".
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

// The separator is part of each name, so a root name without its backslash does not match and
// remains an ordinary relative path. "hkey_current_user\Software" matches 18 characters and leaves
// "Software".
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
    // Goes in as the buffer's capacity and comes back as the stored byte count, so a shorter value
    // is caught by the size test below.
    uint32_t size = sizeof(data);
    const int32_t result = win32::RegQueryValueExA(key, valueName, nullptr, &type, data, &size);
    // Closed before the result is examined, so that no return below can leak the key.
    win32::RegCloseKey(key);
    if (result != win32::kRegistrySuccess || (type != win32::kRegDword && type != win32::kRegBinary) || size != 4)
        return false;
    // Assembled lowest byte first whatever the host's byte order: 01 02 00 00 gives 513. The casts
    // come before the shifts because a byte promoted to int could overflow at << 24.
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
    // The zero-size test also protects data.back() below, which needs at least one byte. A value
    // holding only its terminator passes and reads as an empty text, not as missing.
    if (result != win32::kRegistrySuccess || size == 0 ||
        (type != win32::kRegSz && type != win32::kRegMultiSz && type != win32::kRegExpandSz))
        return false;
    // Only one trailing zero is dropped, so a multi-string keeps its inner separators: the five
    // bytes of "a", 0, "b", 0, 0 become four.
    data.resize(size);
    // The stored terminator is not part of the text.
    if (data.back() == '\0')
        data.pop_back();
    // An expandable text is cut at its first zero before expansion, unlike the other two types.
    if (type == win32::kRegExpandSz)
        data = ExpandEnvironmentText(data.substr(0, std::strlen(data.c_str())));
    // The explicit length carries a multi-string's embedded zeros into the result.
    value = CoreString(data.c_str(), static_cast<CoreString::size_type>(data.size()));
    return true;
}

uint32_t GetRegistryDwordUTF8(const char* keyPath, const char* valueName, uint32_t defaultValue)
{
    const char* path = keyPath;
    const RegistryRoot named = ParseRegistryRoot(&path);
    uint32_t value = 0;
    // A named root is final: a failed read there gives the default and does not fall back to
    // another root.
    if (named != kRegistryRootNone)
        return ReadRegistryDword(named, path, valueName, value) ? value : defaultValue;
    // A value of the wrong type or size counts as a failed read, so the local machine can still
    // answer when the current user's entry is unusable.
    for (RegistryRoot root : {kRegistryRootCurrentUser, kRegistryRootLocalMachine})
        if (ReadRegistryDword(root, path, valueName, value))
            return value;
    return defaultValue;
}

namespace
{
// The string under the named root, or the roots in their order; false when
// no read succeeds.
bool ReadRegistryStringAnyRoot(const char* keyPath, const char* valueName, CoreString& value)
{
    const char* path = keyPath;
    const RegistryRoot named = ParseRegistryRoot(&path);
    if (named != kRegistryRootNone)
        return ReadRegistryString(named, path, valueName, value);
    for (RegistryRoot root : {kRegistryRootCurrentUser, kRegistryRootLocalMachine, kRegistryRootClassesRoot})
        if (ReadRegistryString(root, path, valueName, value))
            return true;
    return false;
}

// A wide name as UTF-8; null stays null (the key's default value).
struct WideName
{
    // Null is recorded separately because an empty CoreString could not tell a null name from an
    // empty one.
    explicit WideName(const char16_t* text)
        : isNull(text == nullptr), utf8(text != nullptr ? WideToUTF8(text) : CoreString())
    {
    }
    // The pointer belongs to this object, which must therefore outlive the read it is passed to.
    const char* c_str() const { return isNull ? nullptr : utf8.c_str(); }
    bool isNull;
    CoreString utf8;
};

std::u16string ToWide(const CoreString& text)
{
    // UTF-8 never needs more UTF-16 units than it has bytes, so size plus a terminator is enough.
    // The conversion takes no length and stops at the first zero, so a multi-string yields only
    // its first string.
    std::u16string wide(text.size() + 1, u'\0');
    // The count includes the terminator.
    const size_t length = UTF8ToWide(text.c_str(), wide.data(), wide.size());
    wide.resize(length > 0 ? length - 1 : 0);
    return wide;
}
} // namespace

CoreString GetRegistryStringUTF8(const char* keyPath, const char* valueName, const CoreString& defaultValue)
{
    CoreString value;
    return ReadRegistryStringAnyRoot(keyPath, valueName, value) ? value : defaultValue;
}

uint32_t GetRegistryDword(const char16_t* keyPath, const char16_t* valueName, uint32_t defaultValue)
{
    const WideName path(keyPath);
    const WideName name(valueName);
    return path.isNull ? defaultValue : GetRegistryDwordUTF8(path.c_str(), name.c_str(), defaultValue);
}

std::u16string GetRegistryString(const char16_t* keyPath, const char16_t* valueName, const char16_t* defaultText)
{
    const WideName path(keyPath);
    const WideName name(valueName);
    CoreString value;
    if (!path.isNull && ReadRegistryStringAnyRoot(path.c_str(), name.c_str(), value))
        return ToWide(value);
    // Building a string from a null pointer is undefined, hence the test.
    return defaultText != nullptr ? std::u16string(defaultText) : std::u16string();
}

// Everything is zeroed first and m_Valid is set last, so each early return leaves a readable
// object with zero versions and empty texts.
FileVersionInfo::FileVersionInfo(const char16_t* fileName)
    : m_Data(nullptr), m_FileVersion{}, m_ProductVersion{}, m_FileFlags(0), m_FileOS(0), m_FileType(0),
      m_FileSubtype(0), m_Valid(false), m_FileName{}, m_CompanyName{}, m_ProductName{}, m_FileDescription{}
{
    if (fileName == nullptr)
        return;
    size_t length = 0;
    // Stops at 1039 units, so the zeroed array keeps a terminator; a longer name is truncated.
    while (fileName[length] != 0 && length < kTextSize - 1)
        ++length;
    std::memcpy(m_FileName, fileName, length * sizeof(char16_t));
    const CoreString path = WideToUTF8(m_FileName);
    uint32_t handle = 0;
    const uint32_t size = win32::GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return;
    // The extra zero byte ends a text that runs up to the end of the block. The destructor frees
    // the block even when a later step returns early.
    m_Data = static_cast<uint8_t*>(ORVEX_MALLOC(kMemUtility, size + 1));
    std::memset(m_Data, 0, size + 1);
    if (!win32::GetFileVersionInfoA(path.c_str(), handle, size, m_Data))
        return;
    void* fixed = nullptr;
    uint32_t fixedSize = 0;
    if (!win32::VerQueryValueA(m_Data, "\\", &fixed, &fixedSize) || fixedSize < sizeof(win32::FixedFileInfo))
        return;
    win32::FixedFileInfo info;
    std::memcpy(&info, fixed, sizeof(info));
    // Each 32-bit half packs two numbers, high word first: 0x00020005 gives 2 and 5.
    m_FileVersion[0] = uint16_t(info.fileVersionMS >> 16);
    m_FileVersion[1] = uint16_t(info.fileVersionMS);
    m_FileVersion[2] = uint16_t(info.fileVersionLS >> 16);
    m_FileVersion[3] = uint16_t(info.fileVersionLS);
    m_ProductVersion[0] = uint16_t(info.productVersionMS >> 16);
    m_ProductVersion[1] = uint16_t(info.productVersionMS);
    m_ProductVersion[2] = uint16_t(info.productVersionLS >> 16);
    m_ProductVersion[3] = uint16_t(info.productVersionLS);
    m_FileFlags = info.fileFlags;
    m_FileOS = info.fileOS;
    m_FileType = info.fileType;
    m_FileSubtype = info.fileSubtype;
    // A missing text does not make the object invalid; its field just stays empty.
    ReadText("CompanyName", m_CompanyName);
    ReadText("FileDescription", m_FileDescription);
    ReadText("ProductName", m_ProductName);
    m_Valid = true;
}

FileVersionInfo::~FileVersionInfo()
{
    if (m_Data != nullptr)
        ORVEX_FREE(kMemUtility, m_Data);
}

// Looks the text up under the first language and code page pair listed; later pairs are ignored.
// On failure out is untouched, so it must already hold an empty string.
void FileVersionInfo::ReadText(const char* name, char* out)
{
    void* translation = nullptr;
    uint32_t size = 0;
    if (!win32::VerQueryValueA(m_Data, "\\VarFileInfo\\Translation", &translation, &size) || size < 4)
        return;
    const uint8_t* pair = static_cast<const uint8_t*>(translation);
    // Bytes 09 04 e4 04 give the query "\StringFileInfo\040904e4\" followed by the name.
    const unsigned language = pair[0] | pair[1] << 8;
    const unsigned codePage = pair[2] | pair[3] << 8;
    char query[2000];
    std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    void* text = nullptr;
    uint32_t length = 0;
    if (!win32::VerQueryValueA(m_Data, query, &text, &length))
        return;
    const size_t copied = length < kTextSize - 1 ? length : kTextSize - 1;
    std::memcpy(out, text, copied);
    out[copied] = '\0';
}

void FileVersionInfo::GetFileVersion(uint16_t version[4]) const
{
    // The size is taken from the member because the array parameter is really a pointer, whose
    // sizeof would not be the array's.
    std::memcpy(version, m_FileVersion, sizeof(m_FileVersion));
}

void FileVersionInfo::GetProductVersion(uint16_t version[4]) const
{
    std::memcpy(version, m_ProductVersion, sizeof(m_ProductVersion));
}

int FileVersionInfo::CopyText(const char* text, char* buffer, size_t size) const
{
    if (buffer == nullptr)
        return 0;
    // Clearing comes before the validity test, so a caller ignoring the result still finds an
    // empty string. It also supplies the terminator strncpy omits when it truncates: size 4 turns
    // "Orvex" into "Orv".
    std::memset(buffer, 0, size);
    // A zero size must leave here, or size - 1 would wrap to a huge count.
    if (!m_Valid || size == 0)
        return 0;
    std::strncpy(buffer, text, size - 1);
    return 1;
}

int FileVersionInfo::GetCompanyName(char* buffer, size_t size) const
{
    return CopyText(m_CompanyName, buffer, size);
}

int FileVersionInfo::GetFileDescription(char* buffer, size_t size) const
{
    return CopyText(m_FileDescription, buffer, size);
}

// Like the other two text accessors, answers 1 with an empty buffer when the resource was read but
// lacks this entry.
int FileVersionInfo::GetProductName(char* buffer, size_t size) const
{
    return CopyText(m_ProductName, buffer, size);
}
