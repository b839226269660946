// The runtime's objects and the module over them: index lists past their
// capacity, visibility objects over a caller's buffer or their own, portal
// bits and the portal-state operation, query blocks (the arena after the
// header at every start alignment, binding and rebinding), shadow
// workspaces, the module's life in its slot and the answers of the
// operations that have no results yet, the floating-point control word
// around every operation, and an asset writing its block back.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <xmmintrin.h>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/OcclusionCulling.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"
#include "tests/Runtime/PlayerLoop/SettingsTestSupport.h"
#include "tests/Support/LogCapture.h"

using namespace occlusiontest;

namespace
{
// Object ids equal their indices and portal ids continue after them, so portal 39 behind one
// object has id 40. The version can be set to make data that a query refuses to bind.
std::vector<uint8_t> Objects(int32_t objects, int32_t clusters, int32_t portals, uint32_t version = 18)
{
    OcclusionSceneDescription d;
    d.version = version;
    for (int32_t i = 0; i < objects; ++i)
        d.objects.push_back(UnitBox(float(i), i));
    d.clusters.resize(size_t(clusters));
    for (int32_t i = 0; i < portals; ++i)
        d.portalUserIds.push_back(objects + i);
    return WriteOcclusionData(d);
}

// The module installed for one test.
class OcclusionModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module sits in a global slot, so each test installs its own and empties the slot
        // again. The fatal check below keeps a test body from running on a null module.
        CreateOcclusionCullingInterface();
        module = GetOcclusionModuleInterface();
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        ReleaseOcclusionCullingInterface();
        EXPECT_EQ(GetOcclusionModuleInterface(), nullptr);
    }
    OcclusionModuleInterface* module = nullptr;
};
} // namespace

TEST(OcclusionObjects, AnIndexListCountsPastItsCapacity)
{
    int32_t entries[5] = {};
    OcclusionIndexList list{entries, 5, 0};
    // Seven entries go into room for five. The count keeps rising, which lets a caller see the
    // overflow, while entries past the capacity are dropped; the readable size is the smaller of
    // the two, 5.
    for (int32_t i = 0; i < 7; ++i)
        AppendToIndexList(list, 10 + i);
    EXPECT_EQ(list.count, 7);
    EXPECT_EQ(GetIndexListSize(list), 5);
    EXPECT_EQ(std::vector<int32_t>(entries, entries + 5), (std::vector<int32_t>{10, 11, 12, 13, 14}));
}

TEST(OcclusionObjects, AVisibilityObjectUsesTheCallersBufferAndLeavesItThere)
{
    LoadedBlock data(Objects(3, 2, 0));
    ASSERT_NE(data.block, nullptr);
    std::vector<int32_t> buffer(3, -1);
    // The flag that picks who supplies the buffer is also the one passed to the destroy call. The
    // two have to agree: a destroy with true over the vector's memory would free what the vector
    // still owns.
    for (bool own : {false, true})
    {
        SCOPED_TRACE(own ? "its own buffer" : "the caller's buffer");
        OcclusionVisibility* visibility =
            CreateOcclusionVisibility(data.block, own ? nullptr : buffer.data(), kMemTempJobAlloc);
        ASSERT_NE(visibility, nullptr);
        EXPECT_EQ(visibility->objects->entries == buffer.data(), !own);
        // The capacities come from the data, three static objects and two clusters, and not from
        // the caller.
        EXPECT_EQ(visibility->objects->capacity, 3);
        EXPECT_EQ(visibility->objects->count, 0);
        EXPECT_EQ(visibility->clusters->capacity, 2);
        OcclusionDepthRecord* record = GetVisibilityDepthRecord(visibility);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
        EXPECT_FALSE(record->valid);
        EXPECT_EQ(record->depths, nullptr);
        EXPECT_EQ(record->view.worldToClip[5], 1.0f) << "a fresh view state";
        EXPECT_EQ(visibility->candidates, nullptr);
        EXPECT_EQ(visibility->inputDepthRecord, nullptr);
        EXPECT_EQ(visibility->objectBits, nullptr);
        // In the first round this writes through to buffer[0], which is read after the destroy; in
        // the second it goes to the object's own buffer.
        AppendToIndexList(*visibility->objects, 2);
        DestroyOcclusionVisibility(visibility, own, kMemTempJobAlloc);
    }
    EXPECT_EQ(buffer[0], 2) << "the caller's buffer outlives the object";
    // Destroying null does nothing, so a caller can pass on the result of a failed create.
    DestroyOcclusionVisibility(nullptr, true, kMemTempJobAlloc);

    // Data without static objects: the camera has no buffer to give, and
    // destroys the object without freeing one; nothing may be left.
    LoadedBlock empty(Objects(0, 0, 0));
    OcclusionVisibility* none = CreateOcclusionVisibility(empty.block, nullptr, kMemTempJobAlloc);
    // Null entries are normal here and do not mean a failed create: the object exists and its two
    // lists are empty.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->objects->entries, nullptr);
    EXPECT_EQ(none->clusters->entries, nullptr);
    DestroyOcclusionVisibility(none, false, kMemTempJobAlloc);
}

