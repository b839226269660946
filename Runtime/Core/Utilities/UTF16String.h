#pragma once

// A buffer of 16-bit code units handed to wide-character calls and to the
// scripting runtime: owned (2 x length bytes under its label) or borrowed
// from a managed string, which it never frees. No terminator is kept.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class UTF16String
{
public:
    explicit UTF16String(MemoryLabel label = kMemString);
    // Lenient UTF-8 conversion; invalid UTF-8 gives length 0.
    UTF16String(const char* utf8, MemoryLabel label = kMemString);
    UTF16String(const UTF16String& other, MemoryLabel label = kMemString);
    ~UTF16String();
    UTF16String& operator=(const UTF16String& other)
    {
        Assign(other);
        return *this;
    }

    void Assign(const UTF16String& other);
    // Points at the units of a managed string object (length as a 32-bit
    // count right after the object header, units after it); null or an
    // empty string gives an empty value.
    void BorrowScriptingString(const void* managedString);

    const uint16_t* data() const { return m_Units; }
    uint32_t length() const { return m_Length; }
    bool IsOwned() const { return m_Owned != 0; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    void FreeOwned();
    void CopyFrom(const UTF16String& other);

    uint16_t* m_Units;
    uint32_t m_Length;
    uint8_t m_Owned;
    MemoryLabel m_Label;
};

bool IsASCII16(const uint16_t* units, uint32_t count);
// One byte per unit; false at the first unit above 127, leaving the bytes
// copied so far.
bool NarrowASCII16(char* destination, const uint16_t* units, uint32_t count);
