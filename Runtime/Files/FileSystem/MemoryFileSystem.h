#pragma once

// Files and directories held in memory under a root such as "mem:". A path
// belongs here when it begins with the root. Paths are matched ignoring ASCII
// case (keys are lowered); listings show a file as its path was first written,
// or as a move named it. Open files are MemoryFileStreams over shared data,
// so copies share bytes until either side is written and open streams keep a
// deleted file's bytes alive. One mutex guards the map and every node; stream
// reads and writes run outside it. Any thread.
//
// A copy marks both nodes shared, so each side clones its data before its
// first write (neither sees the other's writes). A directory cannot be moved
// below itself.
//
// A node is open for writing from its writer's Open to that writer's Close,
// whatever readers remain; open for reading while it counts readers. An open
// entry remembers its node's serial in its first private word, so a stream of
// a node that was deleted or moved away leaves whatever now lives at its path
// alone. A moved node starts closed at its new place.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

class MemoryFileData;

struct MemoryFileNode
{
    enum State : int32_t
    {
        kOpenRead = 1,
        kOpenWrite = 2,
        kClosed = 8,
    };

    MemoryFileData* data; // null for a directory
    DateTime lastWriteTime;
    int32_t state;
    uint32_t attributes;
    bool shared; // clone the data before the first write
    CoreString displayName;
    uintptr_t serial; // unique per node over the handler's life
    int32_t readers;  // open read streams
};

class MemoryFileSystem : public FileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileSystemEntry& entry) override;
    uint64_t Size(FileSystemEntry& entry) override;
    bool CanHandle(const char* path) override;
    CoreString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() override { return "Memory"; }
    bool GetParentDirectory(const char* path, CoreString& out) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool IsHidden(FileSystemEntry& entry) override;
    bool IsSymbolicLink(FileSystemEntry&) override { return false; }
    DateTime GetLastWriteTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(FileSystemEntry& entry) override;
    bool CreateDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool MoveToTrash(FileSystemEntry&) override { return false; }
    bool Canonicalize(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int32_t) override { return false; }
    bool Copy(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool Move(FileSystemEntry& source, FileSystemEntry& destination) override;
    bool ProbeEntry(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry& entry, dynamic_array<FileListEntry>& listing, bool recursive, int32_t* counter,
                   uint32_t flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;
    bool WriteAllAtomically(FileSystemEntry& entry, const void* buffer, uint64_t size) override;

    // The key of a path: the text after the root when the path begins with
    // it (else the whole path), split at '/' and '\', empty components
    // dropped, joined with '/', ASCII lowered. The root directory's key is
    // empty. Every operation looks nodes up by it.
    CoreString KeyOf(const char* path) const;
    // Called with the mutex held.
    MemoryFileNode* Find(const char* path);
    MemoryFileNode* FindOrCreate(const char* path, bool directory);

private:
    struct NodeMap;

    // The key's text before lowering: the path as written, normalised.
    CoreString SpellingOf(const char* path) const;
    MemoryFileNode* FindOrCreateKey(const CoreString& key, const CoreString& spelling, bool directory);
    void FreeNode(MemoryFileNode* node);

    NodeMap* m_Nodes;
    Mutex m_Mutex;
    CoreString m_Root;
    uintptr_t m_NextSerial;
};
