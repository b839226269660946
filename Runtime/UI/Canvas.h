#pragma once

// The canvas: the component that turns a game object and the RectTransform
// subtree below it into a UI drawing surface. The canvas renderers of that
// subtree give it their geometry; the canvas keeps their flat records (its
// renderer list: the world-to-canvas matrix, the renderers' slot pointers,
// the records and the dirty word), the vertex and index totals of the
// records and the batch data, collects and numbers the records in hierarchy
// order, rebuilds its batches from them once a frame and draws them: on the
// display for an overlay canvas, through the cameras as one-frame renderers
// for a camera-plane or world canvas.
//
// Canvases nest. A canvas below another (active) canvas is nested: its
// geometry is batched on its own but drawn in its parent's order, and most of
// its settings (render mode, camera, scale factor, reference pixels per
// unit, target display, sorting grid size) are its root's. Root canvases and
// nested canvases that override sorting are listed by the UI render manager
// (UIRenderManager.h); a nested canvas without the override is listed in its
// parent's nested canvases instead.
//
// The records are in the canvas's space (its transform's local space, taken
// at each batch update): a canvas is drawn at its transform's matrix, and a
// nested canvas's entry in its parent's records is its rectangle in the
// parent's space.
//
// Persistent id 223 ("UI"), a Behaviour. Stored form (version 3): the
// Behaviour fields, then "m_RenderMode" (int), "m_Camera" (PPtr<Camera>),
// "m_PlaneDistance" (float), "m_PixelPerfect", "m_ReceivesEvents",
// "m_OverrideSorting", "m_OverridePixelPerfect" (bool),
// "m_SortingBucketNormalizedSize" (float), "m_AdditionalShaderChannelsFlag"
// (int), aligned, "m_SortingLayerID" (int), "m_SortingOrder" (SInt16) and
// "m_TargetDisplay" (SInt8). Data of version 2 or older carries no channel
// flag the canvas can use: it reads as 25 (normal, tangent and uv1).
//
// Ownership: the canvas owns its renderer list and batch data; the slots
// belong to the renderers, which the list only points at. Parent and nested
// pointers are kept both ways while the canvas is registered; a canvas that
// goes tells its renderers and children first.
//
// Threading: main thread. The batching jobs read the records and write the
// batch data: the canvas waits on its batch fence before it touches either.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Renderers/CanvasBatchData.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
class CanvasRenderer;
class GameObject;
class Material;
class Transform;
struct CanvasRendererList;
struct GfxBuffer;
struct PixelSnapSpace;

enum class CanvasRenderMode : int32_t
{
    // Drawn on top of a display in screen pixels.
    Overlay = 0,
    // Placed in front of a camera at the plane distance, drawn by it.
    CameraPlane = 1,
    // An ordinary object drawn by every camera.
    World = 2,
};

// The canvas's dirty word (its renderer list's): the batches are rebuilt
// (2), the records re-collected and numbered (4); most changes set both (6).
enum : uint32_t
{
    kCanvasBatchesDirty = 2,
    kCanvasRebuildRendererList = 4,
    kCanvasAllDirty = kCanvasBatchesDirty | kCanvasRebuildRendererList,
};

// Where a canvas renderer stands in its canvas's list; the renderer owns it.
struct CanvasRendererSlot
{
    CanvasRendererList* list = nullptr;
    int32_t recordIndex = -1;
    int32_t slotIndex = -1;
    // Written by the canvas when it numbers its renderer list.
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
    // Counts the changes of the slots and records outside the canvas's own
    // collection (attached, released, emptied, a renderer bound elsewhere).
    uint32_t modifications = 0;
};

// The managed will-render event, found after the assemblies load and
// forgotten before they unload; no method when the class lacks it.
struct CanvasScriptingCache
{
    ScriptingMethod sendWillRenderCanvases;
};
// Built on first use (Scripting::FindMethodOrLog, which logs a missing
// method).
const CanvasScriptingCache& GetCanvasScriptingCache();

