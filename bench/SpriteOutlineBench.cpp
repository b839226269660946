// Sprite outlines of a 256 × 256 block (a ring with a notched rim and two
// islands): tracing with simplification, and the tessellation of the traced
// outlines, beside the GLU tessellation of the same contours alone (the
// figure to beat: the rest should cost no more than it).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Kits/Tess2/Tess2.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Meshes/SpriteOutline.h"
#include "Runtime/Meshes/TessellatorHooks.h"

namespace
{
constexpr int32_t kSize = 256;

// Builds a four-byte-per-pixel image in which only the fourth byte varies: 255 inside a shape, 0
// elsewhere. The other three bytes keep the zero they were filled with.
std::vector<uint8_t> MakePixels()
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            // Distances are taken from the pixel's centre to the middle of the block, so x = 0
            // gives dx = -127.5 and x = 255 gives 127.5.
            const float dx = x + 0.5f - 128.0f, dy = y + 0.5f - 128.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // The sine runs through twelve periods around the circle and moves the rim between
            // radius 104 and 116. That stays below 128, so the ring never reaches the edge of the
            // block.
            const float rim = 110.0f + 6.0f * std::sin(std::atan2(dy, dx) * 12.0f);
            const bool ring = r < rim && r > 60.0f;
            // The disc has radius 20 around dx = 10, so it reaches at most 30 from the middle and
            // stays clear of the ring, which starts beyond 60.
            const bool island = (dx - 10) * (dx - 10) + dy * dy < 400.0f || (x > 120 && x < 136 && y > 100 && y < 110);
            pixels[(size_t(y) * kSize + x) * 4 + 3] = ring || island ? 255 : 0;
        }
    return pixels;
}

void* KitCreate()
{
    return Tess2Create();
}
void KitAdd(void* t, const float* xy, int32_t n)
{
    Tess2AddContour(static_cast<Tess2Tessellator*>(t), xy, n);
}
bool KitRun(void* t)
{
    return Tess2Tessellate(static_cast<Tess2Tessellator*>(t));
}
const float* KitVertices(void* t, int32_t& n)
{
    return Tess2GetVertices(static_cast<Tess2Tessellator*>(t), n);
}
const int32_t* KitElements(void* t, int32_t& n)
{
    return Tess2GetElements(static_cast<Tess2Tessellator*>(t), n);
}
void KitDelete(void* t)
{
    Tess2Delete(static_cast<Tess2Tessellator*>(t));
}
// The entries are positional: create, add, run, vertices, elements, delete. The table has static
// storage, so the pointer handed to SetTessellatorHooks stays valid for the whole run.
const TessellatorHooks kKitHooks = {&KitCreate, &KitAdd, &KitRun, &KitVertices, &KitElements, &KitDelete};

struct Startup
{
    Startup()
    {
        InitializeCore();
        SetTessellatorHooks(&kKitHooks);
    }
};
// Constructed during static initialisation, so the core and the hooks are set before any benchmark
// body runs.
const Startup s_Startup;

void BM_TraceAndSimplify(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = MakePixels();
    for (auto _ : state)
    {
        // A fresh generator each iteration keeps earlier outlines out of the trace; its
        // construction and destruction are therefore timed too.
        SpriteOutlineGenerator generator;
        generator.GenerateSpriteOutline(pixels.data(), kSize, kSize, 0.5f, 0, true, 1, 1.0f, true);
        benchmark::DoNotOptimize(generator.GetOutlines().size());
    }
}
BENCHMARK(BM_TraceAndSimplify)->Unit(benchmark::kMicrosecond);

void BM_TessellateOutlines(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = MakePixels();
    SpriteOutlineGenerator generator;
    // Traced once before the loop, so the timing covers the tessellation and not the tracing.
    generator.GenerateSpriteOutline(pixels.data(), kSize, kSize, 0.5f, 0, true, 1, 1.0f, true);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    for (auto _ : state)
    {
        generator.TessellateSpriteOutline(vertices, indices, true);
        benchmark::DoNotOptimize(indices.size());
    }
}
BENCHMARK(BM_TessellateOutlines)->Unit(benchmark::kMicrosecond);

// The peer: the same contours through the GLU tessellator alone.
void BM_GluTessellationAlone(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = MakePixels();
    SpriteOutlineGenerator generator;
    generator.GenerateSpriteOutline(pixels.data(), kSize, kSize, 0.5f, 0, true, 1, 1.0f, true);
    // Flattened to x, y pairs ahead of the loop, so the copying is not timed.
    std::vector<std::vector<float>> contours;
    for (uint32_t i = 0; i < generator.GetOutlines().size(); ++i)
    {
        std::vector<float>& contour = contours.emplace_back();
        for (const Vector2f& p : generator.GetOutlinePoints(i))
        {
            contour.push_back(p.x);
            contour.push_back(p.y);
        }
    }
    for (auto _ : state)
    {
        Tess2Tessellator* tess = Tess2Create();
        // The count is in points, not floats: a contour of 6 floats passes 3.
        for (const std::vector<float>& contour : contours)
            Tess2AddContour(tess, contour.data(), int32_t(contour.size() / 2));
        Tess2Tessellate(tess);
        int32_t triangles = 0;
        benchmark::DoNotOptimize(Tess2GetElements(tess, triangles));
        Tess2Delete(tess);
    }
}
BENCHMARK(BM_GluTessellationAlone)->Unit(benchmark::kMicrosecond);
} // namespace
