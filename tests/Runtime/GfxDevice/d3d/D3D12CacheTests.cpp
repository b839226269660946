// The core device's caches and its deferred release queue on the kit:
// shared render states, root signatures, graphics pipelines through a fake
// creator, program destruction through the queue and the lifetime of a
// released buffer.

#include <atomic>
#include <cstring>

#include "D3D12KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineCaches.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"

namespace
{
using namespace d3d12backend;

// A pipeline state that counts its releases.
class FakePipelineState : public d3d12::PipelineState
{
public:
    d3d12::HResult QueryInterface(const d3d12::InterfaceId&, void** out) override
    {
        *out = nullptr;
        return static_cast<d3d12::HResult>(0x80004002);
    }
    uint32_t AddRef() override { return ++references; }
    // Counts the call and frees nothing, even when the count reaches zero: the fakes are elements
    // of a static array, so a test can still read released after a cache has let go.
    uint32_t Release() override
    {
        ++released;
        return --references;
    }
    d3d12::HResult SetName(const char16_t*) override { return 0; }
    uint32_t references = 1;
    int released = 0;
};

// The key's sampleCount is the index here, so a test may only use 0 to 7. Slot 7 is not handed
// out, since that value stands for a failed creation.
FakePipelineState g_Pipelines[8];
std::atomic<int> g_Created{0};

// Pipeline n for a key whose sample count is n; 7 fails.
d3d12::PipelineState* CreateFake(const GraphicsPipelineKey& key)
{
    // Counted before the failure check, so a creation that returns null adds to the total too.
    ++g_Created;
    return key.sampleCount == 7 ? nullptr : &g_Pipelines[key.sampleCount];
}

GraphicsPipelineKey PipelineKey(const d3d12::ShaderBytecode* vertex, const d3d12::ShaderBytecode* pixel, uint8_t n)
{
    GraphicsPipelineKey key;
    // Clearing comes first, so that two keys built from the same arguments also agree in the
    // fields not set below.
    ClearGraphicsPipelineKey(key);
    key.stages[0] = vertex;
    key.stages[1] = pixel;
    key.sampleCount = n;
    return key;
}

// A six-byte prefix and a 32-byte container, 38 bytes in all. The checksum is taken over bytes 20
// to 31 and stored in bytes 4 to 19, so the fields at 20 and 24 have to be filled in before it is
// computed; changing them later would make it stale.
std::vector<uint8_t> ProgramBlob()
{
    std::vector<uint8_t> blob = {1, 1, 1, 1, 0, 0};
    std::vector<uint8_t> c(32, 0);
    std::memcpy(c.data(), "DXBC", 4);
    c[20] = 1;
    c[24] = 32;
    uint32_t checksum[4];
    ComputeDxbcChecksum(c.data() + 20, c.size() - 20, checksum);
    std::memcpy(c.data() + 4, checksum, 16);
    blob.insert(blob.end(), c.begin(), c.end());
    return blob;
}

// The count of one kind in the kit's live-object report.
int Live(const std::string& kind)
{
    // The space put in front lets the first entry match like the others, and keeps a kind from
    // matching the tail of a longer name. With " Resource=5" the match is at 0, and 0 + 8 + 2 is
    // the position of the 5.
    const std::string report = " " + d3d12kit::GetLiveObjects();
    const size_t at = report.find(" " + kind + "=");
    return at == std::string::npos ? 0 : std::atoi(report.c_str() + at + kind.size() + 2);
}

class D3D12Caches : public D3D12KitFixture
{
protected:
    void SetUp() override
    {
        D3D12KitFixture::SetUp();
        // The array is shared by the tests of this file, so releases counted in an earlier one
        // would otherwise show up here.
        for (FakePipelineState& state : g_Pipelines)
            state.references = 1, state.released = 0;
        g_Created = 0;
        Use(d3d12kit::DeviceProfile(), {});
        device = Create();
        ASSERT_NE(device, nullptr) << printed;
    }
    GfxDeviceD3D12* device = nullptr;
};

TEST_F(D3D12Caches, RenderStatesAreSharedWithContextDevices)
{
    BlendStateDesc blend;
    std::memset(&blend, 0, sizeof blend);
    GfxDeviceD3D12Base context(kMemGfxDevice);
    DeviceBlendState* a = device->CreateBlendState(blend);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(context.CreateBlendState(blend), a);
    DepthStateDesc depth;
    StencilStateDesc stencil;
    RasterStateDesc raster;
    EXPECT_EQ(context.CreateDepthState(depth), device->CreateDepthState(depth));
    EXPECT_EQ(context.CreateStencilState(stencil), device->CreateStencilState(stencil));
    EXPECT_EQ(context.CreateRasterState(raster), device->CreateRasterState(raster));
    // The returned state starts with the bytes of its description.
    EXPECT_EQ(std::memcmp(device->CreateRasterState(raster), &raster, sizeof raster), 0);
    // One entry for each of the four kinds: the requests made through the context device added
    // none.
    EXPECT_EQ(device->GetRenderStateCount(), 4u);
}

TEST_F(D3D12Caches, EqualKeysShareOneRootSignature)
{
    RootSignatureKey key = {};
    key.bytes[1] = 2;
    key.bytes[11] = 1;
    RootSignatureRecord* a = device->GetRootSignature(key);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->signature, nullptr);
    GfxDeviceD3D12Base context(kMemGfxDevice);
    EXPECT_EQ(context.GetRootSignature(key), a);
    // One changed byte makes another key, hence a second record beside the one for value 1.
    key.bytes[11] = 2;
    EXPECT_NE(device->GetRootSignature(key), a);
    EXPECT_EQ(device->GetRootSignatureCache().GetCount(), 2u);
}

