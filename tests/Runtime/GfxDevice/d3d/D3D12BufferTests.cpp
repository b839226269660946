// Vertex and index buffers of the Direct3D 12 device, its vertex
// declarations, default streams and dynamic geometry: the mapping and
// resource rules as tables, and quads drawn from buffers and from chunks,
// read back and compared with the rectangle their corners span.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DynamicGeometry.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Skinning.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12UploadRing.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/GfxDevice/d3d/D3D12DrawFixture.h"

using namespace d3d12backend;
using namespace d3d12drawtest;

namespace
{
// A size of 0 means the whole buffer only at offset 0. At another offset it gives an empty range,
// so {0, 0} on 256 bytes maps 0 to 256, {16, 0} maps 16 to 16, and {32, 64} maps 32 to 96.
TEST(D3D12BufferRules, MapRangesFlagsAndStates)
{
    const struct
    {
        uint32_t offset, size;
        size_t begin, end;
    } ranges[] = {{0, 0, 0, 256}, {0, 256, 0, 256}, {16, 0, 16, 16}, {0, 64, 0, 64}, {32, 64, 32, 96}};
    for (const auto& c : ranges)
    {
        const d3d12::Range range = BufferMapRange(c.offset, c.size, 256);
        EXPECT_EQ(range.begin, c.begin) << c.offset << " " << c.size;
        EXPECT_EQ(range.end, c.end) << c.offset << " " << c.size;
    }
    const uint32_t deny = d3d12::kResourceFlagDenyShaderResource;
    // The state follows the mode alone, while the flags depend on both values. Shader reads are
    // denied for the vertex and index targets and for mode 3, which also adds unordered access;
    // target 0 in modes 0 and 2 gets no flag.
    const struct
    {
        int32_t target, mode;
        uint32_t flags, state;
    } kinds[] = {
        {kBufferTargetVertex, 0, deny, d3d12::kStateCommon},
        {0, 0, 0, d3d12::kStateCommon},
        {kBufferTargetIndex, 1, deny, d3d12::kStateGenericRead},
        {0, 2, 0, d3d12::kStateGenericRead},
        {0, 3, deny | d3d12::kResourceFlagAllowUnorderedAccess, d3d12::kStateCommon},
    };
    for (const auto& c : kinds)
    {
        EXPECT_EQ(BufferResourceFlags(c.target, c.mode), c.flags) << c.target << " " << c.mode;
        EXPECT_EQ(BufferInitialState(c.mode), c.state) << c.mode;
    }
}

TEST(D3D12VertexDeclarations, EightElementsAndTheSkinningVariants)
{
    // Each channel is given as stream, byte offset, format and component count, so the normal is
    // the one channel here that reads stream 1.
    VertexChannelsInfo layout{};
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kVertexChannelNormal] = {1, 4, kVertexFormatFloat16, 2};
    layout.channels[kVertexChannelTexCoord1] = {0, 12, kVertexFormatSNorm8, 4};
    // Three half floats have no matching element format. The tangent is what causes the single log
    // message below, and its element ends up with format 0.
    layout.channels[kVertexChannelTangent] = {0, 16, kVertexFormatFloat16, 3};
    LogCapture logs;
    VertexDeclarationD3D12 declaration(layout);
    EXPECT_EQ(logs.Count("d3d12: no matching vertex declaration type!"), 1);
    const InputLayoutRef plain = declaration.GetInputLayout(0);
    ASSERT_EQ(plain.count, 8u);
    // There is one row per channel even for those the layout lacks: colour and coordinates 0, 2
    // and 3 fall back to format 28 at slot 0, offset 0. A shader may thus name any of the eight
    // inputs.
    const struct
    {
        const char* semantic;
        uint32_t index, format, slot, offset;
    } expected[8] = {{"POSITION", 0, 6, 0, 0},  {"NORMAL", 0, 34, 1, 4},    {"COLOR", 0, 28, 0, 0},
                     {"TEXCOORD", 0, 28, 0, 0}, {"TEXCOORD", 1, 31, 0, 12}, {"TEXCOORD", 2, 28, 0, 0},
                     {"TEXCOORD", 3, 28, 0, 0}, {"TANGENT", 0, 0, 0, 16}};
    for (uint32_t i = 0; i < 8; ++i)
    {
        const d3d12::InputElementDesc& element = plain.elements[i];
        EXPECT_STREQ(element.semanticName, expected[i].semantic) << i;
        EXPECT_EQ(element.semanticIndex, expected[i].index) << i;
        EXPECT_EQ(element.format, expected[i].format) << i;
        EXPECT_EQ(element.inputSlot, expected[i].slot) << i;
        EXPECT_EQ(element.alignedByteOffset, expected[i].offset) << i;
        EXPECT_EQ(element.inputSlotClass, 0u) << i;
    }
    // The mask holds only the channels that were set, with bit 0 for position, 1 for normal, 4 for
    // the second coordinates and 7 for tangent: 0x01 + 0x02 + 0x10 + 0x80 = 0x93.
    EXPECT_EQ(declaration.GetChannelMask(), 0x93u);

    // Skinning elements follow the eight plain ones. One bone adds an index, two and four add
    // weights and then indices, and three is not a supported count and yields the plain layout.
    // The indices start right after the weights, so two floats put them at byte 8 and four floats
    // at byte 16.
    const struct
    {
        int32_t bones;
        uint32_t count;
        const char* last;
        uint32_t lastFormat, lastOffset;
    } variants[] = {{3, 8, "TANGENT", 0, 16},
                    {1, 9, "BONEINDEX", 43, 0},
                    {2, 10, "BLENDINDICES", 18, 8},
                    {4, 10, "BLENDINDICES", 4, 16}};
    for (const auto& v : variants)
    {
        const InputLayoutRef skinned = declaration.GetInputLayout(v.bones);
        ASSERT_EQ(skinned.count, v.count) << v.bones;
        const d3d12::InputElementDesc& last = skinned.elements[v.count - 1];
        EXPECT_STREQ(last.semanticName, v.last) << v.bones;
        EXPECT_EQ(last.format, v.lastFormat) << v.bones;
        EXPECT_EQ(last.alignedByteOffset, v.lastOffset) << v.bones;
        // Bone data comes from a stream of its own in slot 1. With three bones the last element is
        // still the tangent, which reads slot 0.
        EXPECT_EQ(last.inputSlot, v.bones == 3 ? 0u : 1u) << v.bones;
        // Made once, kept.
        EXPECT_EQ(declaration.GetInputLayout(v.bones).elements, skinned.elements) << v.bones;
    }
    EXPECT_STREQ(declaration.GetInputLayout(2).elements[8].semanticName, "BLENDWEIGHT");
    EXPECT_EQ(declaration.GetInputLayout(4).elements[8].format, 2u);
}

