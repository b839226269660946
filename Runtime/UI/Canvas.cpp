#include "Runtime/UI/Canvas.h"

#include <algorithm>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"

namespace
{
// The canvases bound to a transform, in binding order.
dynamic_array<Canvas*>& BoundCanvases()
{
    static dynamic_array<Canvas*> canvases(kMemRenderer);
    return canvases;
}
} // namespace

Canvas::Canvas(Transform* transform) : m_Transform(transform)
{
    rendererList.canvas = this;
    if (transform != nullptr)
        BoundCanvases().push_back(this);
}

Canvas::~Canvas()
{
    dynamic_array<Canvas*>& canvases = BoundCanvases();
    canvases.erase(std::remove(canvases.begin(), canvases.end(), this), canvases.end());
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->RemoveRootCanvas(this);
    CanvasRenderer::ClearRendererList(batchData.batchFence, rendererList);
    DestroyCanvasBatchData(batchData);
}

Canvas* Canvas::FindInParents(const Transform* transform)
{
    const dynamic_array<Canvas*>& canvases = BoundCanvases();
    for (; transform != nullptr; transform = transform->GetParent())
        for (Canvas* canvas : canvases)
            if (canvas->m_Transform == transform)
                return canvas;
    return nullptr;
}

bool Canvas::IsActive() const
{
    const GameObject* gameObject = m_Transform != nullptr ? m_Transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActive();
}
