/*
 * Builds Direct3D shader programs as bytes in memory, token by token, without a shader compiler. A
 * program writer lists its input and output signatures, appends declarations and then
 * instructions, and hands the pieces to WriteContainer, which joins them as tagged chunks and
 * seals the result with a checksum. Tokens are gathered by small builder classes, by helpers that
 * append operand word lists, or as plain arrays. Writers share no mutable state. Register numbers
 * and masks stand in both the signature and the declarations; they must agree, and nothing here
 * compares them.
 */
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
    // An opcode fills the low bits of an instruction's first word; the instruction's length in
    // words, that first word included, starts at bit 24. A return is one word: kOpRet | 1u << 24.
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

// The register file an operand names, placed at bit 12 of the operand token.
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

// Value types as signature records state them.
enum ComponentType : uint32_t
{
    kUint = 1,
    kSint = 2,
    kFloat = 3,
};

// Two bits for each component, x lowest: 0xE4 is binary 11 10 01 00, which picks w, z, y, x from
// the top down.
constexpr uint32_t kXyzw = 0xE4; // swizzle x y z w
// Binary 00 10 01 00: x, y, z and x again. Used where three components matter, so that no fourth
// one is read.
constexpr uint32_t kXyzx = 0x24;
// The same for two components: x, y, then x twice.
constexpr uint32_t kXyxx = 0x04;

// Signature system values.
constexpr uint32_t kSvPosition = 1;
// Position and vertex id use the same number in the signature and in the declaration token.
constexpr uint32_t kSvVertexId = 6;
// Appears in signatures only; the pixel programs declare their colour as an ordinary output.
constexpr uint32_t kSvTarget = 64;

// 0x55 is binary 01 01 01 01, so the product repeats the component in the four fields: component 2
// gives 0xAA, which is zzzz.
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

// The low 2 means four components, the mask sits at bits 4 to 7, and bit 20 says that one index
// follows. Dest(kTemp, 7, 0x8), which is r7.w, has the token 0x00100082.
Operand Dest(OperandType type, uint32_t index, uint32_t mask)
{
    return {2u | (mask << 4) | (type << 12) | (1u << 20), index};
}

// Bit 2 switches the selector from a write mask to a swizzle. Source(kInput, 0, kXyzw) gives
// 0x00101E46.
Operand Source(OperandType type, uint32_t index, uint32_t swizzle)
{
    return {2u | (1u << 2) | (swizzle << 4) | (type << 12) | (1u << 20), index};
}

// Gathers the tokens of one program in the order of the calls. Declarations have to come before
// instructions and Return last; Finish then adds the header. The order is left to the caller.
class Program
{
public:
    // Takes operands of one token and one index, so the length is 1 + 2n: a mov is 5 words and a
    // mad 9. Immediates and constant buffers have other sizes and need the methods below.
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
        // Seven words: the opcode, two for the destination, two for the source, and a
        // one-component immediate of a token and its value.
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
        // Eight words: the opcode, two for the destination, the immediate's token and four values.
        // The values are raw bits, so 1.0 is passed as 0x3F800000.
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
        // Dimension 1 at bit 11 stands for a buffer. The last word has four bits for each returned
        // component, 5 meaning float.
        Emit(kOpDclResource | (1u << 11) | 4u << 24);
        Emit((kResource << 12) | (1u << 20));
        Emit(0);
        Emit(0x5555);
    }
    // A 2D float4 texture t0 and sampler s0 (pixel programs).
    // Texture t0 of the resource dimension (3 2D, 5 2D array) and sampler s0.
    void DeclareTextureAndSampler(uint32_t dimension = 3)
    {
        // Two declarations, of four and three words. The operands carry a register but no
        // components, so their low bits are zero.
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
        // The 2 at bit 11 is the interpolation mode, which vertex inputs do not have.
        Emit(kOpDclInputPs | (2u << 11) | 3u << 24);
        Emit(2u | (mask << 4) | (kInput << 12) | (1u << 20));
        Emit(index);
    }
    // An output with a system value (the vertex program's position).
    void DeclareOutputSystemValue(uint32_t index, uint32_t mask, uint32_t value)
    {
        // One word longer than a plain output: the system value follows the register.
        Emit(kOpDclOutputSiv | 4u << 24);
        Emit(2u | (mask << 4) | (kOutput << 12) | (1u << 20));
        Emit(index);
        Emit(value);
    }
    // sample dest, coordinates, t0, s0
    void SampleTexture(Operand dest, Operand coordinates)
    {
        // Nine words: the opcode and four operands of two words each. The coordinates' swizzle
        // must cover what the declared texture needs, two components for a 2D texture and three
        // for an array.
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
        // Bit 11 is set when a register picks the element. The operand has two indices, here the
        // slot and the number of registers.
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
        // A negative register asks for the indexed form. That form also needs the buffer declared
        // as dynamic and v0.x declared as an input.
        const bool relative = reg < 0;
        // The relative index is an operand of two words where the fixed one takes a single word,
        // hence 7 against 6.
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
        // Reserves r0 up to count - 1, so the count must exceed the highest temporary used.
        Emit(kOpDclTemps | 2u << 24);
        Emit(count);
    }
    void Return() { Emit(kOpRet | 1u << 24); }

    // The SHDR data: version (vertex or pixel program 4.0), length in words,
    // tokens.
    std::vector<uint8_t> Finish(bool pixel = false) const
    {
        // The upper half of the version is the program type, 0 pixel and 1 vertex, and 0x40 is
        // version 4.0. The length counts these two header words too, hence the + 2.
        std::vector<uint32_t> words = {pixel ? 0x00000040u : 0x00010040u, static_cast<uint32_t>(m_Tokens.size() + 2)};
        words.insert(words.end(), m_Tokens.begin(), m_Tokens.end());
        std::vector<uint8_t> bytes(words.size() * 4);
        // Copies the words in the host's byte order, which must be little-endian as the format is.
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

// One input or output as the signature chunk lists it. The register and mask must match the
// program's declaration, and the name and index are what the neighbouring stage or the vertex
// layout is matched by.
struct SignatureElement
{
    const char* name;
    uint32_t semanticIndex;
    uint32_t componentType;
    uint32_t reg;
    // One bit for each component, x lowest. A three-component output that is fully written has
    // mask 0x7 and usage 0x8, the absent w.
    uint8_t mask;
    // Input: the components read; output: the components never written.
    uint8_t usage;
    // Zero for ordinary elements; WriteD3D12SkinningKernel also uses it to choose the kind of
    // input declaration.
    uint32_t systemValue = 0;
};

// Overwrites four bytes and does not grow the vector, so the caller must have sized it beforehand.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Lays out a count, the offset of the first record, one 24-byte record for each element, and then
// the name texts. An empty list gives just the first 8 bytes.
std::vector<uint8_t> Signature(const std::vector<SignatureElement>& elements)
{
    std::vector<uint8_t> data(8 + 24 * elements.size(), 0);
    PutWord(data, 0, static_cast<uint32_t>(elements.size()));
    PutWord(data, 4, 8);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const SignatureElement& element = elements[i];
        // Offsets are counted from the start of the chunk's data, and so are the name offsets
        // stored in the records.
        const size_t at = 8 + 24 * i;
        // Equal names share one text.
        uint32_t nameAt = static_cast<uint32_t>(data.size());
        // Finds an earlier element of the same name and reads back the offset already written to
        // its record, so both TEXCOORD elements of a program point to one text.
        for (size_t k = 0; k < i; ++k)
        {
            if (std::strcmp(elements[k].name, element.name) == 0)
            {
                std::memcpy(&nameAt, data.data() + 8 + 24 * k, 4);
                break;
            }
        }
        // A reused text lies before the end of the data, so equality here means that the name is
        // new.
        if (nameAt == data.size())
        {
            data.insert(data.end(), element.name, element.name + std::strlen(element.name) + 1);
            // Pads to a multiple of four so that the next text starts aligned: TEXCOORD with its
            // zero is 9 bytes and becomes 12.
            while (data.size() % 4 != 0)
                data.push_back(0xAB);
        }
        PutWord(data, at, nameAt);
        PutWord(data, at + 4, element.semanticIndex);
        PutWord(data, at + 8, element.systemValue);
        PutWord(data, at + 12, element.componentType);
        PutWord(data, at + 16, element.reg);
        // The mask and usage take one byte each; the record's last two bytes keep the zero they
        // were created with.
        data[at + 20] = element.mask;
        data[at + 21] = element.usage;
    }
    return data;
}

// Guards both skinning writers: the mask must be one of kSkinningMasks and the bone count 1, 2 or
// 4.
bool InTable(uint32_t mask, int32_t bones)
{
    bool maskFound = false;
    for (uint32_t known : kSkinningMasks)
        maskFound |= known == mask;
    return maskFound && (bones == 1 || bones == 2 || bones == 4);
}
} // namespace

// Stores the checksum of everything from byte 20 on in bytes 4 to 19. It must be the last change
// to a container; a byte altered later needs a new seal. A vector shorter than the 32-byte header
// is left alone.
void SealContainer(std::vector<uint8_t>& container)
{
    if (container.size() < 32)
        return;
    uint32_t checksum[4];
    ComputeDxbcChecksum(container.data() + 20, container.size() - 20, checksum);
    std::memcpy(container.data() + 4, checksum, 16);
}