// --- On the device ------------------------------------------------------------

class D3D12BufferTest : public D3D12DrawTest
{
protected:
    void SetUp() override
    {
        D3D12DrawTest::SetUp();
        // Without a core the rest is skipped. m_QuadVertex then stays null and m_Buffers empty, so
        // this class's part of TearDown does not touch the core either.
        if (m_Core == nullptr)
            return;
        const uint8_t none[5] = {0, 0, 0, 0, 0};
        const std::vector<uint8_t> vertex = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitVertexProgram(), none);
        m_QuadVertex = m_Core->CreateGpuProgram(16, vertex.data(), vertex.size(), nullptr);
        ASSERT_NE(m_QuadVertex, nullptr);
        // Three position floats and two coordinate floats make the 20-byte vertex that
        // QuadVertices writes and the draws use as their stride. Channels 0 and 3 give the mask
        // 0x09 passed to the draws.
        m_Layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
        m_Layout.channels[kVertexChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    }
    void TearDown() override
    {
        // Buffers and program are given back before the base class tears down, since both calls go
        // through m_Core.
        for (GfxBuffer* buffer : m_Buffers)
            m_Core->DeleteBuffer(buffer);
        if (m_QuadVertex != nullptr)
            m_Core->DestroyGpuProgram(m_QuadVertex);
        D3D12DrawTest::TearDown();
    }
    // The fixture keeps each buffer and deletes it in TearDown, so a test must not delete one
    // itself. This name hides the base class's MakeBuffer, which is why the readback buffers below
    // are made with a qualified call.
    GfxBuffer* MakeBuffer(int32_t size, int32_t target, int32_t mode, const void* data)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.usage = mode;
        GfxBuffer* buffer = m_Core->CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // Sets up all that a quad draw needs apart from its geometry: the colour constant, the vertex
    // and pixel programs, the target and a black clear. Call it before the draw, because
    // Mismatches expects untouched texels to hold that black.
    void UseQuadPrograms()
    {
        m_Core->RegisterConstantBuffer(kColorName, 16, kColor);
        GpuProgram* programs[6] = {nullptr, m_QuadVertex, m_Pixel, nullptr, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &m_QuadLayout, &m_PixelLayout, nullptr, nullptr, nullptr};
        m_Core->SetShadersMainThread(programs, layouts);
        Target();
        const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Core->Clear(1, background, 1.0f, 0);
    }
    // Texels that differ by more than one unit from the quad's colour inside
    // the rectangle of its corners (pixels within one of an edge skipped) or
    // from the background outside it; the inside count in `inside`.
    static int Mismatches(const std::vector<uint8_t>& pixels, const float (&corners)[2][2], int& inside)
    {
        // Corners are in clip space, where y points up, while pixel rows run down, so y is flipped
        // and the upper corner gives y0. For corners (-0.5, -0.25) and (0.5, 0.75) the rectangle
        // runs from 0.25 to 0.75 of kSize in x and from 0.125 to 0.625 in y.
        const float x0 = (corners[0][0] + 1.0f) * 0.5f * kSize, x1 = (corners[1][0] + 1.0f) * 0.5f * kSize;
        const float y0 = (1.0f - corners[1][1]) * 0.5f * kSize, y1 = (1.0f - corners[0][1]) * 0.5f * kSize;
        // This is kColor in 8-bit units: 0.2, 0.6 and 0.9 times 255 are 51, 153 and 229.5. The
        // last may round either way, which the tolerance of one unit absorbs.
        const int colour[4] = {51, 153, 230, 255};
        const int background[4] = {0, 0, 0, 255};
        int mismatched = 0;
        inside = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Coverage is decided at pixel centres, hence the half.
                const float px = x + 0.5f, py = y + 0.5f;
                // Distance to the nearest of the four edge lines. The lines are taken as endless,
                // so the skipped strips cross the whole image and not just the border of the
                // rectangle.
                const float edge = std::fmin(std::fmin(std::fabs(px - x0), std::fabs(px - x1)),
                                             std::fmin(std::fabs(py - y0), std::fabs(py - y1)));
                if (edge < 1.0f)
                    continue;
                const bool in = px > x0 && px < x1 && py > y0 && py < y1;
                inside += in ? 1 : 0;
                const int* expected = in ? colour : background;
                // Each channel is counted by itself, so one wrong texel can add up to four.
                for (int c = 0; c < 4; ++c)
                    mismatched += std::abs(pixels[(y * kSize + x) * 4 + c] - expected[c]) > 1 ? 1 : 0;
            }
        return mismatched;
    }
    // Four vertices {x, y, z, u, v} of the rectangle between two corners,
    // counter-clockwise from the lower left.
    static void QuadVertices(const float (&corners)[2][2], float (&out)[20])
    {
        // The corners come out as lower left, upper left, upper right and lower right. Indices 0 1
        // 2 and 0 2 3 then split the rectangle along the diagonal from vertex 0 to vertex 2.
        const float xs[4] = {corners[0][0], corners[0][0], corners[1][0], corners[1][0]};
        const float ys[4] = {corners[0][1], corners[1][1], corners[1][1], corners[0][1]};
        for (int i = 0; i < 4; ++i)
        {
            const float vertex[5] = {xs[i], ys[i], 0.0f, 0.0f, 0.0f};
            std::memcpy(out + 5 * i, vertex, sizeof vertex);
        }
    }

    static constexpr float kColor[4] = {0.2f, 0.6f, 0.9f, 1.0f};
    GpuProgram* m_QuadVertex = nullptr;
    GpuProgramParamLayout m_QuadLayout;
    VertexChannelsInfo m_Layout{};
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(D3D12BufferTest, BuffersAreNamedOnTheHeapAndInTheStateOfTheirMode)
{
    const std::vector<uint8_t> data(64, 7);
    d3d12kit::ClearCallLog();
    MakeBuffer(64, kBufferTargetVertex, 0, data.data());
    MakeBuffer(32, kBufferTargetIndex, 1, data.data());
    MakeBuffer(16, 0, 2, nullptr);
    // The logged text is the name, built from target and size, followed by the heap type and the
    // initial state. Mode 0 lands on the default heap (1), modes 1 and 2 on the upload heap (2).
    EXPECT_TRUE(Logged("CreateCommittedResource Buffer-1-64 1 0"));
    EXPECT_TRUE(Logged("CreateCommittedResource Buffer-2-32 2 2755"));
    // Upload-heap resources start in GENERIC_READ whatever the mode.
    EXPECT_TRUE(Logged("CreateCommittedResource Buffer-0-16 2 2755"));
    // The live list holds the three.
    int live = 0;
    // The list is circular and its head is no buffer, so the walk starts at the next link and ends
    // on coming back to the head. An empty list would give 0.
    const GfxBufferLink* head = m_Core->GetLiveBufferHead();
    for (const GfxBufferLink* link = head->next; link != head; link = link->next)
        ++live;
    EXPECT_EQ(live, 3);
    // The mode-1 buffer holds its data; the native pointers are the resources.
    BufferD3D12* upload = static_cast<BufferD3D12*>(m_Buffers[1]);
    EXPECT_EQ(m_Core->GetNativeIndexBufferPtr(upload), upload->resource);
    // Offset 0 with size 0 maps the whole buffer, so mappedEnd becomes 32. Ending the write puts
    // it back to 0.
    const uint8_t* mapped = static_cast<const uint8_t*>(m_Core->BeginBufferWrite(upload, 0, 0));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, data.data(), 32), 0);
    EXPECT_EQ(upload->mappedEnd, 32u);
    m_Core->EndBufferWrite(upload, 32);
    EXPECT_EQ(upload->mappedEnd, 0u);
}

