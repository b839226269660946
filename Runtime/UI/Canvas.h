#pragma once

// The canvas: the root of a UI element hierarchy, which keeps the flat
// records of its canvas renderers and rebuilds its batches from them once a
// frame. This is its least form: a native record bound by hand to the
// transform of its game object (the canvas renderers below that transform
// find it), holding the renderer list (the world-to-canvas matrix, the
// renderers' slot pointers, the records and the flag word), the vertex and
// index totals of its records, the batch data, the parent canvas and the
// few settings the renderers read; the batch rebuild entry, the fit of a
// root canvas to its display or camera, the one-frame renderers a camera or
// world canvas hands each camera, and the overlay draw. The component
// itself (its stored form and script surface) grows here.
//
// The records are in the canvas's space (its transform's local space, taken
// at each batch update): a canvas is drawn at its transform's matrix.
//
// Ownership: the canvas owns its renderer list and batch data; the slots
// belong to the renderers, which the list only points at. A canvas must
// outlive the renderers bound to it or clear its list first
// (ClearRendererList, CanvasRenderer.h).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/CanvasBatchData.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
class Transform;
struct CanvasRendererList;

// The flag word of a canvas (its renderer list's).
enum : uint32_t
{
    kCanvasBatchesDirty = 1u << 2,
    kCanvasRebuildRendererList = 1u << 4,
};

// Where a canvas renderer stands in its canvas's list; the renderer owns it.
struct CanvasRendererSlot
{
    CanvasRendererList* list = nullptr;
    int32_t recordIndex = -1;
    int32_t slotIndex = -1;
    // Written by the canvas when it rebuilds its renderer list.
    int32_t absoluteDepth = -1;
};

class Canvas;

struct CanvasRendererList
{
    Matrix4x4f worldToCanvas;
    // Entries are null for released slots.
    dynamic_array<CanvasRendererSlot*> slots;
    dynamic_array<CanvasRendererRecord> records;
    uint32_t flags = 0;
    Canvas* canvas = nullptr;
};

class Canvas
{
public:
    // Binds the canvas to `transform` (null: none) until it is destroyed.
    explicit Canvas(Transform* transform);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The nearest canvas bound to `transform` or one of its parents; null
    // when none.
    static Canvas* FindInParents(const Transform* transform);

    Transform* GetTransform() const { return m_Transform; }
    // The canvas's game object is active (false without one).
    bool IsActive() const;

    // Rebuilds the renderer list: the records and slots of the renderers
    // bound to this canvas in hierarchy order (a pop slot after the records
    // of its element's descendants), one nested-canvas record per nested
    // canvas in place of its subtree (the nested list rebuilt in that
    // order), then the absolute depths from the nearest canvas at or above
    // that is a root or overrides sorting. Clears bit 4, sets bit 2.
    void RebuildRendererList();
    // The frame's batch update: waits for the previous rebuild, forgets the
    // cameras the batches were handed to, takes the canvas's current space
    // for the records, rebuilds the renderer list when asked (bit 4), syncs
    // the dirty renderers, schedules the batching jobs when the batches are
    // dirty (bit 2; what the cameras hold of the old ones is dropped), then
    // the same for the nested canvases.
    void UpdateBatches();
    // Fits a root overlay canvas's RectTransform to its target display (the
    // screen for display 0 or an unknown display): anchored at the lower
    // left, sized to the target over the scale factor, centred, unrotated
    // and scaled by the scale factor. Nothing for a nested canvas, another
    // mode, a plain transform or an unknown screen size; `recurse` is taken
    // for the nested canvases, which have nothing to fit yet.
    void UpdateRootTransform(bool recurse);
    // Fits a root camera canvas (mode 1) to `camera`: sized to the camera's
    // pixel rectangle over the scale factor, placed `planeDistance` along
    // the camera's view direction, turned as the camera, and scaled so that
    // the rectangle covers the camera's view at that distance.
    void FitToCamera(const Camera& camera);
    // Hands the canvas's batches to `camera` for this frame, as one-frame
    // renderers in drawing order, each taking the next sorting value of
    // `counter` (nested canvases in their place); once per camera and
    // frame, whichever of the two preparations comes first.
    void EmitToCamera(Camera& camera, uint16_t& counter, bool fromCameraRender);
    // Draws the canvas's batches now with the device's current projection:
    // waits for the rebuild, then issues the draw list (a nested canvas's
    // entry draws that canvas, unless it overrides sorting and is drawn on
    // its own).
    void RenderOverlay();

    // max(1, trunc(grid size x the larger side of the canvas rectangle)); 120
    // without a RectTransform.
    int32_t ComputeMinGridSize() const;

    // Numbers the slots of this canvas and its nested canvases from
    // `counter` in drawing order; returns the next number.
    int32_t AssignAbsoluteDepths(int32_t counter);

    // Starts the batching jobs over `recordCount` records (see
    // CanvasBatching.h); the outcome is read through `batchData` once its
    // batchFence and writeJobId completed. `vertexCount` and `indexCount`
    // are the canvas's running totals of its records; `canvasAlpha` the alpha
    // the canvas inherits (0 records are passed when it is not above 0).
    static void ScheduleBatchJobs(CanvasBatchData& batchData, int32_t recordCount, const CanvasRendererRecord* records,
                                  float canvasAlpha, uint32_t vertexCount, uint32_t indexCount,
                                  const BatchSettings& settings);

    // The enclosing canvas; null for a root.
    Canvas* parentCanvas = nullptr;
    dynamic_array<Canvas*> nestedCanvases;
    // 0 overlay, 1 camera, 2 world space.
    int32_t renderMode = 0;
    bool pixelPerfect = false;
    int16_t sortingOrder = 0;
    bool overrideSorting = false;
    float planeDistance = 100.0f;
    float scaleFactor = 1.0f;
    int32_t targetDisplay = 0;
    // 0 reads as 0.1.
    float sortingGridNormalizedSize = 0.1f;
    uint32_t additionalShaderChannels = 0;
    // The alpha of the groups down to this canvas (set by UpdateBatches).
    float accumulatedAlpha = 1.0f;
    // The camera's instance identifier; 0 for none.
    int32_t worldCamera = 0;
    // Orders canvases that compare equal otherwise (the component's
    // instance identifier).
    int32_t instanceID = 0;
    CanvasRendererList rendererList;
    CanvasBatchData batchData;
    // Totals of what the records contribute (the buffers are sized by them).
    int64_t vertexCount = 0;
    int64_t indexCount = 0;

private:
    // The counted geometry the one-frame renderers hold, made again whenever
    // the batch buffers change.
    CanvasBatchGeometry* CurrentGeometry();
    // Drops the geometry (its renderers draw nothing more) and the cameras
    // handed to.
    void ReleaseGeometry();
    Matrix4x4f GetCanvasToWorld() const;
    // The nested canvas the next nested entry of the draw list draws (null:
    // none here); advances `next`.
    Canvas* NextNestedToDraw(uint32_t& next) const;

    Transform* m_Transform = nullptr;
    // Tells the one-frame renderers when the geometry they hold goes away.
    CanvasListenerList m_Listeners;
    CanvasBatchGeometry* m_Geometry = nullptr;
    CanvasBatchVertexFormat m_VertexFormat;
    CanvasBatchDrawMode m_DrawMode;
    dynamic_array<int32_t> m_EmittedCameras{kMemRenderer};
};
