// The Direct3D 12 format and view-dimension tables.

#include "D3D12KitFixture.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Formats.h"

namespace
{
using namespace d3d12backend;

// Fixture for the tests that read the upload format table. It fills the table before each test
// body runs, and its lookup helper returns both the record and the text printed while fetching it,
// so a test can check the two together.
class D3D12FormatTest : public D3D12KitFixture
{
protected:
    void SetUp() override
    {
        // This override replaces the base set-up, so the base must be called explicitly. The table
        // is then filled before a test body can look anything up.
        D3D12KitFixture::SetUp();
        InitUploadFormatTable();
    }
    // The record and what the lookup printed.
    static UploadFormat Lookup(int32_t id, std::string& out)
    {
        // The capture spans just the one lookup, so `out` holds nothing printed earlier.
        // GoogleTest allows one stdout capture at a time, and GetCapturedStdout ends it, which
        // lets the next call start a new one.
        testing::internal::CaptureStdout();
        const UploadFormat record = GetUploadFormat(id);
        out = testing::internal::GetCapturedStdout();
        return record;
    }
};

TEST_F(D3D12FormatTest, UploadFormatsByIdAndColourSpace)
{
    struct Row
    {
        int32_t id;
        int32_t colorSpace;
        // Expected to be -1 when the id has no upload format; otherwise these rows expect the id
        // itself back.
        int32_t textureFormat;
        // The format expected after ForColorSpace picks one for the row's colour space; 0 when
        // there is none.
        int32_t dxgi;
        bool message;
    };
    // Id 10 gives 71 in colour space 0 and 72 in 1, while id 14 gives 87 in both. An unknown
    // result is not always announced: 0 and -5 yield -1 silently, but 30, 61 and 62 yield the same
    // -1 and print the message.
    const Row rows[] = {
        {14, 0, 14, 87, false}, {14, 1, 14, 87, false}, {0, 0, -1, 0, false},    {30, 0, -1, 0, true},
        {61, 1, -1, 0, true},   {10, 1, 10, 72, false}, {10, 0, 10, 71, false},  {4, 1, 4, 29, false},
        {4, 0, 4, 28, false},   {1, 1, 1, 65, false},   {21, 0, 21, 107, false}, {27, 1, 27, 83, false},
        {-5, 0, -1, 0, false},  {62, 0, -1, 0, true},
    };
    const char* kMessage = "Invalid argument passed to GetUploadFormat. Returning unknown\n";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        std::string out;
        const UploadFormat record = Lookup(row.id, out);
        EXPECT_EQ(record.textureFormat, row.textureFormat);
        EXPECT_EQ(record.ForColorSpace(row.colorSpace), row.dxgi);
        // The whole output is compared, newline included, so an extra line fails the row, as does
        // any output where silence is expected.
        EXPECT_EQ(out, row.message ? kMessage : "");
    }
}

TEST_F(D3D12FormatTest, SupportAsksTheDeviceOnlyForFormatsWithAnUploadFormat)
{
    Use(d3d12kit::DeviceProfile(), {});
    // An assertion rather than an expectation, because the checks below need a started device.
    ASSERT_TRUE(Start());
    d3d12::Device* device = d3d12backend::GetD3D12Device();
    // Covers ids 28 to 61, none of which may be reported as supported even with a working device
    // present.
    for (int32_t id = 28; id < 62; ++id)
        EXPECT_FALSE(IsTextureFormatSupportedD3D12(device, id)) << id;
    EXPECT_FALSE(IsTextureFormatSupportedD3D12(device, 0));
    EXPECT_TRUE(IsTextureFormatSupportedD3D12(device, 14));
    EXPECT_TRUE(IsTextureFormatSupportedD3D12(device, 4));
}

