// Instanced drawing on the trace device: render-node batches split into
// chunks and draws with their base instances, the per-instance values
// (matrices, inverses, LOD fade, sprite flips, block values and defaults),
// the winding taken from the first node, the chunked draw of an instance
// sheet, and the instanced and indirect one-frame renderers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Renderers/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using gfxtest::TestGfxDevice;
typedef TestGfxDevice::SheetCopy SheetCopy;

// The same text gives the same id, which is how a value set on a sheet meets the array of that
// name in the pass. It needs the name map, so it can be used from SetUp onwards.
int32_t Id(const char* name)
{
    return InternShaderPropertyName(name);
}

// Supplies the parts of an instanced draw: a pass with per-instance arrays, uploaded meshes,
// property blocks and runs of render nodes. Tests then read what the trace device recorded: one
// entry per upload, applied sheet and drawn range. The fixture owns the snapshots and blocks it
// hands out.
class InstancingTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        meshtest::MeshFixture::SetUp();
        // Old hooks are cleared before the shader wiring is installed, so the test doesn't depend
        // on what was installed earlier. TearDown clears them again.
        SetGfxDeviceHooks(nullptr);
        InstallShadersWiring();
        // Created when missing and not destroyed in this class's TearDown, so a later test may
        // find it already there; hence the check.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
    }
    void TearDown() override
    {
        // Queued renderers can still refer to meshes and blocks, so they go before the objects
        // they use.
        GetRendererScene().ClearIntermediateRenderers();
        // Each snapshot gives up the reference taken when it was made. That goes through the
        // device, whereas blocks are released directly, and both must happen before the base
        // fixture ends.
        for (MeshRenderingData* snapshot : m_Snapshots)
            device.ReleaseRefCountedObject(snapshot);
        m_Snapshots.clear();
        for (ShaderPropertySheet* block : m_Blocks)
            block->Release();
        m_Blocks.clear();
        SetGfxDeviceHooks(nullptr);
        // The default material filled the one-frame renderers' empty slots.
        if (Material* material = GetDefaultMaterial())
            DestroyAndFreeObject(material);
        meshtest::MeshFixture::TearDown();
    }

    // A pass whose per-instance buffer holds `perDraw` entries of the named
    // arrays: world matrices, _Color and whichever built-ins are asked for.
    void BuildPass(InstancingProps& props, int32_t perDraw, bool inverse = false, bool lodFade = false,
                   bool sprite = false, const ShaderPropertySheet* defaults = nullptr)
    {
        // Held in a member because props is handed a raw pointer to it; a local layout would be
        // gone once this method returned. A second call replaces the layout, so a test should
        // build one pass.
        vertex = std::make_unique<GpuProgramParamLayout>();
        // The returned index ties each parameter below to this buffer. The kind marks its arrays
        // as holding one entry per instance.
        const int32_t buffer = vertex->AddConstantBuffer("PerInstance", 2, 0, kConstantBufferPerInstance);
        // The array length sets how many instances one draw can take, so perDraw is the chunk size
        // for the whole test.
        vertex->AddMatrixParam("orvex_ObjectToWorldArray", 0, perDraw, 0, 4, 4, buffer, nullptr);
        vertex->AddVectorParam("_Color", 0, perDraw, 0, 4, buffer, nullptr);
        if (inverse)
            vertex->AddMatrixParam("orvex_WorldToObjectArray", 0, perDraw, 0, 4, 4, buffer, nullptr);
        if (lodFade)
            vertex->AddVectorParam("orvex_LODFadeArray", 0, perDraw, 0, 1, buffer, nullptr);
        if (sprite)
        {
            vertex->AddVectorParam("orvex_SpriteFlipArray", 0, perDraw, 0, 4, buffer, nullptr);
            vertex->AddVectorParam("orvex_SpriteRendererColorArray", 0, perDraw, 0, 4, buffer, nullptr);
        }
        // One slot per program stage. Just the first has a layout, so all instanced parameters
        // come from there.
        const GpuProgramParamLayout* const layouts[kPassProgramStageCount] = {vertex.get(), nullptr, nullptr,
                                                                              nullptr,      nullptr, nullptr};
        // The defaults sheet supplies values for instances whose block doesn't set a property. It
        // may be null.
        props.Build(layouts, defaults);
    }

    // Two submeshes of one triangle each, uploaded.
    Mesh* TwoTriangles()
    {
        Mesh* mesh = MakeMesh("Pair");
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        // The count has to be raised first, so that submesh 1 exists when its indices are set.
        // Both submeshes use the same triangle, which leaves the submesh index as their one
        // difference.
        mesh->SetSubMeshCount(2, false);
        mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
        mesh->SetIndicesForSubMesh(indices, 3, 1, kPrimitiveTriangles, true);
        mesh->UploadMeshData();
        return mesh;
    }
    // Returns a borrowed pointer, as the fixture's list keeps the reference for TearDown. One
    // snapshot can serve many nodes, and sharing it is what lets them fall into one draw.
    MeshRenderingData* Snapshot(Mesh& mesh)
    {
        MeshRenderingData* snapshot =
            ORVEX_NEW(MeshRenderingData, kMemVertexData, mesh, nullptr, mesh.GetInstanceID(), nullptr, nullptr);
        m_Snapshots.push_back(snapshot);
        return snapshot;
    }
    // Allocated on the heap and kept by the fixture, because nodes store the bare pointer and need
    // the block alive while they are drawn.
    ShaderPropertySheet* Block()
    {
        ShaderPropertySheet* block = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        m_Blocks.push_back(block);
        return block;
    }

    // A batch in the form the instancing code takes: an array of nodes, plus entries that each
    // name a node by index and a submesh. Indices stay valid while the vectors grow, but
    // nodes.data() must be fetched after the last Add.
    struct Run
    {
        std::vector<RenderNode> nodes;
        std::vector<RenderNodeBatchEntry> entries;
        void Add(MeshRenderingData* mesh, int32_t subMesh, float x = 0.0f, ShaderPropertySheet* block = nullptr)
        {
            RenderNode node;
            node.sceneRecord.worldMatrix.SetIdentity();
            // Element 12 is the x translation of a column-major matrix. Tests use it as a label,
            // since it shows up in the uploaded floats and tells which node they came from.
            node.sceneRecord.worldMatrix.m_Data[12] = x;
            // Marks the record as a mesh renderer. The sprite test writes another type into the
            // same field afterwards.
            node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, kRendererKindMesh);
            node.mesh = mesh;
            node.sceneRecord.propertyBlock = block;
            if (block != nullptr)
            {
                // The hashes are computed before they are copied to the node. The second one
                // covers the layout, which decides whether neighbouring nodes can share a fill
                // segment, so the block must be complete before it is added.
                block->ComputeHash();
                node.propertySheetHash[0] = block->GetHash();
                node.propertySheetHash[1] = block->GetLayoutHash();
            }
            // Pushed before the node itself, so nodes.size() is still the index that the node is
            // about to get.
            entries.push_back({int32_t(nodes.size()), subMesh});
            nodes.push_back(node);
        }
        int32_t Count() const { return int32_t(entries.size()); }
    };

    std::unique_ptr<GpuProgramParamLayout> vertex;
    std::vector<MeshRenderingData*> m_Snapshots;
    std::vector<ShaderPropertySheet*> m_Blocks;
};

