// The line renderer: Reset's line, the point operations and their messages,
// bounds in both spaces, the stored form with the old field name, the
// width binding, and the per-camera geometry jobs written into the device's
// dynamic buffer (one job per line, none for a reused camera).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/AnimationModuleRecorder.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Lines live on game objects that the fixture owns, and their geometry requests are observed
// through the text log of the base fixture's device.
class LineRendererTest : public meshtest::MeshFixture
{
protected:
    void TearDown() override
    {
        // The objects go first, while the base fixture is still set up, and its own TearDown runs
        // last.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        MeshFixture::TearDown();
    }
    LineRenderer& MakeLine(const char* name = "Line")
    {
        // The class list ends at the null entry.
        const char* classes[] = {"LineRenderer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Roots.push_back(gameObject);
        // The component is found by its type because its index depends on what else creation puts
        // on the object.
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (auto* line = dynamic_cast<LineRenderer*>(gameObject->GetComponentPtrAtIndex(i)))
                return *line;
        ADD_FAILURE() << "no line renderer";
        return *static_cast<LineRenderer*>(gameObject->GetComponentPtrAtIndex(1));
    }
    static Transform& TransformOf(Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObjectPtr()->QueryTransform());
    }
    // A camera at (x, 0, -10) without rotation: worldToCamera moves the world by (-x, 0, 10), and
    // cameraToWorld is its inverse. Clip space is simply camera space, and the mask has all bits
    // set. Two calls with the same x give equal matrices, which the reuse checks rely on.
    static LineCameraState Camera(float x)
    {
        LineCameraState camera;
        camera.worldToCamera.SetTranslate(Vector3f(-x, 0.0f, 10.0f));
        InvertMatrix3x4(camera.worldToCamera, camera.cameraToWorld);
        camera.worldToClip = camera.worldToCamera;
        camera.cullingMask = -1;
        return camera;
    }

    // Counts the requests for chunks of line vertices (24 bytes each) since m_ChunkBase was taken.
    // rfind with position 0 matches only at the start of an entry, so it works as a prefix test.
    int ChunkRequests() const
    {
        int count = 0;
        for (const std::string& line : device.log)
            count += line.rfind("GetChunk(stride=24", 0) == 0;
        return count - m_ChunkBase;
    }

    std::vector<GameObject*> m_Roots;
    // Requests logged before the part under test; ChunkRequests subtracts it.
    int m_ChunkBase = 0;
};
} // namespace

TEST_F(LineRendererTest, ResetAndPointOperations)
{
    LineRenderer& line = MakeLine();
    ASSERT_EQ(line.GetPositionCount(), 2);
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 1));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_FALSE(line.GetLoop());
    EXPECT_EQ(line.GetWidthMultiplier(), 1.0f);
    EXPECT_EQ(line.GetRendererType(), uint32_t(kRendererTypeLine));

    LogCapture log;
    // A negative count is reported and then treated as 0, so the two points from Reset are gone.
    line.SetPositionCount(-3);
    EXPECT_EQ(log.Count("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"), 1);
    EXPECT_EQ(line.GetPositionCount(), 0);
    EXPECT_EQ(line.GetVertexCount(), 0);

    // Growing zero-fills the new positions.
    line.SetPositionCount(5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(line.GetPosition(i), Vector3f(0, 0, 0));
    // With five points the last valid index is 4. A bad index is logged, and the getter still
    // returns a zero vector.
    line.SetPosition(5, Vector3f(1, 2, 3));
    EXPECT_EQ(log.Count("LineRenderer.SetPosition index out of bounds!"), 1);
    EXPECT_EQ(line.GetPosition(-1), Vector3f(0, 0, 0));
    EXPECT_EQ(log.Count("LineRenderer.GetPosition index out of bounds!"), 1);

    const Vector3f ten[10] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(4, 0, 0),
                              Vector3f(5, 0, 0), Vector3f(6, 0, 0), Vector3f(7, 0, 0), Vector3f(8, 0, 0),
                              Vector3f(9, 0, 0), Vector3f(10, 0, 0)};
    line.SetPositionCount(4);
    // SetPositions fills existing points only: with a count of 4, the last six of the ten are
    // dropped and the count stays.
    line.SetPositions(ten, 10);
    EXPECT_EQ(line.GetPositionCount(), 4);
    EXPECT_EQ(line.GetPosition(3), Vector3f(4, 0, 0));
    line.SetPositionCount(5);
    Vector3f three[3];
    // Three of the five points fit. They are copied and counted in the result, and the short array
    // is reported.
    EXPECT_EQ(line.GetPositions(three, 3), 3);
    EXPECT_EQ(log.Count("LineRenderer.GetPositions array is too small!"), 1);
    EXPECT_EQ(three[2], Vector3f(3, 0, 0));

    // A loop of 3 points ignores caps.
    line.SetPositionCount(3);
    line.SetLoop(true);
    line.GetParametersForWrite().numCapVertices = 5;
    line.GetParametersForWrite().numCornerVertices = 2;
    // The loop repeats its first point to close, so four points give 2 x 4 = 8 vertices. Two
    // corner vertices add 2 x 2 at each of the 3 corners, 12 more, for 20 in all.
    EXPECT_EQ(line.GetVertexCount(), 2 * 4 + 2 * 2 * 3);
}

