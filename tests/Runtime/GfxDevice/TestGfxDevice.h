/*
 * Stands in for a real graphics device by turning virtual device calls into text lines and copied
 * data that a test can compare. Most overrides format their arguments through Log, which ends in
 * Record, where the thread check, the call count and the log come together; some then pass the
 * call on to a base class so that its own state keeps working. Handles for states and vertex
 * declarations are addresses of description copies kept in the device, so they stay valid as long
 * as the device does. The names of named passes are shared by all devices in the process, while
 * the last applied pass is kept per thread.
 */
#pragma once

// A GPU-free device for tests of the device layer and the layers above: it
// takes the renderer id and capabilities the test wants, logs every call it
// sees with its arguments (one line each, in order), maps plain memory in
// BeginBufferWrite, and keeps the base class's immediate mode, buffer-write
// jobs and dynamic batching. Shader stages count as active when the test
// says so. The threaded client's suites set `checkOwner`: every logged call
// then also checks that it runs on the thread that owns the real device.
// Uploads whose flags have bit 0 set own their data (allocated under label
// Texture) and free it, unless `keepHandedOverUploads` says the caller keeps
// the data alive through a reference it releases on the device (textures).
//
// Named passes: a program whose code is "pass:<name>" is made for any
// renderer; a shader set whose vertex program is one logs
// "ApplyPass(<name>)" first and makes it the calling thread's last applied
// pass (LastAppliedPass, with the vertex values applied after it), so that
// tests see the material pass application choose and draw their hand-made
// passes.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderParameterPack.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Meshes/DynamicGeometry.h"

namespace gfxtest
{
// A buffer whose contents live in memory the test can read.
struct TestGfxBuffer : GfxBuffer
{
    // CreateBuffer sizes this to the description and BeginBufferWrite may enlarge it. Enlarging
    // can move the memory, so a pointer from an earlier BeginBufferWrite must not be used after a
    // later one that grows the buffer.
    std::vector<uint8_t> bytes;
    // The test's stand-in for a lost context.
    bool lost = false;
    // Reads the flag afresh on each call, so a test can lose and restore the contents between two
    // draws.
    bool IsContentLost() const override { return lost; }
};

// Declared ahead because the geometry buffer keeps a reference to the device. The two methods that
// use it are defined after the device class, where Log is known.
class TestGfxDevice;

// The memory buffer, drawing into the device's log: each draw also keeps the
// vertex bytes it drew.
class TestDynamicGeometryBuffer : public MemoryDynamicGeometryBuffer
{
public:
    // The device creates this buffer and passes itself in, so the reference must stay valid for as
    // long as the buffer is used.
    explicit TestDynamicGeometryBuffer(TestGfxDevice& device)
        : MemoryDynamicGeometryBuffer(kMemGfxDevice), m_Device(device)
    {
    }
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                  DynamicGeometryChunk& chunk) override;
    void DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t meshChannels,
                   VertexDeclaration* declaration, const DrawBufferRange* ranges, int32_t rangeCount) override;

    // One recorded draw. Vertex bytes and ranges are copies, so they can be checked after the
    // buffer's memory has been reused for the next chunk.
    struct Draw
    {
        uint32_t vertices;
        uint32_t indices;
        int32_t topology;
        std::vector<uint8_t> vertexBytes;
        // The ranges the draw was given (none: the whole chunk).
        std::vector<DrawBufferRange> ranges;
        // Not owned. When the device has `declareLayouts` set, its DeclaredLayout turns this back
        // into the layout.
        VertexDeclaration* declaration;
    };
    std::vector<Draw> draws;
    // GetChunk answers false while set.
    bool failChunks = false;

private:
    TestGfxDevice& m_Device;
};

// Capabilities under which every render texture description of the tests
// can be made: sizes up to 4096, every format (2, 4 and 8 samples), any size
// with mips, cube, 3D and array targets.
inline void AllowRenderTextures(GraphicsCaps& caps)
{
    caps.maxRenderTextureSize = 4096;
    for (int32_t i = 0; i < kRenderTextureFormatCount; ++i)
    {
        caps.supportsRenderTextureFormat[i] = true;
        // Bit n stands for n samples: 1 << 1, 1 << 2, 1 << 4 and 1 << 8 together give 0x116, which
        // is 1, 2, 4 and 8 samples.
        caps.renderTextureSampleMask[i] = caps.renderTextureSampleMaskSRGB[i] = 0x2 | 0x4 | 0x10 | 0x100;
    }
    for (uint32_t& bits : caps.msaaDepthSampleBits)
        bits = 0x2 | 0x4 | 0x10 | 0x100;
    caps.npotRenderTextureSupport = 2;
    caps.supportsMipLevelRendering = true;
    caps.supportsRenderToCubemap = true;
    caps.supports3DTextures = caps.supports3DRenderTextures = true;
    caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
}

