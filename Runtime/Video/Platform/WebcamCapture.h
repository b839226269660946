#pragma once

// Webcam capture: finds the capture devices of the machine and captures
// frames from them through the capture kit. Per device a filter graph
// (capture filter -> sample grabber -> null renderer) runs; every frame
// arrives in the device's SampleGrabberCallback on the kit's streaming
// thread, which copies it into the callback's buffer; the main thread copies
// the latest frame into a 32-bit ARGB image (GetPixels).
//
// One WebcamCapture per process (the webcam texture class's initialisation
// makes it; GetWebcamCapture), with 20 device records, one per device index.
// A device that stops delivering is restarted by IsFrameNew after its first
// 400 polls once more than `reconnectThreshold` polls passed without a frame;
// a failed restart answers -1.
//
// Capability records are read only when their announced size is the record's
// 128 bytes; a record whose output sizes lie outside 0..65535 (or whose
// minimum passes its maximum) is skipped when a size is searched.
// A negotiated frame whose buffer (width x height x 4) passes
// kMaxWebcamFrameBytes, or overflows 32 bits, refuses the set-up.
//
// Threading: SampleCB runs on the kit's streaming thread; everything else on
// the main thread. They share the callback's buffer, `newFrame` and
// `freezeCheck` under its critical section, and its manual-reset event.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Kits/DirectShow/include/DirectShowKit.h"
#include "Runtime/Core/Threads/Mutex.h"

constexpr int kMaxWebcamDevices = 20;
constexpr int kWebcamNameLength = 255;
// 4096 x 4096 pixels of 4 bytes.
constexpr uint32_t kMaxWebcamFrameBytes = 64u << 20;

// A manual-reset event: stays set until reset; waiters wake while it is set.
class ManualResetEvent
{
public:
    void Set();
    void Reset();
    bool IsSet();
    // False when the time ran out before the event was set.
    bool WaitFor(int milliseconds);

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Set = false;
};

class SampleGrabberCallback final : public orvexds::ISampleGrabberCB
{
public:
    SampleGrabberCallback() = default;
    ~SampleGrabberCallback() override;
    SampleGrabberCallback(const SampleGrabberCallback&) = delete;
    SampleGrabberCallback& operator=(const SampleGrabberCallback&) = delete;

    // Every interface is this object; owned by its device record, so the
    // counts are fixed.
    orvexds::HRESULT QueryInterface(orvexds::REFIID iid, void** object) override;
    orvexds::ULONG AddRef() override { return 1; }
    orvexds::ULONG Release() override { return 2; }
    orvexds::HRESULT SampleCB(double sampleTime, orvexds::IMediaSample* sample) override;
    orvexds::HRESULT BufferCB(double, orvexds::BYTE*, orvexds::LONG) override { return orvexds::E_NOTIMPL; }

    // A buffer of `size` bytes, once.
    bool SetupBuffer(int32_t size);

    int32_t freezeCheck = 0;
    int32_t latestBufferLength = 0;
    int32_t bufferSize = 0;
    bool newFrame = false;
    bool bufferSetup = false;
    uint8_t* buffer = nullptr;
    uint8_t* pixels = nullptr;
    Mutex critSection;
    ManualResetEvent newFrameEvent;
};

struct WebcamDevice
{
    WebcamDevice();
    ~WebcamDevice();
    WebcamDevice(const WebcamDevice&) = delete;
    WebcamDevice& operator=(const WebcamDevice&) = delete;

    // False (with its log) for a second call or a size whose buffer is too
    // large.
    bool SetSize(int32_t width, int32_t height);

    int32_t bufferSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t requestedWidth = 0;
    int32_t requestedHeight = 0;
    orvexds::ICaptureGraphBuilder2* captureGraph = nullptr;
    orvexds::IGraphBuilder* graph = nullptr;
    orvexds::IMediaControl* control = nullptr;
    orvexds::IBaseFilter* videoInputFilter = nullptr;
    orvexds::IBaseFilter* grabberFilter = nullptr;
    orvexds::IBaseFilter* destFilter = nullptr;
    orvexds::IAMStreamConfig* streamConf = nullptr;
    orvexds::ISampleGrabber* grabber = nullptr;
    orvexds::AM_MEDIA_TYPE* mediaType = nullptr;
    SampleGrabberCallback* callback = nullptr;
    bool tryRequestedSize = false;
    bool useCrossbar = false;
    bool isSetUp = false;
    bool sizeSet = false;
    bool setupStarted = false;
    bool autoReconnect = true;
    int32_t reconnectThreshold = 60;
    uint32_t framesRunning = 0;
    int32_t connectionType = 2;
    int32_t connectionSelection = 0;
    int32_t deviceIndex = -1;
    int32_t requestedFrameTime = -1;
    char name[kWebcamNameLength] = {};
    orvexds::WCHAR wideName[kWebcamNameLength] = {};
};

class WebcamCapture
{
public:
    WebcamCapture();
    ~WebcamCapture();
    WebcamCapture(const WebcamCapture&) = delete;
    WebcamCapture& operator=(const WebcamCapture&) = delete;

    // Lists the devices and fills the name table; answers the count.
    static int ListDevices();
    // The name entry; null for an index outside 0..19.
    static const char* GetDeviceName(int index);
    static int GetDeviceCount();

    bool StartDeviceWithSize(int index, int width, int height);
    bool StartDeviceWithConnection(int index, int width, int height, int selection);
    bool StartDevice(int index);
    void StopDevice(int index);
    bool RestartDevice(int index);
    // 1 for a new frame, 0 for none, -1 when a due restart failed.
    int IsFrameNew(int index);
    // Copies the newest frame into `destination` (ARGB rows `rowBytes`
    // apart, bottom-up); false when none came within 1000 ms.
    bool GetPixels(int index, uint8_t* destination, int rowBytes);
    int GetWidth(int index) const;
    int GetHeight(int index) const;
    bool IsDeviceSetup(int index) const;
    void SetIdealFramerate(int index, int framesPerSecond);
    void SetDeviceConnection(int index, int selection);
    int GetDeviceCountSeen() const { return m_DeviceCount; }
    // The device record (for the suites); null outside 0..19.
    WebcamDevice* GetDevice(int index) const;

    // width x height pixels of B, G, R, X in order into ARGB rows.
    static void CopyRGB32ToARGB(const uint8_t* source, uint8_t* destination, int width, int height, int rowBytes);

private:
    bool SetupDevice(int index, WebcamDevice& device);
    orvexds::HRESULT GetDeviceFilter(int index, WebcamDevice& device, orvexds::IBaseFilter** filter);
    bool FindClosestSizeAndSubtype(WebcamDevice& device, int wantedWidth, int wantedHeight, int& width,
                                   int& height, orvexds::GUID& subtype, int32_t& frameTime);
    bool SetSizeAndSubtype(WebcamDevice& device, int width, int height, const orvexds::GUID& subtype);
    orvexds::HRESULT RouteCrossbar(orvexds::ICaptureGraphBuilder2* builder, orvexds::IBaseFilter* filter);
    bool InRange(int index) const { return index >= 0 && index < kMaxWebcamDevices && index < m_DeviceCount; }

    int m_DeviceCount = 0;
    const orvexds::GUID* m_PinCategory;
    WebcamDevice* m_Devices[kMaxWebcamDevices];
};

// The process's capture manager (made by the webcam texture class's
// initialisation, or on first use).
WebcamCapture& GetWebcamCapture();
void CreateWebcamCapture();
void DestroyWebcamCapture();
