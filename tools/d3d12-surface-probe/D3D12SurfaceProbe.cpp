// The Direct3D 12 render-surface probe: on Mesa's software device through
// the kit, a 64 x 64 texture of random texels is drawn point-sampled into a
// render texture with automatic mips (format ARGB32, its resource RGBA8);
// switching the target away generates its mips with the device's blit, and
// every level is read back. A 2D-array render texture of two slices, each
// drawn from its own texture, gets GenerateMips and its levels read back
// too. A triangle drawn over a clear into a 4x render texture is resolved
// into one with automatic mips. The sources go to
// "<folder>/source-<slice>.rgba", the triangle to "<folder>/triangle.txt"
// (its clip-space corners, its colour and the clear colour), the levels to
// "<folder>/<surface>-<slice>-<level>.rgba" (surface "plain", "array" or
// "resolved"); surface_probe_check.py recomputes everything on its own.
//   d3d12-surface-probe <folder>

#include <cstdio>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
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

// Being a power of two, the side halves exactly down to 1, so kSide >> level in WriteLevels gives
// each level's side without rounding.
constexpr int32_t kSide = 64;
constexpr TextureID kSourceIds[2] = {300, 301};
constexpr TextureID kPlainId = 310;
constexpr TextureID kArrayId = 311;
constexpr TextureID kResolvedId = 312;
// These two numbers tie a layout's constant buffer to the data registered on the device:
// DrawTriangle uses the same number in both places, and the two must differ because the buffers
// have different sizes and contents.
constexpr int32_t kPositionsName = 9001;
constexpr int32_t kColorName = 9002;
// The triangle's clip-space corners (x, y, 0, 1 each), its colour and the
// clear colour.
const float kCorners[12] = {-0.8f, -0.7f, 0, 1, 0.9f, -0.2f, 0, 1, -0.1f, 0.85f, 0, 1};
const float kTriangleColor[4] = {1.0f, 0.8f, 0.2f, 1.0f};
const float kClearColor[4] = {0.0f, 0.2f, 0.6f, 1.0f};

// Together with KitExport this fills the device's module table, so that its Direct3D modules are
// looked up through the kit's Win32 layer.
void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed first, so a short write does not leave it open. Buffered bytes may reach
    // the disk only on closing, which is why a failed close counts as a failed write.
    return std::fclose(file) == 0 && ok;
}

// Owns the device and what is made on it. Make must succeed before the other methods are called,
// as they use `core` without a check. Once main has declared the probe, each of its returns runs
// the destructor.
struct Probe
{
    GfxDeviceD3D12* core = nullptr;
    std::vector<RenderSurfaceHandle> surfaces;
    // Slot 1 holds the vertex program and slot 2 the pixel program. The other slots stay null, and
    // the whole array is passed as it is to the device.
    GpuProgram* triangle[6] = {};
    // The layouts are members because DrawTriangle hands the device pointers to them: they outlive
    // that call and the destructor body, which unsets the programs.
    GpuProgramParamLayout vertexLayout;
    GpuProgramParamLayout pixelLayout;

    bool Make()
    {
        // Static because the table is passed by address and so has to outlive this call. It is
        // set, and the kit registered, before the device is created.
        static const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        if (!d3d12kit::RegisterD3D12KitModules())
            return false;
        ParseGfxDeviceArgs();
        core = static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
        // Draw puts these two blit programs into its vertex and pixel slots, so a device without
        // either of them is refused here.
        return core != nullptr && core->GetBlitProgram(0) != nullptr && core->GetBlitProgram(1) != nullptr;
    }

    D3D12RenderSurface* Surface(TextureID id, int32_t dimension, int32_t slices, uint32_t flags, int32_t samples = 1)
    {
        RenderSurfaceHandle handle = core->AllocRenderSurface(true);
        // Recorded before the resource is created, so the destructor also gives back a surface
        // whose creation failed.
        surfaces.push_back(handle);
        handle->textureId = id;
        handle->width = handle->height = kSide;
        handle->dimension = dimension;
        handle->depthSlices = slices;
        handle->flags = flags;
        handle->samples = samples;
        D3D12RenderSurface* surface = static_cast<D3D12RenderSurface*>(handle);
        // The resource is checked as well as the result because WriteLevels and main read
        // surface->resource directly.
        return core->CreateColorRenderSurfacePlatform(handle, 0) && surface->resource != nullptr ? surface : nullptr;
    }

