/*
 * Builds the runtime variants of one stage in a single pass over their serialized records. A
 * record is filtered by tier and program type, replaced by the record parsed from the program blob
 * when it points there, and turned into a sub-program whose layout is filled before it joins the
 * program. A null sub-program only leaves that variant out, so one refused record does not stop
 * the others. Finished sub-programs belong to the ShaderProgram, whose first reference goes to the
 * caller.
 */
#include "Runtime/Shaders/ShaderProgramCreation.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
// Looked up per use (a variant is built once), so the ids follow the name
// map however often it is made; the three stereo names beside them serve the
// stereo code.
struct BuiltinBufferNames
{
    int32_t stereoGlobals = InternShaderPropertyName("OrvexStereoGlobals");
    int32_t stereoGlobalsLeftRight = InternShaderPropertyName("OrvexStereoGlobals_LeftRight");
    int32_t stereoEyeIndex = InternShaderPropertyName("OrvexStereoEyeIndex");
    int32_t eyeIndexLeft = InternShaderPropertyName("OrvexEyeIndex_Left");
    int32_t eyeIndexRight = InternShaderPropertyName("OrvexEyeIndex_Right");
    int32_t drawCallInfo = InternShaderPropertyName("OrvexDrawCallInfo");
};

BuiltinBufferNames BufferNames()
{
    return BuiltinBufferNames();
}

const char* ShaderName(const Shader* shader)
{
    return shader != nullptr ? shader->GetName() : "<unknown shader>";
}

int32_t ShaderInstance(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

bool IsNullDevice()
{
    GfxDevice* device = GetGfxDevicePointer();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

// bufferIndex is -1 for loose values and otherwise the index AddConstantBuffer returned, so a
// buffer must be in the layout before its members are added.
void AddVectorAndMatrixParams(const dynamic_array<VectorParameter>& vectors, GpuProgramParamLayout& layout,
                              const dynamic_array<MatrixParameter>& matrices, int32_t bufferIndex,
                              ShaderPropertyNameSet* nameSet)
{
    for (const VectorParameter& vector : vectors)
        layout.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type, vector.m_Dim,
                              bufferIndex, nameSet);
    for (const MatrixParameter& matrix : matrices)
        layout.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type,
                              matrix.RowCount(), 4, bufferIndex, ValueParameter::kMatrix, nameSet);
}

void WarnOnce(const Shader* shader, const CoreString& message)
{
    LogMessageOnce(message.c_str(), kLogModeWarning, ShaderInstance(shader));
}

// Copies the word out because the address need not be aligned for a uint32_t. The caller must have
// checked that at + 4 lies within the blob.
uint32_t ReadWord(const dynamic_array<uint8_t>& blob, uint64_t at)
{
    uint32_t value;
    std::memcpy(&value, blob.data() + at, 4);
    return value;
}

} // namespace

bool FindProgramBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& begin,
                          const uint8_t*& end)
{
    // The sums below are done in 64 bits, since in 32 bits a large count or offset could wrap to a
    // small number and pass the tests.
    const uint64_t size = blob.size();
    if (size < 4)
        return false;
    const uint64_t count = ReadWord(blob, 0);
    // The whole table must fit, not just the wanted entry. With a count of 2 it takes 20 bytes,
    // and entry 1 has its offset at byte 12 and its length at byte 16.
    if (index >= count || 4 + 8 * count > size)
        return false;
    const uint64_t offset = ReadWord(blob, 4 + 8 * uint64_t(index));
    const uint64_t length = ReadWord(blob, 8 + 8 * uint64_t(index));
    if (offset + length > size)
        return false;
    // The outputs are written only on success and point into the blob, so they hold only while it
    // is neither resized nor freed. An empty entry succeeds with begin equal to end.
    begin = blob.data() + offset;
    end = begin + length;
    return true;
}

int32_t GetStereoGlobalsBufferName()
{
    return BufferNames().stereoGlobals;
}

int32_t GetStereoEyeIndexBufferName()
{
    return BufferNames().stereoEyeIndex;
}

int32_t GetDrawCallInfoBufferName()
{
    return BufferNames().drawCallInfo;
}

