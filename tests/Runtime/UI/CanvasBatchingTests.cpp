// Canvas batching: the depth grid and the sort, draw calls and their
// sheets, the 65535-vertex limit, the geometry stage's bounds, and whole
// rebuilds through the job chain on the recording device.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchGeometry.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// A mesh of `quads` unit quads (4 vertices, 6 indices each) with positions
// and white byte colours, one submesh per quad when `subMeshPerQuad`.
SharedMeshData* MakeQuadMesh(uint32_t quads, bool subMeshPerQuad = false)
{
    SharedMeshData* mesh = SharedMeshData::Create(kMemGeometry);
    const uint32_t vertices = 4 * quads;
    mesh->m_VertexData.Resize(vertices, (1u << kVertexChannelPosition) | (1u << kVertexChannelColor), 0,
                              kVertexStreamsSingle, kDefaultChannelFormats);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        const float p[3] = {float((v & 1) ^ ((v >> 1) & 1)), float((v >> 1) & 1), 0.0f};
        std::memcpy(mesh->m_VertexData.GetChannelDataPointer(kVertexChannelPosition, v).address, p, sizeof(p));
        std::memset(mesh->m_VertexData.GetChannelDataPointer(kVertexChannelColor, v).address, 255, 4);
    }
    mesh->m_IndexBuffer.resize_initialized(12 * quads);
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint16_t quad[6] = {uint16_t(4 * q), uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                  uint16_t(4 * q), uint16_t(4 * q + 2), uint16_t(4 * q + 3)};
        std::memcpy(mesh->m_IndexBuffer.data() + 12 * q, quad, sizeof(quad));
    }
    const uint32_t subMeshes = subMeshPerQuad ? quads : 1;
    for (uint32_t s = 0; s < subMeshes; ++s)
    {
        SubMesh sub;
        sub.firstByte = subMeshPerQuad ? 12 * s : 0;
        sub.indexCount = subMeshPerQuad ? 6 : 6 * quads;
        sub.firstVertex = subMeshPerQuad ? 4 * s : 0;
        sub.vertexCount = subMeshPerQuad ? 4 : vertices;
        mesh->m_SubMeshes.push_back(sub);
    }
    return mesh;
}

// An instance over the rectangle (x, y, w, h) of the canvas plane.
UIInstance Element(int32_t index, float x, float y, float w, float h, int32_t material, int32_t texture = 1)
{
    UIInstance instance;
    instance.index = index;
    instance.material = material;
    instance.texture = texture;
    instance.visible = 1;
    instance.subMesh.vertexCount = 4;
    instance.subMesh.indexCount = 6;
    instance.canvasBounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + w, y + h, 0.0f));
    instance.rectLow = Vector4f(x, y, -(x + w), -(y + h));
    instance.rectHigh = Vector4f(x + w, y + h, -x, -y);
    instance.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    return instance;
}

std::vector<int32_t> Depths(const std::vector<UIInstance>& instances, int32_t gridSize = 120)
{
    std::vector<UISortKey> keys(instances.size());
    ComputeSortKeys(instances.data(), int32_t(instances.size()), keys.data(), gridSize);
    std::vector<int32_t> depths;
    for (const UISortKey& key : keys)
        depths.push_back(key.depth);
    return depths;
}
} // namespace

TEST(CanvasBatchSort, DepthsFollowOverlapCompatibilityAndFlatness)
{
    struct Case
    {
        const char* name;
        std::vector<UIInstance> instances;
        std::vector<int32_t> depths;
    };
    UIInstance rotated = Element(1, 5, 5, 10, 10, 7);
    rotated.isFlat = 0;
    UIInstance nested = Element(1, 5, 5, 10, 10, 7);
    nested.isNestedCanvas = 1;
    UIInstance clipA = Element(0, 0, 0, 10, 10, 7);
    clipA.clipEnabled = 1;
    clipA.clipRect = Vector4f(0, 0, 100, 100);
    UIInstance clipB = clipA;
    clipB.index = 1;
    clipB.clipRect = Vector4f(0, 0, 100, 100.0000005f);
    UIInstance clipC = clipB;
    clipC.clipRect = Vector4f(0, 0, 100, 100.01f);
    UIInstance nanRect = Element(1, 0, 0, 10, 10, 7);
    nanRect.rectLow.x = std::nanf("");
    UIInstance huge = Element(1, -1e9f, -1e9f, 2e9f, 2e9f, 7);
    UIInstance infinite = Element(1, 0, 0, 10, 10, 7);
    infinite.rectLow.z = -kInf;
    const Case cases[] = {
        {"overlapping, same material and texture", {Element(0, 0, 0, 10, 10, 7), Element(1, 5, 5, 10, 10, 7)}, {0, 0}},
        {"overlapping, other texture", {Element(0, 0, 0, 10, 10, 7, 1), Element(1, 5, 5, 10, 10, 7, 2)}, {0, 1}},
        {"touching edges do not overlap", {Element(0, 0, 0, 10, 10, 7, 1), Element(1, 10, 0, 10, 10, 7, 2)}, {0, 0}},
        {"apart, other materials", {Element(0, 0, 0, 10, 10, 7), Element(1, 500, 500, 10, 10, 8)}, {0, 0}},
        {"stacked three",
         {Element(0, 0, 0, 10, 10, 7, 1), Element(1, 1, 1, 10, 10, 7, 2), Element(2, 2, 2, 10, 10, 7, 1)},
         {0, 1, 2}},
        {"rotated element takes the next depth and resets the grid",
         {Element(0, 0, 0, 10, 10, 7), rotated, Element(2, 0, 0, 10, 10, 7)},
         {0, 1, 2}},
        {"nested canvas", {Element(0, 0, 0, 10, 10, 7), nested, Element(2, 500, 500, 10, 10, 7)}, {0, 1, 2}},
        {"clip rectangles within 1e-6", {clipA, clipB}, {0, 0}},
        {"clip rectangles apart", {clipA, clipC}, {0, 1}},
        {"NaN rectangle is sequential", {Element(0, 0, 0, 10, 10, 7), nanRect, Element(2, 0, 0, 10, 10, 7)}, {0, 1, 2}},
        {"infinite rectangle is sequential", {Element(0, 0, 0, 10, 10, 7), infinite}, {0, 1}},
        {"rectangle over the cell cap is sequential", {Element(0, 0, 0, 10, 10, 7), huge}, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Depths(c.instances), c.depths) << c.name;
}

TEST(CanvasBatchSort, GridSizeIsAtLeastTheDefaultWithOneInstanceOrEmptyBounds)
{
    const MinMaxAABB bounds(Vector3f(0, 0, 0), Vector3f(1000, 400, 0));
    EXPECT_EQ(ComputeSortGridSize(1, bounds, 0.5f, 1), 120);
    EXPECT_EQ(ComputeSortGridSize(1, bounds, 0.5f, 300), 300);
    EXPECT_EQ(ComputeSortGridSize(5, MinMaxAABB(), 0.5f, 1), 120);
    EXPECT_EQ(ComputeSortGridSize(5, bounds, 0.5f, 1), 500);
    EXPECT_EQ(ComputeSortGridSize(5, bounds, 0.5f, 800), 800);
    EXPECT_EQ(ComputeSortGridSize(5, MinMaxAABB(Vector3f(-kInf, 0, 0), Vector3f(kInf, 1, 0)), 0.5f, 1), 120);
}

TEST(CanvasBatchSort, KeysSortByDepthMaterialTextureThenIndex)
{
    std::vector<UISortKey> keys(5);
    const int64_t values[5][4] = {{0, 1, 9, 2}, {1, 0, 3, 1}, {2, 0, 3, 0xFFFFFFFF}, {3, 0, 2, 5}, {4, 0, 3, 1}};
    for (int i = 0; i < 5; ++i)
    {
        keys[i].index = int32_t(values[i][0]);
        keys[i].depth = int32_t(values[i][1]);
        keys[i].material = int32_t(values[i][2]);
        keys[i].texture = uint32_t(values[i][3]);
    }
    SortKeys(keys.data(), 5);
    std::vector<int32_t> order;
    for (const UISortKey& key : keys)
        order.push_back(key.index);
    // texture 0xFFFFFFFF is the largest, compared unsigned
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 4, 2, 0}));
}

class CanvasBatchJobTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        m_PreviousCaps = GetGraphicsCaps();
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        EngineFixture::SetUp();
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        CreateJobSystem("Canvas Batching", "Worker Thread", 4);
        for (int i = 0; i < 2; ++i)
        {
            m_Materials.push_back(Material::CreateMaterial(nullptr, 0));
        }
    }
    void TearDown() override
    {
        DestroyCanvasBatchData(m_Batch);
        for (CanvasRendererRecord& record : m_Records)
        {
            if (record.geometry != nullptr)
                record.geometry->Release();
        }
        for (Object* material : m_Materials)
            DestroyAndFreeObject(material);
        ShutdownJobSystem();
        EngineFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
        GetGraphicsCaps() = m_PreviousCaps;
    }

    int32_t MaterialId(int i) const { return m_Materials[size_t(i)]->GetInstanceID(); }

    // A record over one quad mesh placed at (x, y) scaled to (w, h).
    CanvasRendererRecord& AddRecord(float x, float y, float w, float h, int material, int32_t texture,
                                    SharedMeshData* mesh = nullptr)
    {
        m_Records.emplace_back();
        CanvasRendererRecord& record = m_Records.back();
        record.geometry = mesh != nullptr ? mesh : MakeQuadMesh(1);
        record.subMeshCount = std::min<int32_t>(int32_t(record.geometry->m_SubMeshes.size()), 8);
        for (int32_t s = 0; s < record.subMeshCount; ++s)
        {
            record.subMeshes[s] = record.geometry->m_SubMeshes[size_t(s)];
            record.materials[s] = MaterialId(material);
        }
        record.texture = texture;
        record.localToCanvas.SetIdentity();
        record.localToCanvas[0] = w;
        record.localToCanvas[5] = h;
        record.localToCanvas[12] = x;
        record.localToCanvas[13] = y;
        record.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
        record.rendererIndex = int32_t(m_Records.size()) - 1;
        UpdateCanvasRecordBounds(record);
        return record;
    }

    void Rebuild(float alpha = 1.0f, uint32_t channels = 0)
    {
        uint32_t vertices = 0;
        uint32_t indices = 0;
        for (const CanvasRendererRecord& record : m_Records)
        {
            for (int32_t s = 0; s < record.subMeshCount; ++s)
            {
                vertices += record.subMeshes[s].vertexCount;
                indices += record.subMeshes[s].indexCount;
            }
        }
        BatchSettings settings;
        settings.cullEmptyRects = 1;
        settings.sortingGridNormalizedSize = 0.1f;
        settings.minGridSize = 1;
        settings.channels = channels;
        Canvas::ScheduleBatchJobs(m_Batch, int32_t(m_Records.size()), m_Records.data(), alpha, vertices, indices,
                                  settings);
        SyncFence(m_Batch.batchFence);
        m_Device.WaitOnBufferWriteJobs(m_Batch.writeJobId);
    }

    const std::vector<uint8_t>& VertexBytes() const
    {
        return static_cast<gfxtest::TestGfxBuffer*>(m_Batch.vertexBuffer)->bytes;
    }
    std::vector<uint16_t> Indices() const
    {
        const std::vector<uint8_t>& bytes = static_cast<gfxtest::TestGfxBuffer*>(m_Batch.indexBuffer)->bytes;
        std::vector<uint16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

    gfxtest::TestGfxDevice m_Device;
    GraphicsCaps m_PreviousCaps;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<Material*> m_Materials;
    std::vector<CanvasRendererRecord> m_Records;
    CanvasBatchData m_Batch;
};

