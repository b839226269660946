#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

// One-thread decoding of a 2048 x 2048 image of random BC7 blocks into RGBA32
// and of random BC6H blocks into RGBAHalf, beside Mesa llvmpipe's
// glGetTexImage of the same compressed texture (the figure to beat, in
// Mtexel/s of wall time: llvmpipe may spread its work over threads).
// Reserved-mode blocks are left out, as in the outside check.

namespace
{
constexpr int kSize = 2048;
constexpr int kBlocks = (kSize / 4) * (kSize / 4);
constexpr GLenum kCompressedBC7 = 0x8E8C;
constexpr GLenum kCompressedBC6H = 0x8E8F;
constexpr GLenum kHalfFloat = 0x140B;

const std::vector<uint8_t>& Blocks(bool bc6h)
{
    static std::vector<uint8_t> cache[2];
    std::vector<uint8_t>& blocks = cache[bc6h ? 1 : 0];
    if (blocks.empty())
    {
        InitializeCore();
        std::mt19937 random(bc6h ? 6 : 7);
        blocks.resize(size_t(kBlocks) * 16);
        for (size_t b = 0; b < size_t(kBlocks); ++b)
        {
            uint8_t* block = &blocks[b * 16];
            for (;;)
            {
                for (int i = 0; i < 16; ++i)
                    block[i] = uint8_t(random());
                const int mode = block[0] & 0x1F;
                const bool reserved = bc6h ? (mode == 19 || mode == 23 || mode == 27 || mode == 31) : block[0] == 0;
                if (!reserved)
                    break;
            }
        }
    }
    return blocks;
}

void SetRate(benchmark::State& state)
{
    state.counters["Mtexel/s"] =
        benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void Decode(benchmark::State& state, int32_t source, int32_t destination, size_t texelBytes)
{
    const std::vector<uint8_t>& blocks = Blocks(source == kTexFormatBC6H);
    std::vector<uint8_t> image(size_t(kSize) * kSize * texelBytes);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(source, destination, kSize, kSize, blocks.data(), kSize, kSize, image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_OursBC7ToRGBA32(benchmark::State& state)
{
    Decode(state, kTexFormatBC7, kTexFormatRGBA32, 4);
}
void BM_OursBC6HToRGBAHalf(benchmark::State& state)
{
    Decode(state, kTexFormatBC6H, kTexFormatRGBAHalf, 8);
}

// The headless llvmpipe context, made once; false when unavailable.
struct GlContext
{
    bool ready = false;
    void (*GenTextures)(GLsizei, GLuint*) = nullptr;
    void (*BindTexture)(GLenum, GLuint) = nullptr;
    void (*CompressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*) = nullptr;
    void (*GetTexImage)(GLenum, GLint, GLenum, GLenum, void*) = nullptr;
    void (*PixelStorei)(GLenum, GLint) = nullptr;
};

template<class F>
void Fetch(F& function, const char* name)
{
    function = reinterpret_cast<F>(eglGetProcAddress(name));
}

GlContext& Gl()
{
    static GlContext gl;
    static bool tried = false;
    if (tried)
        return gl;
    tried = true;
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr)
        return gl;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor, count = 0;
    EGLConfig config;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API) ||
        !eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return gl;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return gl;
    Fetch(gl.GenTextures, "glGenTextures");
    Fetch(gl.BindTexture, "glBindTexture");
    Fetch(gl.CompressedTexImage2D, "glCompressedTexImage2D");
    Fetch(gl.GetTexImage, "glGetTexImage");
    Fetch(gl.PixelStorei, "glPixelStorei");
    gl.ready = gl.GenTextures && gl.BindTexture && gl.CompressedTexImage2D && gl.GetTexImage && gl.PixelStorei;
    if (gl.ready)
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    return gl;
}

void ReadBack(benchmark::State& state, bool bc6h)
{
    GlContext& gl = Gl();
    if (!gl.ready)
    {
        state.SkipWithError("no headless llvmpipe context");
        return;
    }
    const std::vector<uint8_t>& blocks = Blocks(bc6h);
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, bc6h ? kCompressedBC6H : kCompressedBC7, kSize, kSize, 0,
                            GLsizei(blocks.size()), blocks.data());
    std::vector<uint8_t> image(size_t(kSize) * kSize * (bc6h ? 8 : 4));
    for (auto _ : state)
    {
        gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, bc6h ? kHalfFloat : GL_UNSIGNED_BYTE, image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_LlvmpipeBC7ToRGBA32(benchmark::State& state)
{
    ReadBack(state, false);
}
void BM_LlvmpipeBC6HToRGBAHalf(benchmark::State& state)
{
    ReadBack(state, true);
}
} // namespace

BENCHMARK(BM_OursBC7ToRGBA32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LlvmpipeBC7ToRGBA32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBC6HToRGBAHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LlvmpipeBC6HToRGBAHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
