// The capture manager and the webcam texture over the capture kit's virtual
// devices. Frames arrive through the kit's pump on the test's thread, except
// in the streaming suite, where the kit's streaming thread delivers them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kits/DirectShow/include/DirectShowTestHook.h"
#include "Runtime/Video/Platform/WebcamCapture.h"
#include "Runtime/Video/Textures/WebCamTexture.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

using orvexds::VirtualCapability;
using orvexds::VirtualDeviceDesc;

namespace
{
// Tests webcam capture on simulated cameras, first through WebcamCapture's numbered slots, then
// through WebCamTexture and the global video texture update. A test registers cameras with
// AddCamera, starts a slot or plays a texture, pumps frames, and compares the copied pixels with a
// pattern recomputed from seed, frame index and position. Slot numbers follow the order of
// registration, while the id AddCamera returns addresses the kit's pump, pause, unplug and
// counters. The registered cameras are shared by the whole process, so both fixtures stop every
// slot and then empty the device list.
int AddCamera(const std::string& name, std::vector<VirtualCapability> caps, uint32_t seed = 0, bool thread = false,
              int32_t mismatch = 0)
{
    // Counts over the whole run, so cameras with the same friendly name still differ in path. The
    // number a camera gets depends on the tests run before it.
    static int s_Path = 0;
    VirtualDeviceDesc desc;
    desc.friendlyName = name;
    desc.devicePath = "virtual:" + std::to_string(++s_Path);
    desc.capabilities = std::move(caps);
    desc.patternSeed = seed;
    desc.streamingThread = thread;
    desc.frameSizeMismatch = mismatch;
    return orvexds::RegisterVirtualDevice(desc);
}

// The order matters: the first entry answers a 0 x 0 request, and it is neither the smallest nor
// the largest.
const std::vector<VirtualCapability> kThreeSizes = {{640, 480}, {320, 240}, {1280, 720}};

// The ARGB pixel the pattern's frame n of device seed d gives at (x, y).
std::vector<uint8_t> ExpectedArgb(uint32_t seed, int frame, int x, int y)
{
    // Channels are asked for as 2, 1, 0 because the kit numbers them from blue. Alpha is a fixed
    // 255 that GetPixels does not write, so tests that read through it fill alpha beforehand.
    return {255, orvexds::VirtualFramePixel(seed, frame, x, y, 2), orvexds::VirtualFramePixel(seed, frame, x, y, 1),
            orvexds::VirtualFramePixel(seed, frame, x, y, 0)};
}

class WebcamCaptureTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Slots are stopped before their devices disappear. The loop also covers slots a test
        // never started, so StopDevice has to accept idle ones.
        for (int i = 0; i < kMaxWebcamDevices; ++i)
            capture.StopDevice(i);
        orvexds::ClearVirtualDevices();
    }
    WebcamCapture capture;
};

struct CapabilityCase
{
    std::vector<VirtualCapability> caps;
    int requestedWidth, requestedHeight;
    int width, height;
};

TEST_F(WebcamCaptureTest, TheRequestedSizeChoosesTheClosestCapability)
{
    // For 300 x 250 the sums are 570 for 640 x 480, 30 for 320 x 240 and 1450 for 1280 x 720. In
    // the tie both sizes are 50 + 50 = 100 away.
    const CapabilityCase cases[] = {
        {kThreeSizes, 0, 0, 640, 480},        // the first capability's maximum
        {kThreeSizes, 300, 250, 320, 240},    // the smallest summed difference
        {kThreeSizes, 1280, 720, 1280, 720},  // exact
        {kThreeSizes, 5000, 5000, 1280, 720}, // beyond every size
        {{{100, 100}, {200, 200}}, 150, 150, 100, 100}, // a tie keeps the earlier
    };
    for (const CapabilityCase& each : cases)
    {
        const int id = AddCamera("Cam", each.caps);
        ASSERT_TRUE(capture.StartDeviceWithSize(0, each.requestedWidth, each.requestedHeight));
        EXPECT_EQ(capture.GetWidth(0), each.width) << each.requestedWidth << " x " << each.requestedHeight;
        EXPECT_EQ(capture.GetHeight(0), each.height) << each.requestedWidth << " x " << each.requestedHeight;
        // Stopping and unplugging at the end of each round frees index 0, which the next round's
        // camera takes.
        capture.StopDevice(0);
        orvexds::UnplugVirtualDevice(id);
    }
}

