/*
 * Stores, edits and searches a byte string whose text sits in one of three places, told apart by
 * the data pointer and the capacity. A null pointer means inline text, a non-zero capacity an
 * owned heap block, and a zero capacity borrowed text. Heap blocks are only taken for more than 15
 * characters, so their capacity is never 0 and the marker stays unambiguous. Writers first make
 * the buffer large enough and their own, mostly through Reserve, then change the bytes and write
 * the terminator. Capacity and inline characters share a union, so the order of copying text and
 * setting the capacity matters throughout.
 */
#include "Runtime/Core/Utilities/CoreString.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// The extra byte holds the terminator, which the capacity never counts. Widening before the
// addition keeps the largest 32-bit capacity from wrapping to 0 where size_t has 64 bits.
char* AllocateChars(MemoryLabel label, uint32_t capacity)
{
    return static_cast<char*>(ORVEX_MALLOC_ALIGNED(label, size_t(capacity) + 1, 16));
}

// The set ends at its terminator, so a zero byte in the text never counts as a member.
bool InSet(const char* set, char c)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}
} // namespace

// Frees nothing, so an owned block must have been released or handed over before. The label stays,
// and the zeroed union doubles as the terminator of the empty text.
void CoreString::InitEmpty()
{
    m_Data = nullptr;
    std::memset(&m_Rep, 0, sizeof(m_Rep));
    m_Size = 0;
}

void CoreString::FreeOwned()
{
    if (IsOwnedHeap())
        ORVEX_FREE(m_Label, m_Data);
}

CoreString::CoreString(MemoryLabel label) : m_Label(label)
{
    InitEmpty();
}

CoreString::CoreString(const char* text, MemoryLabel label) : m_Label(label)
{
    InitEmpty();
    assign(text);
}

CoreString::CoreString(const char* text, size_type count, MemoryLabel label) : m_Label(label)
{
    InitEmpty();
    assign(text, count);
}

// The members must be a valid empty string before the assignment, because it inspects them to
// decide whether there is a block to free.
CoreString::CoreString(const CoreString& other) : m_Label(other.m_Label)
{
    InitEmpty();
    *this = other;
}

CoreString::CoreString(const CoreString& other, MemoryLabel label) : m_Label(label)
{
    InitEmpty();
    *this = other;
}

// The byte copy takes over the block, the borrowed pointer or the inline text together with the
// label. Emptying the source keeps its destructor from freeing the same block.
CoreString::CoreString(CoreString&& other) noexcept
{
    std::memcpy(static_cast<void*>(this), &other, sizeof(CoreString));
    other.InitEmpty();
}

CoreString::~CoreString()
{
    FreeOwned();
}

CoreString CoreString::Borrow(const char* text, size_type count, MemoryLabel label)
{
    CoreString s(label);
    // Null or zero-length text gives an ordinary empty inline string, for which IsBorrowed is
    // false.
    if (text != nullptr && count != 0)
    {
        s.m_Data = const_cast<char*>(text);
        s.m_Rep.capacity = 0;
        s.m_Size = count;
    }
    return s;
}

CoreString CoreString::Borrow(const char* text)
{
    return Borrow(text, text ? size_type(std::strlen(text)) : 0);
}

CoreString& CoreString::operator=(const CoreString& other)
{
    if (this == &other)
        return *this;
    // Copying a borrowed string shares the constant text instead of duplicating it, so the text
    // must outlive the copy as well. The target keeps its own label.
    if (other.IsBorrowed())
    {
        FreeOwned();
        m_Data = other.m_Data;
        m_Rep.capacity = 0;
        m_Size = other.m_Size;
        return *this;
    }
    return assign(other.c_str(), other.m_Size);
}

CoreString& CoreString::operator=(CoreString&& other) noexcept
{
    if (this == &other)
        return *this;
    // A heap block must be freed under the label it was taken with, so only
    // a block of the same label changes hands.
    if (other.IsOwnedHeap() && other.m_Label == m_Label)
    {
        FreeOwned();
        m_Data = other.m_Data;
        m_Rep.capacity = other.m_Rep.capacity;
        m_Size = other.m_Size;
        other.InitEmpty();
        return *this;
    }
    // Inline, borrowed or differently labelled text is copied, and the source then keeps its
    // contents.
    return *this = static_cast<const CoreString&>(other);
}

