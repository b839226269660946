/*
 * Captures camera frames through a DirectShow graph: camera filter, sample grabber, null renderer.
 * The manager holds one record per device slot; starting a slot counts the devices, picks a
 * format, builds the graph and runs it. The grabber then calls SampleCB on a streaming thread,
 * which copies a frame into the record's buffer under a lock and raises an event; GetPixels waits
 * for that event, copies the frame out and clears the event so that the next frame can be stored.
 * Stopping a slot deletes its record and puts a fresh one in place.
 */
#include "Runtime/Video/Platform/WebcamCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Utf8.h"

using namespace orvexds;

namespace
{
// The process-wide COM counter and device name table.
int s_ComUsers = 0;
char s_DeviceNames[kMaxWebcamDevices][kWebcamNameLength];
WebcamCapture* s_Capture = nullptr;

void ErrorText(const char* text)
{
    ORVEX_REPORT_TEXT(kLogModeError, 0, text);
}

// Counts the users of COM and initialises it for the first one only. A thread already set up in
// another apartment mode is reported and still counted as a user; any other failure counts nobody
// and answers false.
bool ComInit()
{
    if (s_ComUsers == 0)
    {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (hr == RPC_E_CHANGED_MODE)
            ErrorText("SETUP - COM already setup - threaded VI might not be possible");
        else if (FAILED(hr))
            return false;
    }
    ++s_ComUsers;
    return true;
}

void ComUninit()
{
    // The manager's destructor calls this even when its ComInit failed, so the count must not go
    // below zero.
    if (s_ComUsers <= 0)
        return;
    if (--s_ComUsers == 0)
        CoUninitialize();
}

// Clears the caller's pointer too, which makes a second release of the same member do nothing; the
// setup and the device destructor both rely on this.
template<class T>
void SafeRelease(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// The video input category's enumerator; null when it has no device.
IEnumMoniker* VideoInputEnumerator()
{
    ICreateDevEnum* devices = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices))))
        return nullptr;
    IEnumMoniker* monikers = nullptr;
    const HRESULT hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
    devices->Release();
    // An empty category answers S_FALSE, a success code, so the test is against S_OK and not with
    // FAILED.
    if (hr != S_OK)
        SafeRelease(monikers);
    return monikers;
}

bool ReadProperty(IPropertyBag* bag, const char16_t* name, VARIANT& value)
{
    // VariantInit overwrites the value without freeing it: callers clear a VARIANT before they
    // pass it in again, and clear it after a false answer too, since it may hold a value of
    // another type.
    VariantInit(&value);
    return SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal != nullptr;
}

