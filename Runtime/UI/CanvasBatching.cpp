/*
 * Turns the renderer records of a canvas into draw calls and fills the vertex and index buffers
 * behind them. ScheduleBatchJobs starts a chain of jobs: records become instances, instances are
 * sorted by depth and draw state, runs of compatible neighbours become draw calls, and a
 * buffer-write job copies the geometry. The stages pass their arrays through one shared record,
 * and a later stage frees what an earlier one allocated. The results live in CanvasBatchData, so a
 * rebuild in flight must be waited for before that data is released or built again.
 */
#include "Runtime/UI/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchGeometry.h"

namespace
{
constexpr int32_t kVertexBufferTarget = 1;
constexpr int32_t kIndexBufferTarget = 2;
constexpr float kFlatEpsilon = 0.001f;
constexpr float kClipEpsilon = 1e-6f;
const float kInfinity = std::numeric_limits<float>::infinity();

// Compares with a small tolerance, so rounding differences in equal clip rectangles don't split a
// batch. A NaN component makes the rectangles differ.
bool SameClipRect(const Vector4f& a, const Vector4f& b)
{
    return std::fabs(a.x - b.x) <= kClipEpsilon && std::fabs(a.y - b.y) <= kClipEpsilon &&
           std::fabs(a.z - b.z) <= kClipEpsilon && std::fabs(a.w - b.w) <= kClipEpsilon;
}

// The draw-state part of "can share": material, clipping, texture, alpha-only.
bool SameDrawState(const UIInstance& a, const UIInstance& b)
{
    if (a.material != b.material || a.clipEnabled != b.clipEnabled || a.texture != b.texture ||
        a.isAlphaOnlyTexture != b.isAlphaOnlyTexture)
        return false;
    // The rectangles count only when clipping is on. Two unclipped instances match even if stale,
    // different rectangles are left in their records.
    return !a.clipEnabled || SameClipRect(a.clipRect, b.clipRect);
}

void Encapsulate(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.Encapsulate(other.m_Min);
    box.Encapsulate(other.m_Max);
}
} // namespace

CanvasBatchData::CanvasBatchData() : drawList(kMemRenderer), drawCalls(kMemRenderer), sheetPool(kMemRenderer) {}

// Transforms the eight corners of the local box and takes the box around them, because a rotation
// can make any corner the extreme one. Without valid local bounds the box stays as Init leaves it.
// Must run again after localBounds or localToCanvas changes, since sorting and culling read only
// the derived values.
void UpdateCanvasRecordBounds(CanvasRendererRecord& record)
{
    record.canvasBounds.Init();
    if (record.localBounds.IsValid())
    {
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f p((corner & 1) ? record.localBounds.m_Max.x : record.localBounds.m_Min.x,
                             (corner & 2) ? record.localBounds.m_Max.y : record.localBounds.m_Min.y,
                             (corner & 4) ? record.localBounds.m_Max.z : record.localBounds.m_Min.z);
            record.canvasBounds.Encapsulate(record.localToCanvas.MultiplyPoint3(p));
        }
    }
    const MinMaxAABB& b = record.canvasBounds;
    // The maxima are stored negated so that one floor operation can serve both ends of the
    // rectangle: GetGridCells rounds the minimum down directly and gets the maximum rounded up as
    // -floor(-max / size).
    record.rectLow = Vector4f(b.m_Min.x, b.m_Min.y, -b.m_Max.x, -b.m_Max.y);
    record.rectHigh = Vector4f(b.m_Max.x, b.m_Max.y, -b.m_Min.x, -b.m_Min.y);
    // Flat means that the whole box lies within 0.001 of the canvas plane. Only flat instances
    // enter the depth grid; tilted or raised ones keep their own place in the order.
    record.isFlat = std::fabs(b.m_Min.z) <= kFlatEpsilon && std::fabs(b.m_Max.z) <= kFlatEpsilon ? 1 : 0;
}

// Binary search, so ids must be in ascending order, as TakeLiveMaterials leaves them. With a count
// of 0 the range is empty and the answer is false.
bool LiveMaterials::Contains(int32_t id) const
{
    return std::binary_search(ids, ids + count, id);
}

// Copies one submesh of a record into an instance and returns whether it is to be kept. With
// liveMaterials null the material is looked up in the object map directly, which the jobs must not
// do; they pass the list taken beforehand. The instance's index and geometry reference count are
// left to the caller.
bool FillInstance(uint32_t subMesh, const CanvasRendererRecord& record, UIInstance& instance, bool cullEmptyRects,
                  const LiveMaterials* liveMaterials)
{
    instance.texture = record.texture;
    instance.alphaTexture = record.alphaTexture;
    instance.textureTexelSize = record.textureTexelSize;
    instance.geometry = record.geometry;
    // An index past the record's submeshes is allowed and yields an empty submesh with material 0.
    // ComputeInstancesJob relies on this when it asks for submesh 0 of a record that has none, as
    // a nested canvas may.
    const bool hasSubMesh = subMesh < kCanvasMaxSubMeshes && int32_t(subMesh) < record.subMeshCount;
    instance.material = hasSubMesh ? record.materials[subMesh] : 0;
    instance.subMesh = hasSubMesh ? record.subMeshes[subMesh] : SubMesh();
    if (!hasSubMesh)
    {
        instance.subMesh.vertexCount = 0;
        instance.subMesh.indexCount = 0;
    }
    instance.localToCanvas = record.localToCanvas;
    instance.rectLow = record.rectLow;
    instance.rectHigh = record.rectHigh;
    instance.canvasBounds = record.canvasBounds;
    instance.color = record.color;
    instance.inheritedAlpha = record.inheritedAlpha;
    instance.clipRect = record.clipRect;
    instance.isAlphaOnlyTexture = record.isAlphaOnlyTexture;
    instance.clipEnabled = record.clipEnabled;
    instance.isNestedCanvas = record.isNestedCanvas;
    instance.isFlat = record.isFlat;
    instance.cull = record.cull;
    instance.visible = 1;
    // A nested canvas is a marker in the drawing order, not geometry, so it is kept before the
    // tests for size, alpha and material can drop it.
    if (record.isNestedCanvas)
        return true;
    bool visible = true;
    // Written so that NaN bounds count as empty.
    if (cullEmptyRects && !(record.canvasBounds.m_Max.x > record.canvasBounds.m_Min.x &&
                            record.canvasBounds.m_Max.y > record.canvasBounds.m_Min.y))
        visible = false;
    // The negated comparisons also reject NaN alpha, which a plain test for <= 0 would let
    // through.
    if (record.geometry == nullptr || instance.subMesh.vertexCount == 0 || instance.subMesh.indexCount == 0 ||
        record.cull != 0 || !(record.inheritedAlpha > 0.0f) || !(record.color.a > 0.0f))
        visible = false;
    if (visible && !(liveMaterials != nullptr ? liveMaterials->Contains(instance.material)
                                              : FindObjectInInstanceIDMap(instance.material) != nullptr))
        visible = false;
    instance.visible = visible ? 1 : 0;
    return visible;
}

