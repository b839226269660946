// One-frame renderers: the clamped layer and submesh, their render nodes
// (and none once the mesh is gone), the camera and scene-wide lists and when
// they are released, and the private property block. Canvas batch renderers:
// their draws through the device, the references they and their nodes hold,
// and the canvas's data going away while they are queued.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Renderers/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Runtime/RenderLoops/BatcherTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class IntermediateRendererTest : public meshtest::MeshFixture
{
protected:
    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        GetRenderManager().Clear();
        // The default material filled empty slots.
        m_Materials.push_back(GetDefaultMaterial());
        for (Object* material : m_Materials)
            DestroyAndFreeObject(material);
        m_Materials.clear();
        meshtest::MeshFixture::TearDown();
    }
    // Two submeshes of one triangle each.
    Mesh* TwoTriangles()
    {
        Mesh* mesh = MakeMesh("Pair");
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0)};
        mesh->SetVertices(positions, 3);
        const int32_t indices[3] = {0, 1, 2};
        mesh->SetSubMeshCount(2, false);
        mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
        mesh->SetIndicesForSubMesh(indices, 3, 1, kPrimitiveTriangles, true);
        return mesh;
    }
    Camera& NewCamera()
    {
        const char* classes[] = {"Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_GameObjects.push_back(gameObject);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Materials;
};

TEST_F(IntermediateRendererTest, LayersOutsideTheRangeAndSubmeshesBeyondTheMeshBecomeZero)
{
    Mesh* mesh = TwoTriangles();
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    const struct
    {
        bool withMesh;
        int32_t layer, subMesh;
        int32_t expectedLayer, expectedSubMesh;
    } cases[] = {
        {true, 40, 7, 0, 0}, {true, 5, 1, 5, 1}, {true, -1, -1, 0, 0}, {true, 31, 2, 31, 0}, {false, 3, 7, 3, 7},
    };
    for (const auto& c : cases)
    {
        MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(
            Matrix4x4f(), c.withMesh ? mesh : nullptr, nullptr, c.layer, 1, true, c.subMesh, nullptr);
        EXPECT_EQ(renderer->GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(renderer->GetSubsetIndex(0), c.expectedSubMesh) << c.subMesh;
        EXPECT_TRUE(renderer->GetRecord().IsVisible()) << "visible from its creation";
    }
}

TEST_F(IntermediateRendererTest, AMeshNodeDrawsTheSubmeshAndAGoneMeshDrawsNothing)
{
    Mesh* mesh = TwoTriangles();
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(matrix, mesh, nullptr, 4, 2, false, 1, nullptr);
    EXPECT_NEAR(renderer->GetRecord().worldBounds.m_Center.x, 11.0f, 1e-5f) << "the mesh's box, moved";

    const IntermediateRenderers& scene = GetRendererScene().GetIntermediateRenderers();
    ASSERT_EQ(scene.GetCount(), 1u);
    EXPECT_EQ(scene.GetNodes()[0].flags >> 30, 2u) << "shadow casting mode in the top bits";
    EXPECT_EQ(scene.GetNodes()[0].staticIndex, -1);

    {
        RenderNodeQueue queue;
        const int32_t index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
        ASSERT_EQ(index, 0);
        const RenderNode& node = queue.GetNodes()[0];
        EXPECT_EQ(node.drawKind, kRenderNodeKindOneFrameMesh);
        EXPECT_EQ(node.GetRendererKind(), kRendererTypeIntermediate);
        EXPECT_EQ(node.subMeshIndex, 1);
        EXPECT_EQ(node.layer, 4);
        EXPECT_EQ(node.lightmapWord, mesh->GetInstanceID());
        EXPECT_EQ(node.rendererInstanceID, 0);
        ASSERT_NE(node.mesh, nullptr);
        EXPECT_EQ(node.mesh->subMeshes.size(), 2u) << "a snapshot of the mesh";
    }

    // The material as stored, its queue word kept.
    Material* material = static_cast<Material*>(
        Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Materials.push_back(material);
    material->SetRenderQueue(2450);
    MeshIntermediateRenderer* drawn = AddMeshIntermediateRenderer(Matrix4x4f(), mesh, material, 0, 1, true, 0, nullptr);
    {
        RenderNodeQueue queue;
        const int32_t index = drawn->AddAsRenderNode(queue, RenderNodeAddRequest());
        const RenderNode& node = queue.GetNodes()[index];
        ASSERT_NE(node.materials, nullptr);
        EXPECT_EQ(node.materialCount, 1);
        EXPECT_EQ(node.materials[0].customRenderQueue, 2450);
        EXPECT_NE(node.materials[0].shared, nullptr);
    }
    {
        RenderNodeQueue queue;
        const int32_t index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
        const RenderNode& node = queue.GetNodes()[index];
        ASSERT_NE(node.materials, nullptr);
        EXPECT_EQ(node.materials[0].customRenderQueue, -1) << "no material: the default one, queue -1";
    }

    LogCapture log;
    Destroy(mesh);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    EXPECT_EQ(queue.GetNodeCount(), 0);
    EXPECT_TRUE(log.Get().empty()) << "no error";
}

TEST_F(IntermediateRendererTest, ACameraListLastsUntilItsRenderAndTheSceneListUntilTheFrameEnds)
{
    Mesh* mesh = TwoTriangles();
    Camera& camera = NewCamera();
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, nullptr);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 2u);
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 1);

    camera.ClearIntermediateRenderers(1);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u) << "kept before the start";
    camera.SetEnabled(false);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u) << "released on leaving the render manager";
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 1);
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 0);
}