// Builds the header, a table of chunk offsets, and then the chunks, each a four-character tag, its
// size and its data. Chunks keep the order given, and a tag must have at least four characters.
std::vector<uint8_t> WriteContainer(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
{
    std::vector<uint8_t> bytes(32 + 4 * chunks.size(), 0);
    std::memcpy(bytes.data(), "DXBC", 4);
    PutWord(bytes, 20, 1);
    PutWord(bytes, 28, static_cast<uint32_t>(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i)
    {
        // The chunk starts at the present end of the data, so its offset is taken before the
        // vector grows. With three chunks the first offset is 32 + 12 = 44.
        PutWord(bytes, 32 + 4 * i, static_cast<uint32_t>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + 8 + chunks[i].second.size());
        std::memcpy(bytes.data() + at, chunks[i].first.data(), 4);
        PutWord(bytes, at + 4, static_cast<uint32_t>(chunks[i].second.size()));
        std::memcpy(bytes.data() + at + 8, chunks[i].second.data(), chunks[i].second.size());
    }
    // The total size is known only now, and it must be in place before the seal because the
    // checksum covers it.
    PutWord(bytes, 24, static_cast<uint32_t>(bytes.size()));
    SealContainer(bytes);
    return bytes;
}

// Writes a vertex program that blends the bone matrices of a vertex and applies them to position,
// normal and tangent. The bones come from buffer t0 as three float4 rows each. A mask or bone
// count outside the table gives an empty vector, which callers must expect.
std::vector<uint8_t> WriteSkinningProgram(uint32_t channelMask, int32_t boneCount)
{
    if (!InTable(channelMask, boneCount))
        return {};
    // Bit 0x02 of the channel mask stands for normals and bit 0x80 for tangents, here and in the
    // Direct3D 12 kernels.
    const bool normal = (channelMask & 0x02) != 0;
    const bool tangent = (channelMask & 0x80) != 0;
    // One component for each bone, used for both the weights and the indices.
    const uint32_t boneMask = boneCount == 4 ? 0xF : boneCount == 2 ? 0x3 : 0x1;

    // Normal and tangent stay in the signature even when the mask leaves them out; only their
    // usage drops to zero. The first three registers are therefore the same for all masks.
    std::vector<SignatureElement> inputs = {
        {"POSITION", 0, kFloat, 0, 0x7, 0x7},
        {"NORMAL", 0, kFloat, 1, 0x7, static_cast<uint8_t>(normal ? 0x7 : 0)},
        {"TANGENT", 0, kFloat, 2, 0xF, static_cast<uint8_t>(tangent ? 0xF : 0)},
    };
    // A single bone needs no weight, so its index takes register 3, where the weights are
    // otherwise.
    if (boneCount == 1)
        inputs.push_back({"BONEINDEX", 0, kSint, 3, 0x1, 0x1});
    else
    {
        inputs.push_back({"BLENDWEIGHT", 0, kFloat, 3, static_cast<uint8_t>(boneMask), static_cast<uint8_t>(boneMask)});
        inputs.push_back({"BLENDINDICES", 0, kSint, 4, static_cast<uint8_t>(boneMask), static_cast<uint8_t>(boneMask)});
    }
    // The outputs do not depend on the mask either, which is why the channels left out are written
    // as zeros further down.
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
        // Three steps make the buffer elements of the bone's rows: twice the index, plus the
        // index, then 1 and 2 added. Bone 5 gives 15, 16 and 17 in r0.x, r0.y and r0.z.
        program.Instruction(kOpIadd, {Dest(kTemp, 0, 0x1), index, index});
        program.Instruction(kOpIadd, {Dest(kTemp, 0, 0x1), Source(kTemp, 0, Replicate(0)), index});
        program.AddImmediate(Dest(kTemp, 0, 0x2), Source(kTemp, 0, Replicate(0)), 1);
        program.AddImmediate(Dest(kTemp, 0, 0x4), Source(kTemp, 0, Replicate(0)), 2);
        // A single bone is loaded straight into r1 to r3, where the blended rows are expected;
        // otherwise the rows go to r4 to r6 first.
        const uint32_t rows = boneCount == 1 ? 1 : 4;
        for (uint32_t row = 0; row < 3; ++row)
            program.Instruction(
                kOpLd, {Dest(kTemp, rows + row, 0xF), Source(kTemp, 0, Replicate(row)), Source(kResource, 0, kXyzw)});
        // With one bone there is nothing to weigh, and no weight input exists.
        if (boneCount == 1)
            continue;
        const Operand weight = Source(kInput, 3, Replicate(static_cast<uint32_t>(bone)));
        for (uint32_t row = 0; row < 3; ++row)
        {
            // The first bone multiplies and so sets r1 to r3, which hold nothing defined before;
            // later bones add to them. Weights 0.75 and 0.25 leave 0.75 A + 0.25 B. The weights
            // are not normalised here.
            if (bone == 0)
                program.Instruction(kOpMul, {Dest(kTemp, 1 + row, 0xF), Source(kTemp, 4 + row, kXyzw), weight});
            else
                program.Instruction(kOpMad, {Dest(kTemp, 1 + row, 0xF), Source(kTemp, 4 + row, kXyzw), weight,
                                             Source(kTemp, 1 + row, kXyzw)});
        }
    }

    const uint32_t one[4] = {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u};
    const uint32_t zero[4] = {0, 0, 0, 0};
    // The position input has three components. Setting w to 1 makes the four-component products
    // below add the translation held in each row's w.
    program.Instruction(kOpMov, {Dest(kTemp, 7, 0x7), Source(kInput, 0, kXyzw)});
    program.MoveImmediate(Dest(kTemp, 7, 0x8), one);
    // A product yields one number, so each row writes one component: masks 1, 2 and 4 for x, y and
    // z.
    for (uint32_t row = 0; row < 3; ++row)
        program.Instruction(kOpDp4,
                            {Dest(kOutput, 0, 1u << row), Source(kTemp, 1 + row, kXyzw), Source(kTemp, 7, kXyzw)});
    // Three-component products leave out the translation, which must not move a direction. The
    // result is not normalised.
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
        // The tangent's w goes through unchanged; it is no part of the direction.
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
// Passes the quad through untransformed: its positions must already be in clip space, with w set
// to 1 here. The coordinate leaves in register 1, where the blit pixel programs read it.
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

// Writes the sampled texel unchanged, so filtering depends on the sampler bound at s0. The
// position is listed in the input signature to match the vertex program, but it is not declared
// because nothing reads it.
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

// Like the blit pixel program, but for an array texture, of which it shows slice 0.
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
    // The coordinate input has two components and an array needs a third, so both are put together
    // in a temporary. Its w stays unset; the sample does not read it.
    program.Instruction(kOpMov, {Dest(kTemp, 0, 0x3), Source(kInput, 1, kXyxx)});
    program.MoveImmediate(Dest(kTemp, 0, 0x4), zero);
    program.SampleTexture(Dest(kOutput, 0, 0xF), Source(kTemp, 0, kXyzw));
    program.Return();
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish(true)}});
}

// Draws without vertex buffers: the vertex id picks a clip-space position from cb0. The buffer has
// three registers, so the draw is meant for vertices 0 to 2.
std::vector<uint8_t> WriteVertexIdTriangleProgram()
{
    const std::vector<SignatureElement> inputs = {
        {"SV_VertexID", 0, kUint, 0, 0x1, 0x1, kSvVertexId},
    };
    const std::vector<SignatureElement> outputs = {
        {"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
    };
    Program program;
    // Declared as dynamic because the register comes from v0.x; a fixed-index declaration would
    // not fit the mov below.
    program.DeclareConstantBuffer(0, 3, true);
    program.DeclareInputSystemValue(0, 0x1, kSvVertexId);
    program.DeclareOutputSystemValue(0, 0xF, kSvPosition);
    program.MoveConstant(Dest(kOutput, 0, 0xF), 0, -1);
    program.Return();
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)}, {"SHDR", program.Finish()}});
}

// Writes cb0[0] to the target. With no inputs its input signature is an empty list, but the chunk
// is still present.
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

// A compute program with one thread a group that stores `value` as the 32-bit word at byte 0 of
// the raw buffer u0.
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
    // Fills the zero left in the second word, now that the count, header included, is known.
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
    // Topology, domain and control point counts are packed into the opcode word from bit 11 on, so
    // most of these declarations are a single word.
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
    // Further operand types, placed at bit 12 like those of OperandType.
    kOutputControlPointId = 22,
    kInputControlPoint = 25,
    kInputDomainPoint = 28,
};
// The tokenized names of the triangle domain's factors, and the
// signature's.
constexpr uint32_t kNameTriUEdge = 17;
// In the tokens the three edges have names of their own, 17, 18 and 19, followed by 20 for the
// inside.
constexpr uint32_t kNameTriInside = 20;
// The signature gives the three edges one value and tells them apart by semantic index, so these
// numbers must not be exchanged with the token names above.
constexpr uint32_t kSvTessFactor = 13;
constexpr uint32_t kSvInsideTessFactor = 14;
constexpr uint32_t kFloatOne = 0x3F800000u;

// A four-component operand of a control-point array: [vertex][register].
uint32_t ControlPointOperand(uint32_t type, uint32_t maskOrSwizzle, bool source, bool relativeVertex = false)
{
    // Two indices, vertex and register, follow as separate words from the caller. With a relative
    // vertex, bit 23 marks the first index as an operand, and two words take its place.
    return 2u | (source ? 1u << 2 : 0u) | (maskOrSwizzle << 4) | (type << 12) | (2u << 20) |
           (relativeVertex ? 2u << 22 : 0u);
}

// Puts the version and the length in front of a plain token list, as Program::Finish does for its
// own. The upper half of the version is the program type and the low byte the shader model.
std::vector<uint8_t> ShaderChunk(uint32_t version, const std::vector<uint32_t>& tokens)
{
    std::vector<uint32_t> words = {version, static_cast<uint32_t>(tokens.size() + 2)};
    words.insert(words.end(), tokens.begin(), tokens.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// The patch constants shared by the hull and domain programs: edges in registers 0 to 2 and the
// inside in 3, each in x. When written, usage 0xE marks y, z and w as never written; the domain
// program reads none of them, hence 0.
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

// Emits the incoming triangle unchanged as a strip of three vertices.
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
    // Seven words a vertex, six for the mov and one for the emit. The output has to be complete
    // before its emit.
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        // mov o0.xyzw, v[vertex][0].xyzw; emit
        const uint32_t move[] = {kOpMov | 6u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 ControlPointOperand(kInput, kXyzw, true), vertex, 0, kOpEmit | 1u << 24};
        tokens.insert(tokens.end(), std::begin(move), std::end(move));
    }
    // Ends the strip, so that the next triangle does not join onto this one.
    tokens.push_back(kOpCut | 1u << 24);
    tokens.push_back(kOpRet | 1u << 24);
    return WriteContainer({{"ISGN", Signature(position)}, {"OSGN", Signature(output)},
                           {"SHDR", ShaderChunk(0x00020040u, tokens)}});
}

