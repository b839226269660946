/*
 * Times terrain height queries, height edits and base map rebuilds, each next to a hand-written
 * loop doing comparable arithmetic on plain arrays. Two function-local statics hold the inputs:
 * the first benchmark that asks for one builds it ahead of its timed loop, and later ones reuse
 * it. The floors read vectors copied out of the engine objects during that setup, so both sides
 * start from the same samples, texels and weights. SetHeightsRegion writes into the shared
 * heightmap, so what that holds depends on which benchmarks have already run.
 */
#include <benchmark/benchmark.h>

// The terrain data's hot paths beside their floors:
// - interpolated heights at 1,000,000 scattered (u, v) of a 1025 x 1025
//   heightmap (clamped indices, the cell's triangle, 16-bit samples scaled),
//   beside a plain bilinear sample of a float copy of the grid. Target:
//   within 2x of the floor.
// - the same heights asked through the terrain module at world positions
//   (the object's class checked, the rectangle tested, origin.y added),
//   beside the same floor. Target: within 2.5x of the floor.
// - a 65 x 65 height edit with its patch update (not delayed: every level's
//   errors recomputed over the touched patches), beside writing the same
//   samples into the 16-bit array alone. The error recomputation is the
//   rule's cost; the ratio is stated, no target.
// - the base map at 1024 x 1024 from four 256 x 256 layers and a 512 x 512
//   alphamap, beside a plain loop blending the same sampled texels with the
//   same weights in bytes. Target: within 1.5x of the floor.

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int32_t kQueries = 1000000;
// 1025 samples bound 1024 cells, so with the 1024-unit width set below one cell is one unit wide.
constexpr int32_t kSide = 1025;

// The result stays between 0.25 and 0.75, inside the normalised range of 0 to 1; at a terrain
// height of 200 that is 50 to 150 units.
float Surface(int32_t x, int32_t y)
{
    return 0.5f + 0.25f * std::sin(0.01f * float(x)) * std::cos(0.013f * float(y));
}

// plain is a snapshot taken at construction: a later edit of heightmap does not reach it, so the
// two agree only until SetHeightsRegion has run.
struct Heights
{
    Heightmap heightmap{nullptr};
    std::vector<float> plain;
    std::vector<float> us, vs;
    std::vector<float> edit;

