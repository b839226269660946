#include "Runtime/Core/Utilities/UTF16String.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Utf8.h"

namespace
{
// A managed object starts with two pointer-sized words (class table and
// lock word); a string then holds its length and its units.
const size_t kManagedObjectHeaderSize = 2 * sizeof(void*);
} // namespace

UTF16String::UTF16String(MemoryLabel label) : m_Units(nullptr), m_Length(0), m_Owned(0), m_Label(label) {}

UTF16String::UTF16String(const char* utf8, MemoryLabel label)
    : m_Units(nullptr), m_Length(0), m_Owned(0), m_Label(label)
{
    const size_t bytes = utf8 ? std::strlen(utf8) : 0;
    if (bytes == 0)
        return;
    m_Units = static_cast<uint16_t*>(ORVEX_MALLOC_ALIGNED(label, bytes * 2, 16));
    m_Owned = 1;
    uint32_t units = 0;
    UTF8ToUTF16Buffer(utf8, uint32_t(bytes), m_Units, units);
    m_Length = units;
}

UTF16String::UTF16String(const UTF16String& other, MemoryLabel label)
    : m_Units(nullptr), m_Length(0), m_Owned(0), m_Label(label)
{
    CopyFrom(other);
}

UTF16String::~UTF16String()
{
    FreeOwned();
}

void UTF16String::FreeOwned()
{
    if (m_Owned)
        ORVEX_FREE(m_Label, m_Units);
    m_Units = nullptr;
    m_Length = 0;
    m_Owned = 0;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    if (other.m_Length == 0)
        return;
    m_Units = static_cast<uint16_t*>(ORVEX_MALLOC_ALIGNED(m_Label, size_t(other.m_Length) * 2, 16));
    std::memcpy(m_Units, other.m_Units, size_t(other.m_Length) * 2);
    m_Length = other.m_Length;
    m_Owned = 1;
}

void UTF16String::Assign(const UTF16String& other)
{
    if (this == &other)
        return;
    FreeOwned();
    CopyFrom(other);
}

void UTF16String::BorrowScriptingString(const void* managedString)
{
    FreeOwned();
    if (managedString == nullptr)
        return;
    const char* object = static_cast<const char*>(managedString);
    int32_t length;
    std::memcpy(&length, object + kManagedObjectHeaderSize, sizeof(length));
    if (length <= 0)
        return;
    m_Units = reinterpret_cast<uint16_t*>(const_cast<char*>(object) + kManagedObjectHeaderSize + sizeof(int32_t));
    m_Length = uint32_t(length);
}

bool IsASCII16(const uint16_t* units, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (units[i] > 127)
            return false;
    return true;
}

bool NarrowASCII16(char* destination, const uint16_t* units, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (units[i] > 127)
            return false;
        destination[i] = char(units[i]);
    }
    return true;
}
