#pragma once

// Values shared by the core's disk layer and every file-system handler: open
// modes, attribute bits and the file-system error codes.

#include <cstdint>

enum FileOpenMode : int32_t
{
    kFileOpenRead = 0,      // must exist; others may read, write and delete
    kFileOpenWrite = 1,     // create or replace; exclusive
    kFileOpenReadWrite = 2, // open or create; exclusive
    kFileOpenAppend = 3,    // open or create for writing at the end
};

// POSIX keeps none of these: setting them succeeds for an existing path and
// has no effect.
enum FileAttributes : uint32_t
{
    kFileAttributeTemporary = 1,
    kFileAttributeNotContentIndexed = 2,
    kFileAttributeHidden = 4,
};

enum FileSystemError : int32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 2,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorNotSameDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
};
