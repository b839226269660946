#pragma once

// The engine's mutable byte string. Up to 15 characters live inline in the
// value itself; longer text lives in an owned heap block taken under the
// string's memory label; a borrowed string points at constant text that
// outlives it and copies it on the first write. Text is bytes (UTF-8 by
// convention); nothing here looks at encodings or locales.
//
// Layout: data pointer (null while inline), a 16-byte union of the inline
// buffer and the heap capacity, the length and the label. Because the data
// pointer is null while inline, a string never points into itself and may be
// moved by a plain byte copy (dynamic_array relies on this).
//
// Threading: a value is used by one thread at a time.
//
// A borrowed string is made only by CoreString::Borrow (constant text that
// outlives the string). This header and DynamicArray.h are included
// everywhere: keep <string>, <vector> and stream headers out of them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class CoreString
{
public:
    typedef uint32_t size_type;
    static constexpr size_type npos = 0xFFFFFFFFu;
    static constexpr size_type kInlineCapacity = 15;

    CoreString() : CoreString(kMemString) {}
    explicit CoreString(MemoryLabel label);
    CoreString(const char* text, MemoryLabel label = kMemString);
    CoreString(const char* text, size_type count, MemoryLabel label = kMemString);
    CoreString(const CoreString& other);
    CoreString(const CoreString& other, MemoryLabel label);
    CoreString(CoreString&& other) noexcept;
    ~CoreString();

    // A string that borrows `text` (which must stay alive and carry its own
    // terminator at `count`). It never frees or writes the text.
    static CoreString Borrow(const char* text, size_type count, MemoryLabel label = kMemString);
    static CoreString Borrow(const char* text);

    CoreString& operator=(const CoreString& other);
    CoreString& operator=(CoreString&& other) noexcept;
    CoreString& operator=(const char* text);

    const char* c_str() const { return m_Data ? m_Data : m_Rep.inlineChars; }
    const char* data() const { return c_str(); }
    size_type size() const { return m_Size; }
    size_type length() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // Characters the current buffer holds without growing (a borrowed
    // string counts its length).
    size_type capacity() const;
    MemoryLabel GetLabel() const { return m_Label; }
    bool IsInline() const { return m_Data == nullptr; }
    bool IsBorrowed() const { return m_Data != nullptr && m_Rep.capacity == 0; }
    bool IsOwnedHeap() const { return m_Data != nullptr && m_Rep.capacity != 0; }

    char operator[](size_type index) const { return c_str()[index]; }
    const char* begin() const { return c_str(); }
    const char* end() const { return c_str() + m_Size; }
    char back() const { return c_str()[m_Size - 1]; }

    CoreString& assign(const char* chars, size_type count);
    CoreString& assign(const char* text);
    CoreString& Append(const char* chars, size_type count);
    CoreString& Append(const char* text);
    CoreString& Append(const CoreString& other) { return Append(other.c_str(), other.m_Size); }
    CoreString& AppendRange(const char* first, const char* last);
    CoreString& operator+=(const CoreString& other) { return Append(other); }
    CoreString& operator+=(const char* text) { return Append(text); }
    CoreString& operator+=(char c)
    {
        push_back(c);
        return *this;
    }
    void push_back(char c);

    void Reserve(size_type capacity);
    // Sets the length; new characters are not initialized.
    void Resize(size_type length);
    // Sets the length, filling new characters with `fill`.
    void Resize(size_type length, char fill);
    void Erase(size_type position, size_type count = npos);
    void Insert(size_type position, const char* chars, size_type count);
    void clear() { Resize(0); }
    // Writable characters; a borrowed string copies its text first.
    char* MutableData();
    void Deallocate();

    size_type Find(const char* text, size_type start, size_type count) const;
    size_type Find(const char* text, size_type start = 0) const;
    size_type Find(const CoreString& text, size_type start = 0) const { return Find(text.c_str(), start, text.m_Size); }
    size_type Find(char c, size_type start = 0) const;
    size_type RFind(const char* text, size_type start, size_type count) const;
    size_type RFind(const char* text, size_type start = npos) const;
    size_type RFind(char c, size_type start = npos) const;
    size_type find_first_of(const char* set, size_type start = 0) const;
    size_type find_last_of(const char* set, size_type start = npos) const;
    size_type find_first_not_of(const char* set, size_type start = 0) const;
    size_type find_last_not_of(const char* set, size_type start = npos) const;

    // Bytes compared as unsigned values; equal prefixes order by length.
    int Compare(const CoreString& other) const;
    int Compare(const char* text) const;
    int Compare(const char* chars, size_type count) const;

    // The characters from `position`, at most `count` of them, under this
    // string's label.
    CoreString Substr(size_type position, size_type count = npos) const;

private:
    void InitEmpty();
    void FreeOwned();

    char* m_Data;
    union
    {
        char inlineChars[kInlineCapacity + 1];
        uint32_t capacity;
    } m_Rep;
    size_type m_Size;
    MemoryLabel m_Label;
};

inline bool operator==(const CoreString& a, const CoreString& b)
{
    return a.size() == b.size() && a.Compare(b) == 0;
}
inline bool operator!=(const CoreString& a, const CoreString& b)
{
    return !(a == b);
}
inline bool operator<(const CoreString& a, const CoreString& b)
{
    return a.Compare(b) < 0;
}
inline bool operator==(const CoreString& a, const char* b)
{
    return a.Compare(b) == 0;
}
inline bool operator!=(const CoreString& a, const char* b)
{
    return a.Compare(b) != 0;
}

// New strings under the left operand's label.
CoreString operator+(const CoreString& a, const CoreString& b);
CoreString operator+(const CoreString& a, const char* b);
CoreString operator+(const char* a, const CoreString& b);
