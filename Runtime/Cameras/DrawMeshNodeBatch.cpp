/*
 * Draws a run of render nodes with as few draw calls as it can while keeping their order.
 * DrawMeshNodeBatch hands the whole run to a custom batcher or to instancing if given one;
 * otherwise it walks the run and picks a static batch, a dynamic batch or a single draw at each
 * position. Static batches issue ranges of one shared index buffer. Dynamic batches have jobs
 * transform the vertices to world space and join the indices in temporary geometry, which is then
 * drawn with an identity matrix. Groups consist of neighbouring entries only, so the first entry
 * that does not fit ends a group.
 */
#include "Runtime/Cameras/DrawMeshNodeBatch.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/InstancingProps.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshRenderingData.h"

namespace
{
// Bounds the vertices gathered into one job. Output indices are 16-bit and count from 0 within
// each job.
constexpr uint32_t kJobVertexLimit = 32000;

// One mesh's share of a job. The mesh and index pointers are borrowed: DrawDynamicBatch takes a
// reference on the mesh and gives it back only after the jobs have finished.
struct BatchedMesh
{
    uint32_t flags;
    Matrix4x4f matrix;
    const MeshRenderingData* mesh;
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount; // as stored
    int32_t topology;
};

// Input for one RunBatchJob call, reached through the request's userData. The topology is that of
// the source meshes, so quads are still quads here although they are drawn as triangles.
struct BatchJob
{
    BatchedMesh meshes[kDynamicBatchJobMeshes];
    int32_t meshCount;
    int32_t topology;
    uint32_t stride;
    uint32_t indexCapacity;
};

int32_t PopCount(uint32_t bits)
{
    return __builtin_popcount(bits);
}

// Fills the gaps between the lowest and highest texture coordinate channel in the mask: if bits n
// and n + 2 are set, bit n + 1 is added. Other channels pass through unchanged.
uint32_t ContiguousTexCoords(uint32_t mask)
{
    const uint32_t texCoords = mask & kVertexTexCoordChannelsMask;
    // The bit counting below is undefined for zero, so a mask without texture coordinates has to
    // leave here.
    if (texCoords == 0)
        return mask;
    const int low = __builtin_ctz(texCoords);
    const int high = 31 - __builtin_clz(texCoords);
    uint32_t filled = 0;
    for (int bit = low; bit <= high; ++bit)
        filled |= 1u << bit;
    return mask | filled;
}

// Null for renderer kinds that carry no mesh here, and callers test for it before grouping.
// DrawStaticBatch and DrawDynamicBatch dereference the result for nodes that have already passed
// that test.
MeshRenderingData* MeshOf(const RenderNode& node)
{
    const uint32_t kind = node.GetRendererKind();
    return kind == kRendererKindMesh || kind >= kRendererKindFirstMeshLike ? node.mesh : nullptr;
}

bool Tessellating(const GfxDevice& device)
{
    return device.IsShaderActive(4) || device.IsShaderActive(5);
}

// Picks which stored indices of a submesh to draw. Quads without tessellation and triangle strips
// with it use the submesh's separate triangle list; everything else uses the indices as stored.
// The vertex range is the same either way.
DrawBufferRange RangeOf(const SubMeshRecord& sub, bool tessellation)
{
    DrawBufferRange range;
    range.topology = sub.topology;
    range.firstIndexByte = sub.firstByte;
    range.indexCount = sub.indexCount;
    const bool converted =
        (sub.topology == kPrimitiveQuads && !tessellation) || (sub.topology == kPrimitiveTriangleStrip && tessellation);
    if (converted)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sub.triangleFirstByte;
        range.indexCount = sub.triangleIndexCount;
    }
    range.baseVertex = sub.baseVertex;
    range.firstVertex = sub.firstVertex;
    range.vertexCount = sub.vertexCount;
    return range;
}