// Portal n is bit n % 32 of word n / 32, so portal 39 is bit 7 of word 1. Setting it to true sets
// the bit and false clears it.
TEST_F(OcclusionModuleTest, PortalBitsAndThePortalStateOperation)
{
    LoadedBlock data(Objects(1, 0, 40));
    ASSERT_NE(data.block, nullptr);
    PortalStateBits* bits = module->CreatePortalStateBits(data.block);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->words[0], 0u);
    EXPECT_EQ(bits->words[1], 0u) << "40 portals: two words, cleared";
    LogCapture log;
    module->SetOcclusionPortalState(data.block, bits, 39, true);
    EXPECT_EQ(bits->words[1], 1u << 7);
    module->SetOcclusionPortalState(data.block, bits, 3, true);
    module->SetOcclusionPortalState(data.block, bits, 3, false);
    EXPECT_EQ(bits->words[0], 0u);
    EXPECT_TRUE(log.Logs().empty());

    // Index 40 equals the portal count and is the first invalid one. It logs one error and has to
    // leave both words as they were.
    module->SetOcclusionPortalState(data.block, bits, 40, true);
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Count("Invalid portal index"), 1);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
    EXPECT_EQ(bits->words[0], 0u);
    EXPECT_EQ(bits->words[1], 1u << 7) << "no bit changed";
    // The block is checked before the index: the same invalid index over a null block logs
    // nothing.
    module->SetOcclusionPortalState(nullptr, bits, 40, false);
    EXPECT_EQ(log.Logs().size(), 1u) << "a null block does nothing at all";
    module->DestroyPortalStateBits(bits);

    LoadedBlock none(Objects(1, 0, 0));
    // A null result is the regular answer for data without portals, so callers must not take it
    // for a failure.
    EXPECT_EQ(module->CreatePortalStateBits(none.block), nullptr) << "no portals, no bits";
    EXPECT_EQ(module->GetPortalCount(data.block), 40);
    EXPECT_EQ(module->GetPortalUserId(data.block, 39), 40);
}

