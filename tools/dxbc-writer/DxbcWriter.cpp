#include "tools/dxbc-writer/DxbcWriter.h"

#include <cstring>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"

namespace dxbcwriter
{
namespace
{
// Shader model 4 tokens.
enum Opcode : uint32_t
{
    kOpDp3 = 16,
    kOpDp4 = 17,
    kOpIadd = 30,
    kOpLd = 45,
    kOpMad = 50,
    kOpMov = 54,
    kOpMul = 56,
    kOpRet = 62,
    kOpSample = 69,
    kOpDclResource = 88,
    kOpDclConstantBuffer = 89,
    kOpDclSampler = 90,
    kOpDclInput = 95,
    kOpDclInputSgv = 96,
    kOpDclInputPs = 98,
    kOpDclOutput = 101,
    kOpDclOutputSiv = 103,
    kOpDclTemps = 104,
};

enum OperandType : uint32_t
{
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kImmediate = 4,
    kSampler = 6,
    kResource = 7,
    kConstantBuffer = 8,
};

enum ComponentType : uint32_t
{
    kUint = 1,
    kSint = 2,
    kFloat = 3,
};

constexpr uint32_t kXyzw = 0xE4; // swizzle x y z w
constexpr uint32_t kXyzx = 0x24;
constexpr uint32_t kXyxx = 0x04;

// Signature system values.
constexpr uint32_t kSvPosition = 1;
constexpr uint32_t kSvVertexId = 6;
constexpr uint32_t kSvTarget = 64;

uint32_t Replicate(uint32_t component)
{
    return component * 0x55;
}

// A register operand: destination with a write mask, or source with a
// swizzle; both four-component, one immediate index.
struct Operand
{
    uint32_t token;
    uint32_t index;
};

Operand Dest(OperandType type, uint32_t index, uint32_t mask)
{
    return {2u | (mask << 4) | (type << 12) | (1u << 20), index};
}

Operand Source(OperandType type, uint32_t index, uint32_t swizzle)
{
    return {2u | (1u << 2) | (swizzle << 4) | (type << 12) | (1u << 20), index};
}

class Program
{
public:
    void Instruction(Opcode opcode, std::initializer_list<Operand> operands)
    {
        Emit(opcode | static_cast<uint32_t>(1 + 2 * operands.size()) << 24);
        for (const Operand& operand : operands)
        {
            Emit(operand.token);
            Emit(operand.index);
        }
    }
    // iadd dest, source, l(value)
    void AddImmediate(Operand dest, Operand source, uint32_t value)
    {
        Emit(kOpIadd | 7u << 24);
        Emit(dest.token);
        Emit(dest.index);
        Emit(source.token);
        Emit(source.index);
        Emit(1u | (kImmediate << 12));
        Emit(value);
    }
    // mov dest, l(x, y, z, w)
    void MoveImmediate(Operand dest, const uint32_t values[4])
    {
        Emit(kOpMov | 8u << 24);
        Emit(dest.token);
        Emit(dest.index);
        Emit(2u | (kImmediate << 12));
        for (int i = 0; i < 4; ++i)
            Emit(values[i]);
    }
    void DeclareInput(uint32_t index, uint32_t mask) { Declare(kOpDclInput, kInput, index, mask); }
    void DeclareOutput(uint32_t index, uint32_t mask) { Declare(kOpDclOutput, kOutput, index, mask); }
    // A float4 buffer t0.
    void DeclareBuffer()
    {
        Emit(kOpDclResource | (1u << 11) | 4u << 24);
        Emit((kResource << 12) | (1u << 20));
        Emit(0);
        Emit(0x5555);
    }
    // A 2D float4 texture t0 and sampler s0 (pixel programs).
    // Texture t0 of the resource dimension (3 2D, 5 2D array) and sampler s0.
    void DeclareTextureAndSampler(uint32_t dimension = 3)
    {
        Emit(kOpDclResource | (dimension << 11) | 4u << 24);
        Emit((kResource << 12) | (1u << 20));
        Emit(0);
        Emit(0x5555);
        Emit(kOpDclSampler | 3u << 24);
        Emit((kSampler << 12) | (1u << 20));
        Emit(0);
    }
    // A linearly interpolated pixel input.
    void DeclarePixelInput(uint32_t index, uint32_t mask)
    {
        Emit(kOpDclInputPs | (2u << 11) | 3u << 24);
        Emit(2u | (mask << 4) | (kInput << 12) | (1u << 20));
        Emit(index);
    }
    // An output with a system value (the vertex program's position).
    void DeclareOutputSystemValue(uint32_t index, uint32_t mask, uint32_t value)
    {
        Emit(kOpDclOutputSiv | 4u << 24);
        Emit(2u | (mask << 4) | (kOutput << 12) | (1u << 20));
        Emit(index);
        Emit(value);
    }
    // sample dest, coordinates, t0, s0
    void SampleTexture(Operand dest, Operand coordinates)
    {
        Emit(kOpSample | 9u << 24);
        Emit(dest.token);
        Emit(dest.index);
        Emit(coordinates.token);
        Emit(coordinates.index);
        const Operand texture = Source(kResource, 0, kXyzw);
        Emit(texture.token);
        Emit(texture.index);
        Emit((kSampler << 12) | (1u << 20));
        Emit(0);
    }
    // Constant buffer cb<slot> of `registers` float4s, indexed by a register
    // when `dynamic`.
    void DeclareConstantBuffer(uint32_t slot, uint32_t registers, bool dynamic)
    {
        Emit(kOpDclConstantBuffer | (dynamic ? 1u << 11 : 0u) | 4u << 24);
        Emit(2u | (1u << 2) | (kXyzw << 4) | (kConstantBuffer << 12) | (2u << 20));
        Emit(slot);
        Emit(registers);
    }
    // An input carrying a system-generated value.
    void DeclareInputSystemValue(uint32_t index, uint32_t mask, uint32_t value)
    {
        Emit(kOpDclInputSgv | 4u << 24);
        Emit(2u | (mask << 4) | (kInput << 12) | (1u << 20));
        Emit(index);
        Emit(value);
    }
    // mov dest, cb<slot>[reg] (reg < 0: indexed by input v0.x)
    void MoveConstant(Operand dest, uint32_t slot, int32_t reg)
    {
        const bool relative = reg < 0;
        Emit(kOpMov | (relative ? 7u : 6u) << 24);
        Emit(dest.token);
        Emit(dest.index);
        // Index 0 immediate, index 1 immediate or relative.
        Emit(2u | (1u << 2) | (kXyzw << 4) | (kConstantBuffer << 12) | (2u << 20) | (relative ? 2u << 25 : 0u));
        Emit(slot);
        if (relative)
        {
            // v0.x, one component selected.
            Emit(2u | (2u << 2) | (kInput << 12) | (1u << 20));
            Emit(0);
        }
        else
            Emit(static_cast<uint32_t>(reg));
    }
    void DeclareTemps(uint32_t count)
    {
        Emit(kOpDclTemps | 2u << 24);
        Emit(count);
    }
    void Return() { Emit(kOpRet | 1u << 24); }

