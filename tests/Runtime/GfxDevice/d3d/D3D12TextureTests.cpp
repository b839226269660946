// Textures and samplers of the Direct3D 12 device: a textured quad drawn
// with each sampler state, read back and compared with the texture sampled
// by the filter and address formulas; the sharing of sampler descriptors;
// the creation and reuse of texture resources.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Textures.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Support/LogCapture.h"
#include "Support/NeutralVRModule.h"
#include "tests/Runtime/GfxDevice/d3d/D3D12DrawFixture.h"

using namespace d3d12backend;
using namespace d3d12drawtest;

namespace
{
// Uploads textures and creates render surfaces on a Direct3D 12 device, draws or copies them,
// reads the bytes back and compares them with values computed on the CPU. The fixtures build on
// one another: the texture fixture supplies programs, uploads, draws and read-backs, and the
// budget, sparse and render surface fixtures add their own set-up. Allocation, eviction and tile
// mapping are judged from the kit's call log, its adapter profile and the registry's records.
// Texture ids and render surfaces collect in lists that teardown empties before the device goes,
// so a test that destroys the device itself has to clear them first.
constexpr int kTexels = 4;

// The RGBA8 texel (x, y) of the test texture.
void Texel(int x, int y, uint8_t out[4])
{
    // Red tells the column (40, 100, 160, 220) and green the row (30, 100, 170, 240), so a texel
    // that lands in the wrong place shows up in a channel. Blue is a checkerboard of 220 and 20,
    // which makes neighbours differ strongly. No channel is 0, so a drawn texel can't be mistaken
    // for the null view.
    out[0] = static_cast<uint8_t>(40 + 60 * x);
    out[1] = static_cast<uint8_t>(30 + 70 * y);
    out[2] = static_cast<uint8_t>((x + y) % 2 == 0 ? 220 : 20);
    out[3] = 255;
}

// One channel at normalised (u, v): point takes the texel holding the
// coordinate; bilinear weighs the four nearest texel centres; clamp keeps
// indices inside, repeat wraps them.
double Sample(int channel, double u, double v, int filter, bool clamp)
{
    // Clamp turns -1 into 0 and 4 into 3; repeat turns -1 into 3 and 4 into 0. The second addition
    // and modulo are needed because % keeps the sign of a negative left operand in C++: -1 % 4 is
    // -1, which would index outside the texture.
    const auto address = [clamp](int i) {
        return clamp ? (i < 0 ? 0 : i >= kTexels ? kTexels - 1 : i) : (i % kTexels + kTexels) % kTexels;
    };
    uint8_t texel[4];
    if (filter == 0)
    {
        // The texel is the whole part of the scaled coordinate: u = 0.30 gives 1.2 and so column
        // 1.
        Texel(address(static_cast<int>(std::floor(u * kTexels))), address(static_cast<int>(std::floor(v * kTexels))),
              texel);
        return texel[channel];
    }
    // Texel centres lie at half coordinates, so subtracting 0.5 puts them on whole numbers. For
    // the first pixel of a 64 pixel target u is 0.5 / 64, tx is -0.46875, x0 is -1 and fx is
    // 0.53125. A plain cast would round towards zero, give x0 = 0 and leave a negative weight.
    const double tx = u * kTexels - 0.5, ty = v * kTexels - 0.5;
    const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
    const double fx = tx - x0, fy = ty - y0;
    double sum = 0.0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
        {
            Texel(address(x0 + i), address(y0 + j), texel);
            // The weights of the two columns add up to 1, and so do those of the two rows, so the
            // sum stays within 0 to 255 and needs no division.
            sum += texel[channel] * (i == 0 ? 1.0 - fx : fx) * (j == 0 ? 1.0 - fy : fy);
        }
    return sum;
}

// Base of the other fixtures here. It owns the two blit programs and remembers the uploaded ids,
// so a test can stop at a failed assertion and still have its textures deleted.
class D3D12TextureTest : public D3D12DrawTest
{
protected:
    void SetUp() override
    {
        D3D12DrawTest::SetUp();
        // Without a device there is nothing to build, and TearDown checks the same pointer.
        if (m_Core == nullptr)
            return;
        const uint8_t vertexCounts[5] = {0, 0, 0, 0, 0};
        // These are the same count bytes that the test of the embedded blit table passes for its
        // sampled programs; the vertex program gets five zeros there too.
        const uint8_t pixelCounts[5] = {1, 0, 1, 0, 0};
        const std::vector<uint8_t> vertex =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitVertexProgram(), vertexCounts);
        const std::vector<uint8_t> pixel = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitPixelProgram(), pixelCounts);
        m_BlitVertex = m_Core->CreateGpuProgram(16, vertex.data(), vertex.size(), nullptr);
        m_BlitPixel = m_Core->CreateGpuProgram(18, pixel.data(), pixel.size(), nullptr);
        ASSERT_NE(m_BlitVertex, nullptr);
        ASSERT_NE(m_BlitPixel, nullptr);
    }
    void TearDown() override
    {
        // A test may have destroyed the device and nulled m_Core, in which case nothing here may
        // touch it.
        if (m_Core != nullptr)
        {
            // An id can be on the list twice, after a second upload, or already be deleted by its
            // test. This loop therefore relies on DeleteTexture ignoring an id it doesn't know,
            // which the reuse test checks with id 12345.
            for (TextureID id : m_Textures)
                m_Core->DeleteTexture(id);
            // A pointer is null when SetUp stopped at a failed assertion, since gtest still runs
            // TearDown then, or when the test destroyed the program itself.
            for (GpuProgram* program : {m_BlitVertex, m_BlitPixel})
                if (program != nullptr)
                    m_Core->DestroyGpuProgram(program);
        }
        D3D12DrawTest::TearDown();
    }
    // The id is recorded even when the upload is refused, as with the wrong dimension in the reuse
    // test. Textures created by other upload calls have to be added to m_Textures by the caller.
    void Upload(TextureID id, int32_t format, int32_t width, int32_t height, int32_t mips,
                const std::vector<uint8_t>& data, int32_t dimension = 2)
    {
        m_Core->UploadTexture2D(id, dimension, data.data(), data.size(), width, height, format, mips, 0, 0, 0);
        m_Textures.push_back(id);
    }
    // The test texture in RGBA32 or RGB24.
    static std::vector<uint8_t> TestTexture(int32_t format)
    {
        // RGB24 leaves out the fourth byte. The comparison still expects 255 there, because
        // Texel's alpha is 255, so the device has to fill in an opaque alpha when it widens the
        // format.
        const int bytes = format == kTexFormatRGB24 ? 3 : 4;
        std::vector<uint8_t> data;
        for (int y = 0; y < kTexels; ++y)
            for (int x = 0; x < kTexels; ++x)
            {
                uint8_t texel[4];
                Texel(x, y, texel);
                data.insert(data.end(), texel, texel + bytes);
            }
        return data;
    }
    // The RGBA8 texels of one subresource of `resource`.
    std::vector<uint8_t> ReadSubresource(d3d12::Resource* resource, uint32_t subresource, int32_t width, int32_t height)
    {
        // Direct3D 12 wants the rows of a placed footprint at multiples of 256 bytes. Adding 255
        // and clearing the low eight bits rounds up: 8 texels take 32 bytes and get a pitch of
        // 256, while 65 texels take 260 and get 512.
        const uint32_t pitch = (static_cast<uint32_t>(width) * 4 + 255u) & ~255u;
        d3d12::Resource* buffer = MakeBuffer(d3d12::kHeapTypeReadback, pitch * height, d3d12::kStateCopyDest);
        D3D12CommandList* list = m_Core->GetCurrentCommandList();
        // The texture must be in the copy source state before the copy is recorded; the buffer was
        // already made in the copy destination state.
        list->SetResourceState(resource, kD3D12StateCopySource);
        d3d12::TextureCopyLocation destination = {};
        destination.resource = buffer;
        destination.type = d3d12::kCopyPlacedFootprint;
        destination.placedFootprint = {
            0, {kFormatRGBA8, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, pitch}};
        d3d12::TextureCopyLocation source = {};
        source.resource = resource;
        source.type = d3d12::kCopySubresourceIndex;
        source.subresourceIndex = subresource;
        list->Begin()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
        list->GetRecordedPass().incomplete = true;
        // Map doesn't wait for the GPU, so the copy has to be submitted and finished before the
        // buffer's bytes mean anything.
        m_Core->FinishRendering();
        std::vector<uint8_t> texels(static_cast<size_t>(width * height * 4));
        void* data = nullptr;
        const d3d12::Range range = {0, static_cast<size_t>(pitch * height)};
        EXPECT_EQ(buffer->Map(0, &range, &data), d3d12::kOk);
        // Drops the padding at the end of the rows, so that callers can index texels as (y * width
        // + x) * 4.
        for (int row = 0; row < height; ++row)
            std::memcpy(texels.data() + row * width * 4, static_cast<const uint8_t*>(data) + row * pitch, width * 4);
        buffer->Unmap(0, nullptr);
        buffer->Release();
        return texels;
    }
    // The blit quad over the whole target, sampling texture `id`.
    std::vector<uint8_t> DrawTextured(TextureID id)
    {
        // A null surface selects the fixture's own target, which is the one ReadBack reads.
        DrawTexture(id, nullptr);
        return ReadBack();
    }
    // The blit quad over `into` (the fixture's target when null).
    void DrawTexture(TextureID id, RenderSurfaceHandle into)
    {
        // Slot 1 holds the vertex program and slot 2 the pixel program; the layouts stand at the
        // same indices. Both layouts are empty, so the programs name no texture of their own and
        // the draw depends on the SetTextures call further down.
        GpuProgram* programs[6] = {nullptr, m_BlitVertex, m_BlitPixel, nullptr, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &m_NoLayout, &m_NoLayout, nullptr, nullptr, nullptr};
        m_Core->SetShadersMainThread(programs, layouts);
        if (into == nullptr)
            Target();
        else
        {
            // Binds mip 0 with slice -1. The viewport follows the surface's own size, so the quad
            // covers it whole even when that differs from the fixture's target.
            m_Core->SetRenderTargets(1, &into, nullptr, 0, -1, 0);
            m_Core->SetViewport(Rectf(0, 0, static_cast<float>(into->width), static_cast<float>(into->height)));
        }
        // The 2 given to SetTextures is the pixel program's index in the arrays above, and the
        // binding's first member after the id is slot 0.
        const TextureBinding binding = {id, 0, 0, 0};
        m_Core->SetTextures(2, 1, &binding);
        EXPECT_TRUE(CreateBlitQuadBuffers());
        // The layout starts zeroed and only its channel table is overwritten, so the remaining
        // members have a defined value when the vertex declaration is looked up.
        VertexChannelsInfo layout{};
        ChannelInfo channels[kVertexChannelCount];
        BlitVertexLayout(channels);
        std::memcpy(layout.channels, channels, sizeof channels);
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        // Two triangles made from four shared corners: six indices, four vertices.
        range.indexCount = 6;
        range.vertexCount = 4;
        const BlitQuadViews& quad = GetBlitQuadViews();
        m_Core->DrawWithBufferViews(&quad.vertices, 1, &quad.indices, &range, 1, m_Core->GetVertexDeclaration(layout));
    }
    // Subresource `subresource` of `resource` (RGBA8) read back, rows packed.
    std::vector<uint8_t> ReadSubresource(d3d12::Resource* resource, uint32_t subresource)
    {
        // Unlike the overload with a width and height, this one takes the size from the resource
        // description and asks the device for the copy layout, so the caller needs only the
        // subresource index. It returns an empty vector when no buffer could be made, and zeroed
        // texels when mapping fails.
        d3d12::Device* device = GetD3D12Device();
        const d3d12::ResourceDesc desc = resource->GetDesc();
        d3d12::PlacedSubresourceFootprint footprint = {};
        uint32_t rows = 0;
        uint64_t rowSize = 0, total = 0;
        // Yields the padded row pitch, the count of rows, the bytes in a row that hold texels and
        // the buffer size. For a 1 x 1 RGBA8 mip the row has 4 bytes of texels but still a 256
        // byte pitch.
        device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &rowSize, &total);
        d3d12::Resource* buffer = MakeBuffer(d3d12::kHeapTypeReadback, total, d3d12::kStateCopyDest);
        if (buffer == nullptr)
            return {};
        D3D12CommandList* list = m_Core->GetCurrentCommandList();
        list->SetResourceState(resource, kD3D12StateCopySource);
        d3d12::TextureCopyLocation destination = {};
        destination.resource = buffer;
        destination.type = d3d12::kCopyPlacedFootprint;
        destination.placedFootprint = footprint;
        d3d12::TextureCopyLocation source = {};
        source.resource = resource;
        source.type = d3d12::kCopySubresourceIndex;
        source.subresourceIndex = subresource;
        list->Begin()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
        // The copy must have run before the buffer is mapped.
        m_Core->FinishRendering();
        std::vector<uint8_t> texels(size_t(rowSize) * rows);
        void* data = nullptr;
        const d3d12::Range range = {0, static_cast<size_t>(total)};
        if (buffer->Map(0, &range, &data) == d3d12::kOk)
        {
            // Steps by rowPitch in the buffer and by rowSize in the result, which is what packs
            // the rows.
            for (uint32_t row = 0; row < rows; ++row)
                std::memcpy(texels.data() + size_t(row) * rowSize,
                            static_cast<const uint8_t*>(data) + size_t(row) * footprint.footprint.rowPitch, size_t(rowSize));
            buffer->Unmap(0, nullptr);
        }
        buffer->Release();
        return texels;
    }

    GpuProgram* m_BlitVertex = nullptr;
    GpuProgram* m_BlitPixel = nullptr;
    // Stays empty; it stands for a program without constants or named textures.
    GpuProgramParamLayout m_NoLayout;
    std::vector<TextureID> m_Textures;
};

