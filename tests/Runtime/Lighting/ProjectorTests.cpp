// Projectors: the plane and shape clamps (setters and loading), the stored
// form, the render manager's order by queue (2000 drawn at 2501, equal
// queues in enable order, a new material's queue only after re-enabling),
// the extra nodes the render node queue's finish step appends (hit lists by
// frustum and ignored layers, no node for a masked layer, a replacement
// shader or no hit) and their drawing on the recording device: every pass
// over every hit node's slots with "IGNOREPROJECTOR" slots skipped, the
// projector matrix times the node's world, the device matrices restored and
// only the nodes of the asked queue range drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/PlayerLoop/SettingsTestSupport.h"

namespace
{
constexpr int32_t kFixtureRendererType = 10;

// What the device held at the moment of one draw. The matrices are copied, since the projector
// drawing puts the former state back before a test can look.
struct DrawCall
{
    int32_t node;
    int32_t subMesh;
    Matrix4x4f world;
    Matrix4x4f projector;
};
// At file scope because the node's draw function is a plain function and gets no test object.
std::vector<DrawCall> s_Draws;

Matrix4x4f BuiltinMatrix(const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam(name, index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().matrices[index];
}

void RecordDraw(const RenderNode*, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    s_Draws.push_back({nodeIndex, subMesh, GetGfxDevice().GetWorldMatrix(), BuiltinMatrix("orvex_Projector")});
}

// A drawable made into one node at `position` (a unit box), on `layer`,
// with one slot per material and `subMeshCount` sub-meshes from `firstSubMesh`.
class PlacedRenderable : public RenderableBase
{
public:
    PlacedRenderable(const Vector3f& position, int32_t layer, std::vector<Material*> materials)
        : RenderableBase(kFixtureRendererType), m_Position(position), m_Layer(layer), m_Materials(materials)
    {
    }
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    PPtr<Object> GetMaterial(int32_t i) const override { return PPtr<Object>(m_Materials[size_t(i)]); }
    // Builds the node directly, without real geometry. Its bounds must agree with those Place
    // stores beside the scene node. The material array is taken from the queue's own memory, so it
    // is valid until the queue is cleared.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        RenderNode node;
        node.layer = m_Layer;
        node.sceneRecord.worldMatrix.SetTranslate(m_Position);
        node.sceneRecord.worldBounds = AABB(m_Position, Vector3f(0.5f, 0.5f, 0.5f));
        node.sceneRecord.staticBatchSubMeshCount = subMeshCount;
        node.sceneRecord.staticBatchFirstSubMesh = firstSubMesh;
        node.draw = &RecordDraw;
        node.materialCount = int32_t(m_Materials.size());
        node.materials =
            static_cast<RenderNodeMaterial*>(queue.AllocateNodeData(m_Materials.size() * sizeof(RenderNodeMaterial)));
        // Each slot takes its own reference on the shared data, which clearing the queue gives
        // back; the test of hit nodes and layers counts on one per slot.
        for (size_t i = 0; i < m_Materials.size(); ++i)
            node.materials[i] = {m_Materials[i]->AcquireSharedData(), -1};
        return queue.AddNode(node, request.nodeIndex);
    }
    uint16_t subMeshCount = 0;
    uint16_t firstSubMesh = 0;

private:
    Vector3f m_Position;
    int32_t m_Layer;
    std::vector<Material*> m_Materials;
};

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

class ProjectorTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        CreateJobSystem("Projector Jobs", "Worker Thread", 2);
        m_Screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(m_Screen);
        s_Draws.clear();
    }
    void TearDown() override
    {
        // The queue goes first, since its nodes and projector records hold references on the
        // materials' shared data. Destroying the game objects takes their projectors out of the
        // render manager before it is cleared, and the drawing setup with the shaders goes last,
        // after what uses them.
        m_Queue.Clear();
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, false);
        m_Roots.clear();
        GetRenderManager().Clear();
        SetShellScreenHooks(ShellScreenHooks());
        ShutdownJobSystem();
        StopDrawing(m_Shaders);
    }

    // A built shader of `passes` passes whose sub-shader has the queue tag
    // and, when asked, "IgnoreProjector" = "True".
    Shader* MakeShader(int passes, const char* queue, bool ignoreProjector = false)
    {
        // Passes and tags are filled into the parsed form before AwakeAfterLoad, which builds the
        // shader from it; a tag added afterwards would come too late. The shader is also kept in
        // m_Shaders, which TearDown hands to StopDrawing.
        Shader* shader = shadertest::ProduceReadShader("Test/Projected");
        SerializedSubShader& subShader = shader->GetParsedForm()->m_SubShaders.emplace_back();
        for (int i = 0; i < passes; ++i)
            shadertest::AddPass(subShader, "Pass");
        subShader.m_Tags.tags.emplace_back(CoreString("Queue"), CoreString(queue));
        if (ignoreProjector)
            subShader.m_Tags.tags.emplace_back(CoreString("IgnoreProjector"), CoreString("True"));
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        m_Shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(Shader* shader) { return Material::CreateMaterial(shader, 0); }

    Projector& MakeProjector(Material* material, uint32_t layer = 0)
    {
        const char* classes[] = {"Transform", "Projector", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Projector"), classes);
        m_Roots.push_back(gameObject);
        // This is the projector's own layer, tested against the camera's culling mask. The layers
        // of the nodes it may hit are a separate matter, set by SetIgnoreLayers.
        gameObject->SetLayer(layer);
        Projector& projector = *static_cast<Projector*>(gameObject->QueryComponentByType(Projector::GetTypeStatic()));
        projector.SetMaterial(material);
        // The manager keeps the queue it read when the projector was enabled, and on creation
        // there was no material yet. Enabling again registers it with this material's queue,
        // behind the projectors that already have the same one.
        Reenable(projector);
        return projector;
    }
    static Transform& TransformOf(Projector& projector)
    {
        return *static_cast<Transform*>(projector.GetGameObjectPtr()->QueryTransform());
    }
    static void Reenable(Projector& projector)
    {
        projector.SetEnabled(false);
        projector.SetEnabled(true);
    }
    // Makes a camera and names it current to the render manager, which is how its culling mask
    // reaches the finish step. A later call replaces the current camera, while the earlier one
    // lives on until TearDown.
    Camera& MakeCurrentCamera(uint32_t cullingMask = 0xFFFFFFFFu)
    {
        const char* classes[] = {"Transform", "Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_Roots.push_back(gameObject);
        Camera& camera = *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
        camera.GetSettings().cullingMask.m_Bits = cullingMask;
        GetRenderManager().SetCurrentCameraOnly(&camera);
        return camera;
    }
    // m_Renderables, m_Nodes and m_Bounds run in step: entry i of each belongs to the same object.
    // The unique_ptr keeps a renderable at its address when the vector grows, which the raw
    // pointer in the node and the returned reference rely on.
    PlacedRenderable& Place(const Vector3f& position, int32_t layer, std::vector<Material*> materials)
    {
        m_Renderables.push_back(std::make_unique<PlacedRenderable>(position, layer, materials));
        SceneNode node;
        node.renderable = m_Renderables.back().get();
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(position, Vector3f(0.5f, 0.5f, 0.5f)));
        return *m_Renderables.back();
    }
    // The render node queue of the placed renderables, prepared and finished
    // with projector nodes.
    void BuildQueue(bool replacementShader = false)
    {
        // Lists every placed renderable as visible, whatever its position, so what a projector
        // hits is decided in the finish step and not by camera culling.
        m_Indices.clear();
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            m_Indices.push_back(int32_t(i));
        // Both hold raw pointers into the fixture's vectors, which a later Place may move, so they
        // are filled anew on each build.
        m_Params = CullingSceneParams();
        m_Output = CullingOutput();
        m_Params.nodeSets[1] = {m_Nodes.data(), m_Bounds.data(), int32_t(m_Nodes.size())};
        m_Output.visible[1] = {m_Indices.data(), int32_t(m_Indices.size()), int32_t(m_Indices.size())};
        m_Queue.Clear();
        RenderNodePrepareContext* context = PrepareRenderNodeQueue(m_Queue, m_Params, m_Output, RenderNodeLODFadeData(),
                                                                   kRenderNodeBuilderCountExtraNodes, nullptr);
        ASSERT_NE(context, nullptr);
        context->replacementShader = replacementShader;
        FinishRenderNodeQueue(context);
    }
    // Extra nodes lie behind the visible ones: with 6 visible nodes, extra 0 is node 6. The record
    // belongs to the queue, so the reference ends with the next Clear or BuildQueue.
    const ProjectorRenderData& Record(int32_t extra) const
    {
        return *static_cast<const ProjectorRenderData*>(
            m_Queue.GetNodes()[m_Queue.GetVisibleNodeCount() + extra].nodeData);
    }
    std::vector<int32_t> Hits(int32_t extra) const
    {
        const ProjectorRenderData& record = Record(extra);
        return std::vector<int32_t>(record.hits, record.hits + record.hitCount);
    }
    std::vector<int32_t> ExtraQueues() const
    {
        std::vector<int32_t> queues;
        for (int32_t i = 0; i < m_Queue.GetExtraNodeCount(); ++i)
            queues.push_back(m_Queue.GetNodes()[m_Queue.GetVisibleNodeCount() + i].extraRenderQueue);
        return queues;
    }

    ShellScreenHooks m_Screen;
    std::vector<Shader*> m_Shaders;
    std::vector<GameObject*> m_Roots;
    std::vector<std::unique_ptr<PlacedRenderable>> m_Renderables;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<int32_t> m_Indices;
    CullingSceneParams m_Params;
    CullingOutput m_Output;
    RenderNodeQueue m_Queue;
};
} // namespace