TEST_F(D3D12BufferTest, AFailedCreationReportsAndItsWritesDoNothing)
{
    d3d12kit::DeviceProfile profile = d3d12kit::GetDeviceProfile();
    // The profile maps a call's name to the result it should fail with, here the out-of-memory
    // code. Each CreateCommittedResource call fails until the profile is restored.
    profile.failures["CreateCommittedResource"] = static_cast<int32_t>(0x8007000E);
    d3d12kit::SetDeviceProfile(profile);
    const std::vector<uint8_t> data(48, 1);
    testing::internal::CaptureStdout();
    GfxBuffer* buffer = MakeBuffer(48, kBufferTargetVertex, 1, data.data());
    m_Core->UpdateBuffer(buffer, data.data(), 0);
    void* mapped = m_Core->BeginBufferWrite(buffer, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The profile is put back before any expectation runs, so a failed check cannot leave later
    // tests with a device that refuses to create resources.
    profile.failures.clear();
    d3d12kit::SetDeviceProfile(profile);
    // The buffer object exists but has no resource. Both writes must notice this before calling
    // Map, so the log speaks of a null buffer and never of a failed map.
    EXPECT_EQ(mapped, nullptr);
    EXPECT_NE(out.find("d3d12: failed to create a buffer of size 48 [0x8007000E]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("d3d12: attempting to map a null buffer\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("failed to map"), std::string::npos) << out;
}

// A buffer drawn in the frame being recorded gets a fresh resource when it
// is mapped; the old one lives until its frame slot comes round again.
TEST_F(D3D12BufferTest, MappingABufferTheGpuMayReadRenamesIt)
{
    BufferD3D12* buffer = static_cast<BufferD3D12*>(MakeBuffer(256, kBufferTargetVertex, 1, nullptr));
    d3d12::Resource* first = buffer->resource;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(m_Core->BeginBufferWrite(buffer, 0, 0), nullptr);
    m_Core->EndBufferWrite(buffer, 0);
    EXPECT_EQ(buffer->resource, first); // never used: kept

    // Binding is what marks the buffer as used. It stamps lastUse with the value after the last
    // one of the frame fence, which belongs to the frame still being recorded, and that makes the
    // next write take a fresh resource.
    const VertexStreamSource stream = {buffer, 20};
    d3d12::VertexBufferView view;
    EXPECT_EQ(m_Core->BindVertexAndIndexBuffers(nullptr, &stream, 1, &view, nullptr), 1);
    EXPECT_EQ(buffer->lastUse, m_Core->GetFrameFence().GetLastValue() + 1);
    EXPECT_EQ(view.bufferLocation, buffer->gpuAddress);
    EXPECT_EQ(view.sizeInBytes, 256u);
    EXPECT_EQ(view.strideInBytes, 20u);
    // An extra reference keeps the old resource alive, so its count can still be read after the
    // buffer has let go of it.
    first->AddRef();
    // Size 0 at offset 16 is an empty range, so begin and end are both 16. The resource is
    // replaced all the same.
    ASSERT_NE(m_Core->BeginBufferWrite(buffer, 16, 0), nullptr);
    EXPECT_NE(buffer->resource, first);
    EXPECT_EQ(buffer->mappedBegin, 16u);
    EXPECT_EQ(buffer->mappedEnd, 16u);
    m_Core->EndBufferWrite(buffer, 0);
    // Release returns the count that is left, so an AddRef followed by a Release reads the count
    // without changing it.
    first->AddRef();
    EXPECT_EQ(first->Release(), 2u); // ours and the release queue's
    // Four presents are enough for the frame slot to come round and the release queue to drop its
    // reference.
    for (int frame = 0; frame < 4; ++frame)
        m_Core->PresentFrame();
    first->AddRef();
    EXPECT_EQ(first->Release(), 1u); // ours alone
    first->Release();
}

TEST_F(D3D12BufferTest, AQuadFromDefaultBuffersDrawsItsRectangle)
{
    const float corners[2][2] = {{-0.5f, -0.25f}, {0.5f, 0.75f}};
    float vertices[20];
    QuadVertices(corners, vertices);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* vertexBuffer = MakeBuffer(sizeof vertices, kBufferTargetVertex, 0, vertices);
    GfxBuffer* indexBuffer = MakeBuffer(sizeof indices, kBufferTargetIndex, 0, indices);
    UseQuadPrograms();
    const VertexStreamSource stream = {vertexBuffer, 20};
    DrawBufferRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    // The last argument names the channels the program needs, position and first coordinates. The
    // layout supplies both, so no default stream has to fill in.
    m_Core->DrawBuffers(indexBuffer, &stream, 1, &range, 1, m_Core->GetVertexDeclaration(m_Layout), 0x09);
    EXPECT_EQ(Count("DrawIndexedInstanced 6 1 0"), 1);
    int inside = 0;
    EXPECT_EQ(Mismatches(ReadBack(), corners, inside), 0);
    // The floor on the inside count shows that the comparison looked at a real area: if nearly all
    // texels were skipped as too close to an edge, zero mismatches would prove nothing.
    EXPECT_GT(inside, 800);
    // One declaration per layout.
    EXPECT_EQ(m_Core->GetVertexDeclaration(m_Layout), m_Core->GetVertexDeclaration(m_Layout));
}

// A chunk of quads is drawn as triangles from upload memory of the frame.
TEST_F(D3D12BufferTest, AQuadChunkOfTheDynamicBufferDrawsItsRectangle)
{
    const float corners[2][2] = {{-0.75f, -0.5f}, {0.25f, 0.25f}};
    float vertices[20];
    QuadVertices(corners, vertices);
    DynamicGeometryBuffer* geometry = m_Core->GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic_cast<D3D12DynamicGeometryBuffer*>(geometry), nullptr);
    // The dynamic buffer has a fixed order of calls: advance, begin the frame, take a chunk, fill
    // it, release it with the counts actually used, then draw.
    geometry->AdvanceFrame(0);
    geometry->BeginFrame(0);
    DynamicGeometryChunk chunk;
    // Four vertices of 20 bytes and no indices are requested. The six indices seen in the draw
    // below are supplied by the device, which turns one quad into two triangles.
    ASSERT_TRUE(geometry->GetChunk(20, 4, 0, kPrimitiveQuads, chunk));
    std::memcpy(chunk.vertices, vertices, sizeof vertices);
    geometry->ReleaseChunk(chunk, 4, 0);
    UseQuadPrograms();
    geometry->DrawChunk(chunk, 0x09, 0x09, m_Core->GetVertexDeclaration(m_Layout), nullptr, 0);
    EXPECT_EQ(Count("DrawIndexedInstanced 6 1 0"), 1);
    int inside = 0;
    EXPECT_EQ(Mismatches(ReadBack(), corners, inside), 0);
    EXPECT_GT(inside, 400);
}

TEST_F(D3D12BufferTest, MappedWritesAndDynamicAllocationsCountAsUploadsOfTheirTargets)
{
    GfxBuffer* vertices = MakeBuffer(256, kBufferTargetVertex, 1, nullptr);
    GfxBuffer* indices = MakeBuffer(64, kBufferTargetIndex, 1, nullptr);
    DynamicGeometryBuffer* geometry = m_Core->GetDynamicGeometryBuffer();
    geometry->AdvanceFrame(0);
    geometry->BeginFrame(0);
    GfxDeviceStats::Counters& counters = m_Core->GetFrameStats().counters;
    // counters is a reference into the device's own statistics, so this clears what set-up and
    // buffer creation may have added, and the checks below read the live values.
    counters = GfxDeviceStats::Counters();
    m_Core->GetFrameStats().recording = true;
    // The second and third arguments are offset and size, so bytes 16 to 48 are mapped and 32 are
    // counted, not the full 256.
    ASSERT_NE(m_Core->BeginBufferWrite(vertices, 16, 32), nullptr);
    m_Core->EndBufferWrite(vertices, 32);
    ASSERT_NE(m_Core->BeginBufferWrite(indices, 0, 0), nullptr);
    m_Core->EndBufferWrite(indices, 64);
    DynamicGeometryChunk chunk;
    // Four vertices of 20 bytes are 80 bytes, and six 16-bit indices are 12.
    ASSERT_TRUE(geometry->GetChunk(20, 4, 6, kPrimitiveTriangles, chunk));
    geometry->ReleaseChunk(chunk, 4, 6);
    m_Core->GetFrameStats().recording = false;
    // The mapped ranges (32 bytes, the whole 64), then the chunk's 80 vertex
    // and 12 index bytes.
    EXPECT_EQ(counters.vertexBufferUploads, 2);
    EXPECT_EQ(counters.vertexBufferUploadBytes, 32 + 80);
    EXPECT_EQ(counters.indexBufferUploads, 2);
    EXPECT_EQ(counters.indexBufferUploadBytes, 64 + 12);
    // Nothing counts while the statistics are off.
    ASSERT_NE(m_Core->BeginBufferWrite(vertices, 0, 0), nullptr);
    m_Core->EndBufferWrite(vertices, 256);
    EXPECT_EQ(counters.vertexBufferUploads, 2);
}

TEST_F(D3D12BufferTest, ChunkMemoryAndStrides)
{
    D3D12DynamicGeometryBuffer* geometry =
        dynamic_cast<D3D12DynamicGeometryBuffer*>(m_Core->GetDynamicGeometryBuffer());
    ASSERT_NE(geometry, nullptr);
    geometry->AdvanceFrame(2);
    geometry->BeginFrame(2);
    // A small chunk takes scratch memory; one of 1048577 bytes a buffer of
    // its own.
    DynamicGeometryChunk small;
    ASSERT_TRUE(geometry->GetChunk(16, 4, 6, kPrimitiveTriangles, small));
    geometry->ReleaseChunk(small, 4, 6);
    // Counted after the small chunk, so that memory set up for scratch use does not enter the
    // difference. Only the big chunk's own buffer is left to count.
    const int before = Count("CreateCommittedResource");
    DynamicGeometryChunk big;
    // With a stride of 1 the vertex count is the byte count, one more than a MiB (1048576).
    ASSERT_TRUE(geometry->GetChunk(1, 1048577, 0, kPrimitivePoints, big));
    geometry->ReleaseChunk(big, 1048577, 0);
    EXPECT_EQ(Count("CreateCommittedResource") - before, 1);
    const D3D12ChunkRecord* record = geometry->GetDeviceChunkRecord(big, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertexBytes, 1048577u);
    EXPECT_EQ(record->hasIndices, 0);
    EXPECT_EQ(geometry->GetDeviceChunkRecord(small, false)->hasIndices, 1);
    EXPECT_EQ(geometry->GetDeviceRecordCount(0), 2u);

    // A stride of 0 draws nothing.
    UseQuadPrograms();
    DynamicGeometryChunk empty;
    // Either outcome is accepted for a zero stride: a chunk is handed out, or the call fails and
    // leaves the chunk invalid. Releasing and drawing it must work in both cases.
    ASSERT_TRUE(geometry->GetChunk(0, 4, 6, kPrimitiveTriangles, empty) || !empty.IsValid());
    geometry->ReleaseChunk(empty, 4, 6);
    d3d12kit::ClearCallLog();
    geometry->DrawChunk(empty, 0x09, 0x09, m_Core->GetVertexDeclaration(m_Layout), nullptr, 0);
    EXPECT_EQ(Count("DrawIndexedInstanced"), 0);

    // Frame 3 keeps frame 2's records; frame 4 empties them.
    geometry->AdvanceFrame(3);
    geometry->BeginFrame(3);
    // The third record is the zero-stride chunk, which is recorded although it draws nothing.
    // Frames 2 and 4 share record list 0, so frame 4 has to empty it before reuse.
    EXPECT_EQ(geometry->GetDeviceRecordCount(0), 3u);
    geometry->AdvanceFrame(4);
    geometry->BeginFrame(4);
    EXPECT_EQ(geometry->GetDeviceRecordCount(0), 0u);
}

TEST_F(D3D12BufferTest, MissingChannelsReadTheDefaultStreamsTheCapsList)
{
    // The mask limits which missing channels get a stream. Bits 1, 2, 3 and 7 are set, so
    // coordinates past the first are never filled in.
    GetGraphicsCaps().vertexDeclarationChannels = 0x8E; // normal, colour, first coordinates, tangent
    const DefaultVertexBuffer colours = m_Core->GetDefaultVertexBuffer(0, 16);
    const DefaultVertexBuffer normals = m_Core->GetDefaultVertexBuffer(1, 16);
    const uint64_t colourAddress = static_cast<BufferD3D12*>(colours.buffer)->gpuAddress;
    const uint64_t normalAddress = static_cast<BufferD3D12*>(normals.buffer)->gpuAddress;
    // A stream is added for each channel that is needed, not provided and listed in the caps, in
    // bit order. For provided 0x09 and needed 0x1D the missing bits are 0x14, and the caps leave
    // 0x04, the colour. Tangents share the normals' buffer and coordinates share the colours'
    // buffer.
    const struct
    {
        uint32_t provided, needed;
        std::vector<uint64_t> addresses;
    } cases[] = {
        {0x01, 0x01, {}},
        {0x01, 0x83, {normalAddress, normalAddress}},
        {0x01, 0x0D, {colourAddress, colourAddress}},
        {0x09, 0x1D, {colourAddress}}, // coordinate 1 is not listed
        {0x00, 0xFF, {normalAddress, colourAddress, colourAddress, normalAddress}},
    };
    for (const auto& c : cases)
    {
        d3d12::VertexBufferView views[8];
        const int32_t count = AppendDefaultVertexStreams(*m_Core, c.provided, c.needed, 16, views, 8);
        ASSERT_EQ(count, static_cast<int32_t>(c.addresses.size())) << c.needed;
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(views[i].bufferLocation, c.addresses[i]) << c.needed << " " << i;
            // A default vertex takes 8 bytes, and the view covers exactly the 16 vertices asked
            // for, 128 bytes in all.
            EXPECT_EQ(views[i].strideInBytes, 8u);
            EXPECT_EQ(views[i].sizeInBytes, 16u * 8u);
        }
    }
}

