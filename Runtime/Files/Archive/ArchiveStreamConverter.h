#pragma once

// Turns the bytes of an archive that arrive piece by piece (a download) into
// an archive file while they arrive. Once enough bytes are there it opens an
// ArchiveStorageReader over them and tells the listener, which chooses the
// output (BeginOutput): when every block already uses the target codec (none
// compressed for codec 0), the bytes of a file-system archive, or of an old
// raw archive whose header states its total size (version 2 on), are copied
// unchanged, up to that total size; else the data is decoded and written
// again in the direct layout as a file-system archive (the web and indexed
// kinds, and raw archives of version 1, always are).
// A failed conversion keeps the first reason it failed for
// (GetFailureReason).
//
// Input: a StreamingMemoryFileData that Feed appends to; blocks below the
// consumed position are released as conversion advances. Threaded, a worker
// thread converts while the feeding thread appends; once the output is
// chosen the input holds a bounded number of blocks and Feed waits for the
// worker. While too few bytes have arrived the worker waits for the next
// Feed instead of spinning. Finish and destruction run on the owner's thread.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"

class ArchiveStorageReader;
class ArchiveStorageWriter;
class ArchiveStreamConverter;
class FileAccessor;
class MemoryFileStream;
class StreamingMemoryFileData;

class ArchiveStreamConverterListener
{
public:
    virtual ~ArchiveStreamConverterListener() {}
    // False stops the conversion.
    virtual bool OnArchiveOpened(ArchiveStreamConverter& converter, ArchiveStorageReader& source) = 0;
    virtual bool OnDirectoryRead(ArchiveStreamConverter& converter, ArchiveStorageReader& source) = 0;
};

class ArchiveStreamConverter
{
public:
    static constexpr uint32_t kCopyBufferSize = 65536;

    ArchiveStreamConverter(ArchiveStreamConverterListener* listener, bool threaded);
    ~ArchiveStreamConverter();
    ArchiveStreamConverter(const ArchiveStreamConverter&) = delete;
    ArchiveStreamConverter& operator=(const ArchiveStreamConverter&) = delete;

    // Not threaded: the result of Process. Threaded: 0, or -1 once the worker failed.
    int Feed(const void* bytes, uint64_t count);
    bool BeginOutput(const char* path, int codec, uint32_t chunkSize);
    // 0 all converted, 1 more input needed, -1 failure.
    int Process();
    bool Finish(uint32_t* crc);

    float GetProgress() const;
    const dynamic_array<ArchiveNode>* GetNodes() const;
    uint64_t EstimateOutputSize() const;
    void SetThreadPriority(int priority) { m_Thread.SetPriority(priority); }
    // The input's block limit once bounded (0 while unbounded), for tests.
    uint32_t GetInputBlockLimit() const { return m_InputBlockLimit; }
    uint32_t GetInputBlocksAllocated() const;
    // Why the conversion failed, in a few words; null while it has not.
    const char* GetFailureReason() const { return m_Failure; }

private:
    int TryOpenSource();
    bool NeedsRecompression(int codec) const;
    int ReadIndexedBytesNeeded(uint64_t received);
    // Keeps the first reason; -1.
    int Fail(const char* reason);
    static void* WorkerEntry(void* self);
    void WorkerLoop();

    ArchiveStreamConverterListener* m_Listener;
    StreamingMemoryFileData* m_InputData;
    MemoryFileStream* m_Input;
    std::atomic<uint64_t> m_Received;
    ArchiveStorageReader* m_Source;
    uint64_t m_Needed;
    uint64_t m_Processed;
    uint64_t m_Total;
    bool m_Opened;
    bool m_DirectoryAnnounced;
    FileAccessor* m_CopyOutput;
    ArchiveStorageWriter* m_Writer;
    dynamic_array<uint8_t> m_Buffer;
    uint32_t m_ChunkSize;
    uint32_t m_InputBlockLimit;
    Thread m_Thread;
    bool m_Threaded;
    std::atomic<bool> m_WorkerFailed;
    std::atomic<bool> m_WorkerDone;
    Semaphore m_FeedSignal;
    // Set by Finish, once the worker has stopped.
    bool m_InputComplete;
    const char* m_Failure;
};