TEST_F(WebcamCaptureTest, TheRequestedFrameRateIsClampedIntoTheCapabilitysIntervals)
{
    // Intervals are in units of 100 ns: 333333 is about 30 frames a second and 666666 about 15.
    AddCamera("Cam", {{64, 48, 333333, 666666}});
    capture.SetIdealFramerate(0, 10);
    // 10 frames a second is 10,000,000 / 10 = 1,000,000 units. The value is stored as asked and
    // clamped to 666666 only when the device starts.
    EXPECT_EQ(capture.GetDevice(0)->requestedFrameTime, 1000000);
    ASSERT_TRUE(capture.StartDeviceWithSize(0, 64, 48));
    EXPECT_EQ(capture.GetDevice(0)->requestedFrameTime, 666666);
    // 60 frames a second would be clamped to 333333, so an unchanged 666666 shows that the call is
    // ignored and not merely clamped.
    capture.SetIdealFramerate(0, 60) /* too late: set up */;
    EXPECT_EQ(capture.GetDevice(0)->requestedFrameTime, 666666);
}

TEST_F(WebcamCaptureTest, ANewFrameIsCopiedIntoArgbRowsBottomUpAndTakenOnce)
{
    const int id = AddCamera("Cam", {{3, 2}}, 4);
    ASSERT_TRUE(capture.StartDeviceWithSize(0, 0, 0));
    EXPECT_EQ(capture.IsFrameNew(0), 0);
    // The pump's count includes dropped frames, and they use up pattern indices too. That is why
    // the next frame kept below is number 3, not 1.
    ASSERT_EQ(orvexds::PumpVirtualDevice(id, 3), 3) << "frames 1 and 2 are dropped: frame 0 is not taken yet";
    EXPECT_EQ(capture.IsFrameNew(0), 1);
    std::vector<uint8_t> image(2 * 16, 7); // rows of 16 bytes: 4 left untouched each
    // Only the alpha bytes are set to 255; the 7s around them reveal which colour bytes the copy
    // wrote.
    for (size_t i = 0; i < image.size(); i += 4)
        image[i] = 255;
    ASSERT_TRUE(capture.GetPixels(0, image.data(), 16));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(std::vector<uint8_t>(image.begin() + y * 16 + x * 4, image.begin() + y * 16 + x * 4 + 4),
                      ExpectedArgb(4, 0, x, y))
                << x << ", " << y;
    // Three pixels take 12 of the row's 16 bytes, so bytes 12 to 15 must still hold the initial
    // fill.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 12, image.begin() + 16), (std::vector<uint8_t>{255, 7, 7, 7}));
    // GetPixels took the frame, so the slot reports nothing new until another one is delivered.
    EXPECT_EQ(capture.IsFrameNew(0), 0);
    ASSERT_EQ(orvexds::PumpVirtualDevice(id), 1);
    EXPECT_EQ(capture.IsFrameNew(0), 1);
    ASSERT_TRUE(capture.GetPixels(0, image.data(), 16));
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 4), ExpectedArgb(4, 3, 0, 0)) << "frame 3";
}