TEST_F(D3D12BufferTest, TheBlitQuadIsMadeOnce)
{
    ASSERT_TRUE(CreateBlitQuadBuffers());
    const BlitQuadViews views = GetBlitQuadViews();
    // Four vertices of 20 bytes make 80 bytes, and six indices in 12 bytes are 16 bits each.
    EXPECT_EQ(views.vertices.sizeInBytes, 80u);
    EXPECT_EQ(views.vertices.strideInBytes, 20u);
    EXPECT_EQ(views.indices.sizeInBytes, 12u);
    EXPECT_EQ(views.indices.format, 57u);
    // The count is taken after the first creation, so an unchanged number shows that the second
    // call succeeded without making buffers.
    const int made = Count("CreateCommittedResource Buffer-");
    EXPECT_TRUE(CreateBlitQuadBuffers());
    EXPECT_EQ(Count("CreateCommittedResource Buffer-"), made);
    EXPECT_EQ(GetBlitQuadViews().vertices.bufferLocation, views.vertices.bufferLocation);
}
} // namespace

namespace
{
// The copy queue's ring on the device: growth, alignment, the wait for the
// oldest part and the road the first uploads take.
TEST_F(D3D12BufferTest, TheUploadRingGrowsAlignsAndWaitsForItsOldestPart)
{
    UploadRing* ring = m_Core->GetUploadRing();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetCapacity(), 4u * 1048576u);
    // Work under way is finished first, then the ring is released and made anew, so that the
    // offsets below start from 0 whatever was uploaded before.
    m_Core->FinishRendering();
    ring->Release(true);
    ASSERT_TRUE(ring->Create(4 * 1048576));
    uint64_t offsets[3];
    for (uint64_t& offset : offsets)
        offset = ring->Allocate(100, 512).offset;
    // Each part takes 100 bytes, but the next offset is rounded up to a multiple of 512, giving 0,
    // 512 and 1024.
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 512u);
    EXPECT_EQ(offsets[2], 1024u);

    // Four MiB taken after the first parts are done; a fifth waits for the
    // oldest and takes its place.
    ring->Submit();
    ring->Release(true);
    ASSERT_TRUE(ring->Create(4 * 1048576));
    // Four parts of one MiB fill the ring exactly, so the next request cannot be met until a
    // submitted part has finished.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ring->Allocate(1048576, 0).offset, uint64_t(i) * 1048576u);
    ASSERT_NE(ring->GetCommandList(), nullptr);
    // Without this submit the GPU would have nothing to finish, and the fifth request would have
    // no completed part whose place it could take.
    ring->Submit();
    EXPECT_EQ(ring->Allocate(1048576, 0).offset, 0u);
    EXPECT_EQ(ring->GetInFlightCount(), 1u);

    // Five MiB replace the ring.
    const UploadAllocation big = ring->Allocate(5 * 1048576, 0);
    EXPECT_NE(big.cpuAddress, nullptr);
    EXPECT_EQ(ring->GetCapacity(), 5u * 1048576u);
    ring->Submit();

    // A new buffer's data from the main thread goes up the copy queue and
    // the direct queue waits for it; a later update takes the direct list.
    const std::vector<uint8_t> data(256, 3);
    // The copy fence shows which road an upload takes: it moves by one for the first data of a new
    // buffer and stays put for the later update.
    const uint64_t before = m_Core->GetCopyFence().GetLastValue();
    GfxBuffer* buffer = MakeBuffer(256, kBufferTargetVertex, 0, data.data());
    EXPECT_EQ(m_Core->GetCopyFence().GetLastValue(), before + 1);
    // The queue is drained first, so that the pending wait is read with no submission still in
    // progress.
    m_Core->GetSubmissionQueue().WaitForIdle();
    EXPECT_EQ(m_Core->GetSubmissionQueue().GetPendingCopyFenceWait(), before + 1);
    m_Core->UpdateBuffer(buffer, data.data(), 0);
    EXPECT_EQ(m_Core->GetCopyFence().GetLastValue(), before + 1);
}
} // namespace

