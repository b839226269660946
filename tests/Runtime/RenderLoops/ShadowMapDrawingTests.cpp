// Shadow map drawing on the recording test device: the caster sort keys,
// the split of casters into draw tasks, the caster drawing (bias, culling,
// batching) and the map's passes for hand-made shadow records. The casters'
// passes are drawable and named: the material pass application applies them
// and the device logs each.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"

using namespace batchertest;

namespace
{
// Each draw logs its nodes with the normal-bias term it was drawn with.
void LogCasterDraw(const RenderNode*, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    GfxDevice& device = GetGfxDevice();
    // The bias is read when the draw runs, not when the test ends, so a value that is changed for
    // one caster and put back afterwards still shows up in that caster's line.
    static_cast<gfxtest::TestGfxDevice&>(device).Log("Draw(%d, sub=%d, normalBias=%g)", nodeIndex, subMesh,
                                                     Builtin("orvex_LightShadowBias").z);
}

// Logs one line for a whole run, with its node indices joined by spaces: nodes 0 and 1 drawn
// together give "Batch(0 1, normalBias=0)". A test can therefore tell a batch from two single
// draws by the prefix alone.
void LogCasterBatch(const RenderNode*, const RenderNodeBatchEntry* run, int32_t count, CustomRenderNodeBatcher,
                    uint32_t, const InstancingProps*)
{
    std::string nodes;
    for (int32_t i = 0; i < count; ++i)
        nodes += (i > 0 ? " " : "") + std::to_string(run[i].nodeIndex);
    static_cast<gfxtest::TestGfxDevice&>(GetGfxDevice())
        .Log("Batch(%s, normalBias=%g)", nodes.c_str(), Builtin("orvex_LightShadowBias").z);
}

// Builds the caster queue by hand in three linked arrays: a range names its node by index and owns
// a half-open run of entries, and the entries carry the submesh and shader to draw. Tests fill the
// arrays with AddCaster, adjust the last node or range, then run Draw or Keys and look at the log
// or the keys.
class ShadowMapDrawingTest : public BatcherFixture
{
protected:
    void SetUp() override
    {
        BatcherFixture::SetUp();
        // With an identity matrix a caster's world z is also its clip depth, so the z given to
        // AddCaster goes straight into the depth part of the sort key.
        m_Input.shadowWorldToClip.SetIdentity();
        // Ranges keep pointers to the bounds inside the nodes, so the node storage must not move
        // once casters are added. A test that adds more than 64 casters has to reserve more before
        // its first AddCaster.
        m_Nodes.reserve(64);
    }
    Shader* CasterShader(const char* name = "Caster")
    {
        Shader* shader = MakeShader(0, {name}, true);
        // Makes pass 0 of the first sub-shader the caster pass, which is what lets entries of this
        // shader be drawn into the map.
        shader->GetRuntimeShader()->GetSubShader(0)->shadowCasterPass = 0;
        return shader;
    }
    // A caster node at depth z with one material and one range of one
    // entry per submesh given.
    RenderNode& AddCaster(MaterialSharedData& material, float z, std::vector<int32_t> subMeshes = {0})
    {
        // The node is added first, because the range below takes both its index and the address of
        // its bounds. The pass mask is left at its default, which puts the caster in pass 0; tests
        // of other passes set it on m_Ranges.back() afterwards.
        RenderNode& node = AddNode();
        SetMaterial(node, material);
        node.draw = &LogCasterDraw;
        node.batchDraw = &LogCasterBatch;
        node.sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, z), Vector3f(1.0f, 1.0f, 1.0f));
        ShadowCasterRange range;
        range.bounds = &node.sceneRecord.worldBounds;
        range.nodeIndex = int32_t(m_Nodes.size() - 1);
        // Entries of a range are the half-open run from firstEntry to endEntry. If the first
        // caster has one submesh and the second has two, the second range runs from 1 to 3.
        range.firstEntry = int32_t(m_Entries.size());
        for (int32_t subMesh : subMeshes)
            m_Entries.push_back(ShadowCasterEntry{subMesh, 0, material.shader, node.materials, 0});
        range.endEntry = int32_t(m_Entries.size());
        m_Ranges.push_back(range);
        return node;
    }
    void Draw(int32_t passIndex = 0, const uint8_t* faceFlags = nullptr, bool dynamicBatching = false)
    {
        // Hands over the complete arrays, so passIndex and the pass masks alone decide which
        // casters are drawn, unless faceFlags is given and takes the masks' place. Dynamic
        // batching is off by default, so batches seen in the log come from the other batching
        // paths.
        RenderShadowCasters(passIndex, m_Input, m_Context, m_Ranges.data(), int32_t(m_Ranges.size()), m_Entries.data(),
                            int32_t(m_Entries.size()), Nodes(), int32_t(m_Nodes.size()), dynamicBatching, faceFlags);
    }
    // Matches from the start of the line, so a longer prefix narrows the result: "Clear(flags=7"
    // finds clears with those flags, whatever their colour and depth.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device.log)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // Collects three kinds of line in one walk to keep their order relative to each other.
    // Separate calls of Lines would lose whether a cull mode was set before or after a draw.
    std::vector<std::string> DrawsAndCulls() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device.log)
            if (line.rfind("Draw(", 0) == 0 || line.rfind("Batch(", 0) == 0 || line.rfind("SetForceCullMode", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // Computes the keys range by range, appending to one array, without a pass filter and without
    // sorting. The result is in range and entry order, which makes it an independent reference for
    // the sorted builder.
    std::vector<uint64_t> Keys()
    {
        dynamic_array<ShadowCasterSortKey> keys(kMemTempJobAlloc);
        for (int32_t r = 0; r < int32_t(m_Ranges.size()); ++r)
            ComputeShadowCasterSortKeys(m_Input, m_Ranges.data(), r, m_Entries.data(), Nodes(), keys);
        std::vector<uint64_t> out;
        for (const ShadowCasterSortKey& key : keys)
            out.push_back(key.key);
        return out;
    }

    ShadowCullingInput m_Input;
    // Parallel to m_Nodes as long as casters are added through AddCaster: range i belongs to node
    // i. Clear the three arrays together, since the ranges refer to the other two.
    std::vector<ShadowCasterRange> m_Ranges;
    std::vector<ShadowCasterEntry> m_Entries;
};

// Pins the bit layout of the 64-bit key: bit 63 for two-sided, bits 40 to 62 for the material's
// sort identifier, 24 to 39 for the mesh key, 16 to 23 for the submesh and the low bits for depth.
// Higher fields outrank lower ones when the keys are compared as plain integers.
TEST_F(ShadowMapDrawingTest, SortKeysPackTwoSidedMaterialMeshSubmeshAndDepthOrStaticBatch)
{
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 0x12345678);
    struct Case
    {
        const char* what;
        uint32_t castingMode;
        int32_t meshKey;
        int32_t subMesh;
        float depth;
        uint16_t batchFirst;
        uint16_t batchCount;
        uint64_t expected;
    };
    // The identifier is cut to 23 bits so that it stays below the two-sided bit: 0x12345678
    // becomes 0x345678 before the shift.
    const uint64_t sortId = uint64_t(0x12345678 & 0x7FFFFF) << 40;
    // Depth is clamped to 0 to 1 and scaled to 14 bits: 0.5 x 16383 is 8191.5, cut to 8191, while
    // 7.0 gives 16383 and -3.0 gives 0. Oversized fields lose their high bits, so mesh key 0x7ABCD
    // becomes 0xABCD and submesh 0x1FF becomes 0xFF. For a static batch the first submesh, here 9,
    // takes the place of depth and submesh 5 leaves no trace.
    const Case cases[] = {
        {"plain", 1, 0, 0, 0.5f, 0, 0, sortId | 8191},
        {"two-sided", 2, 0, 0, 0.5f, 0, 0, 1ull << 63 | sortId | 8191},
        {"mesh key low 16 bits", 1, 0x7ABCD, 0, 0.0f, 0, 0, sortId | 0xABCDull << 24},
        {"submesh low 8 bits", 1, 0, 0x1FF, 1.0f, 0, 0, sortId | 0xFFull << 16 | 16383},
        {"depth clamped above", 1, 0, 0, 7.0f, 0, 0, sortId | 16383},
        {"depth clamped below", 1, 0, 0, -3.0f, 0, 0, sortId},
        {"static batch: first submesh, no submesh bits", 1, 0, 5, 0.5f, 9, 2, sortId | 9},
    };
    for (const Case& c : cases)
    {
        // Leftovers of the case before would give Keys more than one key, and their ranges would
        // point at nodes that are gone.
        m_Nodes.clear();
        m_Ranges.clear();
        m_Entries.clear();
        RenderNode& node = AddCaster(material, c.depth, {c.subMesh});
        node.sceneRecord.SetShadowCastingMode(c.castingMode);
        // The mesh key field of the sort key is taken from lightmapWord.
        node.lightmapWord = c.meshKey;
        node.sceneRecord.staticBatchFirstSubMesh = c.batchFirst;
        node.sceneRecord.staticBatchSubMeshCount = c.batchCount;
        const std::vector<uint64_t> keys = Keys();
        ASSERT_EQ(keys.size(), 1u) << c.what;
        EXPECT_EQ(keys[0], c.expected) << c.what;
    }
}