// Not symmetric: a is an instance already in the depth grid, so it is known to be flat and not
// nested, and only b is tested for that. Equal indices count as the same instance even when the
// two are separate copies.
bool CanShareBatch(const UIInstance& a, const UIInstance& b)
{
    if (&a == &b || a.index == b.index)
        return true;
    return b.isFlat && !b.isNestedCanvas && SameDrawState(a, b);
}

// The cell size is a fraction of the longer canvas side: an extent of 1920 with a normalized size
// of 0.1 gives 192. Fewer than two instances, or invalid bounds, use the default size. The minimum
// applies last, to the default as well.
int32_t ComputeSortGridSize(int32_t instanceCount, const MinMaxAABB& bounds, float normalizedSize, int32_t minGridSize)
{
    double size = kCanvasDefaultGridSize;
    if (instanceCount >= 2 && bounds.IsValid())
    {
        const double extent =
            std::max(double(bounds.m_Max.x) - bounds.m_Min.x, double(bounds.m_Max.y) - bounds.m_Min.y);
        // The fraction is cut off, so a small canvas can reach 0: an extent of 5 times 0.1 gives
        // 0.5, then 0. The range test below replaces that with the default, which keeps the later
        // division by the cell size away from zero.
        size = std::trunc(extent * normalizedSize);
    }
    // Non-finite or out-of-range sizes keep the default.
    if (!(size >= 1.0 && size <= double(std::numeric_limits<int32_t>::max())))
        size = kCanvasDefaultGridSize;
    return std::max(int32_t(size), minGridSize);
}

namespace
{
// The flat instances that touch one grid cell: their index in the instance
// array and the depth (above the grid base) they were given.
struct DepthGridCell
{
    std::vector<std::pair<int32_t, int32_t>> entries;

    // Strict comparisons: rectangles that only share an edge don't overlap. A stored rectangle
    // from x = 0 to 10 and a new one from 10 to 20 fail on 10 > 10, so both can take the same
    // depth.
    static bool Overlaps(const UIInstance& stored, const UIInstance& instance)
    {
        return stored.rectLow.x < instance.rectHigh.x && stored.rectLow.y < instance.rectHigh.y &&
               stored.rectHigh.x > instance.rectLow.x && stored.rectHigh.y > instance.rectLow.y;
    }

    // Gives the lowest depth at which the instance still draws over what it overlaps in this cell.
    // It may join the highest overlapped depth if it can share a batch with each overlapped entry
    // there, otherwise it goes one above. Overlapping depth 0 (not shareable) and depth 1
    // (shareable) gives 1; if the entry at 1 isn't shareable either, the result is 2.
    int32_t ComputeDepth(const UIInstance* instances, const UIInstance& instance) const
    {
        int32_t highest = -1;
        bool shareable = true;
        for (const std::pair<int32_t, int32_t>& entry : entries)
        {
            const UIInstance& stored = instances[entry.first];
            if (!Overlaps(stored, instance))
                continue;
            if (entry.second > highest)
            {
                highest = entry.second;
                // A higher depth makes the verdict on lower ones irrelevant, so the flag starts
                // afresh and is then judged against this entry.
                shareable = true;
            }
            if (entry.second == highest && !CanShareBatch(stored, instance))
                shareable = false;
        }
        if (highest < 0)
            return 0;
        return shareable ? highest : highest + 1;
    }
};

// Sparse map from cell coordinates to cells. Coordinates can be negative, and a cell comes into
// being when an instance first touches it.
typedef std::map<std::pair<int64_t, int64_t>, DepthGridCell> DepthGrid;

// Half-open ranges: cells x0 up to but not including x1, and likewise for y.
struct GridCells
{
    int64_t x0, y0, x1, y1;
};

// The cells a flat instance covers; false when its rectangle is not finite
// or covers more than the cap (it then takes a sequential depth).
bool GetGridCells(const UIInstance& instance, int32_t gridSize, GridCells& cells)
{
    const double g = gridSize;
    // Minimum rounded down, maximum rounded up. With a cell size of 10, a rectangle from x = 12 to
    // 38 gives floor(1.2) = 1 and -floor(-3.8) = 4, that is cells 1, 2 and 3.
    const double values[4] = {std::floor(instance.rectLow.x / g), std::floor(instance.rectLow.y / g),
                              -std::floor(instance.rectLow.z / g), -std::floor(instance.rectLow.w / g)};
    for (double v : values)
    {
        // Checked before the conversion below, because converting a NaN, an infinity or a value
        // too large for int64_t is undefined.
        if (!std::isfinite(v) || std::fabs(v) > 1e15)
            return false;
    }
    cells = {int64_t(values[0]), int64_t(values[1]), int64_t(values[2]), int64_t(values[3])};
    const int64_t width = std::max<int64_t>(cells.x1 - cells.x0, 0);
    const int64_t height = std::max<int64_t>(cells.y1 - cells.y0, 0);
    return width * height <= kCanvasMaxGridCellsPerInstance;
}

// Works in two passes. The depth is the maximum over the covered cells, so it is known only after
// the last of them, and the instance must be stored with that same depth in each cell. Storing
// during the first pass would leave too low a depth in the early cells, and later instances could
// then be sorted beneath this one. An instance that covers no cell gets 0.
int32_t ComputeGridDepth(DepthGrid& grid, const UIInstance* instances, const UIInstance& instance,
                         const GridCells& cells)
{
    int32_t depth = 0;
    for (int64_t x = cells.x0; x < cells.x1; ++x)
    {
        for (int64_t y = cells.y0; y < cells.y1; ++y)
            depth = std::max(depth, grid[{x, y}].ComputeDepth(instances, instance));
    }
    for (int64_t x = cells.x0; x < cells.x1; ++x)
    {
        for (int64_t y = cells.y0; y < cells.y1; ++y)
            grid[{x, y}].entries.emplace_back(instance.index, depth);
    }
    return depth;
}
} // namespace

