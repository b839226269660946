#pragma once

// Canvas batching: a canvas's flat records of its canvas renderers
// (CanvasRendererRecord) turned into one vertex and one 16-bit index buffer,
// draw calls with pooled property sheets, and a draw list that says which
// draw calls to issue in which order and where a nested canvas is drawn
// (CanvasBatchData).
//
// A rebuild (Canvas::ScheduleBatchJobs, Canvas.h) chains five stages on the
// job system: instance jobs (records expanded into one instance per
// submesh, invisible ones dropped; blocks of at least 1024 records, at most
// 16 blocks), a combine step, a sort job (depths from a spatial grid, then
// depth, material, texture, index), a batch job (runs of compatible
// neighbours merged into draw calls) and a geometry job that the device runs
// as a buffer-write job (vertices through CanvasBatchGeometry.h, indices
// rebased to their draw call).
//
// The stages below are also callable on their own (the tests and the fuzz
// target drive them one by one).
//
// Ownership: the canvas owns its records and its CanvasBatchData; each
// record holds one reference to its mesh data. Per-rebuild records come from
// TempJobAlloc and are freed by the stage that consumes them (the geometry
// job frees the last); the depth grid uses TempAlloc, the sheets Shader.
//
// Threading: scheduling on the main thread; the stages on workers, one
// after the other. The canvas must not change its records, nor read its
// batch data, before batchFence and the device's write job (writeJobId)
// completed.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/SharedMeshData.h"

class ShaderPropertySheet;
class VertexFormat;
struct GfxBuffer;
struct VertexDeclaration;

enum : uint32_t
{
    kCanvasMaxSubMeshes = 8,
    kCanvasMaxDrawCallVertices = 65535,
    kCanvasInstanceBlockSize = 1024,
    kCanvasDefaultGridSize = 120,
    // Grid cells one instance may cover; beyond it the instance takes a
    // sequential depth (bounds far larger than the canvas).
    kCanvasMaxGridCellsPerInstance = 4096,
};

struct CanvasRendererRecord
{
    int32_t materials[kCanvasMaxSubMeshes] = {};
    SubMesh subMeshes[kCanvasMaxSubMeshes];
    int32_t subMeshCount = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    // (texel width, texel height, width, height) of the main texture.
    Vector4f textureTexelSize;
    // One reference held by the record.
    SharedMeshData* geometry = nullptr;
    int32_t rendererIndex = 0;
    Matrix4x4f localToCanvas;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    // (minX, minY, -maxX, -maxY) and (maxX, maxY, -minX, -minY) of canvasBounds.
    Vector4f rectLow;
    Vector4f rectHigh;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float inheritedAlpha = 1.0f;
    // x, y, width, height in canvas space.
    Vector4f clipRect;
    uint8_t isAlphaOnlyTexture = 0;
    uint8_t clipEnabled = 0;
    uint8_t isNestedCanvas = 0;
    uint8_t isFlat = 1;
    uint8_t cull = 0;
};

// Sets canvasBounds, rectLow, rectHigh and isFlat from localBounds and
// localToCanvas (the eight corners transformed; flat when both z extents lie
// within 0.001 of 0).
void UpdateCanvasRecordBounds(CanvasRendererRecord& record);

// One drawable submesh of a record (temporary).
struct UIInstance
{
    int32_t material = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Vector4f textureTexelSize;
    SharedMeshData* geometry = nullptr;
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f localToCanvas;
    Vector4f rectLow;
    Vector4f rectHigh;
    MinMaxAABB canvasBounds;
    ColorRGBAf color;
    float inheritedAlpha = 1.0f;
    Vector4f clipRect;
    uint8_t isAlphaOnlyTexture = 0;
    uint8_t clipEnabled = 0;
    uint8_t isNestedCanvas = 0;
    uint8_t isFlat = 1;
    uint8_t cull = 0;
    uint8_t visible = 0;
};

struct UISortKey
{
    int32_t index = 0;
    int32_t depth = 0;
    int32_t material = 0;
    uint32_t texture = 0;
    Vector4f textureTexelSize;
};

struct UIBatchItem
{
    SharedMeshData* geometry = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f localToCanvas;
    ColorRGBAf color;
    int32_t drawCallBaseVertex = 0;
    uint8_t drawn = 0;
};

struct UIDrawCall
{
    // One reference held while the draw call is in use.
    ShaderPropertySheet* sheet = nullptr;
    uint32_t reserved0 = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t reserved1 = 0;
    uint32_t vertexCount = 0;
    uint32_t unused[2] = {};
};

