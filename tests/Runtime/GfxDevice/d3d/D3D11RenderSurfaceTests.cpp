/*
 * Checks the Direct3D 11 render surfaces on a kit device: which textures and views a surface gets,
 * how targets are bound and cleared, and how pixels are resolved, copied and read back. Each
 * fixture builds on the one before, adding depth surfaces, a filter for target calls, colour
 * surfaces, then a small target with known pixels. Surfaces made by the helpers are collected in
 * m_Surfaces and destroyed through the device that made them. Most tests prepare their surfaces,
 * clear the kit's record, act, and compare the calls recorded since, so set-up has to come before
 * the clearing.
 */
#include <string>
#include <vector>

#include "D3D11ShadingFixture.h"
#include "Kits/DXGI/DxgiObject.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Compute.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"

namespace
{
// Owns the surfaces made through its helpers. A test that destroys one itself has to take it out
// of m_Surfaces, or it would be destroyed a second time.
class D3D11RenderSurfaces : public D3D11ShadingFixture
{
protected:
    // The surfaces are destroyed through m_Device, so this has to run while the device is still
    // there.
    void TearDown() override
    {
        DestroySurfaces();
        D3D11ShadingFixture::TearDown();
    }
    // Binds the back buffers first, because destroying an active surface logs a warning and makes
    // a switch of its own, which would disturb tests that count either. The list is emptied at the
    // end, so a further call, as from TearDown, destroys nothing twice.
    void DestroySurfaces()
    {
        RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
        m_Device->SetRenderTargets(1, &back, m_Device->GetBackBufferDepthSurface(), 0, 0, 0);
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        m_Surfaces.clear();
    }
    // The size is fixed at 64 x 32, which the expected debug names and messages rely on. The
    // reference is to the surface and not to the list's element, so it stays valid when later
    // calls make the list grow; it ends with DestroySurfaces.
    RenderDepthSurfaceD3D11& Depth(TextureID id, int32_t samples, int32_t slices, int32_t dimension, int32_t format,
                                   uint32_t flags = 0)
    {
        m_Surfaces.push_back(m_Device->CreateRenderDepthSurface(id, 64, 32, samples, slices, dimension, format, flags));
        return *static_cast<RenderDepthSurfaceD3D11*>(m_Surfaces.back());
    }
    // Existing surfaces go before Start gets the new profile, so references from earlier helper
    // calls are dead afterwards. Each key of `quality` is a format shifted left by eight bits with
    // the sample count in the low byte, and the value is the number of quality levels; a pair that
    // is not listed is not granted.
    void StartAt(int32_t level, const std::map<uint32_t, uint32_t>& quality = {})
    {
        DestroySurfaces();
        d3d11kit::DeviceProfile profile;
        profile.hardwareLevels = {level};
        profile.qualityLevels = quality;
        Start(profile);
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST(D3D11DepthFormats, ByDepthFormatShadowUseAndLevel)
{
    struct Case
    {
        int32_t depthFormat;
        bool shadow;
        bool sixteenBit;
        int32_t level;
        DepthSurfaceFormatsD3D11 formats;
    };
    // Expected formats stand in the order texture, depth view, shader view. Shadow use asks for
    // three different formats at any level listed here, while on 9.x a surface without shadow use
    // gets one format for all three. The 16-bit flag gives depth format 2 at 11.0 the same row
    // that 9.3 gives without it. Depth format 0 gives zeros, which means no texture.
    const Case cases[] = {
        {0, true, false, d3d11::kFeatureLevel11_0, {0, 0, 0}},
        {2, true, true, d3d11::kFeatureLevel11_0, {53, 55, 56}},
        {2, true, false, d3d11::kFeatureLevel9_3, {53, 55, 56}},
        {1, true, false, d3d11::kFeatureLevel10_0, {39, 40, 41}},
        {1, false, false, d3d11::kFeatureLevel9_3, {55, 55, 55}},
        {1, false, false, d3d11::kFeatureLevel10_0, {53, 55, 56}},
        {2, false, false, d3d11::kFeatureLevel9_1, {45, 45, 45}},
        {2, false, false, d3d11::kFeatureLevel11_0, {19, 20, 21}},
    };
    for (const Case& c : cases)
    {
        const DepthSurfaceFormatsD3D11 got =
            GetDepthSurfaceFormatsD3D11(c.depthFormat, c.shadow, c.sixteenBit, c.level);
        // The level is printed in hexadecimal, the form in which feature levels are readable: 11.0
        // is b000.
        EXPECT_EQ(got.texture, c.formats.texture) << c.depthFormat << " " << c.shadow << " " << std::hex << c.level;
        EXPECT_EQ(got.depthView, c.formats.depthView);
        EXPECT_EQ(got.shaderView, c.formats.shaderView);
    }
}

TEST_F(D3D11RenderSurfaces, DepthSurfacesGetTheirTextureAndViewsByLevel)
{
    // A non-zero id makes the depth readable by shaders: the texture then needs both bind flags
    // and a typeless format, since the depth view and the shader view read it under different
    // formats.
    RenderDepthSurfaceD3D11& sampled = Depth(12, 1, 1, kSurfaceDimension2D, 2, kSurfaceFlagShadowMap);
    ASSERT_NE(sampled.texture, nullptr);
    EXPECT_NE(sampled.depthView, nullptr);
    EXPECT_NE(sampled.view, nullptr);
    EXPECT_EQ(d3d11kit::GetDebugName(sampled.view), "RenderTexture-SRV-12-depth-64x32");
    EXPECT_EQ(d3d11kit::GetDebugName(sampled.texture), "RenderTexture-2D-64x32");
    // The reference follows the kit's record as it grows, so the later checks on textures[1] and
    // back() see the surfaces made further down.
    const d3d11kit::StateRecord& made = d3d11kit::GetStateRecord();
    ASSERT_EQ(made.textures.size(), 1u);
    EXPECT_EQ(made.textures[0].format, d3d11::kFormatR32Typeless);
    EXPECT_EQ(made.textures[0].bindFlags, d3d11::kBindDepthStencil | d3d11::kBindShaderResource);
    EXPECT_EQ(made.depthStencilViews[0].format, d3d11::kFormatD32Float);

    // A surface shaders never sample gets no view; depth format 0 nothing.
    RenderDepthSurfaceD3D11& plain = Depth(0, 1, 1, kSurfaceDimension2D, 2);
    EXPECT_TRUE(plain.texture != nullptr && plain.view == nullptr && plain.depthView != nullptr);
    EXPECT_EQ(made.textures[1].bindFlags, d3d11::kBindDepthStencil);
    // The texture count stays at 2 below, which shows that nothing was even created for this
    // surface.
    RenderDepthSurfaceD3D11& none = Depth(13, 1, 1, kSurfaceDimension2D, 0);
    EXPECT_TRUE(none.texture == nullptr && none.view == nullptr && none.depthView == nullptr);
    EXPECT_EQ(made.textures.size(), 2u);

    // Arrays keep their slices in both views.
    RenderDepthSurfaceD3D11& array = Depth(14, 1, 3, kSurfaceDimension2DArray, 1);
    EXPECT_EQ(made.textures.back().arraySize, 3u);
    EXPECT_EQ(made.depthStencilViews.back().viewDimension, d3d11::kDsvDimensionTexture2DArray);
    EXPECT_EQ(made.depthStencilViews.back().arraySize, 3u);
    EXPECT_EQ(made.views.back().viewDimension, d3d11::kSrvDimensionTexture2DArray);
    EXPECT_EQ(array.dimension, kSurfaceDimension2DArray);
}

TEST_F(D3D11RenderSurfaces, CubeDepthSurfacesByLevel)
{
    // (The start-up asks for no level below 10.0: the 9.x rows of the depth
    // table are checked on the table alone.)
    const std::pair<int32_t, int32_t> cases[] = {{d3d11::kFeatureLevel10_0, kSurfaceDimensionCube},
                                                 {d3d11::kFeatureLevel10_1, kSurfaceDimension2D},
                                                 {d3d11::kFeatureLevel11_0, kSurfaceDimension2D}};
    // The surface reports the dimension it really got: a cube stays a cube at 10.0 and is reported
    // as 2D from 10.1 on. StartAt also destroys the cube of the previous pass, so `cube` is used
    // only within its own pass.
    for (const auto& c : cases)
    {
        StartAt(c.first);
        RenderDepthSurfaceD3D11& cube = Depth(0, 1, 1, kSurfaceDimensionCube, 2);
        EXPECT_NE(cube.texture, nullptr) << std::hex << c.first;
        EXPECT_EQ(cube.dimension, c.second) << std::hex << c.first;
    }
}

TEST_F(D3D11RenderSurfaces, SampleCountsFallToWhatTheDeviceGrants)
{
    // 2 samples exist for the 24-bit depth texture format, 4 do not.
    StartAt(d3d11::kFeatureLevel11_0, {{d3d11::kFormatR32G8X24Typeless << 8 | 2u, 1}});
    LogCapture log;
    // Four samples are asked for and not granted, two are: the texture is made with 2, its depth
    // view takes the multisampled dimension, and the change is logged.
    RenderDepthSurfaceD3D11& four = Depth(0, 4, 1, kSurfaceDimension2D, 2);
    ASSERT_NE(four.texture, nullptr);
    EXPECT_EQ(d3d11kit::GetStateRecord().textures.back().sampleCount, 2u);
    EXPECT_EQ(d3d11kit::GetStateRecord().depthStencilViews.back().viewDimension, d3d11::kDsvDimensionTexture2DMS);
    EXPECT_EQ(log.Count("RenderTexture's (64 x 32) anti-aliasing changed from 4 to 2 due hardware limitations."), 1);

    // None for 16-bit: one sample, and a sample-only surface below 11.0
    // makes no depth-stencil view.
    RenderDepthSurfaceD3D11& one = Depth(0, 8, 1, kSurfaceDimension2D, 1);
    // The profile lists no sample count for this format, so the 8 asked for fall to 1, which needs
    // no entry.
    EXPECT_EQ(d3d11kit::GetStateRecord().textures.back().sampleCount, 1u);
    EXPECT_NE(one.depthView, nullptr);
    StartAt(d3d11::kFeatureLevel10_1);
    RenderDepthSurfaceD3D11& sampleOnly = Depth(16, 1, 1, kSurfaceDimension2D, 2, kSurfaceFlagSampleOnly);
    EXPECT_TRUE(sampleOnly.texture != nullptr && sampleOnly.depthView == nullptr && sampleOnly.view != nullptr);
    EXPECT_EQ(d3d11kit::GetStateRecord().textures.back().bindFlags, d3d11::kBindShaderResource);
}
} // namespace

namespace
{
class D3D11RenderTargets : public D3D11RenderSurfaces
{
protected:
    // Keeps only the calls starting with OM or Clear, in their order, so binding shaders, buffers
    // or viewports along the way does not upset the comparisons. Anything else with those
    // prefixes, such as a blend state, would be kept too.
    std::vector<std::string> TargetCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : Calls())
            if (call.compare(0, 2, "OM") == 0 || call.compare(0, 5, "Clear") == 0)
                calls.push_back(call);
        return calls;
    }
};

TEST_F(D3D11RenderTargets, TheSameSetUpBindsOnceUnlessForced)
{
    RenderDepthSurfaceD3D11& depth = Depth(0, 1, 1, kSurfaceDimension2D, 2);
    // The record prints views by debug name, so the view is named to be recognised in the expected
    // calls.
    SetD3D11DebugName(depth.depthView, "Depth");
    RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    d3d11kit::ClearStateRecord();
    m_Device->SetRenderTargets(1, &color, &depth, 0, 0, 0);
    m_Device->SetRenderTargets(1, &color, &depth, 0, 0, 0);
    EXPECT_EQ(TargetCalls(), (std::vector<std::string>{"OMSetRenderTargets 1 null Depth"}));
    // The last three arguments are mip, face and flags, and flag 16 forces a bind. After the first
    // bind, the forced call, mip 1 and face 7 make one each, four in all. Face 5 makes none,
    // because 7 had already been limited to 5 before the set-ups were compared.
    m_Device->SetRenderTargets(1, &color, &depth, 0, 0, 16);
    m_Device->SetRenderTargets(1, &color, &depth, 1, 0, 0);
    m_Device->SetRenderTargets(1, &color, &depth, 1, 7, 0);
    m_Device->SetRenderTargets(1, &color, &depth, 1, 5, 0);
    EXPECT_EQ(TargetCalls().size(), 4u) << "forced, a new mip, a new face; face 7 is face 5";
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), &depth);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
}