TEST_F(WebcamCaptureTest, FramesOfAnotherSizeAreLoggedAndNeverReported)
{
    const int id = AddCamera("Cam", {{8, 8}}, 0, false, 4);
    ASSERT_TRUE(capture.StartDeviceWithSize(0, 0, 0));
    LogCapture log;
    orvexds::PumpVirtualDevice(id, 3);
    // One message per rejected frame. The same log stays open for the second camera, whose 2
    // frames bring the count to 5.
    EXPECT_EQ(log.Count("SampleCB() - buffer sizes do not match"), 3);
    EXPECT_EQ(capture.IsFrameNew(0), 0);

    // A device that changes its frame size after the negotiation.
    const int other = AddCamera("Other", {{8, 8}});
    // The first camera is still registered, so this one has index 1.
    ASSERT_TRUE(capture.StartDeviceWithSize(1, 0, 0));
    orvexds::ResizeVirtualDevice(other, 4, 4);
    orvexds::PumpVirtualDevice(other, 2);
    EXPECT_EQ(log.Count("SampleCB() - buffer sizes do not match"), 5);
    EXPECT_EQ(capture.IsFrameNew(1), 0);
}

TEST_F(WebcamCaptureTest, StartRefusesADeviceInUseAMissingOneAndAnOversizedFrame)
{
    AddCamera("Cam", {{16, 16}});
    AddCamera("Huge", {{65535, 65535}});
    LogCapture log;
    ASSERT_TRUE(capture.StartDevice(0));
    EXPECT_FALSE(capture.StartDevice(0));
    EXPECT_EQ(log.Count("Can't setup, device 0 is currently being used"), 1);
    // The two ways to start differ on a busy slot: StartDevice logs, StartDeviceWithSize only
    // returns false.
    EXPECT_FALSE(capture.StartDeviceWithSize(0, 16, 16)) << "quietly: already set up";
    EXPECT_FALSE(capture.StartDevice(2));
    EXPECT_EQ(log.Count("Device 2 not found - you have 2 devices available"), 1);
    // 65535 x 65535 is 4,294,836,225 pixels, which just fits 32 bits; the byte count at three or
    // more bytes a pixel does not.
    EXPECT_FALSE(capture.StartDeviceWithSize(1, 0, 0));
    EXPECT_EQ(log.Count("Cannot capture frames of 65535 x 65535 pixels"), 1);
    EXPECT_FALSE(capture.IsDeviceSetup(1)) << "the slot is reset";
    EXPECT_EQ(capture.GetWidth(1), 0);
    // Valid slots end at kMaxWebcamDevices - 1, so this is the first index out of range.
    EXPECT_FALSE(capture.StartDeviceWithSize(kMaxWebcamDevices, 0, 0));
}

TEST_F(WebcamCaptureTest, AFrozenDeviceIsRestartedAfterItsFirst400PollsAndAnUnpluggedOneAnswersMinusOne)
{
    const int id = AddCamera("Cam", {{4, 4}});
    ASSERT_TRUE(capture.StartDeviceWithSize(0, 4, 4));
    std::vector<uint8_t> image(4 * 4 * 4);
    // One frame is ready before the loop, and each round delivers another after its poll, so no
    // poll in the loop finds the device idle.
    orvexds::PumpVirtualDevice(id);
    // Frames keep coming for 400 polls: no restart, however long.
    for (int poll = 0; poll < 400; ++poll)
    {
        if (capture.IsFrameNew(0) == 1)
        {
            ASSERT_TRUE(capture.GetPixels(0, image.data(), 16));
        }
        orvexds::PumpVirtualDevice(id);
    }
    ASSERT_EQ(orvexds::GetVirtualDeviceCounts(id).stops, 0);
    // No frame after the last: the 61st poll since it arrived restarts.
    EXPECT_EQ(capture.IsFrameNew(0), 1);
    ASSERT_TRUE(capture.GetPixels(0, image.data(), 16));
    // Starts at 1 because the poll that found the last frame counts. 60 idle polls follow, and the
    // last of them stops and reruns the device.
    int polls = 1;
    // The bound of 200 ends the loop if the restart never comes; the check for 61 then fails.
    while (orvexds::GetVirtualDeviceCounts(id).stops == 0 && polls < 200)
    {
        EXPECT_EQ(capture.IsFrameNew(0), 0);
        ++polls;
    }
    EXPECT_EQ(polls, 61);
    // One run from the start and one from the restart. The slot stays set up with its size, so the
    // restart is invisible to its user.
    EXPECT_EQ(orvexds::GetVirtualDeviceCounts(id).runs, 2) << "run again";
    EXPECT_TRUE(capture.IsDeviceSetup(0));
    EXPECT_EQ(capture.GetWidth(0), 4);

    // Gives the restarted device 400 more polls while it is still plugged in, so that the 100
    // polls after the unplugging are enough to reach a restart, which then fails.
    for (int poll = 0; poll < 400; ++poll)
        capture.IsFrameNew(0);
    orvexds::UnplugVirtualDevice(id);
    LogCapture log;
    int answer = 0;
    // Stops at the first answer other than 0, because the failed restart also gives up the slot.
    for (int poll = 0; poll < 100 && answer == 0; ++poll)
        answer = capture.IsFrameNew(0);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(log.Count("Device 0 not found - you have 0 devices available"), 1);
    EXPECT_FALSE(capture.IsDeviceSetup(0));
}