// The floats of a sheet copy's value, or an empty list.
std::vector<float> FloatsOf(const SheetCopy& copy, const char* name)
{
    // Returns an empty list for a name that wasn't uploaded, so callers check the size before they
    // index into the result.
    const SheetCopy::Value* value = copy.Find(Id(name));
    return value != nullptr ? value->floats : std::vector<float>();
}

float BaseInstanceOf(const SheetCopy& copy)
{
    const std::vector<float> floats = FloatsOf(copy, "orvex_BaseInstanceID");
    // -1 stands for a sheet without the property. The base instances expected in these tests are
    // zero or more, so a missing value can't match one.
    return floats.empty() ? -1.0f : floats[0];
}

TEST_F(InstancingTest, NodeBatchesUploadOncePerChunkAndDrawEachSegmentAtItsBaseInstance)
{
    InstancingProps props;
    BuildPass(props, 500);
    // Fatal, because the chunk sizes expected below all follow from this number.
    ASSERT_EQ(props.GetInstancesPerDraw(), 500);
    Mesh* mesh = TwoTriangles();
    MeshRenderingData* snapshot = Snapshot(*mesh);

    // 1200 nodes of one submesh: three chunks, each one draw at 0.5.
    Run run;
    for (int i = 0; i < 1200; ++i)
        run.Add(snapshot, 0, float(i));
    props.DrawMeshNodeBatch(device, run.nodes.data(), run.entries.data(), run.Count(), 7);
    // 1200 instances at 500 per draw make chunks of 500, 500 and 200, each with its own upload and
    // a single draw.
    ASSERT_EQ(device.instanceUploads.size(), 3u);
    ASSERT_EQ(device.drawnRanges.size(), 3u);
    const uint32_t expected[3] = {500, 500, 200};
    for (int d = 0; d < 3; ++d)
    {
        EXPECT_EQ(device.drawnRanges[d].instanceCount, expected[d]);
        // Each chunk refills the arrays from the start, so the second and third draws begin at
        // instance 0 again and not at 500 or 1000.
        EXPECT_EQ(device.drawnRanges[d].firstInstance, 0u);
        EXPECT_EQ(BaseInstanceOf(device.appliedSheets[d]), 0.5f);
        // A matrix takes 16 floats and the first matrix's x is at index 12. The three chunks
        // therefore show 0, 500 and 1000 there.
        const std::vector<float> matrices = FloatsOf(device.instanceUploads[d], "orvex_ObjectToWorldArray");
        ASSERT_EQ(matrices.size(), size_t(expected[d]) * 16);
        EXPECT_EQ(matrices[12], float(500 * d)) << "each chunk starts at its own first node";
    }

    // 10 nodes alternating between the two submeshes: one upload, ten draws
    // offset 0..9 with base instances 0.5..9.5.
    device.instanceUploads.clear();
    // The device keeps adding to its records, so they are emptied before the second batch to make
    // index 0 its first draw.
    device.appliedSheets.clear();
    device.drawnRanges.clear();
    Run alternating;
    // The submesh alternates 0, 1, 0, 1, so no two neighbours can share a draw. All ten still fit
    // in one chunk and differ in nothing that affects the values.
    for (int i = 0; i < 10; ++i)
        alternating.Add(snapshot, i % 2, float(i));
    props.DrawMeshNodeBatch(device, alternating.nodes.data(), alternating.entries.data(), alternating.Count(), 7);
    ASSERT_EQ(device.instanceUploads.size(), 1u);
    // Ten matrices are uploaded, not 500: the upload is as long as the instances in use, not as
    // the array.
    EXPECT_EQ(FloatsOf(device.instanceUploads[0], "orvex_ObjectToWorldArray").size(), 10u * 16u);
    ASSERT_EQ(device.drawnRanges.size(), 10u);
    for (uint32_t d = 0; d < 10; ++d)
    {
        EXPECT_EQ(device.drawnRanges[d].instanceCount, 1u);
        // All draws read the same upload, so each has to start at its own position. Draw 3 begins
        // at instance 3 with a base instance of 3.5.
        EXPECT_EQ(device.drawnRanges[d].firstInstance, d);
        EXPECT_EQ(BaseInstanceOf(device.appliedSheets[d]), float(d) + 0.5f);
    }
}

