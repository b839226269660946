// Webcam capture over a virtual device with fuzzed capability records and
// fuzzed sample lengths, without streaming threads. The input: the record
// count (low 4 bits) and whether the announced record size is off (bit 4),
// the requested width and height and frame rate (int32 each), the sample
// length change of the delivered frames (int32), then the 128-byte records
// (missing bytes are zero). Whatever the bytes: the set-up answers, a device
// that is set up has a size whose buffer fits the cap, frames of another
// length are never reported, and the device stops.

#include <cstring>
#include <vector>

#include "Kits/DirectShow/include/DirectShowTestHook.h"
#include "Runtime/Video/Platform/WebcamCapture.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
constexpr size_t kRecord = sizeof(orvexds::VIDEO_STREAM_CONFIG_CAPS);
// Frames above this many pixels are set up but not delivered.
constexpr int64_t kMaxDeliveredPixels = 1 << 16;
} // namespace

FUZZ_INITIALIZER((FuzzInitialize(), 0))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t shape = input.Take<uint8_t>();
    const int32_t width = input.Take<int32_t>();
    const int32_t height = input.Take<int32_t>();
    const int32_t fps = input.Take<int32_t>();
    const int32_t mismatch = input.Take<int32_t>();
    const size_t count = shape & 0x0F;
    std::vector<uint8_t> records = input.TakeBytes(std::min(input.Remaining(), count * kRecord));
    records.resize(count * kRecord, 0);

    orvexds::VirtualDeviceDesc desc;
    desc.friendlyName = "Fuzz Cam";
    desc.devicePath = "virtual:fuzz";
    desc.rawCapabilities = records;
    desc.recordSize = (shape & 0x10) != 0 ? int32_t(kRecord) + 8 : int32_t(kRecord);
    desc.frameSizeMismatch = mismatch % (1 << 20);
    desc.streamingThread = false;
    const int id = orvexds::RegisterVirtualDevice(desc);
    {
        WebcamCapture capture;
        capture.SetIdealFramerate(0, fps);
        if (capture.StartDeviceWithSize(0, width, height))
        {
            const int64_t w = capture.GetWidth(0), h = capture.GetHeight(0);
            FUZZ_CHECK(w > 0 && h > 0 && w * h * 4 <= int64_t(kMaxWebcamFrameBytes));
            if (w * h <= kMaxDeliveredPixels)
            {
                std::vector<uint8_t> image(size_t(w * h * 4));
                orvexds::PumpVirtualDevice(id, 2);
                const int fresh = capture.IsFrameNew(0);
                FUZZ_CHECK(fresh == 0 || desc.frameSizeMismatch == 0);
                if (fresh == 1)
                    FUZZ_CHECK(capture.GetPixels(0, image.data(), int(w * 4)));
            }
            capture.StopDevice(0);
        }
        FUZZ_CHECK(!capture.IsDeviceSetup(0));
    }
    orvexds::ClearVirtualDevices();
    return 0;
}

// webcam_capabilities: the suites' devices (three sizes, a tie, a mismatch,
// an oversized capability, a zero interval) with their requests.
void SeedWebcamCapabilities(const std::filesystem::path& folder)
{
    struct Size
    {
        int32_t width, height;
        int64_t minInterval, maxInterval;
    };
    struct Seed
    {
        const char* name;
        uint8_t shape;
        int32_t width, height, fps, mismatch;
        std::vector<Size> sizes;
    };
    const std::vector<Size> three = {{640, 480, 333333, 333333}, {320, 240, 333333, 333333},
                                     {1280, 720, 333333, 333333}};
    const Seed seeds[] = {
        {"first-maximum", 3, 0, 0, 0, 0, three},
        {"closest", 3, 300, 250, 30, 0, three},
        {"tie", 2, 150, 150, 0, 0, {{100, 100, 333333, 333333}, {200, 200, 333333, 333333}}},
        {"mismatch", 1, 0, 0, 0, 4, {{8, 8, 333333, 333333}}},
        {"oversized", 1, 0, 0, 0, 0, {{65535, 65535, 333333, 333333}}},
        {"zero-interval", 1, 16, 16, 1000, 0, {{16, 16, 0, 0}}},
        {"zero-size", 1, 0, 0, 0, 0, {{0, 0, 333333, 333333}}},
        {"wrong-record-size", 0x11, 0, 0, 0, 0, {{16, 16, 333333, 333333}}},
    };
    for (const Seed& seed : seeds)
    {
        std::vector<uint8_t> bytes(1, seed.shape);
        FuzzAppendValues(bytes, std::vector<int32_t>{seed.width, seed.height, seed.fps, seed.mismatch});
        for (const Size& each : seed.sizes)
        {
            orvexds::VIDEO_STREAM_CONFIG_CAPS caps;
            std::memset(&caps, 0, sizeof(caps));
            caps.guid = orvexds::FORMAT_VideoInfo;
            caps.MinOutputSize = caps.MaxOutputSize = {each.width, each.height};
            caps.OutputGranularityX = caps.OutputGranularityY = 1;
            caps.MinFrameInterval = each.minInterval;
            caps.MaxFrameInterval = each.maxInterval;
            const auto* raw = reinterpret_cast<const uint8_t*>(&caps);
            bytes.insert(bytes.end(), raw, raw + sizeof(caps));
        }
        FuzzSeed(folder, "webcam_capabilities", seed.name, bytes);
    }
}
FUZZ_SEEDS(SeedWebcamCapabilities)
