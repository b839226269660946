// The Direct3D 12 device's draws on its kit: the pipeline and sampler
// descriptions from the engine's state, the render-pass commit seen through
// the kit's call log, and a triangle drawn through DrawNullGeometry, read
// back and compared with a rasterisation of its three vertices.

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PipelineDesc.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/GfxDevice/d3d/D3D12DrawFixture.h"
#include "tools/dxbc-writer/DxbcWriter.h"

using namespace d3d12backend;
using namespace d3d12drawtest;

namespace
{
GraphicsPipelineKey EmptyKey()
{
    GraphicsPipelineKey key;
    ClearGraphicsPipelineKey(key);
    key.rasterOverride = -1;
    return key;
}

d3d12::GraphicsPipelineStateDesc Describe(const GraphicsPipelineKey& key)
{
    d3d12::GraphicsPipelineStateDesc desc;
    BuildGraphicsPipelineDesc(key, desc);
    return desc;
}

TEST(D3D12PipelineDesc, TargetsCountTheFormatsThatAreSet)
{
    GraphicsPipelineKey key = EmptyKey();
    key.rtvFormats[1] = 28;
    key.rtvFormats[5] = 10;
    const d3d12::GraphicsPipelineStateDesc desc = Describe(key);
    EXPECT_EQ(desc.numRenderTargets, 2u);
    EXPECT_EQ(desc.rtvFormats[0], 0u);
    EXPECT_EQ(desc.sampleMask, 0xFFFFFFFFu);
    // Without states: the defaults.
    EXPECT_EQ(desc.rasterizerState.cullMode, kCullNone);
    EXPECT_EQ(desc.rasterizerState.fillMode, kFillSolid);
    EXPECT_EQ(desc.depthStencilState.depthEnable, 0);
    EXPECT_EQ(desc.blendState.renderTarget[7].srcBlend, kBlendOne);
    EXPECT_EQ(desc.blendState.renderTarget[7].renderTargetWriteMask, 15);
}

TEST(D3D12PipelineDesc, FrontFaceFollowsTheParityOfTheToggles)
{
    RasterStateDesc raster;
    raster.cullMode = 2;
    raster.depthBias = 3;
    raster.slopeScaledDepthBias = 0.5f;
    const struct
    {
        uint32_t flags;
        int32_t counterClockwise;
    } cases[] = {{0, 0}, {kRenderFlagUserBackface, 1}, {kRenderFlagInvertedFrontFace | kRenderFlagInvertProjection, 0},
                 {7, 1}};
    for (const auto& c : cases)
    {
        GraphicsPipelineKey key = EmptyKey();
        key.raster = &raster;
        key.renderFlags = c.flags;
        key.depthBias = 1.7f;
        key.slopeDepthBias = 0.25f;
        const d3d12::RasterizerDesc desc = Describe(key).rasterizerState;
        EXPECT_EQ(desc.frontCounterClockwise, c.counterClockwise) << c.flags;
        EXPECT_EQ(desc.cullMode, kCullBack);
        EXPECT_EQ(desc.depthBias, -4); // truncation of -(3 + 1.7)
        EXPECT_FLOAT_EQ(desc.slopeScaledDepthBias, -0.75f);
    }
    // No culling never counts the toggles; the override and wireframe win.
    raster.cullMode = 0;
    GraphicsPipelineKey key = EmptyKey();
    key.raster = &raster;
    key.rasterOverride = 1;
    key.renderFlags = kRenderFlagWireframe;
    const d3d12::RasterizerDesc desc = Describe(key).rasterizerState;
    EXPECT_EQ(desc.frontCounterClockwise, 0);
    EXPECT_EQ(desc.cullMode, kCullFront);
    EXPECT_EQ(desc.fillMode, kFillWireframe);
}

TEST(D3D12PipelineDesc, BlendLogicOperationsAndWriteMasks)
{
    GetGraphicsCaps().hasBlendLogicOps = true;
    BlendStateDesc blend;
    blend.renderTargets[0].blendOp = 5 + 3;
    blend.renderTargets[0].writeMask = 8 | 1; // red and alpha
    GraphicsPipelineKey key = EmptyKey();
    key.blend = &blend;
    d3d12::BlendDesc desc = Describe(key).blendState;
    EXPECT_EQ(desc.renderTarget[0].logicOpEnable, 1);
    EXPECT_EQ(desc.renderTarget[0].blendEnable, 0);
    EXPECT_EQ(desc.renderTarget[0].logicOp, 3u);
    EXPECT_EQ(desc.renderTarget[0].renderTargetWriteMask, 1 | 8);

    // An ordinary blend: source alpha, inverse source alpha; the unchanged
    // ONE/ZERO/ADD state leaves blending off.
    blend.renderTargets[0] = RenderTargetBlendDesc();
    desc = Describe(key).blendState;
    EXPECT_EQ(desc.renderTarget[0].blendEnable, 0);
    blend.renderTargets[0].srcBlend = 5;
    blend.renderTargets[0].dstBlend = 10;
    blend.renderTargets[0].blendOp = 2;
    desc = Describe(key).blendState;
    EXPECT_EQ(desc.renderTarget[0].blendEnable, 1);
    EXPECT_EQ(desc.renderTarget[0].srcBlend, 5u);
    EXPECT_EQ(desc.renderTarget[0].destBlend, 6u);
    EXPECT_EQ(desc.renderTarget[0].blendOp, 3u); // REV_SUBTRACT
    EXPECT_EQ(desc.independentBlendEnable, 0);
    GetGraphicsCaps().Reset();
}

TEST(D3D12PipelineDesc, DepthComparisonsAreReversedAndStencilOnesAreNot)
{
    DepthStateDesc depth;
    depth.depthFunc = 2; // less
    depth.depthWrite = 0;
    StencilStateDesc stencil;
    stencil.enabled = 1;
    stencil.front = {2, 2, 1, 7};
    stencil.back = {7, 0, 3, 6};
    GraphicsPipelineKey key = EmptyKey();
    key.depth = &depth;
    key.stencil = &stencil;
    const d3d12::DepthStencilDesc desc = Describe(key).depthStencilState;
    EXPECT_EQ(desc.depthEnable, 1);
    EXPECT_EQ(desc.depthWriteMask, 0u);
    EXPECT_EQ(desc.depthFunc, kComparisonGreater);
    EXPECT_EQ(desc.frontFace.stencilFunc, kComparisonLess);
    EXPECT_EQ(desc.frontFace.stencilPassOp, 3u);
    EXPECT_EQ(desc.frontFace.stencilFailOp, 2u);
    EXPECT_EQ(desc.frontFace.stencilDepthFailOp, 8u);
    EXPECT_EQ(desc.backFace.stencilFunc, 7u); // GREATER_EQUAL
    EXPECT_EQ(desc.backFace.stencilDepthFailOp, 7u);
}

// Values past their tables take the field's default, each kind reported
// once.
TEST(D3D12PipelineDesc, OutOfRangeValuesTakeTheirDefaults)
{
    LogCapture logs;
    BlendStateDesc blend;
    blend.renderTargets[0] = {15, 11, 200, 11, 99, 21, 4};
    DepthStateDesc depth;
    depth.depthFunc = 9;
    StencilStateDesc stencil;
    stencil.front = {200, 8, 9, 255};
    GraphicsPipelineKey key = EmptyKey();
    key.blend = &blend;
    key.depth = &depth;
    key.stencil = &stencil;
    for (int round = 0; round < 2; ++round)
    {
        const d3d12::GraphicsPipelineStateDesc desc = Describe(key);
        const d3d12::RenderTargetBlendDesc& target = desc.blendState.renderTarget[0];
        EXPECT_EQ(target.srcBlend, kBlendOne);
        EXPECT_EQ(target.destBlend, kBlendZero);
        EXPECT_EQ(target.srcBlendAlpha, kBlendOne);
        EXPECT_EQ(target.destBlendAlpha, kBlendZero);
        EXPECT_EQ(target.blendOp, kBlendOpAdd);
        EXPECT_EQ(target.blendOpAlpha, 5u); // MAX
        EXPECT_EQ(desc.depthStencilState.depthFunc, kComparisonAlways);
        EXPECT_EQ(desc.depthStencilState.frontFace.stencilFunc, kComparisonAlways);
        EXPECT_EQ(desc.depthStencilState.frontFace.stencilPassOp, kStencilOpKeep);
        EXPECT_EQ(desc.depthStencilState.frontFace.stencilFailOp, kStencilOpKeep);
    }
    EXPECT_EQ(logs.Count("holds a blend factor out of range"), 1);
    EXPECT_EQ(logs.Count("holds a blend operation out of range"), 1);
    EXPECT_EQ(logs.Count("holds a comparison out of range"), 1);
    EXPECT_EQ(logs.Count("holds a stencil operation out of range"), 1);
}

TEST(D3D12PipelineDesc, Samplers)
{
    const struct
    {
        D3D12SamplerKey key;
        uint32_t filter;
        uint32_t address;
    } cases[] = {
        {{0.0f, 1, 0, 1, 0}, kFilterLinearMipPoint, kAddressWrap},
        {{0.0f, 2, 1, 1, 0}, kFilterLinear, kAddressClamp},
        {{0.0f, 1, 0, 8, 0}, kFilterAnisotropic, kAddressWrap},
        {{0.0f, 0, 1, 1, 2}, kFilterComparisonPoint, kAddressClamp},
        {{0.0f, 2, 1, 1, 2}, kFilterComparisonLinearMipPoint, kAddressClamp},
        // Comparison flag with bit 2: ordinary filtering.
        {{0.0f, 0, 0, 1, 6}, kFilterPoint, kAddressWrap},
        // Out of range: point filtering, repeat.
        {{0.0f, 9, 7, 0, 0}, kFilterPoint, kAddressWrap},
    };
    for (const auto& c : cases)
    {
        const d3d12::SamplerDesc desc = BuildSamplerDesc(c.key);
        EXPECT_EQ(desc.filter, c.filter);
        EXPECT_EQ(desc.addressU, c.address);
        EXPECT_EQ(desc.addressW, c.address);
        EXPECT_EQ(desc.comparisonFunc, kComparisonGreater);
        EXPECT_EQ(desc.maxAnisotropy, c.key.anisoLevel);
    }
}

TEST(D3D12PipelineDesc, TopologiesAndPrimitiveCounts)
{
    const struct
    {
        int32_t primitive;
        uint32_t normal;
        uint32_t tessellated;
        uint32_t count;
        uint32_t primitives;
        uint8_t geometryCode;
    } cases[] = {
        {kPrimitiveTriangles, kTopologyTriangleList, 35, 9, 3, 3},
        {kPrimitiveTriangleStrip, kTopologyTriangleStrip, kTopologyUndefined, 6, 4, 7},
        {kPrimitiveQuads, kTopologyTriangleList, 36, 8, 4, 3},
        {kPrimitiveLines, kTopologyLineList, 34, 6, 3, 2},
        {kPrimitiveLineStrip, kTopologyLineStrip, kTopologyUndefined, 6, 5, 6},
        {kPrimitivePoints, kTopologyPointList, kTopologyPatchList1, 6, 6, 1},
        {6, kTopologyUndefined, kTopologyUndefined, 6, 0, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(D3D12PrimitiveTopology(c.primitive, false), c.normal) << c.primitive;
        EXPECT_EQ(D3D12PrimitiveTopology(c.primitive, true), c.tessellated) << c.primitive;
        EXPECT_EQ(GetBatchPrimitiveCount(c.primitive, c.count), c.primitives) << c.primitive;
        EXPECT_EQ(GeometryInputCode(c.primitive), c.geometryCode) << c.primitive;
    }
    GraphicsPipelineKey key = EmptyKey();
    key.topology = kPrimitiveLineStrip;
    EXPECT_EQ(Describe(key).primitiveTopologyType, kTopologyTypeLine);
    const d3d12::ShaderBytecode hull = {nullptr, 0};
    key.stages[3] = &hull;
    EXPECT_EQ(Describe(key).primitiveTopologyType, kTopologyTypePatch);
}

// --- On the device --------------------------------------------------------------

// The triangle drawn straight, through a geometry program that passes
// triangles on, and through a hull and domain pair of factor 1 (the list
// becomes a 3-control-point patch list): the same pixels each time.
TEST_F(D3D12DrawTest, ATriangleOfConstantBuffersDrawsWhereItsEdgesSay)
{
    const float positions[12] = {-0.8f, -0.7f, 0, 1, 0.9f, -0.5f, 0, 1, -0.2f, 0.85f, 0, 1};
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Core->RegisterConstantBuffer(kPositionsName, 48, positions);
    m_Core->RegisterConstantBuffer(kColorName, 16, color);
    const uint8_t geometryCounts[5] = {0, 0, 0, 0, 3};
    const uint8_t noCounts[5] = {0, 0, 0, 0, 0};
    const std::vector<uint8_t> geometryBlob =
        dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteTrianglePassGeometryProgram(), geometryCounts);
    const std::vector<uint8_t> hullBlob = dxbcwriter::WriteD3D12Blob(dxbcwriter::WritePassHullProgram(), noCounts);
    const std::vector<uint8_t> domainBlob = dxbcwriter::WriteD3D12Blob(dxbcwriter::WritePassDomainProgram(), noCounts);
    m_Geometry = m_Core->CreateGpuProgram(19, geometryBlob.data(), geometryBlob.size(), nullptr);
    GpuProgram* hull = m_Core->CreateGpuProgram(21, hullBlob.data(), hullBlob.size(), nullptr);
    GpuProgram* domain = m_Core->CreateGpuProgram(22, domainBlob.data(), domainBlob.size(), nullptr);
    ASSERT_NE(m_Geometry, nullptr);
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(domain, nullptr);

    // The reference: NDC to pixels (y down), pixel centres by edge tests.
    float v[3][2];
    for (int i = 0; i < 3; ++i)
    {
        v[i][0] = (positions[4 * i] + 1.0f) * 0.5f * kSize;
        v[i][1] = (1.0f - positions[4 * i + 1]) * 0.5f * kSize;
    }
    const int expectedInside[4] = {64, 128, 191, 255};
    const int expectedOutside[4] = {0, 0, 51, 255};
    const struct
    {
        const char* name;
        GpuProgram* geometry;
        GpuProgram* hull;
        GpuProgram* domain;
        const char* topology;
    } cases[] = {
        {"straight", nullptr, nullptr, nullptr, "IASetPrimitiveTopology 4"},
        {"geometry program", m_Geometry, nullptr, nullptr, "IASetPrimitiveTopology 4"},
        {"tessellation", nullptr, hull, domain, "IASetPrimitiveTopology 35"},
    };
    for (const auto& c : cases)
    {
        GpuProgram* programs[6] = {nullptr, m_Vertex, m_Pixel, c.geometry, c.hull, c.domain};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &m_VertexLayout, &m_PixelLayout, nullptr, nullptr,
                                                   nullptr};
        m_Core->SetShadersMainThread(programs, layouts);
        Target();
        const float background[4] = {0.0f, 0.0f, 0.2f, 1.0f};
        m_Core->Clear(1, background, 1.0f, 0);
        d3d12kit::ClearCallLog();
        m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        EXPECT_EQ(Since(d3d12kit::GetCallLog(), c.topology), 1) << c.name;
        EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced 3 1"), 1) << c.name;
        const std::vector<uint8_t> pixels = ReadBack();
        int covered = 0, mismatched = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const int coverage = Coverage(v, x + 0.5f, y + 0.5f);
                if (coverage < 0)
                    continue;
                covered += coverage;
                const int* expected = coverage == 1 ? expectedInside : expectedOutside;
                const uint8_t* pixel = &pixels[(y * kSize + x) * 4];
                for (int k = 0; k < 4; ++k)
                    mismatched += std::abs(pixel[k] - expected[k]) > 1 ? 1 : 0;
            }
        EXPECT_GT(covered, 500) << c.name;
        EXPECT_EQ(mismatched, 0) << c.name;
    }
    m_Core->SetShadersMainThread(nullptr, nullptr);
    m_Core->DestroyGpuProgram(hull);
    m_Core->DestroyGpuProgram(domain);
}