// Draws the quad once per sampler state and recomputes each pixel with Sample. Filter 0 is point
// and 1 bilinear, wrap 0 is repeat and 1 clamp. The RGB24 case also shows that a three-byte format
// arrives with its texels in place and alpha 255.
TEST_F(D3D12TextureTest, ATexturedQuadSamplesByTheFormulasOfItsSamplerState)
{
    const struct
    {
        int32_t format;
        int32_t filter;
        int32_t wrap;
    } cases[] = {{kTexFormatRGBA32, 0, 1}, {kTexFormatRGB24, 0, 0}, {kTexFormatRGBA32, 1, 1}, {kTexFormatRGBA32, 1, 0}};
    // Each case has an id of its own, so no case can pass on the texture or sampler of the one
    // before.
    TextureID id = 40;
    for (const auto& c : cases)
    {
        Upload(id, c.format, kTexels, kTexels, 1, TestTexture(c.format));
        const int32_t wrap[3] = {c.wrap, c.wrap, c.wrap};
        m_Core->SetTextureParams(id, 2, c.filter, wrap, 1, 0.0f, false, 0, 2);
        const std::vector<uint8_t> pixels = DrawTextured(id);
        int mismatched = 0, worst = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Pixel centres: pixel 0 of 64 sits at 0.5 / 64, the same coordinate the
                // rasteriser interpolates for it.
                const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
                // Texel borders of the point filter are not compared.
                const double edge = std::fmin(std::fabs(u * kTexels - std::round(u * kTexels)),
                                              std::fabs(v * kTexels - std::round(v * kTexels)));
                // One texel covers 64 / 4 = 16 pixels, so the left side is the distance to the
                // nearest border in pixels. Centres lie at half pixels, which means 0.5 is skipped
                // and 1.5 compared: columns 0, 15, 16, 31, 32, 47, 48 and 63 drop out, as do those
                // rows. Rounding in the hardware could pick either texel there. Bilinear is
                // continuous and needs no such gap.
                if (c.filter == 0 && edge * kSize / kTexels < 0.75)
                    continue;
                for (int channel = 0; channel < 4; ++channel)
                {
                    const int expected = static_cast<int>(std::lround(Sample(channel, u, v, c.filter, c.wrap == 1)));
                    const int difference = std::abs(pixels[(y * kSize + x) * 4 + channel] - expected);
                    worst = difference > worst ? difference : worst;
                    // Up to 2 steps of 255 are allowed for the limited precision of filter
                    // weights. The largest difference goes into the failure message, which tells a
                    // rounding problem from a wrong texel.
                    mismatched += difference > 2 ? 1 : 0;
                }
            }
        EXPECT_EQ(mismatched, 0) << c.format << " " << c.filter << " " << c.wrap << " worst " << worst;
        ++id;
    }
}

// A renderer's property sheet holding one texture: what it names, and only
// that, reaches the pixel program's slot.
class OneTextureSheet : public ShaderPropertySource
{
public:
    // Both dimensions are set to 2, so the value agrees with what the shader side expects.
    OneTextureSheet(int32_t name, TextureID id) : m_Name(name)
    {
        m_Value.textureId = id;
        m_Value.dimension = 2;
        m_Value.expectedDimension = 2;
    }
    bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const override
    {
        // Requires the name and the kind to match, so a number or vector property with the same
        // name is not found.
        if (name != m_Name || kind != kShaderPropertyTexture)
            return false;
        // The result points into this object rather than to a copy, so the sheet must outlive any
        // use of the pointer.
        out.data = reinterpret_cast<const uint8_t*>(&m_Value);
        out.count = 1;
        return true;
    }
    int32_t GetPropertyCount(ShaderPropertyKind kind) const override { return kind == kShaderPropertyTexture ? 1 : 0; }
    int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const override
    {
        // An index other than 0 or another kind gives length 0 and name -1, in step with the count
        // of 1 or 0 above.
        arrayLength = kind == kShaderPropertyTexture && index == 0 ? 1 : 0;
        return arrayLength != 0 ? m_Name : -1;
    }

private:
    int32_t m_Name;
    ShaderTextureValue m_Value;
};

// The quad's texture comes only from a property sheet applied after the
// programs: without it the slot holds the null view (transparent black);
// with it every pixel is the texture by the point-filter formula; a sheet
// naming another property leaves the bound texture as it was.
TEST_F(D3D12TextureTest, APropertySheetsTextureReachesThePixelProgram)
{
    // Any number would do, as long as the layout and the sheet use the same one. The second sheet
    // takes the next number to be sure of a mismatch.
    constexpr int32_t kMainTexName = 9100;
    const TextureID id = 45;
    Upload(id, kTexFormatRGBA32, kTexels, kTexels, 1, TestTexture(kTexFormatRGBA32));
    const int32_t wrap[3] = {1, 1, 1};
    m_Core->SetTextureParams(id, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    GpuProgramParamLayout pixelLayout;
    // Ties the property name to the pixel program's texture slot 0 with dimension 2. DrawTextured
    // has no such entry and binds the texture by slot instead.
    pixelLayout.textures.push_back({kMainTexName, 0, 0, 2});
    ASSERT_GE(pixelLayout.CalculateValuesBufferSize(), 0);

    // Same draw as DrawTexture but without SetTextures, so a texture can come only from a sheet,
    // either the one passed in or one applied before. The sheet goes in after the programs,
    // because their layout says which names belong to which slot.
    const auto draw = [&](const ShaderPropertySource* sheet) {
        GpuProgram* programs[6] = {nullptr, m_BlitVertex, m_BlitPixel, nullptr, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &m_NoLayout, &pixelLayout, nullptr, nullptr, nullptr};
        m_Core->SetShadersMainThread(programs, layouts);
        if (sheet != nullptr)
            m_Core->ApplyPropertySheet(*sheet);
        Target();
        EXPECT_TRUE(CreateBlitQuadBuffers());
        VertexChannelsInfo layout{};
        ChannelInfo channels[kVertexChannelCount];
        BlitVertexLayout(channels);
        std::memcpy(layout.channels, channels, sizeof channels);
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        const BlitQuadViews& quad = GetBlitQuadViews();
        m_Core->DrawWithBufferViews(&quad.vertices, 1, &quad.indices, &range, 1, m_Core->GetVertexDeclaration(layout));
        return ReadBack();
    };
    // Pixels differing from the texture's formula (texel borders skipped)
    // and pixels that are not transparent black.
    const auto compare = [](const std::vector<uint8_t>& pixels, int& wrong, int& nonZero) {
        // Clears both results, so the same two variables can serve several comparisons.
        wrong = nonZero = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const double u = (x + 0.5) / kSize, v = (y + 0.5) / kSize;
                const double edge = std::fmin(std::fabs(u * kTexels - std::round(u * kTexels)),
                                              std::fabs(v * kTexels - std::round(v * kTexels)));
                bool differs = false, lit = false;
                for (int channel = 0; channel < 4; ++channel)
                {
                    const int value = pixels[(y * kSize + x) * 4 + channel];
                    // Counts in any channel, including alpha. A drawn texel therefore counts as
                    // lit, since its alpha is 255.
                    lit |= value != 0;
                    differs |= std::abs(value - static_cast<int>(std::lround(Sample(channel, u, v, 0, true)))) > 2;
                }
                // Border pixels are left out of the wrong count but not out of the lit count. That
                // is why the lit count can be compared with the full kSize * kSize.
                wrong += differs && edge * kSize / kTexels >= 0.75 ? 1 : 0;
                nonZero += lit ? 1 : 0;
            }
    };

    int wrong = 0, nonZero = 0;
    // Has to run before any sheet is applied: a bound texture stays in the slot, as the last part
    // of the test shows, and would hide the null view.
    compare(draw(nullptr), wrong, nonZero);
    EXPECT_EQ(nonZero, 0) << "no sheet: the null view";

    const OneTextureSheet sheet(kMainTexName, id);
    compare(draw(&sheet), wrong, nonZero);
    EXPECT_EQ(wrong, 0) << "the sheet's texture";
    EXPECT_EQ(nonZero, kSize * kSize);

    // Same programs again: the bound texture stays when a sheet lacks it.
    GpuProgram* programs[6] = {nullptr, m_BlitVertex, m_BlitPixel, nullptr, nullptr, nullptr};
    const GpuProgramParamLayout* layouts[6] = {nullptr, &m_NoLayout, &pixelLayout, nullptr, nullptr, nullptr};
    m_Core->SetShadersMainThread(programs, layouts);
    m_Core->ApplyPropertySheet(sheet);
    // Names both another property and another texture id, 46, which was not uploaded. Applying it
    // by position instead of by name would replace the good texture and fail the comparison.
    const OneTextureSheet other(kMainTexName + 1, id + 1);
    m_Core->ApplyPropertySheet(other);
    compare(draw(nullptr), wrong, nonZero);
    EXPECT_EQ(wrong, 0) << "a sheet without the name changes nothing";
}

// A new texture from the main thread goes up the copy queue in one list:
// every mip of every slice lands at its own subresource (each texel a
// formula of slice, mip and position), and the copy fence moves once.
TEST_F(D3D12TextureTest, EveryMipOfEverySliceArrivesThroughOneCopyList)
{
    // A 128 x 128 chain has 8 levels and 87380 bytes, more than the 64 KiB limit for placed
    // textures. The array holds 32, 16 and 8 texel levels, 5376 bytes a slice.
    struct Case
    {
        const char* name;
        int32_t side, mips, slices;
    };
    const Case cases[] = {{"2D, committed", 128, 8, 1}, {"2D array", 32, 3, 2}};
    TextureID id = 70;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One formula both fills the upload and checks the result. The cast wraps at 256, which is
        // harmless here because the same wrap happens on both sides.
        const auto texel = [](int slice, int mip, int x, int y, int channel)
        { return static_cast<uint8_t>(x * 7 + y * 13 + mip * 41 + slice * 97 + channel * 61); };
        std::vector<uint8_t> data;
        // Slices are the outer loop and mips the inner one, the order in which the upload reads
        // its data and in which subresources are numbered.
        for (int slice = 0; slice < c.slices; ++slice)
            for (int mip = 0, side = c.side; mip < c.mips; ++mip, side = side > 1 ? side / 2 : 1)
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        for (int channel = 0; channel < 4; ++channel)
                            data.push_back(texel(slice, mip, x, y, channel));
        // Taken right before the upload, so the difference of exactly one covers this texture and
        // nothing done by SetUp.
        const uint64_t copies = m_Core->GetCopyFence().GetLastValue();
        if (c.slices == 1)
            Upload(id, kTexFormatRGBA32, c.side, c.side, c.mips, data);
        else
        {
            m_Core->UploadTexture2DArray(id, data.data(), data.size(), c.side, c.side, c.slices, kTexFormatRGBA32,
                                         c.mips, 0);
            m_Textures.push_back(id);
        }
        EXPECT_EQ(m_Core->GetCopyFence().GetLastValue(), copies + 1);
        d3d12::Resource* resource = static_cast<d3d12::Resource*>(m_Core->GetNativeTexturePointer(id));
        ASSERT_NE(resource, nullptr);
        for (int slice = 0; slice < c.slices; ++slice)
            for (int mip = 0, side = c.side; mip < c.mips; ++mip, side = side > 1 ? side / 2 : 1)
            {
                // Subresources count through the mips of one slice before the next slice: slice 1,
                // mip 2 of a texture with 3 mips is 1 * 3 + 2 = 5.
                const std::vector<uint8_t> texels =
                    ReadSubresource(resource, static_cast<uint32_t>(slice * c.mips + mip));
                ASSERT_EQ(texels.size(), size_t(side) * side * 4) << "slice " << slice << " mip " << mip;
                // Mismatches are summed and reported once per mip, which keeps one bad copy from
                // printing thousands of lines.
                int wrong = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        for (int channel = 0; channel < 4; ++channel)
                            wrong += texels[(size_t(y) * side + x) * 4 + channel] != texel(slice, mip, x, y, channel);
                EXPECT_EQ(wrong, 0) << "slice " << slice << " mip " << mip;
            }
        ++id;
    }
}

