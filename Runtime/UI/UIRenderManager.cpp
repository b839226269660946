#include "Runtime/UI/UIRenderManager.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
UIRenderManager* s_Manager = nullptr;

const Canvas& RootOf(const Canvas& canvas)
{
    const Canvas* root = &canvas;
    while (root->parentCanvas != nullptr)
        root = root->parentCanvas;
    return *root;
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
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(UIRenderManager, kMemRenderer);
}

void CleanupUIRenderManager()
{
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

void WillRenderCanvases()
{
    if (s_Manager != nullptr)
        s_Manager->UpdateCanvasBatches();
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