// A second draw of the same state records no new root signature, pipeline
// or targets; the commit records the draw alone.
TEST_F(D3D12DrawTest, AnUnchangedStateRecordsOnlyTheDraw)
{
    const float positions[12] = {};
    m_Core->RegisterConstantBuffer(kPositionsName, 48, positions);
    UsePrograms();
    Target();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 0);
    std::vector<std::string> log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "SetGraphicsRootSignature"), 1);
    EXPECT_EQ(Since(log, "SetPipelineState"), 1);
    EXPECT_EQ(Since(log, "OMSetRenderTargets 1"), 1);
    EXPECT_EQ(Since(log, "IASetPrimitiveTopology 4"), 1);
    EXPECT_EQ(Since(log, "DrawInstanced 3 0"), 1);
    d3d12kit::ClearCallLog();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "SetGraphicsRootSignature"), 0);
    EXPECT_EQ(Since(log, "SetPipelineState"), 0);
    EXPECT_EQ(Since(log, "OMSetRenderTargets"), 0);
    EXPECT_EQ(Since(log, "DrawInstanced 3 2"), 1);
    EXPECT_EQ(m_Core->GetGraphicsPipelineCache().GetCount(), 1u);
}

// Draws of one list whose constant buffers did not change bind the table
// the first wrote; new data between two draws reaches the second draw.
TEST_F(D3D12DrawTest, NewConstantsBetweenDrawsOfOneListReachTheLaterDraw)
{
    const float positions[12] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    m_Core->RegisterConstantBuffer(kPositionsName, 48, positions);
    m_Core->RegisterConstantBuffer(kColorName, 16, red);
    UsePrograms();
    Target();
    ConstantBufferD3D11* color = m_Core->GetConstantBufferMap().Find(kColorName, 16);
    ASSERT_NE(color, nullptr);
    // Each case: the colours set before each draw of one list (null: left
    // as it was), then the colour every pixel must hold.
    const struct
    {
        const char* name;
        const float* colors[3];
        uint8_t expected[4];
    } cases[] = {
        {"changed after a draw", {red, green, nullptr}, {0, 255, 0, 255}},
        {"unchanged draws", {nullptr, nullptr, nullptr}, {0, 255, 0, 255}},
        {"changed back after unchanged draws", {nullptr, nullptr, red}, {255, 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        for (const float* value : c.colors)
        {
            if (value != nullptr)
            {
                std::memcpy(color->cpu.data(), value, 16);
                color->dirty = true;
            }
            m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        }
        const std::vector<uint8_t> pixels = ReadBack();
        int mismatched = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            mismatched += pixels[i] != c.expected[i % 4] ? 1 : 0;
        EXPECT_EQ(mismatched, 0) << c.name;
    }
    m_Core->SetShadersMainThread(nullptr, nullptr);
}

// A clear stores 1 - depth and is bounded by the scissor: an empty scissor
// clears nothing.
TEST_F(D3D12DrawTest, ClearsReverseTheDepthAndKeepToTheScissor)
{
    Target(true);
    const float color[4] = {1, 0, 0, 1};
    m_Core->Clear(7, color, 1.0f, 0);
    m_Core->Clear(2, color, 0.0f, 0);
    std::vector<std::string> log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "ClearDepthStencilView 3 0.000000"), 1);
    EXPECT_EQ(Since(log, "ClearDepthStencilView 1 1.000000"), 1);
    EXPECT_EQ(Since(log, "ClearRenderTargetView 1"), 1);
    d3d12kit::ClearCallLog();
    m_Core->SetScissorRect(Rectf(0, 0, 0, kSize));
    m_Core->Clear(7, color, 1.0f, 0);
    log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "ClearRenderTargetView"), 0);
    EXPECT_EQ(Since(log, "ClearDepthStencilView"), 0);
    // Setting the same targets again recorded no views.
    EXPECT_EQ(Since(log, "OMSetRenderTargets"), 0);
}

