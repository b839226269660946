#pragma once

// Serves a FileStream through an entry that has no file-system handler: it
// stands in the entry's file-handler word and answers only the open-file
// operations. Close destroys the adapter (and the stream when it owns it).

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Files/FileSystem/FileSystemHandler.h"

class StreamFileAdapter : public FileSystemHandler
{
public:
    StreamFileAdapter(FileStream* stream, MemoryLabel label, bool ownsStream);
    ~StreamFileAdapter() override;

    bool Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* count) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* buffer, uint64_t* count) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry& entry, uint64_t size) override;
    uint64_t Size(FileSystemEntry& entry) override;

    // Path operations do not apply to an adapter: they answer false or empty.
    bool CanHandle(const char*) override { return false; }
    CoreString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char*) override { return false; }
    const char* GetName() override { return "Stream"; }
    bool GetParentDirectory(const char*, CoreString&) override { return false; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool SetAttributes(FileSystemEntry&, uint32_t, uint32_t) override { return false; }
    bool CreateFile(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Enumerate(FileSystemEntry&, dynamic_array<FileListEntry>&, bool, int32_t*, uint32_t) override { return false; }
    bool Exists(FileSystemEntry&) override { return false; }

private:
    FileStream* m_Stream;
    MemoryLabel m_Label;
    bool m_OwnsStream;
};

class FileSystemEntry;

// Opens a memory buffer as a file: `out` gets no handler and a stream adapter
// as its file handler, so only the open-file operations work on it (through
// FileAccessor). With `takeOwnership` the buffer must come from the memory
// manager under `label`.
void MakeMemoryFileEntry(FileSystemEntry& out, MemoryLabel label, FileOpenMode mode, void* buffer, uint64_t size,
                         bool takeOwnership);
