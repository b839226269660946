/*
 * Runs buffer creation, buffer writes and draw calls on a D3D11 device whose API calls are
 * recorded, then compares the recorded text, buffer descriptions and bytes with exact
 * expectations. A typical test makes its buffers, sets programs where it needs them, clears the
 * record so that setup leaves no trace, draws, and reads the result through Calls, CountCalls or
 * Draws. The record is reached through d3d11kit::GetStateRecord, so a clear in the wrong place
 * changes what the later counts mean. Buffers made through the helper are kept in a list and
 * deleted through the device before the base teardown.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Buffers.h"

namespace
{
class D3D11Draws : public D3D11ShadingFixture
{
protected:
    // Target is a bit mask: 1 binds as vertex buffer, 2 as index buffer, and 3 counts as both. The
    // buffer is remembered even when its native creation failed, so TearDown deletes that one too.
    // Callers must not delete it themselves.
    GfxBufferD3D11* MakeBuffer(int32_t size, int32_t target, int32_t mode, const void* data = nullptr)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.usage = mode;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return static_cast<GfxBufferD3D11*>(buffer);
    }
    // The deletes go through m_Device, so they have to come before the base class tears down.
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        D3D11ShadingFixture::TearDown();
    }
    // The built-in per-draw buffer, declared (at slot 1) by a vertex
    // program made current.
    ConstantBufferD3D11& DrawCallInfo()
    {
        // The 16 bytes declared here must match the size given to Find below, which looks a buffer
        // up by name and size together. The layout is a member because SetShaders receives its
        // address and the draws come after this method has returned.
        m_DrawLayout.AddConstantBuffer("OrvexDrawCallInfo", 1, 16, kConstantBufferNotWritten);
        EXPECT_GE(m_DrawLayout.CalculateValuesBufferSize(), 0);
        SetShaders({nullptr, Make(15, {{"POSITION", 0}})}, {nullptr, &m_DrawLayout}, {});
        ConstantBufferD3D11* info = Device().GetConstantBuffers().Find(Name("OrvexDrawCallInfo"), 16);
        EXPECT_NE(info, nullptr);
        return *info;
    }
    static DrawBufferRange Range(int32_t topology, uint32_t indexCount, uint32_t instances, uint32_t firstInstance = 0)
    {
        // The vertex count copies the index count, so one range serves draws with and without an
        // index buffer. An instance count of 0 is allowed and leads to the plain, not the
        // instanced, call.
        DrawBufferRange range;
        range.topology = topology;
        range.indexCount = indexCount;
        range.vertexCount = indexCount;
        range.instanceCount = instances;
        range.firstInstance = firstInstance;
        return range;
    }
    std::vector<std::string> Draws() const
    {
        // Keeps only the draw calls, in the order they were issued, so binds and maps in between
        // do not disturb the comparison.
        std::vector<std::string> draws;
        for (const d3d11kit::DrawRecord& draw : d3d11kit::GetStateRecord().draws)
            draws.push_back(draw.call);
        return draws;
    }

    std::vector<GfxBuffer*> m_Buffers;
    GpuProgramParamLayout m_DrawLayout;
};

TEST_F(D3D11Draws, BuffersTakeTheUsageOfTheirModeAndMapByIt)
{
    // Mode 2 gives a dynamic buffer the CPU can write, mode 0 a default one, and mode 3 adds
    // stream output to the vertex binding. The debug name is built from target and size, here 1
    // and 8192.
    GfxBufferD3D11* appended = MakeBuffer(8192, 1, 2);
    GfxBufferD3D11* still = MakeBuffer(64, 2, 0);
    GfxBufferD3D11* streamed = MakeBuffer(64, 1, 3);
    ASSERT_TRUE(appended->buffer != nullptr && still->buffer != nullptr && streamed->buffer != nullptr);
    const std::vector<d3d11::BufferDesc>& made = d3d11kit::GetStateRecord().buffers;
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].usage, d3d11::kUsageDynamic);
    EXPECT_EQ(made[0].cpuAccessFlags, d3d11::kCpuAccessWrite);
    EXPECT_EQ(made[1].bindFlags, d3d11::kBindIndexBuffer);
    EXPECT_EQ(made[1].usage, d3d11::kUsageDefault);
    EXPECT_EQ(made[2].bindFlags, d3d11::kBindVertexBuffer | d3d11::kBindStreamOutput);
    EXPECT_EQ(d3d11kit::GetDebugName(appended->buffer), "Buffer-1-8192");
    EXPECT_TRUE(appended->IsInList()) << "linked into the live-buffer list";

    // The pointer returned is the start of the storage plus the offset, so the second write begins
    // at base + 4096. A write at offset 0 discards the old contents; one further in promises not
    // to touch bytes the GPU may still be reading. Creating buffers adds nothing to the call list,
    // which is why it can be compared whole.
    const uint8_t* base = d3d11kit::GetBufferBytes(appended->buffer)->data();
    EXPECT_EQ(m_Device->BeginBufferWrite(appended, 0, 16), base);
    m_Device->EndBufferWrite(appended, 16);
    EXPECT_EQ(m_Device->BeginBufferWrite(appended, 4096, 16), base + 4096);
    m_Device->EndBufferWrite(appended, 16);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Map Buffer-1-8192 WRITE_DISCARD", "Unmap Buffer-1-8192",
                                                 "Map Buffer-1-8192 WRITE_NO_OVERWRITE", "Unmap Buffer-1-8192"}));

    // A static buffer has no CPU access: its write fails and reports.
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_Device->BeginBufferWrite(still, 0, 4), nullptr);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("d3d11: failed to lock buffer"), std::string::npos) << console;
    EXPECT_NE(console.find("of size 64 [0x80070057].\n"), std::string::npos) << console;
}

TEST_F(D3D11Draws, UpdatesCopyWhatTheCallerHasIntoDynamicBuffersOnly)
{
    // The buffer starts filled with 7 and the update offers 9, so a copy that slipped through
    // would show in the bytes as well as in the call list.
    const std::vector<uint8_t> initial(64, 7);
    GfxBufferD3D11* still = MakeBuffer(64, 1, 0, initial.data());
    GfxBufferD3D11* dynamic = MakeBuffer(64, 1, 1);
    const std::vector<uint8_t> bytes(64, 9);
    d3d11kit::ClearStateRecord();
    m_Device->UpdateBuffer(still, bytes.data(), 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(*d3d11kit::GetBufferBytes(still->buffer), initial);

    // Eight bytes given: never read past them.
    const uint8_t few[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->UpdateBuffer(dynamic, few, sizeof(few));
    // A reference to the live storage, so it also shows the result of the second update. After the
    // first, byte 8 is still 0 because only eight bytes were copied; the second passes size 0 and
    // fills all 64.
    const std::vector<uint8_t>& stored = *d3d11kit::GetBufferBytes(dynamic->buffer);
    EXPECT_EQ(std::memcmp(stored.data(), few, 8), 0);
    EXPECT_EQ(stored[8], 0);
    m_Device->UpdateBuffer(dynamic, bytes.data(), 0);
    EXPECT_EQ(stored, bytes) << "no size: the description's";
    EXPECT_EQ(CountCalls("Map Buffer-1-64 WRITE_DISCARD"), 2u);
}

TEST_F(D3D11Draws, AFailedBufferStaysLiveAndReports)
{
    // The profile makes creation fail for buffers bound as index buffers, which is why the buffer
    // below uses target 2. Start has to run before MakeBuffer for the profile to apply to it.
    d3d11kit::DeviceProfile profile;
    profile.failBufferBindFlags = d3d11::kBindIndexBuffer;
    Start(profile);
    testing::internal::CaptureStdout();
    GfxBufferD3D11* failed = MakeBuffer(32, 2, 1);
    void* write = m_Device->BeginBufferWrite(failed, 0, 4);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(failed, nullptr);
    // The wrapper object is still returned and listed; only its native buffer is null. Code that
    // holds a GfxBufferD3D11 must therefore test the inner pointer, not just the outer one.
    EXPECT_EQ(failed->buffer, nullptr);
    EXPECT_TRUE(failed->IsInList());
    EXPECT_EQ(write, nullptr);
    EXPECT_EQ(console, "d3d11: failed to create buffer (target 0x2 mode 1 size 32) [0x8007000E]\n"
                       "d3d11: attempt to lock null buffer\n");
    // An update of the failed buffer has to return without touching the null native buffer. No
    // value is compared here; reaching the end is the check.
    const uint8_t bytes[32] = {};
    m_Device->UpdateBuffer(failed, bytes, 0);
}

TEST_F(D3D11Draws, RangesSetTheDrawCallInfoAndTheInstancedCallOnlyForMoreThanOne)
{
    GfxBufferD3D11* vertices = MakeBuffer(256, 1, 0);
    GfxBufferD3D11* indices = MakeBuffer(64, 2, 0);
    ConstantBufferD3D11& info = DrawCallInfo();
    const VertexStreamSource stream{vertices, 12};
    // The first range has 0 instances and the second 3, so one call covers both the plain and the
    // instanced path.
    const DrawBufferRange ranges[] = {Range(kPrimitiveTriangles, 6, 0, 5), Range(kPrimitiveTriangles, 6, 3)};
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(indices, &stream, 1, ranges, 2, nullptr, 0);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawIndexed 6 0 0", "DrawIndexedInstanced 6 3 0 0 0"}));
    // The CPU copy holds what the last range wrote: word 1 is its instance count of 3. The values
    // seen by the first draw survive only in that draw's recorded hash.
    uint32_t words[2];
    std::memcpy(words, info.cpu.data(), 8);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 3u);
    // The creation's zeros before the first draw, then each change at once.
    EXPECT_EQ(CountCalls("Map ConstantBuffer-"), 3u);
    // A stream is recorded as name, stride and offset, so 12 is the stride given in the stream
    // source.
    const d3d11kit::DrawRecord& first = d3d11kit::GetStateRecord().draws[0];
    EXPECT_EQ(first.streams, (std::vector<std::string>{"Buffer-1-256/12/0"}));
    EXPECT_EQ(first.indexBuffer, "Buffer-2-64");
    EXPECT_EQ(first.topology, d3d11::kTopologyTriangleList);
    // VS1 is the vertex stage's slot 1, where the draw-call buffer was declared. Different hashes
    // prove that each draw saw its own contents, so the upload happens between the two draws and
    // not once for the batch.
    EXPECT_NE(d3d11kit::GetStateRecord().draws[0].constantBufferHashes.at("VS1"),
              d3d11kit::GetStateRecord().draws[1].constantBufferHashes.at("VS1"));
    EXPECT_EQ(CountCalls("IASetIndexBuffer Buffer-2-64 57 0"), 1u);
    EXPECT_EQ(CountCalls("IASetPrimitiveTopology"), 1u) << "an unchanged topology is not set again";

    // Without an index buffer: Draw and DrawInstanced; word 1 is at least 1.
    const DrawBufferRange plain[] = {Range(kPrimitiveLines, 4, 0, 2), Range(kPrimitiveLines, 4, 2, 1)};
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(nullptr, &stream, 1, plain, 2, nullptr, 0);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 4 0", "DrawInstanced 4 2 0 1"}));
    EXPECT_EQ(Calls().front(), "IASetVertexBuffers 0 Buffer-1-256 12 0");
}

TEST_F(D3D11Draws, TessellationSkipsStripsAndStatisticsCountPerInstance)
{
    GpuProgramD3D11* hull = Make(21);
    ASSERT_NE(hull, nullptr);
    GfxBufferD3D11* vertices = MakeBuffer(256, 1, 0);
    const VertexStreamSource stream{vertices, 12};
    SetShaders({nullptr, nullptr, nullptr, nullptr, hull}, {}, {});
    // With a hull program set, the strip yields no draw, while the triangle list goes out as
    // patches of three control points. Six indices thus make two patches.
    const DrawBufferRange ranges[] = {Range(kPrimitiveTriangleStrip, 10, 3), Range(kPrimitiveTriangles, 6, 0)};
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 2, nullptr, 0);
    ASSERT_EQ(Draws(), (std::vector<std::string>{"Draw 6 0"}));
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].topology, d3d11::kTopology3ControlPointPatchList);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].shaders[3], d3d11kit::GetDebugName(hull->GetShader()));

    // 10 strip indices and 3 instances: 24 primitives in each counter.
    SetShaders({}, {}, {});
    // Statistics start afresh here, so the tessellated draw above is not in the totals below.
    m_Device->BeginFrameStats();
    const DrawBufferRange strip[] = {Range(kPrimitiveTriangleStrip, 10, 3), Range(kPrimitiveQuads, 8, 0)};
    m_Device->DrawBuffers(nullptr, &stream, 1, strip, 2, nullptr, 0);
    const GfxDeviceStats::Counters& counters = m_Device->GetFrameStats().counters;
    // A strip of 10 indices has 10 - 2 = 8 triangles, times 3 instances is 24. Eight quad indices
    // are two quads, or 4 triangles, and the 0 instances count as one. Vertices follow the same
    // rule: 10 * 3 + 8. Both ranges come from one DrawBuffers call, hence one batch.
    EXPECT_EQ(counters.triangles, 24 + 4);
    EXPECT_EQ(counters.primitives, 24 + 4);
    EXPECT_EQ(counters.drawCalls, 2);
    EXPECT_EQ(counters.batches, 1);
    EXPECT_EQ(counters.vertices, 30 + 8);
    const std::vector<uint8_t> data(48, 1);
    // Creating a buffer with initial data counts as an upload. Target 3 has both the vertex and
    // the index bit, so this single buffer raises both counters; the reference taken earlier sees
    // the change.
    MakeBuffer(48, 3, 1, data.data());
    EXPECT_EQ(counters.vertexBufferUploads, 1);
    EXPECT_EQ(counters.indexBufferUploads, 1);
    EXPECT_EQ(counters.indexBufferUploadBytes, 48);
}

TEST_F(D3D11Draws, StereoPassesFollowTheEyeMaskAndLeaveTheEyeSwitched)
{
    GfxBufferD3D11* vertices = MakeBuffer(256, 1, 0);
    const VertexStreamSource stream{vertices, 12};
    const DrawBufferRange range = Range(kPrimitiveTriangles, 3, 0);
    // The fractional left edge of 640.5 reaches the API as 640. Mask 2 is the bit of eye 1, so the
    // only pass switches away from eye 0, which was active before.
    m_Device->SetStereoViewport(1, Rectf(640.5f, 0, 640, 720));
    m_Device->SetSinglePassStereo(1);
    Device().SetStereoActiveEye(0);
    Device().SetStereoEyeMask(2);
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 0);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 3 0"}));
    EXPECT_EQ(CountCalls("RSSetViewports 640 0 640 720 0 1"), 1u);
    EXPECT_EQ(Device().GetStereoActiveEye(), 1);

    // Both eyes: two passes; instanced stereo doubles the instances once.
    Device().SetStereoEyeMask(3);
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 0);
    EXPECT_EQ(Draws().size(), 2u);
    // The draw started with eye 1 active and its two passes end on eye 0.
    EXPECT_EQ(Device().GetStereoActiveEye(), 0);
    // The mask is still 3, yet mode 2 makes no second pass. The instance count is doubled instead:
    // 0 counts as one and becomes 2, and 2 becomes 4.
    m_Device->SetSinglePassStereo(2);
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 0);
    m_Device->DrawNullGeometry(kPrimitivePoints, 5, 2);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawInstanced 3 2 0 0", "DrawInstanced 5 4 0 0"}));
}

TEST_F(D3D11Draws, NullGeometryDrawsUnbindTheStreamsAndTheLayout)
{
    GfxBufferD3D11* indices = MakeBuffer(64, 2, 0);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // With no index buffer there is nothing to draw, but the streams are unbound all the same.
    // That is why three unbinds are counted against two draws.
    m_Device->DrawIndexedNullGeometry(kPrimitiveLines, nullptr, 4, 1);
    m_Device->DrawIndexedNullGeometry(kPrimitiveLines, indices, 4, 3);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw 3 0", "DrawIndexedInstanced 4 3 0 0 0"}));
    EXPECT_EQ(CountCalls("IASetVertexBuffers 0 null 0 0"), 3u);

    // Indirect arguments come from a compute buffer of the id.
    m_Device->CreateComputeBuffer(7, 16, 4, kComputeBufferIndirectArguments);
    d3d11kit::ClearStateRecord();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 7, 16);
    // No compute buffer has id 8, so this call adds no draw. The other two pass their byte
    // offsets, 16 and 0, through to the indirect call.
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 8, 16);
    m_Device->DrawBuffersIndirect(indices, nullptr, 0, kPrimitiveTriangles, nullptr, 0, 7, 0);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawInstancedIndirect ComputeBuffer-16x4 16",
                                                 "DrawIndexedInstancedIndirect ComputeBuffer-16x4 0"}));
    m_Device->DestroyComputeBuffer(7);
}

TEST_F(D3D11Draws, IndirectNullGeometryDoesNothingBelowLevel11)
{
    d3d11kit::DeviceProfile profile;
    profile.hardwareLevels = {d3d11::kFeatureLevel10_1};
    Start(profile);
    GfxBufferD3D11* indices = MakeBuffer(64, 2, 0);
    m_Device->CreateComputeBuffer(3, 16, 4, kComputeBufferIndirectArguments);
    // This must hold for the test to mean anything: an unknown id would also leave the call list
    // empty. With the buffer present, the feature level is the reason that nothing happens, not
    // even an unbind.
    ASSERT_NE(Device().FindComputeBufferD3D11(3), nullptr) << "compute buffers exist from level 10.0";
    d3d11kit::ClearStateRecord();
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 3, 0);
    m_Device->DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, 3, 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(D3D11Draws, TheLayoutOfTheCurrentProgramIsSetOnlyWhenItChanges)
{
    GpuProgramD3D11* vertex = Make(15, {{"POSITION", 0}});
    ASSERT_NE(vertex, nullptr);
    GpuProgramParamLayout layout;
    ASSERT_GE(layout.CalculateValuesBufferSize(), 0);
    SetShaders({nullptr, vertex}, {nullptr, &layout}, {});
    VertexChannelsInfo channels;
    // Three floats at offset 0 fill the 12 bytes of the stream's stride.
    channels.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(channels);
    GfxBufferD3D11* vertices = MakeBuffer(256, 1, 0);
    const VertexStreamSource stream{vertices, 12};
    const DrawBufferRange range = Range(kPrimitiveTriangles, 3, 0);
    d3d11kit::ClearStateRecord();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0);
    // The same program and declaration again need no second layout call, though the draw must
    // still run with that layout bound. The null-geometry draw below has no vertex input and sets
    // the layout to null.
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0);
    EXPECT_EQ(CountCalls("IASetInputLayout InputLayout-8"), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[1].layout, "InputLayout-8");
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(Calls().back(), "Draw 3 0");
    EXPECT_EQ(CountCalls("IASetInputLayout null"), 1u);
}

TEST_F(D3D11Draws, DefaultVertexBuffersAreVertexBuffers)
{
    const DefaultVertexBuffer white = m_Device->GetDefaultVertexBuffer(0, 3);
    ASSERT_NE(white.buffer, nullptr);
    // Calling back() on an empty list is undefined, so the check has to stop the test. The flags
    // are then compared for equality: no index or stream-output bit may be set.
    ASSERT_FALSE(d3d11kit::GetStateRecord().buffers.empty());
    EXPECT_EQ(d3d11kit::GetStateRecord().buffers.back().bindFlags, static_cast<uint32_t>(d3d11::kBindVertexBuffer));
}
} // namespace