// A device whose format support holds one bit of the three.
class OnlyTexture2D : public d3d12::Device
{
public:
    // The inner device is held as a plain pointer without taking a reference, so it must outlive
    // this wrapper. The support value is returned as given, so the caller decides which bits are
    // set.
    explicit OnlyTexture2D(d3d12::Device* inner, uint32_t support) : m_Inner(inner), m_Support(support) {}
    d3d12::HResult CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) override
    {
        // Only the format support query is answered here; others go to the inner device. The check
        // must also come first because the cast below is valid only for this feature's data
        // structure.
        if (feature != d3d12::kFeatureFormatSupport)
            return m_Inner->CheckFeatureSupport(feature, data, size);
        static_cast<d3d12::FeatureDataFormatSupport*>(data)->support1 = m_Support;
        return d3d12::kOk;
    }
    d3d12::HResult QueryInterface(const d3d12::InterfaceId& id, void** out) override
    {
        return m_Inner->QueryInterface(id, out);
    }
    // The count is constant and Release deletes nothing, since the tests create these objects on
    // the stack and their scope ends them.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    d3d12::HResult SetName(const char16_t*) override { return d3d12::kOk; }
    // Like the other creation calls below, this fails without writing the output pointer, so a
    // caller has to check the result before using it.
    d3d12::HResult CreateCommandQueue(const d3d12::CommandQueueDesc*, const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateCommandAllocator(uint32_t, const d3d12::InterfaceId&, void**) override { return d3d12::kFail; }
    d3d12::HResult CreateCommandList(uint32_t, uint32_t, d3d12::CommandAllocator*, d3d12::PipelineState*,
                                     const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateFence(uint64_t, uint32_t, const d3d12::InterfaceId&, void**) override { return d3d12::kFail; }
    d3d12::HResult CreateDescriptorHeap(const d3d12::DescriptorHeapDesc*, const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    uint32_t GetDescriptorHandleIncrementSize(uint32_t) override { return 0; }
    d3d12::HResult CreateCommittedResource(const d3d12::HeapProperties*, uint32_t, const d3d12::ResourceDesc*, uint32_t,
                                           const d3d12::ClearValue*, const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreatePlacedResource(d3d12::Heap*, uint64_t, const d3d12::ResourceDesc*, uint32_t,
                                        const d3d12::ClearValue*, const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateReservedResource(const d3d12::ResourceDesc*, uint32_t, const d3d12::ClearValue*,
                                          const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateHeap(const d3d12::HeapDesc*, const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateRootSignature(uint32_t, const void*, size_t, const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateGraphicsPipelineState(const d3d12::GraphicsPipelineStateDesc*, const d3d12::InterfaceId&,
                                               void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateComputePipelineState(const d3d12::ComputePipelineStateDesc*, const d3d12::InterfaceId&,
                                              void**) override
    {
        return d3d12::kFail;
    }
    d3d12::HResult CreateCommandSignature(const d3d12::CommandSignatureDesc*, d3d12::RootSignature*,
                                          const d3d12::InterfaceId&, void**) override
    {
        return d3d12::kFail;
    }
    // The view, sampler and descriptor copy calls do nothing, so no descriptor is written through
    // this wrapper.
    void CreateRenderTargetView(d3d12::Resource*, const d3d12::RenderTargetViewDesc*,
                                d3d12::CpuDescriptorHandle) override
    {
    }
    void CreateDepthStencilView(d3d12::Resource*, const d3d12::DepthStencilViewDesc*,
                                d3d12::CpuDescriptorHandle) override
    {
    }
    void CreateShaderResourceView(d3d12::Resource*, const d3d12::ShaderResourceViewDesc*,
                                  d3d12::CpuDescriptorHandle) override
    {
    }
    void CreateUnorderedAccessView(d3d12::Resource*, d3d12::Resource*, const d3d12::UnorderedAccessViewDesc*,
                                   d3d12::CpuDescriptorHandle) override
    {
    }
    void CreateConstantBufferView(const d3d12::ConstantBufferViewDesc*, d3d12::CpuDescriptorHandle) override {}
    void CreateSampler(const d3d12::SamplerDesc*, d3d12::CpuDescriptorHandle) override {}
    void CopyDescriptorsSimple(uint32_t, d3d12::CpuDescriptorHandle, d3d12::CpuDescriptorHandle, uint32_t) override {}
    d3d12::ResourceAllocationInfo GetResourceAllocationInfo(uint32_t, uint32_t, const d3d12::ResourceDesc*) override
    {
        return {};
    }
    void GetCopyableFootprints(const d3d12::ResourceDesc*, uint32_t, uint32_t, uint64_t,
                               d3d12::PlacedSubresourceFootprint*, uint32_t*, uint64_t*, uint64_t*) override
    {
    }
    void GetResourceTiling(d3d12::Resource*, uint32_t*, d3d12::PackedMipInfo*, d3d12::TileShape*, uint32_t*, uint32_t,
                           d3d12::SubresourceTiling*) override
    {
    }
    d3d12::HResult Evict(uint32_t, d3d12::Pageable* const*) override { return d3d12::kOk; }
    d3d12::HResult MakeResident(uint32_t, d3d12::Pageable* const*) override { return d3d12::kOk; }
    d3d12::HResult GetDeviceRemovedReason() override { return d3d12::kOk; }

private:
    // Borrowed, not owned.
    d3d12::Device* m_Inner;
    uint32_t m_Support;
};

TEST_F(D3D12FormatTest, AnyOfTheThreeTextureKindsIsEnoughAndNoneSaysSo)
{
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start());
    // One bit, 0x20, is enough for id 4 to count as supported.
    OnlyTexture2D only2D(d3d12backend::GetD3D12Device(), 0x20);
    EXPECT_TRUE(IsTextureFormatSupportedD3D12(&only2D, 4));
    OnlyTexture2D bufferOnly(d3d12backend::GetD3D12Device(), 0x1);
    // Capture starts after the successful check, so the text compared below comes from the failing
    // one alone.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(IsTextureFormatSupportedD3D12(&bufferOnly, 4));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Orvex format does not support all texture types (most likely 3D/Cube)\n");
}

// Uses no fixture: these mappings are called without starting a device or filling the upload
// format table.
TEST(D3D12ViewDimensionTest, DimensionsSelectTheirViewsAndOthersLogAnError)
{
    struct Row
    {
        int32_t dimension;
        bool multisampled;
        uint32_t rtv;
        uint32_t srv;
    };
    // RTV: 2D 4, 2D array 5, 2D MS 6, 2D MS array 7, 3D 8; SRV adds cube 9
    // and cube array 10.
    const Row rows[] = {
        {2, false, 4, 4}, {3, false, 8, 8}, {4, false, 5, 9}, {5, false, 5, 5}, {6, false, 5, 10},
        {2, true, 6, 6},  {3, true, 8, 8},  {4, true, 7, 7},  {5, true, 7, 7},  {6, true, 7, 7},
    };
    // Dimension 4 shows why the two views have separate columns: single-sampled, it is rendered to
    // as a 2D array (5) but sampled as a cube (9). Multisampling turns both into 7, whereas
    // dimension 3 stays 8 either way.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.dimension);
        EXPECT_EQ(GetRenderTargetViewDimension(row.dimension, row.multisampled), row.rtv);
        EXPECT_EQ(GetShaderResourceViewDimension(row.dimension, row.multisampled), row.srv);
    }
    EXPECT_EQ(GetUnorderedAccessViewDimension(3), 8u);
    EXPECT_EQ(GetUnorderedAccessViewDimension(5), 5u);
    EXPECT_EQ(GetUnorderedAccessViewDimension(4), 4u);
    // Depth-stencil views have their own numbering in Direct3D 12, so 3 and 5 here are not
    // comparable with the values in the rows above.
    EXPECT_EQ(GetDepthStencilViewDimension(false), 3u);
    EXPECT_EQ(GetDepthStencilViewDimension(true), 5u);
    // This one format is replaced for shader views; 28 stands for those that pass through
    // unchanged.
    EXPECT_EQ(GetShaderResourceViewFormat(kDxgiYuy2), kDxgiR8G8B8A8Uint);
    EXPECT_EQ(GetShaderResourceViewFormat(28), 28u);
    // Format 0 has different resource and clear formats, 27 and 28. A result of -1 means no format
    // is available.
    EXPECT_EQ(GetRenderTextureResourceFormat(0), 27);
    EXPECT_EQ(GetRenderTextureClearFormat(0), 28);
    EXPECT_EQ(GetRenderTextureClearFormat(7), -1);
    EXPECT_EQ(GetRenderTextureResourceFormat(21), -1);

    std::vector<std::string> errors;
    // Static so that the lambda, which captures nothing, can reach the local vector. It must be
    // set before the listener is installed.
    static std::vector<std::string>* s_Errors;
    s_Errors = &errors;
    LogEntryListener previous = SetLogEntryListener([](const LogEntry& entry) { s_Errors->push_back(entry.message); });
    // 7 and 1 lie just outside the 2 to 6 range covered above; each must return 0 and log one
    // error.
    EXPECT_EQ(GetRenderTargetViewDimension(7, false), 0u);
    EXPECT_EQ(GetShaderResourceViewDimension(1, false), 0u);
    // Restored before the assertion below, which can leave the test early; otherwise the listener
    // would still point at a destroyed vector.
    SetLogEntryListener(previous);
    // Guards the indexing that follows. The entries are in call order, render target first.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("d3d12: Unsupported render target view dimension."), std::string::npos);
    EXPECT_NE(errors[1].find("d3d12: Unsupported shader resource view dimension."), std::string::npos);
}
} // namespace