// Entry 0 belongs to range 0, entries 1 and 2 to range 1 and entry 3 to range 2. The key must
// carry both indices through the sort, because the drawing has no other way back from a sorted key
// to its caster.
TEST_F(ShadowMapDrawingTest, KeysOfThePassOnlyAndSortedWithTheirRangeAndEntry)
{
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddCaster(material, 0.75f);
    AddCaster(material, 0.25f, {0, 1});
    AddCaster(material, 0.5f);
    m_Ranges[0].passMask = 0b01;
    m_Ranges[1].passMask = 0b11;
    m_Ranges[2].passMask = 0b10;

    dynamic_array<ShadowCasterSortKey> keys(kMemTempJobAlloc);
    // Pass 1 tests bit 1 of the masks, which ranges 1 (0b11) and 2 (0b10) have and range 0 (0b01)
    // lacks. The depths are 0.25 and 0.5, so with submesh 0 range 1 comes before range 2, and
    // range 1's submesh 1 follows both.
    BuildShadowCasterSortKeys(1, m_Input, m_Ranges.data(), 3, m_Entries.data(), Nodes(), 3, nullptr, keys);
    // The submesh outranks the depth.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].GetRangeIndex(), 1);
    EXPECT_EQ(keys[0].GetEntryIndex(), 1);
    EXPECT_EQ(keys[1].GetRangeIndex(), 2);
    EXPECT_EQ(keys[1].GetEntryIndex(), 3);
    EXPECT_EQ(keys[2].GetRangeIndex(), 1);
    EXPECT_EQ(keys[2].GetEntryIndex(), 2);

    // Face flags replace the pass masks.
    const uint8_t flags[3] = {1, 0, 1};
    // Range 2 is chosen by its flag although its mask 0b10 lacks bit 0, and range 1 is left out
    // although its mask has it. Depth 0.5 then sorts range 2 before range 0 at 0.75.
    BuildShadowCasterSortKeys(0, m_Input, m_Ranges.data(), 3, m_Entries.data(), Nodes(), 3, flags, keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].GetRangeIndex(), 2);
    EXPECT_EQ(keys[1].GetRangeIndex(), 0);

    // A pass index no mask can hold selects nothing.
    BuildShadowCasterSortKeys(40, m_Input, m_Ranges.data(), 3, m_Entries.data(), Nodes(), 3, nullptr, keys);
    // The array still held two keys from the call before, so this also shows that the builder
    // replaces the contents, where ComputeShadowCasterSortKeys appends.
    EXPECT_TRUE(keys.empty());
}

TEST_F(ShadowMapDrawingTest, ManyCastersSortAsAComparisonSortDoesAndKeepTheirRangeAndEntry)
{
    // Enough keys for the radix passes, over every field of the key.
    m_Nodes.reserve(600);
    Shader* shader = CasterShader();
    // The identifiers include one with all 23 bits set, so the sort has to handle the material
    // field up to its top bit, right under the two-sided bit.
    MaterialSharedData* materials[3] = {&MakeMaterial(shader, 3), &MakeMaterial(shader, 0x7FFFFF),
                                        &MakeMaterial(shader, 40)};
    // A fixed seed makes the casters repeatable. The lowest 8 bits are dropped because the low
    // bits of such a generator repeat after short periods. The expected keys are computed from the
    // same casters, so the test does not depend on which particular values come out.
    uint32_t seed = 5;
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Every seventh caster has two submeshes, which makes 72 casters with two entries and 428 with
    // one: 572 keys from 500 ranges. Range and entry indices therefore drift apart, and a mix-up
    // of the two is noticed.
    for (int32_t i = 0; i < 500; ++i)
    {
        RenderNode& node =
            AddCaster(*materials[next() % 3], float(next() % 1000) / 999.0f,
                      i % 7 == 0 ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{int32_t(next() % 3)});
        node.sceneRecord.SetShadowCastingMode(next() % 4 == 0 ? 2u : 1u);
        // With just 40 mesh keys and three materials many casters agree in the upper fields, so
        // the lower fields have to decide their order.
        node.lightmapWord = int32_t(next() % 40);
        if (i % 11 == 0)
        {
            node.sceneRecord.staticBatchFirstSubMesh = uint16_t(next() % 50);
            node.sceneRecord.staticBatchSubMeshCount = 1;
        }
    }
    // The pass filter of the builder drops nothing here, because the casters keep their default
    // mask and the pass is 0. Both sides thus hold the same set of keys.
    std::vector<uint64_t> expected = Keys();
    std::sort(expected.begin(), expected.end());

    dynamic_array<ShadowCasterSortKey> keys(kMemTempJobAlloc);
    BuildShadowCasterSortKeys(0, m_Input, m_Ranges.data(), int32_t(m_Ranges.size()), m_Entries.data(), Nodes(),
                              int32_t(m_Nodes.size()), nullptr, keys);
    ASSERT_EQ(keys.size(), expected.size());
    // Casters with equal keys may come out in either order, so the pairs are not compared with a
    // fixed list. Instead an entry may appear once at most; with as many keys as entries, that
    // means none is missing.
    std::vector<bool> seen(m_Entries.size(), false);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        ASSERT_EQ(keys[i].key, expected[i]) << i;
        // The key belongs to its (range, entry) pair.
        const int32_t range = keys[i].GetRangeIndex();
        const int32_t entry = keys[i].GetEntryIndex();
        ASSERT_GE(entry, m_Ranges[size_t(range)].firstEntry);
        ASSERT_LT(entry, m_Ranges[size_t(range)].endEntry);
        EXPECT_FALSE(seen[size_t(entry)]) << entry;
        seen[size_t(entry)] = true;
        dynamic_array<ShadowCasterSortKey> own(kMemTempJobAlloc);
        ComputeShadowCasterSortKeys(m_Input, m_Ranges.data(), range, m_Entries.data(), Nodes(), own);
        // The recomputed keys follow the range's own entries, so the index is relative to
        // firstEntry: entry 1 of the first range, which starts at 0, is own[1].
        EXPECT_EQ(own[size_t(entry - m_Ranges[size_t(range)].firstEntry)].key, keys[i].key);
    }
}

