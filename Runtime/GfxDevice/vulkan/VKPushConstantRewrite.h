#pragma once

// Moves a fragment stage's first uniform block that fits the device's
// push-constant space into push constants, in place on the decoded SPIR-V:
// the block variable and its pointer type take the PushConstant storage
// class, its DescriptorSet and Binding decorations go, and every access chain
// through it gets a PushConstant pointer type (one new type per old one, the
// ID bound grown for each, inserted before the first function). Block sizes
// follow the compiler's layout rules (a 3-vector counts 4 components, array
// elements round up to 16 bytes).
//
// The words come from game data: every read is bounded by the array, a block
// without both decorations is left alone and member indices above 4096 are
// ignored.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

// -1 when nothing was rewritten, else the block's packed binding word
// (binding, set, and the fragment and tessellation stage bits); `outSize`,
// when given, is 0 or the block's size rounded up to 16 bytes.
int32_t RewriteUniformBlockToPushConstants(dynamic_array<uint32_t>& words, uint32_t maxSize, uint32_t* outSize);
