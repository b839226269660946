/*
 * Walks the SPIR-V instructions once, gathering sizes, decorations and pointer types by ID, and
 * converts the first uniform variable that qualifies when it meets it. This relies on the module
 * order of SPIR-V: decorations come before types, types before variables and variables before
 * functions. New pointer types are collected aside and inserted after the walk, so that no
 * position moves while access chains are being changed.
 */
#include "Runtime/GfxDevice/vulkan/VKPushConstantRewrite.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
constexpr size_t kNone = ~size_t(0);
constexpr uint32_t kStorageUniform = 2;
constexpr uint32_t kStoragePushConstant = 9;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;
constexpr uint32_t kDecorationOffset = 35;
// Bounds the resize of the offset list, as a member index is a word taken straight from the
// module.
constexpr uint32_t kMaxMemberIndex = 4096;

// What the walk knows of one ID. Which fields are filled depends on the instructions that name it;
// positions are word indexes into the module.
struct SpirvIdInfo
{
    std::vector<uint32_t> memberOffsets;
    int32_t set = -1;
    int32_t binding = -1;
    size_t setAt = kNone;
    size_t bindingAt = kNone;
    // The PushConstant twin of this pointer type, 0 until an access chain first needs it.
    uint32_t pushPointerType = 0;
    // Bytes for a type. For a constant it is the literal word, so an array's length is looked up
    // the same way.
    uint64_t size = 0;
    size_t pointerAt = kNone;
};

// Keeps each size within 32 bits, so that the product of two of them still fits in 64.
uint64_t Clamp(uint64_t value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value;
}
} // namespace