TEST_F(D3D12Caches, GraphicsPipelinesLeaveWithTheirProgram)
{
    device->SetGraphicsPipelineCreator(&CreateFake);
    // The three records hold the same contents, so only their addresses tell the programs apart.
    const d3d12::ShaderBytecode vertexA = {nullptr, 0}, vertexB = {nullptr, 0}, pixel = {nullptr, 0};
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexA, &pixel, 0)), &g_Pipelines[0]);
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexA, &pixel, 1)), &g_Pipelines[1]);
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexB, &pixel, 2)), &g_Pipelines[2]);
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexA, &pixel, 0)), &g_Pipelines[0]);
    // A failed creation stays null and is not tried again.
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexB, nullptr, 7)), nullptr);
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexB, nullptr, 7)), nullptr);
    // Six requests, four creations: 0, 1, 2 and the failing 7. The repeats of 0 and 7 were
    // answered by the cache.
    EXPECT_EQ(g_Created.load(), 4);

    // Of the four entries, 0 and 1 use vertex A; 2 and the null entry of vertex B stay.
    EXPECT_EQ(device->GetGraphicsPipelineCache().EraseProgram(&vertexA), 2u);
    EXPECT_EQ(g_Pipelines[0].released, 1);
    EXPECT_EQ(g_Pipelines[1].released, 1);
    EXPECT_EQ(g_Pipelines[2].released, 0);
    EXPECT_EQ(device->GetGraphicsPipelineCache().GetCount(), 2u);
    EXPECT_EQ(device->GetGraphicsPipelineState(PipelineKey(&vertexB, &pixel, 2)), &g_Pipelines[2]);
    // The pixel program takes the one that is left (the null entry goes
    // with vertex B's erasure only).
    EXPECT_EQ(device->GetGraphicsPipelineCache().EraseProgram(&pixel), 1u);
    EXPECT_EQ(g_Pipelines[2].released, 1);
}

TEST_F(D3D12Caches, ProgramsAreDestroyedThroughTheReleaseQueue)
{
    device->SetGraphicsPipelineCreator(&CreateFake);
    const std::vector<uint8_t> blob = ProgramBlob();
    GpuProgram* used = device->CreateGpuProgram(16, blob.data(), blob.size(), nullptr);
    GpuProgram* unused = device->CreateGpuProgram(18, blob.data(), blob.size(), nullptr);
    ASSERT_NE(used, nullptr);
    ASSERT_NE(unused, nullptr);
    // The key holds this address, which lies in the program itself, so the pipeline has to leave
    // the cache when the program is destroyed.
    const d3d12::ShaderBytecode* record = &static_cast<GpuProgramD3D12*>(used)->GetBytecodeRecord();
    device->GetGraphicsPipelineState(PipelineKey(record, nullptr, 3));
    // A key without programs, as a control: destroying either program must not take it along.
    device->GetGraphicsPipelineState(PipelineKey(nullptr, nullptr, 4));
    device->DestroyGpuProgram(unused);
    device->DestroyGpuProgram(used);
    EXPECT_EQ(device->GetGraphicsPipelineCache().GetCount(), 2u); // still queued
    for (int frame = 0; frame < 3; ++frame)
        device->PresentFrame();
    EXPECT_EQ(g_Pipelines[3].released, 1);
    EXPECT_EQ(g_Pipelines[4].released, 0);
    EXPECT_EQ(device->GetGraphicsPipelineCache().GetCount(), 1u);
    device->GetGraphicsPipelineCache().Clear();
}

TEST_F(D3D12Caches, AReleasedBufferLivesUntilItsSlotComesRound)
{
    // Compared as differences, because the device may own live objects already.
    const int resources = Live("Resource");
    const int heaps = Live("DescriptorHeap");
    UploadAllocation upload = device->CreateFrameUploadBuffer(1048577);
    ASSERT_NE(upload.cpuAddress, nullptr);
    EXPECT_EQ(upload.resource->GetDesc().width, 1048577u);
    // Index 1048576 is the last byte of the 1048577, so the mapping has to cover the full size.
    upload.cpuAddress[1048576] = 1;
    EXPECT_EQ(Live("Resource"), resources + 1);
    device->PresentFrame();
    device->PresentFrame();
    EXPECT_EQ(Live("Resource"), resources + 1);
    // The third end of frame returns to the slot the buffer was queued in, and only then is it
    // released.
    device->PresentFrame();
    EXPECT_EQ(Live("Resource"), resources);

    // A heap is not a resource: released once, the state map untouched.
    d3d12::DescriptorHeapDesc desc = {0, 4, 0, 0};
    void* heap = nullptr;
    ASSERT_TRUE(d3d12::Succeeded(
        d3d12backend::GetD3D12Device()->CreateDescriptorHeap(&desc, d3d12::kIidDescriptorHeap, &heap)));
    EXPECT_EQ(Live("DescriptorHeap"), heaps + 1);
    // Hands over the test's only reference, so the test does not release the heap itself.
    device->ReleaseAfterFrame(static_cast<d3d12::Unknown*>(heap));
    for (int frame = 0; frame < 3; ++frame)
        device->PresentFrame();
    EXPECT_EQ(Live("DescriptorHeap"), heaps);
}
} // namespace