uint32_t WideLength(const WCHAR* text)
{
    uint32_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// UTF-16 text into `destination` as UTF-8, cut to `capacity` - 2 bytes at a
// character boundary (so at most 253 of the 255).
void CopyNarrow(const WCHAR* text, char* destination, size_t capacity)
{
    CoreString narrow;
    UTF16ToCoreString(reinterpret_cast<const UTF16*>(text), WideLength(text), narrow);
    // When the cut falls inside a character it moves back to the character's first byte: with
    // capacity 255, a three-byte character starting at byte 252 makes 253 a continuation byte, so
    // the length becomes 252.
    size_t length = std::min<size_t>(narrow.size(), capacity - 2);
    while (length > 0 && length < narrow.size() && (static_cast<unsigned char>(narrow[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(destination, narrow.c_str(), length);
    destination[length] = 0;
}

// Counts the devices; with `names`, fills the name table.
int EnumerateDevices(bool names)
{
    if (!ComInit())
        return 0;
    int count = 0;
    if (IEnumMoniker* monikers = VideoInputEnumerator())
    {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK)
        {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
            {
                if (names)
                {
                    VARIANT value;
                    bool readable = ReadProperty(bag, u"Description", value);
                    if (!readable)
                    {
                        VariantClear(&value);
                        readable = ReadProperty(bag, u"FriendlyName", value);
                    }
                    VariantClear(&value);
                    if (readable && count < kMaxWebcamDevices && ReadProperty(bag, u"FriendlyName", value))
                        CopyNarrow(value.bstrVal, s_DeviceNames[count], kWebcamNameLength);
                    VariantClear(&value);
                }
                bag->Release();
                // Counting goes on past kMaxWebcamDevices, although names are stored only below
                // it, so a count is no proof that an index is in the table.
                ++count;
            }
            moniker->Release();
        }
        monikers->Release();
    }
    ComUninit();
    return count;
}

// Bounds are tested in 64 bits. A frame time of -1, which stands for no request, comes back as the
// minimum when that is zero or more; SetupDevice therefore ignores the outcome in that case.
LONGLONG ClampFrameTime(int32_t frameTime, LONGLONG minimum, LONGLONG maximum)
{
    if (frameTime < minimum)
        return minimum;
    if (frameTime > maximum)
        return maximum;
    return frameTime;
}

// A range of output sizes a camera can have: 0..65535, minimum first.
bool WalkableRange(int32_t minimum, int32_t maximum)
{
    // Together with a positive step these bounds keep ClosestInRange to at most 65536 rounds.
    return minimum >= 0 && minimum <= maximum && maximum <= 65535;
}

// Walks min..max in `step`s: an exact match, or the first closest value.
bool ClosestInRange(int32_t wanted, int32_t minimum, int32_t maximum, int32_t step, int32_t& closest)
{
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    closest = minimum;
    // The 64-bit counter cannot overflow when the last step passes the maximum; a step of zero
    // would never end, so the caller checks it first.
    for (int64_t value = minimum; value <= maximum; value += step)
    {
        if (value == wanted)
        {
            closest = wanted;
            return true;
        }
        const int64_t distance = std::llabs(int64_t(wanted) - value);
        // The strict comparison keeps the lower of two equally near sizes: from 160 in steps of
        // 160, a wanted 700 gives 640 (60 away, against 100 for 800), and 720, which is 80 from
        // both, gives 640 as well.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            closest = int32_t(value);
        }
    }
    return false;
}
} // namespace

// ---- the manual-reset event ----------------------------------------------------------------

void ManualResetEvent::Set()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Set = true;
    }
    // The state is stored before the wake-up and stays set until Reset, so a thread that starts
    // waiting later gets through at once.
    m_Changed.notify_all();
}

void ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Set = false;
}

bool ManualResetEvent::IsSet()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Set;
}

bool ManualResetEvent::WaitFor(int milliseconds)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    return m_Changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_Set; });
}

// ---- the callback ---------------------------------------------------------------------------

SampleGrabberCallback::~SampleGrabberCallback()
{
    if (bufferSetup)
        ORVEX_FREE(kMemWebCam, buffer);
}

HRESULT SampleGrabberCallback::QueryInterface(REFIID, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
}

bool SampleGrabberCallback::SetupBuffer(int32_t size)
{
    // The buffer is made once and not resized: SampleCB compares each frame with bufferSize, and
    // the destructor frees on bufferSetup.
    if (bufferSetup || size <= 0)
        return false;
    buffer = static_cast<uint8_t*>(ORVEX_MALLOC(kMemWebCam, size_t(size)));
    bufferSize = size;
    bufferSetup = true;
    newFrame = false;
    return true;
}

HRESULT SampleGrabberCallback::SampleCB(double, IMediaSample* sample)
{
    // While the event is set the stored frame has not been collected, so newer ones are dropped
    // and the buffer stays as it is. S_OK is answered in every case so that streaming goes on.
    if (newFrameEvent.IsSet() || sample == nullptr)
        return S_OK;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return S_OK;
    const LONG length = sample->GetActualDataLength();
    // Only a frame of exactly the agreed size is copied, which keeps the memcpy inside the buffer:
    // 640 x 480 needs 1228800 bytes.
    if (length == bufferSize && bufferSetup)
    {
        {
            Mutex::AutoLock hold(critSection);
            pixels = data;
            latestBufferLength = length;
            std::memcpy(buffer, data, size_t(length));
            newFrame = true;
            freezeCheck = 1;
            pixels = nullptr;
        }
        // Raised only after the copy is complete, so a waiter in GetPixels finds a whole frame.
        newFrameEvent.Set();
    }
    else
    {
        ErrorText("SampleCB() - buffer sizes do not match");
    }
    return S_OK;
}

