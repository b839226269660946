/*
 * Drives the kit's Substance engine calls end to end: a JSON description becomes a linked package,
 * a handle is made from it, outputs are queued, run and taken, and the pixels and result codes are
 * checked. The bound callbacks log into a Calls record, reached through a global pointer that the
 * fixture sets before a context exists and clears after it is destroyed. Memory for a rendered
 * image comes from the Allocate callback; a taken image belongs to the test, which frees it
 * itself, while an untaken one goes back through Release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// What the callbacks saw, in order.
struct Calls
{
    // One word for each callback that logs itself, so a test can compare whole sequences. Release
    // is counted in frees instead and leaves no entry here.
    std::vector<std::string> order;
    // Byte sizes as requested, including requests that were then refused.
    std::vector<size_t> allocations;
    std::vector<unsigned int> completed;
    // A copy of the last request as it arrived, made before the callback fills in a buffer.
    SubstanceTextureInputRequest request = {};
    // Handed to the engine by pointer, so a test must fill it before the run and leave it
    // unresized until the run ends.
    std::vector<uint8_t> inputPixels;
    // Counts blocks given back through the Release callback. Images that a test frees with
    // ORVEX_FREE do not show up here.
    int frees = 0;
    // The allocator answers null while set.
    bool refuse = false;
};
// The callbacks receive no pointer to the fixture, so they find the current test's record through
// this global. It must be set whenever a callback can fire, which includes destroying a handle
// that still holds an image.
Calls* gCalls = nullptr;

// Logs the request before deciding on it, so a refused block still appears in order and
// allocations. The memory label matches the one used in Release and in the tests' own ORVEX_FREE
// calls.
void* Allocate(size_t bytes, size_t alignment)
{
    gCalls->order.push_back("malloc");
    gCalls->allocations.push_back(bytes);
    if (gCalls->refuse)
        return nullptr;
    return ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, alignment);
}
// Reached when the engine gives up a block it still owns, as when a handle is destroyed with an
// untaken image.
void Release(void* pointer)
{
    ++gCalls->frees;
    ORVEX_FREE(kMemSubstance, pointer);
}
void Completed(SubstanceHandle*, unsigned int index, size_t)
{
    gCalls->order.push_back("done");
    gCalls->completed.push_back(index);
}
void Budget(SubstanceHandle*, size_t, size_t)
{
    gCalls->order.push_back("budget");
}
// Supplies the pixels for an image input. With no inputPixels set, the request's buffer is left as
// the engine passed it.
void InputImage(SubstanceHandle*, unsigned int, SubstanceTextureInputRequest* request)
{
    gCalls->order.push_back("image");
    gCalls->request = *request;
    if (!gCalls->inputPixels.empty())
        request->buffer = gCalls->inputPixels.data();
}

// Gives each test a fresh context with five callbacks bound, and no handle until Init is called. A
// test that destroys its handle early must set the member back to null, or TearDown destroys it a
// second time.
class SubstanceKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Counters and injected results live in the kit, not in the fixture, so they are cleared
        // on both sides of a test to keep one from reaching the next.
        SubstanceKitResetControl();
        gCalls = &calls;
        ASSERT_EQ(0u, substanceContextCreate(&context, this, kSubstanceEngineVersion, nullptr));
        substanceContextBindCallback(context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&Allocate));
        substanceContextBindCallback(context, kSubstanceCallbackFree, reinterpret_cast<void*>(&Release));
        substanceContextBindCallback(context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&Completed));
        substanceContextBindCallback(context, kSubstanceCallbackMemoryBudget, reinterpret_cast<void*>(&Budget));
        substanceContextBindCallback(context, kSubstanceCallbackInputImage, reinterpret_cast<void*>(&InputImage));
    }
    void TearDown() override
    {
        // The handle goes before the context it was made in, and gCalls is cleared last because
        // destroying the handle can still call Release.
        if (handle)
            substanceHandleDestroy(handle);
        substanceContextDestroy(context);
        SubstanceKitResetControl();
        gCalls = nullptr;
    }
    // Builds a linked package and makes the handle from it, returning the code for the caller to
    // judge. The bytes sit in a fixture member, so they stay alive after the call until the next
    // Init replaces them.
    unsigned int Init(const std::string& json, bool storedSize = false)
    {
        package = SubstanceKitMakeLinkedPackage(json);
        // A size of 0 tells the engine to use the length stored in the package header. Otherwise
        // the size is in bytes, hence four per 32-bit word.
        return substanceHandleInit(&handle, context, package.data(), storedSize ? 0 : package.size() * 4, nullptr);
    }
    // Renders one output by UID and takes its image.
    SubstanceOutputImage RenderTake(unsigned int uid)
    {
        // The caller owns the returned buffer and frees it under kMemSubstance. The checks are
        // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
        SubstanceOutputImage image = {};
        EXPECT_EQ(0u, substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &uid, 1, 0));
        EXPECT_EQ(0u, substanceHandleRun(handle, 0));
        EXPECT_EQ(0u, substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uid, 1, &image));
        return image;
    }

    Calls calls;
    SubstanceContext* context = nullptr;
    SubstanceHandle* handle = nullptr;
    std::vector<uint32_t> package;
};

// Sizes are powers of two given as exponents: [2, 1] means 4 x 2 texels. Queries and input values
// go by position, counted from 0, while outputs are queued and taken by UID, so the tint is input
// index 1 but UID 2.
const char* const kPackage = R"({"graphs": [{
  "inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [2, 1]},
             {"uid": 2, "identifier": "tint", "internalType": 3, "default": [1, 0, 0, 1]},
             {"uid": 3, "identifier": "$randomseed", "internalType": 4, "default": 7},
             {"uid": 4, "identifier": "photo", "internalType": 5}],
  "outputs": [{"uid": 10, "format": 0, "mipmaps": 1, "generator": {"kind": "solid", "input": 2}},
              {"uid": 11, "format": 0, "mipmaps": 1,
               "generator": {"kind": "checker", "cells": 2, "colors": [[0, 0, 0, 1], [1, 1, 1, 1]]}},
              {"uid": 12, "format": 0, "mipmaps": 1, "generator": {"kind": "copy", "input": 4}},
              {"uid": 13, "format": 17, "mipmaps": 0, "generator": {"kind": "noise", "scale": 3}}]}]})";

TEST_F(SubstanceKit, HandleFromStoredBytesReadsTheLengthFromItsHeader)
{
    ASSERT_EQ(0u, Init(kPackage, true));
    SubstanceInputDesc input = {};
    // Index 3 is the last of the four inputs, UID 4, and index 4 is the first one past the end.
    ASSERT_EQ(0u, substanceHandleQueryInput(handle, 3, &input));
    EXPECT_EQ(4u, input.inputId);
    EXPECT_EQ(5u, input.inputType);
    EXPECT_EQ(kSubstanceErrorIndexOutOfRange, substanceHandleQueryInput(handle, 4, &input));
    SubstanceOutputDesc output = {};
    ASSERT_EQ(0u, substanceHandleQueryOutput(handle, 3, &output));
    EXPECT_EQ(13u, output.outputId);
    // The size follows from the default exponents, 2 to the 2 by 2 to the 1.
    EXPECT_EQ(4u, output.level0Width);
    EXPECT_EQ(2u, output.level0Height);
    EXPECT_EQ(17u, output.format);
    EXPECT_NE(0u, substanceHandleQueryOutput(handle, 4, &output));
    EXPECT_EQ(1, SubstanceKitGetHandleCount());
}

// Feeds broken descriptions and then broken headers to substanceHandleInit. A refusal has to leave
// the handle null as well as answer the right code.
TEST_F(SubstanceKit, PackagesThatAreRefusedAnswerACode)
{
    struct Case
    {
        const char* json;
        unsigned int result;
    };
    // The broken rows cover syntax, the type of graphs, an input type, a size exponent of 16, an
    // output format, a solid naming a missing input, a checker with zero cells and a repeated
    // output UID. The last row shows that a package without graphs is accepted.
    const Case cases[] = {
        {"{", kSubstanceErrorBadPackage},
        {R"({"graphs": 3})", kSubstanceErrorBadPackage},
        {R"({"graphs": [{"inputs": [{"uid": 1, "identifier": "a", "internalType": 6}]}]})", kSubstanceErrorBadPackage},
        {R"({"graphs": [{"inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [16, 2]}]}]})",
         kSubstanceErrorBadPackage},
        {R"({"graphs": [{"outputs": [{"uid": 1, "format": 2, "generator": {"kind": "gradient"}}]}]})",
         kSubstanceErrorBadPackage},
        {R"({"graphs": [{"outputs": [{"uid": 1, "format": 0, "generator": {"kind": "solid", "input": 9}}]}]})",
         kSubstanceErrorBadPackage},
        {R"({"graphs": [{"outputs": [{"uid": 1, "format": 0, "generator": {"kind": "checker", "cells": 0}}]}]})",
         kSubstanceErrorBadPackage},
        {R"({"graphs": [{"outputs": [{"uid": 1, "format": 0, "generator": {"kind": "gradient"}},
                                     {"uid": 1, "format": 0, "generator": {"kind": "gradient"}}]}]})",
         kSubstanceErrorBadPackage},
        {R"({"graphs": []})", kSubstanceOk},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.result, Init(c.json)) << c.json;
        if (handle)
            substanceHandleDestroy(handle);
        // Cleared for each row, so a handle from an accepted package is not destroyed again by the
        // next pass or by TearDown.
        handle = nullptr;
    }
    // Header faults: the magic, the version, a length past the bytes given,
    // bytes that are not 4-byte aligned.
    package = SubstanceKitMakeLinkedPackage(R"({"graphs": []})");
    std::vector<uint32_t> bad = package;
    // Flipping one bit of the first word is enough to spoil the magic. The copy is then restored
    // from package, so the version is the sole fault in the next step.
    bad[0] ^= 1;
    EXPECT_EQ(kSubstanceErrorBadPackage, substanceHandleInit(&handle, context, bad.data(), bad.size() * 4, nullptr));
    bad = package;
    bad[1] = 2;
    EXPECT_EQ(kSubstanceErrorBadVersion, substanceHandleInit(&handle, context, bad.data(), bad.size() * 4, nullptr));
    EXPECT_EQ(kSubstanceErrorBadPackage, substanceHandleInit(&handle, context, package.data(), 20, nullptr));
    // Two bytes into the array breaks the 4-byte alignment. The code differs from that of a bad
    // header, so a caller can tell a misplaced pointer from damaged contents.
    EXPECT_EQ(kSubstanceErrorInvalidArgument,
              substanceHandleInit(&handle, context, reinterpret_cast<uint8_t*>(package.data()) + 2, 0, nullptr));
    EXPECT_EQ(nullptr, handle);
}

// An idle run still succeeds and still adds one to the run count, though it allocates and
// completes nothing.
TEST_F(SubstanceKit, RunWithNothingQueuedCallsNoCallbackAndCounts)
{
    ASSERT_EQ(0u, Init(kPackage));
    EXPECT_EQ(0u, substanceHandleRun(handle, 0));
    EXPECT_TRUE(calls.order.empty());
    EXPECT_EQ(1, SubstanceKitGetRunCount());
}

TEST_F(SubstanceKit, NeedAboveABudgetAsksForMemoryBeforeRendering)
{
    ASSERT_EQ(0u, Init(kPackage));
    SubstanceHardResources resources = {};
    resources.cpusUse[0] = 9;
    // One byte is less than any rendered image needs, which forces the budget callback.
    resources.systemMemoryBudget = 1;
    ASSERT_EQ(0u, substanceHandleSetResourceBudget(handle, nullptr, &resources, nullptr, nullptr));
    // Setting a budget only stores it. The values can be read back as applied once a run has
    // picked them up, which is why the same query succeeds after RenderTake.
    EXPECT_FALSE(SubstanceKitGetAppliedResources(nullptr)) << "applied by the next run";
    ORVEX_FREE(kMemSubstance, RenderTake(10).buffer);
    // Stops the test here if too few callbacks came, since the lines below index the vector
    // directly.
    ASSERT_GE(calls.order.size(), 3u);
    EXPECT_EQ("budget", calls.order[0]);
    EXPECT_EQ("malloc", calls.order[1]);
    EXPECT_EQ("done", calls.order[2]);
    SubstanceHardResources applied = {};
    ASSERT_TRUE(SubstanceKitGetAppliedResources(&applied));
    EXPECT_EQ(9, applied.cpusUse[0]);
    EXPECT_EQ(1u, applied.systemMemoryBudget);
}

// The allocator refuses an output's block: the run answers out of memory,
// nothing completes or can be taken, and the next run renders as before.
TEST_F(SubstanceKit, AnOutputWhoseBlockIsRefusedIsNotCompletedAndTheNextRunRendersIt)
{
    ASSERT_EQ(0u, Init(kPackage));
    const unsigned int uids[] = {10, 11};
    calls.refuse = true;
    ASSERT_EQ(0u, substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, uids, 2, 0));
    EXPECT_EQ(static_cast<unsigned int>(kSubstanceErrorOutOfMemory), substanceHandleRun(handle, 0));
    // Both outputs ask for their block, so one refusal does not end the run early. The absence of
    // "done" shows that neither was reported as completed.
    EXPECT_EQ((std::vector<std::string>{"malloc", "malloc"}), calls.order);
    SubstanceOutputImage image = {};
    EXPECT_EQ(static_cast<unsigned int>(kSubstanceErrorNotFound),
              substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, 10, 1, &image));
    EXPECT_EQ(nullptr, image.buffer);
    calls.refuse = false;
    // RenderTake queues UID 10 again, and this time the allocator answers.
    image = RenderTake(10);
    ASSERT_NE(nullptr, image.buffer);
    // The solid draws the default tint [1, 0, 0, 1], so its red byte is 255.
    EXPECT_EQ(255, static_cast<const uint8_t*>(image.buffer)[0]);
    ORVEX_FREE(kMemSubstance, image.buffer);
    // The refused requests left nothing to give back, and the taken image was freed by the test
    // rather than by the engine.
    EXPECT_EQ(0, calls.frees);
}

TEST_F(SubstanceKit, FullChainOfDXT5ComesInOneBlock)
{
    ASSERT_EQ(0u, Init(kPackage));
    // Exponents again: 9 and 9 ask for 512 x 512. An integer pair is passed as four values with
    // the last two zero.
    const int32_t size[4] = {9, 9, 0, 0};
    ASSERT_EQ(0u, substanceHandleQueueInputValue(handle, 0, 0, kSubstanceInputInteger2, size, 0));
    const SubstanceOutputImage image = RenderTake(13);
    EXPECT_EQ(512, image.level0Width);
    EXPECT_EQ(512, image.level0Height);
    EXPECT_EQ(17, image.pixelFormat);
    // Output 13 declares mipmaps 0, which yields the full chain: 512, 256 and so on down to 1 is
    // ten levels.
    EXPECT_EQ(10, image.mipmapCount);
    // 512 .. 4 in 4 x 4 blocks of 16 bytes, then 2 and 1 as one block each.
    size_t expected = 0;
    // The levels from 512 to 4 hold 128 x 128 + 64 x 64 + ... + 1 = 21845 blocks, or 349520 bytes.
    // The two smallest levels add 32, for 349552 in all.
    for (int side = 512; side >= 4; side /= 2)
        expected += static_cast<size_t>(side / 4) * (side / 4) * 16;
    expected += 2 * 16;
    // A single request covers every level, so one free releases the whole chain.
    ASSERT_EQ(1u, calls.allocations.size());
    EXPECT_EQ(expected, calls.allocations[0]);
    ORVEX_FREE(kMemSubstance, image.buffer);
}

TEST_F(SubstanceKit, GeneratorsDrawTheirPixels)
{
    ASSERT_EQ(0u, Init(kPackage));
    // Replaces the default tint. The alpha of 0.5 becomes 127.5 of 255 and is rounded up to 128.
    const float tint[4] = {0, 1, 0, 0.5f};
    ASSERT_EQ(0u, substanceHandleQueueInputValue(handle, 0, 1, kSubstanceInputFloat4, tint, 0));
    SubstanceOutputImage image = RenderTake(10);
    const uint8_t* p = static_cast<const uint8_t*>(image.buffer);
    EXPECT_EQ(0, p[0]);
    EXPECT_EQ(255, p[1]);
    EXPECT_EQ(128, p[3]);
    ORVEX_FREE(kMemSubstance, image.buffer);

    // 4 x 2 in two cells across: black, white / white, black by cell.
    image = RenderTake(11);
    p = static_cast<const uint8_t*>(image.buffer);
    // Rows are 4 texels wide at 4 bytes each, so texel 4 starts the second row. Each cell is 2
    // texels wide and 1 high, which puts texels 0 and 6 in black cells and 2 and 4 in white ones.
    EXPECT_EQ(0, p[0]);
    EXPECT_EQ(255, p[2 * 4]);
    EXPECT_EQ(255, p[4 * 4]);
    EXPECT_EQ(0, p[6 * 4]);
    ORVEX_FREE(kMemSubstance, image.buffer);

    // The copy asks for its image through callback 9.
    calls.inputPixels.assign(4 * 2 * 4, 0);
    // Marks the red byte of texel 5, the second texel of the second row, so a copy that mixed up
    // rows or columns would miss it.
    calls.inputPixels[5 * 4] = 77;
    image = RenderTake(12);
    EXPECT_EQ(4u, calls.request.width);
    EXPECT_EQ(2u, calls.request.height);
    EXPECT_EQ(77, static_cast<const uint8_t*>(image.buffer)[5 * 4]);
    ORVEX_FREE(kMemSubstance, image.buffer);
}

TEST_F(SubstanceKit, QueuesRefuseWhatTheHandleLacks)
{
    ASSERT_EQ(0u, Init(kPackage));
    const unsigned int missing = 99;
    EXPECT_EQ(kSubstanceErrorNotFound, substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &missing, 1, 0));
    // Index 9 is past the four inputs, whereas index 1 on the next line exists but is a four-float
    // colour, so the two mistakes answer different codes.
    EXPECT_EQ(kSubstanceErrorIndexOutOfRange, substanceHandleQueueInputValue(handle, 0, 9, 0, &missing, 0));
    EXPECT_EQ(kSubstanceErrorTypeMismatch, substanceHandleQueueInputValue(handle, 0, 1, 0, &missing, 0));
    // With the hint flag set, a null value pointer is accepted.
    EXPECT_EQ(0u, substanceHandleQueueInputValue(handle, kSubstanceQueueHint, 1, kSubstanceInputFloat4, nullptr, 0));
    const int32_t tooLarge[4] = {16, 16, 0, 0};
    EXPECT_EQ(kSubstanceErrorInvalidArgument,
              substanceHandleQueueInputValue(handle, 0, 0, kSubstanceInputInteger2, tooLarge, 0));
    SubstanceOutputImage image = {};
    // UID 10 exists in the package but has not been rendered, and taking it answers the same code
    // as an unknown UID.
    EXPECT_EQ(kSubstanceErrorNotFound, substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, 10, 1, &image));

    // Dropped jobs render nothing; an untaken image is freed with the handle.
    const unsigned int uid = 10;
    substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &uid, 1, 0);
    substanceHandleDropPendingJobs(handle);
    substanceHandleRun(handle, 0);
    EXPECT_TRUE(calls.allocations.empty());
    substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &uid, 1, 0);
    substanceHandleRun(handle, 0);
    substanceHandleDestroy(handle);
    // Prevents a second destroy in TearDown. The one free counted below is the image of UID 10
    // that nobody took.
    handle = nullptr;
    EXPECT_EQ(1, calls.frees);
}

TEST_F(SubstanceKit, InjectedResultsAndBadVersionsAnswerTheirCodes)
{
    ASSERT_EQ(0u, Init(kPackage));
    // An injected code replaces the result of the named operation, and the run is still counted.
    SubstanceKitInjectResult(kSubstanceOpRun, 42);
    EXPECT_EQ(42u, substanceHandleRun(handle, 0));
    EXPECT_EQ(1, SubstanceKitGetRunCount());
    SubstanceLinkerContext* linker = nullptr;
    // The linker version is accepted here and the engine number 18 is what fails. On refusal the
    // out pointer stays null, so there is nothing to destroy.
    EXPECT_EQ(kSubstanceErrorBadVersion, substanceLinkerContextCreate(&linker, kSubstanceLinkerVersion, 18));
    EXPECT_EQ(nullptr, linker);
    SubstanceContext* other = nullptr;
    EXPECT_EQ(kSubstanceErrorBadVersion, substanceContextCreate(&other, nullptr, 0x10003, nullptr));
    EXPECT_EQ(kSubstanceErrorInvalidArgument, substanceContextBindCallback(context, 4, nullptr));
}
} // namespace