TEST_F(D3D12TextureTest, EqualSamplerStatesShareOneDescriptor)
{
    // The cache starts with four entries that belong to the device, so the counts below are 4 plus
    // what this test adds.
    D3D12SamplerCache& cache = *m_Core->GetSamplerCache();
    // The all-zero key (point repeat), point clamp, bilinear clamp and
    // bilinear repeat.
    EXPECT_EQ(cache.GetEntryCount(), 4u);
    const std::vector<uint8_t> texel(4, 128);
    Upload(50, kTexFormatRGBA32, 1, 1, 1, texel);
    Upload(51, kTexFormatRGBA32, 1, 1, 1, texel);
    const int32_t wrap[3] = {0, 0, 0};
    m_Core->SetTextureParams(50, 2, 1, wrap, 3, 0.5f, false, 0, 2);
    m_Core->SetTextureParams(51, 2, 1, wrap, 3, 0.5f, false, 0, 2);
    // Built from the same filter, wrap, 3 and 0.5 as the two SetTextureParams calls, so it finds
    // the entry they share: two textures, one new entry, two references.
    const D3D12SamplerKey key = MakeSamplerKey(1, 0, 3, 0.5f, 0);
    EXPECT_EQ(cache.GetEntryCount(), 5u);
    EXPECT_EQ(cache.GetReferenceCount(key), 2);
    // The current values again: nothing made, nothing counted.
    m_Core->SetTextureParams(51, 2, 1, wrap, 3, 0.5f, false, 0, 2);
    EXPECT_EQ(cache.GetEntryCount(), 5u);
    EXPECT_EQ(cache.GetReferenceCount(key), 2);
    // A deleted texture drops its reference; the entry stays.
    m_Core->DeleteTexture(50);
    EXPECT_EQ(cache.GetReferenceCount(key), 1);
    // Changing to another state gives back the reference to the old one. The total stays at 5: the
    // old entry is kept at zero references, and the new state needs no sixth.
    m_Core->SetTextureParams(51, 2, 0, wrap, 0, 0.0f, false, 0, 2);
    EXPECT_EQ(cache.GetReferenceCount(key), 0);
    EXPECT_EQ(cache.GetEntryCount(), 5u);
    // Parameters of an unknown texture change nothing.
    m_Core->SetTextureParams(99, 2, 2, wrap, 8, 1.0f, false, 0, 2);
    EXPECT_EQ(cache.GetEntryCount(), 5u);
    // A drop at 0 is lost, so the next take counts 1, not 0.
    cache.DropReference(key);
    EXPECT_EQ(cache.GetReferenceCount(key), 0);
    SamplerEntry* entry = cache.Acquire(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(cache.GetReferenceCount(key), 1);
    // Release takes the entry alone, without the cache or the key, which is the path the threaded
    // test runs without a lock.
    D3D12SamplerCache::Release(*entry);
    EXPECT_EQ(cache.GetReferenceCount(key), 0);
    // The map's two reserved key words get no descriptor and no entry.
    for (uint64_t word : {~uint64_t{0}, ~uint64_t{0} - 1})
    {
        D3D12SamplerKey reserved;
        std::memcpy(&reserved, &word, sizeof reserved);
        EXPECT_EQ(cache.Acquire(reserved), nullptr);
        // A count of -1 means that the key has no entry, as distinct from an entry whose
        // references have dropped to 0.
        EXPECT_EQ(cache.GetReferenceCount(reserved), -1);
    }
    EXPECT_EQ(cache.GetEntryCount(), 5u);
}

// Takes under the lock and drops without it, from several threads at once:
// no take or drop is lost, and every thread finds the one entry per key.
TEST_F(D3D12TextureTest, SamplerTakesAndDropsFromManyThreadsAllCount)
{
    D3D12SamplerCache& cache = *m_Core->GetSamplerCache();
    // Two states that differ from the four of the device, hence the final count of 4 + 2 = 6.
    const D3D12SamplerKey keys[2] = {MakeSamplerKey(1, 1, 4, 0.0f, 0), MakeSamplerKey(2, 0, 2, 0.25f, 2)};
    std::vector<std::thread> threads;
    // Sized before the threads start. A thread writes only to its own pair of elements, t * 2 and
    // t * 2 + 1, so the vector needs no lock.
    std::vector<SamplerEntry*> held(4 * 2, nullptr);
    // The thread index is captured by value because the loop changes it while the threads run; the
    // rest is captured by reference and stays alive until the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                    for (int k = 0; k < 2; ++k)
                    {
                        SamplerEntry* entry = cache.Acquire(keys[k]);
                        // Keeping the first take and dropping the other 1999 leaves a known
                        // remainder. For one key the four threads take 8000 times and release 7996
                        // times, so 4 references must be left; a lost update on either side shifts
                        // that number.
                        if (i == 0)
                            held[size_t(t) * 2 + k] = entry;
                        else if (entry != nullptr)
                            D3D12SamplerCache::Release(*entry);
                    }
            });
    // The counts are read only after the joins, when no thread can still change them.
    for (std::thread& thread : threads)
        thread.join();
    for (int k = 0; k < 2; ++k)
    {
        // Each thread kept its first take of each key.
        EXPECT_EQ(cache.GetReferenceCount(keys[k]), 4);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(held[size_t(t) * 2 + k], held[k]);
    }
    EXPECT_EQ(cache.GetEntryCount(), 6u);
}

// Follows one id through two equal uploads, a rename and a refused upload of another id, and
// checks that resources, registry entries and copy signals don't grow with them.
TEST_F(D3D12TextureTest, ASecondUploadReusesTheResourceAndMipsStopAtOne)
{
    std::vector<uint8_t> mips;
    // Levels of 64, 32, 16, 8, 4, 2 and 1 texels, seven in all. Halving 1 gives 0, which ends the
    // loop.
    for (int size = 64; size >= 1; size /= 2)
        mips.insert(mips.end(), size_t(size) * size * 4, static_cast<uint8_t>(size));
    // Empties the log, so the counts below leave out the resources made in SetUp.
    d3d12kit::ClearCallLog();
    Upload(60, kTexFormatRGBA32, 64, 64, 7, mips);
    void* resource = m_Core->GetNativeTexturePointer(60);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(d3d12kit::GetDebugName(static_cast<d3d12::Resource*>(resource)), "Texture2D-60-64x64");
    // Adds both kinds of creation, so the check holds whether the texture is placed or committed.
    const int made = Count("CreatePlacedResource") + Count("CreateCommittedResource");
    // The first upload went up the copy queue; the second takes the direct
    // list and signals no copy.
    const uint64_t copies = m_Core->GetCopyFence().GetLastValue();
    EXPECT_GT(copies, 0u);
    Upload(60, kTexFormatRGBA32, 64, 64, 7, mips);
    EXPECT_EQ(m_Core->GetCopyFence().GetLastValue(), copies);
    EXPECT_EQ(m_Core->GetNativeTexturePointer(60), resource);
    EXPECT_EQ(Count("CreatePlacedResource") + Count("CreateCommittedResource"), made);
    EXPECT_EQ(m_Core->GetTextureRegistry()->GetCount(), 1u);
    EXPECT_EQ(m_Core->GetTextureRegistry()->GetRecords().GetLiveCount(), 1);
    m_Core->SetTextureName(60, "Sky");
    EXPECT_EQ(d3d12kit::GetDebugName(static_cast<d3d12::Resource*>(resource)), "Sky");

    LogCapture logs;
    // Dimension 3 does not fit a 2D upload. It is refused with one message, leaves no native
    // pointer for id 61 and adds nothing to the registry, whose count is still 1 at the end.
    Upload(61, kTexFormatRGBA32, 4, 4, 1, mips, 3);
    EXPECT_EQ(logs.Count("Incorrect texture dimension!"), 1);
    EXPECT_EQ(m_Core->GetNativeTexturePointer(61), nullptr);
    m_Core->DeleteTexture(12345);
    EXPECT_EQ(m_Core->GetTextureRegistry()->GetCount(), 1u);
}
// Every kind is made once with its name; the data of each slice and mip
// goes up (mips of block formats as block rows, down to 1 x 1).
TEST_F(D3D12TextureTest, EachKindIsNamedWithItsShape)
{
    // One buffer large enough for the biggest upload below, the cube array with 8 * 8 * 4 * 12 =
    // 3072 bytes. The contents don't matter, since names and shapes are what is checked.
    const std::vector<uint8_t> data(8 * 8 * 4 * 12 * 2, 90);
    d3d12kit::ClearCallLog();
    m_Core->UploadTextureCube(70, data.data(), 8 * 8 * 4 * 6, 8, kTexFormatRGBA32, 1, 0);
    m_Core->UploadTextureCubeArray(71, data.data(), 8 * 8 * 4 * 12, 8, 2, kTexFormatRGBA32, 1, 0);
    m_Core->UploadTexture2DArray(72, data.data(), 8 * 4 * 4 * 3, 8, 4, 3, kTexFormatRGBA32, 1, 0);
    // Mip 0 has 4 x 4 x 4 texels and 256 bytes, mip 1 has 2 x 2 x 2 texels and 32 bytes: a volume
    // halves its depth as well.
    m_Core->UploadTexture3D(73, data.data(), 4 * 4 * 4 * 4 + 2 * 2 * 2 * 4, 4, 4, 4, kTexFormatRGBA32, 2, 0);
    // A DXT1 block covers 4 x 4 texels in 8 bytes. The 8 x 8 level needs four blocks, 32 bytes;
    // the levels of 4, 2 and 1 texels still take one whole block each.
    Upload(74, kTexFormatDXT1, 8, 8, 4, std::vector<uint8_t>(32 + 8 + 8 + 8, 0x55));
    // These four did not go through Upload, so TearDown learns of them here.
    m_Textures.insert(m_Textures.end(), {70, 71, 72, 73});
    const struct
    {
        TextureID id;
        const char* name;
    } names[] = {{70, "TextureCube-70-8x8"},
                 {71, "TextureCubeArray-71-8x8x12"},
                 {72, "Texture2DArray-72-8x4x3"},
                 {73, "Texture3D-73-4x4x4"},
                 {74, "Texture2D-74-8x8"}};
    for (const auto& entry : names)
        EXPECT_EQ(d3d12kit::GetDebugName(static_cast<d3d12::Resource*>(m_Core->GetNativeTexturePointer(entry.id))),
                  entry.name);
    const d3d12::ResourceDesc cubes = static_cast<d3d12::Resource*>(m_Core->GetNativeTexturePointer(71))->GetDesc();
    // Two cubes of six faces. The resource counts faces, not cubes, and so does the x12 in its
    // name.
    EXPECT_EQ(cubes.depthOrArraySize, 12u);
    m_Core->FinishRendering();
    EXPECT_EQ(m_Core->GetTextureRegistry()->GetCount(), 5u);
}