// ---- a device record ------------------------------------------------------------------------

WebcamDevice::WebcamDevice()
{
    callback = ORVEX_NEW(SampleGrabberCallback, kMemWebCam);
}

bool WebcamDevice::SetSize(int32_t w, int32_t h)
{
    if (sizeSet)
    {
        ErrorText("Error camera size should not be set more than once");
        return true;
    }
    // Negative sizes count as zero, and the product is formed in 64 bits: even 2147483647 x
    // 2147483647 x 4 fits, so no wrapped value can slip under the limit.
    const uint64_t bytes = uint64_t(uint32_t(std::max(w, 0))) * uint64_t(uint32_t(std::max(h, 0))) * 4u;
    if (w <= 0 || h <= 0 || bytes > kMaxWebcamFrameBytes)
    {
        ORVEX_REPORT(kLogModeError, 0, "Cannot capture frames of %d x %d pixels: the frame size is not supported", w,
                     h);
        return false;
    }
    width = w;
    height = h;
    bufferSize = int32_t(bytes);
    sizeSet = true;
    if (!callback->bufferSetup)
        callback->SetupBuffer(bufferSize);
    return true;
}

namespace
{
// Removes every filter of the graph.
void DestroyGraph(IGraphBuilder* graph)
{
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters)))
    {
        ErrorText("pGraph->EnumFilters() failed.");
        return;
    }
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK)
    {
        if (FAILED(graph->RemoveFilter(filter)))
            ErrorText("pGraph->RemoveFilter() failed.");
        filter->Release();
    }
    filters->Release();
}
} // namespace

WebcamDevice::~WebcamDevice()
{
    // Takes down a graph in whatever state setup left it: members not yet created are null and are
    // skipped. The callback is detached first and the graph stopped before the filters go; the
    // callback object is deleted last, because the grabber calls into it.
    if (setupStarted)
    {
        if (grabber != nullptr)
            grabber->SetCallback(nullptr, 1);
        if (control != nullptr)
        {
            if (FAILED(control->Pause()))
                ErrorText("Could not pause pControl");
            if (FAILED(control->Stop()))
                ErrorText("Could not stop pControl");
        }
        SafeRelease(destFilter);
        SafeRelease(videoInputFilter);
        SafeRelease(grabberFilter);
        SafeRelease(grabber);
        SafeRelease(control);
        SafeRelease(streamConf);
        if (mediaType != nullptr)
            DeleteMediaType(mediaType);
        mediaType = nullptr;
        if (graph != nullptr)
            DestroyGraph(graph);
        SafeRelease(captureGraph);
        SafeRelease(graph);
    }
    ORVEX_DELETE(callback, kMemWebCam);
}

// ---- the manager ------------------------------------------------------------------------------

WebcamCapture::WebcamCapture() : m_PinCategory(&PIN_CATEGORY_CAPTURE)
{
    ComInit();
    // Every slot has a record from here on, and StopDevice refills the one it empties, so other
    // methods need only an index check before they use a slot.
    for (WebcamDevice*& device : m_Devices)
        device = ORVEX_NEW(WebcamDevice, kMemWebCam);
}

WebcamCapture::~WebcamCapture()
{
    for (WebcamDevice*& device : m_Devices)
    {
        ORVEX_DELETE(device, kMemWebCam);
        device = nullptr;
    }
    ComUninit();
}

int WebcamCapture::ListDevices()
{
    return EnumerateDevices(true);
}

const char* WebcamCapture::GetDeviceName(int index)
{
    if (index < 0 || index >= kMaxWebcamDevices)
        return nullptr;
    return s_DeviceNames[index];
}

int WebcamCapture::GetDeviceCount()
{
    return EnumerateDevices(false);
}

WebcamDevice* WebcamCapture::GetDevice(int index) const
{
    return index >= 0 && index < kMaxWebcamDevices ? m_Devices[index] : nullptr;
}

