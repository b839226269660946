/*
 * Keeps a camera's effects in two ordered lists and runs a list as a chain of script callbacks
 * from a source texture to a destination. Entries arrive through the script hooks, which find the
 * camera on the game object and pass them to the ImageFilters of its render loop.
 * RenderOpaqueEffects and RenderFinalEffects choose source and destination from the current camera
 * stack, or from the camera itself without one, and hand a copy of their list to RunChain. There a
 * null texture stands for the back buffer, and a source equal to the destination means the image
 * is processed in place.
 */
#include "Runtime/Cameras/ImageFilters.h"

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The surface option that tells a device whether a multisampled target's
// contents must be resolved (4) or not (0).
constexpr int32_t kSurfaceResolveOption = 4;

// The position of the target among its game object's components; -1 when it
// is no component of one.
int32_t ComponentIndex(const ImageFilterEntry& entry)
{
    // The target may be any Object, so the cast is checked at run time. The result -1 sorts before
    // real component positions, so AddImageFilter puts such an entry ahead of the components'
    // effects.
    const Component* component = dynamic_cast<const Component*>(entry.target);
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

void RemoveFrom(ImageFilterList& list, const ImageFilterEntry& entry)
{
    // Runs from the back so that an erase shifts just the elements already visited.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].SameEffect(entry))
            list.erase(list.begin() + i);
}

// Whether scripts are told the device runs image effects (SystemInfo).
bool DeviceSupportsImageEffects()
{
    // The pointer is tested first, so the capabilities are not read without a device.
    return GetGfxDevicePointer() != nullptr && GetGraphicsCaps().npotRenderTextureSupport > 0;
}

void SurfacesOf(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    depth = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
}

// A multisampled target is told whether its contents will be resolved.
void PrepareTarget(RenderTexture* texture, bool multisampled)
{
    RenderSurfaceHandle color = nullptr, depth = nullptr;
    SurfacesOf(texture, color, depth);
    // An absent or single-sampled colour surface ends the work here, and the depth surface then
    // keeps its option as well.
    if (color == nullptr || color->samples <= 1)
        return;
    GfxDevice& device = GetGfxDevice();
    const int32_t option = multisampled ? kSurfaceResolveOption : 0;
    device.SetRenderSurfaceOption(color, option);
    if (depth != nullptr)
        device.SetRenderSurfaceOption(depth, option);
}

// The effect draws every pixel of its destination: the old colour is not
// needed, the depth is.
void ApplyTargetHints(RenderTexture* texture)
{
    RenderSurfaceHandle color = nullptr, depth = nullptr;
    SurfacesOf(texture, color, depth);
    GfxDevice& device = GetGfxDevice();
    // The screen's colour surface (backBuffer not 0) is left out of the discard, although the
    // effect overwrites it too.
    if (color != nullptr && color->backBuffer == 0)
        device.DiscardContents(color);
    if (depth != nullptr)
        device.MarkSurfaceRestoreExpected(depth);
}

RenderTexture* ChainTemporary(bool hdr, const RenderTexture* current)
{
    GfxDevice& device = GetGfxDevice();
    RenderBufferManager& pool = GetRenderBufferManager();
    // A 2D array image gets array temporaries, so the steps of a chain keep the same dimension. A
    // null current, the back buffer, counts as no array.
    const bool array = current != nullptr && current->GetDimension() == kTexDim2DArray;
    const int32_t format = hdr ? device.GetDefaultHDRRenderTextureFormat() : device.GetDefaultRenderTextureFormat();
    RenderTexture* texture = pool.GetTempBufferWithFlags(-1, -1, 0, format, array ? kRTFlag2DArray : 0u, array ? 2 : 0,
                                                         0, pool.GetDefaultVRUsage(), 1);
    if (texture != nullptr)
    {
        texture->SetName("ImageEffects Temp");
        texture->SetTexelHeightSign(true);
    }
    return texture;
}

void EnsureCreated(RenderTexture* texture)
{
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
}

void ReleaseUnlessSource(RenderTexture* texture, const RenderTexture* source)
{
    // The source belongs to the caller and must not go to the pool. In the first step of a chain
    // the current texture still is the source, and this test turns that release into nothing.
    if (texture != nullptr && texture != source)
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}

// The stack's current texture: the back buffer in mode 2; in mode 1 the
// key's texture, or the texture of the camera's first target buffer while a
// later camera of the stack follows.
RenderTexture* StackTexture(const CameraStackState& state)
{
    if (state.targetMode == kStackTargetBackBuffer)
        return nullptr;
    if (state.targetMode == kStackTargetTexture)
    {
        // The key's own texture wins. Without one, a camera that others follow uses its first
        // colour target; the last camera, or a stack with no current camera, gets null.
        if (state.key.targetTexture != nullptr)
            return state.key.targetTexture;
        if (state.currentCamera != nullptr && !state.IsCurrentLast())
            return state.currentCamera->GetRuntimeSettings().targetColorTextures[0];
        return nullptr;
    }
    return state.currentTarget;
}
} // namespace