TEST_F(D3D11RenderTargets, ClearsReachTheAppliedDepthViewReversedWhenTheBufferIs)
{
    RenderDepthSurfaceD3D11& depth = Depth(0, 1, 1, kSurfaceDimension2D, 2);
    SetD3D11DebugName(depth.depthView, "Depth");
    RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &color, &depth, 0, 0, 0);
    const float black[4] = {0, 0, 0, 1};
    // The caps are shared by the whole process, so the value is kept and put back.
    const bool reversed = GetGraphicsCaps().usesReversedZBuffer;
    GetGraphicsCaps().usesReversedZBuffer = false;
    d3d11kit::ClearStateRecord();
    // Clear takes 1 for colour, 2 for depth and 4 for stencil, while Direct3D takes 1 for depth
    // and 2 for stencil: 7 becomes 3, 2 becomes 1 and 4 becomes 2. With a reversed buffer the
    // depth is one minus the value given, so 1.0 arrives as 0 and 0.25 as 0.75. The colour bit
    // adds no call here, where the colour view is recorded as null.
    m_Device->Clear(7, black, 1.0f, 3);
    GetGraphicsCaps().usesReversedZBuffer = true;
    m_Device->Clear(2, black, 1.0f, 0);
    m_Device->Clear(4, black, 0.25f, 9);
    GetGraphicsCaps().usesReversedZBuffer = reversed;
    m_Device->Clear(1, black, 1.0f, 0);
    EXPECT_EQ(TargetCalls(),
              (std::vector<std::string>{"ClearDepthStencilView Depth 3 1 3", "ClearDepthStencilView Depth 1 0 0",
                                        "ClearDepthStencilView Depth 2 0.75 9"}));
}

