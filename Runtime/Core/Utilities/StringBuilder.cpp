/*
 * Copies appended bytes into equal-sized blocks and joins them only in ToString; all blocks but
 * the last are full, so one fill count is enough.
 */
#include "Runtime/Core/Utilities/StringBuilder.h"

#include <cstring>

#include "Runtime/Core/Utilities/CoreString.h"

StringBuilder::StringBuilder(MemoryLabel label, size_t blockSize)
    : m_Label(label), m_BlockSize(blockSize ? blockSize : 256), m_UsedInLast(0), m_Length(0), m_Blocks(label)
{
}

StringBuilder::~StringBuilder()
{
    Clear();
}

// The builder can be used again afterwards: with no blocks left, the next Append starts one.
void StringBuilder::Clear()
{
    for (char* block : m_Blocks)
        ORVEX_FREE(m_Label, block);
    m_Blocks.clear_dealloc();
    m_UsedInLast = 0;
    m_Length = 0;
}

StringBuilder& StringBuilder::Append(const char* chars, size_t count)
{
    // With 250 of 256 bytes used, appending 10 puts 6 here and 4 in a new block. A count of 0
    // allocates nothing.
    while (count != 0)
    {
        if (m_Blocks.empty() || m_UsedInLast == m_BlockSize)
        {
            m_Blocks.push_back(static_cast<char*>(ORVEX_MALLOC_ALIGNED(m_Label, m_BlockSize, 16)));
            m_UsedInLast = 0;
        }
        const size_t room = m_BlockSize - m_UsedInLast;
        const size_t n = count < room ? count : room;
        std::memcpy(m_Blocks.back() + m_UsedInLast, chars, n);
        m_UsedInLast += n;
        m_Length += n;
        chars += n;
        count -= n;
    }
    return *this;
}

StringBuilder& StringBuilder::Append(const char* text)
{
    return Append(text, std::strlen(text));
}

StringBuilder& StringBuilder::Append(const CoreString& text)
{
    return Append(text.c_str(), text.size());
}

CoreString StringBuilder::ToString() const
{
    CoreString result(m_Label);
    result.Reserve(CoreString::size_type(m_Length));
    // 600 bytes in blocks of 256 are joined as 256, 256 and 88.
    for (uint32_t i = 0; i < m_Blocks.size(); ++i)
        result.Append(m_Blocks[i], CoreString::size_type(i + 1 == m_Blocks.size() ? m_UsedInLast : m_BlockSize));
    return result;
}