TEST_F(InstancingTest, TheBatchsWindingFollowsItsFirstNodesMirroring)
{
    InstancingProps props;
    BuildPass(props, 500);
    MeshRenderingData* snapshot = Snapshot(*TwoTriangles());
    // Transform type bit 4: an odd number of negative scales.
    const struct
    {
        uint32_t first, second;
        bool inverted;
    } cases[] = {{4, 0, true}, {0, 4, false}, {4 | 1, 4, true}, {1, 0, false}};
    // The pairs show that the second node is ignored, whether or not it agrees with the first, and
    // that bit 1 beside bit 4 makes no difference: 5 inverts the winding and 1 does not.
    for (const auto& c : cases)
    {
        Run run;
        run.Add(snapshot, 0, 0.0f);
        // The second node is what makes this a batch with two opinions on winding, of which one
        // draw can follow just one.
        run.Add(snapshot, 0, 1.0f);
        // Set after Add while the matrices stay unmirrored, so the result must come from the
        // transform type and not from the matrix.
        run.nodes[0].sceneRecord.transformType = c.first;
        run.nodes[1].sceneRecord.transformType = c.second;
        // Starts from the opposite of the expected value, so a draw that left the flag alone would
        // fail in every case.
        device.SetRasterFlag(!c.inverted);
        props.DrawMeshNodeBatch(device, run.nodes.data(), run.entries.data(), run.Count(), 7);
        EXPECT_EQ(device.rasterFlag, c.inverted) << c.first << " then " << c.second;
    }
}

