/*
 * Carries out the scripts' direct drawing calls: it queues one-frame mesh renderers, draws meshes
 * at once with the pass recorded in the ImmediateDrawingRecord, binds render targets and changes
 * the device's matrices. Queued draws go to the intermediate renderers, while the DrawMeshNow
 * functions need a successful SetPass beforehand. Both ways of setting a render target end in
 * SetRenderTargetFull, which stores load and store actions on the surfaces just before binding
 * them. The GL functions act on the current device and treat the two stereo eyes separately when
 * stereo is on. Each GLPushMatrix needs a matching GLPopMatrix, as InvalidateState shows.
 */
#include "Runtime/Cameras/ImmediateDrawing.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/ImmediateDrawingRecord.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Also the size of the fixed arrays below, so a count must be clamped to it before it is used as a
// loop limit.
constexpr int32_t kMaxColorBuffers = 8;
// The position in this table is the slot number of the eye's matrix stack. GLPushMatrix and
// GLPopMatrix both index it, so they agree on which stack holds which kind.
const int32_t kStereoKinds[3] = {kStereoMatrixProjection, kStereoMatrixView, kStereoMatrixKind4};

void ApplyBlock(IntermediateRenderer& renderer, const ShaderPropertySheet* block)
{
    if (block == nullptr)
        return;
    // The caller's block is const, so the hash is computed on a temporary copy, before the
    // renderer receives it.
    ShaderPropertySheet copy(kMemTempAlloc, *block);
    copy.ComputeHash();
    renderer.SetPropertyBlock(copy);
}

Matrix4x4f Identity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

} // namespace