namespace
{
// The index is four times the bone group plus the format. Groups 0, 1 and 2 stand for 1, 2 and 4
// bones, and formats 0 to 3 for masks 0x01, 0x03, 0x83 and 0x81, so mask 0x83 with 2 bones gives 4
// + 2 = 6. The stride is 12 bytes for the position, plus 12 for a normal and 16 for a tangent.
TEST(D3D12SkinningKernels, FormatsAndBoneGroupsPickTheKernelAndItsStride)
{
    const struct
    {
        uint32_t mask;
        int32_t bones;
        int32_t index;
        uint32_t stride;
    } cases[] = {{0x01, 1, 0, 12}, {0x01, 4, 8, 12}, {0x83, 2, 6, 40}, {0x03, 1, 1, 24}, {0x81, 4, 11, 28}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetSkinningKernelIndex(c.mask, c.bones), c.index) << c.mask << " " << c.bones;
        EXPECT_EQ(GetSkinningKernel(c.mask, c.bones).outputStride, c.stride) << c.mask << " " << c.bones;
    }
    LogCapture logs;
    // Mask 0x07 asks for a colour, which no kernel writes. The result is 0, also a valid index, so
    // only the log tells the two apart.
    EXPECT_EQ(GetSkinningKernelIndex(0x07, 1), 0);
    EXPECT_EQ(logs.Count("Unsupported vertex format for GPU skinning."), 1);
}