TEST_F(ProjectorTest, PlanesAndShapeValuesAreClampedBySettersAndOnLoad)
{
    // Perspective keeps the near plane at 0.01 or more and the far plane at least 0.01 beyond it:
    // 0.3 and 0.2 give 0.31. Orthographic accepts a negative near plane and a far plane below the
    // near one, but holds them 0.01 apart on the side the far plane is on: 5 and 4.999 give 4.99.
    // NaN ends up where zero does.
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane;
        float expectedNear, expectedFar;
    };
    const Case cases[] = {
        {false, 0.0f, 0.0f, 0.01f, 0.02f}, {false, 0.3f, 0.2f, 0.3f, 0.31f},  {false, 0.3f, 50.0f, 0.3f, 50.0f},
        {true, 5.0f, 5.0f, 5.0f, 5.01f},   {true, 5.0f, 4.999f, 5.0f, 4.99f}, {true, -2.0f, 3.0f, -2.0f, 3.0f},
        {false, NAN, NAN, 0.01f, 0.02f},
    };
    // Detached, so that its loaded copies own no game object.
    Projector& projector = *MakeTexture<Projector>();
    projector.Reset();
    // Where the stored planes sit: find the marker values.
    projector.SetNearClipPlane(0.125f);
    projector.SetFarClipPlane(456.0f);
    // Both markers are exact as floats, so their bytes can be searched for, in steps of 4, the
    // size of a float field. The search also relies on the two planes being stored next to each
    // other, near first.
    const std::vector<uint8_t> marked = Write(projector);
    const float markers[2] = {0.125f, 456.0f};
    size_t nearAt = 0;
    while (nearAt + sizeof(markers) <= marked.size() && std::memcmp(&marked[nearAt], markers, sizeof(markers)) != 0)
        nearAt += 4;
    ASSERT_LT(nearAt + sizeof(markers), marked.size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.orthographic << " " << c.nearPlane << " " << c.farPlane);
        projector.SetOrthographic(c.orthographic);
        // A distant far plane comes first, so the near plane is set against the same neighbour in
        // every case and not against the previous case's result.
        projector.SetFarClipPlane(1000.0f);
        projector.SetNearClipPlane(c.nearPlane);
        projector.SetFarClipPlane(c.farPlane);
        EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), c.expectedNear);
        EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), c.expectedFar);

        // The same planes stored as they are, then loaded.
        std::vector<uint8_t> bytes = Write(projector);
        // The setters have clamped the projector's own values, so the raw ones are copied over the
        // stored bytes. CheckConsistency then has to arrive at the same planes as the setters did.
        const float planes[2] = {c.nearPlane, c.farPlane};
        std::memcpy(&bytes[nearAt], planes, sizeof(planes));
        Projector* loaded = Read<Projector>(bytes);
        loaded->CheckConsistency();
        EXPECT_FLOAT_EQ(loaded->GetNearClipPlane(), c.expectedNear);
        EXPECT_FLOAT_EQ(loaded->GetFarClipPlane(), c.expectedFar);
    }

    // The magnitude is raised to at least 1e-8 with the sign kept, and zero counts as positive; -3
    // passes unchanged. Exact comparison works because the result is either the input or the
    // limit.
    const float shapes[][2] = {{0.0f, 1e-8f}, {-1e-9f, -1e-8f}, {2e-9f, 1e-8f}, {-3.0f, -3.0f}};
    for (const auto& [value, expected] : shapes)
    {
        projector.SetFieldOfView(value);
        projector.SetAspectRatio(value);
        projector.SetOrthographicSize(value);
        EXPECT_EQ(projector.GetFieldOfView(), expected);
        EXPECT_EQ(projector.GetAspectRatio(), expected);
        EXPECT_EQ(projector.GetOrthographicSize(), expected);
    }
}