TEST_F(D3D11RenderTargets, RandomWriteTargetsBindAfterTheColoursUntilCleared)
{
    const ComputeBufferID id = 31;
    m_Device->CreateComputeBuffer(id, 4, 4, kComputeBufferRaw);
    RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    // Set before the record is cleared, so what is checked is that the next SetRenderTargets
    // brings the buffer along.
    m_Device->SetRandomWriteTargetBuffer(2, id);
    d3d11kit::ClearStateRecord();
    m_Device->SetRenderTargets(1, &color, nullptr, 0, 0, 0);
    m_Device->ClearRandomWriteTargets();
    m_Device->ClearRandomWriteTargets();
    // The first call reads: one colour view (null), no depth view, then unordered access views
    // from slot 1 on. Colours and these views share one range of slots, so with one colour the
    // range starts at 1 and needs an empty place before the buffer in slot 2. The second
    // ClearRandomWriteTargets finds nothing left to remove and binds nothing.
    EXPECT_EQ(TargetCalls(), (std::vector<std::string>{
                                 "OMSetRenderTargetsAndUnorderedAccessViews 1 null null 1 null ComputeBuffer-UAV-4x4",
                                 "OMSetRenderTargets 1 null null"}))
        << "slot 1 is empty; clearing binds again once";
    m_Device->DestroyComputeBuffer(id);
}

TEST_F(D3D11RenderTargets, DestroyingTheActiveDepthSurfaceSwitchesToTheBackBuffer)
{
    RenderDepthSurfaceD3D11& depth = Depth(0, 1, 1, kSurfaceDimension2D, 2);
    RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &color, &depth, 0, 0, 0);
    LogCapture log;
    d3d11kit::ClearStateRecord();
    m_Device->DestroyRenderSurface(m_Surfaces.back());
    // The surface is already destroyed; without this the tear-down would destroy it again.
    m_Surfaces.pop_back();
    EXPECT_EQ(log.Count("RenderTexture warning: Destroying active render texture. Switching to backbuffer."), 1);
    EXPECT_EQ(TargetCalls(), (std::vector<std::string>{"OMSetRenderTargets 1 null null"}));
    // The whole set-up moves to the back buffer, its depth surface included, and not just the
    // colour.
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), m_Device->GetBackBufferDepthSurface());
}

