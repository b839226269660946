/*
 * Plays the part of DirectShow in process, with virtual cameras in place of hardware. A registered
 * device is enumerated as a moniker, bound to a capture filter, joined by the builder to a grabber
 * and a null renderer inside a graph, and then painted frame by frame into the grabber's callback.
 * Frames come either from the test hook's pump or from a thread of the graph, as the device
 * description chooses. Filters, monikers and property bags share ownership of the device record,
 * so they outlive its removal from the registry. COM must be initialised before an object is
 * created, the graph set on the builder and the filters added before rendering, and the format
 * chosen before the graph starts, because starting copies it.
 */
#include "Kits/DirectShow/include/DirectShowKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kits/DirectShow/include/DirectShowTestHook.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Utf8.h"

namespace orvexds
{
bool operator==(const GUID& a, const GUID& b)
{
    // Comparing raw bytes works because the fields, 4 + 2 + 2 + 8 bytes, fill the structure
    // without padding.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The kit's own identifiers: group 0x6f72 ("or"), one number each.
#define ORVEXDS_GUID(name, number) const GUID name = {0x6f726473u, 0x0001, uint16_t(number), {0, 0, 0, 0, 0, 0, 0, 1}}
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// The number is the one part that differs between these ids. Two entries with the same number
// would compare equal, and a QueryInterface could then hand out the wrong interface.
ORVEXDS_GUID(CLSID_SystemDeviceEnum, 1);
ORVEXDS_GUID(CLSID_VideoInputDeviceCategory, 2);
ORVEXDS_GUID(CLSID_CaptureGraphBuilder2, 3);
ORVEXDS_GUID(CLSID_FilterGraph, 4);
ORVEXDS_GUID(CLSID_SampleGrabber, 5);
ORVEXDS_GUID(CLSID_NullRenderer, 6);
ORVEXDS_GUID(IID_IUnknown, 20);
ORVEXDS_GUID(IID_ICreateDevEnum, 21);
ORVEXDS_GUID(IID_IEnumMoniker, 22);
ORVEXDS_GUID(IID_IMoniker, 23);
ORVEXDS_GUID(IID_IPropertyBag, 24);
ORVEXDS_GUID(IID_IBaseFilter, 25);
ORVEXDS_GUID(IID_IEnumFilters, 26);
ORVEXDS_GUID(IID_IGraphBuilder, 27);
ORVEXDS_GUID(IID_IMediaControl, 28);
ORVEXDS_GUID(IID_IMediaFilter, 29);
ORVEXDS_GUID(IID_ICaptureGraphBuilder2, 30);
ORVEXDS_GUID(IID_IAMStreamConfig, 31);
ORVEXDS_GUID(IID_IAMCrossbar, 32);
ORVEXDS_GUID(IID_ISampleGrabber, 33);
ORVEXDS_GUID(IID_ISampleGrabberCB, 34);
ORVEXDS_GUID(IID_IMediaSample, 35);
ORVEXDS_GUID(PIN_CATEGORY_CAPTURE, 40);
ORVEXDS_GUID(PIN_CATEGORY_PREVIEW, 41);
ORVEXDS_GUID(LOOK_UPSTREAM_ONLY, 42);
ORVEXDS_GUID(MEDIATYPE_Video, 50);
ORVEXDS_GUID(MEDIATYPE_Interleaved, 51);
ORVEXDS_GUID(MEDIASUBTYPE_RGB32, 52);
ORVEXDS_GUID(MEDIASUBTYPE_YUY2, 53);
ORVEXDS_GUID(FORMAT_VideoInfo, 54);
#undef ORVEXDS_GUID

constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);

// ---- memory, media types, variants ----------------------------------------------------

void* CoTaskMemAlloc(size_t bytes)
{
    // malloc(0) may return null, so an empty request asks for one byte; a null result then means
    // failure alone.
    return std::malloc(bytes != 0 ? bytes : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}

// Releases what the type owns, not the structure itself, and resets the fields so that a second
// call does nothing. Use it for a type held by value; DeleteMediaType also frees the structure.
void FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0 || type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk != nullptr)
        type.pUnk->Release();
    type.pUnk = nullptr;
}

// Only for a structure that itself came from CoTaskMemAlloc, such as the result of NewVideoType.
// Null is accepted.
void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

void VariantInit(VARIANT* value)
{
    // Overwrites without looking at the old content, so a string still held by the variant would
    // leak; VariantClear is the call for a variant in use.
    value->vt = VT_EMPTY;
    value->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* value)
{
    // Reads the tag first, so the variant must have been initialised. Strings come from
    // AllocString as plain task memory without a length prefix, which makes CoTaskMemFree the
    // matching release.
    if (value->vt == VT_BSTR)
        CoTaskMemFree(value->bstrVal);
    VariantInit(value);
    return S_OK;
}

namespace
{
// ---- COM start-up ----------------------------------------------------------------------

std::mutex s_ComLock;
// One count and one mode for the whole process, not per thread, both guarded by s_ComLock. The
// mode has a meaning only while the count is above zero.
int s_ComCount = 0;
DWORD s_ComMode = 0;

// ---- virtual devices ------------------------------------------------------------------

struct Device
{
    // Given out by RegisterVirtualDevice, starting at 1, so 0 marks a record that has not been
    // registered.
    int id = 0;
    VirtualDeviceDesc desc;
    // Filled, like the description, before the device enters the registry and only read
    // afterwards, so readers take no lock.
    std::vector<VIDEO_STREAM_CONFIG_CAPS> caps;
    // These fields are atomic because the hook may change or read them while a graph's streaming
    // thread is delivering.
    std::atomic<bool> paused{false};
    std::atomic<bool> unplugged{false};
    // Zero or less means that frames use the size the graph copied when it started; width and
    // height are overridden independently.
    std::atomic<int32_t> deliverWidth{0};
    std::atomic<int32_t> deliverHeight{0};
    // Counts calls to Run() on a connected graph, including calls made while it is already
    // running; stops counts Stop() in the same way.
    std::atomic<int32_t> runs{0};
    std::atomic<int32_t> stops{0};
    // Counts the frames the grabber's callback received, not the attempts.
    std::atomic<int32_t> frames{0};
    // Graphs between BeginStreaming and EndStreaming, so a paused graph counts too.
    std::atomic<int32_t> runningGraphs{0};
};

struct Registry
{
    std::mutex lock;
    // In registration order, which is also the order of enumeration. Dropping an entry does not
    // destroy a device that a filter or moniker still holds.
    std::vector<std::shared_ptr<Device>> devices;
    int nextId = 1;
};

Registry& Devices()
{
    static Registry s_Registry;
    return s_Registry;
}

// Returns a shared pointer, so the caller can go on using the device after the lock is released,
// even if it is unplugged meanwhile. An unknown id gives null.
std::shared_ptr<Device> FindDevice(int id)
{
    Registry& registry = Devices();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const std::shared_ptr<Device>& device : registry.devices)
        if (device->id == id)
            return device;
    return nullptr;
}