// Requires instances[i].index == i, since the grid finds stored instances by that index. Runs of
// flat instances share a grid; any other instance takes a depth of its own and acts as a barrier.
// Example: flat A gets 0, flat B overlapping it with another material gets 1, a nested canvas gets
// 2, and the next flat instance starts from a base of 3, so nothing moves across the nested
// canvas.
void ComputeSortKeys(const UIInstance* instances, int32_t count, UISortKey* keys, int32_t gridSize)
{
    DepthGrid grid;
    int32_t maxDepth = 0;
    int32_t gridBase = 0;
    int32_t i = 0;
    GridCells cells{};
    // Besides answering, this fills cells for the instance it accepts, and the caller uses them
    // straight afterwards.
    const auto gridded = [&](const UIInstance& instance)
    { return instance.isFlat && !instance.isNestedCanvas && GetGridCells(instance, gridSize, cells); };
    while (i < count)
    {
        const UIInstance& instance = instances[i];
        if (gridded(instance))
        {
            const int32_t depth = gridBase + ComputeGridDepth(grid, instances, instance, cells);
            maxDepth = std::max(maxDepth, depth);
            keys[i] = UISortKey();
            keys[i].index = instance.index;
            keys[i].depth = depth;
            keys[i].material = instance.material;
            keys[i].texture = uint32_t(instance.texture);
            keys[i].textureTexelSize = instance.textureTexelSize;
            ++i;
            continue;
        }
        while (i < count && !gridded(instances[i]))
        {
            // Material and texture stay at their defaults here: the depth is unique, so the sort
            // never needs to compare them.
            keys[i] = UISortKey();
            keys[i].index = instances[i].index;
            keys[i].depth = ++maxDepth;
            ++i;
        }
        // The new base lies above every depth given so far. Clearing the grid is then enough,
        // because instances before the barrier can no longer affect those after it.
        ++maxDepth;
        grid.clear();
        gridBase = maxDepth;
    }
}

// Depth comes first and keeps overlapping elements in the right order. Within a depth, material
// and texture bring shareable instances together. The index makes the order total, so std::sort,
// which is not stable, still gives one definite result and overlapping instances in the same batch
// keep their original order.
void SortKeys(UISortKey* keys, int32_t count)
{
    std::sort(keys, keys + count,
              [](const UISortKey& a, const UISortKey& b)
              {
                  if (a.depth != b.depth)
                      return a.depth < b.depth;
                  if (a.material != b.material)
                      return a.material < b.material;
                  if (a.texture != b.texture)
                      return a.texture < b.texture;
                  return a.index < b.index;
              });
}

// The canvas colour is rounded to bytes first: an alpha of 0.5 becomes 128, then 128 / 255 =
// 0.502. In linear space both colours are converted before they are multiplied, since the product
// of gamma values would differ. The inherited alpha is applied last and isn't converted.
ColorRGBAf ComputeItemColor(const ColorRGBAf& canvasColor, const UIInstance& instance, bool linear)
{
    ColorRGBAf canvas;
    for (int k = 0; k < 4; ++k)
        canvas[k] = CanvasUnitFloatToByte(canvasColor[k]) / 255.0f;
    ColorRGBAf own = instance.color;
    if (linear)
    {
        canvas = GammaToLinearColor(canvas);
        own = GammaToLinearColor(own);
    }
    ColorRGBAf result(canvas.r * own.r, canvas.g * own.g, canvas.b * own.b, canvas.a * own.a);
    result.a *= instance.inheritedAlpha;
    return result;
}

