#include "Kits/Win32/Win32Registry.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/LocalFileSystem.h"

namespace win32
{
RegistryKey const kHkeyCurrentUser = reinterpret_cast<RegistryKey>(static_cast<uintptr_t>(0x80000001u));
RegistryKey const kHkeyLocalMachine = reinterpret_cast<RegistryKey>(static_cast<uintptr_t>(0x80000002u));

namespace
{
constexpr char kValuesFile[] = "%values";
constexpr uint8_t kFileMark[4] = {'O', 'R', 'G', '1'};
// Far above any preference; a larger file is refused as damaged.
constexpr size_t kMaxKeyFileSize = 64u << 20;

struct OpenKey
{
    uint32_t magic;
    bool writable;
    std::string folder;
};
constexpr uint32_t kOpenKeyMagic = 0x4B455952u;

std::mutex& RegistryLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

// Never destroyed: the global allocator is gone once static destructors run.
LocalFileSystem& LocalHandler()
{
    static LocalFileSystem* s_Handler = new LocalFileSystem();
    return *s_Handler;
}

std::string& RootOverride()
{
    static std::string* s_Root = new std::string();
    return *s_Root;
}

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool IsRoot(RegistryKey key)
{
    return key == kHkeyCurrentUser || key == kHkeyLocalMachine;
}

// The open key behind a handle, with the hives as keys of their own.
bool ResolveHandle(RegistryKey key, std::string& folder, bool& writable)
{
    if (key == kHkeyCurrentUser || key == kHkeyLocalMachine)
    {
        std::string root = GetRegistryRoot();
        if (root.empty())
            return false;
        folder = root + (key == kHkeyCurrentUser ? "/HKEY_CURRENT_USER" : "/HKEY_LOCAL_MACHINE");
        writable = key == kHkeyCurrentUser;
        return true;
    }
    const OpenKey* open = static_cast<const OpenKey*>(key);
    if (open == nullptr || open->magic != kOpenKeyMagic)
        return false;
    folder = open->folder;
    writable = open->writable;
    return true;
}

std::string EscapeComponent(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '%' || c == '/' || c < 0x20 || c == 0x7F || (i == 0 && c == '.'))
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Splits a UTF-16 key path at '\'; false for an empty component or text
// that is no valid UTF-16.
bool SplitKeyPath(const char16_t* path, std::vector<std::string>& components)
{
    components.clear();
    if (path == nullptr || path[0] == 0)
        return true;
    size_t length = 0;
    while (path[length] != 0)
        ++length;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && path[i] != u'\\')
            continue;
        if (i == start)
            return false;
        CoreString text;
        if (!UTF16ToCoreString(reinterpret_cast<const UTF16*>(path + start), static_cast<uint32_t>(i - start), text))
            return false;
        components.emplace_back(text.c_str(), text.size());
        start = i + 1;
    }
    return true;
}

// A folder that is not a link.
bool IsKeyFolder(const std::string& path)
{
    PosixDisk::EntryInfo info;
    return PosixDisk::Query(path.c_str(), PosixDisk::kLinkItself, &info) == 0 && info.isDirectory;
}

// The existing child folder whose name matches `escaped` without regard to
// ASCII case, or empty.
std::string FindChild(const std::string& folder, const std::string& escaped)
{
    std::string exact = folder + "/" + escaped;
    if (IsKeyFolder(exact))
        return exact;
    std::string found;
    auto match = [&](const char* name)
    {
        if (strcasecmp(name, escaped.c_str()) != 0 || !IsKeyFolder(folder + "/" + name))
            return true;
        found = folder + "/" + name;
        return false;
    };
    PosixDisk::ListFolder(folder.c_str(), match);
    return found;
}