TEST_F(InstancingTest, RunsSplitIntoFillSegmentsByBlockLayoutAndDrawSegmentsBySubmesh)
{
    InstancingProps props;
    // A small array of four, so that the fifth node is enough to start a second chunk.
    BuildPass(props, 4);
    Mesh* mesh = TwoTriangles();
    MeshRenderingData* snapshot = Snapshot(*mesh);
    ShaderPropertySheet* red = Block();
    red->SetVector(Id("_Color"), Vector4f(1, 0, 0, 1));
    ShaderPropertySheet* green = Block();
    green->SetVector(Id("_Color"), Vector4f(0, 1, 0, 1));
    ShaderPropertySheet* extra = Block();
    extra->SetVector(Id("_Color"), Vector4f(0, 0, 1, 1));
    // The pass has no _Other array, yet the property changes the block's layout hash, and that
    // alone separates this block from the red and green ones.
    extra->SetFloat(Id("_Other"), 2.0f);

    Run run;
    run.Add(snapshot, 0, 0, red);
    run.Add(snapshot, 0, 0, green); // same layout, other values: same fill
    run.Add(snapshot, 0, 0, extra); // an extra property: new fill, same draw
    run.Add(snapshot, 1, 0, extra); // another submesh: new draw
    run.Add(snapshot, 1, 0, extra); // fifth instance: a new chunk
    dynamic_array<InstanceFillSegment> fills(kMemTempAlloc);
    dynamic_array<InstanceDrawSegment> draws(kMemTempAlloc);
    // Fill segments come out as nodes 0-1, 2-3 and 4; draw segments as 0-2, 3 and 4. The two lists
    // break at different places, because layout matters for filling, submesh matters for drawing,
    // and a full chunk ends both.
    props.SplitMeshRun(run.nodes.data(), run.entries.data(), run.Count(), fills, draws);

    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].first, 0);
    EXPECT_EQ(fills[0].count, 2);
    EXPECT_EQ(fills[1].first, 2);
    EXPECT_EQ(fills[1].count, 2);
    // The offset counts within the chunk, first counts within the run. They agree in the first
    // chunk and part at node 4, whose offset is 0.
    EXPECT_EQ(fills[1].offset, 2);
    EXPECT_EQ(fills[2].first, 4);
    EXPECT_EQ(fills[2].offset, 0);
    ASSERT_EQ(draws.size(), 3u);
    // The first segment has no predecessor whose parameters could be kept, so it counts as
    // changed.
    EXPECT_TRUE(draws[0].drawChanged);
    EXPECT_EQ(draws[0].count, 3);
    EXPECT_EQ(draws[1].first, 3);
    EXPECT_EQ(draws[1].offset, 3);
    EXPECT_TRUE(draws[1].drawChanged);
    EXPECT_EQ(draws[2].first, 4);
    EXPECT_EQ(draws[2].offset, 0);
    EXPECT_FALSE(draws[2].drawChanged) << "a full chunk alone keeps the draw parameters";

    // Each node's own value, found once per fill segment.
    props.DrawMeshNodeBatch(device, run.nodes.data(), run.entries.data(), run.Count(), 7);
    // Three fill segments but two uploads: the first two fill one buffer between them, and the
    // fifth node gets the second.
    ASSERT_EQ(device.instanceUploads.size(), 2u);
    const std::vector<float> colors = FloatsOf(device.instanceUploads[0], "_Color");
    // Four colours of four floats. Index 0 is red of instance 0, 5 is green of instance 1, and 10
    // and 14 are blue of instances 2 and 3, so each node kept its own block's colour.
    ASSERT_EQ(colors.size(), 16u);
    EXPECT_EQ(colors[0], 1.0f);
    EXPECT_EQ(colors[5], 1.0f);
    EXPECT_EQ(colors[10], 1.0f);
    EXPECT_EQ(colors[14], 1.0f);
}