TEST_F(IntermediateRendererTest, APropertyBlockIsAPrivateCopyReplacedOnlyWhenItsContentChanges)
{
    Mesh* mesh = TwoTriangles();
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(Matrix4x4f(), mesh, nullptr, 0, 1, true, 0, nullptr);
    ShaderPropertySheet sheet;
    sheet.SetFloat(101, 2.0f);
    sheet.ComputeHash();
    renderer->SetPropertyBlock(sheet);
    ShaderPropertySheet* own = renderer->GetOwnPropertyBlock();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &sheet);
    EXPECT_EQ(renderer->GetRecord().propertyBlock, own);
    EXPECT_EQ(own->GetRefCount(), 2) << "the renderer and its record";

    // Writing to a block the record shares makes a copy; a change behind the
    // hash's back then shows whether the next set copies.
    renderer->GetPropertyBlockForWrite().SetFloat(102, 3.0f);
    EXPECT_NE(renderer->GetOwnPropertyBlock(), own);
    EXPECT_EQ(renderer->GetRecord().propertyBlock, own);
    renderer->SetPropertyBlock(sheet);
    EXPECT_EQ(renderer->GetRecord().propertyBlock, renderer->GetOwnPropertyBlock());
    EXPECT_GE(renderer->GetOwnPropertyBlock()->FindIndex(102, kShaderPropertyFloat), 0) << "same hash: nothing copied";

    sheet.SetFloat(101, 5.0f);
    sheet.ComputeHash();
    renderer->SetPropertyBlock(sheet);
    EXPECT_LT(renderer->GetOwnPropertyBlock()->FindIndex(102, kShaderPropertyFloat), 0) << "new content: copied";
}

// --- Canvas batch renderers -------------------------------------------------------

// The test device, keeping what each DrawBuffers call drew from.
class CanvasDrawDevice : public gfxtest::TestGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* indexBuffer;
        GfxBuffer* vertexBuffer;
        uint32_t stride;
        VertexDeclaration* declaration;
        ChannelAssigns channels;
    };
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override
    {
        draws.push_back({indexBuffer, streamCount > 0 ? streams[0].buffer : nullptr,
                         streamCount > 0 ? streams[0].stride : 0u, declaration, channels});
        gfxtest::TestGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                            channels);
    }
    std::vector<Draw> draws;
};

