// The Direct3D 12 answers of the native plug-in interface once the back end
// installed them: the device, queue and frame fence of the core device, and
// a plug-in's list executed under the next frame-fence value.

#include "D3D12KitFixture.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"

namespace
{
class D3D12PluginTest : public D3D12KitFixture
{
protected:
    void TearDown() override
    {
        UninstallD3DGfxDeviceFactories();
        D3D12KitFixture::TearDown();
    }
};

TEST_F(D3D12PluginTest, PluginsReachTheCoreDevicesObjectsAndExecuteUnderTheNextValue)
{
    InstallD3DGfxDeviceFactories();
    EXPECT_EQ(::GetD3D12Device(), nullptr);
    EXPECT_EQ(::GetD3D12NextFrameFenceValue(), 1u);
    Use(d3d12kit::DeviceProfile(), {"-force-gfx-direct"});
    GfxDeviceD3D12* core = Create();
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(::GetD3D12Device(), d3d12backend::GetD3D12Device());
    EXPECT_EQ(::GetD3D12CommandQueue(), d3d12backend::GetD3D12DirectQueue());
    EXPECT_EQ(::GetD3D12FrameFence(), core->GetFrameFence().GetFence());
    core->PresentFrame();
    EXPECT_EQ(::GetD3D12NextFrameFenceValue(), 5u);

    d3d12backend::D3D12CommandList list;
    list.Close();
    d3d12kit::ClearCallLog();
    EXPECT_EQ(::ExecuteD3D12CommandList(list.GetList(), 0, nullptr), 5u);
    EXPECT_EQ(d3d12kit::GetCallLog(), (std::vector<std::string>{"ExecuteCommandLists 1"}));
    // A negative count or missing states execute nothing.
    EXPECT_EQ(::ExecuteD3D12CommandList(list.GetList(), 2, nullptr), 0u);

    const uint64_t values[3] = {1u << 20, 2u << 20, 3u << 20};
    ::SetD3D12VideoMemoryControlValues(values);
    EXPECT_EQ(d3d12backend::GetD3D12MemorySettings().restoreHeadroom, 3u << 20);
    core->FinishRendering();
}
} // namespace
