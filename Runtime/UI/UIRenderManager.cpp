#include "Runtime/UI/UIRenderManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
UIRenderManager* s_Manager = nullptr;
// The device's clear flags: 1 colour, 2 depth, 4 stencil.
constexpr uint32_t kClearStencil = 4;

void SendWillRenderCanvases()
{
    MonoManager* mono = GetMonoManagerPtr();
    if (mono == nullptr || mono->GetAssemblyImage(0) == nullptr)
        return;
    const ScriptingMethod& method = GetCanvasScriptingCache().sendWillRenderCanvases;
    if (!method)
        return;
    ManagedMethodCall call(method);
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}

void SetGUIZTestMode(float mode)
{
    if (ShadingContext::GetGlobal() != nullptr)
        Shader::SetGlobalFloat(GetPropertyNameId("orvex_GUIZTestMode"), mode);
}

Camera* ResolveCamera(int32_t instanceID)
{
    return instanceID != 0 ? PPtr<Camera>::FromInstanceID(instanceID).Resolve() : nullptr;
}

void MarkForRebuild(Canvas& canvas)
{
    canvas.rendererList.flags |= kCanvasRebuildRendererList;
    canvas.MarkNestedOrderDirty();
}

// NaN as the farthest distance, so that the order stays strict.
float OrderedDistance(float distance)
{
    return std::isnan(distance) ? INFINITY : distance;
}
} // namespace

bool CompareCanvases(const Canvas* a, const Canvas* b)
{
    const int32_t modeA = a->GetRenderMode();
    const int32_t modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == int32_t(CanvasRenderMode::Overlay))
    {
        const int32_t orderA = a->GetSortingOrder();
        const int32_t orderB = b->GetSortingOrder();
        if (orderA != orderB)
            return orderA < orderB;
    }
    else if (modeA == int32_t(CanvasRenderMode::CameraPlane))
    {
        const float distanceA = OrderedDistance(a->GetPlaneDistance());
        const float distanceB = OrderedDistance(b->GetPlaneDistance());
        if (distanceA != distanceB)
            return distanceA > distanceB;
    }
    return a->GetInstanceID() < b->GetInstanceID();
}

UIRenderManager* GetUIRenderManager()
{
    return s_Manager;
}

void InitializeUIRenderManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = ORVEX_NEW_ALIGNED(UIRenderManager, kMemRenderer, 16);
    GetGlobalCallbacks().cameraPreRender.Register(&OnCameraRender);
}