int32_t WalkKeyPath(RegistryKey key, const char16_t* subKey, bool create, uint32_t access, RegistryKey* out)
{
    if (out == nullptr)
        return kRegistryInvalidParameter;
    *out = nullptr;
    std::string folder;
    bool writable = false;
    if (!ResolveHandle(key, folder, writable))
        return kRegistryInvalidHandle;
    std::vector<std::string> components;
    if (!SplitKeyPath(subKey, components))
        return kRegistryFileNotFound;
    const bool wantsWrite = create || (access & (kKeyWrite & ~kKeyRead)) != 0 || (access & kRegistryDelete) != 0;
    if (wantsWrite && !writable)
        return kRegistryAccessDenied;
    if (create)
        PosixDisk::CreateFolder(folder.c_str(), PosixDisk::kOwnerOnlyRules);
    for (const std::string& component : components)
    {
        std::string escaped = EscapeComponent(component);
        std::string child = FindChild(folder, escaped);
        if (child.empty())
        {
            if (!create)
                return kRegistryFileNotFound;
            child = folder + "/" + escaped;
            const int error = PosixDisk::CreateFolder(child.c_str(), PosixDisk::kOwnerOnlyRules);
            if (error != 0 && error != EEXIST)
                return error == EACCES ? kRegistryAccessDenied : kRegistryCantWrite;
        }
        folder = child;
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return kRegistryFileNotFound;
    *out = new OpenKey{kOpenKeyMagic, writable, folder};
    return kRegistrySuccess;
}

// The key's values; false (logged) when the file is there but damaged.
bool LoadValues(const std::string& folder, std::vector<RegistryValueRecord>& values)
{
    values.clear();
    std::string path = folder + "/" + kValuesFile;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    bool ok = true;
    for (;;)
    {
        ssize_t count = read(fd, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || bytes.size() + size_t(count) > kMaxKeyFileSize)
        {
            ok = false;
            break;
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    close(fd);
    if (ok && ParseRegistryKeyFile(bytes.data(), bytes.size(), values))
        return true;
    ORVEX_ERROR("Registry key file '%s' is damaged; the key is left unchanged", path.c_str());
    values.clear();
    return false;
}

bool StoreValues(const std::string& folder, const std::vector<RegistryValueRecord>& values)
{
    std::vector<uint8_t> bytes = WriteRegistryKeyFile(values);
    std::string path = folder + "/" + kValuesFile;
    FileSystemEntry entry;
    entry.Set(path.c_str());
    return LocalHandler().WriteAllAtomically(entry, bytes.data(), bytes.size());
}

RegistryValueRecord* FindValue(std::vector<RegistryValueRecord>& values, const char* name)
{
    for (RegistryValueRecord& value : values)
        if (strcasecmp(value.name.c_str(), name) == 0)
            return &value;
    return nullptr;
}

// Deletes a key's folder with every key and value below it; a folder already
// gone counts as deleted.
bool DeleteKeyFolder(const std::string& path)
{
    const int error = PosixDisk::DeletePath(path.c_str(), true, PosixDisk::kDeleteContinueAfterError);
    return error == 0 || error == ENOENT;
}
} // namespace

void SetRegistryRoot(const char* folder)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    RootOverride() = folder != nullptr ? folder : "";
}

std::string GetRegistryRoot()
{
    if (!RootOverride().empty())
        return RootOverride();
    CoreString appData = LocalHandler().GetApplicationDataDirectory();
    if (appData.empty())
        return std::string();
    std::string root = std::string(appData.c_str()) + "/Registry";
    PosixDisk::CreateFolder(root.c_str(), PosixDisk::kOwnerOnlyRules);
    return root;
}

bool ParseRegistryKeyFile(const uint8_t* bytes, size_t size, std::vector<RegistryValueRecord>& out)
{
    out.clear();
    if (size == 0)
        return true;
    if (size < 4 || memcmp(bytes, kFileMark, 4) != 0)
        return false;
    size_t at = 4;
    while (at < size)
    {
        if (size - at < 4)
            return false;
        uint32_t nameLength = ReadU32(bytes + at);
        at += 4;
        if (nameLength > size - at)
            return false;
        RegistryValueRecord record;
        record.name.assign(reinterpret_cast<const char*>(bytes + at), nameLength);
        at += nameLength;
        if (record.name.find('\0') != std::string::npos || size - at < 8)
            return false;
        record.type = ReadU32(bytes + at);
        uint32_t dataSize = ReadU32(bytes + at + 4);
        at += 8;
        if (dataSize > size - at)
            return false;
        record.data.assign(bytes + at, bytes + at + dataSize);
        at += dataSize;
        out.push_back(std::move(record));
    }
    return true;
}

std::vector<uint8_t> WriteRegistryKeyFile(const std::vector<RegistryValueRecord>& values)
{
    std::vector<uint8_t> out(kFileMark, kFileMark + 4);
    for (const RegistryValueRecord& value : values)
    {
        AppendU32(out, static_cast<uint32_t>(value.name.size()));
        out.insert(out.end(), value.name.begin(), value.name.end());
        AppendU32(out, value.type);
        AppendU32(out, static_cast<uint32_t>(value.data.size()));
        out.insert(out.end(), value.data.begin(), value.data.end());
    }
    return out;
}

int32_t RegOpenKeyExW(RegistryKey key, const char16_t* subKey, uint32_t, uint32_t access, RegistryKey* out)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    return WalkKeyPath(key, subKey, false, access, out);
}

