#pragma once

// Small routines of the serialized-file reader with no state of their own:
// the build targets a player file may come from, the header's byte order,
// byte-swapped 64-bit reads, the object-table search and the class override
// of built-in resource scripts.
//
// Threading: any thread.

#include <cstdint>

struct ExternalFileReference;

// True for the targets 2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25 and 27.
bool IsCompatibleBuildTarget(int32_t target);
// Reverses the bytes of each of the header's first four 32-bit words.
void SwapHeaderWords(uint32_t* header);
// Reads 8 bytes stored in the opposite byte order and advances the cursor.
void ReadSwappedUInt64(uint64_t* destination, const uint8_t*& cursor);
// 218 for path id 12000 of the built-in resource file (named by its path,
// the installed default-resources name, or by its GUID 0, 0, 14, 0); -1
// otherwise, a non-zero high word of the path id included.
int32_t BuiltinResourceClassOverride(const ExternalFileReference& reference, int64_t pathID);

// The first entry in [first, last) whose path id and first word equal the
// key's; last when none does.
template<class Entry>
const Entry* FindObjectTableEntry(const Entry* first, const Entry* last, const Entry& key)
{
    for (; first != last; ++first)
    {
        if (first->pathID == key.pathID && first->firstWord == key.firstWord)
            return first;
    }
    return last;
}
