#pragma once

// The File object and whole-file and folder helpers over the local file
// system. Paths are made absolute against the file system's current
// directory first (where stated). Failures come back as false, an empty
// string or a short count.
//
// A File is used by one thread at a time.
//
// File::Open's retry sleep goes through SetFileRetrySleepFunction, so tests
// count the retries without waiting.

#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Core/Disk/DiskTypes.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/PathString.h"

struct GUID;

class DiskEntry;
class DiskFile;

enum : uint32_t
{
    kFileFlagRetryOpen = 2, // retry a failed open 4 more times, 0.2 s apart
};

// The sleep between open retries; tests replace it. Null restores the default.
typedef void (*FileRetrySleepFunction)(uint32_t milliseconds);
void SetFileRetrySleepFunction(FileRetrySleepFunction function);

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const PathString& path, int accessMode, uint32_t flags = 0);
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    size_t Read(void* buffer, size_t count);
    size_t ReadAt(uint64_t offset, void* buffer, size_t count);
    bool Write(const void* buffer, size_t count);
    int64_t GetLength() const;
    bool Truncate(int mode);
    bool Close();
    uint64_t GetPosition() const { return m_Position; }

private:
    DiskEntry* m_Entry;
    DiskFile* m_Accessor;
    uint64_t m_Position;
    PathString m_Slot;
    uint32_t m_Word;
};

PathString ResolvePath(const PathString& path);
bool IsAbsolutePath(const PathString& path);
PathString GetCurrentDirectoryPath();
PathString SetCurrentDirectoryPath(const PathString& path);
PathString GetApplicationPath();
PathString GetApplicationFolder();
bool PathExists(const PathString& path);
bool IsDirectoryCreated(const PathString& path);
bool IsFileCreated(const PathString& path);
bool IsFileLocked(const PathString& path);
int64_t GetFileLength(const PathString& path);
bool SetFileFlags(const PathString& path, uint32_t mask, uint32_t values);
bool CreateDirectory(const PathString& path);
bool CreateDirectoryRecursive(const PathString& path);
bool CreateDirectoryIfMissing(const char* path, bool recursive);
bool CreateFileIfMissing(const char* path);
bool DeleteFileOrDirectory(const PathString& path);
bool DeleteExistingPath(const char* path, bool recursive);
// Refuses files of 4 GiB and more (the engine string has a 32-bit length).
bool ReadFileToString(PathString& output, const PathString& path);
bool WriteBytesToFile(const void* data, size_t count, const PathString& path);
bool ReadFileRange(const PathString& path, void* buffer, uint64_t offset, size_t count);
// kind 0: relative to the current directory, 1: relative to base, 2: full.
bool GetFolderContents(const PathString& folder, std::set<PathString>& paths, int kind, const PathString& base);
// The parts of the text between separator bytes; empty parts are dropped.
dynamic_array<PathString> SplitTextAtChar(const char* chars, size_t count, char separator);

// The GUID source of CreateUniqueTempCacheFolder; tests replace it. Null
// restores the real generator.
typedef bool (*TempFolderGUIDFunction)(GUID& guid);
void SetTempFolderGUIDFunction(TempFolderGUIDFunction function);
// Tries base + 32 hex digits of a new GUID (no separator is added) up to
// attempts times; an empty string when none could be created.
PathString CreateUniqueTempCacheFolder(const PathString& base, int attempts);

// A file time stamp: seconds since 1970-01-01 UTC split into bits 32 to 47
// (m_High) and bits 0 to 31 (m_Low), and a sub-second count of 100 ns ticks
// kept to its low 16 bits.
struct FileTime
{
    uint16_t m_High;
    uint16_t m_SubSecond;
    uint32_t m_Low;

    FileTime() { Clear(); }
    void Clear()
    {
        m_High = 0;
        m_SubSecond = 0;
        m_Low = 0;
    }
};

// From 100 ns ticks since 1601-01-01 UTC.
FileTime FileTimeFromWindows(uint64_t ticks);
