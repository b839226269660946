#include "Runtime/PlayerLoop/CachingManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Plugins/DataFolders.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/SHA1Hash.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

namespace
{
Mutex s_FolderCreationMutex;

// Below this depth a folder's size stops counting (a loop of folders cannot
// be made without links, which the walk never follows).
constexpr int kMaximumFolderDepth = 64;

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// One component that names nothing but itself.
bool IsPlainComponent(const char* name)
{
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}

// Every '/'-separated component plain; an empty text is not.
bool IsPlainRelativePath(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const dynamic_array<PathString> parts = SplitTextAtChar(path, std::strlen(path), '/');
    size_t slashes = 0;
    for (const char* c = path; *c != '\0'; ++c)
        slashes += *c == '/' ? 1 : 0;
    // Empty components (leading, trailing or doubled '/') are refused.
    if (parts.size() != slashes + 1)
        return false;
    for (const PathString& part : parts)
        if (!IsPlainComponent(part.c_str()))
            return false;
    return true;
}

bool IsSymbolicLink(const char* path)
{
    FileSystemEntry entry(path);
    return entry.m_Handler != nullptr && entry.m_Handler->IsSymbolicLink(entry);
}

CoreString CacheRoot()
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

// The path below the root when it lies strictly inside it with plain
// components only; empty otherwise.
CoreString RelativeToRoot(const char* path)
{
    const CoreString root = CacheRoot();
    if (root.empty() || path == nullptr)
        return CoreString();
    CoreString text(path);
    ConvertBackslashesToSlashes(text);
    if (!BeginsWith(text, (root + "/").c_str()) || text.size() <= root.size() + 1)
        return CoreString();
    CoreString rest(text.c_str() + root.size() + 1);
    return IsPlainRelativePath(rest.c_str()) ? rest : CoreString();
}

// Inside the root, and no component below the root is a symbolic link.
bool IsDeletableCachePath(const char* path)
{
    const CoreString relative = RelativeToRoot(path);
    if (relative.empty())
        return false;
    CoreString walked = CacheRoot();
    for (const PathString& part : SplitTextAtChar(relative.c_str(), relative.size(), '/'))
    {
        walked = AppendPathComponent(walked, part);
        if (IsSymbolicLink(walked.c_str()))
            return false;
    }
    return true;
}

bool DeleteInsideRoot(const char* path)
{
    return IsDeletableCachePath(path) && FileSystemEntry(path).Delete(true);
}

bool ListFolder(const CoreString& folder, dynamic_array<FileListEntry>& listing)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && !folder.empty() && fileSystem->Enumerate(folder.c_str(), listing, false, 0);
}

uint64_t FolderSize(const CoreString& folder, int depth)
{
    if (depth > kMaximumFolderDepth)
        return 0;
    dynamic_array<FileListEntry> listing(kMemFile);
    if (!ListFolder(folder, listing))
        return 0;
    uint64_t total = 0;
    for (const FileListEntry& entry : listing)
    {
        if (entry.isSymbolicLink)
            continue;
        if (entry.isDirectory)
            total += FolderSize(CoreString(entry.path), depth + 1);
        else
            total += FileSystemEntry(entry.path).Size();
    }
    return total;
}

// The decimal number after the last '@' of the folder's name; 0 without.
int32_t FolderNumber(const char* folder)
{
    const char* slash = std::strrchr(folder, '/');
    const char* name = slash != nullptr ? slash + 1 : folder;
    const char* at = std::strrchr(name, '@');
    return at != nullptr ? StringToInt(at + 1) : 0;
}

bool ReadText(const CoreString& path, PathString& text)
{
    return ReadFileToString(text, path);
}

bool IsEntryFolder(const char* folder)
{
    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    return CachingManager::ReadEntryInfo(folder, files, time);
}

void MarkIndexFile(const CoreString& path)
{
    FileSystemEntry(path.c_str()).SetAttributes(10, 10);
}
} // namespace