bool WebcamCapture::StartDeviceWithSize(int index, int width, int height)
{
    if (index < 0 || index >= kMaxWebcamDevices || m_Devices[index]->isSetUp)
        return false;
    // The request must be on the record before StartDevice, which reads it during setup. A size of
    // 0 x 0 takes the largest size of the first capability that can be read.
    m_Devices[index]->requestedWidth = width;
    m_Devices[index]->requestedHeight = height;
    m_Devices[index]->tryRequestedSize = true;
    return StartDevice(index);
}

bool WebcamCapture::StartDeviceWithConnection(int index, int width, int height, int selection)
{
    if (index < 0 || index >= kMaxWebcamDevices || m_Devices[index]->isSetUp)
        return false;
    SetDeviceConnection(index, selection);
    return StartDeviceWithSize(index, width, height);
}

bool WebcamCapture::StartDevice(int index)
{
    m_DeviceCount = GetDeviceCount();
    if (index < 0 || index >= m_DeviceCount || index >= kMaxWebcamDevices)
    {
        ORVEX_REPORT(kLogModeError, 0, "Device %d not found - you have %d devices available", index, m_DeviceCount);
        return false;
    }
    WebcamDevice& device = *m_Devices[index];
    if (device.isSetUp)
    {
        ORVEX_REPORT(kLogModeError, 0, "Can't setup, device %d is currently being used", device.deviceIndex);
        return false;
    }
    return SetupDevice(index, device);
}

void WebcamCapture::StopDevice(int index)
{
    if (index < 0 || index >= kMaxWebcamDevices)
        return;
    // Deleting the record stops and releases its graph; the fresh one starts from defaults, so a
    // requested frame rate or connection has to be set again. References to the old record are
    // dead after this.
    ORVEX_DELETE(m_Devices[index], kMemWebCam);
    m_Devices[index] = ORVEX_NEW(WebcamDevice, kMemWebCam);
}

bool WebcamCapture::IsDeviceSetup(int index) const
{
    return index >= 0 && index < kMaxWebcamDevices && m_Devices[index]->isSetUp;
}

int WebcamCapture::GetWidth(int index) const
{
    return IsDeviceSetup(index) ? m_Devices[index]->width : 0;
}

int WebcamCapture::GetHeight(int index) const
{
    return IsDeviceSetup(index) ? m_Devices[index]->height : 0;
}

void WebcamCapture::SetIdealFramerate(int index, int framesPerSecond)
{
    if (index < 0 || index >= kMaxWebcamDevices || m_Devices[index]->isSetUp || framesPerSecond <= 0)
        return;
    // Frame times are in units of 100 nanoseconds: 30 frames per second gives 333333. SetupDevice
    // reads the value, which is why a running device is refused.
    m_Devices[index]->requestedFrameTime = 10000000 / framesPerSecond;
}

void WebcamCapture::SetDeviceConnection(int index, int selection)
{
    static const int32_t kTypes[] = {2, 3, 1, 11, 10};
    if (index < 0 || index >= kMaxWebcamDevices || selection < 0 || selection > 4)
        return;
    WebcamDevice& device = *m_Devices[index];
    device.connectionType = kTypes[selection];
    device.connectionSelection = selection;
    device.useCrossbar = true;
}

// Walks to the device at the given position and binds its filter; the caller owns the reference.
// The device path is copied on the way as the name the filter gets in the graph, and a missing
// path does not stop the binding.
HRESULT WebcamCapture::GetDeviceFilter(int index, WebcamDevice& device, IBaseFilter** filter)
{
    *filter = nullptr;
    IEnumMoniker* monikers = VideoInputEnumerator();
    if (monikers == nullptr)
        return VFW_E_NOT_FOUND;
    HRESULT result = VFW_E_NOT_FOUND;
    IMoniker* moniker = nullptr;
    for (int position = 0; monikers->Next(1, &moniker, nullptr) == S_OK; ++position)
    {
        if (position == index)
        {
            IPropertyBag* bag = nullptr;
            result = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
            if (SUCCEEDED(result))
            {
                VARIANT value;
                if (ReadProperty(bag, u"DevicePath", value))
                {
                    const uint32_t length = std::min<uint32_t>(WideLength(value.bstrVal), kWebcamNameLength - 1);
                    std::copy_n(value.bstrVal, length, device.wideName);
                    device.wideName[length] = 0;
                    // The narrow copy keeps just the low byte of each unit (0x20AC becomes 0xAC),
                    // and the loop includes index length to carry the terminator over.
                    for (uint32_t i = 0; i <= length; ++i)
                        device.name[i] = char(device.wideName[i] & 0xFF);
                }
                VariantClear(&value);
                bag->Release();
                result = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
            }
        }
        moniker->Release();
        if (position == index)
            break;
    }
    monikers->Release();
    return result;
}

