#pragma once

// The SMOL-V encoder of the tools: the exact inverse of the player's decoder
// (Runtime/GfxDevice/vulkan/Smolv.h), with which it shares the opcode table.
// Compact vector shuffles are written whenever the shuffle has at most four
// components, each below 4.

#include <cstddef>
#include <cstdint>
#include <vector>

// Encodes a SPIR-V 1.0 or 1.1 module; false for a module that is not one
// (bad magic or version, an instruction running past the end, or one too
// short for the operands its opcode carries).
bool SmolvEncode(const uint32_t* words, size_t count, std::vector<uint8_t>& out);

// Builds a program blob: the flags word, five {offset, size} stage entries
// and the SMOL-V streams in stage order (an empty stage is absent).
std::vector<uint8_t> BuildVulkanProgramBlob(uint32_t flags, const std::vector<uint8_t> (&stages)[5]);
