// Packages pushed into the procedural kit's linker, linked and rendered. The
// first byte picks the steps (bit 0: the package is pushed a second time;
// bit 1: each input the link holds is fixed to its default; bit 2: a shuffled
// output is added over the first outputs); the rest is the package. Whatever
// the bytes: a refused push answers a code and adds nothing, a renumbering
// names only UIDs the link did not hold, and what links makes a handle whose
// outputs (sides bounded) render under a one-byte memory budget and hand
// over images of the chain their description gives.

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Outputs rendered per input, and the largest side rendered.
constexpr unsigned int kMaxRendered = 8;
constexpr uint32_t kMaxRenderedSide = 256;
// UIDs tried when selecting (the package's own are usually small).
constexpr unsigned int kSelectUIDs = 512;

std::vector<unsigned int> s_Renumbered;

void UIDChanged(unsigned int kind, unsigned int oldUID, unsigned int newUID)
{
    FUZZ_CHECK(kind <= 1);
    FUZZ_CHECK(newUID > oldUID);
    s_Renumbered.push_back(newUID);
}

void* Allocate(size_t bytes, size_t alignment)
{
    return ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, std::max<size_t>(alignment, 16));
}

void Release(void* pointer)
{
    ORVEX_FREE(kMemSubstance, pointer);
}

void Budget(SubstanceHandle*, size_t, size_t) {}

SubstanceContext* s_Context = nullptr;

void Setup()
{
    FuzzInitialize();
    substanceContextCreate(&s_Context, nullptr, kSubstanceEngineVersion, nullptr);
    substanceContextBindCallback(s_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&Allocate));
    substanceContextBindCallback(s_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&Release));
    substanceContextBindCallback(s_Context, kSubstanceCallbackMemoryBudget, reinterpret_cast<void*>(&Budget));
}

size_t ChainBytes(const SubstanceOutputImage& image)
{
    size_t total = 0;
    uint32_t w = image.level0Width;
    uint32_t h = image.level0Height;
    for (uint32_t level = 0; level < image.mipmapCount; ++level)
    {
        if (image.pixelFormat == kSubstancePixelRGBA8)
            total += size_t(w) * h * 4;
        else
            total += size_t((w + 3) / 4) * ((h + 3) / 4) * (image.pixelFormat == kSubstancePixelDXT1 ? 8 : 16);
        w = std::max(1u, w >> 1);
        h = std::max(1u, h >> 1);
    }
    return total;
}

void RenderLinked(const void* bytes, size_t size)
{
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, s_Context, bytes, size, nullptr) != 0)
        return;
    SubstanceHardResources tiny = {};
    tiny.systemMemoryBudget = 1;
    FUZZ_CHECK(substanceHandleSetResourceBudget(handle, nullptr, &tiny, nullptr, nullptr) == 0);
    std::vector<unsigned int> queued;
    SubstanceOutputDesc desc = {};
    for (unsigned int i = 0; substanceHandleQueryOutput(handle, i, &desc) == 0 && queued.size() < kMaxRendered; ++i)
        if (desc.level0Width <= kMaxRenderedSide && desc.level0Height <= kMaxRenderedSide)
            queued.push_back(desc.outputId);
    if (!queued.empty() &&
        substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, queued.data(), unsigned(queued.size()), 0) == 0)
    {
        substanceHandleRun(handle, 0);
        for (const unsigned int uid : queued)
        {
            SubstanceOutputImage image = {};
            if (substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uid, 1, &image) != 0)
                continue;
            FUZZ_CHECK(image.buffer != nullptr);
            // The whole chain is there to read.
            volatile uint8_t sum = 0;
            const size_t chain = ChainBytes(image);
            for (size_t at = 0; at < chain; at += 61)
                sum = uint8_t(sum + static_cast<const uint8_t*>(image.buffer)[at]);
            if (chain > 0)
                sum = uint8_t(sum + static_cast<const uint8_t*>(image.buffer)[chain - 1]);
            Release(image.buffer);
        }
    }
    substanceHandleDestroy(handle);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> package = input.TakeRest();
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    FUZZ_CHECK(substanceLinkerContextCreate(&context, kSubstanceLinkerVersion, kSubstanceLinkerEngineKind) == 0);
    substanceLinkerContextBindCallback(context, kSubstanceLinkerCallbackUIDChanged,
                                       reinterpret_cast<void*>(&UIDChanged));
    FUZZ_CHECK(substanceLinkerHandleCreate(&linker, context) == 0);
    s_Renumbered.clear();
    const int pushesBefore = SubstanceKitGetPushCount();
    const unsigned int first = substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    FUZZ_CHECK((first == 0) == (SubstanceKitGetPushCount() == pushesBefore + 1));
    if (first == 0)
    {
        FUZZ_CHECK(s_Renumbered.empty());
        if ((mode & 1) != 0)
        {
            FUZZ_CHECK(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) == 0);
            // Every renumbered UID is new and distinct.
            const std::set<unsigned int> distinct(s_Renumbered.begin(), s_Renumbered.end());
            FUZZ_CHECK(distinct.size() == s_Renumbered.size());
        }
        std::vector<unsigned int> outputs;
        for (unsigned int uid = 0; uid < kSelectUIDs; ++uid)
            if (substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, uid) == 0)
                outputs.push_back(uid);
        for (const unsigned int uid : s_Renumbered)
            if (substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, uid) == 0)
                outputs.push_back(uid);
        if ((mode & 2) != 0)
        {
            const float zero[4] = {0, 0, 0, 0};
            for (unsigned int uid = 0; uid < 64; ++uid)
                substanceLinkerHandleFixInputValue(linker, uid, zero);
        }
        if ((mode & 4) != 0 && !outputs.empty())
        {
            SubstanceShuffleDesc desc = {};
            for (int c = 0; c < 4; ++c)
                desc.channels[c] = {outputs[size_t(c) % outputs.size()], unsigned(c), 1.0f, 0.0f};
            desc.levels = 1;
            unsigned int uid = 0;
            if (substanceLinkerHandleAddShuffledOutput(linker, &uid, kSubstancePixelDXT5, 0, 2, &desc) == 0)
                FUZZ_CHECK(substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, uid) == 0);
        }
        const void* bytes = nullptr;
        size_t linkedSize = 0;
        if (substanceLinkerHandleLink(linker, &bytes, &linkedSize) == 0)
        {
            RenderLinked(bytes, linkedSize);
            // Stored linked bytes: the length from the header.
            if ((mode & 8) != 0)
                RenderLinked(bytes, 0);
        }
    }
    substanceLinkerHandleDestroy(linker);
    substanceLinkerContextDestroy(context);
    return 0;
}