bool ParseCacheInfo(const char* text, size_t size, int64_t& expiresAt)
{
    const dynamic_array<PathString> lines = SplitTextAtChar(text, size, '\n');
    if (lines.empty())
        return false;
    // Written as %llu: read back 64-bit, so a time after 2038 stays.
    expiresAt = static_cast<int64_t>(StringToUInt64(lines[0].c_str()));
    if (lines.size() == 1)
        return true;
    return StringToInt(lines[1].c_str()) > 0 && lines.size() >= 3;
}

bool ParseEntryInfo(const char* text, size_t size, dynamic_array<CoreString>& files, int64_t& time)
{
    const dynamic_array<PathString> lines = SplitTextAtChar(text, size, '\n');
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

// --- Cache ---

Cache::Cache()
    : m_ExpiresAt(INT32_MAX), m_ExpirationDelay(kMaximumCacheExpirationDelay), m_Ready(true), m_BytesUsed(0),
      m_MaximumBytes(INT64_MAX), m_Index(kMemFile), m_Locks(kMemFile)
{
    m_Reader.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    m_Ready = true;
    m_Reader.Stop(true);
    Mutex::AutoLock lock(m_Mutex);
    for (OpenLock& open : m_Locks)
    {
        open.file->Close();
        ORVEX_DELETE(open.file, kMemFile);
    }
    m_Locks.clear();
    m_Index.clear();
}

CoreString Cache::GetFolder() const
{
    const CoreString root = CacheRoot();
    if (root.empty() || m_Name.empty())
        return root;
    // A linked folder on the way would take reads, writes and the index
    // outside the root.
    const CoreString folder = AppendPathComponent(root, m_Name);
    return IsDeletableCachePath(folder.c_str()) ? folder : CoreString();
}

bool Cache::Open(const CoreString& name, bool index)
{
    m_Ready = true;
    m_Reader.Stop(true);
    m_Name = name;
    m_ExpiresAt = Now() + m_ExpirationDelay;
    const CoreString folder = GetFolder();
    PathString text;
    int64_t expiresAt = 0;
    if (!folder.empty() && ReadText(AppendPathComponent(folder, CoreString("__info")), text) &&
        ParseCacheInfo(text.c_str(), text.size(), expiresAt))
        m_ExpiresAt = expiresAt;
    if (!index)
        return true;
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Index.clear();
        m_BytesUsed = 0;
    }
    m_Ready = false;
    if (!m_Reader.Run(&Cache::ReadCacheIndexThread, this))
        m_Ready = true;
    return true;
}

void* Cache::ReadCacheIndexThread(void* userData)
{
    Cache& cache = *static_cast<Cache*>(userData);
    const CoreString folder = cache.GetFolder();
    dynamic_array<FileListEntry> listing(kMemFile);
    if (ListFolder(folder, listing))
    {
        for (const FileListEntry& entry : listing)
        {
            if (cache.m_Ready || cache.m_Reader.IsQuitSignaled())
                break;
            if (!entry.isDirectory || entry.isSymbolicLink)
                continue;
            // The root's own cache shares the root with the named caches and
            // the downloads in progress: only folders that read as entries
            // are its own.
            if (cache.m_Name.empty() && !IsEntryFolder(entry.path))
                continue;
            cache.AddToIndex(entry.path, FolderSize(CoreString(entry.path), 0));
        }
    }
    Mutex::AutoLock lock(cache.m_Mutex);
    cache.WriteCacheInfoLocked(false);
    cache.m_Ready = true;
    return nullptr;
}

void Cache::WaitForIndex()
{
    m_Reader.Stop(false);
}

void Cache::StopIndexing()
{
    m_Reader.Stop(true);
}

void Cache::SetExpirationDelay(int32_t seconds)
{
    if (seconds > kMaximumCacheExpirationDelay)
    {
        ORVEX_ERROR("Cache expiration may not be higher then %d", kMaximumCacheExpirationDelay);
        seconds = kMaximumCacheExpirationDelay;
    }
    m_ExpirationDelay = seconds;
    WriteCacheInfo(true);
}