// The bone buffer holds the first three rows of each matrix; the same
// count writes the same buffer again, and a count past 2^20 is refused.
TEST_F(D3D12BufferTest, BoneMatricesGoUpAsThreeRowsAndTheBufferIsReused)
{
    std::vector<Matrix4x4f> bones(40);
    // Each element gets a value of its own, and all are multiples of one half that a float holds
    // exactly. The readback can thus be compared without a tolerance, and a swapped row or column
    // would show.
    for (int b = 0; b < 40; ++b)
        for (int i = 0; i < 16; ++i)
            bones[b].m_Data[i] = static_cast<float>(b * 16 + i) * 0.5f;
    GPUSkinningInfo* info = m_Core->CreateGPUSkinningInfo();
    SkinningDataD3D12& record = *static_cast<SkinningDataD3D12*>(info);
    ASSERT_TRUE(UpdateSkinningData(record, bones.data(), 40, *m_Core->GetCurrentCommandList()));
    d3d12::Resource* first = record.buffer;
    ASSERT_NE(first, nullptr);
    // Three rows of four floats are 48 bytes a bone, and 40 bones make 1920.
    EXPECT_EQ(first->GetDesc().width, 1920u);
    // The change makes the second upload differ from the first, so the readback proves that the
    // reused buffer was really written again.
    for (Matrix4x4f& bone : bones)
        bone.m_Data[12] += 100.0f; // the translation column changes
    SkinMeshInfo* job = AllocateSkinMeshInfo(40, 0, false);
    std::memcpy(const_cast<Matrix4x4f*>(job->matrices), bones.data(), 40 * sizeof(Matrix4x4f));
    job->boneCount = 40;
    m_Core->SkinOnGPU(info, job);
    EXPECT_EQ(record.buffer, first);

    // Read back through a buffer of our own.
    D3D12CommandList* list = m_Core->GetCurrentCommandList();
    d3d12::Resource* readback = D3D12DrawTest::MakeBuffer(d3d12::kHeapTypeReadback, 1920, d3d12::kStateCopyDest);
    ASSERT_NE(readback, nullptr);
    // The bone buffer has to be moved to the copy source state before the copy is recorded.
    list->SetResourceState(first, kD3D12StateCopySource);
    list->Begin()->CopyBufferRegion(readback, 0, first, 0, 1920);
    // The copy is only recorded until this call. Mapping before the GPU has finished would read
    // memory not yet written.
    m_Core->FinishRendering();
    void* data = nullptr;
    const d3d12::Range range = {0, 1920};
    ASSERT_EQ(readback->Map(0, &range, &data), d3d12::kOk);
    const float* rows = static_cast<const float*>(data);
    int mismatched = 0;
    // The buffer stores each matrix row by row in 12 floats, while m_Data is column by column, so
    // the element is fetched with Get. Bone 1, row 2, column 3 is float 12 + 8 + 3 = 23.
    for (int b = 0; b < 40; ++b)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                mismatched += rows[b * 12 + r * 4 + c] != bones[b].Get(r, c) ? 1 : 0;
    readback->Unmap(0, nullptr);
    readback->Release();
    EXPECT_EQ(mismatched, 0);

    LogCapture logs;
    // A refused count must leave the record as it was, so the old buffer is still in place
    // afterwards.
    EXPECT_FALSE(UpdateSkinningData(record, bones.data(), kMaxSkinningBones + 1, *list));
    EXPECT_EQ(logs.Count("cannot be skinned"), 1);
    EXPECT_EQ(record.buffer, first);
    m_Core->DeleteGPUSkinningInfo(info);
}

