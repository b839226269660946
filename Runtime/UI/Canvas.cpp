#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/UI/CanvasGroup.h"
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
    ReleaseGeometry();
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

namespace
{
// The canvas bound to exactly this transform.
Canvas* CanvasOn(const Transform* transform)
{
    for (Canvas* canvas : BoundCanvases())
        if (canvas->GetTransform() == transform)
            return canvas;
    return nullptr;
}

void CollectRenderers(Canvas& canvas, Transform& transform, bool isRoot)
{
    if (!isRoot)
        if (Canvas* nested = CanvasOn(&transform))
        {
            CanvasRendererRecord record;
            record.isNestedCanvas = 1;
            canvas.rendererList.records.push_back(record);
            nested->parentCanvas = &canvas;
            canvas.nestedCanvases.push_back(nested);
            return;
        }
    dynamic_array<CanvasRenderer*> popRenderers(kMemTempAlloc);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(CanvasRenderer::GetTypeStatic()))
                continue;
            CanvasRenderer& renderer = static_cast<CanvasRenderer&>(*component);
            if (renderer.GetCanvas() != &canvas)
                continue;
            renderer.AttachToCanvas(&canvas, false);
            if (renderer.GetHasPopInstruction())
                popRenderers.push_back(&renderer);
        }
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(canvas, *transform.GetChild(i), false);
    for (CanvasRenderer* renderer : popRenderers)
        renderer->AttachToCanvas(&canvas, true);
}
} // namespace

void Canvas::RebuildRendererList()
{
    CanvasRenderer::ResetRendererList(batchData.batchFence, rendererList);
    nestedCanvases.clear();
    if (m_Transform != nullptr)
        CollectRenderers(*this, *m_Transform, true);
    Canvas* top = this;
    while (top->parentCanvas != nullptr && !top->overrideSorting)
        top = top->parentCanvas;
    top->AssignAbsoluteDepths(0);
    rendererList.flags = (rendererList.flags & ~kCanvasRebuildRendererList) | kCanvasBatchesDirty;
}

int32_t Canvas::AssignAbsoluteDepths(int32_t counter)
{
    uint32_t nextNested = 0;
    int32_t positions = 0;
    // A nested canvas that overrides sorting numbers its own slots.
    auto numberNested = [&]()
    {
        Canvas* nested = nestedCanvases[nextNested++];
        if (nested != nullptr && !nested->overrideSorting)
            counter = nested->AssignAbsoluteDepths(counter);
        ++positions;
    };
    for (CanvasRendererSlot* slot : rendererList.slots)
    {
        if (slot == nullptr)
        {
            ++positions;
            continue;
        }
        while (slot->recordIndex > positions && nextNested < nestedCanvases.size())
            numberNested();
        slot->absoluteDepth = counter++;
        ++positions;
    }
    while (nextNested < nestedCanvases.size())
        numberNested();
    return counter;
}

void Canvas::UpdateRootTransform(bool /*recurse*/)
{
    RectTransform* rect = dynamic_cast<RectTransform*>(m_Transform);
    if (rect == nullptr || parentCanvas != nullptr || GetEffectiveRenderMode(*this) != 0)
        return;
    int32_t width = 0;
    int32_t height = 0;
    if (!GetDisplaySize(targetDisplay, width, height))
        return;
    const float scale = GetEffectiveScaleFactor(*this);
    if (width <= 0 || height <= 0 || !(scale > 0.0f) || !std::isfinite(scale))
        return;
    // The setters store only values that differ, so a fitted canvas is not
    // marked changed again.
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
    rect->SetSizeDelta(Vector2f(float(width) / scale, float(height) / scale));
    rect->SetLocalPosition(Vector3f(float(width) * 0.5f, float(height) * 0.5f, 0.0f));
    rect->SetLocalScale(Vector3f(scale, scale, scale));
    rect->SetLocalRotation(Quaternionf::Identity());
}

int32_t Canvas::ComputeMinGridSize() const
{
    RectTransform* rect = dynamic_cast<RectTransform*>(m_Transform);
    if (rect == nullptr)
        return int32_t(kCanvasDefaultGridSize);
    const Rectf& area = rect->GetRect();
    const float size = sortingGridNormalizedSize > 0.0f ? sortingGridNormalizedSize : 0.1f;
    const float cells = size * std::max(area.width, area.height);
    // Written so that NaN gives 1.
    return cells >= 1.0f && cells < 2147483520.0f ? int32_t(cells) : (cells >= 1.0f ? INT32_MAX : 1);
}

void Canvas::UpdateBatches()
{
    WaitForCanvasRebuild(batchData);
    m_EmittedCameras.clear();
    // The records are kept in the canvas's space.
    rendererList.worldToCanvas = m_Transform != nullptr ? m_Transform->GetWorldToLocalMatrix() : Matrix4x4f();
    if (rendererList.flags & kCanvasRebuildRendererList)
        RebuildRendererList();
    if (UIRenderManager* manager = GetUIRenderManager())
        manager->UpdateDirtyRenderers(batchData.batchFence, this);
    const Transform* stop = parentCanvas != nullptr ? parentCanvas->m_Transform : nullptr;
    accumulatedAlpha = CanvasGroup::ComputeGroupAlpha(m_Transform, stop,
                                                      parentCanvas != nullptr ? parentCanvas->accumulatedAlpha : 1.0f);
    if (rendererList.flags & kCanvasBatchesDirty)
    {
        // What was handed to the cameras is rebuilt.
        ReleaseGeometry();
        BatchSettings settings;
        settings.cullEmptyRects = renderMode != 2 ? 1 : 0;
        settings.sortingGridNormalizedSize = sortingGridNormalizedSize > 0.0f ? sortingGridNormalizedSize : 0.1f;
        settings.minGridSize = ComputeMinGridSize();
        settings.channels = additionalShaderChannels;
        const bool visible = accumulatedAlpha > 0.0f;
        const auto clampCount = [](int64_t count) { return uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX)); };
        ScheduleBatchJobs(batchData, visible ? int32_t(rendererList.records.size()) : 0, rendererList.records.data(),
                          accumulatedAlpha, clampCount(vertexCount), clampCount(indexCount), settings);
        rendererList.flags &= ~kCanvasBatchesDirty;
    }
    for (Canvas* nested : nestedCanvases)
        if (nested != nullptr)
            nested->UpdateBatches();
}

bool Canvas::IsActive() const
{
    const GameObject* gameObject = m_Transform != nullptr ? m_Transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActive();
}