CoreString& CoreString::operator=(const char* text)
{
    return assign(text);
}

CoreString::size_type CoreString::capacity() const
{
    if (m_Data == nullptr)
        return kInlineCapacity;
    return m_Rep.capacity != 0 ? m_Rep.capacity : m_Size;
}

CoreString& CoreString::assign(const char* text)
{
    return assign(text, text ? size_type(std::strlen(text)) : 0);
}

// Handles text from inside this string first, then picks a buffer: inline or the present heap
// block if the text fits, otherwise a new one. With "abcdef", assigning 10 characters from offset
// 2 is cut to 4 and leaves "cdef".
CoreString& CoreString::assign(const char* chars, size_type count)
{
    const char* current = c_str();
    if (count != 0 && chars >= current && chars <= current + m_Size)
    {
        // A part of the string itself: never read past its own end.
        const size_type offset = size_type(chars - current);
        if (count > m_Size - offset)
            count = m_Size - offset;
        // A borrowed string moves to its own buffer here, so the source is addressed by offset
        // from now on and no longer through chars.
        char* data = MutableData();
        if (offset != 0)
            std::memmove(data, data + offset, count);
        data[count] = 0;
        m_Size = count;
        return *this;
    }

    char* target;
    if (m_Data == nullptr && count <= kInlineCapacity)
        target = m_Rep.inlineChars;
    else if (IsOwnedHeap() && count <= m_Rep.capacity)
        target = m_Data;
    else
    {
        FreeOwned();
        // Only a borrowed string gets here with a short text: an owned block holds at least 16
        // characters and would have been reused above.
        if (count <= kInlineCapacity)
        {
            m_Data = nullptr;
            target = m_Rep.inlineChars;
        }
        else
        {
            m_Data = AllocateChars(m_Label, count);
            m_Rep.capacity = count;
            target = m_Data;
        }
    }
    if (count != 0)
        std::memcpy(target, chars, count);
    target[count] = 0;
    m_Size = count;
    return *this;
}

// Sets the capacity rather than only raising it, though never below the length. An owned block can
// shrink, and a request of at most 15 moves short text back inline: length 5 in a block of 40 with
// n = 0 ends up inline. A borrowed string always comes out with its own copy, unless it was not
// borrowed to begin with.
void CoreString::Reserve(size_type n)
{
    if (n < m_Size)
        n = m_Size;
    if (m_Data == nullptr)
    {
        if (n <= kInlineCapacity)
            return;
        char* block = AllocateChars(m_Label, n);
        // Must come before the capacity is set, which overwrites the first inline bytes. The extra
        // byte copied is the terminator.
        std::memcpy(block, m_Rep.inlineChars, m_Size + 1);
        m_Data = block;
        m_Rep.capacity = n;
    }
    else if (m_Rep.capacity != 0)
    {
        if (n > kInlineCapacity)
        {
            m_Data = static_cast<char*>(ORVEX_REALLOC_ALIGNED(m_Label, m_Data, size_t(n) + 1, 16));
            m_Rep.capacity = n;
        }
        else
        {
            // Copying inline overwrites the stored capacity, and the pointer is cleared next, so
            // the block is kept in a local until it can be freed.
            char* block = m_Data;
            std::memcpy(m_Rep.inlineChars, block, m_Size);
            m_Rep.inlineChars[m_Size] = 0;
            m_Data = nullptr;
            ORVEX_FREE(m_Label, block);
        }
    }
    else
    {
        const char* borrowed = m_Data;
        if (n <= kInlineCapacity)
        {
            std::memcpy(m_Rep.inlineChars, borrowed, m_Size);
            m_Rep.inlineChars[m_Size] = 0;
            m_Data = nullptr;
        }
        else
        {
            char* block = AllocateChars(m_Label, n);
            std::memcpy(block, borrowed, m_Size);
            block[m_Size] = 0;
            m_Data = block;
            m_Rep.capacity = n;
        }
    }
}