HRESULT WebcamCapture::RouteCrossbar(ICaptureGraphBuilder2* builder, IBaseFilter* filter)
{
    // The kit has no crossbar: the first look-up answers the failure.
    IUnknown* crossbar = nullptr;
    const HRESULT hr = builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter, IID_IAMCrossbar,
                                              reinterpret_cast<void**>(&crossbar));
    if (FAILED(hr))
        return hr;
    SafeRelease(crossbar);
    ErrorText("Didn't find specified Physical Connection type. Using Default.");
    return S_OK;
}

// Goes through the capabilities in order and answers at the first one holding the exact size,
// otherwise with the nearest by summed width and height difference. For 700 x 500, a fixed 640 x
// 480 scores 60 + 20 = 80 and beats 800 x 600 at 100 + 100 = 200. False means that no usable
// capability was found.
bool WebcamCapture::FindClosestSizeAndSubtype(WebcamDevice& device, int wantedWidth, int wantedHeight, int& width,
                                              int& height, GUID& subtype, int32_t& frameTime)
{
    int count = 0, size = 0;
    if (FAILED(device.streamConf->GetNumberOfCapabilities(&count, &size)) ||
        size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS)) || count < 1)
        return false;
    bool found = false;
    int64_t bestWidth = 9999999, bestHeight = 9999999;
    for (int i = 0; i < count; ++i)
    {
        VIDEO_STREAM_CONFIG_CAPS caps;
        AM_MEDIA_TYPE* type = nullptr;
        if (device.streamConf->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)) != S_OK || type == nullptr)
        {
            DeleteMediaType(type);
            continue;
        }
        // Copied because the type is deleted before the subtype is used.
        const GUID typeSubtype = type->subtype;
        DeleteMediaType(type);
        const LONGLONG clamped = ClampFrameTime(frameTime, caps.MinFrameInterval, caps.MaxFrameInterval);
        if (wantedWidth == 0 && wantedHeight == 0)
        {
            width = caps.MaxOutputSize.cx;
            height = caps.MaxOutputSize.cy;
            subtype = typeSubtype;
            frameTime = int32_t(std::clamp<LONGLONG>(clamped, INT32_MIN, INT32_MAX));
            return true;
        }
        if (caps.OutputGranularityX <= 0 || caps.OutputGranularityY <= 0 || !WalkableRange(caps.MinOutputSize.cx, caps.MaxOutputSize.cx) ||
            !WalkableRange(caps.MinOutputSize.cy, caps.MaxOutputSize.cy))
            continue;
        int32_t closestWidth = 0, closestHeight = 0;
        const bool exactWidth = ClosestInRange(wantedWidth, caps.MinOutputSize.cx, caps.MaxOutputSize.cx,
                                               caps.OutputGranularityX, closestWidth);
        const bool exactHeight = ClosestInRange(wantedHeight, caps.MinOutputSize.cy, caps.MaxOutputSize.cy,
                                                caps.OutputGranularityY, closestHeight);
        if (exactWidth && exactHeight)
        {
            width = wantedWidth;
            height = wantedHeight;
            subtype = typeSubtype;
            frameTime = int32_t(std::clamp<LONGLONG>(clamped, INT32_MIN, INT32_MAX));
            return true;
        }
        const int64_t distance = std::llabs(int64_t(wantedHeight) - closestHeight) +
                                 std::llabs(int64_t(wantedWidth) - closestWidth);
        if (distance < std::llabs(wantedHeight - bestHeight) + std::llabs(wantedWidth - bestWidth))
        {
            bestWidth = closestWidth;
            bestHeight = closestHeight;
            width = closestWidth;
            height = closestHeight;
            subtype = typeSubtype;
            frameTime = int32_t(std::clamp<LONGLONG>(clamped, INT32_MIN, INT32_MAX));
            found = true;
        }
    }
    return found;
}