// The cull mode is device state that outlives the draw, so it has to be put back to -1 after the
// last two-sided caster; otherwise whatever is drawn next would inherit it. The change of cull
// mode also keeps the two casters, which share a material, out of one batch.
TEST_F(ShadowMapDrawingTest, TwoSidedCastersDrawWithCullingOffAndTheCullingComesBack)
{
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    AddCaster(material, 0.1f);
    AddCaster(material, 0.2f).sceneRecord.SetShadowCastingMode(2);
    Draw();
    // The two-sided caster sorts last (bit 63).
    const std::vector<std::string> expected = {"Draw(0, sub=0, normalBias=0)", "SetForceCullMode(0)",
                                               "Draw(1, sub=0, normalBias=0)", "SetForceCullMode(-1)"};
    EXPECT_EQ(DrawsAndCulls(), expected);
    EXPECT_EQ(Lines("SetViewMatrix").size(), 1u);
}

// Takes the types on both edges of the span: 3 and 8 keep the normal bias, 4 and 7 lose it. The
// bias has to go back up again for type 8 after type 7, so clearing it once is not enough.
TEST_F(ShadowMapDrawingTest, RendererTypesFourToSevenDrawWithoutTheNormalBias)
{
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    for (uint32_t type : {3u, 4u, 7u, 8u})
    {
        // The factor is evaluated before the node is added, so the depths are 0.1, 0.2, 0.3 and
        // 0.4 and the draw order equals the node order.
        RenderNode& node = AddCaster(material, 0.1f * float(m_Nodes.size() + 1));
        node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, type);
        // Different static batch keys keep the casters from being drawn as one batch, so each gets
        // a Draw line with its own bias.
        node.staticBatchKey = int32_t(m_Nodes.size());
    }
    int32_t biasIndex = -1;
    FindBuiltinVectorParam("orvex_LightShadowBias", biasIndex);
    // RenderShadowCasters expects the pass's bias to be on the device already, so the test sets it
    // directly. A non-zero z of 0.25 makes a cleared normal bias visible.
    m_Device.GetBuiltinParamValues().vectors[biasIndex] = Vector4f(0.5f, 1.0f, 0.25f, 0.0f);
    Draw();
    const std::vector<std::string> expected = {"Draw(0, sub=0, normalBias=0.25)", "Draw(1, sub=0, normalBias=0)",
                                               "Draw(2, sub=0, normalBias=0)", "Draw(3, sub=0, normalBias=0.25)"};
    EXPECT_EQ(Lines("Draw("), expected);

    // Ending on such a caster still leaves the pass's bias for the next
    // task on this device.
    m_Nodes[3].sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, 5u);
    // The log is cleared so that back() below can only be a line of the second run. The node keeps
    // its depth of 0.4 and is still drawn last.
    m_Device.log.clear();
    Draw();
    EXPECT_EQ(Lines("Draw(").back(), "Draw(3, sub=0, normalBias=0)");
    // The four components are compared, not just z: clearing the normal bias for a caster must
    // leave the other terms as the pass set them.
    EXPECT_EQ(Builtin("orvex_LightShadowBias"), Vector4f(0.5f, 1.0f, 0.25f, 0.0f));
}

TEST_F(ShadowMapDrawingTest, CompatibleCastersOfOneMaterialBatchAndDistinctMaterialsNeverShareAPass)
{
    Shader* shader = CasterShader();
    // Two materials whose sort identifiers collide (same low 23 bits).
    MaterialSharedData& first = MakeMaterial(shader, 5);
    // The low 23 bits of 5 + 8388608 are 5 again, so both materials have the same key field and
    // sort next to each other by depth. Adjacent keys with equal material bits are therefore no
    // proof of one material; the materials themselves must be compared before a batch is extended.
    MaterialSharedData& second = MakeMaterial(shader, 5 + (1 << 23));
    AddCaster(first, 0.1f);
    AddCaster(first, 0.2f);
    AddCaster(second, 0.3f);
    Draw();
    EXPECT_EQ(Lines("Batch("), std::vector<std::string>{"Batch(0 1, normalBias=0)"});
    EXPECT_EQ(Lines("Draw("), std::vector<std::string>{"Draw(2, sub=0, normalBias=0)"});
    // One pass application for the batch of nodes 0 and 1 and one for node 2. Drawing node 2 with
    // the first material's pass would give a single line here.
    EXPECT_EQ(Lines("ApplyPass(").size(), 2u);
}

TEST_F(ShadowMapDrawingTest, EntriesWithoutACasterPassOrMaterialAreSkipped)
{
    Shader* noCaster = MakeShader(0, {"Plain"});
    noCaster->GetRuntimeShader()->GetSubShader(0)->castsShadows = false;
    MaterialSharedData& material = MakeMaterial(noCaster, 1);
    AddCaster(material, 0.1f);
    Shader* caster = CasterShader();
    MaterialSharedData& good = MakeMaterial(caster, 2);
    AddCaster(good, 0.2f);
    m_Entries.push_back(ShadowCasterEntry{0, 0, caster, nullptr, 0});
    // The end has to follow each added entry. Left behind, the new entry would lie outside the
    // range, be skipped for that reason and leave the case untested.
    m_Ranges.back().endEntry = int32_t(m_Entries.size());
    // An entry with a sub-shader the shader lacks.
    m_Entries.push_back(ShadowCasterEntry{0, 0, caster, m_Nodes.back().materials, 7});
    m_Ranges.back().endEntry = int32_t(m_Entries.size());
    Draw();
    // Range 1 now holds three entries, of which the first is drawn. A rejected entry must be
    // passed over by itself without ending the range or the pass.
    EXPECT_EQ(Lines("Draw("), std::vector<std::string>{"Draw(1, sub=0, normalBias=0)"});
}

