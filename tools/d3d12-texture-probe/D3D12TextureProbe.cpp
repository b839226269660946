// The Direct3D 12 texture probe: on Mesa's software device through the
// kit, one 16 x 16 texture per format (RGBA32, RGB24, ARGB32, BGRA32,
// Alpha8, RGBAHalf, DXT1, DXT5, BC7) with its mips goes up through
// UploadTexture2D, is drawn point-sampled onto a 16 x 16 RGBA8 target by
// the blit programs and read back. For each format the source bytes of mip
// 0 go to "<folder>/<name>.src" and the texels read to "<folder>/<name>.out";
// texture_probe_check.py decodes the sources on its own and compares.
//   d3d12-texture-probe <folder>
// With --skin, the strip of a skinning fixture file (the form
// tests/Runtime/Renderers/skinning_check.py writes: vertices with two bone
// weights, bones with parent, position, z rotation and bind pose) is skinned
// on the device through SkinOnGPU with the two-bone kernel of positions,
// normals and tangents; each vertex read back is printed as "gpu <index>"
// and its ten components (d3d12_skinning_check.py compares them).
//   d3d12-texture-probe --skin <fixture>

#include <cmath>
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
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Buffers.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Memory.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tools/dxbc-writer/DxbcWriter.h"

namespace
{
using namespace d3d12backend;

// The side fixes several numbers below: the mips are 16, 8, 4, 2 and 1, which is the mip count of
// 5 passed to UploadTexture2D, and a row of the target is 16 x 4 = 64 bytes.
constexpr int32_t kSide = 16;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// The name is both the stem of the two output files and the label of the printed line, so it must
// be usable in a path.
struct Format
{
    TextureFormat format;
    const char* name;
};
// The order matters: texture ids count up along this table, and the sources are drawn from one
// running generator, so a format put in the middle changes the source bytes of those after it.
const Format kFormats[] = {{kTexFormatRGBA32, "RGBA32"}, {kTexFormatRGB24, "RGB24"},   {kTexFormatARGB32, "ARGB32"},
                           {kTexFormatBGRA32, "BGRA32"}, {kTexFormatAlpha8, "Alpha8"}, {kTexFormatRGBAHalf, "RGBAHalf"},
                           {kTexFormatDXT1, "DXT1"},     {kTexFormatDXT5, "DXT5"},     {kTexFormatBC7, "BC7"}};

// A fixed start value makes the source bytes the same in each run.
uint32_t s_Seed = 12345;
uint8_t NextByte()
{
    // A linear congruential step that wraps at 32 bits. From the start value the state becomes
    // 3554416254 (0xD3DC167E), so the first byte is 0xDC.
    s_Seed = s_Seed * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after a few
    // steps.
    return static_cast<uint8_t>(s_Seed >> 16);
}

// Mip 0 of the format: bytes at random, half floats in [0, 1], BC7 blocks
// in mode 6 (one bit set in the first byte).
std::vector<uint8_t> MipZero(TextureFormat format)
{
    // Sized through the format, so block formats come out in whole blocks: DXT1 has 4 x 4 blocks
    // of 8 bytes, 128 bytes in all.
    std::vector<uint8_t> data(static_cast<size_t>(CalculateImageSize(kSide, kSide, format)));
    if (format == kTexFormatRGBAHalf)
    {
        // A byte of 0 gives 0x3800, which is 0.5, and 255 gives 0x3BFC, about 0.998. The exponent
        // is fixed, so no infinity or NaN can turn up in the source.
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
    // A BC7 block's mode is the position of its lowest set bit. The mask clears bits 0 to 5 and
    // sets bit 6, while bit 7, already part of the next field, stays random: 0xDC becomes 0xC0.
    if (format == kTexFormatBC7)
        for (size_t block = 0; block < data.size(); block += 16)
            data[block] = static_cast<uint8_t>(0x40u | (data[block] & 0x80u));
    return data;
}

// Holds the device, the render target and the two blit programs for one run. Make must succeed
// before Draw or SkinStrip is used; the destructor also copes with a Make that stopped after the
// device was created.
struct Probe
{
    // Doubles as the mark that a device exists: while it is null the destructor does nothing.
    GfxDeviceD3D12* core = nullptr;
    d3d12::Resource* target = nullptr;
    // Describes `target` without holding a reference. Draw passes its address as the render
    // surface handle, so the probe must stay in place while the device may still use it.
    D3D12RenderSurface surface;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    // An empty layout serves both programs, because neither blit program declares a constant
    // buffer.
    GpuProgramParamLayout none;

    bool Make()
    {
        // Static, so that the table outlives this call: what is handed over is its address. It has
        // to be set before the device is created.
        static const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        if (!d3d12kit::RegisterD3D12KitModules())
            return false;
        ParseGfxDeviceArgs();
        core = static_cast<GfxDeviceD3D12*>(CreateGfxDeviceD3D12());
        if (core == nullptr)
            return false;
        // The format number 28 appears again in the surface and in the readback footprint. The
        // three must agree, or the texels read back are not those drawn.
        d3d12::ResourceDesc desc = Texture2DResourceDesc(28, kSide, kSide, 1, 1, 1, 0, d3d12::kLayoutUnknown,
                                                         d3d12::kResourceFlagAllowRenderTarget, 0);
        const d3d12::HeapProperties heap = {d3d12::kHeapTypeDefault, 0, 0, 1, 1};
        void* made = nullptr;
        if (!d3d12::Succeeded(GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, d3d12::kStateCommon, nullptr,
                                                                        d3d12::kIidResource, &made)))
            return false;
        target = static_cast<d3d12::Resource*>(made);
        // The queue is told the state the texture was created in, so that later transitions start
        // from the right one. It has to match the state passed to CreateCommittedResource.
        core->GetSubmissionQueue().SetResourceState(target, kD3D12StateCommon);
        // The surface is filled in by hand, so fields not set below must read as zero.
        std::memset(static_cast<void*>(&surface), 0, sizeof surface);
        surface.width = surface.height = kSide;
        surface.samples = 1;
        surface.dimension = 2;
        surface.colorSurface = 1;
        surface.resource = target;
        surface.viewDimension = 4;
        surface.format = surface.linearFormat = 28;
        surface.cubeFace = surface.depthSlice = -1;
        // Five resource counts go in front of each program. The vertex program uses no resources;
        // the pixel program declares one texture and one sampler, hence its two ones.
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
        // Programs and layouts are parallel arrays: index 1 is the vertex program and index 2 the
        // pixel program, each with its layout at the same index.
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
        // Six indices over four vertices: two triangles that make up the quad.
        range.indexCount = 6;
        range.vertexCount = 4;
        const BlitQuadViews& quad = GetBlitQuadViews();
        core->DrawWithBufferViews(&quad.vertices, 1, &quad.indices, &range, 1, core->GetVertexDeclaration(layout));

        const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, 0, 0, 1, 1};
        // Direct3D 12 wants the rows of a texture copied to a buffer to start 256 bytes apart, so
        // the 64 bytes of a row are followed by 192 of padding and the buffer takes 4096 bytes.
        const d3d12::ResourceDesc desc = BufferResourceDesc(256 * kSide, 0, 0);
        void* made = nullptr;
        GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, kD3D12StateCopyDest, nullptr, d3d12::kIidResource,
                                                  &made);
        d3d12::Resource* readback = static_cast<d3d12::Resource*>(made);
        D3D12CommandList* list = core->GetCurrentCommandList();
        // The target was just drawn to and must become a copy source before the copy is recorded.
        // The readback buffer is created as a copy destination and stays one.
        list->SetResourceState(target, kD3D12StateCopySource);
        d3d12::TextureCopyLocation to = {};
        to.resource = readback;
        to.type = d3d12::kCopyPlacedFootprint;
        to.placedFootprint = {0, {28, kSide, kSide, 1, 256}};
        d3d12::TextureCopyLocation from = {};
        from.resource = target;
        from.type = d3d12::kCopySubresourceIndex;
        list->Begin()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        // Until here the copy is only recorded. Mapping the buffer before this call would read
        // bytes the device has not written yet.
        core->FinishRendering();
        // Starts as 1024 zero bytes, which is what the caller gets if the buffer cannot be mapped;
        // the size is the same either way.
        std::vector<uint8_t> texels(kSide * kSide * 4);
        void* mapped = nullptr;
        const d3d12::Range range2 = {0, 256 * kSide};
        if (readback != nullptr && d3d12::Succeeded(readback->Map(0, &range2, &mapped)))
        {
            // Drops the padding: row 3 is read at byte 768 and written at byte 192.
            for (int row = 0; row < kSide; ++row)
                std::memcpy(texels.data() + row * kSide * 4, static_cast<uint8_t*>(mapped) + row * 256, kSide * 4);
            readback->Unmap(0, nullptr);
        }
        if (readback != nullptr)
            readback->Release();
        return texels;
    }

    // Takes things down in the reverse of their use: the work is finished and the programs unbound
    // before the objects go, then the device, the back end, and last the kit modules beneath them.
    ~Probe()
    {
        if (core == nullptr)
            return;
        core->FinishRendering();
        core->SetShadersMainThread(nullptr, nullptr);
        if (target != nullptr)
        {
            // The queue knows the target by its pointer, so the entry goes before the release; a
            // later resource at the same address must not inherit its state.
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

// True only if the whole vector was written and the close succeeded as well, since buffered bytes
// may fail to reach the disk as late as that.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close stands first in the condition, so the file is closed after a short write too.
    return std::fclose(file) == 0 && ok;
}
// The skinning fixture: per vertex position, normal, tangent, two bone
// indices and weights; per bone its parent, position, z rotation and bind
// pose (column-major).
struct StripFixture
{
    // Ten floats a vertex (3 + 3 + 4), 40 bytes, in the order in which SkinStrip sends them to the
    // device.
    std::vector<float> vertices;
    // One entry a vertex; SkinStrip takes the vertex count from here.
    std::vector<BoneWeights2> weights;
    // One matrix a bone, world pose times bind pose, stored by columns.
    std::vector<Matrix4x4f> skin;
};

// Row-major 4 x 4 products of the bones' poses.
void Multiply(const double a[16], const double b[16], double out[16])
{
    // Each cell of `out` is cleared and then summed while `a` and `b` are still being read, so
    // `out` must not be one of them.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            out[r * 4 + c] = 0.0;
            for (int k = 0; k < 4; ++k)
                out[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
        }
}

// Reads the vertices, then the bones, and turns the poses into skinning matrices on the way. When
// it returns false, `out` may be partly filled and is not to be used.
bool ReadFixture(const char* path, StripFixture& out)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    int count = 0;
    bool ok = std::fscanf(file, " vertices %d", &count) == 1 && count > 0 && count <= 4096;
    for (int v = 0; ok && v < count; ++v)
    {
        float values[10];
        BoneWeights2 weights;
        // Testing `ok` first stops the reading at the first value that does not parse.
        for (float& value : values)
            ok = ok && std::fscanf(file, "%f", &value) == 1;
        ok = ok && std::fscanf(file, "%d %d %f %f", &weights.boneIndex[0], &weights.boneIndex[1], &weights.weight[0],
                               &weights.weight[1]) == 4;
        out.vertices.insert(out.vertices.end(), values, values + 10);
        out.weights.push_back(weights);
    }
    int bones = 0;
    ok = ok && std::fscanf(file, " bones %d", &bones) == 1 && bones > 0 && bones <= 256;
    std::vector<std::vector<double>> world;
    for (int b = 0; ok && b < bones; ++b)
    {
        int parent = 0;
        double x = 0, y = 0, z = 0, degrees = 0;
        float bind[16];
        // A parent must come earlier in the list, so its world matrix is already known. A negative
        // parent marks a root.
        ok = std::fscanf(file, "%d %lf %lf %lf %lf", &parent, &x, &y, &z, &degrees) == 5 && parent < b;
        for (float& value : bind)
            ok = ok && std::fscanf(file, "%f", &value) == 1;
        if (!ok)
            break;
        const double angle = degrees * 3.14159265358979323846 / 180.0;
        // Rotation about z with the position in the last column. With 90 degrees at (1, 0, 0), the
        // point (1, 0, 0) goes to (1, 1, 0).
        const double local[16] = {std::cos(angle), -std::sin(angle), 0, x, std::sin(angle), std::cos(angle), 0, y,
                                  0, 0, 1, z, 0, 0, 0, 1};
        std::vector<double> placed(16);
        if (parent < 0)
            placed.assign(local, local + 16);
        else
            Multiply(world[size_t(parent)].data(), local, placed.data());
        world.push_back(placed);
        double bindRows[16];
        // The file has the bind pose by columns and Multiply works on rows: bind[12], the x
        // translation, moves to bindRows[3].
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                bindRows[r * 4 + c] = bind[c * 4 + r];
        double skin[16];
        // The bind pose applies first and takes a vertex into the bone's space; the placed bone
        // then takes it to its posed position.
        Multiply(placed.data(), bindRows, skin);
        Matrix4x4f matrix;
        // Back to columns for the engine's matrix: skin[3] goes to m_Data[12].
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                matrix.m_Data[c * 4 + r] = static_cast<float>(skin[r * 4 + c]);
        out.skin.push_back(matrix);
    }
    // The bone count is not known while the vertices are read, so their indices are checked here,
    // including those whose weight is zero.
    for (const BoneWeights2& weights : out.weights)
        for (int32_t index : weights.boneIndex)
            ok = ok && index >= 0 && index < bones;
    std::fclose(file);
    return ok;
}