// Writes size, subtype and frame time into the record's media type and offers it to the device. If
// that is refused, the format read at the start is set again and the caller gets false.
bool WebcamCapture::SetSizeAndSubtype(WebcamDevice& device, int width, int height, const GUID& subtype)
{
    AM_MEDIA_TYPE* kept = nullptr;
    if (FAILED(device.streamConf->GetFormat(&kept)) || kept == nullptr || device.mediaType == nullptr ||
        device.mediaType->pbFormat == nullptr || device.mediaType->cbFormat < sizeof(VIDEOINFOHEADER))
    {
        DeleteMediaType(kept);
        return false;
    }
    AM_MEDIA_TYPE& type = *device.mediaType;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.lSampleSize = ULONG(uint32_t(width) * uint32_t(height) * 4u);
    type.formattype = FORMAT_VideoInfo;
    if (device.requestedFrameTime != -1)
        info->AvgTimePerFrame = device.requestedFrameTime;
    if (SUCCEEDED(device.streamConf->SetFormat(&type)))
    {
        DeleteMediaType(kept);
        return true;
    }
    device.streamConf->SetFormat(kept);
    DeleteMediaType(kept);
    return false;
}

// Builds and starts the graph in a fixed order: create the graph objects, find the camera filter,
// settle the format and size, add grabber and renderer, connect them, run. A failure at a checked
// step ends through the lambda below, which resets the slot.
bool WebcamCapture::SetupDevice(int index, WebcamDevice& device)
{
    auto fail = [&](const char* text)
    {
        ErrorText(text);
        // StopDevice deletes the record that `device` refers to, so the code must return at once
        // without touching it.
        StopDevice(index);
        return false;
    };
    device.deviceIndex = index;
    // Set before the first COM object is made, because the record's destructor releases them only
    // when it is set.
    device.setupStarted = true;
    // The category belongs to the manager, not the record, so the previous device's choice is
    // undone first.
    m_PinCategory = &PIN_CATEGORY_CAPTURE;

    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&device.captureGraph))))
        return fail("Could not create the Filter Graph Manager");
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&device.graph))))
        return fail("Could not add the graph builder!");
    if (FAILED(device.captureGraph->SetFiltergraph(device.graph)))
        return fail("Could not set filtergraph");
    if (FAILED(device.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&device.control))))
        return fail("Could not create the Media Control object");
    if (FAILED(GetDeviceFilter(index, device, &device.videoInputFilter)))
        return fail("ERROR - Could not find specified video device");
    device.graph->AddFilter(device.videoInputFilter, device.wideName);

    // Only the existence of a preview pin matters here, so the interface is released at once; the
    // stream configuration is then looked up under the chosen category.
    IAMStreamConfig* preview = nullptr;
    if (SUCCEEDED(device.captureGraph->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, device.videoInputFilter,
                                                     IID_IAMStreamConfig, reinterpret_cast<void**>(&preview))))
    {
        m_PinCategory = &PIN_CATEGORY_PREVIEW;
        SafeRelease(preview);
    }
    if (device.useCrossbar)
        RouteCrossbar(device.captureGraph, device.videoInputFilter);

    if (FAILED(device.captureGraph->FindInterface(m_PinCategory, &MEDIATYPE_Video, device.videoInputFilter,
                                                  IID_IAMStreamConfig, reinterpret_cast<void**>(&device.streamConf))))
        return fail("Couldn't config the stream!");
    if (FAILED(device.streamConf->GetFormat(&device.mediaType)) || device.mediaType == nullptr ||
        device.mediaType->pbFormat == nullptr || device.mediaType->cbFormat < sizeof(VIDEOINFOHEADER))
        return fail("Couldn't getFormat for pAmMediaType!");
    auto* format = reinterpret_cast<VIDEOINFOHEADER*>(device.mediaType->pbFormat);
    // Read now because SetSizeAndSubtype writes into this same header, and the fallback below
    // needs the size the device came with.
    const int currentWidth = format->bmiHeader.biWidth, currentHeight = format->bmiHeader.biHeight;

    bool sized = false;
    if (device.tryRequestedSize)
    {
        int width = 0, height = 0;
        GUID subtype = MEDIASUBTYPE_RGB32;
        int32_t frameTime = device.requestedFrameTime;
        if (FindClosestSizeAndSubtype(device, device.requestedWidth, device.requestedHeight, width, height, subtype,
                                      frameTime))
        {
            // Without a request the clamped value is dropped and -1 stays, so that no frame
            // interval is written to the format.
            if (device.requestedFrameTime != -1)
                device.requestedFrameTime = frameTime;
            if (SetSizeAndSubtype(device, width, height, subtype))
            {
                if (!device.SetSize(width, height))
                    return fail("Could not set the capture size");
                sized = true;
            }
        }
    }
    // Reached when no size was asked for, no capability fitted, or the device refused the format.
    if (!sized)
    {
        if (device.requestedFrameTime != -1)
        {
            format->AvgTimePerFrame = device.requestedFrameTime;
            device.streamConf->SetFormat(device.mediaType);
        }
        if (!device.SetSize(currentWidth, currentHeight))
            return fail("Could not set the capture size");
    }

    if (FAILED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&device.grabberFilter))))
        return fail("Could not Create Sample Grabber - CoCreateInstance()");
    if (FAILED(device.graph->AddFilter(device.grabberFilter, u"Sample Grabber")))
        return fail("Could not add Sample Grabber - AddFilter()");
    if (FAILED(device.grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&device.grabber))))
        return fail("Could not query SampleGrabber");
    device.grabber->SetOneShot(0);
    device.grabber->SetBufferSamples(0);
    // Zero selects SampleCB rather than BufferCB.
    if (FAILED(device.grabber->SetCallback(device.callback, 0)))
        return fail("Problem setting callback");

    AM_MEDIA_TYPE rgb;
    std::memset(&rgb, 0, sizeof(rgb));
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB32;
    rgb.formattype = FORMAT_VideoInfo;
    // Must come before the pins are connected: it makes the connection deliver RGB32, the four
    // bytes a pixel that the buffer size and CopyRGB32ToARGB count on.
    device.grabber->SetMediaType(&rgb);
    SafeRelease(device.streamConf);

    if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&device.destFilter))))
        return fail("Could not create filter - NullRenderer");
    if (FAILED(device.graph->AddFilter(device.destFilter, u"NullRenderer")))
        return fail("Could not add filter - NullRenderer");
    if (FAILED(device.captureGraph->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, device.videoInputFilter,
                                                 device.grabberFilter, device.destFilter)))
        return fail("Could not connect pins - RenderStream()");

    IMediaFilter* mediaFilter = nullptr;
    if (SUCCEEDED(device.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter))))
    {
        // With no reference clock, samples are passed on as they arrive instead of being held
        // until their time stamps.
        mediaFilter->SetSyncSource(nullptr);
        mediaFilter->Release();
    }
    else
    {
        ErrorText("Could not get IID_IMediaFilter interface");
    }
    if (FAILED(device.control->Run()))
        return fail("Could not start graph");

    // Set only once the graph runs, since polling and reading test it. The graph holds its own
    // references to the filters, so the record's can go.
    device.isSetUp = true;
    SafeRelease(device.videoInputFilter);
    SafeRelease(device.grabberFilter);
    SafeRelease(device.destFilter);
    return true;
}