// A set whose second colour has no resource binds the first alone and is
// set again at the next commit.
TEST_F(D3D12DrawTest, AnIncompleteSetIsSetAgain)
{
    D3D12RenderSurface empty = m_ColorSurface;
    empty.resource = nullptr;
    RenderSurfaceHandle colors[2] = {&m_ColorSurface, &empty};
    m_Core->SetRenderTargets(2, colors, nullptr, 0, -1, 0);
    m_Core->SetViewport(Rectf(0, 0, kSize, kSize));
    const float color[4] = {0, 0, 0, 1};
    m_Core->Clear(1, color, 1.0f, 0);
    m_Core->Clear(1, color, 1.0f, 0);
    const std::vector<std::string> log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "OMSetRenderTargets 1"), 2);
    EXPECT_EQ(m_Core->GetActiveRenderTargetCount(), 2);
    // A draw into it is skipped, with one error.
    UsePrograms();
    LogCapture logs;
    d3d12kit::ClearCallLog();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(logs.Count("d3d12: draws into render targets that were not made are skipped."), 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced"), 0);
}

// A geometry program expecting triangles refuses lines: one error, no draw
// either time.
TEST_F(D3D12DrawTest, LinesAreRefusedByAGeometryProgramOfTriangles)
{
    const uint8_t counts[5] = {0, 0, 0, 0, 3};
    const std::vector<uint8_t> blob = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
    m_Geometry = m_Core->CreateGpuProgram(19, blob.data(), blob.size(), nullptr);
    ASSERT_NE(m_Geometry, nullptr);
    UsePrograms(m_Geometry);
    Target();
    LogCapture logs;
    m_Core->DrawNullGeometry(kPrimitiveLines, 2, 1);
    m_Core->DrawNullGeometry(kPrimitiveLines, 2, 1);
    EXPECT_EQ(logs.Count("does not match the topology expected by the geometry shader"), 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced"), 0);
}

// After the state was invalidated no program is set: a draw then is
// skipped (no pipeline without a vertex program), with one error.
TEST_F(D3D12DrawTest, ADrawWithoutAVertexProgramIsSkipped)
{
    const float positions[12] = {};
    m_Core->RegisterConstantBuffer(kPositionsName, 48, positions);
    UsePrograms();
    Target();
    m_Core->InvalidateState();
    Target();
    LogCapture logs;
    d3d12kit::ClearCallLog();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(logs.Count("d3d12: a draw without a vertex program is skipped."), 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced"), 0);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "SetPipelineState"), 0);
    UsePrograms();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced 3 1"), 1);

    // A vertex program whose blob lacks the header has no bytecode: no
    // pipeline is made of it and its draws are skipped all the same.
    const uint8_t headerless[8] = {0, 1, 1, 1, 0, 0, 0, 0};
    GpuProgram* empty = m_Core->CreateGpuProgram(15, headerless, sizeof headerless, nullptr);
    ASSERT_NE(empty, nullptr);
    GpuProgram* programs[6] = {nullptr, empty, m_Pixel, nullptr, nullptr, nullptr};
    const GpuProgramParamLayout* layouts[6] = {nullptr, &m_VertexLayout, &m_PixelLayout, nullptr, nullptr, nullptr};
    m_Core->SetShadersMainThread(programs, layouts);
    d3d12kit::ClearCallLog();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced"), 0);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "SetPipelineState"), 0);
    UsePrograms();
    m_Core->DestroyGpuProgram(empty);
}

// With stereo on, the rectangles the engine gives move into the current
// eye's area; mono, or stereo off, leaves them as given. The stored
// rectangles stay the engine's.
TEST_F(D3D12DrawTest, TheStereoEyeMovesTheRectanglesIntoItsArea)
{
    m_Core->SetStereoViewport(0, Rectf(0, 0, 32, 64));
    m_Core->SetStereoViewport(1, Rectf(32, 8, 32, 56));
    m_Core->SetViewport(Rectf(4, 2, 20, 10));
    m_Core->SetScissorRect(Rectf(1, 3, 5, 7));
    const D3D12StateBlock& state = m_Core->GetStateBlock();
    const struct
    {
        bool stereo;
        int32_t eye;
        float viewport[4];
        int32_t scissor[4];
    } cases[] = {
        {false, 1, {4, 2, 20, 10}, {1, 3, 5, 7}},
        {true, 1, {36, 10, 20, 10}, {33, 11, 5, 7}},
        {true, 0, {4, 2, 20, 10}, {1, 3, 5, 7}},
        {true, 2, {4, 2, 20, 10}, {1, 3, 5, 7}},
    };
    for (const auto& c : cases)
    {
        m_Core->SetStereoEnabled(c.stereo);
        m_Core->SetStereoActiveEye(c.eye);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(state.wanted.viewport[i], c.viewport[i]) << c.stereo << " eye " << c.eye << " value " << i;
            EXPECT_EQ(state.wanted.scissor[i], c.scissor[i]) << c.stereo << " eye " << c.eye << " value " << i;
        }
        EXPECT_EQ(m_Core->GetViewport().x, 4.0f);
        EXPECT_EQ(m_Core->GetScissorRect().x, 1.0f);
    }
    // Without a scissor the viewport is the scissor, moved alike.
    m_Core->SetStereoActiveEye(1);
    m_Core->DisableScissor();
    EXPECT_EQ(state.wanted.scissor[0], 36);
    m_Core->SetStereoEnabled(false);
}

// Binding the first colour target as a texture binds the null view.
TEST_F(D3D12DrawTest, TheFirstTargetBindsTheNullView)
{
    Target();
    const TextureBinding binding = {77, 2, 3, 0};
    m_Core->SetTextures(2, 1, &binding);
    const D3D12StateBlock& state = m_Core->GetStateBlock();
    EXPECT_EQ(state.textures[1][2].id, -1);
    EXPECT_EQ(state.textures[1][2].view.ptr, m_Core->GetNullDescriptors().texture.handle.ptr);
    EXPECT_EQ(state.samplers[1][3].sampler.ptr, m_Core->GetDefaultSampler().ptr);
    EXPECT_EQ(state.textures[1][2].resource, nullptr);
}

// Built-in matrices: the world matrix at every draw, the camera matrices
// only after they changed.
TEST_F(D3D12DrawTest, CameraMatricesAreCopiedOnlyAfterAChange)
{
    const uint32_t before = m_Core->GetCameraMatrixWrites();
    m_Core->BeforeDrawCall();
    m_Core->BeforeDrawCall();
    EXPECT_EQ(m_Core->GetCameraMatrixWrites() - before, 0u);
    Matrix4x4f projection;
    projection.m_Data[0] = 2.0f;
    m_Core->SetProjectionMatrix(projection);
    m_Core->BeforeDrawCall();
    m_Core->BeforeDrawCall();
    // Projection and view-projection, once.
    EXPECT_EQ(m_Core->GetCameraMatrixWrites() - before, 2u);
}
// The programs set on the main thread are the ones the next draw applies:
// a second pair of programs makes a second pipeline.
TEST_F(D3D12DrawTest, TheProgramsSetLastAreTheOnesDrawn)
{
    UsePrograms();
    Target();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    const uint8_t counts[5] = {0, 1, 0, 0, 0};
    const std::vector<uint8_t> blob = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
    GpuProgram* other = m_Core->CreateGpuProgram(18, blob.data(), blob.size(), nullptr);
    ASSERT_NE(other, nullptr);
    GpuProgram* programs[6] = {nullptr, m_Vertex, other, nullptr, nullptr, nullptr};
    const GpuProgramParamLayout* layouts[6] = {nullptr, &m_VertexLayout, &m_PixelLayout, nullptr, nullptr, nullptr};
    m_Core->SetShadersMainThread(programs, layouts);
    EXPECT_TRUE(m_Core->IsShaderActive(2));
    EXPECT_FALSE(m_Core->IsShaderActive(3));
    d3d12kit::ClearCallLog();
    m_Core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Same counts: the root signature stays, the pipeline changes.
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "SetGraphicsRootSignature"), 0);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "SetPipelineState"), 1);
    EXPECT_EQ(m_Core->GetGraphicsPipelineCache().GetCount(), 2u);
    m_Core->FinishRendering();
    m_Core->SetShadersMainThread(nullptr, nullptr);
    m_Core->DestroyGpuProgram(other);
}

