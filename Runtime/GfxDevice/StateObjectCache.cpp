/*
 * Turns a key's raw bytes into the 32-bit cache hash.
 */
#include "Runtime/GfxDevice/StateObjectCache.h"

#include <xxhash.h>

uint32_t HashStateObjectKey(const void* bytes, size_t size)
{
    return XXH32(bytes, size, 0x8f37154bu);
}