TEST(D3D12SkinningKernels, TheDeviceHoldsWhatTheWriterWrites)
{
    // Walks the twelve kernels in the order of GetSkinningKernelIndex, format fastest: kernel 6
    // takes mask 6 % 4 = 2 and bone group 6 / 4 = 1.
    for (int32_t kernel = 0; kernel < 12; ++kernel)
    {
        const uint32_t mask = dxbcwriter::kSkinningMasks[kernel % 4];
        const int32_t bones = dxbcwriter::kSkinningBoneCounts[kernel / 4];
        const SkinningKernel& held = GetSkinningKernel(mask, bones);
        ASSERT_NE(held.bytecode, nullptr) << kernel;
        EXPECT_EQ(GetSkinningKernelIndex(mask, bones), kernel);
        // The bytecode kept by the device must match the writer's output byte for byte. After a
        // change to the writer the stored kernels have to be generated again with the target named
        // in the message.
        EXPECT_EQ(std::vector<uint8_t>(held.bytecode, held.bytecode + held.size),
                  dxbcwriter::WriteD3D12SkinningKernel(mask, bones))
            << "kernel " << kernel << ": run the dxbc-skinning-update target";
        EXPECT_EQ(held.outputStride, dxbcwriter::D3D12SkinningKernelStride(mask)) << kernel;
    }
    // Three bones have no kernel, and the writer answers with an empty blob.
    EXPECT_TRUE(dxbcwriter::WriteD3D12SkinningKernel(0x03, 3).empty());
}

