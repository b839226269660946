// The render manager's side of a super-sized screenshot: every on-screen
// camera's viewport and every texture's mip bias saved, the biases lowered
// and the anisotropic limits raised for the capture, each tile rendered with
// the cameras' projections offset by a sub-pixel step, and everything given
// back at the end.

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Holds an instance id instead of a pointer, so a camera destroyed between begin and end resolves
// to null and is skipped.
struct SavedCamera
{
    int32_t id;
    Rectf viewport;
};
struct SavedTexture
{
    int32_t id;
    float mipBias;
};
struct SuperSizeState
{
    std::vector<SavedCamera> cameras;
    std::vector<SavedTexture> textures;
    int32_t anisoMin = -1;
    int32_t anisoMax = -1;
    bool srgbWrite = false;
};

// Allocated once and never deleted, so no destructor runs at exit; begin and end overwrite its
// content instead.
SuperSizeState& State()
{
    static SuperSizeState* s_State = new SuperSizeState();
    return *s_State;
}
} // namespace

void BeginSuperSizeCameras(int32_t factor)
{
    SuperSizeState& state = State();
    state = SuperSizeState();
    if (GfxDevice* device = GetGfxDevicePointer())
        state.srgbWrite = device->GetSRGBWrite();
    for (int32_t id : GetRenderManager().GetOnscreenCameras())
        if (const Camera* camera = PPtr<Camera>::FromInstanceID(id).Resolve())
            state.cameras.push_back({id, camera->GetSettings().normalizedViewPortRect});
    // Read before the next line forces both limits to 16, since these are the values the end step
    // puts back.
    Texture::GetGlobalAnisotropicFilteringLimits(state.anisoMin, state.anisoMax);
    Texture::SetGlobalAnisotropicFilteringLimits(16, 16);
    std::vector<Object*> textures;
    Object::FindObjectsOfType(Texture::GetTypeStatic(), textures);
    // Each tile is still screen-sized, so mip selection would suit the small image; a factor of 4
    // gives log2(4) + 1 = 3, turning a bias of 0 into -3.
    const float lower = std::log2(float(factor)) + 1.0f;
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        const float bias = texture->GetSettings().m_MipBias;
        // Saved for every texture found, though only 2D ones with more than one mip are lowered;
        // the others get their own value written back.
        state.textures.push_back({texture->GetInstanceID(), bias});
        if (texture->GetMipmapCount() > 1 && texture->GetDimension() == kTexDim2D)
            texture->SetMipMapBias(bias - lower);
    }
}

void RenderSuperSizeTile(int32_t column, int32_t row, int32_t factor)
{
    for (const SavedCamera& saved : State().cameras)
    {
        Camera* camera = PPtr<Camera>::FromInstanceID(saved.id).Resolve();
        if (camera == nullptr)
            continue;
        // Without this reset the matrix read below would still carry the previous tile's offset,
        // and the shifts would add up across tiles.
        camera->ResetProjectionMatrix();
        const Rectf rect = camera->GetPixelRect();
        Matrix4x4f projection = camera->GetProjectionMatrix();
        OffsetProjectionForTile(projection.m_Data, camera->GetSettings().orthographic, rect.width, rect.height,
                                column, row, factor);
        camera->SetProjectionMatrix(projection);
    }
    GetRenderManager().RenderCameras(0, nullptr);
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    // The GUI before the overlay, the other way round from a display's frame.
    const PlayerLoopHookTable& hooks = GetPlayerLoopHookTable();
    // The GUI is drawn with sRGB writes off; the overlay then gets the state saved at begin, which
    // also stays set for the next tile's cameras.
    device->SetSRGBWrite(false);
    if (hooks.displayGUIHook != nullptr)
        hooks.displayGUIHook(0);
    device->SetSRGBWrite(State().srgbWrite);
    if (hooks.renderOverlaysHook != nullptr)
        hooks.renderOverlaysHook(0);
}

// Needs a preceding BeginSuperSizeCameras: with fresh state the anisotropic limits passed on would
// be -1 and -1, not the limits in force.
void EndSuperSizeCameras()
{
    SuperSizeState& state = State();
    for (const SavedTexture& saved : state.textures)
        if (Texture* texture = PPtr<Texture>::FromInstanceID(saved.id).Resolve())
            texture->SetMipMapBias(saved.mipBias);
    Texture::SetGlobalAnisotropicFilteringLimits(state.anisoMin, state.anisoMax);
    for (const SavedCamera& saved : state.cameras)
        if (Camera* camera = PPtr<Camera>::FromInstanceID(saved.id).Resolve())
        {
            camera->ResetProjectionMatrix();
            camera->SetNormalizedViewportRect(saved.viewport);
        }
    if (GfxDevice* device = GetGfxDevicePointer())
        device->SetSRGBWrite(state.srgbWrite);
    state = SuperSizeState();
}
