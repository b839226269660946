/*
 * Turns runs of render nodes, or one sheet of per-instance arrays, into instanced draws that never
 * exceed the pass's instance limit. Build records what the pass reads and its defaults, and
 * everything after that reads those two members without changing them. For node runs,
 * DrawNodeBatch splits the entries into fill and draw segments, uploads a sheet at each chunk
 * start, then sets a base instance and issues one draw per segment. DrawInstancedChunks instead
 * cuts the given sheet's arrays into chunks and pads short ones with defaults. CheckCanInstance
 * has to pass before either path splits or loops, because both rely on a limit of at least 1.
 */
#include "Runtime/Cameras/InstancingProps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Cameras/DrawMeshNodeBatch.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderingData.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace
{
typedef InstancingPropertySummary Summary;

// Name ids of the arrays and the scalar that the code fills itself. FillInstanceValues compares
// them with each array's name to tell built-in arrays from ordinary material properties.
struct BuiltinNames
{
    int32_t objectToWorld;
    int32_t worldToObject;
    int32_t lodFade;
    int32_t spriteFlip;
    int32_t spriteColor;
    int32_t baseInstance;
};

// Interned at each use: the name table may be rebuilt between runs.
BuiltinNames Names()
{
    return BuiltinNames{
        InternShaderPropertyName("orvex_ObjectToWorldArray"), InternShaderPropertyName("orvex_WorldToObjectArray"),
        InternShaderPropertyName("orvex_LODFadeArray"),       InternShaderPropertyName("orvex_SpriteFlipArray"),
        InternShaderPropertyName("orvex_SpriteRendererColorArray"), InternShaderPropertyName("orvex_BaseInstanceID")};
}

// Summary kinds 1..3 to sheet groups and element sizes.
ShaderPropertyKind GroupOf(int32_t kind)
{
    // Any kind other than float or vector comes out as a matrix, so callers skip
    // kReadNotPerInstance properties before they ask. Without that filter such a property would
    // get a matrix array.
    return kind == Summary::kPerInstanceFloat    ? kShaderPropertyFloat
           : kind == Summary::kPerInstanceVector ? kShaderPropertyVector
                                                 : kShaderPropertyMatrix;
}

uint32_t SizeOf(ShaderPropertyKind group)
{
    return ShaderPropertySheet::ElementSize(group);
}

uint8_t* ArrayData(ShaderPropertySheet& sheet, int32_t index)
{
    // The descriptor packs the array's byte offset and its element count into one word. The offset
    // exists only once the array has been added to the sheet, so add first and take the pointer
    // afterwards.
    return sheet.GetValueData() + (sheet.GetDescriptor(index) & kShaderPropertyOffsetMask);
}

int32_t ArrayLength(const ShaderPropertySheet& sheet, int32_t index)
{
    return int32_t((sheet.GetDescriptor(index) >> kShaderPropertyCountShift) & kShaderPropertyCountMask);
}

void WriteFloats(uint8_t* at, const float* values, size_t count)
{
    // The sheet's values are raw bytes, so the floats are copied in rather than written through a
    // float pointer.
    std::memcpy(at, values, count * sizeof(float));
}

DrawBufferRange InstancedRange(const MeshDrawRange& sub, uint32_t instances, uint32_t first)
{
    DrawBufferRange range = ToDeviceRange(sub);
    range.instanceCount = instances;
    range.firstInstance = first;
    return range;
}

uint32_t BlockLayoutOf(const RenderNode& node)
{
    // A node without a property block reports layout 0 here and size 0 from BlockSizeOf.
    // Neighbouring nodes without blocks therefore stay in one fill segment, and its lookups fall
    // through to the defaults.
    return node.sceneRecord.propertyBlock != nullptr ? node.propertySheetHash[1] : 0u;
}

uint32_t BlockSizeOf(const RenderNode& node)
{
    return node.sceneRecord.propertyBlock != nullptr ? node.sceneRecord.propertyBlock->GetValueSize() : 0u;
}

const SpriteRenderNodeData* SpriteDataOf(const RenderNode& node)
{
    // Both tests must hold before nodeData is cast, since its type depends on what kind of node
    // this is. Callers take null to mean "not a sprite" and handle it themselves.
    return node.drawKind == kSpriteNodeDrawKind && node.GetRendererKind() == uint32_t(kSpriteRendererType)
               ? static_cast<const SpriteRenderNodeData*>(node.nodeData)
               : nullptr;
}

// The splitting shared by mesh and sprite runs; `sameDraw` compares two
// entries' draw sources.
template<class SameDraw>
void SplitRun(const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count, int32_t perDraw,
              dynamic_array<InstanceFillSegment>& fills, dynamic_array<InstanceDrawSegment>& draws, SameDraw sameDraw)
{
    // Cuts the run on two independent grounds, with a shared restart at each full chunk. With
    // perDraw 4 and six entries of one mesh whose layouts are A A B B B B, the fills (first,
    // count, offset) are (0,2,0), (2,2,2), (4,2,0) and the draws are (0,4,0), (4,2,0). The arrays
    // are cleared first, so an empty run leaves no segments from an earlier call. perDraw must be
    // at least 1, or no chunk would ever count as full.
    fills.clear();
    draws.clear();
    if (count <= 0)
        return;
    InstanceFillSegment fill = {0, 0, 0};
    InstanceDrawSegment draw = {0, 0, 0, true};
    uint32_t layout = BlockLayoutOf(nodes[entries[0].nodeIndex]);
    uint32_t size = BlockSizeOf(nodes[entries[0].nodeIndex]);
    int32_t drawSource = 0;
    for (int32_t i = 1; i < count; ++i)
    {
        const RenderNode& node = nodes[entries[i].nodeIndex];
        // Entries already placed in the current chunk: those before this fill segment plus those
        // in it. The test comes before entry i is added, so a chunk holds exactly perDraw entries
        // when it closes.
        const bool full = fill.offset + i - fill.first == perDraw;
        // The size is compared along with the layout hash because one offset, found in the
        // segment's first block, is later applied to every block of the segment.
        const bool layoutChanged = BlockLayoutOf(node) != layout || BlockSizeOf(node) != size;
        // Compared with the first entry of the open draw segment, not with the previous entry.
        // Small differences that sameDraw tolerates therefore cannot add up along a segment.
        const bool drawChanged = !sameDraw(drawSource, i);
        if (full || layoutChanged)
        {
            fill.count = i - fill.first;
            fills.push_back(fill);
            // A full chunk restarts at offset 0, while a mere layout change continues where the
            // closed segment ended. The closed segment has at least one entry, so offset 0 marks a
            // chunk start and nothing else.
            fill = {i, 0, full ? 0 : fill.offset + fill.count};
            layout = BlockLayoutOf(node);
            size = BlockSizeOf(node);
        }
        if (full || drawChanged)
        {
            draw.count = i - draw.first;
            draws.push_back(draw);
            // When only the chunk was full, drawChanged is false and the mesh path reuses the
            // buffers it resolved for the previous segment.
            draw = {i, 0, full ? 0 : draw.offset + draw.count, drawChanged};
            drawSource = i;
        }
    }
    fill.count = count - fill.first;
    fills.push_back(fill);
    draw.count = count - draw.first;
    draws.push_back(draw);
    draws[0].drawChanged = true;
}

// The static buffers and the one submesh of a sprite node's mesh.
bool ResolveSpriteDraw(const RenderNode& node, uint32_t channelMask, MeshDrawBuffers& buffers, MeshDrawRange& range)
{
    const SpriteRenderNodeData* sprite = SpriteDataOf(node);
    // The conditions run in order: the mesh is checked for null before its submesh list is read,
    // and buffers are set up only for a sprite that has a submesh to draw.
    if (sprite == nullptr || sprite->mesh == nullptr || sprite->mesh->m_SubMeshes.empty() ||
        !SetupSpriteDrawBuffers(*sprite, channelMask, buffers))
        return false;
    const SubMesh& sub = sprite->mesh->m_SubMeshes[0];
    // The caller reuses one range for all its segments, so it is reset here to keep fields not set
    // below from carrying over.
    range = MeshDrawRange();
    range.topology = sub.topology;
    range.firstByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    return true;
}

// The sheet that carries the draw's base instance.
class BaseInstanceSheet
{
public:
    // The name is interned once per object. Each object lives for a single draw call, so the id is
    // not kept from one run to the next.
    BaseInstanceSheet() : m_Sheet(kMemTempJobAlloc), m_Name(Names().baseInstance) { m_Sheet.SetFloat(m_Name, 0.0f); }
    void Apply(GfxDevice& device, float value)
    {
        m_Sheet.SetFloat(m_Name, value);
        device.ApplyPropertySheet(m_Sheet);
    }

private:
    ShaderPropertySheet m_Sheet;
    int32_t m_Name;
};

// False until CacheInstancingSupport has first run. Relaxed access is enough because the flag
// stands alone and no other data is published through it.
std::atomic<bool> s_InstancingSupported{false};
// Shared by all InstancingProps objects, so the message appears once for the whole process and not
// once per pass.
std::atomic<bool> s_LoggedNoInstances{false};

void RegisterCacheCallback(void*)
{
    // The test keeps a single entry in the list even if this runs more than once.
    CallbackArray<>& list = GetGlobalCallbacks().graphicsInitialized;
    if (!list.IsRegistered(&CacheInstancingSupport))
        list.Register(&CacheInstancingSupport);
}

void UnregisterCacheCallback(void*)
{
    GetGlobalCallbacks().graphicsInitialized.Unregister(&CacheInstancingSupport);
}

const StaticRegistration s_CacheInstancing("InstancingSupportCache", RegisterCacheCallback, UnregisterCacheCallback);
} // namespace