TEST_F(ProjectorTest, TheStoredFormPutsTheMaterialBeforeTheLayersAndTakesTheFormerNames)
{
    Material* material = MakeMaterial(MakeShader(1, "Geometry"));
    Projector& projector = MakeProjector(material);
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(3.0f);
    projector.SetIgnoreLayers(0x30u);
    TypeTree tree;
    settingstest::BuildTypeTree(projector, tree);
    std::vector<std::string> names;
    for (const TypeTreeIterator& field : settingstest::RootFields(tree))
        names.push_back(std::string(field.GetFieldName()) + ":" + field.GetTypeName());
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8",
                                               "m_NearClipPlane:float", "m_FarClipPlane:float", "m_FieldOfView:float",
                                               "m_AspectRatio:float", "m_Orthographic:bool", "m_OrthographicSize:float",
                                               "m_Material:PPtr<Material>", "m_IgnoreLayers:BitField"}));
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    Projector* copy = Read<Projector>(Write(projector));
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_FLOAT_EQ(copy->GetOrthographicSize(), 3.0f);
    EXPECT_EQ(copy->GetIgnoreLayers(), 0x30u);
    EXPECT_EQ(copy->GetMaterial(), material);

    const SerializedFieldRenameTable& renames = GetSerializedFieldRenameTable();
    // The arguments are the class, the present field name and the former one. These entries let
    // data stored under the spelling with the capital G still find its fields.
    EXPECT_TRUE(renames.IsFormerName("Projector", "m_Orthographic", "m_IsOrthoGraphic"));
    EXPECT_TRUE(renames.IsFormerName("Projector", "m_OrthographicSize", "m_OrthoGraphicSize"));
}