TEST_F(CanvasBatchJobTest, OverlappingImagesShareADrawCallAndOtherTexturesSplitIt)
{
    AddRecord(0, 0, 100, 100, 0, 1);
    AddRecord(50, 50, 100, 100, 0, 1);
    // Overlaps both with another texture: one depth up.
    AddRecord(20, 20, 100, 100, 0, 2);
    // Apart, the other material: grid base, sorts before material 0's
    // draw call only by material id.
    AddRecord(1000, 1000, 10, 10, 1, 1);
    Rebuild();

    ASSERT_EQ(m_Batch.drawCallCount, 3);
    const bool firstMaterialLower = MaterialId(0) < MaterialId(1);
    // Depth 0 holds records 0, 1 (material 0) and 3 (material 1); depth 1
    // record 2. When material 0 sorts second, its depth-0 call and record
    // 2's call follow each other and share one entry.
    ASSERT_EQ(m_Batch.drawList.size(), firstMaterialLower ? 3u : 2u);
    int32_t callTotal = 0;
    for (const UIDrawListEntry& entry : m_Batch.drawList)
    {
        EXPECT_EQ(entry.kind, kUIDrawListDrawCalls);
        callTotal += entry.drawCallCount;
    }
    EXPECT_EQ(callTotal, 3);
    EXPECT_EQ(m_Batch.drawList.back().drawCallCount, firstMaterialLower ? 1 : 2);
    const UIDrawCall* calls = m_Batch.drawCalls.data();
    const int zeroCall = firstMaterialLower ? 0 : 1;
    EXPECT_EQ(calls[zeroCall].vertexCount, 8u);
    EXPECT_EQ(calls[zeroCall].indexCount, 12u);
    EXPECT_EQ(calls[1 - zeroCall].vertexCount, 4u);
    EXPECT_EQ(calls[2].vertexCount, 4u);
    EXPECT_EQ(calls[2].baseVertex, 12u);
    EXPECT_EQ(calls[2].firstIndexByte, 36u);

    // Indices are rebased to their draw call: the second quad of the shared
    // call starts at 4, every call's first index is 0.
    const std::vector<uint16_t> indices = Indices();
    const std::vector<uint16_t> quad = {0, 1, 2, 0, 2, 3};
    const size_t zeroStart = calls[zeroCall].firstIndexByte / 2;
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(indices[zeroStart + k], quad[k]);
        EXPECT_EQ(indices[zeroStart + 6 + k], quad[k] + 4);
        EXPECT_EQ(indices[calls[2].firstIndexByte / 2 + k], quad[k]);
    }
    // The top call's vertices are record 2's quad, moved and scaled.
    float p[3];
    std::memcpy(p, VertexBytes().data() + 12 * 24 + 2 * 24, sizeof(p));
    EXPECT_FLOAT_EQ(p[0], 120.0f);
    EXPECT_FLOAT_EQ(p[1], 120.0f);
    EXPECT_EQ(m_Batch.bounds.m_Max.x, 1010.0f);
}

TEST_F(CanvasBatchJobTest, SheetsCarryTheTextureAndClipValuesAndAreReused)
{
    CanvasRendererRecord& clipped = AddRecord(0, 0, 10, 10, 0, 5);
    clipped.clipEnabled = 1;
    clipped.clipRect = Vector4f(1, 2, 30, 40);
    clipped.isAlphaOnlyTexture = 1;
    clipped.alphaTexture = 9;
    clipped.textureTexelSize = Vector4f(0.5f, 0.25f, 2, 4);
    AddRecord(500, 500, 10, 10, 1, 6);
    Rebuild();
    ASSERT_EQ(m_Batch.drawCallCount, 2);
    const ShaderPropertySheet* sheets[2] = {m_Batch.drawCalls[0].sheet, m_Batch.drawCalls[1].sheet};
    const int clippedCall = sheets[0]->GetTextureId(InternShaderPropertyName("_MainTex")) == 5 ? 0 : 1;
    const ShaderPropertySheet& a = *sheets[clippedCall];
    const ShaderPropertySheet& b = *sheets[1 - clippedCall];
    const auto vector = [](const ShaderPropertySheet& sheet, const char* name)
    { return sheet.GetVectorByIndex(sheet.FindIndex(InternShaderPropertyName(name), kShaderPropertyVector)); };
    const auto number = [](const ShaderPropertySheet& sheet, const char* name)
    { return sheet.GetFloatByIndex(sheet.FindIndex(InternShaderPropertyName(name), kShaderPropertyFloat)); };
    EXPECT_EQ(a.GetTextureId(InternShaderPropertyName("_AlphaTex")), 9);
    EXPECT_EQ(vector(a, "_MainTex_TexelSize").w, 4.0f);
    EXPECT_EQ(vector(a, "_TextureSampleAdd").x, 1.0f);
    EXPECT_EQ(vector(a, "_TextureSampleAdd").w, 0.0f);
    EXPECT_EQ(number(a, "_UseClipRect"), 1.0f);
    EXPECT_EQ(vector(a, "_ClipRect").z, 31.0f);
    EXPECT_EQ(vector(a, "_ClipRect").w, 42.0f);
    EXPECT_EQ(vector(b, "_TextureSampleAdd").x, 0.0f);
    EXPECT_EQ(number(b, "_UseClipRect"), 0.0f);
    EXPECT_EQ(vector(b, "_ClipRect").x, -kInf);
    EXPECT_EQ(vector(b, "_ClipRect").w, kInf);
    EXPECT_EQ(a.GetRefCount(), 2);

    Rebuild();
    EXPECT_EQ(m_Batch.sheetPool.size(), 2u);
    EXPECT_TRUE((m_Batch.drawCalls[0].sheet == sheets[0] && m_Batch.drawCalls[1].sheet == sheets[1]) ||
                (m_Batch.drawCalls[0].sheet == sheets[1] && m_Batch.drawCalls[1].sheet == sheets[0]));
}

