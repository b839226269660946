// The data-folder builder's Direct3D block: every entry's program against the
// tables the entry declares, read back through the engine's entry reader and
// the program's own declarations.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "tools/scene-builder/D3D12BuiltinPrograms.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// What a program's tokens declare: constant buffer slot -> registers, and
// the texture and sampler registers.
struct Declared
{
    std::map<uint32_t, uint32_t> constantBuffers;
    uint32_t textures = 0;
    uint32_t samplers = 0;
};

Declared ReadDeclarations(const uint8_t* container, size_t size)
{
    Declared declared;
    size_t offset = 0;
    uint32_t dataSize = 0;
    if (!FindDxbcChunk(container, size, "SHDR", &offset, &dataSize))
        return declared;
    const uint8_t* tokens = container + offset + 8;
    const auto token = [&](uint32_t i) {
        uint32_t value = 0;
        std::memcpy(&value, tokens + 4 * i, 4);
        return value;
    };
    const uint32_t count = dataSize / 4;
    for (uint32_t i = 2; i < count;)
    {
        const uint32_t opcode = token(i) & 0x7FF;
        const uint32_t length = (token(i) >> 24) & 0x7F;
        if (length == 0)
            break;
        if (opcode == 89) // dcl_constantbuffer cb<slot>[registers]
            declared.constantBuffers[token(i + 2)] = token(i + 3);
        else if (opcode == 88)
            ++declared.textures;
        else if (opcode == 90)
            ++declared.samplers;
        i += length;
    }
    return declared;
}

// The engine's records, freed under their label.
struct FreeRecord
{
    void operator()(SerializedSubProgram* record) const { ORVEX_DELETE(record, kMemShader); }
};
using Record = std::unique_ptr<SerializedSubProgram, FreeRecord>;

std::vector<Record> ReadBlock(const std::vector<uint8_t>& blob)
{
    std::vector<Record> entries;
    const uint32_t count = Word(blob, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = Word(blob, 4 + 8 * i);
        const uint32_t size = Word(blob, 8 + 8 * i);
        EXPECT_LE(size_t(at) + size, blob.size());
        entries.emplace_back(ParseBinarySubProgram(blob.data() + at, blob.data() + at + size));
    }
    return entries;
}

size_t VertexRecords(const SerializedShader& form)
{
    size_t count = 0;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
                count += record.m_GpuProgramType == 15;
    return count;
}
} // namespace

// Every program binds what its entry declares: the blob header's counts are
// the entry's textures and constant buffers, every constant buffer of the
// entry sits at a slot the program declares and covers its registers, and
// the container is whole; the lit shader has programs for its three
// forward lights without shadows, each without fog and with its three fogs.
TEST(D3D12BuiltinPrograms, EveryProgramBindsTheTablesItsEntryDeclares)
{
    // The lit shader's variants name keywords.
    ShaderKeywordMap::StaticInitialize();
    const struct
    {
        void (*make)(SerializedShader&);
        size_t programs; // vertex and pixel pairs with bytecode
    } forms[] = {
        {&MakeClearShaderParsedForm, 8},     {&MakeErrorShaderParsedForm, 1},   {&MakeFontShaderParsedForm, 1},
        {&MakeDefaultShaderParsedForm, 1},   {&MakeBlitCopyShaderParsedForm, 1}, {&MakeGUITextureShaderParsedForm, 1},
        {&MakeSpriteShaderParsedForm, 1},    {&MakeLitShaderParsedForm, 12},
    };
    for (const auto& f : forms)
    {
        SerializedShader form;
        f.make(form);
        SCOPED_TRACE(form.m_Name.c_str());
        ASSERT_TRUE(HasD3D12BuiltinPrograms(form));
        const std::vector<Record> entries = ReadBlock(MakeD3D12BuiltinProgramBlob(form));
        ASSERT_EQ(entries.size(), 2 * VertexRecords(form));
        size_t pairs = 0;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            ASSERT_NE(entries[i], nullptr) << i;
            const SerializedSubProgram& entry = *entries[i];
            EXPECT_EQ(entry.m_GpuProgramType, i % 2 == 0 ? 15 : 17) << i;
            const dynamic_array<uint8_t>& code = entry.m_ProgramCode;
            if (code.empty())
                continue;
            pairs += i % 2;
            ASSERT_GT(code.size(), 6u);
            EXPECT_EQ(code[0], 1);
            EXPECT_EQ(code[1], entry.m_TextureParams.size()) << i;
            EXPECT_EQ(code[2], entry.m_ConstantBuffers.size()) << i;
            EXPECT_EQ(code[3], entry.m_TextureParams.size()) << i;
            EXPECT_TRUE(IsValidDxbcContainer(code.data() + 6, code.size() - 6)) << i;
            const Declared declared = ReadDeclarations(code.data() + 6, code.size() - 6);
            EXPECT_EQ(declared.textures, entry.m_TextureParams.size()) << i;
            EXPECT_EQ(declared.samplers, entry.m_TextureParams.size()) << i;
            EXPECT_EQ(declared.constantBuffers.size(), entry.m_ConstantBuffers.size()) << i;
            for (const ConstantBuffer& buffer : entry.m_ConstantBuffers)
            {
                int32_t slot = -1;
                for (const BufferBinding& binding : entry.m_ConstantBufferBindings)
                    if (binding.m_Name == buffer.m_Name)
                        slot = binding.m_Index;
                const auto found = declared.constantBuffers.find(uint32_t(slot));
                ASSERT_NE(found, declared.constantBuffers.end()) << buffer.m_Name.c_str();
                EXPECT_EQ(uint32_t(buffer.m_Size), 16 * found->second) << buffer.m_Name.c_str();
            }
        }
        EXPECT_EQ(pairs, f.programs);
    }
}

// A form without programs of its own keeps the baker's block.
TEST(D3D12BuiltinPrograms, AFormWithoutProgramsKeepsTheBakersBlock)
{
    SerializedShader form;
    MakeSkyboxShaderParsedForm(form);
    EXPECT_FALSE(HasD3D12BuiltinPrograms(form));
    EXPECT_EQ(MakeD3D12BuiltinProgramBlob(form), MakeBuiltinProgramBlob(form, kShaderCompPlatformD3D11));
}