TEST_F(ProjectorTest, TheManagerOrdersByQueueKeepsEnableOrderAndTheQueueOfRegistration)
{
    Material* geometry = MakeMaterial(MakeShader(1, "Geometry"));
    Material* transparent = MakeMaterial(MakeShader(1, "Transparent+500"));
    // Made first yet expected last, which creation order alone could not give: Transparent + 500
    // is 3000 + 500 = 3500. The others share 2501, the Geometry ones raised from 2000 and the one
    // without a material placed there too.
    Projector& late = MakeProjector(transparent);
    Projector& first = MakeProjector(geometry);
    Projector& second = MakeProjector(geometry);
    Projector& none = MakeProjector(nullptr);
    const auto order = []
    {
        std::vector<std::pair<int32_t, const Projector*>> entries;
        for (const auto& [queue, projector] : GetRenderManager().GetProjectors())
            entries.emplace_back(queue, projector);
        return entries;
    };
    using Entries = std::vector<std::pair<int32_t, const Projector*>>;
    EXPECT_EQ(order(), (Entries{{2501, &first}, {2501, &second}, {2501, &none}, {3500, &late}}));

    // Re-enabling moves behind the equal queues; a new material waits for it.
    Reenable(first);
    // second stays at 2501 for now, though its material says 3500, because the queue was taken
    // when it was registered. After the re-enable below it moves to 3500, behind late, which was
    // there before it.
    second.SetMaterial(transparent);
    EXPECT_EQ(order(), (Entries{{2501, &second}, {2501, &none}, {2501, &first}, {3500, &late}}));
    Reenable(second);
    EXPECT_EQ(order(), (Entries{{2501, &none}, {2501, &first}, {3500, &late}, {3500, &second}}));
    none.SetEnabled(false);
    DestroyObjectHighLevel(late.GetGameObjectPtr(), false);
    // The game object of late was the first one made, so it is the first root. It is destroyed
    // already and must not reach the loop in TearDown.
    m_Roots.erase(m_Roots.begin());
    EXPECT_EQ(order(), (Entries{{2501, &first}, {3500, &second}}));
}

