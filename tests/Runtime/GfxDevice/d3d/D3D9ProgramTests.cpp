/*
 * Builds one GPU program for each table row through CreateGpuProgramOfType on a kit device and
 * checks its stage, support, kit calls, console text and shader lifetime. A row sets its own
 * profile, installs the wiring and creates the device before the program, then removes all three
 * in reverse. Kit calls and live shaders are shared state, so they are cleared or counted between
 * those steps.
 */
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"

namespace
{
class D3D9Programs : public D3D9KitFixture
{
protected:
    // A failed ASSERT leaves the test body before the loop's own uninstall, so the wiring is taken
    // down here as well.
    void TearDown() override
    {
        UninstallD3DWiring();
        D3D9KitFixture::TearDown();
    }
};

TEST_F(D3D9Programs, TypesPickTheStageAndShaderModelThreeNeedsTheDevice)
{
    const struct
    {
        const char* name;
        // Only the pixel shader version varies; the vertex rows leave the profile's vertex version
        // alone.
        uint32_t pixelShader;
        bool failCreation;
        int32_t type;
        bool pixel;
        bool supported;
        // The exact list of kit calls. Empty for "ps 3 on sm2": the program is turned down before
        // the kit is asked for a shader.
        std::vector<std::string> calls;
        const char* printed;
    } cases[] = {
        {"vs 2", d3d9::ShaderVersion(2, 0), false, 9, false, true, {"CreateVertexShader"}, ""},
        {"vs 3 on sm3", d3d9::ShaderVersion(3, 0), false, 10, false, true, {"CreateVertexShader"}, ""},
        {"ps 2", d3d9::ShaderVersion(2, 0), false, 11, true, true, {"CreatePixelShader"}, ""},
        {"ps 3 on sm2", d3d9::ShaderVersion(2, 0), false, 12, true, false, {}, ""},
        {"refused ps",
         d3d9::ShaderVersion(3, 0),
         true,
         11,
         true,
         false,
         {"CreatePixelShader"},
         "D3D shader create error for pixel shader\n"},
        {"refused vs",
         d3d9::ShaderVersion(3, 0),
         true,
         9,
         false,
         false,
         {"CreateVertexShader"},
         "D3D shader create error for vertex shader\n"},
    };
    const uint8_t code[6] = {1, 2, 3, 4, 5, 6};
    for (const auto& c : cases)
    {
        d3d9kit::DeviceProfile profile = d3d9kit::MakeStandardProfile();
        profile.adapters[0].caps.pixelShaderVersion = c.pixelShader;
        profile.failShaderCreation = c.failCreation;
        Use(profile);
        InstallD3DWiring();
        ASSERT_NE(Create(), nullptr) << c.name;
        // Creating the device makes kit calls of its own; they must not reach the comparison
        // below.
        d3d9kit::ClearCalls();
        testing::internal::CaptureStdout();
        GpuProgram* program = CreateGpuProgramOfType(kGfxRendererD3D9, c.type, code, sizeof(code), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(program, nullptr) << c.name;
        GpuProgramD3D9* d3d9Program = dynamic_cast<GpuProgramD3D9*>(program);
        ASSERT_NE(d3d9Program, nullptr) << c.name;
        EXPECT_EQ(d3d9Program->IsPixel(), c.pixel) << c.name;
        EXPECT_EQ(program->IsSupported(), c.supported) << c.name;
        // Types 10 and 12 are the shader model 3 ones and report 2; types 9 and 11 report 0.
        EXPECT_EQ(d3d9Program->GetShaderModelFlags(), c.type == 10 || c.type == 12 ? 2u : 0u) << c.name;
        EXPECT_EQ(d3d9kit::GetCalls(), c.calls) << c.name;
        EXPECT_EQ(out, c.printed) << c.name;
        EXPECT_EQ(d3d9kit::GetLiveShaderCount(), c.supported ? 1 : 0) << c.name;
        ORVEX_DELETE(program, kMemGfxDevice);
        // Deleting the program releases its shader, so a supported row goes from 1 to 0 and an
        // unsupported one stays at 0.
        EXPECT_EQ(d3d9kit::GetLiveShaderCount(), 0) << c.name;
        DestroyDevice();
        UninstallD3DWiring();
    }
}
} // namespace