uint64_t Cache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

uint64_t Cache::GetMaximumBytes()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MaximumBytes;
}

void Cache::SetMaximumBytes(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    m_MaximumBytes = bytes;
}

uint64_t Cache::GetSpaceFree()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MaximumBytes > m_BytesUsed ? m_MaximumBytes - m_BytesUsed : 0;
}

void Cache::WriteCacheInfo(bool refresh)
{
    Mutex::AutoLock lock(m_Mutex);
    WriteCacheInfoLocked(refresh);
}

void Cache::WriteCacheInfoLocked(bool refresh)
{
    const CoreString folder = GetFolder();
    if (folder.empty() || !FileSystemEntry(folder.c_str()).IsDirectory())
        return;
    if (refresh)
        m_ExpiresAt = Now() + m_ExpirationDelay;
    const uint64_t oldest = m_Index.empty() ? 0 : static_cast<uint64_t>(m_Index[0].time);
    const CoreString text = FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpiresAt.load()), 1,
                                         static_cast<unsigned long long>(oldest));
    const CoreString path = AppendPathComponent(folder, CoreString("__info"));
    if (WriteBytesToFile(text.c_str(), text.size(), path))
        MarkIndexFile(path);
}

void Cache::AddToIndex(const char* folder, uint64_t size)
{
    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    if (!CachingManager::ReadEntryInfo(folder, files, time))
        time = 0;
    if (time > 0 && time < Now() - m_ExpirationDelay)
    {
        DeleteInsideRoot(folder);
        return;
    }
    AddToIndex(folder, size, time);
}

void Cache::AddToIndex(const char* folder, uint64_t size, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    m_BytesUsed += size;
    InsertLocked(Entry{CoreString(folder), size, FolderNumber(folder), time});
}

void Cache::InsertLocked(const Entry& entry)
{
    auto position = std::upper_bound(m_Index.begin(), m_Index.end(), entry,
                                     [](const Entry& a, const Entry& b) { return a.time < b.time; });
    const size_t index = size_t(position - m_Index.begin());
    m_Index.push_back(entry);
    std::rotate(m_Index.begin() + index, m_Index.end() - 1, m_Index.end());
}

bool Cache::MarkEntryUsed(const char* folder, int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    const CoreString path(folder);
    auto found = std::find_if(m_Index.begin(), m_Index.end(), [&](const Entry& entry) { return entry.folder == path; });
    if (found == m_Index.end())
        return false;
    Entry entry = *found;
    m_Index.erase(found);
    entry.time = time;
    InsertLocked(entry);
    return true;
}

void Cache::ClearIndex()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Index.clear();
    m_BytesUsed = 0;
}

size_t Cache::GetIndexSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Index.size();
}

bool Cache::IsOpenLocked(const CoreString& folder) const
{
    for (const OpenLock& open : m_Locks)
        if (open.folder == folder)
            return true;
    return false;
}

bool Cache::HasOpenLocks()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Locks.empty();
}

void Cache::LockFolder(const char* path)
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

void Cache::UnlockFolder(const char* path)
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

