// The procedural materials' worker and the procedural texture kit beside
// plain generation loops.
//
// System: 40 ProceduralMaterials with four 256 x 256 RGBA8 outputs each are
// rebuilt through QueueSubstance, the worker, the merge and the frame step's
// uploads (at most 40 materials a frame) on the null device; the work seam's
// render fills each image with the kit's noise (stb_perlin, as the kit's
// noise generator computes it). The floor calls the same fill for the same
// 160 images and uploads each through the same device call. Target: the
// system within 1.25x of the floor; "uploadFrames" counts the frame steps an
// iteration uploaded in (the upload rule's extra frames are counted, not
// hidden); the main thread steps frames without waiting between them.
//
// Kit: 16 DXT5 outputs of 512 x 512 (full chains) through substanceHandleRun
// against a loop of the same noise and stb_compress_dxt_block over the same
// pixels and levels. Target: within 1.1x.

#include <benchmark/benchmark.h>

#include <stb_dxt.h>
#include <stb_perlin.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/ProceduralWork.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kMaterials = 40;
constexpr int kOutputs = 4;
constexpr int kSide = 256;
constexpr int kKitOutputs = 16;

uint8_t ToByte(float value)
{
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, value * 255.0f + 0.5f)));
}

// The kit's noise: grey perlin noise of scale 4, opaque.
void FillNoise(uint8_t* pixels, int width, int height, int seed)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float n = stb_perlin_noise3_seed(float(x) * 4.0f / float(width), float(y) * 4.0f / float(height),
                                                   0.0f, 0, 0, 0, seed);
            uint8_t* texel = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            texel[0] = texel[1] = texel[2] = ToByte(n * 0.5f + 0.5f);
            texel[3] = 255;
        }
}

bool GenerateNoise(ProceduralMaterialData& copy)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    for (const ProceduralOutputRecord& record : copy.outputs)
    {
        SubstanceOutputImage image = {};
        image.buffer = ORVEX_MALLOC_ALIGNED(kMemSubstance, size_t(kSide) * kSide * 4, 16);
        FillNoise(static_cast<uint8_t*>(image.buffer), kSide, kSide, int(record.LinkedUID()));
        image.level0Width = kSide;
        image.level0Height = kSide;
        image.pixelFormat = kSubstancePixelRGBA8;
        image.mipmapCount = 1;
        system.AddCurrentImage(record.texture, image);
    }
    return true;
}

// The null device, counting 2D uploads.
class CountingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID, int32_t, const uint8_t*, size_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                         int32_t = 0, int32_t = 0) override
    {
        ++uploads;
    }
    int64_t uploads = 0;
};

struct World
{
    CountingDevice* device = nullptr;
    std::vector<ProceduralMaterial*> materials;
    std::vector<uint32_t> package;