// Copies three control points and sets the tessellation factors to 1, which leaves each triangle
// undivided. The token stream has three parts in fixed order: the declarations, the phase run for
// each control point, and the fork phase that writes the factors.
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
    // The phase's declarations must precede its instructions, so there are two loops. Factors 0 to
    // 2 get the names 17 to 19 and factor 3 gets 20.
    for (uint32_t factor = 0; factor < 4; ++factor)
    {
        const uint32_t name = factor < 3 ? kNameTriUEdge + factor : kNameTriInside;
        const uint32_t declare[] = {kOpDclOutputSiv | 4u << 24, 2u | (0x1u << 4) | (kOutput << 12) | (1u << 20), factor,
                                    name};
        tokens.insert(tokens.end(), std::begin(declare), std::end(declare));
    }
    for (uint32_t factor = 0; factor < 4; ++factor)
    {
        // Five words: a one-component immediate takes two where a full one takes five.
        const uint32_t move[] = {kOpMov | 5u << 24, 2u | (0x1u << 4) | (kOutput << 12) | (1u << 20), factor,
                                 1u | (kImmediate << 12), kFloatOne};
        tokens.insert(tokens.end(), std::begin(move), std::end(move));
    }
    tokens.push_back(kOpRet | 1u << 24);
    return WriteContainer({{"ISGN", Signature(input)}, {"OSGN", Signature(output)},
                           {"PCSG", Signature(TriangleFactors(true))}, {"SHEX", ShaderChunk(0x00030050u, tokens)}});
}

// Places each generated vertex at x P0 + y P1 + z P2, where x, y and z are its domain coordinates.
// At (1, 0, 0) this is the first control point, so with factors of 1 the original triangle comes
// out. It reads what WritePassHullProgram writes.
std::vector<uint8_t> WritePassDomainProgram()
{
    const std::vector<SignatureElement> input = {{"SV_Position", 0, kFloat, 0, 0xF, 0xF, kSvPosition}};
    const std::vector<SignatureElement> output = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition}};
    const uint32_t temp0 = 2u | (0xFu << 4) | (kTemp << 12) | (1u << 20);
    const uint32_t temp0Source = 2u | (1u << 2) | (kXyzw << 4) | (kTemp << 12) | (1u << 20);
    // The domain point has no index, so the operand is one word. That makes the mul 7 words: 1 + 2
    // + 1 + 3.
    const auto domain = [](uint32_t component) {
        return 2u | (1u << 2) | (Replicate(component) << 4) | (kInputDomainPoint << 12);
    };
    // The same token serves the three control points; the vertex and register words after it tell
    // them apart.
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
    // The version 0x00040050 marks a domain program of shader model 5.0. The factor signature must
    // describe the same registers as the hull program's.
    return WriteContainer({{"ISGN", Signature(input)}, {"PCSG", Signature(TriangleFactors(false))},
                           {"OSGN", Signature(output)}, {"SHEX", ShaderChunk(0x00040050u, tokens)}});
}

namespace
{
// Shader model 5 compute tokens.
enum : uint32_t
{
    kOpImad = 35,
    kOpDclThreadGroupSize = 155,
    kOpDclUavStructured = 158,
    kOpStoreStructured = 168,
    kOpImmAtomicAlloc = 178,
    kOperandUav = 30,
    kOperandThreadId = 32,
};
// With one group the thread ids run from 0 to 63 in x.
constexpr uint32_t kComputeGroupSize = 64;

// r<index>.x as destination, r<index>.x as source, vThreadID.x as source.
uint32_t TempX(bool source)
{
    // A source selects one component and a destination has a mask, so the tokens differ. The
    // register index is a separate word that the caller adds.
    return source ? 2u | (2u << 2) | (kTemp << 12) | (1u << 20) : 2u | (1u << 4) | (kTemp << 12) | (1u << 20);
}
// The thread id has no index: this one word is the whole operand, which the lengths below rely on.
constexpr uint32_t kThreadIdX = 2u | (2u << 2) | (kOperandThreadId << 12);

// dcl_uav_structured u0, 4; dcl_input vThreadID.x; dcl_temps;
// dcl_thread_group 64, 1, 1 (the counter of an append buffer is the one
// its view names).
std::vector<uint32_t> ComputeDeclarations(uint32_t temps)
{
    // The 4 after u0 is the structure's stride in bytes, so each element is one 32-bit word.
    // `temps` must cover the registers that the caller's code uses.
    return {
        kOpDclUavStructured | 4u << 24, (kOperandUav << 12) | (1u << 20), 0, 4,
        kOpDclInput | 2u << 24, 2u | (1u << 4) | (kOperandThreadId << 12),
        kOpDclTemps | 2u << 24, temps,
        kOpDclThreadGroupSize | 4u << 24, kComputeGroupSize, 1, 1,
    };
}

// imad r<temp>.x, vThreadID.x, l(scale), l(bias)
void AppendScaledThreadId(std::vector<uint32_t>& tokens, uint32_t temp, uint32_t scale, uint32_t bias)
{
    // Makes a value that depends on the thread, so that results can be told apart: with scale 3
    // and bias 1, thread 10 gets 31.
    const uint32_t words[] = {kOpImad | 8u << 24, TempX(false), temp, kThreadIdX, 1u | (kImmediate << 12), scale,
                              1u | (kImmediate << 12), bias};
    tokens.insert(tokens.end(), std::begin(words), std::end(words));
}

// store_structured u0.x, <element>, l(0), r<value>.x (the element a
// register or vThreadID.x).
void AppendStructuredStore(std::vector<uint32_t>& tokens, bool elementFromTemp, uint32_t elementTemp,
                           uint32_t valueTemp)
{
    // The element address is two words as a register and one as the thread id, hence 9 or 8.
    // elementTemp is ignored in the second case.
    tokens.push_back(kOpStoreStructured | (elementFromTemp ? 9u : 8u) << 24);
    tokens.push_back(2u | (1u << 4) | (kOperandUav << 12) | (1u << 20));
    tokens.push_back(0);
    if (elementFromTemp)
    {
        tokens.push_back(TempX(true));
        tokens.push_back(elementTemp);
    }
    else
        tokens.push_back(kThreadIdX);
    const uint32_t rest[] = {1u | (kImmediate << 12), 0, TempX(true), valueTemp};
    tokens.insert(tokens.end(), std::begin(rest), std::end(rest));
}

std::vector<uint8_t> ComputeContainer(const std::vector<uint32_t>& tokens)
{
    // Compute programs have no inputs or outputs of the signature kind, so both lists are empty.
    return WriteContainer(
        {{"ISGN", Signature({})}, {"OSGN", Signature({})}, {"SHEX", ShaderChunk(0x00050050u, tokens)}});
}
} // namespace

// Thread i stores 3i + 1 in element i of u0, so element 5 holds 16. The buffer needs an element
// for each thread dispatched.
std::vector<uint8_t> WriteStructuredStoreComputeProgram()
{
    std::vector<uint32_t> tokens = ComputeDeclarations(1);
    AppendScaledThreadId(tokens, 0, 3, 1);
    AppendStructuredStore(tokens, false, 0, 0);
    tokens.push_back(kOpRet | 1u << 24);
    return ComputeContainer(tokens);
}

// Each thread takes a slot from the counter of u0 and stores 2i + 5 there. The order of the
// threads is not fixed, so only the set of values is: one group leaves the odd numbers from 5 to
// 131 in some order.
std::vector<uint8_t> WriteAppendComputeProgram()
{
    std::vector<uint32_t> tokens = ComputeDeclarations(2);
    // imm_atomic_alloc r0.x, u0
    const uint32_t alloc[] = {kOpImmAtomicAlloc | 5u << 24, TempX(false), 0, (kOperandUav << 12) | (1u << 20), 0};
    tokens.insert(tokens.end(), std::begin(alloc), std::end(alloc));
    AppendScaledThreadId(tokens, 1, 2, 5);
    // The element is the slot in r0, not the thread id, and the value comes from r1.
    AppendStructuredStore(tokens, true, 0, 1);
    tokens.push_back(kOpRet | 1u << 24);
    return ComputeContainer(tokens);
}

// The raw-buffer counterpart of the structured store: addresses are in bytes, so the thread id is
// shifted left by two. Thread 5 writes 16 at byte 20.
std::vector<uint8_t> WriteRawWordsComputeProgram()
{
    constexpr uint32_t kOpIshl = 41;
    constexpr uint32_t kOpDclUavRaw = 157;
    constexpr uint32_t kOpStoreRaw = 166;
    std::vector<uint32_t> tokens = {
        kOpDclUavRaw | 3u << 24, (kOperandUav << 12) | (1u << 20), 0,
        kOpDclInput | 2u << 24, 2u | (1u << 4) | (kOperandThreadId << 12),
        kOpDclTemps | 2u << 24, 2,
        kOpDclThreadGroupSize | 4u << 24, kComputeGroupSize, 1, 1,
        // ishl r0.x, vThreadID.x, l(2)
        kOpIshl | 6u << 24, TempX(false), 0, kThreadIdX, 1u | (kImmediate << 12), 2,
    };
    AppendScaledThreadId(tokens, 1, 3, 1);
    // store_raw u0.x, r0.x, r1.x
    const uint32_t store[] = {kOpStoreRaw | 7u << 24, 2u | (1u << 4) | (kOperandUav << 12) | (1u << 20), 0,
                              TempX(true), 0, TempX(true), 1};
    tokens.insert(tokens.end(), std::begin(store), std::end(store));
    tokens.push_back(kOpRet | 1u << 24);
    return ComputeContainer(tokens);
}