TEST(OcclusionObjects, TheArenaStartsAtTheFirstBoundaryAfterTheHeader)
{
    LoadedBlock data(Objects(2, 0, 0));
    // The 32 spare bytes cover the rounding up to a boundary, at most 15, plus the largest
    // remainder, 12.
    std::vector<uint8_t> storage(kOcclusionQueryBlockSize + 32);
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15);
    for (uintptr_t remainder : {0, 4, 8, 12})
    {
        SCOPED_TRACE(remainder);
        uint8_t* block = reinterpret_cast<uint8_t*>(aligned + remainder);
        OcclusionQuery* query = CreateOcclusionQuery(block, data.block);
        const uintptr_t header = reinterpret_cast<uintptr_t>(query);
        const uintptr_t arena = reinterpret_cast<uintptr_t>(query->arena.start);
        EXPECT_GE(header, uintptr_t(block));
        EXPECT_EQ(header % alignof(OcclusionQuery), 0u);
        EXPECT_EQ(arena % 16, 0u);
        EXPECT_GE(arena, header + sizeof(OcclusionQuery));
        // The gap between header and arena stays below 16 bytes, so the arena starts at the very
        // first boundary and no room is wasted.
        EXPECT_LT(arena, header + sizeof(OcclusionQuery) + 16);
        // The end is counted from the block as it was passed in, not from the aligned header.
        // Whatever padding the start needs comes out of the arena, and nothing reaches past the
        // caller's block.
        EXPECT_EQ(query->arena.end, block + kOcclusionQueryBlockSize);
        EXPECT_EQ(query->data, data.block);
        EXPECT_EQ(query->objectSet.setNumber, 0);
        ASSERT_NE(query->tileTable, nullptr);
        ASSERT_NE(query->pathCodes, nullptr);
        // Binding takes its two views in a fixed order, the tile table as number 1 and the path
        // codes as number 2, so the next view gets 3.
        EXPECT_EQ(query->tileTable->number, 1);
        EXPECT_EQ(query->pathCodes->number, 2);
        EXPECT_EQ(query->viewCounter.next, 3);
        EXPECT_EQ(query->arena.remaining, size_t(query->arena.end - query->arena.cursor));
    }
}

TEST(OcclusionObjects, BindingGivesItsViewsBackAndRefusesOtherVersions)
{
    LoadedBlock data(Objects(2, 0, 0));
    std::vector<uint8_t> v17 = Objects(2, 0, 0, 17);
    // The loader refuses version 17, so the bytes are placed directly in memory to reach the
    // query's own version check.
    PlacedBlock old(v17, 0);
    alignas(16) static uint8_t block[kOcclusionQueryBlockSize];
    OcclusionQuery* query = CreateOcclusionQuery(block, data.block);
    // The cursor after the first bind is the reference: binding the same data again must end at
    // the same place, or repeated binds would use up the arena.
    uint8_t* const cursor = query->arena.cursor;
    query->Bind(data.block);
    EXPECT_EQ(query->arena.cursor, cursor) << "rebinding gives both views back first";
    EXPECT_EQ(query->viewCounter.next, 3);

    // A refused bind still gives back the old views. The arena is then empty and numbering starts
    // again at 1, so the later good bind lands on the saved cursor.
    query->Bind(old.Block());
    EXPECT_EQ(query->data, nullptr) << "version 17 stays unbound";
    EXPECT_EQ(query->tileTable, nullptr);
    EXPECT_EQ(query->arena.cursor, query->arena.start);
    EXPECT_EQ(query->viewCounter.next, 1);
    query->Bind(data.block);
    EXPECT_EQ(query->data, data.block) << "and a later bind to version 18 binds";
    EXPECT_EQ(query->arena.cursor, cursor);

    // 16-byte bump allocation, given back in reverse order.
    void* a = OcclusionArenaAlloc(query->arena, 20);
    void* b = OcclusionArenaAlloc(query->arena, 1);
    // Sizes are rounded up to 16: 20 bytes take 32, and one byte takes 16.
    EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 32);
    // As large as the whole query block, so it cannot fit behind the header. The refusal must not
    // move the cursor, or later allocations would lose room.
    EXPECT_EQ(OcclusionArenaAlloc(query->arena, kOcclusionQueryBlockSize), nullptr);
    EXPECT_EQ(query->arena.cursor, static_cast<uint8_t*>(b) + 16) << "a refused block leaves the cursor";
    // Releasing sets the cursor back to the given block, which also gives up everything allocated
    // after it. That is why blocks have to be released in reverse order; here b goes together with
    // a.
    OcclusionArenaRelease(query->arena, a);
    EXPECT_EQ(query->arena.cursor, a);
}

