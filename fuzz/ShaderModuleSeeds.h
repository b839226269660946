#pragma once

// The shader module the Vulkan program targets' seeds encode (smolv_decode,
// vk_program_blob): a small fragment module with decorations, loads, stores,
// shuffles (compact and wide) and raw operands, as SPIR-V words.
//
// Threading: none.

#include <cstdint>
#include <vector>

inline std::vector<uint32_t> SeedShaderModule()
{
    const auto op = [](uint32_t length, uint32_t opcode) { return length << 16 | opcode; };
    return {0x07230203u, 0x00010000u, 0,         20, 0,         op(2, 17),   1,         op(3, 14), 0,  1,
            op(4, 71),   5,           30,        0,  op(5, 72), 6,           0,         35,        16, op(3, 22),
            2,           32,          op(4, 43), 2,  3,         0x3F800000u, op(4, 61), 2,         7,  5,
            op(5, 129),  2,           8,         7,  3,         op(6, 80),   4,         10,        8,  9,
            7,           op(9, 79),   4,         11, 10,        10,          3,         2,         1,  0,
            op(7, 79),   4,           12,        10, 11,        7,           1,         op(3, 62), 5,  12,
            op(5, 65),   13,          14,        5,  3,         op(1, 253),  op(1, 56)};
}
