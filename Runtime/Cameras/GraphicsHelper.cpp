/*
 * Issues low-level draws straight to the graphics device: procedural geometry, clears, immediate
 * meshes and blit quads. The procedural calls check device capabilities first and record frame
 * statistics after the draw. Clear picks between the device's own clear and a quad drawn with the
 * clear shader. The mesh and blit routines rely on a shader pass that was applied before the call;
 * the mesh routine checks this through the state it is given, while the blit routine leaves it to
 * the caller.
 */
#include "Runtime/Cameras/GraphicsHelper.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
// The clear shader's pass is picked by the low three flag bits, which give the indices 0 to 7.
constexpr int32_t kClearShaderPassCount = 8;

void CountProceduralDraw(GfxDevice& device, int32_t primitives)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    if (!stats.recording)
        return;
    stats.counters.vertices += primitives;
    stats.counters.triangles += primitives;
    stats.counters.primitives += primitives;
    stats.counters.drawCalls += 1;
    stats.counters.batches += 1;
}

void DrawClearQuad(GfxDevice& device, uint32_t flags, const float color[4])
{
    Shader* shader = Shader::GetClearShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return;
    SubShader& subShader = runtime->GetActiveSubShader();
    // A shader with another number of passes is not used, since the masked flags index straight
    // into its pass list.
    if (subShader.GetPassCount() != kClearShaderPassCount)
        return;
    GfxDeviceMatricesScope matrices;
    LoadFullScreenOrthoMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Read back after the orthographic matrix is loaded. With an identity view, the
    // view-projection matrix equals the projection, so the same matrix serves for both, and both
    // eyes get the same full-screen quad.
    const Matrix4x4f ortho = device.GetProjectionMatrix();
    if (device.GetStereoEnabled())
    {
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(eye, kStereoMatrixView, identity);
            device.SetStereoMatrix(eye, kStereoMatrixViewProjection, ortho);
        }
    }
    if (ShadingContext* context = ShadingContext::GetGlobal())
        subShader.GetPass(int32_t(flags & 7u))->ApplyPass(0, nullptr, *context, shader, nullptr, nullptr);
    // In wireframe mode only the quad's edges would be drawn, so the mode is switched off for the
    // draw and then restored.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, 0);
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
}
} // namespace

namespace GraphicsHelper
{
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // Instance counts below 2 need no instancing support and skip this check.
    if (instanceCount >= 2 && !GetGraphicsCaps().supportsInstancing)
    {
        ORVEX_ERROR("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    CountProceduralDraw(device, vertexCount * instanceCount);
}

void DrawProceduralIndirect(int32_t topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsInstancing || !caps.supportsComputeShaders)
    {
        ORVEX_ERROR("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (arguments == 0)
    {
        ORVEX_ERROR("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, arguments, argumentsOffset);
    // The real counts are in the argument buffer and are not read here, so the statistics are
    // given a count of 1.
    CountProceduralDraw(device, 1);
}

void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    GfxDevice& device = GetGfxDevice();
    const Rectf viewport = device.GetViewport();
    const int32_t mip = device.GetActiveMipLevel();
    // A mip level is never smaller than one pixel: a 256 x 1 target at level 2 is 64 x 1, where
    // the plain shift would give a height of 0.
    const int32_t width = std::max(1, device.GetActiveRenderTargetWidth() >> mip);
    const int32_t height = std::max(1, device.GetActiveRenderTargetHeight() >> mip);
    const bool wholeTarget =
        viewport.x == 0.0f && viewport.y == 0.0f && viewport.width == float(width) && viewport.height == float(height);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The device clear is used when the viewport covers the whole target or the device limits
    // clears to the viewport. Otherwise, clearing with a half-width viewport would also wipe the
    // other half, so a quad is drawn. Devices whose clears must be drawn take the quad in either
    // case.
    if ((wholeTarget || caps.clearHonorsPartialViewport) && !caps.clearMustBeDrawn)
        device.Clear(flags, color, depth, stencil);
    else
        DrawClearQuad(device, flags, color);
}
} // namespace GraphicsHelper

// The two refusals are separate so the message tells a pass that was never set from one that was
// set but failed.
void DrawMeshNowChecked(Mesh& mesh, const Matrix4x4f& matrix, const ImmediatePassState& state, int32_t subMesh)
{
    if (!state.passSet)
    {
        ORVEX_ERROR("DrawMesh requires material.SetPass before!");
        return;
    }
    if (!state.lastPassSucceeded)
    {
        ORVEX_ERROR("DrawMesh requires a successful material.SetPass before!");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // The world matrix is saved before the mesh is drawn with its own matrix and put back
    // afterwards, so later draws see the earlier one.
    const Matrix4x4f saved = device.GetWorldMatrix();
    if (const Camera* camera = GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawUtil::DrawMesh(0xFFFFFFFFu, mesh, matrix, subMesh);
    device.SetWorldMatrix(saved);
}

// The quad covers the unit square, so the caller's matrices decide where it lands. Flipping swaps
// only the texture rows: with source (0, 0, 1, 0.5), the vertices at y 0 read v 0.5 and those at y
// 1 read v 0.
void DrawBlitQuad(GfxDevice& device, uint32_t channels, bool flip, const Rectf& source)
{
    float y0 = source.y;
    float y1 = source.y + source.height;
    if (flip)
        std::swap(y0, y1);
    const float x0 = source.x;
    const float x1 = source.x + source.width;
    device.ImmediateBegin(kPrimitiveQuads, int32_t(channels));
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Each texture coordinate is set before its vertex, because an immediate-mode vertex takes the
    // attributes current when it is issued.
    device.ImmediateTexCoordAll(x0, y0, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(x0, y1, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(x1, y1, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(x1, y0, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}
