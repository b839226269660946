// The shared draws: procedural draws and their refusals and statistics, the
// choice between the device's clear and the drawn one, the checked
// immediate mesh draw (with the current camera's view), the submesh clamp
// with the world matrix restored, and the blit quad's texture coordinates.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/GraphicsHelper.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/GISettings.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
using meshtest::MeshFixture;

// Checks the shared draw helpers by calling them against a recording test device and reading back
// what it kept: text lines in its log, index ranges in drawnRanges and vertex bytes in
// Geometry().draws. Most tests walk a table of cases, so they clear those records and set the
// capabilities or state again before each call, because the device outlives a case. A refused draw
// is checked from two sides, by the error that LogCapture sees and by the draw missing from the
// records. Tests that need their own viewport install a second device for the thread and put the
// fixture's device back at the end.
class GraphicsHelperTest : public MeshFixture
{
protected:
    // Matches only at the start of a line, and callers pass the opening bracket with the name.
    // "DrawNullGeometry(" therefore does not count a line that starts with
    // "DrawNullGeometryIndirect(". A line shorter than the prefix compares as unequal and adds
    // nothing.
    int Count(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& line : device.log)
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }

    // Submesh 0: one triangle; submesh 1: two lines after it.
    Mesh* TwoSubMeshes()
    {
        Mesh* mesh = MakeMesh();
        Fill(*mesh, 4, {0, 1, 2, 0, 1, 2, 3});
        SharedMeshData& data = mesh->GetSharedMeshData();
        data.m_SubMeshes.resize_initialized(2);
        data.m_SubMeshes[0].indexCount = 3;
        data.m_SubMeshes[1] = SubMesh();
        // The offset counts bytes, not indices: the triangle's three indices take two bytes each,
        // so the lines start at 3 x 2 = 6.
        data.m_SubMeshes[1].firstByte = 6;
        data.m_SubMeshes[1].indexCount = 4;
        data.m_SubMeshes[1].topology = kPrimitiveLines;
        data.m_SubMeshes[1].vertexCount = 4;
        // The submesh table is complete before the upload, so both ranges are in place when the
        // mesh is handed over.
        mesh->UploadMeshData();
        return mesh;
    }
};

