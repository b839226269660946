// How a canvas reaches the screen: the camera canvas's fit to its camera,
// the one-frame renderers that hand a camera or world canvas's batches to a
// camera, and the overlay draw straight to the device.

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIRenderManager.h"

namespace
{
Transform* TransformOf(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

CanvasDrawRecord DrawRecordOf(const UIDrawCall& call)
{
    CanvasDrawRecord record;
    record.firstIndexByte = call.firstIndexByte;
    record.indexCount = call.indexCount;
    record.baseVertex = call.baseVertex;
    record.firstVertex = 0;
    record.vertexCount = call.vertexCount;
    record.properties = call.sheet;
    return record;
}

bool DrawCallInRange(const CanvasBatchData& batch, const UIDrawListEntry& entry)
{
    return entry.firstDrawCall >= 0 && entry.drawCallCount >= 0 &&
           int64_t(entry.firstDrawCall) + entry.drawCallCount <= int64_t(batch.drawCallCount);
}
} // namespace

Canvas* Canvas::NextNestedToDraw(uint32_t& next) const
{
    Canvas* nested = next < nestedCanvases.size() ? nestedCanvases[next] : nullptr;
    ++next;
    // One that overrides sorting is listed and drawn on its own.
    return nested != nullptr && !nested->overrideSorting ? nested : nullptr;
}

Matrix4x4f Canvas::GetCanvasToWorld() const
{
    return m_Transform != nullptr ? m_Transform->GetLocalToWorldMatrix() : Matrix4x4f();
}

CanvasBatchGeometry* Canvas::CurrentGeometry()
{
    if (batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr)
        return nullptr;
    if (m_Geometry != nullptr && m_Geometry->vertexBuffer == batchData.vertexBuffer &&
        m_Geometry->indexBuffer == batchData.indexBuffer)
        return m_Geometry;
    // The renderers of the old buffers draw nothing more.
    m_Listeners.NotifyDataGone();
    ReleaseCanvasObjectReference(m_Geometry);
    m_Geometry = ORVEX_NEW(CanvasBatchGeometry, kMemRenderer);
    m_Geometry->memoryLabel = kMemRenderer;
    m_Geometry->vertexBuffer = batchData.vertexBuffer;
    m_Geometry->indexBuffer = batchData.indexBuffer;
    return m_Geometry;
}

void Canvas::ReleaseGeometry()
{
    m_Listeners.NotifyDataGone();
    ReleaseCanvasObjectReference(m_Geometry);
    m_Geometry = nullptr;
    m_EmittedCameras.clear();
}

void Canvas::FitToCamera(const Camera& camera)
{
    RectTransform* rect = dynamic_cast<RectTransform*>(m_Transform);
    const Transform* cameraTransform = TransformOf(camera);
    if (rect == nullptr || parentCanvas != nullptr || cameraTransform == nullptr)
        return;
    const Rectf pixels = camera.GetPixelRect();
    const float scale = GetEffectiveScaleFactor(*this);
    if (!(pixels.width > 0.0f) || !(pixels.height > 0.0f) || !(scale > 0.0f) || !std::isfinite(scale))
        return;
    const CameraSettings& settings = camera.GetSettings();
    // The height the view covers at the plane distance, in world units.
    const float distance = planeDistance;
    const float viewHeight = settings.orthographic
                                 ? 2.0f * settings.orthographicSize
                                 : 2.0f * distance * std::tan(settings.fieldOfView * 0.5f * float(M_PI) / 180.0f);
    if (!std::isfinite(viewHeight) || !std::isfinite(distance))
        return;
    const float worldScale = viewHeight * scale / pixels.height;
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    cameraTransform->GetPositionAndRotation(cameraPosition, cameraRotation);
    const Vector3f forward = cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
    rect->SetSizeDelta(Vector2f(pixels.width / scale, pixels.height / scale));
    rect->SetPositionAndRotation(cameraPosition + forward * distance, cameraRotation);
    rect->SetLocalScale(Vector3f(worldScale, worldScale, worldScale));
}

void Canvas::EmitToCamera(Camera& camera, uint16_t& counter, bool /*fromCameraRender*/)
{
    const int32_t cameraID = camera.GetInstanceID();
    if (std::find(m_EmittedCameras.begin(), m_EmittedCameras.end(), cameraID) != m_EmittedCameras.end())
        return;
    m_EmittedCameras.push_back(cameraID);
    WaitForCanvasRebuild(batchData);
    CanvasBatchGeometry* geometry = CurrentGeometry();
    m_VertexFormat.stride = batchData.vertexStride;
    m_VertexFormat.declaration = batchData.vertexDeclaration;
    const Matrix4x4f canvasToWorld = GetCanvasToWorld();
    const AABB bounds =
        batchData.bounds.IsValid() ? batchData.bounds.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const GameObject* gameObject = m_Transform != nullptr ? m_Transform->GetGameObjectPtr() : nullptr;
    const int32_t layer = gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
    uint32_t nextNested = 0;
    for (const UIDrawListEntry& entry : batchData.drawList)
    {
        if (entry.kind == kUIDrawListNestedCanvas)
        {
            if (Canvas* nested = NextNestedToDraw(nextNested))
                nested->EmitToCamera(camera, counter, false);
            continue;
        }
        if (geometry == nullptr || !DrawCallInRange(batchData, entry) || entry.drawCallCount == 0)
            continue;
        Material* material = PPtr<Material>::FromInstanceID(entry.material).Resolve();
        CanvasBatchIntermediateRenderer* renderer = AddCanvasBatchIntermediateRenderer(
            &m_Listeners, geometry, &m_VertexFormat, &m_DrawMode, geometry, canvasToWorld, int16_t(counter++), bounds,
            material, layer, 0, false, &camera);
        for (int32_t i = 0; i < entry.drawCallCount; ++i)
            renderer->AddDrawEntry(DrawRecordOf(batchData.drawCalls[entry.firstDrawCall + i]), nullptr);
    }
}

void Canvas::RenderOverlay()
{
    WaitForCanvasRebuild(batchData);
    if (!IsGfxDevice() || batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr)
        return;
    ShadingContext* context = ShadingContext::GetGlobal();
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f canvasToWorld = GetCanvasToWorld();
    VertexStreamSource stream;
    stream.buffer = batchData.vertexBuffer;
    stream.stride = batchData.vertexStride;
    uint32_t nextNested = 0;
    for (const UIDrawListEntry& entry : batchData.drawList)
    {
        if (entry.kind == kUIDrawListNestedCanvas)
        {
            if (Canvas* nested = NextNestedToDraw(nextNested))
                nested->RenderOverlay();
            continue;
        }
        Material* material = PPtr<Material>::FromInstanceID(entry.material).Resolve();
        if (material == nullptr || context == nullptr || !DrawCallInRange(batchData, entry))
            continue;
        for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
        {
            const int32_t channels = material->SetPass(pass, *context, 0, 0);
            if (channels == -1)
                continue;
            device.SetWorldMatrix(canvasToWorld);
            for (int32_t i = 0; i < entry.drawCallCount; ++i)
            {
                const UIDrawCall& call = batchData.drawCalls[entry.firstDrawCall + i];
                if (call.sheet != nullptr)
                    device.ApplyPropertySheet(*call.sheet);
                DrawBufferRange range;
                range.topology = m_DrawMode.topology;
                range.firstIndexByte = call.firstIndexByte;
                range.indexCount = call.indexCount;
                range.baseVertex = call.baseVertex;
                range.firstVertex = 0;
                range.vertexCount = call.vertexCount;
                device.DrawBuffers(batchData.indexBuffer, &stream, 1, &range, 1, batchData.vertexDeclaration,
                                   uint32_t(channels));
            }
        }
    }
}
