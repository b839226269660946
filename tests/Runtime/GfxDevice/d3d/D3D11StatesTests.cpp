/*
 * Checks how the D3D11 device turns the engine's blend, depth, stencil, raster and sampler
 * descriptions into D3D11 state objects. Blend states and samplers become objects when they are
 * asked for, and SetBlendState binds at once. Depth, stencil and raster settings are only
 * remembered until BeforeDrawCall, which builds the objects with the modifiers then in force and
 * binds what changed. The tests read the kit's record of created descriptions and context calls,
 * which Start empties after creating the device.
 */
#include <string>
#include <vector>

#include "D3D11KitFixture.h"
#include "Support/LogCapture.h"

namespace
{
// A device on the kit at a level, its state calls recorded from a clean
// record.
class D3D11States : public D3D11KitFixture
{
protected:
    // Offers the hardware a single feature level, so the device runs at that one. Clearing the
    // record last keeps what creation did out of the tests' counts. The check is not a fatal one
    // because gtest allows those only in functions that return void.
    GfxDeviceD3D11& Start(int32_t level, bool device1 = true)
    {
        d3d11kit::DeviceProfile profile;
        profile.factory.adapters = {MakeAdapter(u"States", 0x10DE, 1)};
        profile.hardwareLevels = {level};
        profile.hasDevice1 = device1;
        Use(profile, {});
        EXPECT_NE(Create(), nullptr) << printed;
        d3d11kit::ClearStateRecord();
        return *static_cast<GfxDeviceD3D11*>(m_Device);
    }
    const d3d11kit::StateRecord& Record() const { return d3d11kit::GetStateRecord(); }
};

TEST_F(D3D11States, BlendStatesAreInternedAndTranslated)
{
    GfxDeviceD3D11& device = Start(d3d11::kFeatureLevel11_0);
    BlendStateDesc alpha;
    alpha.renderTargets[0].srcBlend = 5;  // source alpha
    alpha.renderTargets[0].dstBlend = 10; // inverse source alpha
    alpha.renderTargets[0].srcBlendAlpha = 1;
    alpha.renderTargets[0].dstBlendAlpha = 10;
    alpha.renderTargets[0].writeMask = 8 | 1; // red and alpha
    DeviceBlendState* first = device.CreateBlendState(alpha);
    EXPECT_EQ(device.CreateBlendState(alpha), first);
    ASSERT_EQ(Record().blendStates.size(), 1u);
    const d3d11::RenderTargetBlendDesc& target = Record().blendStates[0].desc.renderTarget[0];
    EXPECT_TRUE(target.blendEnable);
    EXPECT_EQ(target.srcBlend, d3d11::kBlendSrcAlpha);
    EXPECT_EQ(target.destBlend, d3d11::kBlendInvSrcAlpha);
    EXPECT_EQ(target.destBlendAlpha, d3d11::kBlendInvSrcAlpha);
    // The engine's mask has red as 8 and alpha as 1, D3D11's has red as 1 and alpha as 8, so this
    // pair comes to 9 on both sides.
    EXPECT_EQ(target.renderTargetWriteMask, 1 | 8);
    // The name carries the translated factors: engine factor 5 stays 5, and 10 becomes D3D11's 6.
    EXPECT_EQ(d3d11kit::GetDebugName(reinterpret_cast<DeviceBlendStateD3D11*>(first)->object), "BlendState-5-6");

    // The replacing setting blends nothing.
    device.CreateBlendState(BlendStateDesc());
    EXPECT_FALSE(Record().blendStates.back().desc.renderTarget[0].blendEnable);

    // Logic operation XOR (engine 15): the later interface, operation 10.
    BlendStateDesc xorDesc;
    xorDesc.renderTargets[0].blendOp = 15;
    device.CreateBlendState(xorDesc);
    ASSERT_TRUE(Record().blendStates.back().logic);
    EXPECT_TRUE(Record().blendStates.back().desc.renderTarget[0].logicOpEnable);
    EXPECT_EQ(Record().blendStates.back().desc.renderTarget[0].logicOp, 10);

    // Set binds at once, and only on a change.
    device.SetBlendState(first);
    device.SetBlendState(first);
    EXPECT_EQ(Record().contextCalls, (std::vector<std::string>{"OMSetBlendState BlendState-5-6"}));
}

TEST_F(D3D11States, WithoutLogicOperationsOrAtLevel10ThePlainPathIsTaken)
{
    // Logic operations need the Device1 interface, and this device has neither that nor a level
    // above 10.0. The blend operation then falls back to plain add.
    GfxDeviceD3D11& device = Start(d3d11::kFeatureLevel10_0, false);
    BlendStateDesc xorDesc;
    xorDesc.renderTargets[0].blendOp = 15;
    device.CreateBlendState(xorDesc);
    ASSERT_FALSE(Record().blendStates.back().logic);
    EXPECT_EQ(Record().blendStates.back().desc.renderTarget[0].blendOp, d3d11::kBlendOpAdd);

    // Per-target blending needs 10.1: only target 0 is filled.
    BlendStateDesc perTarget;
    perTarget.flags = BlendStateDesc::kSeparateTargets;
    perTarget.renderTargets[1].srcBlend = 5;
    device.CreateBlendState(perTarget);
    EXPECT_FALSE(Record().blendStates.back().desc.independentBlendEnable);
    EXPECT_FALSE(Record().blendStates.back().desc.renderTarget[1].blendEnable);
}

TEST_F(D3D11States, DepthAndRasterObjectsAreBuiltAtDrawTimeWithTheModifiers)
{
    GfxDeviceD3D11& device = Start(d3d11::kFeatureLevel11_0);
    ASSERT_TRUE(GetGraphicsCaps().usesReversedZBuffer);
    DepthStateDesc depth;
    depth.depthFunc = 4; // less-equal
    RasterStateDesc raster;
    raster.slopeScaledDepthBias = 2.0f;
    raster.depthBias = 1;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetStencilState(device.CreateStencilState(StencilStateDesc()), 3);
    device.SetRasterState(device.CreateRasterState(raster));
    // The first argument adds to the constant bias and the second to the slope: 1 + 2 = 3 and 2 +
    // 1 = 3. With the reversed depth buffer both change sign, giving -3, and less-equal becomes
    // greater-equal for the same reason.
    device.SetGlobalDepthBias(2.0f, 1.0f);
    EXPECT_TRUE(Record().contextCalls.empty());

    device.BeforeDrawCall();
    ASSERT_EQ(Record().depthStencilStates.size(), 1u);
    EXPECT_EQ(Record().depthStencilStates[0].depthFunc, d3d11::kComparisonGreaterEqual);
    ASSERT_EQ(Record().rasterizerStates.size(), 1u);
    EXPECT_EQ(Record().rasterizerStates[0].slopeScaledDepthBias, -3.0f);
    EXPECT_EQ(Record().rasterizerStates[0].depthBias, -3);
    EXPECT_EQ(Record().rasterizerStates[0].cullMode, d3d11::kCullBack);
    // In the names, 7 is D3D11's greater-equal and the 3 that ends the raster name is back-face
    // culling. The 3 after the depth name is the stencil reference, which is passed at binding and
    // is not part of the object.
    EXPECT_EQ(Record().contextCalls, (std::vector<std::string>{"OMSetDepthStencilState DepthStencilState-1-7 3",
                                                               "RSSetState RasterizerState-0-3"}));
    device.BeforeDrawCall();
    EXPECT_EQ(Record().contextCalls.size(), 2u);

    // The reference alone changes: the same object bound again with it.
    device.SetStencilState(device.CreateStencilState(StencilStateDesc()), 4);
    device.BeforeDrawCall();
    EXPECT_EQ(Record().contextCalls.back(), "OMSetDepthStencilState DepthStencilState-1-7 4");
    EXPECT_EQ(Record().depthStencilStates.size(), 1u);
}

TEST_F(D3D11States, CullModeFaceSwapAndForcedCull)
{
    // With -1 nothing is forced, and the user's backface mode and the flip cancel each other out:
    // one of them turns back into front, both together leave back. A forced mode wins over the
    // flip, as 0 gives no culling in the row where the flip is set.
    const struct
    {
        bool userBackface;
        bool flips;
        int32_t forced;
        int32_t cull;
    } cases[] = {
        {false, false, -1, d3d11::kCullBack},
        {true, false, -1, d3d11::kCullFront},
        {false, true, -1, d3d11::kCullFront},
        {true, true, -1, d3d11::kCullBack},
        {false, true, 0, d3d11::kCullNone},
        {false, false, 1, d3d11::kCullFront},
    };
    for (const auto& c : cases)
    {
        // A fresh device each time: no object cached from the case before.
        DestroyDevice();
        GfxDeviceD3D11& device = Start(d3d11::kFeatureLevel11_0);
        device.SetRasterState(device.CreateRasterState(RasterStateDesc()));
        device.SetUserBackfaceMode(c.userBackface);
        device.SetRasterFlag(c.flips);
        device.SetForceCullMode(c.forced);
        device.BeforeDrawCall();
        ASSERT_EQ(Record().rasterizerStates.size(), 1u);
        EXPECT_EQ(Record().rasterizerStates[0].cullMode, c.cull) << c.userBackface << c.flips << c.forced;
    }

    GfxDeviceD3D11& device = *static_cast<GfxDeviceD3D11*>(m_Device);
    device.SetWireframe(true);
    device.BeforeDrawCall();
    EXPECT_EQ(Record().rasterizerStates.back().fillMode, d3d11::kFillWireframe);
    LogCapture log;
    // The capture starts after the wireframe draw, so it counts what these two calls log; 5 is not
    // a mode the device can translate.
    device.SetForceCullMode(5);
    device.BeforeDrawCall();
    EXPECT_EQ(log.Count("Unsupported cull mode!"), 1);
}

TEST_F(D3D11States, SamplerStatesFollowTheKeyAndTheLevel)
{
    GfxDeviceD3D11& device = Start(d3d11::kFeatureLevel11_0);
    // In a key the second figure picks the filter, the third the address mode and the fourth the
    // anisotropy. Level class 0 gets no anisotropic filter although its key asks for 8. Flag 2
    // asks for a comparison filter, where trilinear loses its linear mip step; with 4 added, 6
    // gives the plain filter again.
    const struct
    {
        SamplerKeyD3D11 key;
        int32_t levelClass;
        int32_t filter;
        int32_t address;
    } cases[] = {
        {{0.0f, 1, 0, 8, 0}, 0, d3d11::kFilterMinMagLinearMipPoint, d3d11::kAddressWrap},
        {{0.0f, 1, 1, 8, 0}, 5, d3d11::kFilterAnisotropic, d3d11::kAddressClamp},
        {{0.0f, 2, 1, 1, 0}, 5, d3d11::kFilterMinMagMipLinear, d3d11::kAddressClamp},
        {{0.0f, 0, 1, 1, 2}, 5, d3d11::kFilterComparisonMinMagMipPoint, d3d11::kAddressClamp},
        {{0.0f, 2, 1, 1, 2}, 5, d3d11::kFilterComparisonMinMagLinearMipPoint, d3d11::kAddressClamp},
        {{0.0f, 0, 1, 1, 6}, 5, d3d11::kFilterMinMagMipPoint, d3d11::kAddressClamp},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().d3d11FeatureLevelClass = c.levelClass;
        // The six keys differ, so each lookup makes a new object and the last record entry belongs
        // to it. A repeated key would answer from the cache and leave back() on the row before.
        d3d11::SamplerState* state = device.GetSamplerStateD3D11(c.key);
        ASSERT_NE(state, nullptr);
        const d3d11::SamplerDesc& made = Record().samplerStates.back();
        EXPECT_EQ(made.filter, c.filter) << int(c.key.filterMode) << " " << int(c.key.flags);
        EXPECT_EQ(made.addressU, c.address);
        EXPECT_EQ(made.maxAnisotropy, c.key.anisoLevel);
        EXPECT_EQ(made.comparisonFunc, d3d11::kComparisonGreater);
    }
    // The level class is 5 by now, while this state was made at 0. It still comes from the cache,
    // so the level is not part of the key, and the count stays at six.
    EXPECT_EQ(device.GetSamplerStateD3D11(cases[0].key), device.GetSamplerStateD3D11(cases[0].key));
    EXPECT_EQ(Record().samplerStates.size(), 6u);
}

TEST_F(D3D11States, DestructionReleasesEveryStateObject)
{
    GfxDeviceD3D11& device = Start(d3d11::kFeatureLevel11_0);
    device.CreateBlendState(BlendStateDesc());
    device.SetDepthState(device.CreateDepthState(DepthStateDesc()));
    device.SetRasterState(device.CreateRasterState(RasterStateDesc()));
    // The depth and raster objects are built here, so without this call the release check would
    // not cover them.
    device.BeforeDrawCall();
    device.GetSamplerStateD3D11({0.0f, 0, 0, 1, 0});
    EXPECT_EQ(dxgi::GetLiveObjectCount("SamplerState"), 1);
    DestroyDevice();
    EXPECT_EQ(dxgi::GetLiveObjectReport(), "");
}
} // namespace
