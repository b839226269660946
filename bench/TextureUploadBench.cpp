// 64 MB of streamed 2D textures (sixteen 1024 x 1024 RGBA32 chains of one
// level in one resource file) through the asynchronous upload manager on a
// null device that only counts the bytes it is handed, beside a plain read of
// the same file and a memcpy of each texture's bytes (the floor: the manager
// reads into its ring and hands the ring bytes to the device). The figure is
// MB of texture bytes per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/AsyncUploadManager.h"

namespace
{
constexpr int32_t kSide = 1024;
constexpr uint64_t kTextureBytes = uint64_t(kSide) * kSide * 4;
constexpr int32_t kTextureCount = 16;

class CountingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID, int32_t, const uint8_t* data, size_t size, int32_t, int32_t, int32_t, int32_t,
                         uint32_t, int32_t, int32_t) override
    {
        bytes += size;
        if (data != nullptr && size != 0)
            checksum += data[size - 1];
    }
    uint64_t bytes = 0;
    uint64_t checksum = 0;
};

const std::string& ResourceFile()
{
    static const std::string path = []
    {
        InitializeCore();
        InitializeAsyncReadManager();
        GetGraphicsCaps().maxTextureSize = 4096;
        const std::string file = "/tmp/orvex-bench-texture-upload." + std::to_string(getpid()) + ".resS";
        std::vector<uint8_t> bytes(kTextureBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31 + 7);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        for (int32_t t = 0; t < kTextureCount && out != nullptr; ++t)
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        if (out != nullptr)
            std::fclose(out);
        std::atexit([] { std::remove(ResourceFile().c_str()); });
        return file;
    }();
    return path;
}

void Report(benchmark::State& state)
{
    state.counters["MB"] =
        benchmark::Counter(double(kTextureBytes) * kTextureCount / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AsyncUploadStreamed2D(benchmark::State& state)
{
    const std::string& path = ResourceFile();
    CountingDevice device;
    AsyncUploadManager manager;
    std::vector<AsyncUploadHandle> handles(kTextureCount);
    for (auto _ : state)
    {
        for (int32_t t = 0; t < kTextureCount; ++t)
        {
            AsyncUploadCommand* command = manager.GetCommand();
            command->textureID = TextureID(t + 1);
            command->width = command->dataWidth = kSide;
            command->height = command->dataHeight = kSide;
            command->format = kTexFormatRGBA32;
            command->dataSize = kTextureBytes;
            command->imageCount = 1;
            command->uploadFlags = 0;
            command->packed = 1u | (uint32_t(kTexDim2D) << kAsyncUploadDimensionShift);
            command->path = CoreString(path.c_str());
            command->fileOffset = uint64_t(t) * kTextureBytes;
            handles[size_t(t)] = manager.QueueUpload(command);
        }
        // The quality level's defaults: 2 ms a frame, a 4 MB ring (grown to
        // one texture's chain).
        manager.SyncUpload(device, kTextureCount, handles.back(), 4);
        manager.Update(device, 2, 4, 0);
    }
    benchmark::DoNotOptimize(device.checksum);
    if (device.bytes != uint64_t(state.iterations()) * kTextureBytes * kTextureCount)
        state.SkipWithError("not every texture reached the device");
    Report(state);
}

void BM_ReadFileAndMemcpy(benchmark::State& state)
{
    const std::string& path = ResourceFile();
    std::vector<uint8_t> read(kTextureBytes);
    std::vector<uint8_t> copy(kTextureBytes);
    for (auto _ : state)
    {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        for (int32_t t = 0; t < kTextureCount && in != nullptr; ++t)
        {
            if (std::fread(read.data(), 1, read.size(), in) != read.size())
                state.SkipWithError("short read");
            std::memcpy(copy.data(), read.data(), read.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        if (in != nullptr)
            std::fclose(in);
    }
    Report(state);
}

BENCHMARK(BM_AsyncUploadStreamed2D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFileAndMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
