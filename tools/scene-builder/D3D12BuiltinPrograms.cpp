/*
 * Builds the program block of a built-in shader form by walking its vertex records and writing one
 * vertex and one pixel entry for each. A record's shader name, pass name and keywords choose a
 * vertex program, a pixel program and a fog kind. Those choices go to VertexEntry and PixelEntry,
 * which wrap the writer's container in the blob form and list the buffers and textures the program
 * binds. The tables and helpers keep no state between calls, so a block depends on the form alone.
 * Binding counts, buffer layouts and registers are written by hand here and have to agree with the
 * programs from dxbcwriter.
 */
#include "tools/scene-builder/D3D12BuiltinPrograms.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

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

// The vertex programs to choose from. VertexEntry turns each into a container and the constant
// buffers it reads, so a new value needs a case there.
enum class VertexProgram
{
    Position,
    Textured,
    TexturedScaleOffset,
    TexturedColor,
    TexturedScaleOffsetColor,
    Lit,
};
// The pixel programs to choose from, each with a case in PixelEntry. The three lit values share
// one case and differ only in the light kind passed to the writer.
enum class PixelProgram
{
    PropertyColor,
    Magenta,
    Texture,
    Glyph,
    TextureTimesTwo,
    TextureTimesColor,
    LitBase,
    LitDirectional,
    LitPoint,
};

// One row gives a shader the same pair of programs for every pass and keyword set. The lit shader
// has no row, because its programs depend on both.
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

// The lit shader's forward variants without shadows, by pass and light
// keyword, each with every fog keyword or none; its other passes and
// variants have no programs here.
struct LitVariant
{
    const char* pass;
    // Null when the variant is the one without a light keyword. It then adds nothing to the wanted
    // set, so a record that does carry a light keyword fails to match.
    const char* light;
    PixelProgram pixel;
};
// Combined with the four fog rows below, these three rows accept twelve pass and keyword
// combinations.
const LitVariant kLitVariants[] = {
    {"FORWARD", nullptr, PixelProgram::LitBase},
    {"FORWARD_DELTA", "DIRECTIONAL", PixelProgram::LitDirectional},
    {"FORWARD_DELTA", "POINT", PixelProgram::LitPoint},
};
const std::pair<const char*, dxbcwriter::LitFog> kLitFogs[] = {
    {nullptr, dxbcwriter::LitFog::None},
    {"FOG_LINEAR", dxbcwriter::LitFog::Linear},
    {"FOG_EXP", dxbcwriter::LitFog::Exponential},
    {"FOG_EXP2", dxbcwriter::LitFog::ExponentialSquared},
};

// Finds the table row by exact, case-sensitive name. Null means no row, which is also the result
// for the lit shader, so callers test that name separately.
const ShaderPrograms* FindPrograms(const SerializedShader& form)
{
    for (const ShaderPrograms& programs : kPrograms)
        if (std::strcmp(form.m_Name.c_str(), programs.shader) == 0)
            return &programs;
    return nullptr;
}

// The programs of one pass and variant of a form; false when it has none.
bool FindVariantPrograms(const SerializedShader& form, const char* pass, std::vector<std::string> keywords,
                         VertexProgram& vertex, PixelProgram& pixel, dxbcwriter::LitFog& fog)
{
    // Set before any return, so shaders from the plain table come out without fog. The vertex and
    // pixel outputs are written only when the result is true.
    fog = dxbcwriter::LitFog::None;
    if (std::strcmp(form.m_Name.c_str(), kLitShaderName) == 0)
    {
        // Keywords form a set whose order in the record does not matter, so both sides are sorted
        // before they are compared. The list was taken by value, which leaves the caller's order
        // as it was.
        std::sort(keywords.begin(), keywords.end());
        for (const LitVariant& variant : kLitVariants)
            for (const auto& [fogKeyword, fogKind] : kLitFogs)
            {
                // The exact keyword set of this light and fog pair. For POINT with FOG_EXP it
                // sorts to FOG_EXP, POINT.
                std::vector<std::string> wanted;
                for (const char* keyword : {variant.light, fogKeyword})
                    if (keyword != nullptr)
                        wanted.emplace_back(keyword);
                std::sort(wanted.begin(), wanted.end());
                // Equality rather than inclusion: a record with one keyword more, such as a shadow
                // keyword, must not get a program that ignores it.
                if (std::strcmp(pass, variant.pass) == 0 && keywords == wanted)
                {
                    vertex = VertexProgram::Lit;
                    pixel = variant.pixel;
                    fog = fogKind;
                    return true;
                }
            }
        return false;
    }
    // For the other shaders the pass name and keywords are not looked at.
    const ShaderPrograms* programs = FindPrograms(form);
    if (programs == nullptr)
        return false;
    vertex = programs->vertex;
    pixel = programs->pixel;
    return true;
}