namespace
{
struct ShaderNames
{
    int32_t mainTex = InternShaderPropertyName("_MainTex");
    int32_t mainTexTexelSize = InternShaderPropertyName("_MainTex_TexelSize");
    int32_t alphaTex = InternShaderPropertyName("_AlphaTex");
    int32_t textureSampleAdd = InternShaderPropertyName("_TextureSampleAdd");
    int32_t useClipRect = InternShaderPropertyName("_UseClipRect");
    int32_t clipRect = InternShaderPropertyName("_ClipRect");
};

// Running state of one BuildBatches call. The totals span all draw calls so far and count drawn
// items only, so they are also the position in the shared buffers where the next item goes.
struct BatchContext
{
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    int32_t itemCount = 0;
    MinMaxAABB bounds;
    bool linear = false;
    ColorRGBAf color;
    uint32_t oversized = 0;
    ShaderNames names;
};

// The pool holds one reference to each sheet and a draw call adds another. A count below 2
// therefore means that only the pool still has it, and its contents may be overwritten. The
// returned sheet looks free until the caller calls AddRef.
ShaderPropertySheet* GetFreeSheet(CanvasBatchData& batch)
{
    for (ShaderPropertySheet* sheet : batch.sheetPool)
    {
        if (sheet->GetRefCount() < 2)
            return sheet;
    }
    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    batch.sheetPool.push_back(sheet);
    return sheet;
}

void FillSheet(ShaderPropertySheet& sheet, const UIInstance& first, const ShaderNames& names)
{
    // Sheets are reused, so values from an earlier draw call must go first.
    sheet.Clear(true);
    sheet.Reserve(6);
    sheet.SetTextureId(names.mainTex, first.texture, kTexDim2D);
    sheet.SetVector(names.mainTexTexelSize, first.textureTexelSize);
    sheet.SetTextureId(names.alphaTex, first.alphaTexture, kTexDim2D);
    sheet.SetVector(names.textureSampleAdd,
                    first.isAlphaOnlyTexture ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    sheet.SetFloat(names.useClipRect, first.clipEnabled ? 1.0f : 0.0f);
    const Vector4f& r = first.clipRect;
    // Converts position and size into minimum and maximum corners: (10, 20, 100, 50) becomes (10,
    // 20, 110, 70). Without clipping the rectangle is infinite and so contains every finite point.
    sheet.SetVector(names.clipRect, first.clipEnabled ? Vector4f(r.x, r.y, r.x + r.z, r.y + r.w)
                                                      : Vector4f(-kInfinity, -kInfinity, kInfinity, kInfinity));
}

// Each instance gets exactly one item, drawn or not, because the geometry references are later
// released by walking as many items as there are instances. An undrawn item adds nothing to the
// totals or the bounds.
void AppendItem(const UIInstance& instance, BatchContext& context, UIBatchItem* items, int32_t drawCallBaseVertex,
                bool drawn)
{
    UIBatchItem& item = items[context.itemCount++];
    item = UIBatchItem();
    // A visible instance holds a geometry reference, which its item carries
    // to the geometry job (drawn or not).
    item.geometry = instance.visible ? instance.geometry : nullptr;
    item.drawCallBaseVertex = drawCallBaseVertex;
    if (!drawn)
        return;
    item.firstVertex = instance.subMesh.firstVertex;
    item.vertexCount = instance.subMesh.vertexCount;
    item.firstByte = instance.subMesh.firstByte;
    item.indexCount = instance.subMesh.indexCount;
    item.localToCanvas = instance.localToCanvas;
    item.color = ComputeItemColor(context.color, instance, context.linear);
    item.drawn = 1;
    context.vertexTotal += item.vertexCount;
    context.indexTotal += item.indexCount;
    Encapsulate(context.bounds, instance.canvasBounds);
}

// Starts a draw call at start, extends it while the draw state matches and the vertex limit holds,
// and returns the number of instances used. That is always at least one, since the first is exempt
// from the state test and either fits an empty call or is appended undrawn. The callers' loops
// depend on this progress.
int32_t BuildDrawCall(CanvasBatchData& batch, const UIInstance* instances, int32_t start, int32_t count,
                      UIBatchItem* items, BatchContext& context)
{
    // The array keeps its old elements between rebuilds; drawCallCount tells how many are in use.
    // It grows only when they run out.
    if (batch.drawCallCount == int32_t(batch.drawCalls.size()))
        batch.drawCalls.push_back(UIDrawCall());
    UIDrawCall& call = batch.drawCalls[batch.drawCallCount++];
    call = UIDrawCall();
    call.sheet = GetFreeSheet(batch);
    // Marks the sheet as taken, so the next GetFreeSheet passes over it. ReleaseDrawCallSheets
    // gives this reference back.
    call.sheet->AddRef();
    const UIInstance& first = instances[start];
    FillSheet(*call.sheet, first, context.names);
    // Indices are 16 bits wide, so 300 earlier indices put the start at byte 600.
    call.firstIndexByte = 2 * context.indexTotal;
    call.baseVertex = context.vertexTotal;
    const uint32_t vertexStart = context.vertexTotal;
    const uint32_t indexStart = context.indexTotal;

    int32_t i = start;
    for (; i < count; ++i)
    {
        const UIInstance& instance = instances[i];
        // Compared with the first instance, not the previous one: clip rectangles match within a
        // tolerance, and comparing neighbours would let small differences add up along the run.
        if (i != start && (instance.isNestedCanvas || !SameDrawState(first, instance)))
            break;
        if (!instance.visible)
        {
            AppendItem(instance, context, items, int32_t(call.baseVertex), false);
            continue;
        }
        // An element no draw call can hold is left out whole.
        if (instance.subMesh.vertexCount > kCanvasMaxDrawCallVertices)
        {
            ++context.oversized;
            AppendItem(instance, context, items, int32_t(call.baseVertex), false);
            continue;
        }
        // The instance isn't consumed here. BuildDrawListEntry opens another draw call with it,
        // with a new base vertex, so the 16-bit indices start again from a small value.
        if (context.vertexTotal - vertexStart + instance.subMesh.vertexCount > kCanvasMaxDrawCallVertices)
            break;
        AppendItem(instance, context, items, int32_t(call.baseVertex), true);
    }
    call.vertexCount = context.vertexTotal - vertexStart;
    call.indexCount = context.indexTotal - indexStart;
    return i - start;
}

// Groups consecutive draw calls of one material into a single list entry; a nested canvas takes an
// entry by itself. A change of texture or clipping starts a new draw call but stays in the entry,
// whereas a change of material ends it.
int32_t BuildDrawListEntry(CanvasBatchData& batch, const UIInstance* instances, int32_t start, int32_t count,
                           UIBatchItem* items, BatchContext& context)
{
    batch.drawList.push_back(UIDrawListEntry());
    const UIInstance& first = instances[start];
    if (first.isNestedCanvas)
    {
        batch.drawList.back().kind = kUIDrawListNestedCanvas;
        AppendItem(first, context, items, int32_t(context.vertexTotal), false);
        return 1;
    }
    const int32_t firstDrawCall = batch.drawCallCount;
    int32_t calls = 0;
    int32_t i = start;
    do
    {
        i += BuildDrawCall(batch, instances, i, count, items, context);
        ++calls;
    } while (i < count && !instances[i].isNestedCanvas && instances[i].material == first.material);
    UIDrawListEntry& entry = batch.drawList.back();
    entry.material = first.material;
    entry.firstDrawCall = firstDrawCall;
    entry.drawCallCount = calls;
    return i - start;
}
} // namespace

// Needs instances already in drawing order, and room for count items. Draw calls are added after
// the existing ones, so the caller must have emptied the batch first, as ScheduleBatchJobs does
// through ReleaseDrawCallSheets. Returns the number of elements left out for having too many
// vertices.
uint32_t BuildBatches(CanvasBatchData& batch, const UIInstance* instances, int32_t count, UIBatchItem* items,
                      const ColorRGBAf& canvasColor, bool linear)
{
    BatchContext context;
    context.linear = linear;
    context.color = canvasColor;
    int32_t i = 0;
    while (i < count)
        i += BuildDrawListEntry(batch, instances, i, count, items, context);
    batch.bounds = context.bounds;
    batch.oversizedCount = context.oversized;
    return context.oversized;
}

// Places the drawn items one after another, in the same order in which BuildBatches summed them,
// so the positions agree with each draw call's base vertex and first index. Returns the number of
// vertices placed, which is 0 when either destination is null.
uint32_t WriteCanvasGeometry(const UIBatchItem* items, int32_t count, uint8_t* vertices, uint32_t vertexCapacity,
                             uint16_t* indices, uint32_t indexCapacity, uint32_t channels, bool swappedColors,
                             bool linear)
{
    if (vertices == nullptr || indices == nullptr)
        return 0;
    const CanvasVertexWriter writer = GetCanvasVertexWriter(swappedColors, linear);
    const uint32_t stride = ComputeVertexStride(channels);
    uint32_t vertexPosition = 0;
    uint32_t indexPosition = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const UIBatchItem& item = items[i];
        if (!item.drawn)
            continue;
        // Stops instead of skipping the item: later items have positions that count this one, so
        // leaving it out would shift them away from their draw calls. The 64-bit sums can't wrap
        // around.
        if (uint64_t(vertexPosition) + item.vertexCount > vertexCapacity ||
            uint64_t(indexPosition) + item.indexCount > indexCapacity)
            break;
        const SharedMeshData* mesh = item.geometry;
        const bool indicesFit = mesh != nullptr && (item.firstByte & 1u) == 0 &&
                                uint64_t(item.firstByte) + 2ull * item.indexCount <= mesh->m_IndexBuffer.size();
        const bool written =
            mesh != nullptr && writer(mesh->m_VertexData, vertexPosition, item.localToCanvas, item.firstVertex,
                                      item.vertexCount, vertices, item.color, channels, stride);
        uint16_t* out = indices + indexPosition;
        // Moves indices from the mesh's numbering to the draw call's, modulo 65536. With an item
        // at position 130, a call base of 100 and a first vertex of 40, the offset is -10, stored
        // as 65526. Index 42 becomes 65568, which wraps to 32, that is vertex 132 of the buffer,
        // two past the item's start.
        const uint16_t rebase = uint16_t(vertexPosition - uint32_t(item.drawCallBaseVertex) - item.firstVertex);
        if (written && indicesFit)
        {
            const uint8_t* source = mesh->m_IndexBuffer.data() + item.firstByte;
            for (uint32_t k = 0; k < item.indexCount; ++k)
            {
                uint16_t index;
                // Copied bytewise because the index buffer is an array of bytes, and reading it
                // through a uint16_t pointer would break the aliasing rules.
                std::memcpy(&index, source + 2 * k, 2);
                out[k] = uint16_t(index + rebase);
            }
        }
        else
        {
            // A range outside its mesh draws nothing: zero vertices and
            // degenerate indices keep the draw call's counts.
            std::memset(vertices + size_t(vertexPosition) * stride, 0, size_t(item.vertexCount) * stride);
            const uint16_t degenerate = uint16_t(vertexPosition - uint32_t(item.drawCallBaseVertex));
            for (uint32_t k = 0; k < item.indexCount; ++k)
                out[k] = degenerate;
        }
        vertexPosition += item.vertexCount;
        indexPosition += item.indexCount;
    }
    return vertexPosition;
}