    // Texture `id` drawn point-sampled over slice `slice` of `target`.
    void Draw(TextureID id, RenderSurfaceHandle target, int32_t slice)
    {
        GpuProgram* programs[6] = {nullptr, core->GetBlitProgram(0), core->GetBlitProgram(1), nullptr, nullptr,
                                   nullptr};
        core->SetShadersMainThread(programs, nullptr);
        // A surface with one slice is drawn with slice -1, the array with 0 or 1, so each array
        // slice receives its own source.
        core->SetRenderTargets(1, &target, nullptr, 0, slice, 0);
        core->SetViewport(Rectf(0, 0, kSide, kSide));
        const TextureBinding binding = {id, 0, 0, 0};
        core->SetTextures(2, 1, &binding);
        VertexChannelsInfo layout{};
        ChannelInfo channels[kVertexChannelCount];
        BlitVertexLayout(channels);
        // The copy takes the size of the local array, so both arrays must have kVertexChannelCount
        // entries of the same type.
        std::memcpy(layout.channels, channels, sizeof channels);
        DrawBufferRange range;
        range.topology = kPrimitiveTriangles;
        // Six indices over four vertices: two triangles that share an edge and cover the target as
        // one quad.
        range.indexCount = 6;
        range.vertexCount = 4;
        const BlitQuadViews& quad = GetBlitQuadViews();
        core->DrawWithBufferViews(&quad.vertices, 1, &quad.indices, &range, 1, core->GetVertexDeclaration(layout));
    }