// A rectangle of new texels lands where it is placed; one outside its mip
// is refused.
TEST_F(D3D12TextureTest, SubDataWritesItsRectangleAndRefusesOneOutsideTheMip)
{
    Upload(80, kTexFormatRGBA32, kTexels, kTexels, 1, TestTexture(kTexFormatRGBA32));
    const std::vector<uint8_t> white(2 * 2 * 4, 255);
    // Writes a 2 x 2 block at x = 1, y = 2 of mip 0, that is columns 1 and 2 of rows 2 and 3.
    m_Core->UploadTextureSubData2D(80, white.data(), white.size(), 0, 1, 2, 2, 2, kTexFormatRGBA32);
    LogCapture logs;
    // The first rectangle ends at 3 + 2 = 5 in a texture of 4, the second starts at a negative x
    // and the third names a mip the texture does not have.
    const struct
    {
        int32_t mip, x, y, width, height;
    } outside[] = {{0, 3, 3, 2, 2}, {0, -1, 0, 2, 2}, {1, 0, 0, 4, 4}};
    for (const auto& r : outside)
        m_Core->UploadTextureSubData2D(80, white.data(), white.size(), r.mip, r.x, r.y, r.width, r.height,
                                       kTexFormatRGBA32);
    EXPECT_EQ(logs.Count("lies outside mip"), 3);
    const int32_t wrap[3] = {1, 1, 1};
    m_Core->SetTextureParams(80, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    // Drawn after the refused calls, so the picture also shows that they changed nothing.
    const std::vector<uint8_t> pixels = DrawTextured(80);
    int mismatched = 0;
    constexpr int kCell = kSize / kTexels;
    for (int ty = 0; ty < kTexels; ++ty)
        for (int tx = 0; tx < kTexels; ++tx)
        {
            uint8_t expected[4];
            Texel(tx, ty, expected);
            if (tx >= 1 && tx < 3 && ty >= 2)
                std::memset(expected, 255, 4);
            // Samples the middle of a texel's 16 x 16 pixel cell, well away from the borders.
            // Texel (1, 2) is read at pixel column 1 * 16 + 8 = 24 and row 2 * 16 + 8 = 40.
            const uint8_t* centre = &pixels[((ty * kCell + kCell / 2) * kSize + tx * kCell + kCell / 2) * 4];
            for (int c = 0; c < 4; ++c)
                mismatched += std::abs(centre[c] - expected[c]) > 1 ? 1 : 0;
        }
    EXPECT_EQ(mismatched, 0);
}
// A region of the sRGB test texture copied into its linear twin: the
// texels land where the region says; the checks refuse the rest.
TEST_F(D3D12TextureTest, CopiesRunInsideAFormatFamilyAndInsideBothTextures)
{
    const std::vector<uint8_t> source = TestTexture(kTexFormatRGBA32);
    // Calls the device directly because the last argument differs from the 0 that Upload passes.
    m_Core->UploadTexture2D(90, 2, source.data(), source.size(), kTexels, kTexels, kTexFormatRGBA32, 1, 0, 0, 1);
    m_Textures.push_back(90);
    Upload(91, kTexFormatRGBA32, kTexels, kTexels, 1, std::vector<uint8_t>(kTexels * kTexels * 4, 0));
    Upload(92, kTexFormatBGRA32, kTexels, kTexels, 1, std::vector<uint8_t>(kTexels * kTexels * 4, 0));
    LogCapture logs;
    // Takes the 2 x 2 block at (0, 1) of texture 90 to (2, 0) of texture 91. No message may
    // appear, so textures that differ only in sRGB count as one format group.
    m_Core->CopyTextureRegion(90, 0, 0, 0, 1, 2, 2, 91, 0, 0, 2, 0);
    EXPECT_EQ(logs.Logs().size(), 0u);
    // RGBA and BGRA have the same size but different typeless families, 27 and 90, so this copy is
    // refused. The two calls after it name a missing source and a missing destination.
    m_Core->CopyTexture(91, 92);
    m_Core->CopyTexture(12345, 91);
    m_Core->CopyTexture(91, 12346);
    // Starts at x = 3 with width 2 and so ends at 5, past the edge. The next call asks for element
    // 1 of a texture that has a single one. Both give the same message, which is why it is counted
    // twice.
    m_Core->CopyTextureRegion(90, 0, 0, 3, 0, 2, 2, 91, 0, 0, 0, 0);
    m_Core->CopyTextureElement(90, 1, 0, 91, 0, 0);
    EXPECT_EQ(logs.Count("Graphics.CopyTexture can only copy between same texture format groups (d3d12 base formats: "
                         "src=27 dst=90)"),
              1);
    EXPECT_EQ(logs.Count("Graphics.CopyTexture could not find source D3D12 texture object."), 1);
    EXPECT_EQ(logs.Count("Graphics.CopyTexture could not find destination D3D12 texture object."), 1);
    EXPECT_EQ(logs.Count("the region lies outside texture 90 or texture 91"), 2);

    const int32_t wrap[3] = {1, 1, 1};
    m_Core->SetTextureParams(91, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    // The picture of texture 91 must still show the first copy alone: the refused ones may not
    // write anything.
    const std::vector<uint8_t> pixels = DrawTextured(91);
    constexpr int kCell = kSize / kTexels;
    int mismatched = 0;
    for (int ty = 0; ty < kTexels; ++ty)
        for (int tx = 0; tx < kTexels; ++tx)
        {
            // Texels (0..1, 1..2) of the source at (2..3, 0..1).
            uint8_t expected[4] = {0, 0, 0, 0};
            if (tx >= 2 && ty < 2)
                Texel(tx - 2, ty + 1, expected);
            const uint8_t* centre = &pixels[((ty * kCell + kCell / 2) * kSize + tx * kCell + kCell / 2) * 4];
            for (int c = 0; c < 4; ++c)
                mismatched += std::abs(centre[c] - expected[c]) > 1 ? 1 : 0;
        }
    EXPECT_EQ(mismatched, 0);
}
// Textures of at most 64 KiB take 64 KiB slots of shared 1 MiB heaps: the
// seventeenth opens a second heap, a freed slot is the next one handed out,
// and a larger texture is a committed resource.
TEST_F(D3D12TextureTest, SmallTexturesShareHeapsAndReuseFreedSlots)
{
    const std::vector<uint8_t> small(64 * 64 * 4, 7);
    d3d12kit::ClearCallLog();
    // Each texture has 64 * 64 * 4 = 16384 bytes and takes a whole slot. A 1 MiB heap has 16
    // slots, so 17 textures fill one heap and start another.
    for (TextureID id = 100; id < 117; ++id)
        Upload(id, kTexFormatRGBA32, 64, 64, 1, small);
    SmallTextureHeaps& heaps = m_Core->GetTextureRegistry()->GetSmallTextureHeaps();
    EXPECT_EQ(heaps.GetHeapCount(), 2u);
    EXPECT_EQ(Count("CreateHeap 1048576"), 2);
    EXPECT_EQ(Count("CreatePlacedResource"), 17);
    // A handle keeps the heap's index in the low 16 bits and the slot in the bits above: slot 3 of
    // heap 0 is 3 << 16, slot 0 of heap 1 is 1.
    EXPECT_EQ(heaps.GetSlot(100), 0);       // heap 0, slot 0
    EXPECT_EQ(heaps.GetSlot(103), 3 << 16); // heap 0, slot 3
    EXPECT_EQ(heaps.GetSlot(116), 1);       // heap 1, slot 0
    m_Core->DeleteTexture(103);
    // A texture without a slot gives -1, both after deletion and, further down, when it is a
    // committed resource.
    EXPECT_EQ(heaps.GetSlot(103), -1);
    Upload(117, kTexFormatRGBA32, 64, 64, 1, small);
    EXPECT_EQ(heaps.GetSlot(117), 3 << 16);
    EXPECT_EQ(heaps.GetHeapCount(), 2u);

    // 256 * 256 * 4 bytes are 256 KiB, four times the limit for a slot.
    Upload(118, kTexFormatRGBA32, 256, 256, 1, std::vector<uint8_t>(256 * 256 * 4, 1));
    EXPECT_EQ(heaps.GetSlot(118), -1);
    EXPECT_TRUE(Logged("CreateCommittedResource Texture2D-118-256x256 1 0"));
    // A placed texture samples like any other.
    const int32_t wrap[3] = {1, 1, 1};
    Upload(119, kTexFormatRGBA32, kTexels, kTexels, 1, TestTexture(kTexFormatRGBA32));
    m_Core->SetTextureParams(119, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    EXPECT_GE(heaps.GetSlot(119), 0);
    const std::vector<uint8_t> pixels = DrawTextured(119);
    uint8_t expected[4];
    Texel(1, 2, expected);
    // The centre of texel (1, 2), whose cells are 16 pixels wide. The expected bytes are 100, 170,
    // 20 and 255, compared without any tolerance.
    const uint8_t* centre = &pixels[((2 * 16 + 8) * kSize + 1 * 16 + 8) * 4];
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(centre[c], expected[c]) << c;
}
// A compressed format the device cannot sample goes up decoded: a DXT1
// block of red (c0 = 0xF800 above c1, every index 0) becomes RGBA32 red.
TEST_F(D3D12TextureTest, ACompressedFormatTheDeviceCannotSampleGoesUpDecoded)
{
    // Set before the upload, because that is when the format of the resource is chosen.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = false;
    // The colours are little-endian 5:6:5 values: 0x00, 0xF8 is 0xF800, full red, and 0x1F, 0x00
    // is 0x001F, full blue. The four zero bytes select the first colour for the 16 texels, so
    // reading the wrong colour or order would give blue rather than red.
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    Upload(130, kTexFormatDXT1, 4, 4, 1, block);
    const d3d12::ResourceDesc desc = static_cast<d3d12::Resource*>(m_Core->GetNativeTexturePointer(130))->GetDesc();
    EXPECT_EQ(desc.format, 28u); // R8G8B8A8_UNORM, not BC1
    const int32_t wrap[3] = {1, 1, 1};
    m_Core->SetTextureParams(130, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    const std::vector<uint8_t> pixels = DrawTextured(130);
    int mismatched = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        mismatched += pixels[i] != 255 || pixels[i + 1] != 0 || pixels[i + 2] != 0 || pixels[i + 3] != 255 ? 1 : 0;
    EXPECT_EQ(mismatched, 0);
}
} // namespace

namespace
{
// Render surfaces: a render texture cleared and then sampled as a texture,
// and a multisampled one resolved into a single-sample one first.
// Top mips under the video-memory budget, on the kit's discrete adapter
// with tiled resources: two 256 x 256 textures whose mip 0 is red, mip 1
// green and the rest blue, drawn with a mip bias that reaches mip 0.
class D3D12BudgetTest : public D3D12TextureTest
{
protected:
    d3d12kit::DeviceProfile Profile() const override
    {
        d3d12kit::DeviceProfile profile = d3d12kit::DiscreteTiledProfile();
        // About a million megabytes, so nothing leaves memory until a test lowers the budget
        // through SetBudget.
        profile.localBudget = int64_t(1) << 40;
        return profile;
    }
    void UploadMipTexture(TextureID id)
    {
        std::vector<uint8_t> data;
        // Nine levels, from 256 down to 1 texel. Each level is a single colour, so the colour
        // drawn tells which mip was sampled.
        for (int32_t mip = 0, size = 256; mip < 9; ++mip, size /= 2)
        {
            const uint8_t color[4] = {uint8_t(mip == 0 ? 255 : 0), uint8_t(mip == 1 ? 255 : 0),
                                      uint8_t(mip > 1 ? 255 : 0), 255};
            for (int32_t texel = 0; texel < size * size; ++texel)
                data.insert(data.end(), color, color + 4);
        }
        Upload(id, kTexFormatRGBA32, 256, 256, 9, data);
        const int32_t wrap[3] = {0, 0, 0};
        // The target has 64 pixels for 256 texels, four texels to a pixel, which alone would
        // choose mip 2. The bias of -4 takes that below 0, so the most detailed mip in the view is
        // sampled: red while mip 0 is resident, green when the view starts at mip 1.
        m_Core->SetTextureParams(id, 2, 0, wrap, 1, -4.0f, true, 0, 2);
    }
    // The colour at the target's centre with `id` drawn over it.
    std::vector<int> Drawn(TextureID id)
    {
        const std::vector<uint8_t> pixels = DrawTextured(id);
        // Reads the pixel at the target's centre and leaves out alpha, which is 255 in the
        // uploaded levels.
        const uint8_t* at = pixels.data() + (kSize / 2 * kSize + kSize / 2) * 4;
        return {at[0], at[1], at[2]};
    }
    void SetBudget(int64_t bytes)
    {
        d3d12kit::DeviceProfile profile = Profile();
        profile.localBudget = bytes;
        // Installs the whole profile anew, failures included. A change to m_Failures therefore
        // takes effect only with the next SetBudget call.
        profile.failures = m_Failures;
        d3d12kit::SetDeviceProfile(profile);
    }
    static uint64_t Usage()
    {
        // Reads the usage through the adapter query. The tests set budgets relative to this value,
        // so they don't depend on what else has been allocated.
        d3d11::VideoMemoryInfo memory;
        EXPECT_TRUE(d3d11::Succeeded(
            d3d12backend::GetDXGIAdapter()->QueryVideoMemoryInfo(0, d3d11::kMemorySegmentGroupLocal, &memory)));
        return memory.currentUsage;
    }
    // Maps the name of a device call to the result code it should fail with; empty means that
    // nothing fails.
    std::map<std::string, int32_t> m_Failures;
};

// Starts from a description that qualifies and changes one property at a time, so each refusal has
// a single cause. A texture with one mip has nothing left to show without its top, and the unified
// memory flag turns splitting off altogether.
TEST_F(D3D12BudgetTest, OnlyMipmappedSingle2DTexturesOfATiledDiscreteAdapterAreSplit)
{
    D3D12TextureRegistry& registry = *m_Core->GetTextureRegistry();
    d3d12::ResourceDesc desc = {};
    desc.dimension = d3d12::kDimensionTexture2D;
    desc.width = desc.height = 256;
    desc.depthOrArraySize = 1;
    desc.mipLevels = 9;
    desc.format = kFormatRGBA8;
    desc.sampleDesc = {1, 0};
    EXPECT_TRUE(registry.CanSplitTopMip(desc));
    d3d12::ResourceDesc one = desc;
    one.mipLevels = 1;
    EXPECT_FALSE(registry.CanSplitTopMip(one));
    d3d12::ResourceDesc array = desc;
    array.depthOrArraySize = 2;
    EXPECT_FALSE(registry.CanSplitTopMip(array));
    GetGraphicsCaps().d3d12UnifiedMemory = true;
    EXPECT_FALSE(registry.CanSplitTopMip(desc));
    // Sets the shared capability back to the value this fixture's adapter needs.
    GetGraphicsCaps().d3d12UnifiedMemory = false;
}

TEST_F(D3D12BudgetTest, TopMipsLeaveOverTheBudgetAndComeBackWithRoom)
{
    D3D12TextureRegistry& registry = *m_Core->GetTextureRegistry();
    d3d12kit::ClearCallLog();
    UploadMipTexture(300);
    UploadMipTexture(301);
    ASSERT_EQ(registry.GetSplitMipTextures().size(), 2u);
    // Both are references to the registry's own records, so their evicted flags change as the
    // frames go by. The second one must not be used after texture 301 is deleted at the end.
    const SplitMipTexture& first = registry.GetSplitMipTextures().at(300);
    const SplitMipTexture& second = registry.GetSplitMipTextures().at(301);
    // 128 x 128 tiles: mip 0 is 2 x 2 of them, mip 1 one, mips 2..8 packed
    // into one more.
    EXPECT_EQ(first.topMipBytes, 4u * 65536u);
    // Each texture makes one reserved resource and two heaps: 4 tiles of 65536 bytes for mip 0,
    // 262144 in total, and 2 tiles or 131072 bytes for the other levels.
    EXPECT_EQ(Count("CreateReservedResource"), 2);
    EXPECT_EQ(Count("CreateHeap 262144 2 1"), 2);
    EXPECT_EQ(Count("CreateHeap 131072 2 1"), 2);
    d3d12::Resource* resource = registry.Find(300)->resource;
    EXPECT_EQ(registry.Find(300)->allocationKind, kTextureSplitMip);
    uint32_t heapTile = 9;
    for (uint32_t tile = 0; tile < 6; ++tile)
    {
        EXPECT_EQ(d3d12kit::GetTileMapping(resource, tile, &heapTile), tile < 4 ? first.topMipHeap : first.otherMipsHeap)
            << tile;
        // Tile numbers run through the resource while heap tiles start again at 0 in the second
        // heap, so resource tile 4 is tile 0 of the heap with the other mips.
        EXPECT_EQ(heapTile, tile < 4 ? tile : tile - 4) << tile;
    }
    EXPECT_EQ(Drawn(300), (std::vector<int>{255, 0, 0}));

    // Over the budget by half a top mip: exactly the first texture goes.
    d3d12kit::ClearCallLog();
    // The usage lies 131072 bytes over the budget and a top mip frees 262144. One eviction is
    // enough and leaves 131072 bytes of room, which is less than the top mip needs to come back.
    SetBudget(int64_t(Usage()) - int64_t(first.topMipBytes / 2));
    registry.EndFrame();
    EXPECT_EQ(registry.GetEvictedCount(), 1u);
    EXPECT_TRUE(first.evicted);
    EXPECT_FALSE(second.evicted);
    EXPECT_EQ(Count("Evict 1"), 1);
    EXPECT_FALSE(d3d12kit::IsHeapResident(first.topMipHeap));
    // With mip 0 gone the view starts at mip 1, so the same draw now gives green.
    EXPECT_EQ(Drawn(300), (std::vector<int>{0, 255, 0}));
    // The submission thread has unmapped it by the end of that draw.
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 0, nullptr), nullptr);
    EXPECT_EQ(Drawn(301), (std::vector<int>{255, 0, 0}));

    // Under the budget now, but by less than the restore headroom: it stays.
    registry.EndFrame();
    EXPECT_EQ(registry.GetEvictedCount(), 1u);
    EXPECT_EQ(Count("MakeResident"), 0);

    // Room enough: it comes back, mapped and viewed from mip 0 again.
    SetBudget(int64_t(1) << 40);
    registry.EndFrame();
    EXPECT_EQ(registry.GetEvictedCount(), 0u);
    EXPECT_EQ(Count("MakeResident 1"), 1);
    EXPECT_TRUE(d3d12kit::IsHeapResident(first.topMipHeap));
    EXPECT_EQ(Drawn(300), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 0, nullptr), first.topMipHeap);

    // A failing eviction stops at the first heap: nothing changes.
    d3d12kit::ClearCallLog();
    // 0x8007000E is the out-of-memory result E_OUTOFMEMORY. It starts to apply with the SetBudget
    // call on the next line.
    m_Failures["Evict"] = static_cast<int32_t>(0x8007000Eu);
    // One and a half top mips over, 393216 bytes, which takes two evictions of 262144. The log
    // shows a call for two heaps that fails, followed by one for a single heap that fails as well.
    SetBudget(int64_t(Usage()) - int64_t(first.topMipBytes * 3 / 2));
    registry.EndFrame();
    EXPECT_EQ(Count("Evict 2 failed"), 1);
    EXPECT_EQ(Count("Evict 1 failed"), 1);
    EXPECT_EQ(registry.GetEvictedCount(), 0u);
    EXPECT_TRUE(d3d12kit::IsHeapResident(first.topMipHeap));

    // Deleting a split texture releases both heaps.
    m_Failures.clear();
    SetBudget(int64_t(1) << 40);
    m_Core->DeleteTexture(301);
    EXPECT_EQ(registry.GetSplitMipTextures().size(), 1u);
}

// Works on the tile allocator directly, with no textures involved, and follows the handles through
// filling, freeing, trimming and refilling.
TEST_F(D3D12BudgetTest, TileHeapsHoldThirtyTwoTilesAndTrimTheEmptyOnes)
{
    TileHeaps& tiles = m_Core->GetTextureRegistry()->GetTileHeaps();
    d3d12kit::ClearCallLog();
    std::vector<int32_t> handles;
    // A heap of 2097152 bytes has 32 tiles of 65536, so the 33rd allocation is the first that
    // needs a second heap.
    for (int i = 0; i < 33; ++i)
        handles.push_back(tiles.AllocateTile());
    EXPECT_EQ(Count("CreateHeap 2097152 2 1"), 2);
    EXPECT_EQ(handles[0], 0);                    // slot 0 of heap 0
    EXPECT_EQ(handles[31], 31 << 16);            // its last slot
    EXPECT_EQ(handles[32], 1);                   // slot 0 of heap 1
    // The offset comes from the slot part of the handle: slot 5 begins at 5 * 65536 = 327680
    // bytes.
    EXPECT_EQ(HeapSlotPool::SlotOffset(handles[5]), 5u * 65536u);
    tiles.FreeTile(handles[7]);
    EXPECT_EQ(tiles.AllocateTile(), handles[7]); // a freed tile is the next one
    // Empties heap 0. Handle 7 was freed and handed out again just before, so it is in use once
    // and may be freed here; heap 1 still holds handle 32.
    for (int i = 0; i < 32; ++i)
        tiles.FreeTile(handles[i]);
    tiles.TrimEmptyHeaps();
    EXPECT_EQ(tiles.GetHeap(handles[0]), nullptr);
    EXPECT_NE(tiles.GetHeap(handles[32]), nullptr);
    // Trimming releases the heap but keeps its record, so the indices inside the handles still in
    // use stay right.
    EXPECT_EQ(tiles.GetHeapCount(), 2u);
    // The next heap made takes the emptied record.
    for (int i = 0; i < 31; ++i)
        tiles.AllocateTile();
    EXPECT_EQ(tiles.AllocateTile(), 0);
    EXPECT_EQ(Count("CreateHeap 2097152 2 1"), 3);
}

// Sparse textures on the kit's tiled discrete adapter: a 256 x 256 RGB24
// texture (R8G8B8A8 on the device) of 2 x 2 tiles of 128 x 128 texels.
class D3D12SparseTextureTest : public D3D12BudgetTest
{
protected:
    static constexpr TextureID kId = 500;
    static constexpr int32_t kTile = 128;
    // Tile texel (tx, ty) holds (2 tx, 2 ty, blue), as RGB24 rows `pitch`
    // bytes apart.
    static std::vector<uint8_t> TileData(uint8_t blue, int32_t pitch)
    {
        // Padding bytes keep the value 0xEE. If rows were read with the wrong pitch, these bytes
        // would turn up as texels.
        std::vector<uint8_t> data(size_t(pitch) * kTile, 0xEE);
        for (int32_t ty = 0; ty < kTile; ++ty)
            for (int32_t tx = 0; tx < kTile; ++tx)
            {
                uint8_t* at = &data[size_t(ty) * pitch + size_t(tx) * 3];
                // Doubling keeps the largest value at 127 * 2 = 254, so a position inside the tile
                // maps to a distinct byte pair without wrapping.
                at[0] = uint8_t(tx * 2);
                at[1] = uint8_t(ty * 2);
                at[2] = blue;
            }
        return data;
    }
    void Create(int32_t tile[2], int32_t mips = 1)
    {
        // The last two arguments receive the tile size. With 4 bytes a texel on the device, a
        // 65536 byte tile holds 128 x 128 texels. The id is recorded even if creation fails.
        m_Core->CreateSparseTexture(kId, 256, 256, kTexFormatRGB24, mips, 0, tile[0], tile[1]);
        m_Textures.push_back(kId);
    }
};

// Takes one sparse texture through its life: creation, filling two of its four tiles, sampling
// them, giving one back and deleting the rest.
TEST_F(D3D12SparseTextureTest, TilesAreMappedOnceFilledWidenedAndSampledThenGiveTheirMemoryBack)
{
    D3D12TextureRegistry& registry = *m_Core->GetTextureRegistry();
    TileHeaps& heaps = registry.GetTileHeaps();
    d3d12kit::ClearCallLog();
    int32_t tile[2] = {0, 0};
    Create(tile);
    EXPECT_EQ(tile[0], kTile);
    EXPECT_EQ(tile[1], kTile);
    ASSERT_NE(registry.Find(kId), nullptr);
    EXPECT_EQ(registry.Find(kId)->allocationKind, kTextureSparse);
    EXPECT_EQ(Count("CreateReservedResource SparseTexture-500-256x256"), 1);
    d3d12::Resource* resource = registry.Find(kId)->resource;
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetDesc().format, kFormatRGBA8);

    // Tile (1, 0) twice: mapped once, the second data wins. Tile (0, 1) with
    // rows 12 bytes further apart than its pixels.
    const std::vector<uint8_t> first = TileData(11, kTile * 3), second = TileData(77, kTile * 3);
    // Tile (1, 0) gets blue 11 and then blue 77. The slot from the first upload is used again, so
    // three uploads end with two tiles and two mappings.
    m_Core->UploadSparseTextureTile(kId, 1, 0, 0, first.data(), first.size());
    m_Core->UploadSparseTextureTile(kId, 1, 0, 0, second.data(), second.size());
    const std::vector<uint8_t> padded = TileData(200, kTile * 3 + 12);
    // The rows are 396 bytes apart and hold 384 bytes of pixels, so the upload has to step by the
    // given pitch.
    m_Core->UpdateSparseTile(kId, 0, 1, 0, padded.data(), padded.size(), kTile * 3 + 12);
    const SparseTextureInfo* info = registry.FindSparseTexture(kId);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->tiles.size(), 2u);
    EXPECT_EQ(info->tiles.at(SparseTileKey(1, 0, 0)), 0);       // heap 0, slot 0
    EXPECT_EQ(info->tiles.at(SparseTileKey(0, 1, 0)), 1 << 16); // heap 0, slot 1

    const int32_t wrap[3] = {1, 1, 1};
    m_Core->SetTextureParams(kId, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    const std::vector<uint8_t> pixels = DrawTextured(kId);
    // Counted after the draw has been read back, by which time the mapping calls made on the
    // submission thread are in the log.
    EXPECT_EQ(Count("UpdateTileMappings"), 2);
    uint32_t heapTile = 9;
    // Tiles are numbered row by row in the 2 x 2 grid: (1, 0) is tile 1 and (0, 1) is tile 2.
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 1, &heapTile), heaps.GetHeap(0));
    EXPECT_EQ(heapTile, 0u);
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 2, &heapTile), heaps.GetHeap(0));
    EXPECT_EQ(heapTile, 1u);
    // Target pixel (x, y) samples texel (4x + 2, 4y + 2).
    int compared = 0, mismatched = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const int u = 4 * x + 2, v = 4 * y + 2;
            const bool inFirst = u >= kTile && v < kTile, inSecond = u < kTile && v >= kTile;
            // Tiles (0, 0) and (1, 1) have no memory behind them, so the test doesn't compare what
            // they return.
            if (!inFirst && !inSecond)
                continue;
            const int tx = u % kTile, ty = v % kTile;
            // Blue 77 belongs to the second upload of tile (1, 0) and blue 200 to the padded one;
            // alpha comes from widening RGB24.
            const int expected[4] = {tx * 2, ty * 2, inFirst ? 77 : 200, 255};
            const uint8_t* at = &pixels[size_t(y * kSize + x) * 4];
            for (int c = 0; c < 4; ++c)
                mismatched += at[c] != expected[c] ? 1 : 0;
            ++compared;
        }
    // Guards the loop above: two of the four tiles cover half the target, 2048 pixels. Without
    // this count a wrong condition could compare nothing and still pass.
    EXPECT_EQ(compared, kSize * kSize / 2);
    EXPECT_EQ(mismatched, 0);

    // Null data unmaps a mapped tile; a tile never filled is left alone.
    d3d12kit::ClearCallLog();
    // The second call names tile (1, 1), which was not filled, so one mapping change is expected
    // from the two calls.
    m_Core->UploadSparseTextureTile(kId, 1, 0, 0, nullptr, 0);
    m_Core->UploadSparseTextureTile(kId, 1, 1, 0, nullptr, 0);
    DrawTextured(kId);
    EXPECT_EQ(Count("UpdateTileMappings"), 1);
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 1, nullptr), nullptr);
    EXPECT_EQ(info->tiles.size(), 1u);

    // Deleting the texture returns its last tile: the emptied heap goes.
    m_Core->DeleteTexture(kId);
    EXPECT_EQ(registry.FindSparseTexture(kId), nullptr);
    EXPECT_EQ(heaps.GetHeap(0), nullptr);
}

