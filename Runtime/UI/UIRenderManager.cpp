#include "Runtime/UI/UIRenderManager.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
UIRenderManager* s_Manager = nullptr;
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
