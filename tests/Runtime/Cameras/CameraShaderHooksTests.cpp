// What the shader layer reads of the camera being rendered: the current
// camera (forgotten when destroyed), the pixel rectangles over the active
// target (or the whole of a texture the camera renders into), and the target
// colour format for the HDR setting.

#include <gtest/gtest.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Shaders/ShaderCameraHooks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Support/EngineFixture.h"

namespace
{
// Puts a null device in place and installs the rendering wiring, which connects the shader hooks
// to the camera code.
class CameraShaderHooksTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        InstallRenderingWiring();
    }
    // Undoes SetUp in reverse. The test also removes the wiring itself, so the removal here is
    // then a second one and has to be harmless.
    void TearDown() override
    {
        UninstallRenderingWiring();
        SetCurrentCamera(nullptr);
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
    }
    // Makes a bare camera without a game object. The caller still has to call Reset and to destroy
    // it.
    Camera* MakeCamera()
    {
        return static_cast<Camera*>(
            Object::Produce(&Camera::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

TEST_F(CameraShaderHooksTest, TheHooksAnswerTheCurrentCameraAndItsRectanglesOverTheActiveTarget)
{
    const ShaderCameraHooks& hooks = GetShaderCameraHooks();
    EXPECT_EQ(hooks.getCurrentCamera(), nullptr);

    RenderTexture target(200, 100, 0, 0);
    ASSERT_TRUE(target.Create());
    RenderSurfaceHandle color = target.GetColorSurface();
    // Binds the surface on the device directly and not through the camera, so the rectangles below
    // are measured against 200x100 without the camera having a texture.
    m_Device.SetRenderTargets(1, &color, nullptr, 0, -1, 0);

    Camera* camera = MakeCamera();
    camera->Reset();
    // On 200x100 this covers x 100 to 300 and y -50 to 50. Clipping to the target leaves x 100 to
    // 200 and y 0 to 50, that is 100x50.
    camera->GetSettings().normalizedViewPortRect = Rectf(0.5f, -0.5f, 1.0f, 1.0f);
    SetCurrentCamera(camera);
    ASSERT_EQ(hooks.getCurrentCamera(), camera);

    const Rectf pixels = hooks.getPixelRect(*camera);
    EXPECT_FLOAT_EQ(pixels.x, 100.0f);
    EXPECT_FLOAT_EQ(pixels.y, 0.0f);
    EXPECT_FLOAT_EQ(pixels.width, 100.0f) << "clipped to the target";
    EXPECT_FLOAT_EQ(pixels.height, 50.0f);
    const Rectf own = hooks.getRenderTargetRect(*camera);
    EXPECT_FLOAT_EQ(own.width, 100.0f) << "rendering to its own target: the pixel rectangle";
    EXPECT_FLOAT_EQ(own.height, 50.0f);
    camera->SetActiveTexture(&target);
    const Rectf whole = hooks.getRenderTargetRect(*camera);
    EXPECT_FLOAT_EQ(whole.width, 200.0f) << "an active texture of its own: the whole texture";
    EXPECT_FLOAT_EQ(whole.height, 100.0f);
    // The texture is a local object, so the camera must drop its pointer before the texture goes
    // out of scope.
    camera->SetActiveTexture(nullptr);

    EXPECT_EQ(hooks.getTargetColorFormat(*camera), 7) << "HDR by default";
    camera->GetSettings().hdr = false;
    EXPECT_EQ(hooks.getTargetColorFormat(*camera), 0);

    // The camera is destroyed while the wiring is still installed, so the null answer comes from
    // forgetting the camera and not from a removed hook.
    DestroyAndFreeObject(camera);
    EXPECT_EQ(hooks.getCurrentCamera(), nullptr) << "a destroyed camera is forgotten";
    UninstallRenderingWiring();
    // The table is fetched again after the removal. Its entry can still be called and answers
    // null, so shader code needs no check for an empty hook.
    EXPECT_EQ(GetShaderCameraHooks().getCurrentCamera(), nullptr);
}
} // namespace
