// The OpenGL capability rules over the driver's strings and limits, answered
// by the back end's stand-in driver. The input: the requested GL level
// (first byte, 1 to 12), a flag byte (bit 0: no extension list at all, bit 1:
// "force-clamped"), the vendor, renderer and version strings, the extension
// list (blank-separated), then the context version and the queried limits as
// 32-bit values (missing ones are 0). Properties: the level never rises and
// stays a level, the stored limits stay within the clamps whatever the
// driver answers (negative answers count as 0), the program-type list
// stays within its ten entries and the strings kept are the driver's.

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLTestDriver.h"

namespace
{
constexpr GLenum kLimits[] = {gles::GL_MAJOR_VERSION,
                              gles::GL_MINOR_VERSION,
                              gles::GL_MAX_VERTEX_ATTRIBS,
                              gles::GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS,
                              gles::GL_MAX_COLOR_ATTACHMENTS,
                              gles::GL_MAX_SAMPLES,
                              gles::GL_MAX_TEXTURE_SIZE,
                              gles::GL_MAX_UNIFORM_BUFFER_BINDINGS,
                              gles::GL_MAX_TRANSFORM_FEEDBACK_BUFFERS,
                              gles::GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS,
                              gles::GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS,
                              gles::GL_MAX_IMAGE_UNITS,
                              gles::GL_NUM_PROGRAM_BINARY_FORMATS,
                              gles::GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT};

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = text.find(' ', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at)
            words.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return words;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int32_t request = 1 + in.Take<uint8_t>() % 12;
    const uint8_t flags = in.Take<uint8_t>();
    GLTestDriver& driver = GLTestDriver::Current();
    driver.Reset();
    driver.vendor = in.TakeText(255);
    driver.renderer = in.TakeText(255);
    driver.version = in.TakeText(255);
    driver.extensionString = in.TakeText(255);
    driver.extensions = Words(driver.extensionString);
    driver.hasExtensionString = (flags & 1) == 0;
    if (!driver.hasExtensionString)
        driver.extensions.clear();
    for (GLenum limit : kLimits)
        driver.integers[limit] = in.Take<int32_t>();
    ScopedCommandLine commandLine((flags & 2) != 0 ? std::vector<std::string>{"force-clamped"}
                                                   : std::vector<std::string>{});
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    caps.gl.glLevel = request;
    ApiGLES api;
    driver.InstallShims(api);
    int32_t level = request;
    InitGLCaps(&api, &caps, &level);

    FUZZ_CHECK(level >= 0 && level <= request);
    FUZZ_CHECK(caps.gl.glLevel == level);
    FUZZ_CHECK(caps.gl.maxVertexAttribs >= 0 && caps.gl.maxVertexAttribs <= 15);
    FUZZ_CHECK(caps.gl.maxCombinedTextureUnits >= 0 && caps.gl.maxCombinedTextureUnits <= 32);
    FUZZ_CHECK(caps.gl.maxShaderStorageBufferBindings >= 0 && caps.gl.maxShaderStorageBufferBindings <= 24);
    FUZZ_CHECK(caps.gl.maxAtomicCounterBufferBindings >= 0 && caps.gl.maxAtomicCounterBufferBindings <= 8);
    FUZZ_CHECK(caps.maxTextureSize >= 0 && caps.maxRandomWriteTargets >= 0);
    FUZZ_CHECK(caps.gl.maxSamples >= 1);
    FUZZ_CHECK(caps.gl.glProgramTypeCount >= 0 && caps.gl.glProgramTypeCount <= 10);
    FUZZ_CHECK(caps.gl.esMajorVersion >= 0);
    FUZZ_CHECK(driver.vendor == caps.vendorString.c_str());
    FUZZ_CHECK(driver.renderer == caps.rendererString.c_str());
    FUZZ_CHECK(driver.version == caps.driverString.c_str());
    caps.Reset();
    driver.Reset();
    return 0;
}

// The seeds (SeedSupport.h).
namespace
{
std::vector<uint8_t> Seed(uint8_t level, uint8_t flags, const std::vector<std::string>& texts,
                          const std::vector<int32_t>& limits)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(level - 1), flags};
    for (const std::string& text : texts)
    {
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    for (int32_t value : limits)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
    return bytes;
}
} // namespace

void SeedGLDriverStrings(const std::filesystem::path& folder)
{
    // gl_driver_strings: level, flags, vendor, renderer, version, extensions,
    // then major, minor and the limits in the target's order.
    FuzzSeed(folder, "gl_driver_strings", "llvmpipe-core",
             Seed(12, 0,
                  {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6",
                   "GL_ARB_texture_storage GL_EXT_texture_filter_anisotropic GL_KHR_debug"},
                  {4, 5, 16, 192, 8, 4, 16384, 84, 4, 96, 24, 32, 1, 16}));
    FuzzSeed(folder, "gl_driver_strings", "es-words",
             Seed(4, 2,
                  {"Vivante Corporation", "Mali-G71 Adreno Tegra", "OpenGL ES 3.1 build-77",
                   "GL_EXT_geometry_shader GL_ANDROID_extension_pack_es31a GL_OVR_multiview"},
                  {3, 1, 32, 16, 0, 0, 4096, 12, 4, 8, 1, 4, 0, 0}));
    FuzzSeed(folder, "gl_driver_strings", "negative-limits",
             Seed(1, 1, {"", "Radeon HD 4", "OpenGL ES 2.0", ""}, {-1, -5, -16, -192, -8, -4, -1, -1, -1, -1, -1,
                                                                  -1, -1, -1}));
    // A negative minor version once took the level below 0.
    FuzzRegression(folder, "gl_driver_strings", "negative-minor-version",
                   Seed(12, 0, {"v", "r", "4.5", "GL_KHR_debug"}, {4, -8}));
}
FUZZ_SEEDS(SeedGLDriverStrings)