// --- device buffers ------------------------------------------------------------------------

namespace
{
void ReleaseBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr)
        GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
}

// Keeps a buffer of exactly the right size whose content isn't lost. Otherwise the old one is
// deleted first, so for zero bytes, or more than an int32_t can hold, the pointer ends up null.
void ResizeBuffer(GfxBuffer*& buffer, int32_t target, uint64_t bytes)
{
    if (buffer != nullptr && uint64_t(buffer->desc.size) == bytes && !buffer->IsContentLost())
        return;
    ReleaseBuffer(buffer);
    if (bytes == 0 || bytes > uint64_t(std::numeric_limits<int32_t>::max()))
        return;
    GfxBufferDesc desc;
    desc.size = int32_t(bytes);
    desc.target = target;
    desc.usage = 1;
    buffer = GetGfxDevice().CreateBuffer(desc, nullptr, 0);
}
} // namespace

void AllocateCanvasGeometryBuffers(CanvasBatchData& batch, uint32_t vertexCount, uint32_t indexCount, uint32_t channels)
{
    const uint32_t stride = ComputeVertexStride(channels);
    ResizeBuffer(batch.vertexBuffer, kVertexBufferTarget, uint64_t(stride) * vertexCount);
    ResizeBuffer(batch.indexBuffer, kIndexBufferTarget, 2ull * indexCount);
    // A missing buffer has capacity 0, so nothing can be written on the strength of the requested
    // count.
    batch.vertexCapacity = batch.vertexBuffer != nullptr ? vertexCount : 0;
    batch.indexCapacity = batch.indexBuffer != nullptr ? indexCount : 0;
    batch.vertexStride = stride;
    const uint32_t mask = CanvasVertexChannelMask(channels);
    VertexChannelsInfo layout{};
    VertexData::CalculateStreamLayout(mask, kDefaultChannelFormats, layout.channels);
    batch.streamLayout = GetMeshVertexFormatManager().GetVertexFormat(layout);
    batch.vertexDeclaration = batch.streamLayout->GetVertexDeclaration(mask, nullptr, false);
}

