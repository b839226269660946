/*
 * Checks how the running device turns state objects, shader constants and rectangles into Direct3D
 * calls, and above all which calls it leaves out. The fixture creates a device and empties the
 * kit's call record, so a test sees just what its own setters send. The device remembers what it
 * sent last, which makes the order of setters within a test significant; InvalidateState drops
 * that memory. Constants behave differently from render states: they wait in a cache until
 * BeforeDrawCall flushes them.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "D3D9KitFixture.h"
#include "Support/LogCapture.h"

namespace
{
class D3D9States : public D3D9KitFixture
{
protected:
    void SetUp() override
    {
        D3D9KitFixture::SetUp();
        d3d9kit::DeviceProfile profile = d3d9kit::MakeStandardProfile();
        // The caps are put into the profile before the device is created from it, so that the bias
        // and scissor states are available to the tests.
        profile.adapters[0].caps.rasterCaps =
            d3d9::kRasterDepthBias | d3d9::kRasterSlopeScaleDepthBias | d3d9::kRasterScissorTest;
        profile.adapters[0].caps.primitiveMiscCaps = d3d9::kPrimitiveMiscBlendOp;
        Use(profile);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
        // m_Device without checking it.
        ASSERT_NE(Create(), nullptr);
        d3d9kit::ClearCalls();
    }
    static std::vector<std::string> States() { return CallsStartingWith("SetRenderState"); }
};

TEST_F(D3D9States, BlendStatesSendOnlyWhatChangedUntilInvalidated)
{
    BlendStateDesc off;
    BlendStateDesc alpha;
    // The description uses its own numbering, which is translated on the way out: 5 happens to
    // stay 5 for SRCBLEND, while 10 arrives as 6 for DESTBLEND.
    alpha.renderTargets[0].srcBlend = 5;  // SrcAlpha
    alpha.renderTargets[0].dstBlend = 10; // OneMinusSrcAlpha
    alpha.renderTargets[0].blendOp = 3;   // Min: refused without min/max
    DeviceBlendState* offState = m_Device->CreateBlendState(off);
    // Equal descriptions share one object, so state objects can be compared by pointer.
    EXPECT_EQ(m_Device->CreateBlendState(off), offState);
    DeviceBlendState* alphaState = m_Device->CreateBlendState(alpha);

    GetGraphicsCaps().hasBlendMinMax = false;
    m_Device->SetBlendState(offState);
    // With blending off the factors have no effect and are not sent; the write mask and the switch
    // are enough.
    EXPECT_EQ(States(),
              (std::vector<std::string>{"SetRenderState COLORWRITEENABLE 15", "SetRenderState ALPHABLENDENABLE 0"}));
    d3d9kit::ClearCalls();
    m_Device->SetBlendState(offState);
    EXPECT_TRUE(States().empty());
    m_Device->SetBlendState(alphaState);
    // The write mask is still 15 and is skipped. No blend operation appears either, because Min
    // was refused by the caps set above.
    EXPECT_EQ(States(), (std::vector<std::string>{"SetRenderState SRCBLEND 5", "SetRenderState DESTBLEND 6",
                                                  "SetRenderState ALPHABLENDENABLE 1"}));
    d3d9kit::ClearCalls();
    m_Device->InvalidateState();
    // Whatever InvalidateState sends itself is dropped from the record, leaving the calls of the
    // next setter.
    d3d9kit::ClearCalls();
    m_Device->SetBlendState(offState);
    EXPECT_EQ(States(),
              (std::vector<std::string>{"SetRenderState COLORWRITEENABLE 15", "SetRenderState ALPHABLENDENABLE 0"}));
}

TEST_F(D3D9States, MirroredWorldSwapsCullingAndStencilFaces)
{
    RasterStateDesc back;
    DeviceRasterState* raster = m_Device->CreateRasterState(back);
    StencilStateDesc stencil;
    stencil.enabled = 1;
    stencil.front.func = 3; // Equal
    stencil.back.func = 6;  // NotEqual
    DeviceStencilState* stencilState = m_Device->CreateStencilState(stencil);
    m_Device->SetRasterState(raster);
    // Before mirroring, the front function goes to STENCILFUNC and the back one to
    // CCW_STENCILFUNC, with cull mode 3.
    m_Device->SetStencilState(stencilState, 2);
    std::vector<std::string> states = States();
    EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState CULLMODE 3"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState STENCILFUNC 3"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState CCW_STENCILFUNC 6"), states.end());

    d3d9kit::ClearCalls();
    // Mirroring reverses the winding of triangles, so cull mode 3 becomes 2 and the two stencil
    // functions trade places. The flag alone triggers this; neither state object is set again.
    m_Device->SetRasterFlag(true);
    states = States();
    EXPECT_EQ(states.front(), "SetRenderState CULLMODE 2");
    EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState STENCILFUNC 6"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState CCW_STENCILFUNC 3"), states.end());

    // User back-face mode toggled twice comes back to the mirrored winding.
    d3d9kit::ClearCalls();
    // This mode flips the winding on top of the mirroring: 2 becomes 3, and the second call turns
    // it back to 2.
    m_Device->SetUserBackfaceMode(true);
    m_Device->SetUserBackfaceMode(false);
    EXPECT_EQ(States(), (std::vector<std::string>{"SetRenderState CULLMODE 3", "SetRenderState CULLMODE 2"}));
}

TEST_F(D3D9States, DepthBiasIsScaledAndSentOnceForTheSameSum)
{
    RasterStateDesc desc;
    desc.depthBias = 1000;
    desc.slopeScaledDepthBias = 2.0f;
    DeviceRasterState* raster = m_Device->CreateRasterState(desc);
    m_Device->SetRasterState(raster);
    // 1000 times 1.44e-6 is 0.00144. The product is formed in double and narrowed once, since the
    // comparison below is bit for bit.
    const float scaled = static_cast<float>(1000.0 * 1.44e-6);
    uint32_t bits;
    // SetRenderState takes a 32-bit integer, so a float travels as its bit pattern and not as a
    // converted number.
    std::memcpy(&bits, &scaled, sizeof(bits));
    uint32_t slopeBits;
    const float slope = 2.0f;
    std::memcpy(&slopeBits, &slope, sizeof(slopeBits));
    std::vector<std::string> states = States();
    EXPECT_NE(std::find(states.begin(), states.end(), "SetRenderState DEPTHBIAS " + std::to_string(bits)),
              states.end());
    EXPECT_NE(
        std::find(states.begin(), states.end(), "SetRenderState SLOPESCALEDEPTHBIAS " + std::to_string(slopeBits)),
        states.end());
    d3d9kit::ClearCalls();
    m_Device->SetRasterState(raster);
    EXPECT_TRUE(States().empty());
}

TEST_F(D3D9States, ConstantsCombineIntoRangesAndStayInsideTheCache)
{
    const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    D3D9ConstantCache& cache = m_Device->GetVertexConstants();
    cache.Write(10, a, 1, nullptr);
    m_Device->BeforeDrawCall();
    // Writing the same values again marks nothing for sending, so the two flushes together produce
    // one call.
    cache.Write(10, a, 1, nullptr);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"), std::vector<std::string>{"SetVertexShaderConstantF 10 1"});

    d3d9kit::ClearCalls();
    // The two writes cover registers 10 to 11 and 12 to 13 and are merged into one range of four.
    // Register 10 already holds these values but is still sent as part of its write.
    cache.Write(10, a, 2, nullptr);
    cache.Write(12, a, 2, nullptr);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"), std::vector<std::string>{"SetVertexShaderConstantF 10 4"});
    // Register 13 is the second one of the second write, so it starts with a[4], which is 5.
    EXPECT_EQ(d3d9kit::GetVertexConstant(13)[0], 5.0f);

    // Offsets and counts from a shader file past the end: cut, logged once.
    d3d9kit::ClearCalls();
    LogCapture log;
    const int owner = 0;
    std::vector<float> many(4 * 8, 9.0f);
    // Registers 252 to 259 are cut to 252 to 255, hence the count of 4. The writes at 300 and at
    // -3 lie wholly outside and add nothing. All three name the same owner, which is why one
    // message is expected.
    cache.Write(252, many.data(), 8, &owner);
    cache.Write(300, many.data(), 2, &owner);
    cache.Write(-3, many.data(), 2, &owner);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(CallsStartingWith("SetVertexShaderConstantF"),
              std::vector<std::string>{"SetVertexShaderConstantF 252 4"});
    EXPECT_EQ(log.Count("outside the 256 registers"), 1);
}

TEST_F(D3D9States, ViewportFlipsOnTheBackBufferAndWritesTheHalfPixelOffset)
{
    // Direct3D counts rows from the top, so the y sent is 600 - 20 - 100 = 480. The offset in
    // register 255 is one over the width, negated, and one over the height. GetViewport still
    // returns the unflipped 20.
    m_Device->SetViewport(Rectf(10, 20, 200, 100));
    EXPECT_EQ(CallsStartingWith("SetViewport"), std::vector<std::string>{"SetViewport 10 480 200 100"});
    const float* offset = d3d9kit::GetVertexConstant(255);
    EXPECT_EQ(offset[0], -1.0f / 200.0f);
    EXPECT_EQ(offset[1], 1.0f / 100.0f);
    EXPECT_EQ(offset[2], 0.0f);
    EXPECT_EQ(m_Device->GetViewport().y, 20.0f);

    d3d9kit::ClearCalls();
    m_Device->SetScissorRect(Rectf(0, 0, 50, 60));
    m_Device->SetScissorRect(Rectf(0, 0, 50, 60));
    m_Device->DisableScissor();
    m_Device->DisableScissor();
    EXPECT_EQ(States(),
              (std::vector<std::string>{"SetRenderState SCISSORTESTENABLE 1", "SetRenderState SCISSORTESTENABLE 0"}));
    // The scissor is sent as corners rather than as a size: a height of 60 from the bottom of 600
    // rows becomes top 540 and bottom 600.
    EXPECT_EQ(CallsStartingWith("SetScissorRect").front(), "SetScissorRect 0 540 50 600");
}
} // namespace