int32_t RegCreateKeyW(RegistryKey key, const char16_t* subKey, RegistryKey* out)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    return WalkKeyPath(key, subKey, true, kKeyAllAccess, out);
}

int32_t RegCloseKey(RegistryKey key)
{
    if (IsRoot(key))
        return kRegistrySuccess;
    OpenKey* open = static_cast<OpenKey*>(key);
    if (open == nullptr || open->magic != kOpenKeyMagic)
        return kRegistryInvalidHandle;
    open->magic = 0;
    delete open;
    return kRegistrySuccess;
}

int32_t RegQueryValueExA(RegistryKey key, const char* name, uint32_t*, uint32_t* type, uint8_t* data, uint32_t* size)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    std::string folder;
    bool writable = false;
    if (!ResolveHandle(key, folder, writable))
        return kRegistryInvalidHandle;
    if (data != nullptr && size == nullptr)
        return kRegistryInvalidParameter;
    std::vector<RegistryValueRecord> values;
    if (!LoadValues(folder, values))
        return kRegistryBadKey;
    const RegistryValueRecord* value = FindValue(values, name != nullptr ? name : "");
    if (value == nullptr)
        return kRegistryFileNotFound;
    if (type != nullptr)
        *type = value->type;
    const uint32_t needed = static_cast<uint32_t>(value->data.size());
    if (data != nullptr && *size < needed)
    {
        *size = needed;
        return kRegistryMoreData;
    }
    if (data != nullptr && needed > 0)
        memcpy(data, value->data.data(), needed);
    if (size != nullptr)
        *size = needed;
    return kRegistrySuccess;
}

int32_t RegSetValueExA(RegistryKey key, const char* name, uint32_t, uint32_t type, const uint8_t* data, uint32_t size)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    std::string folder;
    bool writable = false;
    if (!ResolveHandle(key, folder, writable))
        return kRegistryInvalidHandle;
    if (!writable)
        return kRegistryAccessDenied;
    if (data == nullptr && size > 0)
        return kRegistryInvalidParameter;
    std::vector<RegistryValueRecord> values;
    if (!LoadValues(folder, values))
        return kRegistryBadKey;
    const char* valueName = name != nullptr ? name : "";
    RegistryValueRecord* value = FindValue(values, valueName);
    if (value == nullptr)
    {
        values.emplace_back();
        value = &values.back();
        value->name = valueName;
    }
    value->type = type;
    value->data.assign(data, data + size);
    return StoreValues(folder, values) ? kRegistrySuccess : kRegistryCantWrite;
}

int32_t RegDeleteValueA(RegistryKey key, const char* name)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    std::string folder;
    bool writable = false;
    if (!ResolveHandle(key, folder, writable))
        return kRegistryInvalidHandle;
    if (!writable)
        return kRegistryAccessDenied;
    std::vector<RegistryValueRecord> values;
    if (!LoadValues(folder, values))
        return kRegistryBadKey;
    RegistryValueRecord* value = FindValue(values, name != nullptr ? name : "");
    if (value == nullptr)
        return kRegistryFileNotFound;
    values.erase(values.begin() + (value - values.data()));
    return StoreValues(folder, values) ? kRegistrySuccess : kRegistryCantWrite;
}

int32_t SHDeleteKeyW(RegistryKey key, const char16_t* subKey)
{
    RegistryKey target = nullptr;
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        int32_t result = WalkKeyPath(key, subKey, false, kRegistryDelete, &target);
        if (result != kRegistrySuccess)
            return result;
        std::string folder = static_cast<OpenKey*>(target)->folder;
        std::string self;
        bool writable = false;
        ResolveHandle(key, self, writable);
        // The hive folder itself is never removed.
        result = folder == self && IsRoot(key) ? kRegistryAccessDenied
                 : DeleteKeyFolder(folder)     ? kRegistrySuccess
                                               : kRegistryAccessDenied;
        RegCloseKey(target);
        return result;
    }
}
} // namespace win32