TEST_F(ShadowMapDrawingTest, TheBuildsDynamicBatchingSettingReachesTheCasterTasks)
{
    ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, nullptr, MinMaxAABB());
    job->lightType = kLightSpot;
    // The draw count is zero without ranges, so one is added. It names no entries and the tasks
    // are not run, hence the null bounds are not used.
    job->ranges.push_back(ShadowCasterRange{nullptr, 0, 1u, 0, 0});
    const auto taskBatches = [&]
    {
        // The setting is copied into the task when it is created, so a fresh task is made for each
        // reading.
        ShadowCasterDrawJob* task = nullptr;
        CreateShadowDrawJobs(&task, 1, *job, m_Context);
        const bool batches = task->dynamicBatching;
        task->Release();
        return batches;
    };
    EXPECT_TRUE(IsBuildDynamicBatchingEnabled()) << "on without build settings";
    BuildSettings* settings = static_cast<BuildSettings*>(
        Object::Produce(&BuildSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->enableDynamicBatching = false;
    SetManagerInContext(kBuildSettingsSlot, settings);
    EXPECT_FALSE(IsBuildDynamicBatchingEnabled());
    EXPECT_FALSE(taskBatches());
    settings->enableDynamicBatching = true;
    EXPECT_TRUE(taskBatches());
    // Without build settings the setting keeps its default.
    settings->enableDynamicBatching = false;
    // The object says false at this point, so a result of true can only come from the default. The
    // slot is emptied before the object is destroyed, which leaves no dangling pointer in the
    // manager table.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    EXPECT_TRUE(IsBuildDynamicBatchingEnabled());
    EXPECT_TRUE(taskBatches());
    DestroyAndFreeObject(settings);
    job->Release();
}

// Tasks are shared out evenly between the passes, and within a pass the ranges are cut into equal
// pieces with the remainder going to the last task. A task covers a span of ranges, not of drawn
// casters, since the pass masks are looked at later.
TEST_F(ShadowMapDrawingTest, TasksSplitEveryPassOverAllRangesWithTheRestInTheLastTask)
{
    shadowtest::CameraSetup camera;
    ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, nullptr, MinMaxAABB());
    for (int32_t i = 0; i < 20; ++i)
        job->ranges.push_back(ShadowCasterRange{nullptr, i, 1u, 0, 0});
    struct Case
    {
        int32_t lightType;
        int32_t cascadeCounter;
        int32_t count;
        std::vector<std::pair<int32_t, int32_t>> expected; // (pass, ranges)
    };
    // 20 ranges over 3 spot tasks give 20 / 3 = 6 each and 8 for the last. Two cascades with 4
    // tasks get 2 tasks each, of 10 ranges. A point light's six faces with 6 tasks get one each,
    // over the full 20.
    const Case cases[] = {
        {kLightSpot, 0, 3, {{0, 6}, {0, 6}, {0, 8}}},
        {kLightDirectional, 2, 4, {{0, 10}, {0, 10}, {1, 10}, {1, 10}}},
        {kLightPoint, 0, 6, {{0, 20}, {1, 20}, {2, 20}, {3, 20}, {4, 20}, {5, 20}}},
    };
    for (const Case& c : cases)
    {
        job->lightType = c.lightType;
        job->cascadeCounter = c.cascadeCounter;
        job->tilesX = 2;
        std::vector<ShadowCasterDrawJob*> tasks(size_t(c.count));
        CreateShadowDrawJobs(tasks.data(), c.count, *job, m_Context);
        std::vector<std::pair<int32_t, int32_t>> got;
        int32_t nextFirst = 0;
        for (ShadowCasterDrawJob* task : tasks)
        {
            got.emplace_back(task->passIndex, task->rangeCount);
            // Checks the start of the pieces in pass 0: they must follow one another without gap
            // or overlap, at 0, 6 and 12 for the spot light.
            if (task->passIndex == 0)
            {
                EXPECT_EQ(task->ranges - job->ranges.data(), nextFirst) << c.lightType;
                nextFirst += task->rangeCount;
            }
            task->Release();
        }
        EXPECT_EQ(got, c.expected) << c.lightType;
    }
    // Without graphics jobs one task per pass; none without ranges.
    job->lightType = kLightPoint;
    EXPECT_EQ(CalculateShadowDrawJobCount(*job, m_Device), 6);
    job->lightType = kLightDirectional;
    job->cascadeCounter = 9;
    job->tilesX = job->tilesY = 2;
    // A cascade counter of 9 is limited to the 2 x 2 tiles of the map, so four passes remain.
    EXPECT_EQ(CalculateShadowDrawJobCount(*job, m_Device), 4);
    job->ranges.clear();
    EXPECT_EQ(CalculateShadowDrawJobCount(*job, m_Device), 0);
    job->Release();
}

// The whole map for hand-made records, with render textures allowed.
class ShadowMapPassTest : public ShadowMapDrawingTest
{
protected:
    void SetUp() override
    {
        ShadowMapDrawingTest::SetUp();
        // Saved before render textures are allowed, because the caps are shared by the whole
        // process and must reach the next test unchanged.
        m_SavedCaps = GetGraphicsCaps();
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        m_PreviousMain = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
        m_Job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, nullptr, MinMaxAABB());
        m_Job->width = m_Job->height = 256;
        m_Job->renderTextureFormat = 1;
    }
    void TearDown() override
    {
        // The record and the pooled maps are let go while the recording device is still the main
        // device, since they were made on it. Only then do the previous device and caps come back,
        // and the base fixture goes last.
        m_Job->Release();
        GetRenderBufferManager().Cleanup();
        SetMainGfxDevice(m_PreviousMain);
        GetGraphicsCaps() = m_SavedCaps;
        ShadowMapDrawingTest::TearDown();
    }
    // The record's caster queue is empty: its ranges name no node and draw
    // nothing, so these tests see the map's passes alone.
    RenderTexture* Render(uint32_t flags = 0) { return RenderShadowMaps(*m_Job, m_Context, flags); }
    // The fixture's casters (all of `material`) become the record's queue,
    // ranges and entries.
    void TakeCasters(MaterialSharedData& material)
    {
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            // The queue drops one material reference per node.
            material.AddRef();
            m_Job->casterQueue.AddNode(m_Nodes[i]);
        }
        // Runs after the last node was added, because the queue owns copies and adding may move
        // them. The bounds pointers are set to those copies. Node and entry indices stay valid as
        // they are, since the record was empty and the order is kept; call this once, after the
        // casters are complete.
        for (size_t i = 0; i < m_Ranges.size(); ++i)
        {
            ShadowCasterRange range = m_Ranges[i];
            range.bounds = &m_Job->casterQueue.GetNodes()[range.nodeIndex].sceneRecord.worldBounds;
            m_Job->ranges.push_back(range);
        }
        for (const ShadowCasterEntry& entry : m_Entries)
            m_Job->entries.push_back(entry);
    }
    // A directional light with two valid cascade tiles of 128 x 256 side by
    // side.
    void UseTwoCascades()
    {
        // Leaves the cascade counter alone. It normally comes from the culling, so a test either
        // sets it to 2 itself or lets a job do so.
        m_Job->lightType = kLightDirectional;
        m_Job->tilesX = 2;
        m_Job->tilesY = 1;
        m_Job->tileWidth = 128;
        m_Job->tileHeight = 256;
        m_Job->cascades[0].valid = m_Job->cascades[1].valid = true;
    }
    void Release(RenderTexture* map)
    {
        // The map is unbound first, so that the active target is never a buffer that has already
        // gone back to the pool.
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(map);
    }

    GraphicsCaps m_SavedCaps;
    GfxDevice* m_PreviousMain = nullptr;
    // The fixture owns one reference and drops it in TearDown. A test that puts another record
    // here has to release the old one first.
    ShadowJobData* m_Job = nullptr;
};

