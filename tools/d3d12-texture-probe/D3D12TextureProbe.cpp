// The Direct3D 12 texture probe: on Mesa's software device through the
// kit, one 16 x 16 texture per format (RGBA32, RGB24, ARGB32, BGRA32,
// Alpha8, RGBAHalf, DXT1, DXT5, BC7) with its mips goes up through
// UploadTexture2D, is drawn point-sampled onto a 16 x 16 RGBA8 target by
// the blit programs and read back. For each format the source bytes of mip
// 0 go to "<folder>/<name>.src" and the texels read to "<folder>/<name>.out";
// texture_probe_check.py decodes the sources on its own and compares.
//   d3d12-texture-probe <folder>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
using namespace d3d12backend;

constexpr int32_t kSide = 16;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

struct Format
{
    TextureFormat format;
    const char* name;
};
const Format kFormats[] = {{kTexFormatRGBA32, "RGBA32"}, {kTexFormatRGB24, "RGB24"},   {kTexFormatARGB32, "ARGB32"},
                           {kTexFormatBGRA32, "BGRA32"}, {kTexFormatAlpha8, "Alpha8"}, {kTexFormatRGBAHalf, "RGBAHalf"},
                           {kTexFormatDXT1, "DXT1"},     {kTexFormatDXT5, "DXT5"},     {kTexFormatBC7, "BC7"}};

uint32_t s_Seed = 12345;
uint8_t NextByte()
{
    s_Seed = s_Seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(s_Seed >> 16);
}

// Mip 0 of the format: bytes at random, half floats in [0, 1], BC7 blocks
// in mode 6 (one bit set in the first byte).
std::vector<uint8_t> MipZero(TextureFormat format)
{
    std::vector<uint8_t> data(static_cast<size_t>(CalculateImageSize(kSide, kSide, format)));
    if (format == kTexFormatRGBAHalf)
    {
        for (size_t i = 0; i < data.size(); i += 2)
        {
            // 0x3C00 is 1.0: mantissa bits below it give values in [0.5, 1).
            const uint16_t half = static_cast<uint16_t>(0x3800u | (NextByte() << 2));
            std::memcpy(&data[i], &half, 2);
        }
        return data;
    }
    for (uint8_t& byte : data)
        byte = NextByte();
    if (format == kTexFormatBC7)
        for (size_t block = 0; block < data.size(); block += 16)
            data[block] = static_cast<uint8_t>(0x40u | (data[block] & 0x80u));
    return data;
}

struct Probe
{
    GfxDeviceD3D12* core = nullptr;
    d3d12::Resource* target = nullptr;
    D3D12RenderSurface surface;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    GpuProgramParamLayout none;

