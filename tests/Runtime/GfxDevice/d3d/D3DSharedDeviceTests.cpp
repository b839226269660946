/*
 * Checks two things on the Direct3D side: how a texture's format, device support and usage mode
 * decide the form it is uploaded in, and how dynamic geometry reaches the device. The upload tests
 * write the global graphics caps and call the decision functions directly. The geometry tests take
 * a chunk from the device's buffer, fill and release it, then draw it, and compare the buffers and
 * draw calls recorded by the d3d11kit helpers. Recorded calls are cleared just before the draws
 * under test, so the counts cover those draws alone.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/DynamicGeometryBufferPooled.h"
#include "Runtime/GfxDevice/d3d/D3DSharedDevice.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Buffers.h"
#include "Support/EngineFixture.h"

namespace
{
// --- Upload decision -----------------------------------------------------------

class D3DTextureUpload : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the caps are reset while it is
        // in place. The caps are global: support flags set by one test would otherwise change the
        // decisions seen by the next.
        EngineFixture::SetUp();
        GetGraphicsCaps().Reset();
    }
    void TearDown() override
    {
        GetGraphicsCaps().Reset();
        EngineFixture::TearDown();
    }
};

struct UploadCase
{
    const char* what;
    TextureFormat format;
    bool sampled;     // the device samples the format
    bool decodesMode; // the device takes usage mode 2 decoded at upload
    int32_t usageMode;
    // The mode is passed by reference and may be rewritten, so the value after the call is checked
    // along with the two flags.
    int32_t expectedMode;
    bool expectedBlock;
    // When this and expectedBlock are both false, the data goes up as it is.
    bool expectedDecompress;
};

TEST_F(D3DTextureUpload, TheDecisionFollowsFormatSupportAndUsageMode)
{
    // A mode rewritten to 0 ends like a plain mode 0: DXT5 with mode 2 and no decode support comes
    // out as mode 0, and since the device samples DXT5 it is uploaded as blocks. A mode that stays
    // nonzero makes a block format decompress even when it is sampled, as 8 and -1 show. An
    // uncompressed format keeps its mode and sets neither flag.
    const UploadCase cases[] = {
        {"sampled block format, mode 0: blocks", kTexFormatDXT1, true, false, 0, 0, true, false},
        {"sampled BC7, mode 0: blocks", kTexFormatBC7, true, false, 0, 0, true, false},
        {"crunched formats count as blocks", kTexFormatDXT5Crunched, true, false, 0, 0, true, false},
        {"block format the device cannot sample", kTexFormatDXT5, false, false, 0, 0, false, true},
        {"mode 2 with support decompresses", kTexFormatDXT5, true, true, 2, 2, false, true},
        {"mode 2 without support becomes 0", kTexFormatDXT5, true, false, 2, 0, true, false},
        {"mode 3 becomes 0: blocks", kTexFormatDXT1, true, true, 3, 0, true, false},
        {"mode 7 becomes 0", kTexFormatBC4, true, true, 7, 0, true, false},
        {"modes past 7 stay and decompress", kTexFormatDXT1, true, false, 8, 8, false, true},
        {"negative modes stay", kTexFormatDXT1, true, false, -1, -1, false, true},
        {"plain format: as it is", kTexFormatRGBA32, true, true, 2, 2, false, false},
        {"plain format the device lacks: still as it is", kTexFormatRGB24, false, false, 0, 0, false, false},
        {"compressed but not a block upload format", kTexFormatETC_RGB4, false, false, 0, 0, false, true},
        {"compressed mobile format sampled", kTexFormatETC_RGB4, true, false, 0, 0, false, false},
        {"a format past the table", TextureFormat(70), false, false, 0, 0, false, false},
    };
    for (const UploadCase& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.Reset();
        // TextureFormat(70) lies past the support table, so it must not be used as an index here;
        // that row tests the decision for a format without an entry.
        if (c.format >= 0 && c.format < kTextureFormatCount)
            caps.supportsTextureFormat[c.format] = c.sampled;
        caps.supportsUsageModeDecodeOnUpload = c.decodesMode;
        int32_t mode = c.usageMode;
        // Both outputs start as the opposite of what is expected, so a path that forgets to write
        // one of them fails instead of passing by luck.
        bool block = !c.expectedBlock;
        bool decompress = !c.expectedDecompress;
        DecideTextureUpload(c.format, mode, block, decompress);
        EXPECT_EQ(mode, c.expectedMode) << c.what;
        EXPECT_EQ(block, c.expectedBlock) << c.what;
        EXPECT_EQ(decompress, c.expectedDecompress) << c.what;
    }
}

TEST_F(D3DTextureUpload, BC6HDecompressesToHalfFloatsOnlyWhereTheDeviceSamplesThem)
{
    EXPECT_EQ(DecompressedUploadFormat(kTexFormatBC6H), kTexFormatRGBA32);
    // The first check ran with the caps as reset, this one with half floats sampled. The flag
    // stays on for the last two checks, which show that BC7 and DXT1 ignore it.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = true;
    EXPECT_EQ(DecompressedUploadFormat(kTexFormatBC6H), kTexFormatRGBAHalf);
    EXPECT_EQ(DecompressedUploadFormat(kTexFormatBC7), kTexFormatRGBA32);
    EXPECT_EQ(DecompressedUploadFormat(kTexFormatDXT1), kTexFormatRGBA32);
}

// --- Dynamic geometry on the Direct3D 11 device -------------------------------

class D3D11DynamicGeometry : public D3D11ShadingFixture
{
protected:
    // A chunk of `vertices` 12-byte vertices (x = the vertex's number) and
    // the given triangle indices, released whole.
    DynamicGeometryChunk Put(DynamicGeometryBuffer& buffer, uint32_t vertices, const std::vector<uint16_t>& indices)
    {
        DynamicGeometryChunk chunk;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded here and the invalid chunk is handed back before anything is written through
        // its pointers.
        EXPECT_TRUE(buffer.GetChunk(12, vertices, uint32_t(indices.size()), kPrimitiveTriangles, chunk));
        if (!chunk.IsValid())
            return chunk;
        for (uint32_t v = 0; v < vertices; ++v)
        {
            const float xyz[3] = {float(v), 0.0f, 0.0f};
            std::memcpy(chunk.vertices + v * 12, xyz, 12);
        }
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!indices.empty())
            std::memcpy(chunk.indices, indices.data(), indices.size() * 2);
        buffer.ReleaseChunk(chunk, vertices, uint32_t(indices.size()));
        // After the release the chunk serves as the handle for DrawChunk and GetChunkRecord.
        return chunk;
    }
};

TEST_F(D3D11DynamicGeometry, ChunksArePackedIntoPooledBuffersAndDrawnAtTheirOffsets)
{
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(dynamic_cast<DynamicGeometryBufferPooled*>(buffer), nullptr);
    EXPECT_EQ(m_Device->GetDynamicGeometryBuffer(), buffer) << "made once";

    // This takes 4 * 12 = 48 vertex bytes and 6 * 2 = 12 index bytes, which are the offsets
    // expected for the second chunk below.
    const DynamicGeometryChunk first = Put(*buffer, 4, {0, 1, 2, 0, 2, 3});
    const DynamicGeometryChunk second = Put(*buffer, 3, {2, 1, 0});
    const std::vector<d3d11::BufferDesc>& made = d3d11kit::GetStateRecord().buffers;
    ASSERT_EQ(made.size(), 2u) << "one vertex and one index buffer hold both chunks";
    EXPECT_EQ(made[0].byteWidth, kD3DDynamicVertexBufferBytes);
    EXPECT_EQ(made[0].bindFlags, d3d11::kBindVertexBuffer);
    EXPECT_EQ(made[0].usage, d3d11::kUsageDynamic);
    EXPECT_EQ(made[1].byteWidth, kD3DDynamicIndexBufferBytes);
    EXPECT_EQ(made[1].bindFlags, d3d11::kBindIndexBuffer);

    const DynamicGeometryChunkRecord& record = *buffer->GetChunkRecord(second, false);
    EXPECT_EQ(record.vertexOffset, 48u);
    EXPECT_EQ(record.indexOffset, 12u);
    const std::vector<uint8_t>& vertexBytes =
        *d3d11kit::GetBufferBytes(static_cast<GfxBufferD3D11*>(record.vertexBuffer)->buffer);
    float x = 0.0f;
    // Skips the first chunk's 48 bytes and two vertices of 12, so it reads at byte 72, where Put
    // stored the vertex number 2.
    std::memcpy(&x, vertexBytes.data() + 48 + 12 * 2, 4);
    EXPECT_EQ(x, 2.0f) << "the second chunk's third vertex";
    const std::vector<uint8_t>& indexBytes =
        *d3d11kit::GetBufferBytes(static_cast<GfxBufferD3D11*>(record.indexBuffer)->buffer);
    uint16_t index = 0;
    std::memcpy(&index, indexBytes.data() + 12, 2);
    EXPECT_EQ(index, 2u);

    d3d11kit::ClearStateRecord();
    buffer->DrawChunk(first, 0, 0, nullptr, nullptr, 0);
    buffer->DrawChunk(second, 0, 0, nullptr, nullptr, 0);
    const std::vector<d3d11kit::DrawRecord>& draws = d3d11kit::GetStateRecord().draws;
    ASSERT_EQ(draws.size(), 2u);
    const std::string vertexName = d3d11kit::GetDebugName(static_cast<GfxBufferD3D11*>(record.vertexBuffer)->buffer);
    const std::string indexName = d3d11kit::GetDebugName(static_cast<GfxBufferD3D11*>(record.indexBuffer)->buffer);
    // The numbers are index count, first index and base vertex. For the second chunk, byte offset
    // 12 / 2 gives first index 6 and byte offset 48 / 12 gives base vertex 4.
    EXPECT_EQ(draws[0].call, "DrawIndexed 6 0 0");
    EXPECT_EQ(draws[1].call, "DrawIndexed 3 6 4") << "indices after the first chunk's, vertices after its 4";
    for (const d3d11kit::DrawRecord& draw : draws)
    {
        // Stride 12 and stream offset 0 for both draws: the chunk's position is carried by the
        // base vertex, so the vertex buffer binding is the same.
        EXPECT_EQ(draw.streams, std::vector<std::string>{vertexName + "/12/0"});
        EXPECT_EQ(draw.indexBuffer, indexName);
        EXPECT_EQ(draw.topology, d3d11::kTopologyTriangleList);
    }

    // A caller range is relative to the chunk.
    DrawBufferRange part;
    part.firstIndexByte = 0;
    part.indexCount = 3;
    part.vertexCount = 3;
    d3d11kit::ClearStateRecord();
    buffer->DrawChunk(first, 0, 0, nullptr, &part, 1);
    ASSERT_EQ(d3d11kit::GetStateRecord().draws.size(), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].call, "DrawIndexed 3 0 0");
}

TEST_F(D3D11DynamicGeometry, QuadsAreDrawnAsTrianglesAndTheDeviceReleasesThePool)
{
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    ASSERT_NE(buffer, nullptr);
    DynamicGeometryChunk quad;
    // No indices are requested, yet the draw below uses 6: the four corners become two triangles,
    // with indices from a buffer the chunk's record also names.
    ASSERT_TRUE(buffer->GetChunk(12, 4, 0, kPrimitiveQuads, quad));
    buffer->ReleaseChunk(quad, 4, 0);
    d3d11kit::ClearStateRecord();
    buffer->DrawChunk(quad, 0, 0, nullptr, nullptr, 0);
    ASSERT_EQ(d3d11kit::GetStateRecord().draws.size(), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].call, "DrawIndexed 6 0 0");

    // The device deletes the buffer, which deletes its device buffers
    // through the device: the reference kept here is the last one.
    const DynamicGeometryChunkRecord& record = *buffer->GetChunkRecord(quad, false);
    // The raw pointers are copied out while the record still exists, because it goes away with the
    // geometry buffer.
    d3d11::Buffer* vertices = static_cast<GfxBufferD3D11*>(record.vertexBuffer)->buffer;
    d3d11::Buffer* indices = static_cast<GfxBufferD3D11*>(record.indexBuffer)->buffer;
    ASSERT_TRUE(vertices != nullptr && indices != nullptr);
    vertices->AddRef();
    indices->AddRef();
    DestroyDevice();
    // Release returns the remaining count, so 0 proves that the device had already given up its
    // own references.
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
}
} // namespace