// Takes a snapshot under the lock. An enumerator built from it does not notice devices that are
// registered or removed later.
std::vector<std::shared_ptr<Device>> PluggedDevices()
{
    Registry& registry = Devices();
    std::lock_guard<std::mutex> hold(registry.lock);
    std::vector<std::shared_ptr<Device>> plugged;
    for (const std::shared_ptr<Device>& device : registry.devices)
        if (!device->unplugged.load())
            plugged.push_back(device);
    return plugged;
}

VIDEO_STREAM_CONFIG_CAPS CapsFor(const VirtualCapability& capability)
{
    VIDEO_STREAM_CONFIG_CAPS caps;
    std::memset(&caps, 0, sizeof(caps));
    caps.guid = FORMAT_VideoInfo;
    caps.InputSize = {capability.width, capability.height};
    // Minimum and maximum are set to the same size, so SetFormat accepts exactly this one: a
    // capability of 160x120 gives the ranges 160..160 and 120..120.
    caps.MinCroppingSize = caps.MaxCroppingSize = caps.InputSize;
    caps.MinOutputSize = caps.MaxOutputSize = caps.InputSize;
    caps.CropGranularityX = caps.CropGranularityY = 1;
    caps.OutputGranularityX = caps.OutputGranularityY = 1;
    caps.MinFrameInterval = capability.minFrameInterval;
    caps.MaxFrameInterval = capability.maxFrameInterval;
    return caps;
}

std::u16string Widen(const std::string& text)
{
    dynamic_array<UTF16> units(kMemTempAlloc);
    // c_str() passes the text up to its first null character. The units use temporary memory, so
    // they are copied into an ordinary string before returning.
    CoreStringToUTF16(CoreString(text.c_str()), units);
    return std::u16string(units.begin(), units.end());
}