TEST(OcclusionObjects, AShadowWorkspaceStartsFreshAndHoldsTheBitsItHasRoomFor)
{
    ShadowCullingWorkspace* workspace = CreateShadowCullingWorkspace();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(workspace) % 16, 0u);
    EXPECT_EQ(workspace->halfMapSize[3], 64.0f);
    EXPECT_EQ(workspace->mapSize[0], 128.0f);
    EXPECT_EQ(workspace->depthScale[2], 65534.0f);
    EXPECT_EQ(workspace->lightMatrix[0], 1.0f);
    EXPECT_EQ(workspace->lightMatrix[1], 0.0f);
    EXPECT_FALSE(workspace->depthMapValid || workspace->farPlaneValid || workspace->objectBitsValid);
    // Dirties a number and a flag first, so the init call is shown to reset a used workspace and
    // not just to find fresh memory.
    workspace->lightDepth[5] = 9;
    workspace->objectBitsValid = true;
    InitShadowCullingWorkspace(*workspace);
    EXPECT_EQ(workspace->lightDepth[5], 0);
    EXPECT_FALSE(workspace->objectBitsValid);

    // The last bit still lies inside the block.
    const uint32_t limit = kShadowWorkspaceObjectBits;
    // The object bits lie directly behind the struct in whole 32-bit words: 33 bits would take (33
    // + 31) / 32 = 2 words, or 8 bytes. Struct and bits together must fit the fixed workspace
    // size.
    EXPECT_LE(sizeof(ShadowCullingWorkspace) + (limit + 31) / 32 * 4, kShadowCullingWorkspaceSize);
    EXPECT_TRUE(ShadowWorkspaceHoldsObjectBits(limit));
    EXPECT_FALSE(ShadowWorkspaceHoldsObjectBits(limit + 1));
    // Writes to the word that holds the last permitted bit, so a limit set too high would write
    // outside the block.
    workspace->ObjectBits()[(limit - 1) / 32] = 1;
    DestroyShadowCullingWorkspace(workspace);
}

