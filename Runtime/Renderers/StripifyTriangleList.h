#pragma once

// Turns an indexed triangle list into one joined triangle strip (used for
// the cached index strips of terrain patches).

#include <cstdint>
#include <vector>

// Empties out; true with the strip in out only when the stripifier produced
// exactly one non-empty strip.
bool StripifyTriangleList(const uint32_t* indices, uint32_t indexCount, std::vector<uint32_t>& out);
