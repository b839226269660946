/*
 * Tests a pooled dynamic geometry buffer against a device double whose log and recorded draws show
 * what reached the device. A chunk passes through GetChunk, then ReleaseChunk with the counts
 * really written, and after that GetChunkRecord or DrawChunk can use its handle. Handles carry a
 * frame stamp, so starting a new frame makes the earlier ones stale while the pooled buffers stay.
 * The first fixture covers the buffer on its own; the job fixture starts worker threads and
 * reaches the buffer through a device that owns it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "TestGfxDevice.h"

namespace
{
using gfxtest::TestGfxBuffer;
using gfxtest::TestGfxDevice;

// Keeps what each draw received.
class DrawRecordingDevice : public TestGfxDevice
{
public:
    // The ranges are copied into a vector, so a test can read them after the array passed to the
    // draw is gone.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        GfxBuffer* vertexBuffer;
        uint32_t stride;
        std::vector<DrawBufferRange> ranges;
    };
    std::vector<Draw> draws;

    // The base class runs first, so its own handling of a draw is kept. Only stream 0 is recorded,
    // which means a draw must come with at least one vertex stream.
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override
    {
        TestGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        draws.push_back({indexBuffer, streams[0].buffer, streams[0].stride, {ranges, ranges + rangeCount}});
    }
};

struct PooledBufferTest : ::testing::Test
{
    // As a fixture member the device outlives the buffers that a test body declares as locals,
    // which hold a reference to it.
    DrawRecordingDevice device;

    // Reads the indices back from the test buffer's bytes. The record's indexOffset counts bytes
    // while indexCount counts 16-bit indices, hence the factor 2. The chunk must be released,
    // indexed and of the current frame. The const_cast is there because GetChunkRecord is not a
    // const method.
    std::vector<uint16_t> IndicesOf(const DynamicGeometryBufferPooled& buffer, const DynamicGeometryChunk& chunk)
    {
        const DynamicGeometryChunkRecord* record =
            const_cast<DynamicGeometryBufferPooled&>(buffer).GetChunkRecord(chunk, false);
        const TestGfxBuffer* indexBuffer = static_cast<const TestGfxBuffer*>(record->indexBuffer);
        std::vector<uint16_t> indices(record->indexCount);
        std::memcpy(indices.data(), indexBuffer->bytes.data() + record->indexOffset, indices.size() * 2);
        return indices;
    }
    // A chunk of vertices only, written whole.
    static DynamicGeometryChunk Put(DynamicGeometryBuffer& buffer, uint32_t stride, uint32_t vertices, int32_t topology)
    {
        DynamicGeometryChunk chunk;
        // EXPECT is needed here: gtest's ASSERT macros return without a value, so they don't
        // compile in a function that returns a chunk.
        EXPECT_TRUE(buffer.GetChunk(stride, vertices, 0, topology, chunk));
        buffer.ReleaseChunk(chunk, vertices, 0);
        return chunk;
    }
    // Counts log entries equal to the whole line; a partial match does not count.
    int CountLines(const std::string& line) const
    {
        int count = 0;
        for (const std::string& entry : device.log)
            count += entry == line ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_F(PooledBufferTest, APreviousFrameHandleIsRejectedAndReplaced)
{
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModePacked, 1024, 256, false);
    buffer.AdvanceFrame(4);
    DynamicGeometryChunk chunk;
    // A handle that no GetChunk call has filled is rejected too.
    EXPECT_FALSE(buffer.ValidateHandle(chunk));
    ASSERT_TRUE(buffer.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(0, chunk.id);
    EXPECT_EQ(4u, chunk.stamp);
    // The refused call leaves the open chunk's handle intact, as the release right after it uses
    // the same variable.
    EXPECT_FALSE(buffer.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk)) << "a chunk is still open";
    buffer.ReleaseChunk(chunk, 4, 6);
    EXPECT_TRUE(buffer.ValidateHandle(chunk));

    DynamicGeometryChunk second;
    ASSERT_TRUE(buffer.GetChunk(16, 4, 0, kPrimitiveTriangles, second));
    // Ids count up from 0 within a frame, and the stamp tells equal ids of different frames apart.
    EXPECT_EQ(1, second.id);
    buffer.ReleaseChunk(second, 4, 0);

    buffer.AdvanceFrame(5);
    EXPECT_FALSE(buffer.ValidateHandle(chunk));
    // The stale handle itself is passed in and overwritten: id 0 again, but now with stamp 5.
    ASSERT_TRUE(buffer.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(0, chunk.id);
    EXPECT_EQ(5u, chunk.stamp);
    buffer.ReleaseChunk(chunk, 4, 6);
    // Drawing a stale handle draws nothing.
    buffer.DrawChunk(second, 0, 0, nullptr, nullptr, 0);
    // The handle `second` still holds id 1 and stamp 4, while frame 5 has handed out id 0 only.
    EXPECT_TRUE(device.draws.empty());
}

// The last constructor argument turns the emulation on. Each quad a b c d becomes the triangles a
// b c and a c d, so 4 indices turn into 6 and the record's topology changes to triangles.
TEST_F(PooledBufferTest, EmulatedQuadsBecomeTriangleIndices)
{
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModePacked, 1024, 256, true);
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(buffer.GetChunk(12, 8, 0, kPrimitiveQuads, chunk));
    // The caller asked for no indices and gets no pointer to write to, although the release then
    // produces 12 of them for the 8 vertices.
    EXPECT_EQ(nullptr, chunk.indices);
    buffer.ReleaseChunk(chunk, 8, 0);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), IndicesOf(buffer, chunk));
    const DynamicGeometryChunkRecord& record = *buffer.GetChunkRecord(chunk, false);
    EXPECT_EQ(kPrimitiveTriangles, record.topology);
    EXPECT_EQ(1, record.indexed);

    // Indexed quads take the producer's indices; a partial quad is dropped.
    DynamicGeometryChunk indexed;
    ASSERT_TRUE(buffer.GetChunk(12, 8, 9, kPrimitiveQuads, indexed));
    ASSERT_NE(nullptr, indexed.indices);
    // Nine indices make two quads and one index left over. 7 6 5 4 gives 7 6 5 and 7 5 4, 3 2 1 0
    // gives 3 2 1 and 3 1 0, and the final 3 disappears.
    const uint16_t quads[9] = {7, 6, 5, 4, 3, 2, 1, 0, 3};
    std::memcpy(indexed.indices, quads, sizeof(quads));
    buffer.ReleaseChunk(indexed, 8, 9);
    EXPECT_EQ((std::vector<uint16_t>{7, 6, 5, 7, 5, 4, 3, 2, 1, 3, 1, 0}), IndicesOf(buffer, indexed));

    buffer.DrawChunk(indexed, 0, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    ASSERT_EQ(1u, device.draws[0].ranges.size());
    EXPECT_EQ(kPrimitiveTriangles, device.draws[0].ranges[0].topology);
    EXPECT_EQ(12u, device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(8u, device.draws[0].ranges[0].firstVertex); // after the first chunk's 8 vertices
    EXPECT_EQ(8u, device.draws[0].ranges[0].baseVertex) << "the indices count from the chunk's first vertex";
    // The first chunk's 12 generated indices take 24 bytes, and this chunk's indices follow
    // directly.
    EXPECT_EQ(24u, device.draws[0].ranges[0].firstIndexByte);
}

// The first chunk ends at byte 3 * 10 = 30. The second has stride 20, so it starts at 40, the next
// multiple, and the draw can name its start as whole vertex 40 / 20 = 2.
TEST_F(PooledBufferTest, PackedChunksStartAtAMultipleOfTheirStride)
{
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModePacked, 1024, 256, false);
    const DynamicGeometryChunk first = Put(buffer, 10, 3, kPrimitivePoints);
    const DynamicGeometryChunk second = Put(buffer, 20, 2, kPrimitiveLines);
    const DynamicGeometryChunkRecord& record = *buffer.GetChunkRecord(second, false);
    EXPECT_EQ(40u, record.vertexOffset);
    EXPECT_EQ(buffer.GetChunkRecord(first, false)->vertexBuffer, record.vertexBuffer);
    EXPECT_EQ(1u, buffer.GetVertexBufferCount());

    buffer.DrawChunk(second, 0, 0, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
    EXPECT_EQ(20u, device.draws[0].stride);
    EXPECT_EQ(2u, device.draws[0].ranges[0].firstVertex);
    EXPECT_EQ(2u, device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(0u, device.draws[0].ranges[0].baseVertex) << "not indexed";
}

TEST_F(PooledBufferTest, AnOversizedChunkGetsItsOwnPowerOfTwoBuffer)
{
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModePacked, 1024, 256, false);
    DynamicGeometryChunk large;
    const DynamicGeometryChunk small = Put(buffer, 16, 4, kPrimitiveTriangles);
    // 30 vertices of 100 bytes don't fit the 1024-byte default, so a second buffer is made at the
    // next power of two, 4096, and the first keeps its size.
    ASSERT_TRUE(buffer.GetChunk(100, 30, 0, kPrimitiveTriangles, large)); // 3000 bytes
    buffer.ReleaseChunk(large, 30, 0);
    ASSERT_EQ(2u, buffer.GetVertexBufferCount());
    const DynamicGeometryChunkRecord& record = *buffer.GetChunkRecord(large, false);
    EXPECT_EQ(0u, record.vertexOffset);
    EXPECT_EQ(4096, record.vertexBuffer->desc.size);
    EXPECT_EQ(1024, buffer.GetChunkRecord(small, false)->vertexBuffer->desc.size);
    EXPECT_EQ(DynamicGeometryBufferPooled::kModePacked, record.vertexBuffer->desc.usage);

    // The next frame starts at buffer 0 again and keeps the pool.
    buffer.AdvanceFrame(1);
    const DynamicGeometryChunk again = Put(buffer, 16, 4, kPrimitiveTriangles);
    EXPECT_EQ(buffer.GetChunkRecord(again, false)->vertexBuffer->desc.size, 1024);
    EXPECT_EQ(0u, buffer.GetChunkRecord(again, false)->vertexOffset);
    EXPECT_EQ(2u, buffer.GetVertexBufferCount());
}

// 10 vertices and 30 indices are reserved, but 4 and 6 are released: 4 * 16 = 64 and 6 * 2 = 12
// bytes are finished. The next chunk starts right behind those bytes, so the unused part of a
// reservation is available again.
TEST_F(PooledBufferTest, AReleaseFinishesOnlyTheBytesWritten)
{
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModePacked, 1024, 256, false);
    DynamicGeometryChunk chunk, next;
    ASSERT_TRUE(buffer.GetChunk(16, 10, 30, kPrimitiveTriangles, chunk));
    buffer.ReleaseChunk(chunk, 4, 6);
    EXPECT_EQ(1, CountLines("EndBufferWrite(written=64)"));
    EXPECT_EQ(1, CountLines("EndBufferWrite(written=12)"));
    const DynamicGeometryChunkRecord& record = *buffer.GetChunkRecord(chunk, false);
    EXPECT_EQ(4u, record.vertexCount);
    EXPECT_EQ(6u, record.indexCount);

    ASSERT_TRUE(buffer.GetChunk(16, 1, 3, kPrimitiveTriangles, next));
    buffer.ReleaseChunk(next, 1, 3);
    EXPECT_EQ(64u, buffer.GetChunkRecord(next, false)->vertexOffset);
    EXPECT_EQ(12u, buffer.GetChunkRecord(next, false)->indexOffset);

    // A caller range is relative to the chunk.
    DrawBufferRange range;
    // The chunk's own start is added to the range: index byte 12 + 2 = 14, and vertex 64 / 16 + 0
    // = 4.
    range.firstIndexByte = 2;
    range.indexCount = 1;
    range.firstVertex = 0;
    range.vertexCount = 1;
    buffer.DrawChunk(next, 0, 0, nullptr, &range, 1);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(4u, device.draws[0].ranges[0].firstVertex);
    EXPECT_EQ(14u, device.draws[0].ranges[0].firstIndexByte);
}

// Two 64-byte chunks would fit one 1024-byte buffer together, yet in this mode each starts at
// offset 0 of its own.
TEST_F(PooledBufferTest, ModeOneGivesEveryChunkTheNextBuffer)
{
    DynamicGeometryBufferPooled buffer(device, DynamicGeometryBufferPooled::kModeBufferPerChunk, 1024, 256, false);
    const DynamicGeometryChunk a = Put(buffer, 16, 4, kPrimitiveTriangles);
    const DynamicGeometryChunk b = Put(buffer, 16, 4, kPrimitiveTriangles);
    EXPECT_EQ(2u, buffer.GetVertexBufferCount());
    EXPECT_NE(buffer.GetChunkRecord(a, false)->vertexBuffer, buffer.GetChunkRecord(b, false)->vertexBuffer);
    EXPECT_EQ(0u, buffer.GetChunkRecord(b, false)->vertexOffset);
    EXPECT_EQ(1, buffer.GetChunkRecord(b, false)->vertexBuffer->desc.usage);
}

// The thread that constructs the buffer decides the kind, not the one that uses it: everything
// after the join runs on the test's thread. BeginFrame(5) leads to stamp 6 with bit 31 set,
// 0x80000006.
TEST_F(PooledBufferTest, ABufferMadeOnAnotherThreadStampsItsChunksWithTheTopBit)
{
    std::unique_ptr<DynamicGeometryBufferPooled> buffer;
    std::thread maker(
        [&]
        {
            buffer = std::make_unique<DynamicGeometryBufferPooled>(device, DynamicGeometryBufferPooled::kModePacked,
                                                                   1024, 256, false);
        });
    // The join must come before the pointer is read, since the maker thread assigns it.
    maker.join();
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->IsOtherThreadBuffer());
    buffer->BeginFrame(5);
    const DynamicGeometryChunk chunk = Put(*buffer, 16, 4, kPrimitiveTriangles);
    EXPECT_EQ(0x80000006u, chunk.stamp);
    EXPECT_TRUE(buffer->ValidateHandle(chunk));
    buffer->BeginFrame(6);
    EXPECT_FALSE(buffer->ValidateHandle(chunk));
    buffer.reset();

    DynamicGeometryBufferPooled mainBuffer(device, DynamicGeometryBufferPooled::kModePacked, 1024, 256, false);
    EXPECT_FALSE(mainBuffer.IsOtherThreadBuffer());
}

namespace
{
// A device whose dynamic geometry buffer is the pooled one.
class PooledDevice : public DrawRecordingDevice
{
public:
    // The buffer deletes its buffers through this device's own operations.
    ~PooledDevice() override
    {
        // Pending jobs may still write into chunk memory, so they finish before the buffer goes.
        // Both steps belong in this destructor because the overrides of this class no longer apply
        // once the base destructor runs.
        FinishDynamicGeometryJobs();
        ReleaseDynamicGeometryBuffer();
    }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return ORVEX_NEW(DynamicGeometryBufferPooled, kMemGfxDevice, *this, DynamicGeometryBufferPooled::kModePacked,
                         1024, 256, false);
    }
};

// Fills all vertex bytes with the stride, so a test can tell that the job ran. memset keeps only
// the low byte, so the value is recognisable for strides below 256.
void FillWithStride(DynamicGeometryRequest* request)
{
    std::memset(request->vertices, int(request->stride), size_t(request->vertexCount) * request->stride);
}

// The job system spans the whole test body, so a device declared there is destroyed, and its jobs
// finished, before the workers shut down.
struct PooledBufferJobTest : ::testing::Test
{
    void SetUp() override { CreateJobSystem("Geometry Jobs", "Worker Thread", 2); }
    void TearDown() override { ShutdownJobSystem(); }
};
} // namespace

TEST_F(PooledBufferJobTest, GettingAChunkFinishesTheDevicesPendingGeometryJobsFirst)
{
    PooledDevice device;
    DynamicGeometryRequest requests[1];
    requests[0].vertexCount = 4;
    requests[0].stride = 16;
    DynamicGeometryChunk jobChunk;
    device.ScheduleDynamicGeometryJobs(&FillWithStride, nullptr, nullptr, requests, 1, kPrimitiveTriangles, jobChunk);
    ASSERT_TRUE(jobChunk.IsValid());

    // The job chunk is still open: the buffer finishes the jobs, then hands
    // out the next chunk behind the job's vertices.
    DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
    DynamicGeometryChunk next;
    ASSERT_TRUE(buffer.GetChunk(16, 2, 0, kPrimitiveTriangles, next));
    buffer.ReleaseChunk(next, 2, 0);
    // The full count shows that the job's chunk was released by the GetChunk call, without the
    // test finishing the jobs itself. Its 4 * 16 bytes put the next chunk at 64.
    EXPECT_EQ(4u, buffer.GetChunkRecord(jobChunk, false)->vertexCount);
    EXPECT_EQ(64u, buffer.GetChunkRecord(next, false)->vertexOffset);
    // Byte 63 is the last of the job's 64 bytes.
    EXPECT_EQ(16, jobChunk.vertices[63]);
}
