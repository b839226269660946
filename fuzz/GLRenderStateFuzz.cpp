// The OpenGL device's render-state objects from descriptions whose bytes come
// from shader assets, and the buffer pool's requests, over the back end's
// stand-in driver. The input: the four descriptions' bytes (blend, depth,
// stencil, raster, each as many bytes as the description holds), then pairs
// of (64-bit size, usage kind byte) buffer requests with a release byte.
// Properties: every GL value of a state object is one of its table's (or
// the invalid marker for the GL-less logic operations), equal descriptions
// give one object, applying them issues no GL error, and the pool refuses
// sizes above the GL limit and never hands out a buffer smaller than asked.

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLTestDriver.h"

namespace
{
template<class Desc>
Desc TakeDescription(FuzzInput& in)
{
    Desc desc;
    const std::vector<uint8_t> bytes = in.TakeBytes(sizeof(Desc));
    std::memcpy(static_cast<void*>(&desc), bytes.data(), bytes.size());
    return desc;
}

bool InTable(GLenum value, const GLenum* table, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (table[i] == value)
            return true;
    }
    return false;
}

void GenBufferNames(GLsizei count, GLuint* names)
{
    static GLuint next = 1;
    for (GLsizei i = 0; i < count; ++i)
        names[i] = next++;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    GLTestDriver& driver = GLTestDriver::Current();
    driver.Reset();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    caps.gl.glLevel = 12;
    caps.gl.hasBufferCopy = true;
    caps.gl.bufferCopyMethod = 2;
    ApiGLES api;
    driver.InstallShims(api);
    api.gl.glGenBuffers = &GenBufferNames;
    api.ResetState(ContextStateGLES());
    ResetOutOfTableLogGLES();
    {
        DeviceStateGLES state(&api);
        InitDeviceStateGLES(state);
        const BlendStateDesc blend = TakeDescription<BlendStateDesc>(in);
        const DepthStateDesc depth = TakeDescription<DepthStateDesc>(in);
        const StencilStateDesc stencil = TakeDescription<StencilStateDesc>(in);
        const RasterStateDesc raster = TakeDescription<RasterStateDesc>(in);
        const BlendStateGLES* b = state.CreateBlendState(blend);
        FUZZ_CHECK(b == state.CreateBlendState(blend));
        for (const BlendTargetGLES& t : b->targets)
        {
            const GLenum factors[4] = {t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha};
            for (GLenum f : factors)
                FUZZ_CHECK(f == gles::GL_ZERO || f == gles::GL_ONE || (f >= 0x0300 && f <= 0x0308));
            FUZZ_CHECK(t.colorEquation != 0 && t.alphaEquation != 0);
        }
        const DepthStateGLES* d = state.CreateDepthState(depth);
        FUZZ_CHECK(InTable(d->function, gles::kCompareFunctions, 9));
        const StencilStateGLES* s = state.CreateStencilState(stencil);
        for (int i = 0; i < 8; ++i)
            FUZZ_CHECK(i % 4 == 0 ? InTable(s->values[i], gles::kCompareFunctions, 9)
                                  : InTable(s->values[i], gles::kStencilOperations, 8));
        state.colorIsPlaceholder = (in.Take<uint8_t>() & 1) != 0;
        state.ApplyBlendState(b);
        state.ApplyDepthState(d);
        state.ApplyStencilState(s, in.Take<int32_t>());
        state.ApplyRasterState(state.CreateRasterState(raster));
        const float color[4] = {0, 0, 0, 1};
        state.Clear(in.Take<uint8_t>(), color, 1.0f, 0, true, true);
        FUZZ_CHECK(driver.pendingErrors.empty());
    }
    {
        BufferManagerGLES pool(&api);
        std::vector<DataBufferGLES*> held;
        while (!in.Empty() && held.size() < 64)
        {
            const uint64_t request = in.Take<uint64_t>();
            const int32_t kind = in.Take<uint8_t>() % 13;
            DataBufferGLES* buffer = pool.AcquireBuffer(request, kind, (request & 1) != 0);
            FUZZ_CHECK((buffer == nullptr) == (request > kDataBufferMaxSize));
            if (buffer == nullptr)
                continue;
            FUZZ_CHECK(buffer->GetSize() >= request);
            const uint8_t action = in.Take<uint8_t>();
            if ((action & 1) != 0)
                buffer->RecordRender();
            if ((action & 2) != 0)
                pool.ReleaseBuffer(buffer);
            else
                held.push_back(buffer);
            if ((action & 4) != 0)
                pool.AdvanceFrame();
        }
        for (DataBufferGLES* buffer : held)
            pool.ReleaseBuffer(buffer);
        pool.ForgetAll();
    }
    caps.Reset();
    driver.Reset();
    return 0;
}

// The seeds (SeedSupport.h).
void SeedGLRenderState(const std::filesystem::path& folder)
{
    std::vector<uint8_t> defaults;
    auto append = [&defaults](const auto& desc) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&desc);
        defaults.insert(defaults.end(), bytes, bytes + sizeof(desc));
    };
    append(BlendStateDesc());
    append(DepthStateDesc());
    append(StencilStateDesc());
    append(RasterStateDesc());
    defaults.insert(defaults.end(), {0, 1, 0, 0, 0, 7});
    // One request of 1000 bytes of kind 1, drawn, released, frame advanced.
    const uint8_t request[] = {0xE8, 0x03, 0, 0, 0, 0, 0, 0, 1, 7};
    defaults.insert(defaults.end(), request, request + sizeof(request));
    FuzzSeed(folder, "gl_render_state", "defaults", defaults);
    std::vector<uint8_t> wild(defaults.size(), 0xFF);
    FuzzSeed(folder, "gl_render_state", "out-of-table", wild);
}
FUZZ_SEEDS(SeedGLRenderState)