TEST_F(D3D11RenderTargets, ComputeOnTheActiveDepthTextureSwitchesToTheBackBuffer)
{
    RenderDepthSurfaceD3D11& depth = Depth(21, 1, 1, kSurfaceDimension2D, 2);
    RenderSurfaceHandle color = m_Device->GetBackBufferColorSurface();
    m_Device->SetRenderTargets(1, &color, &depth, 0, 0, 0);
    // Both ids get the same view, so the outcome can depend only on the id: 22 is not the active
    // depth texture although it shows the same pixels, and 21 is.
    ComputeTextureD3D11 texture;
    texture.view = depth.view;
    Device().SetComputeTextureD3D11(21, texture);
    Device().SetComputeTextureD3D11(22, texture);
    const TextureID ids[2] = {22, 21};
    const ComputeTextureBindD3D11 binds[2] = {{0, kNoComputeSampler}, {1, kNoComputeSampler}};
    ComputeResourcesD3D11 resources;
    // The resources hold plain pointers to the two arrays, which must outlive both updates. A
    // count of 1 takes in texture 22 alone, and raising it to 2 adds texture 21.
    resources.textureCount = 1;
    resources.textures = ids;
    resources.textureBinds = binds;
    d3d11kit::ClearStateRecord();
    Device().UpdateComputeResourcesD3D11(resources);
    EXPECT_TRUE(TargetCalls().empty()) << "texture 22 is no target";
    resources.textureCount = 2;
    Device().UpdateComputeResourcesD3D11(resources);
    EXPECT_EQ(TargetCalls(), (std::vector<std::string>{"OMSetRenderTargets 1 null null"}));
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), m_Device->GetBackBufferDepthSurface());
    // Puts empty records back, since the view they hold belongs to a surface that the tear-down
    // destroys.
    Device().SetComputeTextureD3D11(21, ComputeTextureD3D11());
    Device().SetComputeTextureD3D11(22, ComputeTextureD3D11());
}
} // namespace

namespace
{
class D3D11ColorSurfaces : public D3D11RenderTargets
{
protected:
    // Makes square surfaces. Flags come before the format here, the other way round from the
    // device's own function, so that most callers can leave the format out.
    RenderColorSurfaceD3D11& Color(TextureID id, int32_t size, int32_t samples, int32_t slices, int32_t dimension,
                                   uint32_t flags = 0, int32_t format = 0)
    {
        m_Surfaces.push_back(
            m_Device->CreateRenderColorSurface(id, size, size, samples, slices, dimension, format, flags));
        return *static_cast<RenderColorSurfaceD3D11*>(m_Surfaces.back());
    }
    // Finds the view for a face, mip and slice. `linear` selects one of the pair kept for each:
    // true is the view used while sRGB writing is off, false the one used while it is on.
    static d3d11::RenderTargetView* View(const RenderColorSurfaceD3D11& surface, int32_t face, bool linear,
                                         int32_t mip = 0, int32_t slice = 0)
    {
        return FindRenderTargetViewD3D11(surface, RenderTargetViewKeyD3D11(face, linear, mip, slice));
    }
};

TEST_F(D3D11ColorSurfaces, ViewsComePerMipFaceAndSliceInPairs)
{
    struct Case
    {
        int32_t size;
        int32_t slices;
        int32_t dimension;
        uint32_t flags;
        uint32_t mips;
        uint32_t views;
    };
    const uint32_t mipmapped = kSurfaceFlagMipMaps;
    // Each view comes twice, sRGB and linear. A size of 256 has nine mips down to 1, so 18 views;
    // with automatic mips only mip 0 is a target, so 2. A cube of size 4 has three mips with one
    // view of all faces and six single ones: 3 x 7 x 2 = 42. Three array slices give (1 + 3) x 2 =
    // 8, four slices of a volume (1 + 4) x 2 = 10.
    const Case cases[] = {
        {256, 1, kSurfaceDimension2D, mipmapped, 9, 18},
        {256, 1, kSurfaceDimension2D, mipmapped | kSurfaceFlagAutoMips, 9, 2},
        {4, 1, kSurfaceDimensionCube, mipmapped, 3, 42},
        {8, 3, kSurfaceDimension2DArray, 0, 1, 8},
        {8, 4, kSurfaceDimension3D, 0, 1, 10},
    };
    for (const Case& c : cases)
    {
        RenderColorSurfaceD3D11& surface = Color(12, c.size, 1, c.slices, c.dimension, c.flags);
        ASSERT_NE(surface.texture, nullptr) << c.dimension;
        EXPECT_EQ(DescribeTextureD3D11(surface.texture).mips, c.mips) << c.dimension;
        EXPECT_EQ(surface.targetViewCount, c.views) << c.dimension << " " << c.flags;
        EXPECT_EQ(surface.mipView != nullptr, c.mips > 1);
        EXPECT_EQ(d3d11kit::GetDebugName(surface.view),
                  "RenderTexture-SRV-12-color-" + std::to_string(c.size) + "x" + std::to_string(c.size));
        const TextureD3D11* record = Device().FindTextureD3D11(12);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->native);
        EXPECT_EQ(record->texture, surface.texture);
        // Every pass uses id 12 again, so the surface and its texture record have to go before the
        // next one.
        DestroySurfaces();
        EXPECT_EQ(Device().FindTextureD3D11(12), nullptr) << "the surface's record goes with it";
    }
    // The all-faces view of a cube mip comes before its faces.
    RenderColorSurfaceD3D11& cube = Color(0, 4, 1, 1, kSurfaceDimensionCube);
    // Slice 0xFFFF marks the view of all faces. Entries 0 and 1 are that pair and each face has
    // the next two, so face 5 takes 12 and 13, with the linear view second.
    EXPECT_EQ(cube.targetViews[0].key, RenderTargetViewKeyD3D11(0, false, 0, 0xFFFF));
    EXPECT_EQ(cube.targetViews[13].key, RenderTargetViewKeyD3D11(5, true, 0, 0));
    EXPECT_EQ(d3d11kit::GetStateRecord().renderTargetViews.back().firstArraySlice, 5u);
    // Id 0 means no texture id, so no record is made for the surface.
    EXPECT_EQ(Device().FindTextureD3D11(0), nullptr);
}