uintptr_t MeshKeyOf(const RenderNode& node)
{
    // One-frame meshes keep the key in their lightmap word; renderers keep
    // none there and are known by their snapshot's index buffer.
    if (node.lightmapWord != 0)
        return uintptr_t(uint32_t(node.lightmapWord));
    // The index buffer's address serves as the key, so two nodes match when their snapshots share
    // that buffer. A node with no mesh gets 0, which also makes such nodes equal to one another.
    return node.mesh != nullptr ? reinterpret_cast<uintptr_t>(node.mesh->indexBuffer) : 0;
}

float QuantizeInstanceLODFade(float fade)
{
    // The negated test also catches NaN, which the self-comparison then maps to 0. Other values
    // from zero down are only negated and not quantised, so -0.25 gives 0.25.
    if (!(fade > 0.0f))
        return fade == fade ? -fade : 0.0f;
    // Positive fades are rounded down to sixteenths and capped at 15/16: 0.3 gives floor(4.8) / 16
    // = 0.25, and 1.0 gives 0.9375 instead of 1.
    return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
}

void CacheInstancingSupport()
{
    s_InstancingSupported.store(GetGraphicsCaps().supportsInstancing, std::memory_order_relaxed);
}

bool IsInstancingSupportCached()
{
    return s_InstancingSupported.load(std::memory_order_relaxed);
}