// The code prefix of a named pass's program, and the names of those made
// (any thread).
constexpr char kNamedPassCode[] = "pass:";
// Maps a program's address to its pass name. CreateGpuProgram adds entries, SetShadersMainThread
// looks them up and DestroyGpuProgram removes them, possibly on different threads, so each of them
// holds `lock` while touching `names`.
struct NamedPassPrograms
{
    std::mutex lock;
    std::map<const GpuProgram*, std::string> names;
};
inline NamedPassPrograms& GetNamedPassPrograms()
{
    // A static local in an inline function is one object for the whole program, built on first use
    // even when several threads arrive together. All test devices therefore share the names.
    static NamedPassPrograms programs;
    return programs;
}
// The named pass applied last on the calling thread ("" before any) and the
// vertex values applied after it.
inline std::string& LastAppliedPass()
{
    // Each thread has its own string. When a separate thread drives the device, the pass has to be
    // read on that thread; the test's main thread would still see its own last name.
    thread_local std::string name;
    return name;
}
inline std::vector<uint8_t>& LastAppliedPassValues()
{
    // SetShadersMainThread empties this when it applies a named pass and ApplyShaderParameters
    // then fills it with the stage 1 bytes. Empty after a named pass means that no stage 1 values
    // have followed yet.
    thread_local std::vector<uint8_t> values;
    return values;
}
// The first float of a vertex program with one float parameter: the packed
// list's first entry (parameter 0, one element) holds it; -1 without one.
inline float FirstPackedFloat(const std::vector<uint8_t>& values)
{
    uint32_t header = 0;
    float value = -1.0f;
    // A header and one float take 8 bytes; anything shorter cannot hold an entry and gives -1.
    if (values.size() < 8)
        return value;
    std::memcpy(&header, values.data(), 4);
    // The low 16 bits hold the parameter index and the high 16 bits the element count, so the
    // accepted header is 0x00010000. A different first parameter, or an array of two (0x00020000),
    // gives -1.
    if ((header & 0xFFFFu) != 0 || (header >> 16) != 1)
        return value;
    std::memcpy(&value, values.data() + 4, 4);
    return value;
}
// The named passes applied in `log`: each name with its line.
inline std::vector<std::pair<std::string, size_t>> AppliedPasses(const std::vector<std::string>& log)
{
    std::vector<std::pair<std::string, size_t>> passes;
    // "ApplyPass(" is 10 characters and the closing parenthesis one more: "ApplyPass(Depth)" has
    // 16, so substr(10, 5) gives "Depth". Calling rfind with position 0 tests the start of the
    // line without searching the rest.
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("ApplyPass(", 0) == 0)
            passes.emplace_back(log[i].substr(10, log[i].size() - 11), i);
    return passes;
}

// The recording device itself. Tests set its public switches before the calls they concern and
// read the public records afterwards. Apart from the owner violation count, these records have no
// lock or atomic, so read them when no other thread is calling the device.
class TestGfxDevice : public NullGfxDevice
{
public:
    explicit TestGfxDevice(int32_t renderer = kGfxRendererOpenGLCore, const GraphicsCaps* caps = nullptr)
    {
        m_Renderer = renderer;
        // Without `caps` the capabilities stay as they were. A test that needs certain ones passes
        // a filled struct, for example one prepared by AllowRenderTextures.
        if (caps != nullptr)
            GetGraphicsCaps() = *caps;
    }