    // The writer's triangle (corners from a constant buffer, one colour)
    // over a clear of `target`.
    bool DrawTriangle(RenderSurfaceHandle target)
    {
        const uint8_t counts[5] = {0, 1, 0, 0, 0};
        const std::vector<uint8_t> vs =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteVertexIdTriangleProgram(), counts);
        const std::vector<uint8_t> ps =
            dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
        triangle[1] = core->CreateGpuProgram(16, vs.data(), vs.size(), nullptr);
        triangle[2] = core->CreateGpuProgram(18, ps.data(), ps.size(), nullptr);
        // The programs are already in the member array, so if just one was made the destructor
        // still destroys it.
        if (triangle[1] == nullptr || triangle[2] == nullptr)
            return false;
        // Sizes are in bytes: three corners of four floats make 3 * 4 * 4 = 48, one colour makes 4
        // * 4 = 16. The layouts are reached by pointer, so the entries land in the members; a
        // second call would append them again.
        for (auto [layout, name, size] :
             {std::tuple{&vertexLayout, kPositionsName, 48}, std::tuple{&pixelLayout, kColorName, 16}})
        {
            ConstantBufferParameter buffer;
            buffer.name = name;
            buffer.size = size;
            layout->constantBuffers.push_back(buffer);
        }
        core->RegisterConstantBuffer(kPositionsName, 48, kCorners);
        core->RegisterConstantBuffer(kColorName, 16, kTriangleColor);
        const GpuProgramParamLayout* layouts[6] = {nullptr, &vertexLayout, &pixelLayout, nullptr, nullptr, nullptr};
        core->SetShadersMainThread(triangle, layouts);
        core->SetRenderTargets(1, &target, nullptr, 0, -1, 0);
        core->SetViewport(Rectf(0, 0, kSide, kSide));
        // The clear acts on the bound target, so it follows SetRenderTargets, and it precedes the
        // draw or it would wipe the triangle.
        core->Clear(1, kClearColor, 1.0f, 0);
        core->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        return true;
    }

    // The RGBA8 texels of one subresource.
    std::vector<uint8_t> Read(d3d12::Resource* resource, uint32_t subresource, int32_t side)
    {
        // Direct3D 12 wants the rows of a buffer footprint at multiples of 256 bytes, so the row
        // size is rounded up: side 64 gives 256 and stays 256, side 32 gives 128 and becomes 256,
        // side 1 gives 4 and becomes 256.
        const uint32_t pitch = (static_cast<uint32_t>(side) * 4u + 255u) & ~255u;
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, 0, 0, 1, 1};
        const d3d12::ResourceDesc desc = BufferResourceDesc(pitch * static_cast<uint32_t>(side), 0, 0);
        void* made = nullptr;
        // A buffer on a readback heap has to be created in the copy-destination state and stays in
        // it, so no transition is recorded for it later.
        GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, kD3D12StateCopyDest, nullptr, d3d12::kIidResource,
                                                  &made);
        d3d12::Resource* readback = static_cast<d3d12::Resource*>(made);
        // Starts as zeros in its full size and is returned like that when the buffer cannot be
        // made or mapped.
        std::vector<uint8_t> texels(static_cast<size_t>(side * side * 4));
        if (readback == nullptr)
            return texels;
        D3D12CommandList* list = core->GetCurrentCommandList();
        // The copy needs its source in the copy-source state, so the change is asked for before
        // the copy is recorded.
        list->SetResourceState(resource, kD3D12StateCopySource);
        d3d12::TextureCopyLocation to = {};
        to.resource = readback;
        to.type = d3d12::kCopyPlacedFootprint;
        to.placedFootprint = {0, {28, static_cast<uint32_t>(side), static_cast<uint32_t>(side), 1, pitch}};
        d3d12::TextureCopyLocation from = {};
        from.resource = resource;
        from.type = d3d12::kCopySubresourceIndex;
        from.subresourceIndex = subresource;
        list->Begin()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        list->GetRecordedPass().incomplete = true;
        // The copy has only been recorded so far. It must have finished on the device before the
        // buffer is mapped, and before it is released below.
        core->FinishRendering();
        void* mapped = nullptr;
        const d3d12::Range range = {0, static_cast<size_t>(pitch) * static_cast<size_t>(side)};
        if (d3d12::Succeeded(readback->Map(0, &range, &mapped)))
        {
            // Drops the padding between rows: at side 32, row 1 is read from byte 256 and stored
            // at byte 128.
            for (int32_t row = 0; row < side; ++row)
                std::memcpy(texels.data() + row * side * 4, static_cast<uint8_t*>(mapped) + row * pitch, side * 4);
            readback->Unmap(0, nullptr);
        }
        readback->Release();
        return texels;
    }

    // Every level of slice `slice` of `surface` into the folder.
    bool WriteLevels(const std::string& folder, const char* name, D3D12RenderSurface& surface, int32_t slice)
    {
        const int32_t levels = surface.resource->GetDesc().mipLevels;
        for (int32_t level = 0; level < levels; ++level)
        {
            const int32_t side = kSide >> level;
            const std::string path =
                folder + "/" + name + "-" + std::to_string(slice) + "-" + std::to_string(level) + ".rgba";
            // Direct3D 12 numbers all levels of slice 0 first, then those of slice 1: with seven
            // levels, level 2 of slice 1 is subresource 1 * 7 + 2 = 9.
            if (!Write(path, Read(surface.resource, static_cast<uint32_t>(slice * levels + level), side)))
                return false;
        }
        return true;
    }

    ~Probe()
    {
        if (core == nullptr)
            return;
        // Pending work may still use the surfaces, textures and programs, so it is finished first,
        // and the programs are unset before they are destroyed.
        core->FinishRendering();
        core->SetShadersMainThread(nullptr, nullptr);
        for (RenderSurfaceHandle surface : surfaces)
        {
            core->DestroyRenderSurfacePlatform(surface);
            core->DeallocRenderSurface(surface);
        }
        for (TextureID id : kSourceIds)
            core->DeleteTexture(id);
        for (GpuProgram* program : triangle)
            if (program != nullptr)
                core->DestroyGpuProgram(program);
        // The device goes before the back end it runs on, and the kit's modules go last because
        // both depend on them.
        ORVEX_DELETE(core, kMemGfxDevice);
        d3d12backend::ShutdownD3D12();
        d3d12kit::UnregisterD3D12KitModules();
    }
};
} // namespace

