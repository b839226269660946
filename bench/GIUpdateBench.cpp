// The realtime GI manager's per-frame step and its image and harmonics work.
//
// UpdateUnchanged: EnlightenRuntimeManager::Update of a scene of 64
// registered systems and 100 lights when nothing changed (the kit's worker
// idle: every frame's solve is flushed outside the timing), beside the floor
// of computing the 100 light keys and comparing the two content hashes.
// Target: within 1.5x.
//
// Dilate: DilateAndDownsampleImage of a 512 x 512 image (a covered disc on
// an uncovered ground) with one dilation and one downsample, beside the
// floor of one plain 3 x 3 average and one 2 x 2 average over the same
// image. Target: within 1.3x.
//
// ProjectFaces: ProjectFaceToSHFloat of six 64 x 64 faces, beside the floor
// of one plain loop evaluating the nine basis values per texel. Target:
// within 1.2x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/GILightInputs.h"
#include "Runtime/GI/Enlighten/GIMetaPassImage.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "bench/GIBenchSupport.h"
#include "tools/gi-data/GIDataWriter.h"

namespace
{
// Three pairs of benchmarks each time an engine call beside a hand-written loop that does a plain
// version of the same work. The inputs come from accessors holding function-local statics, built
// on the first call, which each benchmark makes before its timing loop. Both halves of a pair
// therefore read the same data and the setup cost stays out of the results. The two update
// benchmarks also share one live manager, whose light set the floor reads but does not change.
constexpr int32_t kSystems = 64;
constexpr int32_t kLights = 100;
// Scene() writes the system files under this path and loads from it, so both calls must use the
// same constant.
const char* const kFolder = "mem:/bench/GI/Update";

struct UpdateScene
{
    EnlightenRuntimeManager* manager = nullptr;
    std::vector<Light*> lights;
};

// 64 systems of 16 x 16 texels in one 128 x 128 atlas, and 100 lights of
// the three kinds the kit takes; two frames run so that every light, the
// environment and the materials are sent.
UpdateScene& Scene()
{
    // The manager is assigned only after the systems and lights exist, so a non-null pointer marks
    // a scene that is already built.
    static UpdateScene scene;
    if (scene.manager != nullptr)
        return scene;
    LightmapSettings* settings = gibench::StartEngine();
    SetManagerInContext(kGraphicsSettingsSlot,
                        Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject,
                                        kObjectCreateRegisterLocked));
    SetManagerInContext(kRenderSettingsSlot, Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject,
                                                             kObjectCreateRegisterLocked));
    EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    for (int32_t n = 0; n < kSystems; ++n)
    {
        const giwriter::SystemDescription d = gibench::Described(n, 16);
        gibench::PutSystemFiles(kFolder, d);
        EnlightenSystemInformation system;
        // The GUID that PutSystemFiles received also becomes the system's input hash and its
        // radiosity hash, so the mapping and the stored files agree on identity.
        std::memcpy(system.inputSystemHash.hashData.bytes, d.systemGuid, 16);
        system.radiositySystemHash = system.inputSystemHash;
        system.atlasIndex = 0;
        // The tiles form an 8 x 8 grid: system 13 lands at x = 5 * 16 = 80, y = 1 * 16 = 16. The
        // last one, 63, starts at 112, 112 and ends exactly at the atlas edge of 128. More systems
        // or larger tiles need a larger atlas.
        system.atlasOffsetX = (n % 8) * 16;
        system.atlasOffsetY = (n / 8) * 16;
        mapping.GetSystems().push_back(system);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 128;
    atlas.atlasHash = Hash128(0xa71a5, 2);
    atlas.firstSystemId = 0;
    mapping.GetSystemAtlases().push_back(atlas);
    // Runs once both the systems and the atlas are in the mapping, and before LoadScene is given
    // the settings.
    mapping.RebuildLookup();
    const int32_t kinds[] = {kLightPoint, kLightSpot, kLightDirectional};
    for (int32_t i = 0; i < kLights; ++i)
    {
        const char* classes[] = {"Light", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Light"), classes);
        Light* light = static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
        // Cycling by i % 3 gives 34 point, 33 spot and 33 directional lights.
        light->SetType(kinds[i % 3]);
        // Intensities run from 1.00 to 1.99, so no two lights share one.
        light->SetIntensity(1.0f + 0.01f * float(i));
        scene.lights.push_back(light);
    }
    scene.manager = gibench::LoadScene(settings, kFolder);
    for (int frame = 0; frame < 2; ++frame)
    {
        scene.manager->Update();
        scene.manager->GetUpdateManager()->Flush();
    }
    return scene;
}

void BM_UpdateUnchanged(benchmark::State& state)
{
    UpdateScene& scene = Scene();
    // A scene that came up short would give Update less work and a misleadingly good time, so the
    // run is reported as an error instead of being measured.
    if (scene.manager->GetRegisteredSystems().Size() != size_t(kSystems) ||
        scene.manager->GetLightSet().Size() != size_t(kLights))
    {
        state.SkipWithError("the scene did not register its systems and lights");
        return;
    }
    for (auto _ : state)
    {
        scene.manager->Update();
        state.PauseTiming();
        // Flushing after each step keeps one frame's solve from overlapping the next timed Update.
        scene.manager->GetUpdateManager()->Flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateUnchanged)->Unit(benchmark::kMicrosecond);

void BM_UpdateUnchanged_Floor(benchmark::State& state)
{
    UpdateScene& scene = Scene();
    HashedSet<HashedKeyWithID>& held = scene.manager->GetLightSet();
    // Taken once outside the loop, so an iteration pays for hashing the requested set only. It
    // stays valid because nothing in the loop alters the held set.
    const Hash128 heldHash = held.GetContentHash();
    for (auto _ : state)
    {
        // Built anew in each iteration, so filling and destroying the set are part of the floor's
        // time.
        HashedSet<HashedKeyWithID> requested(kMemTempAlloc);
        for (Light* light : scene.lights)
        {
            HashedKeyWithID entry;
            entry.key = ComputeGILightKey(*light);
            entry.instanceID = light->GetInstanceID();
            requested.Append(entry);
        }
        benchmark::DoNotOptimize(requested.GetContentHash() == heldHash);
    }
}
BENCHMARK(BM_UpdateUnchanged_Floor)->Unit(benchmark::kMicrosecond);

constexpr int32_t kImageSide = 512;

// A disc of covered texels (alpha 255, a colour ramp) on uncovered ones.
const std::vector<uint8_t>& DiscImage()
{
    static std::vector<uint8_t> image;
    if (!image.empty())
        return image;
    // Zero fill leaves every texel outside the disc with alpha 0, which is what marks it
    // uncovered.
    image.assign(size_t(kImageSide) * kImageSide * 4, 0);
    for (int32_t y = 0; y < kImageSide; ++y)
        for (int32_t x = 0; x < kImageSide; ++x)
        {
            const int32_t dx = x - kImageSide / 2;
            const int32_t dy = y - kImageSide / 2;
            // The radius is 512 / 3 = 170 in integer arithmetic. Texel (426, 256) has dx = 170 and
            // 28900 > 28900 is false, so it is covered; (427, 256) gives 29241 and is skipped.
            if (dx * dx + dy * dy > (kImageSide / 3) * (kImageSide / 3))
                continue;
            uint8_t* texel = &image[(size_t(y) * kImageSide + size_t(x)) * 4];
            // The casts keep the low eight bits, so the ramp repeats every 256 texels: x = 300
            // stores 44.
            texel[0] = uint8_t(x);
            texel[1] = uint8_t(y);
            texel[2] = uint8_t(x + y);
            texel[3] = 255;
        }
    return image;
}

void BM_Dilate(benchmark::State& state)
{
    const std::vector<uint8_t>& image = DiscImage();
    // One downsample halves both sides, so 256 x 256 x 4 bytes are a quarter of the input.
    // Changing the downsample count changes the size needed here.
    std::vector<uint8_t> output(image.size() / 4);
    for (auto _ : state)
    {
        DilateAndDownsampleImage(image.data(), kImageSide, kImageSide, 1, 1, output.data(), nullptr);
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_Dilate)->Unit(benchmark::kMicrosecond);

void BM_Dilate_Floor(benchmark::State& state)
{
    const std::vector<uint8_t>& image = DiscImage();
    std::vector<uint8_t> averaged(image.size());
    std::vector<uint8_t> output(image.size() / 4);
    const int32_t side = kImageSide;
    for (auto _ : state)
    {
        // One 3 x 3 average of every texel's four bytes.
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    int32_t sum = 0;
                    // Neighbours beyond the border are left out and the divisor follows: 4 at a
                    // corner, 6 along an edge, 9 inside. Uncovered texels still count as zeros.
                    int32_t count = 0;
                    for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                        for (int32_t nx = x - 1; nx <= x + 1; ++nx)
                            if (nx >= 0 && ny >= 0 && nx < side && ny < side)
                            {
                                sum += image[(size_t(ny) * size_t(side) + size_t(nx)) * 4 + size_t(c)];
                                ++count;
                            }
                    averaged[(size_t(y) * size_t(side) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / count);
                }
        // One 2 x 2 average into half the size.
        const int32_t half = side / 2;
        for (int32_t y = 0; y < half; ++y)
            for (int32_t x = 0; x < half; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    auto at = [&](int32_t px, int32_t py)
                    { return averaged[(size_t(py) * size_t(side) + size_t(px)) * 4 + size_t(c)]; };
                    // Reads the finished first pass, not the source image. The bytes promote to
                    // int, so four of 255 sum to 1020 and shift down to 255 without overflow;
                    // fractions are dropped.
                    output[(size_t(y) * size_t(half) + size_t(x)) * 4 + size_t(c)] = uint8_t(
                        (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >>
                        2);
                }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(BM_Dilate_Floor)->Unit(benchmark::kMicrosecond);

constexpr int32_t kFaceSize = 64;

// A face's frame: a direction through it is forward + u * a + v * b, with a and b the texel's
// position across and down the texel rows.
struct FaceBasis
{
    Vector3f u;
    Vector3f v;
    Vector3f forward;
};
// Ordered +X, -X, +Y, -Y, +Z, -Z. For the first face, a = b = 0 gives (1, 0, 0) and a = b = 1
// gives (1, -1, -1) before normalising.
const FaceBasis kFaces[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},  {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},   {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
};

// One face of RGBA floats, reused for all six directions. Red steps from 0.25 to 0.85 in a cycle
// of seven; as 64 % 7 is 1, each row starts one step further on.
const std::vector<float>& FaceTexels()
{
    static std::vector<float> texels;
    if (texels.empty())
        for (int32_t i = 0; i < kFaceSize * kFaceSize; ++i)
            texels.insert(texels.end(), {0.25f + float(i % 7) * 0.1f, 0.5f, 0.75f, 1.0f});
    return texels;
}

void BM_ProjectFaces(benchmark::State& state)
{
    const std::vector<float>& texels = FaceTexels();
    for (auto _ : state)
    {
        SphericalHarmonicsL2 sh;
        // The same object is passed through all six faces, so it is cleared once per iteration,
        // not once per face.
        sh.SetZero();
        for (const FaceBasis& face : kFaces)
            ProjectFaceToSHFloat(texels.data(), kFaceSize, face.u, face.v, face.forward, 1.0f, false, sh);
        benchmark::DoNotOptimize(&sh);
    }
}
BENCHMARK(BM_ProjectFaces)->Unit(benchmark::kMicrosecond);

void BM_ProjectFaces_Floor(benchmark::State& state)
{
    const std::vector<float>& texels = FaceTexels();
    for (auto _ : state)
    {
        // Nine sums for each of three colour channels; alpha is not projected.
        float sums[3][9] = {};
        for (const FaceBasis& face : kFaces)
            for (int32_t j = 0; j < kFaceSize; ++j)
                for (int32_t i = 0; i < kFaceSize; ++i)
                {
                    const float a = FaceTexelCentre(i, kFaceSize);
                    const float b = FaceTexelCentre(j, kFaceSize);
                    // Texels away from the face centre lie farther than 1 from the origin, so the
                    // vector is brought to unit length before the basis is evaluated.
                    const Vector3f direction = Normalize(face.forward + face.u * a + face.v * b);
                    float basis[9];
                    EvaluateSHBasisL2(direction, basis);
                    const float* texel = &texels[(size_t(j) * kFaceSize + size_t(i)) * 4];
                    for (int c = 0; c < 3; ++c)
                        for (int k = 0; k < 9; ++k)
                            sums[c][k] += texel[c] * basis[k];
                }
        benchmark::DoNotOptimize(sums);
    }
}
BENCHMARK(BM_ProjectFaces_Floor)->Unit(benchmark::kMicrosecond);
} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