// An index out of range is clamped: 5 on a mesh with three submeshes gives submesh 2. The mesh
// must have at least one submesh, which is why callers test for an empty list first.
const SubMeshRecord& SubMeshOf(const MeshRenderingData& mesh, int32_t index)
{
    const int32_t last = static_cast<int32_t>(mesh.subMeshes.size()) - 1;
    return mesh.subMeshes[static_cast<uint32_t>(std::clamp(index, 0, last))];
}

// Counts three extra per strip, the most that joining can add in JobIndexCount: one to make the
// length even and two to link it to the strip before.
uint32_t CountedIndices(const SubMeshRecord& sub)
{
    return sub.indexCount + (sub.topology == kPrimitiveTriangleStrip ? 3u : 0u);
}

// Channel masks are compared only within `mask`, so meshes that differ in a channel outside it can
// still share a batch if stride and layout match.
bool SameStreams(const MeshRenderingData& a, const MeshRenderingData& b, uint32_t mask)
{
    return a.stride == b.stride && a.layout == b.layout && (a.GetChannelMask() & mask) == (b.GetChannelMask() & mask);
}

// Batching reads the vertices on the CPU, so the mesh has to keep them there. The cost limit
// multiplies all vertices of the mesh, not just the submesh's, by the channels in the mask: 200
// vertices with 4 channels count as 800.
bool IsBatchable(const MeshRenderingData& mesh, uint32_t mask)
{
    return mesh.cpuReadable && mesh.HasCpuVertices() && IsVertexLayoutSuitableForBatch(mesh.layout) &&
           GetBatchVertexLayout(mesh, 0).stride != 0 && mesh.vertexCount <= kMaxBatchedMeshVertices &&
           mesh.vertexCount * uint32_t(PopCount(mask)) <= kMaxBatchedMeshAttributes;
}

// Tests for the first node of a group; GatherDynamicGroup tests the later ones. Line strips are
// refused because, unlike triangle strips, they cannot be joined by degenerate primitives without
// showing an extra line.
bool CanStartDynamicBatch(const RenderNode& node, const MeshRenderingData& mesh, const SubMeshRecord& sub,
                          uint32_t mask)
{
    // A node with values of its own draws alone, with them.
    return sub.indexCount <= kMaxDynamicBatchIndices - 1 && sub.topology != kPrimitiveLineStrip &&
           !mesh.hasExtraStreams && (node.nodeFlags & kRenderNodeNoDynamicBatching) == 0 &&
           node.sceneRecord.propertyBlock == nullptr && IsBatchable(mesh, mask);
}

// The matrix goes to the device first because the node's own draw callback gets only the node
// list, index, mask and submesh. A node without a callback draws nothing.
void DrawAlone(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry& entry, uint32_t mask)
{
    const RenderNode& node = nodes[entry.nodeIndex];
    device.SetWorldMatrixAndType(node.sceneRecord.worldMatrix, node.sceneRecord.transformType);
    if (node.draw != nullptr)
        node.draw(nodes, entry.nodeIndex, mask, entry.subMesh);
}

// --- Static batches ------------------------------------------------------------