TEST_F(OcclusionModuleTest, OperationsWithoutResultsKeepTheFrustumCulling)
{
    LoadedBlock data(Objects(4, 1, 1));
    ASSERT_NE(data.block, nullptr);
    std::vector<int32_t> buffer(4, 0);
    OcclusionVisibility* main = module->CreateOcclusionVisibility(data.block, buffer.data(), kMemTempJobAlloc);
    CullingOutput output;
    // The count of 99 is wrong on purpose; the merge has to replace it with the size of the main
    // list.
    output.visible[kCullingStaticNodes] = {buffer.data(), 99, 4};
    CullingSceneParams params;
    params.occlusionData = data.block;
    params.visibility = &output;
    EXPECT_TRUE(module->ComputeCameraVisibility(main, params, 0, 0, 1)) << "occlusion is not in effect";
    // Six entries go into a buffer of four. The list counts 6, yet the merge below reports 4, the
    // number really stored. The buffer now holds 0, 1, 2, 3.
    for (int32_t i = 0; i < 6; ++i)
        AppendToIndexList(*main->objects, i);
    module->MergeOcclusionVisibility(output, data.block, &main, 1);
    EXPECT_EQ(output.visible[kCullingStaticNodes].count, 4) << "the main list's size";

    const AABB boxes[10];
    // The entries are indices into the ten boxes. With a depth record that holds no valid depths,
    // all three are kept.
    int32_t entries[] = {4, 9, 2};
    OcclusionIndexList list{entries, 3, 3};
    EXPECT_EQ(module->CullBoxesWithDepthRecord(boxes, module->GetVisibilityDepthRecord(main), list), 3);
    // A negative count is treated as an empty list and is also written back as 0, so later readers
    // do not see it.
    list.count = -2;
    EXPECT_EQ(module->CullBoxesWithDepthRecord(boxes, nullptr, list), 0);
    EXPECT_EQ(list.count, 0);

    const Vector4f spheres[4];
    // The range 1 to 3 excludes its end, so the outer two flags stay 0. The new bit is added to
    // what is there: 1 becomes 0x81, and 0x80 stays as it is.
    uint8_t flags[4] = {0, 1, 0x80, 0};
    module->FlagSpheresWithDepthRecord(spheres, nullptr, 1, 3, flags, 0x80, true);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 0x81, 0x80, 0}));

    OcclusionSphereCullingJob lights;
    lights.params = &params;
    // The middle value is the count, which the call may lower in place; nothing is culled, so it
    // stays 5.
    OcclusionIndexRange range{2, 5, 1};
    module->CullSpheresWithOcclusion(lights, range);
    EXPECT_EQ(range.count, 5);

    ShadowCullingWorkspace* workspace = module->CreateShadowCullingWorkspace();
    EXPECT_EQ(module->PrepareShadowCasterCulling(workspace, main, params, Vector3f(0, -1, 0), nullptr, 0), 7);
    CullingVisibleList casters{buffer.data(), 0, 4};
    OcclusionShadowCasterJob job;
    job.params = &params;
    job.workspace = workspace;
    job.entries = &casters;
    // A workspace that knows nothing keeps every static object of the
    // range's share (range 1 of 2: objects 2 and 3).
    EXPECT_EQ(module->CullShadowCasters(job, OcclusionIndexRange{1, 3, 2}, 1), 2);
    // The kept objects are written from slot 1, the first of the range. After the appends above
    // those slots held 1 and 2, so finding 2 and 3 shows that the call really wrote them.
    EXPECT_EQ(std::vector<int32_t>(buffer.begin() + 1, buffer.begin() + 3), (std::vector<int32_t>{2, 3}));
    module->DestroyShadowCullingWorkspace(workspace);
    // False, because the object list lies in the test's own vector.
    module->DestroyOcclusionVisibility(main, false, kMemTempJobAlloc);
}

