/*
 * Turns SPIR-V words into a SMOL-V byte stream and lays finished streams out in a program blob.
 * The encoder writes a header, then passes over the instructions once, giving each a varint of
 * length and opcode followed by its operands. Result and decoration ids are stored as differences
 * from earlier ones, so the state carried between instructions must change in the same order when
 * decoding.
 */
#include "tools/smolv/SmolvEncoder.h"

#include "Runtime/GfxDevice/vulkan/Smolv.h"

namespace
{
// Shifts put the low byte first on any host.
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02.
void PutVarint(std::vector<uint8_t>& out, uint32_t value)
{
    while (value >= 0x80)
    {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

// Maps small differences of either sign to small numbers, which keeps their varints short: -1
// gives 1, 1 gives 2, -2 gives 3.
uint32_t Zigzag(uint32_t value)
{
    return (value << 1) ^ (0u - (value >> 31));
}

// Operand words taken off the coded length of these opcodes, so that it more often fits in few
// bits.
uint32_t ExtraLength(uint32_t opcode)
{
    if (opcode == 79 || opcode == kSmolvOpVectorShuffleCompact)
        return 4;
    if (opcode == 71)
        return 2;
    if (opcode == 61 || opcode == 65)
        return 3;
    return 0;
}
} // namespace

// After a false return `out` may hold the part encoded so far.
bool SmolvEncode(const uint32_t* words, size_t count, std::vector<uint8_t>& out)
{
    out.clear();
    if (words == nullptr || count < 5 || words[0] != kSpirvMagic ||
        (words[1] != 0x00010000u && words[1] != 0x00010100u))
        return false;
    if (count * 4 > 0xFFFFFFFFull)
        return false;
    PutWord(out, kSmolvMagic);
    for (int i = 1; i < 5; ++i)
        PutWord(out, words[i]);
    PutWord(out, uint32_t(count * 4));

    uint32_t previousResult = 0;
    uint32_t previousDecorate = 0;
    for (size_t at = 5; at < count;)
    {
        const uint32_t length = words[at] >> 16;
        uint32_t opcode = words[at] & 0xFFFF;
        if (length == 0 || length > count - at)
            return false;
        const uint32_t* inst = words + at;
        at += length;
        const SmolvOpData* op = SmolvGetOpData(opcode);
        bool compact = false;
        if (opcode == 79 && length <= 9)
        {
            compact = true;
            for (uint32_t i = 5; i < length; ++i)
                compact = compact && inst[i] < 4;
        }
        const uint32_t codedOp = compact ? kSmolvOpVectorShuffleCompact : opcode;
        const uint32_t extra = ExtraLength(codedOp);
        const uint32_t fixed = (op && op->hasType) + (op && op->hasResult) + (opcode == 71 || opcode == 72);
        // Keeps the subtraction below from wrapping and the fixed operand reads inside the
        // instruction.
        if (length < 1 + extra || length < 1 + fixed)
            return false;
        const uint32_t coded = length - 1 - extra;
        const uint32_t smolOp = SmolvRemapOp(codedOp);
        // An opcode below 16 with a coded length below 8 fits in one byte.
        PutVarint(out, ((coded >> 4) << 20) | ((smolOp & 0xFFF0) << 4) | ((coded & 0xF) << 4) | (smolOp & 0xF));

        uint32_t i = 1;
        if (op && op->hasType)
            PutVarint(out, inst[i++]);
        if (op && op->hasResult)
        {
            PutVarint(out, Zigzag(inst[i] - previousResult));
            previousResult = inst[i++];
        }
        if (opcode == 71 || opcode == 72)
        {
            PutVarint(out, inst[i] - previousDecorate);
            previousDecorate = inst[i++];
        }
        const int deltas = op ? op->deltaOperands : 0;
        const int deltaCount = deltas < 0 ? -deltas : deltas;
        for (int d = 0; d < deltaCount && i < length; ++d, ++i)
        {
            // previousResult already includes this instruction's own result: result 20 and operand
            // 18 give 2. A negative operand count selects zigzag, for ids that may lie ahead.
            const uint32_t delta = previousResult - inst[i];
            PutVarint(out, deltas < 0 ? Zigzag(delta) : delta);
        }
        if (compact)
        {
            // The decoder reads the selectors from the top bits down.
            uint8_t selectors = 0;
            // Selectors 0, 1, 2, 3 pack to 0x1B.
            for (uint32_t k = 0; i < length; ++i, ++k)
                selectors |= uint8_t(inst[i] << (6 - 2 * k));
            out.push_back(selectors);
        }
        else if (op && op->varintRest)
        {
            for (; i < length; ++i)
                PutVarint(out, inst[i]);
        }
        else
        {
            for (; i < length; ++i)
                PutWord(out, inst[i]);
        }
    }
    return true;
}

std::vector<uint8_t> BuildVulkanProgramBlob(uint32_t flags, const std::vector<uint8_t> (&stages)[5])
{
    std::vector<uint8_t> blob;
    PutWord(blob, flags);
    // The flags and five pairs take 4 + 5 * 8 = 44 bytes. Stage sizes 100, 0, 50 give offsets 44,
    // 0, 144.
    uint32_t offset = 44;
    for (const std::vector<uint8_t>& stage : stages)
    {
        PutWord(blob, stage.empty() ? 0 : offset);
        PutWord(blob, uint32_t(stage.size()));
        offset += uint32_t(stage.size());
    }
    for (const std::vector<uint8_t>& stage : stages)
        blob.insert(blob.end(), stage.begin(), stage.end());
    return blob;
}