// A raw-store compute program writing u0 dispatches with its own root
// signature; no program dispatches nothing.
TEST_F(D3D12DrawTest, AComputeProgramWritingU0Dispatches)
{
    const std::vector<uint8_t> code = dxbcwriter::WriteRawStoreComputeProgram(7);
    intptr_t program = m_Core->CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program, 0);
    const ComputeBufferID out[1] = {5};
    const uint32_t points[1] = {0};
    ComputeResourceUpdate update;
    update.outCount = 1;
    update.outBufferIds = out;
    update.outBindPoints = points;
    m_Core->UpdateComputeResources(update);
    m_Core->DispatchComputeProgram(0, 1, 1, 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "Dispatch"), 0);
    m_Core->DispatchComputeProgram(program, 2, 1, 1);
    m_Core->DispatchComputeProgram(program, 3, 1, 1);
    const std::vector<std::string> log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "SetComputeRootSignature"), 1);
    EXPECT_EQ(Since(log, "SetPipelineState"), 1);
    EXPECT_EQ(Since(log, "Dispatch 2 1 1"), 1);
    EXPECT_EQ(Since(log, "Dispatch 3 1 1"), 1);
    EXPECT_EQ(m_Core->GetComputePipelineCache().GetCount(), 1u);
    m_Core->FinishRendering();
    m_Core->DestroyComputeProgram(program);
    EXPECT_EQ(program, 0);
}
// Every draw copies the world matrix (and its inverse, which a program
// uses) into the stage's buffer and marks it for upload; a program without
// built-in matrices has its buffer left alone.
TEST_F(D3D12DrawTest, TheWorldMatrixIsWrittenAtEveryDraw)
{
    constexpr int32_t kMatricesName = 9003;
    GpuProgramParamLayout layout;
    AddBuffer(layout, kMatricesName, 128);
    const int32_t place = static_cast<int32_t>(kMatricesName & 0xFFFF);
    layout.builtinMatrices.matrices[kPerDrawMatrixObjectToWorld].index = 0;
    layout.builtinMatrices.matrices[kPerDrawMatrixObjectToWorld].constantBuffer = place;
    layout.builtinMatrices.matrices[kPerDrawMatrixWorldToObject].index = 64;
    layout.builtinMatrices.matrices[kPerDrawMatrixWorldToObject].constantBuffer = place;
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Pixel, nullptr, nullptr, nullptr};
    const GpuProgramParamLayout* layouts[6] = {nullptr, &layout, &m_PixelLayout, nullptr, nullptr, nullptr};
    m_Core->SetShadersMainThread(programs, layouts);
    ConstantBufferD3D11* matrices = m_Core->GetConstantBufferMap().Find(kMatricesName, 128);
    ConstantBufferD3D11* color = m_Core->GetConstantBufferMap().Find(kColorName, 16);
    ASSERT_NE(matrices, nullptr);
    ASSERT_NE(color, nullptr);
    Matrix4x4f world;
    world.SetIdentity();
    world.m_Data[12] = 3.0f; // a translation by x = 3
    m_Core->SetWorldMatrix(world);
    for (int draw = 0; draw < 2; ++draw)
    {
        matrices->dirty = false;
        color->dirty = false;
        m_Core->BeforeDrawCall();
        EXPECT_TRUE(matrices->dirty) << draw;
        EXPECT_FALSE(color->dirty) << draw;
        float stored[32];
        std::memcpy(stored, matrices->cpu.data(), sizeof stored);
        EXPECT_FLOAT_EQ(stored[12], 3.0f);
        EXPECT_FLOAT_EQ(stored[16 + 12], -3.0f); // the inverse translates back
        EXPECT_FLOAT_EQ(stored[16 + 0], 1.0f);
    }
    m_Core->SetShadersMainThread(nullptr, nullptr);
}

