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
//
// Linked: 40 ProceduralMaterials of one SubstanceArchive, four 256 x 256
// outputs each (noise and a solid of its tint as RGBA8, a checker and a
// gradient as DXT5), from RebuildTextures (QueueSubstance) through the
// batch's linking, the worker's kit runs and the frame step's uploads on the
// null device until the system is idle, against a loop that generates the
// same 160 images with the generators' formulas, compresses the DXT5 ones
// and uploads them. Target: within 1.3x of the floor. The main thread waits
// in the system's own WaitForQueue (frame steps a millisecond apart), not in
// a loop of frame steps that would take the processor the worker renders
// on; "kitOutputs" counts the kit's renders an iteration (160: each output
// once). Linking alone (one PackSubstances over the 40 copies, one link per
// batch) is timed apart.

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
#include "Runtime/Procedural/SubstanceArchive.h"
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
    ProceduralWorkHooks hooks;
    hooks.generate = &GenerateNoise;
    SetProceduralWorkHooks(&hooks);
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
// ---------------------------------------------------------------------------
// Linked materials

const char* const kArchivePackage = R"({"graphs": {"Four": {
  "inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [8, 8]},
             {"uid": 2, "identifier": "$randomseed", "internalType": 4, "default": 0},
             {"uid": 3, "identifier": "tint", "internalType": 3, "default": [0.2, 0.4, 0.6, 1]}],
  "outputs": [{"uid": 10, "format": 0, "mipmaps": 1, "generator": {"kind": "noise", "scale": 4}},
              {"uid": 11, "format": 17, "mipmaps": 1, "generator": {"kind": "checker", "cells": 8}},
              {"uid": 12, "format": 17, "mipmaps": 1, "generator": {"kind": "gradient"}},
              {"uid": 13, "format": 0, "mipmaps": 1, "generator": {"kind": "solid", "input": 3}}]}}})";
// Engine formats of the four outputs (RGBA32, DXT5).
const int32_t kEngineFormats[kOutputs] = {4, 12, 12, 4};

struct LinkedWorld
{
    SubstanceArchive* archive = nullptr;
    std::vector<ProceduralMaterial*> materials;

