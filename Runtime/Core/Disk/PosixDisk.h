#pragma once

// The POSIX primitives under every disk access. The core's disk layer
// (DiskLayer.h) and the file system's local handler both call these, so the
// two open, lock, list and delete files the same way. A primitive returns 0
// or the errno value of the failing call (results come back through out
// parameters), never logs and never allocates, so the core may call it from
// any state. Paths go to the system as given; the walks below keep their
// paths in a PATH_MAX buffer and fail with ENAMETOOLONG past it.
//
// Threading: every primitive may run on any thread; the walks keep their
// state on the caller's stack.
//
// Open modes, attribute bits and error codes are one set of enums
// (DiskTypes.h). Where the two callers differ on purpose, the caller passes a
// flag of the one walk (OpenRules, the lock walk's LinkRule, the recursive
// delete's DeleteWalk). There is one current directory, the file system's,
// reached through the DiskHooks table that orvex_files installs.
//
// Where the pieces live (disk): Runtime/Core/Disk/PosixDisk.h. Archives:
// Runtime/Files/Archive/ArchiveFormat.h.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Disk/DiskTypes.h"

namespace PosixDisk
{
// How one caller layer creates and opens files.
struct OpenRules
{
    uint32_t filePermissions;   // given to open and creation, before the umask
    uint32_t folderPermissions; // given to mkdir, before the umask
    bool lockAppend;            // kFileOpenAppend takes the exclusive lock too
    bool refuseDirectories;     // opening a directory fails with EISDIR
};

// Files and folders only their owner may reach: the log folder, the registry
// stand-in's keys, the single-instance runtime folder.
inline constexpr OpenRules kOwnerOnlyRules = {0600, 0700, false, true};

// Whether a path naming a symbolic link stands for the link's target or for
// the link itself.
enum LinkRule
{
    kFollowLinks,
    kLinkItself,
};

// Whether a recursive delete goes on with the remaining entries after one of
// them could not be deleted (the error returned is then the last one met), or
// stops at that first error.
enum DeleteWalk
{
    kDeleteContinueAfterError,
    kDeleteStopAtFirstError,
};

struct EntryInfo
{
    bool isDirectory;
    bool isRegularFile;
    bool isSymbolicLink;
    uint32_t permissions; // the low nine mode bits
    uint64_t size;
    int64_t writeSeconds; // last write, since 1970-01-01 UTC
    int64_t writeNanoseconds;
};

int Query(const char* path, LinkRule links, EntryInfo* info);
int QueryOpenFile(int fd, EntryInfo* info);

// Opens in one of the four modes; the writing modes create a missing file.
// The exclusive modes take a non-blocking flock before kFileOpenWrite empties
// the file, so a refused writer never truncates another holder's file, and
// kFileOpenAppend starts at the end. *fd is -1 on failure.
int Open(const char* path, FileOpenMode mode, const OpenRules& rules, int* fd);
int Close(int fd);

// Loop over short transfers until count bytes have moved or the file ends;
// offset < 0 uses the descriptor's position. *done counts the bytes moved,
// also when the transfer fails.
int ReadFully(int fd, int64_t offset, uint64_t count, void* buffer, uint64_t* done);
int WriteFully(int fd, int64_t offset, uint64_t count, const void* buffer, uint64_t* done);
// One read at the descriptor's position, retried when interrupted.
int ReadOnce(int fd, void* buffer, size_t count, size_t* done);

enum SeekFrom
{
    kSeekFromStart,
    kSeekFromPosition,
    kSeekFromEnd,
};
// Moves the descriptor's position; position (when given) gets the new one.
int Seek(int fd, int64_t offset, SeekFrom from, uint64_t* position);
int SetFileSize(int fd, uint64_t size);

// Creates a file that must not exist yet; OpenNew keeps it open for writing.
int CreateFile(const char* path, const OpenRules& rules);
int OpenNew(const char* path, uint32_t permissions, int* fd);
// Succeeds without change when a folder (or a link to one) is there already.
int CreateFolder(const char* path, const OpenRules& rules);
// CreateFolder for each missing parent from the top, then for the folder; the
// result is the folder's own (a parent that could not be made shows there).
int CreateFolderTree(const char* path, const OpenRules& rules);
// Removes a file, a link (never followed) or a folder; a folder must be empty
// unless recursive.
int DeletePath(const char* path, bool recursive, DeleteWalk walk);
int MovePath(const char* from, const char* to);

// Whether a file that cannot be opened to probe counts as locked (a lock
// test: nobody may take it) or not (an in-use test before a delete or move,
// which needs no access to the file itself).
enum UnopenableRule
{
    kUnopenableIsLocked,
    kUnopenableIsFree,
};

// True when a regular file at or below the path is held exclusively by
// another open file (an flock probe), or, per rule, cannot be opened to
// probe. The walk follows symbolic links or skips them, per rule; a missing
// path is not locked.
bool IsAnyFileLocked(const char* path, LinkRule links, UnopenableRule unopenable = kUnopenableIsLocked);

// Calls visit with each child's name ("." and ".." left out), in the system's
// order, until it returns false.
typedef bool (*FolderVisitor)(const char* name, void* userData);
int ListFolder(const char* folder, FolderVisitor visit, void* userData);

template<typename Visit>
int ListFolder(const char* folder, Visit& visit)
{
    return ListFolder(
        folder, [](const char* name, void* userData) { return (*static_cast<Visit*>(userData))(name); }, &visit);
}

// Bytes free to an unprivileged caller on the device that holds the path.
int FreeSpace(const char* path, uint64_t* freeBytes);

// The file-system code (FileSystemError) of an errno value.
int32_t MapErrno(int error);
// The system's text for an errno value; may point into buffer.
const char* ErrorText(int error, char* buffer, size_t size);
// The running executable's path, read once; empty when unknown.
const char* ExecutablePath();
} // namespace PosixDisk
