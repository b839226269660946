// The scripts' immediate drawing calls on the trace device: the GL matrix
// stacks' limits and what they restore, the loaded projections, the
// set-pass requirement of immediate mesh draws, the order of the
// render-target argument checks and the instanced draw's count check.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/ImmediateDrawing.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/ImmediateDrawingRecord.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Resets the immediate matrix stacks and the set-pass record before and after each test. Both live
// outside the fixture, so a depth or material id left by one test would otherwise change the
// outcome of the next.
class ImmediateDrawingTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        meshtest::MeshFixture::SetUp();
        ResetImmediateMatrixStacks();
        GetImmediateDrawingRecord() = ImmediateDrawingRecord();
    }
    void TearDown() override
    {
        // The instanced draw test queues a renderer that uses one of the fixture's meshes, so the
        // queue is emptied before the base fixture is torn down.
        GetRendererScene().ClearIntermediateRenderers();
        ResetImmediateMatrixStacks();
        GetImmediateDrawingRecord() = ImmediateDrawingRecord();
        meshtest::MeshFixture::TearDown();
    }
    // Compares bits, which is stricter than comparing floats: 0.0 and -0.0 would differ. This
    // works because the expected matrices are either copies or built by the same SetTranslate and
    // SetOrtho calls.
    static bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
    }
};

TEST_F(ImmediateDrawingTest, FifteenPushesFitAndEachPopRestoresTheDeviceMatrices)
{
    Matrix4x4f moved;
    // World and projection both get values that differ from identity, so a pop that merely reset
    // the matrices would not pass for one that restored them.
    moved.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    device.SetWorldMatrix(moved);
    Matrix4x4f projection;
    projection.SetOrtho(0, 2, 0, 2, -1, 1);
    device.SetProjectionMatrix(projection);
    {
        LogCapture logs;
        for (int i = 0; i < 15; ++i)
            GLPushMatrix();
        // Checked before the sixteenth push, whose message would otherwise land in the same
        // capture.
        EXPECT_TRUE(logs.Get().empty()) << "fifteen pushes fit";
        GLPushMatrix();
        // At least one message rather than exactly one, as one push covers more than one matrix
        // and each stack may report for itself.
        EXPECT_GE(logs.Count("Matrix stack full depth reached"), 1);
    }
    // Overwrites the current matrices after the pushes. Without this the pops could do nothing and
    // the comparisons would still hold.
    device.SetWorldMatrix(Matrix4x4f());
    GL::LoadOrtho();
    EXPECT_FALSE(Same(device.GetProjectionMatrix(), projection));
    {
        LogCapture logs;
        // Fifteen pops without a message also show that the refused sixteenth push added no level.
        for (int i = 0; i < 15; ++i)
            GLPopMatrix();
        EXPECT_TRUE(logs.Get().empty());
        EXPECT_TRUE(Same(device.GetWorldMatrix(), moved)) << "the pushed world matrix";
        EXPECT_TRUE(Same(device.GetProjectionMatrix(), projection));
        // The sixteenth pop finds nothing left to remove. It logs, and the world matrix stays at
        // the value pushed at the bottom.
        GLPopMatrix();
        EXPECT_GE(logs.Count("Matrix stack empty"), 1);
        EXPECT_TRUE(Same(device.GetWorldMatrix(), moved)) << "an empty stack restores what it holds";
    }

    // Invalidation keeps the matrices.
    device.log.clear();
    GL::InvalidateState();
    EXPECT_EQ(device.Calls("InvalidateState").size(), 1u);
    EXPECT_TRUE(Same(device.GetWorldMatrix(), moved));
}

TEST_F(ImmediateDrawingTest, PixelAndOrthoMatricesWithAnIdentityView)
{
    Matrix4x4f view;
    // A view that isn't identity, so the identity found afterwards must have been set by the load
    // call.
    view.SetTranslate(Vector3f(0.0f, 5.0f, 0.0f));
    device.SetViewMatrix(view);
    // The arguments are left, right, bottom and top, giving a 300 by 200 area. The expected matrix
    // adds the depth range, -1 to 100, which LoadOrtho shares for its unit square.
    GL::LoadPixelMatrixArgs(10.0f, 310.0f, 20.0f, 220.0f);
    Matrix4x4f expected;
    expected.SetOrtho(10.0f, 310.0f, 20.0f, 220.0f, -1.0f, 100.0f);
    EXPECT_TRUE(Same(device.GetProjectionMatrix(), expected));
    EXPECT_TRUE(device.GetViewMatrix().IsIdentity());
    GL::LoadOrtho();
    expected.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    EXPECT_TRUE(Same(device.GetProjectionMatrix(), expected));

    // Without a current camera the pixel matrix changes nothing.
    device.SetViewMatrix(view);
    GL::LoadPixelMatrix();
    // The view was set back to the translated one just before, so an identity here would reveal
    // that the call had gone ahead.
    EXPECT_TRUE(Same(device.GetViewMatrix(), view));
}