class CanvasBatchRendererTest : public IntermediateRendererTest
{
protected:
    void SetUp() override
    {
        IntermediateRendererTest::SetUp();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Vertices = NewCounted<CanvasBatchGeometry>();
        m_Vertices->vertexBuffer = &m_Buffers[0];
        m_Vertices->indexBuffer = &m_Buffers[1];
        m_Indices = NewCounted<CanvasBatchGeometry>();
        m_Indices->vertexBuffer = &m_Buffers[2];
        m_Indices->indexBuffer = &m_Buffers[3];
        m_Objects[0] = NewCounted<GfxRefCountedObject>();
        m_Objects[1] = NewCounted<GfxRefCountedObject>();
        m_Format.stride = 24;
        m_Format.declaration = reinterpret_cast<VertexDeclaration*>(&m_DeclarationStandIn);
        m_Mode.topology = kPrimitiveLines;
    }
    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        for (GfxRefCountedObject* object : {static_cast<GfxRefCountedObject*>(m_Vertices),
                                            static_cast<GfxRefCountedObject*>(m_Indices), m_Objects[0], m_Objects[1]})
            ReleaseCanvasObjectReference(object);
        SetGfxDeviceForCurrentThread(&device);
        SetMainGfxDevice(&device);
        IntermediateRendererTest::TearDown();
    }
    template<class T>
    static T* NewCounted()
    {
        T* object = ORVEX_NEW(T, kMemRenderer);
        object->memoryLabel = kMemRenderer;
        return object;
    }
    CanvasBatchIntermediateRenderer* AddCanvasRenderer(CanvasListenerList* canvas, Camera* camera,
                                                       int16_t sortingValue = 0)
    {
        const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f));
        return AddCanvasBatchIntermediateRenderer(canvas, m_Vertices, &m_Format, &m_Mode, m_Indices, Matrix4x4f(),
                                                  sortingValue, bounds, nullptr, 5, 0, false, camera);
    }
    // A quad drawn with a sheet, then a triangle without one.
    void AddTwoEntries(CanvasBatchIntermediateRenderer& renderer)
    {
        m_Sheet.SetFloat(101, 2.5f);
        m_Sheet.ComputeHash();
        renderer.AddDrawEntry(CanvasDrawRecord{0, 6, 0, 0, 4, &m_Sheet}, m_Objects[0]);
        renderer.AddDrawEntry(CanvasDrawRecord{12, 3, 4, 4, 3, nullptr}, m_Objects[1]);
    }
    // Every count the test holds one of.
    std::vector<int32_t> Counts() const
    {
        return {m_Vertices->refCount, m_Indices->refCount, m_Objects[0]->refCount, m_Objects[1]->refCount};
    }
    // The draws' log lines (sheets and buffer draws), in order.
    std::vector<std::string> DrawLog() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device.log)
            if (line.rfind("ApplyPropertySheet(", 0) == 0 || line.rfind("DrawBuffers(", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    CanvasDrawDevice m_Device;
    gfxtest::TestGfxBuffer m_Buffers[4];
    int32_t m_DeclarationStandIn = 0;
    CanvasBatchGeometry* m_Vertices = nullptr;
    CanvasBatchGeometry* m_Indices = nullptr;
    GfxRefCountedObject* m_Objects[2] = {};
    CanvasBatchVertexFormat m_Format;
    CanvasBatchDrawMode m_Mode;
    ShaderPropertySheet m_Sheet;
};

TEST_F(CanvasBatchRendererTest, EntriesDrawInOrderFromTheVertexAndIndexGeometryAndNoEntriesMakeNoNode)
{
    CanvasBatchIntermediateRenderer* empty = AddCanvasRenderer(nullptr, nullptr);
    {
        RenderNodeQueue queue;
        EXPECT_EQ(empty->AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
        EXPECT_EQ(queue.GetNodeCount(), 0);
    }

    CanvasBatchIntermediateRenderer* renderer = AddCanvasRenderer(nullptr, nullptr, -3);
    AddTwoEntries(*renderer);
    RenderNodeQueue queue;
    const int32_t index = renderer->AddAsRenderNode(queue, RenderNodeAddRequest());
    ASSERT_EQ(index, 0);
    const RenderNode& node = queue.GetNodes()[index];
    EXPECT_EQ(node.subBatchWord, -3) << "the canvas sorting value";
    EXPECT_EQ(node.layer, 5);
    EXPECT_EQ(node.GetRendererKind(), kRendererTypeIntermediate);
    ASSERT_EQ(node.draw, &DrawCanvasBatchNode);
    ASSERT_NE(node.materials, nullptr);
    EXPECT_EQ(node.materials[0].customRenderQueue, -1) << "no material: the default one";

    m_Device.log.clear();
    node.draw(queue.GetNodes(), index, 0x13, 0);
    EXPECT_EQ(DrawLog(), (std::vector<std::string>{"ApplyPropertySheet(values=1, f0=2.5)",
                                                   "DrawBuffers(indices=1, streams=1, ranges=1, channels=0x13)",
                                                   "DrawBuffers(indices=1, streams=1, ranges=1, channels=0x13)"}))
        << "the sheet only before the entry that has one";
    ASSERT_EQ(m_Device.drawnRanges.size(), 2u);
    const uint32_t expected[2][5] = {{0, 6, 0, 0, 4}, {12, 3, 4, 4, 3}};
    for (int32_t i = 0; i < 2; ++i)
    {
        const DrawBufferRange& range = m_Device.drawnRanges[size_t(i)];
        EXPECT_EQ(range.topology, kPrimitiveLines) << i;
        const uint32_t got[5] = {range.firstIndexByte, range.indexCount, range.baseVertex, range.firstVertex,
                                 range.vertexCount};
        EXPECT_EQ(std::vector<uint32_t>(got, got + 5), std::vector<uint32_t>(expected[i], expected[i] + 5)) << i;
        const CanvasDrawDevice::Draw& draw = m_Device.draws[size_t(i)];
        EXPECT_EQ(draw.vertexBuffer, &m_Buffers[0]) << "the first geometry's vertices";
        EXPECT_EQ(draw.indexBuffer, &m_Buffers[3]) << "the second geometry's indices";
        EXPECT_EQ(draw.stride, 24u);
        EXPECT_EQ(draw.declaration, m_Format.declaration);
    }

    // A run of two canvas nodes draws both, each at its own matrix.
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    CanvasBatchIntermediateRenderer* other = AddCanvasBatchIntermediateRenderer(
        nullptr, m_Vertices, &m_Format, &m_Mode, m_Indices, moved, 0, AABB(), nullptr, 0, 0, false, nullptr);
    other->AddDrawEntry(CanvasDrawRecord{30, 3, 0, 0, 3, nullptr}, m_Objects[1]);
    const int32_t second = other->AddAsRenderNode(queue, RenderNodeAddRequest{nullptr, 0.0f, 1});
    ASSERT_EQ(second, 1);
    m_Device.log.clear();
    m_Device.drawnRanges.clear();
    const RenderNodeBatchEntry run[2] = {{0, 0}, {1, 0}};
    ASSERT_NE(queue.GetNodes()[1].batchDraw, nullptr);
    queue.GetNodes()[1].batchDraw(queue.GetNodes(), run, 2, nullptr, 0x13, nullptr);
    ASSERT_EQ(m_Device.drawnRanges.size(), 3u);
    EXPECT_EQ(m_Device.drawnRanges[2].firstIndexByte, 30u);
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[12], 7.0f) << "the second node's matrix";
}

TEST_F(CanvasBatchRendererTest, TheNodeHoldsItsOwnReferencesAndOutlivesTheRenderer)
{
    const std::vector<int32_t> before = Counts();
    ASSERT_EQ(before, (std::vector<int32_t>{1, 1, 1, 1}));
    CanvasBatchIntermediateRenderer* renderer = AddCanvasRenderer(nullptr, nullptr);
    AddTwoEntries(*renderer);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 2, 2})) << "one reference each for the renderer";
    EXPECT_EQ(renderer->GetRecord().GetRendererType(), kRendererTypeIntermediate);

    RenderNodeQueue queue;
    ASSERT_EQ(renderer->AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
    EXPECT_EQ(Counts(), (std::vector<int32_t>{3, 3, 3, 3})) << "and one each for the node";

    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 2, 2})) << "the renderer let its own go";
    m_Device.log.clear();
    queue.GetNodes()[0].draw(queue.GetNodes(), 0, 0x1, 0);
    EXPECT_EQ(m_Device.drawnRanges.size(), 2u) << "the node still draws";
    EXPECT_EQ(DrawLog().front(), "ApplyPropertySheet(values=1, f0=2.5)");

    queue.Clear();
    EXPECT_EQ(Counts(), before) << "the node's clean-up let every reference go";
}

