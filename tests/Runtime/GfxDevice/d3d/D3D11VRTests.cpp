#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"
#include "Support/LogCapture.h"
#include "Support/NeutralVRModule.h"

namespace
{
// A headset module: it may present itself, ask for 16-bit depth and make
// the eye textures (or say it made one and hand back none).
class HeadsetModule : public NeutralVRModule
{
public:
    bool PresentsItself() override { return presents; }
    int32_t GetDepthBufferFormat() override { return depthFormat; }
    bool CreateEyeRenderSurface(void* device, void* surface, bool* flag, void** texture) override
    {
        // Counted before the refusal, so a declined request shows too: with makes set to false the
        // count still goes from 1 to 2.
        ++created;
        if (!makes)
            return false;
        *flag = true;
        *texture = nullptr;
        // With handsNull set the method still returns true and raises the flag, which gives the
        // contradictory answer that the last eye texture case needs.
        if (!handsNull)
        {
            // The untyped pointer has to be a RenderSurfaceBase, as the texture takes its width
            // and height from it.
            const RenderSurfaceBase& eye = *static_cast<const RenderSurfaceBase*>(surface);
            d3d11::Texture2DDesc desc;
            desc.width = static_cast<uint32_t>(eye.width);
            desc.height = static_cast<uint32_t>(eye.height);
            desc.format = 27;
            desc.bindFlags = d3d11::kBindRenderTarget | d3d11::kBindShaderResource;
            d3d11::Texture2D* made = nullptr;
            static_cast<d3d11::Device*>(device)->CreateTexture2D(&desc, nullptr, &made);
            SetD3D11DebugName(made, "EyeTexture");
            *texture = made;
        }
        return true;
    }
    bool DestroyEyeRenderSurface(void*, void* surface) override
    {
        // The pointer is kept for comparison only and is not read through later, since the surface
        // is destroyed by the time a test looks at the list.
        released.push_back(surface);
        return false;
    }

    bool presents = false;
    int32_t depthFormat = 2;
    bool makes = true;
    bool handsNull = false;
    int32_t created = 0;
    std::vector<void*> released;
};

class D3D11VR : public D3D11ShadingFixture
{
protected:
    void SetUp() override
    {
        D3D11ShadingFixture::SetUp();
        SetVRModuleInterface(&m_Headset);
    }
    void TearDown() override
    {
        // Surfaces go while the headset is still registered, because destroying an eye surface
        // calls back into the module.
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        SetVRModuleInterface(nullptr);
        D3D11ShadingFixture::TearDown();
    }
    bool Switch(int32_t width, int32_t height)
    {
        SwitchResolutionArgs args;
        args.window = reinterpret_cast<void*>(0x5150);
        args.backBufferWidth = args.width = width;
        args.backBufferHeight = args.height = height;
        args.vSyncCount = 1;
        int32_t counts[3] = {};
        return SwitchResolutionD3D11(args, counts);
    }
    RenderSurfaceHandle Eye(TextureID id, uint32_t flags)
    {
        // The list holds the handle until TearDown. A test that destroys a surface early must also
        // pop it, or TearDown would destroy it a second time.
        m_Surfaces.push_back(m_Device->CreateRenderColorSurface(id, 32, 16, 1, 1, kSurfaceDimension2D, 0, flags));
        return m_Surfaces.back();
    }