TEST_F(InstancingTest, BuiltinValuesOfNodes)
{
    ShaderPropertySheet shaderDefaults(kMemShader);
    shaderDefaults.SetVector(Id("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    InstancingProps props;
    BuildPass(props, 16, true, true, true, &shaderDefaults);

    // LOD fades quantised to sixteenths, fading out taken positive.
    const float fades[][2] = {{0.5f, 0.5f}, {0.97f, 0.9375f}, {-0.3f, 0.3f}, {0.0f, 0.0f}, {1.0f, 0.9375f}};
    Run run;
    for (const auto& fade : fades)
    {
        // No mesh is given, since filling values reads the node's record and not its geometry. The
        // x of 2 is there for the inverse checked below.
        run.Add(nullptr, 0, 2.0f);
        // The fade travels in the node's user word. It is set after Add, which leaves it at its
        // default.
        run.nodes.back().userWord = fade[0];
    }
    // A singular matrix inverts to zeros.
    run.nodes[1].sceneRecord.worldMatrix.m_Data[0] = 0.0f;
    // Made for the five nodes of this run rather than for the 16 the pass allows, and the caller
    // has to release it.
    ShaderPropertySheet* sheet = props.CreateInstanceSheet(run.Count());
    props.FillInstanceValues(*sheet, 0, run.entries.data(), run.Count(), run.nodes.data());
    int32_t count = 0;
    // FindValue returns a pointer into the sheet and writes the number of entries to count. This
    // pointer and the ones below are valid until the sheet is released.
    const float* lod = static_cast<const float*>(sheet->FindValue(Id("orvex_LODFadeArray"), kShaderPropertyFloat, count));
    ASSERT_EQ(count, run.Count());
    // 0.97 is 15.52 sixteenths and comes out as 15/16, or 0.9375, and 1.0 stops there too. The
    // negative fade gives 0.3 exactly, which is no multiple of a sixteenth, so it changes sign
    // without being quantised.
    for (int i = 0; i < run.Count(); ++i)
        EXPECT_FLOAT_EQ(lod[i], fades[i][1]) << fades[i][0];
    const Matrix4x4f* inverses =
        static_cast<const Matrix4x4f*>(sheet->FindValue(Id("orvex_WorldToObjectArray"), kShaderPropertyMatrix, count));
    EXPECT_FLOAT_EQ(inverses[0].m_Data[12], -2.0f) << "the inverse of a translation";
    // Node 1 had its x scale set to zero, so it has no inverse. Zeros are written instead of the
    // infinities or NaNs that dividing by a zero determinant would give.
    for (float value : inverses[1].m_Data)
        EXPECT_EQ(value, 0.0f);
    const Vector4f* colors = static_cast<const Vector4f*>(sheet->FindValue(Id("_Color"), kShaderPropertyVector, count));
    EXPECT_EQ(colors[0].y, 0.5f) << "no block: the shader's default";
    // The pointers read above end with the sheet, so the release comes after the last of them is
    // used.
    sheet->Release();

    // A sprite flipped on X only, in its colour.
    SpriteRenderNodeData sprite;
    sprite.flipX = 1;
    sprite.color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    Run sprites;
    sprites.Add(nullptr, 0);
    RenderNode& node = sprites.nodes.back();
    // Replaces the mesh type that Add wrote. The draw kind and node data are set with it, so the
    // node reads as a sprite in all three places.
    node.sceneRecord.SetField(RendererSceneRecord::kTypeShift, 6, kSpriteRendererType);
    node.drawKind = kSpriteNodeDrawKind;
    // The node points at a local object, which must stay alive until the values have been filled.
    node.nodeData = &sprite;
    ShaderPropertySheet* spriteSheet = props.CreateInstanceSheet(1);
    props.FillInstanceValues(*spriteSheet, 0, sprites.entries.data(), 1, sprites.nodes.data());
    const Vector4f* flip =
        static_cast<const Vector4f*>(spriteSheet->FindValue(Id("orvex_SpriteFlipArray"), kShaderPropertyVector, count));
    // -1 mirrors the flipped axis and 1 leaves the other as it is. The last two components are
    // unused and zero.
    EXPECT_EQ(flip[0], Vector4f(-1.0f, 1.0f, 0.0f, 0.0f));
    const Vector4f* tint = static_cast<const Vector4f*>(
        spriteSheet->FindValue(Id("orvex_SpriteRendererColorArray"), kShaderPropertyVector, count));
    EXPECT_FLOAT_EQ(tint[0].w, 0.4f);
    spriteSheet->Release();
}

TEST_F(InstancingTest, InstanceSheetsDrawInChunksOfTheArraySize)
{
    ShaderPropertySheet shaderDefaults(kMemShader);
    shaderDefaults.SetVector(Id("_Color"), Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    InstancingProps props;
    BuildPass(props, 500, false, false, false, &shaderDefaults);
    Mesh* mesh = TwoTriangles();
    MeshRenderingData* snapshot = Snapshot(*mesh);
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    // The draw buffers and range are fetched once and reused for every case, as only the number of
    // instances changes.
    ASSERT_TRUE(snapshot->GetSubMeshDrawParams(7, 0, buffers, range, false));

    // The last case is capped before it is split: 1500 becomes 1023, and that is 500, 500 and 23.
    const struct
    {
        int32_t instances;
        std::vector<uint32_t> draws;
    } cases[] = {{1000, {500, 500}}, {600, {500, 100}}, {20, {20}}, {1500, {500, 500, 23}}};
    for (const auto& c : cases)
    {
        std::vector<Matrix4x4f> matrices(size_t(c.instances));
        // Each matrix carries its own index as x, so an uploaded chunk shows which instance it
        // starts with.
        for (int32_t i = 0; i < c.instances; ++i)
            matrices[size_t(i)].SetTranslate(Vector3f(float(i), 0.0f, 0.0f));
        // A new sheet for each case, so that no matrices from a longer case are left over in a
        // shorter one.
        ShaderPropertySheet sheet(kMemShader);
        LogCapture logs;
        BuildInstancedDrawSheet(sheet, matrices.data(), c.instances, nullptr);
        EXPECT_EQ(logs.Get().size(), c.instances > 1023 ? 1u : 0u) << "the sheet caps the matrices at 1023";
        device.drawnRanges.clear();
        device.instanceUploads.clear();
        props.DrawInstancedChunks(device, sheet, buffers, range, 7);
        ASSERT_EQ(device.drawnRanges.size(), c.draws.size()) << c.instances;
        for (size_t d = 0; d < c.draws.size(); ++d)
            EXPECT_EQ(device.drawnRanges[d].instanceCount, c.draws[d]) << c.instances;
        if (c.instances == 600)
        {
            // The absent colour's defaults, the sheet itself, then a chunk of
            // 100 matrices from instance 500 on.
            ASSERT_EQ(device.instanceUploads.size(), 3u);
            const std::vector<float> second = FloatsOf(device.instanceUploads[2], "orvex_ObjectToWorldArray");
            ASSERT_EQ(second.size(), 100u * 16u);
            EXPECT_EQ(second[12], 500.0f);
            // The defaults fill all 500 entries whatever the instance count, so the second chunk
            // of 100 can use the same upload.
            EXPECT_EQ(FloatsOf(device.instanceUploads[0], "_Color").size(), 500u * 4u);
        }
    }

    // A 10-entry colour array drawn with 20 instances: 10..19 take the
    // shader's default.
    std::vector<Matrix4x4f> matrices(20);
    std::vector<Vector4f> colors(10, Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    ShaderPropertySheet block(kMemShader);
    // The array is ten entries long while the draw has 20 instances, so the sheet holds a property
    // shorter than its matrices.
    block.SetArrayProperty(Id("_Color"), kShaderPropertyVector, colors.data(), 10);
    ShaderPropertySheet sheet(kMemShader);
    BuildInstancedDrawSheet(sheet, matrices.data(), 20, &block);
    device.instanceUploads.clear();
    device.drawnRanges.clear();
    props.DrawInstancedChunks(device, sheet, buffers, range, 7);
    ASSERT_EQ(device.drawnRanges.size(), 1u);
    ASSERT_FALSE(device.instanceUploads.empty());
    // The last upload is the one with the completed colours, whatever was uploaded before it.
    const std::vector<float> uploaded = FloatsOf(device.instanceUploads.back(), "_Color");
    ASSERT_EQ(uploaded.size(), 20u * 4u);
    // At four floats per colour, index 36 is red of instance 9, the last with its own colour.
    // Index 40 is red of instance 10, already the blue default and so 0, and 78 is blue of
    // instance 19.
    EXPECT_EQ(uploaded[9 * 4 + 0], 1.0f);
    EXPECT_EQ(uploaded[10 * 4 + 0], 0.0f);
    EXPECT_EQ(uploaded[19 * 4 + 2], 1.0f) << "the default colour";
}

TEST_F(InstancingTest, APassWhoseArraysHoldNoInstanceDrawsNothingAndLogsOnce)
{
    InstancingProps props;
    BuildPass(props, 0);
    // Written over the value Build computed. Splitting a run into chunks of zero or fewer
    // instances could not get anywhere, so the draw has to stop before it starts.
    props.summary.maxInstances = -3; // a length from bad shader data
    Mesh* mesh = TwoTriangles();
    MeshRenderingData* snapshot = Snapshot(*mesh);
    Run run;
    run.Add(snapshot, 0);
    LogCapture logs;
    // Drawn twice on purpose: both calls have to stay silent on the device, and the second must
    // not add another message.
    props.DrawMeshNodeBatch(device, run.nodes.data(), run.entries.data(), 1, 7);
    props.DrawMeshNodeBatch(device, run.nodes.data(), run.entries.data(), 1, 7);
    EXPECT_TRUE(device.drawnRanges.empty());
    EXPECT_TRUE(device.instanceUploads.empty());
    // At most one, not exactly one: the message appears once per process, so an earlier test may
    // already have used it up.
    EXPECT_LE(logs.Get().size(), 1u) << "once per process";
}

TEST_F(InstancingTest, InstancedOneFrameRenderersCarryTheBoundsOfAllInstancesAndDrawOnlyInstanced)
{
    Mesh* cube = MakeMesh("Cube");
    // Two opposite corners are enough to give the mesh unit-sized bounds, and the triangle only
    // has to make the submesh drawable.
    const Vector3f corners[2] = {Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)};
    cube->SetVertices(corners, 2);
    const int32_t indices[3] = {0, 1, 0};
    cube->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
    Matrix4x4f matrices[2];
    matrices[0].SetTranslate(Vector3f(-10.0f, 0.0f, 0.0f));
    matrices[1].SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    // The submesh index 7 is far beyond the one submesh this mesh has. It is kept as given here
    // and brought into range when the node draws.
    AddInstancedMeshIntermediateRenderer(cube, 7, nullptr, 1, true, 0, nullptr, matrices, 2, nullptr);
    const IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
    ASSERT_EQ(list.GetCount(), 1u);
    auto* renderer = static_cast<InstancedMeshIntermediateRenderer*>(list.GetNodes()[0].renderable);
    EXPECT_NEAR(renderer->GetRecord().worldBounds.m_Center.x, 0.0f, 1e-5f);
    // The instances sit at -10 and 10 and the mesh reaches 0.5 to each side, so the joint extent
    // is 10 + 0.5. Bounds of a single instance would let culling drop the others.
    EXPECT_NEAR(renderer->GetRecord().worldBounds.m_Extent.x, 10.5f, 1e-5f);
    EXPECT_EQ(renderer->GetSubsetIndex(0), 7) << "stored unchanged";

    {
        LogCapture logs;
        AddInstancedMeshIntermediateRenderer(cube, 0, nullptr, 1, true, 0, nullptr, matrices, -1, nullptr);
        EXPECT_EQ(logs.Get().size(), 1u) << "a negative count is refused";
        // A count of zero also queues nothing, so the list still has just the first renderer.
        AddInstancedMeshIntermediateRenderer(cube, 0, nullptr, 1, true, 0, nullptr, matrices, 0, nullptr);
        EXPECT_EQ(list.GetCount(), 1u);
    }

    RenderNodeQueue queue;
    const int32_t index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNodes()[0];
    EXPECT_EQ(node.drawKind, kRenderNodeKindInstancedMesh);
    // The single-node draw is left null, so code that handles this kind has to go through
    // batchDraw.
    EXPECT_EQ(node.draw, nullptr);
    ASSERT_NE(node.batchDraw, nullptr);
    const RenderNodeBatchEntry entry = {0, 0};
    // The last argument is the pass's instancing data. When it is null the shader has no
    // per-instance arrays to read, and the node draws nothing.
    node.batchDraw(queue.GetNodes(), &entry, 1, nullptr, 7, nullptr);
    EXPECT_TRUE(device.drawnRanges.empty()) << "drawn only by instanced batches";
    InstancingProps props;
    BuildPass(props, 500);
    node.batchDraw(queue.GetNodes(), &entry, 1, nullptr, 7, &props);
    ASSERT_EQ(device.drawnRanges.size(), 1u);
    // One node yields two instances, because the count comes from the renderer's matrices and not
    // from the number of entries.
    EXPECT_EQ(device.drawnRanges[0].instanceCount, 2u) << "the last submesh, two instances";
}

TEST_F(InstancingTest, IndirectOneFrameRenderersNeedAnArgumentBuffer)
{
    Mesh* mesh = TwoTriangles();
    const AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    // The buffer id, second to last, is 0 here, which means no buffer. The instance count would
    // come from that buffer, so there is nothing to draw.
    AddIndirectMeshIntermediateRenderer(mesh, 1, nullptr, bounds, nullptr, 0, true, 0, nullptr, 0, 16);
    const IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
    EXPECT_EQ(list.GetCount(), 0u) << "no argument buffer, nothing queued";

    ShaderPropertySheet block(kMemShader);
    // A local block, so the renderer is tested with a block that belongs to the caller.
    block.SetFloat(Id("_Glow"), 3.0f);
    AddIndirectMeshIntermediateRenderer(mesh, 1, nullptr, bounds, &block, 0, true, 0, nullptr, 42, 16);
    ASSERT_EQ(list.GetCount(), 1u);
    auto* renderer = static_cast<IndirectMeshIntermediateRenderer*>(list.GetNodes()[0].renderable);
    // The bounds are the ones passed in. The mesh lies flat at z 0, so a centre of 3 can't have
    // been computed from it.
    EXPECT_NEAR(renderer->GetRecord().worldBounds.m_Center.z, 3.0f, 1e-5f);
    ASSERT_NE(renderer->GetPropertyBlock(), nullptr);

    RenderNodeQueue queue;
    ASSERT_EQ(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
    const RenderNode& node = queue.GetNodes()[0];
    EXPECT_EQ(node.drawKind, kRenderNodeKindIndirectMesh);
    device.log.clear();
    // Unlike the instanced kind, this node draws through the ordinary per-node function and needs
    // no instancing data.
    node.draw(queue.GetNodes(), 0, 7, 0);
    const std::vector<std::string> draws = device.Calls("DrawBuffersIndirect");
    ASSERT_EQ(draws.size(), 1u);
    // The buffer id and the byte offset must reach the device exactly as they were given to the
    // add call.
    EXPECT_NE(draws[0].find("args=42, offset=16"), std::string::npos) << draws[0];
    ASSERT_FALSE(device.appliedSheets.empty());
    // Indirect draws set the base instance to 0, without the half that batched draws add. Setting
    // it matters, as a missing value would read as -1 here.
    EXPECT_EQ(BaseInstanceOf(device.appliedSheets.back()), 0.0f);
}
} // namespace