TEST_F(D3D11ColorSurfaces, TargetsBindTheViewOfTheirKeyAndMipsAreMadeWhenLeft)
{
    RenderColorSurfaceD3D11& color = Color(11, 64, 1, 1, kSurfaceDimension2D, kSurfaceFlagSRGB);
    RenderSurfaceHandle target = &color;
    d3d11kit::ClearStateRecord();
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), View(color, 0, true));
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    m_Device->SetSRGBWrite(true);
    // The set-up has the same surface, mip and face as before; only the sRGB state differs, and
    // the other view of the pair is bound.
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), View(color, 0, false));
    EXPECT_EQ(CountCalls("OMSetRenderTargets"), 2u) << "the same set-up once; the sRGB change binds again";
    m_Device->SetSRGBWrite(false);

    // A cube face past 5 binds face 5's view.
    RenderColorSurfaceD3D11& cube = Color(0, 8, 1, 1, kSurfaceDimensionCube);
    target = &cube;
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 7, 0);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), View(cube, 5, true));

    // Automatic mips: made once, when the surface stops being a target.
    RenderColorSurfaceD3D11& mipped =
        Color(13, 64, 1, 1, kSurfaceDimension2D, kSurfaceFlagMipMaps | kSurfaceFlagAutoMips);
    target = &mipped;
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    d3d11kit::ClearStateRecord();
    m_Device->SetRenderTargets(1, &back, nullptr, 0, 0, 0);
    // Flag 16 forces a second bind of the back buffer. It must not make the mips again, because
    // the mipped surface had already been left.
    m_Device->SetRenderTargets(1, &back, nullptr, 0, 0, 16);
    EXPECT_EQ(CountCalls("GenerateMips RenderTexture-SRV-13-color-64x64-mips"), 1u);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), back);

    // A bound texture leaves its registers when it becomes a target.
    const TextureBinding binding = {11, 0, 0, 0};
    // Direct3D 11 does not let a resource be read by a shader while it is a render target, so the
    // two uses have to exclude each other in whichever order they are asked for. Binding the
    // target first takes the texture out (-1); asking for the texture while its surface is active
    // leaves the register empty (0).
    m_Device->SetTextures(2, 1, &binding);
    EXPECT_EQ(Device().GetBoundTexture(2, 0), 11);
    target = &color;
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    EXPECT_EQ(Device().GetBoundTexture(2, 0), -1);
    m_Device->SetTextures(2, 1, &binding);
    EXPECT_EQ(Device().GetBoundTexture(2, 0), 0) << "the active target's texture binds no view";
}

TEST_F(D3D11ColorSurfaces, ResolvesCopyOrResolveAndMismatchesOnlyWarn)
{
    // Grants four samples for the texture format of the default colour format, without which
    // `multi` would fall to one sample and be copied instead of resolved.
    StartAt(d3d11::kFeatureLevel11_0, {{27u << 8 | 4u, 1u}});
    RenderColorSurfaceD3D11& single = Color(11, 16, 1, 1, kSurfaceDimension2D);
    RenderColorSurfaceD3D11& other = Color(12, 16, 1, 1, kSurfaceDimension2D);
    RenderColorSurfaceD3D11& multi = Color(13, 16, 4, 1, kSurfaceDimension2D);
    RenderColorSurfaceD3D11& smaller = Color(14, 8, 1, 1, kSurfaceDimension2D);
    RenderColorSurfaceD3D11& half = Color(15, 16, 1, 1, kSurfaceDimension2D, 0, 2);
    EXPECT_EQ(multi.samples, 4);
    SetD3D11DebugName(single.texture, "Single");
    SetD3D11DebugName(other.texture, "Other");
    SetD3D11DebugName(multi.texture, "Multi");
    LogCapture log;
    d3d11kit::ClearStateRecord();
    // The source comes first here, but the recorded calls name the destination first. Equal sample
    // counts give a plain copy, four samples into one a resolve. The other three pairs differ in
    // size, in format and in kind, and each must log its warning without reaching the context.
    m_Device->ResolveColorSurface(&single, &other);
    m_Device->ResolveColorSurface(&multi, &single);
    m_Device->ResolveColorSurface(&multi, &smaller);
    m_Device->ResolveColorSurface(&single, &half);
    RenderDepthSurfaceD3D11& depth = Depth(0, 1, 1, kSurfaceDimension2D, 2);
    m_Device->ResolveColorSurface(&single, &depth);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"CopyResource Other Single", "ResolveSubresource Single 0 Multi 0 28"}));
    ASSERT_EQ(log.Logs().size(), 3u);
    EXPECT_EQ(log.Count("RenderTexture: Resolving surfaces of different sizes."), 1);
    EXPECT_EQ(log.Count("RenderTexture: Resolving surfaces of different formats."), 1);
    EXPECT_EQ(log.Count("RenderTexture: Resolving non-color surfaces."), 1);
}

