/*
 * Checks how the Direct3D 9 device turns engine buffers, vertex layouts and draw ranges into API
 * calls. A fixture makes a device on a recording kit, and the tests compare the recorded call
 * strings, the stored bytes and the logged text with fixed expectations. Calls pile up in one
 * shared record, so it is cleared before a step that is to be measured alone. Buffers made through
 * the fixture are collected and deleted ahead of the device. Failures are provoked by flags in the
 * kit's device profile, which take effect on a device that already exists.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Support/LogCapture.h"

namespace
{
class D3D9Buffers : public D3D9KitFixture
{
protected:
    // A failed creation is a fatal failure, and the test framework then skips the test body, so
    // the tests can use m_Device unchecked. The last step drops the calls of the device creation,
    // which leaves a test with those of its own steps.
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        Use(d3d9kit::MakeStandardProfile());
        ASSERT_NE(Create(), nullptr);
        d3d9kit::ClearCalls();
    }
    // The result is remembered for TearDown even when it is null, as with the refused targets
    // below, so DeleteBuffer is handed such nulls too. Target 1 asks for a vertex buffer and 2 for
    // an index buffer.
    GfxBuffer* Make(int32_t target, int32_t mode, int32_t size, const void* data = nullptr)
    {
        GfxBufferDesc desc;
        desc.target = target;
        desc.usage = mode;
        desc.size = size;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // The buffers go before the base class takes over, since deleting them needs m_Device. A test
    // that destroys the device itself has to empty m_Buffers first.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        D3D9KitFixture::TearDown();
    }
    std::vector<GfxBuffer*> m_Buffers;
};

// What Direct3D 9 lacks is answered by the device itself: a creation fails,
// dropped work says so once per operation, and no call reaches the API.
TEST_F(D3D9Buffers, OperationsTheDeviceLacksFailOrSaySoOnce)
{
    // What has been reported is remembered outside the device, so it is forgotten here and again
    // at the end. Otherwise an operation reported by an earlier test would stay silent and its
    // count would be 0.
    ResetUnsupportedGfxDeviceOperationLog();
    LogCapture log;
    const uint8_t code[4] = {};
    EXPECT_EQ(m_Device->CreateComputeProgram(code, sizeof(code)), 0);
    EXPECT_EQ(m_Device->CreateGPUSkinningInfo(), nullptr);
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    // The second round proves the "once": the counts below must still be 1 after two calls.
    for (int i = 0; i < 2; ++i)
    {
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        m_Device->DispatchComputeProgram(1, 1, 1, 1);
        m_Device->ImmediateBegin(kPrimitiveQuads, 1);
        m_Device->ImmediateEnd();
    }
    EXPECT_EQ(log.Count("GfxDeviceD3D9: CreateComputeProgram is not supported"), 1);
    EXPECT_EQ(log.Count("GfxDeviceD3D9: DrawNullGeometry is not supported"), 1);
    EXPECT_EQ(log.Count("GfxDeviceD3D9: DispatchComputeProgram is not supported"), 1);
    EXPECT_EQ(log.Count("GfxDeviceD3D9: ImmediateBegin is not supported"), 1);
    // Four messages in all: one for the compute program and three from the loop. The skinning
    // info, the random write query and ImmediateEnd add no text of their own.
    EXPECT_EQ(log.Logs().size(), 4u);
    EXPECT_TRUE(d3d9kit::GetCalls().empty());
    ResetUnsupportedGfxDeviceOperationLog();
}

// A row creates a 512-byte vertex buffer, locks 64 bytes at the offset and expects exactly a
// create, a lock and an unlock. After the size come the usage in hex and the pool: 208 is dynamic
// plus write-only, pool 0 is DEFAULT and pool 1 is MANAGED. Modes 0 and 3 give a managed buffer
// locked without flags, modes 1 and 2 a dynamic one in the DEFAULT pool.
TEST_F(D3D9Buffers, ModesPickPoolUsageAndLockFlags)
{
    const struct
    {
        int32_t mode;
        // The offset decides the lock flag in mode 2: at 0 it discards the old content (2000 hex),
        // at 256 it promises not to overwrite (1000 hex), which keeps what was written in front.
        // Mode 1 discards even at 256.
        size_t offset;
        const char* create;
        // The buffer names count on from row to row, vb2 to vb6, so a row that is added or moved
        // changes the names expected after it.
        const char* lock;
    } cases[] = {
        {0, 0, "CreateVertexBuffer 512 0 1", "Lock vb2 0 64 0"},
        {1, 256, "CreateVertexBuffer 512 208 0", "Lock vb3 256 64 2000"},
        {2, 0, "CreateVertexBuffer 512 208 0", "Lock vb4 0 64 2000"},
        {2, 256, "CreateVertexBuffer 512 208 0", "Lock vb5 256 64 1000"},
        {3, 0, "CreateVertexBuffer 512 0 1", "Lock vb6 0 64 0"},
    };
    for (const auto& c : cases)
    {
        d3d9kit::ClearCalls();
        GfxBuffer* buffer = Make(1, c.mode, 512);
        uint8_t* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, c.offset, 64));
        ASSERT_NE(bytes, nullptr) << c.mode;
        bytes[0] = 0xAB;
        m_Device->EndBufferWrite(buffer, 64);
        const std::vector<std::string>& calls = d3d9kit::GetCalls();
        ASSERT_EQ(calls.size(), 3u) << c.mode;
        EXPECT_EQ(calls[0], c.create) << c.mode;
        EXPECT_EQ(calls[1], c.lock) << c.mode;
        // Characters 5 to 7 of the lock text are the buffer name: "Lock vb3 256 64 2000" gives vb3
        // and so "Unlock vb3". This works as long as the number has one digit.
        EXPECT_EQ(calls[2], "Unlock " + std::string(c.lock).substr(5, 3)) << c.mode;
        // The byte written through the pointer must turn up in the kit's store at c.offset, which
        // shows that the returned pointer already includes the offset.
        const std::vector<uint8_t>* stored =
            d3d9kit::GetBufferBytes(static_cast<d3d9::Unknown*>(static_cast<GfxBufferD3D9*>(buffer)->native));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ((*stored)[c.offset], 0xAB) << c.mode;
    }
    // Index buffers are 16-bit; initial data lands whole. (The kit numbers
    // buffers and surfaces together: the device's depth surface is ds1.)
    const uint16_t indices[4] = {0, 1, 2, 3};
    d3d9kit::ClearCalls();
    GfxBuffer* index = Make(2, 0, sizeof(indices), indices);
    // Four 16-bit indices make 8 bytes; 101 is the API's 16-bit index format and the last 1 is the
    // managed pool.
    EXPECT_EQ(d3d9kit::GetCalls().front(), "CreateIndexBuffer 8 0 101 1");
    const std::vector<uint8_t>* stored =
        d3d9kit::GetBufferBytes(static_cast<d3d9::Unknown*>(static_cast<GfxBufferD3D9*>(index)->native));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::memcmp(stored->data(), indices, sizeof(indices)), 0);
}

// Failure shows in three ways: a refused target gives a null buffer, a failed creation still gives
// a buffer object, and a failed lock gives a null pointer. A caller therefore has to test the
// pointer from BeginBufferWrite and not just the buffer.
TEST_F(D3D9Buffers, RefusedTargetsFailedCreationsAndLocks)
{
    LogCapture log;
    EXPECT_EQ(Make(3, 0, 64), nullptr);
    EXPECT_EQ(Make(4, 0, 64), nullptr);
    EXPECT_EQ(log.Count("D3D9 only supports vertex and index buffers, got buffer type 3"), 1);
    EXPECT_EQ(log.Count("D3D9 only supports vertex and index buffers, got buffer type 4"), 1);

    d3d9kit::GetDeviceProfile().failBufferCreation = true;
    testing::internal::CaptureStdout();
    GfxBuffer* orphan = Make(1, 1, 64);
    EXPECT_EQ(m_Device->BeginBufferWrite(orphan, 0, 16), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(orphan, nullptr);
    // The two messages are searched as one string, so nothing else may be printed between them.
    EXPECT_NE(out.find("D3D9: failed to create vertex buffer of size 64 [out of VRAM]\n"
                       "D3D9: attempt to lock null buffer\n"),
              std::string::npos)
        << out;

    // Creation has to work again here, or the write would fail for want of a buffer and not
    // because of the lock.
    d3d9kit::GetDeviceProfile().failBufferCreation = false;
    d3d9kit::GetDeviceProfile().failBufferLocks = true;
    GfxBuffer* index = Make(2, 0, 64);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_Device->BeginBufferWrite(index, 0, 16), nullptr);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("D3D9: failed to lock index buffer "), std::string::npos) << out;
    EXPECT_NE(out.find(" of size 64 [invalid call]\n"), std::string::npos) << out;
}

TEST_F(D3D9Buffers, RangesDrawByTopologyAndMissingBuffersDrawNothing)
{
    GfxBuffer* vertices = Make(1, 0, 1024);
    GfxBuffer* indices = Make(2, 0, 256);
    const VertexStreamSource stream = {vertices, 32};
    DrawBufferRange quads;
    quads.topology = 2;
    quads.indexCount = 8;
    quads.firstIndexByte = 12;
    quads.baseVertex = 5;
    quads.vertexCount = 8;
    DrawBufferRange quadsOfSix = quads;
    // Quads are drawn as triangles, two for each whole group of four indices: 8 indices give 4
    // triangles, while 6 hold one whole quad and give 2.
    quadsOfSix.indexCount = 6;
    const DrawBufferRange indexed[2] = {quads, quadsOfSix};
    d3d9kit::ClearCalls();
    m_Device->DrawBuffers(indices, &stream, 1, indexed, 2, nullptr, 0);
    // The indexed draw lists triangle list type 4, base vertex 5, lowest index 0, 8 vertices,
    // start index 6 and the triangle count. The start index is firstIndexByte divided by the two
    // bytes of an index, 12 / 2 = 6. Stream and declaration are set once for both ranges, the
    // index buffer again for the second.
    EXPECT_EQ(d3d9kit::GetCalls(), (std::vector<std::string>{"SetStreamSource 0 vb2 0 32", "SetVertexDeclaration null",
                                                             "SetIndices ib3", "DrawIndexedPrimitive 4 5 0 8 6 4",
                                                             "SetIndices ib3", "DrawIndexedPrimitive 4 5 0 8 6 2"}));

    // The primitive count follows from the vertices: a list of 9 gives 9 / 3 = 3 triangles, a
    // strip of 6 gives 6 - 2 = 4, then 6 / 2 = 3 lines, 6 - 1 = 5 strip lines and 6 points. The
    // unknown topology 9 becomes a triangle list of 0 primitives, and the call is still made.
    const struct
    {
        int32_t topology;
        uint32_t vertices;
        std::string call;
    } cases[] = {{0, 9, "DrawPrimitive 4 0 3"}, {1, 6, "DrawPrimitive 5 0 4"}, {3, 6, "DrawPrimitive 2 0 3"},
                 {4, 6, "DrawPrimitive 3 0 5"}, {5, 6, "DrawPrimitive 1 0 6"}, {9, 6, "DrawPrimitive 4 0 0"}};
    for (const auto& c : cases)
    {
        DrawBufferRange range;
        range.topology = c.topology;
        range.vertexCount = c.vertices;
        d3d9kit::ClearCalls();
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 0);
        EXPECT_EQ(CallsStartingWith("Draw"), std::vector<std::string>{c.call}) << c.topology;
    }

    // A dynamic buffer released by a reset draws nothing until made again.
    GfxBuffer* dynamic = Make(1, 1, 1024);
    // The mode 1 buffer lives in the DEFAULT pool and loses its content here; the mode 0 buffer is
    // managed and keeps it.
    m_Device->ReleaseDefaultPoolResources();
    EXPECT_TRUE(dynamic->IsContentLost());
    EXPECT_FALSE(vertices->IsContentLost());
    const VertexStreamSource lost = {dynamic, 32};
    d3d9kit::ClearCalls();
    m_Device->DrawBuffers(nullptr, &lost, 1, &quads, 1, nullptr, 0);
    EXPECT_TRUE(CallsStartingWith("Draw").empty());
}

// An element in the recorded text reads stream:offset:type:usage:usage index, so TexCoord1 becomes
// 0:16:FLOAT16_2:5:1. The normal comes after the whole of stream 0 although its channel is lower
// than the color's. Elements whose format has no type, here TexCoord2 and the tangent, stay in the
// list as UNUSED.
TEST_F(D3D9Buffers, LayoutsGetOneDeclarationWithElementsByStreamAndChannel)
{
    VertexChannelsInfo layout = {};
    const auto set = [&layout](uint32_t channel, uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension) {
        layout.channels[channel] = {stream, offset, format, dimension};
    };
    set(kVertexChannelPosition, 0, 0, kVertexFormatFloat, 3);
    set(kVertexChannelNormal, 1, 0, kVertexFormatFloat16, 4);
    set(kVertexChannelColor, 0, 12, kVertexFormatColor, 4);
    set(kVertexChannelTexCoord1, 0, 16, kVertexFormatFloat16, 2);
    set(kVertexChannelTexCoord2, 0, 20, kVertexFormatFloat16, 3);
    set(kVertexChannelTangent, 2, 0, kVertexFormatSNorm8, 4);
    d3d9kit::ClearCalls();
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    // Stream 0 first, in channel order; half floats of 3 have no type.
    EXPECT_EQ(d3d9kit::GetCalls(),
              std::vector<std::string>{"CreateVertexDeclaration 0:0:FLOAT3:0:0 0:12:D3DCOLOR:10:0 0:16:FLOAT16_2:5:1 "
                                       "0:20:UNUSED:5:2 1:0:FLOAT16_4:3:0 2:0:UNUSED:6:0"});
    EXPECT_EQ(m_Device->GetVertexDeclaration(layout), declaration);
    EXPECT_EQ(d3d9kit::GetCalls().size(), 1u) << "one declaration per layout";
    EXPECT_EQ(d3d9kit::GetLiveDeclarationCount(), 1);

    // A draw sets it, and counts into the frame statistics when they record.
    GfxBuffer* vertices = Make(1, 1, 1024);
    const VertexStreamSource stream = {vertices, 24};
    DrawBufferRange ranges[2];
    ranges[0].topology = 0;
    ranges[0].vertexCount = 9;
    ranges[1].topology = 1;
    ranges[1].vertexCount = 6;
    m_Device->GetFrameStats().ResetFrame();
    // Recording is switched on before the write, so that the upload is counted as well as the
    // draws.
    m_Device->GetFrameStats().recording = true;
    ASSERT_NE(m_Device->BeginBufferWrite(vertices, 0, 64), nullptr);
    m_Device->EndBufferWrite(vertices, 64);
    d3d9kit::ClearCalls();
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 2, declaration, 0);
    EXPECT_EQ(CallsStartingWith("SetVertexDeclaration"), std::vector<std::string>{"SetVertexDeclaration decl1"});
    const GfxDeviceStats::Counters& counters = m_Device->GetFrameStats().counters;
    // Two ranges are two draw calls, but the single DrawBuffers call is one batch. The list of 9
    // vertices adds 3 triangles and the strip of 6 adds 4.
    EXPECT_EQ(counters.drawCalls, 2);
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.triangles, 3 + 4);
    EXPECT_EQ(counters.primitives, 3 + 4);
    EXPECT_EQ(counters.vertices, 9 + 6);
    EXPECT_EQ(counters.vertexBufferUploads, 1);
    EXPECT_EQ(counters.vertexBufferUploadBytes, 1024) << "the whole buffer, not the locked part";
    m_Device->GetFrameStats().recording = false;

    // The buffers are deleted by hand because this test destroys the device; with the list
    // emptied, TearDown has none left to delete. The live declaration count must then drop to 0,
    // since the device owns the declarations it hands out.
    for (GfxBuffer* buffer : m_Buffers)
        m_Device->DeleteBuffer(buffer);
    m_Buffers.clear();
    DestroyDevice();
    EXPECT_EQ(d3d9kit::GetLiveDeclarationCount(), 0);
}
} // namespace