// --- Building --------------------------------------------------------------------

void InstancingProps::Build(const GpuProgramParamLayout* const (&layouts)[kPassProgramStageCount],
                            const ShaderPropertySheet* shaderDefaults)
{
    summary.Build(layouts);
    // Cleared before the null test, so a rebuild without shader defaults does not keep the values
    // of the previous pass.
    defaults.Clear();
    if (shaderDefaults == nullptr)
        return;
    for (const Summary::Property& property : summary.properties)
    {
        if (property.kind == Summary::kReadNotPerInstance)
            continue;
        const ShaderPropertyKind group = GroupOf(property.kind);
        int32_t count = 0;
        const void* value = shaderDefaults->FindValue(property.name, group, count);
        // One element is stored however many the shader's default holds, because one instance
        // reads one element. A property without a usable default is left out, and readers then
        // substitute zero bytes.
        if (value != nullptr && count >= 1)
            defaults.SetArrayProperty(property.name, group, value, 1);
    }
}

void InstancingProps::BuildFromLastAppliedPass()
{
    const AppliedPassRecord& pass = GetLastAppliedPass();
    Build(pass.layouts, pass.defaults);
}

bool InstancingProps::CheckCanInstance() const
{
    // The limit comes from the pass's array lengths. Callers use it as a loop step and a chunk
    // size, so they must stop when this returns false.
    if (summary.maxInstances >= 1)
        return true;
    // The exchange sets the flag and reads its old value in one step, so two threads failing at
    // the same moment still produce one message.
    if (!s_LoggedNoInstances.exchange(true))
        ORVEX_ERROR("Instanced draw skipped: the shader pass has no per-instance array with room for an instance");
    return false;
}

