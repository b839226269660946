// Canvas batching over fuzzed element records: rectangles and transforms
// (NaN and infinities included), depths, materials, clipping, sub-mesh
// ranges of any size (vertex counts above 65535 too), run through the whole
// job chain into device buffers of exactly the requested size. Whatever the
// records: the rebuild ends, no draw call holds more than 65535 vertices,
// every write stays inside the buffers (the address sanitizer watches their
// ends), and every visible element is either drawn or counted as not drawn.

#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasBatchGeometry.h"
#include "Runtime/UI/CanvasBatching.h"
#include "fuzz/CanvasFuzzDevice.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Set once by Initialize and kept for the whole run; the target waits on it for the jobs that
// write mapped buffers.
FuzzDevice* s_Device = nullptr;
// Instance IDs rather than pointers, because the records name their materials by ID.
int32_t s_Materials[2] = {};
// Meshes the records draw from: a quad and a strip above the 16-bit limit.
SharedMeshData* s_Meshes[2] = {};

// The index pattern repeats 0, 1, 2, 3 whatever the mesh size, so each index stays valid for a
// mesh of four or more vertices and fits 16 bits even at 70000 vertices. Four vertices give 6
// indices (0 1 2 3 0 1); 70000 give 105000.
SharedMeshData* MakeMesh(uint32_t vertices)
{
    SharedMeshData* mesh = SharedMeshData::Create(kMemGeometry);
    mesh->m_VertexData.Resize(vertices, (1u << kVertexChannelPosition) | (1u << kVertexChannelColor), 0,
                              kVertexStreamsSingle, kDefaultChannelFormats);
    const uint32_t indices = (vertices / 4) * 6;
    // Sized in bytes, two for each 16-bit index.
    mesh->m_IndexBuffer.resize_initialized(indices * 2);
    for (uint32_t i = 0; i < indices; ++i)
    {
        const uint16_t index = uint16_t(i % 4);
        std::memcpy(mesh->m_IndexBuffer.data() + 2 * i, &index, 2);
    }
    return mesh;
}

void Initialize()
{
    // Comes first: the materials and meshes below are built on the object world and device it
    // starts.
    s_Device = StartCanvasFuzzEngine("Canvas Batch Fuzz");
    for (int32_t& material : s_Materials)
        material = Material::CreateMaterial(nullptr, 0)->GetInstanceID();
    s_Meshes[0] = MakeMesh(4);
    s_Meshes[1] = MakeMesh(70000);
}