TEST_F(CanvasBatchJobTest, ThreeOverlappingSubMeshesWithOneMaterialGiveOneDrawCall)
{
    AddRecord(0, 0, 10, 10, 0, 1, MakeQuadMesh(3, true));
    Rebuild();
    ASSERT_EQ(m_Batch.drawCallCount, 1);
    EXPECT_EQ(m_Batch.drawCalls[0].vertexCount, 12u);
    EXPECT_EQ(m_Batch.drawCalls[0].indexCount, 18u);
    const std::vector<uint16_t> indices = Indices();
    EXPECT_EQ(indices[17], 11);
}

TEST_F(CanvasBatchJobTest, InvisibleRecordsAreDroppedAndTheCanvasAlphaColoursTheRest)
{
    AddRecord(0, 0, 10, 10, 0, 1).cull = 1;
    AddRecord(0, 0, 10, 10, 0, 1).color.a = 0.0f;
    AddRecord(0, 0, 10, 10, 0, 1).inheritedAlpha = 0.0f;
    AddRecord(0, 0, 0, 10, 0, 1);                   // no area
    AddRecord(0, 0, 10, 10, 0, 1).materials[0] = 0; // no material
    CanvasRendererRecord& shown = AddRecord(0, 0, 10, 10, 0, 1);
    shown.color = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    shown.inheritedAlpha = 0.5f;
    Rebuild(0.5f);
    ASSERT_EQ(m_Batch.drawCallCount, 1);
    EXPECT_EQ(m_Batch.drawCalls[0].vertexCount, 4u);
    // canvas alpha 0.5 -> byte 128 -> 128/255; x 0.5 inherited
    const uint8_t* colour = VertexBytes().data() + 12;
    EXPECT_EQ(colour[0], 255);
    EXPECT_EQ(colour[1], 128);
    EXPECT_EQ(colour[3], uint8_t(128.0f / 255.0f * 0.5f * 255.0f + 0.5f));
    // Every mesh reference taken by the rebuild was given back.
    for (const CanvasRendererRecord& record : m_Records)
        EXPECT_EQ(record.geometry->GetRefCount(), 1);
}

TEST_F(CanvasBatchJobTest, NoDrawCallExceedsTheVertexLimitAndOversizedElementsAreLeftOut)
{
    // Two 10000-quad (40000-vertex) elements: two calls of one entry.
    AddRecord(0, 0, 10, 10, 0, 1, MakeQuadMesh(10000));
    AddRecord(0, 0, 10, 10, 0, 1, MakeQuadMesh(10000));
    // One of 70000 vertices can go in no call.
    AddRecord(0, 0, 10, 10, 0, 1, MakeQuadMesh(17500));
    LogCapture log;
    Rebuild();
    ASSERT_EQ(m_Batch.drawList.size(), 1u);
    EXPECT_EQ(m_Batch.drawList[0].drawCallCount, 2);
    ASSERT_EQ(m_Batch.drawCallCount, 2);
    for (int32_t i = 0; i < m_Batch.drawCallCount; ++i)
        EXPECT_LE(m_Batch.drawCalls[size_t(i)].vertexCount, 65535u);
    EXPECT_EQ(m_Batch.drawCalls[0].vertexCount + m_Batch.drawCalls[1].vertexCount, 80000u);
    EXPECT_EQ(m_Batch.oversizedCount, 1u);
    EXPECT_EQ(log.Count("are not drawn"), 1);
    for (const CanvasRendererRecord& record : m_Records)
        EXPECT_EQ(record.geometry->GetRefCount(), 1);
}

TEST_F(CanvasBatchJobTest, ANestedCanvasGivesItsOwnEntryAndBreaksTheDrawCall)
{
    AddRecord(0, 0, 10, 10, 0, 1);
    CanvasRendererRecord& nested = AddRecord(0, 0, 10, 10, 0, 1);
    nested.isNestedCanvas = 1;
    AddRecord(0, 0, 10, 10, 0, 1);
    Rebuild();
    ASSERT_EQ(m_Batch.drawList.size(), 3u);
    EXPECT_EQ(m_Batch.drawList[0].kind, kUIDrawListDrawCalls);
    EXPECT_EQ(m_Batch.drawList[1].kind, kUIDrawListNestedCanvas);
    EXPECT_EQ(m_Batch.drawList[2].kind, kUIDrawListDrawCalls);
    EXPECT_EQ(m_Batch.drawCallCount, 2);
}

TEST_F(CanvasBatchJobTest, ManyRecordsRunInSeveralBlocksAndKeepTheirOrder)
{
    // 3000 records: three instance blocks; each record one quad in its own
    // place on a 60-wide grid.
    for (int i = 0; i < 3000; ++i)
        AddRecord(float(i % 60) * 20.0f, float(i / 60) * 20.0f, 10, 10, i % 2, 1);
    // Hidden records in the middle block must not leave holes.
    m_Records[1500].cull = 1;
    Rebuild();
    ASSERT_EQ(m_Batch.drawCallCount, 2);
    EXPECT_EQ(m_Batch.drawCalls[0].vertexCount + m_Batch.drawCalls[1].vertexCount, 2999u * 4u);
    const std::vector<uint16_t> indices = Indices();
    for (size_t k = 0; k < 6 * 2999; ++k)
        ASSERT_LT(indices[k], 65535);
}

TEST(CanvasBatchGeometryStage, WritesStopAtTheCapacitiesAndBadRangesDrawNothing)
{
    SharedMeshData* mesh = MakeQuadMesh(2);
    std::vector<UIBatchItem> items(3);
    for (UIBatchItem& item : items)
    {
        item.geometry = mesh;
        item.vertexCount = 4;
        item.indexCount = 6;
        item.color = ColorRGBAf(1, 1, 1, 1);
        item.drawn = 1;
    }
    // The second item's index range lies beyond the mesh's indices.
    items[1].firstByte = 20;
    items[1].firstVertex = 4;
    std::vector<uint8_t> vertices(24 * 8 + 24, 0xCD);
    std::vector<uint16_t> indices(12 + 1, 0xCDCD);
    const uint32_t written =
        WriteCanvasGeometry(items.data(), 3, vertices.data(), 8, indices.data(), 12, 0, false, false);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12), std::vector<uint16_t>(6, 4));
    // Nothing beyond the capacities was touched.
    EXPECT_EQ(indices[12], 0xCDCD);
    for (size_t b = 24 * 8; b < vertices.size(); ++b)
        ASSERT_EQ(vertices[b], 0xCD);
    mesh->Release();
}