// False covers two cases: a name outside the table, which passes silently, and a listed name with
// another size, which warns. FillParamLayout passes the rounded size, so a stereo globals record
// of 1076 bytes arrives as 1088 and matches, while one of 1100 arrives as 1104 and does not.
bool CheckBuiltinConstantBufferSize(const ConstantBufferParameter& entry, const Shader* shader, int32_t size)
{
    const BuiltinBufferNames names = BufferNames();
    const struct
    {
        int32_t name;
        const char* text;
        int32_t size;
    } kBuffers[] = {{names.stereoGlobals, "OrvexStereoGlobals", 1088},
                    {names.stereoEyeIndex, "OrvexStereoEyeIndex", 16},
                    {names.drawCallInfo, "OrvexDrawCallInfo", 16}};
    for (const auto& buffer : kBuffers)
    {
        if (entry.name != buffer.name)
            continue;
        if (size == buffer.size)
            return true;
        ORVEX_REPORT(kLogModeWarning, ShaderInstance(shader),
                     "Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering "
                     "may not work.",
                     buffer.text, buffer.size, size, ShaderName(shader));
        return false;
    }
    return false;
}

bool FillParamLayout(const SerializedSubProgram& serialized, ShaderSubProgram& subProgram,
                     ShaderPropertyNameSet* nameSet, const Shader* shader)
{
    int32_t* inputs = subProgram.GetInputBindings();
    // The tests keep the index inside the eight input slots and the stored value within 0..15:
    // target 12 is stored as 0, target 27 as 15. Other channels are skipped silently, and the last
    // of several with the same source wins.
    for (const ShaderBindChannel& channel : serialized.m_Channels.m_Channels)
        if (channel.source >= 0 && channel.source <= 7 && channel.target >= 12 && channel.target <= 27)
            inputs[channel.source] = channel.target - 12;
    const uint32_t sourceMap = static_cast<uint32_t>(serialized.m_Channels.m_SourceMap);
    subProgram.SetChannelMask(sourceMap == 0 ? 1u : sourceMap);

    GpuProgramParamLayout& layout = subProgram.GetParamLayout();
    AddVectorAndMatrixParams(serialized.m_VectorParams, layout, serialized.m_MatrixParams, -1, nameSet);

    const int32_t drawCallInfo = BufferNames().drawCallInfo;
    const bool d3d11 = GetGfxDevicePointer() != nullptr && GetGfxDevice().GetRenderer() == kGfxRendererD3D11;
    for (const ConstantBuffer& record : serialized.m_ConstantBuffers)
    {
        // Tested before rounding, so adding 15 cannot overflow; the upper limit is itself a
        // multiple of 16, so rounding cannot pass it either.
        if (record.m_Size < 0 || record.m_Size > kMaxSerializedConstantBufferSize)
        {
            ORVEX_REPORT(kLogModeWarning, ShaderInstance(shader),
                         "Shader '%s' has constant buffer '%s' of %i bytes, outside 0..%i; the program variant "
                         "is not used.",
                         ShaderName(shader), record.m_Name.c_str(), record.m_Size,
                         int(kMaxSerializedConstantBufferSize));
            return false;
        }
        const int32_t size = (record.m_Size + 15) & ~15;
        // Stays -1 when no binding carries the buffer's name; of several that do, the last one
        // counts.
        int32_t bindPoint = -1;
        for (const BufferBinding& binding : serialized.m_ConstantBufferBindings)
            if (binding.m_Name == record.m_Name)
                bindPoint = binding.m_Index;
        const int32_t index = layout.AddConstantBuffer(record.m_Name.c_str(), bindPoint, size, kConstantBufferOrdinary);
        ConstantBufferParameter& entry = layout.constantBuffers[static_cast<uint32_t>(index)];
        // The size check comes first, so a draw-call buffer of the exact size takes this branch
        // and one of another size becomes per-instance after the warning. The 15 characters
        // compared are the whole of OrvexInstancing, so a name with any suffix after it matches.
        if (CheckBuiltinConstantBufferSize(entry, shader, size))
            entry.kind = d3d11 ? kConstantBufferNotWritten : kConstantBufferOrdinary;
        else if (entry.name == drawCallInfo || std::strncmp(record.m_Name.c_str(), "OrvexInstancing", 15) == 0)
            entry.kind = kConstantBufferPerInstance;
        else
            entry.kind = kConstantBufferOrdinary;
        AddVectorAndMatrixParams(record.m_VectorParams, layout, record.m_MatrixParams, index, nameSet);
    }

    for (const TextureParameter& texture : serialized.m_TextureParams)
        layout.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_Dim, nameSet);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t textureCount = static_cast<int32_t>(layout.textures.size());
    if (textureCount > caps.maxTexturesPerProgram)
    {
        WarnOnce(shader, FormatString("Shader '%s' uses %d texture parameters, more than the %d supported by the "
                                      "current graphics device.",
                                      ShaderName(shader), textureCount, caps.maxTexturesPerProgram));
        return false;
    }
    for (const UAVParameter& target : serialized.m_UAVParams)
        layout.AddUAVParam(target.m_Name.c_str(), target.m_Index, target.m_OriginalIndex, 0, nameSet);
    const int32_t targetCount = static_cast<int32_t>(layout.randomWriteTargets.size());
    if (targetCount > caps.maxRandomWriteTargets)
    {
        WarnOnce(shader, FormatString("Shader '%s' uses %d random write textures, more than the %d supported by the "
                                      "current graphics device.",
                                      ShaderName(shader), targetCount, caps.maxRandomWriteTargets));
        return false;
    }
    for (const BufferBinding& buffer : serialized.m_BufferParams)
        layout.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, -1, nameSet);
    // A refused parameter was reported by the layout.
    return layout.CalculateValuesBufferSize() >= 0;
}