TEST_F(ShadowMapPassTest, WithoutTasksTheMapIsStillClearedAndTheLightEventsRun)
{
    // A light whose command buffers count their runs: each takes a temporary.
    const char* classes[] = {"Light", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Light"), classes);
    Light& light = *static_cast<Light*>(gameObject->QueryComponentByType(Light::GetTypeStatic()));
    CommandBuffer* before = ORVEX_NEW(CommandBuffer, kMemRenderer);
    CommandBuffer* after = ORVEX_NEW(CommandBuffer, kMemRenderer);
    for (CommandBuffer* buffer : {before, after})
        buffer->GetTemporaryRT(FastPropertyName("_Counted").index, 4, 4, 0, 1, 0, 0, 1, false);
    ASSERT_TRUE(light.AddCommandBuffer(kLightEventBeforeShadowMap, before, kShadowPassMaskAll));
    ASSERT_TRUE(light.AddCommandBuffer(kLightEventAfterShadowMap, after, kShadowPassMaskAll));
    LightRenderData* data = shadowtest::MakeLight(kLightDirectional, Vector3f(0, 0, 0), Quaternionf::Identity());
    // The owner's instance identifier ties the hand-made light data to the real Light component,
    // which is where the command buffers were added.
    data->m_OwnerInstanceID = light.GetInstanceID();
    // The light data is given to a record when it is constructed, so the fixture's record is
    // replaced. Its size and format go with it and are set again below.
    m_Job->Release();
    m_Job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, data, MinMaxAABB());
    ReleaseLightRenderData(data);
    m_Job->width = m_Job->height = 256;
    m_Job->renderTextureFormat = 1;
    m_Job->tilesX = m_Job->tilesY = 2;
    m_Job->tileWidth = m_Job->tileHeight = 128;
    m_Job->cascades[0].valid = true;

    struct Case
    {
        const char* what;
        int32_t lightType;
        int32_t cascadeCounter;
        int32_t ranges;
        size_t clears;
    };
    // The first case has ranges but no cascade, the other three have no ranges. The clears follow
    // the light type alone: six for a point light's cube faces, one otherwise.
    const Case cases[] = {
        {"directional, the cascade counter stayed 0", kLightDirectional, 0, 3, 1},
        {"directional without caster ranges", kLightDirectional, 2, 0, 1},
        {"point without caster ranges", kLightPoint, 0, 0, 6},
        {"spot without caster ranges", kLightSpot, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        m_Device.log.clear();
        m_Job->lightType = c.lightType;
        m_Job->colorCube = c.lightType == kLightPoint;
        m_Job->renderTextureFormat = m_Job->colorCube ? 14 : 1;
        m_Job->cascadeCounter = c.cascadeCounter;
        m_Job->ranges.clear();
        for (int32_t r = 0; r < c.ranges; ++r)
            m_Job->ranges.push_back(ShadowCasterRange{nullptr, 0, 1u, 0, 0});
        EXPECT_EQ(CalculateShadowDrawJobCount(*m_Job, m_Device), 0) << c.what;
        RenderTexture* map = Render();
        ASSERT_NE(map, nullptr) << c.what;
        EXPECT_EQ(Lines("Clear(flags=7").size(), c.clears) << c.what;
        EXPECT_EQ(before->GetOwnTemporaries().size(), 1u) << c.what;
        EXPECT_EQ(after->GetOwnTemporaries().size(), 1u) << c.what;
        // Hands back the temporaries of this run. Otherwise the buffers would still hold them and
        // the count of 1 in the next case would not prove that they ran again.
        light.GetCommandBufferList().ReleaseTempResources();
        Release(map);
    }
    DestroyObjectHighLevel(gameObject, true);
    before->Release();
    after->Release();
}

TEST_F(ShadowMapPassTest, OneCascadeKeepsTheBorderTexelOutOfReachAndStereoComesBack)
{
    m_Job->lightType = kLightDirectional;
    m_Job->tilesX = m_Job->tilesY = 1;
    m_Job->tileWidth = m_Job->tileHeight = 256;
    m_Job->cascadeCounter = 1;
    m_Job->cascades[0].valid = true;
    m_Job->cascades[0].projection.SetOrtho(-1, 1, -1, 1, 0.0f, 10.0f);
    m_Job->bias = 0.5f;
    m_Job->normalBias = 2.0f;
    // The texel sizes differ on purpose: 2.0 x 0.5 gives the expected 1.0, while the smaller size
    // would give 0.5.
    m_Job->cascades[0].texelSizeX = 0.25f;
    m_Job->cascades[0].texelSizeY = 0.5f;
    m_Job->ranges.push_back(ShadowCasterRange{nullptr, 0, 1u, 0, 0});
    // Stereo is switched on both on the device and in the keywords before the map is drawn. The
    // two checks further down show that the drawing leaves them as it found them.
    m_Device.SetSinglePassStereo(2);
    m_Context.keywords.Enable(kKeywordStereoInstancingOn);

    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->GetName(), "Shadowmap");
    // The single tile fills the 256 x 256 map, so the scissor leaves out one texel on each side:
    // it starts at 1 and is 256 - 2 = 254 wide. The border keeps its cleared depth, and it is
    // switched off again once afterwards.
    EXPECT_EQ(Lines("SetScissorRect"), std::vector<std::string>{"SetScissorRect(1, 1, 254, 254)"});
    EXPECT_EQ(Lines("DisableScissor").size(), 1u);
    // The target's own viewport, then the tile's.
    ASSERT_GE(Lines("SetViewport").size(), 2u);
    EXPECT_EQ(Lines("SetViewport")[1], "SetViewport(0, 0, 256, 256)");
    EXPECT_EQ(Lines("Clear(flags=7, r=1, depth=1, stencil=0)").size(), 1u);
    // The bias of the cascade: -bias x P[2][2], 1, normal bias x the larger
    // texel size.
    const Vector4f bias = Builtin("orvex_LightShadowBias");
    EXPECT_FLOAT_EQ(bias.x, -0.5f * m_Job->cascades[0].projection.Get(2, 2));
    EXPECT_EQ(bias.y, 1.0f);
    EXPECT_FLOAT_EQ(bias.z, 1.0f);
    EXPECT_EQ(m_Device.GetSinglePassStereo(), 2);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordStereoInstancingOn));
    EXPECT_EQ(Lines("SetUserBackfaceMode"),
              std::vector<std::string>({"SetUserBackfaceMode(0)", "SetUserBackfaceMode(0)"}));
    Release(map);
}