// --- Render-node batches ----------------------------------------------------------

void InstancingProps::UploadChunk(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* entries,
                                  int32_t count, int32_t first, const dynamic_array<InstanceFillSegment>& fills,
                                  size_t& nextFill) const
{
    // The last chunk may be smaller: with 5 entries, a limit of 2 and first at 4, the sheet gets
    // one element per array.
    const int32_t m = std::min(summary.maxInstances, count - first);
    ShaderPropertySheet* sheet = CreateInstanceSheet(m);
    int32_t filled = 0;
    // nextFill carries over between calls, so chunks have to be uploaded in run order. Fill
    // segments never cross a chunk border, which is why the counts add up to exactly m.
    while (filled < m && nextFill < fills.size())
    {
        const InstanceFillSegment& fill = fills[nextFill++];
        FillInstanceValues(*sheet, fill.offset, entries + fill.first, fill.count, nodes);
        filled += fill.count;
    }
    device.SetInstanceData(*sheet);
    // Drops the reference obtained from CreateInstanceSheet. This function is the sheet's only
    // owner, so the release has to follow the device call.
    sheet->Release();
}

void InstancingProps::SplitMeshRun(const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count,
                                   dynamic_array<InstanceFillSegment>& fills,
                                   dynamic_array<InstanceDrawSegment>& draws) const
{
    // The raw submesh numbers are compared here, whereas DrawNodeBatch clamps negative ones to 0.
    // Entries with -1 and 0 thus end up in separate draws of the same submesh.
    SplitRun(nodes, entries, count, summary.maxInstances, fills, draws, [&](int32_t a, int32_t b) {
        return MeshKeyOf(nodes[entries[a].nodeIndex]) == MeshKeyOf(nodes[entries[b].nodeIndex]) &&
               entries[a].subMesh == entries[b].subMesh;
    });
}

void InstancingProps::SplitSpriteRun(const RenderNode* nodes, const RenderNodeBatchEntry* entries, int32_t count,
                                     dynamic_array<InstanceFillSegment>& fills,
                                     dynamic_array<InstanceDrawSegment>& draws) const
{
    SplitRun(nodes, entries, count, summary.maxInstances, fills, draws, [&](int32_t a, int32_t b) {
        const SpriteRenderNodeData* x = SpriteDataOf(nodes[entries[a].nodeIndex]);
        const SpriteRenderNodeData* y = SpriteDataOf(nodes[entries[b].nodeIndex]);
        // Two entries without sprite data count as the same draw and a mixed pair does not. Such a
        // segment later fails to resolve and is skipped as a whole.
        if (x == nullptr || y == nullptr)
            return x == y;
        const Vector4f d(x->uvTransform.x - y->uvTransform.x, x->uvTransform.y - y->uvTransform.y,
                         x->uvTransform.z - y->uvTransform.z, x->uvTransform.w - y->uvTransform.w);
        // The limit applies to the squared distance, so rectangles up to about 0.00001 apart are
        // merged. A difference of 0.000005 in one component gives 2.5e-11 and merges, while 0.0001
        // gives 1e-8 and splits. The merged draw uses the buffers of its first entry.
        return x->buffers == y->buffers && d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w <= 1e-10f;
    });
}

ShaderPropertySheet* InstancingProps::CreateInstanceSheet(int32_t n) const
{
    // The caller owns the result and must release it, including the empty sheet returned when n is
    // zero or negative.
    ShaderPropertySheet* sheet = ORVEX_NEW(ShaderPropertySheet, kMemTempJobAlloc, kMemTempJobAlloc);
    if (n <= 0)
        return sheet;
    // Negative totals are raised to 0 first, since converting them to unsigned would ask for an
    // enormous reservation.
    sheet->Reserve(uint32_t(std::max(summary.instancedPropertyCount, 0)));
    sheet->ReserveValues(uint32_t(n) * uint32_t(std::max(summary.instanceDataSize, 0)));
    const auto add = [&](int32_t name, ShaderPropertyKind group) { sheet->EnsureArrayProperty(name, group, n); };
    for (const Summary::Property& property : summary.properties)
        if (property.kind != Summary::kReadNotPerInstance)
            add(property.name, GroupOf(property.kind));
    const BuiltinNames names = Names();
    // Built-in arrays are added only if the pass reads them. FillInstanceValues walks whatever
    // arrays the sheet holds, so an array left out here costs nothing there.
    if (summary.hasLODFade)
        add(names.lodFade, kShaderPropertyFloat);
    if (summary.hasObjectToWorld)
        add(names.objectToWorld, kShaderPropertyMatrix);
    if (summary.hasWorldToObject)
        add(names.worldToObject, kShaderPropertyMatrix);
    if (summary.hasSpriteFlip)
        add(names.spriteFlip, kShaderPropertyVector);
    if (summary.hasSpriteRendererColor)
        add(names.spriteColor, kShaderPropertyVector);
    return sheet;
}