TEST_F(D3D11ColorSurfaces, ResolveTexturesAreCachedAndTheLeastRecentlyUsedGoes)
{
    std::vector<const ResolveTextureD3D11*> entries;
    // Eight sizes fill the cache. Asking for size 1 again returns its entry and also makes it
    // recently used, which leaves size 2 as the oldest.
    for (int32_t size = 1; size <= 8; ++size)
        entries.push_back(Device().GetResolveTextureD3D11(size, size, 0, false));
    EXPECT_EQ(Device().GetResolveTextureD3D11(1, 1, 0, false), entries[0]);
    const ResolveTextureD3D11* ninth = Device().GetResolveTextureD3D11(9, 9, 0, false);
    // The new texture takes over the entry it replaces, so a pointer got earlier may later
    // describe another size; callers should not keep one across further requests.
    EXPECT_EQ(ninth, entries[1]) << "size 2 was the least recently used";
    EXPECT_EQ(ninth->width, 9);
    EXPECT_EQ(d3d11kit::GetDebugName(ninth->texture), "ResolveTexture2D-9x9");
    EXPECT_NE(Device().GetResolveTextureD3D11(9, 9, 0, true), ninth) << "sRGB is part of the key";
}

TEST_F(D3D11ColorSurfaces, ACopyUnderANewIdHoldsItsOwnReferences)
{
    const int32_t views = dxgi::GetLiveObjectCount("RenderTargetView");
    const int32_t textures = dxgi::GetLiveObjectCount("Texture2D");
    // Size 16 has five mips (16, 8, 4, 2, 1) with two views each, which gives the ten views
    // counted below.
    RenderColorSurfaceD3D11& color = Color(11, 16, 1, 1, kSurfaceDimension2D, kSurfaceFlagMipMaps);
    RenderSurfaceHandle copy = Device().CloneRenderSurfaceForTexture(21, &color);
    const RenderColorSurfaceD3D11& cloned = *static_cast<RenderColorSurfaceD3D11*>(copy);
    // The copy has an array of its own, filled with the same view objects. Ten views, not twenty,
    // are therefore alive, and they stay alive after the first surface is gone.
    EXPECT_NE(cloned.targetViews, color.targetViews);
    EXPECT_EQ(cloned.targetViews[3].view, color.targetViews[3].view);
    ASSERT_NE(Device().FindTextureD3D11(21), nullptr);
    EXPECT_EQ(Device().FindTextureD3D11(21)->texture, color.texture);
    DestroySurfaces();
    EXPECT_EQ(dxgi::GetLiveObjectCount("RenderTargetView"), views + 10);
    // The copy was not made by a helper and is not in m_Surfaces, so it is destroyed here.
    m_Device->DestroyRenderSurface(copy);
    EXPECT_EQ(dxgi::GetLiveObjectCount("RenderTargetView"), views);
    EXPECT_EQ(dxgi::GetLiveObjectCount("Texture2D"), textures);
    EXPECT_EQ(Device().FindTextureD3D11(21), nullptr);
}

// A 2 x 2 colour target of the render-texture format holding `pixels` (4
// bytes each, top row first), bound as the only target.
class D3D11Readback : public D3D11ColorSurfaces
{
protected:
    // Uploads the pixels to texture 11 and copies them to texture 12, the id under which the
    // surface registered its own texture. For target format 20 the upload is BGRA, so the bytes
    // must be given in that order. Callers that make a second target first destroy the surfaces
    // and delete texture 11, since both ids are used again.
    RenderColorSurfaceD3D11& Target(int32_t format, const std::vector<uint8_t>& pixels, int32_t samples = 1)
    {
        RenderColorSurfaceD3D11& target = Color(12, 2, samples, 1, kSurfaceDimension2D, 0, format);
        m_Device->UploadTexture2D(11, 2, pixels.data(), pixels.size(), 2, 2,
                                  format == 20 ? kTexFormatBGRA32 : kTexFormatRGBA32, 1, 0);
        EXPECT_TRUE(Device().CopyTextureD3D11(11, 12));
        RenderSurfaceHandle handle = &target;
        m_Device->SetRenderTargets(1, &handle, nullptr, 0, 0, 0);
        return target;
    }
};