TEST_F(WebcamCaptureTest, TheNameTableHoldsFriendlyNamesCutTo253Bytes)
{
    AddCamera("Caméra", {{4, 4}});
    AddCamera(std::string(300, 'n'), {{4, 4}});
    EXPECT_EQ(WebcamCapture::ListDevices(), 2);
    EXPECT_EQ(WebcamCapture::GetDeviceCount(), 2);
    EXPECT_STREQ(WebcamCapture::GetDeviceName(0), "Caméra");
    // The cut counts bytes, not characters: 300 letters keep their first 253.
    EXPECT_EQ(std::string(WebcamCapture::GetDeviceName(1)), std::string(253, 'n'));
    EXPECT_EQ(WebcamCapture::GetDeviceName(kMaxWebcamDevices), nullptr);
    ASSERT_TRUE(capture.StartDevice(1));
    // A started slot's name is the path, not the friendly name. Searching backwards from position
    // 0 tests the prefix alone, since the number after it varies.
    EXPECT_EQ(std::string(capture.GetDevice(1)->name).rfind("virtual:", 0), 0u) << "the device path";
}

TEST_F(WebcamCaptureTest, TheManagerCountsComAndItsEndStopsEveryDevice)
{
    // The fixture's own manager already exists, so the count is compared with this base and not
    // with zero.
    const int base = orvexds::CoInitializeCount();
    const int id = AddCamera("Cam", {{4, 4}});
    {
        WebcamCapture other;
        // Nothing stops this device explicitly; the end of the block must do it through the
        // manager's destructor.
        ASSERT_TRUE(other.StartDevice(0));
        EXPECT_EQ(orvexds::GetVirtualDeviceCounts(id).runningGraphs, 1);
    }
    EXPECT_EQ(orvexds::GetVirtualDeviceCounts(id).runningGraphs, 0);
    EXPECT_EQ(orvexds::GetVirtualDeviceCounts(id).stops, 1);
    EXPECT_EQ(orvexds::CoInitializeCount(), base);
}

// The kit's streaming thread delivers while the main thread polls, copies,
// pauses and stops.
TEST_F(WebcamCaptureTest, StreamingThreadFramesAreCopiedWholeWhileTheMainThreadPollsPausesAndStops)
{
    // 10000 units of 100 ns make a frame interval of 1 ms, so deliveries keep overlapping with the
    // copies.
    const int id = AddCamera("Cam", {{32, 8, 10000, 10000}}, 2, true);
    ASSERT_TRUE(capture.StartDeviceWithSize(0, 32, 8));
    std::vector<uint8_t> image(32 * 8 * 4);
    for (size_t i = 0; i < image.size(); i += 4)
        image[i] = 255; // alpha, which the copy leaves
    int copied = 0;
    // Each copy waits for the next frame (up to a second).
    for (int attempt = 0; attempt < 50 && copied < 5; ++attempt)
    {
        // The answer is ignored here, as GetPixels itself tells whether a frame was copied. The
        // attempt limit keeps a silent device from hanging the test.
        capture.IsFrameNew(0);
        if (!capture.GetPixels(0, image.data(), 32 * 4))
            continue;
        ++copied;
        // One frame's pattern throughout: R carries its index.
        const int frame = (image[1] - 2) & 0xFF;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(std::vector<uint8_t>(image.begin() + (y * 32 + x) * 4, image.begin() + (y * 32 + x) * 4 + 4),
                          ExpectedArgb(2, frame, x, y));
        if (copied == 2)
        {
            // Polls once while the device is paused. Three more copies must still arrive after it
            // resumes.
            orvexds::PauseVirtualDevice(id, true);
            capture.IsFrameNew(0);
            orvexds::PauseVirtualDevice(id, false);
        }
    }
    EXPECT_EQ(copied, 5);
    // The kit's thread is still delivering at this point, so the stop has to end the graph while
    // it runs.
    capture.StopDevice(0);
    EXPECT_EQ(orvexds::GetVirtualDeviceCounts(id).runningGraphs, 0);
}