    World()
    {
        InitializeCore();
        InitializeObjectModel();
        device = ORVEX_NEW(CountingDevice, kMemGfxDevice);
        SetMainGfxDevice(device);
        SetGfxDeviceForCurrentThread(device);
        GetGraphicsCaps().maxTextureSize = 4096;
        ProceduralWorkHooks hooks;
        hooks.generate = &GenerateNoise;
        SetProceduralWorkHooks(&hooks);
        package = SubstanceKitMakeLinkedPackage(
            R"({"graphs": [{"outputs": [{"uid": 1, "format": 0, "generator": {"kind": "noise", "scale": 4}}]}]})");
        for (int m = 0; m < kMaterials; ++m)
        {
            ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::Produce(
                &ProceduralMaterial::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            ProceduralMaterialData& data = material->GetData();
            data.material = material->GetInstanceID();
            for (int o = 0; o < kOutputs; ++o)
            {
                ProceduralTexture* texture = static_cast<ProceduralTexture*>(Object::Produce(
                    &ProceduralTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
                texture->SetOwnerMaterial(material->GetInstanceID());
                material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
                ProceduralOutputRecord record;
                record.texture = texture->GetInstanceID();
                record.textureUID = uint64_t(m * kOutputs + o + 1);
                data.outputs.push_back(record);
            }
            SubstanceLinkedData* linked = NewSubstanceLinkedData();
            substanceHandleInit(&linked->handle, GetSubstanceSystem()->GetContext(), package.data(), 0, nullptr);
            data.SetLinkedData(linked);
            linked->Release();
            materials.push_back(material);
        }
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_Rebuild_System(benchmark::State& state)
{
    World& world = TheWorld();
    SubstanceSystem& system = *GetSubstanceSystem();
    // The frame steps that uploaded: the 40-a-frame rule shows here.
    int64_t uploadFrames = 0;
    for (auto _ : state)
    {
        for (ProceduralMaterial* material : world.materials)
            material->RebuildTextures();
        do
        {
            const int64_t before = world.device->uploads;
            system.Update(true);
            uploadFrames += world.device->uploads != before;
        } while (system.IsBusy());
    }
    state.counters["uploadFrames"] = benchmark::Counter(double(uploadFrames), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}

void BM_Rebuild_Floor(benchmark::State& state)
{
    TheWorld();
    GfxDevice& device = GetGfxDevice();
    std::vector<TextureID> ids(kMaterials * kOutputs);
    for (TextureID& id : ids)
        device.CreateTextureID(id);
    for (auto _ : state)
    {
        for (int i = 0; i < kMaterials * kOutputs; ++i)
        {
            std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
            FillNoise(pixels.data(), kSide, kSide, i + 1);
            Texture2DUploadRecord record;
            record.id = ids[size_t(i)];
            record.data = pixels.data();
            record.size = pixels.size();
            record.width = kSide;
            record.height = kSide;
            record.format = kTexFormatRGBA32;
            record.flags = 0;
            UploadTexture2DMipChain(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}

// The kit: allocation and release through its memory callbacks.
void* KitMalloc(size_t bytes, size_t alignment)
{
    return ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, std::max<size_t>(alignment, 16));
}

void KitFree(void* pointer)
{
    ORVEX_FREE(kMemSubstance, pointer);
}

void BM_DXT5_Kit(benchmark::State& state)
{
    InitializeCore();
    SubstanceContext* context = nullptr;
    substanceContextCreate(&context, nullptr, kSubstanceEngineVersion, nullptr);
    substanceContextBindCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&KitMalloc));
    substanceContextBindCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&KitFree));
    std::string outputs;
    for (int i = 0; i < kKitOutputs; ++i)
        outputs += std::string(i == 0 ? "" : ", ") + "{\"uid\": " + std::to_string(i + 1) +
                   ", \"format\": 17, \"mipmaps\": 0, \"generator\": {\"kind\": \"noise\", \"scale\": 4}}";
    const std::vector<uint32_t> package = SubstanceKitMakeLinkedPackage(
        R"({"graphs": [{"inputs": [{"uid": 100, "identifier": "$outputsize", "internalType": 8, "default": [9, 9]}],
            "outputs": [)" + outputs + "]}]}");
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, package.data(), 0, nullptr) != 0)
    {
        state.SkipWithError("the package does not load");
        substanceContextDestroy(context);
        return;
    }
    std::vector<unsigned int> uids(kKitOutputs);
    for (int i = 0; i < kKitOutputs; ++i)
        uids[size_t(i)] = unsigned(i + 1);
    for (auto _ : state)
    {
        substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, uids.data(), unsigned(uids.size()), 0);
        substanceHandleRun(handle, 0);
        for (unsigned int uid : uids)
        {
            SubstanceOutputImage image = {};
            if (substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uid, 1, &image) == 0)
                KitFree(image.buffer);
        }
    }
    substanceHandleDestroy(handle);
    substanceContextDestroy(context);
    state.SetItemsProcessed(state.iterations() * kKitOutputs);
}

// Halves an RGBA8 level with a box filter (the kit's mip step).
void Halve(const uint8_t* source, int width, int height, uint8_t* destination)
{
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                const int x0 = std::min(width - 1, 2 * x), x1 = std::min(width - 1, 2 * x + 1);
                const int y0 = std::min(height - 1, 2 * y), y1 = std::min(height - 1, 2 * y + 1);
                const unsigned sum = source[(y0 * width + x0) * 4 + c] + source[(y0 * width + x1) * 4 + c] +
                                     source[(y1 * width + x0) * 4 + c] + source[(y1 * width + x1) * 4 + c];
                destination[(y * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
}

void BM_DXT5_Floor(benchmark::State& state)
{
    std::vector<uint8_t> level(512 * 512 * 4), next(256 * 256 * 4), blocks(512 * 512);
    for (auto _ : state)
    {
        for (int i = 0; i < kKitOutputs; ++i)
        {
            FillNoise(level.data(), 512, 512, 0);
            size_t at = 0;
            for (int side = 512;; side /= 2)
            {
                for (int by = 0; by < std::max(1, side / 4); ++by)
                    for (int bx = 0; bx < std::max(1, side / 4); ++bx)
                    {
                        uint8_t block[64];
                        for (int y = 0; y < 4; ++y)
                            for (int x = 0; x < 4; ++x)
                            {
                                const int sx = std::min(side - 1, bx * 4 + x), sy = std::min(side - 1, by * 4 + y);
                                std::memcpy(block + (y * 4 + x) * 4, &level[size_t(sy * side + sx) * 4], 4);
                            }
                        stb_compress_dxt_block(&blocks[at % blocks.size()], block, 1, STB_DXT_NORMAL);
                        at += 16;
                    }
                if (side == 1)
                    break;
                Halve(level.data(), side, side, next.data());
                std::memcpy(level.data(), next.data(), size_t(side / 2) * size_t(side / 2) * 4);
            }
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * kKitOutputs);
}
} // namespace

BENCHMARK(BM_Rebuild_System)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT5_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT5_Floor)->Unit(benchmark::kMillisecond);
