#pragma once

// Index conversions between triangle strips and triangle lists.
//
// A strip of n indices s has the triangles (s[i], s[i+1], s[i+2]) for i = 0
// .. n - 3; one with two equal indices is degenerate (it joins strip pieces)
// and is left out of a list. A kept triangle is written (a, b, c) at an even
// position and (b, a, c) at an odd one, so every triangle keeps the strip's
// winding: the parity is the position's in the strip, so the degenerate
// joins do not flip the triangles after them. Strips are 16-bit; lists are
// 16-bit or 32-bit (zero-extended).
//
// The other way, ConvertTriangleListToStrip hands a 32-bit list to the
// core's TriangleStripifier and keeps the result only when it is one strip
// (terrain patches build their single-strip index buffers with it).
//
// Indices come from mesh data: the list writers never write past the output
// length they are given. No state; different threads may convert different
// buffers at once.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

// The number of non-degenerate triangles of the strip; 0 below 3 indices.
int32_t CountTrianglesInStrip(const uint16_t* strip, int32_t count);

// Writes the strip's triangles as a list: 3 x CountTrianglesInStrip indices
// when the output holds that many. A shorter output (a caller's sizing
// error) receives only the whole triangles that fit. Returns the number of
// indices written.
int32_t ConvertStripToTriangleList16(const uint16_t* strip, int32_t count, uint16_t* output, int32_t outputLength);
int32_t ConvertStripToTriangleList32(const uint16_t* strip, int32_t count, uint32_t* output, int32_t outputLength);

// Appends the strip's triangles as a list after the array's elements.
void AppendStripAsTriangleList16(const uint16_t* strip, int32_t count, dynamic_array<uint16_t>& indices);
void AppendStripAsTriangleList32(const uint16_t* strip, int32_t count, dynamic_array<uint32_t>& indices);

// Empties `strip`; true with the strip that covers the list's whole
// triangles (one or two indices past the last are ignored) only when the
// stripifier produces exactly one strip. No message on failure.
bool ConvertTriangleListToStrip(const uint32_t* indices, int32_t indexCount, dynamic_array<uint32_t>& strip);
