// The WebM back end's decoding: 250 frames of a 1280 x 720 fixture through
// WebMVideoMedia::DecodePlanes (the container walk, libvpx, the vertical
// flip and the three plane copies) beside libvpx's decoder called directly
// on the same VP8 frames taken out beforehand (the floor); and
// ConvertI420ToRGBA over one 1280 x 720 frame beside a plain per-pixel loop
// of the same formula (the floor of clear code; the 8-pixel steps are plain
// code the compiler may vectorise).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "Runtime/Video/WebM/WebMColourConversion.h"
#include "Runtime/Video/WebM/WebMVideoMedia.h"
#include "bench/WebMBenchFixture.h"

namespace
{
constexpr uint32_t kWidth = kWebMBenchWidth;
constexpr uint32_t kHeight = kWebMBenchHeight;
constexpr int kFrames = 250;

// The fixture, written once per machine.
const std::string& Fixture()
{
    static const std::string path = WriteWebMBenchFixture(kFrames);
    return path;
}

void BM_WebMDecodePlanes(benchmark::State& state)
{
    const std::string& path = Fixture();
    Image y(kWidth, kHeight, kTexFormatAlpha8);
    Image cb(kWidth / 2, kHeight / 2, kTexFormatAlpha8);
    Image cr(kWidth / 2, kHeight / 2, kTexFormatAlpha8);
    for (auto _ : state)
    {
        WebMVideoMedia media;
        if (!media.Open(path.c_str(), kVideoMediaOpenRead, nullptr))
        {
            state.SkipWithError("the fixture does not open");
            return;
        }
        VideoFrameInfo info;
        for (int n = 0; n < kFrames; ++n)
            media.DecodePlanes(&y, &cb, &cr, &info);
        benchmark::DoNotOptimize(y.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WebMDecodePlanes)->Unit(benchmark::kMillisecond);

void BM_WebMDecodePlanesLibvpxFloor(benchmark::State& state)
{
    const std::string& path = Fixture();
    std::vector<std::vector<uint8_t>> frames;
    if (!ExtractWebMBenchFrames(path, frames))
    {
        state.SkipWithError("the fixture does not open");
        return;
    }
    for (auto _ : state)
    {
        DecodeWebMBenchFramesWithLibvpx(frames);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
}
BENCHMARK(BM_WebMDecodePlanesLibvpxFloor)->Unit(benchmark::kMillisecond);

struct Frame
{
    Frame() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size()), rgba(y.size() * 4)
    {
        std::mt19937 random(3);
        for (std::vector<uint8_t>* plane : {&y, &u, &v})
            for (uint8_t& sample : *plane)
                sample = uint8_t(random());
    }
    std::vector<uint8_t> y, u, v, rgba;
};

void BM_ConvertI420ToRGBA(benchmark::State& state)
{
    Frame frame;
    I420Frame planes;
    planes.y = frame.y.data();
    planes.u = frame.u.data();
    planes.v = frame.v.data();
    planes.yStride = kWidth;
    planes.uStride = planes.vStride = kWidth / 2;
    planes.width = kWidth;
    planes.height = kHeight;
    for (auto _ : state)
    {
        ConvertI420ToRGBA(planes, frame.rgba.data(), kWidth * 4);
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ConvertI420ToRGBA);

void BM_ConvertI420ToRGBAPlainFloor(benchmark::State& state)
{
    Frame frame;
    for (auto _ : state)
    {
        for (uint32_t row = 0; row < kHeight; ++row)
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                uint8_t* out = &frame.rgba[(size_t(row) * kWidth + x) * 4];
                const size_t chroma = size_t(row / 2) * (kWidth / 2) + x / 2;
                ConvertI420Pixel(frame.y[size_t(row) * kWidth + x], frame.u[chroma], frame.v[chroma], out);
                out[3] = 255;
            }
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ConvertI420ToRGBAPlainFloor);
} // namespace