int32_t DrawStaticBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t start,
                        int32_t count, uint32_t mask)
{
    // The caller has already made sure that this node has a mesh with submeshes. The entries after
    // it are tested in the loop.
    const RenderNode& first = nodes[run[start].nodeIndex];
    const MeshRenderingData& mesh = *MeshOf(first);
    const SubMeshRecord& firstSub = SubMeshOf(mesh, run[start].subMesh);
    const bool tessellation = Tessellating(device);
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    ranges.push_back(RangeOf(firstSub, tessellation));
    uint32_t indices = CountedIndices(firstSub);
    // Starting one past the first entry means that at least one is consumed, so the caller always
    // moves on, even when the first submesh alone exceeds the index limit.
    int32_t end = start + 1;
    for (; end < count; ++end)
    {
        const RenderNode& node = nodes[run[end].nodeIndex];
        const MeshRenderingData* other = MeshOf(node);
        if (!node.isStaticBatch || node.staticBatchKey != first.staticBatchKey || other == nullptr ||
            other->subMeshes.empty() || !SameStreams(mesh, *other, mask) || other->indexBuffer != mesh.indexBuffer)
            break;
        const SubMeshRecord& sub = SubMeshOf(*other, run[end].subMesh);
        if (sub.topology != firstSub.topology || indices + CountedIndices(sub) > kMaxStaticBatchIndices)
            break;
        indices += CountedIndices(sub);
        const DrawBufferRange range = RangeOf(sub, tessellation);
        DrawBufferRange& previous = ranges.back();
        // Ranges merge when the next one starts where the previous one ends, at 2 bytes per index:
        // 36 indices from byte 0 end at byte 72. Only triangle and quad lists qualify, since
        // strips run together would form extra primitives between them.
        const bool mergeable = range.topology == previous.topology &&
                               (range.topology == kPrimitiveTriangles || range.topology == kPrimitiveQuads) &&
                               range.firstIndexByte == previous.firstIndexByte + 2 * previous.indexCount;
        if (!mergeable)
        {
            ranges.push_back(range);
            continue;
        }
        // Taken before firstVertex is lowered below, because the old start is needed to find the
        // old end. Vertices 0 to 23 and 24 to 47 give an end of 48, hence a start of 0 and a count
        // of 48.
        const uint32_t vertexEnd =
            std::max(previous.firstVertex + previous.vertexCount, range.firstVertex + range.vertexCount);
        previous.indexCount += range.indexCount;
        previous.firstVertex = std::min(previous.firstVertex, range.firstVertex);
        previous.vertexCount = vertexEnd - previous.firstVertex;
    }
    // One matrix serves the whole batch, so nodes with the same static batch key have to be
    // drawable with the first node's transform.
    device.SetWorldMatrixAndType(first.sceneRecord.worldMatrix, 0);
    device.ReservedHook176();
    device.DrawBuffers(mesh.indexBuffer, nullptr, 0, ranges.data(), static_cast<int32_t>(ranges.size()), nullptr, mask);
    device.ReservedHook176();
    return end;
}

// --- Dynamic batches -----------------------------------------------------------

void WriteJobIndices(const BatchedMesh& m, int32_t topology, uint32_t base, uint16_t*& out, uint16_t* end,
                     bool& hasIndices)
{
    // Moves indices from the mesh's numbering to the job's. For a submesh starting at vertex 100
    // and placed at 30 the shift is -70, so index 100 becomes 30; the value is often negative and
    // must stay signed.
    const int32_t rebase = static_cast<int32_t>(base) - static_cast<int32_t>(m.firstVertex);
    out = WriteBatchIndices(m.indices, m.indexCount, topology, rebase, hasIndices, out, end);
    // Remembered for the next mesh, whose strip needs joining only if indices came before it.
    hasIndices = hasIndices || m.indexCount != 0;
}

// The job body: appends each mesh's indices and transformed vertices to the request's output.
// Either output pointer may be null, and that part is then left out.
void RunBatchJob(DynamicGeometryRequest* request)
{
    const BatchJob& job = *static_cast<const BatchJob*>(request->userData);
    uint16_t* out = request->indices;
    uint16_t* end = out != nullptr ? out + request->indexCount : nullptr;
    uint32_t written = 0;
    bool hasIndices = false;
    for (int32_t k = 0; k < job.meshCount; ++k)
    {
        const BatchedMesh& m = job.meshes[k];
        if (out != nullptr)
            WriteJobIndices(m, job.topology, written, out, end, hasIndices);
        // Meshes that would run past the reserved vertices are not written.
        if (request->vertices != nullptr && written + m.vertexCount <= request->vertexCount)
            TransformBatchVertices(m.matrix, *m.mesh, m.firstVertex, m.vertexCount,
                                   request->vertices + size_t(written) * job.stride, m.flags);
        // Advances even when the vertices were not written, so the index base of later meshes
        // still matches their reserved place.
        written += m.vertexCount;
    }
    // Unwritten reserved indices (strip joins counted generously) stay degenerate.
    while (out != nullptr && out < end)
    {
        *out = out == request->indices ? 0 : out[-1];
        ++out;
    }
}