TEST_F(CanvasBatchRendererTest, TheCanvasDataGoingAwayEmptiesEveryQueuedRendererOfTheCanvas)
{
    Camera& camera = NewCamera();
    RenderNodeQueue queue;
    {
        CanvasListenerList canvas;
        CanvasBatchIntermediateRenderer* first = AddCanvasRenderer(&canvas, nullptr);
        CanvasBatchIntermediateRenderer* second = AddCanvasRenderer(&canvas, nullptr);
        AddCanvasRenderer(&canvas, &camera);
        AddTwoEntries(*first);
        AddTwoEntries(*second);
        ASSERT_EQ(first->AddAsRenderNode(queue, RenderNodeAddRequest()), 0);

        // A renderer released before the canvas leaves its list.
        camera.ClearIntermediateRenderers(0);
        canvas.NotifyDataGone();
        EXPECT_TRUE(canvas.IsEmpty());
        for (CanvasBatchIntermediateRenderer* renderer : {first, second})
        {
            EXPECT_EQ(renderer->GetDrawEntryCount(), 0);
            RenderNodeQueue later;
            EXPECT_EQ(renderer->AddAsRenderNode(later, RenderNodeAddRequest()), -1) << "draws nothing";
        }
        EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 2, 2})) << "only the node built before still holds them";

        // Linked again, the renderer hears a canvas that is destroyed.
        first->Initialize(&canvas, m_Vertices, &m_Format, &m_Mode, m_Indices, Matrix4x4f(), 0, AABB(), nullptr, 0, 0,
                          false);
        EXPECT_EQ(m_Vertices->refCount, 3);
    }
    EXPECT_EQ(Counts(), (std::vector<int32_t>{2, 2, 2, 2})) << "the canvas's end is its data's end";
    m_Device.log.clear();
    queue.GetNodes()[0].draw(queue.GetNodes(), 0, 0x1, 0);
    EXPECT_EQ(m_Device.drawnRanges.size(), 2u) << "the node built before keeps drawing its copy";
    queue.Clear();
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(Counts(), (std::vector<int32_t>{1, 1, 1, 1}));
}