// Copies the x component of the texels to a structured buffer, texel x going to element x. The
// element depends on x alone, so the result is one row of the texture; a dispatch with more groups
// in y would make several rows share the elements.
std::vector<uint8_t> WriteTextureLoadComputeProgram()
{
    // Binary 10 10 01 00: the fourth component, which the load takes as the mip, repeats z. z is 0
    // in the first layer of groups.
    constexpr uint32_t kXyzz = 0xA4;
    std::vector<uint32_t> tokens = {
        // dcl_resource_texture2d (float, float, float, float) t0
        kOpDclResource | (3u << 11) | 4u << 24, (kResource << 12) | (1u << 20), 0, 0x5555,
        kOpDclUavStructured | 4u << 24, (kOperandUav << 12) | (1u << 20), 0, 4,
        kOpDclInput | 2u << 24, 2u | (0x7u << 4) | (kOperandThreadId << 12),
        kOpDclTemps | 2u << 24, 1,
        kOpDclThreadGroupSize | 4u << 24, kComputeGroupSize, 1, 1,
        // ld r0.xyzw, vThreadID.xyzz, t0.xyzw (z is 0: mip 0)
        kOpLd | 6u << 24, 2u | (0xFu << 4) | (kTemp << 12) | (1u << 20), 0,
        2u | (1u << 2) | (kXyzz << 4) | (kOperandThreadId << 12),
        2u | (1u << 2) | (kXyzw << 4) | (kResource << 12) | (1u << 20), 0,
    };
    AppendStructuredStore(tokens, false, 0, 0);
    tokens.push_back(kOpRet | 1u << 24);
    return ComputeContainer(tokens);
}

// Fills a 2D texture with one colour. A group covers 8 x 8 texels, so a 16 x 16 texture takes 2 x
// 2 groups.
std::vector<uint8_t> WriteTextureStoreComputeProgram(const float color[4])
{
    constexpr uint32_t kOpDclUavTyped = 156;
    constexpr uint32_t kOpStoreUavTyped = 164;
    constexpr uint32_t kTexture2D = 3;
    constexpr uint32_t kXyyy = 0x54;
    std::vector<uint32_t> tokens = {
        // dcl_uav_typed_texture2d (float, float, float, float) u0
        kOpDclUavTyped | (kTexture2D << 11) | 4u << 24, (kOperandUav << 12) | (1u << 20), 0, 0x5555,
        // dcl_input vThreadID.xy; dcl_thread_group 8, 8, 1
        kOpDclInput | 2u << 24, 2u | (0x3u << 4) | (kOperandThreadId << 12),
        kOpDclThreadGroupSize | 4u << 24, 8, 8, 1,
        // store_uav_typed u0.xyzw, vThreadID.xyyy, l(color)
        kOpStoreUavTyped | 9u << 24, 2u | (0xFu << 4) | (kOperandUav << 12) | (1u << 20), 0,
        2u | (1u << 2) | (kXyyy << 4) | (kOperandThreadId << 12), 2u | (kImmediate << 12),
    };
    // The store's length of 9 already counts these four words, so exactly four must follow the
    // immediate's token. The floats go in as their raw bits.
    for (int i = 0; i < 4; ++i)
    {
        uint32_t word;
        std::memcpy(&word, &color[i], 4);
        tokens.push_back(word);
    }
    tokens.push_back(kOpRet | 1u << 24);
    return ComputeContainer(tokens);
}

// Puts six bytes in front of a sealed container: a 1 and the five counts. The container itself is
// unchanged, so its checksum still holds. The counts are taken as given; they have to fit the
// program's declarations.
std::vector<uint8_t> WriteD3D12Blob(const std::vector<uint8_t>& container, const uint8_t counts[5])
{
    std::vector<uint8_t> blob = {1, counts[0], counts[1], counts[2], counts[3], counts[4]};
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}
} // namespace dxbcwriter

namespace dxbcwriter
{
namespace
{
// Shader model 5 tokens of the Direct3D 12 skinning kernels.
enum : uint32_t
{
    kOpDclResourceStructured = 162,
    kOpLdStructured = 167,
    kUnorderedAccessView = 30,
    // A bone is a structure of three rows of 16 bytes. The buffer bound at t0 must have the same
    // stride.
    kBoneRowBytes = 48,
};

// The registers of the kernels' inputs.
enum : uint32_t
{
    // Each input keeps its register whether or not the others are present. A single bone index
    // therefore sits in register 4 here, not in 3 as in WriteSkinningProgram.
    kRegPosition = 0,
    kRegNormal = 1,
    kRegTangent = 2,
    kRegWeights = 3,
    kRegIndices = 4,
    kRegVertexId = 5,
};

// A token list for the kernels. Unlike Program it takes loose words too, and it adds no header;
// ShaderChunk does that.
class KernelTokens
{
public:
    void Put(std::initializer_list<uint32_t> tokens) { m_Tokens.insert(m_Tokens.end(), tokens); }
    void PutOperand(const Operand& operand) { Put({operand.token, operand.index}); }
    void PutImmediate(uint32_t value) { Put({1u | (kImmediate << 12), value}); }
    // op dest, sources (register operands only)
    void Instruction(uint32_t opcode, std::initializer_list<Operand> operands)
    {
        // The same length rule as in Program: two words for each operand, so an immediate cannot
        // be passed here.
        Put({opcode | static_cast<uint32_t>(1 + 2 * operands.size()) << 24});
        for (const Operand& operand : operands)
            PutOperand(operand);
    }
    // ld_structured dest, structure, l(byteOffset), t0.xyzw
    void LoadRow(Operand dest, Operand structure, uint32_t byteOffset)
    {
        // Loads 16 bytes at a byte offset inside one structure of t0. Nine words: the opcode,
        // three register operands and the immediate offset.
        Put({kOpLdStructured | 9u << 24});
        PutOperand(dest);
        PutOperand(structure);
        PutImmediate(byteOffset);
        PutOperand(Source(kResource, 0, kXyzw));
    }
    // store_structured u0.mask, vVertexID.x, l(byteOffset), value
    void Store(uint32_t mask, uint32_t byteOffset, Operand value)
    {
        // The vertex id picks the element, so each vertex writes its own place in the output and
        // the order of execution does not matter. The offset is in bytes inside that element.
        Put({kOpStoreStructured | 9u << 24});
        PutOperand(Dest(static_cast<OperandType>(kUnorderedAccessView), 0, mask));
        PutOperand(Source(kInput, kRegVertexId, Replicate(0)));
        PutImmediate(byteOffset);
        PutOperand(value);
    }
    const std::vector<uint32_t>& Tokens() const { return m_Tokens; }

private:
    std::vector<uint32_t> m_Tokens;
};
} // namespace

// The size of one output vertex: 12 bytes of position, 12 more with normals and 16 more with
// tangents. Both give 40, position alone 12. The kernel declares u0 with this stride, so the
// output buffer must be laid out the same way.
uint32_t D3D12SkinningKernelStride(uint32_t channelMask)
{
    return 12u + ((channelMask & 0x02) != 0 ? 12u : 0u) + ((channelMask & 0x80) != 0 ? 16u : 0u);
}

// Writes a vertex program without outputs that skins a vertex and stores the result in u0. Its
// blending is that of WriteSkinningProgram, but bones are read as structures and channels left out
// take no space. An unknown mask or bone count gives an empty vector.
std::vector<uint8_t> WriteD3D12SkinningKernel(uint32_t channelMask, int32_t boneCount)
{
    if (!InTable(channelMask, boneCount))
        return {};
    const bool normal = (channelMask & 0x02) != 0;
    const bool tangent = (channelMask & 0x80) != 0;
    const uint8_t boneMask = boneCount == 4 ? 0xF : boneCount == 2 ? 0x3 : 0x1;
    const uint32_t stride = D3D12SkinningKernelStride(channelMask);

    std::vector<SignatureElement> inputs = {{"POSITION", 0, kFloat, kRegPosition, 0x7, 0x7}};
    // Absent channels are left out of the signature altogether, so the vertex layout need not
    // supply them.
    if (normal)
        inputs.push_back({"NORMAL", 0, kFloat, kRegNormal, 0x7, 0x7});
    if (tangent)
        inputs.push_back({"TANGENT", 0, kFloat, kRegTangent, 0xF, 0xF});
    if (boneCount == 1)
        inputs.push_back({"BONEINDEX", 0, kSint, kRegIndices, 0x1, 0x1});
    else
    {
        inputs.push_back({"BLENDWEIGHT", 0, kFloat, kRegWeights, boneMask, boneMask});
        inputs.push_back({"BLENDINDICES", 0, kSint, kRegIndices, boneMask, boneMask});
    }
    inputs.push_back({"SV_VertexID", 0, kUint, kRegVertexId, 0x1, 0x1, kSvVertexId});

    KernelTokens code;
    code.Put({kOpDclResourceStructured | 4u << 24, (kResource << 12) | (1u << 20), 0, kBoneRowBytes});
    code.Put({kOpDclUavStructured | 4u << 24, (kUnorderedAccessView << 12) | (1u << 20), 0, stride});
    for (const SignatureElement& input : inputs)
    {
        // The vertex id is the only input with a system value, and its declaration has one word
        // more for it.
        if (input.systemValue != 0)
            code.Put({kOpDclInputSgv | 4u << 24, 2u | (uint32_t(input.mask) << 4) | (kInput << 12) | (1u << 20),
                      input.reg, input.systemValue});
        else
            code.Put({kOpDclInput | 3u << 24, 2u | (uint32_t(input.mask) << 4) | (kInput << 12) | (1u << 20),
                      input.reg});
    }
    code.Put({kOpDclTemps | 2u << 24, 8});

    // r1..r3: the blended rows; r4..r6: one bone's rows; r7: the position
    // with w = 1; r0: the value stored.
    for (int32_t bone = 0; bone < boneCount; ++bone)
    {
        const Operand index = Source(kInput, kRegIndices, Replicate(static_cast<uint32_t>(bone)));
        const uint32_t rows = boneCount == 1 ? 1 : 4;
        // The bone index addresses the structure directly and the rows lie at bytes 0, 16 and 32,
        // so no arithmetic on the index is needed.
        for (uint32_t row = 0; row < 3; ++row)
            code.LoadRow(Dest(kTemp, rows + row, 0xF), index, 16 * row);
        if (boneCount == 1)
            continue;
        const Operand weight = Source(kInput, kRegWeights, Replicate(static_cast<uint32_t>(bone)));
        for (uint32_t row = 0; row < 3; ++row)
        {
            if (bone == 0)
                code.Instruction(kOpMul, {Dest(kTemp, 1 + row, 0xF), Source(kTemp, 4 + row, kXyzw), weight});
            else
                code.Instruction(kOpMad, {Dest(kTemp, 1 + row, 0xF), Source(kTemp, 4 + row, kXyzw), weight,
                                          Source(kTemp, 1 + row, kXyzw)});
        }
    }
    // Fills r7.xyz, and the five-word mov after it puts 1.0 into r7.w through a one-component
    // immediate.
    code.Instruction(kOpMov, {Dest(kTemp, 7, 0x7), Source(kInput, kRegPosition, kXyzw)});
    code.Put({kOpMov | 5u << 24, 2u | (0x8u << 4) | (kTemp << 12) | (1u << 20), 7, 1u | (kImmediate << 12),
              0x3F800000u});
    // The three components are gathered in r0 first, so that one store writes them together. r0 is
    // used again for the normal and the tangent, hence each store comes before the next products.
    for (uint32_t row = 0; row < 3; ++row)
        code.Instruction(kOpDp4, {Dest(kTemp, 0, 1u << row), Source(kTemp, 1 + row, kXyzw), Source(kTemp, 7, kXyzw)});
    code.Store(0x7, 0, Source(kTemp, 0, kXyzx));
    // Runs along the output vertex and has to follow D3D12SkinningKernelStride: the tangent lands
    // at 24 after a normal, or at 12 without one.
    uint32_t offset = 12;
    if (normal)
    {
        for (uint32_t row = 0; row < 3; ++row)
            code.Instruction(kOpDp3, {Dest(kTemp, 0, 1u << row), Source(kTemp, 1 + row, kXyzx),
                                      Source(kInput, kRegNormal, kXyzx)});
        code.Store(0x7, offset, Source(kTemp, 0, kXyzx));
        offset += 12;
    }
    if (tangent)
    {
        for (uint32_t row = 0; row < 3; ++row)
            code.Instruction(kOpDp3, {Dest(kTemp, 0, 1u << row), Source(kTemp, 1 + row, kXyzx),
                                      Source(kInput, kRegTangent, kXyzx)});
        code.Instruction(kOpMov, {Dest(kTemp, 0, 0x8), Source(kInput, kRegTangent, Replicate(3))});
        // The mask of four includes the w copied just before; the position and the normal store
        // three components.
        code.Store(0xF, offset, Source(kTemp, 0, kXyzw));
    }
    code.Put({kOpRet | 1u << 24});
    // The version 0x00010050 is a vertex program of shader model 5.0, the first model in which a
    // vertex program may write to an unordered access view.
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature({})},
                           {"SHEX", ShaderChunk(0x00010050u, code.Tokens())}});
}
} // namespace dxbcwriter