// Returns 2 when there is no usable device, 1 for wrong arguments or a later failure, and 0 once
// all files are written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: d3d12-surface-probe <folder>\n");
        return 1;
    }
    const std::string folder = argv[1];
    Probe probe;
    if (!probe.Make())
    {
        std::printf("d3d12: no device\n");
        return 2;
    }
    // A fixed seed gives the same texels on each run. It carries on from the first slice into the
    // second, so the two sources differ.
    uint32_t seed = 4242;
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        std::vector<uint8_t> texels(static_cast<size_t>(kSide * kSide * 4));
        for (uint8_t& texel : texels)
        {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 23 are taken because the low bits of such a generator repeat after short
            // periods. The first step from 4242 wraps to 3892296291, which gives the byte 255.
            texel = static_cast<uint8_t>(seed >> 16);
        }
        probe.core->UploadTexture2D(kSourceIds[slice], 2, texels.data(), texels.size(), kSide, kSide,
                                    kTexFormatRGBA32, 1, 0, 0, 0);
        const int32_t wrap[3] = {1, 1, 1};
        probe.core->SetTextureParams(kSourceIds[slice], 2, 0, wrap, 1, 0.0f, false, 0, 2);
        if (!Write(folder + "/source-" + std::to_string(slice) + ".rgba", texels))
            return 1;
    }
    D3D12RenderSurface* plain = probe.Surface(kPlainId, 2, 1, kSurfaceFlagMipMaps | kSurfaceFlagAutoMips);
    // Without the automatic flag this surface gets its lower levels from the explicit GenerateMips
    // call.
    D3D12RenderSurface* array = probe.Surface(kArrayId, 5, 2, kSurfaceFlagMipMaps);
    D3D12RenderSurface* other = probe.Surface(0, 2, 1, 0);
    if (plain == nullptr || array == nullptr || other == nullptr)
    {
        std::fprintf(stderr, "d3d12-surface-probe: no render textures\n");
        return 1;
    }
    // The automatic mips: drawn, then the target switched away.
    probe.Draw(kSourceIds[0], plain, -1);
    // SetRenderTargets takes the address of a handle, and a pointer to a D3D12RenderSurface
    // pointer does not convert to that, hence the copy.
    RenderSurfaceHandle away = other;
    probe.core->SetRenderTargets(1, &away, nullptr, 0, -1, 0);
    // GenerateMips of both slices of the array.
    for (int32_t slice = 0; slice < 2; ++slice)
        probe.Draw(kSourceIds[slice], array, slice);
    // Takes the array off the output before its levels are read and written by GenerateMips, which
    // finds it by its id.
    probe.core->SetRenderTargets(1, &away, nullptr, 0, -1, 0);
    probe.core->GenerateMips(kArrayId);
    // The triangle: drawn into the 4x texture, resolved with automatic mips.
    D3D12RenderSurface* msaa = probe.Surface(0, 2, 1, 0, 4);
    D3D12RenderSurface* resolved = probe.Surface(kResolvedId, 2, 1, kSurfaceFlagMipMaps | kSurfaceFlagAutoMips);
    // The sample count is read from the resource itself, as the device might have made one with
    // fewer samples. The triangle is drawn last, after the other tests have passed.
    if (msaa == nullptr || resolved == nullptr || msaa->resource->GetDesc().sampleDesc.count != 4 ||
        !probe.DrawTriangle(msaa))
    {
        std::fprintf(stderr, "d3d12-surface-probe: no 4x render texture or triangle\n");
        return 1;
    }
    probe.core->ResolveColorSurface(msaa, resolved);
    std::string triangle;
    // The pointer comparison tells the corners, with 12 values, from the colours, with 4. Each
    // array becomes one line, such as "1.000000 0.800000 0.200000 1.000000" for the triangle's
    // colour.
    for (const float* values : {kCorners, kTriangleColor, kClearColor})
        for (int32_t i = 0; i < (values == kCorners ? 12 : 4); ++i)
            triangle += std::to_string(values[i]) + (i + 1 == (values == kCorners ? 12 : 4) ? "\n" : " ");
    // The levels are read back after all drawing and resolving is recorded, and the chain stops at
    // the first file that cannot be written.
    if (!probe.WriteLevels(folder, "plain", *plain, 0) || !probe.WriteLevels(folder, "array", *array, 0) ||
        !probe.WriteLevels(folder, "array", *array, 1) || !probe.WriteLevels(folder, "resolved", *resolved, 0) ||
        !Write(folder + "/triangle.txt", std::vector<uint8_t>(triangle.begin(), triangle.end())))
    {
        std::fprintf(stderr, "d3d12-surface-probe: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("%u blit draws\n", probe.core->GetBlitDrawCount());
    return 0;
}