    std::vector<std::string> log;
    int32_t contentFlagResets = 0;
    // The tile size sparse textures get, and the bytes of the last tile.
    int32_t sparseTileWidth = 256;
    int32_t sparseTileHeight = 256;
    // Replaced on each tile upload; an upload with null data leaves it empty.
    std::vector<uint8_t> lastSparseTile;
    // Bit s: stage s has an active program.
    uint32_t activeStages = 0;
    bool checkOwner = false;
    bool keepHandedOverUploads = false;
    // With `keepUploadBytes`, every 2D upload's bytes in call order.
    bool keepUploadBytes = false;
    // An upload with null data adds an empty entry, so the index still matches the number of the
    // call since the flag was set.
    std::vector<std::vector<uint8_t>> uploadBytes;
    // With `keepSubUploads`, every sub-rectangle upload in call order.
    struct SubUpload
    {
        TextureID id;
        int32_t x, y, width, height;
        std::vector<uint8_t> bytes;
    };
    bool keepSubUploads = false;
    std::vector<SubUpload> subUploads;
    // The renderer the device reports from now on.
    void SetRenderer(int32_t renderer) { m_Renderer = renderer; }
    // Atomic because the calls it counts come from threads other than the owner, perhaps several
    // at once. Violations are counted rather than asserted on the spot, so the test checks for 0
    // at the end.
    std::atomic<int32_t> ownerViolations{0};
    // With `declareLayouts`, each distinct layout asked for gets a
    // declaration: the address of the device's copy of it, which
    // DeclaredLayout reads back (none without the flag, as on the null device).
    bool declareLayouts = false;
    // A deque because push_back does not move its existing elements, and their addresses are the
    // handles given out. In a vector, growth would leave earlier declarations dangling.
    std::deque<VertexChannelsInfo> declaredLayouts;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        if (!declareLayouts)
            return nullptr;
        // Equal layouts get the same address, so callers may compare declarations by pointer to
        // see whether the layout changed.
        for (VertexChannelsInfo& kept : declaredLayouts)
            if (kept == layout)
                return reinterpret_cast<VertexDeclaration*>(&kept);
        declaredLayouts.push_back(layout);
        return reinterpret_cast<VertexDeclaration*>(&declaredLayouts.back());
    }
    // The layout behind a declaration this device gave, else null.
    const VertexChannelsInfo* DeclaredLayout(const VertexDeclaration* declaration) const
    {
        // Compares addresses without looking through `declaration`, so null or a pointer from
        // elsewhere simply finds nothing.
        for (const VertexChannelsInfo& kept : declaredLayouts)
            if (reinterpret_cast<const VertexDeclaration*>(&kept) == declaration)
                return &kept;
        return nullptr;
    }
    // Counts the calls without keeping their lines (long streams).
    bool countOnly = false;
    // Goes up for each recorded call, with or without `countOnly`, so both modes can be compared
    // by number.
    size_t loggedCalls = 0;

    // Formats one line and records it. With no arguments the text is taken as it stands, so a
    // percent sign in it is not treated as a format. Otherwise the line is cut at 255 characters,
    // and the arguments go through C varargs: a std::string has to be passed as c_str(), and a
    // temporary behind it lives until the call is over.
    template<class... Args>
    void Log(const char* format, Args... args)
    {
        if constexpr (sizeof...(Args) == 0)
        {
            Record(format);
        }
        else
        {
            char line[256];
            std::snprintf(line, sizeof(line), format, args...);
            Record(line);
        }
    }
    // `owned`: the call needs the calling thread to own the device (the
    // ownership calls themselves are how a thread takes it).
    void Record(const std::string& line, bool owned = true)
    {
        // The ownership test runs only when a suite asks for it, and the line is logged even if
        // the test fails, so the log shows which call was made around a violation.
        if (owned && checkOwner && !IsRealGfxDeviceThreadOrNotThreaded())
            ++ownerViolations;
        ++loggedCalls;
        if (!countOnly)
            log.push_back(line);
    }
    // A short sum of bytes, so logs can name a payload.
    static uint32_t Checksum(const uint8_t* data, size_t size)
    {
        // This is 32-bit FNV-1a: xor in a byte, then multiply, wrapping modulo 2^32. Null data or
        // size 0 returns the starting value, so an empty payload shows in the log as sum=811c9dc5.
        uint32_t sum = 2166136261u;
        for (size_t i = 0; data != nullptr && i < size; ++i)
            sum = (sum ^ data[i]) * 16777619u;
        return sum;
    }
    // Gives "none" for null, "256x128" for a plain surface and "256x128 back" for the back buffer.
    // Two surfaces of equal size read the same, so tests that must tell them apart need different
    // sizes.
    static std::string Describe(const RenderSurfaceBase* s)
    {
        if (s == nullptr)
            return "none";
        return std::to_string(s->width) + "x" + std::to_string(s->height) + (s->backBuffer ? " back" : "");
    }

    void InvalidateState() override
    {
        Log("InvalidateState()");
        // The explicit GfxDevice:: passes over any override in NullGfxDevice; the matrix setters
        // and the immediate-mode calls do the same. Logging first puts this line ahead of any the
        // base class causes on this device.
        GfxDevice::InvalidateState();
    }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        // Of the colour just the red channel is logged, so a test that checks clear colours should
        // make them differ in red.
        Log("Clear(flags=%u, r=%g, depth=%g, stencil=%u)", flags, color[0], depth, stencil);
    }
    // Counted, not logged: passes that draw over a target's contents call it.
    void ClearActiveSurfaceContentFlags() override { ++contentFlagResets; }
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        Log("CreateBlendState(src=%d, dst=%d, flags=%u)", desc.renderTargets[0].srcBlend,
            desc.renderTargets[0].dstBlend, desc.flags);
        // Keeps a copy and returns its address as the state handle, which SetBlendState casts back
        // to read the description. Equal descriptions are not merged here: a second request adds a
        // second entry and a second log line, which shows whether the caller reused its state. The
        // depth, stencil and raster versions work the same way.
        blendStates.push_back(desc);
        return reinterpret_cast<DeviceBlendState*>(&blendStates.back());
    }
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override
    {
        Log("CreateDepthState(write=%d, func=%d)", desc.depthWrite, desc.depthFunc);
        depthStates.push_back(desc);
        return reinterpret_cast<DeviceDepthState*>(&depthStates.back());
    }
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override
    {
        Log("CreateStencilState(enabled=%d)", desc.enabled);
        stencilStates.push_back(desc);
        return reinterpret_cast<DeviceStencilState*>(&stencilStates.back());
    }
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override
    {
        Log("CreateRasterState(cull=%d, bias=%d)", desc.cullMode, desc.depthBias);
        rasterStates.push_back(desc);
        return reinterpret_cast<DeviceRasterState*>(&rasterStates.back());
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        // Valid for handles made by a test device, since those really point to a BlendStateDesc.
        // Null is allowed and logged as -1 in each field.
        const BlendStateDesc* desc = reinterpret_cast<const BlendStateDesc*>(state);
        Log("SetBlendState(src=%d, dst=%d)", desc ? desc->renderTargets[0].srcBlend : -1,
            desc ? desc->renderTargets[0].dstBlend : -1);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        const DepthStateDesc* desc = reinterpret_cast<const DepthStateDesc*>(state);
        Log("SetDepthState(write=%d)", desc ? desc->depthWrite : -1);
    }
    void SetStencilState(const DeviceStencilState* state, int32_t reference) override
    {
        const StencilStateDesc* desc = reinterpret_cast<const StencilStateDesc*>(state);
        Log("SetStencilState(enabled=%d, ref=%d)", desc ? desc->enabled : -1, reference);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        const RasterStateDesc* desc = reinterpret_cast<const RasterStateDesc*>(state);
        Log("SetRasterState(cull=%d)", desc ? desc->cullMode : -1);
    }
    void SetSRGBWrite(bool enable) override { Log("SetSRGBWrite(%d)", enable ? 1 : 0); }
    void SetForceCullMode(int32_t mode) override { Log("SetForceCullMode(%d)", mode); }
    void SetUserBackfaceMode(bool enable) override { Log("SetUserBackfaceMode(%d)", enable ? 1 : 0); }
    void SetWireframe(bool enable) override { Log("SetWireframe(%d)", enable ? 1 : 0); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        // Just the x translation, element 12, is logged. Two matrices that differ elsewhere give
        // the same line, so a test should tell its matrices apart by that value.
        Log("SetWorldMatrix(tx=%g)", matrix.m_Data[12]);
        GfxDevice::SetWorldMatrix(matrix);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        Log("SetViewMatrix(tx=%g)", matrix.m_Data[12]);
        GfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        Log("SetProjectionMatrix(m0=%g)", matrix.m_Data[0]);
        GfxDevice::SetProjectionMatrix(matrix);
    }
    void SetViewport(const Rectf& r) override { Log("SetViewport(%g, %g, %g, %g)", r.x, r.y, r.width, r.height); }
    void SetScissorRect(const Rectf& r) override { Log("SetScissorRect(%g, %g, %g, %g)", r.x, r.y, r.width, r.height); }
    void DisableScissor() override { Log("DisableScissor()"); }
    void SetStereoScissorRects(const Rectf rects[2]) override
    {
        // Here the base class runs first, the other way round from the matrix setters, so any
        // lines it causes come before this one.
        GfxDevice::SetStereoScissorRects(rects);
        Log("SetStereoScissorRects(%g %g %g %g, %g %g %g %g)", rects[0].x, rects[0].y, rects[0].width, rects[0].height,
            rects[1].x, rects[1].y, rects[1].width, rects[1].height);
    }
    // A sampling mode other than 2 (shadow comparison set) is logged with
    // the mip flag and colour space.
    void SetTextureParams(TextureID id, int32_t dimension, int32_t filter, const int32_t wrap[3], int32_t anisotropy,
                          float mipBias, bool hasMips, int32_t colorSpace, int32_t samplingMode) override
    {
        if (samplingMode != 2)
            Log("SetTextureParams(id=%d, dim=%d, filter=%d, wrap=%d %d %d, aniso=%d, bias=%g, mips=%d, space=%d, "
                "mode=%d)",
                id, dimension, filter, wrap[0], wrap[1], wrap[2], anisotropy, mipBias, hasMips ? 1 : 0, colorSpace,
                samplingMode);
        else
            Log("SetTextureParams(id=%d, dim=%d, filter=%d, wrap=%d %d %d, aniso=%d, bias=%g)", id, dimension, filter,
                wrap[0], wrap[1], wrap[2], anisotropy, mipBias);
    }
    // The usage mode and colour space are logged when either is set.
    void UploadTexture2D(TextureID id, int32_t dimension, const uint8_t* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mips, uint32_t flags, int32_t lightmapFormat = 0,
                         int32_t colorSpace = 0) override
    {
        if (lightmapFormat != 0 || colorSpace != 0)
            Log("UploadTexture2D(id=%d, dim=%d, size=%zu, sum=%08x, %dx%d, format=%d, mips=%d, flags=%u, usage=%d, "
                "colorSpace=%d)",
                id, dimension, size, Checksum(data, size), width, height, format, mips, flags, lightmapFormat,
                colorSpace);
        else
            Log("UploadTexture2D(id=%d, dim=%d, size=%zu, sum=%08x, %dx%d, format=%d, mips=%d, flags=%u)", id,
                dimension, size, Checksum(data, size), width, height, format, mips, flags);
        // The bytes must be copied before TakeUploadData, which may free them. For null data the
        // range is empty whatever `size` says.
        if (keepUploadBytes)
            uploadBytes.emplace_back(data, data + (data != nullptr ? size : 0));
        TakeUploadData(data, flags);
    }
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t size, int32_t mip, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t format) override
    {
        // This upload has no flags and leaves the data with the caller. With `keepSubUploads` set,
        // `data` must point to `size` readable bytes.
        if (keepSubUploads)
            subUploads.push_back(SubUpload{id, x, y, width, height, std::vector<uint8_t>(data, data + size)});
        Log("UploadTextureSubData2D(id=%d, size=%zu, sum=%08x, mip=%d, %d %d %dx%d, format=%d)", id, size,
            Checksum(data, size), mip, x, y, width, height, format);
    }
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t format,
                           int32_t mips, uint32_t flags) override
    {
        // `size` covers the six faces.
        Log("UploadTextureCube(id=%d, size=%zu, sum=%08x, face=%d, format=%d, mips=%d, flags=%u)", id, size,
            Checksum(data, size), faceSize, format, mips, flags);
        // Comes last because the checksum above still reads the bytes that this may free.
        TakeUploadData(data, flags);
    }
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t depth,
                         int32_t format, int32_t mips, uint32_t flags) override
    {
        Log("UploadTexture3D(id=%d, size=%zu, sum=%08x, %dx%dx%d, format=%d, mips=%d, flags=%u)", id, size,
            Checksum(data, size), width, height, depth, format, mips, flags);
        TakeUploadData(data, flags);
    }
    void DeleteTexture(TextureID id) override { Log("DeleteTexture(id=%d)", id); }
    void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t size, int32_t width, int32_t height,
                              int32_t depth, int32_t format, int32_t mips, uint32_t flags) override
    {
        Log("UploadTexture2DArray(id=%d, size=%zu, sum=%08x, %dx%dx%d, format=%d, mips=%d, flags=%u)", id, size,
            Checksum(data, size), width, height, depth, format, mips, flags);
    }
    void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t size, int32_t faceSize, int32_t cubeCount,
                                int32_t format, int32_t mips, uint32_t flags) override
    {
        // `size` counts one face here, unlike in UploadTextureCube, and is logged that way. The
        // checksum spans all faces: with size 100 and 2 cubes it reads 100 * 6 * 2 = 1200 bytes. A
        // cube count below 1 is taken as 1.
        Log("UploadTextureCubeArray(id=%d, size=%zu, sum=%08x, face=%d, cubes=%d, format=%d, mips=%d, flags=%u)", id,
            size, Checksum(data, size * 6 * size_t(std::max(cubeCount, 1))), faceSize, cubeCount, format, mips, flags);
    }
    GpuProgram* CreateGpuProgram(int32_t type, const void* source, size_t size, void* output) override
    {
        // sizeof counts the terminating zero of the literal; without it the prefix is 5
        // characters.
        const size_t prefix = sizeof(kNamedPassCode) - 1;
        // The length is tested first so that memcmp does not read past a short source. Other
        // programs go to the null device as usual.
        if (size < prefix || std::memcmp(source, kNamedPassCode, prefix) != 0)
            return NullGfxDevice::CreateGpuProgram(type, source, size, output);
        GpuProgram* program = ORVEX_NEW(GenericGpuProgram, kMemGfxDevice, kGpuProgramOpenGL, size);
        NamedPassPrograms& named = GetNamedPassPrograms();
        std::lock_guard<std::mutex> hold(named.lock);
        // The name is cut by length and not by a terminator, since the source is given with its
        // size: "pass:Depth" with size 10 gives "Depth".
        named.names[program] = std::string(static_cast<const char*>(source) + prefix, size - prefix);
        return program;
    }
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParamLayout* const* parameters) override
    {
        // The name is copied out inside the inner block so that the shared lock is released before
        // anything is logged.
        std::string name;
        {
            NamedPassPrograms& named = GetNamedPassPrograms();
            std::lock_guard<std::mutex> hold(named.lock);
            // Index 1 is the vertex program. One without a name, or null, is not in the map and
            // leaves `name` empty, so the previous pass stays the last applied one.
            auto found = named.names.find(programs[1]);
            if (found != named.names.end())
                name = found->second;
        }
        if (!name.empty())
        {
            // Record takes the line whole, where Log would cut a long name and with it the closing
            // parenthesis that AppliedPasses counts on.
            Record("ApplyPass(" + name + ")");
            LastAppliedPass() = name;
            // Drops the values of the previous pass, so they cannot be mistaken for those of the
            // one just applied.
            LastAppliedPassValues().clear();
        }
        Log("SetShadersMainThread(%p %p %p, %p)", static_cast<void*>(programs[0]), static_cast<void*>(programs[1]),
            static_cast<void*>(programs[5]), static_cast<const void*>(parameters[1]));
    }
    void GenerateMips(TextureID id) override { Log("GenerateMips(%d)", id); }
    void RegisterNativeTexture(TextureID id, void* native) override
    {
        Log("RegisterNativeTexture(%d, %p)", id, native);
        NullGfxDevice::RegisterNativeTexture(id, native);
    }
    void UnregisterNativeTexture(TextureID id) override
    {
        Log("UnregisterNativeTexture(%d)", id);
        NullGfxDevice::UnregisterNativeTexture(id);
    }
    void CreateSparseTexture(TextureID id, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                             int32_t colorSpace, int32_t& tileWidth, int32_t& tileHeight) override
    {
        Log("CreateSparseTexture(%d, %dx%d, %d, %d, %d)", id, width, height, format, mipCount, colorSpace);
        // The caller learns the tile size through these two references, so a test changes
        // sparseTileWidth and sparseTileHeight before the texture is created.
        tileWidth = sparseTileWidth;
        tileHeight = sparseTileHeight;
    }
    void UploadSparseTextureTile(TextureID id, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t size) override
    {
        Log("UploadSparseTextureTile(%d, %d %d %d, %s %zu)", id, tileX, tileY, mip, data != nullptr ? "data" : "null",
            size);
        // With null data both ends of the range are null and the result is an empty vector.
        lastSparseTile.assign(data, data != nullptr ? data + size : data);
    }
    void CopyTexture(TextureID source, TextureID destination) override
    {
        Log("CopyTexture(%d, %d)", source, destination);
    }
    void CopyTextureElement(TextureID source, int32_t srcElement, int32_t srcMip, TextureID destination,
                            int32_t dstElement, int32_t dstMip) override
    {
        Log("CopyTextureElement(%d %d %d, %d %d %d)", source, srcElement, srcMip, destination, dstElement, dstMip);
    }
    void CopyTextureRegion(TextureID source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                           int32_t width, int32_t height, TextureID destination, int32_t dstElement, int32_t dstMip,
                           int32_t dstX, int32_t dstY) override
    {
        Log("CopyTextureRegion(%d %d %d %d %d %dx%d, %d %d %d %d %d)", source, srcElement, srcMip, srcX, srcY, width,
            height, destination, dstElement, dstMip, dstX, dstY);
    }
    void DispatchComputeProgram(intptr_t program, int32_t x, int32_t y, int32_t z) override
    {
        Log("DispatchComputeProgram(%ld, %d %d %d)", static_cast<long>(program), x, y, z);
    }
    void DispatchComputeProgramIndirect(intptr_t program, ComputeBufferID arguments, uint32_t offset) override
    {
        Log("DispatchComputeProgramIndirect(%ld, %d, %u)", static_cast<long>(program), arguments, offset);
    }
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount) override
    {
        Log("DrawNullGeometry(%d, %d, %d)", topology, vertexCount, instanceCount);
    }
    void DrawNullGeometryIndirect(int32_t topology, ComputeBufferID arguments, uint32_t offset) override
    {
        Log("DrawNullGeometryIndirect(%d, %d, %u)", topology, arguments, offset);
    }
    void DrawIndexedNullGeometry(int32_t topology, GfxBuffer* indices, int32_t indexCount,
                                 int32_t instanceCount) override
    {
        Log("DrawIndexedNullGeometry(%d, size=%d, %d, %d)", topology, indices != nullptr ? indices->desc.size : -1,
            indexCount, instanceCount);
    }
    void DrawIndexedNullGeometryIndirect(int32_t topology, GfxBuffer* indices, ComputeBufferID arguments,
                                         uint32_t offset) override
    {
        Log("DrawIndexedNullGeometryIndirect(%d, size=%d, %d, %u)", topology,
            indices != nullptr ? indices->desc.size : -1, arguments, offset);
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
    {
        Log("UpdateBuffer(size=%d, sum=%08x, flags=%u)", buffer->desc.size,
            Checksum(static_cast<const uint8_t*>(data), data ? static_cast<size_t>(buffer->desc.size) : 0), flags);
        // The casts hold for buffers made by CreateBuffer of this class, which are TestGfxBuffer
        // objects. Null data leaves the contents as they are.
        if (data != nullptr)
            std::memcpy(static_cast<TestGfxBuffer*>(buffer)->bytes.data(), data,
                        static_cast<TestGfxBuffer*>(buffer)->bytes.size());
        // Last again: both the checksum and the copy need the data before it may be freed.
        TakeUploadData(static_cast<const uint8_t*>(data), flags);
    }
    RenderSurfaceHandle AllocRenderSurface(bool color) override
    {
        Log("AllocRenderSurface(color=%d)", color ? 1 : 0);
        return GfxDevice::AllocRenderSurface(color);
    }
    void DeallocRenderSurface(RenderSurfaceHandle surface) override
    {
        // The surface has to be described before the base class gets it back, as it may no longer
        // be readable afterwards.
        Log("DeallocRenderSurface(%s)", Describe(surface).c_str());
        GfxDevice::DeallocRenderSurface(surface);
    }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceHandle s, int32_t format) override
    {
        Log("CreateColorRenderSurfacePlatform(%s, id=%d, format=%d)", Describe(s).c_str(), s->textureId, format);
        // Reports success without making anything, so surface creation in the layers above goes on
        // as if the platform had agreed.
        return true;
    }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceHandle s, int32_t format) override
    {
        Log("CreateDepthRenderSurfacePlatform(%s, id=%d, format=%d)", Describe(s).c_str(), s->textureId, format);
        return true;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceHandle s) override
    {
        Log("DestroyRenderSurfacePlatform(%s)", Describe(s).c_str());
    }
    void SetRenderTargets(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mip,
                          int32_t face, uint32_t flags) override
    {
        // `colors` is not read when the count is 0, so it may be null then; the line shows "none"
        // for the first target.
        Log("SetRenderTargets(count=%d, color0=%s, depth=%s, mip=%d, face=%d, flags=%u)", count,
            Describe(count > 0 ? colors[0] : nullptr).c_str(), Describe(depth).c_str(), mip, face, flags);
        std::string bound;
        // The log line names just the first colour target, so the whole set is kept here. Two
        // targets with the second unset give "256x256;none;", and a count of 0 gives an empty
        // string.
        for (int32_t i = 0; i < count; ++i)
            bound += Describe(colors[i]) + ";";
        boundColors.push_back(bound);
        NullGfxDevice::SetRenderTargets(count, colors, depth, mip, face, flags);
    }
    void BeginFrame() override
    {
        Log("BeginFrame()");
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        Log("EndFrame()");
        NullGfxDevice::EndFrame();
    }
    void PresentFrame() override { Log("PresentFrame()"); }
    void Flush() override { Log("Flush()"); }
    void FinishRendering() override { Log("FinishRendering()"); }
    void IssuePluginEvent(int32_t eventId) override { Log("IssuePluginEvent(%d)", eventId); }
    void SetTextureName(TextureID id, const char* name) override { Log("SetTextureName(%d, %s)", id, name); }
    void SetRenderSurfaceName(RenderSurfaceHandle s, const char* name) override
    {
        Log("SetRenderSurfaceName(%s, %s)", Describe(s).c_str(), name);
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        Log("SetBufferName(size=%d, %s)", buffer != nullptr ? buffer->desc.size : -1, name);
    }
    void SetComputeBufferName(ComputeBufferID id, const char* name) override
    {
        Log("SetComputeBufferName(%d, %s)", id, name);
    }
    void AcquireThreadOwnership() override { Record("AcquireThreadOwnership()", false); }
    // Counted as an owned call, unlike acquiring: the thread must still own the device when it
    // gives it up.
    void ReleaseThreadOwnership() override { Record("ReleaseThreadOwnership()"); }

    // Creation order is kept, so blendStates[0] is the first state made. These are deques for the
    // same reason as declaredLayouts: the elements' addresses are the handles.
    std::deque<BlendStateDesc> blendStates;
    std::deque<DepthStateDesc> depthStates;
    std::deque<StencilStateDesc> stencilStates;
    std::deque<RasterStateDesc> rasterStates;