    Heights()
    {
        InitializeMainThreadMemory();
        heightmap.SetResolution(kSide);
        heightmap.SetSize(Vector3f(1024, 200, 1024));
        std::vector<float> values(size_t(kSide) * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                values[size_t(y) * kSide + size_t(x)] = Surface(x, y);
        heightmap.SetHeights(0, 0, kSide, kSide, values.data(), false);
        // The float copy in the same x-major order, in world units.
        plain.resize(size_t(kSide) * kSide);
        // Reading back through GetHeight, not calling Surface again, gives the copy the same
        // 16-bit rounding as the samples it stands beside.
        for (int32_t x = 0; x < kSide; ++x)
            for (int32_t y = 0; y < kSide; ++y)
                plain[size_t(x) * kSide + size_t(y)] = heightmap.GetHeight(x, y);
        // The fixed seed gives every run the same points, which keeps timings comparable between
        // runs.
        Random random(7);
        for (int32_t i = 0; i < kQueries; ++i)
        {
            // The factor keeps the floor's unclamped lookup inside the grid: 0.999 * 1024 =
            // 1022.976 selects cell 1022, whose far neighbour is sample 1023 of 0 to 1024.
            us.push_back(random.GetFloat() * 0.999f);
            vs.push_back(random.GetFloat() * 0.999f);
        }
        // The values run from 0.3 to 0.3096 and repeat every 97 entries; as 97 does not divide 65,
        // neighbouring rows differ.
        for (int32_t i = 0; i < 65 * 65; ++i)
            edit.push_back(0.3f + 0.0001f * float(i % 97));
    }
};

Heights& TheHeights()
{
    static Heights heights;
    return heights;
}

void InterpolatedHeight(benchmark::State& state)
{
    Heights& h = TheHeights();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kQueries; ++i)
            sum += h.heightmap.GetInterpolatedHeight(h.us[size_t(i)], h.vs[size_t(i)]);
        // The sum is handed over so that the compiler has to keep the queries that produced it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void InterpolatedHeightPlainBilinear(benchmark::State& state)
{
    Heights& h = TheHeights();
    const float* grid = h.plain.data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kQueries; ++i)
        {
            // Scaling by the cell count splits a coordinate into cell and fraction: u = 0.3 gives
            // fx = 307.2, so x = 307 and a = 0.2.
            const float fx = h.us[size_t(i)] * float(kSide - 1), fy = h.vs[size_t(i)] * float(kSide - 1);
            const int32_t x = int32_t(fx), y = int32_t(fy);
            const float a = fx - float(x), b = fy - float(y);
            // The grid is x-major, so adding kSide steps one sample in x and adding 1 steps one in
            // y. The two lerps along x are then blended along y.
            const float* at = grid + size_t(x) * kSide + size_t(y);
            const float bottom = at[0] + (at[kSide] - at[0]) * a;
            const float top = at[1] + (at[kSide + 1] - at[1]) * a;
            sum += bottom + (top - bottom) * b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void InterpolatedHeightThroughModule(benchmark::State& state)
{
    Heights& h = TheHeights();
    // The library may call this function several times while it settles on an iteration count; the
    // static builds the terrain on the first call only. TheHeights() above has run
    // InitializeMainThreadMemory by then.
    static TerrainData* data = [&h] {
        InitializeObjectModel();
        auto* made = static_cast<TerrainData*>(
            Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        made->GetHeightmap().SetResolution(kSide);
        made->GetHeightmap().SetSize(Vector3f(1024, 200, 1024));
        std::vector<float> values(size_t(kSide) * kSide);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                values[size_t(y) * kSide + size_t(x)] = Surface(x, y);
        made->GetHeightmap().SetHeights(0, 0, kSide, kSide, values.data(), false);
        return made;
    }();
    TerrainModule module;
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kQueries; ++i)
        {
            float height = 0.0f;
            // With the origin at zero and a 1024-unit terrain, u * 1024 is the world position of
            // the same point the other two height benchmarks sample.
            module.SampleHeight(data, origin, Vector3f(h.us[size_t(i)] * 1024.0f, 0.0f, h.vs[size_t(i)] * 1024.0f),
                                height);
            sum += height;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}

void SetHeightsRegion(benchmark::State& state)
{
    Heights& h = TheHeights();
    // Every iteration writes the same 65 x 65 block, samples 480 to 544 on both axes, so after the
    // first one the stored heights no longer change but the work is repeated.
    for (auto _ : state)
        h.heightmap.SetHeights(480, 480, 65, 65, h.edit.data(), false);
    state.SetItemsProcessed(int64_t(state.iterations()) * 65 * 65);
}

void SetHeightsRegionFloorSamplesAlone(benchmark::State& state)
{
    Heights& h = TheHeights();
    // A private array, so this floor leaves the shared heightmap untouched.
    std::vector<int16_t> samples(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 65; ++i)
            for (int32_t j = 0; j < 65; ++j)
            {
                // The edit is stored in rows along x and the samples are x-major, hence the
                // swapped indices. Rounding is to nearest: 0.3 * 32766 = 9829.8 becomes 9830. The
                // clamp comes before the cast so the value fits in 16 bits.
                const float rounded = std::floor(h.edit[size_t(j * 65 + i)] * 32766.0f + 0.5f);
                samples[size_t(480 + i) * kSide + size_t(480 + j)] =
                    int16_t(std::min(std::max(rounded, 0.0f), 32766.0f));
            }
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 65 * 65);
}

// --- the base map ----------------------------------------------------------------------------

constexpr int32_t kBase = 1024, kAlphamap = 512, kLayerSide = 256, kLayers = 4;

struct BaseMapScene
{
    TerrainData* terrain = nullptr;
    std::vector<std::vector<uint32_t>> texels; // the mip the base map samples
    int32_t mipSide = 0;
    std::vector<uint8_t> weights;

    BaseMapScene()
    {
        // A full run reaches this call and the next a second time, after the height benchmarks, so
        // both have to stay repeatable within one process.
        InitializeMainThreadMemory();
        InitializeObjectModel();
        terrain = static_cast<TerrainData*>(
            Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        terrain->GetHeightmap().SetResolution(513);
        terrain->GetHeightmap().SetSize(Vector3f(1000, 100, 1000));
        SplatDatabase& splats = terrain->GetSplatDatabase();
        splats.SetAlphamapResolution(kAlphamap);
        splats.SetBaseMapResolution(kBase);
        SplatPrototype layers[kLayers];
        for (int32_t i = 0; i < kLayers; ++i)
        {
            auto* texture = static_cast<Texture2D*>(
                Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            texture->InitTexture(kLayerSide, kLayerSide, kTexFormatRGBA32, kTextureCreateMipMap);
            std::vector<ColorRGBA32> pixels;
            // Red wraps at 256 and climbs faster in each layer, green is the row number, and blue
            // is 0, 40, 80 or 120, so the layers differ from one another.
            for (int32_t p = 0; p < kLayerSide * kLayerSide; ++p)
                pixels.push_back(ColorRGBA32(uint8_t(p * (i + 1)), uint8_t(p >> 8), uint8_t(40 * i), 255));
            texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
            // Level 1 is read back below for the floor, so the chain has to be rebuilt after level
            // 0 is filled.
            texture->RebuildMipMap();
            layers[i].texture = PPtr<Texture2D>(texture);
            layers[i].tileSize = Vector2f(125.0f, 125.0f);
        }
        splats.SetSplatPrototypes(layers, kLayers);
        std::vector<float> painted;
        for (int32_t p = 0; p < kAlphamap * kAlphamap; ++p)
        {
            // Layers 0 and 1 cross-fade and their weights add up to 1: first = 51 gives 0.2 and
            // 0.8. Layers 2 and 3 stay at zero, yet the floor still multiplies them in.
            const int32_t first = p % 256;
            painted.push_back(float(first) / 255.0f);
            painted.push_back(float(255 - first) / 255.0f);
            painted.push_back(0.0f);
            painted.push_back(0.0f);
        }
        splats.SetAlphamaps(0, 0, kAlphamap, kAlphamap, painted.data());
        // The floor's inputs: each layer at the base map's mip (8 tiles of
        // 128 pixels over 256 x 256 texels: mip 1) and the weight bytes.
        mipSide = kLayerSide / 2;
        for (int32_t i = 0; i < kLayers; ++i)
        {
            std::vector<ColorRGBA32> mip(size_t(mipSide) * mipSide);
            splats.GetSplatPrototypes()[uint32_t(i)].texture->GetPixels32(1, mip.data(), int32_t(mip.size()));
            std::vector<uint32_t> packed;
            for (const ColorRGBA32& c : mip)
                packed.push_back(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24);
            texels.push_back(packed);
        }
        // The weights are copied out of this temporary array because the scene outlives the
        // constructor.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        splats.GetAlphamapBytes(bytes, false);
        weights.assign(bytes.begin(), bytes.end());
    }
};

BaseMapScene& TheScene()
{
    static BaseMapScene scene;
    return scene;
}

void RecalculateBasemap(benchmark::State& state)
{
    SplatDatabase& splats = TheScene().terrain->GetSplatDatabase();
    for (auto _ : state)
        splats.RecalculateBasemap(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBase * kBase);
}

void RecalculateBasemapFloorByteBlend(benchmark::State& state)
{
    BaseMapScene& scene = TheScene();
    std::vector<uint32_t> out(size_t(kBase) * kBase);
    // Positions are 16.16 fixed point, and the mask wraps them at the tile edge. This works only
    // while mipSide is a power of two: 128 gives 0x7FFFFF.
    const uint32_t mask = uint32_t(scene.mipSide) * 65536u - 1u;
    // 128 texels * 8 tiles / 1024 pixels is exactly one texel per pixel, 65536. The alphamap step
    // is half that, 32768, so two neighbouring pixels share one weight entry.
    const uint32_t step = uint32_t(double(scene.mipSide) * 8.0 / kBase * 65536.0);
    const uint32_t alphaStep = uint32_t(kAlphamap * 65536 / kBase);
    for (auto _ : state)
    {
        // Starting half a step in samples texel centres: 32768 is texel 0.5, and after 128 steps
        // the mask brings it back to 32768.
        uint32_t v = (step / 2) & mask;
        for (int32_t y = 0; y < kBase; ++y)
        {
            uint32_t u = (step / 2) & mask;
            const uint32_t row = (v >> 16) * uint32_t(scene.mipSide);
            const uint8_t* weightRow =
                scene.weights.data() + size_t((uint32_t(y) * alphaStep) >> 16) * kAlphamap * kLayers;
            for (int32_t x = 0; x < kBase; ++x)
            {
                const uint8_t* w = weightRow + size_t((uint32_t(x) * alphaStep) >> 16) * kLayers;
                const uint32_t at = row + (u >> 16);
                uint32_t redBlue = 0, greenAlpha = 0;
                for (int32_t i = 0; i < kLayers; ++i)
                {
                    const uint32_t c = scene.texels[size_t(i)][at];
                    // Two channels share one multiply. A lane reaches at most 255 * 255 = 65025,
                    // so it cannot carry into its neighbour. Each layer truncates separately: 255
                    // with weights 51 and 204 gives 50 + 203 = 253. The sums stay within a byte as
                    // long as a pixel's weights total no more than 256.
                    redBlue += (((c & 0x00FF00FFu) * w[i]) >> 8) & 0x00FF00FFu;
                    greenAlpha += ((((c >> 8) & 0x00FF00FFu) * w[i]) >> 8) & 0x00FF00FFu;
                }
                out[size_t(y) * kBase + size_t(x)] = redBlue | (greenAlpha << 8);
                u = (u + step) & mask;
            }
            v = (v + step) & mask;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBase * kBase);
}
} // namespace

// Wall-clock time decides the iteration count and the item rate here, so time spent waiting counts
// as well.
BENCHMARK(InterpolatedHeight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InterpolatedHeightPlainBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InterpolatedHeightThroughModule)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SetHeightsRegion)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SetHeightsRegionFloorSamplesAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RecalculateBasemap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RecalculateBasemapFloorByteBlend)->Unit(benchmark::kMillisecond)->UseRealTime();
