// The procedural texture kit's linked-package reader. The bytes are a whole
// package (header and document). Whatever they hold: the handle is made or a
// code answers; a made handle answers every input and output it declared and
// fails past them, and a run under a 1-byte budget renders every queued
// output that is small enough into one block of the size its description
// gives, asking for memory first.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Tallies what the kit's callbacks report during one input. The callbacks get no user pointer of
// their own, so they reach the tally through gSeen.
struct Seen
{
    int budgetRequests = 0;
    int completed = 0;
};
// Points at a local of the running LLVMFuzzerTestOneInput and is null between inputs. Completed
// and Budget dereference it unchecked, so it must be set before any kit call that can reach them.
Seen* gSeen = nullptr;

void* Allocate(size_t bytes, size_t alignment)
{
    return ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, alignment);
}
// Frees under the same memory label that Allocate uses. Besides being the kit's free callback, it
// is called directly on an image buffer taken from the handle.
void Release(void* pointer)
{
    ORVEX_FREE(kMemSubstance, pointer);
}
void Completed(SubstanceHandle*, unsigned int, size_t)
{
    ++gSeen->completed;
}
void Budget(SubstanceHandle*, size_t, size_t)
{
    ++gSeen->budgetRequests;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At least a header's worth, so an empty input reads a zero header.
    std::vector<uint32_t> words(std::max<size_t>((size + 3) / 4, 4), 0);
    // The copy is skipped for an empty input, whose data pointer may be null. The vector rounds up
    // to whole words with zeros behind the data: 5 bytes get the minimum of 4 words, 17 bytes get
    // 5.
    if (size > 0)
        std::memcpy(words.data(), data, size);
    SubstanceContext* context = nullptr;
    FUZZ_CHECK(substanceContextCreate(&context, nullptr, kSubstanceEngineVersion, nullptr) == 0);
    substanceContextBindCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&Allocate));
    substanceContextBindCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&Release));
    substanceContextBindCallback(context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&Completed));
    substanceContextBindCallback(context, kSubstanceCallbackMemoryBudget, reinterpret_cast<void*>(&Budget));
    Seen seen;
    gSeen = &seen;
    SubstanceHandle* handle = nullptr;
    // The real byte count is passed, not the padded one, so the reader sees a length that need not
    // be a multiple of four.
    const unsigned int result = substanceHandleInit(&handle, context, words.data(), size, nullptr);
    // Checked in both directions: a failure code must leave the handle null, because only a
    // non-null handle is destroyed below.
    FUZZ_CHECK((result == 0) == (handle != nullptr));
    if (handle)
    {
        SubstanceInputDesc input = {};
        unsigned int inputs = 0;
        // The first index that fails ends the loop, so the counter ends as the number of inputs
        // declared.
        while (substanceHandleQueryInput(handle, inputs, &input) == 0)
            ++inputs;
        FUZZ_CHECK(inputs <= 1024);
        SubstanceOutputDesc output = {};
        unsigned int outputs = 0;
        bool small = true;
        std::vector<unsigned int> uids;
        while (substanceHandleQueryOutput(handle, outputs, &output) == 0)
        {
            FUZZ_CHECK(output.level0Width >= 1 && output.level0Width <= 4096);
            FUZZ_CHECK(output.level0Height >= 1 && output.level0Height <= 4096);
            // Both sides were just checked to be at most 4096, so the product cannot overflow. The
            // limit is on area: 16 x 256 passes, 128 x 64 does not. A single larger output clears
            // the flag for the whole package, and then nothing is rendered.
            small = small && output.level0Width * output.level0Height <= 64 * 64;
            uids.push_back(output.outputId);
            ++outputs;
        }
        FUZZ_CHECK(outputs <= 1024);
        if (small && !uids.empty())
        {
            SubstanceHardResources resources = {};
            resources.systemMemoryBudget = 1;
            substanceHandleSetResourceBudget(handle, nullptr, &resources, nullptr, nullptr);
            FUZZ_CHECK(substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, uids.data(),
                                                   static_cast<unsigned int>(uids.size()), 0) == 0);
            FUZZ_CHECK(substanceHandleRun(handle, 0) == 0);
            // One request for the whole run, however many outputs are queued; the callback only
            // counts and never raises the budget.
            FUZZ_CHECK(seen.budgetRequests == 1);
            FUZZ_CHECK(seen.completed == static_cast<int>(uids.size()));
            // Only the first output is taken, and a refusal is accepted. A buffer that is handed
            // over belongs to the caller, hence the Release.
            SubstanceOutputImage image = {};
            if (substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uids[0], 1, &image) == 0)
            {
                FUZZ_CHECK(image.buffer != nullptr && image.mipmapCount >= 1);
                Release(image.buffer);
            }
        }
        substanceHandleDestroy(handle);
    }
    substanceContextDestroy(context);
    // Cleared only after the handle and context are gone, so a callback during their destruction
    // still finds the tally.
    gSeen = nullptr;
    return 0;
}

// Seeds: a package of every generator, one with a refused count.
void SeedSubstanceLinkedPackage(const std::filesystem::path& folder)
{
    // Stores the header plus the exact length of the document, leaving out bytes that merely fill
    // the last word.
    const auto write = [&](const char* name, const std::string& json) {
        const std::vector<uint32_t> words = SubstanceKitMakeLinkedPackage(json);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
        const size_t size = kSubstanceLinkedHeaderSize + json.size();
        FuzzSeed(folder, "substance_linked_package", name, std::vector<uint8_t>(bytes, bytes + size));
    };
    // The generators refer to inputs by uid: the solid output reads the tint (2), and the copy
    // output reads the image (5), which has no default.
    write("generators", R"({"graphs": [{"inputs": [
        {"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [4, 3]},
        {"uid": 2, "identifier": "tint", "internalType": 2, "default": [1, 0.5, 0]},
        {"uid": 3, "identifier": "$randomseed", "internalType": 4, "default": 3},
        {"uid": 4, "identifier": "$time", "internalType": 0},
        {"uid": 5, "identifier": "image", "internalType": 5}],
      "outputs": [
        {"uid": 10, "format": 0, "mipmaps": 0, "generator": {"kind": "solid", "input": 2}},
        {"uid": 11, "format": 1, "mipmaps": 2, "generator": {"kind": "checker", "cells": 3}},
        {"uid": 12, "format": 17, "generator": {"kind": "gradient", "from": [0, 0, 0, 0], "to": [1, 1, 1, 1]}},
        {"uid": 13, "format": 17, "generator": {"kind": "noise", "scale": 2}},
        {"uid": 14, "format": 0, "generator": {"kind": "copy", "input": 5}}]}]})");
    write("refused", R"({"graphs": [{"outputs": [{"uid": 1, "format": 5, "generator": {"kind": "gradient"}}]}]})");
}
FUZZ_SEEDS(SeedSubstanceLinkedPackage)
