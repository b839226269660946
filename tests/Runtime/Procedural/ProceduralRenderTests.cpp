/*
 * Checks how the Substance system turns queued material rebuilds into kit calls: the budget record
 * it applies, which outputs it renders, what it logs on failure and how texture inputs reach the
 * kit. Most tests build materials with the fixture's helpers, call Render and compare the kit's
 * counters, applied budgets or pixels with worked values. Others call the system directly or put a
 * hook in place of the generate step. The system and the kit keep their state between renders, so
 * the expected lists and counts add up within a test and depend on the order of its calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Textures/Image.h"
#include "tests/Runtime/Procedural/ProceduralTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using proceduraltest::LinkingFixture;

class ProceduralRenderThread : public LinkingFixture
{
protected:
    // The two settings are changed by the budget record test. They are put back before the base
    // teardown, while the tests' system is still there to be reached.
    void TearDown() override
    {
        GetSubstanceSystem()->SetProcessorUsage(1);
        GetSubstanceSystem()->SetProcessorCountOverride(0);
        LinkingFixture::TearDown();
    }
    // Queues a rebuild of each material and runs frame steps until idle.
    void Render(const std::vector<ProceduralMaterial*>& materials)
    {
        // Every request is queued before the first frame step, so materials passed together are
        // pending together.
        for (ProceduralMaterial* material : materials)
            material->RebuildTextures();
        // A failed ASSERT leaves only Render, not the test that called it; the caller's own checks
        // still run.
        ASSERT_TRUE(Pump());
    }
};

// The 88-byte record as the formulas give it.
std::vector<uint8_t> ExpectedRecord(int usedCores, uint32_t budget)
{
    std::vector<uint8_t> record(88, 0);
    // Bytes 4 to 35 hold one entry per core: 9 for a core in use, 1 for one that is not. With
    // usedCores 32 all of them are 9.
    for (int core = 0; core < 32; ++core)
        record[4 + core] = core < usedCores ? 9 : 1;
    // The budget sits in bytes 68 to 71, lowest byte first: 0x8000000 gives 0, 0, 0, 8.
    for (int b = 0; b < 4; ++b)
        record[68 + b] = static_cast<uint8_t>(budget >> (8 * b));
    return record;
}

// Returns the applied record as raw bytes, so a comparison with ExpectedRecord covers the fields
// no test names. The length is that of the struct: if it stopped being 88 bytes, the vectors would
// differ.
std::vector<uint8_t> AppliedRecord()
{
    SubstanceHardResources applied = {};
    EXPECT_TRUE(SubstanceKitGetAppliedResources(&applied));
    std::vector<uint8_t> bytes(sizeof(applied));
    std::memcpy(bytes.data(), &applied, sizeof(applied));
    return bytes;
}

TEST_F(ProceduralRenderThread, TheBudgetRecordMarksTheCoresOfTheProcessorUsage)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    SubstanceLinkedData& linked = *MakeMaterial()->GetData().linked;
    // Usage 2 takes half the processors, rounded down but at least one: 8 gives 4, 3 gives 1, and
    // 1 gives 1 instead of 0. Usage 1 takes one core whatever the count. For 0 and 3 all 32
    // entries are marked, even with 2 processors.
    const struct
    {
        int32_t usage;
        int32_t processors;
        int used;
    } cases[] = {{2, 1, 1}, {2, 8, 4}, {2, 3, 1}, {1, 8, 1}, {0, 8, 32}, {3, 2, 32}};
    for (const auto& c : cases)
    {
        system.SetProcessorUsage(c.usage);
        system.SetProcessorCountOverride(c.processors);
        // The last argument is false, so the level is not raised and every case expects the budget
        // of level 0, 128 MiB.
        system.UpdateMemoryBudget(linked, true, false);
        EXPECT_EQ(ExpectedRecord(c.used, 0x8000000u), AppliedRecord()) << c.usage << " on " << c.processors;
    }
}

TEST_F(ProceduralRenderThread, MemoryRequestsRaiseTheLevelUpToNoLimitAndNoFurther)
{
    ProceduralWorkHooks hooks;
    hooks.generate = [](ProceduralMaterialData& copy) {
        // Four requests for three steps: levels 1, 2 and 3 give 256 MiB, 512 MiB and 0, which
        // stands for no limit. The fourth finds the level at 3 and adds no budget to the list.
        for (int request = 0; request < 4; ++request)
        {
            SubstanceSystem::OnMemoryBudgetRequest(copy.GetHandle(), 0, 0);
            // A raise only sets the budget and does not run the handle, so the hook runs it after
            // each request.
            substanceHandleRun(copy.GetHandle(), 0);
        }
        // Nothing was generated, yet the processing count must still return to 0.
        return false;
    };
    SetProceduralWorkHooks(&hooks);
    ProceduralMaterial* material = MakeMaterial();
    Render({material});
    EXPECT_EQ((std::vector<uint32_t>{0x10000000u, 0x20000000u, 0}), SubstanceKitGetAppliedBudgets());
    EXPECT_EQ(3, material->GetData().linked->budgetLevel);
    EXPECT_EQ(0, material->GetProcessingCount());
}

TEST_F(ProceduralRenderThread, ARunThatNeedsMoreMemoryAsksUntilItFits)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles");
    material->SetFlags(material->GetFlags() | kProceduralReadable);
    // 384 MiB lies between level 1 (256 MiB) and level 2 (512 MiB), so exactly two raises are
    // needed.
    SubstanceKitSetMemoryNeed(0x18000000u);
    Render({material});
    // Level 0 on activation, then one request (256 MiB) and one more (512
    // MiB), which is enough; the budget reset that follows a render at load
    // gives the cache size's (4: 1 byte).
    EXPECT_EQ((std::vector<uint32_t>{0x8000000u, 0x10000000u, 0x20000000u, 1}), SubstanceKitGetAppliedBudgets());
    ASSERT_NE(nullptr, material->GetData().linked);
    // The reset to 1 byte changes the applied budget only; the level reached by the requests
    // stays.
    EXPECT_EQ(2, material->GetData().linked->budgetLevel);
    EXPECT_EQ(2, SubstanceKitGetRenderedCount());
}

TEST_F(ProceduralRenderThread, AnInactiveLinkedDataFallsBackToItsCacheSizeBudget)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    SubstanceLinkedData* a = MakeMaterial("A")->GetData().linked;
    SubstanceLinkedData* b = MakeMaterial("B")->GetData().linked;
    system.SwitchActiveLinkedData(a);
    system.SwitchActiveLinkedData(b);
    // Setting the cache size changes the level but applies no budget by itself: the four switches
    // account for all six entries below (1, 2, 2 and 1).
    b->SetCacheSize(3);
    system.SwitchActiveLinkedData(a);
    system.SwitchActiveLinkedData(a);
    // A (cache size 4) gets 1 byte when B takes over; B (cache size 3, level
    // 3) nothing when A comes back; the same handle again only its level.
    EXPECT_EQ((std::vector<uint32_t>{0x8000000u, 1, 0x8000000u, 0, 0x8000000u, 0x8000000u}),
              SubstanceKitGetAppliedBudgets());
    EXPECT_EQ(a, system.GetActiveLinkedData());

    // Sizes 0 to 2 give the level one above them, and 3 stays at the top level 3. 4 and values
    // outside the range, such as -1 and 9, give level 0, while cacheSize keeps the number as it
    // was passed.
    const struct
    {
        int32_t size;
        int32_t level;
    } sizes[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 0}, {-1, 0}, {9, 0}};
    for (const auto& s : sizes)
    {
        a->SetCacheSize(s.size);
        EXPECT_EQ(s.level, a->budgetLevel) << s.size;
        EXPECT_EQ(s.size, a->cacheSize);
    }
}

TEST_F(ProceduralRenderThread, FailingBudgetCallsAreLogged)
{
    SubstanceSystem& system = *GetSubstanceSystem();
    SubstanceLinkedData& linked = *MakeMaterial()->GetData().linked;
    LogCapture log;
    SubstanceKitInjectResult(kSubstanceOpSetResourceBudget, 3);
    system.UpdateMemoryBudget(linked, true, false);
    EXPECT_EQ(1, log.Count("Failed to set substance memory budget"));
    // The first failure is cleared so that the next update gets past setting the budget and fails
    // in the run that follows it.
    SubstanceKitInjectResult(kSubstanceOpSetResourceBudget, 0);
    SubstanceKitInjectResult(kSubstanceOpRun, 3);
    system.UpdateMemoryBudget(linked, true, false);
    EXPECT_EQ(1, log.Count("Failed to update substance memory budget"));
    // A raise only sets the record.
    system.UpdateMemoryBudget(linked, true, true);
    // The run is still set to fail, so a raise that ran the handle would have made this count 2.
    EXPECT_EQ(1, log.Count("Failed to update substance memory budget"));
    // The two failed updates left the level at 0; the one raise brought it to 1.
    EXPECT_EQ(1, linked.budgetLevel);
}

TEST_F(ProceduralRenderThread, OnlyReadableFullOrChangedMaterialsRunTheKit)
{
    ProceduralMaterial* readable = MakeLinkMaterial("Tiles", "Readable");
    readable->SetFlags(readable->GetFlags() | kProceduralReadable);
    ProceduralMaterial* plain = MakeLinkMaterial("Tiles", "Plain");
    plain->SetFlags(plain->GetFlags() | kProceduralFullRebuild);
    Render({readable, plain});
    // Two outputs for each of the two materials.
    EXPECT_EQ(4, SubstanceKitGetRenderedCount());
    for (ProceduralMaterial* material : {readable, plain})
        for (PPtr<ProceduralTexture>& texture : material->GetTextures())
            EXPECT_EQ(4, texture.Resolve()->GetTextureParameters().width) << material->GetName();
    // The render uses up the full rebuild flag. Were it still set, the later render of the
    // unchanged material would run the kit again.
    EXPECT_EQ(0u, plain->GetFlags() & kProceduralFullRebuild);

    // Nothing changed: the readable one renders everything again, the other
    // runs no job and its request is cancelled.
    const int runs = SubstanceKitGetRunCount();
    Render({readable});
    EXPECT_EQ(6, SubstanceKitGetRenderedCount());
    Render({plain});
    EXPECT_EQ(6, SubstanceKitGetRenderedCount());
    EXPECT_EQ(0, plain->GetProcessingCount());
    // The activation's budget run is the only run of the plain render.
    EXPECT_EQ(runs + 2 + 1, SubstanceKitGetRunCount());

    // A changed tint renders the output it alters.
    SubstanceInput& tint = plain->GetData().inputs[2];
    // The value is written straight into the input, past the script setter, so the modified flag
    // has to be set by hand too.
    tint.value.scalar[0] = 1.0f;
    tint.flags |= kSubstanceInputModified;
    Render({plain});
    // Only one of the two outputs depends on the tint, so the count goes from 6 to 7, not 8.
    EXPECT_EQ(7, SubstanceKitGetRenderedCount());
}

TEST_F(ProceduralRenderThread, AFailingRunIsPostedAndTheRenderStillEnds)
{
    ProceduralMaterial* material = MakeLinkMaterial("Tiles", "Broken");
    material->SetFlags(material->GetFlags() | kProceduralReadable);
    // A first render that succeeds links the material, so the injected error meets the computation
    // and not the linking.
    Render({material});
    ASSERT_NE(nullptr, material->GetData().linked);
    SubstanceKitInjectResult(kSubstanceOpRun, 42);
    LogCapture log;
    Render({material});
    EXPECT_EQ(1, log.Count("Failed to start substance computation Material(Broken) Error Code (42)"));
    EXPECT_EQ(0, material->GetProcessingCount());
}

// Kept at file level because the hook's lambda captures nothing.
uint32_t s_ForeignOutput = 0;

TEST_F(ProceduralRenderThread, AnOutputTheRenderDidNotAskForWarnsAndIsNotFetched)
{
    ProceduralMaterial* tiles = MakeLinkMaterial("Tiles", "Tiles");
    ProceduralMaterial* ramp = MakeLinkMaterial("Ramp", "Ramp");
    tiles->SetFlags(tiles->GetFlags() | kProceduralReadable);
    Render({tiles, ramp});
    // Both graphs must share one linked data; otherwise the handle of Tiles would not know the
    // output of Ramp that the hook queues.
    ASSERT_EQ(tiles->GetData().linked, ramp->GetData().linked);
    s_ForeignOutput = ramp->GetData().outputs[0].LinkedUID();
    ProceduralWorkHooks hooks;
    hooks.generate = [](ProceduralMaterialData& copy) {
        // The foreign output is queued first, then the normal generate step runs on the same
        // handle and renders both together.
        substanceHandleQueueOutputs(copy.GetHandle(), kSubstanceQueueByUID, &s_ForeignOutput, 1, 0);
        return ProceduralMaterialData::Generate(copy);
    };
    SetProceduralWorkHooks(&hooks);
    const int rendered = SubstanceKitGetRenderedCount();
    LogCapture log;
    Render({tiles});
    char expected[96];
    std::snprintf(expected, sizeof(expected), "Received Substance output %08x with no associated texture", s_ForeignOutput);
    EXPECT_EQ(1, log.Count(expected));
    // The two outputs of Tiles plus the foreign one: the kit does render it, and only the fetch is
    // left out.
    EXPECT_EQ(rendered + 3, SubstanceKitGetRenderedCount());
    SubstanceOutputDesc desc = {};
    // The query returns a nonzero result past the last output, which ends the loop.
    for (unsigned int i = 0; substanceHandleQueryOutput(tiles->GetData().GetHandle(), i, &desc) == 0; ++i)
        if (desc.outputId == s_ForeignOutput)
            EXPECT_EQ(2u, desc.state);
}

// ---------------------------------------------------------------------------
// Texture inputs

TEST_F(ProceduralRenderThread, ATextureWithoutPixelsInMemoryYieldsOpaqueRed)
{
    ProceduralMaterial* material = MakeMaterial("Lacking");
    // The texture is never given a size or pixels, which is the case under test.
    Texture2D* texture = MakeTexture<Texture2D>();
    Image image(2, 2, kTexFormatRGBA32);
    // Filled with 7 so that the wait below, which looks for 255 in the first byte, cannot end
    // before the red is written.
    std::memset(image.GetData(), 7, 16);
    LogCapture log;
    // The request blocks its caller until the main thread has served it, so it needs a thread of
    // its own while this one runs the frame steps.
    std::thread worker(
        [&] { GetSubstanceSystem()->RequestTextureInput(material->GetInstanceID(), texture->GetInstanceID(), image); });
    ASSERT_TRUE(Pump());
    // Pump may find the system idle before the worker has made its request, so the updates go on
    // until the answer shows in the image.
    while (image.GetData()[0] != 255)
        GetSubstanceSystem()->Update(false);
    // The other pixels are compared only after the worker has returned from the request.
    worker.join();
    for (int pixel = 0; pixel < 4; ++pixel)
        EXPECT_EQ(0, std::memcmp(image.GetData() + pixel * 4, "\xff\x00\x00\xff", 4)) << pixel;
    EXPECT_EQ(1, log.Count("ProceduralMaterial(Lacking): Unexpected error (Texture input is not in RAM), try a reimport"));
}

Image* s_Input = nullptr;
int32_t s_InputTexture = 0;

TEST_F(ProceduralRenderThread, ANormalMapInputIsUnpackedAndFlippedWhileTheMainThreadWaitsForTheMaterial)
{
    Texture2D* texture = MakeTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(1, 3, kTexFormatRGBA32, 0, 1, 1));
    const ColorRGBA32 rows[3] = {ColorRGBA32(10, 0, 20, 255), ColorRGBA32(0, 128, 0, 128), ColorRGBA32(1, 2, 3, 4)};
    texture->SetAllPixels32(0, rows, 3);
    // This has the pixels unpacked as a normal map; the last test leaves it out and gets its
    // colours unchanged apart from the flip.
    texture->SetLightmapFormatApply(3);
    Image image(1, 3, kTexFormatRGBA32);
    s_Input = &image;
    s_InputTexture = texture->GetInstanceID();
    ProceduralWorkHooks hooks;
    hooks.generate = [](ProceduralMaterialData& copy) {
        GetSubstanceSystem()->RequestTextureInput(copy.material, s_InputTexture, *s_Input);
        return false;
    };
    SetProceduralWorkHooks(&hooks);
    ProceduralMaterial* material = MakeMaterial("Normals");
    // No Pump here: the call itself waits for the material. That wait has to serve the texture
    // request of the running job, or each would wait for the other.
    material->RebuildTexturesImmediately();
    EXPECT_EQ(0, material->GetProcessingCount());
    // x from byte 3 and y from byte 1 (each / 255 x 2 - 1), z truncated;
    // the last row first.
    const uint8_t expected[3][4] = {{4, 2, 0, 255}, {128, 128, 254, 255}, {255, 0, 0, 255}};
    // Texture row 1 has 128 in both bytes: x and y are about 0.004, z is about 0.99998, and z x
    // 255 = 254.996 is cut to 254. In the other two rows x and y squared add up to more than 1, so
    // z is 0. Texture row 2 comes out first as 4, 2, 0.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(0, std::memcmp(image.GetRow(row), expected[row], 4)) << row;
}
} // namespace

namespace
{
// A texture of the scene through the real render: the kit's copy generator
// asks for the image input, the main thread serves the texture's pixels
// flipped (its last row first), and the generated texture holds them.
TEST_F(ProceduralRenderThread, AReadableTextureReachesTheKitsImageRequestFlipped)
{
    SubstanceArchive* archive = MakeArchive(R"({"graphs": {"Photo": {
      "inputs": [{"uid": 6, "identifier": "$outputsize", "internalType": 8, "default": [1, 1]},
                 {"uid": 7, "identifier": "photo", "internalType": 5}],
      "outputs": [{"uid": 11, "format": 0, "mipmaps": 1, "generator": {"kind": "copy", "input": 7}}]}}})");
    Texture2D* photo = MakeTexture<Texture2D>();
    ASSERT_TRUE(photo->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
    // Row 0 (the bottom) red and green, row 1 blue and white.
    const ColorRGBA32 pixels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                   ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    photo->SetAllPixels32(0, pixels, 4);

    ProceduralMaterial* material = MakeMaterial("Photo", 1, false);
    material->GetSubstancePackage().SetInstanceID(archive->GetInstanceID());
    material->SetFlags(material->GetFlags() | kProceduralReadable);
    ProceduralMaterialData& data = material->GetData();
    data.prototypeName = "Photo";
    data.inputs.push_back(MakeInput("$outputsize", kSubstanceInputInteger2, 6, 0));
    // The output size is given as powers of two: 1 and 1 make a 2x2 texture, the 16 bytes read
    // back below.
    data.inputs[0].value.scalar[0] = data.inputs[0].value.scalar[1] = 1;
    data.inputs.push_back(MakeInput("photo", kSubstanceInputImage, 7, 1));
    data.inputs[1].type = kProceduralTexture;
    data.inputs[1].value.texture.SetInstanceID(photo->GetInstanceID());
    ProceduralOutputRecord& record = data.outputs[0];
    // Both 32-bit halves hold 11, the uid of the archive's only output.
    record.textureUID = 11ull | (11ull << 32);
    record.mipmaps = 1;
    record.alphaGrayscale = 0;
    ProceduralTexture* output = ResolveInstanceID<ProceduralTexture>(record.texture);
    output->SetFormat(1);
    // The texture holds its own copy of the record, so it is assigned after the last change to the
    // material's one.
    output->GetOutputRecord() = record;
    material->BindTextureSlots();

    LogCapture log;
    Render({material});
    // Stricter than counting one message: any log line during linking, input or render fails the
    // test.
    EXPECT_TRUE(log.Get().empty());
    uint8_t generated[16] = {};
    ASSERT_TRUE(output->GetPixels32(generated, sizeof(generated)));
    const uint8_t expected[16] = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    // The photo's row 1 (blue, white) comes first, then row 0 (red, green).
    EXPECT_EQ(0, std::memcmp(expected, generated, sizeof(expected)));
}
} // namespace