// --- The built-in shaders' programs for the Direct3D 12 device ---------------

namespace dxbcwriter
{
namespace
{
constexpr uint32_t kOpAdd = 0;

// One operand as its token words: the operand token, then its indices (or
// its immediate values).
using Words = std::vector<uint32_t>;

// The same tokens as Dest and Source make, but as a word list, so that operands of different
// lengths can stand side by side in one instruction.
Words Register(OperandType type, uint32_t index, uint32_t selector, bool source)
{
    return {2u | (source ? 1u << 2 : 0u) | (selector << 4) | (type << 12) | (1u << 20), index};
}

Words To(OperandType type, uint32_t index, uint32_t mask)
{
    return Register(type, index, mask, false);
}

Words From(OperandType type, uint32_t index, uint32_t swizzle = kXyzw)
{
    return Register(type, index, swizzle, true);
}

// cb<slot>[reg] with a swizzle.
Words Constant(uint32_t slot, uint32_t reg, uint32_t swizzle = kXyzw)
{
    // Three words, a token with the slot and the register, where a plain register takes two.
    return {2u | (1u << 2) | (swizzle << 4) | (kConstantBuffer << 12) | (2u << 20), slot, reg};
}

Words Immediate4(const float values[4])
{
    // Five words: the token and the four floats as raw bits.
    Words words = {2u | (kImmediate << 12)};
    for (int i = 0; i < 4; ++i)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &values[i], 4);
        words.push_back(bits);
    }
    return words;
}

void Put(Words& tokens, uint32_t opcode, std::initializer_list<Words> operands)
{
    // The length is summed from the operands, so a mix needs no counting by hand: a mul of a
    // register by a constant is 1 + 2 + 3 + 2 = 8 words. Modifier bits may be set in `opcode`.
    size_t length = 1;
    for (const Words& operand : operands)
        length += operand.size();
    tokens.push_back(opcode | static_cast<uint32_t>(length) << 24);
    for (const Words& operand : operands)
        tokens.insert(tokens.end(), operand.begin(), operand.end());
}

// dcl_constantbuffer cb<slot>[registers], immediate indexed.
void DeclareConstants(Words& tokens, uint32_t slot, uint32_t registers)
{
    // `registers` must be greater than the highest register the program reads from this buffer.
    tokens.insert(tokens.end(), {kOpDclConstantBuffer | 4u << 24,
                                 2u | (1u << 2) | (kXyzw << 4) | (kConstantBuffer << 12) | (2u << 20), slot,
                                 registers});
}

// r<temp> = the object position v0.xyz (w = 1) through the per-draw
// matrices of cb0: columns 0..3 the object-to-world matrix, 4..7 the
// view-projection (the engine's column-major order), into `dest`.
void TransformPosition(Words& tokens, const Words& dest)
{
    // Multiplies each column by one component and adds up. The position's w is taken as 1, so
    // column 3 is added as it is: with a translation of (5, 0, 0), the position (1, 2, 3) becomes
    // (6, 2, 3, 1). r0 and r1 are overwritten, so callers declare two temporaries.
    Put(tokens, kOpMul, {To(kTemp, 0, 0xF), Constant(0, 0), From(kInput, 0, Replicate(0))});
    Put(tokens, kOpMad, {To(kTemp, 0, 0xF), Constant(0, 1), From(kInput, 0, Replicate(1)), From(kTemp, 0)});
    Put(tokens, kOpMad, {To(kTemp, 0, 0xF), Constant(0, 2), From(kInput, 0, Replicate(2)), From(kTemp, 0)});
    Put(tokens, kOpAdd, {To(kTemp, 0, 0xF), Constant(0, 3), From(kTemp, 0)});
    Put(tokens, kOpMul, {To(kTemp, 1, 0xF), Constant(0, 4), From(kTemp, 0, Replicate(0))});
    Put(tokens, kOpMad, {To(kTemp, 1, 0xF), Constant(0, 5), From(kTemp, 0, Replicate(1)), From(kTemp, 1)});
    Put(tokens, kOpMad, {To(kTemp, 1, 0xF), Constant(0, 6), From(kTemp, 0, Replicate(2)), From(kTemp, 1)});
    // `dest` is written by this last step alone, so it may be an output register, which could not
    // be read back.
    Put(tokens, kOpMad, {dest, Constant(0, 7), From(kTemp, 0, Replicate(3)), From(kTemp, 1)});
}

std::vector<uint8_t> Finished(const std::vector<SignatureElement>& inputs,
                              const std::vector<SignatureElement>& outputs, const Words& tokens, bool pixel)
{
    return WriteContainer({{"ISGN", Signature(inputs)}, {"OSGN", Signature(outputs)},
                           {"SHDR", ShaderChunk(pixel ? 0x00000040u : 0x00010040u, tokens)}});
}

// The declarations every vertex program here starts with: the per-draw
// buffer, the position input and the position output.
Words VertexStart(uint32_t extraBuffers)
{
    // The buffers and v0 come first; callers append their further inputs, outputs and temporaries
    // before an instruction. A non-zero extraBuffers adds cb1 with a single register.
    Words tokens;
    DeclareConstants(tokens, 0, 8);
    if (extraBuffers != 0)
        DeclareConstants(tokens, 1, 1);
    tokens.insert(tokens.end(), {kOpDclInput | 3u << 24, 2u | (0x7u << 4) | (kInput << 12) | (1u << 20), 0});
    return tokens;
}
} // namespace

// Transforms the position and outputs nothing else, for pixel programs that need no interpolated
// input, such as the solid colour one.
std::vector<uint8_t> WriteBuiltinVertexProgram()
{
    const std::vector<SignatureElement> inputs = {{"POSITION", 0, kFloat, 0, 0x7, 0x7}};
    const std::vector<SignatureElement> outputs = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition}};
    Words tokens = VertexStart(0);
    tokens.insert(tokens.end(), {kOpDclOutputSiv | 4u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 kSvPosition, kOpDclTemps | 2u << 24, 2});
    TransformPosition(tokens, To(kOutput, 0, 0xF));
    tokens.push_back(kOpRet | 1u << 24);
    return Finished(inputs, outputs, tokens, false);
}