// Fills some of the small mips and checks that they share one mapping and one tile record, keep
// their contents apart, and leave together when one of them is freed.
TEST_F(D3D12SparseTextureTest, TheSmallMipsShareOnePackedTailMappedAndUnmappedWhole)
{
    // 9 mips: mips 0 and 1 are whole tiles (tiles 0-3 and 4 of the
    // resource), mips 2 to 8 (64 x 64 down to 1 x 1) share the packed tile 5.
    D3D12TextureRegistry& registry = *m_Core->GetTextureRegistry();
    int32_t tile[2] = {0, 0};
    Create(tile, 9);
    const SparseTextureInfo* info = registry.FindSparseTexture(kId);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->standardMips, 2u);
    EXPECT_EQ(info->packedTiles, 1u);
    d3d12::Resource* resource = info->resource;
    // Texel (x, y) of mip m holds (7x + m, 5y + 3m, 40m), RGB24 rows of the
    // mip's width.
    const auto texel = [](int32_t mip, int32_t x, int32_t y, int32_t c) {
        return uint8_t(c == 0 ? 7 * x + mip : c == 1 ? 5 * y + 3 * mip : 40 * mip);
    };
    const auto upload = [&](int32_t mip)
    {
        // A level larger than a tile is filled one tile at a time, a smaller one as a whole: mip 1
        // gives 128, mip 2 gives 64, mip 5 gives 8 and mip 8 gives 1.
        const int32_t size = std::min(256 >> mip, kTile);
        std::vector<uint8_t> data;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    data.push_back(texel(mip, x, y, c));
        m_Core->UploadSparseTextureTile(kId, 0, 0, mip, data.data(), data.size());
    };
    d3d12kit::ClearCallLog();
    for (int32_t mip : {1, 2, 5, 8})
        upload(mip);
    // One mapping for mip 1's tile, one for the whole tail.
    EXPECT_EQ(Count("UpdateTileMappings"), 2);
    ASSERT_EQ(info->tiles.size(), 2u);
    // The tail is recorded under its first mip, 2, at tile (0, 0), whichever of its mips is
    // uploaded or freed.
    ASSERT_EQ(info->tiles.count(SparseTileKey(0, 0, 2)), 1u);
    TileHeaps& heaps = registry.GetTileHeaps();
    const int32_t tailSlot = info->tiles.at(SparseTileKey(0, 0, 2));
    uint32_t heapTile = 99;
    // Mip 0 takes the resource's tiles 0 to 3, so mip 1 is tile 4 and the packed tail tile 5.
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 4, &heapTile), heaps.GetHeap(info->tiles.at(SparseTileKey(0, 0, 1))));
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 5, &heapTile), heaps.GetHeap(tailSlot));
    EXPECT_EQ(heapTile, uint32_t(tailSlot) >> 16);
    // Every mip written reads back as written (RGB24 widened, alpha 255).
    for (int32_t mip : {1, 2, 5, 8})
    {
        const int32_t size = std::min(256 >> mip, kTile);
        // A subresource index equals the mip number here, as the texture has a single slice.
        const std::vector<uint8_t> texels = ReadSubresource(resource, uint32_t(mip), size, size);
        int mismatched = 0;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    mismatched += texels[size_t(y * size + x) * 4 + c] != (c == 3 ? 255 : texel(mip, x, y, c)) ? 1 : 0;
        EXPECT_EQ(mismatched, 0) << "mip " << mip;
    }
    // Freeing any mip of the tail unmaps the tail; mip 1 keeps its tile.
    d3d12kit::ClearCallLog();
    // The first call gives back the whole tail, though it names mip 5. The second then finds no
    // tile to free, so one mapping change is logged.
    m_Core->UploadSparseTextureTile(kId, 0, 0, 5, nullptr, 0);
    m_Core->UploadSparseTextureTile(kId, 0, 0, 2, nullptr, 0);
    // The mapping changes must have been carried out before the kit is asked for them.
    m_Core->FinishRendering();
    EXPECT_EQ(Count("UpdateTileMappings"), 1);
    EXPECT_EQ(d3d12kit::GetTileMapping(resource, 5, nullptr), nullptr);
    EXPECT_NE(d3d12kit::GetTileMapping(resource, 4, nullptr), nullptr);
    EXPECT_EQ(info->tiles.size(), 1u);
}

// Sends one faulty argument set after another and expects a single message naming the texture for
// each, with no tile recorded and no mapping changed.
TEST_F(D3D12SparseTextureTest, TilesOutsideTheTextureOrWithBadDataAreRefusedNamingTheTexture)
{
    int32_t tile[2] = {0, 0};
    Create(tile);
    // Exactly one tile of RGB24: 128 rows of 384 bytes, 49152 in all. With a pitch of 387 the same
    // data holds only 127 rows, and a pitch of 381 holds only 127 pixels.
    const std::vector<uint8_t> data = TileData(1, kTile * 3);
    // One byte more than the 65536 bytes of a tile.
    const std::vector<uint8_t> big(65537, 0);
    const struct
    {
        int32_t x, y, mip;
        const std::vector<uint8_t>* data;
        int32_t pitch;
    } cases[] = {
        {2, 0, 0, &data, kTile * 3},  // x past the last tile
        {0, -1, 0, &data, kTile * 3}, // negative y
        {0, 0, 1, &data, kTile * 3},  // a mip the texture does not have
        {0, 0, 0, &big, kTile * 3},   // more than one tile of data
        {0, 0, 0, &data, 0},          // no pitch
        {0, 0, 0, &data, kTile * 3 + 1},
        {0, 0, 0, &data, kTile * 3 - 3}, // rows narrower than the tile
        {0, 0, 0, &data, kTile * 3 + 3}, // fewer rows than the tile
    };
    d3d12kit::ClearCallLog();
    for (const auto& c : cases)
    {
        // A new capture per case, so the count of 1 belongs to that case alone.
        LogCapture capture;
        m_Core->UpdateSparseTile(kId, c.x, c.y, c.mip, c.data->data(), c.data->size(), c.pitch);
        EXPECT_EQ(capture.Count("d3d12: sparse texture 500"), 1) << c.x << " " << c.y << " " << c.mip << " " << c.pitch;
    }
    EXPECT_TRUE(m_Core->GetTextureRegistry()->FindSparseTexture(kId)->tiles.empty());
    EXPECT_EQ(Count("UpdateTileMappings"), 0);
}

