// Four 1280 x 720 playbacks of a 100-frame WebM, looping, decoding ahead
// through the playback manager's four decode threads with GPU conversion (the
// fair-share choice, the manager's and the frame queues' locks, the container
// walk, libvpx, the plane copies into the pooled frames, and at presentation
// the plane copies into the hidden plane textures on the null device), the
// main thread presenting each frame as soon as it is ready (no target:
// nothing is drawn); beside four threads each calling libvpx's decoder
// directly on the same VP8 frames taken out beforehand (the floor). Items are
// frames decoded, all four playbacks together. The decode material is a
// stand-in "Hidden/VideoDecode" with the eight passes and null programs.
// "cpu us/frame" is the whole process's CPU time over the timed loop a
// frame, which other programs on the same cores change less than the real
// time.

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Video/Playback/VideoOutput.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/VideoMediaInfo.h"
#include "bench/BenchShaderPass.h"
#include "bench/WebMBenchFixture.h"

namespace
{
constexpr int kFrames = 100;
constexpr int kPlaybacks = 4;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The fixture, written once per machine.
const std::string& Fixture()
{
    static const std::string path = WriteWebMBenchFixture(kFrames);
    return path;
}

// The object world on the null device with the stand-in decode shader, and
// the four looping playbacks, made once.
struct PlaybackWorld
{
    PlaybackWorld()
    {
        const std::string& path = Fixture();
        InitializeCore();
        InitializeObjectModel();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        ShaderModule::StaticInitialize();
        InstallShadersWiring();
        // Full non-power-of-two textures, as the Vulkan device has: the plane
        // textures keep the planes' sizes.
        GetGraphicsCaps().npotSupport = 2;
        ShadingContext::CreateGlobal(false);
        s_Shader = MakeDecodeShader();
        SetShaderLookupByName([](const char* name)
                              { return std::string(name) == "Hidden/VideoDecode" ? s_Shader : nullptr; });
        const uint64_t size = std::filesystem::file_size(path);
        for (int i = 0; i < kPlaybacks; ++i)
            if (VideoPlayback* playback = OpenVideoPlaybackForClip(path.c_str(), path.c_str(), 0, size,
                                                                   kVideoMediaWebM, true, false, nullptr, nullptr,
                                                                   nullptr))
            {
                playback->SetLooping(true);
                playback->Start();
                playbacks.push_back(playback);
            }
    }
    static Shader* MakeDecodeShader()
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        shader->SetName("Hidden/VideoDecode");
        shader->GetParsedForm()->m_Name = "Hidden/VideoDecode";
        shader->AwakeAfterLoadOnLoadingThread();
        SerializedSubShader& subShader = shader->GetParsedForm()->m_SubShaders.emplace_back();
        for (const char* name : {"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA",
                                 "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1",
                                 "Flip_SemiPlanarYCbCrA_To_RGBA", "Composite_RGBA_TO_RGBA"})
        {
            SerializedPass& pass = subShader.m_Passes.emplace_back();
            pass.m_Type = kPassTypeNormal;
            pass.m_Name = name;
            pass.m_State.m_Name = name;
            AddBenchPrograms(pass, nullptr, 1);
        }
        shader->AwakeAfterLoad(0);
        return shader;
    }

    NullGfxDevice device;
    std::vector<VideoPlayback*> playbacks;
    // The time of each playback's next frame.
    std::vector<double> next = std::vector<double>(kPlaybacks, 0.0);
    static Shader* s_Shader;
};
Shader* PlaybackWorld::s_Shader = nullptr;

void BM_VideoPlaybackFourDecodeThreads(benchmark::State& state)
{
    static PlaybackWorld world;
    if (world.playbacks.size() != kPlaybacks)
    {
        state.SkipWithError("the fixture does not open with GPU conversion");
        return;
    }
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
    {
        // Each frame presented at its own time as soon as it is ready (the
        // first frame's after the last); when none was, the main thread
        // gives its core to the decode threads (ThreadSleep rounds half a
        // millisecond down to a yield, which costs less here than a real
        // sleep's wake-ups: the process's CPU time a frame was about a
        // tenth higher with those).
        int presented = 0;
        while (presented < kPlaybacks * kFrames)
        {
            bool any = false;
            for (size_t i = 0; i < world.playbacks.size(); ++i)
            {
                VideoPlayback& playback = *world.playbacks[i];
                int64_t index = -1;
                if (playback.PresentAtTime(nullptr, world.next[i], index) && index >= 0)
                {
                    ++presented;
                    any = true;
                    const uint64_t following = uint64_t(index) + 1;
                    world.next[i] = following >= playback.GetFrameCount() ? 0.0
                                                                          : double(following) / playback.GetFrameRate();
                }
            }
            if (!any)
                ThreadSleep(0.0005);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPlaybacks * kFrames);
    state.counters["cpu us/frame"] =
        (ProcessCpuSeconds() - cpuBefore) * 1e6 / double(state.iterations() * kPlaybacks * kFrames);
}
BENCHMARK(BM_VideoPlaybackFourDecodeThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoPlaybackFourDecodeThreadsLibvpxFloor(benchmark::State& state)
{
    const std::string& path = Fixture();
    std::vector<std::vector<uint8_t>> frames;
    if (!ExtractWebMBenchFrames(path, frames))
    {
        state.SkipWithError("the fixture does not open");
        return;
    }
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlaybacks; ++i)
            threads.emplace_back([&frames] { DecodeWebMBenchFramesWithLibvpx(frames); });
        for (std::thread& thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * kPlaybacks * int64_t(frames.size()));
    state.counters["cpu us/frame"] =
        (ProcessCpuSeconds() - cpuBefore) * 1e6 / double(state.iterations() * kPlaybacks * int64_t(frames.size()));
}
BENCHMARK(BM_VideoPlaybackFourDecodeThreadsLibvpxFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
