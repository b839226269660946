#pragma once

// The media kit: the platform's media calls as the video back end makes them,
// with our own COM-shaped objects (AddRef / Release / QueryInterface, HRESULT
// results) over an uncompressed AVI subset of our own reading (RIFF "AVI "
// with one "vids" stream of 32-bit BI_RGB or YV12 frames, any number of
// "auds" streams of 32-bit float or 16-bit PCM, "movi" and "idx1"). Anything
// else is MF_E_UNSUPPORTED_BYTESTREAM_TYPE. The source reader converts the
// video to the subtype asked for (RGB32 or YV12) and audio to float.
//
// Kit-own extensions of the AVI subset (bits no other writer sets): the main
// header's flag kAviKitFlagUnseekable makes the source unseekable and
// kAviKitFlagNoDuration leaves its duration out; an audio stream header's
// flag kAviKitFlagTwoTypes offers two native types for that stream. A file
// without "idx1" is walked through "movi" and seeks only slowly.
//
// Wide text is UTF-16 (char16_t). Paths are local engine files (read through
// the engine's file layer); a URL of a network scheme is read through the
// byte provider hook, which nothing fills in the player.
//
// Threading: the start-up count is atomic; one object is used by one thread
// at a time; reference counts are atomic.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef int64_t LONGLONG;
typedef uint64_t QWORD;
typedef char16_t WCHAR;

