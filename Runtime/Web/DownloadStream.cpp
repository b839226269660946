/*
 * Gives readers one locked view of a growing body, whether it lives in a WWW object or in memory.
 * Readers and makers share a stream through its reference count, and the last Release, on whatever
 * thread, destroys it.
 */
#include "Runtime/Web/DownloadStream.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Web/WWW.h"

namespace
{
// The download object's growing body, read under its data lock (its
// buffer is reallocated only under that lock).
class WWWDownloadStream : public DownloadStream
{
public:
    explicit WWWDownloadStream(WWW& download) : m_Download(download) { m_Download.Retain(); }
    // The last reader may be on any thread, so the reference is dropped with the call meant for
    // that.
    ~WWWDownloadStream() override { m_Download.ReleaseFromAnyThread(); }
    void Lock() override { m_Download.LockData(); }
    void Unlock() override { m_Download.UnlockData(); }
    bool HasData() override { return m_Download.GetSizeNoWait() != 0 && m_Download.GetDataNoWait() != nullptr; }
    uint64_t GetTotalSize() override
    {
        // Once the download is done the body's real size is the total; until then the download's
        // own figure is used.
        return m_Download.IsDone() ? static_cast<uint64_t>(m_Download.GetSizeNoWait()) : m_Download.GetTotalBytes();
    }
    const uint8_t* GetData() override { return m_Download.GetDataNoWait(); }
    uint64_t GetBytesSoFar() override { return HasData() ? static_cast<uint64_t>(m_Download.GetSizeNoWait()) : 0; }
    bool IsComplete() override { return m_Download.IsDone(); }

private:
    WWW& m_Download;
};
} // namespace

DownloadStream* CreateWWWDownloadStream(WWW& download)
{
    return ORVEX_NEW(WWWDownloadStream, kMemWebRequest, download);
}

void DownloadStream::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        DownloadStream* self = this;
        ORVEX_DELETE(self, kMemWebRequest);
    }
}

void DestroyDownloadStream(DownloadStream* stream)
{
    // Drops only the maker's reference; a stream that a reader has retained lives on.
    if (stream != nullptr)
        stream->Release();
}

void MemoryDownloadStream::Append(const void* bytes, size_t count)
{
    Mutex::AutoLock lock(m_Mutex);
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    // Growth may move the buffer, so a pointer from GetData must not be used after Unlock.
    m_Bytes.insert(m_Bytes.end(), from, from + count);
}

void MemoryDownloadStream::SetComplete()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Complete = true;
}

void MemoryDownloadStream::SetTotalSize(uint64_t totalSize)
{
    Mutex::AutoLock lock(m_Mutex);
    m_TotalSize = totalSize;
}