// A four-component value at a byte offset within its constant buffer; it takes 16 bytes.
BakedEntryParameter Vector(const char* name, int32_t offset)
{
    return {name, 0, 1, 4, 0, 0, offset};
}

// A 4 x 4 matrix at a byte offset within its constant buffer; it takes 64 bytes, so the next value
// starts 64 further on.
BakedEntryParameter Matrix(const char* name, int32_t offset)
{
    return {name, 0, 4, 4, 1, 0, offset};
}

// The blob form with its binding counts: views, constant buffers, samplers.
std::string Blob(const std::vector<uint8_t>& container, uint8_t views, uint8_t buffers, uint8_t samplers)
{
    // The caller passes these by hand. They have to match the AddConstantBuffer and AddTexture
    // calls made for the same entry, so adding a binding means changing both.
    const uint8_t counts[5] = {views, buffers, samplers, 0, 0};
    const std::vector<uint8_t> blob = dxbcwriter::WriteD3D12Blob(container, counts);
    return std::string(blob.begin(), blob.end());
}

// Records a buffer twice under one name: as a group with its size and values, and as a binding to
// its register.
void AddConstantBuffer(BakedEntry& entry, const char* name, int32_t slot, std::vector<BakedEntryParameter> values)
{
    // The size is the furthest end of any value, so the values may come in any order. Matrices at
    // 0 and 64 give max(64, 128) = 128 bytes. It is computed before the values are moved into the
    // group.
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

// Builds the vertex side of a pair. Every program reads the per-draw matrices at register 0; those
// that scale and offset texture coordinates take _MainTex_ST from a second buffer at register 1.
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
    case VertexProgram::Lit:
        // The lit program also needs the inverse object matrix, so the per-draw group just added
        // is replaced: three matrices of 64 bytes, 192 in all. The binding stays valid because
        // name and register are unchanged. This has to come before the next buffer is added, while
        // that group is still the last one.
        entry.groups.back() = {"OrvexPerDraw", 192,
                               {Matrix("orvex_ObjectToWorld", 0), Matrix("orvex_WorldToObject", 64),
                                Matrix("orvex_MatrixVP", 128)}};
        AddConstantBuffer(entry, "OrvexLitVertex", 1, {Vector("_MainTex_ST", 0)});
        entry.code = Blob(dxbcwriter::WriteLitVertexProgram(), 0, 2, 0);
        break;
    }
    return entry;
}