// The order of the reads is the input format. Record below writes the same layout by hand, so a
// field added, removed or resized here has to change there too, or the seeds shift out of step.
CanvasRendererRecord TakeRecord(FuzzInput& input)
{
    CanvasRendererRecord record;
    const uint8_t flags = input.Take<uint8_t>();
    // Bit 0 decides whether there is a mesh and bit 1 which one: flags 1 take the quad, 3 the
    // large strip, and 0 or 2 leave the geometry null.
    record.geometry = (flags & 1) ? s_Meshes[(flags >> 1) & 1] : nullptr;
    record.clipEnabled = (flags >> 2) & 1;
    record.isNestedCanvas = (flags >> 3) & 1;
    record.cull = (flags >> 4) & 1;
    record.isAlphaOnlyTexture = (flags >> 5) & 1;
    // Counts run from 0 to 9 while at most 8 sub-meshes are filled, so the batching also meets a
    // count above the filled ones.
    record.subMeshCount = input.Take<uint8_t>() % 10;
    for (int32_t s = 0; s < record.subMeshCount && s < 8; ++s)
    {
        const uint8_t material = input.Take<uint8_t>() % 3;
        // One choice in three is an ID that was not taken from s_Materials.
        record.materials[s] = material == 2 ? 12345 : s_Materials[material];
        SubMesh& sub = record.subMeshes[s];
        sub.firstVertex = input.Take<uint16_t>();
        // The first byte only selects the width: with its high bit set a 32-bit value gives up to
        // 139999 vertices, otherwise one more byte gives up to 255. The count is not tied to the
        // size of the chosen mesh.
        sub.vertexCount = input.Take<uint8_t>() & 0x80 ? input.Take<uint32_t>() % 140000 : input.Take<uint8_t>();
        sub.firstByte = input.Take<uint16_t>();
        sub.indexCount = input.Take<uint16_t>();
    }
    record.texture = input.Take<uint8_t>() % 3;
    // Steps of 5 visit elements 0, 5, 10 and 15, the matrix diagonal.
    for (int k = 0; k < 16; k += 5)
        record.localToCanvas[k] = input.Take<float>();
    record.localToCanvas[12] = input.Take<float>();
    record.localToCanvas[13] = input.Take<float>();
    record.localToCanvas[1] = input.Take<int8_t>() / 16.0f;
    record.localBounds = MinMaxAABB(Vector3f(input.Take<float>(), input.Take<float>(), 0.0f),
                                    Vector3f(input.Take<float>(), input.Take<float>(), input.Take<int8_t>() / 64.0f));
    // 128 stands for an alpha of 1.0, and larger bytes go above it, up to about 1.99.
    record.color.a = input.Take<uint8_t>() / 128.0f;
    record.inheritedAlpha = input.Take<uint8_t>() / 128.0f;
    record.clipRect =
        Vector4f(input.Take<int16_t>(), input.Take<int16_t>(), input.Take<int16_t>(), input.Take<int16_t>());
    UpdateCanvasRecordBounds(record);
    return record;
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    BatchSettings settings;
    const uint8_t head = input.Take<uint8_t>();
    settings.channels = head & kCanvasChannelsAll;
    settings.cullEmptyRects = head >> 7;
    settings.sortingGridNormalizedSize = input.Take<float>();
    settings.minGridSize = 1 + input.Take<uint8_t>();
    // 200 gives exactly 1.0; a zero byte gives an alpha for which the output checks below are
    // skipped.
    const float alpha = input.Take<uint8_t>() / 200.0f;
    std::vector<CanvasRendererRecord> records;
    // These sums include elements that are culled or nested, so they bound what can be drawn from
    // above. One record can pass the limit alone: eight sub-meshes of 139999 vertices make
    // 1119992, over 1048576. Below the limit the later casts to 32 bits lose nothing.
    uint64_t vertices = 0;
    uint64_t indices = 0;
    while (!input.Empty() && records.size() < 3000)
    {
        records.push_back(TakeRecord(input));
        for (int32_t s = 0; s < records.back().subMeshCount && s < 8; ++s)
        {
            vertices += records.back().subMeshes[s].vertexCount;
            indices += records.back().subMeshes[s].indexCount;
        }
    }
    // The totals size the buffers: keep them to what a test can allocate.
    if (vertices > (1u << 20) || indices > (1u << 20))
        return 0;

    // What must come out: the visible elements' vertices drawn, the ones no
    // draw call can hold counted.
    uint64_t expectedDrawn = 0;
    uint32_t expectedOversized = 0;
    for (const CanvasRendererRecord& record : records)
    {
        // A record with no sub-meshes is still tried once, as sub-mesh 0, and a count of 9 is cut
        // to 8.
        for (int32_t s = 0; s < std::max(1, std::min(record.subMeshCount, 8)); ++s)
        {
            UIInstance instance;
            if (!FillInstance(uint32_t(s), record, instance, settings.cullEmptyRects != 0) || record.isNestedCanvas)
                continue;
            // An oversized element counts once, whatever its size, and adds nothing to the drawn
            // vertices.
            if (instance.subMesh.vertexCount > kCanvasMaxDrawCallVertices)
                ++expectedOversized;
            else
                expectedDrawn += instance.subMesh.vertexCount;
        }
    }

    CanvasBatchData batch;
    // The jobs get a pointer into records, so the vector must stay alive and unchanged until the
    // waits below are over.
    Canvas::ScheduleBatchJobs(batch, int32_t(records.size()), records.data(), alpha, uint32_t(vertices),
                              uint32_t(indices), settings);
    SyncFence(batch.batchFence);
    // A second wait, for the writes into mapped buffers; the results are read and the batch
    // destroyed only after both.
    s_Device->WaitOnBufferWriteJobs(batch.writeJobId);
    // FillInstance is not given the canvas alpha, so the expected totals would still count
    // elements at alpha zero; the comparison is limited to runs that have something to draw.
    if (vertices != 0 && indices != 0 && !records.empty() && alpha > 0.0f)
    {
        uint64_t drawn = 0;
        for (int32_t i = 0; i < batch.drawCallCount; ++i)
        {
            FUZZ_CHECK(batch.drawCalls[size_t(i)].vertexCount <= kCanvasMaxDrawCallVertices);
            drawn += batch.drawCalls[size_t(i)].vertexCount;
        }
        // Equality catches vertices drawn twice as well as vertices lost.
        FUZZ_CHECK(drawn == expectedDrawn);
        FUZZ_CHECK(batch.oversizedCount == expectedOversized);
    }
    DestroyCanvasBatchData(batch);
    return 0;
}

