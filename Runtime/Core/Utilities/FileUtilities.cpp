#include "Runtime/Core/Utilities/FileUtilities.h"

#include <time.h>

#include "Runtime/Core/Disk/DiskLayer.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace
{
const int kOpenAttempts = 5;
const uint32_t kOpenRetryMilliseconds = 200;

void DefaultSleep(uint32_t milliseconds)
{
    timespec ts = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0)
    {
    }
}

FileRetrySleepFunction g_RetrySleep = DefaultSleep;
TempFolderGUIDFunction g_TempFolderGUID = GenerateGUID;

DiskEntry EntryFor(const PathString& path)
{
    return DiskEntry(DiskLayer::ToAbsolutePath(path.c_str()).c_str());
}
} // namespace

void SetFileRetrySleepFunction(FileRetrySleepFunction function)
{
    g_RetrySleep = function ? function : DefaultSleep;
}

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Word(0) {}

File::~File()
{
    Close();
}

bool File::Open(const PathString& path, int accessMode, uint32_t flags)
{
    Close();
    m_Position = 0;
    m_Entry = ORVEX_NEW(DiskEntry, kMemResource, DiskLayer::ToAbsolutePath(path.c_str()).c_str());
    m_Accessor = ORVEX_NEW(DiskFile, kMemResource);
    int attempts = (flags & kFileFlagRetryOpen) ? kOpenAttempts : 1;
    for (int i = 0; i < attempts; ++i)
    {
        if (i > 0)
            g_RetrySleep(kOpenRetryMilliseconds);
        if (m_Accessor->Open(*m_Entry, FileOpenMode(accessMode), 0))
        {
            // Appending writes go after the existing contents.
            if (accessMode == kFileOpenAppend)
            {
                int64_t length = m_Accessor->Size();
                m_Position = length > 0 ? static_cast<uint64_t>(length) : 0;
            }
            return true;
        }
    }
    Close();
    return false;
}

size_t File::Read(void* buffer, size_t count)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    if (!m_Accessor->ReadAt(m_Position, count, buffer, &read))
        return 0;
    m_Position += read;
    return static_cast<size_t>(read);
}

size_t File::ReadAt(uint64_t offset, void* buffer, size_t count)
{
    if (!IsOpen())
        return 0;
    uint64_t read = 0;
    bool ok = m_Accessor->ReadAt(offset, count, buffer, &read);
    m_Position = offset + read;
    return ok ? static_cast<size_t>(read) : 0;
}

bool File::Write(const void* buffer, size_t count)
{
    if (!IsOpen())
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->WriteAt(m_Position, count, buffer, &written);
    m_Position += written;
    return ok && written == count;
}

int64_t File::GetLength() const
{
    return IsOpen() ? m_Accessor->Size() : 0;
}

bool File::Truncate(int mode)
{
    return IsOpen() && m_Accessor->Truncate(mode);
}

bool File::Close()
{
    bool ok = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        ORVEX_ERROR("Closing file %s", m_Entry ? m_Entry->Path() : "");
        ok = false;
    }
    ORVEX_DELETE(m_Entry, kMemResource);
    ORVEX_DELETE(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    m_Word = 0;
    return ok;
}

PathString ResolvePath(const PathString& path)
{
    return DiskLayer::ToAbsolutePath(path.c_str());
}

bool IsAbsolutePath(const PathString& path)
{
    return DiskLayer::IsAbsolutePath(path.c_str());
}

PathString GetCurrentDirectoryPath()
{
    return DiskLayer::GetCurrentDirectory();
}

PathString SetCurrentDirectoryPath(const PathString& path)
{
    return DiskLayer::SetCurrentDirectory(path.c_str());
}

PathString GetApplicationPath()
{
    return DiskLayer::GetApplicationPath();
}

PathString GetApplicationFolder()
{
    return DiskLayer::GetApplicationFolder();
}

bool PathExists(const PathString& path)
{
    return !path.empty() && EntryFor(path).Exists();
}

bool IsDirectoryCreated(const PathString& path)
{
    return EntryFor(path).IsDirectory();
}

bool IsFileCreated(const PathString& path)
{
    DiskEntry entry = EntryFor(path);
    return entry.Exists() && !entry.IsDirectory();
}

bool IsFileLocked(const PathString& path)
{
    return DiskEntry(path.c_str()).IsLocked();
}

int64_t GetFileLength(const PathString& path)
{
    return EntryFor(path).Size();
}

bool SetFileFlags(const PathString& path, uint32_t mask, uint32_t values)
{
    return EntryFor(path).SetAttributes(mask, values);
}

bool CreateDirectory(const PathString& path)
{
    PathString absolute = ResolvePath(path);
    DiskEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    ConsolePrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(),
                  DiskLayer::GetLastErrorText().c_str(), GetCurrentDirectoryPath().c_str());
    return false;
}

