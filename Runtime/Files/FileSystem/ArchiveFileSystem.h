#pragma once

// File-system handlers over archives (Runtime/Files/Archive).
//
// ArchiveFileSystem ("Archive") maps a path below its root to one node of a
// mounted ArchiveStorageReader and opens it as a read-only ArchiveNodeStream.
// A node's key is the reader's mount point text followed by the node's path;
// a later archive with the same key hides the earlier one, and unmounting an
// archive erases only the keys that still map to it, so the hidden archive's
// nodes are not lost with it. Its mutex guards the readers, the archive files
// and the node map.
//
// ChainFileSystem ("Chain") answers for several handlers, asking the most
// recently added first; the player data archive makes a chain of the local
// handler and an archive handler its default handler.
//
// ArchiveRedirectFileSystem ("ArchiveRedirect") owns the paths that begin
// with "archive:/" while asset bundles have archives mounted, and serves them
// through its inner archive handler. One instance per process
// (GetArchiveFileSystemHandler).

#include <map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/FileSystem/FileStream.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

class ArchiveStorageReader;
struct ArchiveNode;

// One node of an archive as an open file. Seeking to exactly the node's size
// fails (unlike a memory stream).
class ArchiveNodeStream : public FileStream
{
public:
    ArchiveNodeStream(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveNodeStream() override;

    bool IsOpen() override { return m_Reader != nullptr && m_FileOpen; }
    bool Close() override;
    bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t Size() override;

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
    bool m_FileOpen;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    // The root is kept without one trailing '/'.
    explicit ArchiveFileSystem(const char* root);
    ~ArchiveFileSystem() override;

    // Opens a reader on the archive file and mounts it; false when it cannot
    // be opened or the same file is mounted already.
    bool MountArchiveFile(const char* archivePath, const char* mountPoint);
    // The caller keeps its reference; always true.
    bool MountArchive(ArchiveStorageReader* reader);
    bool UnmountArchive(ArchiveStorageReader* reader);
    bool HasArchives();
    const CoreString& GetRoot() const { return m_Root; }

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;
    bool CanHandle(const char* path) override;
    CoreString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Archive"; }
    bool GetParentDirectory(const char* path, CoreString& out) override;
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry&) override { return false; }
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetLastWriteTime(FileSystemEntry&) override { return DateTime(); }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool QueryEntry(FileSystemEntry&, uint32_t) override { return false; }
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int32_t) override { return false; }
    bool Copy(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool ProbeEntry(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive, int32_t* counter,
                   uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    struct Mapped
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };

    // With the mutex held.
    const Mapped* FindNode(const char* path);
    CoreString KeyOf(const char* path) const;

    CoreString m_Root;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    std::map<CoreString, ArchiveStorageReader*> m_ArchiveFiles;
    Mutex m_Mutex;
    std::map<CoreString, Mapped> m_Nodes;
};

class ChainFileSystem : public FileSystemHandler
{
public:
    // The members are not owned.
    ChainFileSystem(FileSystemHandler* const* members, size_t count);

    void AddMember(FileSystemHandler* member) { m_Members.push_back(member); }

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileSystemEntry& entry) override;
    uint64_t Size(FileSystemEntry& entry) override;
    bool CanHandle(const char* path) override;
    CoreString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Chain"; }
    bool GetParentDirectory(const char* path, CoreString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry& entry) override;
    DateTime GetLastWriteTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool QueryEntry(FileSystemEntry& entry, uint32_t value) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool Canonicalize(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int32_t lockMode) override;
    bool Copy(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    FileIdentity GetIdentity(FileSystemEntry& entry) override;
    bool ProbeEntry(FileSystemEntry& entry, bool flag) override;
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive, int32_t* counter,
                   uint32_t flags) override;
    bool Exists(FileSystemEntry& entry) override;

private:
    // The last member that says the entry exists, or null.
    FileSystemHandler* Owner(FileSystemEntry& entry);

    dynamic_array<FileSystemHandler*> m_Members;
};

class ArchiveRedirectFileSystem : public FileSystemHandler
{
public:
    // Claims the paths that begin with `prefix` (copied whole); starts with
    // an empty redirect table, no backing handler and not mounted, so the
    // file system does not consult it before the first archive.
    explicit ArchiveRedirectFileSystem(const char* prefix);
    ~ArchiveRedirectFileSystem() override;
    ArchiveRedirectFileSystem(const ArchiveRedirectFileSystem&) = delete;
    ArchiveRedirectFileSystem& operator=(const ArchiveRedirectFileSystem&) = delete;

    // Mounts this handler in the file system on the first archive.
    bool MountArchive(ArchiveStorageReader* reader);
    // Unmounts this handler once no archive is left and no redirect is live.
    bool UnmountArchive(ArchiveStorageReader* reader);
    bool IsMounted() const { return m_Mounted; }
    ArchiveFileSystem* GetInner() { return m_Inner; }
    const CoreString& GetPrefix() const { return m_Root; }

    // The redirect table (path to path) as made: its bucket count, the
    // counts at which it grows and shrinks, and its two reserved keys ("" for
    // empty buckets, "<>" for deleted ones), which are never redirect keys.
    struct RedirectTableShape
    {
        size_t buckets, enlargeThreshold, shrinkThreshold, liveEntries;
        CoreString emptyKey, deletedKey;
    };
    RedirectTableShape GetRedirectTableShape() const;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileSystemEntry& entry) override;
    uint64_t Size(FileSystemEntry& entry) override;
    bool CanHandle(const char* path) override;
    CoreString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "ArchiveRedirect"; }
    bool GetParentDirectory(const char* path, CoreString& out) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive, int32_t* counter,
                   uint32_t flags) override;
    bool Exists(FileSystemEntry& entry) override;

private:
    struct RedirectTable;
    RedirectTable* m_Redirects;
    ArchiveFileSystem* m_Inner;
    CoreString m_Root;
    bool m_Mounted;
    Mutex m_Mutex;
};

// The process-wide archive-redirect handler over "archive:/", made on first
// use.
ArchiveRedirectFileSystem* GetArchiveFileSystemHandler();
