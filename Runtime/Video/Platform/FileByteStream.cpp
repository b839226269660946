/*
 * Presents a byte range of a file to Media Foundation as a read-only, seekable byte stream. Reads
 * go through the source at the stream's own position, which moves on by the bytes delivered.
 * BeginRead does the whole read at once, stores the count in a small reference-counted object and
 * invokes the callback before returning; EndRead then takes count and status from that result.
 * Both objects start with one reference and delete themselves when the last is released.
 */
#include <algorithm>

#include "Runtime/Video/Platform/MediaFoundationSupport.h"

namespace
{
// The byte count of a BeginRead, carried inside its asynchronous result.
class ReadState final : public IUnknown
{
public:
    explicit ReadState(ULONG count) : m_Count(count) {}
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = iid == IID_IUnknown ? this : nullptr;
        if (*object == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_References; }
    ULONG Release() override
    {
        // The local is returned because the object's own counter is gone after the delete.
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG Count() const { return m_Count; }

private:
    std::atomic<ULONG> m_References{1};
    ULONG m_Count;
};
} // namespace

// The caller owns the one reference the stream starts with; when the range does not open, that
// reference is released here, which destroys the stream.
FileByteStream* FileByteStream::Create(const char* path, uint64_t offset, uint64_t size)
{
    FileByteStream* stream = new FileByteStream;
    if (!stream->m_Source.Open(path, offset, size))
    {
        stream->Release();
        return nullptr;
    }
    return stream;
}

HRESULT FileByteStream::QueryInterface(const IID& iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = iid == IID_IUnknown || iid == IID_IMFByteStream ? this : nullptr;
    if (*object == nullptr)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG FileByteStream::AddRef()
{
    return ++m_References;
}

ULONG FileByteStream::Release()
{
    const ULONG left = --m_References;
    if (left == 0)
        delete this;
    return left;
}

HRESULT FileByteStream::GetCapabilities(DWORD* capabilities)
{
    if (m_Closed)
        return E_FAIL;
    *capabilities = MFBYTESTREAM_IS_READABLE | MFBYTESTREAM_IS_SEEKABLE;
    return S_OK;
}

HRESULT FileByteStream::GetLength(QWORD* length)
{
    if (m_Closed)
        return E_FAIL;
    *length = m_Source.GetLength();
    return S_OK;
}

HRESULT FileByteStream::SetLength(QWORD length)
{
    (void)length;
    return m_Closed ? E_FAIL : E_NOTIMPL;
}

HRESULT FileByteStream::GetCurrentPosition(QWORD* position)
{
    if (m_Closed)
        return E_FAIL;
    *position = m_Position;
    return S_OK;
}

HRESULT FileByteStream::SetCurrentPosition(QWORD position)
{
    if (m_Closed)
        return E_FAIL;
    m_Position = position;
    return S_OK;
}

// SetCurrentPosition and Seek accept a position past the end, so this compares with >= rather than
// for equality.
HRESULT FileByteStream::IsEndOfStream(BOOL* end)
{
    if (m_Closed)
        return E_FAIL;
    *end = m_Position >= m_Source.GetLength();
    return S_OK;
}

// Reads at the current position and advances by what was delivered. If the source gives 40 of 100
// wanted bytes, the position grows by 40 and the answer is S_OK; a count of zero, as with a null
// buffer, is E_FAIL.
HRESULT FileByteStream::Read(BYTE* buffer, ULONG length, ULONG* read)
{
    if (m_Closed)
        return E_FAIL;
    const size_t count = buffer != nullptr ? m_Source.Read(m_Position, length, buffer) : 0;
    m_Position += count;
    if (read != nullptr)
        *read = ULONG(count);
    return count == 0 ? E_FAIL : S_OK;
}

HRESULT FileByteStream::BeginRead(BYTE* buffer, ULONG length, IMFAsyncCallback* callback, IUnknown* state)
{
    (void)state;
    if (m_Closed)
        return E_FAIL;
    if (callback == nullptr)
        return E_POINTER;
    ULONG count = 0;
    const HRESULT status = Read(buffer, length, &count);
    ReadState* record = new ReadState(count);
    IMFAsyncResult* result = nullptr;
    HRESULT hr = MFCreateAsyncResult(nullptr, callback, record, &result);
    // The result keeps its own reference to the record, so the creator's is dropped here whether
    // or not the result was made.
    record->Release();
    if (FAILED(hr))
        return hr;
    // A failed read is reported through the result, whose status EndRead returns; BeginRead's own
    // answer is the callback's.
    result->SetStatus(SUCCEEDED(status) ? S_OK : E_FAIL);
    hr = callback->Invoke(result);
    result->Release();
    return hr;
}

HRESULT FileByteStream::EndRead(IMFAsyncResult* result, ULONG* read)
{
    if (m_Closed)
        return E_FAIL;
    if (result == nullptr || read == nullptr)
        return E_POINTER;
    // Results made by BeginRead carry a ReadState; another kind of state object fails the cast and
    // is refused.
    const ReadState* record = dynamic_cast<const ReadState*>(result->GetStateNoAddRef());
    if (record == nullptr)
        return E_INVALIDARG;
    *read = record->Count();
    return result->GetStatus();
}

HRESULT FileByteStream::Write(const BYTE* buffer, ULONG length, ULONG* written)
{
    (void)buffer;
    (void)length;
    (void)written;
    return m_Closed ? E_FAIL : E_NOTIMPL;
}

HRESULT FileByteStream::BeginWrite(const BYTE* buffer, ULONG length, IMFAsyncCallback* callback, IUnknown* state)
{
    (void)buffer;
    (void)length;
    (void)callback;
    (void)state;
    return m_Closed ? E_FAIL : E_NOTIMPL;
}

HRESULT FileByteStream::EndWrite(IMFAsyncResult* result, ULONG* written)
{
    (void)result;
    (void)written;
    return m_Closed ? E_FAIL : E_NOTIMPL;
}

HRESULT FileByteStream::Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position)
{
    (void)flags;
    if (m_Closed)
        return E_FAIL;
    if (origin == msoCurrent)
        offset += LONGLONG(m_Position);
    // From position 100 an offset of -30 gives 70; -130 gives -30, which is refused with the
    // position unchanged.
    if (offset < 0)
        return E_INVALIDARG;
    m_Position = QWORD(offset);
    if (position != nullptr)
        *position = m_Position;
    return S_OK;
}

HRESULT FileByteStream::Flush()
{
    return m_Closed ? E_FAIL : S_OK;
}

HRESULT FileByteStream::Close()
{
    if (m_Closed)
        return E_FAIL;
    m_Closed = true;
    return S_OK;
}
