#pragma once

// The media kit's objects of the platform back end: the byte stream over an
// engine file's byte range (the byte-range path of an open goes through it,
// the source resolver and the media source), and the media-type readings of
// the open. Included by the back end and its suite only.

#include <atomic>

#include "Kits/MediaFoundation/include/MediaFoundationKit.h"
#include "Runtime/Video/WebM/WebMSources.h"

// Readable and seekable (capabilities 5) over a WebMFileSource; reads
// complete synchronously, BeginRead included. After Close every call
// answers E_FAIL.
class FileByteStream final : public IMFByteStream
{
public:
    // Null when the range cannot be opened.
    static FileByteStream* Create(const char* path, uint64_t offset, uint64_t size);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT GetLength(QWORD* length) override;
    HRESULT SetLength(QWORD length) override;
    HRESULT GetCurrentPosition(QWORD* position) override;
    HRESULT SetCurrentPosition(QWORD position) override;
    HRESULT IsEndOfStream(BOOL* end) override;
    HRESULT Read(BYTE* buffer, ULONG length, ULONG* read) override;
    HRESULT BeginRead(BYTE* buffer, ULONG length, IMFAsyncCallback* callback, IUnknown* state) override;
    HRESULT EndRead(IMFAsyncResult* result, ULONG* read) override;
    HRESULT Write(const BYTE* buffer, ULONG length, ULONG* written) override;
    HRESULT BeginWrite(const BYTE* buffer, ULONG length, IMFAsyncCallback* callback, IUnknown* state) override;
    HRESULT EndWrite(IMFAsyncResult* result, ULONG* written) override;
    HRESULT Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) override;
    HRESULT Flush() override;
    HRESULT Close() override;

private:
    FileByteStream() = default;
    ~FileByteStream() override = default;

    WebMFileSource m_Source;
    std::atomic<ULONG> m_References{1};
    QWORD m_Position = 0;
    bool m_Closed = false;
};

// The display rectangle: the pan-and-scan aperture when its flag is set,
// else the minimum display aperture, else the geometric one, else the
// whole frame (false when the frame size is missing too).
bool GetVideoDisplayArea(IMFMediaType* type, MFVideoArea& area);
// The default-stride attribute, else the bitmap stride of the subtype's
// code and the width (then stored on the type).
HRESULT GetDefaultStride(IMFMediaType* type, LONG& stride);
