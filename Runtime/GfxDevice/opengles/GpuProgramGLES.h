#pragma once

// The OpenGL program of one shader variant: every stage is a section of one
// GLSL text ("#ifdef VERTEX" ... and the text the stages share), split into
// stage texts, patched for the device, compiled and linked into one GL
// program whose vertex attribute names are bound to locations densely in the
// order of the attribute table. The texts come from game data: a blob is
// taken with its stated length and never read past it.
//
// Threading: the thread on which the device's GL context is current.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;
class ConstantBufferSetGLES;
class GfxDevice;
class GpuProgramParamLayout;
class ShaderPropertyNameSet;

// What the creator of a program provides and gets back: the shader's name
// for messages (null prints "<unknown>"), the used property names handed to
// the layout, and out the vertex channel mask and the parameter layout read
// from the linked program (allocated with kMemShader; the owner deletes it).
struct GpuProgramOwnerGLES
{
    const char* shaderName = nullptr;
    ShaderPropertyNameSet* names = nullptr;
    int32_t channelMask = -1;
    GpuProgramParamLayout* layout = nullptr;
};

// The texts of the five stages after the split.
struct GLStageTexts
{
    std::string vertex;
    std::string fragment;
    std::string geometry;
    std::string hull;
    std::string domain;
};

// What a program sent last to each default-block uniform: one word offset
// per parameter (the default block first, then each uniform block's
// parameters in layout order) into a store of 32-bit words. Values above 64
// words are not kept: they are sent every time.
struct UniformValueCacheGLES
{
    static constexpr uint32_t kMaxCachedWords = 64;
    void Build(const GpuProgramParamLayout& layout);
    // Whether the value differs from the cached one (then it is kept).
    bool Update(uint32_t parameter, const uint32_t* value, uint32_t count);

    std::vector<uint32_t> offsets;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> words;
    std::vector<uint8_t> valid;
    // Each list's first parameter.
    std::vector<uint32_t> listStarts;
};

class GpuProgramGLES : public GpuProgram
{
public:
    // Programs of this back end say so in their kind.
    static constexpr int32_t kKind = 6;
    // The largest program text accepted.
    static constexpr size_t kMaxTextSize = 4u << 20;

    GpuProgramGLES() = default;
    ~GpuProgramGLES() override;

    // Cuts the blob into stages and links them; the name is the shader's,
    // for messages.
    bool SplitStages(ApiGLES& api, const char* text, size_t length, const char* shaderName, int32_t& channelMask);

    int32_t m_Kind = kKind;
    // Slot 0 stays empty; 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    GLint m_Shaders[6] = {};
    uint8_t m_HasVertex = 0;
    uint8_t m_HasFragment = 0;
    uint8_t m_HasGeometry = 0;
    uint8_t m_HasHull = 0;
    uint8_t m_HasDomain = 0;
    GLint m_Program = 0;
    int32_t m_GeometryInput = kPrimitiveTriangles;
    GLint m_PatchVertices = 0;
    uint32_t m_ClipDistanceMask = 0;
    // The vertex channels whose attribute names the program binds.
    int32_t m_ChannelMask = 0;
    UniformValueCacheGLES m_ValueCache;

private:
    ApiGLES* m_Api = nullptr;
};

// Splits the text into the five stage texts (the sections after the shared
// text, trimmed of blanks, line feeds and tabs).
void SplitGLSLStages(std::string_view text, GLStageTexts& stages);
// The clip-distance mask the vertex text announces; values outside 0..255
// are ignored with a warning naming the shader.
uint32_t ReadClipDistanceMask(std::string_view vertex, const char* shaderName);
// Compiles and links the stages into the program's GL program.
bool LinkGpuProgramGL(ApiGLES& api, GpuProgramGLES& program, GLStageTexts stages, int32_t& channelMask);
// Binds every attribute name of the table that the vertex text contains to
// the next location; false past the device's maximum.
bool BindVertexAttributesGL(ApiGLES& api, std::string_view vertex, GLuint program, int32_t& channelMask);
// The attribute table: 18 names with their vertex channels.
int32_t GetVertexAttributeNameCount();
const char* GetVertexAttributeName(int32_t index, int32_t& channel);

// The factory's entry for the OpenGL types: never null; an unusable program
// has its error byte set.
GpuProgramGLES* CreateGpuProgramGLES(ApiGLES& api, const void* text, size_t length, GpuProgramOwnerGLES& owner);

// Makes the program current and applies the values the layout packed
// (GpuProgramParamLayout::PrepareValues): default-block uniforms, uniform
// block members into the device's uniform buffer shadows, textures through
// the device's SetTextures (stage 0; skipped without a device). A buffer
// shorter than its lists stops the walk there.
void ApplyGpuProgramGL(ApiGLES& api, GpuProgramGLES& program, const GpuProgramParamLayout& layout,
                       const uint8_t* values, size_t size, ConstantBufferSetGLES& buffers, GfxDevice* device);

// Fills the layout from the linked program (current): its uniform blocks
// (each bound at its index), uniforms, samplers (given units in GL's order),
// images, storage blocks and atomic counters. Block members outside their
// block's data are refused with an error naming the shader.
void ReadProgramParamLayoutGL(ApiGLES& api, GLuint program, GpuProgramParamLayout& layout, ShaderPropertyNameSet* names,
                              const char* shaderName);
