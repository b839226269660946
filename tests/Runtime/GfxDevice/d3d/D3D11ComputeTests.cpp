/*
 * Drives the compute side of the device and compares the result with what the kit recorded: buffer
 * and view descriptions, context calls as text, debug names and log lines. Buffers are made under
 * ids the fixture hands out and are destroyed again at teardown. The kit's record keeps growing,
 * so a test clears it right before the step it measures and then reads exact counts or whole call
 * lists. Dispatches take two steps: an update binds the resources and decides whether they are
 * ready, and the dispatch then runs and unbinds them.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Compute.h"
#include "Support/LogCapture.h"

namespace
{
class D3D11Compute : public D3D11ShadingFixture
{
protected:
    // The buffers go before the base teardown, while m_Device can still be called. The list also
    // holds ids whose creation was refused, so destroying an id without a buffer has to be
    // harmless.
    void TearDown() override
    {
        for (ComputeBufferID id : m_Ids)
            m_Device->DestroyComputeBuffer(id);
        D3D11ShadingFixture::TearDown();
    }
    // A compute buffer under a fresh id; 0 when none was recorded.
    ComputeBufferID Make(size_t count, size_t stride, uint32_t flags)
    {
        // Ids start at 1, which leaves 0 free to mean "none". A refused creation uses up its
        // number too: after three refusals the next buffer gets id 4.
        const ComputeBufferID id = static_cast<ComputeBufferID>(m_Ids.size() + 1);
        m_Ids.push_back(id);
        m_Device->CreateComputeBuffer(id, count, stride, flags);
        // Creation reports nothing here, so success is judged by whether the device can find a
        // buffer under the id.
        return Device().FindComputeBufferD3D11(id) != nullptr ? id : 0;
    }
    // Gives direct access to the bytes behind a buffer, to check them or to change them as a
    // shader would. The id must name a live buffer, since the result is dereferenced without a
    // check.
    std::vector<uint8_t>& Bytes(ComputeBufferID id)
    {
        return *d3d11kit::GetMutableBufferBytes(Device().FindComputeBufferD3D11(id));
    }
    // A compiled-looking program (the kit checks the container's magic).
    intptr_t Program()
    {
        // The size of 64 comes back in the shader's debug name, "ComputeShader-64", which the
        // dispatch test relies on.
        std::vector<uint8_t> code(64, 0);
        std::memcpy(code.data(), "DXBC", 4);
        return m_Device->CreateComputeProgram(code.data(), code.size());
    }
    // How often the log holds the text: once while the once-set exists,
    // every time outside it.
    static int Once(int calls) { return HasLogMessageOnceSet() ? 1 : calls; }

    // Every id handed out so far, refused ones included. Its length gives the next id, so entries
    // must not be removed during a test.
    std::vector<ComputeBufferID> m_Ids;
};

// Makes one buffer for each kind of flag and checks the buffer, its two views and its name against
// a table row.
TEST_F(D3D11Compute, BufferDescriptionsAndViewsFollowTheTypeBits)
{
    // A row holds the arguments of the creation first, then the expected description. For a plain
    // buffer the width is count x stride, as in 10 x 16 = 160 bytes.
    struct Case
    {
        size_t count;
        size_t stride;
        uint32_t flags;
        uint32_t byteWidth;
        uint32_t misc;
        uint32_t viewFormat;
        uint32_t srvDimension;
        uint32_t uavFlags;
    };
    // Stride 2048 is the largest one accepted. The raw row differs from the structured ones in all
    // of its view fields: typeless format, the extended view dimension and the raw flag.
    const Case cases[] = {
        {10, 16, 0, 160, d3d11::kMiscBufferStructured, d3d11::kFormatUnknown, d3d11::kSrvDimensionBuffer, 0},
        {10, 2048, 0, 20480, d3d11::kMiscBufferStructured, d3d11::kFormatUnknown, d3d11::kSrvDimensionBuffer, 0},
        {8, 4, kComputeBufferRaw, 32, d3d11::kMiscBufferAllowRawViews, d3d11::kFormatR32Typeless,
         d3d11::kSrvDimensionBufferEx, d3d11::kBufferUavFlagRaw},
        {4, 8, kComputeBufferAppend, 32, d3d11::kMiscBufferStructured, d3d11::kFormatUnknown,
         d3d11::kSrvDimensionBuffer, d3d11::kBufferUavFlagAppend},
        // Indirect arguments hold at least the 12 bytes of one dispatch.
        {1, 4, kComputeBufferIndirectArguments, 12, d3d11::kMiscDrawIndirectArgs, d3d11::kFormatR32Uint,
         d3d11::kSrvDimensionBuffer, 0},
    };
    for (const Case& c : cases)
    {
        // Each row starts with an empty record, so the size checks of 1 and the index 0 below
        // refer to this row's objects alone.
        d3d11kit::ClearStateRecord();
        const ComputeBufferID id = Make(c.count, c.stride, c.flags);
        SCOPED_TRACE(testing::Message() << c.count << "x" << c.stride << " flags " << c.flags);
        ASSERT_NE(id, 0);
        const d3d11kit::StateRecord& made = d3d11kit::GetStateRecord();
        ASSERT_EQ(made.buffers.size(), 1u);
        EXPECT_EQ(made.buffers[0].byteWidth, c.byteWidth);
        EXPECT_EQ(made.buffers[0].miscFlags, c.misc);
        EXPECT_EQ(made.buffers[0].bindFlags, d3d11::kBindShaderResource | d3d11::kBindUnorderedAccess);
        EXPECT_EQ(made.buffers[0].usage, d3d11::kUsageDefault);
        // The stride is passed on for raw and argument buffers as well, not just for structured
        // ones.
        EXPECT_EQ(made.buffers[0].structureByteStride, c.stride);
        ASSERT_EQ(made.unorderedAccessViews.size(), 1u);
        EXPECT_EQ(made.unorderedAccessViews[0].format, c.viewFormat);
        // The view covers the elements asked for, not the padded width: the 1x4 argument buffer is
        // 12 bytes wide but its view has one element.
        EXPECT_EQ(made.unorderedAccessViews[0].numElements, c.count);
        EXPECT_EQ(made.unorderedAccessViews[0].flags, c.uavFlags);
        ASSERT_EQ(made.views.size(), 1u);
        EXPECT_EQ(made.views[0].viewDimension, c.srvDimension);
        EXPECT_EQ(made.views[0].format, c.viewFormat);
        // The name carries the requested count and stride, so the padded argument buffer is still
        // called "ComputeBuffer-1x4".
        const std::string size = std::to_string(c.count) + "x" + std::to_string(c.stride);
        EXPECT_EQ(d3d11kit::GetDebugName(Device().FindComputeBufferD3D11(id)), "ComputeBuffer-" + size);
        EXPECT_EQ(m_Device->GetNativeComputeBufferPtr(id), Device().FindComputeBufferD3D11(id));
    }
    // Id 0 and an id never handed out both give null; the five rows used ids 1 to 5.
    EXPECT_EQ(m_Device->GetNativeComputeBufferPtr(0), nullptr);
    EXPECT_EQ(m_Device->GetNativeComputeBufferPtr(99), nullptr);
}

// Creation either refuses a bad request with a log line or, for one flag conflict, drops a flag
// and carries on.
TEST_F(D3D11Compute, BadStridesSizesAndFlagCombinationsAreRefusedOrMended)
{
    LogCapture log;
    // 2050 is over the limit and not a multiple of 4 either, 6 is in range but not a multiple of
    // 4, and 0 would give elements without a size.
    EXPECT_EQ(Make(4, 2050, 0), 0);
    EXPECT_EQ(Make(4, 6, 0), 0);
    EXPECT_EQ(Make(4, 0, 0), 0);
    EXPECT_EQ(log.Count("Invalid stride 2050 for Compute Buffer - must be greater than 0, less or equal to 2048 and a "
                        "multiple of 4."),
              1);
    EXPECT_EQ(log.Count("Invalid stride 6 for Compute Buffer"), 1);
    EXPECT_EQ(log.Count("Invalid stride 0 for Compute Buffer"), 1);

    // The width is count x stride in 64 bits: past 4 GB nothing is made.
    EXPECT_EQ(Make(0x40000000u, 4, kComputeBufferRaw), 0) << "4 GB is one byte too many";
    // With a 64-bit size_t the count is 2^62 + 1, and times 8 that is 2^65 + 8, which wraps to 8.
    // A check made after the multiplication would see a small, valid buffer.
    EXPECT_EQ(Make((SIZE_MAX >> 2) + 2, 8, 0), 0) << "a product that wraps in 64 bits";
    EXPECT_EQ(log.Count("do not fit a buffer"), 2);
    // None of the five refused requests got as far as creating a buffer on the device.
    EXPECT_TRUE(d3d11kit::GetStateRecord().buffers.empty());

    d3d11kit::ClearStateRecord();
    // Indirect arguments win over raw: the buffer keeps the argument flag, and its view gets the
    // R32 uint format instead of the typeless one.
    const ComputeBufferID both = Make(3, 4, kComputeBufferIndirectArguments | kComputeBufferRaw);
    ASSERT_NE(both, 0);
    EXPECT_EQ(log.Count("Compute Buffer: Invalid combination of ComputeBufferType flags, IndirectArguments & Raw. "
                        "Ignoring Raw"),
              1);
    EXPECT_EQ(d3d11kit::GetStateRecord().buffers[0].miscFlags, d3d11::kMiscDrawIndirectArgs);
    EXPECT_EQ(d3d11kit::GetStateRecord().unorderedAccessViews[0].format, d3d11::kFormatR32Uint);
}

// At feature level 10.1 a buffer is still made, but it can only be bound as a shader resource,
// gets no views and loses its argument flag.
TEST_F(D3D11Compute, BelowLevel11BuffersHaveNoViewsAndNoProgramsAreMade)
{
    d3d11kit::DeviceProfile profile;
    profile.hardwareLevels = {d3d11::kFeatureLevel10_1};
    // Starts over with a device of the lower level; it has to come before Make, which asks the
    // current device.
    Start(profile);
    const ComputeBufferID id = Make(16, 4, kComputeBufferIndirectArguments);
    ASSERT_NE(id, 0);
    const d3d11kit::StateRecord& made = d3d11kit::GetStateRecord();
    EXPECT_EQ(made.buffers[0].bindFlags, d3d11::kBindShaderResource);
    EXPECT_EQ(made.buffers[0].miscFlags, 0u) << "no indirect arguments below 11.0";
    // 16 x 4 bytes, well above the 12-byte minimum, so no padding shows here.
    EXPECT_EQ(made.buffers[0].byteWidth, 64u);
    EXPECT_TRUE(made.views.empty());
    EXPECT_TRUE(made.unorderedAccessViews.empty());
    // The same bytes make a program at level 11, so the 0 comes from the feature level. The empty
    // size list shows that no shader reached the device.
    EXPECT_EQ(Program(), 0);
    EXPECT_TRUE(made.shaderSizes.empty());
}

// Follows bytes into a 16-byte buffer and back out, then tries ranges that do not fit.
TEST_F(D3D11Compute, DataGoesInThroughABoxAndComesBackThroughStaging)
{
    const ComputeBufferID id = Make(4, 4, kComputeBufferRaw);
    ASSERT_NE(id, 0);
    const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    d3d11kit::ClearStateRecord();
    m_Device->SetComputeBufferData(id, in, 8, 4);
    // 8 bytes at offset 4 become the box from 4 to 12, with the end exclusive. The bytes around it
    // must stay as they were.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UpdateSubresource ComputeBuffer-4x4 4 12"}));
    EXPECT_EQ(Bytes(id), (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));

    // Written "by the GPU", read back whole at an offset.
    Bytes(id)[15] = 0xEE;
    d3d11kit::ClearStateRecord();
    uint8_t out[6] = {};
    // Reads 6 bytes from offset 10, so bytes 10 to 15: the 7 and 8 written above, three untouched
    // zeros and the 0xEE put in last.
    m_Device->GetComputeBufferData(id, out, 6, 10);
    const uint8_t expected[6] = {7, 8, 0, 0, 0, 0xEE};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
    const d3d11kit::StateRecord& made = d3d11kit::GetStateRecord();
    // A default buffer cannot be mapped for reading, so the data passes through a staging copy.
    // That copy has the full 16 bytes although only 6 were asked for.
    ASSERT_EQ(made.buffers.size(), 1u);
    EXPECT_EQ(made.buffers[0].usage, d3d11::kUsageStaging);
    EXPECT_EQ(made.buffers[0].cpuAccessFlags, d3d11::kCpuAccessRead);
    EXPECT_EQ(made.buffers[0].bindFlags, 0u);
    EXPECT_EQ(made.buffers[0].byteWidth, 16u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CopyResource CSGetData-Staging-16 ComputeBuffer-4x4",
                                                 "Map CSGetData-Staging-16 READ", "Unmap CSGetData-Staging-16"}));

    // Ranges past the end touch nothing, with one line each.
    LogCapture log;
    d3d11kit::ClearStateRecord();
    // The range would end at 12 + 8 = 20, past the 16 bytes.
    m_Device->SetComputeBufferData(id, in, 8, 12);
    // With a 64-bit size_t this offset plus 8 wraps to 5, which looks as if it were inside the
    // buffer. The range check must not rely on the plain sum.
    m_Device->SetComputeBufferData(id, in, 8, SIZE_MAX - 2);
    uint8_t big[32] = {};
    // One byte more than the buffer holds, from offset 0.
    m_Device->GetComputeBufferData(id, big, 17, 0);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count("passes the end of the buffer (16 bytes)"), 3);
    // Null data, size 0 and missing ids are quiet no-ops.
    m_Device->SetComputeBufferData(id, nullptr, 8, 0);
    m_Device->SetComputeBufferData(99, in, 8, 0);
    m_Device->GetComputeBufferData(id, big, 0, 0);
    EXPECT_TRUE(Calls().empty());
    // Still the three lines from the bad ranges: the quiet calls added none.
    EXPECT_EQ(log.Get().size(), 3u);
}

// Sets the hidden counter of an append buffer and copies it into other buffers, which must be of a
// kind that D3D11 accepts and must have room for its 4 bytes.
TEST_F(D3D11Compute, CountersAreSetThroughSlotZeroAndCopiedOnlyIntoRawOrArgumentBuffers)
{
    const ComputeBufferID append = Make(8, 16, kComputeBufferAppend);
    const ComputeBufferID raw = Make(4, 4, kComputeBufferRaw);
    const ComputeBufferID arguments = Make(3, 4, kComputeBufferIndirectArguments);
    const ComputeBufferID structured = Make(4, 4, 0);
    ASSERT_TRUE(append != 0 && raw != 0 && arguments != 0 && structured != 0);
    d3d11kit::ClearStateRecord();
    // D3D11 sets a counter only as the initial count given while binding the view, so the call
    // shows up as a bind to slot 0 with the value 5.
    m_Device->SetComputeBufferCounterValue(append, 5);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CSSetUnorderedAccessViews 0 ComputeBuffer-UAV-8x16 5"}));

    m_Device->CopyComputeBufferCount(append, raw, 4);
    m_Device->CopyComputeBufferCount(append, arguments, 0);
    // The counter lands as a little-endian 32-bit value at byte 4.
    EXPECT_EQ(Bytes(raw), (std::vector<uint8_t>{0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(arguments)[0], 5);

    LogCapture log;
    d3d11kit::ClearStateRecord();
    // A structured destination is refused. The second call shows whether the message is repeated,
    // which depends on the once-set.
    m_Device->CopyComputeBufferCount(append, structured, 0);
    m_Device->CopyComputeBufferCount(append, structured, 0);
    EXPECT_EQ(log.Count("Compute Shader: The destination buffer in CopyComputeBufferCount is not of type Raw or "
                        "IndirectArguments. DX11 only supports CopyComputeBufferCount to these types."),
              Once(2));
    // The offset comes from a script: the 4 bytes stay inside the buffer.
    m_Device->CopyComputeBufferCount(append, raw, 13);
    // For a 16-byte buffer 12 is the last offset that fits: 13 would end at 17 and 16 at 20.
    // 0xFFFFFFFC plus 4 wraps to 0 in 32 bits, so the next call catches a sum taken in that width.
    m_Device->CopyComputeBufferCount(append, raw, 16);
    m_Device->CopyComputeBufferCount(append, raw, 0xFFFFFFFCu);
    EXPECT_EQ(log.Count("CopyComputeBufferCount offset"), 3);
    m_Device->CopyComputeBufferCount(99, raw, 0);
    m_Device->CopyComputeBufferCount(append, 99, 0);
    // Covers everything since the last clear: the wrong kind, the bad offsets and the missing
    // source or destination.
    EXPECT_EQ(CountCalls("CopyStructureCount"), 0u);
}

// A random write slot holds a texture or a buffer, and setting one kind replaces the other. The
// device also tracks the highest slot in use.
TEST_F(D3D11Compute, RandomWriteSlotsHoldOneKindAndTheHighestIndex)
{
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    m_Device->SetRandomWriteTargetTexture(2, 5);
    m_Device->SetRandomWriteTargetBuffer(2, 7);
    m_Device->SetRandomWriteTargetTexture(1, 9);
    // Buffer 7 took over slot 2, so the texture set there first reads back as 0.
    EXPECT_EQ(Device().GetRandomWriteTexture(2), 0);
    EXPECT_EQ(Device().GetRandomWriteBuffer(2), 7);
    EXPECT_EQ(Device().GetRandomWriteTexture(1), 9);
    EXPECT_EQ(Device().GetRandomWriteHighestSlot(), 2) << "a lower slot keeps the highest index";
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());

    LogCapture log;
    // Index 8 is one past the last slot and -1 is below the first. Both are refused with a log
    // line, and the highest slot stays at 2.
    m_Device->SetRandomWriteTargetBuffer(8, 3);
    m_Device->SetRandomWriteTargetTexture(-1, 3);
    EXPECT_EQ(log.Count("Random write target index"), 2);
    EXPECT_EQ(Device().GetRandomWriteHighestSlot(), 2);

    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    EXPECT_EQ(Device().GetRandomWriteBuffer(2), 0);
    EXPECT_EQ(Device().GetRandomWriteTexture(1), 0);
}

// Runs one dispatch with a texture, samplers, an input buffer and two write targets, and checks
// the order of the binds and the unbinding after it.
TEST_F(D3D11Compute, ADispatchBindsItsListsRunsAndUnbinds)
{
    const ComputeBufferID input = Make(4, 16, 0);
    const ComputeBufferID output = Make(4, 16, kComputeBufferCounter);
    ASSERT_TRUE(input != 0 && output != 0);
    intptr_t program = Program();
    ASSERT_NE(program, 0);
    // The program handle is the shader's pointer kept as an integer.
    d3d11::ComputeShader* shader = reinterpret_cast<d3d11::ComputeShader*>(program);
    EXPECT_EQ(d3d11kit::GetDebugName(shader), "ComputeShader-64");

    // A texture the owner registered, and one without a record.
    const ComputeBufferID holder = Make(4, 4, kComputeBufferRaw);
    // Both views are made on a raw buffer, which is enough here: only the pointers and their names
    // matter to the binding code.
    ComputeTextureD3D11 texture;
    d3d11::Device* device = GetD3D11Device();
    d3d11::ShaderResourceViewDesc viewDesc;
    d3d11::UnorderedAccessViewDesc uavDesc;
    ASSERT_TRUE(d3d11::Succeeded(
        device->CreateShaderResourceView(Device().FindComputeBufferD3D11(holder), &viewDesc, &texture.view)));
    ASSERT_TRUE(d3d11::Succeeded(
        device->CreateUnorderedAccessView(Device().FindComputeBufferD3D11(holder), &uavDesc, &texture.uav)));
    // The names make the texture's views recognisable in the recorded calls.
    SetD3D11DebugName(texture.view, "TexView");
    SetD3D11DebugName(texture.uav, "TexUAV");
    texture.filterMode = 0;
    texture.wrapMode = 0;
    // Registers the views under texture id 40. The test keeps its own references and must release
    // them at the end.
    Device().SetComputeTextureD3D11(40, texture);

    const TextureID textures[2] = {40, 41};
    // Each entry is a texture register and a sampler register. Texture 40 goes to 2 with sampler
    // 1; texture 41 has no record, so nothing appears for register 3.
    const ComputeTextureBindD3D11 binds[2] = {{2, 1}, {3, kNoComputeSampler}};
    // A separate sampler packs its kind into the upper 16 bits and its register into the lower 16:
    // 0x30004 is kind 3 at register 4.
    const uint32_t samplers[1] = {(3u << 16) | 4u};
    const ComputeBufferID buffers[1] = {input};
    const uint32_t bufferRegisters[1] = {5};
    // The two UAV lists run in parallel, and the texture bit in the register picks the one to
    // read. Entry 0 is the output buffer at register 1, entry 1 is texture 40 at register 3.
    const ComputeBufferID uavBuffers[2] = {output, 0};
    const TextureID uavTextures[2] = {0, 40};
    const uint32_t uavRegisters[2] = {1, kComputeUavTextureBit | 3};
    // The structure only points at the arrays above, so they have to live until the update has
    // returned.
    ComputeResourcesD3D11 resources;
    resources.textureCount = 2;
    resources.textures = textures;
    resources.textureBinds = binds;
    resources.samplerCount = 1;
    resources.samplers = samplers;
    resources.bufferCount = 1;
    resources.buffers = buffers;
    resources.bufferRegisters = bufferRegisters;
    resources.uavCount = 2;
    resources.uavBuffers = uavBuffers;
    resources.uavTextures = uavTextures;
    resources.uavRegisters = uavRegisters;

    d3d11kit::ClearStateRecord();
    Device().UpdateComputeResourcesD3D11(resources);
    EXPECT_TRUE(Device().AreComputeResourcesReady());
    // Every graphics stage's registers 0..31 are emptied first.
    for (const char* stage : {"VS", "PS", "GS", "HS", "DS"})
        EXPECT_EQ(CountCalls(std::string(stage) + "SetShaderResources"), 32u) << stage;
    // Filters out the 5 x 32 graphics clears, so that the compute binds can be compared as one
    // ordered list.
    std::vector<std::string> compute;
    for (const std::string& call : Calls())
        if (call.compare(0, 2, "CS") == 0)
            compute.push_back(call);
    // "keep" means that the view is bound without touching its hidden counter, so a count from an
    // earlier dispatch survives.
    EXPECT_EQ(compute, (std::vector<std::string>{"CSSetShaderResources 2 TexView", "CSSetSamplers 1 SamplerState-0-0",
                                                 "CSSetSamplers 4 SamplerState-1-0",
                                                 "CSSetShaderResources 5 ComputeBuffer-SRV-4x16",
                                                 "CSSetUnorderedAccessViews 1 ComputeBuffer-UAV-4x16 keep",
                                                 "CSSetUnorderedAccessViews 3 TexUAV keep"}));
    // One state comes from the texture's own filter and wrap modes, the other from the packed
    // kind.
    const std::vector<d3d11::SamplerDesc>& madeSamplers = d3d11kit::GetStateRecord().samplerStates;
    ASSERT_EQ(madeSamplers.size(), 2u);
    EXPECT_EQ(madeSamplers[1].filter, d3d11::kFilterMinMagLinearMipPoint) << "kind 3: bilinear, repeat";
    EXPECT_EQ(madeSamplers[1].addressU, d3d11::kAddressWrap);

    d3d11kit::ClearStateRecord();
    m_Device->DispatchComputeProgram(program, 4, 2, 1);
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "CSSetShader ComputeShader-64");
    EXPECT_EQ(Calls()[1], "Dispatch 4 2 1");
    // After the dispatch the 8 UAV slots and 16 resource registers are emptied, so the output can
    // be read elsewhere without still being bound for writing.
    EXPECT_EQ(CountCalls("CSSetUnorderedAccessViews"), 8u);
    EXPECT_EQ(CountCalls("CSSetShaderResources"), 16u);
    EXPECT_EQ(CountCalls("CSSetUnorderedAccessViews 0 null keep"), 1u) << "unbinding keeps the counters";

    // The indirect form needs its argument buffer.
    const ComputeBufferID arguments = Make(3, 4, kComputeBufferIndirectArguments);
    d3d11kit::ClearStateRecord();
    // Without an argument buffer the call stops before it even sets the shader.
    m_Device->DispatchComputeProgramIndirect(program, 99, 0);
    EXPECT_TRUE(Calls().empty());
    m_Device->DispatchComputeProgramIndirect(program, arguments, 0);
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1], "DispatchIndirect ComputeBuffer-3x4 0");
    m_Device->DispatchComputeProgram(0, 1, 1, 1);
    // The one match is the DispatchIndirect call above, which contains the same word; a program
    // handle of 0 adds nothing.
    EXPECT_EQ(CountCalls("Dispatch"), 1u);

    // Replaces the record with an empty one before the views are released, so the device is not
    // left with pointers to them.
    Device().SetComputeTextureD3D11(40, ComputeTextureD3D11());
    texture.view->Release();
    texture.uav->Release();
    m_Device->DestroyComputeProgram(program);
    // Destruction also clears the caller's handle.
    EXPECT_EQ(program, 0);
}

// Too many UAVs put the device in a state where dispatches are skipped until an update succeeds.
TEST_F(D3D11Compute, MoreThanEightUavsSkipTheDispatchAndTheNextOnes)
{
    intptr_t program = Program();
    ASSERT_NE(program, 0);
    uint32_t registers[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // All ids are 0, so it is the count of 9 alone that trips the check.
    ComputeBufferID ids[9] = {};
    ComputeResourcesD3D11 resources;
    resources.uavCount = 9;
    resources.uavBuffers = ids;
    resources.uavRegisters = registers;
    LogCapture log;
    d3d11kit::ClearStateRecord();
    Device().UpdateComputeResourcesD3D11(resources);
    Device().UpdateComputeResourcesD3D11(resources);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    // The refused update did nothing at all, not even the clearing of the graphics registers, and
    // neither dispatch set a shader.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count("Compute Shader: dispatching a compute shader with 9 UAVs, this is more than the 8 UAVs "
                        "supported by D3D11.0. Skipping dispatch."),
              Once(2));
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);

    // A good update lets dispatches run again; a register past the 8 slots
    // is data gone wrong and binds nothing.
    resources.uavCount = 1;
    // The resources point at this array, so the change reaches the next update. The binding is
    // dropped with a log line, but the dispatch itself still runs.
    registers[0] = 9;
    Device().UpdateComputeResourcesD3D11(resources);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(CountCalls("Dispatch 1 1 1"), 1u);
    EXPECT_EQ(CountCalls("CSSetUnorderedAccessViews 9"), 0u);
    EXPECT_EQ(log.Count("register of a dispatch is out of range"), 1);
    m_Device->DestroyComputeProgram(program);
}

// Uploads kernel values from one block into several constant buffers, guided by a dirty mask, an
// offset per buffer and a bind point per buffer.
TEST_F(D3D11Compute, ConstantBuffersUploadWhenDirtyAndBindOnlyWithABindPoint)
{
    const uint32_t sizes[3] = {16, 32, 16};
    d3d11::Buffer* buffers[3] = {};
    m_Device->CreateComputeConstantBuffers(3, sizes, buffers);
    ASSERT_TRUE(buffers[0] != nullptr && buffers[1] != nullptr && buffers[2] != nullptr);
    EXPECT_EQ(d3d11kit::GetDebugName(buffers[1]), "CSConstantBuffer-1-32");
    EXPECT_EQ(d3d11kit::GetStateRecord().buffers[0].usage, d3d11::kUsageDynamic);
    EXPECT_EQ(d3d11kit::GetStateRecord().buffers[0].bindFlags, d3d11::kBindConstantBuffer);

    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    const uint32_t offsets[3] = {16, 0, 0};
    const int32_t bindPoints[3] = {2, -1, 0};
    d3d11kit::ClearStateRecord();
    // The mask marks buffers 0 and 1. Buffer 0 is uploaded and bound at 2, buffer 1 is skipped
    // entirely because its bind point is -1, and the unmarked buffer 2 is only bound, at 0.
    Device().UpdateComputeConstantBuffersD3D11(3, buffers, 0b011, data.size(), data.data(), sizes, offsets, bindPoints);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"Map CSConstantBuffer-0-16 WRITE_DISCARD", "Unmap CSConstantBuffer-0-16",
                                        "CSSetConstantBuffers 2 CSConstantBuffer-0-16",
                                        "CSSetConstantBuffers 0 CSConstantBuffer-2-16"}));
    // Each source byte holds its own index, so the first and last byte prove that bytes 16 to 31
    // of the block were copied.
    EXPECT_EQ((*d3d11kit::GetBufferBytes(buffers[0]))[0], 16);
    EXPECT_EQ((*d3d11kit::GetBufferBytes(buffers[0]))[15], 31);

    // Values outside the block: not uploaded, still bound.
    LogCapture log;
    // 56 + 16 = 72 runs past the 64-byte block.
    const uint32_t farOffsets[3] = {56, 0, 0};
    d3d11kit::ClearStateRecord();
    Device().UpdateComputeConstantBuffersD3D11(1, buffers, 1, data.size(), data.data(), sizes, farOffsets, bindPoints);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CSSetConstantBuffers 2 CSConstantBuffer-0-16"}));
    EXPECT_EQ(log.Count("outside the kernel's value block"), 1);

    m_Device->DestroyComputeConstantBuffers(3, buffers);
    // The array entries are set to null along with the release.
    EXPECT_TRUE(buffers[0] == nullptr && buffers[1] == nullptr && buffers[2] == nullptr);
}

// Stage 2 is the pixel stage and 5 the domain stage; 0 and 6 name no stage and are ignored. An
// unknown id binds null, which clears the register instead of leaving the old buffer there.
TEST_F(D3D11Compute, BuffersBindToGraphicsStagesByKind)
{
    const ComputeBufferID id = Make(4, 16, 0);
    d3d11kit::ClearStateRecord();
    Device().SetComputeBufferForStage(2, 4, id);
    Device().SetComputeBufferForStage(5, 1, 99);
    Device().SetComputeBufferForStage(0, 1, id);
    Device().SetComputeBufferForStage(6, 1, id);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PSSetShaderResources 4 ComputeBuffer-SRV-4x16",
                                                 "DSSetShaderResources 1 null"}));
}
} // namespace