// Writes the element table and the rebuilt vertex and index bytes of a
// canvas whose order the sort keeps (one material and texture, a rotated
// element in the middle) for canvas_geometry_check.py, which recomputes the
// bytes from the table on its own.
TEST_F(CanvasBatchJobTest, GeometryFile)
{
    const float alpha = 0.8f;
    for (int i = 0; i < 12; ++i)
    {
        CanvasRendererRecord& record = AddRecord(float(i * 37 % 200) + 0.25f, float(i * 53 % 150) - 10.5f,
                                                 10.0f + float(i), 20.0f - float(i) * 0.5f, 0, 1);
        record.color = ColorRGBAf(1.0f - 0.07f * float(i), 0.5f + 0.03f * float(i), 0.2f * float(i % 5), 1.0f);
        record.inheritedAlpha = i % 3 == 0 ? 0.5f : 1.0f;
        if (i == 6)
        {
            // Turned about y: no longer in the canvas plane.
            Matrix4x4f turn;
            turn.SetTRS(Vector3f(40, 30, 0), EulerToQuaternion(Vector3f(0, 0.5f, 0.3f)), Vector3f(15, 12, 1));
            record.localToCanvas = turn;
            UpdateCanvasRecordBounds(record);
            ASSERT_EQ(record.isFlat, 0);
        }
    }
    Rebuild(alpha);
    ASSERT_EQ(m_Batch.drawCallCount, 1);
    const std::string path = testsupport::TestTempFolder() + "/canvas-geometry.txt";
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "alpha %.9g\n", alpha);
    for (const CanvasRendererRecord& record : m_Records)
    {
        std::fprintf(out, "element");
        for (int k = 0; k < 16; ++k)
            std::fprintf(out, " %.9g", record.localToCanvas[k]);
        std::fprintf(out, " %.9g %.9g %.9g %.9g %.9g\n", record.color.r, record.color.g, record.color.b, record.color.a,
                     record.inheritedAlpha);
    }
    std::fprintf(out, "vertices");
    for (uint8_t byte : VertexBytes())
        std::fprintf(out, " %02x", byte);
    std::fprintf(out, "\nindices");
    for (uint16_t index : Indices())
        std::fprintf(out, " %u", index);
    std::fprintf(out, "\n");
    std::fclose(out);
}

TEST_F(CanvasBatchJobTest, ARebuildGivesBackEveryTemporaryBlockWhenItsJobsAreDone)
{
    for (int i = 0; i < 1500; ++i)
        AddRecord(float(i % 40) * 20.0f, float(i / 40) * 20.0f, 10, 10, i % 2, 1 + i % 3);
    m_Records[10].cull = 1;
    AllocatorBase* allocator = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
    ASSERT_NE(allocator, nullptr);
    const size_t before = allocator->GetAllocatedMemorySize();
    for (int frame = 0; frame < 3; ++frame)
    {
        Rebuild();
        EXPECT_EQ(allocator->GetAllocatedMemorySize(), before) << frame;
    }
}

TEST_F(CanvasBatchJobTest, ADeviceWithSwappedVertexColoursGetsBgraBytes)
{
    AddRecord(0, 0, 10, 10, 0, 1).color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    Rebuild();
    const uint8_t* rgba = VertexBytes().data() + 12;
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
    GetGraphicsCaps().usesSwappedVertexColors = true;
    Rebuild();
    const uint8_t* bgra = VertexBytes().data() + 12;
    EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 4), (std::vector<uint8_t>{0, 128, 255, 255}));
}

namespace
{
// A unit quad mesh object (position and colour), bounds (0..1, 0..1, 0).
Mesh* MakeQuadMeshObject()
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SharedMeshData* quad = MakeQuadMesh(1);
    SharedMeshData& data = mesh->GetSharedMeshData();
    data.m_VertexData.Resize(4, (1u << kVertexChannelPosition) | (1u << kVertexChannelColor), 0, kVertexStreamsSingle,
                             kDefaultChannelFormats);
    std::memcpy(data.m_VertexData.GetDataPtr(), quad->m_VertexData.GetDataPtr(), quad->m_VertexData.GetDataSize());
    data.m_IndexBuffer = quad->m_IndexBuffer;
    data.m_SubMeshes = quad->m_SubMeshes;
    quad->Release();
    mesh->SetBounds(AABB(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)));
    return mesh;
}

// An element under `canvas` at (x, 0, 0) drawing `mesh` with `material`.
CanvasRenderer& AddElement(canvastest::Objects& objects, Canvas& canvas, float x, Mesh* mesh, Material* material)
{
    CanvasRenderer& renderer = objects.MakeElement("Element", canvas.GetGameObjectPtr());
    Transform& transform = *static_cast<Transform*>(renderer.GetGameObjectPtr()->QueryTransform());
    transform.SetPosition(canvas.GetTransform()->GetPosition() + Vector3f(x, 0.0f, 0.0f));
    renderer.SetMesh(mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material, 0);
    return renderer;
}
} // namespace

