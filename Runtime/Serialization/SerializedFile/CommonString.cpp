#include "Runtime/Serialization/SerializedFile/Internal/CommonString.h"

#include <cstring>

#include "Runtime/Core/Utilities/CommonTypeNameBuffer.h"

const char* GetCommonStringTable()
{
    return GetCommonTypeNameBufferBegin();
}

int32_t FindCommonStringOffset(const char* name)
{
    const char* table = GetCommonStringTable();
    for (uint32_t offset = 0; offset < kCommonStringTableSize;)
    {
        const char* text = table + offset;
        if (std::strcmp(text, name) == 0)
            return static_cast<int32_t>(offset);
        offset += static_cast<uint32_t>(std::strlen(text)) + 1;
    }
    return -1;
}

bool IsCommonStringStart(uint32_t offset)
{
    if (offset >= kCommonStringTableSize)
        return false;
    const char* table = GetCommonStringTable();
    return table[offset] != 0 && (offset == 0 || table[offset - 1] == 0);
}