private:
    void ReleaseSharedGpuObject(GfxRefCountedObject* object) override
    {
        Log("ReleaseSharedGpuObject()");
        NullGfxDevice::ReleaseSharedGpuObject(object);
    }
    void TakeUploadData(const uint8_t* data, uint32_t flags) const
    {
        // The const is cast away because the flag hands the allocation over to the device. After
        // this the caller's pointer is dead, so any method that calls this does so as its last
        // step.
        if (!keepHandedOverUploads && (flags & 1u) != 0 && data != nullptr)
            ORVEX_FREE(kMemTexture, const_cast<uint8_t*>(data));
    }

public:
    // The logged lines that start with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        // Works on the text alone: "SetTexture" also collects SetTextureParams and SetTextureName,
        // so add the parenthesis, as in "SetTextures(", to get one method.
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    // For example, activeStages = 0x22 makes stages 1 and 5 active. Negative stages are turned
    // away before the shift, which is undefined for them; callers keep the stage below 32.
    bool IsShaderActive(int32_t stage) const override { return stage >= 0 && ((activeStages >> stage) & 1) != 0; }
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override
    {
        // Built as a string because the number of bindings is open and Log would cut a long line.
        // One binding gives a line such as "SetTextures(stage=5, count=1, {12 0 3})": texture id,
        // texture unit, sampler unit.
        std::string line = "SetTextures(stage=" + std::to_string(stage) + ", count=" + std::to_string(count);
        for (int32_t i = 0; i < count; ++i)
            line += ", {" + std::to_string(bindings[i].textureId) + " " + std::to_string(bindings[i].textureUnit) +
                    " " + std::to_string(bindings[i].samplerUnit) + "}";
        Record(line + ")");
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t type) override
    {
        Log("SetWorldMatrixAndType(tx=%g, type=%u)", matrix.m_Data[12], type);
        GfxDevice::SetWorldMatrixAndType(matrix, type);
    }
    // Logs each stage's value bytes by size and checksum and keeps a copy
    // of them (appliedValues[call][stage]; empty for a stage not taking part).
    void ApplyShaderParameters(const ShaderParameterPack* pack) override
    {
        std::string line = "ApplyShaderParameters(";
        std::vector<std::vector<uint8_t>> stages(kShaderParameterStageCount);
        // A null pack skips the loop and is still recorded, as "ApplyShaderParameters()" with
        // every stage empty, so entries in appliedValues keep matching the calls.
        for (int32_t stage = 0; pack != nullptr && stage < kShaderParameterStageCount; ++stage)
        {
            if (!pack->HasStage(stage))
                continue;
            const dynamic_array<uint8_t>& values = pack->stages[stage].values;
            stages[stage].assign(values.begin(), values.end());
            char part[64];
            // A stage adds its index, byte count and checksum, for example " 1:8/" followed by
            // eight hex digits.
            std::snprintf(part, sizeof(part), " %d:%u/%08x", stage, values.size(),
                          Checksum(values.data(), values.size()));
            line += part;
        }
        // Copies the vertex stage's bytes for FirstPackedFloat. It has to come before the move
        // below, which leaves `stages` without its contents.
        LastAppliedPassValues() = stages[1];
        appliedValues.push_back(std::move(stages));
        Record(line + ")");
    }
    std::vector<std::vector<std::vector<uint8_t>>> appliedValues;
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t) override
    {
        TestGfxBuffer* buffer = ORVEX_NEW(TestGfxBuffer, kMemGfxDevice);
        buffer->desc = desc;
        // New bytes are zero, so a buffer created without data reads as zeros. With data, the
        // source must hold at least desc.size bytes; it is copied and stays the caller's.
        buffer->bytes.resize(static_cast<size_t>(desc.size));
        if (data != nullptr)
            std::memcpy(buffer->bytes.data(), data, buffer->bytes.size());
        Log("CreateBuffer(size=%d, target=%d)", desc.size, desc.target);
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Deleting null leaves no trace in the log.
        if (buffer == nullptr)
            return;
        Log("DeleteBuffer(size=%d)", buffer->desc.size);
        // Must come before the delete, since it still needs the buffer. The cast below gives back
        // the type that CreateBuffer allocated, under the same memory label.
        UnregisterBuffer(buffer);
        ORVEX_DELETE(static_cast<TestGfxBuffer*>(buffer), kMemGfxDevice);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        Log("BeginBufferWrite(offset=%zu, size=%zu)", offset, size);
        TestGfxBuffer* test = static_cast<TestGfxBuffer*>(buffer);
        // Grows the memory when the write reaches past the end and does not shrink it: offset 96
        // with size 64 needs 160 bytes. desc.size stays as created, so logged sizes do not change.
        if (test->bytes.size() < offset + size)
            test->bytes.resize(offset + size);
        return test->bytes.data() + offset;
    }
    // The caller wrote straight into the buffer's memory, so nothing is left to copy and the
    // written size is just logged.
    void EndBufferWrite(GfxBuffer*, size_t written) override { Log("EndBufferWrite(written=%zu)", written); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBufferRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     ChannelAssigns channels) override
    {
        Log("DrawBuffers(indices=%d, streams=%d, ranges=%d, channels=0x%x)", indexBuffer != nullptr ? 1 : 0,
            streamCount, rangeCount, channels);
        // Two streams with a declaration give text such as "declared 256/16 -1/0", where -1 marks
        // a stream without a buffer.
        std::string drawn = declaration != nullptr ? "declared" : "undeclared";
        for (int32_t i = 0; i < streamCount; ++i)
            drawn += " " + std::to_string(streams[i].buffer != nullptr ? streams[i].buffer->desc.size : -1) + "/" +
                     std::to_string(streams[i].stride);
        drawnStreams.push_back(drawn);
        // A null range pointer is accepted: the count still shows in the log, but no ranges are
        // kept.
        for (int32_t i = 0; i < rangeCount && ranges != nullptr; ++i)
            drawnRanges.push_back(ranges[i]);
    }
    // Every range DrawBuffers was given, in order.
    std::vector<DrawBufferRange> drawnRanges;
    // Per DrawBuffers call: whether a declaration came, then each stream's
    // buffer size and stride.
    std::vector<std::string> drawnStreams;
    // Per SetRenderTargets call: every color target described.
    std::vector<std::string> boundColors;

    // A copy of a sheet the device was handed: each value as floats (one
    // float per float, four per vector, sixteen per matrix) by name and kind.
    struct SheetCopy
    {
        // `count` is in elements and not floats: an array of 3 vectors has count 3 and 12 floats.
        struct Value
        {
            int32_t name;
            int32_t kind;
            int32_t count;
            std::vector<float> floats;
        };
        std::vector<Value> values;
        // Returns the first value with that name. Values are stored kind by kind, so a name used
        // both as a float and as a vector gives the float. The pointer is good until `values`
        // changes.
        const Value* Find(int32_t name) const
        {
            for (const Value& value : values)
                if (value.name == name)
                    return &value;
            return nullptr;
        }
    };
    static SheetCopy CopySheet(const ShaderPropertySource& sheet)
    {
        SheetCopy copy;
        // Indexed by kind, so it relies on float, vector and matrix being 0, 1 and 2 in that
        // order; a new or reordered kind needs this table changed too.
        const int32_t floatsPer[3] = {1, 4, 16};
        for (int32_t kind = kShaderPropertyFloat; kind <= kShaderPropertyMatrix; ++kind)
        {
            const ShaderPropertyKind k = static_cast<ShaderPropertyKind>(kind);
            for (int32_t i = 0; i < sheet.GetPropertyCount(k); ++i)
            {
                int32_t length = 0;
                const int32_t name = sheet.GetPropertyName(k, i, length);
                ShaderPropertyValue value;
                // A listed property whose value cannot be fetched is left out of the copy, so the
                // copy can hold fewer values than the sheet lists.
                if (!sheet.FindProperty(name, k, value))
                    continue;
                SheetCopy::Value out{name, kind, value.count, {}};
                // A matrix array of 2 gives 2 * 16 = 32 floats, or 128 bytes, to copy. The copy
                // lets tests read the values after the caller has changed or dropped its sheet.
                out.floats.resize(size_t(value.count) * size_t(floatsPer[kind]));
                std::memcpy(out.floats.data(), value.data, out.floats.size() * sizeof(float));
                copy.values.push_back(std::move(out));
            }
        }
        return copy;
    }
    // Per-instance uploads and applied sheets, in order.
    std::vector<SheetCopy> instanceUploads;
    std::vector<SheetCopy> appliedSheets;
    void SetInstanceData(const ShaderPropertySource& sheet) override
    {
        instanceUploads.push_back(CopySheet(sheet));
        const SheetCopy& copy = instanceUploads.back();
        // `first` is the element count of the first array copied, which for instanced data shows
        // how many instances it covers; an empty sheet logs 0.
        Log("SetInstanceData(arrays=%d, first=%d)", int32_t(copy.values.size()),
            copy.values.empty() ? 0 : copy.values[0].count);
    }
    void ApplyPropertySheet(const ShaderPropertySource& sheet) override
    {
        appliedSheets.push_back(CopySheet(sheet));
        const SheetCopy& copy = appliedSheets.back();
        // `f0` is the first float of the first copied value. Both emptiness tests are needed,
        // because a value with count 0 has no floats, and the order matters: values[0] must exist
        // before it is looked at.
        Log("ApplyPropertySheet(values=%d, f0=%g)", int32_t(copy.values.size()),
            copy.values.empty() || copy.values[0].floats.empty() ? 0.0f : copy.values[0].floats[0]);
    }
    // The last inverted-winding state (not logged: every world matrix sets it).
    bool rasterFlag = false;
    void SetRasterFlag(bool oddNegativeScale) override { rasterFlag = oddNegativeScale; }
    // Indirect draws, logged with their argument buffer and offset.
    void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int32_t streamCount, int32_t topology,
                             VertexDeclaration*, ChannelAssigns channels, ComputeBufferID arguments,
                             uint32_t offset) override
    {
        Log("DrawBuffersIndirect(streams=%d, topology=%d, channels=0x%x, args=%d, offset=%u)", streamCount, topology,
            channels, int32_t(arguments), offset);
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        {
            NamedPassPrograms& named = GetNamedPassPrograms();
            std::lock_guard<std::mutex> hold(named.lock);
            // The name goes before the program is deleted. The other way round, a new program
            // could be given the same address and take over the old name, or lose its own to this
            // erase. For a program without a name the erase does nothing.
            named.names.erase(program);
        }
        DeleteGenericGpuProgram(program);
    }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        // Makes the recording buffer in place of the usual one; the cast in Geometry depends on
        // this being the type created.
        return ORVEX_NEW(TestDynamicGeometryBuffer, m_MemoryLabel, *this);
    }
    TestDynamicGeometryBuffer& Geometry()
    {
        return *static_cast<TestDynamicGeometryBuffer*>(GetDynamicGeometryBuffer());
    }

    // The base class's immediate mode.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(int32_t topology, int32_t mask) override { GfxDevice::ImmediateBegin(topology, mask); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};