TEST_F(OcclusionModuleTest, EveryOperationLeavesTheControlWordAsItFoundIt)
{
    LoadedBlock data(Objects(2, 1, 2));
    ASSERT_NE(data.block, nullptr);
    const std::vector<uint8_t> bytes = Objects(2, 1, 2);
    CullingOutput output;
    CullingSceneParams params;
    params.occlusionData = data.block;
    params.visibility = &output;
    // Shared by the rows of the table: the create rows fill these pointers, the rows after them
    // use them, and the last row frees them. The order of the rows therefore matters.
    OcclusionVisibility* visibility = nullptr;
    ShadowCullingWorkspace* workspace = nullptr;
    PortalStateBits* bits = nullptr;
    int32_t entries[2] = {0, 1};
    const AABB boxes[2];
    const Vector4f spheres[2];
    uint8_t flags[2] = {};
    CullingVisibleList casters{entries, 0, 2};
    OcclusionShadowCasterJob casterJob;
    casterJob.entries = &casters;
    OcclusionSphereCullingJob sphereJob;
    sphereJob.params = &params;
    const struct
    {
        // Printed when a row fails, since the loop below runs all operations through one check.
        const char* name;
        std::function<void()> call;
    } operations[] = {
        {"load and free",
         [&] { module->FreeOcclusionData(module->LoadOcclusionData(bytes.data(), int32_t(bytes.size()))); }},
        {"lookups",
         [&]
         {
             module->GetOcclusionDataSize(data.block);
             module->GetStaticObjectCount(data.block);
             module->GetStaticObjectUserId(data.block, 1);
             module->GetPortalUserId(data.block, 1);
         }},
        {"create visibility",
         [&] { visibility = module->CreateOcclusionVisibility(data.block, nullptr, kMemTempJobAlloc); }},
        {"camera query", [&] { module->ComputeCameraVisibility(visibility, params, 0, 0, 1); }},
        {"merge", [&] { module->MergeOcclusionVisibility(output, data.block, &visibility, 1); }},
        {"boxes",
         [&]
         {
             OcclusionIndexList list{entries, 2, 2};
             module->CullBoxesWithDepthRecord(boxes, module->GetVisibilityDepthRecord(visibility), list);
         }},
        {"spheres", [&] { module->FlagSpheresWithDepthRecord(spheres, nullptr, 0, 2, flags, 0x80, true); }},
        {"light spheres",
         [&]
         {
             OcclusionIndexRange range{0, 2, 1};
             module->CullSpheresWithOcclusion(sphereJob, range);
         }},
        {"workspace", [&] { workspace = module->CreateShadowCullingWorkspace(); }},
        {"caster preparation",
         [&] { module->PrepareShadowCasterCulling(workspace, visibility, params, Vector3f(1, 0, 0), nullptr, 0); }},
        {"casters",
         [&] {
             module->CullShadowCasters(casterJob, OcclusionIndexRange{0, 2, 1}, 0);
         }},
        {"portal bits",
         [&]
         {
             bits = module->CreatePortalStateBits(data.block);
             module->SetOcclusionPortalState(data.block, bits, 1, true);
             module->DestroyPortalStateBits(bits);
         }},
        {"release",
         [&]
         {
             module->DestroyShadowCullingWorkspace(workspace);
             module->DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
         }},
    };
    // Denormal and underflow exceptions unmasked, rounding toward zero: a
    // control word unlike the default in its mask bits.
    const uint32_t saved = _mm_getcsr();
    // Clearing 0x0900 removes the mask bits for denormals (bit 8) and underflow (bit 11); 0x6000
    // sets both rounding bits, which means toward zero. An operation that computed with this word
    // could trap on a tiny value.
    const uint32_t chosen = (saved & ~uint32_t(0x0900)) | 0x6000;
    for (const auto& operation : operations)
    {
        // Set again for each row, so a word changed by one operation is not blamed on the next.
        _mm_setcsr(chosen);
        operation.call();
        const uint32_t after = _mm_getcsr();
        // The saved word returns before the check, so the test library does not run with the
        // exceptions unmasked.
        _mm_setcsr(saved);
        // The low six bits are sticky exception flags that ordinary arithmetic may set, so they
        // are left out; masks, rounding and the other control bits must match.
        EXPECT_EQ(after & ~uint32_t(0x3F), chosen & ~uint32_t(0x3F)) << operation.name;
    }
}

class OcclusionAssetTest : public EngineFixture
{
};

TEST_F(OcclusionAssetTest, AnAssetWritesItsBlockBackInThisMachinesByteOrder)
{
    // Installed before the asset gets its data, so there is a module to load the block when the
    // baked bytes are set.
    CreateOcclusionCullingInterface();
    OcclusionSceneDescription d;
    d.objects = {UnitBox(0.0f, 0)};
    const std::vector<uint8_t> native = WriteOcclusionData(d);
    d.otherByteOrder = true;
    const std::vector<uint8_t> swapped = WriteOcclusionData(d);
    settingstest::ProducedObjects<OcclusionCullingData> assets;
    OcclusionCullingData* asset = assets.Make();
    asset->SetBakedData(swapped.data(), swapped.size());
    ASSERT_NE(asset->GetVisibilityHandle(), nullptr);
    const dynamic_array<uint8_t> stored = settingstest::WriteObject(*asset);
    // The whole native form must appear inside the written object: the asset saves its loaded
    // block and not the swapped bytes it was given.
    EXPECT_NE(std::search(stored.begin(), stored.end(), native.begin(), native.end()), stored.end());
    // The first 16 swapped bytes are enough to recognise the other order, as they include the
    // first word with the magic.
    EXPECT_EQ(std::search(stored.begin(), stored.end(), swapped.begin(), swapped.begin() + 16), stored.end());
    // The assets are destroyed while the module is still installed, since they hold a block that
    // was loaded through it.
    assets.DestroyAll();
    ReleaseOcclusionCullingInterface();
}
