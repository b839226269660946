// A program binary cache file (outside data: the user's cache folder) read
// back against the stand-in driver (no GL). The input: the driver's one
// binary format (32-bit), its link answer (a byte), then the file's bytes.
// Properties: files of 4 bytes or less and formats the driver does not list
// never reach glProgramBinary; a load that succeeds hands the driver exactly
// the bytes after the format.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLTestDriver.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int32_t format = in.Take<int32_t>();
    const uint8_t links = in.Take<uint8_t>();
    const std::vector<uint8_t> file = in.TakeRest();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("gl-binary-cache-fuzz-" + std::to_string(getpid()))).string();
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return 0;
        if (!file.empty())
            std::fwrite(file.data(), file.size(), 1, out);
        std::fclose(out);
    }
    GLTestDriver& driver = GLTestDriver::Current();
    driver.Reset();
    driver.integers[gles::GL_NUM_PROGRAM_BINARY_FORMATS] = 1;
    driver.integers[gles::GL_PROGRAM_BINARY_FORMATS] = format;
    driver.programIntegers[gles::GL_LINK_STATUS] = links & 1;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    caps.gl.maxVertexAttribs = 15;
    {
        ApiGLES api;
        driver.InstallShims(api);
        int32_t mask = -1;
        const GLuint program = LoadProgramFromBinaryCache(api, "in vec4 in_POSITION0;", mask, path);
        const std::vector<GLTestCall> binaries = driver.CallsOf("glProgramBinary");
        int32_t stored = 0;
        if (file.size() >= 4)
            std::memcpy(&stored, file.data(), 4);
        const bool reachesDriver = file.size() > 4 && stored == format;
        FUZZ_CHECK(binaries.size() == (reachesDriver ? 1u : 0u));
        if (!binaries.empty())
            FUZZ_CHECK(binaries[0].args[3] == static_cast<int64_t>(file.size() - 4));
        FUZZ_CHECK((program != 0) == (reachesDriver && (links & 1) != 0));
        if (program != 0)
            FUZZ_CHECK(mask == 1);
    }
    std::remove(path.c_str());
    caps.Reset();
    driver.Reset();
    return 0;
}

// The seeds (SeedSupport.h): a file as the cache writes it, and the short
// and foreign files the loader must refuse.
namespace
{
std::vector<uint8_t> Seed(uint32_t driverFormat, uint8_t links, uint32_t fileFormat, size_t binaryBytes)
{
    std::vector<uint8_t> bytes;
    for (uint32_t value : {driverFormat})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    bytes.push_back(links);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(fileFormat >> (8 * i)));
    for (size_t i = 0; i < binaryBytes; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 37));
    return bytes;
}
} // namespace

void SeedGLProgramBinaryCache(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "gl_program_binary_cache", "stored-program", Seed(0x8E21, 1, 0x8E21, 96));
    FuzzSeed(folder, "gl_program_binary_cache", "driver-refuses", Seed(0x8E21, 0, 0x8E21, 16));
    FuzzSeed(folder, "gl_program_binary_cache", "foreign-format", Seed(0x8E21, 1, 0x1234, 16));
    std::vector<uint8_t> shortFile = Seed(0x8E21, 1, 0x8E21, 0);
    shortFile.resize(shortFile.size() - 1);
    FuzzRegression(folder, "gl_program_binary_cache", "three-byte-file", shortFile);
    FuzzRegression(folder, "gl_program_binary_cache", "format-only", Seed(0x8E21, 1, 0x8E21, 0));
}
FUZZ_SEEDS(SeedGLProgramBinaryCache)