TEST_F(ShadowMapPassTest, EachCascadeDrawsTheCastersOfItsPassMaskThroughTheDeviceTasks)
{
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    const uint32_t masks[3] = {0b01, 0b10, 0b11};
    for (uint32_t mask : masks)
    {
        // The depths rise with the node index and the static batch keys differ, so the casters of
        // a cascade appear one by one in node order.
        AddCaster(material, 0.1f * float(m_Nodes.size() + 1));
        m_Nodes.back().staticBatchKey = int32_t(m_Nodes.size());
        m_Ranges.back().passMask = mask;
    }
    TakeCasters(material);
    UseTwoCascades();
    m_Job->cascadeCounter = 2;

    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    std::vector<std::string> got;
    for (const std::string& line : m_Device.log)
        if (line.rfind("SetViewport(", 0) == 0 || line.rfind("Draw(", 0) == 0)
            got.push_back(line.substr(0, line.find(',')));
    // Lines are cut at the first comma, leaving the viewport's x or the node. After the target's
    // own viewport, tile 0 draws nodes 0 and 2 (masks 0b01 and 0b11), the tile at x 128 draws
    // nodes 1 and 2, and the last viewport is the one put back.
    const std::vector<std::string> expected = {"SetViewport(0",   "SetViewport(0", "Draw(0", "Draw(2",
                                               "SetViewport(128", "Draw(1",        "Draw(2", "SetViewport(0"};
    EXPECT_EQ(got, expected);
    Release(map);
}

TEST_F(ShadowMapPassTest, CastersDrawWithTheFrustumPlanesOfTheirCascadeAndAreCountedWhileRecording)
{
    // The near plane the device holds when each caster is drawn.
    static std::vector<Vector4f> s_NearPlanes;
    // The vector is static because lambdas used as plain function pointers cannot capture. It
    // keeps its contents if the test is repeated in one process, so it starts empty here.
    s_NearPlanes.clear();
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    for (int32_t c = 0; c < 2; ++c)
    {
        AddCaster(material, 0.1f * float(c + 1));
        m_Nodes.back().staticBatchKey = c + 1;
        m_Nodes.back().draw = [](const RenderNode*, int32_t, uint32_t, int32_t)
        { s_NearPlanes.push_back(Builtin("orvex_CameraWorldClipPlanes4")); };
        // Both callbacks record the plane, so the test does not depend on whether a lone caster is
        // drawn singly or as a batch of one.
        m_Nodes.back().batchDraw = [](const RenderNode*, const RenderNodeBatchEntry*, int32_t, CustomRenderNodeBatcher,
                                      uint32_t, const InstancingProps*)
        { s_NearPlanes.push_back(Builtin("orvex_CameraWorldClipPlanes4")); };
        m_Ranges.back().passMask = 1u << c;
    }
    TakeCasters(material);
    UseTwoCascades();
    m_Job->cascadeCounter = 2;
    Vector4f expected[2];
    for (int32_t c = 0; c < 2; ++c)
    {
        // Near planes of 1 and 2 together with light offsets of 0 and -3 give the cascades clearly
        // different planes. A plane left over from the other cascade, or from the camera, would
        // not match.
        m_Job->cascades[c].projection.SetOrtho(-1, 1, -1, 1, 1.0f + float(c), 10.0f);
        m_Job->cascades[c].worldToLight.SetTranslate(Vector3f(0.0f, 0.0f, -3.0f * float(c)));
        Matrix4x4f worldToClip;
        MultiplyMatrices4x4(&m_Job->cascades[c].projection, &m_Job->cascades[c].worldToLight, &worldToClip);
        Vector4f planes[6];
        ExtractProjectionPlaneVectors(worldToClip, planes);
        expected[c] = planes[4];
    }

    GfxDeviceStats& stats = m_Device.GetFrameStats();
    stats.ResetFrame();
    // The same record is drawn twice, first without recording and then with it. Casters are drawn
    // both times, but the counter moves only between BeginFrameStats and EndFrameStats.
    Release(Render());
    EXPECT_EQ(stats.counters.shadowCasters, 0) << "not recording";
    stats.BeginFrameStats(0.0);
    Release(Render());
    stats.EndFrameStats(0.0);
    EXPECT_EQ(stats.counters.shadowCasters, 2) << "one caster in each cascade";
    stats.ResetFrame();

    // Two runs of two cascades with one caster each make 4 planes in the order 0, 1, 0, 1, which
    // is why the index modulo 2 picks the cascade.
    ASSERT_EQ(s_NearPlanes.size(), 4u);
    for (size_t i = 0; i < s_NearPlanes.size(); ++i)
    {
        const Vector4f& want = expected[i % 2];
        EXPECT_NEAR(s_NearPlanes[i].z, want.z, 1e-5f) << i;
        EXPECT_NEAR(s_NearPlanes[i].w, want.w, 1e-5f) << i;
    }
}

TEST_F(ShadowMapPassTest, InvalidCascadesAreNotDrawnAndFourCascadesUseNoScissor)
{
    m_Job->lightType = kLightDirectional;
    m_Job->tilesX = m_Job->tilesY = 2;
    m_Job->tileWidth = m_Job->tileHeight = 128;
    m_Job->cascadeCounter = 4;
    for (int32_t c = 0; c < 4; ++c)
        m_Job->cascades[c].valid = c != 2;
    m_Job->ranges.push_back(ShadowCasterRange{nullptr, 0, 0xFu, 0, 0});
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    const std::vector<std::string> viewports = {"SetViewport(0, 0, 128, 128)", "SetViewport(128, 0, 128, 128)",
                                                "SetViewport(128, 128, 128, 128)"};
    std::vector<std::string> got = Lines("SetViewport");
    // The target's own viewport first, the one put back last.
    ASSERT_EQ(got.size(), 5u);
    got.erase(got.begin());
    got.pop_back();
    // Cascade 2 would have used the tile at (0, 128). Cascade 3 keeps its own place at (128, 128)
    // instead of moving up, so a tile's position depends on the cascade's index and not on how
    // many were drawn.
    EXPECT_EQ(got, viewports);
    EXPECT_TRUE(Lines("SetScissorRect").empty());
    Release(map);
}

