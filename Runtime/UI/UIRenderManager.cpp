#include "Runtime/UI/UIRenderManager.h"

#include <algorithm>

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
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
UIRenderManager* s_Manager = nullptr;
// The overlay projection's depth range either side of the canvas plane.
constexpr float kOverlayDepthRange = 1000.0f;
// The device's clear flags: 1 colour, 2 depth, 4 stencil.
constexpr uint32_t kClearStencil = 4;

const Canvas& RootOf(const Canvas& canvas)
{
    const Canvas* root = &canvas;
    while (root->parentCanvas != nullptr)
        root = root->parentCanvas;
    return *root;
}

// The managed will-render event, looked up once per load of the assemblies.
struct WillRenderMethod
{
    ScriptingMethod method;
    bool looked = false;
};
WillRenderMethod s_WillRender;

void ForgetWillRenderMethod()
{
    s_WillRender = WillRenderMethod();
}

void SendWillRenderCanvases()
{
    MonoManager* mono = GetMonoManagerPtr();
    if (mono == nullptr || mono->GetAssemblyImage(0) == nullptr)
        return;
    if (!s_WillRender.looked)
    {
        static bool registered = false;
        if (!registered)
        {
            Scripting::RegisterClassCache([] {}, &ForgetWillRenderMethod);
            registered = true;
        }
        s_WillRender.method =
            Scripting::FindMethodOrLog("OrvexEngine.dll", "OrvexEngine", "Canvas", "SendWillRenderCanvases");
        s_WillRender.looked = true;
    }
    if (!s_WillRender.method)
        return;
    ManagedMethodCall call(s_WillRender.method);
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
    for (Canvas* nested : canvas.nestedCanvases)
        if (nested != nullptr)
            MarkForRebuild(*nested);
}
} // namespace

Camera* GetRootWorldCamera(const Canvas& canvas)
{
    const int32_t camera = RootOf(canvas).worldCamera;
    return camera != 0 ? PPtr<Camera>::FromInstanceID(camera).Resolve() : nullptr;
}

int32_t GetEffectiveRenderMode(const Canvas& canvas)
{
    const int32_t mode = RootOf(canvas).renderMode;
    return mode == 1 && GetRootWorldCamera(canvas) == nullptr ? 0 : mode;
}

int32_t GetEffectiveSortingOrder(const Canvas& canvas)
{
    const Canvas* current = &canvas;
    while (current->parentCanvas != nullptr && !current->overrideSorting)
        current = current->parentCanvas;
    return current->sortingOrder;
}

float GetEffectiveScaleFactor(const Canvas& canvas)
{
    return RootOf(canvas).scaleFactor;
}

bool CompareCanvases(const Canvas* a, const Canvas* b)
{
    const int32_t modeA = GetEffectiveRenderMode(*a);
    const int32_t modeB = GetEffectiveRenderMode(*b);
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == 0)
    {
        const int32_t orderA = GetEffectiveSortingOrder(*a);
        const int32_t orderB = GetEffectiveSortingOrder(*b);
        if (orderA != orderB)
            return orderA < orderB;
    }
    else if (modeA == 1 && a->planeDistance != b->planeDistance)
        return a->planeDistance > b->planeDistance;
    return a->instanceID < b->instanceID;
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
        if (GetEffectiveRenderMode(*canvases[i]) == 1)
            if (Camera* camera = GetRootWorldCamera(*canvases[i]))
                canvases[i]->FitToCamera(*camera);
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
        const int32_t mode = GetEffectiveRenderMode(canvas);
        if (mode != 1 && mode != 2)
            continue;
        uint16_t counter = 0;
        Camera* own = GetRootWorldCamera(canvas);
        for (size_t c = 0; c < count; ++c)
        {
            Camera* camera = ResolveCamera(cameraIDs[c]);
            if (camera != nullptr && (mode == 2 || camera == own))
                canvas.EmitToCamera(*camera, counter, false);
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
        const int32_t mode = GetEffectiveRenderMode(canvas);
        if (mode == 2 || (mode == 1 && GetRootWorldCamera(canvas) == &camera))
        {
            uint16_t counter = 0;
            canvas.EmitToCamera(camera, counter, true);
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
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, float(width), 0.0f, float(height), -kOverlayDepthRange, kOverlayDepthRange);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f());
    }
    SetGUIZTestMode(8.0f);
    const dynamic_array<Canvas*>& canvases = s_Manager->GetRootCanvases();
    for (uint32_t i = 0; i < canvases.size(); ++i)
    {
        Canvas& canvas = *canvases[i];
        const Canvas* root = &canvas;
        while (root->parentCanvas != nullptr)
            root = root->parentCanvas;
        if (root->targetDisplay == display && GetEffectiveRenderMode(canvas) == 0)
            canvas.RenderOverlay();
    }
}

void UIRenderManager::AddRootCanvas(Canvas* canvas)
{
    if (canvas == nullptr || std::find(m_RootCanvases.begin(), m_RootCanvases.end(), canvas) != m_RootCanvases.end())
        return;
    if (GetEffectiveRenderMode(*canvas) != 0)
    {
        m_RootCanvases.push_back(canvas);
        return;
    }
    const int32_t order = GetEffectiveSortingOrder(*canvas);
    auto place = std::find_if(m_RootCanvases.begin(), m_RootCanvases.end(),
                              [&](const Canvas* listed) { return GetEffectiveSortingOrder(*listed) > order; });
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
        m_RootCanvases[i]->UpdateBatches();
}

void UIRenderManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    m_DirtyRenderers[canvas].insert(renderer);
}

void UIRenderManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    auto found = m_DirtyRenderers.find(canvas);
    if (found != m_DirtyRenderers.end())
        found->second.erase(renderer);
}

void UIRenderManager::RemoveCanvasDirtySet(Canvas* canvas)
{
    m_DirtyRenderers.erase(canvas);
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
        renderer->SyncToCanvas(fence);
    found->second.clear();
}
