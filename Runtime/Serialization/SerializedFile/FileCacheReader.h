#pragma once

// The reading backend over a file of the virtual file system: two buffers of
// one block each, filled by the background file-read service. Acquiring a
// block also starts reading the next one into the other buffer, so the
// consumer's work on one block overlaps the read of the next; reads of many
// whole blocks go straight to the destination through a third request.
//
// Needs the asynchronous read service (InitializeAsyncReadManager); without
// it every read fails and blocks come back empty.
//
// Threading: one thread at a time uses the reader; the buffers are filled on
// the read service's thread and touched only after their request completed.
//
// A buffer that the cursor still holds is never refilled. A direct read past
// the file's end logs its error and reads the part inside the file, the rest
// as zeros. Requests carry 64-bit offsets and sizes, so files past 4 GiB read
// whole.

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"

class FileCacheReader : public CacheReaderBase
{
public:
    enum
    {
        kBufferCount = 2,
    };
    static constexpr size_t kNoBlock = ~size_t(0);

    // The length comes from the file entry; `blockSize` is a multiple of 4
    // (7168 for serialized files).
    FileCacheReader(const char* path, size_t blockSize);
    // Waits for both block reads, frees the buffers and closes the file in
    // the read service.
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    void ReadDirectAt(void* dst, size_t position, size_t size) override;
    void AcquireBlock(size_t block, uint8_t** start, uint8_t** end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    size_t GetLength() const override { return m_FileLength; }

    // For diagnostics and tests: the block a buffer holds (or is reading),
    // its last request, and the number of block reads started.
    size_t GetBufferBlock(int buffer) const { return m_BufferBlock[buffer]; }
    const AsyncReadRequest& GetBufferRequest(int buffer) const { return m_Requests[buffer]; }
    bool IsBufferLocked(int buffer) const { return m_Locked[buffer]; }
    int32_t GetStartedBlockReads() const { return m_StartedBlockReads; }

private:
    bool IsInFlight(int buffer) const;
    void Wait(AsyncReadRequest& request);
    void StartBlockRead(int buffer, size_t block);

    CoreString m_Path;
    size_t m_FileLength;
    size_t m_BlockSize;
    uint8_t* m_Buffers[kBufferCount];
    size_t m_BufferBlock[kBufferCount];
    bool m_Locked[kBufferCount];
    // One request per buffer, then the one for direct reads.
    AsyncReadRequest m_Requests[kBufferCount + 1];
    Semaphore m_Events[kBufferCount + 1];
    int32_t m_StartedBlockReads;
};