void InstancingProps::FillInstanceValues(ShaderPropertySheet& sheet, int32_t start, const RenderNodeBatchEntry* entries,
                                         int32_t count, const RenderNode* nodes) const
{
    // entries already points at the segment's first entry, while start is the element in the chunk
    // where that entry lands. The two indices are unrelated, and only start is applied to the
    // output.
    if (count <= 0 || start < 0)
        return;
    const BuiltinNames names = Names();
    const ShaderPropertySheet* firstBlock = nodes[entries[0].nodeIndex].sceneRecord.propertyBlock;
    for (int32_t group = kShaderPropertyFloat; group <= kShaderPropertyMatrix; ++group)
    {
        const ShaderPropertyKind kind = static_cast<ShaderPropertyKind>(group);
        const uint32_t element = SizeOf(kind);
        for (int32_t index = sheet.GetTypeBegin(kind); index < sheet.GetTypeEnd(kind); ++index)
        {
            const int32_t name = sheet.GetNameByIndex(index);
            const int32_t length = ArrayLength(sheet, index);
            // Clamped to the room left in this array, so a sheet whose arrays are shorter than the
            // segment is filled only up to its end. Each array is clamped separately because
            // lengths may differ.
            const int32_t written = std::min(count, length - start);
            if (written <= 0)
                continue;
            uint8_t* out = ArrayData(sheet, index) + size_t(start) * element;

            if (kind == kShaderPropertyMatrix && name == names.objectToWorld)
            {
                for (int32_t i = 0; i < written; ++i)
                    std::memcpy(out + size_t(i) * element, nodes[entries[i].nodeIndex].sceneRecord.worldMatrix.m_Data,
                                element);
                continue;
            }
            if (kind == kShaderPropertyMatrix && name == names.worldToObject)
            {
                for (int32_t i = 0; i < written; ++i)
                {
                    Matrix4x4f inverse;
                    // Computed for each instance from its world matrix, since the node supplies no
                    // inverse of its own here.
                    InvertMatrix3x4(nodes[entries[i].nodeIndex].sceneRecord.worldMatrix, inverse);
                    std::memcpy(out + size_t(i) * element, inverse.m_Data, element);
                }
                continue;
            }
            if (kind == kShaderPropertyFloat && name == names.lodFade)
            {
                for (int32_t i = 0; i < written; ++i)
                {
                    const float value = QuantizeInstanceLODFade(nodes[entries[i].nodeIndex].userWord);
                    WriteFloats(out + size_t(i) * element, &value, 1);
                }
                continue;
            }
            if (kind == kShaderPropertyVector && (name == names.spriteFlip || name == names.spriteColor))
            {
                const bool flip = name == names.spriteFlip;
                for (int32_t i = 0; i < written; ++i)
                {
                    const SpriteRenderNodeData* sprite = SpriteDataOf(nodes[entries[i].nodeIndex]);
                    // Values for a node that is not a sprite: no flip, which is (1, 1, 0, 0), or
                    // opaque white. The sprite branches below overwrite them.
                    float value[4] = {1.0f, 1.0f, flip ? 0.0f : 1.0f, flip ? 0.0f : 1.0f};
                    if (sprite != nullptr && flip)
                    {
                        // Maps the flag to a sign: unset gives 1 - 0 = 1, set gives 1 - 2 = -1.
                        value[0] = 1.0f - 2.0f * float(sprite->flipX != 0);
                        value[1] = 1.0f - 2.0f * float(sprite->flipY != 0);
                    }
                    else if (sprite != nullptr)
                    {
                        value[0] = sprite->color.r;
                        value[1] = sprite->color.g;
                        value[2] = sprite->color.b;
                        value[3] = sprite->color.a;
                    }
                    WriteFloats(out + size_t(i) * element, value, 4);
                }
                continue;
            }

            // Any other array: one lookup in the segment's first block; the
            // segment's blocks share its layout, so the offset serves all.
            int32_t offset = -1;
            // If the first block is missing or lacks this property, offset stays -1 and the whole
            // segment takes the default. That is sound because a block with another layout would
            // have started another segment.
            if (firstBlock != nullptr)
            {
                const int32_t found = firstBlock->FindIndex(name, kind);
                if (found >= 0)
                    offset = int32_t(firstBlock->GetDescriptor(found) & kShaderPropertyOffsetMask);
            }
            // As large as a matrix, the biggest element, so it can stand in for a missing default
            // of any group.
            static const uint8_t kZero[64] = {};
            int32_t defaultCount = 0;
            const void* fallback = defaults.FindValue(name, kind, defaultCount);
            const uint8_t* fallbackBytes = fallback != nullptr ? static_cast<const uint8_t*>(fallback) : kZero;
            for (int32_t i = 0; i < written; ++i)
            {
                const ShaderPropertySheet* block = nodes[entries[i].nodeIndex].sceneRecord.propertyBlock;
                const uint8_t* source = fallbackBytes;
                // The end of the element is checked against each block's own size, so a node
                // without a block or with too short a one falls back to the default. Only one
                // element is read, so a block holding an array contributes its first value.
                if (offset >= 0 && block != nullptr && uint32_t(offset) + element <= block->GetValueSize())
                    source = block->GetValueData() + offset;
                std::memcpy(out + size_t(i) * element, source, element);
            }
        }
    }
}