// The indices to reserve for one submesh. Each quad becomes two triangles, so 8 indices become 12.
// A strip of 5 takes 6 as the first in its job and 8 after another: the even length keeps the
// winding of the next strip, and two more indices link them.
uint32_t JobIndexCount(const SubMeshRecord& sub, bool jobHasIndices)
{
    if (sub.topology == kPrimitiveQuads)
        return sub.indexCount / 4 * 6;
    if (sub.topology == kPrimitiveTriangleStrip)
        return sub.indexCount + (sub.indexCount & 1u) + (jobHasIndices ? 2u : 0u);
    return sub.indexCount;
}

// Draws entries `start` up to but not including `end`, which GatherDynamicGroup has found to agree
// in topology, layout and channels. That is why the first node can supply the values for all of
// them.
void DrawDynamicBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t start,
                      int32_t end, uint32_t mask)
{
    const RenderNode& first = nodes[run[start].nodeIndex];
    const MeshRenderingData& firstMesh = *MeshOf(first);
    const int32_t topology = SubMeshOf(firstMesh, run[start].subMesh).topology;
    // The jobs write quads out as triangles, so the output is declared as triangles too.
    const int32_t chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    // Channels the shader reads and the meshes lack are filled with defaults;
    // the group shares one layout, so one fill and one destination layout.
    const uint32_t fill = GetBatchFillFlags(mask, firstMesh.GetChannelMask());
    const BatchVertexLayout target = GetBatchVertexLayout(firstMesh, fill);
    VertexDeclaration* declaration = device.GetVertexDeclaration(target.layout);
    const int32_t workers = std::max(GetJobQueueThreadCount(), 1);
    // Shares the vertex limit among the workers, but never below 4000, so that jobs do not get too
    // small: 4 workers give 8000 each, while 16 would give 2000 and get 4000.
    const uint32_t perJob = std::max<uint32_t>(kJobVertexLimit / static_cast<uint32_t>(workers), 4000);

    for (int32_t sliceStart = start; sliceStart < end; sliceStart += kDynamicBatchSliceNodes)
    {
        const int32_t sliceEnd = std::min<int32_t>(end, sliceStart + kDynamicBatchSliceNodes);
        const int32_t nodeCount = sliceEnd - sliceStart;
        const double startTime = EngineSeconds();
        uint32_t slicePrimitives = 0;
        uint32_t sliceVertices = 0;
        // At most one job per node: requests and jobs in one block.
        const size_t bytes = sizeof(DynamicGeometryRequest) * size_t(nodeCount) + sizeof(BatchJob) * size_t(nodeCount);
        uint8_t* block = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
        // The requests lie at the start of the block and the job data follows, so the single free
        // at the end of the slice releases both.
        DynamicGeometryRequest* requests = new (block) DynamicGeometryRequest[nodeCount];
        BatchJob* jobs = reinterpret_cast<BatchJob*>(block + sizeof(DynamicGeometryRequest) * size_t(nodeCount));
        int32_t jobCount = 0;
        BatchJob* job = nullptr;
        for (int32_t i = sliceStart; i < sliceEnd; ++i)
        {
            const RenderNode& node = nodes[run[i].nodeIndex];
            MeshRenderingData* mesh = MeshOf(node);
            const SubMeshRecord& sub = SubMeshOf(*mesh, run[i].subMesh);
            // A new job starts when the current one has all its mesh slots filled, would reach the
            // vertex limit with this submesh, or already has its share for one worker.
            if (job == nullptr || job->meshCount == kDynamicBatchJobMeshes ||
                requests[jobCount - 1].vertexCount + sub.vertexCount >= kJobVertexLimit ||
                requests[jobCount - 1].vertexCount >= perJob)
            {
                job = &jobs[jobCount];
                job->meshCount = 0;
                job->topology = topology;
                job->stride = target.stride;
                requests[jobCount] = DynamicGeometryRequest();
                requests[jobCount].stride = target.stride;
                requests[jobCount].userData = job;
                ++jobCount;
            }
            DynamicGeometryRequest& request = requests[jobCount - 1];
            // Keeps the mesh data alive while jobs read it; the loop at the end of the slice gives
            // back one reference per recorded mesh.
            mesh->AddRef();
            BatchedMesh& m = job->meshes[job->meshCount++];
            // Under non-uniform scale, normals need the inverse transpose of the matrix to stay
            // perpendicular to the surface, so the flag is set for such nodes when the mask has
            // the tested bit.
            m.flags = target.fillFlags | ((node.sceneRecord.transformType & kTransformNonUniformScale) != 0 && (mask & 2u) != 0
                                              ? kBatchInverseTransposeNormals
                                              : 0u);
            m.matrix = node.sceneRecord.worldMatrix;
            m.mesh = mesh;
            m.firstVertex = sub.firstVertex;
            m.vertexCount = sub.vertexCount;
            m.indices = mesh->indices.data() + sub.firstByte / 2;
            // Limits the count to what the index array holds. With 320 indices, a submesh starting
            // at byte 600 begins at index 300, so of 36 only 20 are read. The inner minimum keeps
            // the unsigned subtraction from wrapping when the start lies past the end.
            m.indexCount = std::min<uint32_t>(
                sub.indexCount, mesh->indices.size() - std::min<uint32_t>(sub.firstByte / 2, mesh->indices.size()));
            m.topology = sub.topology;
            // A request starts with no indices, so the first strip in each job reserves no link.
            // Reserved entries that the clamped count leaves unwritten are padded by RunBatchJob.
            request.indexCount += JobIndexCount(sub, request.indexCount != 0);
            slicePrimitives += GetBatchPrimitiveCount(sub.topology, sub.indexCount);
            sliceVertices += sub.vertexCount;
            request.vertexCount += sub.vertexCount;
        }
        DynamicGeometryChunk chunk;
        device.ScheduleDynamicGeometryJobs(&RunBatchJob, nullptr, nullptr, requests, jobCount, chunkTopology, chunk);
        if (first.passParameters != nullptr)
            device.ApplyShaderParametersForward(first.passParameters);
        // The jobs apply each node's world matrix to its vertices, so the draw itself must not
        // transform them again.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrixAndType(identity, 0);
        // The jobs have to be finished before the chunk is drawn, the mesh references are given
        // back and the block that holds their input is freed.
        device.FinishDynamicGeometryJobs();
        // An invalid chunk skips the draw and its statistics; the clean-up below runs either way.
        if (chunk.IsValid())
        {
            buffer->DrawChunk(chunk, mask, target.layout.GetChannelMask(), declaration, nullptr, 0);
            device.GetFrameStats().AddDynamicBatch(nodeCount, slicePrimitives, sliceVertices,
                                                   EngineSeconds() - startTime);
        }
        for (int32_t j = 0; j < jobCount; ++j)
            for (int32_t k = 0; k < jobs[j].meshCount; ++k)
                device.ReleaseRefCountedObject(const_cast<MeshRenderingData*>(jobs[j].meshes[k].mesh));
        ORVEX_FREE(kMemTempJobAlloc, block);
    }
}

