// A GL program text from game data through the back end's text handling and
// program creation over the stand-in driver (no GL). The input: a flag byte
// (bit 0 an ES level, 1 fragment high precision, 2 Adreno, 3 vertex
// textures, 4 clip distances, 5 geometry shaders, 6 tessellation), the
// device's maximum of vertex attributes (a byte, taken modulo 16), then the
// text, taken with its length and no terminator. Properties: the header split
// cuts the text in two (or writes nothing), the patches keep the body, the
// stage texts are trimmed, the channel mask names real channels and the
// attribute locations are dense and within the maximum.

#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLPatchingGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Runtime/GfxDevice/opengles/GLTestDriver.h"

namespace
{
bool IsTrimmed(const std::string& text)
{
    if (text.empty())
        return true;
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    return !blank(text.front()) && !blank(text.back());
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t flags = in.Take<uint8_t>();
    const int32_t maxAttributes = in.Take<uint8_t>() % 16;
    const std::vector<uint8_t> bytes = in.TakeRest();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    std::string header = "?";
    std::string body = "?";
    SplitGLSLHeader(text, header, body);
    FUZZ_CHECK((header == "?" && body == "?") || header + body == text);

    std::string patched;
    PatchFragmentPrecision(text, patched, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0);
    FUZZ_CHECK(patched.size() >= text.size());
    if (body != "?")
        FUZZ_CHECK(patched.find(body) != std::string::npos);
    InsertAdrenoDefine(text, patched);
    FUZZ_CHECK(patched.find("#define ORVEX_ADRENO_ES3 1\n") != std::string::npos);

    GLStageTexts stages;
    SplitGLSLStages(text, stages);
    for (const std::string* stage : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain})
        FUZZ_CHECK(IsTrimmed(*stage));

    GLTestDriver& driver = GLTestDriver::Current();
    driver.Reset();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.Reset();
    caps.gl.glLevel = (flags & 1) != 0 ? 2 : 12;
    caps.gl.hasFragmentHighPrecision = (flags & 2) != 0;
    caps.gl.isAdrenoGpu = (flags & 4) != 0;
    caps.gl.hasVertexTextures = (flags & 8) != 0;
    caps.gl.hasClipCullDistance = (flags & 16) != 0;
    caps.gl.hasGeometryShader = (flags & 32) != 0;
    caps.gl.hasTessellationShader = (flags & 64) != 0;
    caps.gl.maxVertexAttribs = maxAttributes;
    caps.gl.maxCombinedTextureUnits = 16;
    {
        ApiGLES api;
        driver.InstallShims(api);
        GpuProgramOwnerGLES owner;
        owner.shaderName = "fuzz";
        GpuProgramGLES* program = CreateGpuProgramGLES(api, bytes.data(), bytes.size(), owner);
        const int32_t mask = owner.channelMask;
        FUZZ_CHECK(program != nullptr && program->m_Kind == GpuProgramGLES::kKind);
        if (program->IsSupported() && !bytes.empty())
            FUZZ_CHECK(mask >= 0 && mask <= 0xFF);
        FUZZ_CHECK(program->m_ClipDistanceMask <= 0xFF);
        FUZZ_CHECK(static_cast<int32_t>(driver.attributeBindings.size()) <= maxAttributes);
        for (size_t i = 0; i < driver.attributeBindings.size(); ++i)
            FUZZ_CHECK(std::get<1>(driver.attributeBindings[i]) == i);
        ORVEX_DELETE(program, kMemGfxDevice);
        if (owner.layout != nullptr)
            ORVEX_DELETE(owner.layout, kMemShader);
    }
    caps.Reset();
    driver.Reset();
    return 0;
}

// The seeds (SeedSupport.h): the tests' GL programs and the cases the
// rules single out.
namespace
{
std::vector<uint8_t> Seed(uint8_t flags, uint8_t maxAttributes, const std::string& text)
{
    std::vector<uint8_t> bytes{flags, maxAttributes};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
} // namespace

void SeedGLProgramText(const std::filesystem::path& folder)
{
    const std::filesystem::path programs = folder.parent_path() / "tests/Runtime/GfxDevice/opengles/glsl";
    for (const char* name : {"solid_color.glsl", "solid_color_es.glsl"})
    {
        std::ifstream file(programs / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const uint8_t flags = std::string_view(name).find("_es") != std::string_view::npos ? 0x0B : 0x18;
        FuzzSeed(folder, "gl_program_text", name, Seed(flags, 15, text));
    }
    FuzzSeed(folder, "gl_program_text", "all-stages",
             Seed(0x7F, 15,
                  "#version 300 es\n#extension GL_X : enable\nuniform vec4 a;\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                  "HLSLcc_ClipDistances_3\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n#ifdef GEOMETRY\ng\n"
                  "#endif\n#ifdef HULL\nh\n#endif\n#ifdef DOMAIN\nd\n#endif\n"));
    std::string attributes = "#ifdef VERTEX\n";
    for (int32_t i = 0; i < GetVertexAttributeNameCount(); ++i)
    {
        int32_t channel = 0;
        attributes += std::string(GetVertexAttributeName(i, channel)) + "\n";
    }
    FuzzSeed(folder, "gl_program_text", "every-attribute", Seed(0, 15, attributes + "#endif\n"));
    // The GLSL of compute kernels (game data too) and a generated skinning
    // vertex program.
    FuzzSeed(folder, "gl_program_text", "compute-kernel",
             Seed(0x18, 15,
                  "#version 430\nlayout(local_size_x = 64) in;\nlayout(binding = 0, offset = 0) uniform atomic_uint n;\n"
                  "layout(std430, binding = 2) writeonly buffer Out { uint evens[]; };\nvoid main() { uint i = "
                  "gl_GlobalInvocationID.x; if ((i & 1u) == 0u) evens[atomicCounterIncrement(n)] = i; }\n"));
    {
        std::ifstream file(folder.parent_path() / "tests/Runtime/GfxDevice/opengles/skinning_two_bones_normals.vert.golden",
                           std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        FuzzSeed(folder, "gl_program_text", "skinning-vertex", Seed(0x18, 15, "#ifdef VERTEX\n" + text + "#endif\n"));
    }
    // Texts that end inside a directive, a section or the clip digits.
    FuzzRegression(folder, "gl_program_text", "cut-directive", Seed(0x05, 4, "  #ver"));
    FuzzRegression(folder, "gl_program_text", "cut-section",
                   Seed(0x10, 4, "#ifdef VERTEX\nHLSLcc_ClipDistances_99999"));
}
FUZZ_SEEDS(SeedGLProgramText)