// Two ways to end up without tiles: with the capability off there is no record at all, while a
// failed reservation leaves a record without a resource. Callers see a tile size of 1 x 1 in both.
TEST_F(D3D12SparseTextureTest, WithoutSparseSupportOrAResourceTheTileSizeIsOne)
{
    D3D12TextureRegistry& registry = *m_Core->GetTextureRegistry();
    int32_t tile[2] = {0, 0};
    GetGraphicsCaps().supportsSparseTextures = 0;
    Create(tile);
    // Switched back on before the second half, which has to get as far as the reservation.
    GetGraphicsCaps().supportsSparseTextures = 2;
    EXPECT_EQ(tile[0], 1);
    EXPECT_EQ(tile[1], 1);
    EXPECT_EQ(registry.Find(kId), nullptr);

    // A failed reservation still leaves a record of kind 4, without a
    // resource or tiles.
    m_Failures["CreateReservedResource"] = static_cast<int32_t>(0x8007000Eu);
    SetBudget(int64_t(1) << 40);
    Create(tile);
    // The failure was needed during Create only. Clearing the map and setting the profile again
    // ends it.
    m_Failures.clear();
    SetBudget(int64_t(1) << 40);
    EXPECT_EQ(tile[0], 1);
    EXPECT_EQ(tile[1], 1);
    ASSERT_NE(registry.Find(kId), nullptr);
    EXPECT_EQ(registry.Find(kId)->resource, nullptr);
    EXPECT_EQ(registry.Find(kId)->allocationKind, kTextureSparse);
    EXPECT_EQ(registry.FindSparseTexture(kId), nullptr);
    const std::vector<uint8_t> data = TileData(1, kTile * 3);
    // The texture has a record but no resource and no tile table, and the upload has to cope with
    // that. Deleting it must then remove the record as well.
    m_Core->UploadSparseTextureTile(kId, 0, 0, 0, data.data(), data.size());
    m_Core->DeleteTexture(kId);
    EXPECT_EQ(registry.Find(kId), nullptr);
}

// Destroys the device while textures of several kinds are alive and work is in flight, then counts
// the kit's live objects. Whatever was not released would appear in that count.
TEST_F(D3D12SparseTextureTest, DestroyingTheDeviceReleasesTheTexturesStillAlive)
{
    // Left alive: a sparse texture with two mapped tiles, a split-mip 2D
    // texture, a small one, a cube and a mipmapped render texture, the last
    // draw sampling the sparse one still in flight.
    int32_t tile[2] = {0, 0};
    Create(tile);
    ASSERT_EQ(tile[0], kTile);
    const std::vector<uint8_t> data = TileData(9, kTile * 3);
    m_Core->UploadSparseTextureTile(kId, 0, 0, 0, data.data(), data.size());
    m_Core->UploadSparseTextureTile(kId, 1, 1, 0, data.data(), data.size());
    UploadMipTexture(301);
    Upload(302, kTexFormatRGBA32, kTexels, kTexels, 1, TestTexture(kTexFormatRGBA32));
    const std::vector<uint8_t> faces(8 * 8 * 4 * 6, 0x40);
    m_Core->UploadTextureCube(303, faces.data(), faces.size(), 8, kTexFormatRGBA32, 1, 0);
    // Made by hand rather than by a fixture's helper, because the record has to outlive the device
    // and be freed by the test.
    RenderSurfaceHandle handle = m_Core->AllocRenderSurface(true);
    D3D12RenderSurface& surface = *static_cast<D3D12RenderSurface*>(handle);
    surface.textureId = 304;
    surface.width = surface.height = kSize;
    surface.flags = kSurfaceFlagMipMaps;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&surface, 0));
    ASSERT_NE(surface.mipViews, nullptr);
    D3D12TextureRegistry& registry = *m_Core->GetTextureRegistry();
    ASSERT_EQ(registry.GetSplitMipTextures().size(), 1u);
    ASSERT_EQ(registry.FindSparseTexture(kId)->tiles.size(), 2u);
    EXPECT_EQ(registry.GetRegisteredSurfaces(), std::vector<void*>{&surface});
    DrawTexture(kId, nullptr);
    // Submits the draw without waiting, so the destruction has to deal with a texture the GPU may
    // still be using.
    m_Core->Flush();

    // Unbinds the programs before they are destroyed.
    m_Core->SetShadersMainThread(nullptr, nullptr);
    // References are needed so that the members themselves become null; TearDown then has nothing
    // left to destroy.
    for (GpuProgram*& program : {std::ref(m_BlitVertex), std::ref(m_BlitPixel), std::ref(m_Vertex), std::ref(m_Pixel)})
    {
        m_Core->DestroyGpuProgram(program);
        program = nullptr;
    }
    // The device releases these textures itself, so the ids must not reach TearDown. Nulling
    // m_Core afterwards makes the teardown skip its device calls.
    m_Textures.clear();
    DestroyDevice();
    m_Core = nullptr;
    // The surface's owner still has its record, emptied.
    EXPECT_EQ(surface.resource, nullptr);
    EXPECT_EQ(surface.mipViews, nullptr);
    // The record came from the device's allocator, but the device is gone, so the memory is freed
    // directly. The checks of its fields have to come before this line.
    ORVEX_FREE(kMemGfxDevice, handle);
    // The two resources left are the fixture's colour and depth targets, which the test holds and
    // releases next.
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "Resource=2");
    d3d12::ReleaseAndNull(m_Color);
    d3d12::ReleaseAndNull(m_Depth);
    EXPECT_EQ(d3d12kit::GetLiveObjects(), "");
}

// Adds render surfaces to the texture fixture. Surface hands out filled-in records and keeps their
// handles, and TearDown destroys and frees them while the device still exists.
class D3D12RenderSurfaceTest : public D3D12TextureTest
{
protected:
    void TearDown() override
    {
        if (m_Core != nullptr)
        {
            // Waits for the GPU before resources go that a recorded draw may still use. The base
            // teardown must come last, as it ends the device these calls need.
            m_Core->FinishRendering();
            for (RenderSurfaceHandle surface : m_Surfaces)
            {
                // A test may have destroyed a surface already, in which case this call meets a
                // record whose resource is null.
                m_Core->DestroyRenderSurfacePlatform(surface);
                m_Core->DeallocRenderSurface(surface);
            }
        }
        D3D12TextureTest::TearDown();
    }
    // Fills in the record without making a resource, so a test can still change the size or other
    // fields before it calls the create function. The handle is stored at once, so the record is
    // freed even if creation fails.
    D3D12RenderSurface& Surface(bool color, int32_t textureId, int32_t samples = 1, int32_t dimension = 2,
                                int32_t slices = 1, uint32_t flags = 0)
    {
        RenderSurfaceHandle handle = m_Core->AllocRenderSurface(color);
        m_Surfaces.push_back(handle);
        D3D12RenderSurface& surface = *static_cast<D3D12RenderSurface*>(handle);
        surface.textureId = textureId;
        surface.width = surface.height = kSize;
        surface.samples = samples;
        surface.dimension = dimension;
        surface.depthSlices = slices;
        surface.flags = flags;
        return surface;
    }
    // Clears `surface` to `color` through the device.
    void ClearSurface(D3D12RenderSurface& surface, const float color[4])
    {
        RenderSurfaceHandle colors[1] = {&surface};
        // Leaves the surface bound. Tests that read or sample it afterwards usually bind another
        // target first, which is also what sets off automatic mips.
        m_Core->SetRenderTargets(1, colors, nullptr, 0, -1, 0);
        m_Core->SetViewport(Rectf(0, 0, kSize, kSize));
        m_Core->Clear(1, color, 1.0f, 0);
    }
    // Every level of a mipmapped surface below the first is the 2 x 2 mean
    // of the level above as read back (within the bilinear blit's rounding).
    void ExpectMeansOfTheLevelAbove(D3D12RenderSurface& surface, uint32_t firstSubresource)
    {
        // Full chain down to 1 x 1: a side of 64 gives 7 levels.
        const int32_t levels = CalculateMipMapCount3D(surface.width, surface.height, 1);
        std::vector<uint8_t> above = ReadSubresource(surface.resource, firstSubresource, surface.width, surface.height);
        for (int32_t level = 1; level < levels; ++level)
        {
            const int32_t w = std::max(surface.width >> level, 1), h = std::max(surface.height >> level, 1);
            const int32_t wAbove = std::max(surface.width >> (level - 1), 1);
            const std::vector<uint8_t> texels =
                ReadSubresource(surface.resource, firstSubresource + static_cast<uint32_t>(level), w, h);
            int worst = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    for (int32_t c = 0; c < 4; ++c)
                    {
                        double sum = 0.0;
                        for (int32_t j = 0; j < 2; ++j)
                            for (int32_t i = 0; i < 2; ++i)
                                sum += above[((2 * y + j) * wAbove + 2 * x + i) * 4 + c];
                        // Adding 0.5 before the cast rounds the mean to the nearest value: a sum
                        // of 402 gives 100.5 and then 101.
                        const int difference = std::abs(texels[(y * w + x) * 4 + c] - static_cast<int>(sum / 4.0 + 0.5));
                        worst = std::max(worst, difference);
                    }
            EXPECT_LE(worst, 1) << "level " << level << " of subresource " << firstSubresource;
            // The next level is compared with this one as read back, not with an ideal mean, so
            // rounding differences don't add up down the chain.
            above = texels;
        }
    }
    // A texture of random texels, uploaded under `id`.
    void UploadNoise(TextureID id, int32_t side)
    {
        std::vector<uint8_t> texels(static_cast<size_t>(side * side * 4));
        // A fixed start value makes the noise the same on each run.
        uint32_t seed = 777;
        for (uint8_t& texel : texels)
        {
            seed = seed * 1103515245u + 12345u;
            // The bits from 16 up are used because the low bits of such a generator repeat after
            // short periods.
            texel = static_cast<uint8_t>(seed >> 16);
        }
        Upload(id, kTexFormatRGBA32, side, side, 1, texels);
        const int32_t wrap[3] = {1, 1, 1};
        m_Core->SetTextureParams(id, 2, 0, wrap, 1, 0.0f, false, 0, 2);
    }
    static void ExpectEverywhere(const std::vector<uint8_t>& pixels, const float color[4])
    {
        for (int c = 0; c < 4; ++c)
        {
            // Float colours become bytes by rounding: 0.2 gives 51 and 0.6 gives 153. A difference
            // of 1 is accepted, since the device may round halves the other way.
            const int expected = static_cast<int>(std::lround(color[c] * 255.0));
            for (size_t i = c; i < pixels.size(); i += 4)
                ASSERT_NEAR(pixels[i], expected, 1) << "channel " << c << " at texel " << i / 4;
        }
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
};

// Creates one surface per rule and looks at the resource description. Success and a null resource
// can go together: the return value tells whether the request was acceptable, not whether there is
// something to draw into.
TEST_F(D3D12RenderSurfaceTest, SurfacesGetTheResourcesTheirFormatsAndFlagsAsk)
{
    // A shadow-map format without random write has nothing to draw into.
    D3D12RenderSurface& shadow = Surface(true, 0);
    EXPECT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&shadow, 3));
    EXPECT_EQ(shadow.resource, nullptr);
    // A format without a resource format is refused.
    D3D12RenderSurface& none = Surface(true, 0);
    EXPECT_FALSE(m_Core->CreateColorRenderSurfacePlatform(&none, 7));
    EXPECT_EQ(none.resource, nullptr);
    // Depth format 0: neither a resource nor a texture, even with an id.
    D3D12RenderSurface& noDepth = Surface(false, 611);
    EXPECT_TRUE(m_Core->CreateDepthRenderSurfacePlatform(&noDepth, 0));
    EXPECT_EQ(noDepth.resource, nullptr);
    EXPECT_EQ(m_Core->GetTextureRegistry()->Find(611), nullptr);
    // A depth surface nobody samples denies shader access; a sampled one
    // is a texture.
    D3D12RenderSurface& hidden = Surface(false, 0);
    ASSERT_TRUE(m_Core->CreateDepthRenderSurfacePlatform(&hidden, 2));
    ASSERT_NE(hidden.resource, nullptr);
    EXPECT_NE(hidden.resource->GetDesc().flags & d3d12::kResourceFlagDenyShaderResource, 0u);
    D3D12RenderSurface& sampled = Surface(false, 612);
    ASSERT_TRUE(m_Core->CreateDepthRenderSurfacePlatform(&sampled, 1));
    ASSERT_NE(sampled.resource, nullptr);
    EXPECT_EQ(sampled.resource->GetDesc().flags & d3d12::kResourceFlagDenyShaderResource, 0u);
    // 53 is DXGI's R16_TYPELESS. A typeless resource lets the same memory be viewed as depth for
    // drawing and as a colour channel for sampling.
    EXPECT_EQ(sampled.resource->GetDesc().format, 53u);
    ASSERT_NE(m_Core->GetTextureRegistry()->Find(612), nullptr);
    EXPECT_EQ(m_Core->GetTextureRegistry()->Find(612)->resource, sampled.resource);
    // A volume of 16 slices has one sample whatever was asked.
    D3D12RenderSurface& volume = Surface(true, 0, 4, 3, 16);
    // Four samples were asked for, but Direct3D has no multisampled volumes, so the description
    // must say one.
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&volume, 0));
    ASSERT_NE(volume.resource, nullptr);
    EXPECT_EQ(volume.resource->GetDesc().sampleDesc.count, 1u);
    EXPECT_EQ(volume.resource->GetDesc().depthOrArraySize, 16u);
    // 8 is the render target view dimension of a 3D texture in Direct3D 12.
    EXPECT_EQ(volume.viewDimension, 8u);
    // A mipmapped surface has the full chain; the destroyed surface's
    // texture leaves the registry.
    D3D12RenderSurface& mipped = Surface(true, 613, 1, 2, 1, kSurfaceFlagMipMaps);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&mipped, 0));
    ASSERT_NE(mipped.resource, nullptr);
    // 64, 32, 16, 8, 4, 2 and 1: seven levels.
    EXPECT_EQ(mipped.resource->GetDesc().mipLevels, 7u);
    m_Core->DestroyRenderSurfacePlatform(&mipped);
    EXPECT_EQ(mipped.resource, nullptr);
    EXPECT_EQ(m_Core->GetTextureRegistry()->Find(613), nullptr);
}