// Strips cannot be tessellated: the draw is skipped with one error.
TEST_F(D3D12DrawTest, AStripWithAHullProgramIsSkipped)
{
    const uint8_t counts[5] = {0, 0, 0, 0, 0};
    const std::vector<uint8_t> blob = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
    m_Geometry = m_Core->CreateGpuProgram(21, blob.data(), blob.size(), nullptr);
    ASSERT_NE(m_Geometry, nullptr);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Pixel, nullptr, m_Geometry, nullptr};
    const GpuProgramParamLayout* layouts[6] = {nullptr, &m_VertexLayout, &m_PixelLayout, nullptr, nullptr, nullptr};
    m_Core->SetShadersMainThread(programs, layouts);
    Target();
    LogCapture logs;
    m_Core->DrawNullGeometry(kPrimitiveTriangleStrip, 4, 1);
    m_Core->DrawNullGeometry(kPrimitiveLineStrip, 4, 1);
    EXPECT_EQ(logs.Count("strip topologies cannot be drawn with tessellation"), 1);
    EXPECT_EQ(Since(d3d12kit::GetCallLog(), "DrawInstanced"), 0);
}
// InvalidateState forgets programs, bindings, rectangles, random-write
// targets and the user back-face mode, and keeps the render-target set and
// the wireframe flag.
TEST_F(D3D12DrawTest, InvalidatingKeepsOnlyTheTargets)
{
    UsePrograms();
    Target();
    m_Core->SetScissorRect(Rectf(1, 2, 3, 4));
    m_Core->SetRandomWriteTargetBuffer(2, 9);
    EXPECT_TRUE(m_Core->HasRandomWriteTargets());
    m_Core->SetWireframe(true);
    m_Core->SetUserBackfaceMode(true);
    m_Core->SetForceCullMode(1);
    m_Core->InvalidateState();
    EXPECT_FALSE(m_Core->IsShaderActive(1));
    EXPECT_FALSE(m_Core->HasRandomWriteTargets());
    EXPECT_TRUE(m_Core->GetWireframe());
    EXPECT_EQ(m_Core->GetViewport().width, 0.0f);
    EXPECT_EQ(m_Core->GetScissorRect().width, 0.0f);
    EXPECT_EQ(m_Core->GetActiveRenderColorSurface(0), &m_ColorSurface);
    const D3D12StateBlock& state = m_Core->GetStateBlock();
    EXPECT_EQ(state.randomWrites[2].buffer, 0);
    EXPECT_EQ(state.randomWrites[2].view.ptr, m_Core->GetNullDescriptors().unorderedAccess.handle.ptr);
    EXPECT_EQ(state.programs[0], nullptr);
    EXPECT_EQ(state.rasterOverride, -1);
    EXPECT_EQ(state.renderFlags & kRenderFlagUserBackface, 0u);
}
// Ranges over buffer views: instance count 0 draws one instance, the first
// index is the byte offset / 2, and the statistics count instances x
// primitives (8 quad indices are 4 triangles).
TEST_F(D3D12DrawTest, RangesOverBufferViewsDrawAndCount)
{
    const float positions[12] = {};
    m_Core->RegisterConstantBuffer(kPositionsName, 48, positions);
    UsePrograms();
    Target();
    // Sixteen zero indices (R16_UINT) in an upload buffer.
    d3d12::Resource* buffer = MakeBuffer(d3d12::kHeapTypeUpload, 256, kD3D12StateGenericRead);
    ASSERT_NE(buffer, nullptr);
    void* mapped = nullptr;
    ASSERT_EQ(buffer->Map(0, nullptr, &mapped), d3d12::kOk);
    std::memset(mapped, 0, 256);
    buffer->Unmap(0, nullptr);
    const d3d12::IndexBufferView indices = {buffer->GetGPUVirtualAddress(), 256, 57};
    DrawBufferRange ranges[2];
    ranges[0].topology = kPrimitiveQuads;
    ranges[0].firstIndexByte = 8;
    ranges[0].indexCount = 8;
    ranges[0].vertexCount = 8;
    ranges[0].instanceCount = 0;
    ranges[1].topology = kPrimitiveTriangles;
    ranges[1].indexCount = 6;
    ranges[1].vertexCount = 4;
    ranges[1].instanceCount = 3;
    m_Core->GetFrameStats().ResetFrame();
    m_Core->GetFrameStats().recording = true;
    m_Core->DrawWithBufferViews(nullptr, 0, &indices, ranges, 2, nullptr);
    const std::vector<std::string> log = d3d12kit::GetCallLog();
    EXPECT_EQ(Since(log, "DrawIndexedInstanced 8 1 4"), 1);
    EXPECT_EQ(Since(log, "DrawIndexedInstanced 6 3 0"), 1);
    const GfxDeviceStats::Counters& counters = m_Core->GetFrameStats().counters;
    EXPECT_EQ(counters.triangles, 4 + 3 * 2);
    EXPECT_EQ(counters.primitives, 4 + 3 * 2);
    EXPECT_EQ(counters.vertices, 8 + 3 * 4);
    EXPECT_EQ(counters.drawCalls, 2);
    EXPECT_EQ(counters.batches, 1);
    m_Core->GetFrameStats().recording = false;
    m_Core->FinishRendering();
    buffer->Release();
}