// The frame's batch update of a canvas over real canvas renderers: the
// records collected, the renderers synced, the jobs run.
TEST_F(CanvasBatchJobTest, TheBatchUpdateRebuildsSyncsAndDrawsTheCanvasRenderers)
{
    InitializeUIRenderManager();
    Mesh* mesh = MakeQuadMeshObject();
    {
        canvastest::Objects objects;
        Canvas& canvas = objects.MakeCanvas("Canvas");
        // Away from the origin: the records are in the canvas's space.
        canvas.GetTransform()->SetPosition(Vector3f(10.0f, 20.0f, 0.0f));
        for (float x : {0.0f, 0.5f})
            AddElement(objects, canvas, x, mesh, m_Materials[0]);
        // Through the manager's list, as the frame does.
        ASSERT_EQ(GetUIRenderManager()->GetCanvasRenderOrder(&canvas), 0);
        GetUIRenderManager()->UpdateCanvasBatches();
        WaitForCanvasRebuild(canvas.batchData);
        EXPECT_EQ(canvas.vertexCount, 8);
        EXPECT_EQ(canvas.rendererList.flags & kCanvasAllDirty, 0u);
        // Overlapping, one material and texture: one draw call of both quads.
        ASSERT_EQ(canvas.batchData.drawCallCount, 1);
        EXPECT_EQ(canvas.batchData.drawCalls[0].vertexCount, 8u);
        const std::vector<uint8_t>& bytes = static_cast<gfxtest::TestGfxBuffer*>(canvas.batchData.vertexBuffer)->bytes;
        float p[3];
        std::memcpy(p, bytes.data() + 4 * 24 + 24, sizeof(p));
        EXPECT_FLOAT_EQ(p[0], 1.5f);
        EXPECT_FLOAT_EQ(p[1], 0.0f);

        // Nothing changed: no new rebuild is scheduled.
        canvas.UpdateBatches(false);
        EXPECT_EQ(canvas.rendererList.flags & kCanvasBatchesDirty, 0u);
    }
    DestroyAndFreeObject(mesh);
    CleanupUIRenderManager();
}

namespace
{
std::vector<CanvasBatchIntermediateRenderer*> CanvasRenderersOf(Camera& camera)
{
    std::vector<CanvasBatchIntermediateRenderer*> found;
    const IntermediateRenderers& list = camera.GetIntermediateRenderers();
    for (size_t i = 0; i < list.GetCount(); ++i)
        if (auto* renderer = dynamic_cast<CanvasBatchIntermediateRenderer*>(list.GetNodes()[i].renderable))
            found.push_back(renderer);
    return found;
}
} // namespace

// A world canvas goes to every camera and a camera canvas to its own, once a
// frame each, as one-frame renderers at the canvas's matrix holding its draw
// calls; a rebuild takes back what they hold.
TEST_F(CanvasBatchJobTest, CameraAndWorldCanvasesAreHandedToTheirCamerasOnceAFrame)
{
    InitializeUIRenderManager();
    ShadingContext::CreateGlobal(false);
    Mesh* mesh = MakeQuadMeshObject();
    {
        canvastest::Objects objects;
        Camera* cameras[2];
        int32_t cameraIDs[2];
        for (int i = 0; i < 2; ++i)
        {
            GameObject& cameraObject = objects.Make(i == 0 ? "Camera A" : "Camera B", nullptr, {"Camera"});
            cameras[i] = static_cast<Camera*>(cameraObject.QueryComponentByType(Camera::GetTypeStatic()));
            cameraIDs[i] = cameras[i]->GetInstanceID();
        }
        Canvas& world = objects.MakeCanvas("World");
        world.GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
        Canvas& onCamera = objects.MakeCanvas("Camera canvas");
        onCamera.SetRenderMode(1);
        onCamera.SetCamera(cameraIDs[1]);
        std::vector<GameObject*> elements;
        elements.push_back(AddElement(objects, world, 0.0f, mesh, m_Materials[0]).GetGameObjectPtr());
        elements.push_back(AddElement(objects, world, 3.0f, mesh, m_Materials[1]).GetGameObjectPtr());
        elements.push_back(AddElement(objects, onCamera, 0.0f, mesh, m_Materials[0]).GetGameObjectPtr());
        GetUIRenderManager()->UpdateCanvasBatches();

        PrepareCanvasesForCameras(cameraIDs, 2);
        // Camera A: the world canvas's two draws (two materials), in sequence.
        std::vector<CanvasBatchIntermediateRenderer*> a = CanvasRenderersOf(*cameras[0]);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0]->GetSortingValue(), 1);
        EXPECT_EQ(a[1]->GetSortingValue(), 2);
        EXPECT_EQ(a[0]->GetDrawEntryCount(), 1);
        EXPECT_EQ(a[0]->GetDrawEntries()[0].record.vertexCount, 4u);
        // Default sorting layer and order: both fields at their middle.
        EXPECT_EQ(a[0]->GetRecord().sortingKey, 0x80008000u);
        EXPECT_EQ(a[0]->GetRecord().sortingGroupWord, 0xFFFFF000u);
        // Camera B: the world canvas and its own camera canvas.
        EXPECT_EQ(CanvasRenderersOf(*cameras[1]).size(), 3u);
        EXPECT_EQ(Shader::GetGlobalFloat(GetPropertyNameId("orvex_GUIZTestMode")), 4.0f);

        // The camera's own render in the same frame adds nothing.
        OnCameraRender(cameras[0]);
        EXPECT_EQ(CanvasRenderersOf(*cameras[0]).size(), 2u);

        // A rebuild takes the geometry back from what the cameras hold.
        static_cast<Transform*>(elements[0]->QueryTransform())->SetPosition(Vector3f(5.0f, 1.0f, 0.0f));
        GetUIRenderManager()->UpdateCanvasBatches();
        EXPECT_EQ(a[0]->GetDrawEntryCount(), 0);
        // The next frame hands the new batches over again.
        OnCameraRender(cameras[0]);
        EXPECT_EQ(CanvasRenderersOf(*cameras[0]).size(), 4u);
        for (Camera* camera : cameras)
            camera->ClearIntermediateRenderers(0);
    }
    DestroyAndFreeObject(mesh);
    ShadingContext::DestroyGlobal();
    CleanupUIRenderManager();
}