namespace Graphics
{
void DrawMeshMatrix(const DrawMeshArguments& arguments, const ShaderPropertySheet* block, Material* material,
                    Mesh* mesh, Camera* camera)
{
    MeshIntermediateRenderer* renderer =
        AddMeshIntermediateRenderer(arguments.matrix, mesh, material, arguments.layer, arguments.castShadows,
                                    arguments.receiveShadows != 0, arguments.subMeshIndex, camera);
    // An instance id of 0 leaves the new renderer's reflection probe usage and anchor as they were
    // created; otherwise both are set together.
    if (arguments.probeAnchor != 0)
    {
        renderer->GetRecord().SetReflectionProbeUsage(3);
        renderer->SetProbeAnchor(PPtr<Transform>::FromInstanceID(arguments.probeAnchor));
    }
    if (arguments.useLightProbes)
        renderer->GetRecord().SetLightProbeUsage(1);
    // Applied to the renderer just added; a null block leaves it without overrides from here.
    ApplyBlock(*renderer, block);
}

bool DrawMeshInstanced(Mesh* mesh, int32_t subMeshIndex, Material* material, const Matrix4x4f* matrices,
                       int32_t arrayLength, int32_t count, const ShaderPropertySheet* block, int32_t castShadows,
                       bool receiveShadows, int32_t layer, Camera* camera)
{
    // With an array of 10 matrices, 10 passes and 11 or -1 fails. A count of 0 is valid even with
    // a null array, because no matrix is read then.
    if (count < 0 || count > arrayLength || (count > 0 && matrices == nullptr))
    {
        ORVEX_ERROR("DrawMeshInstanced: count (%d) must lie between 0 and the length of the matrix array (%d)", count,
                    arrayLength);
        return false;
    }
    AddInstancedMeshIntermediateRenderer(mesh, subMeshIndex, material, castShadows, receiveShadows, layer, camera,
                                         matrices, count, block);
    return true;
}

void DrawMeshInstancedIndirect(Mesh* mesh, int32_t subMeshIndex, Material* material, const AABB& bounds,
                               ComputeBufferID argumentBuffer, uint32_t argumentOffset,
                               const ShaderPropertySheet* block, int32_t castShadows, bool receiveShadows,
                               int32_t layer, Camera* camera)
{
    // An indirect draw takes its counts from the argument buffer on the device, so there is no
    // count to check here, and the caller has to supply the bounds.
    AddIndirectMeshIntermediateRenderer(mesh, subMeshIndex, material, bounds, block, castShadows, receiveShadows, layer,
                                        camera, argumentBuffer, argumentOffset);
}

void DrawMeshNowCommon(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, int32_t transformType)
{
    const ImmediateDrawingRecord& record = GetImmediateDrawingRecord();
    // An id of 0 means no pass was set. The id is resolved again at each draw because the material
    // may have been destroyed since SetPass.
    if (record.materialInstanceID == 0 || PPtr<Material>::FromInstanceID(record.materialInstanceID).Resolve() == nullptr)
    {
        ORVEX_ERROR("DrawMesh requires material.SetPass before!");
        return;
    }
    // The material exists here, but the recorded pass of -1 marks a SetPass that failed.
    if (record.pass == -1)
    {
        ORVEX_ERROR("DrawMesh requires a successful material.SetPass before!");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Saved by value, because the device's view is replaced below and must be put back after the
    // draw. Without a current camera the draw uses the view the device already has.
    const Matrix4x4f savedView = device.GetViewMatrix();
    if (Camera* camera = GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawUtil::DrawMesh(record.channels, mesh, matrix, subMeshIndex, uint32_t(transformType));
    device.SetViewMatrix(savedView);
}

void DrawMeshNow2(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix)
{
    // An arbitrary matrix may hold scale, and it is passed with transform type 1; DrawMeshNow1
    // builds its matrix from translation and rotation alone and passes 0.
    DrawMeshNowCommon(mesh, subMeshIndex, matrix, 1);
}

void DrawMeshNow1(Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    DrawMeshNowCommon(mesh, subMeshIndex, matrix, 0);
}

const char* ValidateSetRenderTargetArgs(int32_t count, const RenderBufferArgument* colors,
                                        const RenderBufferArgument* depth)
{
    // The checks run in a fixed order and the first failure decides the message, so a call with
    // several errors reports one of them.
    if (count <= 0 || colors == nullptr)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    // Entries past the eighth are not looked at, so a bad buffer there raises no error.
    count = std::min(count, kMaxColorBuffers);
    if (depth == nullptr || depth->surface == nullptr)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    // A depth surface is required by now, and its origin is what the colour buffers are compared
    // with.
    const bool depthFromScreen = depth->surface->backBuffer != 0;
    bool firstFromScreen = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderSurfaceHandle surface = colors[i].surface;
        if (surface == nullptr)
            return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        const bool fromScreen = surface->backBuffer != 0;
        // The first buffer sets the origin that the others must share. If it comes from a texture
        // and the depth from the screen, the depth message is returned at once, before a mix among
        // the colours can be noticed. If it matches the depth, a later buffer that differs gets
        // the message about the mixed array.
        if (i == 0)
            firstFromScreen = fromScreen;
        else if (fromScreen != firstFromScreen)
            return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and "
                   "from-Screen RenderBuffers.";
        if (fromScreen != depthFromScreen)
            return fromScreen ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth "
                                "RenderBuffer from RenderTexture"
                              : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color "
                                "RenderBuffer from RenderTexture";
    }
    return nullptr;
}

void SetRenderTargetSimple(int32_t count, const RenderBufferArgument* colors, const RenderBufferArgument& depth,
                           int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // A negative count becomes 0 and a count of 12 becomes 8, which keeps the loop inside the two
    // arrays.
    count = std::clamp(count, 0, kMaxColorBuffers);
    int32_t loads[kMaxColorBuffers] = {}, stores[kMaxColorBuffers] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        // Moves the pending actions out of the surface. One holding load 2 and store 1 gives
        // loads[i] = 2 and stores[i] = 1, stands at 0 and 0 in between, and gets 2 and 1 again in
        // SetRenderTargetFull. A null surface leaves zeros in the arrays.
        if (RenderSurfaceHandle surface = colors[i].surface)
        {
            loads[i] = surface->loadAction;
            stores[i] = surface->storeAction;
            surface->loadAction = surface->storeAction = 0;
        }
    }
    int32_t depthLoad = 0, depthStore = 0;
    if (depth.surface != nullptr)
    {
        depthLoad = depth.surface->loadAction;
        depthStore = depth.surface->storeAction;
        depth.surface->loadAction = depth.surface->storeAction = 0;
    }
    SetRenderTargetFull(count, colors, depth, mipLevel, cubeFace, depthSlice, loads, stores, depthLoad, depthStore);
}

void SetRenderTargetFull(int32_t count, const RenderBufferArgument* colors, const RenderBufferArgument& depth,
                         int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, const int32_t* colorLoadActions,
                         const int32_t* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction)
{
    // Clamped here as well, since this function can be called directly with a script's count.
    count = std::clamp(count, 0, kMaxColorBuffers);
    // Without a colour buffer nothing is bound, and the depth surface's actions are not touched.
    if (count == 0)
        return;
    RenderSurfaceHandle surfaces[kMaxColorBuffers] = {};
    RenderTexture* texture = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        surfaces[i] = colors[i].surface;
        if (surfaces[i] != nullptr)
        {
            // A null action array stands for action 0 on each buffer. The surface stores a byte,
            // so values must lie in 0..255.
            surfaces[i]->loadAction = uint8_t(colorLoadActions != nullptr ? colorLoadActions[i] : 0);
            surfaces[i]->storeAction = uint8_t(colorStoreActions != nullptr ? colorStoreActions[i] : 0);
        }
        // The first colour buffer alone names the active render texture; an id of 0, the screen,
        // leaves it null.
        if (i == 0 && colors[i].renderTextureID != 0)
            texture = PPtr<RenderTexture>::FromInstanceID(colors[i].renderTextureID).Resolve();
    }
    if (depth.surface != nullptr)
    {
        depth.surface->loadAction = uint8_t(depthLoadAction);
        depth.surface->storeAction = uint8_t(depthStoreAction);
    }
    // The surfaces' actions are taken (and reset) by the binding.
    RenderTexture::SetActiveSurfaces(count, surfaces, depth.surface, texture, mipLevel, cubeFace, depthSlice, 0);
}
} // namespace Graphics

void GLPushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    // World, view and projection have a stack each, so restoring them does not depend on the order
    // in which they were saved.
    GetImmediateMatrixStack(kImmediateMatrixWorld).Save(device.GetWorldMatrix());
    GetImmediateMatrixStack(kImmediateMatrixView).Save(device.GetViewMatrix());
    GetImmediateMatrixStack(kImmediateMatrixProjection).Save(device.GetProjectionMatrix());
    // GLPopMatrix tests stereo for itself, so the setting must be the same at both calls;
    // otherwise the eye stacks would be saved and restored unequally often.
    if (!device.GetStereoEnabled())
        return;
    // Two eyes with three kinds each make six matrices, each saved on a stack of its own.
    for (int32_t eye = 0; eye < 2; ++eye)
        for (int32_t slot = 0; slot < 3; ++slot)
        {
            Matrix4x4f matrix;
            device.GetStereoMatrix(eye, kStereoKinds[slot], matrix);
            GetStereoMatrixStack(eye, slot).Save(matrix);
        }
}

void GLPopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    // The three values are taken from their stacks before the device is changed.
    const Matrix4x4f world = GetImmediateMatrixStack(kImmediateMatrixWorld).Restore();
    const Matrix4x4f view = GetImmediateMatrixStack(kImmediateMatrixView).Restore();
    const Matrix4x4f projection = GetImmediateMatrixStack(kImmediateMatrixProjection).Restore();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    if (!device.GetStereoEnabled())
        return;
    // Uses the same eye and slot numbers as the push, so each matrix returns to the eye and kind
    // it was read from.
    for (int32_t eye = 0; eye < 2; ++eye)
        for (int32_t slot = 0; slot < 3; ++slot)
            device.SetStereoMatrix(eye, kStereoKinds[slot], GetStereoMatrixStack(eye, slot).Restore());
}

namespace GL
{
void InvalidateState()
{
    // The matrices wait on the stacks during the invalidation and are then set again, so the
    // scripts' transforms outlive the reset of the device's state.
    GLPushMatrix();
    GetGfxDevice().InvalidateState();
    GLPopMatrix();
}

void LoadIdentity()
{
    GfxDevice& device = GetGfxDevice();
    // World and projection stay as they are, and so do the projections of the eyes below.
    device.SetViewMatrix(Identity());
    if (!device.GetStereoEnabled())
        return;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, kStereoMatrixView, Identity());
        device.SetStereoMatrix(eye, kStereoMatrixKind4, Identity());
    }
}

void LoadProjection(const Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(matrix);
    // With an identity view, vertices after the world transform go straight into the given
    // projection.
    device.SetViewMatrix(Identity());
    if (!device.GetStereoEnabled())
        return;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        // Reads the projection back from the device rather than using the argument, so it has to
        // come after SetProjectionMatrix above.
        device.SetStereoMatrix(eye, kStereoMatrixProjection, device.GetProjectionMatrix());
        device.SetStereoMatrix(eye, kStereoMatrixView, Identity());
        device.SetStereoMatrix(eye, kStereoMatrixKind4, Identity());
    }
}

void LoadOrtho()
{
    // The corners of the target become (0, 0) and (1, 1), so x = 0.5 lies in the middle whatever
    // the resolution.
    LoadPixelMatrixArgs(0.0f, 1.0f, 0.0f, 1.0f);
}

void LoadPixelMatrix()
{
    Camera* camera = GetCurrentCamera();
    // Without a current camera there is no rectangle to map, and the matrices in force stay.
    if (camera == nullptr)
        return;
    const Rectf rect = camera->GetPixelRect();
    // The edges are absolute, not sizes: a rectangle with x 100 and width 800 gives left 100 and
    // right 900.
    LoadPixelMatrixArgs(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height);
}

void LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    Matrix4x4f ortho;
    // A near plane of -1 keeps vertices at z = 0 inside the volume instead of on its boundary,
    // which suits flat drawing. LoadProjection then also resets the view, so the coordinates are
    // not moved by a camera.
    ortho.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    LoadProjection(ortho);
}
} // namespace GL
