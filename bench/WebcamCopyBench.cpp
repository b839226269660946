// The webcam's copy of a 1280 x 720 frame: the webcam texture's update with a new
// frame (the capture manager's poll, GetPixels under the device's lock into
// the texture's image, bottom-up BGRX turned into ARGB, and
// UploadTextureData, with no graphics device) beside a plain row-by-row copy
// of the same BGRX bytes into an ARGB image (the floor). The frame's
// delivery through the capture kit (its pattern and the callback's copy) is
// outside the timing. Target: at most 1.5 times the floor.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Kits/DirectShow/include/DirectShowTestHook.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Video/Platform/WebcamCapture.h"
#include "Runtime/Video/Textures/WebCamTexture.h"

namespace
{
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

void BM_WebcamTextureUpdate(benchmark::State& state)
{
    static const bool started = (InitializeCore(), InitializeObjectModel());
    if (!started)
    {
        state.SkipWithError("the object model does not start");
        return;
    }
    orvexds::VirtualDeviceDesc desc;
    desc.friendlyName = "Bench Cam";
    desc.devicePath = "virtual:bench";
    desc.capabilities.push_back({kWidth, kHeight});
    desc.streamingThread = false;
    const int id = orvexds::RegisterVirtualDevice(desc);
    WebCamTexture* texture = static_cast<WebCamTexture*>(
        Object::Produce(&WebCamTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    texture->SetDevice("Bench Cam");
    texture->Play();
    if (!texture->IsCreated() || texture->GetDataWidth() != kWidth)
    {
        state.SkipWithError("the camera does not open");
        DestroyAndFreeObject(texture);
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        orvexds::PumpVirtualDevice(id);
        state.ResumeTiming();
        texture->Update();
        benchmark::DoNotOptimize(texture->GetImageBuffer());
    }
    texture->Stop();
    DestroyAndFreeObject(texture);
    orvexds::ClearVirtualDevices();
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_WebcamTextureUpdate)->Unit(benchmark::kMicrosecond);

void BM_WebcamCopyPlainFloor(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7);
    std::vector<uint8_t> image(size_t(kWidth) * kHeight * 4, 255);
    for (auto _ : state)
    {
        for (int32_t y = 0; y < kHeight; ++y)
        {
            const uint8_t* in = source.data() + size_t(y) * kWidth * 4;
            uint8_t* out = image.data() + size_t(y) * kWidth * 4;
            for (int32_t x = 0; x < kWidth; ++x)
            {
                out[x * 4 + 1] = in[x * 4 + 2];
                out[x * 4 + 2] = in[x * 4 + 1];
                out[x * 4 + 3] = in[x * 4 + 0];
            }
        }
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_WebcamCopyPlainFloor)->Unit(benchmark::kMicrosecond);
} // namespace