namespace
{
// A canvas hierarchy for the order and drawing tests: a root canvas with
// canvases and elements below, made and destroyed with the test.
class CanvasOrderTest : public CanvasBatchJobTest
{
protected:
    void SetUp() override
    {
        CanvasBatchJobTest::SetUp();
        InitializeUIRenderManager();
        ShadingContext::CreateGlobal(false);
        m_Mesh = MakeQuadMeshObject();
        canvastest::InstallSortingLayers();
    }
    void TearDown() override
    {
        m_Objects.Clear();
        canvastest::RemoveSortingLayers();
        DestroyAndFreeObject(m_Mesh);
        ShadingContext::DestroyGlobal();
        CleanupUIRenderManager();
        CanvasBatchJobTest::TearDown();
    }
    CanvasRenderer& Element(Canvas& canvas, float x = 0.0f)
    {
        return AddElement(m_Objects, canvas, x, m_Mesh, m_Materials[0]);
    }
    Canvas& Child(const char* name, Canvas& parent) { return m_Objects.MakeCanvas(name, parent.GetGameObjectPtr()); }
    Camera& MakeCamera()
    {
        GameObject& cameraObject = m_Objects.Make("Camera", nullptr, {"Camera"});
        return *static_cast<Camera*>(cameraObject.QueryComponentByType(Camera::GetTypeStatic()));
    }
    static void WaitForTree(Canvas& canvas)
    {
        WaitForCanvasRebuild(canvas.batchData);
        for (Canvas* nested : canvas.GetNestedCanvases())
            WaitForTree(*nested);
    }
    static void Frame()
    {
        GetUIRenderManager()->UpdateCanvasBatches();
        for (Canvas* canvas : GetUIRenderManager()->GetRootCanvases())
            WaitForTree(*canvas);
    }

    canvastest::Objects m_Objects;
    Mesh* m_Mesh = nullptr;
};
} // namespace

// A nested canvas before a renderer in the hierarchy is numbered before it;
// nested canvases after the last renderer follow it.
TEST_F(CanvasOrderTest, NestedCanvasesAreNumberedInTheirHierarchyPlace)
{
    Canvas& root = m_Objects.MakeCanvas("Root");
    Canvas& first = Child("First", root);
    CanvasRenderer& inFirst = Element(first);
    CanvasRenderer& own = Element(root);
    Canvas& last = Child("Last", root);
    CanvasRenderer& inLast = Element(last);
    Frame();
    EXPECT_EQ(first.GetRenderOrder(), 0.0f);
    EXPECT_EQ(last.GetRenderOrder(), 1.0f);
    ASSERT_EQ(root.rendererList.records.size(), 3u);
    EXPECT_EQ(root.rendererList.records[0].isNestedCanvas, 1);
    EXPECT_EQ(root.rendererList.records[2].isNestedCanvas, 1);
    EXPECT_EQ(inFirst.GetAbsoluteDepth(), 0);
    EXPECT_EQ(own.GetAbsoluteDepth(), 1);
    EXPECT_EQ(inLast.GetAbsoluteDepth(), 2);
    // The nested entry is the nested canvas's rectangle in the root's space.
    canvastest::RectOf(*first.GetGameObjectPtr()).SetSizeDelta(Vector2f(4.0f, 2.0f));
    root.rendererList.flags |= kCanvasRebuildRendererList;
    Frame();
    const MinMaxAABB& entry = root.rendererList.records[0].canvasBounds;
    EXPECT_FLOAT_EQ(entry.m_Max.x - entry.m_Min.x, 4.0f);
    EXPECT_FLOAT_EQ(entry.m_Max.y - entry.m_Min.y, 2.0f);
}

// Nested canvases of equal sorting keep their hierarchy order; outside the
// overlay mode the cached sorting layer value comes first.
TEST_F(CanvasOrderTest, NestedCanvasesSortByLayerOutsideOverlayThenByHierarchy)
{
    for (const int32_t mode : {2, 0})
    {
        SCOPED_TRACE(mode);
        Canvas& root = m_Objects.MakeCanvas("Root");
        std::vector<Canvas*> nested;
        for (const int32_t layer : {22, 11, 0})
        {
            nested.push_back(&Child("Nested", root));
            Element(*nested.back());
            // The layer stays cached after the override is off again.
            nested.back()->SetOverrideSorting(true);
            nested.back()->SetSortingLayerID(layer);
            nested.back()->SetOverrideSorting(false);
        }
        root.SetRenderMode(mode);
        Frame();
        const dynamic_array<Canvas*>& sorted = root.GetNestedCanvases();
        ASSERT_EQ(sorted.size(), 3u);
        const std::vector<Canvas*> expected =
            mode == 2 ? std::vector<Canvas*>{nested[1], nested[2], nested[0]} : nested;
        EXPECT_EQ(std::vector<Canvas*>(sorted.begin(), sorted.end()), expected);
        m_Objects.Clear();
    }
}

TEST_F(CanvasOrderTest, ACanvasOfAlphaZeroSchedulesNothing)
{
    Canvas& root = m_Objects.MakeCanvas("Root");
    Element(root);
    CanvasGroup& group =
        *static_cast<CanvasGroup*>(AddComponentByClassName(*root.GetGameObjectPtr(), "CanvasGroup", nullptr));
    group.SetAlpha(0.0f);
    Frame();
    EXPECT_EQ(root.batchData.drawCallCount, 0);
    EXPECT_TRUE(root.batchData.drawList.empty());
    group.SetAlpha(1.0f);
    root.rendererList.flags |= kCanvasBatchesDirty;
    Frame();
    EXPECT_EQ(root.batchData.drawCallCount, 1);
}