TEST_F(ProjectorTest, NodesHitInsideTheFrustumOnLayersNotIgnoredAndOnlyForCamerasThatApply)
{
    Material* material = MakeMaterial(MakeShader(1, "Transparent"));
    Material* other = MakeMaterial(MakeShader(1, "Geometry"));
    // Looking along +z from the origin: near 0.1, far 100, 60 degrees.
    Projector& projector = MakeProjector(material, 3);
    projector.SetIgnoreLayers(1u << 4);
    Projector& behind = MakeProjector(other, 3);
    // From here its frustum starts beyond z = 500, with the placed nodes behind it. Its material
    // would give queue 2501 and the other's gives 3000, so the single extra queue below tells
    // which projector got a node.
    TransformOf(behind).SetPosition(Vector3f(0.0f, 0.0f, 500.0f));
    Place(Vector3f(0.0f, 0.0f, 10.0f), 0, {material});
    Place(Vector3f(0.0f, 0.0f, -10.0f), 0, {material}); // behind the projector
    Place(Vector3f(0.0f, 0.0f, 20.0f), 4, {material});  // ignored layer
    Place(Vector3f(0.0f, 0.0f, 99.8f), 36, {material}); // layer 36 is 4: ignored too
    Place(Vector3f(1.0f, 0.0f, 50.0f), 5, {material});
    Place(Vector3f(0.0f, 0.0f, 99.0f), 1, {material});

    // The mask holds just layer 3, the projector's. The nodes it hits are on layers 0, 1 and 5, so
    // in this step the mask decides about the projector and not about the nodes.
    MakeCurrentCamera(1u << 3);
    BuildQueue();
    ASSERT_EQ(m_Queue.GetExtraNodeCount(), 1) << "the one behind the nodes hits nothing";
    EXPECT_EQ(m_Queue.GetNodeCount(), m_Queue.GetVisibleNodeCount() + 1);
    EXPECT_EQ(ExtraQueues(), std::vector<int32_t>{3000});
    std::vector<int32_t> layers;
    // Layers identify the nodes here. Two were placed on layer 0, so a single 0 shows that the one
    // at z = -10 was left out; sorting makes the order of the hits irrelevant.
    for (int32_t hit : Hits(0))
        layers.push_back(m_Queue.GetNodes()[hit].layer);
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<int32_t>{0, 1, 5}));
    const ProjectorRenderData& record = Record(0);
    EXPECT_EQ(record.material, material);
    EXPECT_EQ(record.passCount, 1);
    EXPECT_EQ(record.subShaderIndex, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&record) % alignof(ProjectorRenderData), 0u);
    // Read before the clear, since the record goes with the queue. Seven references fall away: one
    // for each of the six nodes with their single slot, hit or not, and one for the record.
    const int32_t references = record.sharedMaterial->GetRefCount();
    m_Queue.Clear();
    EXPECT_EQ(material->PeekSharedData()->GetRefCount(), references - 7) << "the record's and the six nodes'";

    // The camera's mask lacks the layer, or it renders with a replacement.
    MakeCurrentCamera(~(1u << 3));
    BuildQueue();
    EXPECT_EQ(m_Queue.GetExtraNodeCount(), 0);
    MakeCurrentCamera();
    BuildQueue(true);
    EXPECT_EQ(m_Queue.GetExtraNodeCount(), 0);
    EXPECT_EQ(m_Queue.GetNodeCount(), m_Queue.GetVisibleNodeCount());
}