// Answers 1 for an uncollected frame, 0 for none and -1 when a reconnect failed. Polls since the
// last stored frame are counted in freezeCheck; past the threshold, and once framesRunning is over
// 400, a device with autoReconnect is restarted.
int WebcamCapture::IsFrameNew(int index)
{
    if (!InRange(index) || !m_Devices[index]->isSetUp)
        return 0;
    WebcamDevice& device = *m_Devices[index];
    SampleGrabberCallback& callback = *device.callback;
    bool result, restart;
    {
        Mutex::AutoLock hold(callback.critSection);
        result = callback.newFrame;
        restart = device.framesRunning > 400 && callback.freezeCheck > device.reconnectThreshold;
        callback.freezeCheck++;
    }
    device.framesRunning++;
    // A restart deletes this record and its callback, so only the local copies may be used from
    // here.
    if (restart && device.autoReconnect && !RestartDevice(device.deviceIndex))
        return -1;
    return result ? 1 : 0;
}

bool WebcamCapture::GetPixels(int index, uint8_t* destination, int rowBytes)
{
    if (!InRange(index) || !m_Devices[index]->isSetUp || destination == nullptr)
        return false;
    WebcamDevice& device = *m_Devices[index];
    SampleGrabberCallback& callback = *device.callback;
    if (!callback.newFrameEvent.WaitFor(1000))
        return false;
    {
        Mutex::AutoLock hold(callback.critSection);
        CopyRGB32ToARGB(callback.buffer, destination, device.width, device.height, rowBytes);
        callback.newFrame = false;
    }
    // Comes last: while the event is set SampleCB leaves the buffer alone, and clearing it lets
    // the next frame in.
    callback.newFrameEvent.Reset();
    return true;
}