// Builds the pixel side of a pair. The fog kind matters only to the lit programs; the other cases
// ignore it.
BakedEntry PixelEntry(PixelProgram program, dxbcwriter::LitFog fog)
{
    BakedEntry entry;
    entry.programType = kPixelProgramType;
    // The group of loose values comes first and is empty, as in the vertex entry; named buffers
    // follow it.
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
    case PixelProgram::LitBase:
    case PixelProgram::LitDirectional:
    case PixelProgram::LitPoint:
    {
        std::vector<BakedEntryParameter> values = {Vector("_Color", 0), Vector("_WorldSpaceLightPos0", 16),
                                                   Vector("_LightColor0", 32)};
        const char* const harmonics[7] = {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb", "orvex_SHBr",
                                          "orvex_SHBg", "orvex_SHBb", "orvex_SHC"};
        // Seven vectors from byte 48: the last starts at 48 + 16 * 6 = 144 and ends at 160, where
        // the shadow data begins. The matrix at 176 then brings the buffer to 240 bytes.
        for (int32_t i = 0; i < 7; ++i)
            values.push_back(Vector(harmonics[i], 48 + 16 * i));
        values.push_back(Vector("_LightShadowData", 160));
        values.push_back(Matrix("orvex_WorldToLight", 176));
        AddConstantBuffer(entry, "OrvexLit", 0, std::move(values));
        // Decides both whether the fog buffer is bound at register 1 and whether the blob counts
        // two buffers or one; the two must change together.
        const bool fogged = fog != dxbcwriter::LitFog::None;
        if (fogged)
            AddConstantBuffer(entry, "OrvexFog", 1,
                              {Vector("orvex_FogColor", 0), Vector("orvex_FogParams", 16), Matrix("orvex_MatrixV", 32)});
        AddTexture(entry, "_MainTex");
        const dxbcwriter::LitLight light = program == PixelProgram::LitBase ? dxbcwriter::LitLight::BaseDirectional
                                           : program == PixelProgram::LitPoint
                                               ? dxbcwriter::LitLight::Point
                                               : dxbcwriter::LitLight::AddedDirectional;
        entry.code = Blob(dxbcwriter::WriteLitPixelProgram(light, fog), 1, fogged ? 2 : 1, 1);
        break;
    }
    }
    return entry;
}
} // namespace

bool HasD3D12BuiltinPrograms(const SerializedShader& form)
{
    // True for the lit shader even though only some of its variants have programs; the rest are
    // handled record by record when the block is made.
    return FindPrograms(form) != nullptr || std::strcmp(form.m_Name.c_str(), kLitShaderName) == 0;
}

std::vector<uint8_t> MakeD3D12BuiltinProgramBlob(const SerializedShader& form)
{
    // Falls back to the baker's block for the Direct3D 11 platform, so such a form still gets a
    // block.
    if (!HasD3D12BuiltinPrograms(form))
        return MakeBuiltinProgramBlob(form, kShaderCompPlatformD3D11);
    std::vector<std::vector<uint8_t>> entries;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
            {
                // Skipped records add no entries, so j counts only the Direct3D 11 vertex records,
                // across all subshaders and passes in order.
                if (record.m_GpuProgramType != kVertexProgramType)
                    continue;
                const std::vector<std::string> keywords = KeywordNames(record.m_KeywordSet);
                // Placeholders: they are read only after a successful lookup, which overwrites
                // them.
                VertexProgram vertexProgram = VertexProgram::Position;
                PixelProgram pixelProgram = PixelProgram::Magenta;
                dxbcwriter::LitFog fog = dxbcwriter::LitFog::None;
                BakedEntry vertex, pixel;
                if (FindVariantPrograms(form, pass.m_State.m_Name.c_str(), keywords, vertexProgram, pixelProgram, fog))
                {
                    vertex = VertexEntry(vertexProgram);
                    pixel = PixelEntry(pixelProgram, fog);
                }
                else
                {
                    // A variant without programs: empty entries, whose
                    // draws the devices skip.
                    vertex.programType = kVertexProgramType;
                    pixel.programType = kPixelProgramType;
                }
                // Set for empty entries too, so a variant without programs is still listed under
                // its own keywords.
                vertex.keywords = pixel.keywords = keywords;
                // The vertex input channels come from the baker's record and belong to the vertex
                // entry alone.
                vertex.sourceMap = record.m_Channels.m_SourceMap;
                for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
                    vertex.channels.push_back({channel.source, channel.target});
                // Vertex first, then pixel, and always both: the 2j and 2j + 1 numbering breaks if
                // either is left out or swapped.
                entries.push_back(WriteBinaryEntry(vertex));
                entries.push_back(WriteBinaryEntry(pixel));
            }
    return WriteProgramBlob(entries);
}