enum UIDrawListKind : uint8_t
{
    kUIDrawListDrawCalls = 0,
    kUIDrawListNestedCanvas = 1,
};

struct UIDrawListEntry
{
    uint8_t kind = kUIDrawListDrawCalls;
    int32_t material = 0;
    int32_t firstDrawCall = 0;
    int32_t drawCallCount = 0;
};

struct CanvasBatchData
{
    CanvasBatchData();
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    dynamic_array<UIDrawListEntry> drawList;
    // Entries stay allocated between rebuilds; drawCallCount are in use.
    dynamic_array<UIDrawCall> drawCalls;
    dynamic_array<ShaderPropertySheet*> sheetPool;
    int32_t drawCallCount = 0;
    MinMaxAABB bounds;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    // What the buffers were made for (vertices and indices they hold).
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    uint32_t vertexStride = 0;
    VertexFormat* streamLayout = nullptr;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobFence batchFence;
    int32_t writeJobId = 0;
    // Instances of the last rebuild that no draw call could hold (own vertex
    // count above kCanvasMaxDrawCallVertices); set by the batch job.
    uint32_t oversizedCount = 0;
};

struct BatchSettings
{
    uint8_t cullEmptyRects = 0;
    float sortingGridNormalizedSize = 0.0f;
    int32_t minGridSize = 1;
    uint32_t channels = 0;
};

// The materials that existed when a rebuild was scheduled (ascending ids):
// the batching jobs test these, not the object map, whose lock the main
// thread may hold while it waits for them.
struct LiveMaterials
{
    const int32_t* ids = nullptr;
    size_t count = 0;

    bool Contains(int32_t id) const;
};

// The instance that submesh k of `record` stands for; false when invisible
// (also for a material not in `liveMaterials`, or, without them, not in the
// object map). Takes no geometry reference.
bool FillInstance(uint32_t subMesh, const CanvasRendererRecord& record, UIInstance& instance, bool cullEmptyRects,
                  const LiveMaterials* liveMaterials = nullptr);

// Two instances can share a batch: the same instance, or `b` flat and not
// nested with the same material, clipping, texture and alpha-only flag (and
// clip rectangles within 1e-6 when clipping).
bool CanShareBatch(const UIInstance& a, const UIInstance& b);

// The grid size of the sort: 120, or with at least two instances and
// non-empty bounds trunc(max(width, height) x normalizedSize); at least
// minGridSize.
int32_t ComputeSortGridSize(int32_t instanceCount, const MinMaxAABB& bounds, float normalizedSize, int32_t minGridSize);

// Depth keys for `count` instances (grid depths for flat ones, sequential
// runs for the others), unsorted.
void ComputeSortKeys(const UIInstance* instances, int32_t count, UISortKey* keys, int32_t gridSize);
// Ascending by depth, material, texture (unsigned), index.
void SortKeys(UISortKey* keys, int32_t count);

// Draw list and draw calls (with filled sheets) for `count` sorted
// instances; one item per instance. Returns the instances that no draw call
// could hold (each gets a not-drawn item).
uint32_t BuildBatches(CanvasBatchData& batch, const UIInstance* instances, int32_t count, UIBatchItem* items,
                      const ColorRGBAf& canvasColor, bool linear);

// The final vertex-colour multiplier of an instance.
ColorRGBAf ComputeItemColor(const ColorRGBAf& canvasColor, const UIInstance& instance, bool linear);

// Writes the drawn items' vertices and rebased indices; stops at the
// capacities (vertices and indices). Returns the vertices written.
uint32_t WriteCanvasGeometry(const UIBatchItem* items, int32_t count, uint8_t* vertices, uint32_t vertexCapacity,
                             uint16_t* indices, uint32_t indexCapacity, uint32_t channels, bool swappedColors,
                             bool linear);

// (Re)creates the canvas's two device buffers and its vertex format.
void AllocateCanvasGeometryBuffers(CanvasBatchData& batch, uint32_t vertexCount, uint32_t indexCount,
                                   uint32_t channels);
// Waits for the batch fence and the device's write job of the last rebuild.
void WaitForCanvasRebuild(CanvasBatchData& batch);
// Waits for the write job, releases every pooled sheet and both buffers and
// clears the arrays (the canvas goes away).
void DestroyCanvasBatchData(CanvasBatchData& batch);