CoreString& CoreString::Append(const char* text)
{
    return Append(text, text ? size_type(std::strlen(text)) : 0);
}

CoreString& CoreString::Append(const char* chars, size_type count)
{
    if (count == 0)
        return *this;
    const size_type cap = capacity();
    const size_type needed = m_Size + count;
    if (needed > cap || IsBorrowed())
    {
        // The source may lie inside this string; keep its offset across the
        // reallocation.
        const char* current = c_str();
        const bool inside = chars >= current && chars <= current + m_Size;
        const size_t offset = size_t(chars - current);
        // Growth at least doubles the capacity, so repeated appends rarely reallocate. Adding 8
        // characters to 10 inline ones needs 18, and the string reserves 30.
        Reserve(needed > cap ? (2 * cap > needed ? 2 * cap : needed) : m_Size);
        if (inside)
            chars = c_str() + offset;
    }
    char* data = m_Data ? m_Data : m_Rep.inlineChars;
    std::memmove(data + m_Size, chars, count);
    m_Size = needed;
    data[m_Size] = 0;
    return *this;
}

// Grows to exactly the new length, without Append's doubling: a full inline string of 15 moves to
// a block of capacity 16.
void CoreString::push_back(char c)
{
    if (m_Size + 1 > capacity() || IsBorrowed())
        Reserve(m_Size + 1);
    char* data = m_Data ? m_Data : m_Rep.inlineChars;
    data[m_Size++] = c;
    data[m_Size] = 0;
}

CoreString& CoreString::AppendRange(const char* first, const char* last)
{
    for (; first < last; ++first)
        push_back(*first);
    return *this;
}

// Shortening keeps an owned block for reuse. A borrowed string copies its whole text first, even
// when cut to 0, because the terminator has to be written.
void CoreString::Resize(size_type length)
{
    if (length > capacity() || IsBorrowed())
        Reserve(length);
    char* data = m_Data ? m_Data : m_Rep.inlineChars;
    m_Size = length;
    data[length] = 0;
}

void CoreString::Resize(size_type length, char fill)
{
    const size_type old = m_Size;
    Resize(length);
    if (length > old)
        std::memset(MutableData() + old, fill, length - old);
}

char* CoreString::MutableData()
{
    if (IsBorrowed())
        Reserve(m_Size);
    return m_Data ? m_Data : m_Rep.inlineChars;
}

// The count is compared with what remains, so npos erases to the end without overflow. Erasing 2
// at position 1 of "abcdef" moves 4 bytes, "def" and its terminator, giving "adef".
void CoreString::Erase(size_type position, size_type count)
{
    if (position >= m_Size)
        return;
    const size_type n = count < m_Size - position ? count : m_Size - position;
    char* data = MutableData();
    std::memmove(data + position, data + position + n, m_Size - position - n + 1);
    m_Size -= n;
}

// Cuts the string at the position, then appends the new part and the saved tail. A position past
// the end appends.
void CoreString::Insert(size_type position, const char* chars, size_type count)
{
    if (position > m_Size)
        position = m_Size;
    if (count == 0)
        return;
    // Copy first: the source may lie inside this string.
    CoreString tail(c_str() + position, m_Size - position, m_Label);
    CoreString part(chars, count, m_Label);
    Resize(position);
    Append(part);
    Append(tail);
}

// Unlike clear, this gives the heap block back; the label remains and the string can be used
// again.
void CoreString::Deallocate()
{
    FreeOwned();
    InitEmpty();
}

CoreString::size_type CoreString::Find(const char* text, size_type start, size_type count) const
{
    // The 64-bit sum keeps a start near npos from wrapping into range. Empty text is found at
    // start, up to and including the end.
    if (uint64_t(start) + count > m_Size)
        return npos;
    if (count == 0)
        return start;
    const char* data = c_str();
    for (size_type i = start; i + count <= m_Size; ++i)
        if (data[i] == text[0] && std::memcmp(data + i, text, count) == 0)
            return i;
    return npos;
}