bool WebcamCapture::RestartDevice(int index)
{
    if (!InRange(index) || !m_Devices[index]->isSetUp)
        return false;
    const WebcamDevice& old = *m_Devices[index];
    // Everything needed is copied out, as StopDevice deletes the record behind `old`. The size is
    // the one in use, not the one first requested.
    const int selection = old.connectionSelection, width = old.width, height = old.height;
    const bool reconnect = old.autoReconnect;
    const int32_t frameTime = old.requestedFrameTime, threshold = old.reconnectThreshold;
    StopDevice(index);
    if (frameTime != -1)
        m_Devices[index]->requestedFrameTime = frameTime;
    if (!StartDeviceWithConnection(index, width, height, selection))
        return false;
    if (reconnect)
    {
        m_Devices[index]->autoReconnect = reconnect;
        m_Devices[index]->reconnectThreshold = threshold;
    }
    return true;
}

namespace
{
// The first byte of a pixel in memory, as a word's bits on this
// little-endian machine.
constexpr uint32_t kAlphaMask = 0x000000FFu;
} // namespace

void WebcamCapture::CopyRGB32ToARGB(const uint8_t* source, uint8_t* destination, int width, int height, int rowBytes)
{
    for (int y = 0; y < height; ++y)
    {
        // Source rows are packed at width x 4 bytes, while destination rows are rowBytes apart,
        // which may include padding.
        const uint8_t* in = source + size_t(y) * size_t(width) * 4u;
        uint8_t* out = destination + size_t(y) * size_t(rowBytes);
        // As words: B, G, R, X turned round is X, R, G, B; the destination's
        // alpha byte stays.
        for (int x = 0; x < width; ++x, in += 4, out += 4)
        {
            uint32_t pixel, kept;
            std::memcpy(&pixel, in, 4);
            std::memcpy(&kept, out, 4);
            const uint32_t turned = __builtin_bswap32(pixel);
            // Bytes 10 20 30 40 load as 0x40302010 and turn into 0x10203040; with FF already in
            // the destination the word is 0x102030FF, stored as FF 30 20 10.
            const uint32_t result = (turned & ~kAlphaMask) | (kept & kAlphaMask);
            std::memcpy(out, &result, 4);
        }
    }
}

// Creates the manager on first use, also after a destroy, so a reference must not be kept across
// DestroyWebcamCapture.
WebcamCapture& GetWebcamCapture()
{
    if (s_Capture == nullptr)
        CreateWebcamCapture();
    return *s_Capture;
}

void CreateWebcamCapture()
{
    if (s_Capture == nullptr)
        s_Capture = ORVEX_NEW(WebcamCapture, kMemWebCam);
}

void DestroyWebcamCapture()
{
    ORVEX_DELETE(s_Capture, kMemWebCam);
    // Without this the next GetWebcamCapture would return the deleted manager.
    s_Capture = nullptr;
}