// What a camera is handed: the sorting root's key and no sorting group; a
// canvas without groups still hands over its nested canvases; a camera that
// is off gets nothing unless forced; empty geometry gives no renderer.
TEST_F(CanvasOrderTest, CamerasGetTheSortingKeyAndTheNestedCanvasesInTheirPlace)
{
    Camera& camera = MakeCamera();
    Canvas& root = m_Objects.MakeCanvas("Root");
    root.SetSortingLayerID(11);
    root.SetSortingOrder(5);
    Canvas& nested = Child("Nested", root);
    Element(nested);
    // The root draws nothing of its own (alpha 0); the nested canvas ignores
    // that group.
    static_cast<CanvasGroup*>(AddComponentByClassName(*root.GetGameObjectPtr(), "CanvasGroup", nullptr))->SetAlpha(0.0f);
    CanvasGroup& own =
        *static_cast<CanvasGroup*>(AddComponentByClassName(*nested.GetGameObjectPtr(), "CanvasGroup", nullptr));
    own.SetIgnoreParentGroups(true);
    Frame();
    ASSERT_TRUE(root.batchData.drawList.empty());
    ASSERT_EQ(nested.batchData.drawCallCount, 1);

    uint16_t sequence = 0;
    camera.SetEnabled(false);
    root.EmitToCamera(&camera, &sequence, false);
    EXPECT_TRUE(CanvasRenderersOf(camera).empty());
    root.EmitToCamera(&camera, &sequence, true);
    const std::vector<CanvasBatchIntermediateRenderer*> handed = CanvasRenderersOf(camera);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(sequence, 1);
    EXPECT_EQ(handed[0]->GetRecord().sortingKey, 32767u * 65536u + 32773u);
    EXPECT_EQ(handed[0]->GetRecord().sortingGroupWord, 0xFFFFF000u);
    camera.ClearIntermediateRenderers(0);

    // Empty bounds: no renderer.
    nested.batchData.bounds.Init();
    nested.MarkBoundsDirtyUpwards();
    root.UpdateBatches(false);
    nested.batchData.bounds.Init();
    nested.MarkBoundsDirtyUpwards();
    sequence = 0;
    root.EmitToCamera(&camera, &sequence, true);
    EXPECT_TRUE(CanvasRenderersOf(camera).empty());
    camera.ClearIntermediateRenderers(0);
}

// The overlay draws each group with the canvas's projection (the display's
// orthographic pixels times the canvas's matrix) and identity view and world
// matrices; groups are skipped without buffers, and a canvas without groups
// draws its nested canvases.
TEST_F(CanvasOrderTest, TheOverlayProjectionIsThePixelOrthoTimesTheCanvasMatrix)
{
    ShellScreenHooks screen;
    screen.getScreenSize = [](int32_t& width, int32_t& height)
    {
        width = 640;
        height = 480;
    };
    SetShellScreenHooks(screen);
    Canvas& root = m_Objects.MakeCanvas("Root");
    root.SetRenderMode(0);
    root.SetScaleFactor(2.0f);
    Element(root);
    Frame();
    Matrix4x4f expected;
    expected.SetOrtho(0.0f, 640.0f, 0.0f, 480.0f, -1000.0f, 1000.0f);
    expected *= root.GetTransform()->GetLocalToWorldMatrix();
    const Matrix4x4f projection = root.GetOverlayProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection.m_Data[i], expected.m_Data[i]) << i;
    // 2 / 640 times the scale factor 2.
    EXPECT_FLOAT_EQ(projection.m_Data[0], 4.0f / 640.0f);

    m_Device.log.clear();
    root.RenderOverlay();
    ASSERT_FALSE(m_Device.log.empty());
    EXPECT_EQ(m_Device.GetProjectionMatrix().m_Data[0], projection.m_Data[0]);
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[0], 1.0f);

    // Without buffers the group is skipped.
    root.DropBatches();
    root.batchData.drawList.push_back(UIDrawListEntry());
    m_Device.log.clear();
    root.RenderOverlay();
    for (const std::string& line : m_Device.log)
        EXPECT_EQ(line.find("DrawBuffers"), std::string::npos) << line;
    root.batchData.drawList.clear();
    SetShellScreenHooks(ShellScreenHooks());
}

// The batching jobs never wait on the object map: destroying elements and
// canvases (which holds the map's lock while it waits for the jobs) right
// after the jobs were scheduled completes.
TEST_F(CanvasOrderTest, DestroyingWhileTheBatchJobsRunCompletes)
{
    Canvas& root = m_Objects.MakeCanvas("Root");
    std::vector<CanvasRenderer*> elements;
    for (int i = 0; i < 64; ++i)
        elements.push_back(&Element(root, float(i)));
    for (int pass = 0; pass < 4; ++pass)
    {
        root.rendererList.flags |= kCanvasBatchesDirty;
        root.UpdateBatches(false);
        m_Objects.Destroy(*elements.back()->GetGameObjectPtr());
        elements.pop_back();
    }
    root.rendererList.flags |= kCanvasBatchesDirty;
    root.UpdateBatches(false);
    m_Objects.Destroy(*root.GetGameObjectPtr());
}

// A re-collection that finds the same instructions in the same places keeps
// the records (nothing is copied again); any change of place makes them
// anew, every renderer synced in full.
TEST_F(CanvasOrderTest, AnUnchangedCollectionKeepsTheRecords)
{
    Canvas& root = m_Objects.MakeCanvas("Root");
    CanvasRenderer& first = Element(root, 0.0f);
    CanvasRenderer& second = Element(root, 2.0f);
    first.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Frame();
    ASSERT_EQ(root.rendererList.records.size(), 2u);
    ASSERT_EQ(first.GetDirtyFlags(), 0);
    root.rendererList.flags |= kCanvasRebuildRendererList;
    root.UpdateRenderOrder();
    EXPECT_EQ(first.GetDirtyFlags(), 0);
    EXPECT_EQ(root.rendererList.records[0].color.g, 0.0f);
    EXPECT_EQ(first.GetAbsoluteDepth(), 0);
    EXPECT_EQ(second.GetAbsoluteDepth(), 1);
    // The order of the two changes: new records, both renderers to sync.
    canvastest::RectOf(*second.GetGameObjectPtr()).SetSiblingIndex(0, true);
    root.rendererList.flags |= kCanvasRebuildRendererList;
    root.UpdateRenderOrder();
    EXPECT_EQ(first.GetDirtyFlags() & 0xBFF, 0xBFF);
    EXPECT_EQ(second.GetRelativeDepth(), 0);
    EXPECT_EQ(first.GetAbsoluteDepth(), 1);
    Frame();
    EXPECT_EQ(root.rendererList.records[1].color.g, 0.0f);
}