    HeadsetModule m_Headset;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(D3D11VR, AHeadsetThatPresentsItselfGetsSyncIntervalZeroAndNoFrameWait)
{
    ASSERT_TRUE(Switch(64, 32));
    // Emptying the record before each present makes the counts below belong to that one frame.
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();
    EXPECT_EQ(CountCalls("Present 1 0"), 1u);
    EXPECT_EQ(CountCalls("End"), 1u) << "the frame's event query";
    m_Headset.presents = true;
    d3d11kit::ClearStateRecord();
    m_Device->PresentFrame();
    EXPECT_EQ(CountCalls("Present 0 0"), 1u);
    EXPECT_EQ(CountCalls("End"), 0u);
    EXPECT_EQ(m_Device->GetCurrentSwapChainBufferIndex(), 0) << "one buffer";
}

TEST_F(D3D11VR, TheBackBufferAndShadowMapsFollowTheHeadsetsDepthFormat)
{
    ASSERT_TRUE(Switch(64, 32));
    EXPECT_EQ(m_Device->GetBackBufferDepthFormat(), 2);
    m_Headset.depthFormat = 1;
    // The size is unchanged, so this shows that a switch asks for the depth format again even when
    // nothing else differs.
    ASSERT_TRUE(Switch(64, 32));
    EXPECT_EQ(m_Device->GetBackBufferDepthFormat(), 1);
    const RenderDepthSurfaceD3D11& depth =
        *static_cast<const RenderDepthSurfaceD3D11*>(Device().GetMainSwapChain().GetDepthSurface(0));
    EXPECT_EQ(depth.depthFormat, 1);
    // A shadow map takes 16 bits too.
    m_Surfaces.push_back(
        m_Device->CreateRenderDepthSurface(31, 16, 16, 1, 1, kSurfaceDimension2D, 2, kSurfaceFlagShadowMap));
    EXPECT_EQ(d3d11kit::GetStateRecord().textures.back().format, 53u);
    EXPECT_EQ(Device().FindTextureD3D11(31)->format, 53u);
}

TEST_F(D3D11VR, EyeTexturesAreTheHeadsetsAndGoBackToIt)
{
    RenderSurfaceHandle eye = Eye(21, kSurfaceFlagVREyeTexture);
    const RenderColorSurfaceD3D11& color = *static_cast<const RenderColorSurfaceD3D11*>(eye);
    EXPECT_EQ(m_Headset.created, 1);
    EXPECT_EQ(d3d11kit::GetDebugName(color.texture), "EyeTexture");
    EXPECT_EQ(color.targetViewCount, 2u) << "the views are the device's";
    EXPECT_EQ(Device().FindTextureD3D11(21)->texture, color.texture);
    m_Device->DestroyRenderSurface(m_Surfaces.back());
    m_Surfaces.pop_back();
    EXPECT_EQ(m_Headset.released, std::vector<void*>{eye});

    // Other surfaces never ask; a declining headset leaves the texture to
    // the device.
    Eye(22, 0);
    EXPECT_EQ(m_Headset.created, 1);
    m_Headset.makes = false;
    RenderSurfaceHandle declined = Eye(23, kSurfaceFlagVREyeTexture);
    EXPECT_EQ(m_Headset.created, 2);
    EXPECT_EQ(d3d11kit::GetDebugName(static_cast<RenderColorSurfaceD3D11*>(declined)->texture),
              "RenderTexture-2D-32x16");

    // Made, it says, but no texture: the surface fails with the warning.
    m_Headset.makes = true;
    m_Headset.handsNull = true;
    LogCapture log;
    // Built by hand and not through Eye, so that the result of the platform call can be tested
    // directly. The record never enters m_Surfaces, which is why it is deallocated explicitly
    // below.
    RenderSurfaceHandle broken = m_Device->AllocRenderSurface(true);
    broken->width = 32;
    broken->height = 16;
    broken->textureId = 24;
    broken->flags = kSurfaceFlagVREyeTexture;
    broken->dimension = kSurfaceDimension2D;
    EXPECT_FALSE(m_Device->CreateColorRenderSurfacePlatform(broken, 0));
    EXPECT_EQ(log.Count("InitD3D11RenderColorSurface: VRDevice said it created a texture, but the texture is NULL. "
                        "VR platform drivers may be running with elevated privileges."),
              1);
    m_Device->DeallocRenderSurface(broken);
    // The one entry is the first eye texture. The failed surface was not handed to the headset,
    // and surfaces 22 and 23 live on until TearDown.
    EXPECT_EQ(m_Headset.released.size(), 1u);
}
} // namespace
