/*
 * Builds the reference-counted context of one camera render, fills it from the camera and runs the
 * passes over it. CreateContext has to come first, because Prepare dereferences the loop's context
 * and DoRenderLoop returns without one; ReleaseContext ends the render. DoRenderLoop copies the
 * culling inputs into the context and splits the visible nodes into its opaque and transparent
 * lists, which the passes then consume. A deferred path hands back the objects it left over in a
 * separate list, and those go through the forward path before the skybox.
 */
#include "Runtime/RenderLoops/RenderLoop.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/RenderLoops/DeferredRendering.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

RenderLoopContext::RenderLoopContext()
{
    worldToCameraMatrix.SetIdentity();
}

RenderLoopContext::~RenderLoopContext()
{
    // Gives back the reference CreateContext took. It happens here and not when the loop lets go,
    // so a job that still holds the context keeps the scene data and its node queues alive too.
    if (renderSceneData != nullptr)
        renderSceneData->Release();
}

void RenderLoopContext::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this caller held the last
    // reference. The acquire-release order makes other threads' writes to the context visible
    // before it is destroyed. The label has to match the one CreateContext allocates with.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ORVEX_DELETE(this, kMemTempJobAlloc);
}

RenderLoop::~RenderLoop()
{
    // Only the context: a camera destroyed outside a render holds no grabs.
    DropContext();
}

void RenderLoop::DropContext()
{
    // Gives up the loop's own reference, which frees the context unless someone else still holds
    // one. Clearing the pointer turns a second call into a no-op.
    if (m_Context != nullptr)
    {
        m_Context->Release();
        m_Context = nullptr;
    }
}

void RenderLoop::CreateContext(Camera& camera, RenderSceneData& data, RenderLoop& loop)
{
    loop.DropContext();
    // A new context starts with a count of 1, and that is the loop's reference, so no AddRef goes
    // with storing it below.
    RenderLoopContext* context = ORVEX_NEW_ALIGNED(RenderLoopContext, kMemTempJobAlloc, 16);
    data.AddRef();
    context->camera = &camera;
    context->owner = &loop;
    context->renderSceneData = &data;
    // Both queue pointers point into the scene data, so they stay valid only as long as the
    // reference taken above.
    context->renderNodeQueue = &data.nodeQueue;
    context->commandBufferNodeQueue = &data.secondNodeQueue;
    if (const CameraStackState* stack = GetRenderManager().GetCurrentCameraStack())
        context->stackTargetMode = stack->targetMode;
    loop.m_Context = context;
}

void RenderLoop::ReleaseContext(RenderLoop& loop)
{
    // The camera's grab-pass textures go back to the pool.
    GrabPass::ReleaseAll();
    // Jobs that took their own reference may keep the context alive past this call, but the loop
    // can no longer reach it.
    loop.DropContext();
}

void RenderLoop::Prepare(RenderLoop& loop, bool disableQueueInterleave, bool hasReplacementShader)
{
    RenderLoopContext& context = *loop.m_Context;
    const Camera& camera = *context.camera;
    context.worldToCameraMatrix = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    context.targetRect = camera.GetRenderTargetRect();
    const CameraRuntimeSettings& runtime = camera.GetRuntimeSettings();
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (runtime.transparencySortFromSettings)
    {
        context.transparencySortMode = settings != nullptr ? settings->m_TransparencySortMode : 0;
        context.transparencySortAxis =
            settings != nullptr ? settings->m_TransparencySortAxis : Vector3f(0.0f, 0.0f, 1.0f);
    }
    else
    {
        context.transparencySortMode = runtime.transparencySortMode;
        context.transparencySortAxis = runtime.transparencySortAxis;
    }
    context.disableQueueInterleave = disableQueueInterleave;
    context.hasReplacementShader = hasReplacementShader;
    // Mode 0, from either source, leaves the choice to the projection: orthographic cameras get 2
    // (view depth), perspective ones 1 (distance). It has to run after both branches, so later
    // code finds 0 replaced.
    if (context.transparencySortMode == 0)
        context.transparencySortMode = camera.GetSettings().orthographic ? 2 : 1;
}