CoreString::size_type CoreString::Find(const char* text, size_type start) const
{
    return Find(text, start, size_type(std::strlen(text)));
}

CoreString::size_type CoreString::Find(char c, size_type start) const
{
    return Find(&c, start, 1);
}

// The start is the highest position at which a match may begin. In "abcabc", searching "abc" from
// npos gives 3, and from 2 gives 0.
CoreString::size_type CoreString::RFind(const char* text, size_type start, size_type count) const
{
    if (count > m_Size)
        return npos;
    size_type i = m_Size - count;
    if (start < i)
        i = start;
    const char* data = c_str();
    for (;; --i)
    {
        if (std::memcmp(data + i, text, count) == 0)
            return i;
        // Tested before the decrement, since an unsigned index would wrap below 0.
        if (i == 0)
            return npos;
    }
}

CoreString::size_type CoreString::RFind(const char* text, size_type start) const
{
    return RFind(text, start, size_type(std::strlen(text)));
}

CoreString::size_type CoreString::RFind(char c, size_type start) const
{
    return RFind(&c, start, 1);
}

CoreString::size_type CoreString::find_first_of(const char* set, size_type start) const
{
    const char* data = c_str();
    for (size_type i = start; i < m_Size; ++i)
        if (InSet(set, data[i]))
            return i;
    return npos;
}

CoreString::size_type CoreString::find_last_of(const char* set, size_type start) const
{
    // An empty string must leave here, because the length minus 1 below would wrap.
    if (m_Size == 0 || *set == 0)
        return npos;
    const char* data = c_str();
    for (size_type i = start < m_Size - 1 ? start : m_Size - 1;; --i)
    {
        if (InSet(set, data[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

CoreString::size_type CoreString::find_first_not_of(const char* set, size_type start) const
{
    const char* data = c_str();
    for (size_type i = start; i < m_Size; ++i)
        if (!InSet(set, data[i]))
            return i;
    return npos;
}

CoreString::size_type CoreString::find_last_not_of(const char* set, size_type start) const
{
    if (m_Size == 0)
        return npos;
    const char* data = c_str();
    for (size_type i = start < m_Size - 1 ? start : m_Size - 1;; --i)
    {
        if (!InSet(set, data[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

int CoreString::Compare(const char* chars, size_type count) const
{
    const size_type shorter = m_Size < count ? m_Size : count;
    // With nothing to compare, the characters are not touched and the lengths alone decide.
    if (shorter != 0)
    {
        const int c = std::memcmp(c_str(), chars, shorter);
        if (c != 0)
            return c;
    }
    return m_Size < count ? -1 : (m_Size > count ? 1 : 0);
}

int CoreString::Compare(const CoreString& other) const
{
    return Compare(other.c_str(), other.m_Size);
}

int CoreString::Compare(const char* text) const
{
    return Compare(text, size_type(std::strlen(text)));
}

// Out-of-range arguments are clamped, not refused. The result is a copy with its own buffer, even
// when this string is borrowed.
CoreString CoreString::Substr(size_type position, size_type count) const
{
    if (position > m_Size)
        position = m_Size;
    if (count > m_Size - position)
        count = m_Size - position;
    return CoreString(c_str() + position, count, m_Label);
}

CoreString operator+(const CoreString& a, const CoreString& b)
{
    CoreString result(a.GetLabel());
    result.Reserve(a.size() + b.size());
    result.Append(a).Append(b);
    return result;
}

CoreString operator+(const CoreString& a, const char* b)
{
    const CoreString::size_type n = CoreString::size_type(std::strlen(b));
    CoreString result(a.GetLabel());
    result.Reserve(a.size() + n);
    result.Append(a).Append(b, n);
    return result;
}

// The plain text has no label, so the result takes that of the right operand. Reserving the sum
// first lets both appends run without growing.
CoreString operator+(const char* a, const CoreString& b)
{
    const CoreString::size_type n = CoreString::size_type(std::strlen(a));
    CoreString result(b.GetLabel());
    result.Reserve(n + b.size());
    result.Append(a, n).Append(b);
    return result;
}
