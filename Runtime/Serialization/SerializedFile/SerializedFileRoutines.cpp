/*
 * Stateless helpers that decide whether a build target is accepted, undo the opposite byte order
 * of header words and 64-bit values, and pick a class override for one path id of the built-in
 * resource file.
 */
#include "Runtime/Serialization/SerializedFile/SerializedFileRoutines.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

namespace
{
constexpr int64_t kBuiltinScriptPathID = 12000;
constexpr int32_t kBuiltinScriptClassOverride = 218;
} // namespace

bool IsCompatibleBuildTarget(int32_t target)
{
    static const int32_t kAccepted[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};
    return std::find(std::begin(kAccepted), std::end(kAccepted), target) != std::end(kAccepted);
}

void SwapHeaderWords(uint32_t* header)
{
    for (int i = 0; i < 4; ++i)
        header[i] = __builtin_bswap32(header[i]);
}

void ReadSwappedUInt64(uint64_t* destination, const uint8_t*& cursor)
{
    uint64_t value = 0;
    // The cursor may stand at any alignment, so the bytes are copied out instead of being read
    // through a cast pointer. No end is passed in: the caller must know that eight bytes remain.
    std::memcpy(&value, cursor, sizeof(value));
    *destination = __builtin_bswap64(value);
    cursor += sizeof(value);
}

int32_t BuiltinResourceClassOverride(const ExternalFileReference& reference, int64_t pathID)
{
    if (pathID != kBuiltinScriptPathID)
        return -1;
    const bool builtinGUID =
        reference.guid[0] == 0 && reference.guid[1] == 0 && reference.guid[2] == 14 && reference.guid[3] == 0;
    const bool builtinPath = std::strcmp(reference.pathName.c_str(), GetBuiltinResourceNames().defaultResources) == 0;
    return builtinGUID || builtinPath ? kBuiltinScriptClassOverride : -1;
}