void InstancingProps::DrawMeshNodeBatch(GfxDevice& device, const RenderNode* nodes,
                                        const RenderNodeBatchEntry* entries, int32_t count,
                                        uint32_t channelMask) const
{
    DrawNodeBatch(device, nodes, entries, count, channelMask, false);
}

void InstancingProps::DrawSpriteNodeBatch(GfxDevice& device, const RenderNode* nodes,
                                          const RenderNodeBatchEntry* entries, int32_t count,
                                          uint32_t channelMask) const
{
    DrawNodeBatch(device, nodes, entries, count, channelMask, true);
}

void InstancingProps::DrawNodeBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* entries,
                                    int32_t count, uint32_t channelMask, bool sprites) const
{
    if (count <= 0 || !CheckCanInstance())
        return;
    const RenderNode& first = nodes[entries[0].nodeIndex];
    // The raster flag and the pass parameters come from the first entry and stay in force for the
    // whole run. Callers must therefore batch only nodes that agree on both.
    device.SetRasterFlag((first.sceneRecord.transformType & 4u) != 0);
    if (first.passParameters != nullptr)
        device.ApplyShaderParametersForward(first.passParameters);

    dynamic_array<InstanceFillSegment> fills(kMemTempJobAlloc);
    dynamic_array<InstanceDrawSegment> draws(kMemTempJobAlloc);
    if (sprites)
        SplitSpriteRun(nodes, entries, count, fills, draws);
    else
        SplitMeshRun(nodes, entries, count, fills, draws);
    BaseInstanceSheet base;
    size_t nextFill = 0;
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    // Kept across iterations on purpose: a mesh that failed to resolve stays skipped when its run
    // continues into the next chunk, and one that succeeded keeps its buffers and range.
    bool resolved = false;
    for (const InstanceDrawSegment& segment : draws)
    {
        // The upload happens before the segment's draw is known to be valid. Later segments of the
        // chunk read the same sheet, and nextFill has to move past this chunk's fills even if this
        // draw is skipped.
        if (segment.offset == 0)
            UploadChunk(device, nodes, entries, count, segment.first, fills, nextFill);
        const RenderNode& node = nodes[entries[segment.first].nodeIndex];
        if (sprites)
            resolved = ResolveSpriteDraw(node, channelMask, buffers, range);
        else if (segment.drawChanged)
        {
            // A negative submesh number is drawn as submesh 0. A range without indices counts as
            // unresolved, so no empty draw is issued.
            const int32_t subMesh = entries[segment.first].subMesh;
            resolved = node.mesh != nullptr &&
                       node.mesh->GetSubMeshDrawParams(channelMask, uint32_t(std::max(subMesh, 0)), buffers, range,
                                                       false) &&
                       range.indexCount != 0;
        }
        if (!resolved)
            continue;
        // Must precede the draw, because several segments can share one upload and this offset
        // tells the shader where the segment's instances begin. A segment at offset 3 passes 3.5
        // here and 3 as the range's first instance.
        base.Apply(device, float(segment.offset) + 0.5f);
        const DrawBufferRange drawRange = InstancedRange(range, uint32_t(segment.count), uint32_t(segment.offset));
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexBuffers, int32_t(buffers.vertexBufferCount), &drawRange,
                           1, buffers.declaration, channelMask);
    }
}