// Ties the surface to a texture id, clears it as a target and then samples it by that id, so both
// uses have to reach the same resource.
TEST_F(D3D12RenderSurfaceTest, AClearedRenderTextureSamplesAsItsClearColour)
{
    D3D12RenderSurface& surface = Surface(true, 620);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&surface, 0));
    const float color[4] = {0.2f, 0.6f, 0.8f, 1.0f};
    ClearSurface(surface, color);
    ExpectEverywhere(DrawTextured(620), color);
}

// Resolves a four-sample surface into a texture, then passes that on to an equal surface. The
// second step needs no averaging, since both sides have one sample.
TEST_F(D3D12RenderSurfaceTest, AMultisampledSurfaceResolvesToTheMeanOfItsSamples)
{
    D3D12RenderSurface& msaa = Surface(true, 0, 4);
    D3D12RenderSurface& resolved = Surface(true, 630);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&msaa, 0));
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&resolved, 0));
    ASSERT_EQ(msaa.resource->GetDesc().sampleDesc.count, 4u);
    // Every sample holds the clear colour, so the mean is that colour.
    const float color[4] = {0.4f, 0.1f, 0.9f, 1.0f};
    ClearSurface(msaa, color);
    m_Core->ResolveColorSurface(&msaa, &resolved);
    ExpectEverywhere(DrawTextured(630), color);
    // Equal single-sample surfaces are copied.
    D3D12RenderSurface& copy = Surface(true, 631);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&copy, 0));
    // Uses the result of the resolve as its source, so the second picture depends on the first
    // step as well.
    m_Core->ResolveColorSurface(&resolved, &copy);
    ExpectEverywhere(DrawTextured(631), color);
}

// Compares source and destination pairs that may not be resolved and checks which warning appears.
TEST_F(D3D12RenderSurfaceTest, MismatchedResolvesWarnOnceWithTheirFirstDifference)
{
    D3D12RenderSurface& a = Surface(true, 0);
    D3D12RenderSurface& b = Surface(true, 0);
    D3D12RenderSurface& depth = Surface(false, 0);
    // Width is set before creation, so b differs from a in size as well as in format; the format
    // difference is the one expected to be reported.
    b.width = kSize / 2;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&a, 0));
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&b, 2));
    const struct
    {
        RenderSurfaceHandle source;
        RenderSurfaceHandle destination;
        const char* warning;
    } cases[] = {{&a, &depth, "RenderTexture: Resolving non-color surfaces."},
                 {&a, &b, "RenderTexture: Resolving surfaces of different formats."}};
    for (const auto& c : cases)
    {
        // Opened inside the loop, so a warning from the first pair can't count for the second.
        LogCapture capture;
        m_Core->ResolveColorSurface(c.source, c.destination);
        EXPECT_EQ(capture.Count(c.warning), 1) << c.warning;
    }
    // Same format, different sizes: the size warning alone.
    D3D12RenderSurface& c = Surface(true, 0);
    c.width = kSize / 2;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&c, 0));
    LogCapture capture;
    m_Core->ResolveColorSurface(&a, &c);
    EXPECT_EQ(capture.Count("RenderTexture: Resolving surfaces of different sizes."), 1);
    EXPECT_EQ(capture.Count("RenderTexture: Resolving surfaces of different formats."), 0);
}

// Grabs the bottom and the top 16 rows, once into a surface that can be copied to and once into
// one of half floats. The count of blit draws shows which path was taken.
TEST_F(D3D12RenderSurfaceTest, AGrabCopiesTheRowsItsRectangleNamesFromTheBottom)
{
    // The target's resource rows 0..31 hold `low`, rows 32..63 `high`.
    // Destinations of the target's pixel size are copied into, others
    // (half floats) drawn into.
    const float high[4] = {0.8f, 0.2f, 0.1f, 1.0f};
    const float low[4] = {0.1f, 0.3f, 0.7f, 1.0f};
    const struct
    {
        int32_t y;
        const float* expected;
        int32_t format;
    } cases[] = {{0, high, 0}, {kSize - 16, low, 0}, {0, high, 2}, {kSize - 16, low, 2}};
    TextureID id = 640;
    for (const auto& c : cases)
    {
        // The height is reduced to the 16 rows of the grab before the resource is made.
        D3D12RenderSurface& grabbed = Surface(true, id);
        grabbed.height = 16;
        ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&grabbed, c.format));
        const uint32_t draws = m_Core->GetBlitDrawCount();
        Target();
        m_Core->Clear(1, high, 1.0f, 0);
        // The second clear is limited by this viewport, so the first colour remains in the other
        // half. Rows counted from the bottom turn over: y = 0 with 16 rows means resource rows 48
        // to 63, which hold `high`, and y = 48 means rows 0 to 15, which hold `low`.
        m_Core->SetViewport(Rectf(0, 0, kSize, kSize / 2));
        m_Core->Clear(1, low, 1.0f, 0);
        m_Core->GrabIntoRenderTexture(&grabbed, nullptr, 0, c.y, kSize, 16);
        EXPECT_EQ(m_Core->GetBlitDrawCount() - draws, c.format == 0 ? 0u : 1u) << c.format;
        ExpectEverywhere(DrawTextured(id), c.expected);
        ++id;
    }
}

// Uses the same two-coloured target as the grab test but reads into CPU memory, with four-texel
// squares from the bottom and the top.
TEST_F(D3D12RenderSurfaceTest, ReadbackCopiesTheRectangleFromTheBottomAndRefusesOneOutside)
{
    const float high[4] = {0.8f, 0.2f, 0.1f, 1.0f};
    const float low[4] = {0.1f, 0.3f, 0.7f, 1.0f};
    Target();
    m_Core->Clear(1, high, 1.0f, 0);
    m_Core->SetViewport(Rectf(0, 0, kSize, kSize / 2));
    m_Core->Clear(1, low, 1.0f, 0);
    // The resource's rows 0..31 hold `low`: engine row 0 is resource row 63.
    const struct
    {
        int32_t y;
        const float* expected;
    } cases[] = {{0, high}, {kSize - 4, low}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> image(4 * 4 * 4, 0);
        // The pitch of 16 bytes is four RGBA32 texels without padding.
        ASSERT_TRUE(m_Core->ReadbackImage(0, c.y, 4, 4, image.data(), 16, kTexFormatRGBA32));
        ExpectEverywhere(image, c.expected);
    }
    LogCapture capture;
    std::vector<uint8_t> image(4 * 4 * 4, 0);
    // Starts at x = 61 and would end at 65 on a target 64 wide. The message gives the right and
    // bottom ends of the rectangle, not its size.
    EXPECT_FALSE(m_Core->ReadbackImage(kSize - 3, 0, 4, 4, image.data(), 16, kTexFormatRGBA32));
    EXPECT_EQ(capture.Count("[d3d12] attempting to ReadPixels outside of RenderTexture bounds! Reading (61, 0, 65, 4) "
                            "from (64, 64)"),
              1);
}

// Reads a four-sample target while it is still bound. The read-back has to resolve it itself, as
// the test makes no resolve call.
TEST_F(D3D12RenderSurfaceTest, AMultisampledTargetIsResolvedBeforeItIsRead)
{
    D3D12RenderSurface& msaa = Surface(true, 0, 4);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&msaa, 0));
    const float color[4] = {0.3f, 0.5f, 0.9f, 1.0f};
    ClearSurface(msaa, color);
    std::vector<uint8_t> image(kSize * kSize * 4, 0);
    ASSERT_TRUE(m_Core->ReadbackImage(0, 0, kSize, kSize, image.data(), kSize * 4, kTexFormatRGBA32));
    ExpectEverywhere(image, color);
}

#include "Runtime/GfxDevice/d3d/d3d12/D3D12BlitPrograms.inc"

// The device's embedded blit programs are what the writer gives today
// (dxbc-skinning-update rewrites the table).
TEST(D3D12BlitPrograms, TheEmbeddedTableIsTheWritersBlobs)
{
    const uint8_t none[5] = {0, 0, 0, 0, 0};
    const uint8_t sampled[5] = {1, 0, 1, 0, 0};
    const struct
    {
        const uint8_t* embedded;
        size_t size;
        std::vector<uint8_t> written;
    } cases[] = {
        {kD3D12BlitVertexProgram, sizeof kD3D12BlitVertexProgram,
         dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitVertexProgram(), none)},
        {kD3D12BlitPixelProgram, sizeof kD3D12BlitPixelProgram,
         dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitPixelProgram(), sampled)},
        {kD3D12BlitArrayPixelProgram, sizeof kD3D12BlitArrayPixelProgram,
         dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitArrayPixelProgram(), sampled)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::vector<uint8_t>(c.embedded, c.embedded + c.size), c.written);
}

// A level is made by sampling the one above it, so a view is needed for each level but the last,
// times the faces or slices: the cube has 6 * 8 = 48, the array 3 * 4 = 12 and the plain texture
// 6. Without a texture id there are no views.
TEST_F(D3D12RenderSurfaceTest, SampledMipmappedSurfacesHaveAViewForEachLevelAboveTheLast)
{
    const struct
    {
        int32_t dimension;
        int32_t side;
        TextureID id;
        int32_t levels;
        int32_t views;
    } cases[] = {{4, 256, 650, 9, 48}, {2, 64, 651, 7, 6}, {5, 16, 652, 5, 12}, {2, 64, 0, 7, 0}};
    for (const auto& c : cases)
    {
        D3D12RenderSurface& surface = Surface(true, c.id, 1, c.dimension, c.dimension == 5 ? 3 : 1, kSurfaceFlagMipMaps);
        surface.width = surface.height = c.side;
        ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&surface, 0));
        ASSERT_NE(surface.resource, nullptr);
        EXPECT_EQ(surface.resource->GetDesc().mipLevels, c.levels) << c.dimension;
        EXPECT_EQ(surface.mipViewCount, c.views) << c.dimension;
        for (int32_t i = 0; i < surface.mipViewCount; ++i)
            EXPECT_NE(surface.mipViews[i].handle.ptr, 0u);
        // Destroyed inside the loop so that the reset of the view array can be checked; TearDown
        // then comes across the emptied record again.
        m_Core->DestroyRenderSurfacePlatform(&surface);
        EXPECT_EQ(surface.mipViews, nullptr);
        EXPECT_EQ(surface.mipViewCount, 0);
    }
}

// Copies a surface record over one that already has a view array. The views must be duplicated,
// because both records free their own array.
TEST_F(D3D12RenderSurfaceTest, ACopiedRecordOwnsAnArrayOfTheSameViews)
{
    // The records' size is the device's own business.
    for (int call = 1; call <= 2; ++call)
    {
        LogCapture capture;
        EXPECT_EQ(m_Core->RenderSurfaceStructMemorySize(call == 1), 0u);
        EXPECT_EQ(capture.Count("d3d12: RenderSurfaceStructMemorySize is not supported."), 1) << call;
    }
    // 32 x 32 with mips: six levels, five views.
    D3D12RenderSurface& source = Surface(true, 655, 1, 2, 1, kSurfaceFlagMipMaps);
    source.width = source.height = 32;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&source, 0));
    ASSERT_EQ(source.mipViewCount, 5);
    RenderSurfaceHandle copy = m_Core->AllocRenderSurface(true);
    D3D12RenderSurface& to = *static_cast<D3D12RenderSurface*>(copy);
    // Gives the destination an array of another length, 2 instead of 5, so the copy has to replace
    // it rather than write into it.
    to.mipViews = static_cast<ViewDescriptor*>(ORVEX_MALLOC(kMemDynamicArray, 2 * sizeof(ViewDescriptor)));
    to.mipViewCount = 2;
    m_Core->CopyRenderSurfaceHandle(copy, &source);
    ASSERT_EQ(to.mipViewCount, 5);
    EXPECT_NE(to.mipViews, source.mipViews);
    std::vector<size_t> handles;
    for (int32_t i = 0; i < 5; ++i)
    {
        // The arrays are separate but their entries point to the same descriptors.
        EXPECT_EQ(to.mipViews[i].handle.ptr, source.mipViews[i].handle.ptr);
        handles.push_back(to.mipViews[i].handle.ptr);
    }
    EXPECT_EQ(to.resource, source.resource);
    // The copy shares the resource with one more reference.
    m_Core->RetainRenderSurfaceResource(copy);
    d3d12::Resource* shared = to.resource;
    // The source and the copy hold one reference each, so this third one returns 3. The two
    // releases give back this one and the copy's, which leaves the last to the source.
    EXPECT_EQ(shared->AddRef(), 3u);
    EXPECT_EQ(shared->Release(), 2u);
    EXPECT_EQ(shared->Release(), 1u);
    // Takes the source's array and the resource away. The copy's handles are compared with the
    // values saved before, since the source can't be asked any more.
    m_Core->DestroyRenderSurfacePlatform(&source);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(to.mipViews[i].handle.ptr, handles[i]);
    m_Core->DeallocRenderSurface(copy);
}