// The end of the dynamic group that starts at `start`.
int32_t GatherDynamicGroup(const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t start, int32_t count,
                           uint32_t mask)
{
    const MeshRenderingData& firstMesh = *MeshOf(nodes[run[start].nodeIndex]);
    const SubMeshRecord& firstSub = SubMeshOf(firstMesh, run[start].subMesh);
    // The totals run over the whole group, although DrawDynamicBatch later cuts it into slices and
    // jobs.
    uint32_t vertices = firstSub.vertexCount;
    uint32_t indices = CountedIndices(firstSub);
    int32_t end = start + 1;
    for (; end < count; ++end)
    {
        const RenderNode& node = nodes[run[end].nodeIndex];
        const MeshRenderingData* mesh = MeshOf(node);
        // The null and empty tests come before the calls that use the mesh, and its streams are
        // prepared before IsBatchable looks at them.
        if (node.isStaticBatch || (node.nodeFlags & kRenderNodeNoDynamicBatching) != 0 ||
            node.sceneRecord.propertyBlock != nullptr || mesh == nullptr ||
            mesh->subMeshes.empty() || mesh->hasExtraStreams || !mesh->PrepareVertexStreams(mask) ||
            !IsBatchable(*mesh, mask) || !SameStreams(firstMesh, *mesh, mask))
            break;
        const SubMeshRecord& sub = SubMeshOf(*mesh, run[end].subMesh);
        if (sub.topology != firstSub.topology || vertices + sub.vertexCount > kMaxDynamicBatchVertices ||
            indices + CountedIndices(sub) > kMaxDynamicBatchIndices)
            break;
        vertices += sub.vertexCount;
        indices += CountedIndices(sub);
    }
    // A group without vertices or indices shrinks to its first entry, which the caller then draws
    // alone.
    return vertices != 0 && indices != 0 ? end : start + 1;
}
} // namespace