// --- Chunked draws of one instance sheet ---------------------------------------------

void InstancingProps::ClassifyProperties(const ShaderPropertySheet& instanceSheet,
                                         dynamic_array<InstancePropertySource>& present, int32_t& presentBytes,
                                         dynamic_array<InstancePropertySource>& absent, int32_t& absentBytes) const
{
    // Sorts the per-instance properties into those the sheet supplies and those it does not, and
    // adds up the bytes one instance needs in each group. The recorded offsets point into the
    // sheet and into defaults, so they hold only while neither is changed.
    present.clear();
    absent.clear();
    presentBytes = absentBytes = 0;
    for (uint32_t p = 0; p < summary.properties.size(); ++p)
    {
        const Summary::Property& property = summary.properties[p];
        if (property.kind == Summary::kReadNotPerInstance)
            continue;
        const ShaderPropertyKind group = GroupOf(property.kind);
        const int32_t bytes = int32_t(SizeOf(group));
        const int32_t defaultIndex = defaults.FindIndex(property.name, group);
        const int32_t defaultOffset =
            defaultIndex >= 0 ? int32_t(defaults.GetDescriptor(defaultIndex) & kShaderPropertyOffsetMask) : -1;
        // The search uses name and group together, so an array of the right name but another type
        // counts as absent and the property takes its default.
        const int32_t index = instanceSheet.FindIndex(property.name, group);
        if (index >= 0)
        {
            present.push_back({int32_t(p), int32_t(instanceSheet.GetDescriptor(index) & kShaderPropertyOffsetMask),
                               ArrayLength(instanceSheet, index), defaultOffset});
            presentBytes += bytes;
        }
        else
        {
            absent.push_back({int32_t(p), -1, 0, defaultOffset});
            absentBytes += bytes;
        }
    }
}

