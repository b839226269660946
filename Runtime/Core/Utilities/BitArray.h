#pragma once

// Word-level operations on bit arrays: plain arrays of 32-bit words, bit i in
// word i / 32 at position i mod 32.

#include <cstddef>
#include <cstdint>

inline size_t WordCountForBits(size_t bits)
{
    return (bits + 31) / 32;
}
inline bool TestBit(const uint32_t* words, size_t i)
{
    return (words[i >> 5] >> (i & 31)) & 1u;
}
inline void SetBit(uint32_t* words, size_t i)
{
    words[i >> 5] |= 1u << (i & 31);
}
inline void ClearBit(uint32_t* words, size_t i)
{
    words[i >> 5] &= ~(1u << (i & 31));
}

void ClearBitArray(uint32_t* words, size_t bitCount);
void CopyBitArray(const uint32_t* source, size_t bitCount, uint32_t* destination);
// Clears in words every bit that is set in mask.
void RemoveBitsOf(const uint32_t* mask, size_t bitCount, uint32_t* words);
void FillWordsWithOnes(uint32_t* words, size_t wordCount);