bool IsFloatRenderTextureFormat(int32_t format)
{
    // The range includes both ends: 11 and 15 count as floating point, 16 does not.
    return format == 1 || format == 2 || format == 3 || (format >= 11 && format <= 15) || format == 22;
}

void ImageFilters::AddImageFilter(const ImageFilterEntry& entry)
{
    // Removing first keeps an effect from being listed twice. It also moves an effect whose opaque
    // flag has changed, since equality ignores the flags and both lists are searched.
    RemoveImageFilter(entry);
    ImageFilterList& list = entry.opaque ? m_Opaque : m_Normal;
    const int32_t index = ComponentIndex(entry);
    size_t position = 0;
    // Searching from the back places an entry behind those with the same index. With indices 1, 3,
    // 5 and a new 3, the 5 is passed, the 3 at position 1 matches, and the entry goes in at
    // position 2. Indices are looked up at each insertion, not stored.
    for (size_t i = list.size(); i-- > 0;)
        if (ComponentIndex(list[i]) <= index)
        {
            position = i + 1;
            break;
        }
    list.insert(list.begin() + position, entry);
}

void ImageFilters::RemoveImageFilter(const ImageFilterEntry& entry)
{
    RemoveFrom(m_Opaque, entry);
    RemoveFrom(m_Normal, entry);
}

RenderTexture* ImageFilters::RenderOpaqueEffects(Camera& camera)
{
    // A copy: an effect may enable or disable others while the chain runs.
    const ImageFilterList effects(m_Opaque);
    CameraStackState* state = GetRenderManager().GetCurrentCameraStack();
    // The opaque chain works in place, so with no effects it does nothing, and a lone effect reads
    // a copy that RunChain makes.
    RenderTexture* texture = state != nullptr ? StackTexture(*state) : camera.GetActiveTexture();
    RunChain(ShadingContext::GetGlobal(), texture, texture, effects);
    return state != nullptr ? state->GetRenderTarget() : texture;
}

RenderTexture* ImageFilters::RenderFinalEffects(Camera& camera)
{
    const ImageFilterList effects(m_Normal);
    CameraStackState* state = GetRenderManager().GetCurrentCameraStack();
    if (state == nullptr)
    {
        // Without a stack the two textures may differ, and then RunChain copies the image across
        // even when the list is empty.
        RunChain(ShadingContext::GetGlobal(), camera.GetActiveTexture(), camera.GetTargetTexture(), effects);
        return camera.GetTargetTexture();
    }
    RenderTexture* source = StackTexture(*state);
    const Camera* current = state->currentCamera != nullptr ? state->currentCamera : &camera;
    // A stack without a current camera is treated like one at its last camera.
    const bool last = state->currentCamera == nullptr || state->IsCurrentLast();
    RenderTexture* destination = nullptr;
    // In both fixed target modes the destination equals the source; for the back buffer both are
    // null. In the remaining modes the last camera writes to its own target texture, while an
    // earlier one writes back into the stack's current target, which is also its source.
    if (state->targetMode == kStackTargetTexture)
        destination = source;
    else if (state->targetMode != kStackTargetBackBuffer)
        destination = last ? current->GetTargetTexture() : state->currentTarget;
    RunChain(ShadingContext::GetGlobal(), source, destination, effects);
    if (!last)
        return state->GetRenderTarget();
    return state->targetMode == kStackTargetBackBuffer ? nullptr : current->GetTargetTexture();
}