    bool Make()
    {
        static const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        if (!d3d12kit::RegisterD3D12KitModules())
            return false;
        ParseGfxDeviceArgs();
        core = static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
        if (core == nullptr)
            return false;
        d3d12::ResourceDesc desc = Texture2DResourceDesc(28, kSide, kSide, 1, 1, 1, 0, d3d12::kLayoutUnknown,
                                                         d3d12::kResourceFlagAllowRenderTarget, 0);
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, 0, 0, 1, 1};
        void* made = nullptr;
        if (!d3d12::Succeeded(GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, d3d12::kStateCommon, nullptr,
                                                                        d3d12::kIidResource, &made)))
            return false;
        target = static_cast<d3d12::Resource*>(made);
        core->GetSubmissionQueue().SetResourceState(target, kD3D12StateCommon);
        std::memset(static_cast<void*>(&surface), 0, sizeof surface);
        surface.width = surface.height = kSide;
        surface.samples = 1;
        surface.dimension = 2;
        surface.colorSurface = 1;
        surface.resource = target;
        surface.viewDimension = 4;
        surface.format = surface.linearFormat = 28;
        surface.cubeFace = surface.depthSlice = -1;
        const uint8_t vertexCounts[5] = {0, 0, 0, 0, 0};
        const uint8_t pixelCounts[5] = {1, 0, 1, 0, 0};
        const std::vector<uint8_t> vs = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitVertexProgram(), vertexCounts);
        const std::vector<uint8_t> ps = dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteBlitPixelProgram(), pixelCounts);
        vertex = core->CreateGpuProgram(16, vs.data(), vs.size(), nullptr);
        pixel = core->CreateGpuProgram(18, ps.data(), ps.size(), nullptr);
        return vertex != nullptr && pixel != nullptr && CreateBlitQuadBuffers();
    }

    // Draws texture `id` over the target and reads the texels back.
    std::vector<uint8_t> Draw(TextureID id)
    {
        GpuProgram* programs[6] = {nullptr, vertex, pixel, nullptr, nullptr, nullptr};
        const GpuProgramParamLayout* layouts[6] = {nullptr, &none, &none, nullptr, nullptr, nullptr};
        core->SetShadersMainThread(programs, layouts);
        RenderSurfaceHandle colors[1] = {&surface};
        core->SetRenderTargets(1, colors, nullptr, 0, -1, 0);
        core->SetViewport(Rectf(0, 0, kSide, kSide));
        const TextureBinding binding = {id, 0, 0, 0};
        core->SetTextures(2, 1, &binding);
        VertexChannelsInfo layout{};
        ChannelInfo channels[kVertexChannelCount];
        BlitVertexLayout(channels);
        std::memcpy(layout.channels, channels, sizeof channels);
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        const BlitQuadViews& quad = GetBlitQuadViews();
        core->DrawWithBufferViews(&quad.vertices, 1, &quad.indices, &range, 1, core->GetVertexDeclaration(layout));

        const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, 0, 0, 1, 1};
        const d3d12::ResourceDesc desc = BufferResourceDesc(256 * kSide, 0, 0);
        void* made = nullptr;
        GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, kD3D12StateCopyDest, nullptr, d3d12::kIidResource,
                                                  &made);
        d3d12::Resource* readback = static_cast<d3d12::Resource*>(made);
        D3D12CommandList* list = core->GetCurrentCommandList();
        list->SetResourceState(target, kD3D12StateCopySource);
        d3d12::TextureCopyLocation to = {};
        to.resource = readback;
        to.type = d3d12::kCopyPlacedFootprint;
        to.placedFootprint = {0, {28, kSide, kSide, 1, 256}};
        d3d12::TextureCopyLocation from = {};
        from.resource = target;
        from.type = d3d12::kCopySubresourceIndex;
        list->Begin()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        core->FinishRendering();
        std::vector<uint8_t> texels(kSide * kSide * 4);
        void* mapped = nullptr;
        const d3d12::Range range2 = {0, 256 * kSide};
        if (readback != nullptr && d3d12::Succeeded(readback->Map(0, &range2, &mapped)))
        {
            for (int row = 0; row < kSide; ++row)
                std::memcpy(texels.data() + row * kSide * 4, static_cast<uint8_t*>(mapped) + row * 256, kSide * 4);
            readback->Unmap(0, nullptr);
        }
        if (readback != nullptr)
            readback->Release();
        return texels;
    }

    ~Probe()
    {
        if (core == nullptr)
            return;
        core->FinishRendering();
        core->SetShadersMainThread(nullptr, nullptr);
        if (target != nullptr)
        {
            core->GetSubmissionQueue().ForgetResourceState(target);
            target->Release();
        }
        for (GpuProgram* program : {vertex, pixel})
            if (program != nullptr)
                core->DestroyGpuProgram(program);
        ORVEX_DELETE(core, kMemGfxDevice);
        d3d12backend::ShutdownD3D12();
        d3d12kit::UnregisterD3D12KitModules();
    }
};

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: d3d12-texture-probe <folder>\n");
        return 1;
    }
    Probe probe;
    if (!probe.Make())
    {
        std::printf("d3d12: no device\n");
        return 2;
    }
    TextureID id = 100;
    for (const Format& format : kFormats)
    {
        // The whole mip chain; mip 0 is what the target shows.
        std::vector<uint8_t> data = MipZero(format.format);
        const std::vector<uint8_t> top = data;
        for (int32_t side = kSide / 2; side >= 1; side /= 2)
            data.resize(data.size() + static_cast<size_t>(CalculateImageSize(side, side, format.format)), 0x80);
        probe.core->UploadTexture2D(id, 2, data.data(), data.size(), kSide, kSide, format.format, 5, 0, 0, 0);
        const int32_t wrap[3] = {1, 1, 1};
        probe.core->SetTextureParams(id, 2, 0, wrap, 1, 0.0f, false, 0, 2);
        const std::vector<uint8_t> texels = probe.Draw(id);
        probe.core->DeleteTexture(id);
        ++id;
        const std::string base = std::string(argv[1]) + "/" + format.name;
        if (!Write(base + ".src", top) || !Write(base + ".out", texels))
        {
            std::fprintf(stderr, "d3d12-texture-probe: cannot write %s\n", base.c_str());
            return 1;
        }
        std::printf("%s: %zu source bytes\n", format.name, top.size());
    }
    return 0;
}