TEST_F(LineRendererTest, BoundsInWorldAndLocalSpace)
{
    LineRenderer& line = MakeLine();
    Transform& transform = TransformOf(line);
    // Moved away from the origin so that world-space and local-space points give different bounds.
    transform.SetPosition(Vector3f(100, 0, 0));
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    line.SetPositions(points, 2);
    line.SetWidthMultiplier(2.0f);
    // The bounds are read only after this update, which is repeated below after each change of
    // space or points.
    line.UpdateTransformInfo(1);
    // Points from 0 to 10 centre on 5. The half length 5 grows by half the width of 2, giving 6
    // along x and 1 on the other axes.
    EXPECT_EQ(line.GetWorldAABB().m_Center, Vector3f(5, 0, 0));
    EXPECT_EQ(line.GetWorldAABB().m_Extent, Vector3f(6, 1, 1));
    // World-space points ignore the transform, so seen from an object at 100 their centre is 5 -
    // 100 = -95.
    EXPECT_EQ(line.GetLocalAABB().m_Center, Vector3f(-95, 0, 0));

    line.SetUseWorldSpace(false);
    line.UpdateTransformInfo(2);
    // The same points now count from the object: 100 + 5 = 105.
    EXPECT_EQ(line.GetWorldAABB().m_Center, Vector3f(105, 0, 0));
    EXPECT_EQ(line.GetLocalAABB().m_Extent, Vector3f(6, 1, 1));

    line.SetUseWorldSpace(true);
    line.SetPositionCount(0);
    line.UpdateTransformInfo(3);
    // A line without points shrinks to an empty box at the transform's position.
    EXPECT_EQ(line.GetWorldAABB().m_Center, Vector3f(100, 0, 0));
    EXPECT_EQ(line.GetWorldAABB().m_Extent, Vector3f(0, 0, 0));
}

TEST_F(LineRendererTest, StoredFormRoundTripsAndSharesNothing)
{
    LineRenderer& line = MakeLine("A");
    line.SetPositionCount(3);
    line.SetPosition(2, Vector3f(7, 8, 9));
    line.SetLoop(true);
    line.SetUseWorldSpace(false);
    line.GetParametersForWrite().numCornerVertices = 4;
    LineRenderer& copy = MakeLine("B");
    CopySerializedData(line, copy);
    EXPECT_EQ(copy.GetPositionCount(), 3);
    EXPECT_EQ(copy.GetPosition(2), Vector3f(7, 8, 9));
    EXPECT_TRUE(copy.GetLoop());
    EXPECT_FALSE(copy.GetUseWorldSpace());
    EXPECT_EQ(copy.GetParameters().numCornerVertices, 4);
    // Equal values are not enough: the copy must hold its own record, or the width set below would
    // show up in the source line.
    EXPECT_NE(&copy.GetParameters(), &line.GetParameters());
    copy.SetWidthMultiplier(5.0f);
    EXPECT_EQ(line.GetWidthMultiplier(), 1.0f);
}