int32_t RewriteUniformBlockToPushConstants(dynamic_array<uint32_t>& words, uint32_t maxSize, uint32_t* outSize)
{
    if (outSize != nullptr)
        *outSize = 0;
    if (words.size() < 5)
        return -1;
    std::unordered_map<uint32_t, SpirvIdInfo> ids;
    const auto sizeOf = [&](uint32_t id) -> uint64_t
    {
        const auto found = ids.find(id);
        return found != ids.end() ? found->second.size : 0;
    };
    std::vector<uint32_t> added;
    int32_t result = -1;
    uint32_t converted = 0;
    size_t insertAt = kNone;

    size_t at = 5;
    while (at < words.size())
    {
        // The first word of an instruction holds its length in words, itself included, above its
        // opcode.
        const uint32_t length = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        // A zero length would never advance and a longer one would read past the end, so either
        // stops the walk.
        if (length == 0 || length > words.size() - at)
            break;
        uint32_t* w = words.data() + at;
        switch (opcode)
        {
        case 21: // OpTypeInt
        case 22: // OpTypeFloat
            if (length >= 3)
                ids[w[1]].size = w[2] / 8;
            break;
        case 23: // OpTypeVector
        case 24: // OpTypeMatrix
            // Four floats come to 16 bytes, and so do three; a matrix of four such columns comes
            // to 64.
            if (length >= 4)
                ids[w[1]].size = Clamp(sizeOf(w[2]) * (w[3] == 3 ? 4 : w[3]));
            break;
        case 28: // OpTypeArray
            // A float array of length 10 counts 16 * 10 = 160 bytes.
            if (length >= 4)
                ids[w[1]].size = Clamp(((sizeOf(w[2]) + 15) & ~uint64_t(15)) * sizeOf(w[3]));
            break;
        case 30: // OpTypeStruct
            if (length >= 2)
            {
                SpirvIdInfo& info = ids[w[1]];
                // The block ends at its last offset plus the size of its last member: a 16-byte
                // member at offset 16 gives 32.
                const uint64_t last = info.memberOffsets.empty() ? 0 : info.memberOffsets.back();
                info.size = Clamp(last + (length > 2 ? sizeOf(w[length - 1]) : 0));
            }
            break;
        case 32: // OpTypePointer
            if (length >= 4)
                ids[w[1]].pointerAt = at;
            break;
        case 43: // OpConstant: the literal sizes arrays
            if (length >= 4)
                ids[w[2]].size = w[3];
            break;
        case 71: // OpDecorate
            if (length >= 4 && w[2] == kDecorationBinding)
            {
                ids[w[1]].binding = int32_t(w[3] & 0xFFFF);
                ids[w[1]].bindingAt = at;
            }
            else if (length >= 4 && w[2] == kDecorationDescriptorSet)
            {
                ids[w[1]].set = int32_t(w[3] & 0xFFFF);
                ids[w[1]].setAt = at;
            }
            break;
        case 72: // OpMemberDecorate
            if (length >= 5 && w[3] == kDecorationOffset && w[2] <= kMaxMemberIndex)
            {
                std::vector<uint32_t>& offsets = ids[w[1]].memberOffsets;
                if (offsets.size() <= w[2])
                    offsets.resize(w[2] + 1, 0);
                offsets[w[2]] = w[4];
            }
            break;
        case 59: // OpVariable
        {
            if (converted != 0 || length < 4 || w[3] != kStorageUniform)
                break;
            const uint32_t variable = w[2];
            const size_t pointerAt = ids[w[1]].pointerAt;
            if (pointerAt == kNone)
                break;
            const uint64_t size = sizeOf(words[pointerAt + 3]);
            const uint64_t rounded = (size + 15) & ~uint64_t(15);
            SpirvIdInfo& info = ids[variable];
            // Size 0 means that the type could not be measured. Both decorations must be exactly
            // four words long, because that is what the erase below removes.
            if (size == 0 || rounded > maxSize || info.setAt == kNone || info.bindingAt == kNone ||
                words[info.setAt] >> 16 != 4 || words[info.bindingAt] >> 16 != 4)
                break;
            // SPIR-V requires a variable and its pointer type to name the same storage class, so
            // both change.
            words[at + 3] = kStoragePushConstant;
            words[pointerAt + 2] = kStoragePushConstant;
            // The later decoration first, so the earlier one keeps its place;
            // addresses behind a removed instruction move back with it.
            const size_t first = info.setAt < info.bindingAt ? info.setAt : info.bindingAt;
            const size_t second = info.setAt < info.bindingAt ? info.bindingAt : info.setAt;
            for (size_t removed : {second, first})
            {
                words.erase(words.begin() + removed, words.begin() + removed + 4);
                // Only pointer type positions need moving: decoration positions are not read again
                // after a conversion, and no function has been met yet.
                for (auto& entry : ids)
                    if (entry.second.pointerAt != kNone && entry.second.pointerAt > removed)
                        entry.second.pointerAt -= 4;
            }
            // Both decorations were met earlier in the walk, so the variable now starts two
            // four-word instructions sooner.
            at -= 8;
            if (outSize != nullptr)
                *outSize = uint32_t(rounded);
            // Binding 3 in set 1 gives 0x38010003: the binding in the low 16 bits, the set from
            // bit 16, then the three stage bits. The sign bit stays clear, so the word is never
            // -1.
            result = int32_t(uint32_t(info.binding & 0xFFFF) | uint32_t(info.set & 0x7F) << 16 | 1u << 27 | 1u << 28 |
                             1u << 29);
            converted = variable;
            continue; // the variable again, at its new place
        }
        case 65: // OpAccessChain
        {
            if (converted == 0 || length < 4 || w[3] != converted)
                break;
            SpirvIdInfo& type = ids[w[1]];
            // A chain whose result type is already a PushConstant pointer, such as the block's own
            // converted type, needs no new one.
            if (type.pointerAt == kNone || words[type.pointerAt + 2] == kStoragePushConstant)
                break;
            if (type.pushPointerType == 0)
            {
                // IDs lie below the bound in the header's fourth word, so the old bound is a free
                // ID and the bound grows by one.
                type.pushPointerType = words[3]++;
                // 0x00040020 is a pointer type instruction: length 4, opcode 32.
                added.insert(added.end(),
                             {0x00040020u, type.pushPointerType, kStoragePushConstant, words[type.pointerAt + 3]});
            }
            w[1] = type.pushPointerType;
            break;
        }
        case 54: // OpFunction
            // Module variables come before functions, so no block can turn up any more and the
            // words are still untouched.
            if (converted == 0)
                return -1;
            if (insertAt == kNone)
                insertAt = at;
            break;
        default:
            break;
        }
        at += length;
    }
    if (converted != 0 && !added.empty())
    {
        // Types must be declared ahead of the functions that use them. The tail moves up first to
        // open the gap.
        const size_t position = insertAt != kNone ? insertAt : words.size();
        const size_t tail = words.size() - position;
        words.resize_uninitialized(words.size() + added.size());
        std::memmove(words.data() + position + added.size(), words.data() + position, tail * 4);
        std::memcpy(words.data() + position, added.data(), added.size() * 4);
    }
    return result;
}
