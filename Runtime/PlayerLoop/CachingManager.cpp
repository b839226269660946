#include "Runtime/PlayerLoop/CachingManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

namespace
{
Mutex s_FolderCreationMutex;

// One component that names nothing but itself.
bool IsPlainComponent(const char* name)
{
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}

bool IsSymbolicLink(const char* path)
{
    FileSystemEntry entry(path);
    return entry.m_Handler != nullptr && entry.m_Handler->IsSymbolicLink(entry);
}
} // namespace

CachingManager& GetCachingManager()
{
    // Lives to the end of the process (lock files close with it).
    static CachingManager* manager = ORVEX_NEW(CachingManager, kMemFile);
    return *manager;
}

CachingManager::CachingManager()
    : m_Index(kMemFile), m_Locks(kMemFile), m_BytesUsed(0), m_MaximumBytes(INT64_MAX), m_Compression(true)
{
}

CachingManager::~CachingManager()
{
    for (OpenLock& lock : m_Locks)
        ORVEX_DELETE(lock.file, kMemFile);
}

CoreString CachingManager::GetRoot() const
{
    const CoreString localLow = GetLocalLowAppDataFolder();
    if (localLow.empty())
        return CoreString();
    const CoreString base = AppendPathComponent(localLow, CoreString("Orvex"));
    const CoreString joined = AppendPathComponent(base, CoreString("DownloadCache"));
    const CoreString spaced = AppendPathComponent(base, CoreString("Download Cache"));
    const bool useSpaced =
        !FileSystemEntry(joined.c_str()).IsDirectory() && FileSystemEntry(spaced.c_str()).IsDirectory();
    return AppendPathComponent(useSpaced ? spaced : joined, CoreString("Cache"));
}

CoreString CachingManager::GetEntryName(const char* url, const Hash128& version)
{
    const char* text = url != nullptr ? url : "";
    const char* slash = std::strrchr(text, '/');
    CoreString name(slash != nullptr ? slash + 1 : text);
    const CoreString::size_type query = name.Find('?');
    if (query != CoreString::npos)
        name.Resize(query);
    if (version.IsValid())
        name += Hash128ToString(version);
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, name.c_str(), name.size());
    uint8_t digest[16];
    MD5Final(&context, digest);
    return BytesToHexString(digest);
}

CoreString CachingManager::GetCacheFolderPath(const char* relative, bool create)
{
    const CoreString root = GetRoot();
    if (root.empty())
        return CoreString();
    const char* name = relative != nullptr ? relative : "";
    if (name[0] != '\0' && !IsPlainComponent(name))
        return CoreString();
    const CoreString path = name[0] != '\0' ? AppendPathComponent(root, CoreString(name)) : root;
    if (create && !FileSystemEntry(path.c_str()).IsDirectory())
    {
        Mutex::AutoLock lock(s_FolderCreationMutex);
        if (!FileSystemEntry(path.c_str()).IsDirectory() && !CreateDirectoryRecursive(path))
            return CoreString();
    }
    return path;
}

CoreString CachingManager::CreateTempFolder()
{
    const CoreString temp = GetCacheFolderPath("Temp", true);
    if (temp.empty())
    {
        ORVEX_ERROR("Failed to get Caching Temp directory!");
        return CoreString();
    }
    return CreateUniqueTempCacheFolder(temp + "/", 100);
}

bool CachingManager::IsInsideRoot(const char* path) const
{
    const CoreString root = GetRoot();
    if (root.empty() || path == nullptr)
        return false;
    CoreString text(path);
    ConvertBackslashesToSlashes(text);
    if (!BeginsWith(text, (root + "/").c_str()) || text.size() <= root.size() + 1)
        return false;
    // Every component below the root must be a plain name.
    const char* rest = text.c_str() + root.size() + 1;
    while (*rest != '\0')
    {
        const char* end = std::strchr(rest, '/');
        const CoreString component =
            end != nullptr ? CoreString(rest, CoreString::size_type(end - rest), kMemTempAlloc) : CoreString(rest);
        if (!IsPlainComponent(component.c_str()))
            return false;
        rest = end != nullptr ? end + 1 : rest + component.size();
    }
    return true;
}

bool CachingManager::DeleteCacheFolder(const char* path)
{
    if (!IsInsideRoot(path) || IsSymbolicLink(path))
        return false;
    return FileSystemEntry(path).Delete(true);
}

bool CachingManager::MoveCacheFolder(const char* source, const char* destination)
{
    FileSystemEntry from(source);
    FileSystemEntry to(destination);
    if (to.Exists())
    {
        ORVEX_ERROR("Unable to move cache folder '%s' to '%s': destination exists", source, destination);
        return false;
    }
    if (!from.Move(to, 0))
    {
        ORVEX_ERROR("Unable to move cache folder '%s' to '%s': error code - %d", source, destination, from.m_Error);
        return false;
    }
    to.SetAttributes(kFileAttributeTemporary, 0);
    return true;
}

bool CachingManager::IsOpenLocked(const CoreString& folder) const
{
    for (const OpenLock& lock : m_Locks)
        if (lock.folder == folder)
            return true;
    return false;
}