WCHAR* AllocString(const std::u16string& text)
{
    // One extra unit holds the terminating zero. The caller owns the block and frees it with
    // CoTaskMemFree, or through VariantClear once it sits in a VARIANT.
    auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

// Compares unit by byte without decoding, so it suits ASCII names such as the property names here.
// A null wide string matches nothing.
bool SameText(const WCHAR* a, const char* b)
{
    if (a == nullptr)
        return false;
    // The cast through unsigned char keeps bytes above 127 from being sign-extended into large
    // UTF-16 values.
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (*a != char16_t(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the shorter string, so both must have ended: "Friendly" does not match
    // "FriendlyName".
    return *a == 0 && *b == 0;
}

// Builds the type from two task-memory blocks, the structure and its format header, and leaves
// both to the caller, who frees them with DeleteMediaType.
AM_MEDIA_TYPE* NewVideoType(const GUID& subtype, int32_t width, int32_t height, REFERENCE_TIME frameTime)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    std::memset(type, 0, sizeof(*type));
    type->majortype = MEDIATYPE_Video;
    type->subtype = subtype;
    type->bFixedSizeSamples = 1;
    type->formattype = FORMAT_VideoInfo;
    // Four bytes per pixel, multiplied as unsigned: 160 x 120 x 4 = 76800.
    type->lSampleSize = ULONG(uint32_t(width) * uint32_t(height) * 4u);
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(info, 0, sizeof(*info));
    info->AvgTimePerFrame = frameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    type->pbFormat = reinterpret_cast<BYTE*>(info);
    return type;
}

// ---- the COM object base -----------------------------------------------------------------

template<class... Faces>
class Object : public Faces...
{
public:
    // An object is born with one reference, which belongs to whoever called new. It has to live on
    // the heap, since Release() ends with delete this.
    ULONG AddRef() override { return ULONG(++m_References); }
    ULONG Release() override
    {
        // The result is kept in a local because the member no longer exists after the delete.
        // Testing the decremented value itself lets just one of several releasing threads see
        // zero.
        const int32_t left = --m_References;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

protected:
    std::atomic<int32_t> m_References{1};
};

// Finishes a successful QueryInterface: takes a reference for the caller and stores the pointer.
// The caller casts to the wanted interface first, because with several bases each one may have its
// own address and the void pointer keeps no type.
template<class T>
HRESULT Hand(T* face, void** object)
{
    face->AddRef();
    *object = face;
    return S_OK;
}

// ---- device enumeration ------------------------------------------------------------------

class PropertyBag final : public Object<IPropertyBag>
{
public:
    explicit PropertyBag(std::shared_ptr<Device> device) : m_Device(std::move(device)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyBag)
            return Hand(static_cast<IPropertyBag*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Looks up one of three names and returns a newly allocated string. An unknown name, or
    // "Description" on a device that has none, gives E_INVALIDARG and leaves the variant
    // untouched.
    HRESULT Read(const WCHAR* name, VARIANT* value, IUnknown*) override
    {
        if (value == nullptr)
            return E_POINTER;
        const VirtualDeviceDesc& desc = m_Device->desc;
        const std::string* text = nullptr;
        if (SameText(name, "FriendlyName"))
            text = &desc.friendlyName;
        else if (SameText(name, "Description") && !desc.description.empty())
            text = &desc.description;
        else if (SameText(name, "DevicePath"))
            text = &desc.devicePath;
        if (text == nullptr)
            return E_INVALIDARG;
        // The old content is overwritten without being freed, so the variant passed in should be
        // empty.
        value->vt = VT_BSTR;
        value->bstrVal = AllocString(Widen(*text));
        return S_OK;
    }

private:
    std::shared_ptr<Device> m_Device;
};

class CaptureFilter;

// Stands for one device found by enumeration and makes objects for it on demand. It shares
// ownership of the device, so it can still be asked after an unplug.
class Moniker final : public Object<IMoniker>
{
public:
    explicit Moniker(std::shared_ptr<Device> device) : m_Device(std::move(device)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMoniker)
            return Hand(static_cast<IMoniker*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Both bodies follow further down, because binding to an object needs the complete
    // CaptureFilter class.
    HRESULT BindToStorage(IUnknown*, IMoniker*, REFIID iid, void** object) override;
    HRESULT BindToObject(IUnknown*, IMoniker*, REFIID iid, void** object) override;

private:
    std::shared_ptr<Device> m_Device;
};

// Walks a fixed list of devices, so registering or unplugging during the walk cannot disturb its
// position.
class EnumMoniker final : public Object<IEnumMoniker>
{
public:
    explicit EnumMoniker(std::vector<std::shared_ptr<Device>> devices) : m_Devices(std::move(devices)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumMoniker)
            return Hand(static_cast<IEnumMoniker*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Makes a new moniker per device, each with one reference that the caller must release. With
    // two devices, asking for three stores two and returns S_FALSE; the next call stores none and
    // returns S_FALSE again.
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override
    {
        if (monikers == nullptr)
            return E_POINTER;
        ULONG given = 0;
        while (given < count && m_Next < m_Devices.size())
            monikers[given++] = new Moniker(m_Devices[m_Next++]);
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_Next = 0;
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<Device>> m_Devices;
    size_t m_Next = 0;
};

class DevEnum final : public Object<ICreateDevEnum>
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ICreateDevEnum)
            return Hand(static_cast<ICreateDevEnum*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // An unknown category or an empty device list gives S_FALSE with a null enumerator. S_FALSE is
    // a success code, so callers must compare with S_OK or test the pointer before using it.
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override
    {
        if (enumerator == nullptr)
            return E_POINTER;
        *enumerator = nullptr;
        if (category != CLSID_VideoInputDeviceCategory)
            return S_FALSE;
        std::vector<std::shared_ptr<Device>> devices = PluggedDevices();
        if (devices.empty())
            return S_FALSE;
        *enumerator = new EnumMoniker(std::move(devices));
        return S_OK;
    }
};

// ---- filters -----------------------------------------------------------------------------

class Filter : public Object<IBaseFilter>
{
public:
    // Answers the ids common to the filters and passes the rest to QueryOther, where a derived
    // filter can add its own.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IBaseFilter)
            return Hand(static_cast<IBaseFilter*>(this), object);
        return QueryOther(iid, object);
    }

protected:
    // Refuses the id and clears the output, so a caller that ignores the result does not hold a
    // stale pointer.
    virtual HRESULT QueryOther(REFIID, void** object)
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
};

class CaptureFilter final : public Filter
{
public:
    explicit CaptureFilter(std::shared_ptr<Device> device) : m_Device(std::move(device))
    {
        const std::vector<VIDEO_STREAM_CONFIG_CAPS>& caps = m_Device->caps;
        // Starts with the first capability, at its largest size and shortest interval, so a graph
        // can run without a SetFormat. With no capabilities the size stays zero, and no frame is
        // delivered unless the hook sets one.
        if (!caps.empty())
        {
            width = caps[0].MaxOutputSize.cx;
            height = caps[0].MaxOutputSize.cy;
            frameTime = caps[0].MinFrameInterval;
        }
    }
    const std::shared_ptr<Device>& GetDevice() const { return m_Device; }

    // The current format.
    int32_t width = 0;
    int32_t height = 0;
    REFERENCE_TIME frameTime = 0;
    // StreamConfig writes these four fields. The graph copies size and interval when streaming
    // begins, so a later change has no effect until the next start.
    GUID subtype = MEDIASUBTYPE_RGB32;

private:
    std::shared_ptr<Device> m_Device;
};

// Edits the format of a capture filter from outside. It keeps no format itself, so several of them
// made for one filter see each other's changes.
class StreamConfig final : public Object<IAMStreamConfig>
{
public:
    // The reference keeps the filter alive for as long as the configuration object is held, even
    // after the graph has let go of it.
    explicit StreamConfig(CaptureFilter* filter) : m_Filter(filter) { m_Filter->AddRef(); }
    ~StreamConfig() override { m_Filter->Release(); }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IAMStreamConfig)
            return Hand(static_cast<IAMStreamConfig*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Accepts a format only if some capability covers its size. On failure the filter keeps its
    // former format, since nothing is written before a match.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override
    {
        if (type == nullptr)
            return E_POINTER;
        // The format block is read as a VIDEOINFOHEADER below, so its kind, presence and length
        // must be checked first.
        if (type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo || type->pbFormat == nullptr ||
            type->cbFormat < sizeof(VIDEOINFOHEADER))
            return VFW_E_INVALIDMEDIATYPE;
        VIDEOINFOHEADER info;
        // Copied into a local because the block is a plain byte pointer with no promise of
        // alignment.
        std::memcpy(&info, type->pbFormat, sizeof(info));
        const LONG w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
        // The first record whose range holds both width and height wins, and its interval limits
        // apply. Where ranges overlap, the order of the capabilities therefore decides the allowed
        // frame rate.
        for (const VIDEO_STREAM_CONFIG_CAPS& caps : m_Filter->GetDevice()->caps)
        {
            if (w < caps.MinOutputSize.cx || w > caps.MaxOutputSize.cx || h < caps.MinOutputSize.cy ||
                h > caps.MaxOutputSize.cy)
                continue;
            m_Filter->width = w;
            m_Filter->height = h;
            m_Filter->subtype = type->subtype;
            // A zero or negative interval keeps the previous rate. Otherwise it is clamped: with
            // both limits at 333333, a request for 100000 becomes 333333. The inner max matters
            // for raw records whose maximum lies below their minimum, because std::clamp requires
            // ordered bounds.
            if (info.AvgTimePerFrame > 0)
                m_Filter->frameTime = std::clamp(info.AvgTimePerFrame, caps.MinFrameInterval,
                                                 std::max(caps.MinFrameInterval, caps.MaxFrameInterval));
            return S_OK;
        }
        return VFW_E_INVALIDMEDIATYPE;
    }
    // Hands out a new copy on each successful call, to be freed with DeleteMediaType. Editing it
    // changes nothing until it is passed to SetFormat.
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override
    {
        if (type == nullptr)
            return E_POINTER;
        *type = NewVideoType(m_Filter->subtype, m_Filter->width, m_Filter->height, m_Filter->frameTime);
        return S_OK;
    }
    // The record size is taken from the device description and not from sizeof, so a test can
    // report a different one; GetStreamCaps does not use that value.
    HRESULT GetNumberOfCapabilities(int* count, int* recordSize) override
    {
        if (count == nullptr || recordSize == nullptr)
            return E_POINTER;
        *count = int(m_Filter->GetDevice()->caps.size());
        *recordSize = m_Filter->GetDevice()->desc.recordSize;
        return S_OK;
    }
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override
    {
        const std::vector<VIDEO_STREAM_CONFIG_CAPS>& all = m_Filter->GetDevice()->caps;
        if (type == nullptr || caps == nullptr)
            return E_POINTER;
        // The negative test comes first, because the conversion to size_t would turn -1 into a
        // huge number. A bad index gives S_FALSE, a success code, and leaves both outputs
        // untouched.
        if (index < 0 || size_t(index) >= all.size())
            return S_FALSE;
        const VIDEO_STREAM_CONFIG_CAPS& record = all[size_t(index)];
        // Copies sizeof(record) bytes whatever size was reported, so the caller's buffer must hold
        // a full VIDEO_STREAM_CONFIG_CAPS.
        std::memcpy(caps, &record, sizeof(record));
        *type = NewVideoType(MEDIASUBTYPE_RGB32, record.MaxOutputSize.cx, record.MaxOutputSize.cy,
                             record.MinFrameInterval);
        return S_OK;
    }

private:
    CaptureFilter* m_Filter;
};

// Lends the graph's frame buffer to a callback without copying it. The constant counts below mean
// that AddRef does not prolong its life, so a callback that needs the pixels later must copy them
// before returning.
class Sample final : public IMediaSample
{
public:
    Sample(BYTE* data, LONG length) : m_Data(data), m_Length(length) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMediaSample)
            return Hand(static_cast<IMediaSample*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the delivering thread's stack for one call.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetPointer(BYTE** buffer) override
    {
        if (buffer == nullptr)
            return E_POINTER;
        *buffer = m_Data;
        return S_OK;
    }
    LONG GetActualDataLength() override { return m_Length; }

private:
    BYTE* m_Data;
    LONG m_Length;
};

// Receives frames from the graph and passes them to the application's callback. It is both a
// filter and an ISampleGrabber, two bases that have to act as one COM object.
class SampleGrabber final : public Filter, public ISampleGrabber
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // A null output falls through to the base, which reports E_POINTER. IUnknown is also left
        // to the base, so it yields the same pointer whichever interface was asked.
        if (object != nullptr && iid == IID_ISampleGrabber)
            return Hand(static_cast<ISampleGrabber*>(this), object);
        return Filter::QueryInterface(iid, object);
    }
    // These two overrides send calls made through either base to the single counter in Filter.
    ULONG AddRef() override { return Filter::AddRef(); }
    ULONG Release() override { return Filter::Release(); }
    HRESULT SetOneShot(BOOL oneShot) override
    {
        m_OneShot = oneShot != 0;
        return S_OK;
    }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override
    {
        if (type == nullptr)
            return E_POINTER;
        // Only the subtype is kept. Deliver() passes frames on for RGB32 alone, so this must be
        // set before the first frame can arrive.
        m_Subtype = type->subtype;
        return S_OK;
    }
    HRESULT SetBufferSamples(BOOL buffer) override
    {
        m_BufferSamples = buffer != 0;
        return S_OK;
    }
    HRESULT SetCallback(ISampleGrabberCB* callback, LONG method) override
    {
        // Only method 0, the SampleCB style, is supported. A null callback is accepted with any
        // method number and removes the current one.
        if (callback != nullptr && method != 0)
            return E_NOTIMPL;
        // Deliver() holds the same lock during the callback, so once this returns the old callback
        // is no longer in use. For the same reason a callback must not call SetCallback on its own
        // grabber: the mutex is not recursive.
        std::lock_guard<std::mutex> hold(m_CallbackLock);
        // The new reference is taken before the old one is dropped. Setting the same callback
        // again could otherwise release its last reference and destroy it.
        if (callback != nullptr)
            callback->AddRef();
        if (m_Callback != nullptr)
            m_Callback->Release();
        m_Callback = callback;
        return S_OK;
    }
    ~SampleGrabber() override
    {
        if (m_Callback != nullptr)
            m_Callback->Release();
    }
    // Hands one sample to the callback; false without one.
    bool Deliver(double time, BYTE* data, LONG length)
    {
        std::lock_guard<std::mutex> hold(m_CallbackLock);
        // Returning false tells the graph that nobody took the frame, so it does not advance its
        // frame number.
        if (m_Callback == nullptr || m_Subtype != MEDIASUBTYPE_RGB32)
            return false;
        Sample sample(data, length);
        // The callback's result is ignored; being called is enough for the frame to count as
        // delivered.
        m_Callback->SampleCB(time, &sample);
        return true;
    }

private:
    std::mutex m_CallbackLock;
    ISampleGrabberCB* m_Callback = nullptr;
    GUID m_Subtype = GUID_NULL;
    bool m_OneShot = false;
    bool m_BufferSamples = true;
};

// Adds no behaviour. Its type is what counts: RenderStream accepts nothing else as the end of the
// chain.
class NullRenderer final : public Filter
{
};

// ---- the graph ---------------------------------------------------------------------------

class EnumFilters final : public Object<IEnumFilters>
{
public:
    // Takes a reference on each filter of the snapshot, so filters can be removed from the graph
    // while the walk goes on.
    explicit EnumFilters(std::vector<IBaseFilter*> filters) : m_Filters(std::move(filters))
    {
        for (IBaseFilter* filter : m_Filters)
            filter->AddRef();
    }
    ~EnumFilters() override
    {
        for (IBaseFilter* filter : m_Filters)
            filter->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumFilters)
            return Hand(static_cast<IEnumFilters*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override
    {
        if (filters == nullptr)
            return E_POINTER;
        ULONG given = 0;
        while (given < count && m_Next < m_Filters.size())
        {
            // The caller gets its own reference, separate from the one the enumerator holds, and
            // must release it.
            filters[given] = m_Filters[m_Next++];
            filters[given++]->AddRef();
        }
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_Next = 0;
        return S_OK;
    }

private:
    std::vector<IBaseFilter*> m_Filters;
    size_t m_Next = 0;
};

enum class GraphState
{
    kStopped,
    // Streaming has begun and the thread, if there is one, is alive, but no frames are delivered.
    kPaused,
    kRunning
};

// Owns the filters, the one connection between them and the streaming state. Control methods are
// meant for one thread; the optional streaming thread shares m_State and m_Quit with it under
// m_ThreadLock.
class Graph final : public Object<IGraphBuilder, IMediaControl, IMediaFilter>
{
public:
    ~Graph() override
    {
        // Streaming ends first, because it still needs the source's device and because destroying
        // a joinable std::thread would terminate the process.
        EndStreaming();
        for (IBaseFilter* filter : m_Filters)
            filter->Release();
        ReleaseConnection();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // The three interfaces each bring their own IUnknown. Answering from the same one keeps
        // the identity of the object stable.
        if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
            return Hand(static_cast<IGraphBuilder*>(this), object);
        if (iid == IID_IMediaControl)
            return Hand(static_cast<IMediaControl*>(this), object);
        if (iid == IID_IMediaFilter)
            return Hand(static_cast<IMediaFilter*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT AddFilter(IBaseFilter* filter, const WCHAR*) override
    {
        if (filter == nullptr)
            return E_POINTER;
        // Refusing duplicates lets RemoveFilter erase a single entry and release a single
        // reference.
        if (Contains(filter))
            return E_INVALIDARG;
        filter->AddRef();
        m_Filters.push_back(filter);
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter* filter) override
    {
        const auto found = std::find(m_Filters.begin(), m_Filters.end(), filter);
        if (found == m_Filters.end())
            return VFW_E_NOT_FOUND;
        // Losing one connected filter breaks the whole chain, so streaming stops and all three
        // ends are released, not just the one being removed.
        if (m_Source == filter || m_Grabber == filter || m_Sink == filter)
        {
            EndStreaming();
            ReleaseConnection();
        }
        // The entry goes before the reference, since the release may destroy the filter. The
        // iterator is still valid because the teardown above does not touch m_Filters.
        m_Filters.erase(found);
        filter->Release();
        return S_OK;
    }
    // Returns a snapshot with its own references. The class name is qualified because this method
    // hides it inside Graph.
    HRESULT EnumFilters(IEnumFilters** enumerator) override
    {
        if (enumerator == nullptr)
            return E_POINTER;
        *enumerator = new orvexds::EnumFilters(m_Filters);
        return S_OK;
    }
    HRESULT Run() override
    {
        if (m_Source != nullptr)
            ++m_Source->GetDevice()->runs;
        if (m_State == GraphState::kRunning)
            return S_OK;
        // After a pause this does nothing and frame numbers continue; after a stop it starts again
        // from frame 0. The thread may wake before the state is set below, in which case it skips
        // that turn.
        BeginStreaming();
        SetState(GraphState::kRunning);
        return S_OK;
    }
    // From the stopped state this starts streaming without delivering. From the running state it
    // halts delivery but keeps the frame number and the format copied at the start.
    HRESULT Pause() override
    {
        BeginStreaming();
        SetState(GraphState::kPaused);
        return S_OK;
    }
    HRESULT Stop() override
    {
        if (m_Source != nullptr)
            ++m_Source->GetDevice()->stops;
        // Joins the streaming thread, so that thread makes no callback after Stop() returns. A
        // callback on that thread must therefore not call it, since a thread cannot join itself.
        EndStreaming();
        SetState(GraphState::kStopped);
        return S_OK;
    }
    HRESULT SetSyncSource(IUnknown*) override { return S_OK; }

    bool Contains(IBaseFilter* filter) const
    {
        return std::find(m_Filters.begin(), m_Filters.end(), filter) != m_Filters.end();
    }
    HRESULT Connect(CaptureFilter* source, SampleGrabber* grabber, NullRenderer* sink)
    {
        // Filters must have been added to this graph first. Source, grabber and sink are already
        // known to be non-null, because RenderStream checks their types.
        if (!Contains(source) || !Contains(grabber) || !Contains(sink))
            return VFW_E_NOT_CONNECTED;
        if (m_Source != nullptr)
            return VFW_E_CANNOT_CONNECT;
        m_Source = source;
        m_Grabber = grabber;
        m_Sink = sink;
        // The connection holds references of its own besides those in m_Filters, and
        // ReleaseConnection gives them back.
        m_Source->AddRef();
        m_Grabber->AddRef();
        m_Sink->AddRef();
        return S_OK;
    }
    // One frame of the device to the grabber's callback (a running graph
    // with a connection only). The streaming thread checked the state under
    // its lock already.
    bool DeliverFrame(bool stateChecked = false)
    {
        if (m_Source == nullptr || (!stateChecked && m_State != GraphState::kRunning))
            return false;
        Device& device = *m_Source->GetDevice();
        // A paused or unplugged device leaves the frame number alone, so after a pause the
        // sequence goes on without a gap.
        if (device.unplugged.load() || device.paused.load())
            return false;
        const int32_t w = device.deliverWidth.load() > 0 ? device.deliverWidth.load() : m_Width;
        const int32_t h = device.deliverHeight.load() > 0 ? device.deliverHeight.load() : m_Height;
        // Computed in 64 bits, because the product of two large 32-bit sizes would overflow before
        // the limit below could reject it. The limit is 1 GiB.
        const int64_t bytes = int64_t(w) * int64_t(h) * 4;
        if (w <= 0 || h <= 0 || bytes > (int64_t(1) << 30))
            return false;
        // The mismatch changes the reported length, not the picture. With 160x120 and a mismatch
        // of -4, the callback is told 76796 bytes while 76800 are painted, so the buffer is sized
        // for the larger of the two.
        const int64_t length = bytes + device.desc.frameSizeMismatch;
        if (length < 0 || length > (int64_t(1) << 30))
            return false;
        m_Frame.resize(size_t(std::max(bytes, length)));
        const uint32_t seed = device.desc.patternSeed;
        for (int32_t y = 0; y < h; ++y)
        {
            BYTE* row = m_Frame.data() + size_t(y) * size_t(w) * 4u;
            for (int32_t x = 0; x < w; ++x)
            {
                // These formulas must stay in step with VirtualFramePixel, which predicts the same
                // values. Blue moves with the frame, green follows the row and the seed, red
                // follows the frame and the seed, and the fourth byte is constant.
                row[x * 4 + 0] = BYTE((x + m_FrameIndex) & 0xFF);
                row[x * 4 + 1] = BYTE((y + 16 * int64_t(seed)) & 0xFF);
                row[x * 4 + 2] = BYTE((m_FrameIndex + int64_t(seed)) & 0xFF);
                row[x * 4 + 3] = 0xFF;
            }
        }
        // Intervals are in units of 100 ns, so dividing by 1e7 gives seconds: frame 3 at 333333 is
        // stamped 0.0999999.
        const double time = double(m_FrameIndex) * double(m_FrameTime) / 1e7;
        if (!m_Grabber->Deliver(time, m_Frame.data(), LONG(length)))
            return false;
        // Advances only after a callback took the frame, so a callback that is set late still
        // begins with frame 0.
        ++m_FrameIndex;
        ++device.frames;
        return true;
    }
    CaptureFilter* GetSource() const { return m_Source; }
    bool IsRunning() const { return m_State == GraphState::kRunning; }

private:
    void SetState(GraphState state)
    {
        // The streaming thread reads the state under this lock. The control thread is the only
        // writer, so its own reads go without it.
        std::lock_guard<std::mutex> hold(m_ThreadLock);
        m_State = state;
    }
    // Copies the format and resets the frame number, then makes the graph visible to the pump and
    // starts the thread if the device wants one. Without a connection, or when already streaming,
    // it does nothing.
    void BeginStreaming()
    {
        if (m_Source == nullptr || m_Streaming)
            return;
        m_Streaming = true;
        m_Width = m_Source->width;
        m_Height = m_Source->height;
        // A missing interval falls back to 333333 units of 100 ns, about 30 frames per second.
        m_FrameTime = m_Source->frameTime > 0 ? m_Source->frameTime : 333333;
        m_FrameIndex = 0;
        Device& device = *m_Source->GetDevice();
        ++device.runningGraphs;
        RegisterRunning(this);
        if (device.desc.streamingThread)
        {
            // Cleared before the thread exists, so no lock is needed. A value left over from the
            // last stop would end the new thread at once.
            m_Quit = false;
            m_Thread = std::thread([this] { Stream(); });
        }
    }
    void EndStreaming()
    {
        if (!m_Streaming)
            return;
        {
            // Setting the flag under the lock closes the gap between the thread's test of m_Quit
            // and its going to sleep, in which the notification would be lost.
            std::lock_guard<std::mutex> hold(m_ThreadLock);
            m_Quit = true;
        }
        m_Wake.notify_all();
        // The lock is already released here, since the thread has to take it again to leave its
        // loop. Devices driven by the pump have no thread to join.
        if (m_Thread.joinable())
            m_Thread.join();
        UnregisterRunning(this);
        // Needs m_Source, which is why callers release the connection only after this method.
        --m_Source->GetDevice()->runningGraphs;
        m_Streaming = false;
    }
    // Delivers about one frame per interval until told to quit. The interval converts 100 ns units
    // to microseconds: 333333 becomes 33333. Each wait starts after the previous delivery, so a
    // slow callback lengthens the period and missed frames are not made up.
    void Stream()
    {
        // At the negotiated interval, kept between 1 ms and 100 ms.
        const auto interval = std::chrono::microseconds(std::clamp<int64_t>(m_FrameTime / 10, 1000, 100000));
        std::unique_lock<std::mutex> hold(m_ThreadLock);
        while (!m_Quit)
        {
            // Releases the lock while sleeping. The predicate ignores spurious wake-ups, and a
            // stop ends the wait early.
            m_Wake.wait_for(hold, interval, [this] { return m_Quit; });
            if (m_Quit)
                break;
            if (m_State != GraphState::kRunning)
                continue;
            // Unlocked during delivery so that a slow callback does not block a state change. One
            // frame that has passed the check can therefore still arrive after Pause() has
            // returned.
            hold.unlock();
            DeliverFrame(true);
            hold.lock();
        }
    }
    // Accepts an unconnected graph and clears the pointers, so a repeated call is harmless and
    // Connect can be used again.
    void ReleaseConnection()
    {
        if (m_Source != nullptr)
            m_Source->Release();
        if (m_Grabber != nullptr)
            m_Grabber->Release();
        if (m_Sink != nullptr)
            m_Sink->Release();
        m_Source = nullptr;
        m_Grabber = nullptr;
        m_Sink = nullptr;
    }
    static void RegisterRunning(Graph* graph);
    static void UnregisterRunning(Graph* graph);

    std::vector<IBaseFilter*> m_Filters;
    // These three are set together and cleared together, so testing m_Source is enough to know
    // whether the graph is connected.
    CaptureFilter* m_Source = nullptr;
    SampleGrabber* m_Grabber = nullptr;
    NullRenderer* m_Sink = nullptr;
    GraphState m_State = GraphState::kStopped;
    bool m_Streaming = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    REFERENCE_TIME m_FrameTime = 333333;
    int64_t m_FrameIndex = 0;
    // Reused from frame to frame to avoid an allocation each time; a callback's view of it is
    // valid only during the call.
    std::vector<BYTE> m_Frame;
    std::mutex m_ThreadLock;
    std::condition_variable m_Wake;
    bool m_Quit = false;
    std::thread m_Thread;
};

// The streaming graphs, for the hook's pump (main thread only).
std::vector<Graph*>& RunningGraphs()
{
    // Holds plain pointers without references. A graph takes itself off in EndStreaming, which its
    // destructor also calls, so no destroyed graph stays listed.
    static std::vector<Graph*> s_Graphs;
    return s_Graphs;
}

void Graph::RegisterRunning(Graph* graph)
{
    RunningGraphs().push_back(graph);
}

void Graph::UnregisterRunning(Graph* graph)
{
    std::vector<Graph*>& graphs = RunningGraphs();
    graphs.erase(std::remove(graphs.begin(), graphs.end(), graph), graphs.end());
}

// Joins filters inside a graph and finds the format interface of a capture filter. FindInterface
// works without a graph; RenderStream does not.
class Builder final : public Object<ICaptureGraphBuilder2>
{
public:
    ~Builder() override
    {
        if (m_Graph != nullptr)
            m_Graph->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ICaptureGraphBuilder2)
            return Hand(static_cast<ICaptureGraphBuilder2*>(this), object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT SetFiltergraph(IGraphBuilder* graph) override
    {
        // The builder calls Connect, which is not part of IGraphBuilder, so it takes only this
        // kit's own graph. A null pointer fails the cast as well.
        auto* ours = dynamic_cast<Graph*>(graph);
        if (ours == nullptr)
            return E_INVALIDARG;
        // The graph can be set once; a second call fails and keeps the first.
        if (m_Graph != nullptr)
            return E_UNEXPECTED;
        ours->AddRef();
        m_Graph = ours;
        return S_OK;
    }
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                          void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        auto* capture = dynamic_cast<CaptureFilter*>(filter);
        // Tells a null filter from one of the wrong kind; the first is a caller's error, the
        // second just has no such interface.
        if (capture == nullptr)
            return filter == nullptr ? E_POINTER : E_NOINTERFACE;
        if (iid != IID_IAMStreamConfig)
            return E_NOINTERFACE; // no crossbar, nothing else
        // Capture and preview lead to the same format, because a filter has only one. The category
        // is required, while a null media type is taken as video.
        const bool pin = category != nullptr &&
                         (*category == PIN_CATEGORY_CAPTURE || *category == PIN_CATEGORY_PREVIEW);
        if (!pin || (type != nullptr && *type != MEDIATYPE_Video))
            return E_NOINTERFACE;
        *object = static_cast<IAMStreamConfig*>(new StreamConfig(capture));
        return S_OK;
    }
    HRESULT RenderStream(const GUID*, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) override
    {
        if (m_Graph == nullptr)
            return E_UNEXPECTED;
        // The concrete types decide whether the chain is possible, so filters from elsewhere are
        // refused with E_INVALIDARG. Whether they belong to the graph is checked later, in
        // Connect.
        auto* capture = dynamic_cast<CaptureFilter*>(source);
        auto* grabber = dynamic_cast<SampleGrabber*>(intermediate);
        auto* renderer = dynamic_cast<NullRenderer*>(sink);
        if (capture == nullptr || grabber == nullptr || renderer == nullptr ||
            (type != nullptr && *type != MEDIATYPE_Video))
            return E_INVALIDARG;
        return m_Graph->Connect(capture, grabber, renderer);
    }

private:
    Graph* m_Graph = nullptr;
};

HRESULT Moniker::BindToStorage(IUnknown*, IMoniker*, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // Does not look at the unplugged flag: the names of a device that has gone can still be read,
    // unlike in BindToObject.
    if (iid != IID_IPropertyBag)
        return E_NOINTERFACE;
    *object = static_cast<IPropertyBag*>(new PropertyBag(m_Device));
    return S_OK;
}

HRESULT Moniker::BindToObject(IUnknown*, IMoniker*, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IBaseFilter)
        return E_NOINTERFACE;
    // Checked at binding time only. A filter that already exists survives a later unplug and
    // simply stops producing frames.
    if (m_Device->unplugged.load())
        return VFW_E_DEVICE_GONE;
    *object = static_cast<IBaseFilter*>(new CaptureFilter(m_Device));
    return S_OK;
}
} // namespace

// ---- COM ---------------------------------------------------------------------------------

HRESULT CoInitializeEx(void*, DWORD mode)
{
    std::lock_guard<std::mutex> hold(s_ComLock);
    // The first caller sets the mode for everyone until the count is back at zero.
    if (s_ComCount == 0)
    {
        s_ComMode = mode;
        ++s_ComCount;
        return S_OK;
    }
    // A refused call does not raise the count, so it must not be matched with CoUninitialize.
    if (mode != s_ComMode)
        return RPC_E_CHANGED_MODE;
    // S_FALSE still counts. Two calls with the same mode return S_OK and S_FALSE, and both need
    // their CoUninitialize.
    ++s_ComCount;
    return S_FALSE;
}

void CoUninitialize()
{
    std::lock_guard<std::mutex> hold(s_ComLock);
    // Surplus calls stop at zero and cannot push the count negative, which would spoil the next
    // initialisation.
    if (s_ComCount > 0)
        --s_ComCount;
}

int CoInitializeCount()
{
    std::lock_guard<std::mutex> hold(s_ComLock);
    return s_ComCount;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (CoInitializeCount() == 0)
        return CO_E_NOTINITIALIZED;
    // Aggregation into an outer object is not supported.
    if (outer != nullptr)
        return E_INVALIDARG;
    // Each cast picks one particular base, because a graph or a grabber contains more than one
    // IUnknown and a direct conversion would be ambiguous.
    IUnknown* made = nullptr;
    if (clsid == CLSID_SystemDeviceEnum)
        made = static_cast<ICreateDevEnum*>(new DevEnum());
    else if (clsid == CLSID_CaptureGraphBuilder2)
        made = static_cast<ICaptureGraphBuilder2*>(new Builder());
    else if (clsid == CLSID_FilterGraph)
        made = static_cast<IGraphBuilder*>(new Graph());
    else if (clsid == CLSID_SampleGrabber)
        made = static_cast<Filter*>(new SampleGrabber());
    else if (clsid == CLSID_NullRenderer)
        made = static_cast<Filter*>(new NullRenderer());
    else
        return REGDB_E_CLASSNOTREG;
    // The object starts with one reference and a successful query adds another. Releasing the
    // first leaves the caller with exactly one, or destroys the object if the interface was
    // refused.
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

// ---- the test hook -------------------------------------------------------------------------

int RegisterVirtualDevice(const VirtualDeviceDesc& desc)
{
    auto device = std::make_shared<Device>();
    device->desc = desc;
    // Raw bytes take precedence over the capability list and are copied unchecked, so a test can
    // present odd records. The division drops an incomplete record at the end.
    if (!desc.rawCapabilities.empty())
    {
        const size_t count = desc.rawCapabilities.size() / sizeof(VIDEO_STREAM_CONFIG_CAPS);
        device->caps.resize(count);
        if (count != 0)
            std::memcpy(device->caps.data(), desc.rawCapabilities.data(), count * sizeof(VIDEO_STREAM_CONFIG_CAPS));
    }
    else
    {
        for (const VirtualCapability& capability : desc.capabilities)
            device->caps.push_back(CapsFor(capability));
    }
    Registry& registry = Devices();
    std::lock_guard<std::mutex> hold(registry.lock);
    device->id = registry.nextId++;
    // A device with a known path replaces the old one in the same place, keeping the enumeration
    // order but getting a new id. The old record is marked unplugged first, so filters still
    // holding it fall silent.
    for (std::shared_ptr<Device>& known : registry.devices)
        if (known->desc.devicePath == desc.devicePath)
        {
            known->unplugged = true;
            known = device;
            return device->id;
        }
    registry.devices.push_back(device);
    return device->id;
}

void ClearVirtualDevices()
{
    Registry& registry = Devices();
    std::lock_guard<std::mutex> hold(registry.lock);
    // Open filters own their device and would keep delivering after the list is emptied, so each
    // device is flagged first. The id counter is not reset, so old ids are not given out again.
    for (const std::shared_ptr<Device>& device : registry.devices)
        device->unplugged = true;
    registry.devices.clear();
}

void PauseVirtualDevice(int id, bool paused)
{
    // An unknown id is ignored. The flag is read at the start of each frame, so a graph needs no
    // restart.
    if (std::shared_ptr<Device> device = FindDevice(id))
        device->paused = paused;
}

void ResizeVirtualDevice(int id, int32_t width, int32_t height)
{
    if (std::shared_ptr<Device> device = FindDevice(id))
    {
        // Changes the delivered frames alone; GetFormat goes on reporting the negotiated size.
        // Passing 0 for both returns to it.
        device->deliverWidth = width;
        device->deliverHeight = height;
    }
}

void UnplugVirtualDevice(int id)
{
    Registry& registry = Devices();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (auto it = registry.devices.begin(); it != registry.devices.end(); ++it)
        if ((*it)->id == id)
        {
            (*it)->unplugged = true;
            // Erasing invalidates the iterator, so the function returns at once. From then on this
            // id is unknown to the other hook calls.
            registry.devices.erase(it);
            return;
        }
}

// Tries one frame per round on each streaming graph of the device and returns the frames taken:
// two running graphs and a count of 3 give 6. Paused graphs or devices add nothing.
int PumpVirtualDevice(int id, int count)
{
    int delivered = 0;
    for (int i = 0; i < count; ++i)
    {
        // Copied for each round, because a callback may start or stop a graph and so change the
        // list during the walk.
        const std::vector<Graph*> graphs = RunningGraphs();
        for (Graph* graph : graphs)
            if (graph->GetSource() != nullptr && graph->GetSource()->GetDevice()->id == id && graph->DeliverFrame())
                ++delivered;
    }
    return delivered;
}

VirtualDeviceCounts GetVirtualDeviceCounts(int id)
{
    VirtualDeviceCounts counts;
    Registry& registry = Devices();
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const std::shared_ptr<Device>& device : registry.devices)
        if (device->id == id)
        {
            // The counters are read one after another, so with a streaming thread they need not
            // belong to the same instant. An unknown id leaves the structure at its defaults.
            counts.runs = device->runs;
            counts.stops = device->stops;
            counts.frames = device->frames;
            counts.runningGraphs = device->runningGraphs;
        }
    return counts;
}

// Predicts a byte of a delivered frame. With seed 7, frame 3, x 10 and y 5, channels 0 to 3 give
// 13, 117, 10 and 255. The seed is multiplied in 64 bits and cut to a byte by the mask.
uint8_t VirtualFramePixel(uint32_t seed, int32_t frame, int32_t x, int32_t y, int channel)
{
    switch (channel)
    {
    case 0: return uint8_t((int64_t(x) + frame) & 0xFF);
    case 1: return uint8_t((int64_t(y) + 16 * int64_t(seed)) & 0xFF);
    case 2: return uint8_t((int64_t(frame) + seed) & 0xFF);
    default: return 0xFF;
    }
}

bool RegisterVirtualDevicesFromEnvironment()
{
    const char* value = std::getenv("ORVEX_DIRECTSHOW_TEST_CAMERA");
    // Only the exact text "1" turns the camera on; an unset variable or another value returns
    // false and registers nothing.
    if (value == nullptr || std::strcmp(value, "1") != 0)
        return false;
    VirtualDeviceDesc desc;
    desc.friendlyName = "Check Cam";
    // The fixed path means that a second call replaces this camera and does not add another.
    desc.devicePath = "virtual:check-cam";
    // Both intervals are equal, so whatever rate is requested, the camera stays at 333333, about
    // 30 frames per second.
    desc.capabilities.push_back({160, 120, 333333, 333333});
    desc.patternSeed = 7;
    RegisterVirtualDevice(desc);
    return true;
}
} // namespace orvexds