// Graphics jobs: each job clears its own third of the fixture's target on
// a context device of its own, on a job thread, or on the core device in
// order without graphics jobs.
bool s_GraphicsJobsForTest = false;

struct ThirdJob : GfxDeviceAsyncContext
{
    int32_t index = 0;
    float color[4] = {};
    GfxDevice* ranOn = nullptr;
    GfxDevice* threadDevice = nullptr;
    // The name of the thread the job ran on.
    char thread[16] = {};
    int32_t completed = 0;
    int32_t Complete() override
    {
        ++completed;
        return 0;
    }
};

void ClearThird(GfxDeviceAsyncContext* context, void* userData)
{
    ThirdJob& job = *static_cast<ThirdJob*>(context);
    job.ranOn = context->device;
    job.threadDevice = GetGfxDevicePointer();
    pthread_getname_np(pthread_self(), job.thread, sizeof job.thread);
    ++*static_cast<std::atomic<int32_t>*>(userData);
    GfxDevice& device = *context->device;
    const float left = static_cast<float>(job.index * kSize / 3);
    const float right = static_cast<float>((job.index + 1) * kSize / 3 + (job.index == 2 ? 1 : 0));
    device.SetViewport(Rectf(left, 0, right - left, kSize));
    device.Clear(1, job.color, 1.0f, 0);
}