    // The SHDR data: version (vertex or pixel program 4.0), length in words,
    // tokens.
    std::vector<uint8_t> Finish(bool pixel = false) const
    {
        std::vector<uint32_t> words = {pixel ? 0x00000040u : 0x00010040u, static_cast<uint32_t>(m_Tokens.size() + 2)};
        words.insert(words.end(), m_Tokens.begin(), m_Tokens.end());
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }

private:
    void Emit(uint32_t token) { m_Tokens.push_back(token); }
    void Declare(Opcode opcode, OperandType type, uint32_t index, uint32_t mask)
    {
        Emit(opcode | 3u << 24);
        Emit(2u | (mask << 4) | (type << 12) | (1u << 20));
        Emit(index);
    }

    std::vector<uint32_t> m_Tokens;
};

struct SignatureElement
{
    const char* name;
    uint32_t semanticIndex;
    uint32_t componentType;
    uint32_t reg;
    uint8_t mask;
    // Input: the components read; output: the components never written.
    uint8_t usage;
    uint32_t systemValue = 0;
};

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

std::vector<uint8_t> Signature(const std::vector<SignatureElement>& elements)
{
    std::vector<uint8_t> data(8 + 24 * elements.size(), 0);
    PutWord(data, 0, static_cast<uint32_t>(elements.size()));
    PutWord(data, 4, 8);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const SignatureElement& element = elements[i];
        const size_t at = 8 + 24 * i;
        // Equal names share one text.
        uint32_t nameAt = static_cast<uint32_t>(data.size());
        for (size_t k = 0; k < i; ++k)
        {
            if (std::strcmp(elements[k].name, element.name) == 0)
            {
                std::memcpy(&nameAt, data.data() + 8 + 24 * k, 4);
                break;
            }
        }
        if (nameAt == data.size())
        {
            data.insert(data.end(), element.name, element.name + std::strlen(element.name) + 1);
            while (data.size() % 4 != 0)
                data.push_back(0xAB);
        }
        PutWord(data, at, nameAt);
        PutWord(data, at + 4, element.semanticIndex);
        PutWord(data, at + 8, element.systemValue);
        PutWord(data, at + 12, element.componentType);
        PutWord(data, at + 16, element.reg);
        data[at + 20] = element.mask;
        data[at + 21] = element.usage;
    }
    return data;
}

bool InTable(uint32_t mask, int32_t bones)
{
    bool maskFound = false;
    for (uint32_t known : kSkinningMasks)
        maskFound |= known == mask;
    return maskFound && (bones == 1 || bones == 2 || bones == 4);
}
} // namespace

