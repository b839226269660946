#include "GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/DynamicGeometry.h"
#include "Runtime/Shaders/ShaderDeviceData.h"

using namespace gfxtest;

namespace
{
class GfxDeviceNeighbours : public GfxDeviceFixture
{
};

TEST_F(GfxDeviceNeighbours, ShaderAndMeshLayersServeTheNullDevice)
{
    InstallShaderDeviceHooks();
    InstallMeshDeviceHooks();
    SetGfxDeviceForcedRenderer(kGfxRendererNull);
    GfxDevice* device = InitializeCapturingConsole();
    ASSERT_NE(device, nullptr);

    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic_cast<MemoryDynamicGeometryBuffer*>(buffer), nullptr);
    EXPECT_EQ(device->GetDynamicGeometryBuffer(), buffer);
    const uint32_t frame = GetDynamicGeometryFrame();
    EXPECT_EQ(GetDynamicGeometryFrame(), frame + 1);
    device->AdvanceDynamicGeometryFrame(frame + 5);
    EXPECT_EQ(buffer->GetFrame(), frame + 5);

    EXPECT_EQ(device->GetParallelJobCount(1000), 1);
    SetShadingContextGraphicsJobs(true);
    EXPECT_GE(device->GetParallelJobCount(1000), 1);
    SetShadingContextGraphicsJobs(false);

    const int32_t releases = GetShaderDeviceDataReleaseCount();
    DestroyGfxDevice();
    EXPECT_EQ(GetShaderDeviceDataReleaseCount(), releases + 1);
}
} // namespace