// Whether nested canvas `a` is ordered before `b`: for a non-overlay `a` the
// cached sorting layer values, then the effective sorting orders (both as
// signed 16-bit values), then the render order (-1, not placed, last).
bool CompareNestedCanvases(const Canvas* a, const Canvas* b);

class Canvas : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Canvas(MemoryLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    ORVEX_DECLARE_CLASS(Canvas, Behaviour)

    // The device-lost entry; the two message handlers join after the
    // messages are numbered (PostInitializeClass).
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;
    // Remembers a deactivation for destruction: a canvas that goes is no
    // parent for the canvases below it.
    void Deactivate(int32_t deactivationMode) override;
    // Releases the batch data and sets the dirty word to 6.
    virtual void DropBatches();

    // The nearest canvas on `transform`'s game object or its ancestors'; null
    // when none.
    static Canvas* FindInParents(const Transform* transform);
    Transform* GetTransform() const;
    // The canvas's game object is active (false without one).
    bool IsActive() const;

    // --- effective values (walks of the parent pointers) ---
    // The root's render mode; a camera-plane root whose camera does not
    // resolve counts as overlay.
    int32_t GetRenderMode() const;
    bool GetPixelPerfect() const;
    // The nearest canvas at or above that is a root or overrides sorting.
    Canvas* GetSortingRoot();
    const Canvas* GetSortingRoot() const;
    int32_t GetSortingLayerID() const;
    int16_t GetSortingOrder() const;
    // The name of the canvas's own sorting layer id.
    CoreString GetSortingLayerName() const;
    int32_t GetTargetDisplay() const;
    // The root's size; 0.1 for a stored 0.
    float GetNormalizedSortingGridSize() const;
    // 120 without a RectTransform; else trunc(normalized size x the larger
    // side of the canvas's size delta), at least 1.
    int32_t GetSortingGridSize() const;
    // The enabled canvas groups from this canvas up to its parent's, times
    // the parent's combined alpha (see CanvasGroup::ComputeGroupAlpha).
    float GetCombinedAlpha() const;
    Matrix4x4f GetRootWorldToLocalMatrix() const;
    Matrix4x4f GetRootLocalToWorldMatrix() const;
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    float GetScaleFactor() const;
    float GetReferencePixelsPerUnit() const;
    // The root's camera; null when it does not resolve.
    Camera* GetWorldCamera() const;
    // The space `element` snaps to whole pixels in (RectTransformUtility.h):
    // the root canvas's rectangle at its scale factor. False (nothing snaps)
    // for a world canvas, one that is not pixel perfect and a scale factor
    // of 0.
    bool GetPixelSnapSpace(const Transform& element, PixelSnapSpace& space) const;

    // --- the canvas's own values ---
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    int32_t GetCameraInstanceID() const { return m_Camera.GetInstanceID(); }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetOwnPixelPerfect() const { return m_PixelPerfect; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    int32_t GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetOwnSortingOrder() const { return m_SortingOrder; }
    int8_t GetOwnTargetDisplay() const { return m_TargetDisplay; }
    float GetOwnScaleFactor() const { return m_ScaleFactor; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    float GetRenderOrder() const { return m_RenderOrder; }
    uint32_t GetDirtyFlags() const { return rendererList.flags; }

    // --- setters (the table of rules is in the .cpp) ---
    void SetRenderMode(int32_t mode);
    void SetCamera(int32_t cameraInstanceID);
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value);
    void SetPlaneDistance(float value);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int16_t order);
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const CoreString& name);
    void SetTargetDisplay(int32_t display);
    void SetNormalizedSortingGridSize(float value);
    void SetAdditionalShaderChannels(int32_t bits);

    // --- hierarchy ---
    // Finds the parent canvas (the nearest canvas above whose game object is
    // active or that is registered; never one being destroyed) and moves to
    // its place when it changed.
    void UpdateParentCanvas();
    void AddNestedCanvas(Canvas* canvas);
    void RemoveNestedCanvas(Canvas* canvas);
    // Moves a nested canvas between its parent's nested list and the UI
    // render manager after m_OverrideSorting changed.
    void OverrideSortingChanged();
    void MarkBoundsDirtyUpwards();
    // The order-dirty bit on every nested canvas below, recursively.
    void MarkNestedOrderDirty();
    // DropBatches on every loaded canvas (the device-lost callback).
    static void DropAllBatches();

    // The canvas renderers that hold this canvas (CanvasRenderer::GetCanvas).
    void BindRenderer(CanvasRenderer& renderer);
    void UnbindRenderer(CanvasRenderer& renderer);
    size_t GetBoundRendererCount() const { return m_BoundRenderers.size(); }

    // Message handlers ("OnTransformChanged", "OnCanvasHierarchyChanged").
    void OnTransformChanged(int32_t mask);
    void OnCanvasHierarchyChanged();

    // "Default UI Material" over "UI/Default", and "ETC1 Supported UI
    // Material" over "UI/DefaultETC1" (the default shader when the shader is
    // not found); made on first use, kept for the process.
    static Material* GetDefaultCanvasMaterial();
    static Material* GetETC1SupportedCanvasMaterial();

    // --- fitting (root overlay and camera-plane canvases) ---
    // Forces the RectTransform to cover the display (overlay) or the
    // camera's view at the plane distance (camera plane); with the flag a
    // camera-plane canvas is also placed in front of its camera. Nothing for
    // a nested or world canvas. Writes only what differs, without
    // notification, and queues the changes once.
    void UpdateRootTransform(bool alsoPlaceInFrontOfCamera);
    // Places a camera-plane root in front of its camera; adds the bits of
    // what it wrote (1 position, 2 rotation) to `changes`.
    void UpdateCameraTransform(uint32_t& changes);
    // The placement with its changes queued.
    void ApplyCameraTransform();
    Rectf GetPixelRect() const;

    // --- order, batching and drawing ---
    // The frame's update of this canvas and then its nested ones: waits for
    // the last rebuild, fits (refit), re-collects when the order is dirty,
    // applies the renderers' pending changes and schedules the batching
    // jobs when the batches are dirty.
    void UpdateBatches(bool refit);
    // Re-collects the records in hierarchy order, sorts the nested canvases
    // and numbers the absolute depths from the sorting root; only when the
    // order is dirty.
    void UpdateRenderOrder();
    // UpdateRenderOrder of this canvas and, recursively, its nested
    // canvases, the tree numbered once at the end (a sorting root's batch
    // update starts with it).
    void UpdateRenderOrders();
    // The depth-first walk of the collection from `node`; `counter` numbers
    // the nested canvases met. A node with another canvas is that canvas's
    // place: the walk takes its entry there (a directly nested canvas) and
    // goes no deeper. What it collects becomes the records: kept as they are
    // when the same instructions stand in the same places, else made anew.
    void CollectInstructions(Transform& node, int32_t& counter);
    // `entry` for `nested`: its rectangle in this canvas's space.
    void FillNestedCanvasEntry(CanvasRendererRecord& entry, Canvas& nested) const;
    // Numbers the slots of this canvas and its nested canvases from
    // `counter` in drawing order; returns the next number.
    int32_t AssignAbsoluteDepths(int32_t counter);
    void AssignAbsoluteDepthsFromSortingRoot();
    // The canvas's geometry bounds with its nested canvases', in its space.
    MinMaxAABB GetBounds();
    // The sorting root's bounds, in this canvas's space.
    MinMaxAABB GetSortingRootBounds();
    // Hands the batches to `camera` (null: every camera) as one-frame
    // renderers, each taking the next `sequence` value, nested canvases in
    // their place; once per camera and frame. Without `force` a camera that
    // is not active and enabled gets nothing.
    void EmitToCamera(Camera* camera, uint16_t* sequence, bool force);
    void EmitBatchGroup(const UIDrawListEntry& group, const Matrix4x4f& matrix, int32_t layer, Camera* camera,
                        uint16_t sequence);
    // Draws the batches now (nested canvases in their place).
    void RenderOverlay();
    void DrawOverlayGroup(const UIDrawListEntry& group, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
    // Ortho(0, w, 0, h, -1000, 1000) of the root's display times the
    // canvas's local-to-world matrix.
    Matrix4x4f GetOverlayProjectionMatrix();

    // Starts the batching jobs over `recordCount` records (see
    // CanvasBatching.h); the outcome is read through `batchData` once its
    // batchFence and writeJobId completed. `vertexCount` and `indexCount`
    // are the canvas's running totals of its records; `canvasAlpha` the alpha
    // the canvas inherits (0 records are passed when it is not above 0).
    static void ScheduleBatchJobs(CanvasBatchData& batchData, int32_t recordCount, const CanvasRendererRecord* records,
                                  float canvasAlpha, uint32_t vertexCount, uint32_t indexCount,
                                  const BatchSettings& settings);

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
    // The canvas's world-to-local matrix into the renderer list.
    void RefreshCanvasSpace();
    void UpdateTreeRenderOrders();
    // The collected instructions are the renderer list's, in place.
    bool CollectedMatchesList() const;
    // Leaves the manager's list or the parent's nested list.
    void LeavePlace();
    void JoinPlace();
    void SendToHierarchy(const ScriptMessageId& message);
    // "OnRectTransformDimensionsChange" to the canvas's hierarchy.
    void SendDimensionsChanged();
    void RefreshCachedSortingLayerValue();
    void SortManagerCanvases();
    // Tells the canvas renderers that hold this canvas to let it go.
    void ReleaseRenderers();
    // A fitted value was not finite: one warning per canvas.
    void WarnUnfittable(const char* what);
    // Acceptance as a parent (UpdateParentCanvas).
    bool CanParent() const;

    int32_t m_RenderMode = int32_t(CanvasRenderMode::World);
    PPtr<Camera> m_Camera;
    Matrix4x4f m_OverlayProjection;
    Canvas* m_ParentCanvas = nullptr;
    // The directly nested canvases that do not override sorting, in order.
    dynamic_array<Canvas*> m_NestedCanvases;
    dynamic_array<CanvasRenderer*> m_BoundRenderers;
    // One instruction of the collection: a renderer's push (or pop) or a
    // nested canvas's entry.
    struct CollectedInstruction
    {
        CanvasRenderer* renderer;
        Canvas* nested;
        bool pop;
    };
    dynamic_array<CollectedInstruction> m_Collected;
    // The collection the records were made from, and the list's changes then.
    dynamic_array<CollectedInstruction> m_PreviousCollected;
    uint32_t m_CollectedModifications = 0;
    float m_RenderOrder = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    float m_SortingBucketNormalizedSize = 0.0f;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    MinMaxAABB m_Bounds;
    float m_PreviousPlaneDistance = 100.0f;
    float m_PreviousSortingBucketNormalizedSize = 0.0f;
    int16_t m_SortingOrder = 0;
    int16_t m_CachedSortingLayerValue = 0;
    int8_t m_TargetDisplay = 0;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_BoundsDirty = true;
    bool m_PreviousPixelPerfect = false;
    bool m_PreviousOverrideSorting = false;
    bool m_BeingDestroyed = false;
    bool m_WarnedUnfittable = false;
    // While a sorting root updates its tree's orders, the numbering waits
    // for the end (pending when some canvas of the tree asked for it).
    bool m_NumberingDeferred = false;
    bool m_NumberingPending = false;

    // Tells the one-frame renderers when the geometry they hold goes away.
    CanvasListenerList m_Listeners;
    CanvasBatchGeometry* m_Geometry = nullptr;
    CanvasBatchVertexFormat m_VertexFormat;
    CanvasBatchDrawMode m_DrawMode;
    dynamic_array<int32_t> m_EmittedCameras{kMemRenderer};
};