// Transforms the position and passes on a texture coordinate, optionally scaled and offset, and
// optionally the vertex colour. The flags change the signatures, the declarations and the code
// together; a change to one needs the others.
std::vector<uint8_t> WriteTexturedVertexProgram(bool scaleOffset, bool color)
{
    // Registers: v0 position, v1 the first texture coordinate, v2 the
    // colour; o0 position, o1 the coordinate, o2 the colour.
    std::vector<SignatureElement> inputs = {{"POSITION", 0, kFloat, 0, 0x7, 0x7},
                                            {"TEXCOORD", 0, kFloat, 1, 0x3, 0x3}};
    std::vector<SignatureElement> outputs = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
                                             {"TEXCOORD", 0, kFloat, 1, 0x3, 0xC}};
    if (color)
    {
        inputs.push_back({"COLOR", 0, kFloat, 2, 0xF, 0xF});
        outputs.push_back({"COLOR", 0, kFloat, 2, 0xF, 0x0});
    }
    Words tokens = VertexStart(scaleOffset ? 1 : 0);
    tokens.insert(tokens.end(), {kOpDclInput | 3u << 24, 2u | (0x3u << 4) | (kInput << 12) | (1u << 20), 1});
    if (color)
        tokens.insert(tokens.end(), {kOpDclInput | 3u << 24, 2u | (0xFu << 4) | (kInput << 12) | (1u << 20), 2});
    tokens.insert(tokens.end(), {kOpDclOutputSiv | 4u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 kSvPosition, kOpDclOutput | 3u << 24,
                                 2u | (0x3u << 4) | (kOutput << 12) | (1u << 20), 1});
    if (color)
        tokens.insert(tokens.end(), {kOpDclOutput | 3u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 2});
    tokens.insert(tokens.end(), {kOpDclTemps | 2u << 24, 2});
    TransformPosition(tokens, To(kOutput, 0, 0xF));
    // The swizzle 0x0E brings zw into the xy places. A coordinate of (0.5, 0.5) with cb1[0] = (2,
    // 2, 0.25, 0) gives (1.25, 1).
    if (scaleOffset) // o1.xy = v1.xy * cb1[0].xy + cb1[0].zw
        Put(tokens, kOpMad, {To(kOutput, 1, 0x3), From(kInput, 1, kXyxx), Constant(1, 0, kXyxx),
                             Constant(1, 0, 0x0E /* z w x x */)});
    else
        Put(tokens, kOpMov, {To(kOutput, 1, 0x3), From(kInput, 1, kXyxx)});
    if (color)
        Put(tokens, kOpMov, {To(kOutput, 2, 0xF), From(kInput, 2)});
    tokens.push_back(kOpRet | 1u << 24);
    return Finished(inputs, outputs, tokens, false);
}