namespace
{
// Gives back the draw calls' references, which frees the sheets for reuse while the pool keeps
// them alive. The build job must have finished, since it writes the same arrays.
void ReleaseDrawCallSheets(CanvasBatchData& batch)
{
    for (int32_t i = 0; i < batch.drawCallCount; ++i)
    {
        if (batch.drawCalls[i].sheet != nullptr)
            batch.drawCalls[i].sheet->Release();
        batch.drawCalls[i].sheet = nullptr;
    }
    batch.drawCallCount = 0;
    batch.drawList.clear();
    batch.bounds.Init();
}

// Waits for the batch-building job first and then for the buffer writes, which themselves depend
// on it. After this the jobs no longer touch the draw calls, sheets or buffers.
void WaitForRebuild(CanvasBatchData& batch)
{
    SyncFence(batch.batchFence);
    if (batch.writeJobId != 0 && IsGfxDevice())
        GetGfxDevice().WaitOnBufferWriteJobs(batch.writeJobId);
    batch.writeJobId = 0;
}
} // namespace

void WaitForCanvasRebuild(CanvasBatchData& batch)
{
    WaitForRebuild(batch);
}

// The order matters: running jobs still use the batch, so they are waited for first. Then the draw
// calls drop their sheet references, and last the pool drops its own.
void DestroyCanvasBatchData(CanvasBatchData& batch)
{
    WaitForRebuild(batch);
    ReleaseDrawCallSheets(batch);
    for (ShaderPropertySheet* sheet : batch.sheetPool)
        sheet->Release();
    batch.sheetPool.clear_dealloc();
    batch.drawCalls.clear_dealloc();
    if (IsGfxDevice())
    {
        ReleaseBuffer(batch.vertexBuffer);
        ReleaseBuffer(batch.indexBuffer);
    }
    batch.vertexCapacity = batch.indexCapacity = 0;
    batch.streamLayout = nullptr;
    batch.vertexDeclaration = nullptr;
}

// --- the job chain ---------------------------------------------------------------------------

namespace
{
// Passed from stage to stage and owned by the chain. The fences let one stage at a time use it,
// apart from the parallel instance blocks, which write separate parts of the instances array. The
// geometry job deletes it.
struct BatchJobShared
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t instanceCount = 0;
    UIInstance* instances = nullptr;
    UIInstance* sortedInstances = nullptr;
    UIBatchItem* batchItems = nullptr;
    MinMaxAABB bounds;
};

struct UIInstanceJobData
{
    // One slot per block in each of these arrays, so parallel blocks report their results without
    // a lock. CombineInstancesJob adds them up.
    BlockRange ranges[kMaxJobsPerRange];
    int32_t instanceCounts[kMaxJobsPerRange] = {};
    uint32_t vertexTotals[kMaxJobsPerRange] = {};
    uint32_t indexTotals[kMaxJobsPerRange] = {};
    MinMaxAABB bounds[kMaxJobsPerRange];
    int32_t blockCount = 0;
    bool cullEmptyRects = false;
    BatchJobShared* shared = nullptr;
    const CanvasRendererRecord* records = nullptr;
    LiveMaterials liveMaterials;
};

struct SortJobData
{
    BatchJobShared* shared = nullptr;
    float sortingGridNormalizedSize = 0.0f;
    int32_t minGridSize = 1;
};

struct BatchJobData
{
    ColorRGBA32 canvasColor;
    BatchJobShared* shared = nullptr;
    CanvasBatchData* batch = nullptr;
    bool linear = false;
};

struct GeometryJobData
{
    // First: the device hands the job this output's address.
    BufferWriteOutput output;
    BatchJobShared* shared = nullptr;
    bool linear = false;
    bool swappedColors = false;
    uint32_t channels = 0;
    uint32_t stride = 0;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    // A copy of the build job's fence. The geometry job is started by the device and not by the
    // job system's dependencies, so it has to wait on this itself.
    JobFence batchFence;
};

template<class T>
T* NewJobRecord()
{
    return ORVEX_NEW_ALIGNED(T, kMemTempJobAlloc, 16);
}

// Uninitialized: every stage writes an element before any reads it (the
// records are plain data, copied whole).
template<class T>
T* AllocateJobArray(int32_t count)
{
    static_assert(std::is_trivially_copyable<T>::value, "job arrays hold plain records");
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T) * size_t(count), 16));
}

void FreeJobArray(void* array)
{
    ORVEX_FREE(kMemTempJobAlloc, array);
}

// The materials of the records that exist now, looked up here on the main
// thread: a job must not take the object map's lock, which the main thread
// holds while it destroys objects (and waits for these jobs).
void TakeLiveMaterials(const CanvasRendererRecord* records, int32_t recordCount, LiveMaterials& live)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t r = 0; r < recordCount; ++r)
    {
        const int32_t subMeshes = std::min<int32_t>(std::max(records[r].subMeshCount, 0), kCanvasMaxSubMeshes);
        for (int32_t k = 0; k < subMeshes; ++k)
            if (records[r].materials[k] != 0)
                ids.push_back(records[r].materials[k]);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return FindObjectInInstanceIDMap(id) == nullptr; }),
              ids.end());
    int32_t* stored = AllocateJobArray<int32_t>(int32_t(ids.size()));
    if (stored != nullptr)
        std::memcpy(stored, ids.data(), ids.size() * sizeof(int32_t));
    live.ids = stored;
    live.count = ids.size();
}

