#pragma once

// The bytes of a download as a reader on other threads sees them: the
// total size, the bytes received so far and their buffer, read under the
// stream's lock (the buffer stays valid while the lock is held).
// Implemented over the legacy download object (its body as it grows, under
// the download's data lock) and as an in-memory stream that grows on
// command.
//
// Threading: any thread, each access between Lock and Unlock. Ownership:
// streams are made with ORVEX_NEW under kMemWebRequest and counted: the
// maker's reference goes with DestroyDownloadStream, a reader that outlives
// it (a kit file handle) takes its own with Retain; the WWW stream holds a reference on its download
// object; the memory stream owns its bytes.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"

class WWW;

class DownloadStream
{
public:
    virtual ~DownloadStream() {}
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the stream is freed at zero.
    void Release();
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The rest is read between Lock and Unlock.
    virtual bool HasData() = 0;
    virtual uint64_t GetTotalSize() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetBytesSoFar() = 0;
    virtual bool IsComplete() = 0;

private:
    std::atomic<int32_t> m_References{1};
};

void DestroyDownloadStream(DownloadStream* stream);

// A stream over a download object (a reference is taken and dropped with
// the stream).
DownloadStream* CreateWWWDownloadStream(WWW& download);

// Bytes appended on command; the total size is announced up front.
class MemoryDownloadStream : public DownloadStream
{
public:
    explicit MemoryDownloadStream(uint64_t totalSize) : m_TotalSize(totalSize) {}
    void Lock() override { m_Mutex.Lock(); }
    void Unlock() override { m_Mutex.Unlock(); }
    bool HasData() override { return !m_Bytes.empty(); }
    uint64_t GetTotalSize() override { return m_TotalSize; }
    const uint8_t* GetData() override { return m_Bytes.data(); }
    uint64_t GetBytesSoFar() override { return m_Bytes.size(); }
    bool IsComplete() override { return m_Complete; }

    // Any thread.
    void Append(const void* bytes, size_t count);
    void SetComplete();
    // A size learnt after creation (a server's content length).
    void SetTotalSize(uint64_t totalSize);

private:
    Mutex m_Mutex;
    std::vector<uint8_t> m_Bytes;
    uint64_t m_TotalSize;
    bool m_Complete = false;
};
