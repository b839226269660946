// Uploads one 8 x 8 texture with 4 levels per format through the OpenGL
// device (a headless llvmpipe core 4.5 context made through the WGL kit),
// reads every level back with glGetTexImage on the device's context and
// writes what it read:
//   gl-texture-probe <folder>
// For each case <name> it writes <name>.source (the chain handed to the
// device) and <name>.<level> (the level as read: 8-bit RGBA, or 32-bit
// float RGBA for the half-float format), and prints one line
//   case <name> <engine format> <width> <height> <levels> <read kind>
// (read kind "rgba8" or "rgba32f"). The "hidden" cases upload with the
// format's capability left off, so the device decompresses them first.
// Exit 1 when a write or upload fails, 77 without a context.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/opengles/GLKitSystem.h"

using namespace gles;

namespace
{
constexpr int32_t kSize = 8;
constexpr int32_t kLevels = 4;
constexpr GLenum kFloat = 0x1406;

struct Case
{
    const char* name;
    int32_t format;
    bool hidden;
};

const Case kCases[] = {
    {"rgba32", kTexFormatRGBA32, false}, {"rgb24", kTexFormatRGB24, false},   {"argb32", kTexFormatARGB32, false},
    {"alpha8", kTexFormatAlpha8, false}, {"rgbahalf", kTexFormatRGBAHalf, false}, {"dxt1", kTexFormatDXT1, false},
    {"dxt5", kTexFormatDXT5, false},     {"bc7", kTexFormatBC7, false},       {"dxt1-hidden", kTexFormatDXT1, true},
    {"dxt5-hidden", kTexFormatDXT5, true},
};

std::vector<uint8_t> Source(int32_t format, uint32_t seed)
{
    int64_t bytes = 0;
    for (int32_t m = 0; m < kLevels; ++m)
        bytes += CalculateImageSize(std::max(kSize >> m, 1), std::max(kSize >> m, 1),
                                    static_cast<TextureFormat>(format));
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(seed >> 24);
        // Half floats from 0.5 to 1: exponent 14, any mantissa.
        if (format == kTexFormatRGBAHalf && (i & 1) == 1)
            data[i] = static_cast<uint8_t>(0x38 | (data[i] & 0x03));
    }
    return data;
}

bool Write(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: gl-texture-probe <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    InitializeCore();
    if (!BeginGLDeviceTest())
        return 77;
    // The device's caps log goes to the void: stdout carries the cases.
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(17));
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(quiet);
    close(console);
    if (device == nullptr)
        return 77;
    auto getTexImage =
        reinterpret_cast<void (*)(GLenum, GLint, GLenum, GLenum, void*)>(GetGLProcAddress("glGetTexImage"));
    if (getTexImage == nullptr)
        return 77;
    int status = 0;
    TextureID id = 1;
    for (const Case& c : kCases)
    {
        const std::vector<uint8_t> source = Source(c.format, 1000u + static_cast<uint32_t>(c.format));
        if (!Write(folder + "/" + c.name + ".source", source.data(), source.size()))
            status = 1;
        bool& sampled = GetGraphicsCaps().supportsTextureFormat[c.format];
        const bool saved = sampled;
        if (c.hidden)
            sampled = false;
        device->UploadTexture2D(id, 2, source.data(), source.size(), kSize, kSize, c.format, kLevels, 0);
        sampled = saved;
        const TextureGLES* texture = FindTextureGLES(device->Textures(), id);
        if (texture == nullptr || texture->mipCount != kLevels)
        {
            std::fprintf(stderr, "%s: not uploaded\n", c.name);
            status = 1;
            ++id;
            continue;
        }
        const bool floats = c.format == kTexFormatRGBAHalf;
        device->Api().BindTexture(texture->texture, texture->target);
        device->Api().gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int32_t m = 0; m < kLevels; ++m)
        {
            const int32_t edge = std::max(kSize >> m, 1);
            std::vector<uint8_t> pixels(static_cast<size_t>(edge * edge * 4 * (floats ? 4 : 1)));
            getTexImage(texture->target, m, GL_RGBA, floats ? kFloat : GL_UNSIGNED_BYTE, pixels.data());
            if (!Write(folder + "/" + c.name + "." + std::to_string(m), pixels.data(), pixels.size()))
                status = 1;
        }
        std::printf("case %s %d %d %d %d %s\n", c.name, c.format, kSize, kSize, kLevels, floats ? "rgba32f" : "rgba8");
        device->DeleteTexture(id);
        ++id;
    }
    if (!CheckErrorGLES(device->Api(), "gl-texture-probe", __FILE__, __LINE__))
        status = 1;
    ORVEX_DELETE(device, kMemGfxDevice);
    EndGLDeviceTest();
    return status;
}