void CachingManager::LockCacheFolder(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    const CoreString folder(path);
    if (IsOpenLocked(folder))
        return;
    FileAccessor* file = ORVEX_NEW(FileAccessor, kMemFile);
    if (!file->Open(AppendPathComponent(folder, CoreString("__lock")).c_str(), kFileOpenWrite))
    {
        ORVEX_DELETE(file, kMemFile);
        return;
    }
    m_Locks.push_back(OpenLock{folder, file});
}

void CachingManager::UnlockCacheFolder(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    const CoreString folder(path);
    for (size_t i = 0; i < m_Locks.size(); ++i)
    {
        if (m_Locks[i].folder != folder)
            continue;
        m_Locks[i].file->Close();
        ORVEX_DELETE(m_Locks[i].file, kMemFile);
        m_Locks.erase(m_Locks.begin() + i);
        FileSystemEntry(AppendPathComponent(folder, CoreString("__lock")).c_str()).Delete(false);
        return;
    }
}

uint64_t CachingManager::GetAvailableSpace()
{
    uint64_t available;
    {
        Mutex::AutoLock lock(m_Mutex);
        available = m_MaximumBytes > m_BytesUsed ? m_MaximumBytes - m_BytesUsed : 0;
    }
    const CoreString root = GetCacheFolderPath("", true);
    uint64_t disk = 0;
    if (!root.empty() && GetFileSystem() != nullptr && GetFileSystem()->GetDiskFreeSpace(root.c_str(), &disk))
        available = std::min(available, disk);
    return available;
}

bool CachingManager::EnsureSpaceFree(uint64_t bytes)
{
    uint64_t available = GetAvailableSpace();
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Index.size() && available < bytes;)
    {
        const Entry& entry = m_Index[i];
        FileSystemEntry folder(entry.folder.c_str());
        if (!folder.Exists() || IsOpenLocked(entry.folder) || folder.IsLocked() ||
            !DeleteCacheFolder(entry.folder.c_str()))
        {
            ++i;
            continue;
        }
        m_BytesUsed -= std::min(m_BytesUsed, entry.size);
        available += entry.size;
        m_Index.erase(m_Index.begin() + i);
    }
    return available >= bytes;
}

void CachingManager::SetMaximumBytes(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    m_MaximumBytes = bytes;
}

uint64_t CachingManager::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

void CachingManager::AddToIndex(const char* folder, uint64_t size, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    m_BytesUsed += size;
    Entry entry{CoreString(folder), size, time};
    auto position = std::upper_bound(m_Index.begin(), m_Index.end(), entry,
                                     [](const Entry& a, const Entry& b) { return a.time < b.time; });
    const size_t index = size_t(position - m_Index.begin());
    m_Index.push_back(entry);
    std::rotate(m_Index.begin() + index, m_Index.end() - 1, m_Index.end());
}

void CachingManager::MarkEntryUsed(const char* folder, int64_t time)
{
    uint64_t size = 0;
    {
        Mutex::AutoLock lock(m_Mutex);
        auto found = std::find_if(m_Index.begin(), m_Index.end(),
                                  [&](const Entry& entry) { return entry.folder == CoreString(folder); });
        if (found == m_Index.end())
            return;
        size = found->size;
        m_BytesUsed -= std::min(m_BytesUsed, size);
        m_Index.erase(found);
    }
    AddToIndex(folder, size, time);
}

bool CachingManager::WriteEntryInfo(const char* folder, const dynamic_array<CoreString>& files, int64_t time,
                                    uint64_t* written)
{
    CoreString text = FormatString("-1\n%lld\n%u\n", static_cast<long long>(time), unsigned(files.size()));
    for (const CoreString& name : files)
        text += name + "\n";
    FileAccessor file;
    uint64_t count = 0;
    if (!file.Open(AppendPathComponent(CoreString(folder), CoreString("__info")).c_str(), kFileOpenWrite) ||
        !file.Write(text.size(), text.c_str(), &count) || count != text.size())
        return false;
    file.Close();
    if (written != nullptr)
        *written = count;
    return true;
}

bool CachingManager::ReadEntryInfo(const char* folder, dynamic_array<CoreString>& files, int64_t& time)
{
    PathString text;
    if (!ReadFileToString(text, AppendPathComponent(CoreString(folder), CoreString("__info"))))
        return false;
    const dynamic_array<PathString> lines = SplitTextAtChar(text.c_str(), text.size(), '\n');
    if (lines.size() < 3 || lines[0].empty() || lines[0][0] != '-' || !IsNumericText(lines[0]) ||
        !IsNumericText(lines[1]) || !IsNumericText(lines[2]))
        return false;
    time = static_cast<int64_t>(StringToUInt64(lines[1].c_str()));
    const uint64_t count = StringToUInt64(lines[2].c_str());
    if (count > lines.size() - 3)
        return false;
    files.clear();
    for (uint64_t i = 0; i < count; ++i)
        files.push_back(lines[size_t(3 + i)]);
    return true;
}
