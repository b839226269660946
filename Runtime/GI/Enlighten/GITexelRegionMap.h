#pragma once

// Per-texel 32-bit region values of a system's output (the "ecm" GI data
// file): width x height values, row after row, in engine memory under "GI"
// (alignment 16). A map without values (a width or height of 0 or below)
// is empty.

#include <cstdint>

class GIFileStream;

struct GITexelRegionMap
{
    uint32_t* m_Values = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;

    // A record of the size with its values (zeroed) when the size is
    // positive; null when the memory cannot be had.
    static GITexelRegionMap* Create(int32_t width, int32_t height);
    // Reads width, height and the values. True for an empty map; false when
    // a field is missing, or the values are fewer than the size asks (such
    // a size is refused before anything is allocated).
    bool Read(GIFileStream& stream);
    // Frees the values and the record; null does nothing.
    static void Release(GITexelRegionMap* map);
};