// Returns 0 only once the skinned vertices have been read back and printed, otherwise 1.
int SkinStrip(Probe& probe, const char* path)
{
    StripFixture strip;
    if (!ReadFixture(path, strip))
    {
        std::fprintf(stderr, "d3d12-texture-probe: '%s' is not a skinning fixture\n", path);
        return 1;
    }
    GfxDeviceD3D12* core = probe.core;
    const int32_t count = static_cast<int32_t>(strip.weights.size());
    const int32_t bytes = count * 40;
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.target = kBufferTargetVertex;
    desc.usage = 0;
    GfxBuffer* source = core->CreateBuffer(desc, strip.vertices.data(), 0);
    // The same description serves three buffers: the weights change just the size, while the
    // output takes the vertex size again, another usage and no initial data.
    desc.size = count * static_cast<int32_t>(sizeof(BoneWeights2));
    GfxBuffer* weights = core->CreateBuffer(desc, strip.weights.data(), 0);
    desc.size = bytes;
    desc.usage = 3;
    GfxBuffer* output = core->CreateBuffer(desc, nullptr, 0);
    GPUSkinningInfo* bones = core->CreateGPUSkinningInfo();
    const int32_t boneCount = static_cast<int32_t>(strip.skin.size());
    SkinMeshInfo* job = AllocateSkinMeshInfo(boneCount, 0, false);
    std::memcpy(const_cast<Matrix4x4f*>(job->matrices), strip.skin.data(), sizeof(Matrix4x4f) * size_t(boneCount));
    job->boneCount = boneCount;
    job->bonesPerVertex = 2;
    job->hasNormals = job->hasTangents = true;
    // These offsets and the stride follow the fixture's ten floats. They equal what
    // D3D12SkinningKernelStride gives with normals and tangents: 12 + 12 + 16 = 40.
    job->normalOffset = 12;
    job->tangentOffset = 24;
    job->sourceStride = job->outputStride = 40;
    job->vertexCount = count;
    job->gpuSkinning = true;
    job->gpuSourceBuffer = source;
    job->gpuSkinBuffer = weights;
    job->gpuDestinationBuffer = output;
    core->SkinOnGPU(bones, job);

    const d3d12::HeapProperties heap = {d3d12::kHeapTypeReadback, 0, 0, 1, 1};
    const d3d12::ResourceDesc readDesc = BufferResourceDesc(uint64_t(bytes), 0, 0);
    void* made = nullptr;
    GetD3D12Device()->CreateCommittedResource(&heap, 0, &readDesc, kD3D12StateCopyDest, nullptr, d3d12::kIidResource,
                                              &made);
    d3d12::Resource* readback = static_cast<d3d12::Resource*>(made);
    d3d12::Resource* written = static_cast<BufferD3D12*>(output)->resource;
    int result = 1;
    if (readback != nullptr && written != nullptr)
    {
        D3D12CommandList* list = core->GetCurrentCommandList();
        list->SetResourceState(written, kD3D12StateCopySource);
        list->Begin()->CopyBufferRegion(readback, 0, written, 0, uint64_t(bytes));
        core->FinishRendering();
        void* mapped = nullptr;
        const d3d12::Range range = {0, size_t(bytes)};
        if (d3d12::Succeeded(readback->Map(0, &range, &mapped)))
        {
            const float* values = static_cast<const float*>(mapped);
            for (int32_t v = 0; v < count; ++v)
            {
                std::printf("gpu %d", v);
                // Nine significant digits are enough to recover a 32-bit float exactly, so
                // printing loses nothing for the comparison.
                for (int k = 0; k < 10; ++k)
                    std::printf(" %.9g", values[v * 10 + k]);
                std::printf("\n");
            }
            readback->Unmap(0, nullptr);
            result = 0;
        }
    }
    if (readback != nullptr)
        readback->Release();
    core->DeleteGPUSkinningInfo(bones);
    for (GfxBuffer* buffer : {source, weights, output})
        core->DeleteBuffer(buffer);
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    const bool skin = argc == 3 && std::strcmp(argv[1], "--skin") == 0;
    if (argc != 2 && !skin)
    {
        std::fprintf(stderr, "usage: d3d12-texture-probe <folder> | d3d12-texture-probe --skin <fixture>\n");
        return 1;
    }
    // Made before the modes part, so its destructor runs on each return below.
    Probe probe;
    if (!probe.Make())
    {
        std::printf("d3d12: no device\n");
        return 2;
    }
    if (skin)
        return SkinStrip(probe, argv[2]);
    // The tool picks its own ids, one for each format, and deletes each texture before the next is
    // uploaded.
    TextureID id = 100;
    for (const Format& format : kFormats)
    {
        // The whole mip chain; mip 0 is what the target shows.
        std::vector<uint8_t> data = MipZero(format.format);
        // Copied before the smaller mips are appended, because only mip 0 goes to the .src file.
        const std::vector<uint8_t> top = data;
        // Appends the sides 8, 4, 2 and 1 filled with 0x80. RGBA32 grows from 1024 to 1364 bytes.
        // The flat filler differs from the random mip 0, so sampling a wrong mip would show in the
        // texels.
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
