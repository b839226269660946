#pragma once

// Values shared by every file-system handler: seek origins, listing flags and
// the listing element. Error codes, open modes and attributes are the disk
// layer's (DiskTypes.h).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Disk/DiskTypes.h"
#include "Runtime/Core/Utilities/DateTime.h"

const size_t kFileSystemPathBufferSize = 1040; // at most 1039 characters and a terminator

// Any value other than Current and End counts as Begin.
enum FileSeekOrigin : int32_t
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

enum EnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipVisibleFiles = 8,
    kEnumerateSkipVisibleDirectories = 0x10,
    kEnumerateSkipIgnoredNames = 0x20,
    kEnumerateSkipTemporaryFiles = 0x40,
};

// Lock modes of FileSystemHandler::Lock: callers take with 2 and release with 8.
const int32_t kFileLockTake = 2;
const int32_t kFileLockRelease = 8;

struct FileListEntry
{
    char path[kFileSystemPathBufferSize];
    DateTime lastWriteTime;
    uint8_t isDirectory;
    uint8_t isSymbolicLink;
    uint8_t isHidden;
};

struct FileIdentity
{
    uint8_t bytes[16];
};

// The listing filter every handler applies to each child before storing it;
// `name` is the child's last path component. True when the child is kept.
bool PassesEnumerateFilter(const char* name, bool isDirectory, bool isHidden, uint32_t flags);

// Copies at most 1039 characters of `text` into a path buffer and terminates it.
void CopyPathText(char (&destination)[kFileSystemPathBufferSize], const char* text);