namespace
{
std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

template<class T>
std::vector<uint8_t> Value(T value)
{
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// One record of a quad at (x, y) of size 10 on mesh `mesh`, material `m`.
std::vector<uint8_t> Record(uint8_t flags, uint8_t material, uint32_t vertexCount, float x, float y)
{
    // One sub-mesh starting at vertex 0; the 0x80 selects the 32-bit vertex count that follows.
    // The next group holds first byte 0, index count 6 (low byte first) and texture 1.
    return Bytes({{flags, 1, material, 0, 0, 0x80},
                  Value(vertexCount),
                  {0, 0, 6, 0, 1},
                  Value(10.0f),
                  Value(10.0f),
                  Value(1.0f),
                  Value(1.0f),
                  Value(x),
                  Value(y),
                  {0},
                  Value(0.0f),
                  Value(0.0f),
                  Value(1.0f),
                  Value(1.0f),
                  {0, 128, 128},
                  Value(int16_t(0)),
                  Value(int16_t(0)),
                  Value(int16_t(50)),
                  Value(int16_t(50))});
}

void SeedCanvasBatch(const std::filesystem::path& folder)
{
    // Culling of empty rectangles on, grid size 0.1, minimum grid size 1 and canvas alpha 1.0.
    const std::vector<uint8_t> head = Bytes({{0x80}, Value(0.1f), {0, 200}});
    FuzzSeed(folder, "canvas_batch", "two-quads", Bytes({head, Record(1, 0, 4, 0, 0), Record(1, 0, 4, 5, 5)}));
    // Flags 3 put 70000 vertices on the large mesh, too many for one draw call; 9 is a quad marked
    // as a nested canvas, and 1 | 4 a quad with clipping on.
    FuzzSeed(folder, "canvas_batch", "oversized-and-nested",
             Bytes({head, Record(3, 0, 70000, 0, 0), Record(9, 1, 4, 0, 0), Record(1 | 4, 1, 4, 0, 0)}));
    FuzzSeed(folder, "canvas_batch", "non-finite",
             Bytes({head, Record(1, 0, 4, std::numeric_limits<float>::quiet_NaN(), 0),
                    Record(1, 0, 4, std::numeric_limits<float>::infinity(), 1e30f)}));
    // Each element fits a draw call, but the two together hold 80000 vertices and cannot share
    // one. The high bit of 0x1F is clear, so empty rectangles are not culled.
    FuzzSeed(folder, "canvas_batch", "all-channels",
             Bytes({{0x1F}, Value(0.1f), {0, 200}, Record(3, 0, 40000, 0, 0), Record(3, 0, 40000, 0, 0)}));
}
} // namespace

FUZZ_SEEDS(SeedCanvasBatch)
