// The realtime GI debug view's texture work.
//
// RefreshUnchanged: RefreshDebugTexture when neither the type, the system
// nor the update counter changed (the content hash alone), beside the floor
// of one SpookyHash128 over 12 bytes. Target: within 2x.
//
// BuildIrradiance: BuildDebugTexture of a 256 x 256 irradiance region (the
// block read from the atlas, a new texture object, its pixels written and
// applied), beside the floor of copying the same rows with memcpy into a
// texture's pixels. Target: within 3x. BuildIrradiance_TextureObject is
// the share of that made by the texture object alone (BuildSystemTexture
// and its destruction); its counter "share" is that time over the build's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "bench/GIBenchSupport.h"
#include "tools/gi-data/GIDataWriter.h"

namespace
{
constexpr int32_t kSide = 256;
const char* const kFolder = "mem:/bench/GI/Debug";

struct DebugScene
{
    LightmapSettings* settings = nullptr;
    EnlightenRuntimeManager* manager = nullptr;
    Hash128 guid;
    Texture2D* atlas = nullptr;
};

// One system of 256 x 256 output texels alone in a 256 x 256 atlas.
DebugScene& Scene()
{
    static DebugScene scene;
    if (scene.manager != nullptr)
        return scene;
    scene.settings = gibench::StartEngine();
    const giwriter::SystemDescription d = gibench::Described(0x40, kSide);
    gibench::PutSystemFiles(kFolder, d);
    EnlightenSceneMapping& mapping = scene.settings->GetSceneMapping();
    EnlightenSystemInformation system;
    std::memcpy(system.inputSystemHash.hashData.bytes, d.systemGuid, 16);
    system.radiositySystemHash = system.inputSystemHash;
    system.atlasIndex = 0;
    mapping.GetSystems().push_back(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kSide;
    atlas.atlasHash = Hash128(0xa71a5, 1);
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlases().push_back(atlas);
    mapping.RebuildLookup();
    scene.manager = gibench::LoadScene(scene.settings, kFolder);
    scene.guid = system.inputSystemHash;
    scene.atlas = scene.manager->GetSystemOutputTexture(system.radiositySystemHash, 0);
    return scene;
}

void BM_RefreshUnchanged(benchmark::State& state)
{
    DebugScene& scene = Scene();
    GIDebugVisualisation debug;
    debug.m_SelectedSystem = scene.guid;
    debug.m_TextureType = kGITextureIrradiance;
    debug.RefreshDebugTexture(*scene.manager);
    Texture2D* shown = debug.m_DebugTexture;
    if (shown == nullptr)
    {
        state.SkipWithError("no irradiance texture");
        return;
    }
    for (auto _ : state)
    {
        debug.RefreshDebugTexture(*scene.manager);
        benchmark::DoNotOptimize(debug.m_ContentHash);
    }
    if (debug.m_DebugTexture != shown)
        state.SkipWithError("the texture was rebuilt");
}
BENCHMARK(BM_RefreshUnchanged);

void BM_RefreshUnchanged_Floor(benchmark::State& state)
{
    const Hash128 guid = Scene().guid;
    int32_t bytes[3] = {kGITextureIrradiance, 0, 0};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bytes);
        uint64_t first = guid.hashData.u64[0];
        uint64_t second = guid.hashData.u64[1];
        SpookyHash128(bytes, sizeof(bytes), &first, &second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
    }
}
BENCHMARK(BM_RefreshUnchanged_Floor);

double s_BuildSeconds = 0.0;

void BM_BuildIrradiance(benchmark::State& state)
{
    DebugScene& scene = Scene();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        Texture2D* texture = BuildDebugTexture(*scene.manager, scene.guid, kGITextureIrradiance);
        if (texture == nullptr)
        {
            state.SkipWithError("no irradiance texture");
            break;
        }
        benchmark::DoNotOptimize(texture);
        DestroyAndFreeObject(texture);
    }
    s_BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_BuildIrradiance)->Unit(benchmark::kMicrosecond);

void BM_BuildIrradiance_TextureObject(benchmark::State& state)
{
    Scene();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        Texture2D* texture = BuildSystemTexture(kSide, kSide, kGITextureIrradiance);
        benchmark::DoNotOptimize(texture);
        DestroyAndFreeObject(texture);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (s_BuildSeconds > 0.0)
        state.counters["share"] = seconds / s_BuildSeconds;
}
BENCHMARK(BM_BuildIrradiance_TextureObject)->Unit(benchmark::kMicrosecond);

void BM_BuildIrradiance_Memcpy(benchmark::State& state)
{
    DebugScene& scene = Scene();
    if (scene.atlas == nullptr)
    {
        state.SkipWithError("no atlas");
        return;
    }
    ImageReference source;
    if (!scene.atlas->GetWriteImageReference(source, 0, 0))
    {
        state.SkipWithError("the atlas has no pixels");
        return;
    }
    Texture2D* target = BuildSystemTexture(kSide, kSide, kGITextureIrradiance);
    ImageReference destination;
    if (target == nullptr || !target->GetWriteImageReference(destination, 0, 0))
    {
        state.SkipWithError("no target pixels");
        return;
    }
    const size_t row = size_t(kSide) * 4;
    for (auto _ : state)
    {
        for (int32_t y = 0; y < kSide; ++y)
            std::memcpy(destination.GetRow(y), source.GetRow(y), row);
        benchmark::DoNotOptimize(destination.GetRow(0));
        benchmark::ClobberMemory();
    }
    DestroyAndFreeObject(target);
}
BENCHMARK(BM_BuildIrradiance_Memcpy)->Unit(benchmark::kMicrosecond);
} // namespace
