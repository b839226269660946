#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderSnippet.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLSLPatchingGLES.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"

using namespace gles;

namespace
{
struct AttributeName
{
    const char* name;
    int32_t channel;
};

// In binding order: locations are handed out densely down this table.
const AttributeName kAttributeNames[18] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},   {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3}, {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5}, {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7},
};

constexpr std::string_view kClipDistancesName = "HLSLcc_ClipDistances_";

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \n\t");
    if (first == std::string_view::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \n\t");
    return std::string(text.substr(first, last - first + 1));
}

bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

const char* NameOrUnknown(const char* name)
{
    return name != nullptr ? name : "<unknown>";
}
} // namespace

int32_t GetVertexAttributeNameCount()
{
    return 18;
}

const char* GetVertexAttributeName(int32_t index, int32_t& channel)
{
    channel = kAttributeNames[index].channel;
    return kAttributeNames[index].name;
}

void SplitGLSLStages(std::string_view text, GLStageTexts& stages)
{
    static const char* const kOrder[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    std::string sections[5];
    std::string shared(text);
    for (int i = 0; i < 5; ++i)
    {
        std::string rest;
        sections[i] = ExtractShaderSnippet(kOrder[i], shared, &rest);
        shared = std::move(rest);
    }
    // Short sections (at most two characters) are only blanks around an
    // empty stage: they do not get the shared text.
    auto withShared = [&](const std::string& section) { return section.size() > 2 ? shared + section : section; };
    stages.vertex = Trimmed(shared + sections[0]);
    stages.fragment = Trimmed(shared + sections[1]);
    stages.geometry = Trimmed(withShared(sections[2]));
    stages.domain = Trimmed(withShared(sections[3]));
    stages.hull = Trimmed(withShared(sections[4]));
}

uint32_t ReadClipDistanceMask(std::string_view vertex, const char* shaderName)
{
    uint32_t mask = 0;
    for (size_t at = vertex.find(kClipDistancesName); at != std::string_view::npos;
         at = vertex.find(kClipDistancesName, at + 1))
    {
        // Decimal digits as atoi reads them, bounded: a value outside 0..255
        // cannot be a mask of eight distances.
        size_t digit = at + kClipDistancesName.size();
        const bool negative = digit < vertex.size() && vertex[digit] == '-';
        if (negative || (digit < vertex.size() && vertex[digit] == '+'))
            ++digit;
        uint32_t value = 0;
        bool inRange = !negative;
        for (; digit < vertex.size() && vertex[digit] >= '0' && vertex[digit] <= '9'; ++digit)
        {
            value = value * 10 + static_cast<uint32_t>(vertex[digit] - '0');
            if (value > 255)
            {
                inRange = false;
                value = 256;
            }
        }
        if (negative && value == 0)
            inRange = true;
        if (!inRange)
        {
            ORVEX_WARNING("Shader '%s' announces a clip-distance mask outside 0..255; it is ignored",
                          NameOrUnknown(shaderName));
            continue;
        }
        mask |= value;
    }
    return mask;
}

bool BindVertexAttributesGL(ApiGLES& api, std::string_view vertex, GLuint program, int32_t& channelMask)
{
    const int32_t maximum = GetGraphicsCaps().gl.maxVertexAttribs < ApiGLES::kMaxVertexAttributes
                                ? GetGraphicsCaps().gl.maxVertexAttribs
                                : ApiGLES::kMaxVertexAttributes;
    int32_t mask = 0;
    GLuint bound = 0;
    for (const AttributeName& entry : kAttributeNames)
    {
        if (vertex.find(entry.name) == std::string_view::npos)
            continue;
        if (static_cast<int32_t>(bound) >= maximum)
        {
            ORVEX_ERROR("Shader uses too many vertex attributes for this platform (max is %i)", maximum);
            return false;
        }
        api.gl.glBindAttribLocation(program, bound, entry.name);
        mask |= 1 << entry.channel;
        ++bound;
    }
    channelMask = mask;
    return true;
}

namespace
{
bool FinishLinkedProgram(ApiGLES& api, GpuProgramGLES& program, const GLStageTexts& stages, int32_t mask,
                         int32_t& channelMask);
} // namespace

bool LinkGpuProgramGL(ApiGLES& api, GpuProgramGLES& program, GLStageTexts stages, int32_t& channelMask)
{
    const GLCaps& caps = GetGraphicsCaps().gl;
    // The cache, keyed by the texts as split (before any patch).
    std::string cacheFile;
    if (caps.hasProgramBinary && !GetProgramBinaryCacheFolder().empty())
    {
        char name[33];
        GetProgramCacheFileName(stages, name);
        cacheFile = GetProgramBinaryCacheFolder() + name;
        int32_t mask = 0;
        const GLuint cached = LoadProgramFromBinaryCache(api, stages.vertex, mask, cacheFile);
        if (cached != 0)
        {
            program.m_Program = static_cast<GLint>(cached);
            return FinishLinkedProgram(api, program, stages, mask, channelMask);
        }
    }
    if (IsESLevel(caps.glLevel))
    {
        for (std::string* text : {&stages.vertex, &stages.fragment})
        {
            if (text->find("#version") == std::string::npos)
                text->insert(0, "#version 100\n");
        }
    }
    if (!stages.geometry.empty() && !caps.hasGeometryShader)
        return false;
    if ((!stages.hull.empty() || !stages.domain.empty()) && !caps.hasTessellationShader)
        return false;

    GLint* shaders = program.m_Shaders;
    if (!stages.vertex.empty())
        shaders[1] = static_cast<GLint>(CompileVertexShaderGL(api, stages.vertex));
    if (!stages.fragment.empty())
        shaders[2] = static_cast<GLint>(CompileFragmentShaderGL(api, stages.fragment));
    if (!stages.geometry.empty())
        shaders[3] = static_cast<GLint>(api.CreateShader(3, stages.geometry.c_str()));
    if (!stages.hull.empty())
        shaders[4] = static_cast<GLint>(api.CreateShader(1, stages.hull.c_str()));
    if (!stages.domain.empty())
        shaders[5] = static_cast<GLint>(api.CreateShader(2, stages.domain.c_str()));

    // Every compiled stage is checked, so that each failure is reported.
    bool compiled = true;
    for (GLint& shader : program.m_Shaders)
    {
        if (shader != 0 && shader != -1)
            compiled = api.CheckShader(shader) && compiled;
    }
    if (!compiled)
        return false;
    // A refused vertex stage leaves its slot empty: nothing to link.
    if (!stages.vertex.empty() && shaders[1] == 0)
        return false;

    auto name = [&](int slot) { return shaders[slot] > 0 ? static_cast<GLuint>(shaders[slot]) : 0u; };
    program.m_Program = static_cast<GLint>(api.CreateProgramWithShaders(name(1), name(4), name(5), name(3), name(2)));
    int32_t mask = 0;
    if (!BindVertexAttributesGL(api, stages.vertex, static_cast<GLuint>(program.m_Program), mask))
    {
        api.DeleteProgram(program.m_Program);
        return false;
    }
    api.LinkProgram(static_cast<GLuint>(program.m_Program));
    if (!api.CheckProgram(program.m_Program))
        return false;
    if (!cacheFile.empty())
        StoreProgramInBinaryCache(api, static_cast<GLuint>(program.m_Program), cacheFile);
    return FinishLinkedProgram(api, program, stages, mask, channelMask);
}

namespace
{
// The stage flags and what GL reports of the linked program's stages.
bool FinishLinkedProgram(ApiGLES& api, GpuProgramGLES& program, const GLStageTexts& stages, int32_t mask,
                         int32_t& channelMask)
{
    program.m_HasVertex = 1;
    program.m_HasFragment = 1;
    program.m_HasHull = !stages.hull.empty();
    program.m_HasDomain = !stages.domain.empty();
    program.m_HasGeometry = !stages.geometry.empty();
    const GLuint linked = static_cast<GLuint>(program.m_Program);
    if (program.m_HasHull)
        api.gl.glGetProgramiv(linked, GL_TESS_CONTROL_OUTPUT_VERTICES, &program.m_PatchVertices);
    if (program.m_HasGeometry)
    {
        GLint input = 0;
        api.gl.glGetProgramiv(linked, GL_GEOMETRY_INPUT_TYPE, &input);
        switch (static_cast<GLenum>(input))
        {
        case GL_POINTS:
            program.m_GeometryInput = kPrimitivePoints;
            break;
        case GL_LINES:
            program.m_GeometryInput = kPrimitiveLines;
            break;
        case GL_LINE_STRIP:
            program.m_GeometryInput = kPrimitiveLineStrip;
            break;
        case GL_TRIANGLES:
            program.m_GeometryInput = kPrimitiveTriangles;
            break;
        case GL_TRIANGLE_STRIP:
            program.m_GeometryInput = kPrimitiveTriangleStrip;
            break;
        default:
            LogMessage("GLSL shader program has a geometry shader with unsupported primitive input type", 0, __FILE__,
                       __LINE__, kLogModeError | kLogModeDontExtractStacktrace, 0, 0);
            api.DeleteProgram(program.m_Program);
            return false;
        }
    }
    channelMask = mask;
    return true;
}
} // namespace

GpuProgramGLES::~GpuProgramGLES()
{
    if (m_Api == nullptr)
        return;
    for (GLint& shader : m_Shaders)
        m_Api->DeleteShader(shader);
    m_Api->DeleteProgram(m_Program);
}

bool GpuProgramGLES::SplitStages(ApiGLES& api, const char* text, size_t length, const char* shaderName,
                                 int32_t& channelMask)
{
    m_Kind = kKind;
    m_Api = &api;
    GLStageTexts stages;
    SplitGLSLStages(std::string_view(text, length), stages);
    m_ClipDistanceMask = 0;
    if (GetGraphicsCaps().gl.hasClipCullDistance)
        m_ClipDistanceMask = ReadClipDistanceMask(stages.vertex, shaderName);
    return LinkGpuProgramGL(api, *this, std::move(stages), channelMask);
}

GpuProgramGLES* CreateGpuProgramGLES(ApiGLES& api, const void* text, size_t length, GpuProgramOwnerGLES& owner)
{
    GpuProgramGLES* program = ORVEX_NEW(GpuProgramGLES, kMemGfxDevice);
    if (length == 0 || text == nullptr)
        return program;
    program->m_Error = 1;
    int32_t mask = -1;
    const char* name = NameOrUnknown(owner.shaderName);
    const bool fits = length <= GpuProgramGLES::kMaxTextSize;
    if (!fits || !program->SplitStages(api, static_cast<const char*>(text), length, owner.shaderName, mask))
    {
        ConsolePrintf("Note: Creation of internal variant of shader '%s' failed.\n", name);
        return program;
    }
    owner.channelMask = mask;
    program->m_ChannelMask = mask;
    owner.layout = ORVEX_NEW(GpuProgramParamLayout, kMemShader);
    api.UseProgram(static_cast<GLuint>(program->m_Program), program->m_HasHull || program->m_HasDomain);
    if (program->m_HasHull)
        api.SetPatchVertices(program->m_PatchVertices);
    api.SetClipDistances(0);
    ReadProgramParamLayoutGL(api, static_cast<GLuint>(program->m_Program), *owner.layout, owner.names,
                             owner.shaderName);
    if (static_cast<int32_t>(owner.layout->textures.size()) > GetGraphicsCaps().gl.maxCombinedTextureUnits)
    {
        ConsolePrintf("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                      name);
        return program;
    }
    program->m_ValueCache.Build(*owner.layout);
    program->m_Error = 0;
    return program;
}