inline bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
inline bool FAILED(HRESULT hr)
{
    return hr < 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT MF_E_INVALIDREQUEST = HRESULT(0xC00D36B2u);
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = HRESULT(0xC00D36B3u);
constexpr HRESULT MF_E_INVALIDMEDIATYPE = HRESULT(0xC00D36B4u);
constexpr HRESULT MF_E_NOT_INITIALIZED = HRESULT(0xC00D36B6u);
constexpr HRESULT MF_E_NO_MORE_TYPES = HRESULT(0xC00D36B9u);
constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = HRESULT(0xC00D36C4u);
constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = HRESULT(0xC00D36E6u);
constexpr HRESULT MF_E_TOPO_CODEC_NOT_FOUND = HRESULT(0xC00D5212u);
constexpr HRESULT NS_E_INCOMPATIBLE_SERVER = HRESULT(0xC00D2EE9u);
constexpr HRESULT MF_E_SHUTDOWN = HRESULT(0xC00D3E85u);

struct MFGUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef MFGUID IID;
bool operator==(const MFGUID& a, const MFGUID& b);
inline bool operator!=(const MFGUID& a, const MFGUID& b)
{
    return !(a == b);
}
bool IsEqualGUID(const MFGUID& a, const MFGUID& b);

// Interface identifiers. IID_IUnknown has internal linkage: a program that
// also links the graphics kits gets another definition of that name from
// their headers.
constexpr IID IID_IUnknown = {0x4d464b01u, 0x4f52, 0x5658, {0x8e, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
extern const IID IID_IMFAttributes;
extern const IID IID_IMFMediaType;
extern const IID IID_IMFMediaBuffer;
extern const IID IID_IMF2DBuffer;
extern const IID IID_IMFSample;
extern const IID IID_IMFAsyncResult;
extern const IID IID_IMFByteStream;
extern const IID IID_IMFMediaSource;
extern const IID IID_IMFSourceReader;
extern const IID IID_IMFSourceResolver;

extern const MFGUID GUID_NULL;
// Major types and subtypes (a subtype's first field is its format code).
extern const MFGUID MFMediaType_Video;
extern const MFGUID MFMediaType_Audio;
extern const MFGUID MFVideoFormat_RGB32;
extern const MFGUID MFVideoFormat_YV12;
extern const MFGUID MFAudioFormat_Float;
extern const MFGUID MFAudioFormat_PCM;
// Attribute keys.
extern const MFGUID MF_MT_MAJOR_TYPE;
extern const MFGUID MF_MT_SUBTYPE;
extern const MFGUID MF_MT_FRAME_SIZE;
extern const MFGUID MF_MT_FRAME_RATE;
extern const MFGUID MF_MT_PIXEL_ASPECT_RATIO;
extern const MFGUID MF_MT_PAN_SCAN_ENABLED;
extern const MFGUID MF_MT_PAN_SCAN_APERTURE;
extern const MFGUID MF_MT_MINIMUM_DISPLAY_APERTURE;
extern const MFGUID MF_MT_GEOMETRIC_APERTURE;
extern const MFGUID MF_MT_DEFAULT_STRIDE;
extern const MFGUID MF_MT_AUDIO_NUM_CHANNELS;
extern const MFGUID MF_MT_AUDIO_SAMPLES_PER_SECOND;
extern const MFGUID MF_PD_DURATION;
extern const MFGUID MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS;
extern const MFGUID MF_SOURCE_READER_DISABLE_DXVA;
extern const MFGUID MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING;

constexpr ULONG MF_VERSION = 0x20070;
constexpr DWORD MFSTARTUP_FULL = 0;
constexpr DWORD MF_SOURCE_READER_FIRST_VIDEO_STREAM = 0xFFFFFFFCu;
constexpr DWORD MF_SOURCE_READER_FIRST_AUDIO_STREAM = 0xFFFFFFFDu;
constexpr DWORD MF_SOURCE_READER_MEDIASOURCE = 0xFFFFFFFFu;
constexpr DWORD MF_SOURCE_READERF_ERROR = 1;
constexpr DWORD MF_SOURCE_READERF_ENDOFSTREAM = 2;
constexpr DWORD MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED = 32;
constexpr DWORD MF_RESOLUTION_MEDIASOURCE = 1;
constexpr DWORD MFMEDIASOURCE_CAN_SEEK = 2;
constexpr DWORD MFMEDIASOURCE_HAS_SLOW_SEEK = 8;
constexpr DWORD MFBYTESTREAM_IS_READABLE = 1;
constexpr DWORD MFBYTESTREAM_IS_SEEKABLE = 4;
// Bitmap format codes for MFGetStrideForBitmapInfoHeader.
constexpr DWORD kBitmapFormatRGB32 = 22;
constexpr DWORD kBitmapFormatYV12 = 0x32315659u;

// The AVI subset's kit-own flags (see above).
constexpr uint32_t kAviKitFlagUnseekable = 0x00010000u;
constexpr uint32_t kAviKitFlagNoDuration = 0x00020000u;
constexpr uint32_t kAviKitFlagTwoTypes = 0x00010000u;

enum MF_OBJECT_TYPE : int32_t
{
    MF_OBJECT_MEDIASOURCE = 0,
    MF_OBJECT_BYTESTREAM = 1,
    MF_OBJECT_INVALID = 2,
};

enum MFBYTESTREAM_SEEK_ORIGIN : int32_t
{
    msoBegin = 0,
    msoCurrent = 1,
};

constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_UI4 = 19;
constexpr uint16_t VT_I8 = 20;
constexpr uint16_t VT_UI8 = 21;

struct PROPVARIANT
{
    uint16_t vt = VT_EMPTY;
    union
    {
        int64_t hVal;
        uint64_t uhVal;
        uint32_t ulVal;
    };
    PROPVARIANT() : hVal(0) {}
};
void PropVariantInit(PROPVARIANT* value);
HRESULT PropVariantClear(PROPVARIANT* value);

struct MFOffset
{
    uint16_t fract;
    int16_t value;
};
struct MFVideoArea
{
    MFOffset OffsetX;
    MFOffset OffsetY;
    LONG cx;
    LONG cy;
};

struct IUnknown
{
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct IMFAttributes : IUnknown
{
    virtual HRESULT GetUINT32(const MFGUID& key, UINT32* value) = 0;
    virtual HRESULT SetUINT32(const MFGUID& key, UINT32 value) = 0;
    virtual HRESULT GetUINT64(const MFGUID& key, UINT64* value) = 0;
    virtual HRESULT SetUINT64(const MFGUID& key, UINT64 value) = 0;
    virtual HRESULT GetGUID(const MFGUID& key, MFGUID* value) = 0;
    virtual HRESULT SetGUID(const MFGUID& key, const MFGUID& value) = 0;
    // MF_E_ATTRIBUTENOTFOUND when absent; E_INVALIDARG when `size` is not the
    // stored blob's size.
    virtual HRESULT GetBlob(const MFGUID& key, uint8_t* buffer, UINT32 size, UINT32* stored) = 0;
    virtual HRESULT SetBlob(const MFGUID& key, const uint8_t* buffer, UINT32 size) = 0;
    virtual HRESULT DeleteItem(const MFGUID& key) = 0;
    virtual HRESULT GetCount(UINT32* count) = 0;
};

struct IMFMediaType : IMFAttributes
{
    virtual HRESULT GetMajorType(MFGUID* type) = 0;
};

struct IMFMediaBuffer : IUnknown
{
    virtual HRESULT Lock(BYTE** buffer, DWORD* maxLength, DWORD* currentLength) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetCurrentLength(DWORD* length) = 0;
    virtual HRESULT SetCurrentLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
};

struct IMF2DBuffer : IUnknown
{
    virtual HRESULT Lock2D(BYTE** scanline0, LONG* pitch) = 0;
    virtual HRESULT Unlock2D() = 0;
    virtual HRESULT GetScanline0AndPitch(BYTE** scanline0, LONG* pitch) = 0;
    virtual HRESULT IsContiguousFormat(BOOL* contiguous) = 0;
    virtual HRESULT GetContiguousLength(DWORD* length) = 0;
};

struct IMFSample : IUnknown
{
    // MF_E_NO_SAMPLE_TIMESTAMP-like failure (E_FAIL) when the sample has none.
    virtual HRESULT GetSampleTime(LONGLONG* time) = 0;
    virtual HRESULT SetSampleTime(LONGLONG time) = 0;
    virtual HRESULT GetBufferCount(DWORD* count) = 0;
    virtual HRESULT AddBuffer(IMFMediaBuffer* buffer) = 0;
    virtual HRESULT ConvertToContiguousBuffer(IMFMediaBuffer** buffer) = 0;
};

struct IMFAsyncResult;
struct IMFAsyncCallback : IUnknown
{
    virtual HRESULT GetParameters(DWORD* flags, DWORD* queue) = 0;
    virtual HRESULT Invoke(IMFAsyncResult* result) = 0;
};

struct IMFAsyncResult : IUnknown
{
    virtual HRESULT GetState(IUnknown** state) = 0;
    virtual HRESULT GetStatus() = 0;
    virtual HRESULT SetStatus(HRESULT status) = 0;
    virtual HRESULT GetObject(IUnknown** object) = 0;
    virtual IUnknown* GetStateNoAddRef() = 0;
};

struct IMFByteStream : IUnknown
{
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT GetLength(QWORD* length) = 0;
    virtual HRESULT SetLength(QWORD length) = 0;
    virtual HRESULT GetCurrentPosition(QWORD* position) = 0;
    virtual HRESULT SetCurrentPosition(QWORD position) = 0;
    virtual HRESULT IsEndOfStream(BOOL* end) = 0;
    virtual HRESULT Read(BYTE* buffer, ULONG length, ULONG* read) = 0;
    virtual HRESULT BeginRead(BYTE* buffer, ULONG length, IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT EndRead(IMFAsyncResult* result, ULONG* read) = 0;
    virtual HRESULT Write(const BYTE* buffer, ULONG length, ULONG* written) = 0;
    virtual HRESULT BeginWrite(const BYTE* buffer, ULONG length, IMFAsyncCallback* callback, IUnknown* state) = 0;
    virtual HRESULT EndWrite(IMFAsyncResult* result, ULONG* written) = 0;
    virtual HRESULT Seek(MFBYTESTREAM_SEEK_ORIGIN origin, LONGLONG offset, DWORD flags, QWORD* position) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT Close() = 0;
};

struct IMFMediaSource : IUnknown
{
    // MFMEDIASOURCE_* bits.
    virtual HRESULT GetCharacteristics(DWORD* characteristics) = 0;
    virtual HRESULT Shutdown() = 0;
};

struct IMFSourceResolver : IUnknown
{
    // Reads the whole stream's headers; `url` is a hint only. The flags must
    // ask for a media source.
    virtual HRESULT CreateObjectFromByteStream(IMFByteStream* stream, const WCHAR* url, DWORD flags, IUnknown* props,
                                               MF_OBJECT_TYPE* type, IUnknown** object) = 0;
};

struct IMFSourceReader : IUnknown
{
    virtual HRESULT GetStreamSelection(DWORD stream, BOOL* selected) = 0;
    virtual HRESULT SetStreamSelection(DWORD stream, BOOL selected) = 0;
    virtual HRESULT GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) = 0;
    virtual HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) = 0;
    virtual HRESULT SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) = 0;
    // `position` in 100 ns units (VT_I8); the format must be GUID_NULL.
    virtual HRESULT SetCurrentPosition(const MFGUID& format, const PROPVARIANT& position) = 0;
    // At the end: S_OK with MF_SOURCE_READERF_ENDOFSTREAM and no sample.
    virtual HRESULT ReadSample(DWORD stream, DWORD controlFlags, DWORD* actualStream, DWORD* streamFlags,
                               LONGLONG* timestamp, IMFSample** sample) = 0;
    virtual HRESULT Flush(DWORD stream) = 0;
    virtual HRESULT GetPresentationAttribute(DWORD stream, const MFGUID& key, PROPVARIANT* value) = 0;
};

HRESULT MFStartup(ULONG version, DWORD flags);
HRESULT MFShutdown();
HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT32 initialSize);
HRESULT MFCreateMediaType(IMFMediaType** type);
HRESULT MFCreateAsyncResult(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state, IMFAsyncResult** result);
HRESULT MFCreateSourceReaderFromURL(const WCHAR* url, IMFAttributes* attributes, IMFSourceReader** reader);
HRESULT MFCreateSourceResolver(IMFSourceResolver** resolver);
HRESULT MFCreateSourceReaderFromMediaSource(IMFMediaSource* source, IMFAttributes* attributes,
                                            IMFSourceReader** reader);
HRESULT MFGetStrideForBitmapInfoHeader(DWORD format, DWORD width, LONG* stride);
// The kit's message table: the text of a code it knows, as UTF-16, with no
// terminator counted; 0 when it has none (or the buffer is too small).
DWORD MFKitFormatMessage(HRESULT code, WCHAR* buffer, DWORD size);

// Kit switches and the call recording of the suites.
// Makes every later MFStartup fail (as a missing platform would).
void MFKitSetStartupFails(bool fails);
// Fills `bytes` with a network URL's whole content; false when it has none.
typedef bool (*MFKitByteProvider)(const char* url, std::vector<uint8_t>& bytes);
void MFKitSetByteProvider(MFKitByteProvider provider);
// The names of the kit's entry calls made since the last clear (those of the
// MF* functions above), in order.
std::vector<std::string> MFKitTakeCalls();