void SealContainer(std::vector<uint8_t>& container)
{
    if (container.size() < 32)
        return;
    uint32_t checksum[4];
    ComputeDxbcChecksum(container.data() + 20, container.size() - 20, checksum);
    std::memcpy(container.data() + 4, checksum, 16);
}

std::vector<uint8_t> WriteContainer(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
{
    std::vector<uint8_t> bytes(32 + 4 * chunks.size(), 0);
    std::memcpy(bytes.data(), "DXBC", 4);
    PutWord(bytes, 20, 1);
    PutWord(bytes, 28, static_cast<uint32_t>(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        PutWord(bytes, 32 + 4 * i, static_cast<uint32_t>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + 8 + chunks[i].second.size());
        std::memcpy(bytes.data() + at, chunks[i].first.data(), 4);
        PutWord(bytes, at + 4, static_cast<uint32_t>(chunks[i].second.size()));
        std::memcpy(bytes.data() + at + 8, chunks[i].second.data(), chunks[i].second.size());
    }
    PutWord(bytes, 24, static_cast<uint32_t>(bytes.size()));
    SealContainer(bytes);
    return bytes;
}

std::vector<uint8_t> WriteSkinningProgram(uint32_t channelMask, int32_t boneCount)
{
    if (!InTable(channelMask, boneCount))
        return {};
    const bool normal = (channelMask & 0x02) != 0;
    const bool tangent = (channelMask & 0x80) != 0;
    const uint32_t boneMask = boneCount == 4 ? 0xF : boneCount == 2 ? 0x3 : 0x1;

    std::vector<SignatureElement> inputs = {
        {"POSITION", 0, kFloat, 0, 0x7, 0x7},
        {"NORMAL", 0, kFloat, 1, 0x7, static_cast<uint8_t>(normal ? 0x7 : 0)},
        {"TANGENT", 0, kFloat, 2, 0xF, static_cast<uint8_t>(tangent ? 0xF : 0)},
    };
    if (boneCount == 1)
        inputs.push_back({"BONEINDEX", 0, kSint, 3, 0x1, 0x1});
    else
    {
        inputs.push_back({"BLENDWEIGHT", 0, kFloat, 3, static_cast<uint8_t>(boneMask), static_cast<uint8_t>(boneMask)});
        inputs.push_back({"BLENDINDICES", 0, kSint, 4, static_cast<uint8_t>(boneMask), static_cast<uint8_t>(boneMask)});
    }
    const std::vector<SignatureElement> outputs = {
        {"POSITION", 0, kFloat, 0, 0x7, 0x8},
        {"TEXCOORD", 0, kFloat, 1, 0x7, 0x8},
        {"TEXCOORD", 1, kFloat, 2, 0xF, 0x0},
    };

    Program program;
    program.DeclareBuffer();
    for (const SignatureElement& input : inputs)
        program.DeclareInput(input.reg, input.mask);
    for (const SignatureElement& output : outputs)
        program.DeclareOutput(output.reg, output.mask);
    program.DeclareTemps(8);

    // r1..r3: the blended rows; r0.xyz: the rows' element indices; r4..r6:
    // one bone's rows; r7: the position with w = 1.
    const uint32_t indices = boneCount == 1 ? 3 : 4;
    for (int32_t bone = 0; bone < boneCount; ++bone)
    {
        const Operand index = Source(kInput, indices, Replicate(static_cast<uint32_t>(bone)));
        program.Instruction(kOpIadd, {Dest(kTemp, 0, 0x1), index, index});
        program.Instruction(kOpIadd, {Dest(kTemp, 0, 0x1), Source(kTemp, 0, Replicate(0)), index});
        program.AddImmediate(Dest(kTemp, 0, 0x2), Source(kTemp, 0, Replicate(0)), 1);
        program.AddImmediate(Dest(kTemp, 0, 0x4), Source(kTemp, 0, Replicate(0)), 2);
        const uint32_t rows = boneCount == 1 ? 1 : 4;
        for (uint32_t row = 0; row < 3; ++row)
            program.Instruction(
                kOpLd, {Dest(kTemp, rows + row, 0xF), Source(kTemp, 0, Replicate(row)), Source(kResource, 0, kXyzw)});
        if (boneCount == 1)
            continue;
        const Operand weight = Source(kInput, 3, Replicate(static_cast<uint32_t>(bone)));
        for (uint32_t row = 0; row < 3; ++row)
        {
            if (bone == 0)
                program.Instruction(kOpMul, {Dest(kTemp, 1 + row, 0xF), Source(kTemp, 4 + row, kXyzw), weight});
            else
                program.Instruction(kOpMad, {Dest(kTemp, 1 + row, 0xF), Source(kTemp, 4 + row, kXyzw), weight,
                                             Source(kTemp, 1 + row, kXyzw)});
        }
    }

    const uint32_t one[4] = {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u};
    const uint32_t zero[4] = {0, 0, 0, 0};
    program.Instruction(kOpMov, {Dest(kTemp, 7, 0x7), Source(kInput, 0, kXyzw)});
    program.MoveImmediate(Dest(kTemp, 7, 0x8), one);
    for (uint32_t row = 0; row < 3; ++row)
        program.Instruction(kOpDp4,
                            {Dest(kOutput, 0, 1u << row), Source(kTemp, 1 + row, kXyzw), Source(kTemp, 7, kXyzw)});
    if (normal)
    {
        for (uint32_t row = 0; row < 3; ++row)
            program.Instruction(kOpDp3,
                                {Dest(kOutput, 1, 1u << row), Source(kTemp, 1 + row, kXyzx), Source(kInput, 1, kXyzx)});
    }
    else
        program.MoveImmediate(Dest(kOutput, 1, 0x7), zero);
    if (tangent)
    {
        for (uint32_t row = 0; row < 3; ++row)
            program.Instruction(kOpDp3,
                                {Dest(kOutput, 2, 1u << row), Source(kTemp, 1 + row, kXyzx), Source(kInput, 2, kXyzx)});
        program.Instruction(kOpMov, {Dest(kOutput, 2, 0x8), Source(kInput, 2, Replicate(3))});
    }
    else
        program.MoveImmediate(Dest(kOutput, 2, 0xF), zero);
    program.Return();

    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish()}});
}
} // namespace dxbcwriter

