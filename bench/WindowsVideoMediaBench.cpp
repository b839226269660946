// The platform media back end's decoding: every frame of a 1280 x 720
// RGB32 fixture through WindowsVideoMedia::DecodeRGBA (the media kit's
// reader with its sample and buffer objects, the bottom-up turn and the
// per-pixel swizzle) beside reading the same frames' bytes from the file
// and copying them into a 1280 x 720 image row by row (the floor). Target:
// at most twice the floor.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Video/Platform/WindowsVideoMedia.h"
#include "tools/avi-writer/AviWriter.h"

namespace
{
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 60;

AviWriterOptions FixtureOptions()
{
    AviWriterOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frameCount = kFrames;
    options.rate = 30;
    return options;
}

// The fixture, written once per run.
const std::string& Fixture()
{
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "orvex-bench-rgb32.avi").string();
        const std::vector<uint8_t> bytes = WriteAvi(FixtureOptions());
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        CreateFileSystem();
        return file;
    }();
    return path;
}

void BM_WindowsVideoMediaDecodeRGBA(benchmark::State& state)
{
    const std::string& path = Fixture();
    Image image(kWidth, kHeight, kTexFormatRGBA32);
    for (auto _ : state)
    {
        WindowsVideoMedia media;
        if (!media.Open(path.c_str(), kVideoMediaOpenRead, nullptr))
        {
            state.SkipWithError("the fixture does not open");
            return;
        }
        VideoFrameInfo info;
        for (int32_t n = 0; n < kFrames; ++n)
            media.DecodeRGBA(image, &info);
        benchmark::DoNotOptimize(image.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WindowsVideoMediaDecodeRGBA)->Unit(benchmark::kMillisecond);

// The frames' bytes read from the file at their places (the writer's
// layout: each frame's chunk among the audio-free "movi" chunks) and copied
// row by row.
void BM_WindowsVideoMediaReadAndCopyFloor(benchmark::State& state)
{
    const std::string& path = Fixture();
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    const std::vector<uint8_t> file = WriteAvi(FixtureOptions());
    // Each frame's chunk: found once by its bytes, as the index would give.
    std::vector<long> offsets;
    const std::vector<uint8_t> first = AviFrameBytes(FixtureOptions(), 0);
    for (size_t at = 0; at + 8 + frameBytes <= file.size() && offsets.size() < size_t(kFrames); ++at)
        if (std::memcmp(&file[at], "00db", 4) == 0)
        {
            offsets.push_back(long(at + 8));
            at += frameBytes;
        }
    if (offsets.size() != size_t(kFrames) || std::memcmp(&file[size_t(offsets[0])], first.data(), 64) != 0)
    {
        state.SkipWithError("the fixture's frames are not where expected");
        return;
    }
    Image image(kWidth, kHeight, kTexFormatRGBA32);
    std::vector<uint8_t> bytes(frameBytes);
    for (auto _ : state)
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr)
        {
            state.SkipWithError("the fixture does not open");
            return;
        }
        for (long offset : offsets)
        {
            std::fseek(in, offset, SEEK_SET);
            if (std::fread(bytes.data(), 1, frameBytes, in) != frameBytes)
                break;
            for (int32_t row = 0; row < kHeight; ++row)
                std::memcpy(image.GetRow(row), &bytes[size_t(row) * kWidth * 4], size_t(kWidth) * 4);
        }
        std::fclose(in);
        benchmark::DoNotOptimize(image.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WindowsVideoMediaReadAndCopyFloor)->Unit(benchmark::kMillisecond);
} // namespace