TEST_F(LineRendererTest, GeometryJobsWriteEachLineOnceACamera)
{
    LineRenderer& a = MakeLine("A");
    LineRenderer& b = MakeLine("B");
    const Vector3f pa[2] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0)};
    const Vector3f pb[3] = {Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 2, 0)};
    a.SetPositions(pa, 2);
    // The count has to be raised first, because SetPositions does not add points; line A already
    // has its two from Reset.
    b.SetPositionCount(3);
    b.SetPositions(pb, 3);
    b.GetParametersForWrite().alignment = kLineAlignmentLocal;
    a.UpdateTransformInfo(1);
    b.UpdateTransformInfo(1);
    LineRenderer* lines[2] = {&a, &b};
    // The memory buffer stamps its chunks with frame 0.
    device.Geometry().AdvanceFrame(0);
    // The base is still 0 here, so this stores the full number of requests logged so far.
    m_ChunkBase = ChunkRequests();
    LineRenderer::PrepareGeometryJobsFor(lines, 2, Camera(0.0f));
    ASSERT_TRUE(a.GetGeometryRecord().chunk.IsValid());
    EXPECT_EQ(a.GetGeometryRecord().firstVertexOffset, 0u);
    // Both lines share one chunk: A's two points take 4 vertices, so B begins 96 bytes in.
    EXPECT_EQ(b.GetGeometryRecord().firstVertexOffset, 4u * 24u);
    const DynamicGeometryChunk chunk = a.GetGeometryRecord().chunk;
    // View alignment: the camera looks down z, so the ribbon's sides are ±y.
    const LineVertex* v = reinterpret_cast<const LineVertex*>(chunk.vertices);
    EXPECT_NEAR(v[0].position.x, 0.0f, 1e-5f);
    // Half of the default width 1. The absolute value leaves open which side of the ribbon is
    // written first.
    EXPECT_NEAR(std::fabs(v[0].position.y), 0.5f, 1e-5f);
    EXPECT_NEAR(v[3].position.x, 10.0f, 1e-5f);
    EXPECT_NEAR(v[3].u, 1.0f, 1e-6f);

    // The same camera again: nothing new; a moved camera: a new chunk.
    EXPECT_EQ(ChunkRequests(), 1);
    LineRenderer::PrepareGeometryJobsFor(lines, 2, Camera(0.0f));
    EXPECT_EQ(ChunkRequests(), 1);
    LineRenderer::PrepareGeometryJobsFor(lines, 2, Camera(1.0f));
    EXPECT_EQ(ChunkRequests(), 2);
    // Element 12 is the x translation of the matrix, -1 for the camera at x = 1, so the record now
    // remembers the new camera.
    EXPECT_EQ(a.GetGeometryRecord().cachedWorldToCamera.m_Data[12], -1.0f);
    // A new frame: the old chunk is gone, so the same camera builds again.
    device.Geometry().AdvanceFrame(1);
    LineRenderer::PrepareGeometryJobsFor(lines, 2, Camera(1.0f));
    EXPECT_EQ(ChunkRequests(), 3);

    // Both lines' nodes share the chunk: one draw of two ranges, or the
    // run's own batcher in its place.
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        a.SetMaterialCount(1);
        a.SetMaterial(0, material);
        b.SetMaterialCount(1);
        b.SetMaterial(0, material);
        RenderNodeQueue queue;
        RenderNodeAddRequest request;
        ASSERT_EQ(a.AddAsRenderNode(queue, request), 0);
        // The first add used node index 0, and each call returns the index it filled. The second
        // line takes the next one, so both nodes can sit in one run.
        request.nodeIndex = 1;
        ASSERT_EQ(b.AddAsRenderNode(queue, request), 1);
        const RenderNode* nodes = queue.GetNodes();
        // Nodes with the same batchDraw function can be handed to it together, as is done below.
        ASSERT_EQ(nodes[0].batchDraw, nodes[1].batchDraw);
        ASSERT_NE(nodes[0].batchDraw, nullptr);
        const RenderNodeBatchEntry run[2] = {{0, 0}, {1, 0}};
        // Collects only the chunk draws logged from `mark` on, so that each batchDraw call is
        // judged by its own output.
        const auto drawsSince = [this](size_t mark) {
            std::vector<std::string> draws;
            for (size_t i = mark; i < device.log.size(); ++i)
                if (device.log[i].rfind("DrawChunk(", 0) == 0)
                    draws.push_back(device.log[i]);
            return draws;
        };
        size_t mark = device.log.size();
        nodes[0].batchDraw(nodes, run, 2, nullptr, 0x0D, nullptr);
        const std::vector<std::string> draws = drawsSince(mark);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].find("ranges=2)"), std::string::npos) << draws[0];
        // A lambda without captures is passed as the batcher, so its count needs static storage.
        // The separate assignment resets it when the test is repeated in one process.
        static int s_Custom = 0;
        s_Custom = 0;
        mark = device.log.size();
        nodes[0].batchDraw(nodes, run, 2, [](const RenderNode*, const RenderNodeBatchEntry*, int32_t count,
                                             uint32_t) { s_Custom += count; },
                           0x0D, nullptr);
        EXPECT_EQ(s_Custom, 2);
        EXPECT_TRUE(drawsSince(mark).empty()) << "drawn by the run's batcher only";
        // The queue is emptied before the material its nodes were built with is destroyed.
        queue.Clear();
        DestroyAndFreeObject(material);
    }

    // Fewer than 2 points: no job and no node.
    a.SetPositionCount(1);
    const DynamicGeometryChunk before = a.GetGeometryRecord().chunk;
    LineRenderer* one[1] = {&a};
    // A camera not used before would force a rebuild for a drawable line, so the unchanged request
    // count and chunk id come from the missing point alone.
    LineRenderer::PrepareGeometryJobsFor(one, 1, Camera(5.0f));
    EXPECT_EQ(ChunkRequests(), 3);
    EXPECT_EQ(a.GetGeometryRecord().chunk.id, before.id);
    RenderNodeQueue queue;
    RenderNodeAddRequest request;
    EXPECT_EQ(a.AddAsRenderNode(queue, request), -1);
}