namespace dxbcwriter
{
std::vector<uint8_t> WriteBlitVertexProgram()
{
    const std::vector<SignatureElement> inputs = {
        {"POSITION", 0, kFloat, 0, 0x7, 0x7},
        {"TEXCOORD", 0, kFloat, 1, 0x3, 0x3},
    };
    const std::vector<SignatureElement> outputs = {
        {"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
        {"TEXCOORD", 0, kFloat, 1, 0x3, 0xC},
    };
    Program program;
    program.DeclareInput(0, 0x7);
    program.DeclareInput(1, 0x3);
    program.DeclareOutputSystemValue(0, 0xF, kSvPosition);
    program.DeclareOutput(1, 0x3);
    const uint32_t one[4] = {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u};
    program.Instruction(kOpMov, {Dest(kOutput, 0, 0x7), Source(kInput, 0, kXyzw)});
    program.MoveImmediate(Dest(kOutput, 0, 0x8), one);
    program.Instruction(kOpMov, {Dest(kOutput, 1, 0x3), Source(kInput, 1, kXyxx)});
    program.Return();
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish()}});
}

std::vector<uint8_t> WriteBlitPixelProgram()
{
    const std::vector<SignatureElement> inputs = {
        {"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
        {"TEXCOORD", 0, kFloat, 1, 0x3, 0x3},
    };
    const std::vector<SignatureElement> outputs = {
        {"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget},
    };
    Program program;
    program.DeclareTextureAndSampler();
    program.DeclarePixelInput(1, 0x3);
    program.DeclareOutput(0, 0xF);
    program.SampleTexture(Dest(kOutput, 0, 0xF), Source(kInput, 1, kXyxx));
    program.Return();
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish(true)}});
}

