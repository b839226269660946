/*
 * Packs batches of procedural materials from one shared archive and checks what the link leaves in
 * their copies: linked UIDs, kit indices, output records, flags and log messages. Most tests run
 * MakeLinkMaterial, Copies, PackSubstances and DeleteCopies in that order, then question the kit
 * through the handle a copy reaches by GetHandle(). Copies of one batch can share a
 * reference-counted linked record, so a value queued through one copy acts on the handle of the
 * other as well. Failure cases arm a kit operation with SubstanceKitInjectResult before packing,
 * and a LogCapture is created ahead of the call whose messages it counts. The later tests work on
 * the output records themselves: alpha sources, formats, selection, texture binding and storing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Procedural/ProceduralOutputs.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using proceduraltest::LinkingFixture;

class ProceduralLinking : public LinkingFixture
{
};

// The low half of a texture UID is the UID an output has in the linked handle, which depends on
// the batch: (10 << 32) | 13 gives 13.
uint32_t Low(uint64_t pair)
{
    return static_cast<uint32_t>(pair);
}
// The high half is the output's UID in its package, which stays the same through repeated pushes:
// (10 << 32) | 13 gives 10.
uint32_t High(uint64_t pair)
{
    return static_cast<uint32_t>(pair >> 32);
}

// Whether each input's index names, in the copy's handle, the UID it was
// linked under.
void ExpectIndicesMatchLinkedUIDs(const ProceduralMaterialData& copy)
{
    // Every input must have a kit index here, so this does not suit a copy linked with a fixed
    // size and seed, whose first two inputs keep 0xffffffff.
    for (const SubstanceInput& input : copy.inputs)
    {
        SubstanceInputDesc desc = {};
        // A failed ASSERT leaves only this helper: the remaining inputs go unchecked, but the
        // calling test carries on.
        ASSERT_EQ(0u, substanceHandleQueryInput(copy.GetHandle(), input.internalIndex, &desc)) << input.name.c_str();
        EXPECT_EQ(input.linkedIdentifier, desc.inputId) << input.name.c_str();
    }
}

TEST_F(ProceduralLinking, APackageIsPushedOncePerBatchUnlessAPrototypeComesAgain)
{
    // One push brings in the whole package, so Tiles and Ramp share it. Tiles twice needs a second
    // push, because both copies need inputs and outputs with UIDs of their own.
    const struct
    {
        const char* first;
        const char* second;
        int pushes;
    } cases[] = {{"Tiles", "Tiles", 2}, {"Tiles", "Ramp", 1}};
    for (const auto& c : cases)
    {
        // The push count has to restart for each case; otherwise the two pushes of the first row
        // would be added to the one expected in the second.
        SubstanceKitResetControl();
        std::vector<ProceduralMaterialData*> copies =
            Copies({MakeLinkMaterial(c.first, "A"), MakeLinkMaterial(c.second, "B")});
        LogCapture log;
        PackSubstances(copies);
        EXPECT_TRUE(log.Get().empty()) << c.second;
        EXPECT_EQ(c.pushes, SubstanceKitGetPushCount()) << c.second;
        // ASSERT rather than EXPECT, because the reference count is read through this pointer
        // below.
        ASSERT_NE(nullptr, copies[0]->linked);
        EXPECT_EQ(copies[0]->linked, copies[1]->linked);
        // One link serves the batch: each of the two copies holds a reference, and packing keeps
        // none for itself.
        EXPECT_EQ(2, copies[0]->linked->refCount.load());
        for (ProceduralMaterialData* copy : copies)
        {
            EXPECT_EQ(0u, copy->flags & kProceduralInvalid);
            ExpectIndicesMatchLinkedUIDs(*copy);
        }
        // This bookkeeping sits on the package, which outlives the batch, so it must be empty
        // again before the next batch starts.
        EXPECT_EQ(0, Archive()->GetPackageData()->pushedInBatch);
        EXPECT_TRUE(Archive()->GetPackageData()->prototypesInBatch.empty());
        DeleteCopies(copies);
    }
}

// Pushing the same package twice makes the UIDs collide, so the linker renumbers the second set.
// The test follows the new numbers into the second copy and checks that the package UIDs are
// untouched.
TEST_F(ProceduralLinking, ASecondPushsRenumberedUIDsReachTheSecondCopyAndPackageUIDsStay)
{
    std::vector<ProceduralMaterialData*> copies = Copies({MakeLinkMaterial("Tiles", "A"), MakeLinkMaterial("Tiles", "B")});
    PackSubstances(copies);
    ASSERT_NE(nullptr, copies[1]->linked);
    // The link held 1-4 and 10-12, then the first copy's shuffled outputs 13
    // and 14; the second push moved its inputs to 15-18 and outputs to 19-21.
    const ProceduralMaterialData& first = *copies[0];
    const ProceduralMaterialData& second = *copies[1];
    // The first push keeps the package's own numbers, so the tint, third of the inputs, is still
    // 3.
    EXPECT_EQ(3u, first.inputs[2].linkedIdentifier);
    // The second push has its inputs at 15 to 18, so index 2 lands on 15 + 2 = 17, while
    // internalIdentifier goes on naming the package's UID 3.
    EXPECT_EQ(17u, second.inputs[2].linkedIdentifier);
    EXPECT_EQ(3u, second.inputs[2].internalIdentifier);
    // previousLinkedUID holds the UID the output had in the link before shuffling gave it a new
    // one: 10 here, and 19 for the same output of the second push.
    EXPECT_EQ(10u, first.outputs[0].previousLinkedUID);
    EXPECT_EQ(19u, second.outputs[0].previousLinkedUID);
    EXPECT_EQ(20u, second.outputs[1].previousLinkedUID);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(10u + i, High(first.outputs[i].textureUID));
        EXPECT_EQ(10u + i, High(second.outputs[i].textureUID));
        EXPECT_EQ(13u + i, Low(first.outputs[i].textureUID));
        // The second push has used the numbers up to 21, so the shuffled outputs of the second
        // copy take the next ones, 22 and 23.
        EXPECT_EQ(22u + i, Low(second.outputs[i].textureUID));
    }
    // Each copy's tint drives its own output.
    const float red[4] = {1, 0, 0, 1};
    // Both copies use the same handle, so only the input index and output UID tell them apart. If
    // those were mixed up, red would appear in the first copy's texel.
    ASSERT_EQ(0u, substanceHandleQueueInputValue(second.GetHandle(), 0, second.inputs[2].internalIndex,
                                                 kSubstanceInputFloat4, red, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), FirstTexel(second.GetHandle(), Low(second.outputs[0].textureUID)));
    // The first copy still shows the tint it was packed with: 0.2, 0.4, 0.6 and 0.8 of 255 are 51,
    // 102, 153 and 204.
    EXPECT_EQ((std::vector<uint8_t>{51, 102, 153, 204}), FirstTexel(first.GetHandle(), Low(first.outputs[0].textureUID)));
    DeleteCopies(copies);
}

TEST_F(ProceduralLinking, FailuresNameTheirOperationAndLeaveTheCopiesInvalidWithoutAHandle)
{
    // A count of 2 marks steps that fail once per copy, and 1 marks steps that run once for the
    // batch. The push counts 2 although a successful one would serve both prototypes, since after
    // a refusal the second copy tries again.
    const struct
    {
        SubstanceKitOperation operation;
        const char* message;
        int count;
    } cases[] = {
        {kSubstanceOpLinkerPush, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", 2},
        {kSubstanceOpLinkerCreate, "Failed to initialize substance linker", 1},
        {kSubstanceOpLinkerShuffle, "Failed to pack substance (ShuffleOutputs, 9)", 2},
        {kSubstanceOpLinkerLink, "Failed to pack substances (substanceLinkerHandleLink)", 1},
        {kSubstanceOpHandleInit, "Failed to pack substances (substanceHandleInit)", 1},
    };
    for (const auto& c : cases)
    {
        std::vector<ProceduralMaterialData*> copies =
            Copies({MakeLinkMaterial("Tiles", "A"), MakeLinkMaterial("Ramp", "B")});
        // Taken before the failure is armed, so that the comparison after packing shows whether
        // the failed batch left a handle behind.
        const int handles = SubstanceKitGetHandleCount();
        // The result 9 is arbitrary, but it reappears in the shuffle message, which reports the
        // code it received.
        SubstanceKitInjectResult(c.operation, 9);
        LogCapture log;
        PackSubstances(copies);
        // Disarms the failure before the next case; a push that still failed would keep the later
        // cases from reaching their own operation.
        SubstanceKitResetControl();
        EXPECT_EQ(c.count, log.Count(c.message)) << c.message;
        // The total must equal the count of the expected message, which rules out follow-up errors
        // from later steps.
        EXPECT_EQ(static_cast<size_t>(c.count), log.Get().size()) << c.message;
        EXPECT_EQ(handles, SubstanceKitGetHandleCount()) << c.message;
        for (ProceduralMaterialData* copy : copies)
        {
            // Even a failure that is logged once for the batch has to mark both copies.
            EXPECT_NE(0u, copy->flags & kProceduralInvalid) << c.message;
            EXPECT_EQ(nullptr, copy->linked) << c.message;
        }
        EXPECT_EQ(0, Archive()->GetPackageData()->pushedInBatch) << c.message;
        DeleteCopies(copies);
    }
}

// Bytes that are not a package (a damaged or foreign "m_PackageData"): the
// push refuses them, and the one line says which material and which file.
TEST_F(ProceduralLinking, ARefusedPackageGivesOneErrorNamingTheMaterialAndTheFile)
{
    // The second row's message goes on where the first one ends, adding the archive's name and the
    // file.
    const struct
    {
        const char* path;
        const char* line;
    } cases[] = {
        {"", "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory): ProceduralMaterial 'Broken'"},
        {"sharedassets0.assets", "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory): "
                                 "ProceduralMaterial 'Broken' of SubstanceArchive 'Archive' in 'sharedassets0.assets'"},
    };
    for (const auto& c : cases)
    {
        // Replaces the contents of the archive's shared package, so a material made afterwards is
        // packed from these bytes.
        Archive()->GetPackageBytes().clear();
        for (const char byte : std::string("OSPK not a package at all"))
            Archive()->GetPackageBytes().push_back(static_cast<uint8_t>(byte));
        // The archive name is set in both cases, so the empty or filled sourcePath alone decides
        // whether the message names the archive and the file.
        Archive()->GetPackageData()->archiveName = "Archive";
        Archive()->GetPackageData()->sourcePath = c.path;
        std::vector<ProceduralMaterialData*> copies = Copies({MakeLinkMaterial("Tiles", "Broken")});
        LogCapture log;
        PackSubstances(copies);
        EXPECT_EQ(1, log.Count(c.line)) << c.path;
        EXPECT_EQ(1u, log.Get().size()) << c.path;
        // The short line is also the beginning of the long one, so counting it cannot tell them
        // apart. This check shows that without a path nothing follows the material's name.
        EXPECT_EQ(0, log.Count(std::string(c.line) + " of")) << c.path;
        EXPECT_NE(0u, copies[0]->flags & kProceduralInvalid);
        EXPECT_EQ(nullptr, copies[0]->linked);
        DeleteCopies(copies);
    }
}

// Here the copy stays free of kProceduralInvalid, unlike in the other packing failures. Code that
// checks only the flag would take it for usable, so the null linked record has to be checked too.
TEST_F(ProceduralLinking, AFailedSelectionClearLeavesTheBatchUnlinkedAndUnmarked)
{
    std::vector<ProceduralMaterialData*> copies = Copies({MakeLinkMaterial("Tiles")});
    // Armed after the copies are made and before packing, so the failure falls into
    // PackSubstances.
    SubstanceKitInjectResult(kSubstanceOpLinkerSelect, 3);
    LogCapture log;
    PackSubstances(copies);
    EXPECT_EQ(1, log.Count("Failed to pack substances (substanceLinkerHandleSelectOutputs)"));
    EXPECT_EQ(0u, copies[0]->flags & kProceduralInvalid);
    EXPECT_EQ(nullptr, copies[0]->linked);
    DeleteCopies(copies);
}

// Packs the same instance-copy material twice: the first round links and stores the result in the
// package under the prototype name, the second must get by with the stored bytes.
TEST_F(ProceduralLinking, AnInstanceCopyStoresItsLinkedBytesOnceAndIsThenInitialisedFromThem)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    // The flag has to be on the material before Copies runs, because the copies are made from its
    // data.
    material->SetFlags(material->GetFlags() | kProceduralInstanceCopy);
    SubstancePackageData& package = *Archive()->GetPackageData();
    std::vector<ProceduralMaterialData*> copies = Copies({material});
    PackSubstances(copies);
    ASSERT_TRUE(package.HasLinkedData("Tiles"));
    ASSERT_NE(nullptr, copies[0]->linked);
    // This compares pointers, not contents: the record uses the package's stored block directly.
    // The borrowed mark goes with that, since releasing the record must not free the block.
    EXPECT_EQ(package.GetLinkedData("Tiles"), copies[0]->linked->bytes);
    EXPECT_EQ(1, copies[0]->linked->borrowed);
    DeleteCopies(copies);

    // The second time nothing is linked: a link would fail.
    SubstanceKitInjectResult(kSubstanceOpLinkerLink, 5);
    // A fresh copy of the same material, with the link operation armed to fail. An empty log
    // therefore proves that the stored bytes were used.
    copies = Copies({material});
    LogCapture log;
    PackSubstances(copies);
    EXPECT_TRUE(log.Get().empty());
    ASSERT_NE(nullptr, copies[0]->linked);
    EXPECT_EQ(package.GetLinkedData("Tiles"), copies[0]->linked->bytes);
    // No link runs for this copy, yet its inputs must still resolve in the handle made from the
    // stored bytes.
    ExpectIndicesMatchLinkedUIDs(*copies[0]);
    EXPECT_EQ((std::vector<uint8_t>{51, 102, 153, 204}),
              FirstTexel(copies[0]->GetHandle(), Low(copies[0]->outputs[0].textureUID)));
    DeleteCopies(copies);
    // The stored bytes outlive the records that borrowed them.
    EXPECT_TRUE(package.HasLinkedData("Tiles"));
}

TEST_F(ProceduralLinking, SavingUnderANameThatHasDataWarnsAndKeepsTheOldBytes)
{
    // Works on the package alone, without copies or a link.
    SubstancePackageData& package = *Archive()->GetPackageData();
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[4] = {9, 9, 9, 9};
    EXPECT_TRUE(package.SaveLinkedData("Tiles", first, sizeof(first)));
    const uint8_t* stored = package.GetLinkedData("Tiles");
    // The stored block must start on a 32-byte boundary, so the remainder of its address is zero.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stored) % 32);
    LogCapture log;
    EXPECT_FALSE(package.SaveLinkedData("Tiles", second, sizeof(second)));
    EXPECT_EQ(1, log.Count("Trying to save linked substance data to a package that already has it"));
    // The pointer must stay the same as well as the bytes, because linked records may be borrowing
    // this block.
    EXPECT_EQ(stored, package.GetLinkedData("Tiles"));
    EXPECT_EQ(0, std::memcmp(stored, first, sizeof(first)));
    // Names are compared with case, so "tiles" does not find the data stored for "Tiles".
    EXPECT_FALSE(package.HasLinkedData("tiles"));
}

// Puts a copy with size and seed baked in and a copy with an unknown input into one batch, to show
// that the first links without complaint while only the second fails.
TEST_F(ProceduralLinking, FixedSizeAndSeedNeedNoIndexWhileAnyOtherMissingInputIsAnError)
{
    ProceduralMaterial* fixed = MakeLinkMaterial("Tiles", "Fixed");
    fixed->SetFlags(fixed->GetFlags() | kProceduralSizeAndSeedFixed);
    // The first input gives the output size as a power of two, so 3 means 2^3 = 8 texels, the
    // width expected below.
    fixed->GetData().inputs[0].value.scalar[0] = 3;
    ProceduralMaterial* ghost = MakeLinkMaterial("Ramp", "Ghost");
    // The package has no input to match this one, so after the link there is no kit index for it.
    ghost->GetData().inputs.push_back(LinkingFixture::MakeInput("ghost", kSubstanceInputFloat, 99, 1));
    std::vector<ProceduralMaterialData*> copies = Copies({fixed, ghost});
    LogCapture log;
    PackSubstances(copies);
    // Exactly one message: the two inputs that the fixed copy lacks must not be reported.
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ(1, log.Count("Failed to pack substances (SubstanceInputDesc)"));
    const ProceduralMaterialData& linked = *copies[0];
    ASSERT_NE(nullptr, linked.linked);
    // 0xffffffff means no index. Code that queues values has to skip such inputs.
    EXPECT_EQ(0xffffffffu, linked.inputs[0].internalIndex);
    EXPECT_EQ(0xffffffffu, linked.inputs[1].internalIndex);
    SubstanceInputDesc tint = {};
    // The tint still resolves to UID 3, although the two inputs ahead of it have no index.
    ASSERT_EQ(0u, substanceHandleQueryInput(linked.GetHandle(), linked.inputs[2].internalIndex, &tint));
    EXPECT_EQ(3u, tint.inputId);
    // The baked size: 8 x 8.
    SubstanceOutputDesc output = {};
    ASSERT_EQ(0u, substanceHandleQueryOutput(linked.GetHandle(), 0, &output));
    EXPECT_EQ(8u, output.level0Width);
    // The error stays with the copy that caused it; the other one in the batch keeps its linked
    // record.
    EXPECT_NE(0u, copies[1]->flags & kProceduralInvalid);
    EXPECT_EQ(nullptr, copies[1]->linked);
    DeleteCopies(copies);
}

TEST_F(ProceduralLinking, InputsWithoutIdentifiersLearnThemFromTheirPackageAlone)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    // An identifier of zero means not known yet, and packing has to fill it in before the input
    // can be matched in the link.
    for (SubstanceInput& input : material->GetData().inputs)
        input.internalIdentifier = 0;
    std::vector<ProceduralMaterialData*> copies = Copies({material, MakeLinkMaterial("Ramp", "Other")});
    // Set on the copy after it was made, so the material itself keeps its loading behaviour.
    copies[1]->loadingBehavior = kProceduralLoadingBakeAndDiscard;
    PackSubstances(copies);
    // These are the input UIDs of Tiles in the package, filled in without any identifier stored on
    // the material.
    EXPECT_EQ(1u, copies[0]->inputs[0].internalIdentifier);
    EXPECT_EQ(2u, copies[0]->inputs[1].internalIdentifier);
    EXPECT_EQ(3u, copies[0]->inputs[2].internalIdentifier);
    ExpectIndicesMatchLinkedUIDs(*copies[0]);
    // A BakeAndDiscard copy takes no part.
    EXPECT_EQ(nullptr, copies[1]->linked);
    // Left out is not failed: the copy has no linked record, but it is not marked invalid either.
    EXPECT_EQ(0u, copies[1]->flags & kProceduralInvalid);
    DeleteCopies(copies);
}

TEST_F(ProceduralLinking, ArchiveBytesSurviveTheirStoredFormAndAreSharedWithTheMaterials)
{
    SubstanceArchive* archive = Archive();
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    EXPECT_EQ(archive->GetPackageData(), material->GetData().package);
    // One reference belongs to the archive and one to the material, which shares the data instead
    // of copying it.
    EXPECT_EQ(2, archive->GetPackageData()->refCount.load());
    const std::vector<uint8_t> stored = Write(*archive);
    SubstanceArchive* read = Read<SubstanceArchive>(stored);
    EXPECT_EQ(std::string("Archive"), read->GetName());
    // Must be an ASSERT, since the comparison below reads as many bytes from both buffers.
    ASSERT_EQ(archive->GetPackageBytes().size(), read->GetPackageBytes().size());
    EXPECT_EQ(0, std::memcmp(archive->GetPackageBytes().data(), read->GetPackageBytes().data(),
                             read->GetPackageBytes().size()));
    // The stored form is padded to a multiple of four bytes.
    EXPECT_EQ(0u, stored.size() % 4);
}

// ---------------------------------------------------------------------------
// Output records

TEST_F(ProceduralLinking, AlphaSourcesNamedByKindTakeTheFirstRecordOfThatKind)
{
    // Bare records are enough: the call works on the list of outputs and needs neither a package
    // nor a handle.
    ProceduralMaterialData data;
    data.outputs.resize(3);
    // Two records share type 4 with different package UIDs, so the result reveals which of them
    // was chosen.
    data.outputs[0].type = 4;
    data.outputs[0].textureUID = 40ull << 32;
    data.outputs[1].type = 4;
    data.outputs[1].textureUID = 41ull << 32;
    data.outputs[2].alphaSource = 4;
    // The high half is zero, so the alpha's package UID is missing. The call fills it with 40 from
    // the first record of type 4 and keeps the low 7.
    data.outputs[2].alphaUID = 7;
    data.FixAlphaSourceUIDs();
    EXPECT_EQ((40ull << 32) | 7u, data.outputs[2].alphaUID);
    // A record that has its alpha package UID keeps it.
    data.outputs[2].alphaUID = 41ull << 32;
    // With 41 already in the high half nothing is looked up; a lookup would have replaced it with
    // 40, the first record of that type.
    data.FixAlphaSourceUIDs();
    EXPECT_EQ(41ull << 32, data.outputs[2].alphaUID);
}

TEST_F(ProceduralLinking, ShuffledOutputsFollowTheUsageModeFormatAndAlphaSource)
{
    // Tint bytes (51, 102, 153, 204); the checker's first cell is black.
    const struct
    {
        int32_t usageMode;
        int32_t engineFormat;
        bool alphaFromChecker;
        std::vector<uint8_t> texel;
        // The pixel format the kit must report for the shuffled output. For the two compressed
        // rows it is all that is checked.
        unsigned int kitFormat;
    } cases[] = {
        {3, 4, false, {153, 153, 153, 51}, 0},          // red, green, blue the inverted green; alpha the red
        {4, 4, false, {51, 153, 153, 204}, 0},          // green inverted
        {0, 4, false, {51, 102, 153, 204}, 0},          // as rendered
        {0, 5, true, {255, 51, 102, 153}, 0},           // inverted grayscale alpha first
        {0, 10, false, {}, kSubstancePixelDXT1},        // compressed
        {0, 12, false, {}, kSubstancePixelDXT5},
    };
    // In the first row the green 102 becomes 255 - 102 = 153 in the three colour channels and the
    // red 51 moves to alpha. In the fourth the black checker cell, inverted, gives 255 and engine
    // format 5 puts it in front.
    for (const auto& c : cases)
    {
        ProceduralMaterial* material = MakeLinkMaterial("Tiles");
        ProceduralOutputRecord& record = material->GetData().outputs[0];
        record.usageMode = c.usageMode;
        record.engineFormat = c.engineFormat;
        if (c.alphaFromChecker)
        {
            record.alphaGrayscale = 1;
            record.alphaSource = 2;
            // The high half names package output 11, the checker, outright, so no search by type
            // is needed.
            record.alphaUID = 11ull << 32;
            record.alphaInverted = 1;
        }
        std::vector<ProceduralMaterialData*> copies = Copies({material});
        PackSubstances(copies);
        ASSERT_NE(nullptr, copies[0]->linked) << c.engineFormat;
        const ProceduralOutputRecord& linked = copies[0]->outputs[0];
        SubstanceOutputDesc desc = {};
        unsigned int index = 0;
        // Searches by linked UID, so the test does not rely on the order of outputs in the handle.
        // The loop also ends at the first index the kit refuses.
        while (substanceHandleQueryOutput(copies[0]->GetHandle(), index, &desc) == 0 && desc.outputId != linked.LinkedUID())
            ++index;
        EXPECT_EQ(c.kitFormat, desc.format) << c.engineFormat;
        // Rows for compressed formats leave texel empty, because block data holds no plain channel
        // bytes to compare.
        if (!c.texel.empty())
            EXPECT_EQ(c.texel, FirstTexel(copies[0]->GetHandle(), linked.LinkedUID()))
                << c.usageMode << " " << c.engineFormat;
        DeleteCopies(copies);
    }
}

TEST_F(ProceduralLinking, AnAlphaSourceExtendsTheInputsThatAlterIt)
{
    // A texture that borrows its alpha from another output must be rendered again when that output
    // changes, so the inputs that alter the source have to list the borrower too.
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    // Record 1 (package UID 11) takes its alpha from output 10, which the
    // tint alters.
    ProceduralOutputRecord& record = material->GetData().outputs[1];
    record.alphaGrayscale = 1;
    record.alphaSource = 1;
    record.alphaUID = 10ull << 32;
    std::vector<ProceduralMaterialData*> copies = Copies({material});
    PackSubstances(copies);
    // Output 10 is the tint's own; 11 is added because record 1 now depends on 10. Without it, a
    // new tint would leave the old alpha in that texture.
    const dynamic_array<uint32_t>& altered = copies[0]->inputs[2].alteredTexturesUID;
    EXPECT_EQ((std::vector<uint32_t>{10, 11}), std::vector<uint32_t>(altered.begin(), altered.end()));
    // The alpha is the tint's red, over the checker's colour.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 51}), FirstTexel(copies[0]->GetHandle(), copies[0]->outputs[1].LinkedUID()));
    DeleteCopies(copies);
}

TEST_F(ProceduralLinking, FormatsTheKitLacksFailTheShuffle)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    // Only the second output has the unsupported format, yet the whole copy becomes invalid.
    material->GetData().outputs[1].engineFormat = 32;
    std::vector<ProceduralMaterialData*> copies = Copies({material});
    LogCapture log;
    PackSubstances(copies);
    EXPECT_EQ(1, log.Count("Failed to pack substance (ShuffleOutputs, 1)"));
    EXPECT_NE(0u, copies[0]->flags & kProceduralInvalid);
    // Checks the mapping directly as well. Engine format 4 gives kit format 0, the value the
    // uncompressed rows with that format expect from a real shuffle.
    EXPECT_EQ(7u, KitFormatFromEngineFormat(33));
    EXPECT_EQ(11u, KitFormatFromEngineFormat(34));
    EXPECT_EQ(0u, KitFormatFromEngineFormat(4));
    DeleteCopies(copies);
}

TEST_F(ProceduralLinking, SelectionQueuesOnlyWhatTheCacheLacksAndForgetsAnEmptyChoice)
{
    std::vector<ProceduralMaterialData*> copies = Copies({MakeLinkMaterial("Tiles")});
    PackSubstances(copies);
    ProceduralMaterialData& copy = *copies[0];
    ASSERT_NE(nullptr, copy.GetHandle());
    SubstanceSystem& system = *GetSubstanceSystem();
    // Selections use package UIDs. Both outputs are wanted and 10 is cached, so only 11 is left to
    // queue.
    std::vector<uint32_t> wanted = {10, 11};
    const std::vector<uint32_t> cached = {10};
    bool changed = false;
    copy.SelectOutputs(changed, 0, wanted, cached);
    ASSERT_EQ(1u, system.GetInFlightOutputs().size());
    // In-flight outputs are keyed by linked UID and carry the texture that is to receive the
    // result.
    EXPECT_EQ(copy.outputs[1].texture, system.GetInFlightOutputs().begin()->second.texture);
    EXPECT_EQ(copy.outputs[1].LinkedUID(), system.GetInFlightOutputs().begin()->first);
    for (unsigned int index = 0; index < 2; ++index)
    {
        SubstanceOutputDesc desc = {};
        ASSERT_EQ(0u, substanceHandleQueryOutput(copy.GetHandle(), index, &desc));
        // The kit's state must be 1 for the queued output and 0 for the cached one, which shows
        // that the selection reached the handle.
        EXPECT_EQ(desc.outputId == copy.outputs[1].LinkedUID() ? 1u : 0u, desc.state) << desc.outputId;
    }
    // Drops the queued work so that the next selection starts without it.
    substanceHandleDropPendingJobs(copy.GetHandle());

    // Records whose texture lacks its image join in pass 0.
    copy.outputs[0].generated = 0;
    copy.outputs[1].generated = 1;
    std::vector<uint32_t> none;
    // The wanted list is empty on entry, yet pass 0 adds output 10, whose record is not generated.
    // Output 11 has its image and stays out.
    copy.SelectOutputs(changed, 0, none, {});
    EXPECT_TRUE(changed);
    EXPECT_EQ((std::vector<uint32_t>{10}), none);
    substanceHandleDropPendingJobs(copy.GetHandle());

    // Nothing to queue: the set empties and nothing changed.
    std::vector<uint32_t> only = {11};
    // Starts as true so that the check can tell whether the call really clears it.
    changed = true;
    // Pass 1 does not add ungenerated records, so output 10 stays out although its image is still
    // missing. The only choice, 11, is cached and drops out too.
    copy.SelectOutputs(changed, 1, only, {11});
    EXPECT_FALSE(changed);
    EXPECT_TRUE(only.empty());
    EXPECT_TRUE(system.GetInFlightOutputs().empty());
    system.GetInFlightOutputs().clear();
    DeleteCopies(copies);
}

TEST_F(ProceduralLinking, BindingTakesTheTexturesRecordsAndStopsAtAMissingTexture)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    ProceduralTexture* second = material->GetTextures()[1].Resolve();
    // Takes the owner away, so the expected owner can only come from BindTextureSlots.
    second->SetOwnerMaterial(0);
    // The texture's own setting must arrive in the material's output record as usageMode 3.
    second->SetLightmapFormatApply(3);
    material->BindTextureSlots();
    EXPECT_EQ(3, material->GetData().outputs[1].usageMode);
    EXPECT_EQ(material->GetInstanceID(), second->GetOwnerMaterial());
    EXPECT_EQ(0u, material->GetFlags() & kProceduralInvalid);

    ProceduralTexture* first = material->GetTextures()[0].Resolve();
    // The slot now refers to a texture that no longer exists, which makes the next binding fail
    // and mark the material invalid.
    Destroy(first);
    material->BindTextureSlots();
    EXPECT_NE(0u, material->GetFlags() & kProceduralInvalid);
    EXPECT_EQ(0, material->GetData().outputs[0].texture);
    EXPECT_EQ(nullptr, material->GetTextures()[0].Resolve());
    // The failed binding sets the record's texture to 0 but keeps the record, so records and
    // texture slots still match by index.
    EXPECT_EQ(2u, material->GetData().outputs.size());

    // Without its archive a material is invalid unless it bakes and discards.
    ProceduralMaterial* orphan = MakeLinkMaterial("Ramp", "Orphan");
    // Cuts the reference to the archive, leaving the binding nothing to take package data from.
    orphan->GetSubstancePackage().SetInstanceID(0);
    orphan->BindTextureSlots();
    EXPECT_EQ(nullptr, orphan->GetData().package);
    EXPECT_NE(0u, orphan->GetFlags() & kProceduralInvalid);
}

TEST_F(ProceduralLinking, StoringKeepsTheTexturesStateAndFlagsAndGeneratedTexturesAreFoundByExactName)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    ProceduralTexture* texture = material->GetTextures()[0].Resolve();
    texture->SetName("Tiles_basecolor");
    // State and flags differ between texture and record, so the checks show which side wins.
    texture->GetOutputRecord().boundState = 2;
    texture->GetOutputRecord().textureFlags = 0x55;
    ProceduralMaterialData& data = material->GetData();
    data.outputs[0].boundState = 7;
    data.outputs[0].textureFlags = 0x11;
    data.outputs[0].previousLinkedUID = 1234;
    // Copies each record into its texture except for boundState and textureFlags, where the
    // texture's own values stay. previousLinkedUID shows that the other values do arrive.
    data.StoreOutputsInTextures();
    EXPECT_EQ(2, texture->GetOutputRecord().boundState);
    EXPECT_EQ(0x55u, texture->GetOutputRecord().textureFlags);
    EXPECT_EQ(1234u, texture->GetOutputRecord().previousLinkedUID);
    EXPECT_EQ(0, texture->GetOutputRecord().generated);

    EXPECT_EQ(texture, material->GetGeneratedTexture("Tiles_basecolor"));
    EXPECT_EQ(nullptr, material->GetGeneratedTexture("tiles_basecolor"));
    // A null name is accepted and finds nothing.
    EXPECT_EQ(nullptr, material->GetGeneratedTexture(nullptr));
    ProceduralTexture* other = material->GetTextures()[1].Resolve();
    Destroy(other);
    const std::vector<ProceduralTexture*> textures = material->GetGeneratedTextures();
    ASSERT_EQ(2u, textures.size());
    EXPECT_EQ(texture, textures[0]);
    // The destroyed texture leaves a null in its place, so positions still match the material's
    // slots and callers have to check the entries.
    EXPECT_EQ(nullptr, textures[1]);
}
} // namespace