TEST_F(LineRendererTest, WidthBindingReachesTheLineOnly)
{
    // Hands out the address of the line's record pointer, not the record, so that the binding can
    // put a copy in its place when the record is shared. Other objects give null.
    LineParametersOfObject of = [](Object& o) -> LineParameters**
    {
        auto* line = dynamic_cast<LineRenderer*>(&o);
        return line != nullptr ? &line->GetParametersHandle() : nullptr;
    };
    // Starts from a known state, whether or not this kind was registered earlier in the process.
    UnregisterLineWidthBinding(kLineRendererBindingKind);
    RegisterLineWidthBinding(kLineRendererBindingKind, LineRenderer::GetTypeStatic(), of);
    EXPECT_NE(GetLineWidthBinding(kLineRendererBindingKind), nullptr) << "made, waiting for an animation module";
    UnregisterLineWidthBinding(kLineRendererBindingKind);

    RecordingAnimationModule animation;
    SetAnimationModuleInterface(&animation);
    RegisterLineWidthBinding(kLineRendererBindingKind, LineRenderer::GetTypeStatic(), of);
    // The repeated registration and the one for kind 31 must both leave the module's list at a
    // single entry.
    RegisterLineWidthBinding(kLineRendererBindingKind, LineRenderer::GetTypeStatic(), of);
    RegisterLineWidthBinding(31, LineRenderer::GetTypeStatic(), of);
    ASSERT_EQ(animation.registered.size(), 1u) << "registered once, for kinds 29 and 30 only";
    EXPECT_EQ(animation.registered[0].kind, 29);
    AnimationBinding& binding = *animation.registered[0].binding;

    uint32_t attribute = 0;
    EXPECT_FALSE(binding.GenerateBinding("m_Parameters.widthMultiplier", true, attribute)) << "object curve";
    EXPECT_FALSE(binding.GenerateBinding("m_Parameters.WidthMultiplier", false, attribute)) << "case matters";
    EXPECT_FALSE(binding.GenerateBinding(nullptr, false, attribute));
    ASSERT_TRUE(binding.GenerateBinding("m_Parameters.widthMultiplier", false, attribute));
    // The attribute is the CRC-32 of the whole property path, which is why a different case cannot
    // match.
    EXPECT_EQ(attribute, ComputeCRC32OfString("m_Parameters.widthMultiplier"));
    EXPECT_EQ(binding.GetValueType(attribute), &MessageParameterTypes::Float);

    // A record shared with a running job is copied before the write.
    LineRenderer& line = MakeLine();
    // Takes a second reference as a job would. The cast is needed only because GetParameters
    // returns a const record.
    LineParameters* held = &const_cast<LineParameters&>(line.GetParameters());
    held->AddRef();
    // With two holders the line moves to a fresh copy holding 2.5, while `held` keeps the old
    // record at 1.
    binding.SetFloatValue(&line, attribute, 2.5f);
    EXPECT_EQ(line.GetWidthMultiplier(), 2.5f);
    EXPECT_EQ(held->widthMultiplier, 1.0f);
    LineParameters::Release(held);
    EXPECT_EQ(binding.GetFloatValue(&line, attribute), 2.5f);
    // Without an object, a read gives 0 and a write does nothing.
    EXPECT_EQ(binding.GetFloatValue(nullptr, attribute), 0.0f);
    binding.SetFloatValue(nullptr, attribute, 7.0f);
    // `animation` is a local object, so the binding is withdrawn and the global module pointer
    // cleared before it goes out of scope.
    UnregisterLineWidthBinding(kLineRendererBindingKind);
    SetAnimationModuleInterface(nullptr);
}