std::vector<uint8_t> WriteBlitArrayPixelProgram()
{
    const std::vector<SignatureElement> inputs = {
        {"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
        {"TEXCOORD", 0, kFloat, 1, 0x3, 0x3},
    };
    const std::vector<SignatureElement> outputs = {
        {"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget},
    };
    Program program;
    program.DeclareTextureAndSampler(5);
    program.DeclarePixelInput(1, 0x3);
    program.DeclareOutput(0, 0xF);
    program.DeclareTemps(1);
    // r0 = (s, t, slice 0).
    const uint32_t zero[4] = {0, 0, 0, 0};
    program.Instruction(kOpMov, {Dest(kTemp, 0, 0x3), Source(kInput, 1, kXyxx)});
    program.MoveImmediate(Dest(kTemp, 0, 0x4), zero);
    program.SampleTexture(Dest(kOutput, 0, 0xF), Source(kTemp, 0, kXyzw));
    program.Return();
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish(true)}});
}

std::vector<uint8_t> WriteVertexIdTriangleProgram()
{
    const std::vector<SignatureElement> inputs = {
        {"SV_VertexID", 0, kUint, 0, 0x1, 0x1, kSvVertexId},
    };
    const std::vector<SignatureElement> outputs = {
        {"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
    };
    Program program;
    program.DeclareConstantBuffer(0, 3, true);
    program.DeclareInputSystemValue(0, 0x1, kSvVertexId);
    program.DeclareOutputSystemValue(0, 0xF, kSvPosition);
    program.MoveConstant(Dest(kOutput, 0, 0xF), 0, -1);
    program.Return();
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish()}});
}

std::vector<uint8_t> WriteConstantColorPixelProgram()
{
    const std::vector<SignatureElement> outputs = {
        {"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget},
    };
    Program program;
    program.DeclareConstantBuffer(0, 1, false);
    program.DeclareOutput(0, 0xF);
    program.MoveConstant(Dest(kOutput, 0, 0xF), 0, 0);
    program.Return();
    return WriteContainer({{"ISGN", Signature({})}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish(true)}});
}

std::vector<uint8_t> WriteRawStoreComputeProgram(uint32_t value)
{
    constexpr uint32_t kOpDclThreadGroup = 155;
    constexpr uint32_t kOpDclUavRaw = 157;
    constexpr uint32_t kOpStoreRaw = 166;
    constexpr uint32_t kUnorderedAccess = 30;
    // Shader model 5.0, compute (program type 5).
    std::vector<uint32_t> words = {0x00050050u, 0};
    const uint32_t tokens[] = {
        kOpDclUavRaw | 3u << 24, (kUnorderedAccess << 12) | (1u << 20), 0,
        kOpDclThreadGroup | 4u << 24, 1, 1, 1,
        // store_raw u0.x, l(0), l(value)
        kOpStoreRaw | 7u << 24, 2u | (1u << 4) | (kUnorderedAccess << 12) | (1u << 20), 0,
        1u | (kImmediate << 12), 0, 1u | (kImmediate << 12), value,
        kOpRet | 1u << 24,
    };
    words.insert(words.end(), std::begin(tokens), std::end(tokens));
    words[1] = static_cast<uint32_t>(words.size());
    std::vector<uint8_t> shader(words.size() * 4);
    std::memcpy(shader.data(), words.data(), shader.size());
    return WriteContainer({{"ISGN", Signature({})}, {"OSGN", Signature({})}, {"SHEX", shader}});
}