TEST_F(GraphicsHelperTest, ProceduralDrawsNeedInstancingForSeveralInstances)
{
    struct Case
    {
        bool instancing;
        int32_t instances;
        bool drawn;
    };
    // Only a count above one needs instancing. Zero instances are not refused: the draw still
    // reaches the device and counts as one draw call, with 6 x 0 = 0 vertices.
    const Case cases[] = {{false, 1, true}, {false, 0, true}, {false, 2, false}, {true, 2, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.instances);
        GetGraphicsCaps().supportsInstancing = c.instancing;
        device.log.clear();
        // The counters add up over calls, so each case starts from zero and can compare absolute
        // values.
        device.GetFrameStats().counters = GfxDeviceStats::Counters();
        device.GetFrameStats().recording = true;
        LogCapture logs;
        GraphicsHelper::DrawProcedural(kPrimitiveTriangles, 6, c.instances);
        EXPECT_EQ(Count("DrawNullGeometry("), c.drawn ? 1 : 0);
        EXPECT_EQ(logs.Count("Can't do instanced Graphics.DrawProcedural"), c.drawn ? 0 : 1);
        const GfxDeviceStats::Counters& counters = device.GetFrameStats().counters;
        // Vertices are counted per instance while the call counts once: two instances of six
        // vertices give 12 vertices and one draw call. A refused draw leaves both at zero.
        EXPECT_EQ(counters.vertices, c.drawn ? 6 * c.instances : 0);
        EXPECT_EQ(counters.drawCalls, c.drawn ? 1 : 0);
    }
    // Statistics only while they record.
    device.GetFrameStats().recording = false;
    // The last case left one draw call behind, so the counters are zeroed again; otherwise the
    // zero expected below could not show that recording is off.
    device.GetFrameStats().counters = GfxDeviceStats::Counters();
    GraphicsHelper::DrawProcedural(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(device.GetFrameStats().counters.drawCalls, 0);
}

TEST_F(GraphicsHelperTest, IndirectProceduralDrawsNeedTheDeviceAndABuffer)
{
    struct Case
    {
        bool instancing, compute;
        ComputeBufferID buffer;
        const char* error;
    };
    // Each refused row breaks exactly one condition, so the message can be tied to it. A missing
    // capability gives the same error whichever of the two it is, and buffer 0 has an error of its
    // own once both are present.
    const Case cases[] = {
        {false, true, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, false, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, true, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
        {true, true, 5, nullptr},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().supportsInstancing = c.instancing;
        GetGraphicsCaps().supportsComputeShaders = c.compute;
        device.log.clear();
        LogCapture logs;
        GraphicsHelper::DrawProceduralIndirect(kPrimitiveTriangles, c.buffer, 16);
        if (c.error != nullptr)
        {
            EXPECT_EQ(logs.Count(c.error), 1) << c.error;
            EXPECT_EQ(Count("DrawNullGeometryIndirect("), 0);
        }
        else
        {
            ASSERT_EQ(Count("DrawNullGeometryIndirect("), 1);
            // The whole line is compared, so the buffer 5 and the argument offset 16 must both
            // arrive unchanged and in this order.
            EXPECT_NE(std::find(device.log.begin(), device.log.end(), "DrawNullGeometryIndirect(0, 5, 16)"),
                      device.log.end());
        }
    }
}

// A device whose viewport and target size the test sets.
class ViewportDevice : public gfxtest::TestGfxDevice
{
public:
    Rectf GetViewport() const override { return viewport; }
    // The target size is fixed at 512 x 512, so a viewport covers the whole target only as (0, 0,
    // 512, 512).
    int32_t GetActiveRenderTargetWidth() const override { return 512; }
    int32_t GetActiveRenderTargetHeight() const override { return 512; }
    Rectf viewport;
};

TEST_F(GraphicsHelperTest, OnlyAWholeTargetIsClearedByTheDeviceUnlessItHonoursViewports)
{
    ViewportDevice viewportDevice;
    SetGfxDeviceForCurrentThread(&viewportDevice);
    struct Case
    {
        Rectf viewport;
        bool honours, mustDraw;
        bool deviceClear;
    };
    // The device clears when the viewport is the whole target or when it honours partial
    // viewports, unless clears must be drawn, which wins over both. The last row has its right
    // edge at 1 + 511 = 512 but starts at x = 1, so looking at the far edges alone would wrongly
    // take it for the whole target.
    const Case cases[] = {
        {Rectf(0, 0, 512, 512), false, false, true},  {Rectf(0, 0, 256, 256), false, false, false},
        {Rectf(0, 0, 256, 256), true, false, true},   {Rectf(0, 0, 512, 512), true, true, false},
        {Rectf(1, 0, 511, 512), false, false, false},
    };
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.viewport.width);
        viewportDevice.viewport = c.viewport;
        GetGraphicsCaps().clearHonorsPartialViewport = c.honours;
        GetGraphicsCaps().clearMustBeDrawn = c.mustDraw;
        viewportDevice.log.clear();
        GraphicsHelper::Clear(7, color, 1.0f, 0);
        // Counted by hand because Count reads the fixture's device, while this clear went to the
        // local one.
        int clears = 0;
        for (const std::string& line : viewportDevice.log)
            clears += line.rfind("Clear(", 0) == 0;
        EXPECT_EQ(clears, c.deviceClear ? 1 : 0);
        // Without a clear shader of eight passes the drawn clear is a no-op
        // that leaves the matrices alone.
        if (!c.deviceClear)
        {
            EXPECT_TRUE(viewportDevice.GetWorldMatrix().IsIdentity());
        }
    }
    // The checks above are all non-fatal, so this line is reached. The local device dies with the
    // method and must not stay current for the thread.
    SetGfxDeviceForCurrentThread(&device);
}

// The clear shader the hook answers: one sub-shader of `passes` passes, pass
// i's stencil reference being 10 + i.
Shader* g_ClearShader = nullptr;
// The hook is a plain function and carries no state, so the shader of the current round reaches it
// through the global. Other names get null.
Shader* AnswerClearShader(const char* name)
{
    return std::string(name) == kClearShaderResourceName ? g_ClearShader : nullptr;
}

