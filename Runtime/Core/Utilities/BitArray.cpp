/*
 * Bulk operations on whole 32-bit words. A bit count is rounded up to full words, so 33 bits cover
 * 8 bytes, and the spare bits of the last word are cleared, copied or masked too.
 */
#include "Runtime/Core/Utilities/BitArray.h"

#include <cstring>

void ClearBitArray(uint32_t* words, size_t bitCount)
{
    memset(words, 0, WordCountForBits(bitCount) * sizeof(uint32_t));
}

void CopyBitArray(const uint32_t* source, size_t bitCount, uint32_t* destination)
{
    memcpy(destination, source, WordCountForBits(bitCount) * sizeof(uint32_t));
}

void RemoveBitsOf(const uint32_t* mask, size_t bitCount, uint32_t* words)
{
    size_t count = WordCountForBits(bitCount);
    for (size_t i = 0; i < count; ++i)
        words[i] &= ~mask[i];
}

void FillWordsWithOnes(uint32_t* words, size_t wordCount)
{
    memset(words, 0xFF, wordCount * sizeof(uint32_t));
}
