/*
 * Checks COM start-up counting, device enumeration, capture format selection and a running capture
 * graph against virtual cameras registered inside the process. Tests register cameras through the
 * fixture, reach them as monikers, and bind those to source filters. The cameras have no streaming
 * thread, so a frame moves only when PumpVirtualDevice is called, and it then reaches the Recorder
 * set as the sample grabber's callback. Apart from the COM counting test, a ComScope must be
 * opened before any object is created. The fixture clears the registered cameras after each test,
 * so none shows up in the next one's listing.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Kits/DirectShow/include/DirectShowKit.h"
#include "Kits/DirectShow/include/DirectShowTestHook.h"

using namespace orvexds;

namespace
{
// Holds one COM start for the length of a test body. The destructor also runs when an ASSERT
// returns early, which keeps the count balanced for the test that expects to begin at zero.
struct ComScope
{
    ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    ~ComScope() { CoUninitialize(); }
};

// The caller owns the one reference returned. The cast from void* is valid only when iid names the
// interface T. A failed creation is recorded but does not stop the test.
template<class T>
T* Create(REFCLSID clsid, REFIID iid)
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object), S_OK);
    return static_cast<T*>(object);
}

// Keeps one char per UTF-16 unit, so only ASCII names come through unchanged. Null gives an empty
// string.
std::string Narrow(const WCHAR* text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text)
        narrow.push_back(char(*text));
    return narrow;
}

// Frames a callback receives: their lengths and first bytes.
struct Recorder final : ISampleGrabberCB
{
    // Answers any interface request with itself and counts no reference, because the recorder
    // lives on the test's stack and its lifetime does not depend on AddRef and Release.
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double, IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        EXPECT_EQ(sample->GetPointer(&data), S_OK);
        lengths.push_back(sample->GetActualDataLength());
        // The bytes are copied here so that the test can examine them after the callback has
        // returned.
        frames.emplace_back(data, data + sample->GetActualDataLength());
        return S_OK;
    }
    HRESULT BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }
    std::vector<LONG> lengths;
    std::vector<std::vector<BYTE>> frames;
};

class DirectShowKitTest : public ::testing::Test
{
protected:
    // Runs after the test body, so a ComScope local to that body has already ended when the
    // devices are cleared.
    void TearDown() override { ClearVirtualDevices(); }

    // Returns the id that the pump, pause, resize and unplug calls take. The seed feeds the pixel
    // pattern, so a test that checks pixels must know it.
    int AddCamera(const char* name, const char* path, std::vector<VirtualCapability> caps, uint32_t seed = 0)
    {
        VirtualDeviceDesc desc;
        desc.friendlyName = name;
        desc.devicePath = path;
        desc.capabilities = std::move(caps);
        desc.patternSeed = seed;
        desc.streamingThread = false;
        return RegisterVirtualDevice(desc);
    }

    // The names of the listed video input devices.
    std::vector<std::string> Listed()
    {
        ICreateDevEnum* devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
        IEnumMoniker* monikers = nullptr;
        std::vector<std::string> names;
        // An empty category answers with a success code other than S_OK and a null enumerator, so
        // a SUCCEEDED test here would lead to a call through null.
        if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK)
        {
            IMoniker* moniker = nullptr;
            while (monikers->Next(1, &moniker, nullptr) == S_OK)
            {
                IPropertyBag* bag = nullptr;
                EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)),
                          S_OK);
                VARIANT value;
                VariantInit(&value);
                EXPECT_EQ(bag->Read(u"FriendlyName", &value, nullptr), S_OK);
                names.push_back(Narrow(value.bstrVal));
                // Frees the string, which Narrow has already copied, and leaves the variant empty
                // for the next Read.
                VariantClear(&value);
                EXPECT_EQ(bag->Read(u"Description", &value, nullptr), E_INVALIDARG);
                bag->Release();
                moniker->Release();
            }
            monikers->Release();
        }
        else
        {
            EXPECT_EQ(monikers, nullptr);
        }
        devices->Release();
        return names;
    }

    // Needs at least one plugged camera. The filter returned carries its own reference, so it
    // outlives the moniker and enumerators released here, and the caller must release it.
    IBaseFilter* BindFirst()
    {
        ICreateDevEnum* devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
        IEnumMoniker* monikers = nullptr;
        EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
        IMoniker* moniker = nullptr;
        EXPECT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
        IBaseFilter* filter = nullptr;
        EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
        moniker->Release();
        monikers->Release();
        devices->Release();
        return filter;
    }
};

TEST_F(DirectShowKitTest, ComCountsEveryStartOfTheSameModeAndRefusesTheOtherMode)
{
    ASSERT_EQ(CoInitializeCount(), 0);
    void* object = nullptr;
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object)));
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // S_FALSE is a success code and still counts, while the refused mode adds nothing. The count
    // is therefore 2, and two CoUninitialize calls bring it back to 0.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeCount(), 2);
    EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeCount(), 0);
}

TEST_F(DirectShowKitTest, TheEnumeratorListsPluggedDevicesInOrderAndAnUnpluggedOneCannotBeBound)
{
    ComScope com;
    EXPECT_TRUE(Listed().empty());
    const int first = AddCamera("Front", "virtual:a", {{64, 48}});
    AddCamera("Back", "virtual:b", {{64, 48}});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Front", "Back"}));

    ICreateDevEnum* devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    IEnumMoniker* monikers = nullptr;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
    IMoniker* moniker = nullptr;
    ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
    // The moniker was fetched while the camera was still plugged in. Unplugging it now shows that
    // presence is checked when binding, not only when listing.
    UnplugVirtualDevice(first);
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
              VFW_E_DEVICE_GONE);
    EXPECT_EQ(filter, nullptr);
    moniker->Release();
    monikers->Release();
    devices->Release();
    EXPECT_EQ(Listed(), std::vector<std::string>{"Back"});
}

TEST_F(DirectShowKitTest, TheCaptureFilterOffersEachCapabilityRecordAndTakesOnlyOfferedSizes)
{
    ComScope com;
    // Intervals are in units of 100 ns, so 333333 is about 33 ms a frame and 666666 about 67 ms.
    // The second record gives only a size.
    AddCamera("Cam", "virtual:cam", {{640, 480, 333333, 666666}, {320, 240}});
    IBaseFilter* filter = BindFirst();
    ICaptureGraphBuilder2* builder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2,
                                                                   IID_ICaptureGraphBuilder2);
    IAMStreamConfig* config = nullptr;
    ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, IID_IAMStreamConfig,
                                     reinterpret_cast<void**>(&config)),
              S_OK);
    IUnknown* crossbar = nullptr;
    EXPECT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter, IID_IAMCrossbar,
                                     reinterpret_cast<void**>(&crossbar)),
              E_NOINTERFACE);

    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 128);
    VIDEO_STREAM_CONFIG_CAPS caps;
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.MaxOutputSize.cx, 640);
    EXPECT_EQ(caps.MaxFrameInterval, 666666);
    DeleteMediaType(type);
    // Index 2 is one past the last of the two records. S_FALSE passes a SUCCEEDED test, so a loop
    // over capabilities has to compare with S_OK.
    EXPECT_EQ(config->GetStreamCaps(2, &type, reinterpret_cast<BYTE*>(&caps)), S_FALSE);

    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 640);
    // info points into the format block, so this edit is what SetFormat sees. 300 x 480 matches no
    // record; 320 x 240 matches the second.
    info->bmiHeader.biWidth = 300;
    EXPECT_EQ(config->SetFormat(format), VFW_E_INVALIDMEDIATYPE);
    info->bmiHeader.biWidth = 320;
    info->bmiHeader.biHeight = 240;
    EXPECT_EQ(config->SetFormat(format), S_OK);
    DeleteMediaType(format);
    // Reading the format again after deleting the caller's copy shows that the filter kept the new
    // size itself.
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat)->bmiHeader.biHeight, 240);
    DeleteMediaType(format);

    config->Release();
    builder->Release();
    filter->Release();
}

struct Graph
{
    IGraphBuilder* graph = nullptr;
    ICaptureGraphBuilder2* builder = nullptr;
    IMediaControl* control = nullptr;
    ISampleGrabber* grabber = nullptr;
};

TEST_F(DirectShowKitTest, ARunningGraphDeliversTheBottomUpPatternOfTheNegotiatedSizeToTheCallback)
{
    ComScope com;
    const int id = AddCamera("Cam", "virtual:cam", {{3, 2}}, 5);
    IBaseFilter* source = BindFirst();
    IGraphBuilder* graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    ICaptureGraphBuilder2* builder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2,
                                                                   IID_ICaptureGraphBuilder2);
    IBaseFilter* grabberFilter = Create<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
    IBaseFilter* sink = Create<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
    ISampleGrabber* grabber = nullptr;
    IMediaControl* control = nullptr;
    ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    ASSERT_EQ(grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)), S_OK);
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, grabberFilter, sink),
              VFW_E_NOT_CONNECTED); // not in the graph yet
    ASSERT_EQ(graph->AddFilter(source, u"Cam"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter, u"Sample Grabber"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink, u"NullRenderer"), S_OK);
    Recorder recorder;
    AM_MEDIA_TYPE rgb = {};
    // Only the major type and subtype are set; the frame size is left to the camera's capability.
    // This is done before RenderStream so that it takes part in the connection.
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB32;
    ASSERT_EQ(grabber->SetMediaType(&rgb), S_OK);
    // Mode 0 selects SampleCB, the recorder method that stores frames.
    ASSERT_EQ(grabber->SetCallback(&recorder, 0), S_OK);
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source, grabberFilter, sink), S_OK);

    EXPECT_EQ(PumpVirtualDevice(id), 0); // stopped
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(PumpVirtualDevice(id, 2), 2);
    PauseVirtualDevice(id, true);
    EXPECT_EQ(PumpVirtualDevice(id), 0);
    PauseVirtualDevice(id, false);
    // A 3 x 2 frame takes 3 * 2 * 4 = 24 bytes and a 4 x 2 frame 32, so the recorded lengths show
    // the new size taking effect while the graph runs.
    ResizeVirtualDevice(id, 4, 2);
    EXPECT_EQ(PumpVirtualDevice(id), 1);
    ASSERT_EQ(recorder.lengths, (std::vector<LONG>{24, 24, 32}));
    // Frame 1, pixel (2, 1): B = x + n, G = y + 16 d, R = n + d, X = 255.
    const std::vector<BYTE>& frame = recorder.frames[1];
    // Pixel 1 * 3 + 2 = 5 starts at byte 20. With x = 2, y = 1, n = 1 and the seed 5 as d, B = 2 +
    // 1 = 3, G = 1 + 80 = 81 and R = 1 + 5 = 6.
    const size_t at = (1 * 3 + 2) * 4;
    EXPECT_EQ(std::vector<BYTE>(frame.begin() + at, frame.begin() + at + 4), (std::vector<BYTE>{3, 81, 6, 255}));
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(frame[at + channel], VirtualFramePixel(5, 1, 2, 1, channel));

    ASSERT_EQ(control->Stop(), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    const VirtualDeviceCounts counts = GetVirtualDeviceCounts(id);
    EXPECT_EQ(counts.runs, 2);
    EXPECT_EQ(counts.stops, 1);
    // Two frames before the pause and one after the resize; pumping while stopped or paused added
    // none.
    EXPECT_EQ(counts.frames, 3);
    EXPECT_EQ(counts.runningGraphs, 1);
    // With the callback cleared, the pump reports 0 although the graph is running.
    grabber->SetCallback(nullptr, 1);
    EXPECT_EQ(PumpVirtualDevice(id), 0);

    IEnumFilters* filters = nullptr;
    ASSERT_EQ(graph->EnumFilters(&filters), S_OK);
    IBaseFilter* each = nullptr;
    int listed = 0;
    while (filters->Next(1, &each, nullptr) == S_OK)
    {
        ++listed;
        each->Release();
    }
    filters->Release();
    EXPECT_EQ(listed, 3);
    // Removing the source ends its part in the running graph without a Stop. The test still holds
    // its own reference, released below.
    EXPECT_EQ(graph->RemoveFilter(source), S_OK);
    EXPECT_EQ(GetVirtualDeviceCounts(id).runningGraphs, 0);
    EXPECT_EQ(graph->RemoveFilter(source), VFW_E_NOT_FOUND);

    for (IUnknown* object : std::vector<IUnknown*>{grabber, control, sink, grabberFilter, builder, graph, source})
        object->Release();
}
} // namespace