void ImageFilters::RunChain(ShadingContext* globalProperties, RenderTexture* source, RenderTexture* destination,
                            const ImageFilterList& effects)
{
    // The default blits take the global shading context themselves.
    (void)globalProperties;
    // This test comes before the copy for an empty list, so without image effects the destination
    // is not written at all.
    if (!DeviceSupportsImageEffects())
        return;
    if (effects.empty())
    {
        if (source != destination)
        {
            PrepareTarget(destination, true);
            ApplyTargetHints(destination);
            BlitToCurrentTarget(source, destination);
        }
        return;
    }

    // A null source starts the chain in low dynamic range.
    bool hdr = source != nullptr && IsFloatRenderTextureFormat(source->GetColorFormat());
    RenderTexture* current = source;
    // Handles all effects but the last. With A, B and C, A reads the source and writes T1, B reads
    // T1 and writes T2, T1 goes back to the pool, and C below reads T2 and writes the destination.
    // Writing i + 1 < size avoids an unsigned underflow.
    for (size_t i = 0; i + 1 < effects.size(); ++i)
    {
        const ImageFilterEntry& effect = effects[i];
        // Cleared before the temporary is requested, so this effect's own output is already low
        // dynamic range. Nothing sets the flag again later in the chain.
        if (effect.transformsToLDR)
            hdr = false;
        RenderTexture* temporary = ChainTemporary(hdr, current);
        ApplyTargetHints(temporary);
        EnsureCreated(temporary);
        effect.callback(*effect.target, current, temporary);
        // The release must follow the callback, which still reads this texture.
        ReleaseUnlessSource(current, source);
        current = temporary;
    }

    const ImageFilterEntry& last = effects.back();
    // With a lone effect, current is still the source, so this is the case of a chain in place.
    // Two null textures match as well, since both mean the back buffer.
    if (current == destination)
    {
        // The last effect cannot read and write the same target: it reads a
        // copy.
        RenderTexture* copy = ChainTemporary(hdr, current);
        // The copy reads the destination's contents, so the surface is told to resolve them before
        // the blit; the call after this block sets the option to 0 for the effect's own drawing.
        PrepareTarget(destination, true);
        ApplyTargetHints(copy);
        BlitToCurrentTarget(current, copy);
        ReleaseUnlessSource(current, source);
        current = copy;
    }
    PrepareTarget(destination, false);
    ApplyTargetHints(destination);
    EnsureCreated(destination);
    last.callback(*last.target, current, destination);
    ReleaseUnlessSource(current, source);
}

// --- The camera side -------------------------------------------------------------

void Camera::AddImageFilter(const ImageFilterEntry& entry)
{
    RenderLoop::GetImageFilters(*m_RenderLoop).AddImageFilter(entry);
}

void Camera::RemoveImageFilter(const ImageFilterEntry& entry)
{
    RenderLoop::GetImageFilters(*m_RenderLoop).RemoveImageFilter(entry);
}

bool AddCameraImageFilter(GameObject& gameObject, const ImageFilterEntry& entry)
{
    // The query asks for the Camera type, so the static cast fits its result, and a null result
    // stays null.
    Camera* camera = static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic()));
    if (camera == nullptr)
        return false;
    camera->AddImageFilter(entry);
    return true;
}

void RemoveCameraImageFilter(GameObject& gameObject, const ImageFilterEntry& entry)
{
    if (Camera* camera = static_cast<Camera*>(gameObject.QueryComponentByType(Camera::GetTypeStatic())))
        camera->RemoveImageFilter(entry);
}

namespace
{
bool AddScriptImageFilter(GameObject& gameObject, Object& owner, ScriptImageFilterCallback callback, bool opaque,
                          bool transformsToLDR)
{
    ImageFilterEntry entry;
    // The entry keeps a plain pointer that RunChain dereferences, so the effect must be removed
    // before its owner is destroyed.
    entry.target = &owner;
    entry.callback = callback;
    entry.opaque = opaque;
    entry.transformsToLDR = transformsToLDR;
    return AddCameraImageFilter(gameObject, entry);
}

void RemoveScriptImageFilter(GameObject& gameObject, Object& owner, ScriptImageFilterCallback callback)
{
    // The flags can keep their defaults: removal compares target and callback and searches both
    // lists, so an opaque effect is found too.
    ImageFilterEntry entry;
    entry.target = &owner;
    entry.callback = callback;
    RemoveCameraImageFilter(gameObject, entry);
}
} // namespace

void InstallImageFilterScriptHooks()
{
    // The current hooks are read first so that the other members of the structure keep their
    // values.
    ScriptRenderHooks hooks = GetScriptRenderHooks();
    hooks.addImageFilter = &AddScriptImageFilter;
    hooks.removeImageFilter = &RemoveScriptImageFilter;
    SetScriptRenderHooks(hooks);
}

void UninstallImageFilterScriptHooks()
{
    // Clears just the two members set by the install function and writes the others back
    // unchanged.
    ScriptRenderHooks hooks = GetScriptRenderHooks();
    hooks.addImageFilter = nullptr;
    hooks.removeImageFilter = nullptr;
    SetScriptRenderHooks(hooks);
}