TEST_F(ShadowMapPassTest, APointLightClearsAndDrawsSixFacesWithBackfacesOn)
{
    m_Job->lightType = kLightPoint;
    m_Job->colorCube = true;
    m_Job->renderTextureFormat = 14;
    m_Job->lightPosition = Vector3f(1.0f, 2.0f, 3.0f);
    m_Job->range = 4.0f;
    m_Job->bias = 0.05f;
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Lines("Clear(").size(), 6u);
    // Backfaces are turned on for the faces and off again at the end, since this too is device
    // state that later drawing would inherit.
    EXPECT_EQ(Lines("SetUserBackfaceMode"),
              std::vector<std::string>({"SetUserBackfaceMode(1)", "SetUserBackfaceMode(0)"}));
    // The fourth component is the inverse of the range: 1 / 4 = 0.25.
    EXPECT_EQ(Builtin("_LightPositionRange"), Vector4f(1.0f, 2.0f, 3.0f, 0.25f));
    EXPECT_EQ(Builtin("orvex_LightShadowBias"), Vector4f(0.05f, 0.0f, 0.0f, 0.0f));
    Release(map);
}

TEST_F(ShadowMapPassTest, ASpotLightNegatesItsBiasOnlyInAReversedClipDepth)
{
    // A reversed map alone (Vulkan: its programs reverse depth after the
    // bias) keeps the bias; a reversed clip depth negates it.
    const struct
    {
        bool reversedMap, reversedClip;
        float bias;
    } cases[] = {{false, false, 0.1f}, {true, false, 0.1f}, {true, true, -0.1f}};
    for (const auto& c : cases)
    {
        m_Job->lightType = kLightSpot;
        m_Job->bias = 0.1f;
        m_Job->reversedZ = c.reversedMap;
        m_Job->reversedClipDepth = c.reversedClip;
        // The record has no ranges, so nothing is drawn, yet the bias is set with the pass and can
        // be read back from the device.
        RenderTexture* map = Render();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(Builtin("orvex_LightShadowBias"), Vector4f(c.bias, 0.0f, 0.0f, 0.0f))
            << c.reversedMap << " " << c.reversedClip;
        Release(map);
    }
}
// A task's own recording device, with the nodes its casters drew.
struct TaskDevice : gfxtest::TestGfxDevice
{
    // Filled by the one task that has this device, so it needs no lock while several tasks run at
    // once.
    std::vector<int32_t> drawn;
};

void RecordTaskDraw(const RenderNode*, int32_t nodeIndex, uint32_t, int32_t)
{
    // The cast relies on the thread's current device being a TaskDevice. Nodes with this callback
    // may therefore only be drawn inside a task, not directly on the fixture's device.
    static_cast<TaskDevice&>(GetGfxDevice()).drawn.push_back(nodeIndex);
}

void RecordTaskBatch(const RenderNode*, const RenderNodeBatchEntry* run, int32_t count, CustomRenderNodeBatcher,
                     uint32_t, const InstancingProps*)
{
    // Lists the nodes of a run one by one, so the total is the same however the casters were
    // batched.
    for (int32_t i = 0; i < count; ++i)
        static_cast<TaskDevice&>(GetGfxDevice()).drawn.push_back(run[i].nodeIndex);
}

// A recording device that runs the tasks of ExecuteAsync as jobs on the
// workers, each on a recording device of its own (as graphics jobs do),
// and waits for them.
class WorkerTaskDevice : public gfxtest::TestGfxDevice
{
public:
    struct TaskRun
    {
        GfxAsyncJobFunction function = nullptr;
        GfxDeviceAsyncContext* context = nullptr;
        void* userData = nullptr;
        TaskDevice* device = nullptr;
        // Copied from the task when it is handed over, because the test looks at it after Render,
        // when the task may already have been released.
        int32_t passIndex = -1;
    };
    int32_t GetParallelJobCount(int32_t) const override { return 2; }
    int32_t ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts, void* userData,
                         JobFence* fence) override
    {
        // A missing fence becomes an empty one, which holds nothing back, so the scheduling below
        // needs no separate case.
        const JobFence dependency = fence != nullptr ? *fence : JobFence();
        std::vector<JobFence> done;
        done.resize(size_t(count));
        // The runs of earlier calls stay in the list, one call per cascade, so this call's runs
        // begin at an offset.
        const size_t first = runs.size();
        // Devices and runs are set up completely before the first job is scheduled, so no worker
        // sees the lists being extended. Each device starts as a copy of this one's context, which
        // gives the task the matrices and bias of its cascade.
        for (int32_t i = 0; i < count; ++i)
        {
            TaskDevice& device = taskDevices.emplace_back();
            device.CopyContextDataFrom(*this);
            contexts[i]->device = &device;
            runs.push_back(TaskRun{function, contexts[i], userData, &device,
                                   static_cast<ShadowCasterDrawJob*>(contexts[i])->passIndex});
        }
        for (int32_t i = 0; i < count; ++i)
            ScheduleJobDepends(done[size_t(i)], &RunTask, &runs[first + size_t(i)], dependency);
        // Waiting here means the tasks are finished when the call returns, so the caller can
        // change the device state for the next cascade at once.
        for (JobFence& task : done)
            SyncFence(task);
        return 0;
    }
    // Deques, because appending to one leaves references to existing elements valid. The contexts
    // and jobs hold addresses of these elements across later calls.
    std::deque<TaskDevice> taskDevices;
    std::deque<TaskRun> runs;

private:
    static void RunTask(void* data)
    {
        TaskRun& run = *static_cast<TaskRun*>(data);
        // The worker thread goes on to other jobs afterwards, so the device it had is put back
        // once the task is done.
        GfxDevice* previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(run.device);
        run.function(run.context, run.userData);
        SetGfxDeviceForCurrentThread(previous);
    }
};

// The caster passes the task devices applied.
template<class Devices>
size_t AppliedOnTaskDevices(const Devices& devices)
{
    size_t applied = 0;
    for (const TaskDevice& device : devices)
        applied += gfxtest::AppliedPasses(device.log).size();
    return applied;
}