TEST_F(CanvasBatchRendererTest, ACameraOneIsListedForThatCameraAndAFrameOneForEveryCameraUntilTheFrameEnds)
{
    Camera& bound = NewCamera();
    Camera& other = NewCamera();
    CanvasBatchIntermediateRenderer* own = AddCanvasRenderer(nullptr, &bound);
    CanvasBatchIntermediateRenderer* frame = AddCanvasRenderer(nullptr, nullptr);
    ASSERT_EQ(bound.GetIntermediateRenderers().GetCount(), 1u);
    EXPECT_EQ(bound.GetIntermediateRenderers().GetNodes()[0].renderable, own);
    EXPECT_EQ(other.GetIntermediateRenderers().GetCount(), 0u) << "another camera does not list it";
    const IntermediateRenderers& scene = GetRendererScene().GetIntermediateRenderers();
    ASSERT_EQ(scene.GetCount(), 1u) << "the scene-wide list every camera culls";
    EXPECT_EQ(scene.GetNodes()[0].renderable, frame);
    EXPECT_EQ(scene.GetNodes()[0].layer, 5);

    bound.ClearIntermediateRenderers(0);
    EXPECT_EQ(bound.GetIntermediateRenderers().GetCount(), 0u) << "gone after its camera rendered";
    EXPECT_EQ(scene.GetCount(), 1u) << "still there for the frame's later cameras";
    EXPECT_EQ(m_Vertices->refCount, 2);
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(scene.GetCount(), 0u) << "none in the next frame";
    EXPECT_EQ(m_Vertices->refCount, 1);
}

TEST_F(CanvasBatchRendererTest, CanvasNodesSharingABatcherRunEachDrawTheirEntries)
{
    CanvasBatchIntermediateRenderer* first = AddCanvasRenderer(nullptr, nullptr);
    CanvasBatchIntermediateRenderer* second = AddCanvasRenderer(nullptr, nullptr);
    AddTwoEntries(*first);
    second->AddDrawEntry(CanvasDrawRecord{30, 3, 0, 0, 3, nullptr}, m_Objects[1]);
    RenderNodeQueue queue;
    ASSERT_EQ(first->AddAsRenderNode(queue, RenderNodeAddRequest()), 0);
    ASSERT_EQ(second->AddAsRenderNode(queue, RenderNodeAddRequest{nullptr, 0.0f, 1}), 1);

    // A pass that batches dynamically: both nodes join one run.
    Shader* shader = batchertest::MakeHandMadeShader({"P"}, false);
    MaterialSharedData material;
    material.shader = shader;
    ShadingContext context;
    RenderObjectBatcher batcher;
    batcher.applyPass = &batchertest::FakeApplyPass;
    batcher.Init(queue.GetNodes(), true, false);
    batcher.SetupPass(context, material, shader, shader->GetRuntimeShader()->GetSubShader(0)->GetPass(0),
                      kNodeBatchDynamic, false);
    m_Device.drawnRanges.clear();
    batcher.AddNode(0, 0);
    batcher.AddNode(1, 0);
    batcher.Flush();
    batcher.Release();
    ASSERT_EQ(m_Device.drawnRanges.size(), 3u) << "no mesh to batch: every entry of both nodes";
    EXPECT_EQ(m_Device.drawnRanges[2].firstIndexByte, 30u);
    DestroyAndFreeObject(shader);
}
} // namespace