TEST_F(ProjectorTest, MatricesFollowThePlanesAndThePositionButNotTheScale)
{
    Material* material = MakeMaterial(MakeShader(2, "Geometry"));
    Projector& projector = MakeProjector(material);
    Transform& transform = TransformOf(projector);
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Were the scale used, the 6 units in front would shrink to 1.5 and the distance below would
    // be 0.15 instead of 0.6.
    transform.SetLocalScale(Vector3f(4.0f, 4.0f, 4.0f));
    projector.SetNearClipPlane(2.0f);
    projector.SetFarClipPlane(10.0f);
    ProjectorRenderData record;
    projector.ComputeProjectorMatrices(*material, record);
    // A point 6 in front: distance 6 / far, clip (6 - near) / (far - near) in x.
    const Vector3f point(1.0f, 2.0f, 9.0f);
    EXPECT_NEAR(record.distanceMatrix.MultiplyPoint3(point).x, 0.6f, 1e-5f);
    EXPECT_NEAR(record.clipMatrix.MultiplyPoint3(point).x, 0.5f, 1e-5f);
    // On the axis the texture coordinate is the centre (0.5, 0.5) after the
    // divide by w; scale 4 of the transform changes nothing.
    float clip[4];
    // Multiplied out by hand to keep w, which the division below needs. The point's own w is 1, so
    // column 3 is added as it is.
    for (int row = 0; row < 4; ++row)
        clip[row] = record.projectorMatrix.Get(row, 0) * point.x + record.projectorMatrix.Get(row, 1) * point.y +
                    record.projectorMatrix.Get(row, 2) * point.z + record.projectorMatrix.Get(row, 3);
    ASSERT_GT(clip[3], 0.0f);
    EXPECT_NEAR(clip[0] / clip[3], 0.5f, 1e-5f);
    EXPECT_NEAR(clip[1] / clip[3], 0.5f, 1e-5f);
    // The culling frustum holds the point and not the one behind.
    Plane planes[6];
    // The projector stands at z = 3, so its near and far planes lie at z = 5 and z = 13. The box
    // around the point, 8.9 to 9.1, is between them; the one at -5 is behind the projector and the
    // one at 14 past the far plane.
    ExtractProjectionPlanes(record.cullingMatrix, planes);
    EXPECT_TRUE(IntersectAABBFrustum(AABB(point, Vector3f(0.1f, 0.1f, 0.1f)), planes));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(1.0f, 2.0f, -5.0f), Vector3f(0.1f, 0.1f, 0.1f)), planes));
    EXPECT_FALSE(IntersectAABBFrustum(AABB(Vector3f(1.0f, 2.0f, 14.0f), Vector3f(0.1f, 0.1f, 0.1f)), planes));
    EXPECT_EQ(record.passCount, 2);
}