// The colour is baked into the code as an immediate, so another colour needs another program, but
// no constant buffer has to be bound.
std::vector<uint8_t> WriteSolidColorPixelProgram(const float color[4])
{
    const std::vector<SignatureElement> outputs = {{"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget}};
    Words tokens = {kOpDclOutput | 3u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0};
    Put(tokens, kOpMov, {To(kOutput, 0, 0xF), Immediate4(color)});
    tokens.push_back(kOpRet | 1u << 24);
    return Finished({}, outputs, tokens, true);
}

// Takes the colour from the vertex and uses the texture for coverage only: its alpha scales the
// vertex alpha. Its inputs match WriteTexturedVertexProgram with `color` set.
std::vector<uint8_t> WriteGlyphPixelProgram()
{
    const std::vector<SignatureElement> inputs = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
                                                  {"TEXCOORD", 0, kFloat, 1, 0x3, 0x3},
                                                  {"COLOR", 0, kFloat, 2, 0xF, 0xF}};
    const std::vector<SignatureElement> outputs = {{"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget}};
    Words tokens = {kOpDclResource | (3u << 11) | 4u << 24, (kResource << 12) | (1u << 20), 0, 0x5555,
                    kOpDclSampler | 3u << 24, (kSampler << 12) | (1u << 20), 0,
                    kOpDclInputPs | (2u << 11) | 3u << 24, 2u | (0x3u << 4) | (kInput << 12) | (1u << 20), 1,
                    kOpDclInputPs | (2u << 11) | 3u << 24, 2u | (0xFu << 4) | (kInput << 12) | (1u << 20), 2,
                    kOpDclOutput | 3u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                    kOpDclTemps | 2u << 24, 1};
    // r0 = sample(t0, s0, v1.xy); o0.xyz = v2.xyz; o0.w = v2.w * r0.w
    Put(tokens, kOpSample, {To(kTemp, 0, 0xF), From(kInput, 1, kXyxx), From(kResource, 0),
                            {(kSampler << 12) | (1u << 20), 0}});
    Put(tokens, kOpMov, {To(kOutput, 0, 0x7), From(kInput, 2)});
    // Alpha is written apart from the colour: a vertex alpha of 0.5 over a texel alpha of 0.5
    // gives 0.25.
    Put(tokens, kOpMul, {To(kOutput, 0, 0x8), From(kInput, 2, Replicate(3)), From(kTemp, 0, Replicate(3))});
    tokens.push_back(kOpRet | 1u << 24);
    return Finished(inputs, outputs, tokens, true);
}
} // namespace dxbcwriter

namespace dxbcwriter
{
// Multiplies texture, vertex colour and a factor, which is cb0[0] or a constant 2. With the
// constant, a vertex colour of 0.5 leaves the texture as it is. The inputs match
// WriteTexturedVertexProgram with `color` set.
std::vector<uint8_t> WriteTintedTexturePixelProgram(bool propertyColor)
{
    const std::vector<SignatureElement> inputs = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
                                                  {"TEXCOORD", 0, kFloat, 1, 0x3, 0x3},
                                                  {"COLOR", 0, kFloat, 2, 0xF, 0xF}};
    const std::vector<SignatureElement> outputs = {{"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget}};
    Words tokens;
    // Declared only when it is read; without propertyColor the program uses no constant buffer.
    if (propertyColor)
        DeclareConstants(tokens, 0, 1);
    tokens.insert(tokens.end(), {kOpDclResource | (3u << 11) | 4u << 24, (kResource << 12) | (1u << 20), 0, 0x5555,
                                 kOpDclSampler | 3u << 24, (kSampler << 12) | (1u << 20), 0,
                                 kOpDclInputPs | (2u << 11) | 3u << 24,
                                 2u | (0x3u << 4) | (kInput << 12) | (1u << 20), 1,
                                 kOpDclInputPs | (2u << 11) | 3u << 24,
                                 2u | (0xFu << 4) | (kInput << 12) | (1u << 20), 2,
                                 kOpDclOutput | 3u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 kOpDclTemps | 2u << 24, 1});
    // r0 = sample(t0, s0, v1.xy) * v2; o0 = r0 * (cb0[0] or 2)
    Put(tokens, kOpSample, {To(kTemp, 0, 0xF), From(kInput, 1, kXyxx), From(kResource, 0),
                            {(kSampler << 12) | (1u << 20), 0}});
    Put(tokens, kOpMul, {To(kTemp, 0, 0xF), From(kTemp, 0), From(kInput, 2)});
    const float two[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    Put(tokens, kOpMul, {To(kOutput, 0, 0xF), From(kTemp, 0), propertyColor ? Constant(0, 0) : Immediate4(two)});
    tokens.push_back(kOpRet | 1u << 24);
    return Finished(inputs, outputs, tokens, true);
}
} // namespace dxbcwriter

namespace dxbcwriter
{
namespace
{
constexpr uint32_t kOpDiv = 14;
constexpr uint32_t kOpExp = 25;
constexpr uint32_t kOpGe = 29;
constexpr uint32_t kOpLog = 47;
constexpr uint32_t kOpLt = 49;
constexpr uint32_t kOpMax = 52;
constexpr uint32_t kOpMovc = 55;
constexpr uint32_t kOpRsq = 68;
// An opcode modifier that clamps the result to 0..1. It is ORed into the opcode passed to Put.
constexpr uint32_t kSaturate = 1u << 13;
constexpr uint32_t kXyzz = 0xA4;
// Binary 00 10 10 01: y, z, z, x. Multiplied with the xyzz form of a vector it gives the products
// xy, yz, zz and zx.
constexpr uint32_t kYzzx = 0x29;

Words Splat(float value)
{
    const float values[4] = {value, value, value, value};
    return Immediate4(values);
}

// r<out>.xyz = the engine's linear-to-gamma curve of r<in>.xyz, piecewise
// as the Vulkan program has it (0 at or below 0, x 12.92 up to 0.0031308,
// 1.055 x^(1/2.4) - 0.055 below 1, x^(1/2.2) from 1 on); r<a>, r<b> and
// r<mask> are scratch.
void LinearToGamma(Words& tokens, uint32_t in, uint32_t out, uint32_t a, uint32_t b, uint32_t mask)
{
    // The logarithm needs a positive argument, so zero and negative inputs are raised to a tiny
    // value. What comes out for them is replaced by 0 in the last select.
    Put(tokens, kOpMax, {To(kTemp, a, 0x7), From(kTemp, in), Splat(1.0e-30f)});
    Put(tokens, kOpLog, {To(kTemp, a, 0x7), From(kTemp, a)});
    // A power is made as exp2(p log2 x). The logarithm in r<a> serves both exponents, so the 1/2.4
    // branch goes to r<b> and r<a> is reused only afterwards.
    Put(tokens, kOpMul, {To(kTemp, b, 0x7), From(kTemp, a), Splat(1.0f / 2.4f)});
    Put(tokens, kOpExp, {To(kTemp, b, 0x7), From(kTemp, b)});
    Put(tokens, kOpMad, {To(kTemp, b, 0x7), From(kTemp, b), Splat(1.055f), Splat(-0.055f)});
    Put(tokens, kOpMul, {To(kTemp, a, 0x7), From(kTemp, a), Splat(1.0f / 2.2f)});
    Put(tokens, kOpExp, {To(kTemp, a, 0x7), From(kTemp, a)});
    // The pieces are chosen from the top down, each select overriding the one before for smaller
    // inputs, so their order matters. An input of 0.5 keeps the middle piece, about 0.735; 0.002
    // is replaced by 0.002 x 12.92 = 0.02584.
    Put(tokens, kOpLt, {To(kTemp, mask, 0x7), From(kTemp, in), Splat(1.0f)});
    Put(tokens, kOpMovc, {To(kTemp, b, 0x7), From(kTemp, mask), From(kTemp, b), From(kTemp, a)});
    Put(tokens, kOpMul, {To(kTemp, a, 0x7), From(kTemp, in), Splat(12.92f)});
    // There is no less-or-equal opcode in use here, so the operands are swapped: the limit >= the
    // input. This puts the limit itself on the linear piece.
    Put(tokens, kOpGe, {To(kTemp, mask, 0x7), Splat(0.0031308f), From(kTemp, in)});
    Put(tokens, kOpMovc, {To(kTemp, b, 0x7), From(kTemp, mask), From(kTemp, a), From(kTemp, b)});
    Put(tokens, kOpGe, {To(kTemp, mask, 0x7), Splat(0.0f), From(kTemp, in)});
    // r<in> is read up to the comparison just above, so it must not be one of the scratch
    // registers.
    Put(tokens, kOpMovc, {To(kTemp, out, 0x7), From(kTemp, mask), Splat(0.0f), From(kTemp, b)});
}
} // namespace

// Gives the lit pixel programs the world position, the world normal and the scaled texture
// coordinate. The normal is multiplied by the inverse matrix from the left, which keeps it
// perpendicular to the surface under uneven scaling; its length is put right in the pixel program.
std::vector<uint8_t> WriteLitVertexProgram()
{
    const std::vector<SignatureElement> inputs = {{"POSITION", 0, kFloat, 0, 0x7, 0x7},
                                                  {"NORMAL", 0, kFloat, 1, 0x7, 0x7},
                                                  {"TEXCOORD", 0, kFloat, 2, 0x3, 0x3}};
    const std::vector<SignatureElement> outputs = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
                                                   {"TEXCOORD", 0, kFloat, 1, 0x7, 0x8},
                                                   {"TEXCOORD", 1, kFloat, 2, 0x7, 0x8},
                                                   {"TEXCOORD", 2, kFloat, 3, 0x3, 0xC}};
    Words tokens;
    // Registers 0 to 3 hold object-to-world, 4 to 6 the part of world-to-object used for normals,
    // and 8 to 11 the view-projection. Register 7 is not read.
    DeclareConstants(tokens, 0, 12);
    DeclareConstants(tokens, 1, 1);
    // Parallel to the input signature above: position and normal with three components, the
    // coordinate with two.
    const uint32_t inputMasks[3] = {0x7, 0x7, 0x3};
    for (uint32_t i = 0; i < 3; ++i)
        tokens.insert(tokens.end(),
                      {kOpDclInput | 3u << 24, 2u | (inputMasks[i] << 4) | (kInput << 12) | (1u << 20), i});
    tokens.insert(tokens.end(), {kOpDclOutputSiv | 4u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 kSvPosition});
    const uint32_t outputMasks[3] = {0x7, 0x7, 0x3};
    for (uint32_t i = 0; i < 3; ++i)
        tokens.insert(tokens.end(),
                      {kOpDclOutput | 3u << 24, 2u | (outputMasks[i] << 4) | (kOutput << 12) | (1u << 20), i + 1});
    tokens.insert(tokens.end(), {kOpDclTemps | 2u << 24, 2});
    // r0 = object-to-world (registers 0..3) x the position; o1 its xyz.
    Put(tokens, kOpMul, {To(kTemp, 0, 0xF), Constant(0, 0), From(kInput, 0, Replicate(0))});
    Put(tokens, kOpMad, {To(kTemp, 0, 0xF), Constant(0, 1), From(kInput, 0, Replicate(1)), From(kTemp, 0)});
    Put(tokens, kOpMad, {To(kTemp, 0, 0xF), Constant(0, 2), From(kInput, 0, Replicate(2)), From(kTemp, 0)});
    Put(tokens, kOpAdd, {To(kTemp, 0, 0xF), Constant(0, 3), From(kTemp, 0)});
    // r0 still holds the world position for the projection that follows.
    Put(tokens, kOpMov, {To(kOutput, 1, 0x7), From(kTemp, 0)});
    // o0 = the view-projection (registers 8..11) x r0.
    Put(tokens, kOpMul, {To(kTemp, 1, 0xF), Constant(0, 8), From(kTemp, 0, Replicate(0))});
    Put(tokens, kOpMad, {To(kTemp, 1, 0xF), Constant(0, 9), From(kTemp, 0, Replicate(1)), From(kTemp, 1)});
    Put(tokens, kOpMad, {To(kTemp, 1, 0xF), Constant(0, 10), From(kTemp, 0, Replicate(2)), From(kTemp, 1)});
    Put(tokens, kOpMad, {To(kOutput, 0, 0xF), Constant(0, 11), From(kTemp, 0, Replicate(3)), From(kTemp, 1)});
    // o2 = the normal as a row times world-to-object (registers 4..6).
    for (uint32_t c = 0; c < 3; ++c)
        Put(tokens, kOpDp3, {To(kOutput, 2, 1u << c), From(kInput, 1, kXyzx), Constant(0, 4 + c, kXyzx)});
    // Scale in xy and offset in zw, as in WriteTexturedVertexProgram.
    Put(tokens, kOpMad, {To(kOutput, 3, 0x3), From(kInput, 2, kXyxx), Constant(1, 0, kXyxx), Constant(1, 0, 0x0E)});
    tokens.push_back(kOpRet | 1u << 24);
    return Finished(inputs, outputs, tokens, false);
}

std::vector<uint8_t> WriteLitPixelProgram(LitLight light)
{
    return WriteLitPixelProgram(light, LitFog::None);
}

// Writes one lit pass: albedo times light, with the ambient term for the base directional light
// and optional fog. The light and fog kinds choose the code while it is written, so the program
// has no branches. Register use is planned by hand, and several temporaries are reused once their
// value is spent, so steps cannot be moved freely.
std::vector<uint8_t> WriteLitPixelProgram(LitLight light, LitFog fog)
{
    const std::vector<SignatureElement> inputs = {{"SV_Position", 0, kFloat, 0, 0xF, 0x0, kSvPosition},
                                                  {"TEXCOORD", 0, kFloat, 1, 0x7, 0x7},
                                                  {"TEXCOORD", 1, kFloat, 2, 0x7, 0x7},
                                                  {"TEXCOORD", 2, kFloat, 3, 0x3, 0x3}};
    const std::vector<SignatureElement> outputs = {{"SV_Target", 0, kFloat, 0, 0xF, 0x0, kSvTarget}};
    Words tokens;
    // Register 0 is the colour, 1 the light's position or direction, 2 the light's colour, 3 to 9
    // the ambient coefficients and 11 to 14 world-to-light.
    DeclareConstants(tokens, 0, 15);
    // Holds the fog colour, the fog parameters and the view matrix, and is declared only when fog
    // is used.
    if (fog != LitFog::None)
        DeclareConstants(tokens, 1, 6);
    tokens.insert(tokens.end(), {kOpDclResource | (3u << 11) | 4u << 24, (kResource << 12) | (1u << 20), 0, 0x5555,
                                 kOpDclSampler | 3u << 24, (kSampler << 12) | (1u << 20), 0});
    const uint32_t inputMasks[3] = {0x7, 0x7, 0x3};
    // Input i + 1 matches outputs o1 to o3 of WriteLitVertexProgram; register 0 is the position,
    // which is not read.
    for (uint32_t i = 0; i < 3; ++i)
        tokens.insert(tokens.end(), {kOpDclInputPs | (2u << 11) | 3u << 24,
                                     2u | (inputMasks[i] << 4) | (kInput << 12) | (1u << 20), i + 1});
    tokens.insert(tokens.end(), {kOpDclOutput | 3u << 24, 2u | (0xFu << 4) | (kOutput << 12) | (1u << 20), 0,
                                 kOpDclTemps | 2u << 24, 9});
    // r0.xyz: the normal, normalised; r1: the albedo, texture x _Color.
    Put(tokens, kOpDp3, {To(kTemp, 0, 0x8), From(kInput, 2, kXyzx), From(kInput, 2, kXyzx)});
    // The squared length sits in w, out of the way of xyz, and one reciprocal square root replaces
    // a root and a division. Interpolation shortens unit normals, so this is needed even when the
    // vertices have them.
    Put(tokens, kOpRsq, {To(kTemp, 0, 0x8), From(kTemp, 0, Replicate(3))});
    Put(tokens, kOpMul, {To(kTemp, 0, 0x7), From(kInput, 2, kXyzx), From(kTemp, 0, Replicate(3))});
    Put(tokens, kOpSample, {To(kTemp, 1, 0xF), From(kInput, 3, kXyxx), From(kResource, 0),
                            {(kSampler << 12) | (1u << 20), 0}});
    Put(tokens, kOpMul, {To(kTemp, 1, 0xF), From(kTemp, 1), Constant(0, 0)});
    // r2.xyz: the way to the light, normalised; r4.w: the attenuation.
    if (light == LitLight::Point)
        Put(tokens, kOpMad, {To(kTemp, 2, 0x7), From(kInput, 1, kXyzx), Splat(-1.0f), Constant(0, 1, kXyzx)});
    else
        Put(tokens, kOpMov, {To(kTemp, 2, 0x7), Constant(0, 1, kXyzx)});
    // r3.x is scratch for the length here; r3 is filled anew by the later parts.
    Put(tokens, kOpDp3, {To(kTemp, 3, 0x1), From(kTemp, 2, kXyzx), From(kTemp, 2, kXyzx)});
    Put(tokens, kOpRsq, {To(kTemp, 3, 0x1), From(kTemp, 3, Replicate(0))});
    Put(tokens, kOpMul, {To(kTemp, 2, 0x7), From(kTemp, 2, kXyzx), From(kTemp, 3, Replicate(0))});
    if (light == LitLight::Point)
    {
        // r3 = world-to-light (registers 11..14) x the world position;
        // x = its squared length; the falloff 1 / (1 + 25 x), faded to 0
        // between 0.64 and 1, 0 beyond.
        Put(tokens, kOpMul, {To(kTemp, 3, 0xF), Constant(0, 11), From(kInput, 1, Replicate(0))});
        Put(tokens, kOpMad, {To(kTemp, 3, 0xF), Constant(0, 12), From(kInput, 1, Replicate(1)), From(kTemp, 3)});
        Put(tokens, kOpMad, {To(kTemp, 3, 0xF), Constant(0, 13), From(kInput, 1, Replicate(2)), From(kTemp, 3)});
        Put(tokens, kOpAdd, {To(kTemp, 3, 0xF), Constant(0, 14), From(kTemp, 3)});
        Put(tokens, kOpDp3, {To(kTemp, 4, 0x1), From(kTemp, 3, kXyzx), From(kTemp, 3, kXyzx)});
        // With x = 0.25 the falloff is 1 / 7.25, about 0.138.
        Put(tokens, kOpMad, {To(kTemp, 4, 0x2), From(kTemp, 4, Replicate(0)), Splat(25.0f), Splat(1.0f)});
        Put(tokens, kOpDiv, {To(kTemp, 4, 0x2), Splat(1.0f), From(kTemp, 4, Replicate(1))});
        // The two numbers add up to about 1, so the line below amounts to (1 - x) / width: 1 at x
        // = 0.64 and 0 at x = 1. At x = 0.82 it is 0.5, which halves the falloff of 1 / 21.5.
        const double start = 0.64000004, width = 0.35999995;
        Put(tokens, kOpMad, {To(kTemp, 4, 0x4), From(kTemp, 4, Replicate(0)), Splat(float(-1.0 / width)),
                             Splat(float(1.0 + start / width))});
        Put(tokens, kOpMul, {To(kTemp, 4, 0x4), From(kTemp, 4, Replicate(2)), From(kTemp, 4, Replicate(1))});
        // Below the start the plain falloff in r4.y is taken, above it the faded one in r4.z.
        Put(tokens, kOpLt, {To(kTemp, 5, 0x1), From(kTemp, 4, Replicate(0)), Splat(float(start))});
        Put(tokens, kOpMovc, {To(kTemp, 4, 0x8), From(kTemp, 5, Replicate(0)), From(kTemp, 4, Replicate(1)),
                              From(kTemp, 4, Replicate(2))});
        // Beyond x = 1 the faded value is negative and would take light away, so it is replaced by
        // 0.
        Put(tokens, kOpLt, {To(kTemp, 5, 0x1), Splat(1.0f), From(kTemp, 4, Replicate(0))});
        Put(tokens, kOpMovc, {To(kTemp, 4, 0x8), From(kTemp, 5, Replicate(0)), Splat(0.0f),
                              From(kTemp, 4, Replicate(3))});
    }
    else
        Put(tokens, kOpMov, {To(kTemp, 4, 0x8), Splat(1.0f)});
    // r6.xyz = _LightColor0 x max(0, n . l) x the attenuation.
    Put(tokens, kOpDp3 | kSaturate, {To(kTemp, 5, 0x1), From(kTemp, 0, kXyzx), From(kTemp, 2, kXyzx)});
    // The last use of the attenuation in r4.w, after which r4 is free for the ambient part.
    Put(tokens, kOpMul, {To(kTemp, 5, 0x1), From(kTemp, 5, Replicate(0)), From(kTemp, 4, Replicate(3))});
    Put(tokens, kOpMul, {To(kTemp, 6, 0x7), Constant(0, 2, kXyzx), From(kTemp, 5, Replicate(0))});
    // Only the base directional pass adds the ambient light, so drawing further lights over it
    // does not add it again.
    if (light == LitLight::BaseDirectional)
    {
        // The ambient of the spherical harmonics (registers 3..9) at n, in
        // gamma space, added.
        Put(tokens, kOpMov, {To(kTemp, 7, 0x7), From(kTemp, 0, kXyzx)});
        // With w = 1 the fourth coefficient of each register is the constant term. Registers 3 to
        // 5 serve red, green and blue in turn.
        Put(tokens, kOpMov, {To(kTemp, 7, 0x8), Splat(1.0f)});
        for (uint32_t c = 0; c < 3; ++c)
            Put(tokens, kOpDp4, {To(kTemp, 3, 1u << c), Constant(0, 3 + c), From(kTemp, 7)});
        // r4 becomes (xy, yz, zz, zx) of the normal, the quadratic terms that registers 6 to 8
        // weigh.
        Put(tokens, kOpMul, {To(kTemp, 4, 0xF), From(kTemp, 0, kXyzz), From(kTemp, 0, kYzzx)});
        for (uint32_t c = 0; c < 3; ++c)
            Put(tokens, kOpDp4, {To(kTemp, 5, 1u << c), Constant(0, 6 + c), From(kTemp, 4)});
        Put(tokens, kOpAdd, {To(kTemp, 3, 0x7), From(kTemp, 3, kXyzx), From(kTemp, 5, kXyzx)});
        // The last term is x squared minus y squared, built in r5 once r5's earlier contents have
        // been added to r3.
        Put(tokens, kOpMul, {To(kTemp, 5, 0x1), From(kTemp, 0, Replicate(0)), From(kTemp, 0, Replicate(0))});
        Put(tokens, kOpMul, {To(kTemp, 5, 0x2), From(kTemp, 0, Replicate(1)), From(kTemp, 0, Replicate(1))});
        Put(tokens, kOpMad, {To(kTemp, 5, 0x1), From(kTemp, 5, Replicate(1)), Splat(-1.0f),
                             From(kTemp, 5, Replicate(0))});
        Put(tokens, kOpMad, {To(kTemp, 3, 0x7), Constant(0, 9, kXyzx), From(kTemp, 5, Replicate(0)),
                             From(kTemp, 3, kXyzx)});
        // Reads r3 and writes r4, with r5, r7 and r8 as scratch. r0, r1 and r6, the normal, the
        // albedo and the light gathered so far, must stay out of this call.
        LinearToGamma(tokens, 3, 4, 5, 7, 8);
        Put(tokens, kOpAdd, {To(kTemp, 6, 0x7), From(kTemp, 6, kXyzx), From(kTemp, 4, kXyzx)});
    }
    if (fog == LitFog::None)
        Put(tokens, kOpMul, {To(kOutput, 0, 0x7), From(kTemp, 1, kXyzx), From(kTemp, 6, kXyzx)});
    else
    {
        // r7.y: the view depth, -(view x the world position).z (the view
        // matrix's columns in cb1 registers 2..5); r7.z the fog factor of
        // orvex_FogParams (cb1[1]), clamped to 0..1.
        Put(tokens, kOpMul, {To(kTemp, 7, 0x1), Constant(1, 2, Replicate(2)), From(kInput, 1, Replicate(0))});
        // Only the z of the view position is needed, so one component of each matrix column is
        // used and the sum builds up in r7.x.
        Put(tokens, kOpMad, {To(kTemp, 7, 0x1), Constant(1, 3, Replicate(2)), From(kInput, 1, Replicate(1)),
                             From(kTemp, 7, Replicate(0))});
        Put(tokens, kOpMad, {To(kTemp, 7, 0x1), Constant(1, 4, Replicate(2)), From(kInput, 1, Replicate(2)),
                             From(kTemp, 7, Replicate(0))});
        Put(tokens, kOpAdd, {To(kTemp, 7, 0x1), Constant(1, 5, Replicate(2)), From(kTemp, 7, Replicate(0))});
        // The view looks along negative z, so the sign is turned to make the depth positive in
        // front of the camera.
        Put(tokens, kOpMul, {To(kTemp, 7, 0x2), From(kTemp, 7, Replicate(0)), Splat(-1.0f)});
        // The factor is depth x z + w of the parameters. With z = -0.025 and w = 1.25, a depth of
        // 30 gives 0.5 and one of 50 gives 0.
        if (fog == LitFog::Linear)
            Put(tokens, kOpMad, {To(kTemp, 7, 0x4), From(kTemp, 7, Replicate(1)), Constant(1, 1, Replicate(2)),
                                 Constant(1, 1, Replicate(3))});
        else
        {
            // exp2(-density x depth), or exp2(-(density x depth)^2).
            const uint32_t density = fog == LitFog::Exponential ? 1 : 0;
            // The exponential mode reads its density from y of the parameters and the squared mode
            // from x. A product of 2 gives 0.25 in the first mode and 1/16 in the second.
            Put(tokens, kOpMul, {To(kTemp, 7, 0x4), Constant(1, 1, Replicate(density)), From(kTemp, 7, Replicate(1))});
            if (fog == LitFog::ExponentialSquared)
                Put(tokens, kOpMul, {To(kTemp, 7, 0x4), From(kTemp, 7, Replicate(2)), From(kTemp, 7, Replicate(2))});
            Put(tokens, kOpMul, {To(kTemp, 7, 0x4), From(kTemp, 7, Replicate(2)), Splat(-1.0f)});
            Put(tokens, kOpExp, {To(kTemp, 7, 0x4), From(kTemp, 7, Replicate(2))});
        }
        // The linear form leaves 0..1 both near and far; without the clamp the mix below would
        // overshoot.
        Put(tokens, kOpMov | kSaturate, {To(kTemp, 7, 0x4), From(kTemp, 7, Replicate(2))});
        Put(tokens, kOpMul, {To(kTemp, 6, 0x7), From(kTemp, 1, kXyzx), From(kTemp, 6, kXyzx)});
        // The base pass mixes towards the fog colour. The other lights are only dimmed towards
        // black, so the fog colour does not enter the picture once more with each light.
        if (light == LitLight::BaseDirectional)
        {
            // The fog colour (cb1[0]) + (lit - fog colour) x the factor.
            Put(tokens, kOpMad, {To(kTemp, 8, 0x7), Constant(1, 0, kXyzx), Splat(-1.0f), From(kTemp, 6, kXyzx)});
            // With a fog colour of 0.8, a lit value of 0.4 and a factor of 0.25 the result is 0.8
            // - 0.4 x 0.25 = 0.7.
            Put(tokens, kOpMad, {To(kOutput, 0, 0x7), From(kTemp, 8, kXyzx), From(kTemp, 7, Replicate(2)),
                                 Constant(1, 0, kXyzx)});
        }
        else
            Put(tokens, kOpMul, {To(kOutput, 0, 0x7), From(kTemp, 6, kXyzx), From(kTemp, 7, Replicate(2))});
    }
    // Alpha is that of the texture times the colour; neither light nor fog changes it.
    Put(tokens, kOpMov, {To(kOutput, 0, 0x8), From(kTemp, 1, Replicate(3))});
    tokens.push_back(kOpRet | 1u << 24);
    return Finished(inputs, outputs, tokens, true);
}
} // namespace dxbcwriter