// Runs once per block, in parallel. Each block writes from its first record times the submesh
// limit, the most slots that the records before it can need, so blocks can't overlap. Kept
// instances are packed at the start of the block's part, and a rejected one has its slot
// overwritten by the next.
void ComputeInstancesJob(void* userData, unsigned block)
{
    UIInstanceJobData& data = *static_cast<UIInstanceJobData*>(userData);
    const BlockRange& range = data.ranges[block];
    UIInstance* out = data.shared->instances + size_t(range.startIndex) * kCanvasMaxSubMeshes;
    int32_t written = 0;
    MinMaxAABB bounds;
    uint32_t vertices = 0;
    uint32_t indices = 0;
    for (int32_t r = range.startIndex; r < range.startIndex + range.rangeSize; ++r)
    {
        const CanvasRendererRecord& record = data.records[r];
        // At least one pass, so a record without submeshes still reaches FillInstance, where a
        // nested canvas is kept.
        const int32_t subMeshes = std::max(1, std::min<int32_t>(record.subMeshCount, kCanvasMaxSubMeshes));
        for (int32_t k = 0; k < subMeshes; ++k)
        {
            UIInstance& instance = out[written];
            if (!FillInstance(uint32_t(k), record, instance, data.cullEmptyRects, &data.liveMaterials))
                continue;
            // Numbered within the block for now; CombineInstancesJob assigns the final index.
            instance.index = written++;
            if (instance.geometry != nullptr)
                instance.geometry->AddRef();
            vertices += instance.subMesh.vertexCount;
            indices += instance.subMesh.indexCount;
            Encapsulate(bounds, instance.canvasBounds);
        }
    }
    data.instanceCounts[block] = written;
    data.vertexTotals[block] = vertices;
    data.indexTotals[block] = indices;
    data.bounds[block] = bounds;
}

// Runs after the last block and closes the gaps between their results. Going through the blocks in
// order, the target never passes the source, because a block keeps no more instances than it has
// slots. The two ranges can overlap, hence memmove.
void CombineInstancesJob(void* userData)
{
    UIInstanceJobData& data = *static_cast<UIInstanceJobData*>(userData);
    BatchJobShared& shared = *data.shared;
    int32_t total = 0;
    for (int32_t b = 0; b < data.blockCount; ++b)
    {
        UIInstance* source = shared.instances + size_t(data.ranges[b].startIndex) * kCanvasMaxSubMeshes;
        if (source != shared.instances + total)
            std::memmove(static_cast<void*>(shared.instances + total), source,
                         sizeof(UIInstance) * size_t(data.instanceCounts[b]));
        total += data.instanceCounts[b];
        shared.vertexTotal += int32_t(data.vertexTotals[b]);
        shared.indexTotal += int32_t(data.indexTotals[b]);
        // A block without vertices may still have its initial, empty box, whose corners must not
        // be taken as points.
        if (data.vertexTotals[b] != 0)
            Encapsulate(shared.bounds, data.bounds[b]);
    }
    // Restores index == position, which ComputeSortKeys and the copy in SortInstancesJob depend
    // on.
    for (int32_t i = 0; i < total; ++i)
        shared.instances[i].index = i;
    shared.instanceCount = total;
    FreeJobArray(const_cast<int32_t*>(data.liveMaterials.ids));
    ORVEX_DELETE(&data, kMemTempJobAlloc);
}

// Sorts small keys and then copies each instance once, instead of moving the large records about
// during the sort. The geometry references go along with the plain copies, so the counts don't
// change when the unsorted array is freed.
void SortInstancesJob(void* userData)
{
    SortJobData& data = *static_cast<SortJobData*>(userData);
    BatchJobShared& shared = *data.shared;
    const int32_t count = shared.instanceCount;
    shared.sortedInstances = AllocateJobArray<UIInstance>(count);
    const int32_t gridSize =
        ComputeSortGridSize(count, shared.bounds, data.sortingGridNormalizedSize, data.minGridSize);
    UISortKey* keys = AllocateJobArray<UISortKey>(count);
    ComputeSortKeys(shared.instances, count, keys, gridSize);
    SortKeys(keys, count);
    for (int32_t i = 0; i < count; ++i)
        shared.sortedInstances[i] = shared.instances[keys[i].index];
    FreeJobArray(keys);
    FreeJobArray(shared.instances);
    shared.instances = nullptr;
    ORVEX_DELETE(&data, kMemTempJobAlloc);
}

void BuildBatchesJob(void* userData)
{
    BatchJobData& data = *static_cast<BatchJobData*>(userData);
    BatchJobShared& shared = *data.shared;
    shared.batchItems = AllocateJobArray<UIBatchItem>(shared.instanceCount);
    const ColorRGBAf color(data.canvasColor.r / 255.0f, data.canvasColor.g / 255.0f, data.canvasColor.b / 255.0f,
                           data.canvasColor.a / 255.0f);
    const uint32_t oversized =
        BuildBatches(*data.batch, shared.sortedInstances, shared.instanceCount, shared.batchItems, color, data.linear);
    if (oversized != 0)
        ORVEX_ERROR("%u canvas elements have more than %u vertices and are not drawn", oversized,
                    uint32_t(kCanvasMaxDrawCallVertices));
    FreeJobArray(shared.sortedInstances);
    shared.sortedInstances = nullptr;
    ORVEX_DELETE(&data, kMemTempJobAlloc);
}