// The map of a record whose casters a job on the workers marks, drawn by
// the caster draw jobs on the workers.
class ShadowMapDrawJobTest : public ShadowMapPassTest
{
protected:
    void SetUp() override
    {
        // Workers must exist before a test schedules its jobs, so the job system comes first and,
        // in TearDown, goes last.
        CreateJobSystem("Shadow Draw Jobs", "Worker Thread", 2);
        ShadowMapPassTest::SetUp();
        SetGfxDeviceForCurrentThread(&m_WorkerDevice);
        SetMainGfxDevice(&m_WorkerDevice);
        // The casters are drawn by tasks on the workers, as graphics jobs draw
        // them: the shading context says so, so no task touches a material's
        // pass cache, which belongs to the main thread.
        m_Context.graphicsJobs = true;
    }
    void TearDown() override
    {
        ShadowMapPassTest::TearDown();
        ShutdownJobSystem();
    }
    // The cull's share of the record: cascade masks and the cascade count.
    static void MarkCasters(void* data)
    {
        ShadowJobData& job = *static_cast<ShadowJobData*>(data);
        // The masks run 1, 2, 3, 1 and so on: ranges 0, 3, 6 are for the first cascade, 1, 4, 7
        // for the second and 2, 5, 8 for both.
        for (size_t r = 0; r < job.ranges.size(); ++r)
            job.ranges[r].passMask = 1u + uint32_t(r % 3);
        job.cascadeCounter = 2;
    }

    WorkerTaskDevice m_WorkerDevice;
};

TEST_F(ShadowMapDrawJobTest, CascadesDrawTheirCastersThroughTasksOnTheWorkersAfterTheRecordsJob)
{
    m_Nodes.reserve(300);
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    constexpr int32_t kCasters = 300;
    for (int32_t i = 0; i < kCasters; ++i)
    {
        RenderNode& node = AddCaster(material, float(i) / float(kCasters));
        node.draw = &RecordTaskDraw;
        node.batchDraw = &RecordTaskBatch;
        // With a mask of 0 the caster is in no cascade until MarkCasters has run. Drawing that did
        // not wait for the record's job would find nothing to draw, or no cascades at all.
        m_Ranges.back().passMask = 0;
    }
    TakeCasters(material);
    UseTwoCascades();
    ScheduleJob(m_Job->fence, &MarkCasters, m_Job);

    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    // Two tasks per cascade (300 ranges, two device jobs), each on its own
    // device; together a cascade's tasks draw each of its casters once.
    ASSERT_EQ(m_WorkerDevice.runs.size(), 4u);
    // Gathers the nodes by cascade, whichever of its two tasks drew them.
    std::vector<std::vector<int32_t>> drawn(2);
    for (const WorkerTaskDevice::TaskRun& run : m_WorkerDevice.runs)
    {
        ASSERT_GE(run.passIndex, 0);
        ASSERT_LT(run.passIndex, 2);
        EXPECT_FALSE(run.device->drawn.empty());
        std::vector<int32_t>& pass = drawn[size_t(run.passIndex)];
        pass.insert(pass.end(), run.device->drawn.begin(), run.device->drawn.end());
    }
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        std::vector<int32_t> expected;
        for (int32_t r = 0; r < kCasters; ++r)
            if (((1u + uint32_t(r % 3)) >> pass & 1u) != 0)
                expected.push_back(r);
        // The two tasks cover different ranges and sort by themselves, so the joined list is
        // sorted before comparing. Out of 300 casters each cascade expects 200; a caster drawn
        // twice would make the list longer, a lost one shorter.
        std::sort(drawn[size_t(pass)].begin(), drawn[size_t(pass)].end());
        EXPECT_EQ(drawn[size_t(pass)], expected) << "cascade " << pass;
    }
    EXPECT_GT(AppliedOnTaskDevices(m_WorkerDevice.taskDevices), 0u) << "the tasks apply the casters' pass";
    Release(map);
}

// A recording device that, like a threaded device with graphics jobs, runs
// the tasks of ExecuteAsync only later: when it reaches the next shared-data
// release it was handed after them.
class LaterTaskDevice : public gfxtest::TestGfxDevice
{
public:
    int32_t GetParallelJobCount(int32_t) const override { return 2; }
    int32_t ExecuteAsync(int32_t count, GfxAsyncJobFunction function, GfxDeviceAsyncContext** contexts, void* userData,
                         JobFence* fence) override
    {
        // The dependency is waited for at once, while the caller's fence is certain to exist. Just
        // the tasks themselves are put off.
        if (fence != nullptr)
            SyncFence(*fence);
        for (int32_t i = 0; i < count; ++i)
            pending.push_back({function, contexts[i], userData});
        return 0;
    }
    void ReleaseSharedData(GfxRefCountedObject* object) override
    {
        // The waiting tasks run before the release is passed on, because the object being released
        // may be one of them. Done the other way round, run.context could point to freed memory.
        for (const Pending& run : pending)
        {
            TaskDevice& device = taskDevices.emplace_back();
            device.CopyContextDataFrom(*this);
            run.context->device = &device;
            GfxDevice* previous = GetGfxDevicePointer();
            SetGfxDeviceForCurrentThread(&device);
            run.function(run.context, run.userData);
            // Completion is reported per task, after its function has returned. This device has to
            // do it because it runs the tasks itself, long after ExecuteAsync came back.
            run.context->Complete();
            SetGfxDeviceForCurrentThread(previous);
            ran += 1;
        }
        pending.clear();
        TestGfxDevice::ReleaseSharedData(object);
    }
    struct Pending
    {
        GfxAsyncJobFunction function;
        GfxDeviceAsyncContext* context;
        void* userData;
    };
    std::vector<Pending> pending;
    std::deque<TaskDevice> taskDevices;
    int32_t ran = 0;
};

class ShadowMapLaterTaskTest : public ShadowMapPassTest
{
protected:
    void SetUp() override
    {
        ShadowMapPassTest::SetUp();
        // The base fixture has already made its own recording device current; this one takes its
        // place both for the thread and as the main device.
        SetGfxDeviceForCurrentThread(&m_LaterDevice);
        SetMainGfxDevice(&m_LaterDevice);
    }
    LaterTaskDevice m_LaterDevice;
};

TEST_F(ShadowMapLaterTaskTest, TheCasterTasksLiveUntilTheDeviceHasRunThem)
{
    Shader* shader = CasterShader();
    MaterialSharedData& material = MakeMaterial(shader, 1);
    for (int32_t i = 0; i < 8; ++i)
    {
        RenderNode& node = AddCaster(material, float(i) / 8.0f);
        node.draw = &RecordTaskDraw;
        node.batchDraw = &RecordTaskBatch;
    }
    TakeCasters(material);
    m_Job->lightType = kLightSpot;
    RenderTexture* map = Render();
    ASSERT_NE(map, nullptr);
    // The tasks were handed to the device with the release that follows
    // them, so the device ran them (on live tasks) before dropping them.
    EXPECT_TRUE(m_LaterDevice.pending.empty());
    // Without this check an empty pending list would also fit a device that was never given a
    // task.
    ASSERT_GT(m_LaterDevice.ran, 0);
    size_t drawn = 0;
    for (const TaskDevice& device : m_LaterDevice.taskDevices)
        drawn += device.drawn.size();
    // A spot light has a single pass, so the 8 casters appear once each over the devices, however
    // they were split into tasks or batches.
    EXPECT_EQ(drawn, 8u);
    EXPECT_GT(AppliedOnTaskDevices(m_LaterDevice.taskDevices), 0u);
    Release(map);
}
} // namespace