TEST_F(ImmediateDrawingTest, ImmediateMeshDrawsNeedASuccessfulSetPass)
{
    Mesh* mesh = MakeMesh("Tri");
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const int32_t indices[3] = {0, 1, 2};
    mesh->SetIndicesForSubMesh(indices, 3, 0, kPrimitiveTriangles, true);
    {
        LogCapture logs;
        // SetUp left an empty record with no material in it, so the draw stops at the first of the
        // two checks.
        Graphics::DrawMeshNow2(*mesh, 0, Matrix4x4f());
        EXPECT_EQ(logs.Count("DrawMesh requires material.SetPass before!"), 1);
    }
    // A real registered object is needed, because the record holds just an instance id and the
    // draw has to find a living material behind it.
    Material* material = static_cast<Material*>(
        Object::Produce(&Material::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    GetImmediateDrawingRecord().materialInstanceID = material->GetInstanceID();
    // The material exists now but its pass is marked as failed, which moves the draw on to the
    // second check and its different message.
    GetImmediateDrawingRecord().pass = -1;
    {
        LogCapture logs;
        // This variant takes a position and rotation where the other takes a matrix. Using both
        // shows that they share the same requirement.
        Graphics::DrawMeshNow1(*mesh, 0, Vector3f(0, 0, 0), Quaternionf::Identity());
        EXPECT_EQ(logs.Count("DrawMesh requires a successful material.SetPass before!"), 1);
    }
    // A successful pass draws with the current view kept afterwards.
    GetImmediateDrawingRecord().pass = 0;
    GetImmediateDrawingRecord().channels = 1;
    device.log.clear();
    {
        LogCapture logs;
        // Submesh index -1 is accepted, and on this mesh with a single submesh it comes to one
        // draw call.
        Graphics::DrawMeshNow2(*mesh, -1, Matrix4x4f());
        EXPECT_TRUE(logs.Get().empty());
    }
    EXPECT_EQ(device.Calls("DrawBuffers").size(), 1u);
    // The record still holds the material's id and pass 0. The next draw falls back to the first
    // message because the id no longer leads to an object.
    DestroyAndFreeObject(material);
    LogCapture logs;
    Graphics::DrawMeshNow2(*mesh, 0, Matrix4x4f());
    EXPECT_EQ(logs.Count("DrawMesh requires material.SetPass before!"), 1) << "the material is gone";
}

TEST_F(ImmediateDrawingTest, RenderTargetArgumentsAreCheckedInOrder)
{
    // Value-initialised to zero, so none of the surfaces counts as a back buffer until the next
    // line marks the two screen ones.
    RenderSurfaceBase screenColor{}, screenDepth{}, textureColor{}, textureDepth{};
    screenColor.backBuffer = screenDepth.backBuffer = 1;
    using Graphics::RenderBufferArgument;
    const RenderBufferArgument screen{0, &screenColor}, screenZ{0, &screenDepth};
    // A bad argument has an id but no surface behind it.
    const RenderBufferArgument texture{5, &textureColor}, textureZ{5, &textureDepth}, bad{5, nullptr};
    // The order of checks shows in the cases: an empty colour array is reported although depth is
    // missing too, and with colour and depth both bad it is depth that is named. A null message
    // means the arguments are accepted.
    const struct
    {
        std::vector<RenderBufferArgument> colors;
        const RenderBufferArgument* depth;
        const char* message;
    } cases[] = {
        {{}, nullptr, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {{bad}, &bad, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {{texture, bad}, &textureZ, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {{texture, screen}, &textureZ,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen "
         "RenderBuffers."},
        {{screen}, &textureZ,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from "
         "RenderTexture"},
        {{texture}, &screenZ,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
         "RenderTexture"},
        {{texture, texture}, &textureZ, nullptr},
        // Nine buffers are checked as eight: the ninth is never looked at.
        {{texture, texture, texture, texture, texture, texture, texture, texture, bad}, &textureZ, nullptr},
    };
    for (const auto& c : cases)
    {
        const char* message = Graphics::ValidateSetRenderTargetArgs(
            int32_t(c.colors.size()), c.colors.empty() ? nullptr : c.colors.data(), c.depth);
        // EXPECT_STREQ treats two null pointers as equal and a null against a text as different,
        // so accepted and refused cases share this one check.
        EXPECT_STREQ(message, c.message) << c.colors.size();
    }
}

TEST_F(ImmediateDrawingTest, InstancedDrawsNeedACountWithinTheArray)
{
    Mesh* mesh = MakeMesh("Tri");
    Matrix4x4f matrices[3];
    LogCapture logs;
    // The array holds three matrices, so a count of 4 would read past its end. That and the
    // negative count are each refused with one message and queue nothing.
    EXPECT_FALSE(Graphics::DrawMeshInstanced(mesh, 0, nullptr, matrices, 3, 4, nullptr, 1, true, 0, nullptr));
    EXPECT_FALSE(Graphics::DrawMeshInstanced(mesh, 0, nullptr, matrices, 3, -1, nullptr, 1, true, 0, nullptr));
    EXPECT_EQ(logs.Get().size(), 2u);
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 0);
    // A count equal to the array length is the largest one accepted. The call doesn't draw at
    // once; it queues a one-frame renderer, which is what the next check counts.
    EXPECT_TRUE(Graphics::DrawMeshInstanced(mesh, 0, nullptr, matrices, 3, 3, nullptr, 1, true, 0, nullptr));
    EXPECT_EQ(GetRendererScene().GetIntermediateRendererCount(), 1);
    EXPECT_EQ(Graphics::GetMaxDrawMeshInstanceCount(), 1023);
}
} // namespace
