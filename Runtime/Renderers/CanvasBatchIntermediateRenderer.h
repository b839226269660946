#pragma once

// The one-frame renderer of a world-space canvas batch (see
// IntermediateRenderer.h for one-frame renderers and their lists, and
// CanvasBatchData.h for the canvas's records). The canvas makes one per
// batch and camera (or for every camera, without one) and then appends the
// batch's draws with AddDrawEntry.
//
// The renderer holds one reference on each of the batch's two geometry
// objects and one on each draw entry's object; the two draw parameters are
// the canvas's and are not counted. When the canvas's data goes away its
// listener list calls the renderer, which drops all of that: it then draws
// nothing (no render node).
//
// Its render node (sub-batch word = the canvas sorting value) carries its
// own copy of the draw data, with references of its own, so it outlives the
// renderer; DrawCanvasBatchNode draws the entries in order, each as one range
// of the batch's buffers with its property sheet applied first, and
// ReleaseCanvasBatchNode drops the node's references (DrawCanvasBatchNodes
// draws a run of such nodes one by one). The renderers come from the pool
// "CanvasBatchIntermediateRenderer" (64 KiB chunks).
//
// Threading: main thread, as the other one-frame renderers.

#include <cstdint>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Renderers/CanvasBatchData.h"
#include "Runtime/Renderers/IntermediateRenderer.h"

class Camera;
class Material;

// A draw of the batch: the canvas's record and the object that keeps it
// alive (one reference held by whoever holds the entry).
struct CanvasBatchDrawEntry
{
    CanvasDrawRecord record;
    GfxRefCountedObject* object = nullptr;
};

class CanvasBatchIntermediateRenderer : public IntermediateRenderer, private CanvasListener
{
public:
    CanvasBatchIntermediateRenderer() = default;
    ~CanvasBatchIntermediateRenderer() override;

    // Links the renderer into `canvas`'s listener list (none: not linked),
    // keeps the sorting value and the draw parameters and takes a reference
    // on each geometry object (either may be null).
    void Initialize(CanvasListenerList* canvas, CanvasBatchGeometry* vertices,
                    const CanvasBatchVertexFormat* vertexFormat, const CanvasBatchDrawMode* drawMode,
                    CanvasBatchGeometry* indices, const Matrix4x4f& matrix, int16_t sortingValue,
                    const AABB& localBounds, Material* material, int32_t layer, int32_t shadowCastingMode,
                    bool receiveShadows);
    // Appends a draw and takes a reference on `object`.
    void AddDrawEntry(const CanvasDrawRecord& record, GfxRefCountedObject* object);

    // No draw entries: -1. Otherwise a node holding its own copy of the draw
    // data, drawn by DrawCanvasBatchNode.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    int32_t GetDrawEntryCount() const { return int32_t(m_Entries.size()); }
    const CanvasBatchDrawEntry* GetDrawEntries() const { return m_Entries.data(); }
    int16_t GetSortingValue() const { return m_SortingValue; }

    static CanvasBatchIntermediateRenderer* Create();
    void Destroy() override;

private:
    void OnCanvasDataGone() override { ReleaseDrawData(); }
    // Drops the geometry and entry references, forgets the draw parameters
    // and empties the entries.
    void ReleaseDrawData();

    CanvasBatchGeometry* m_Vertices = nullptr;
    CanvasBatchGeometry* m_Indices = nullptr;
    const CanvasBatchVertexFormat* m_VertexFormat = nullptr;
    const CanvasBatchDrawMode* m_DrawMode = nullptr;
    int16_t m_SortingValue = 0;
    dynamic_array<CanvasBatchDrawEntry> m_Entries{kMemRenderer};
};

// What a canvas batch node holds: its own references on the geometry and on
// each entry's object, and the draw parameters' values.
struct CanvasBatchNodeData
{
    CanvasBatchGeometry* vertices = nullptr;
    CanvasBatchGeometry* indices = nullptr;
    CanvasBatchVertexFormat vertexFormat;
    CanvasBatchDrawMode drawMode;
    int32_t entryCount = 0;
    CanvasBatchDrawEntry* entries = nullptr;
};

// Draws the node's entries in order with the pass last applied (`channels`):
// each entry's sheet when it has one, then its range from the vertex
// geometry's buffer and the index geometry's buffer.
void DrawCanvasBatchNode(const RenderNode* nodes, int32_t nodeIndex, uint32_t channels, int32_t subMesh);
// A run of canvas batch nodes (the render loops gather runs of nodes that
// share a pass): there is no mesh to batch, so each node draws alone at its
// own world matrix.
void DrawCanvasBatchNodes(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                          CustomRenderNodeBatcher custom, uint32_t channels, const InstancingProps* instancing);
// Drops the node's geometry and entry references.
void ReleaseCanvasBatchNode(RenderNode* nodes, int32_t nodeIndex);

// Makes a canvas batch renderer from the pool, initialises it and lists it
// for `camera` (null: every camera of the rest of the frame).
CanvasBatchIntermediateRenderer*
AddCanvasBatchIntermediateRenderer(CanvasListenerList* canvas, CanvasBatchGeometry* vertices,
                                   const CanvasBatchVertexFormat* vertexFormat, const CanvasBatchDrawMode* drawMode,
                                   CanvasBatchGeometry* indices, const Matrix4x4f& matrix, int16_t sortingValue,
                                   const AABB& localBounds, Material* material, int32_t layer,
                                   int32_t shadowCastingMode, bool receiveShadows, Camera* camera);
