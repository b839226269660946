#include "tools/scene-builder/D3D12BuiltinPrograms.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/dxbc-writer/DxbcWriter.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
// The Direct3D 11 program types of the baker's records (shader model 4.0).
constexpr int32_t kVertexProgramType = 15;
constexpr int32_t kPixelProgramType = 17;
// Binding kinds of an entry's binding table.
constexpr int32_t kBindingTexture = 0;
constexpr int32_t kBindingConstantBuffer = 1;
// The engine's 2D texture dimension.
constexpr uint32_t kTextureDimension2D = 2;

enum class VertexProgram
{
    Position,
    Textured,
    TexturedScaleOffset,
    TexturedColor,
    TexturedScaleOffsetColor,
};
enum class PixelProgram
{
    PropertyColor,
    Magenta,
    Texture,
    Glyph,
    TextureTimesTwo,
    TextureTimesColor,
};

struct ShaderPrograms
{
    const char* shader;
    VertexProgram vertex;
    PixelProgram pixel;
};

const ShaderPrograms kPrograms[] = {
    {"Hidden/Internal-Clear", VertexProgram::Position, PixelProgram::PropertyColor},
    {"Hidden/InternalErrorShader", VertexProgram::Position, PixelProgram::Magenta},
    {kDefaultShaderName, VertexProgram::Position, PixelProgram::PropertyColor},
    {kUnlitColorShaderName, VertexProgram::Position, PixelProgram::PropertyColor},
    {kBlitCopyShaderName, VertexProgram::TexturedScaleOffset, PixelProgram::Texture},
    {kFontShaderName, VertexProgram::TexturedColor, PixelProgram::Glyph},
    {kGUITextureShaderName, VertexProgram::TexturedColor, PixelProgram::TextureTimesTwo},
    {kSpriteShaderName, VertexProgram::TexturedScaleOffsetColor, PixelProgram::TextureTimesColor},
    {kUnlitTransparentShaderName, VertexProgram::TexturedScaleOffsetColor, PixelProgram::TextureTimesColor},
    {kUIDefaultShaderName, VertexProgram::TexturedScaleOffsetColor, PixelProgram::TextureTimesColor},
};

const ShaderPrograms* FindPrograms(const SerializedShader& form)
{
    for (const ShaderPrograms& programs : kPrograms)
        if (std::strcmp(form.m_Name.c_str(), programs.shader) == 0)
            return &programs;
    return nullptr;
}

BakedEntryParameter Vector(const char* name, int32_t offset)
{
    return {name, 0, 1, 4, 0, 0, offset};
}

BakedEntryParameter Matrix(const char* name, int32_t offset)
{
    return {name, 0, 4, 4, 1, 0, offset};
}

// The blob form with its binding counts: views, constant buffers, samplers.
std::string Blob(const std::vector<uint8_t>& container, uint8_t views, uint8_t buffers, uint8_t samplers)
{
    const uint8_t counts[5] = {views, buffers, samplers, 0, 0};
    const std::vector<uint8_t> blob = dxbcwriter::WriteD3D12Blob(container, counts);
    return std::string(blob.begin(), blob.end());
}

void AddConstantBuffer(BakedEntry& entry, const char* name, int32_t slot, std::vector<BakedEntryParameter> values)
{
    int32_t end = 0;
    for (const BakedEntryParameter& value : values)
        end = std::max(end, value.index + (value.isMatrix != 0 ? 64 : 16));
    entry.groups.push_back({name, end, std::move(values)});
    entry.bindings.push_back({name, kBindingConstantBuffer, slot, 0});
}

void AddTexture(BakedEntry& entry, const char* name)
{
    // Texture register 0, sampler register 0 (the high bits), 2D.
    entry.bindings.push_back({name, kBindingTexture, 0, (0u << 8) | kTextureDimension2D});
}