void CleanupUIRenderManager()
{
    if (s_Manager == nullptr)
        return;
    GetGlobalCallbacks().cameraPreRender.Unregister(&OnCameraRender);
    ORVEX_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

void UpdateRootCanvasTransforms()
{
    if (s_Manager == nullptr)
        return;
    const dynamic_array<Canvas*>& canvases = s_Manager->GetRootCanvases();
    for (uint32_t i = 0; i < canvases.size(); ++i)
        canvases[i]->UpdateRootTransform(false);
}

bool GetDisplaySize(int32_t display, int32_t& width, int32_t& height)
{
    const ShellScreenHooks& screen = GetShellScreenHooks();
    width = height = 0;
    if (display > 0 && screen.getDisplaySize != nullptr && screen.getDisplaySize(display, width, height))
        return true;
    return GetShellScreenSize(width, height);
}

void UpdateCameraCanvases()
{
    if (s_Manager == nullptr)
        return;
    const dynamic_array<Canvas*>& canvases = s_Manager->GetRootCanvases();
    for (uint32_t i = 0; i < canvases.size(); ++i)
        if (canvases[i]->GetRenderMode() == int32_t(CanvasRenderMode::CameraPlane))
            canvases[i]->ApplyCameraTransform();
}

void WillRenderCanvases()
{
    if (s_Manager == nullptr)
        return;
    SendWillRenderCanvases();
    // The event may have ended the UI.
    if (s_Manager != nullptr)
        s_Manager->UpdateCanvasBatches();
}

void PrepareCanvasesForCameras(const int32_t* cameraIDs, size_t count)
{
    if (s_Manager == nullptr)
        return;
    SetGUIZTestMode(4.0f);
    const dynamic_array<Canvas*>& canvases = s_Manager->GetRootCanvases();
    for (uint32_t i = 0; i < canvases.size(); ++i)
    {
        Canvas& canvas = *canvases[i];
        const int32_t mode = canvas.GetRenderMode();
        if (mode == int32_t(CanvasRenderMode::Overlay))
            continue;
        uint16_t counter = 0;
        Camera* own = canvas.GetWorldCamera();
        for (size_t c = 0; c < count; ++c)
        {
            Camera* camera = ResolveCamera(cameraIDs[c]);
            if (camera != nullptr && (mode == int32_t(CanvasRenderMode::World) || camera == own))
                canvas.EmitToCamera(camera, &counter, false);
        }
    }
}

void PrepareCanvasesForOffscreenCameras()
{
    const std::vector<int32_t>& cameras = GetRenderManager().GetOffscreenCameras();
    PrepareCanvasesForCameras(cameras.data(), cameras.size());
}

void PrepareCanvasesForOnscreenCameras()
{
    const std::vector<int32_t>& cameras = GetRenderManager().GetOnscreenCameras();
    PrepareCanvasesForCameras(cameras.data(), cameras.size());
}

void OnCameraRender(void* cameraPointer)
{
    if (s_Manager == nullptr || cameraPointer == nullptr)
        return;
    Camera& camera = *static_cast<Camera*>(cameraPointer);
    SetGUIZTestMode(4.0f);
    const dynamic_array<Canvas*>& canvases = s_Manager->GetRootCanvases();
    for (uint32_t i = 0; i < canvases.size(); ++i)
    {
        Canvas& canvas = *canvases[i];
        const int32_t mode = canvas.GetRenderMode();
        if (mode == int32_t(CanvasRenderMode::World) ||
            (mode == int32_t(CanvasRenderMode::CameraPlane) && canvas.GetWorldCamera() == &camera))
        {
            uint16_t counter = 0;
            canvas.EmitToCamera(&camera, &counter, true);
        }
    }
}

void RenderOverlayCanvases(int32_t display)
{
    if (s_Manager == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearStencil, clearColor, 1.0f, 0);
    int32_t width = 0;
    int32_t height = 0;
    GetDisplaySize(display, width, height);
    device.SetViewport(Rectf(0.0f, 0.0f, float(width), float(height)));
    if (width > 0 && height > 0)
    {
        int32_t screenParams = -1;
        if (FindBuiltinVectorParam("_ScreenParams", screenParams))
            device.GetBuiltinParamValues().vectors[screenParams] =
                Vector4f(float(width), float(height), 1.0f + 1.0f / float(width), 1.0f + 1.0f / float(height));
    }
    SetGUIZTestMode(8.0f);
    const dynamic_array<Canvas*>& canvases = s_Manager->GetRootCanvases();
    for (uint32_t i = 0; i < canvases.size(); ++i)
    {
        Canvas& canvas = *canvases[i];
        if (canvas.GetTargetDisplay() == display && canvas.GetRenderMode() == int32_t(CanvasRenderMode::Overlay))
            canvas.RenderOverlay();
    }
}

void UIRenderManager::AddRootCanvas(Canvas* canvas)
{
    if (canvas == nullptr || std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas) != m_RootCanvases.end())
        return;
    if (canvas->GetRenderMode() != int32_t(CanvasRenderMode::Overlay))
    {
        m_RootCanvases.push_back(canvas);
        return;
    }
    const int32_t order = canvas->GetSortingOrder();
    auto place = std::find_if(m_RootCanvases.begin(), m_RootCanvases.end(),
                              [&](const Canvas* listed) { return listed->GetSortingOrder() > order; });
    m_RootCanvases.insert(place, canvas);
}

void UIRenderManager::RemoveRootCanvas(Canvas* canvas)
{
    m_RootCanvases.erase(std::remove(m_RootCanvases.begin(), m_RootCanvases.end(), canvas), m_RootCanvases.end());
    RemoveCanvasDirtySet(canvas);
}

void UIRenderManager::SortRootCanvases()
{
    std::stable_sort(m_RootCanvases.begin(), m_RootCanvases.end(), CompareCanvases);
}

int32_t UIRenderManager::GetCanvasRenderOrder(const Canvas* canvas) const
{
    auto found = std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas);
    return int32_t(found - m_RootCanvases.begin());
}

void UIRenderManager::MarkAllCanvasesForRebuild()
{
    for (Canvas* canvas : m_RootCanvases)
        MarkForRebuild(*canvas);
}

void UIRenderManager::UpdateCanvasBatches()
{
    for (uint32_t i = 0; i < m_RootCanvases.size(); ++i)
        m_RootCanvases[i]->UpdateBatches(false);
}

void UIRenderManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    // The renderer knows the set it is in: a second mark costs nothing.
    Canvas* listed = renderer->GetDirtySetCanvas();
    if (listed == canvas)
        return;
    if (listed != nullptr)
        RemoveDirtyRenderer(listed, renderer);
    m_DirtyRenderers[canvas].insert(renderer);
    renderer->SetDirtySetCanvas(canvas);
}

void UIRenderManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found != m_DirtyRenderers.end())
        found->second.erase(renderer);
    if (renderer->GetDirtySetCanvas() == canvas)
        renderer->SetDirtySetCanvas(nullptr);
}

void UIRenderManager::RemoveCanvasDirtySet(Canvas* canvas)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    for (CanvasRenderer* renderer : found->second)
        renderer->SetDirtySetCanvas(nullptr);
    m_DirtyRenderers.erase(found);
}

bool UIRenderManager::IsDirty(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() && found->second.count(renderer) != 0;
}

size_t UIRenderManager::GetDirtyCount(Canvas* canvas) const
{
    auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() ? found->second.size() : 0;
}

void UIRenderManager::UpdateDirtyRenderers(JobFence& fence, Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    // A sync never adds to the set (it only clears dirty bits).
    for (CanvasRenderer* renderer : found->second)
    {
        renderer->SyncToCanvas(fence);
        renderer->SetDirtySetCanvas(nullptr);
    }
    found->second.clear();
}