bool Cache::FreeLocked(uint64_t bytes, uint64_t& available)
{
    for (size_t i = 0; i < m_Index.size() && available < bytes;)
    {
        const Entry& entry = m_Index[i];
        FileSystemEntry folder(entry.folder.c_str());
        if (!folder.Exists() || IsOpenLocked(entry.folder) || folder.IsLocked() ||
            !DeleteInsideRoot(entry.folder.c_str()))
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

bool Cache::FreeSpace(uint64_t bytes, uint64_t available)
{
    Mutex::AutoLock lock(m_Mutex);
    return FreeLocked(bytes, available);
}

bool Cache::FreeSpaceWithinLimit(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t available = m_MaximumBytes > m_BytesUsed ? m_MaximumBytes - m_BytesUsed : 0;
    FreeLocked(bytes, available);
    return (m_MaximumBytes > m_BytesUsed ? m_MaximumBytes - m_BytesUsed : 0) >= bytes;
}

// --- CachingManager ---

namespace
{
std::atomic<CachingManager*> s_Manager{nullptr};
}

CachingManager& GetCachingManager()
{
    // Lives to the end of the process (lock files close with it).
    static CachingManager* manager = []
    {
        CachingManager* created = ORVEX_NEW(CachingManager, kMemFile);
        created->Initialize();
        s_Manager = created;
        return created;
    }();
    return *manager;
}

void StopCachingManagerIndexing()
{
    if (CachingManager* manager = s_Manager.load())
        manager->StopIndexing();
}

void CachingManager::StopIndexing()
{
    m_Current->StopIndexing();
    if (m_CacheList != nullptr)
        for (Cache* cache : *m_CacheList)
            cache->StopIndexing();
}

CachingManager::CachingManager()
    : m_Current(ORVEX_NEW(Cache, kMemFile)), m_CacheList(nullptr), m_Compression(true), m_Enabled(true)
{
}

CachingManager::~CachingManager()
{
    DestroyCacheList();
    ORVEX_DELETE(m_Current, kMemFile);
}

void CachingManager::Initialize()
{
    DestroyCacheList();
    const CoreString root = GetRoot();
    CoreString name;
    const int variants[] = {0, 1, 3};
    bool found = false;
    for (int variant : variants)
    {
        CoreString names;
        if (!root.empty() && CompanyProductNames(variant, names) &&
            FileSystemEntry(AppendPathComponent(root, names).c_str()).IsDirectory())
        {
            name = names;
            found = true;
            break;
        }
    }
    if (!found && !CompanyProductNames(3, name))
        name.clear();
    ConfigureCache(name, INT64_MAX);
    dynamic_array<Cache*> expired(kMemFile);
    EnumerateCaches(expired, false);
    for (Cache* cache : expired)
        ORVEX_DELETE(cache, kMemFile);
    CleanTempFolders();
    m_Compression = true;
}

void CachingManager::ConfigureCache(const CoreString& name, uint64_t maximumBytes)
{
    ORVEX_DELETE(m_Current, kMemFile);
    m_Current = ORVEX_NEW(Cache, kMemFile);
    // The application's cache outlives the expiry sweep that follows.
    m_Current->Open(name, false);
    m_Current->WriteCacheInfo(true);
    m_Current->SetMaximumBytes(maximumBytes);
    m_Current->Open(name, true);
}

CoreString CachingManager::GetRoot() const
{
    return CacheRoot();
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
    return GenerateHash(reinterpret_cast<const uint8_t*>(name.c_str()), name.size());
}

CoreString CachingManager::GetEntryPath(const char* url, const Hash128& version) const
{
    const CoreString entry = GetEntryName(url, version);
    if (entry.empty() || m_Current->GetName().empty())
        return entry;
    return m_Current->GetName() + "/" + entry;
}

CoreString CachingManager::GetCacheFolderPath(const char* relative, bool create)
{
    const CoreString root = GetRoot();
    if (root.empty())
        return CoreString();
    const char* name = relative != nullptr ? relative : "";
    if (name[0] != '\0' && !IsInCurrentCache(name))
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

bool CachingManager::IsInCurrentCache(const char* relative) const
{
    if (IsPlainComponent(relative))
        return true;
    const CoreString& cacheName = m_Current->GetName();
    if (cacheName.empty() || !IsPlainRelativePath(cacheName.c_str()) ||
        std::strncmp(relative, cacheName.c_str(), cacheName.size()) != 0)
        return false;
    const char* rest = relative + cacheName.size();
    return rest[0] == '\0' || (rest[0] == '/' && IsPlainComponent(rest + 1));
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
    return !RelativeToRoot(path).empty();
}

bool CachingManager::DeleteCacheFolder(const char* path)
{
    return DeleteInsideRoot(path);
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
    // An entry of a named cache whose folder is not made yet.
    const CoreString parent = DeleteLastPathComponent(CoreString(destination));
    if (IsInsideRoot(parent.c_str()) && !FileSystemEntry(parent.c_str()).IsDirectory())
    {
        Mutex::AutoLock lock(s_FolderCreationMutex);
        if (!FileSystemEntry(parent.c_str()).IsDirectory() && CreateDirectoryRecursive(parent) &&
            parent == m_Current->GetFolder())
            // The new cache gets its index at once, not at the next start.
            m_Current->WriteCacheInfo(true);
    }
    if (!from.Move(to, 0))
    {
        ORVEX_ERROR("Unable to move cache folder '%s' to '%s': error code - %d", source, destination, from.m_Error);
        return false;
    }
    to.SetAttributes(kFileAttributeTemporary, 0);
    return true;
}

void CachingManager::LockCacheFolder(const char* path)
{
    m_Current->LockFolder(path);
}

void CachingManager::UnlockCacheFolder(const char* path)
{
    m_Current->UnlockFolder(path);
}

uint64_t CachingManager::GetAvailableSpace()
{
    uint64_t available = m_Current->GetSpaceFree();
    const CoreString root = GetCacheFolderPath("", true);
    uint64_t disk = 0;
    if (!root.empty() && GetFileSystem() != nullptr && GetFileSystem()->GetDiskFreeSpace(root.c_str(), &disk))
        available = std::min(available, disk);
    return available;
}

bool CachingManager::EnsureSpaceFree(uint64_t bytes)
{
    return m_Current->FreeSpace(bytes, GetAvailableSpace());
}

void CachingManager::SetMaximumBytes(uint64_t bytes)
{
    m_Current->SetMaximumBytes(bytes);
}

uint64_t CachingManager::GetBytesUsed()
{
    return m_Current->GetBytesUsed();
}

bool CachingManager::IsVersionCached(const char* url, const Hash128& version)
{
    const CoreString folder = GetCacheFolderPath(GetEntryPath(url, version).c_str(), false);
    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    return !folder.empty() && ReadEntryInfo(folder.c_str(), files, time);
}

bool CachingManager::MarkAsUsed(const char* url, const Hash128& version)
{
    const CoreString folder = GetCacheFolderPath(GetEntryPath(url, version).c_str(), false);
    dynamic_array<CoreString> files(kMemTempAlloc);
    int64_t time = 0;
    if (folder.empty() || !ReadEntryInfo(folder.c_str(), files, time))
        return false;
    // Within the second of its last use the info already says so.
    const int64_t now = Now();
    if (now != time)
        WriteEntryInfo(folder.c_str(), files, now);
    m_Current->MarkEntryUsed(folder.c_str(), now);
    return true;
}

bool CachingManager::DeleteCacheTree(const CoreString& relative)
{
    // Never the root itself, never a path that leaves it.
    const CoreString root = GetRoot();
    if (root.empty() || !IsPlainRelativePath(relative.c_str()))
        return false;
    const CoreString folder = AppendPathComponent(root, relative);
    FileSystemEntry entry(folder.c_str());
    if (!entry.Exists())
        return true;
    if (entry.IsLocked())
        return false;
    // The listed caches' readers walk and rewrite their folders: stopped
    // first, so none writes into the tree while it is deleted.
    DestroyCacheList();
    return DeleteInsideRoot(folder.c_str());
}

bool CachingManager::CleanCache()
{
    if (!m_Current->IsReady())
        m_Current->StopIndexing();
    // Checked and deleted under the cache's lock: a loader cannot lock an
    // entry between the check and the delete.
    Mutex::AutoLock lock(m_Current->GetMutex());
    if (m_Current->HasOpenLocks() || !DeleteCacheTree(m_Current->GetName()))
        return false;
    m_Current->ClearIndex();
    return true;
}

bool CachingManager::CleanNamedCache(const char* name)
{
    if (name == nullptr || !IsPlainComponent(name))
        return false;
    return DeleteCacheTree(CoreString(name));
}

void CachingManager::CleanTempFolders()
{
    const CoreString root = GetRoot();
    if (root.empty())
        return;
    dynamic_array<FileListEntry> listing(kMemFile);
    if (!ListFolder(AppendPathComponent(root, CoreString("Temp")), listing))
        return;
    for (const FileListEntry& entry : listing)
    {
        if (entry.isSymbolicLink)
        {
            // The link goes, never what it points at.
            FileSystemEntry(entry.path).Delete(false);
            continue;
        }
        const CoreString lockFile = AppendPathComponent(CoreString(entry.path), CoreString("__lock"));
        if (entry.isDirectory && FileSystemEntry(lockFile.c_str()).Exists() && FileSystemEntry(entry.path).IsLocked())
            continue;
        DeleteInsideRoot(entry.path);
    }
}

void CachingManager::EnumerateCaches(dynamic_array<Cache*>& list, bool index)
{
    for (Cache* cache : list)
        ORVEX_DELETE(cache, kMemFile);
    list.clear();
    dynamic_array<FileListEntry> listing(kMemFile);
    if (!ListFolder(GetRoot(), listing))
        return;
    const int64_t now = Now();
    for (const FileListEntry& entry : listing)
    {
        if (!entry.isDirectory || entry.isSymbolicLink)
            continue;
        const char* slash = std::strrchr(entry.path, '/');
        const char* name = slash != nullptr ? slash + 1 : entry.path;
        // An entry of the root's own cache is no cache of its own.
        if (std::strcmp(name, "Temp") == 0 || !IsPlainComponent(name) || IsEntryFolder(entry.path))
            continue;
        Cache* cache = ORVEX_NEW(Cache, kMemFile);
        cache->Open(CoreString(name), index);
        if (cache->GetExpiresAt() < now)
        {
            ORVEX_DELETE(cache, kMemFile);
            DeleteInsideRoot(entry.path);
            continue;
        }
        list.push_back(cache);
    }
}

const dynamic_array<Cache*>& CachingManager::GetCacheList()
{
    if (m_CacheList == nullptr)
    {
        m_CacheList = ORVEX_NEW(dynamic_array<Cache*>, kMemFile, kMemFile);
        EnumerateCaches(*m_CacheList, true);
    }
    return *m_CacheList;
}

void CachingManager::DestroyCacheList()
{
    if (m_CacheList == nullptr)
        return;
    for (Cache* cache : *m_CacheList)
        ORVEX_DELETE(cache, kMemFile);
    ORVEX_DELETE(m_CacheList, kMemFile);
    m_CacheList = nullptr;
}

void CachingManager::AddToIndex(const char* folder, uint64_t size, int64_t time)
{
    m_Current->AddToIndex(folder, size, time);
}

void CachingManager::MarkEntryUsed(const char* folder, int64_t time)
{
    m_Current->MarkEntryUsed(folder, time);
}

bool CachingManager::WriteEntryInfo(const char* folder, const dynamic_array<CoreString>& files, int64_t time,
                                    uint64_t* written)
{
    CoreString text = FormatString("-1\n%lld\n%u\n", static_cast<long long>(time), unsigned(files.size()));
    for (const CoreString& name : files)
        text += name + "\n";
    FileAccessor file;
    uint64_t count = 0;
    const CoreString path = AppendPathComponent(CoreString(folder), CoreString("__info"));
    if (!file.Open(path.c_str(), kFileOpenWrite) || !file.Write(text.size(), text.c_str(), &count) ||
        count != text.size())
        return false;
    file.Close();
    MarkIndexFile(path);
    if (written != nullptr)
        *written = count;
    return true;
}

bool CachingManager::ReadEntryInfo(const char* folder, dynamic_array<CoreString>& files, int64_t& time)
{
    PathString text;
    if (!ReadText(AppendPathComponent(CoreString(folder), CoreString("__info")), text))
        return false;
    return ParseEntryInfo(text.c_str(), text.size(), files, time);
}