BakedEntry VertexEntry(VertexProgram program)
{
    BakedEntry entry;
    entry.programType = kVertexProgramType;
    entry.groups.push_back(BakedEntryGroup()); // no loose values
    AddConstantBuffer(entry, "OrvexPerDraw", 0,
                      {Matrix("orvex_ObjectToWorld", 0), Matrix("orvex_MatrixVP", 64)});
    switch (program)
    {
    case VertexProgram::Position:
        entry.code = Blob(dxbcwriter::WriteBuiltinVertexProgram(), 0, 1, 0);
        break;
    case VertexProgram::Textured:
        entry.code = Blob(dxbcwriter::WriteTexturedVertexProgram(false, false), 0, 1, 0);
        break;
    case VertexProgram::TexturedScaleOffset:
        AddConstantBuffer(entry, "OrvexTextureVertex", 1, {Vector("_MainTex_ST", 0)});
        entry.code = Blob(dxbcwriter::WriteTexturedVertexProgram(true, false), 0, 2, 0);
        break;
    case VertexProgram::TexturedColor:
        entry.code = Blob(dxbcwriter::WriteTexturedVertexProgram(false, true), 0, 1, 0);
        break;
    case VertexProgram::TexturedScaleOffsetColor:
        AddConstantBuffer(entry, "OrvexTextureVertex", 1, {Vector("_MainTex_ST", 0)});
        entry.code = Blob(dxbcwriter::WriteTexturedVertexProgram(true, true), 0, 2, 0);
        break;
    }
    return entry;
}

BakedEntry PixelEntry(PixelProgram program)
{
    BakedEntry entry;
    entry.programType = kPixelProgramType;
    entry.groups.push_back(BakedEntryGroup());
    switch (program)
    {
    case PixelProgram::PropertyColor:
        AddConstantBuffer(entry, "OrvexClear", 0, {Vector("_Color", 0)});
        entry.code = Blob(dxbcwriter::WriteConstantColorPixelProgram(), 0, 1, 0);
        break;
    case PixelProgram::Magenta:
    {
        const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        entry.code = Blob(dxbcwriter::WriteSolidColorPixelProgram(magenta), 0, 0, 0);
        break;
    }
    case PixelProgram::Texture:
        AddTexture(entry, "_MainTex");
        entry.code = Blob(dxbcwriter::WriteBlitPixelProgram(), 1, 0, 1);
        break;
    case PixelProgram::Glyph:
        AddTexture(entry, "_MainTex");
        entry.code = Blob(dxbcwriter::WriteGlyphPixelProgram(), 1, 0, 1);
        break;
    case PixelProgram::TextureTimesTwo:
        AddTexture(entry, "_MainTex");
        entry.code = Blob(dxbcwriter::WriteTintedTexturePixelProgram(false), 1, 0, 1);
        break;
    case PixelProgram::TextureTimesColor:
        AddConstantBuffer(entry, "OrvexTextureColor", 0, {Vector("_Color", 0)});
        AddTexture(entry, "_MainTex");
        entry.code = Blob(dxbcwriter::WriteTintedTexturePixelProgram(true), 1, 1, 1);
        break;
    }
    return entry;
}
} // namespace

bool HasD3D12BuiltinPrograms(const SerializedShader& form)
{
    return FindPrograms(form) != nullptr;
}

std::vector<uint8_t> MakeD3D12BuiltinProgramBlob(const SerializedShader& form)
{
    const ShaderPrograms* programs = FindPrograms(form);
    if (programs == nullptr)
        return MakeBuiltinProgramBlob(form, kShaderCompPlatformD3D11);
    std::vector<std::vector<uint8_t>> entries;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
            {
                if (record.m_GpuProgramType != kVertexProgramType)
                    continue;
                BakedEntry vertex = VertexEntry(programs->vertex);
                vertex.keywords = KeywordNames(record.m_KeywordSet);
                vertex.sourceMap = record.m_Channels.m_SourceMap;
                for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
                    vertex.channels.push_back({channel.source, channel.target});
                BakedEntry pixel = PixelEntry(programs->pixel);
                pixel.keywords = vertex.keywords;
                entries.push_back(WriteBinaryEntry(vertex));
                entries.push_back(WriteBinaryEntry(pixel));
            }
    return WriteProgramBlob(entries);
}
