/*
 * Takes a snapshot of the render state around a nested render and puts it back, and opens a device
 * frame for a render that arrives outside one. Save and Restore work as a pair on the same record.
 * Restore sets the camera first, then the render target, then the saved device values and
 * textures, so the saved values stand over anything the earlier steps set.
 */
#include "Runtime/Cameras/SavedRenderState.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const char* const kSavedTextures[] = {"_CameraDepthTexture", "_CameraDepthNormalsTexture"};
} // namespace

SavedRenderState::SavedRenderState() = default;
SavedRenderState::~SavedRenderState() = default;

void SavedRenderState::Save(ShadingContext* context)
{
    RenderManager& manager = GetRenderManager();
    Camera* camera = manager.GetCurrentCamera();
    currentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    currentStack = manager.GetCurrentCameraStack();
    RenderTexture* active = GetActiveRenderTexture();
    activeRenderTexture = active != nullptr ? active->GetInstanceID() : 0;
    if (GfxDevice* device = GetGfxDevicePointer())
    {
        viewport = device->GetViewport();
        scissorEnabled = device->IsScissorEnabled();
        scissorRect = device->GetScissorRect();
        srgbWrite = device->GetSRGBWrite();
        world = device->GetWorldMatrix();
        view = device->GetViewMatrix();
        projection = device->GetProjectionMatrix();
    }
    // Drops the copy of an earlier Save, so that a record reused with a null context does not
    // restore old textures.
    textures.reset();
    if (context != nullptr)
    {
        textures = std::make_unique<ShaderPropertySheet>();
        for (const char* name : kSavedTextures)
            textures->CopyTextureProperty(context->values, GetPropertyNameId(name));
    }
}

void SavedRenderState::Restore(ShadingContext* context)
{
    // The camera is looked up again by ID because it may have been destroyed since Save; its
    // properties are then skipped.
    Camera* camera = PPtr<Camera>::FromInstanceID(currentCamera).Resolve();
    GetRenderManager().SetCurrentCamera(camera, currentStack);
    if (camera != nullptr && context != nullptr)
        camera->SetupCameraProperties(*context, camera->GetCameraMatrices(), 0);
    RenderTexture::SetActive(PPtr<RenderTexture>::FromInstanceID(activeRenderTexture).Resolve());
    if (GfxDevice* device = GetGfxDevicePointer())
    {
        device->SetSRGBWrite(srgbWrite);
        // Viewport and scissor follow SetActive so that they apply to the restored target.
        device->SetViewport(viewport);
        if (scissorEnabled)
            device->SetScissorRect(scissorRect);
        else
            device->DisableScissor();
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device->SetWorldMatrix(world);
        device->UpdateViewProjectionMatrix();
    }
    if (context != nullptr && textures != nullptr)
        for (const char* name : kSavedTextures)
            context->values.CopyTextureProperty(*textures, GetPropertyNameId(name));
}

void ScopedDeviceFrame::Open()
{
    ok = true;
    began = false;
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
    {
        ok = false;
        return;
    }
    if (!device->IsInsideFrame())
    {
        device->BeginFrame();
        // Validity is asked only for a frame begun here; inside an open frame ok stays true.
        ok = device->IsValidState();
        began = true;
    }
}

void ScopedDeviceFrame::Close()
{
    // A frame that was already open is left to its owner. Clearing the flag makes a second Close
    // do nothing.
    if (began)
        if (GfxDevice* device = GetGfxDevicePointer())
            device->EndFrame();
    began = false;
}