// ---- the webcam texture ----------------------------------------------------------------

class WebCamTextureTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Set to null before and after each test so that no device source is carried over from one
        // to the next.
        SetWebCamSystemDeviceSource(nullptr);
    }
    void TearDown() override
    {
        // Textures share the one manager from GetWebcamCapture, which outlives the fixture, so its
        // slots must be stopped here.
        for (int i = 0; i < kMaxWebcamDevices; ++i)
            GetWebcamCapture().StopDevice(i);
        orvexds::ClearVirtualDevices();
        SetWebCamSystemDeviceSource(nullptr);
        EngineFixture::TearDown();
    }
    // Makes a texture that is ready to play but has no device open yet. Size and name are set
    // before Play because they are read when the device opens; the caller destroys the object.
    WebCamTexture* NewTexture(const char* name, int width = 0, int height = 0)
    {
        WebCamTexture* texture = static_cast<WebCamTexture*>(
            Object::Produce(&WebCamTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->AwakeAfterLoad(4);
        texture->SetRequestedWidth(width);
        texture->SetRequestedHeight(height);
        texture->SetDevice(name);
        return texture;
    }
    static std::vector<std::string> Names(bool rescan)
    {
        std::vector<std::string> names;
        // Joins name and flags, as in "Cam:1", so one comparison checks both along with the order.
        for (const WebCamDeviceEntry& entry : GetWebCamDevices(rescan))
            names.push_back(std::string(entry.name.c_str()) + ":" + std::to_string(entry.flags));
        return names;
    }
};

TEST_F(WebCamTextureTest, PlayTakesTheCaptureSizeAndUpdatesOnlyInFramesWithANewFrame)
{
    const int id = AddCamera("Cam", kThreeSizes, 3);
    WebCamTexture* texture = NewTexture("", 0, 0);
    texture->Play();
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_EQ(texture->GetDataWidth(), 640);
    EXPECT_EQ(texture->GetDataHeight(), 480);
    EXPECT_EQ(texture->GetDeviceIndex(), 0);

    UpdateVideoTextures();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    orvexds::PumpVirtualDevice(id);
    UpdateVideoTextures();
    EXPECT_TRUE(texture->DidUpdateThisFrame());
    const uint8_t* image = texture->GetImageBuffer();
    // The last pixel: (479 x 640 + 639) x 4 = 1228796, the final 4 bytes of a 1228800-byte image.
    // Checking it shows that the whole frame was copied.
    const size_t at = (size_t(479) * 640 + 639) * 4;
    EXPECT_EQ(std::vector<uint8_t>(image + at, image + at + 4), ExpectedArgb(3, 0, 639, 479));
    UpdateVideoTextures();
    EXPECT_FALSE(texture->DidUpdateThisFrame());

    texture->Pause();
    orvexds::PumpVirtualDevice(id);
    UpdateVideoTextures();
    EXPECT_FALSE(texture->DidUpdateThisFrame()) << "paused: not updated";
    EXPECT_TRUE(texture->IsCreated()) << "capture goes on";
    texture->Play();
    // No frame is pumped after Play: the one delivered during the pause was kept by the capture
    // and is taken now.
    UpdateVideoTextures();
    EXPECT_TRUE(texture->DidUpdateThisFrame());

    texture->Stop();
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    EXPECT_EQ(orvexds::GetVirtualDeviceCounts(id).runningGraphs, 0);
    texture->SetRequestedWidth(300);
    texture->SetRequestedHeight(250);
    texture->Play();
    EXPECT_EQ(texture->GetDataWidth(), 320) << "opened again with the new request";
    DestroyAndFreeObject(texture);
}

TEST_F(WebCamTextureTest, DuplicateNamesGetSuffixesAndOpenByName)
{
    AddCamera("Cam", {{8, 8}});
    AddCamera("Cam", {{16, 16}});
    AddCamera("Cam", {{32, 32}});
    // The suffix is added to the name as already changed: the third "Cam" becomes "Cam 1", which
    // is taken, and then "Cam 1 2".
    EXPECT_EQ(Names(true), (std::vector<std::string>{"Cam:1", "Cam 1:1", "Cam 1 2:1"}));
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("Cam 1")), 1);
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("")), 0);
    LogCapture log;
    // Names are matched with their case, so "cam" does not find "Cam".
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("cam")), -1);
    EXPECT_EQ(log.Count("Cannot find webcam device cam."), 1);

    WebCamTexture* texture = NewTexture("Cam 1 2");
    texture->Play();
    EXPECT_EQ(texture->GetDataWidth(), 32);
    WebCamTexture* second = NewTexture("Cam 1 2");
    second->Play();
    EXPECT_FALSE(second->IsPlaying()) << "the device is in use";
    EXPECT_EQ(second->GetDeviceIndex(), -1);
    DestroyAndFreeObject(second);
    DestroyAndFreeObject(texture);
}

