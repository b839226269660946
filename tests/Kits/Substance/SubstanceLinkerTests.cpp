/*
 * Tests the linker half of the kit: packages are pushed into a linker handle, outputs are
 * selected, and the linked bytes are turned into an engine handle whose inputs, outputs and pixels
 * are inspected. Pushing can renumber UIDs, which a callback reports into a list reached through a
 * global pointer that the fixture sets and clears. Selection, fixed inputs and shuffled outputs
 * all take effect at the link, so they must come after the push that brings in their UIDs and
 * before LinkAndInit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Kits/Substance/SubstanceKit.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
using Change = std::tuple<unsigned int, unsigned int, unsigned int>;
// Points at the running test's list, because the callback is a plain function with no fixture
// argument.
std::vector<Change>* gChanges = nullptr;

// Records each renumbering in the order it is reported. In these tests kind 1 is an input and kind
// 0 an output.
void UIDChanged(unsigned int kind, unsigned int oldUID, unsigned int newUID)
{
    gChanges->emplace_back(kind, oldUID, newUID);
}

// Two graphs: a solid of its colour input (4 x 4) and a gradient (2 x 2).
const char* const kPackage = R"({"graphs": {
  "Tinted": {"inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [2, 2]},
                        {"uid": 2, "identifier": "tint", "internalType": 3, "default": [0.2, 0.4, 0.6, 0.8]}],
             "outputs": [{"uid": 10, "format": 0, "mipmaps": 1, "generator": {"kind": "solid", "input": 2}}]},
  "Ramp": {"inputs": [{"uid": 3, "identifier": "$outputsize", "internalType": 8, "default": [1, 1]}],
           "outputs": [{"uid": 11, "format": 0, "mipmaps": 1,
                        "generator": {"kind": "gradient", "from": [0, 0, 0, 1], "to": [1, 1, 1, 1]}}]}}})";

// Holds an engine context beside the linker's own context and handle, because a linked package is
// checked by loading it into the engine. The package member starts as kPackage, and a test may
// replace it before calling Push.
class SubstanceLinker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubstanceKitResetControl();
        gChanges = &changes;
        ASSERT_EQ(0u, substanceContextCreate(&context, nullptr, kSubstanceEngineVersion, nullptr));
        ASSERT_EQ(0u, substanceLinkerContextCreate(&linkerContext, kSubstanceLinkerVersion, 19));
        // Bound before any push, since renumbering is reported while a package is being pushed.
        ASSERT_EQ(0u, substanceLinkerContextBindCallback(linkerContext, kSubstanceLinkerCallbackUIDChanged,
                                                         reinterpret_cast<void*>(&UIDChanged)));
        ASSERT_EQ(0u, substanceLinkerHandleCreate(&linker, linkerContext));
        package = SubstanceKitMakePackage(kPackage);
    }
    void TearDown() override
    {
        // Each handle is destroyed before the context it was created in. The engine handle may be
        // null if the test never linked, or destroyed its own.
        if (handle)
            substanceHandleDestroy(handle);
        substanceLinkerHandleDestroy(linker);
        substanceLinkerContextDestroy(linkerContext);
        substanceContextDestroy(context);
        SubstanceKitResetControl();
        gChanges = nullptr;
    }
    // Pushes whatever package holds at the moment. Calling it twice pushes the same UIDs again,
    // which is how the tests provoke collisions.
    unsigned int Push() { return substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()); }
    // Links the selected UIDs and makes a handle of the result.
    void LinkAndInit(const std::vector<unsigned int>& selected)
    {
        // Clearing first makes the selection exactly the given UIDs, even when a test links a
        // second time. A failed ASSERT here leaves this helper but not the calling test.
        ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Clear, 0));
        for (const unsigned int uid : selected)
            ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, uid));
        const void* bytes = nullptr;
        size_t size = 0;
        ASSERT_EQ(0u, substanceLinkerHandleLink(linker, &bytes, &size));
        // Copied out with memcpy because the result is an untyped byte pointer. Word 0 is the
        // magic and word 2 the package's length in bytes.
        uint32_t header[4];
        std::memcpy(header, bytes, sizeof(header));
        EXPECT_EQ(static_cast<uint32_t>(kSubstanceLinkedPackageMagic), header[0]);
        EXPECT_EQ(size, header[2]);
        // Overwrites the handle member, so a test that links twice must destroy the first handle
        // beforehand.
        ASSERT_EQ(0u, substanceHandleInit(&handle, context, bytes, size, nullptr));
    }
    // Walks the indices from 0 until a query fails, relying on the engine to refuse the first
    // index past the end. The UIDs come back in handle order, so a position in this list is the
    // index that substanceHandleQueueInputValue takes.
    std::vector<uint32_t> InputUIDs() const
    {
        std::vector<uint32_t> uids;
        SubstanceInputDesc desc = {};
        for (unsigned int i = 0; substanceHandleQueryInput(handle, i, &desc) == 0; ++i)
            uids.push_back(desc.inputId);
        return uids;
    }
    // Works as InputUIDs does, over the outputs.
    std::vector<uint32_t> OutputUIDs() const
    {
        std::vector<uint32_t> uids;
        SubstanceOutputDesc desc = {};
        for (unsigned int i = 0; substanceHandleQueryOutput(handle, i, &desc) == 0; ++i)
            uids.push_back(desc.outputId);
        return uids;
    }
    // The first texel of an output's render.
    std::vector<uint8_t> FirstTexel(unsigned int uid, SubstanceOutputDesc* desc = nullptr)
    {
        // Queues, runs and takes a single output, then copies 4 bytes and frees the image, so the
        // caller has nothing to release.
        SubstanceOutputImage image = {};
        EXPECT_EQ(0u, substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &uid, 1, 0));
        EXPECT_EQ(0u, substanceHandleRun(handle, 0));
        EXPECT_EQ(0u, substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uid, 1, &image));
        // Fills in just the width and height, taken from the rendered image and not from a query.
        // The other fields keep the caller's values.
        if (desc != nullptr)
        {
            desc->level0Width = image.level0Width;
            desc->level0Height = image.level0Height;
        }
        // Stays all zero when no image came back, so the caller's comparison can fail without
        // reading through a null pointer.
        std::vector<uint8_t> texel(4, 0);
        if (image.buffer != nullptr)
            std::memcpy(texel.data(), image.buffer, 4);
        ORVEX_FREE(kMemSubstance, image.buffer);
        return texel;
    }

    std::vector<Change> changes;
    SubstanceContext* context = nullptr;
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    SubstanceHandle* handle = nullptr;
    std::vector<uint8_t> package;
};

TEST_F(SubstanceLinker, LinkedPackageHoldsEveryInputAndOnlyTheSelectedOutputsWithTheirGraphsSizes)
{
    ASSERT_EQ(0u, Push());
    EXPECT_EQ(1, SubstanceKitGetPushCount());
    // The two graphs use different UIDs, so a first push has nothing to renumber.
    EXPECT_TRUE(changes.empty());
    LinkAndInit({11});
    // Inputs of both graphs are present although the selected output belongs to the second graph
    // alone. Selection filters outputs, not inputs.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), InputUIDs());
    EXPECT_EQ((std::vector<uint32_t>{11}), OutputUIDs());
    substanceHandleDestroy(handle);
    handle = nullptr;

    LinkAndInit({10, 11});
    SubstanceOutputDesc tinted = {};
    SubstanceOutputDesc ramp = {};
    // The default tint in bytes: 0.2, 0.4, 0.6 and 0.8 of 255 are 51, 102, 153 and 204.
    EXPECT_EQ((std::vector<uint8_t>{51, 102, 153, 204}), FirstTexel(10, &tinted));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), FirstTexel(11, &ramp));
    // Each output takes the size of its own graph: exponent 2 gives 4 texels and exponent 1 gives
    // 2.
    EXPECT_EQ(4u, tinted.level0Width);
    EXPECT_EQ(2u, ramp.level0Width);
}

TEST_F(SubstanceLinker, ASecondPushRenumbersEveryCollidingUIDAndReportsIt)
{
    ASSERT_EQ(0u, Push());
    ASSERT_EQ(0u, Push());
    EXPECT_EQ(2, SubstanceKitGetPushCount());
    // Inputs first, then outputs, each above every UID so far (11).
    const std::vector<Change> expected = {{1, 1, 12}, {1, 2, 13}, {1, 3, 14}, {0, 10, 15}, {0, 11, 16}};
    // All five UIDs of the second copy collide. The highest so far is 11, so they become 12 to 16
    // in the order reported, while the first copy keeps its numbers.
    EXPECT_EQ(expected, changes);
    // UID 10 is the first copy's solid and 15 is the same output in the second copy.
    LinkAndInit({10, 15});
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 12, 13, 14}), InputUIDs());
    // The second copy's solid reads its own renumbered colour input.
    const float red[4] = {1, 0, 0, 1};
    // Index 4 in the list above is UID 13, the second copy's tint. If the second solid still
    // pointed at UID 2, output 15 would keep the default colour.
    ASSERT_EQ(0u, substanceHandleQueueInputValue(handle, 0, 4, kSubstanceInputFloat4, red, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), FirstTexel(15));
    // The first copy's tint was not touched, so the two copies do not share inputs.
    EXPECT_EQ((std::vector<uint8_t>{51, 102, 153, 204}), FirstTexel(10));
}

// Each channel entry names a source UID, a channel of it, and the levels that 0 and 1 map to.
// Going from 1.0 to 0.0 inverts: a green of 102 becomes 255 - 102 = 153.
TEST_F(SubstanceLinker, ShuffledOutputsRemapTheirSourcesChannels)
{
    ASSERT_EQ(0u, Push());
    // The packed normal map's shape: red, green and blue the inverted green,
    // alpha the red.
    SubstanceShuffleDesc desc = {{{10, 1, 1.0f, 0.0f}, {10, 1, 1.0f, 0.0f}, {10, 1, 1.0f, 0.0f}, {10, 0, 0.0f, 1.0f}},
                                 1};
    unsigned int uid = 0;
    ASSERT_EQ(0u, substanceLinkerHandleAddShuffledOutput(linker, &uid, kSubstancePixelRGBA8, 1, 2, &desc));
    // A new output gets the next number above every UID in use, 11 before this call and 12 before
    // the next one.
    EXPECT_EQ(12u, uid);
    // Levels off copies the bytes: alpha first from the gradient's red.
    SubstanceShuffleDesc plain = {{{11, 0, 0.0f, 1.0f}, {10, 0, 0.0f, 1.0f}, {10, 1, 0.0f, 1.0f}, {10, 2, 0.0f, 1.0f}},
                                  0};
    unsigned int second = 0;
    ASSERT_EQ(0u, substanceLinkerHandleAddShuffledOutput(linker, &second, kSubstancePixelRGBA8, 1, 2, &plain));
    EXPECT_EQ(13u, second);
    LinkAndInit({12, 13});
    // The sources 10 and 11 were not selected, so they are not listed as outputs, yet the shuffled
    // outputs can still read them.
    EXPECT_EQ((std::vector<uint32_t>{12, 13}), OutputUIDs());
    // Inverted green three times, then the red of 51 unchanged.
    EXPECT_EQ((std::vector<uint8_t>{153, 153, 153, 51}), FirstTexel(12));
    // Red comes from the gradient's black start, and the other three are the tint's 51, 102 and
    // 153, each moved up by one channel.
    EXPECT_EQ((std::vector<uint8_t>{0, 51, 102, 153}), FirstTexel(13));
}

TEST_F(SubstanceLinker, ShuffledOutputsAcceptOnlyTheKitsFormatsAndKnownSources)
{
    ASSERT_EQ(0u, Push());
    const SubstanceShuffleDesc desc = {
        {{10, 0, 0.0f, 1.0f}, {10, 1, 0.0f, 1.0f}, {10, 2, 0.0f, 1.0f}, {10, 3, 0.0f, 1.0f}}, 0};
    // Tries format numbers with an otherwise valid description, so acceptance depends on the
    // format alone.
    const struct
    {
        unsigned int format;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {17, true}, {7, false}, {11, false}, {2, false}, {18, false}};
    for (const auto& c : cases)
    {
        // Starts at a value other than zero, so the check below proves that a refusal writes 0
        // rather than leaving the variable alone.
        unsigned int uid = 99;
        const unsigned int result = substanceLinkerHandleAddShuffledOutput(linker, &uid, c.format, 0, 2, &desc);
        EXPECT_EQ(c.accepted, result == 0) << c.format;
        EXPECT_EQ(c.accepted, uid != 0) << c.format;
    }
    unsigned int uid = 0;
    SubstanceShuffleDesc unknown = desc;
    // No pushed graph has UID 77. One unknown source among four is enough to refuse the whole
    // output.
    unknown.channels[3].sourceUID = 77;
    EXPECT_EQ(kSubstanceErrorNotFound, substanceLinkerHandleAddShuffledOutput(linker, &uid, 0, 0, 2, &unknown));
    SubstanceShuffleDesc badChannel = desc;
    // Channels count from 0 to 3, so 4 is the first one past alpha.
    badChannel.channels[0].channel = 4;
    EXPECT_NE(0u, substanceLinkerHandleAddShuffledOutput(linker, &uid, 0, 0, 2, &badChannel));
    // The description is the one accepted above for format 0; only the last argument differs, 1 in
    // place of 2.
    EXPECT_NE(0u, substanceLinkerHandleAddShuffledOutput(linker, &uid, 0, 0, 1, &desc));
}

// Fixing goes by UID and takes four floats, even for the size, which is an integer pair when
// queued on a handle. A fixed input disappears from the handle, and its value is used in the
// render.
TEST_F(SubstanceLinker, FixedInputsAreBakedInAndLeaveTheHandlesInputs)
{
    ASSERT_EQ(0u, Push());
    const float red[4] = {1, 0, 0, 1};
    ASSERT_EQ(0u, substanceLinkerHandleFixInputValue(linker, 2, red));
    const float size[4] = {3, 3, 0, 0};
    ASSERT_EQ(0u, substanceLinkerHandleFixInputValue(linker, 1, size));
    EXPECT_EQ(kSubstanceErrorNotFound, substanceLinkerHandleFixInputValue(linker, 99, red));
    // An exponent of 13 is refused. UID 3 therefore stays unfixed and is the one input left after
    // the link.
    const float tooLarge[4] = {13, 3, 0, 0};
    EXPECT_NE(0u, substanceLinkerHandleFixInputValue(linker, 3, tooLarge));
    LinkAndInit({10});
    EXPECT_EQ((std::vector<uint32_t>{3}), InputUIDs());
    SubstanceOutputDesc desc = {};
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), FirstTexel(10, &desc));
    // The fixed exponent 3 replaces the default 2, so the width is 8 and not 4.
    EXPECT_EQ(8u, desc.level0Width);
}

// Every push here must fail without leaving anything behind, which the push count, the link and
// the selection then confirm. The last push is a valid one.
TEST_F(SubstanceLinker, RefusedPushesAnswerACodeAndAddNothing)
{
    // The array sits inside three objects, so 17 brackets make a nesting of 20.
    const std::string deep = std::string(17, '[') + std::string(17, ']');
    const std::string longName(300, 'n');
    // Graphs must be an object keyed by name here, with at least one entry, unlike the array that
    // a linked package is described with. Other rows cover an input and an output sharing a UID,
    // an unaccepted format, a solid with a missing input and an overlong identifier.
    const std::vector<std::string> documents = {
        "not json",
        R"({"graphs": []})",
        R"({"graphs": {}})",
        R"({"graphs": {"A": {"inputs": [{"uid": 1, "identifier": "x", "internalType": 0}],
                               "outputs": [{"uid": 1, "format": 0, "generator": {"kind": "gradient"}}]}}})",
        R"({"graphs": {"A": {"outputs": [{"uid": 1, "format": 7, "generator": {"kind": "gradient"}}]}}})",
        R"({"graphs": {"A": {"outputs": [{"uid": 1, "format": 0, "generator": {"kind": "solid", "input": 5}}]}}})",
        R"({"graphs": {"A": {"fixed": [], "outputs": []}}})",
        R"({"graphs": {"A": {"inputs": [{"uid": 1, "identifier": ")" + longName + R"(", "internalType": 0}]}}})",
        R"({"graphs": {"A": {"x": )" + deep + "}}}",
    };
    for (const std::string& document : documents)
    {
        const std::vector<uint8_t> bytes = SubstanceKitMakePackage(document);
        EXPECT_NE(0u, substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size())) << document;
    }
    // Bytes that are not a package at all, a linked package, a cut package.
    const std::string text = "a real game's package is not ours";
    EXPECT_NE(0u, substanceLinkerHandlePushAssemblyMemory(linker, text.data(), text.size()));
    // A linked package is what the linker produces, and it is not accepted as something to push.
    const std::vector<uint32_t> linked = SubstanceKitMakeLinkedPackage(R"({"graphs": []})");
    EXPECT_NE(0u, substanceLinkerHandlePushAssemblyMemory(linker, linked.data(), linked.size() * 4));
    // The same bytes that Push sends successfully, one byte short.
    EXPECT_NE(0u, substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size() - 1));
    EXPECT_EQ(0, SubstanceKitGetPushCount());
    const void* bytes = nullptr;
    size_t size = 0;
    // With nothing pushed there is nothing to link, and the out pointer stays null.
    EXPECT_EQ(kSubstanceErrorNotFound, substanceLinkerHandleLink(linker, &bytes, &size));
    EXPECT_EQ(nullptr, bytes);
    // UID 10 belongs to the cut package, so finding it here would mean that a refused push had
    // added part of its contents.
    EXPECT_EQ(kSubstanceErrorNotFound, substanceLinkerHandleSelectOutputs(linker, Substance_Linker_Select_Select, 10));
    EXPECT_EQ(kSubstanceErrorInvalidArgument, substanceLinkerHandleSelectOutputs(linker, 3, 0));
    // Nesting up to the bound is read.
    const std::string nested = std::string(13, '[') + std::string(13, ']');
    const std::vector<uint8_t> fits = SubstanceKitMakePackage(
        R"({"graphs": {"A": {"x": )" + nested + R"(, "outputs": [{"uid": 1, "format": 0, "generator": {"kind": "gradient"}}]}}})");
    // Thirteen brackets inside the three objects nest 16 deep, which is accepted.
    EXPECT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(linker, fits.data(), fits.size()));
}

TEST_F(SubstanceLinker, ACheckersCellsAndColoursComeFromItsInputsAcrossARenumberingPush)
{
    package = SubstanceKitMakePackage(R"({"graphs": {"Board": {
      "inputs": [{"uid": 1, "identifier": "$outputsize", "internalType": 8, "default": [2, 2]},
                 {"uid": 2, "identifier": "cells", "internalType": 4, "default": 2},
                 {"uid": 3, "identifier": "dark", "internalType": 3, "default": [0, 0, 1, 1]},
                 {"uid": 4, "identifier": "light", "internalType": 3, "default": [1, 1, 0, 1]}],
      "outputs": [{"uid": 5, "format": 0, "mipmaps": 1,
                   "generator": {"kind": "checker", "cellsInput": 2, "colorInputs": [3, 4]}}]}}})");
    // The first push keeps UIDs 1 to 5. The second turns inputs 1 to 4 into 6 to 9 and output 5
    // into 10, and its checker has to follow its cell and colour inputs to their new numbers.
    ASSERT_EQ(0u, Push());
    ASSERT_EQ(0u, Push());
    LinkAndInit({5, 10});
    // The second copy (inputs 6-9, output 10) with 4 cells: texel 1 is in the
    // second cell.
    const int32_t four = 4;
    // Index 5 is UID 7, the second copy's cells, because the first copy's four inputs take indices
    // 0 to 3 and UID 6 is at 4.
    ASSERT_EQ(0u, substanceHandleQueueInputValue(handle, 0, 5, kSubstanceInputInteger, &four, 0));
    SubstanceOutputImage image = {};
    unsigned int uid = 10;
    ASSERT_EQ(0u, substanceHandleQueueOutputs(handle, kSubstanceQueueByUID, &uid, 1, 0));
    ASSERT_EQ(0u, substanceHandleRun(handle, 0));
    ASSERT_EQ(0u, substanceHandleTakeOutputs(handle, kSubstanceTakeByUID, uid, 1, &image));
    const uint8_t* texels = static_cast<const uint8_t*>(image.buffer);
    // The image is 4 texels wide, so 4 cells make each texel its own cell. Texel 0 is the dark
    // blue of UID 8 and texel 1 the light yellow of UID 9.
    EXPECT_EQ(0, std::memcmp(texels, "\x00\x00\xff\xff", 4));
    EXPECT_EQ(0, std::memcmp(texels + 4, "\xff\xff\x00\xff", 4));
    ORVEX_FREE(kMemSubstance, image.buffer);
    // The first copy keeps 2 cells: texels 0 and 1 share a cell.
    const std::vector<uint8_t> first = FirstTexel(5);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), first);
    // Inputs of the wrong kind are refused.
    const std::vector<uint8_t> wrong = SubstanceKitMakePackage(R"({"graphs": {"B": {
      "inputs": [{"uid": 1, "identifier": "cells", "internalType": 0}],
      "outputs": [{"uid": 2, "format": 0, "generator": {"kind": "checker", "cellsInput": 1}}]}}})");
    // The cell count must come from an integer input such as the type 4 used above, and this one
    // points at an input of type 0.
    EXPECT_NE(0u, substanceLinkerHandlePushAssemblyMemory(linker, wrong.data(), wrong.size()));
}

TEST_F(SubstanceLinker, ContextsCheckTheirVersionAndCallbackIndex)
{
    SubstanceLinkerContext* other = nullptr;
    // The two version arguments are checked separately: the first call has a wrong linker version
    // with an accepted engine number, and the second has them the other way round.
    EXPECT_EQ(kSubstanceErrorBadVersion, substanceLinkerContextCreate(&other, 0x10002, 19));
    EXPECT_EQ(kSubstanceErrorBadVersion, substanceLinkerContextCreate(&other, kSubstanceLinkerVersion, 18));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(kSubstanceErrorInvalidArgument,
              substanceLinkerContextBindCallback(linkerContext, 3, reinterpret_cast<void*>(&UIDChanged)));
    // The package itself is valid, so the 9 can come from nowhere but the injected result.
    SubstanceKitInjectResult(kSubstanceOpLinkerPush, 9);
    EXPECT_EQ(9u, Push());
}
} // namespace