TEST_F(D3D11Readback, ImagesComeOutBottomRowFirstInTheirFormat)
{
    // The same four colours in both byte orders; the top row is 1 to 8, the bottom row 9 to 16.
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> bgra = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    struct Case
    {
        int32_t target;
        const std::vector<uint8_t>* pixels;
        int32_t image;
        std::vector<uint8_t> expected;
    };
    // Rows are swapped, so each image begins with the bottom row. As RGB24 the first pixel 9, 10,
    // 11, 12 loses its alpha and gives 9, 10, 11, whichever order the target stores. As ARGB32 the
    // alpha moves to the front: 12, 9, 10, 11.
    const Case cases[] = {
        {0, &rgba, kTexFormatRGB24, {9, 10, 11, 13, 14, 15, 1, 2, 3, 5, 6, 7}},
        {20, &bgra, kTexFormatRGB24, {9, 10, 11, 13, 14, 15, 1, 2, 3, 5, 6, 7}},
        {0, &rgba, kTexFormatRGBA32, {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}},
        {20, &bgra, kTexFormatARGB32, {12, 9, 10, 11, 16, 13, 14, 15, 4, 1, 2, 3, 8, 5, 6, 7}},
    };
    for (const Case& c : cases)
    {
        Target(c.target, *c.pixels);
        // Rows without padding: two pixels of three or four bytes.
        const int32_t pitch = c.image == kTexFormatRGB24 ? 6 : 8;
        std::vector<uint8_t> image(static_cast<size_t>(pitch) * 2, 0);
        EXPECT_TRUE(m_Device->ReadbackImage(0, 0, 2, 2, image.data(), pitch, c.image));
        EXPECT_EQ(image, c.expected) << c.target << " into " << c.image;
        // The last texture made is a staging one, the kind whose memory the CPU can map for
        // reading.
        EXPECT_EQ(d3d11kit::GetStateRecord().textures.back().usage, static_cast<uint32_t>(d3d11::kUsageStaging));
        DestroySurfaces();
        m_Device->DeleteTexture(11);
    }

    // One row from the bottom is the texture's top row.
    Target(0, rgba);
    std::vector<uint8_t> row(4, 0);
    // Rows count from the bottom, so y = 1 of two is the top row, and x = 1 its second pixel: 5,
    // 6, 7, 8.
    EXPECT_TRUE(m_Device->ReadbackImage(1, 1, 1, 1, row.data(), 4, kTexFormatRGBA32));
    EXPECT_EQ(row, std::vector<uint8_t>({5, 6, 7, 8}));
    std::vector<uint8_t> shot(16, 0);
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 2, 2, shot.data()));
    EXPECT_EQ(shot, std::vector<uint8_t>({9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(D3D11Readback, ClearsWriteTheTargetsPixels)
{
    const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    for (int32_t format : {0, 20})
    {
        // Filled with 9s, so a pixel that the clear missed would show.
        Target(format, std::vector<uint8_t>(16, 9));
        m_Device->Clear(1, color, 1.0f, 0);
        std::vector<uint8_t> image(12, 0);
        EXPECT_TRUE(m_Device->ReadbackImage(0, 0, 2, 2, image.data(), 6, kTexFormatRGB24));
        // 0.25 x 255 is 63.75 and rounds to 64, 0.5 x 255 is 127.5 and gives 128, and 1.0 gives
        // 255. Both target formats must give the same RGB, so the clear has to respect the byte
        // order of the target.
        EXPECT_EQ(image, std::vector<uint8_t>({64, 128, 255, 64, 128, 255, 64, 128, 255, 64, 128, 255})) << format;
        DestroySurfaces();
        m_Device->DeleteTexture(11);
    }
}

TEST_F(D3D11Readback, RegionsOutsideTheTargetAreRefused)
{
    Target(0, std::vector<uint8_t>(16, 9));
    LogCapture log;
    std::vector<uint8_t> out(64, 0);
    // The message gives corners and not a size: x -1 plus width 1 ends at 0, hence (-1, 0, 0, 1).
    EXPECT_FALSE(m_Device->ReadbackImage(-1, 0, 1, 1, out.data(), 16, kTexFormatRGBA32));
    EXPECT_EQ(log.Count("[d3d11] attempting to ReadPixels outside of RenderTexture bounds! Reading (-1, 0, 0, 1) "
                        "from (2, 2)"),
              1);
    // Here 1 + 2 = 3 passes the width of 2, and in the screenshot 1 + 2 passes the height. The
    // count of 3 includes the message of the first call, and the buffer must stay untouched by all
    // three.
    EXPECT_FALSE(m_Device->ReadbackImage(1, 0, 2, 1, out.data(), 16, kTexFormatRGBA32));
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 1, 2, 2, out.data()));
    EXPECT_EQ(log.Count("outside of RenderTexture bounds"), 3);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
}

TEST_F(D3D11Readback, MultisampledTargetsAreReadThroughAResolvedCopyAndGrabsCopyTheRegion)
{
    StartAt(d3d11::kFeatureLevel11_0, {{27u << 8 | 4u, 1u}});
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Asks for four samples, granted by the profile above. A multisampled texture cannot be copied
    // straight to a staging one, which is why a resolve into a cached texture comes first.
    Target(0, rgba, 4);
    d3d11kit::ClearStateRecord();
    std::vector<uint8_t> image(16, 0);
    EXPECT_TRUE(m_Device->ReadbackImage(0, 0, 2, 2, image.data(), 8, kTexFormatRGBA32));
    EXPECT_EQ(image, std::vector<uint8_t>({9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(CountCalls("ResolveSubresource ResolveTexture2D-2x2 0 "), 1u);

    // The bottom-left pixel into a 1 x 1 texture.
    RenderColorSurfaceD3D11& grab = Color(21, 1, 1, 1, kSurfaceDimension2D);
    // Position and size count from the bottom-left as in ReadbackImage, so (0, 0) takes 9, 10, 11,
    // 12 from the lower row.
    m_Device->GrabIntoRenderTexture(&grab, nullptr, 0, 0, 1, 1);
    EXPECT_EQ(*d3d11kit::GetTextureBytes(grab.texture, 0, nullptr), std::vector<uint8_t>({9, 10, 11, 12}));
    LogCapture log;
    // Two pixels of width into a texture one pixel wide: refused with a message.
    m_Device->GrabIntoRenderTexture(&grab, nullptr, 1, 1, 2, 1);
    EXPECT_EQ(log.Count("does not fit"), 1);

    // Into a half-float texture: drawn with the internal blit, the targets
    // bound again after.
    RenderColorSurfaceD3D11& wide = Color(22, 2, 1, 1, kSurfaceDimension2D, 0, 2);
    // Entry 1 is the linear view of the only mip, the one the blit is expected to draw into.
    SetD3D11DebugName(wide.targetViews[1].view, "Wide");
    d3d11kit::ClearStateRecord();
    d3d11::RenderTargetView* before = Device().GetAppliedRenderTargetView(0);
    // A copy cannot convert between formats, so this takes one draw, which samples the resolved
    // texture because the target itself is multisampled. The blit changes the bound target, so the
    // view noted before must be back at the end.
    m_Device->GrabIntoRenderTexture(&wide, nullptr, 0, 0, 2, 2);
    ASSERT_EQ(d3d11kit::GetStateRecord().draws.size(), 1u);
    EXPECT_EQ(d3d11kit::GetStateRecord().draws[0].shaders[1], "InternalBlit-PS");
    EXPECT_EQ(CountCalls("OMSetRenderTargets 1 Wide null"), 1u);
    EXPECT_EQ(CountCalls("PSSetShaderResources 0 ResolveTexture2D-SRV-2x2"), 1u);
    EXPECT_EQ(Device().GetAppliedRenderTargetView(0), before);
}
} // namespace

namespace
{
TEST_F(D3D11ColorSurfaces, MipsAreMadeByIdOrSurfaceThroughTheMipView)
{
    RenderColorSurfaceD3D11& mipped = Color(13, 64, 1, 1, kSurfaceDimension2D, kSurfaceFlagMipMaps);
    RenderColorSurfaceD3D11& single = Color(14, 16, 1, 1, kSurfaceDimension2D);
    d3d11kit::ClearStateRecord();
    // The surface has mips without the automatic flag, so they are made only on request. The id
    // goes through the texture record and the other call through the surface, and both must reach
    // the same mip view.
    m_Device->GenerateMips(13);
    Device().GenerateMipsD3D11(&mipped);
    EXPECT_EQ(CountCalls("GenerateMips RenderTexture-SRV-13-color-64x64-mips"), 2u);
    // No mip view, no surface, no such id: nothing.
    m_Device->GenerateMips(14);
    Device().GenerateMipsD3D11(&single);
    Device().GenerateMipsD3D11(nullptr);
    m_Device->GenerateMips(999);
    EXPECT_EQ(CountCalls("GenerateMips"), 2u);
    EXPECT_EQ(Device().FindTextureD3D11(14)->mipView, nullptr);
    EXPECT_EQ(Device().FindTextureD3D11(13)->mipView, mipped.mipView);

    // The second name has to replace the first completely, including when it is longer.
    m_Device->SetRenderSurfaceName(&mipped, "Sky");
    EXPECT_EQ(d3d11kit::GetDebugName(mipped.texture), "Sky");
    m_Device->SetRenderSurfaceName(&mipped, "Sky again");
    EXPECT_EQ(d3d11kit::GetDebugName(mipped.texture), "Sky again");
}

TEST_F(D3D11ColorSurfaces, TheActiveDepthIsCopiedIntoTheTextureOfAnId)
{
    RenderColorSurfaceD3D11& color = Color(11, 64, 1, 1, kSurfaceDimension2D);
    RenderDepthSurfaceD3D11& depth = Depth(21, 1, 1, kSurfaceDimension2D, 2);
    RenderDepthSurfaceD3D11& other = Depth(22, 1, 1, kSurfaceDimension2D, 2);
    m_Device->SetRenderSurfaceName(&depth, "DepthA");
    m_Device->SetRenderSurfaceName(&other, "DepthB");
    RenderSurfaceHandle target = &color;
    m_Device->SetRenderTargets(1, &target, &depth, 0, 0, 0);
    d3d11kit::ClearStateRecord();
    // The source is the active depth surface, and the id or the surface passed names only the
    // destination, so both calls copy DepthA into DepthB.
    Device().ResolveDepthIntoTextureD3D11(&color, &depth, 22);
    m_Device->ResolveDepthIntoTexture(&color, &other);
    EXPECT_EQ(CountCalls("CopyResource DepthB DepthA"), 2u);
    // Into itself, an unknown id, or without an active depth texture:
    // nothing.
    m_Device->ResolveDepthIntoTexture(&color, &depth);
    Device().ResolveDepthIntoTextureD3D11(&color, &depth, 999);
    // `depth` is still passed in the next call, but no depth surface is bound any more, and that
    // is what stops the copy.
    m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    Device().ResolveDepthIntoTextureD3D11(&color, &depth, 22);
    EXPECT_EQ(CountCalls("CopyResource"), 2u);
}

TEST_F(D3D11ColorSurfaces, TargetChangesAreCountedForSurfacesOtherThanBackBuffers)
{
    RenderColorSurfaceD3D11& first = Color(11, 16, 1, 1, kSurfaceDimension2D);
    RenderColorSurfaceD3D11& second = Color(12, 16, 1, 1, kSurfaceDimension2D);
    RenderSurfaceHandle back = m_Device->GetBackBufferColorSurface();
    // The first bind counts 1, its repeat nothing, the back buffer nothing, and the second surface
    // makes 2.
    RenderSurfaceHandle targets[] = {&first, &first, back, &second};
    m_Device->ResetFrameStats();
    m_Device->BeginFrameStats();
    for (RenderSurfaceHandle target : targets)
        m_Device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
    EXPECT_EQ(m_Device->GetFrameStats().counters.renderTargetChanges, 2)
        << "the repeated set-up binds nothing and the back buffer is not counted";
    m_Device->EndFrameStats();
    // This does bind another surface, but after EndFrameStats, so the counter stays where it was.
    m_Device->SetRenderTargets(1, &targets[0], nullptr, 0, 0, 0);
    EXPECT_EQ(m_Device->GetFrameStats().counters.renderTargetChanges, 2) << "counted only while gathering";
}
} // namespace