class D3D12JobsTest : public D3D12DrawTest
{
protected:
    void SetUp() override {}
    void TearDown() override
    {
        D3D12DrawTest::TearDown();
        if (m_OwnJobs)
            ShutdownJobSystem();
    }
    void Start(bool graphicsJobs)
    {
        if (graphicsJobs && !IsJobSystemCreated())
        {
            CreateJobSystem("D3D12 Jobs", "Worker Thread", 3);
            m_OwnJobs = true;
        }
        const GfxDeviceHooks saved = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = saved;
        s_GraphicsJobsForTest = graphicsJobs;
        hooks.getGraphicsJobs = [] { return s_GraphicsJobsForTest; };
        SetGfxDeviceHooks(&hooks);
        D3D12DrawTest::SetUp();
        SetGfxDeviceHooks(&saved);
    }
    // Three jobs, the target read back after them.
    std::vector<uint8_t> RunThirds(ThirdJob (&jobs)[3])
    {
        Target();
        const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        GfxDeviceAsyncContext* contexts[3];
        for (int32_t i = 0; i < 3; ++i)
        {
            jobs[i].index = i;
            std::memcpy(jobs[i].color, colors[i], sizeof jobs[i].color);
            contexts[i] = &jobs[i];
        }
        std::atomic<int32_t> ran{0};
        m_Core->ExecuteAsync(3, &ClearThird, contexts, &ran, nullptr);
        // The callers free the jobs' data once the call returns.
        EXPECT_EQ(ran.load(), 3);
        return ReadBack();
    }
    static void ExpectThirds(const std::vector<uint8_t>& pixels, const ThirdJob (&jobs)[3])
    {
        for (int32_t x = 0; x < kSize; ++x)
        {
            const ThirdJob& job = jobs[std::min(x / (kSize / 3), 2)];
            for (int32_t c = 0; c < 4; ++c)
                ASSERT_EQ(pixels[(7 * kSize + x) * 4 + c], static_cast<uint8_t>(job.color[c] * 255.0f))
                    << "column " << x << " channel " << c;
        }
    }
    bool m_OwnJobs = false;
};