void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullResults& results, ShadowMapCache* shadowCache,
                  bool disableQueueInterleave)
{
    RenderLoopContext* context = loop.GetContext();
    if (context == nullptr || context->camera == nullptr)
        return;
    Camera& camera = *context->camera;
    GfxDevice& device = GetGfxDevice();

    // Copies, not links: the context is reference-counted and may outlive
    // the culling results.
    const ShadowCullingInput* input = results.shadowCullingInput;
    if (input != nullptr)
        CopyShadowCullingInput(context->shadowCullingInput, *input);
    // Without a shadow culling input, or with one lacking parameters, the scene parameters of the
    // culling results are used.
    context->cullingParameters =
        input != nullptr && input->cullingParameters != nullptr ? *input->cullingParameters : results.sceneParams;
    context->cameraShadowCache = shadowCache;

    // Read before any pass can change it, and put back in the last line.
    const bool wireframe = device.GetWireframe();
    // Splitting is handed the context, so the camera fields and the sort mode must be in it first.
    RenderLoop::Prepare(loop, disableQueueInterleave, results.replacement.shader != nullptr);
    RenderLoop::SplitRenderObjects(context->opaqueObjects, context->transparentObjects, *context, results.replacement);
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    // A deferred path fills these three. On the forward path they stay null and false, and reach
    // the final depth step that way.
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthPrepass = false;
    if (renderingPath == 2 || renderingPath == 3)
    {
        dynamic_array<RenderObjectData> remaining(renderingPath == 2 ? kMemTempAlloc : kMemTempJobAlloc);
        if (renderingPath == 2)
            DoLegacyDeferredLoop(*context, context->opaqueObjects, remaining, results, depthTexture,
                                 depthNormalsTexture, depthPrepass);
        else
            DoDeferredShadingLoop(*context, context->opaqueObjects, remaining, results, depthTexture,
                                  depthNormalsTexture, depthPrepass);
        RenderForwardOnlyObjectsInDeferred(*context, remaining, renderingPath, results, depthPrepass, depthTexture,
                                           depthNormalsTexture);
    }
    else
    {
        RenderForwardObjects(*context, context->opaqueObjects, results, true, false, true, 0);
    }

    camera.RenderSkybox();
    RenderMotionVectors(*context);
    RenderImageEffects(loop, true);
    // A camera setting decides whether transparent geometry uses the jittered projection, so the
    // matrices are set again between the opaque effects and the transparent pass.
    camera.ApplyMatricesToDevice(camera.GetRuntimeSettings().useJitteredProjectionForTransparent);
    RenderForwardObjects(*context, context->transparentObjects, results, false, false, false, 0);
    if (ShadingContext* shading = ShadingContext::GetGlobal())
        RenderDepthTextures(depthTexture, depthNormalsTexture, context->transparentObjects, depthPrepass, false, false,
                            *shading, *context);

    // Later code gets the camera's own matrices and the caller's wireframe state, whatever the
    // last pass left on the device.
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    device.SetViewMatrix(camera.GetCameraMatrices().view);
    device.SetWireframe(wireframe);
}

void RenderForwardOnlyObjectsInDeferred(RenderLoopContext& context, dynamic_array<RenderObjectData>& remainingObjects,
                                        int32_t renderingPath, CullResults& results, bool depthPrepass,
                                        RenderTexture* depthTexture, RenderTexture* depthNormalsTexture)
{
    if (remainingObjects.empty())
        return;
    RenderSettings* settings = GetRenderSettings();
    // Fog is a shared render setting, so its value is saved before path 3 turns it off and
    // restored at the end; otherwise the transparent pass that follows would also lose its fog.
    // Path 2 leaves the setting alone.
    const bool fog = settings != nullptr && settings->GetFogEnabled();
    if (renderingPath == 3 && settings != nullptr)
        settings->SetFogEnabled(false);
    RenderForwardObjects(context, remainingObjects, results, true, true, false, 0x80);
    if (ShadingContext* shading = ShadingContext::GetGlobal())
        RenderDepthTextures(depthTexture, depthNormalsTexture, remainingObjects, depthPrepass, true, true, *shading,
                            context);
    if (renderingPath == 3 && settings != nullptr)
        settings->SetFogEnabled(fog);
}

void RenderImageEffects(RenderLoop& loop, bool opaqueOnly)
{
    RenderLoopContext* context = loop.GetContext();
    if (context == nullptr || context->camera == nullptr)
        return;
    Camera& camera = *context->camera;
    RenderBufferManager& pool = GetRenderBufferManager();
    // The pool's default usage is shared by later users of the pool. Single-pass stereo overrides
    // it for this stage, and the saved value goes back at the end.
    const int32_t usage = pool.GetDefaultVRUsage();
    const bool stereo = GetGfxDevice().GetSinglePassStereo() != 0;
    if (stereo)
        pool.SetDefaultVRUsage(2);

    RenderNodeQueue nodes(kMemTempAlloc);
    ExecuteCameraEvent(camera, opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects,
                       nodes);
    ImageFilters& filters = RenderLoop::GetImageFilters(loop);
    // The filters' result becomes the active texture before the shader properties are set, and the
    // closing camera event runs last, so its commands find the finished result of this stage.
    camera.SetActiveTexture(opaqueOnly ? filters.RenderOpaqueEffects(camera) : filters.RenderFinalEffects(camera));
    if (ShadingContext* shading = ShadingContext::GetGlobal())
        camera.SetCameraShaderProps(*shading, kRenderFlagSetRenderTarget);
    ExecuteCameraEvent(camera, opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, nodes);

    if (stereo)
        pool.SetDefaultVRUsage(usage);
}

void DrawVROcclusionMesh(const Camera& camera)
{
    const VRDeviceQueries* vr = GetCameraServices().vr;
    // Both the device table and its callback may be absent; either way nothing is drawn.
    if (vr != nullptr && vr->drawOcclusionMesh != nullptr)
        vr->drawOcclusionMesh(camera.GetSettings().normalizedViewPortRect);
}