// Generates mips for a noisy picture while another target and an unusual viewport are set, then
// checks the levels and that both settings are still in place.
TEST_F(D3D12RenderSurfaceTest, GeneratedMipsAreTheMeansOfTheLevelAboveAndTheDeviceStateStays)
{
    UploadNoise(660, kSize);
    D3D12RenderSurface& surface = Surface(true, 661, 1, 2, 1, kSurfaceFlagMipMaps);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&surface, 0));
    DrawTexture(660, &surface);
    // A 64 texel picture drawn with the point filter on a 64 pixel surface must come out byte for
    // byte, so the means further down start from known texels.
    EXPECT_EQ(ReadSubresource(surface.resource, 0, kSize, kSize), ReadSubresource(m_Core->GetTextureRegistry()->Find(660)->resource, 0, kSize, kSize));
    Target();
    // Odd numbers that no default would produce, so a viewport that was not restored is noticed.
    m_Core->SetViewport(Rectf(3, 4, 20, 30));
    const uint32_t draws = m_Core->GetBlitDrawCount();
    m_Core->GenerateMips(661);
    // Seven levels, one draw for each level below the first.
    EXPECT_EQ(m_Core->GetBlitDrawCount() - draws, 6u);
    EXPECT_EQ(m_Core->GetActiveRenderColorSurface(0), &m_ColorSurface);
    EXPECT_EQ(m_Core->GetViewport().x, 3.0f);
    EXPECT_EQ(m_Core->GetViewport().height, 30.0f);
    ExpectMeansOfTheLevelAbove(surface, 0);
    // A target bound at a mip level reads back that level.
    const std::vector<uint8_t> level3 = ReadSubresource(surface.resource, 3, 8, 8);
    RenderSurfaceHandle mipped[1] = {&surface};
    m_Core->SetRenderTargets(1, mipped, nullptr, 3, -1, 0);
    std::vector<uint8_t> image(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Core->ReadbackImage(0, 0, 8, 8, image.data(), 32, kTexFormatRGBA32));
    // ReadbackImage starts at the bottom and the subresource at the top, so row 0 of the image is
    // row 7 of the level.
    for (int32_t row = 0; row < 8; ++row)
        EXPECT_TRUE(std::equal(image.begin() + row * 32, image.begin() + row * 32 + 32, level3.begin() + (7 - row) * 32))
            << "row " << row;
    // Nine columns don't fit into mip 3, which has eight. The surface itself is 64 wide, so this
    // shows that the bounds are those of the bound level.
    EXPECT_FALSE(m_Core->ReadbackImage(0, 0, 9, 8, image.data(), 36, kTexFormatRGBA32));
    Target();
    // The fixture's target still draws: the blit did not leave its state.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ClearSurface(surface, color);
    ExpectEverywhere(DrawTextured(661), color);
    // A 1 x 1 surface and one without mips draw nothing.
    D3D12RenderSurface& single = Surface(true, 662, 1, 2, 1, kSurfaceFlagMipMaps);
    single.width = single.height = 1;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&single, 0));
    D3D12RenderSurface& flat = Surface(true, 663);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&flat, 0));
    const uint32_t before = m_Core->GetBlitDrawCount();
    // The first has no level below its only one, the second was made without mips and the last id
    // is unknown.
    m_Core->GenerateMips(662);
    m_Core->GenerateMips(663);
    m_Core->GenerateMips(9999);
    EXPECT_EQ(m_Core->GetBlitDrawCount(), before);
}

// Gives each face or slice its own colour at level 0 and looks at the smallest level, where a
// mix-up between faces would show as another face's colour.
TEST_F(D3D12RenderSurfaceTest, EveryFaceOfACubeAndEverySliceOfAnArrayGetsItsMips)
{
    const struct
    {
        int32_t dimension;
        int32_t slices;
        TextureID id;
    } cases[] = {{4, 6, 665}, {5, 3, 666}};
    for (const auto& c : cases)
    {
        // A cube's six faces follow from its dimension, so its record keeps a slice count of 1; an
        // array states its count.
        D3D12RenderSurface& surface = Surface(true, c.id, 1, c.dimension, c.dimension == 4 ? 1 : c.slices,
                                              kSurfaceFlagMipMaps);
        surface.width = surface.height = 8;
        ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&surface, 0));
        const auto color = [&](int32_t face, float out[4]) {
            // Red rises and green falls by 0.2 per face, so no two faces have the same colour.
            out[0] = face / 5.0f, out[1] = 1.0f - face / 5.0f, out[2] = c.dimension == 4 ? 0.5f : 0.0f, out[3] = 1.0f;
        };
        for (int32_t face = 0; face < c.slices; ++face)
        {
            float value[4];
            color(face, value);
            RenderSurfaceHandle colors[1] = {&surface};
            m_Core->SetRenderTargets(1, colors, nullptr, 0, face, 0);
            m_Core->SetViewport(Rectf(0, 0, 8, 8));
            m_Core->Clear(1, value, 1.0f, 0);
        }
        Target();
        m_Core->GenerateMips(c.id);
        for (int32_t face = 0; face < c.slices; ++face)
        {
            float value[4];
            color(face, value);
            // Level 3 (1 x 1) of the face or slice.
            ExpectEverywhere(ReadSubresource(surface.resource, static_cast<uint32_t>(face * 4 + 3), 1, 1), value);
        }
    }
}

// Counts blit draws to see when the levels are made: on leaving the surface and after a resolve
// that has to average, but not while the surface stays bound.
TEST_F(D3D12RenderSurfaceTest, AutomaticMipsFollowTheSwitchAwayAndTheResolve)
{
    const uint32_t automatic = kSurfaceFlagMipMaps | kSurfaceFlagAutoMips;
    const float color[4] = {0.6f, 0.2f, 0.4f, 1.0f};
    // Switching away from a 2D surface.
    D3D12RenderSurface& plain = Surface(true, 670, 1, 2, 1, automatic);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&plain, 0));
    // A new resource's memory holds whatever the software device left there.
    const std::vector<uint8_t> untouched = ReadSubresource(plain.resource, 6, 1, 1);
    ClearSurface(plain, color);
    const uint32_t draws = m_Core->GetBlitDrawCount();
    // Staying bound generates nothing: the last level is as it was made.
    ClearSurface(plain, color);
    EXPECT_EQ(m_Core->GetBlitDrawCount(), draws);
    EXPECT_EQ(ReadSubresource(plain.resource, 6, 1, 1), untouched);
    Target();
    // The switch to the fixture's target is what makes the levels: six draws for a chain of seven.
    EXPECT_EQ(m_Core->GetBlitDrawCount() - draws, 6u);
    ExpectEverywhere(ReadSubresource(plain.resource, 6, 1, 1), color);
    // A 2D array bound at slice -1: every slice.
    D3D12RenderSurface& array = Surface(true, 671, 1, 5, 2, automatic);
    array.width = array.height = 4;
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&array, 0));
    const float colors[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    RenderSurfaceHandle handle[1] = {&array};
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        m_Core->SetRenderTargets(1, handle, nullptr, 0, slice, 0);
        m_Core->SetViewport(Rectf(0, 0, 4, 4));
        m_Core->Clear(1, colors[slice], 1.0f, 0);
    }
    // The surface is bound with a single slice during the clears. Binding it with -1 last makes
    // the following switch cover both slices.
    m_Core->SetRenderTargets(1, handle, nullptr, 0, -1, 0);
    Target();
    for (int32_t slice = 0; slice < 2; ++slice)
        ExpectEverywhere(ReadSubresource(array.resource, static_cast<uint32_t>(slice * 3 + 2), 1, 1), colors[slice]);
    // A multisampled resolve fills the destination's levels; a single-sample
    // copy does not draw.
    D3D12RenderSurface& msaa = Surface(true, 0, 4);
    D3D12RenderSurface& resolved = Surface(true, 672, 1, 2, 1, automatic);
    D3D12RenderSurface& flat = Surface(true, 0);
    D3D12RenderSurface& copied = Surface(true, 673, 1, 2, 1, automatic);
    for (D3D12RenderSurface* surface : {&msaa, &resolved, &flat, &copied})
        ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(surface, 0));
    ClearSurface(msaa, color);
    ClearSurface(flat, color);
    // Unbinds the last cleared surface before the draws are counted, so the counts below belong to
    // the resolves alone.
    Target();
    const uint32_t beforeResolve = m_Core->GetBlitDrawCount();
    m_Core->ResolveColorSurface(&msaa, &resolved);
    EXPECT_EQ(m_Core->GetBlitDrawCount() - beforeResolve, 6u);
    ExpectEverywhere(ReadSubresource(resolved.resource, 6, 1, 1), color);
    const uint32_t beforeCopy = m_Core->GetBlitDrawCount();
    m_Core->ResolveColorSurface(&flat, &copied);
    EXPECT_EQ(m_Core->GetBlitDrawCount(), beforeCopy);
}

// Captures across the border of a two-coloured target, then tries a rectangle outside, a
// half-float target and a multisampled one.
TEST_F(D3D12RenderSurfaceTest, AScreenshotIsRGBA32BottomRowFirstOfEightBitTargetsOnly)
{
    const float high[4] = {0.8f, 0.2f, 0.1f, 1.0f};
    const float low[4] = {0.1f, 0.3f, 0.7f, 1.0f};
    Target();
    m_Core->Clear(1, high, 1.0f, 0);
    m_Core->SetViewport(Rectf(0, 0, kSize, kSize / 2));
    m_Core->Clear(1, low, 1.0f, 0);
    // Rows 30 and 31 from the bottom are `high`, 32 and 33 `low`.
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    // Begins at row 30 from the bottom, so the first 32 bytes, two rows of four texels, lie in one
    // colour and the last 32 in the other.
    ASSERT_TRUE(m_Core->CaptureScreenshot(0, kSize / 2 - 2, 4, 4, pixels.data()));
    ExpectEverywhere(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 32), high);
    ExpectEverywhere(std::vector<uint8_t>(pixels.begin() + 32, pixels.end()), low);
    {
        LogCapture capture;
        EXPECT_FALSE(m_Core->CaptureScreenshot(0, kSize - 3, 4, 4, pixels.data()));
        EXPECT_EQ(capture.Count("[d3d12] attempting to ReadPixels outside of RenderTexture bounds! Reading (0, 61, 4, "
                                "65) from (64, 64)"),
                  1);
    }
    // Half floats: no screenshot, but a read-back.
    D3D12RenderSurface& half = Surface(true, 0);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&half, 2));
    ASSERT_EQ(half.resource->GetDesc().format, 9u); // R16G16B16A16_TYPELESS
    ClearSurface(half, low);
    EXPECT_FALSE(m_Core->CaptureScreenshot(0, 0, 4, 4, pixels.data()));
    std::vector<Half> halves(4 * 4 * 4, 0);
    // Four texels of four half floats take 4 * 8 = 32 bytes, which is the pitch given here.
    ASSERT_TRUE(m_Core->ReadbackImage(0, 0, 4, 4, reinterpret_cast<uint8_t*>(halves.data()), 32, kTexFormatRGBAHalf));
    for (size_t i = 0; i < halves.size(); ++i)
        EXPECT_NEAR(HalfToFloatValue(halves[i]), low[i % 4], 1e-3) << i;
    // A multisampled target is resolved first.
    D3D12RenderSurface& msaa = Surface(true, 0, 4);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&msaa, 0));
    ClearSurface(msaa, high);
    ASSERT_TRUE(m_Core->CaptureScreenshot(0, 0, 4, 4, pixels.data()));
    ExpectEverywhere(pixels, high);
}

// A VR runtime that makes its eye textures on the device.
class EyeTextureModule : public NeutralVRModule
{
public:
    // Makes a single-sample render target of the eye's size and hands it back through `texture`.
    // The pointer is also kept in the member, which the local variable of the same name hides, so
    // the test can tell this resource from one the device made.
    bool CreateEyeRenderSurface(void* device, void* surface, bool*, void** texture) override
    {
        const RenderSurfaceBase& eye = *static_cast<const RenderSurfaceBase*>(surface);
        d3d12::ResourceDesc desc = Texture2DResourceDesc(28, eye.width, eye.height, 1, 1, 1, 0, d3d12::kLayoutUnknown,
                                                         d3d12::kResourceFlagAllowRenderTarget, 0);
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, 0, 0, 1, 1};
        void* made = nullptr;
        static_cast<d3d12::Device*>(device)->CreateCommittedResource(&heap, 0, &desc, d3d12::kStateCommon, nullptr,
                                                                     d3d12::kIidResource, &made);
        *texture = made;
        this->made = made;
        return made != nullptr;
    }
    bool DestroyEyeRenderSurface(void*, void* surface) override
    {
        // Remembers which surface was given back, so the test can check that ordinary surfaces
        // don't come here.
        released = surface;
        return false;
    }
    void* made = nullptr;
    void* released = nullptr;
};

// Creates one surface with the eye texture flag and one without, and checks that the flag alone
// sends creation and destruction through the runtime.
TEST_F(D3D12RenderSurfaceTest, EyeTexturesComeFromTheVRRuntime)
{
    EyeTextureModule vr;
    // Must be in place before the surfaces are created, because creation asks the runtime for the
    // texture.
    SetVRModuleInterface(&vr);
    D3D12RenderSurface& eye = Surface(true, 680, 1, 2, 1, kSurfaceFlagVREyeTexture);
    D3D12RenderSurface& other = Surface(true, 681);
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&eye, 0));
    ASSERT_TRUE(m_Core->CreateColorRenderSurfacePlatform(&other, 0));
    EXPECT_EQ(eye.resource, vr.made);
    EXPECT_NE(other.resource, vr.made);
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    ClearSurface(eye, color);
    ExpectEverywhere(DrawTextured(680), color);
    // The ordinary surface goes first, while `released` is still null, which shows that its
    // destruction does not reach the runtime.
    m_Core->DestroyRenderSurfacePlatform(&other);
    EXPECT_EQ(vr.released, nullptr);
    m_Core->DestroyRenderSurfacePlatform(&eye);
    EXPECT_EQ(vr.released, &eye);
    // The module is a local object and TearDown still handles both records after it is gone, so
    // the pointer must be cleared here.
    SetVRModuleInterface(nullptr);
}
} // namespace