// Drops the references taken in ComputeInstancesJob, including those of undrawn items, then frees
// the last of the chain's shared memory.
void ReleaseItemGeometry(BatchJobShared& shared)
{
    for (int32_t i = 0; i < shared.instanceCount; ++i)
    {
        if (shared.batchItems != nullptr && shared.batchItems[i].geometry != nullptr)
            shared.batchItems[i].geometry->Release();
    }
    FreeJobArray(shared.batchItems);
    ORVEX_DELETE(&shared, kMemTempJobAlloc);
}

// Last stage, run by the device with the buffers mapped. The cast works because output is the
// first member of GeometryJobData. The fence wait must come before shared is read, as the build
// job fills batchItems. The items are released even if nothing could be written.
void GenerateCanvasGeometryJob(void* output)
{
    GeometryJobData& data = *static_cast<GeometryJobData*>(output);
    WaitForFence(data.batchFence);
    BatchJobShared& shared = *data.shared;
    // The mapped sizes bound what is written, whatever the counts said.
    const uint32_t vertexCapacity =
        std::min<uint64_t>(data.vertexCapacity, data.stride != 0 ? data.output.sizes[0] / data.stride : 0);
    const uint32_t indexCapacity = std::min<uint64_t>(data.indexCapacity, data.output.sizes[1] / 2);
    WriteCanvasGeometry(shared.batchItems, shared.instanceCount, static_cast<uint8_t*>(data.output.pointers[0]),
                        vertexCapacity, static_cast<uint16_t*>(data.output.pointers[1]), indexCapacity, data.channels,
                        data.swappedColors, data.linear);
    ReleaseItemGeometry(shared);
    ORVEX_DELETE(&data, kMemTempJobAlloc);
}
} // namespace

// Returns after starting the jobs. The records are borrowed, not copied, so they must stay valid
// and unchanged until the instance stage has read them, and batchData must outlive the chain. The
// early exits come before the first job allocation, so they leave nothing to free.
void Canvas::ScheduleBatchJobs(CanvasBatchData& batchData, int32_t recordCount, const CanvasRendererRecord* records,
                               float canvasAlpha, uint32_t vertexCount, uint32_t indexCount,
                               const BatchSettings& settings)
{
    // The previous build may still be writing the draw calls and buffers, so it must end before
    // they are released or resized.
    WaitForRebuild(batchData);
    ReleaseDrawCallSheets(batchData);
    // Nothing to build into without a device.
    if (!IsGfxDevice())
        return;
    // Done before the test for an empty canvas, so that one without geometry gives up its old
    // buffers.
    AllocateCanvasGeometryBuffers(batchData, vertexCount, indexCount, settings.channels);
    if (recordCount <= 0 || records == nullptr || vertexCount == 0 || indexCount == 0 ||
        batchData.vertexBuffer == nullptr || batchData.indexBuffer == nullptr || !IsJobSystemCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const int32_t group = device.AllocateBufferWriteJobGroup();
    if (group < 0)
        return;

    const ColorRGBA32 canvasColor(255, 255, 255, CanvasUnitFloatToByte(canvasAlpha));
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;

    BatchJobShared* shared = NewJobRecord<BatchJobShared>();
    // Room for the largest number of submeshes per record, since the blocks run in parallel and
    // can't know how many instances the others keep.
    shared->instances = AllocateJobArray<UIInstance>(recordCount * int32_t(kCanvasMaxSubMeshes));

    UIInstanceJobData* instanceData = NewJobRecord<UIInstanceJobData>();
    instanceData->blockCount = ConfigureBlockRanges(instanceData->ranges, recordCount, kCanvasInstanceBlockSize);
    instanceData->cullEmptyRects = settings.cullEmptyRects != 0;
    instanceData->shared = shared;
    instanceData->records = records;
    // Must happen here, before the jobs start, because the lookup isn't allowed inside them.
    TakeLiveMaterials(records, recordCount, instanceData->liveMaterials);
    JobFence instancesFence;
    ScheduleJobForEach(instancesFence, ComputeInstancesJob, instanceData, instanceData->blockCount,
                       CombineInstancesJob);

    SortJobData* sortData = NewJobRecord<SortJobData>();
    sortData->shared = shared;
    sortData->sortingGridNormalizedSize = settings.sortingGridNormalizedSize;
    sortData->minGridSize = settings.minGridSize;
    JobFence sortFence;
    ScheduleJobDepends(sortFence, SortInstancesJob, sortData, instancesFence);

    BatchJobData* batchJob = NewJobRecord<BatchJobData>();
    batchJob->canvasColor = canvasColor;
    batchJob->shared = shared;
    batchJob->batch = &batchData;
    batchJob->linear = linear;
    ScheduleJobDepends(batchData.batchFence, BuildBatchesJob, batchJob, sortFence);

    GeometryJobData* geometry = NewJobRecord<GeometryJobData>();
    geometry->shared = shared;
    geometry->linear = linear;
    geometry->swappedColors = GetGraphicsCaps().usesSwappedVertexColors;
    geometry->channels = settings.channels;
    geometry->stride = ComputeVertexStride(settings.channels);
    geometry->vertexCapacity = batchData.vertexCapacity;
    geometry->indexCapacity = batchData.indexCapacity;
    geometry->batchFence = batchData.batchFence;
    // Recorded so that WaitForRebuild can find the write jobs; the batch fence covers the chain
    // only as far as BuildBatchesJob.
    batchData.writeJobId = group;
    BufferWriteRequest request;
    request.groupId = group;
    request.output = &geometry->output;
    request.buffers[0] = batchData.vertexBuffer;
    request.buffers[1] = batchData.indexBuffer;
    request.mapSizes[0] = request.writeSizes[0] = size_t(geometry->stride) * vertexCount;
    request.mapSizes[1] = request.writeSizes[1] = 2 * size_t(indexCount);
    device.ScheduleBufferWriteJobs(GenerateCanvasGeometryJob, &request, 1);
}