namespace
{
// Shader model 4 and 5 tokens of the geometry and tessellation programs.
enum : uint32_t
{
    kOpCut = 9,
    kOpEmit = 19,
    kOpDclGsOutputTopology = 92,
    kOpDclGsInputPrimitive = 93,
    kOpDclMaxOutputVertexCount = 94,
    kOpDclInputSiv = 97,
    kOpHsDecls = 113,
    kOpHsControlPointPhase = 114,
    kOpHsForkPhase = 115,
    kOpDclInputControlPointCount = 147,
    kOpDclOutputControlPointCount = 148,
    kOpDclTessDomain = 149,
    kOpDclTessPartitioning = 150,
    kOpDclTessOutputPrimitive = 151,
    kOpDclHsMaxTessFactor = 152,
};
enum : uint32_t
{
    kOutputControlPointId = 22,
    kInputControlPoint = 25,
    kInputDomainPoint = 28,
};
// The tokenized names of the triangle domain's factors, and the
// signature's.
constexpr uint32_t kNameTriUEdge = 17;
constexpr uint32_t kNameTriInside = 20;
constexpr uint32_t kSvTessFactor = 13;
constexpr uint32_t kSvInsideTessFactor = 14;
constexpr uint32_t kFloatOne = 0x3F800000u;

// A four-component operand of a control-point array: [vertex][register].
uint32_t ControlPointOperand(uint32_t type, uint32_t maskOrSwizzle, bool source, bool relativeVertex = false)
{
    return 2u | (source ? 1u << 2 : 0u) | (maskOrSwizzle << 4) | (type << 12) | (2u << 20) |
           (relativeVertex ? 2u << 22 : 0u);
}

std::vector<uint8_t> ShaderChunk(uint32_t version, const std::vector<uint32_t>& tokens)
{
    std::vector<uint32_t> words = {version, static_cast<uint32_t>(tokens.size() + 2)};
    words.insert(words.end(), tokens.begin(), tokens.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<SignatureElement> TriangleFactors(bool written)
{
    const uint8_t usage = written ? 0xE : 0x0;
    return {
        {"SV_TessFactor", 0, kFloat, 0, 0x1, usage, kSvTessFactor},
        {"SV_TessFactor", 1, kFloat, 1, 0x1, usage, kSvTessFactor},
        {"SV_TessFactor", 2, kFloat, 2, 0x1, usage, kSvTessFactor},
        {"SV_InsideTessFactor", 0, kFloat, 3, 0x1, usage, kSvInsideTessFactor},
    };
}
} // namespace

std::vector<uint8_t> WriteTrianglePassGeometryProgram()
{
    const std::vector<SignatureElement> position = {{"SV_Position", 0, kFloat, 0, 0xF, 0xF, kSvPosition}};
    const std::vector<SignatureElement> output = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition}};
    std::vector<uint32_t> tokens = {
        // dcl_input_siv v[3][0].xyzw, position
        kOpDclInputSiv | 5u << 24, ControlPointOperand(kInput, 0xF, false), 3, 0, kSvPosition,
        // dcl_inputprimitive triangle; dcl_outputtopology trianglestrip
        kOpDclGsInputPrimitive | 3u << 11 | 1u << 24,
        kOpDclGsOutputTopology | 5u << 11 | 1u << 24,
        // dcl_output_siv o0.xyzw, position; dcl_maxout 3
        kOpDclOutputSiv | 4u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0, kSvPosition,
        kOpDclMaxOutputVertexCount | 2u << 24, 3,
    };
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        // mov o0.xyzw, v[vertex][0].xyzw; emit
        const uint32_t move[] = {kOpMov | 6u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 ControlPointOperand(kInput, kXyzw, true), vertex, 0, kOpEmit | 1u << 24};
        tokens.insert(tokens.end(), std::begin(move), std::end(move));
    }
    tokens.push_back(kOpCut | 1u << 24);
    tokens.push_back(kOpRet | 1u << 24);
    return WriteContainer({{"ISGN", Signature(position)}, {"OSGN", Signature(output)},
                           {"SHDR", ShaderChunk(0x00020040u, tokens)}});
}