// substance_package: mode byte, then a package: two graphs (solid, checker,
// gradient, noise; RGBA8, DXT1 and DXT5) for each mode's steps, a package
// pushed twice with every step, a linked package pushed as if it were one,
// bytes that are not a package, a cut package and one nested past the bound.
void SeedSubstancePackage(const std::filesystem::path& folder)
{
    const std::string json = R"({"graphs": {
  "Tiles": {"inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [4, 4]},
                       {"uid": 2, "identifier": "$randomseed", "internalType": 4, "default": 3},
                       {"uid": 3, "identifier": "tint", "internalType": 3, "default": [0.2, 0.4, 0.6, 0.8]}],
            "outputs": [{"uid": 10, "format": 0, "mipmaps": 1, "generator": {"kind": "solid", "input": 3}},
                        {"uid": 11, "format": 1, "generator": {"kind": "checker", "cells": 4}},
                        {"uid": 12, "format": 17, "generator": {"kind": "noise", "scale": 2}}]},
  "Ramp": {"inputs": [{"uid": 4, "identifier": "$outputsize", "internalType": 8, "default": [3, 2]}],
           "outputs": [{"uid": 13, "format": 0, "generator": {"kind": "gradient", "from": [1, 0, 0, 1]}}]}}})";
    const std::vector<uint8_t> package = SubstanceKitMakePackage(json);
    for (const uint8_t mode : {0, 1, 2, 4, 8, 15})
        FuzzSeed(folder, "substance_package", ("two-graphs-mode-" + std::to_string(mode)).c_str(), FuzzWith(mode, package));
    const std::vector<uint32_t> linked = SubstanceKitMakeLinkedPackage(R"({"graphs": []})");
    std::vector<uint8_t> linkedBytes(linked.size() * 4);
    std::memcpy(linkedBytes.data(), linked.data(), linkedBytes.size());
    FuzzSeed(folder, "substance_package", "linked-not-package", FuzzWith(1, linkedBytes));
    const std::string foreign = "SBSAR\x01 a package of another kind";
    FuzzSeed(folder, "substance_package", "foreign", FuzzWith(1, std::vector<uint8_t>(foreign.begin(), foreign.end())));
    FuzzSeed(folder, "substance_package", "cut", FuzzWith(1, std::vector<uint8_t>(package.begin(), package.end() - 9)));
    const std::string deep = R"({"graphs": {"A": {"x": )" + std::string(40, '[') + std::string(40, ']') + "}}}";
    FuzzSeed(folder, "substance_package", "nested-deep", FuzzWith(1, SubstanceKitMakePackage(deep)));
}
FUZZ_SEEDS(SeedSubstancePackage)