TEST_F(GraphicsHelperTest, ADrawnClearAppliesThePassOfItsFlagsOnlyWithEightPasses)
{
    ViewportDevice viewportDevice;
    // Smaller than the 512 x 512 target, which sends the clear down the drawn path instead of to
    // the device.
    viewportDevice.viewport = Rectf(0, 0, 256, 256);
    viewportDevice.activeStages = 1u << 1;
    SetGfxDeviceForCurrentThread(&viewportDevice);
    // The drawn clear applies a shader pass, so a global shading context is made first and
    // destroyed only after the last round.
    ShadingContext::CreateGlobal(false);
    BuiltinShaderHooks hooks = {AnswerClearShader};
    SetBuiltinShaderHooks(&hooks);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Eight passes are one for each value of the three low flag bits. With seven, the wanted pass
    // 5 still exists, yet nothing may be drawn: the number of passes decides, not whether the
    // wanted one is there.
    for (const int32_t passes : {8, 7})
    {
        SCOPED_TRACE(passes);
        // Each round answers a new shader and destroys it at its end, so nothing remembered from
        // an earlier lookup may carry over.
        ResetBuiltinShaderState();
        g_ClearShader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
        SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
        for (int32_t i = 0; i < passes; ++i)
        {
            ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
            // Gives every pass its own reference value, so the stencil line in the log tells which
            // pass was applied.
            pass->stencilRef.val = float(10 + i);
            subShader->AddPass(pass);
        }
        runtime->AddSubShader(subShader);
        // From here the shader holds the whole chain of runtime shader, sub-shader and passes. The
        // test destroys only the shader below.
        g_ClearShader->SetRuntimeShader(runtime);
        viewportDevice.log.clear();
        viewportDevice.Geometry().draws.clear();
        // The flag of 8 lies outside the bits that pick a pass, so pass 5 is expected, whose
        // stencil reference is 10 + 5 = 15.
        GraphicsHelper::Clear(13, color, 1.0f, 0); // 13 & 7 = 5
        std::vector<std::string> stencils;
        for (const std::string& line : viewportDevice.log)
            if (line.rfind("SetStencilState(", 0) == 0)
                stencils.push_back(line);
        if (passes == 8)
        {
            ASSERT_EQ(stencils.size(), 1u);
            EXPECT_NE(stencils[0].find("ref=15"), std::string::npos) << stencils[0];
            ASSERT_EQ(viewportDevice.Geometry().draws.size(), 1u);
            EXPECT_EQ(viewportDevice.Geometry().draws[0].vertices, 4u);
        }
        else
        {
            // No stencil state and no geometry: the refusal comes before the pass is applied, not
            // between applying and drawing.
            EXPECT_TRUE(stencils.empty());
            EXPECT_TRUE(viewportDevice.Geometry().draws.empty());
        }
        // Holds in both rounds, so a clear that did draw has also put the world matrix back to
        // identity.
        EXPECT_TRUE(viewportDevice.GetWorldMatrix().IsIdentity());
        DestroyAndFreeObject(g_ClearShader);
        g_ClearShader = nullptr;
    }
    ResetBuiltinShaderState();
    // The hook table is a local passed by address, so it is taken out before the method ends.
    SetBuiltinShaderHooks(nullptr);
    ShadingContext::DestroyGlobal();
    SetGfxDeviceForCurrentThread(&device);
}

TEST_F(GraphicsHelperTest, DrawMeshNowNeedsASuccessfulSetPass)
{
    Mesh* mesh = TwoSubMeshes();
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    struct Case
    {
        bool set, succeeded;
        const char* error;
    };
    // The second row shows that a success flag counts for nothing while no pass is set. Neither
    // message contains the other, so one match names the refusal exactly.
    const Case cases[] = {
        {false, false, "DrawMesh requires material.SetPass before!"},
        {false, true, "DrawMesh requires material.SetPass before!"},
        {true, false, "DrawMesh requires a successful material.SetPass before!"},
        {true, true, nullptr},
    };
    for (const Case& c : cases)
    {
        ImmediatePassState state;
        state.passSet = c.set;
        state.lastPassSucceeded = c.succeeded;
        device.drawnRanges.clear();
        LogCapture logs;
        // A submesh of -1 asks for all submeshes, which is why the accepted case expects two
        // ranges.
        DrawMeshNowChecked(*mesh, matrix, state, -1);
        if (c.error != nullptr)
        {
            EXPECT_EQ(logs.Count(c.error), 1) << c.error;
            EXPECT_TRUE(device.drawnRanges.empty());
        }
        else
        {
            // Both submeshes, in order.
            ASSERT_EQ(device.drawnRanges.size(), 2u);
            EXPECT_EQ(device.drawnRanges[0].indexCount, 3u);
            EXPECT_EQ(device.drawnRanges[1].topology, kPrimitiveLines);
        }
    }
}