bool CreateDirectoryRecursive(const PathString& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(path))
        return true;
    PathString parent = DeleteLastPathComponent(path);
    if (IsDirectoryCreated(parent))
        return IsFileCreated(path) ? false : CreateDirectory(path);
    if (parent.empty())
        return true;
    return CreateDirectoryRecursive(parent) && CreateDirectory(path);
}

bool CreateDirectoryIfMissing(const char* path, bool recursive)
{
    DiskEntry entry = EntryFor(path);
    if (entry.Exists())
        return entry.IsDirectory();
    return recursive ? CreateDirectoryRecursive(path) : entry.CreateAsDirectory();
}

bool CreateFileIfMissing(const char* path)
{
    DiskEntry entry = EntryFor(path);
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateAsFile();
}

bool DeleteFileOrDirectory(const PathString& path)
{
    return DiskLayer::Delete(ResolvePath(path).c_str(), true);
}

bool DeleteExistingPath(const char* path, bool recursive)
{
    DiskEntry entry = EntryFor(path);
    return entry.Exists() && entry.Delete(recursive);
}

bool ReadFileToString(PathString& output, const PathString& path)
{
    PathString absolute = ResolvePath(path);
    int64_t size = DiskEntry(absolute.c_str()).Size();
    // A size that does not fit a 32-bit length (unknown sizes included) is refused.
    if (size < 0 || static_cast<uint64_t>(size) >= 0xFFFFFFFFull)
        return false;
    File file;
    if (!file.Open(absolute, kFileOpenRead))
        return false;
    output.Resize(static_cast<PathString::size_type>(size));
    size_t read = size > 0 ? file.Read(output.MutableData(), static_cast<size_t>(size)) : 0;
    file.Close();
    if (read != static_cast<size_t>(size))
    {
        output.Deallocate();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, size_t count, const PathString& path)
{
    File file;
    if (!file.Open(ResolvePath(path), kFileOpenWrite))
        return false;
    bool ok = file.Write(data, count);
    return file.Close() && ok;
}

bool ReadFileRange(const PathString& path, void* buffer, uint64_t offset, size_t count)
{
    File file;
    if (!file.Open(path, kFileOpenRead))
        return false;
    file.ReadAt(offset, buffer, count);
    return file.Close();
}

namespace
{
struct FolderListing
{
    std::set<PathString>* paths;
    int kind;
    PathString strip;
};

void AddListedPath(const char* path, void* userData)
{
    FolderListing* listing = static_cast<FolderListing*>(userData);
    if (listing->kind == 2 || listing->strip.empty())
    {
        listing->paths->insert(path);
        return;
    }
    const char* rest = SkipPathPrefix(path, listing->strip.c_str(), listing->strip.size(), true);
    listing->paths->insert(rest);
}
} // namespace

bool GetFolderContents(const PathString& folder, std::set<PathString>& paths, int kind, const PathString& base)
{
    FolderListing listing{&paths, kind, kind == 0 ? GetCurrentDirectoryPath() : base};
    DiskLayer::Enumerate(ResolvePath(folder).c_str(), AddListedPath, &listing);
    return true;
}

dynamic_array<PathString> SplitTextAtChar(const char* chars, size_t count, char separator)
{
    dynamic_array<PathString> parts;
    size_t start = 0;
    for (size_t i = 0; i <= count; ++i)
    {
        if (i < count && chars[i] != separator)
            continue;
        if (i > start)
            parts.push_back(PathString(chars + start, static_cast<PathString::size_type>(i - start)));
        start = i + 1;
    }
    return parts;
}

void SetTempFolderGUIDFunction(TempFolderGUIDFunction function)
{
    g_TempFolderGUID = function ? function : GenerateGUID;
}

PathString CreateUniqueTempCacheFolder(const PathString& base, int attempts)
{
    for (int i = 0; i < attempts; ++i)
    {
        GUID guid;
        g_TempFolderGUID(guid);
        PathString candidate = base + GUIDToString(guid).c_str();
        if (DiskEntry(candidate.c_str()).Exists())
        {
            ORVEX_WARNING("Temporary cache directory '%s' exists", candidate.c_str());
            continue;
        }
        if (DiskEntry(candidate.c_str()).CreateAsDirectory())
            return candidate;
        ORVEX_WARNING("Failed to create temporary cache directory '%s'", candidate.c_str());
    }
    return PathString();
}

FileTime FileTimeFromWindows(uint64_t ticks)
{
    const uint64_t kTicksPerSecond = 10000000ULL;
    const uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
    const uint64_t wholeSeconds = ticks / kTicksPerSecond;
    // Ticks before 1970 wrap, as the unsigned subtraction always has.
    const uint64_t seconds = wholeSeconds - kSecondsFrom1601To1970;
    FileTime time;
    time.m_High = static_cast<uint16_t>(seconds >> 32);
    time.m_Low = static_cast<uint32_t>(seconds);
    time.m_SubSecond = static_cast<uint16_t>(ticks - wholeSeconds * kTicksPerSecond);
    return time;
}