std::vector<uint8_t> WritePassHullProgram()
{
    const std::vector<SignatureElement> input = {{"SV_Position", 0, kFloat, 0, 0xF, 0xF, kSvPosition}};
    const std::vector<SignatureElement> output = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition}};
    const uint32_t outputO0 = 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20);
    std::vector<uint32_t> tokens = {
        kOpHsDecls | 1u << 24,
        kOpDclInputControlPointCount | 3u << 11 | 1u << 24,
        kOpDclOutputControlPointCount | 3u << 11 | 1u << 24,
        // domain_tri, partitioning_integer, output_triangle_cw
        kOpDclTessDomain | 2u << 11 | 1u << 24,
        kOpDclTessPartitioning | 1u << 11 | 1u << 24,
        kOpDclTessOutputPrimitive | 3u << 11 | 1u << 24,
        kOpDclHsMaxTessFactor | 2u << 24, kFloatOne,
        // The control points as they came.
        kOpHsControlPointPhase | 1u << 24,
        kOpDclInput | 2u << 24, 1u | (kOutputControlPointId << 12),
        kOpDclInput | 4u << 24, ControlPointOperand(kInputControlPoint, 0xF, false), 3, 0,
        kOpDclOutput | 3u << 24, outputO0, 0,
        // mov o0.xyzw, vicp[vOutputControlPointID][0].xyzw
        kOpMov | 6u << 24, outputO0, 0, ControlPointOperand(kInputControlPoint, kXyzw, true, true),
        1u | (kOutputControlPointId << 12), 0,
        kOpRet | 1u << 24,
        // Every factor 1.
        kOpHsForkPhase | 1u << 24,
    };
    for (uint32_t factor = 0; factor < 4; ++factor)
    {
        const uint32_t name = factor < 3 ? kNameTriUEdge + factor : kNameTriInside;
        const uint32_t declare[] = {kOpDclOutputSiv | 4u << 24, 2u | (0x1u << 4) | (kOutput << 12) | (1u << 20), factor,
                                    name};
        tokens.insert(tokens.end(), std::begin(declare), std::end(declare));
    }
    for (uint32_t factor = 0; factor < 4; ++factor)
    {
        const uint32_t move[] = {kOpMov | 5u << 24, 2u | (0x1u << 4) | (kOutput << 12) | (1u << 20), factor,
                                 1u | (kImmediate << 12), kFloatOne};
        tokens.insert(tokens.end(), std::begin(move), std::end(move));
    }
    tokens.push_back(kOpRet | 1u << 24);
    return WriteContainer({{"ISGN", Signature(input)}, {"OSGN", Signature(output)},
                           {"PCSG", Signature(TriangleFactors(true))}, {"SHEX", ShaderChunk(0x00030050u, tokens)}});
}

std::vector<uint8_t> WritePassDomainProgram()
{
    const std::vector<SignatureElement> input = {{"SV_Position", 0, kFloat, 0, 0xF, 0xF, kSvPosition}};
    const std::vector<SignatureElement> output = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition}};
    const uint32_t temp0 = 2u | (0xFu << 4) | (kTemp << 12) | (1u << 20);
    const uint32_t temp0Source = 2u | (1u << 2) | (kXyzw << 4) | (kTemp << 12) | (1u << 20);
    const auto domain = [](uint32_t component) {
        return 2u | (1u << 2) | (Replicate(component) << 4) | (kInputDomainPoint << 12);
    };
    const uint32_t point = ControlPointOperand(kInputControlPoint, kXyzw, true);
    const std::vector<uint32_t> tokens = {
        kOpDclInputControlPointCount | 3u << 11 | 1u << 24,
        kOpDclTessDomain | 2u << 11 | 1u << 24,
        // dcl_input vDomain.xyz; dcl_input vicp[3][0].xyzw
        kOpDclInput | 2u << 24, 2u | (0x7u << 4) | (kInputDomainPoint << 12),
        kOpDclInput | 4u << 24, ControlPointOperand(kInputControlPoint, 0xF, false), 3, 0,
        kOpDclOutputSiv | 4u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0, kSvPosition,
        kOpDclTemps | 2u << 24, 1,
        // mul r0, vDomain.yyyy, vicp[1][0]
        kOpMul | 7u << 24, temp0, 0, domain(1), point, 1, 0,
        // mad r0, vDomain.xxxx, vicp[0][0], r0
        kOpMad | 9u << 24, temp0, 0, domain(0), point, 0, 0, temp0Source, 0,
        // mad o0, vDomain.zzzz, vicp[2][0], r0
        kOpMad | 9u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0, domain(2), point, 2, 0, temp0Source, 0,
        kOpRet | 1u << 24,
    };
    return WriteContainer({{"ISGN", Signature(input)}, {"PCSG", Signature(TriangleFactors(false))},
                           {"OSGN", Signature(output)}, {"SHEX", ShaderChunk(0x00040050u, tokens)}});
}

std::vector<uint8_t> WriteD3D12Blob(const std::vector<uint8_t>& container, const uint8_t counts[5])
{
    std::vector<uint8_t> blob = {1, counts[0], counts[1], counts[2], counts[3], counts[4]};
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}
} // namespace dxbcwriter