TEST_F(ProjectorTest, DrawingGoesOverEveryPassAndSlotSkipsIgnoringShadersAndRestoresTheDevice)
{
    Material* projected = MakeMaterial(MakeShader(2, "Geometry"));
    Material* plain = MakeMaterial(MakeShader(1, "Geometry"));
    Material* ignoring = MakeMaterial(MakeShader(1, "Geometry", true));
    Material* transparent = MakeMaterial(MakeShader(1, "Transparent"));
    MakeProjector(projected);
    MakeProjector(transparent);
    PlacedRenderable& mixed = Place(Vector3f(0.0f, 0.0f, 10.0f), 0, {plain, ignoring, plain});
    mixed.subMeshCount = 2;
    mixed.firstSubMesh = 5;
    Place(Vector3f(0.0f, 0.0f, 20.0f), 0, {ignoring});
    MakeCurrentCamera();
    BuildQueue();
    ASSERT_EQ(ExtraQueues(), (std::vector<int32_t>{2501, 3000}));

    GfxDevice& device = GetGfxDevice();
    // View and world get matrices other than the identity, so a device left at its defaults or at
    // a node's matrix would show in the comparisons after the draw.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -7.0f));
    Matrix4x4f world;
    world.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    // Only the queue range asked: the 2501 projector, 2 passes, slots 0 and
    // 2 of the mixed node (sub-meshes clamped to 1, then + 5).
    DrawProjectorNodesInQueueRange(m_Queue, 2501, 2999, *ShadingContext::GetGlobal());
    // The node's index in the queue is found by its three slots instead of being assumed from the
    // order of placing. Both nodes are in the hit list, as ignoring shaders are skipped when
    // drawing and not when hits are collected.
    int32_t mixedNode = -1;
    for (int32_t hit : Hits(0))
        if (m_Queue.GetNodes()[hit].materialCount == 3)
            mixedNode = hit;
    EXPECT_EQ(Hits(0).size(), 2u);
    std::vector<std::pair<int32_t, int32_t>> calls;
    for (const DrawCall& call : s_Draws)
        calls.emplace_back(call.node, call.subMesh);
    using Calls = std::vector<std::pair<int32_t, int32_t>>;
    // Passes form the outer loop: 5, 6 for the first and 5, 6 for the second, where going slot by
    // slot would give 5, 5, 6, 6. The node whose one slot ignores projectors adds no call.
    EXPECT_EQ(calls, (Calls{{mixedNode, 5}, {mixedNode, 6}, {mixedNode, 5}, {mixedNode, 6}}));
    ASSERT_FALSE(s_Draws.empty());
    const Matrix4x4f& nodeWorld = m_Queue.GetNodes()[mixedNode].sceneRecord.worldMatrix;
    EXPECT_TRUE(MatricesApproximatelyEqual(s_Draws[0].world, nodeWorld));
    Matrix4x4f expected;
    MultiplyMatrices4x4(&Record(0).projectorMatrix, &nodeWorld, &expected);
    EXPECT_TRUE(MatricesApproximatelyEqual(s_Draws[0].projector, expected));
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetWorldMatrix(), world));
    EXPECT_TRUE(MatricesApproximatelyEqual(device.GetViewMatrix(), view));

    // Emptied so that the count covers the second range alone. The lower bound of that range
    // equals the projector's queue, 3000, so the bound itself has to be included.
    s_Draws.clear();
    DrawProjectorNodesInQueueRange(m_Queue, 3000, 5000, *ShadingContext::GetGlobal());
    EXPECT_EQ(s_Draws.size(), 2u) << "one pass, the mixed node's two plain slots";
}