inline bool TestDynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices,
                                                int32_t topology, DynamicGeometryChunk& chunk)
{
    // Logged before the failure switch is looked at, so refused requests show up as well and a
    // test can see what was asked for.
    m_Device.Log("GetChunk(stride=%u, vertices=%u, indices=%u, topology=%d)", stride, maxVertices, maxIndices,
                 topology);
    if (failChunks)
    {
        // Resets the caller's chunk so that it holds nothing from an earlier successful request.
        chunk = DynamicGeometryChunk();
        return false;
    }
    return MemoryDynamicGeometryBuffer::GetChunk(stride, maxVertices, maxIndices, topology, chunk);
}

inline void TestDynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk&, ChannelAssigns shaderChannels, uint32_t,
                                                 VertexDeclaration* declaration, const DrawBufferRange* ranges,
                                                 int32_t rangeCount)
{
    // The counts are those the caller released after filling the chunk, which may be lower than
    // the maximums logged by GetChunk.
    m_Device.Log("DrawChunk(vertices=%u, indices=%u, topology=%d, channels=0x%x, ranges=%d)", GetReleasedVertexCount(),
                 GetReleasedIndexCount(), GetTopology(), shaderChannels, rangeCount);
    // The initialisers follow the order of Draw's members, so a member added there has to be added
    // here in the same place.
    Draw draw{GetReleasedVertexCount(), GetReleasedIndexCount(), GetTopology(), {}, {}, declaration};
    // Copies released vertices times stride: 4 vertices of 24 bytes give 96 bytes, without the
    // unused rest of the chunk.
    draw.vertexBytes.assign(GetVertexBytes(), GetVertexBytes() + size_t(GetReleasedVertexCount()) * GetStride());
    // With no ranges the list stays empty, which stands for a draw of the whole chunk.
    if (ranges != nullptr && rangeCount > 0)
        draw.ranges.assign(ranges, ranges + rangeCount);
    draws.push_back(std::move(draw));
}
} // namespace gfxtest