TEST_F(GraphicsHelperTest, DrawMeshNowViewsThroughTheCurrentCamera)
{
    Mesh* mesh = TwoSubMeshes();
    const char* const classes[] = {"Camera", nullptr};
    GameObject* eye = CreateGameObject(CoreString("Eye"), classes);
    Camera* camera = static_cast<Camera*>(eye->QueryComponentByType(Camera::GetTypeStatic()));
    ASSERT_NE(camera, nullptr);
    Transform* transform = static_cast<Transform*>(eye->QueryTransform());
    transform->SetPosition(Vector3f(0, 0, 5));
    // A scale other than one is set on purpose, so that a view which took it over would give
    // different numbers below.
    transform->SetLocalScale(Vector3f(2, 2, 2));
    ImmediatePassState state;
    state.passSet = true;
    state.lastPassSucceeded = true;
    Matrix4x4f before;
    before.SetTranslate(Vector3f(7, 0, 0));
    // Starts from a view that the camera would not produce, so that a kept view and a replaced one
    // can be told apart.
    device.SetViewMatrix(before);

    SetCurrentCamera(nullptr);
    DrawMeshNowChecked(*mesh, Matrix4x4f(), state, 0);
    EXPECT_EQ(device.GetViewMatrix().Get(0, 3), 7.0f) << "no current camera: the view stays";

    SetCurrentCamera(camera);
    DrawMeshNowChecked(*mesh, Matrix4x4f(), state, 0);
    // Camera space looks down -z, and the camera's scale does not scale it.
    const Vector3f ahead = device.GetViewMatrix().MultiplyPoint3(Vector3f(1, 0, 6));
    // The point (1, 0, 6) lies at (1, 0, 1) from the eye at (0, 0, 5), and turning z round gives
    // (1, 0, -1). If the scale of 2 took part, the result would be 0.5 and -0.5.
    EXPECT_FLOAT_EQ(ahead.x, 1.0f);
    EXPECT_FLOAT_EQ(ahead.z, -1.0f);
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    // Compared byte for byte: the draw must set the camera's own matrix, not one that is merely
    // close.
    EXPECT_EQ(std::memcmp(device.GetViewMatrix().m_Data, view.m_Data, sizeof(view.m_Data)), 0);
    // The current camera is cleared before its object is destroyed, so that no pointer to it stays
    // behind.
    SetCurrentCamera(nullptr);
    DestroyObjectHighLevel(eye, true);
}

TEST_F(GraphicsHelperTest, DrawMeshClampsTheSubMeshAndRestoresTheWorldMatrix)
{
    Mesh* mesh = TwoSubMeshes();
    Matrix4x4f before;
    before.SetTranslate(Vector3f(-4, 0, 0));
    // A translation rather than identity, so that a draw which merely reset the world matrix would
    // fail the comparison below.
    device.SetWorldMatrix(before);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    // Index 5 is past the end and must come down to the last submesh, 1. The second round asks for
    // 1 directly and has to give the same range.
    for (const int32_t subMesh : {5, 1})
    {
        device.drawnRanges.clear();
        DrawUtil::DrawMesh(0xFF, *mesh, matrix, subMesh);
        ASSERT_EQ(device.drawnRanges.size(), 1u);
        EXPECT_EQ(device.drawnRanges[0].topology, kPrimitiveLines);
        EXPECT_EQ(device.drawnRanges[0].firstIndexByte, 6u);
        EXPECT_EQ(device.drawnRanges[0].indexCount, 4u);
        EXPECT_EQ(std::memcmp(device.GetWorldMatrix().m_Data, before.m_Data, sizeof(before.m_Data)), 0);
    }
}