TEST_F(D3D12JobsTest, WithGraphicsJobsEachJobRecordsOnAContextDeviceAndTheListsRunInOneSubmission)
{
    Start(true);
    ASSERT_NE(m_Core, nullptr);
    EXPECT_TRUE(m_Core->UsesNativeGraphicsJobs());
    ThirdJob first[3];
    ExpectThirds(RunThirds(first), first);
    for (const ThirdJob& job : first)
    {
        EXPECT_NE(job.ranOn, m_Core);
        EXPECT_EQ(job.threadDevice, job.ranOn);
        EXPECT_NE(dynamic_cast<GfxDeviceD3D12Base*>(job.ranOn), nullptr);
        EXPECT_EQ(job.completed, 1);
        EXPECT_EQ(job.device, nullptr);
        // The submission thread only waits for the jobs: recording one there
        // would queue the rest behind it.
        EXPECT_NE(std::string(job.thread).rfind("D3D12 Submissio", 0), 0u) << job.thread;
    }
    EXPECT_NE(first[0].ranOn, first[1].ranOn);
    EXPECT_NE(first[1].ranOn, first[2].ranOn);
    // The read-back waited for the submission, which gave the devices back:
    // the next jobs run on the same three.
    ThirdJob second[3];
    ExpectThirds(RunThirds(second), second);
    for (const ThirdJob& job : second)
        EXPECT_TRUE(job.ranOn == first[0].ranOn || job.ranOn == first[1].ranOn || job.ranOn == first[2].ranOn);
    // No jobs: the core device is still flushed, and the dependency has
    // run when the call returns.
    const size_t inFlight = m_Core->GetInFlightCommandListCount();
    std::atomic<int32_t> ran{0};
    JobFence dependency;
    ScheduleJob(dependency, [](void* counter) { ++*static_cast<std::atomic<int32_t>*>(counter); }, &ran);
    m_Core->ExecuteAsync(0, &ClearThird, nullptr, &ran, &dependency);
    EXPECT_EQ(m_Core->GetInFlightCommandListCount(), inFlight + 1);
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(D3D12JobsTest, WithoutGraphicsJobsTheJobsRunHereInOrderOnTheCoreDevice)
{
    Start(false);
    ASSERT_NE(m_Core, nullptr);
    EXPECT_FALSE(m_Core->UsesNativeGraphicsJobs());
    ThirdJob jobs[3];
    ExpectThirds(RunThirds(jobs), jobs);
    for (const ThirdJob& job : jobs)
    {
        EXPECT_EQ(job.ranOn, m_Core);
        EXPECT_EQ(job.completed, 1);
    }
}
} // namespace
