/*
 * Measures decode speed for two formats, each as a pair of cases reading one shared picture that
 * is encoded on first use. `DecodeOurs` takes either engine decoder through the same open, read
 * and error check, while the library cases make the matching calls by hand. Every case allocates
 * its output buffer before the timed loop and ends in `ReportPixels`, so the rates compare
 * directly.
 */
#include <benchmark/benchmark.h>

#include <spng.h>
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageDecoding.h"

// The PNG and JPEG decoders of the texture loader over a 2048 x 2048 file in
// memory, beside libspng's spng_decode_image and libturbojpeg's
// tjDecompress2 on the same bytes (the figures to beat, in Mpixel/s). Ours
// run as the loader runs them: RGBA32 rows for PNG, RGB24 for JPEG, last row
// first.

namespace
{
constexpr int kSize = 2048;

struct Files
{
    std::vector<uint8_t> png;
    std::vector<uint8_t> jpeg;
};

// A smooth picture with grain, so that neither codec meets only flat runs.
const Files& EncodedFiles()
{
    static Files files;
    // An empty `png` marks the first call; later calls reuse the same bytes, and encoding stays
    // outside the timed loops.
    if (files.png.empty())
    {
        InitializeCore();
        Image picture(kSize, kSize, kTexFormatRGBA32);
        uint32_t seed = 12345;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                seed = seed * 1664525u + 1013904223u;
                uint8_t* p = picture.GetRow(y) + x * 4;
                // x >> 3 runs from 0 to 255 and the grain adds 0 to 7, so near the right edge 255
                // + 7 = 262 wraps to 6 in the byte.
                p[0] = uint8_t((x >> 3) + (seed >> 29));
                p[1] = uint8_t((y >> 3) + (seed >> 28));
                p[2] = uint8_t(((x + y) >> 4) ^ (seed >> 30));
                // x * y peaks at 2047 * 2047 = 4190209, which shifted by 14 gives 255, so alpha
                // falls from 255 to 0 without wrapping.
                p[3] = uint8_t(255 - ((x * y) >> 14));
            }
        EncodeImageToPNG(picture, files.png);
        EncodeImageToJPG(picture, files.jpeg, 90);
    }
    return files;
}

void ReportPixels(benchmark::State& state)
{
    // One iteration counts as 2048 * 2048 / 1e6 = 4.19 Mpixel, and `kIsRate` divides the total by
    // the elapsed time.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kSize) * kSize / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

template<class Decoder>
void DecodeOurs(benchmark::State& state, const std::vector<uint8_t>& file, TextureFormat format, int32_t bytesPerPixel)
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * size_t(bytesPerPixel));
    for (auto _ : state)
    {
        // Source and decoder are rebuilt in each pass, so their set-up is part of the measured
        // time.
        MemoryImageSource source{file.data(), file.size()};
        Decoder decoder;
        decoder.Open(&source, MemoryImageSource::Read);
        decoder.ReadPixels(pixels.data(), kSize * bytesPerPixel, true, format);
        if (decoder.HasError())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    ReportPixels(state);
}

void BM_PngDecode_Ours(benchmark::State& state)
{
    DecodeOurs<PngImageDecoder>(state, EncodedFiles().png, kTexFormatRGBA32, 4);
}
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond);

void BM_PngDecode_Spng(benchmark::State& state)
{
    const std::vector<uint8_t>& file = EncodedFiles().png;
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        spng_ctx* context = spng_ctx_new(0);
        spng_set_png_buffer(context, file.data(), file.size());
        if (spng_decode_image(context, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0) != 0)
            state.SkipWithError("spng failed");
        spng_ctx_free(context);
        benchmark::DoNotOptimize(pixels.data());
    }
    ReportPixels(state);
}
BENCHMARK(BM_PngDecode_Spng)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_Ours(benchmark::State& state)
{
    DecodeOurs<JpegImageDecoder>(state, EncodedFiles().jpeg, kTexFormatRGB24, 3);
}
BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_TurboJpeg(benchmark::State& state)
{
    const std::vector<uint8_t>& file = EncodedFiles().jpeg;
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state)
    {
        // Pitch 0 means tightly packed rows, here 2048 * 3 = 6144 bytes, and the bottom-up flag
        // gives the row order our decoder is asked for.
        if (tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), pixels.data(), kSize, 0, kSize,
                          TJPF_RGB, TJFLAG_BOTTOMUP) != 0)
            state.SkipWithError("tjDecompress2 failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
    ReportPixels(state);
}
BENCHMARK(BM_JpegDecode_TurboJpeg)->Unit(benchmark::kMillisecond);
} // namespace
