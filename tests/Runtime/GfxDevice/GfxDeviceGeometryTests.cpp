/*
 * Drives a TestGfxDevice through immediate-mode primitives, dynamic-geometry jobs, buffer-write
 * jobs and the default vertex buffers. The device records its calls as text and the geometry
 * buffer keeps the bytes of each draw, so the tests compare call strings, released counts and raw
 * vertex data. Immediate-mode tests set a bit in activeStages before the primitive ends, since
 * without it the vertices are discarded. The job tests run under a fixture that owns the job
 * system, and they finish or wait for the jobs before reading what the jobs wrote.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Support/LogCapture.h"
#include "TestGfxDevice.h"

namespace
{
using gfxtest::TestGfxDevice;

// The position x of vertex `index` of a draw's bytes.
float DrawnX(const gfxtest::TestDynamicGeometryBuffer::Draw& draw, uint32_t index)
{
    // The stride of 88 bytes is 22 floats, with the position first. The bytes are copied out
    // because a byte array promises no float alignment.
    float x = 0.0f;
    std::memcpy(&x, draw.vertexBytes.data() + size_t(index) * 88, 4);
    return x;
}

// Each vertex has its own number as x, so DrawnX can later tell which emitted vertex landed at a
// given place in a draw.
void EmitVertices(TestGfxDevice& device, int32_t topology, int count)
{
    device.ImmediateBegin(topology, -1);
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device.ImmediateEnd();
}

TEST(ImmediateModeTest, LongPrimitivesAreDrawnIn768VertexChunks)
{
    // A second of 0 means that the primitive fits in one chunk and a single draw is expected.
    struct Case
    {
        int32_t topology;
        int count;
        uint32_t first;
        uint32_t second;
    };
    // A strip of 1000 fills one chunk with vertices 0 to 767. The second chunk repeats 766 and 767
    // and adds 768 to 999, so it holds 2 + 232 = 234. Separate triangles repeat nothing, because
    // 768 is a multiple of 3, and leave 800 - 768 = 32.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, 1000, 768, 234},
        {kPrimitiveTriangles, 800, 768, 32},
        {kPrimitiveLines, 100, 100, 0},
    };
    for (const Case& c : cases)
    {
        TestGfxDevice device;
        device.activeStages = 1u << 1;
        EmitVertices(device, c.topology, c.count);
        const auto& draws = device.Geometry().draws;
        ASSERT_EQ(draws.size(), c.second == 0 ? 1u : 2u) << c.topology;
        EXPECT_EQ(draws[0].vertices, c.first);
        // The full 768 vertices are requested even for the 100-vertex case, since the count is not
        // known when the primitive begins.
        EXPECT_EQ(device.Calls("GetChunk")[0],
                  "GetChunk(stride=88, vertices=768, indices=0, topology=" + std::to_string(c.topology) + ")");
        if (c.second == 0)
            continue;
        EXPECT_EQ(draws[1].vertices, c.second);
        if (c.topology == kPrimitiveTriangleStrip)
        {
            // The strip goes on from the last two vertices of the first chunk.
            EXPECT_EQ(DrawnX(draws[1], 0), 766.0f);
            EXPECT_EQ(DrawnX(draws[1], 1), 767.0f);
            EXPECT_EQ(DrawnX(draws[1], 2), 768.0f);
            // A strip of n vertices has n - 2 triangles: 766 + 232 = 998, the same as 1000 - 2.
            // Without the two repeated vertices, the triangles that span the chunk border would be
            // lost.
            EXPECT_EQ(GetPrimitiveCount(c.topology, 768) + GetPrimitiveCount(c.topology, 234), 998);
        }
        else
        {
            EXPECT_EQ(DrawnX(draws[1], 0), 768.0f);
        }
    }
}

TEST(ImmediateModeTest, VertexCarriesTheCurrentAttributes)
{
    TestGfxDevice device;
    device.activeStages = 1u << 1;
    device.ImmediateBegin(kPrimitiveTriangles, 5);
    device.ImmediateBegin(kPrimitivePoints, -1); // ignored inside a primitive
    device.ImmediateColor(0.5f, 0.25f, 1.0f, 0.0f);
    device.ImmediateTexCoordAll(1.0f, 2.0f, 3.0f);
    device.ImmediateTexCoord(4, 9.0f, 9.0f, 9.0f); // no unit 4
    // This has to follow ImmediateTexCoordAll, which writes all four units and would overwrite
    // unit 3 again.
    device.ImmediateTexCoord(3, 7.0f, 8.0f, 9.0f);
    device.ImmediateNormal(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.ImmediateEnd();
    ASSERT_EQ(device.Geometry().draws.size(), 1u);
    const auto& draw = device.Geometry().draws[0];
    EXPECT_EQ(draw.topology, kPrimitiveTriangles);
    float v[22];
    std::memcpy(v, draw.vertexBytes.data(), sizeof(v));
    // The order is position (3 floats), normal (3), colour (4), then four texture coordinates of 3
    // floats each. The first three units keep 1, 2, 3 and the last one has 7, 8, 9.
    const float expected[22] = {1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 1, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 7, 8, 9};
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;
    // Topology 0 and channels 0x5 come from the first ImmediateBegin. Had the nested one taken
    // effect, the topology and the channel mask would both differ.
    EXPECT_EQ(device.Calls("DrawChunk")[0], "DrawChunk(vertices=3, indices=0, topology=0, channels=0x5, ranges=0)");

    // A new primitive starts from the default vertex.
    device.InvalidateState();
    EmitVertices(device, kPrimitivePoints, 1);
    float color[4];
    // Colour starts at byte 24, after the six floats of position and normal. The earlier primitive
    // left red at 0.5 and alpha at 0, so ones here cannot be left over from it.
    std::memcpy(color, device.Geometry().draws[1].vertexBytes.data() + 24, sizeof(color));
    EXPECT_EQ(color[0], 1.0f);
    EXPECT_EQ(color[3], 1.0f);
}

TEST(ImmediateModeTest, WithoutAVertexProgramNothingIsDrawnButTheChunkIsReleased)
{
    TestGfxDevice device;
    LogCapture capture;
    EmitVertices(device, kPrimitiveTriangles, 6);
    EXPECT_EQ(capture.Count("GL.End requires material.SetPass before!"), 1);
    EXPECT_TRUE(device.Geometry().draws.empty());
    // The chunk is given back with the 6 vertices written, not the 768 requested.
    EXPECT_EQ(device.Geometry().GetReleasedVertexCount(), 6u);

    // The next primitive gets a chunk again.
    device.activeStages = 1u << 1;
    EmitVertices(device, kPrimitiveTriangles, 3);
    EXPECT_EQ(device.Geometry().draws.size(), 1u);
}

TEST(ImmediateModeTest, FailedChunksDropTheVertices)
{
    TestGfxDevice device;
    device.activeStages = 1u << 1;
    device.Geometry().failChunks = true;
    EmitVertices(device, kPrimitiveTriangles, 30);
    EXPECT_TRUE(device.Geometry().draws.empty());

    // A strip whose second chunk fails ends after its first chunk.
    device.Geometry().failChunks = false;
    device.ImmediateBegin(kPrimitiveTriangleStrip, -1);
    // Vertices 0 to 766 leave the first chunk one short of full. Vertex 767 then fills it after
    // failChunks is set, so the chunk already held is still drawn while the request for the next
    // one fails and the later vertices are dropped.
    for (int i = 0; i < 767; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device.Geometry().failChunks = true;
    for (int i = 767; i < 900; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
    device.ImmediateEnd();
    ASSERT_EQ(device.Geometry().draws.size(), 1u);
    EXPECT_EQ(device.Geometry().draws[0].vertices, 768u);
}

// --- Dynamic-geometry and buffer-write jobs -------------------------------------

class GeometryJobTest : public ::testing::Test
{
protected:
    // The job system is created anew for each test. A device local to a test body is destroyed
    // before TearDown runs, so the workers outlive it.
    void SetUp() override { CreateJobSystem("Geometry Jobs", "Worker Thread", 3); }
    void TearDown() override { ShutdownJobSystem(); }
};

// The job callback fills a request's vertices with its stride as the byte value, so a byte read
// back names the request that wrote it. Indices restart at 0 for each request. The pointer check
// covers a request without vertices, and an indexCount of 0 skips the loop, so null indices are
// not touched.
void FillVertices(DynamicGeometryRequest* request)
{
    if (request->vertices != nullptr)
        std::memset(request->vertices, static_cast<int>(request->stride),
                    size_t(request->vertexCount) * request->stride);
    for (uint32_t i = 0; i < request->indexCount; ++i)
        request->indices[i] = static_cast<uint16_t>(i);
}

// Shared by the tests, so each one that counts completions resets it before scheduling. It is
// atomic because the callback may run on a worker thread.
std::atomic<int> s_Completions{0};
void CountCompletion(void*)
{
    ++s_Completions;
}

TEST_F(GeometryJobTest, RequestsShareOneChunkOfTheirCommonStride)
{
    TestGfxDevice device;
    DynamicGeometryRequest requests[3];
    requests[0].vertexCount = 3;
    requests[0].stride = 12;
    requests[1].vertexCount = 2;
    requests[1].stride = 16;
    requests[1].indexCount = 6;
    requests[2].stride = 0; // no vertices: a null pointer, still a job
    requests[2].indexCount = 3;
    s_Completions = 0;
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(&FillVertices, &CountCompletion, nullptr, requests, 3, kPrimitiveTriangles,
                                       chunk);
    // 36 bytes, rounded to 48 for the second request, 80 in all: 2 vertices of 48.
    EXPECT_EQ(device.Calls("GetChunk")[0], "GetChunk(stride=48, vertices=2, indices=9, topology=0)");
    ASSERT_TRUE(chunk.IsValid());
    // 48 is the least common multiple of 12 and 16, so the shared buffer can be bound once and
    // each request still starts on a whole vertex of its own stride. The 80 bytes need two
    // vertices of 48.
    EXPECT_EQ(requests[0].vertices, chunk.vertices);
    EXPECT_EQ(requests[1].vertices, chunk.vertices + 48);
    EXPECT_EQ(requests[2].vertices, nullptr);
    EXPECT_EQ(requests[0].indices, nullptr);
    EXPECT_EQ(requests[1].indices, chunk.indices);
    // The indices are packed in request order: none for the first, 0 to 5 for the second and 6 to
    // 8 for the third.
    EXPECT_EQ(requests[2].indices, chunk.indices + 6);

    device.FinishDynamicGeometryJobs();
    // The completion callback runs once for the whole batch, not once per request.
    EXPECT_EQ(s_Completions.load(), 1);
    EXPECT_EQ(device.Geometry().GetReleasedVertexCount(), 2u);
    EXPECT_EQ(device.Geometry().GetReleasedIndexCount(), 9u);
    // Byte 35 is the last of the first request (3 * 12 = 36 bytes) and byte 48 the first of the
    // second, so each holds its own stride value.
    EXPECT_EQ(chunk.vertices[35], 12);
    EXPECT_EQ(chunk.vertices[48], 16);
    EXPECT_EQ(chunk.indices[8], 2) << "the third request's own indices";
    device.FinishDynamicGeometryJobs(); // finished once: nothing more
    EXPECT_EQ(device.Geometry().GetReleasedVertexCount(), 2u);
}

TEST_F(GeometryJobTest, TheNextScheduleFinishesThePendingJobsAndEmptyOnesCompleteAtOnce)
{
    TestGfxDevice device;
    DynamicGeometryRequest first[1];
    first[0].vertexCount = 4;
    first[0].stride = 16;
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(&FillVertices, nullptr, nullptr, first, 1, kPrimitiveTriangles, chunk);
    // No requests at all: the previous jobs are finished, no chunk is asked for.
    s_Completions = 0;
    DynamicGeometryChunk none;
    device.ScheduleDynamicGeometryJobs(&FillVertices, &CountCompletion, nullptr, nullptr, 0, kPrimitiveTriangles, none);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(device.Geometry().GetReleasedVertexCount(), 4u) << "the pending chunk was released";
    EXPECT_EQ(device.Calls("GetChunk").size(), 1u);
    // The first schedule passed no completion callback, so the one counted belongs to the empty
    // schedule. It ran without a call to FinishDynamicGeometryJobs.
    EXPECT_EQ(s_Completions.load(), 1);
}

TEST_F(GeometryJobTest, RequestsPastTheBufferLimitsGetNoMemory)
{
    TestGfxDevice device;
    DynamicGeometryRequest requests[2];
    // 0x40000000 * 16 is 2^34, which would wrap to 0 in 32 bits and look like an empty request, so
    // the sizes must be summed in a wider type.
    requests[0].vertexCount = 0x40000000u; // 16 GB at stride 16: past 32 bits of bytes
    requests[0].stride = 16;
    requests[1].vertexCount = 0xFFFFFFFFu;
    requests[1].stride = 0xFFFFFFFFu; // a common stride past 32 bits
    DynamicGeometryChunk chunk;
    LogCapture capture;
    device.ScheduleDynamicGeometryJobs(&FillVertices, nullptr, nullptr, requests, 2, kPrimitiveTriangles, chunk);
    EXPECT_FALSE(chunk.IsValid());
    EXPECT_EQ(requests[0].vertices, nullptr);
    EXPECT_EQ(requests[1].vertices, nullptr);
    EXPECT_EQ(capture.Count("passes the buffer's limits"), 1);
    // The oversized batch is turned down before the geometry buffer is asked for anything.
    EXPECT_TRUE(device.Calls("GetChunk").empty());

    DynamicGeometryRequest big[1];
    // 2^20 * 16 fits in 32 bits, so this request passes the size check and it is the buffer that
    // refuses it. The request's pointer must still end up null.
    big[0].vertexCount = 1u << 20;
    big[0].stride = 16; // 16 MB: more than the memory buffer holds
    device.ScheduleDynamicGeometryJobs(&FillVertices, nullptr, nullptr, big, 1, kPrimitiveTriangles, chunk);
    EXPECT_FALSE(chunk.IsValid());
    EXPECT_EQ(big[0].vertices, nullptr);
}

TEST_F(GeometryJobTest, BufferWriteJobsMapWriteAndEndOnWait)
{
    TestGfxDevice device;
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    BufferWriteOutput output;
    BufferWriteRequest request;
    request.groupId = device.AllocateBufferWriteJobGroup();
    request.output = &output;
    request.buffers[0] = buffer;
    // The mapped and written sizes differ on purpose: the job sees the 32 mapped bytes, while
    // EndBufferWrite is told 24.
    request.mapSizes[0] = 32;
    request.writeSizes[0] = 24;
    device.ScheduleBufferWriteJobs(
        [](void* out)
        {
            BufferWriteOutput* o = static_cast<BufferWriteOutput*>(out);
            std::memset(o->pointers[0], 0xAB, o->sizes[0]);
        },
        &request, 1);
    // The sizes are filled in while scheduling, so they can be read before the wait. The bytes
    // written by the job can be read only after it.
    EXPECT_EQ(output.sizes[0], 32u);
    device.WaitOnBufferWriteJobs(request.groupId);
    EXPECT_EQ(static_cast<gfxtest::TestGfxBuffer*>(buffer)->bytes[31], 0xAB);
    EXPECT_EQ(device.Calls("EndBufferWrite"), (std::vector<std::string>{"EndBufferWrite(written=24)"}));
    // Waiting uses up the group id, which is why neither the second wait nor EndAllBufferWriteJobs
    // ends the write again.
    EXPECT_FALSE(device.IsBufferWriteJobGroupValid(request.groupId));
    device.WaitOnBufferWriteJobs(request.groupId); // already waited for: nothing
    device.EndAllBufferWriteJobs();
    EXPECT_EQ(device.Calls("EndBufferWrite").size(), 1u);
    device.DeleteBuffer(buffer);
}

TEST(DefaultVertexBufferTest, BuffersGrowToAPowerOfTwoAndHoldTheDefaults)
{
    TestGfxDevice device;
    const DefaultVertexBuffer five = device.GetDefaultVertexBuffer(2, 5);
    ASSERT_NE(five.buffer, nullptr);
    EXPECT_EQ(five.stride, 28u);
    // Room for 5 vertices is rounded up to 8, which gives 8 * 28 = 224 bytes.
    EXPECT_EQ(five.buffer->desc.size, 8 * 28);
    EXPECT_EQ(device.GetDefaultVertexBuffer(2, 8).buffer, five.buffer) << "room for 8 already";
    const auto& bytes = static_cast<gfxtest::TestGfxBuffer*>(five.buffer)->bytes;
    float tangentW = 0.0f;
    // Offset 28 * 7 + 24 = 220 is the last float of the last vertex, which shows that the defaults
    // fill the rounded-up capacity and not just the 5 vertices requested.
    std::memcpy(&tangentW, bytes.data() + 28 * 7 + 24, 4);
    EXPECT_EQ(tangentW, -1.0f);

    const DefaultVertexBuffer white = device.GetDefaultVertexBuffer(0, 3);
    EXPECT_EQ(white.stride, 8u);
    uint32_t words[2];
    // Byte 8 is the start of the second vertex.
    std::memcpy(words, static_cast<gfxtest::TestGfxBuffer*>(white.buffer)->bytes.data() + 8, 8);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0u);
    device.GetDefaultVertexBuffer(0, 9); // grows: the old one goes
    // The request for 3 had made a buffer of 4 * 8 = 32 bytes. It is deleted on growth, so
    // white.buffer must not be used from here on, while the buffer of kind 2 stays.
    EXPECT_EQ(device.Calls("DeleteBuffer"), (std::vector<std::string>{"DeleteBuffer(size=32)"}));
}
} // namespace
