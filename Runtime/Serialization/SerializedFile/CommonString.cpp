#include "Runtime/Serialization/SerializedFile/Internal/CommonString.h"

#include <cstring>

#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"

const char* GetCommonStringTable()
{
    return GetCommonTypeNameBufferBegin();
}

uint32_t HashTypeTreeText(const char* text)
{
    uint32_t hash = 2166136261u;
    for (; *text != 0; ++text)
        hash = (hash ^ static_cast<uint8_t>(*text)) * 16777619u;
    return hash;
}

namespace
{
constexpr uint16_t kNoCommonString = 0xffff;
// A power of two at least twice the names.
constexpr uint32_t kCommonIndexSize = 256;
static_assert(kCommonIndexSize >= 2 * kCommonStringCount, "the common-string index stays at most half full");

// Open-addressed set of the names' offsets, hashed by their text; the first
// of equal names is the one kept, as a walk of the table would find it.
struct CommonStringIndex
{
    uint16_t slots[kCommonIndexSize];

    CommonStringIndex()
    {
        for (uint16_t& slot : slots)
            slot = kNoCommonString;
        const char* table = GetCommonStringTable();
        for (uint32_t offset = 0; offset < kCommonStringTableSize;)
        {
            const char* text = table + offset;
            uint16_t& slot = slots[Find(text)];
            if (slot == kNoCommonString)
                slot = static_cast<uint16_t>(offset);
            offset += static_cast<uint32_t>(std::strlen(text)) + 1;
        }
    }

    // The slot holding `name`, or the empty slot where it would go.
    uint32_t Find(const char* name) const
    {
        const char* table = GetCommonStringTable();
        for (uint32_t slot = HashTypeTreeText(name) & (kCommonIndexSize - 1);;
             slot = (slot + 1) & (kCommonIndexSize - 1))
        {
            if (slots[slot] == kNoCommonString || std::strcmp(table + slots[slot], name) == 0)
                return slot;
        }
    }
};
} // namespace

int32_t FindCommonStringOffset(const char* name)
{
    static const CommonStringIndex index;
    const uint16_t offset = index.slots[index.Find(name)];
    return offset != kNoCommonString ? static_cast<int32_t>(offset) : -1;
}

bool IsCommonStringStart(uint32_t offset)
{
    if (offset >= kCommonStringTableSize)
        return false;
    const char* table = GetCommonStringTable();
    return table[offset] != 0 && (offset == 0 || table[offset - 1] == 0);
}