void InstancingProps::DrawInstancedChunks(GfxDevice& device, const ShaderPropertySheet& instanceSheet,
                                          const MeshDrawBuffers& buffers, const MeshDrawRange& range,
                                          uint32_t channelMask) const
{
    const BuiltinNames names = Names();
    int32_t n = 0;
    const uint8_t* matrices =
        static_cast<const uint8_t*>(instanceSheet.FindValue(names.objectToWorld, kShaderPropertyMatrix, n));
    // The number of world matrices fixes the instance count, so a sheet without that array draws
    // nothing. CheckCanInstance comes last and logs only when there was something to draw.
    if (n <= 0 || matrices == nullptr || !CheckCanInstance())
        return;
    const int32_t perDraw = summary.maxInstances;

    BaseInstanceSheet base;
    base.Apply(device, 0.0f);

    dynamic_array<InstancePropertySource> present(kMemTempJobAlloc);
    dynamic_array<InstancePropertySource> absent(kMemTempJobAlloc);
    int32_t presentBytes = 0, absentBytes = 0;
    ClassifyProperties(instanceSheet, present, presentBytes, absent, absentBytes);

    // Arrays of `size` elements from element `start` of the instance sheet's
    // arrays, the default past their end (absent ones: all default).
    const auto AddArrays = [&](ShaderPropertySheet& sheet, const dynamic_array<InstancePropertySource>& sources,
                               int32_t start, int32_t size) {
        static const uint8_t kZero[64] = {};
        for (const InstancePropertySource& source : sources)
        {
            const Summary::Property& property = summary.properties[uint32_t(source.property)];
            const ShaderPropertyKind group = GroupOf(property.kind);
            const uint32_t element = SizeOf(group);
            // Null data reserves the array without values, and the loop below then writes every
            // element. The pointer is taken only after a successful add, and a failed one skips
            // the property.
            const int32_t index = sheet.SetArrayProperty(property.name, group, nullptr, size);
            if (index < 0)
                continue;
            uint8_t* out = ArrayData(sheet, index);
            const uint8_t* fallback = source.defaultOffset >= 0 ? defaults.GetValueData() + source.defaultOffset : kZero;
            const uint8_t* held = source.dataOffset >= 0 ? instanceSheet.GetValueData() + source.dataOffset : nullptr;
            for (int32_t i = 0; i < size; ++i)
            {
                // start + i is the instance's index in the whole sheet. With an array of 5 and a
                // chunk of 4 starting at 4, the first element is copied from the sheet and the
                // other three take the default.
                const bool has = held != nullptr && start + i < source.arrayLength;
                std::memcpy(out + size_t(i) * element, has ? held + size_t(start + i) * element : fallback, element);
            }
        }
    };

    if (!absent.empty())
    {
        // Defaults do not vary by instance, so one upload before the loop covers all chunks. It is
        // sized for the largest chunk: with 10 instances and a limit of 4, it holds 4 copies.
        const int32_t copies = std::min(n, perDraw);
        ShaderPropertySheet sheet(kMemTempJobAlloc);
        sheet.Reserve(absent.size());
        sheet.ReserveValues(uint32_t(copies) * uint32_t(absentBytes));
        AddArrays(sheet, absent, 0, copies);
        device.SetInstanceData(sheet);
    }

    bool allPresentFull = true;
    for (int32_t s = 0; s < n; s += perDraw)
    {
        const int32_t size = std::min(n - s, perDraw);
        bool upload = true;
        if (s == 0)
        {
            // The first chunk starts at element 0 of the sheet, so the sheet itself can be handed
            // over without copying, provided every array reaches the end of the chunk. Later
            // chunks start further in and need their own copies.
            for (const InstancePropertySource& source : present)
                allPresentFull = allPresentFull && source.arrayLength >= size;
            if (allPresentFull)
            {
                device.SetInstanceData(instanceSheet);
                // The inverse matrices are computed here, so a pass that reads them still needs a
                // chunk sheet on top of the one just set.
                upload = summary.hasWorldToObject;
            }
        }
        if (upload)
        {
            ShaderPropertySheet chunk(kMemTempJobAlloc);
            chunk.Reserve(present.size() + 2);
            // The extra 128 bytes per instance are room for the two built-in matrices of 64 bytes
            // each, and the 2 added to the property count above covers their entries. Both are
            // reserved even if the pass reads only one of them.
            chunk.ReserveValues(uint32_t(size) * uint32_t(presentBytes + 128));
            AddArrays(chunk, present, s, size);
            const uint8_t* chunkMatrices = matrices + size_t(s) * 64;
            if (summary.hasObjectToWorld)
                chunk.SetArrayProperty(names.objectToWorld, kShaderPropertyMatrix, chunkMatrices, size);
            if (summary.hasWorldToObject)
            {
                const int32_t index = chunk.SetArrayProperty(names.worldToObject, kShaderPropertyMatrix, nullptr, size);
                if (index >= 0)
                {
                    uint8_t* out = ArrayData(chunk, index);
                    for (int32_t i = 0; i < size; ++i)
                    {
                        Matrix4x4f matrix, inverse;
                        // Copied into a local matrix first, because the sheet hands out raw bytes
                        // and the inversion takes a matrix object.
                        std::memcpy(matrix.m_Data, chunkMatrices + size_t(i) * 64, 64);
                        InvertMatrix3x4(matrix, inverse);
                        std::memcpy(out + size_t(i) * 64, inverse.m_Data, 64);
                    }
                }
            }
            device.SetInstanceData(chunk);
        }
        // Each chunk's arrays begin at its own first instance, so the range starts at 0 every time
        // and the base instance set before the loop stays valid for all chunks.
        const DrawBufferRange drawRange = InstancedRange(range, uint32_t(size), 0);
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexBuffers, int32_t(buffers.vertexBufferCount), &drawRange,
                           1, buffers.declaration, channelMask);
    }
}