TEST_F(GraphicsHelperTest, MeshNodesDrawOneRangeOfTheirSnapshotAndReleaseIt)
{
    Mesh* mesh = TwoSubMeshes();
    RenderNode node;
    // A node without a mesh snapshot is reported by the return value; nothing is dereferenced or
    // drawn.
    EXPECT_FALSE(DrawMeshNodeRange(node, 0xFF, 0)) << "no snapshot";
    // The node carries its own rendering data made from the mesh, and ReleaseMeshRenderNode below
    // gives it up.
    node.mesh = ORVEX_NEW(MeshRenderingData, kMemVertexData, *mesh, nullptr, mesh->GetInstanceID(), nullptr, nullptr);
    // Submesh 7 does not exist and draws the last one, so both 1 and 7 expect the lines.
    for (const int32_t subMesh : {0, 1, 7})
    {
        device.drawnRanges.clear();
        EXPECT_TRUE(DrawMeshNodeRange(node, 0xFF, subMesh));
        ASSERT_EQ(device.drawnRanges.size(), 1u);
        EXPECT_EQ(device.drawnRanges[0].topology, subMesh == 0 ? kPrimitiveTriangles : kPrimitiveLines);
    }
    ReleaseMeshRenderNode(node);
    EXPECT_EQ(node.mesh, nullptr);
    // The first release left the pointer null, so a second one finds nothing to release and must
    // pass quietly.
    ReleaseMeshRenderNode(node);
}

TEST_F(GraphicsHelperTest, LineNodesDrawTheirRangesOfTheFramesChunk)
{
    DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk chunk;
    // Room for 200 vertices of 24 bytes; the largest run below uses 70 x 2 = 140 of them.
    ASSERT_TRUE(buffer.GetChunk(24, 200, 0, kPrimitiveTriangleStrip, chunk));
    std::memset(chunk.vertices, 0, 24 * 200);
    buffer.ReleaseChunk(chunk, 200, 0);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    // 70 nodes pass the stack's room for ranges.
    for (const int32_t count : {1, 2, 70})
    {
        SCOPED_TRACE(count);
        // All nodes point into the same chunk, node i taking the two vertices from 2i on: the last
        // of 70 takes 138 and 139. Sharing the chunk is what lets a run go out as a single draw
        // with many ranges.
        std::vector<RenderNode> nodes(static_cast<size_t>(count));
        std::vector<RenderNodeBatchEntry> run;
        for (int32_t i = 0; i < count; ++i)
        {
            nodes[size_t(i)].geometryChunk = &chunk;
            nodes[size_t(i)].firstVertex = uint32_t(i * 2);
            nodes[size_t(i)].vertexCount = 2;
            run.push_back({i, 0});
        }
        // Moved away again in each round, so that the identity expected afterwards must come from
        // the line draw itself.
        device.SetWorldMatrix(moved);
        device.log.clear();
        // One node goes through the single-node entry and longer runs through the batch; both must
        // end in one DrawChunk call.
        if (count == 1)
            DrawLineGeometryNode(nodes.data(), 0, 0x0D, 0);
        else
            DrawLineGeometryNodeBatch(nodes.data(), run.data(), count, nullptr, 0x0D, nullptr);
        int draws = 0;
        for (const std::string& line : device.log)
            if (line.rfind("DrawChunk(", 0) == 0)
            {
                ++draws;
                // The closing bracket is part of the search, so a count of 1 cannot match a longer
                // number that starts with 1.
                EXPECT_NE(line.find("ranges=" + std::to_string(count) + ")"), std::string::npos) << line;
            }
        EXPECT_EQ(draws, 1);
        EXPECT_TRUE(device.GetWorldMatrix().IsIdentity());
    }
    // A default node has no chunk, and drawing it must issue nothing.
    RenderNode empty;
    device.log.clear();
    DrawLineGeometryNode(&empty, 0, 0x0D, 0);
    EXPECT_EQ(Count("DrawChunk("), 0);
}