bool CheckGpuProgramTypeUsable(int32_t programType)
{
    return !IsGpuProgramTypeSkipped(programType);
}

ShaderSubProgram* CreateShaderSubProgram(const SerializedSubProgram& serialized, ShaderPropertyNameSet* nameSet,
                                         const Shader* shader)
{
    // With tier 1 active, records of tier 1 and of tier 3 or above go on, while those of tiers 0
    // and 2 are dropped.
    if (serialized.m_ShaderHardwareTier < 3 && serialized.m_ShaderHardwareTier != GetGraphicsCaps().activeTier)
        return nullptr;
    if (serialized.m_BlobIndex != kNoSubProgramBlobIndex)
    {
        // Type 0 leaves the decision to the type stored in the blob entry; another type can refuse
        // the record here before the blob is searched.
        if (serialized.m_GpuProgramType != 0 && !CheckGpuProgramTypeUsable(serialized.m_GpuProgramType))
            return nullptr;
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        if (shader != nullptr && FindProgramBlobEntry(shader->GetProgramBlob(), serialized.m_BlobIndex, begin, end))
        {
            // Peeking at the type avoids parsing an entry that would be dropped anyway.
            const int32_t type = PeekBinarySubProgramType(begin, end);
            if (type != 0 && !CheckGpuProgramTypeUsable(type))
                return nullptr;
            if (SerializedSubProgram* parsed = ParseBinarySubProgram(begin, end))
            {
                // The parsed record runs through this function from the top, so its own tier and
                // type are tested too. It can be deleted right after because the sub-program
                // copies the program code. A null result is final: the outer record is not tried
                // instead.
                ShaderSubProgram* result = CreateShaderSubProgram(*parsed, nameSet, shader);
                ORVEX_DELETE(parsed, kMemShader);
                return result;
            }
            ORVEX_REPORT(kLogModeWarning, ShaderInstance(shader),
                         "Failed to load GpuProgram from binary shader data in '%s'.", ShaderName(shader));
        }
        else if (!IsNullDevice())
            ORVEX_REPORT(kLogModeWarning, ShaderInstance(shader), "Failed to find expected binary shader data in '%s'.",
                         ShaderName(shader));
    }
    // Records without a blob index arrive here, and so do those whose entry was missing or could
    // not be parsed. The type is tested again because type 0 was let through above.
    if (!CheckGpuProgramTypeUsable(serialized.m_GpuProgramType))
        return nullptr;
    ShaderSubProgram* subProgram =
        ORVEX_NEW(ShaderSubProgram, kMemShader, ShaderName(shader), serialized.m_GpuProgramType,
                  serialized.m_ProgramCode.data(), serialized.m_ProgramCode.size(), nameSet, serialized.m_KeywordSet);
    if (!FillParamLayout(serialized, *subProgram, nameSet, shader))
    {
        ORVEX_DELETE(subProgram, kMemShader);
        return nullptr;
    }
    return subProgram;
}

ShaderProgram* CreateShaderProgram(const SerializedProgram& serialized, int32_t stage, int32_t gpuProgramID,
                                   ShaderPropertyNameSet* nameSet, const Shader* shader)
{
    ShaderProgram* program = ORVEX_NEW(ShaderProgram, kMemShader, serialized.m_SubPrograms.size(), stage);
    program->SetGpuProgramID(gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& record : serialized.m_SubPrograms)
    {
        ShaderSubProgram* subProgram = CreateShaderSubProgram(record, nameSet, shader);
        if (subProgram == nullptr)
            continue;
        // Must come before AddSubProgram, which decides whether to drop the variant by looking at
        // an existing GPU program.
        if (first)
            subProgram->EnsureGpuProgram();
        // Cleared by the first sub-program built, not the first record, so skipped records do not
        // use up the early creation. If that variant is then dropped as unsupported, no other GPU
        // program is created here in its place.
        first = false;
        // The program owns the sub-program from here and may already have dropped it, so the
        // pointer must not be used afterwards.
        program->AddSubProgram(subProgram);
    }
    return program;
}
