#pragma once

// The Direct3D 12 core device on its kit with a 64 x 64 RGBA8 colour target
// and a depth target, the vertex-id triangle and constant-colour programs,
// and the read-back of the colour target after the recorded work ran.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "tests/Runtime/GfxDevice/d3d/D3D12KitFixture.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace d3d12drawtest
{
using namespace d3d12backend;

constexpr int kSize = 64;
constexpr uint32_t kFormatRGBA8 = 28;
constexpr uint32_t kFormatD32 = 40;
constexpr int32_t kPositionsName = 9001;
constexpr int32_t kColorName = 9002;

// Where a pixel centre lies against the triangle: 1 inside, 0 outside, -1
// within a pixel of an edge (not compared).
inline int Coverage(const float (&v)[3][2], float px, float py)
{
    int inside = 0, outside = 0;
    for (int e = 0; e < 3; ++e)
    {
        const float* a = v[e];
        const float* b = v[(e + 1) % 3];
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        const float distance = ((px - a[0]) * ey - (py - a[1]) * ex) / std::sqrt(ex * ex + ey * ey);
        if (std::fabs(distance) < 1.0f)
            return -1;
        (distance > 0 ? inside : outside) += 1;
    }
    return inside == 3 || outside == 3 ? 1 : 0;
}

class D3D12DrawTest : public D3D12KitFixture
{
protected:
    void SetUp() override
    {
        D3D12KitFixture::SetUp();
        Use(Profile(), {});
        m_Core = Create();
        ASSERT_NE(m_Core, nullptr);
        m_Color = MakeTarget(kFormatRGBA8, d3d12::kResourceFlagAllowRenderTarget, 4, m_ColorSurface);
        m_Depth = MakeTarget(kFormatD32, 2, 3, m_DepthSurface);
        ASSERT_NE(m_Color, nullptr);
        ASSERT_NE(m_Depth, nullptr);
        m_ColorSurface.colorSurface = 1;
        m_ColorSurface.textureId = 77;
        m_DepthSurface.textureId = 78;

        const uint8_t counts[5] = {0, 1, 0, 0, 0};
        const std::vector<uint8_t> vertex =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteVertexIdTriangleProgram(), counts);
        const std::vector<uint8_t> pixel =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
        m_Vertex = m_Core->CreateGpuProgram(16, vertex.data(), vertex.size(), nullptr);
        m_Pixel = m_Core->CreateGpuProgram(18, pixel.data(), pixel.size(), nullptr);
        ASSERT_NE(m_Vertex, nullptr);
        ASSERT_NE(m_Pixel, nullptr);
        AddBuffer(m_VertexLayout, kPositionsName, 48);
        AddBuffer(m_PixelLayout, kColorName, 16);
    }
    // The kit's machine (the software device as it is unless a test asks for
    // another).
    virtual d3d12kit::DeviceProfile Profile() const { return {}; }
    void TearDown() override
    {
        if (m_Core != nullptr)
        {
            m_Core->FinishRendering();
            m_Core->SetShadersMainThread(nullptr, nullptr);
            for (d3d12::Resource* resource : {m_Color, m_Depth})
                if (resource != nullptr)
                {
                    m_Core->GetSubmissionQueue().ForgetResourceState(resource);
                    resource->Release();
                }
            for (GpuProgram* program : {m_Vertex, m_Pixel, m_Geometry})
                if (program != nullptr)
                    m_Core->DestroyGpuProgram(program);
        }
        D3D12KitFixture::TearDown();
    }

    d3d12::Resource* MakeTarget(uint32_t format, uint32_t flags, uint32_t viewDimension, D3D12RenderSurface& surface)
    {
        d3d12::ResourceDesc desc = {};
        desc.dimension = d3d12::kDimensionTexture2D;
        desc.width = kSize;
        desc.height = kSize;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.format = format;
        desc.sampleDesc = {1, 0};
        desc.layout = d3d12::kLayoutUnknown;
        desc.flags = flags;
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown,
                                            1, 1};
        void* out = nullptr;
        if (!d3d12::Succeeded(d3d12backend::GetD3D12Device()->CreateCommittedResource(
                &heap, 0, &desc, d3d12::kStateCommon, nullptr, d3d12::kIidResource, &out)))
            return nullptr;
        d3d12::Resource* resource = static_cast<d3d12::Resource*>(out);
        m_Core->GetSubmissionQueue().SetResourceState(resource, kD3D12StateCommon);
        std::memset(static_cast<void*>(&surface), 0, sizeof surface);
        surface.width = surface.height = kSize;
        surface.samples = 1;
        surface.dimension = 2;
        surface.resource = resource;
        surface.viewDimension = viewDimension;
        surface.format = surface.linearFormat = format;
        surface.cubeFace = surface.depthSlice = -1;
        return resource;
    }
    static void AddBuffer(GpuProgramParamLayout& layout, int32_t name, int32_t size)
    {
        ConstantBufferParameter buffer;
        buffer.name = name;
        buffer.size = size;
        buffer.bindIndex = 0;
        layout.constantBuffers.push_back(buffer);
    }
    void UsePrograms(GpuProgram* geometry = nullptr)
    {
        GpuProgram* programs[6] = {nullptr, m_Vertex, m_Pixel, geometry, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &m_VertexLayout, &m_PixelLayout, nullptr, nullptr, nullptr};
        m_Core->SetShadersMainThread(programs, layouts);
    }
    void Target(bool depth = false)
    {
        RenderSurfaceHandle colors[1] = {&m_ColorSurface};
        m_Core->SetRenderTargets(1, colors, depth ? &m_DepthSurface : nullptr, 0, -1, 0);
        m_Core->SetViewport(Rectf(0, 0, kSize, kSize));
    }
    // A buffer of `width` bytes on a heap of `heapType` (null after a
    // failure).
    static d3d12::Resource* MakeBuffer(uint32_t heapType, uint64_t width, uint32_t state)
    {
        d3d12::ResourceDesc desc = {};
        desc.dimension = d3d12::kDimensionBuffer;
        desc.width = width;
        desc.height = 1;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.sampleDesc = {1, 0};
        desc.layout = d3d12::kLayoutRowMajor;
        const d3d12::HeapProperties heap = {heapType, d3d12::kCpuPageUnknown, d3d12::kMemoryPoolUnknown, 1, 1};
        void* out = nullptr;
        if (!d3d12::Succeeded(d3d12backend::GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, state, nullptr,
                                                                                      d3d12::kIidResource, &out)))
            return nullptr;
        return static_cast<d3d12::Resource*>(out);
    }
    // The colour target's texels after the recorded work ran.
    std::vector<uint8_t> ReadBack()
    {
        d3d12::Resource* buffer = MakeBuffer(d3d12::kHeapTypeReadback, 256 * kSize, d3d12::kStateCopyDest);
        D3D12CommandList* list = m_Core->GetCurrentCommandList();
        list->SetResourceState(m_Color, kD3D12StateCopySource);
        d3d12::TextureCopyLocation destination = {};
        destination.resource = buffer;
        destination.type = d3d12::kCopyPlacedFootprint;
        destination.placedFootprint = {0, {kFormatRGBA8, kSize, kSize, 1, 256}};
        d3d12::TextureCopyLocation source = {};
        source.resource = m_Color;
        source.type = d3d12::kCopySubresourceIndex;
        list->Begin()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
        m_Core->FinishRendering();
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        void* data = nullptr;
        const d3d12::Range range = {0, 256 * kSize};
        EXPECT_EQ(buffer->Map(0, &range, &data), d3d12::kOk);
        for (int row = 0; row < kSize; ++row)
            std::memcpy(pixels.data() + row * kSize * 4, static_cast<const uint8_t*>(data) + row * 256, kSize * 4);
        buffer->Unmap(0, nullptr);
        buffer->Release();
        return pixels;
    }
    static int Since(const std::vector<std::string>& log, const std::string& prefix)
    {
        int count = 0;
        for (const std::string& line : log)
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    GfxDeviceD3D12* m_Core = nullptr;
    d3d12::Resource* m_Color = nullptr;
    d3d12::Resource* m_Depth = nullptr;
    D3D12RenderSurface m_ColorSurface;
    D3D12RenderSurface m_DepthSurface;
    GpuProgram* m_Vertex = nullptr;
    GpuProgram* m_Pixel = nullptr;
    GpuProgram* m_Geometry = nullptr;
    GpuProgramParamLayout m_VertexLayout;
    GpuProgramParamLayout m_PixelLayout;
};
} // namespace d3d12drawtest