void DrawMeshNodeBatch(GfxDevice& device, const RenderNode* nodes, const RenderNodeBatchEntry* run, int32_t count,
                       bool allowDynamicBatching, CustomRenderNodeBatcher custom, uint32_t channelMask,
                       const InstancingProps* instancing)
{
    // The custom batcher takes precedence over everything else and gets the count as passed, even
    // zero, along with the channel mask as passed rather than the filled one.
    if (custom != nullptr)
    {
        custom(nodes, run, count, channelMask);
        return;
    }
    // Has to precede the read of run[0] below.
    if (count <= 0)
        return;
    if (instancing != nullptr)
    {
        instancing->DrawMeshNodeBatch(device, nodes, run, count, channelMask);
        return;
    }
    // Only the first node's parameters are applied for the run, so its nodes are expected to share
    // them.
    if (const ShaderParameterPack* parameters = nodes[run[0].nodeIndex].passParameters)
        device.ApplyShaderParametersForward(parameters);
    const uint32_t mask = ContiguousTexCoords(channelMask);

    int32_t i = 0;
    // Each branch moves i forward by at least one entry, so the loop ends. Nodes without a usable
    // mesh or prepared streams are passed over.
    while (i < count)
    {
        const RenderNode& node = nodes[run[i].nodeIndex];
        const MeshRenderingData* mesh = MeshOf(node);
        if (mesh == nullptr || mesh->subMeshes.empty() || !mesh->PrepareVertexStreams(mask))
        {
            ++i;
            continue;
        }
        if (node.isStaticBatch)
        {
            i = DrawStaticBatch(device, nodes, run, i, count, mask);
            continue;
        }
        if (allowDynamicBatching && CanStartDynamicBatch(node, *mesh, SubMeshOf(*mesh, run[i].subMesh), mask))
        {
            const int32_t end = GatherDynamicGroup(nodes, run, i, count, mask);
            // A group of one gains nothing from the copying and transforming, so it falls through
            // to the single draw.
            if (end - i >= 2)
            {
                DrawDynamicBatch(device, nodes, run, i, end, mask);
                i = end;
                continue;
            }
        }
        DrawAlone(device, nodes, run[i], mask);
        ++i;
    }
}