TEST_F(GraphicsHelperTest, TheBlitQuadTakesTheSourceRectangleFlippedOnRequest)
{
    // A pass with a vertex program is applied.
    device.activeStages = 1u << 1;
    for (const bool flip : {false, true})
    {
        device.Geometry().draws.clear();
        // The rectangle is given as x, y, width, height, so u runs from 0.25 to 0.75 and v from
        // 0.5 to 0.75.
        DrawBlitQuad(device, 0, flip, Rectf(0.25f, 0.5f, 0.5f, 0.25f));
        ASSERT_EQ(device.Geometry().draws.size(), 1u);
        const std::vector<uint8_t>& bytes = device.Geometry().draws[0].vertexBytes;
        ASSERT_EQ(device.Geometry().draws[0].vertices, 4u);
        // The stride is worked out from the recorded bytes, so the test holds whatever else a
        // vertex carries after its position.
        const size_t stride = bytes.size() / 4;
        // Each vertex starts with its position.
        const float corners[4][3] = {{0, 0, 0.1f}, {0, 1, 0.1f}, {1, 1, 0.1f}, {1, 0, 0.1f}};
        for (int v = 0; v < 4; ++v)
        {
            float position[3];
            std::memcpy(position, bytes.data() + v * stride, sizeof(position));
            EXPECT_FLOAT_EQ(position[0], corners[v][0]);
            EXPECT_FLOAT_EQ(position[1], corners[v][1]);
            EXPECT_FLOAT_EQ(position[2], corners[v][2]);
        }
        // The first texture coordinate is the vertex's last two floats
        // before any further set: found by value.
        const float y0 = flip ? 0.75f : 0.5f;
        // Flipping swaps the two v values and leaves u alone; the positions checked above stay the
        // same in both rounds.
        const float y1 = flip ? 0.5f : 0.75f;
        const float expected[4][2] = {{0.25f, y0}, {0.25f, y1}, {0.75f, y1}, {0.75f, y0}};
        for (int v = 0; v < 4; ++v)
        {
            bool found = false;
            // Starts at byte 12, just after the three position floats, and moves one float at a
            // time while a pair of 8 bytes still fits in the vertex.
            for (size_t at = 12; at + 8 <= stride && !found; at += 4)
            {
                float uv[2];
                std::memcpy(uv, bytes.data() + v * stride + at, sizeof(uv));
                // Exact comparison works here because 0.25, 0.5 and 0.75 have exact float forms.
                found = uv[0] == expected[v][0] && uv[1] == expected[v][1];
            }
            EXPECT_TRUE(found) << "vertex " << v << (flip ? " flipped" : "");
        }
    }
}

TEST(GISettings, RealtimeEnvironmentNeedsRealtimeLightmaps)
{
    struct Case
    {
        bool baked, realtime;
        uint32_t mode;
        bool uses;
    };
    // Realtime lightmaps are required in every case. The mode matters only while baked lightmaps
    // are on too: mode 1 then turns the realtime environment off, but with baked ones off the same
    // mode leaves it on.
    const Case cases[] = {
        {true, true, 0, true},
        {true, true, 1, false},
        {false, true, 1, true},
        {true, false, 0, false},
    };
    for (const Case& c : cases)
    {
        GISettings settings;
        settings.m_EnableBakedLightmaps = c.baked;
        settings.m_EnableRealtimeLightmaps = c.realtime;
        settings.m_EnvironmentLightingMode = c.mode;
        EXPECT_EQ(settings.UsesRealtimeEnvironment(), c.uses);
        // Each round resets from a different state, so every field checked below is shown to be
        // written by Reset and not just left at its start value.
        settings.Reset();
        EXPECT_EQ(settings.m_BounceScale, 1.0f);
        EXPECT_EQ(settings.m_EnvironmentLightingMode, 0u);
        EXPECT_TRUE(settings.m_EnableBakedLightmaps && settings.m_EnableRealtimeLightmaps);
    }
    // The shared settings are expected in a state that uses the realtime environment, as the
    // defaults do: both kinds of lightmaps on and mode 0.
    EXPECT_TRUE(GetDynamicGISettings().UsesRealtimeEnvironment());
}
} // namespace