// Skins an 8-vertex strip with three bones on the device and compares every
// written component with the skinning done here in double precision.
TEST_F(D3D12BufferTest, SkinOnGPUSkinsAStripAsADoublePrecisionReferenceDoes)
{
    // The four cases use each mask and each bone count at least once, and every one picks a
    // different kernel. That is why four pipelines are expected at the end.
    const struct
    {
        uint32_t mask;
        int32_t bones;
    } cases[] = {{0x83, 2}, {0x01, 1}, {0x81, 4}, {0x03, 4}};
    constexpr int kVertices = 8;
    constexpr int kBones = 3;
    std::vector<Matrix4x4f> matrices(kBones);
    for (int b = 0; b < kBones; ++b)
    {
        // Each bone turns about z, scales evenly and moves by an amount of its own, so a vertex
        // bound to the wrong bone lands visibly elsewhere.
        const double angle = 0.4 + 0.7 * b, scale = 1.0 + 0.25 * b;
        float* m = matrices[b].m_Data; // column-major
        std::memset(m, 0, sizeof(float) * 16);
        m[0] = float(scale * std::cos(angle));
        m[1] = float(scale * std::sin(angle));
        m[4] = float(-scale * std::sin(angle));
        m[5] = float(scale * std::cos(angle));
        m[10] = float(scale);
        m[12] = 0.5f * b;
        m[13] = -0.25f * b;
        m[14] = 1.0f + b;
        m[15] = 1.0f;
    }
    GPUSkinningInfo* info = m_Core->CreateGPUSkinningInfo();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " bones " << c.bones);
        const bool normal = (c.mask & 0x02) != 0, tangent = (c.mask & 0x80) != 0;
        const int stride = 12 + (normal ? 12 : 0) + (tangent ? 16 : 0);
        // With no normal the tangent moves up to byte 12, directly behind the position.
        const int normalOffset = 12, tangentOffset = normal ? 24 : 12;
        std::vector<float> vertices(kVertices * stride / 4);
        // With one bone a vertex has just a bone index. Otherwise it has all its weights and then
        // as many indices, so four bones take eight 4-byte values.
        std::vector<int32_t> skin(kVertices * (c.bones == 1 ? 1 : 2 * c.bones));
        std::vector<std::vector<std::pair<int, double>>> influences(kVertices);
        for (int v = 0; v < kVertices; ++v)
        {
            float* at = vertices.data() + v * stride / 4;
            const float position[3] = {-1.0f + 0.25f * v, 0.5f * (v % 2), 0.1f * v};
            std::memcpy(at, position, sizeof position);
            if (normal)
            {
                const float n[3] = {0.0f, 0.6f, 0.8f};
                std::memcpy(at + normalOffset / 4, n, sizeof n);
            }
            if (tangent)
            {
                // The sign in w alternates between vertices, so a kernel that wrote a constant
                // there would be caught by the w check below.
                const float t[4] = {0.8f, 0.0f, -0.6f, v % 2 == 0 ? 1.0f : -1.0f};
                std::memcpy(at + tangentOffset / 4, t, sizeof t);
            }
            int32_t* weights = skin.data() + v * (c.bones == 1 ? 1 : 2 * c.bones);
            if (c.bones == 1)
            {
                weights[0] = v % kBones;
                influences[v] = {{v % kBones, 1.0}};
                continue;
            }
            // Both sets of weights add up to 1. The pair runs from (0, 1) at vertex 0 to (1, 0) at
            // vertex 7, and the four are rotated by the vertex number.
            const float two[2] = {v / 7.0f, 1.0f - v / 7.0f};
            const float four[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int k = 0; k < c.bones; ++k)
            {
                const float w = c.bones == 2 ? two[k] : four[(k + v) % 4];
                // With three bones and four influences the first and last name the same bone. Both
                // stay in the list, and their weights add up in the reference sum.
                const int32_t bone = (v + k) % kBones;
                // Weights share an integer array with the indices, so the float is copied bit for
                // bit; an assignment would convert 0.4 to 0.
                std::memcpy(weights + k, &w, 4);
                weights[c.bones + k] = bone;
                influences[v].push_back({bone, double(w)});
            }
        }
        GfxBuffer* source = MakeBuffer(int32_t(vertices.size() * 4), kBufferTargetVertex, 0, vertices.data());
        GfxBuffer* weights = MakeBuffer(int32_t(skin.size() * 4), kBufferTargetVertex, 0, skin.data());
        // The output needs mode 3, the mode whose resources allow unordered access. The end of
        // this test shows that another mode is refused.
        GfxBuffer* output = MakeBuffer(int32_t(vertices.size() * 4), kBufferTargetVertex, 3, nullptr);

        SkinMeshInfo* job = AllocateSkinMeshInfo(kBones, 0, false);
        std::memcpy(const_cast<Matrix4x4f*>(job->matrices), matrices.data(), kBones * sizeof(Matrix4x4f));
        job->boneCount = kBones;
        job->bonesPerVertex = c.bones;
        job->hasNormals = normal;
        job->hasTangents = tangent;
        job->normalOffset = normalOffset;
        job->tangentOffset = tangentOffset;
        job->sourceStride = job->outputStride = stride;
        job->vertexCount = kVertices;
        job->gpuSkinning = true;
        job->gpuSourceBuffer = source;
        job->gpuSkinBuffer = weights;
        job->gpuDestinationBuffer = output;
        d3d12kit::ClearCallLog();
        m_Core->SkinOnGPU(info, job);
        // Skinning runs as a draw with one vertex for each vertex to be skinned, and the log was
        // cleared just before, so exactly one such draw may appear.
        EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced 8 1"), 1);

        const uint32_t bytes = uint32_t(vertices.size() * 4);
        d3d12::Resource* readback = D3D12DrawTest::MakeBuffer(d3d12::kHeapTypeReadback, bytes, d3d12::kStateCopyDest);
        ASSERT_NE(readback, nullptr);
        D3D12CommandList* list = m_Core->GetCurrentCommandList();
        d3d12::Resource* written = static_cast<BufferD3D12*>(output)->resource;
        list->SetResourceState(written, kD3D12StateCopySource);
        list->Begin()->CopyBufferRegion(readback, 0, written, 0, bytes);
        m_Core->FinishRendering();
        void* data = nullptr;
        const d3d12::Range range = {0, bytes};
        ASSERT_EQ(readback->Map(0, &range, &data), d3d12::kOk);
        const float* got = static_cast<const float*>(data);
        double worst = 0.0;
        for (int v = 0; v < kVertices; ++v)
        {
            const float* in = vertices.data() + v * stride / 4;
            const float* out = got + v * stride / 4;
            // (offset in floats, components, w of the input)
            const int channels[3][3] = {{0, 3, 1}, {normalOffset / 4, normal ? 3 : 0, 0},
                                        {tangentOffset / 4, tangent ? 3 : 0, 0}};
            for (const auto& channel : channels)
                for (int r = 0; r < channel[1]; ++r)
                {
                    double expected = 0.0;
                    for (const auto& [bone, weight] : influences[v])
                    {
                        const float* m = matrices[bone].m_Data;
                        // Element (r, k) of a column-major matrix is m[4 * k + r], and the
                        // translation sits in m[12 + r]. The weighted sum is not normalised, so a
                        // scaled bone also lengthens the expected normals.
                        double sum = channel[2] * double(m[12 + r]);
                        for (int k = 0; k < 3; ++k)
                            sum += double(m[4 * k + r]) * double(in[channel[0] + k]);
                        expected += weight * sum;
                    }
                    worst = std::fmax(worst, std::fabs(expected - out[channel[0] + r]));
                }
            if (tangent)
            {
                // The tangent's w is a sign and not a direction, so it must pass through unchanged
                // and is compared exactly.
                EXPECT_EQ(out[tangentOffset / 4 + 3], in[tangentOffset / 4 + 3]) << v;
            }
        }
        readback->Unmap(0, nullptr);
        readback->Release();
        // The reference uses the same float matrices and inputs as the kernel, so the tolerance
        // only has to cover the kernel's single-precision arithmetic.
        EXPECT_LT(worst, 1e-5);
    }
    EXPECT_EQ(GetSkinningPipelineCount(), 4u);

    // An output the kernel cannot write is refused before any draw.
    const std::vector<float> strip(8 * 3, 0.5f);
    const std::vector<int32_t> indices(8, 0);
    SkinMeshInfo* job = AllocateSkinMeshInfo(kBones, 0, false);
    std::memcpy(const_cast<Matrix4x4f*>(job->matrices), matrices.data(), kBones * sizeof(Matrix4x4f));
    job->boneCount = kBones;
    job->bonesPerVertex = 1;
    job->sourceStride = 12;
    job->vertexCount = 8;
    job->gpuSourceBuffer = MakeBuffer(96, kBufferTargetVertex, 0, strip.data());
    job->gpuSkinBuffer = MakeBuffer(32, kBufferTargetVertex, 0, indices.data());
    // Everything else in this job is well formed, with eight 12-byte positions and one index per
    // vertex. The mode 0 of the output is thus the reason for the refusal.
    job->gpuDestinationBuffer = MakeBuffer(96, kBufferTargetVertex, 0, nullptr);
    LogCapture logs;
    d3d12kit::ClearCallLog();
    m_Core->SkinOnGPU(info, job);
    EXPECT_EQ(logs.Count("GPU skinning needs an output buffer of mode 3"), 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced"), 0);
    m_Core->DeleteGPUSkinningInfo(info);
}
} // namespace