    LinkedWorld()
    {
        TheWorld();
        archive = static_cast<SubstanceArchive*>(
            Object::Produce(&SubstanceArchive::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        for (const uint8_t byte : SubstanceKitMakePackage(kArchivePackage))
            archive->GetPackageBytes().push_back(byte);
        const char* const names[] = {"$outputsize", "$randomseed", "tint"};
        const int32_t types[] = {8, 4, 3};
        for (int m = 0; m < kMaterials; ++m)
        {
            ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::Produce(
                &ProceduralMaterial::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            material->GetSubstancePackage().SetInstanceID(archive->GetInstanceID());
            ProceduralMaterialData& data = material->GetData();
            data.material = material->GetInstanceID();
            data.prototypeName = "Four";
            data.flags = kProceduralReadable;
            for (int i = 0; i < 3; ++i)
            {
                SubstanceInput input;
                input.name = names[i];
                input.internalType = types[i];
                input.internalIdentifier = uint32_t(i + 1);
                input.internalIndex = uint32_t(i);
                data.inputs.push_back(input);
            }
            data.inputs[0].value.scalar[0] = data.inputs[0].value.scalar[1] = 8;
            data.inputs[1].value.scalar[0] = float(m);
            for (int o = 0; o < kOutputs; ++o)
            {
                ProceduralTexture* texture = static_cast<ProceduralTexture*>(Object::Produce(
                    &ProceduralTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
                texture->SetOwnerMaterial(material->GetInstanceID());
                ProceduralOutputRecord& record = texture->GetOutputRecord();
                record.texture = texture->GetInstanceID();
                record.textureUID = uint64_t(10 + o) | (uint64_t(10 + o) << 32);
                record.engineFormat = kEngineFormats[o];
                record.mipmaps = 1;
                record.alphaGrayscale = 0;
                material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
            }
            material->BindTextureSlots();
            materials.push_back(material);
        }
    }
};

LinkedWorld& TheLinkedWorld()
{
    static LinkedWorld world;
    return world;
}

void BM_Linked_System(benchmark::State& state)
{
    LinkedWorld& world = TheLinkedWorld();
    SetProceduralWorkHooks(nullptr);
    SubstanceSystem& system = *GetSubstanceSystem();
    // All cores and a normal-priority worker: the floor runs at normal
    // priority too.
    system.SetProcessorUsage(3);
    const int renderedBefore = SubstanceKitGetRenderedCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (ProceduralMaterial* material : world.materials)
        {
            material->ReleaseLinkedData();
            material->SetFlags(material->GetFlags() & ~kProceduralInvalid);
        }
        system.WaitForQueue();
        state.ResumeTiming();
        for (ProceduralMaterial* material : world.materials)
            material->RebuildTextures();
        // The main thread steps frames a millisecond apart while the worker
        // runs (the system's own wait): a main thread spinning on frame
        // steps would take the processor the worker renders on.
        system.WaitForQueue();
    }
    system.SetProcessorUsage(1);
    if (world.materials.front()->GetData().GetHandle() == nullptr)
        state.SkipWithError("the materials did not link");
    // The kit's outputs rendered an iteration (160 when each is rendered once).
    state.counters["kitOutputs"] =
        benchmark::Counter(double(SubstanceKitGetRenderedCount() - renderedBefore) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}

void BM_Linked_LinkOnly(benchmark::State& state)
{
    LinkedWorld& world = TheLinkedWorld();
    std::vector<ProceduralMaterialData*> copies;
    for (ProceduralMaterial* material : world.materials)
    {
        copies.push_back(ORVEX_NEW(ProceduralMaterialData, kMemSubstance));
        copies.back()->CopyFromMaterial(*material);
        copies.back()->SetLinkedData(nullptr);
        copies.back()->flags &= ~kProceduralInvalid;
    }
    for (auto _ : state)
    {
        PackSubstances(copies);
        state.PauseTiming();
        for (ProceduralMaterialData* copy : copies)
            copy->SetLinkedData(nullptr);
        state.ResumeTiming();
    }
    for (ProceduralMaterialData* copy : copies)
        ORVEX_DELETE(copy, kMemSubstance);
    state.SetItemsProcessed(state.iterations() * kMaterials);
}

// The four generators' formulas (the kit header's) into RGBA8.
void FillGenerated(int output, int seed, uint8_t* pixels)
{
    if (output == 0)
    {
        FillNoise(pixels, kSide, kSide, seed);
        return;
    }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            uint8_t* texel = pixels + (size_t(y) * kSide + size_t(x)) * 4;
            float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
            if (output == 1)
            {
                const float value = ((x * 8 / kSide + y * 8 / kSide) & 1) ? 1.0f : 0.0f;
                colour[0] = colour[1] = colour[2] = value;
            }
            else if (output == 2)
                colour[0] = colour[1] = colour[2] = float(x) / float(kSide - 1);
            for (int c = 0; c < 4; ++c)
                texel[c] = ToByte(colour[c]);
        }
}

void CompressDXT5(const uint8_t* pixels, uint8_t* blocks)
{
    for (int by = 0; by < kSide / 4; ++by)
        for (int bx = 0; bx < kSide / 4; ++bx)
        {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                std::memcpy(block + y * 16, pixels + (size_t(by * 4 + y) * kSide + size_t(bx * 4)) * 4, 16);
            stb_compress_dxt_block(blocks, block, 1, STB_DXT_NORMAL);
            blocks += 16;
        }
}

void BM_Linked_Floor(benchmark::State& state)
{
    TheWorld();
    GfxDevice& device = GetGfxDevice();
    std::vector<TextureID> ids(kMaterials * kOutputs);
    for (TextureID& id : ids)
        device.CreateTextureID(id);
    std::vector<uint8_t> blocks(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        for (int i = 0; i < kMaterials * kOutputs; ++i)
        {
            const int output = i % kOutputs;
            std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
            FillGenerated(output, i / kOutputs, pixels.data());
            const bool compressed = kEngineFormats[output] == 12;
            if (compressed)
                CompressDXT5(pixels.data(), blocks.data());
            Texture2DUploadRecord record;
            record.id = ids[size_t(i)];
            record.data = compressed ? blocks.data() : pixels.data();
            record.size = compressed ? blocks.size() : pixels.size();
            record.width = kSide;
            record.height = kSide;
            record.format = compressed ? kTexFormatDXT5 : kTexFormatRGBA32;
            record.flags = 0;
            UploadTexture2DMipChain(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMaterials * kOutputs);
}
} // namespace

BENCHMARK(BM_Linked_System)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Linked_LinkOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Linked_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_System)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT5_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXT5_Floor)->Unit(benchmark::kMillisecond);