TEST_F(WebCamTextureTest, WithoutACameraTheDefaultNameIsNoCameraAndPlayFails)
{
    WebCamTexture* texture = NewTexture("");
    EXPECT_EQ(std::string(texture->GetDeviceName().c_str()), "no camera available.");
    // The placeholder gets no special treatment as a device name: it is looked up and fails like
    // an unknown camera. An empty name asks for the default and gets another message.
    texture->SetDevice(texture->GetDeviceName().c_str());
    LogCapture log;
    texture->Play();
    EXPECT_EQ(log.Count("Cannot find webcam device no camera available."), 1);
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("")), -1);
    EXPECT_EQ(log.Count("No available webcams are found."), 1);
    DestroyAndFreeObject(texture);
}

TEST_F(WebCamTextureTest, ALaterCameraIsListedOnRescanButOpenedOnlyAfterOne)
{
    AddCamera("First", {{8, 8}});
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("First")), 0) << "none known before: counted now";
    AddCamera("Later", {{8, 8}});
    LogCapture log;
    // The list was filled by the first open and is not refreshed by a failed lookup, so "Later"
    // stays unknown until Names rescans.
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("Later")), -1);
    EXPECT_EQ(Names(true), (std::vector<std::string>{"First:1", "Later:1"}));
    EXPECT_EQ(WebCamTexture::OpenDevice(CoreString("Later")), 1);
}

TEST_F(WebCamTextureTest, ACameraThatCannotBeRestartedStopsTheTexture)
{
    const int id = AddCamera("Cam", {{4, 4}});
    WebCamTexture* texture = NewTexture("Cam");
    texture->Play();
    ASSERT_TRUE(texture->IsCreated());
    orvexds::UnplugVirtualDevice(id);
    LogCapture log;
    // Without frames the polls run until a restart is tried, which fails with the camera gone. The
    // texture then stops itself, so the error is logged once.
    for (int frame = 0; frame < 500 && texture->IsPlaying(); ++frame)
        UpdateVideoTextures();
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(log.Count("Error capturing camera feed. Maybe the camera has been disconnected?"), 1);
    DestroyAndFreeObject(texture);
}
} // namespace
