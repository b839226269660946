#pragma once

// The capture kit: the platform's COM and capture-graph calls as the webcam
// capture manager makes them, with our own COM-shaped objects (AddRef /
// Release / QueryInterface, HRESULT results) over virtual capture devices
// that only the test hook (DirectShowTestHook.h) registers, so a machine
// without that hook shows no camera.
//
// What exists: the COM start-up counter, the system device enumerator with
// the video input category and its monikers (property bags with
// "FriendlyName", "Description" and "DevicePath", the capture filter), the
// capture graph builder, filter graph (with its media control and media
// filter faces), sample grabber and null renderer; the stream configuration
// of a capture filter with its 128-byte capability records; samples. No
// crossbar exists: FindInterface for IAMCrossbar answers E_NOINTERFACE.
//
// A running graph whose capture filter is connected through a sample grabber
// with a callback delivers bottom-up 32-bit BGRX frames of the negotiated
// size to the callback's SampleCB, on a streaming thread of the kit (one per
// running graph) at the negotiated frame interval, or when the test hook
// pumps the device (devices registered without a streaming thread).
//
// Everything is in namespace orvexds so that it never meets the media kit's
// names. Wide text is UTF-16 (char16_t); the hook's device texts are UTF-8.
//
// Threading: the COM counter is atomic; objects are used from the thread
// that made them, except the callback's SampleCB, which the streaming
// thread calls; reference counts are atomic.

#include <cstddef>
#include <cstdint>

namespace orvexds
{
typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef int64_t LONGLONG;
typedef int64_t REFERENCE_TIME;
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
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216u);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HRESULT(0x80040200u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = HRESULT(0x80040217u);
// The device went away (unplugged) while its objects were still held.
constexpr HRESULT VFW_E_DEVICE_GONE = HRESULT(0x8004028Au);

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

struct GUID
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
typedef const GUID& REFGUID;

extern const GUID GUID_NULL;
// Classes.
extern const CLSID CLSID_SystemDeviceEnum;
extern const CLSID CLSID_VideoInputDeviceCategory;
extern const CLSID CLSID_CaptureGraphBuilder2;
extern const CLSID CLSID_FilterGraph;
extern const CLSID CLSID_SampleGrabber;
extern const CLSID CLSID_NullRenderer;
// Interfaces.
extern const IID IID_IUnknown;
extern const IID IID_ICreateDevEnum;
extern const IID IID_IEnumMoniker;
extern const IID IID_IMoniker;
extern const IID IID_IPropertyBag;
extern const IID IID_IBaseFilter;
extern const IID IID_IEnumFilters;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaFilter;
extern const IID IID_ICaptureGraphBuilder2;
extern const IID IID_IAMStreamConfig;
extern const IID IID_IAMCrossbar;
extern const IID IID_ISampleGrabber;
extern const IID IID_ISampleGrabberCB;
extern const IID IID_IMediaSample;
// Pin categories, look-up direction, media and format types.
extern const GUID PIN_CATEGORY_CAPTURE;
extern const GUID PIN_CATEGORY_PREVIEW;
extern const GUID LOOK_UPSTREAM_ONLY;
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Interleaved;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID MEDIASUBTYPE_YUY2;
extern const GUID FORMAT_VideoInfo;

struct RECT
{
    LONG left, top, right, bottom;
};

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct VIDEOINFOHEADER
{
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct SIZE
{
    LONG cx, cy;
};

// The capability record: exactly 128 bytes.
struct VIDEO_STREAM_CONFIG_CAPS
{
    GUID guid;
    uint32_t VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int32_t CropGranularityX;
    int32_t CropGranularityY;
    int32_t CropAlignX;
    int32_t CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int32_t OutputGranularityX;
    int32_t OutputGranularityY;
    int32_t StretchTapsX;
    int32_t StretchTapsY;
    int32_t ShrinkTapsX;
    int32_t ShrinkTapsY;
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "the capability record is 128 bytes");

struct IUnknown;

struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// COM memory: the format blocks and media types the kit hands out.
void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* block);
// Frees the format block (and the held interface) of a media type.
void FreeMediaType(AM_MEDIA_TYPE& type);
// FreeMediaType, then the record itself (one the kit allocated).
void DeleteMediaType(AM_MEDIA_TYPE* type);

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// A property value: only text (VT_BSTR) exists.
constexpr uint16_t VT_EMPTY = 0;
constexpr uint16_t VT_BSTR = 8;
struct VARIANT
{
    uint16_t vt;
    WCHAR* bstrVal;
};
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);

struct IPropertyBag : IUnknown
{
    // Reads a text property into `value` (VT_BSTR); E_INVALIDARG when the
    // property does not exist.
    virtual HRESULT Read(const WCHAR* name, VARIANT* value, IUnknown* errorLog) = 0;
};

struct IBaseFilter : IUnknown
{
};

struct IMoniker : IUnknown
{
    // IID_IPropertyBag.
    virtual HRESULT BindToStorage(IUnknown* context, IMoniker* left, REFIID iid, void** object) = 0;
    // IID_IBaseFilter: the device's capture filter; VFW_E_DEVICE_GONE for an
    // unplugged device.
    virtual HRESULT BindToObject(IUnknown* context, IMoniker* left, REFIID iid, void** object) = 0;
};

struct IEnumMoniker : IUnknown
{
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct ICreateDevEnum : IUnknown
{
    // S_FALSE (and no enumerator) when the category has no device.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) = 0;
};

struct IEnumFilters : IUnknown
{
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IGraphBuilder : IUnknown
{
    virtual HRESULT AddFilter(IBaseFilter* filter, const WCHAR* name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** enumerator) = 0;
};

struct IMediaControl : IUnknown
{
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
};

struct IMediaFilter : IUnknown
{
    // Null: the graph runs without a reference clock.
    virtual HRESULT SetSyncSource(IUnknown* clock) = 0;
};

struct IAMStreamConfig : IUnknown
{
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
    // A media type the caller frees with DeleteMediaType.
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* recordSize) = 0;
    // Writes one record of the announced size into `caps`.
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;
};

struct IMediaSample : IUnknown
{
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetActualDataLength() = 0;
};

struct ISampleGrabberCB : IUnknown
{
    virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
    virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG length) = 0;
};

struct ISampleGrabber : IUnknown
{
    virtual HRESULT SetOneShot(BOOL oneShot) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // Method 0 calls SampleCB; null stops the calls (and waits for one in
    // progress to end).
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG method) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown
{
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    // The interface `iid` of the filter (or a pin of the category): a
    // capture filter answers IAMStreamConfig on the capture and preview
    // categories with the video media type; no crossbar exists.
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                                  void** object) = 0;
    // Connects source -> intermediate -> sink inside the graph.
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* intermediate, IBaseFilter* sink) = 0;
};

// COM start-up: counted per process. The first call answers S_OK, later
// ones S_FALSE in the same mode and RPC_E_CHANGED_MODE in the other (which
// count nothing). Every successful call needs a CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD mode);
void CoUninitialize();
// The number of successful CoInitializeEx calls not yet uninitialised.
int CoInitializeCount();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
} // namespace orvexds
