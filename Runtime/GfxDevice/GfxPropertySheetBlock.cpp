/*
 * Flattens the values of a ShaderPropertySource into one block of bytes and answers property
 * lookups from such a block. The block is an entry count, then for each value five header words
 * (name, kind, count, array length, byte size) followed by its bytes. GetPropertySheetBlockSize
 * runs first to size the buffer for WritePropertySheetBlock; PropertySheetBlockSource::Read later
 * checks the block and builds the index that the lookups use.
 */
#include "Runtime/GfxDevice/Internal/GfxPropertySheetBlock.h"

#include <cstring>

namespace
{
constexpr uint32_t kEntryHeaderWords = 5;
constexpr uint32_t kElementSize[kShaderPropertyKindCount] = {4, 16, 64, sizeof(ShaderTextureValue), 4};

// The value's byte size, or 0 when the source does not hold it.
uint32_t ValueBytes(const ShaderPropertySource& source, int32_t name, ShaderPropertyKind kind,
                    ShaderPropertyValue& value)
{
    // The cap of 2^24 elements keeps the product below within 32 bits: the largest matrix array
    // takes 2^24 * 64 = 2^30 bytes.
    if (!source.FindProperty(name, kind, value) || value.data == nullptr || value.count <= 0 || value.count > (1 << 24))
        return 0;
    return static_cast<uint32_t>(value.count) * kElementSize[kind];
}

template<class F>
void ForEachValue(const ShaderPropertySource& source, F&& visit)
{
    // Kinds are visited in rising order, which Read demands of the entries. Sizing and writing
    // share this walk, so both skip the same missing values.
    for (int32_t k = 0; k < kShaderPropertyKindCount; ++k)
    {
        const ShaderPropertyKind kind = static_cast<ShaderPropertyKind>(k);
        const int32_t count = source.GetPropertyCount(kind);
        for (int32_t i = 0; i < count; ++i)
        {
            int32_t arrayLength = 0;
            const int32_t name = source.GetPropertyName(kind, i, arrayLength);
            ShaderPropertyValue value;
            const uint32_t bytes = ValueBytes(source, name, kind, value);
            if (bytes != 0)
                visit(name, kind, arrayLength, value, bytes);
        }
    }
}

void WriteWord(uint8_t*& at, int32_t word)
{
    std::memcpy(at, &word, 4);
    at += 4;
}
int32_t ReadWord(const uint8_t*& at)
{
    int32_t word;
    std::memcpy(&word, at, 4);
    at += 4;
    return word;
}
} // namespace

uint32_t GetPropertySheetBlockSize(const ShaderPropertySource& source)
{
    // One float and one vector take 4 + (20 + 4) + (20 + 16) = 64 bytes; an empty source still
    // takes 4 for the count.
    uint32_t size = 4;
    ForEachValue(source, [&](int32_t, ShaderPropertyKind, int32_t, const ShaderPropertyValue&, uint32_t bytes)
                 { size += kEntryHeaderWords * 4 + bytes; });
    return size;
}

void WritePropertySheetBlock(const ShaderPropertySource& source, uint8_t* out, uint32_t size)
{
    // The count word is skipped here and filled in last, because entries that do not fit are left
    // out of it.
    uint8_t* at = out + 4;
    const uint8_t* end = out + size;
    int32_t entries = 0;
    ForEachValue(source,
                 [&](int32_t name, ShaderPropertyKind kind, int32_t arrayLength, const ShaderPropertyValue& value,
                     uint32_t bytes)
                 {
                     if (uint32_t(end - at) < kEntryHeaderWords * 4 + bytes)
                         return; // the source changed between sizing and writing
                     WriteWord(at, name);
                     WriteWord(at, kind);
                     WriteWord(at, value.count);
                     WriteWord(at, arrayLength);
                     WriteWord(at, static_cast<int32_t>(bytes));
                     std::memcpy(at, value.data, bytes);
                     at += bytes;
                     ++entries;
                 });
    std::memcpy(out, &entries, 4);
}

bool PropertySheetBlockSource::Read(const uint8_t* block, uint32_t size)
{
    m_Entries.clear();
    for (int32_t& start : m_KindStart)
        start = 0;
    if (block == nullptr || size < 4)
        return false;
    const uint8_t* at = block;
    const uint8_t* end = block + size;
    const int32_t entries = ReadWord(at);
    // Rejects a count the block has no room for: 44 bytes hold at most (44 - 4) / 20 = 2 headers.
    if (entries < 0 || uint32_t(entries) > (size - 4) / (kEntryHeaderWords * 4))
        return false;
    int32_t counts[kShaderPropertyKindCount] = {};
    int32_t lastKind = 0;
    for (int32_t i = 0; i < entries; ++i)
    {
        if (uint32_t(end - at) < kEntryHeaderWords * 4)
            return m_Entries.clear(), false;
        Entry entry;
        entry.name = ReadWord(at);
        entry.kind = ReadWord(at);
        entry.count = ReadWord(at);
        entry.arrayLength = ReadWord(at);
        const uint32_t bytes = static_cast<uint32_t>(ReadWord(at));
        // lastKind starts at 0, so the order test also turns away negative kinds. Both kind tests
        // must stay ahead of the kElementSize lookup, which they keep in range.
        if (entry.kind < lastKind || entry.kind >= kShaderPropertyKindCount || entry.count <= 0 ||
            bytes != static_cast<uint32_t>(entry.count) * kElementSize[entry.kind] || uint32_t(end - at) < bytes)
            return m_Entries.clear(), false;
        // Points into the block without copying, so the block must outlive the use of this entry.
        entry.data = at;
        at += bytes;
        lastKind = entry.kind;
        ++counts[entry.kind];
        m_Entries.push_back(entry);
    }
    // Running sums turn the counts into ranges: two floats, no vectors and one matrix give starts
    // 0, 2, 2, 3. They are filled only on success, so a failed Read leaves every kind empty.
    for (int32_t k = 0; k < kShaderPropertyKindCount; ++k)
        m_KindStart[k + 1] = m_KindStart[k] + counts[k];
    return true;
}

const PropertySheetBlockSource::Entry* PropertySheetBlockSource::EntryAt(ShaderPropertyKind kind, int32_t index) const
{
    if (kind < 0 || kind >= kShaderPropertyKindCount || index < 0 || index >= GetPropertyCount(kind))
        return nullptr;
    return &m_Entries[size_t(m_KindStart[kind] + index)];
}

bool PropertySheetBlockSource::FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const
{
    // The first of two equal names wins, and out is left untouched when none matches.
    for (int32_t i = 0, count = GetPropertyCount(kind); i < count; ++i)
    {
        const Entry* entry = EntryAt(kind, i);
        if (entry->name == name)
        {
            out.data = entry->data;
            out.count = entry->count;
            return true;
        }
    }
    return false;
}

int32_t PropertySheetBlockSource::GetPropertyCount(ShaderPropertyKind kind) const
{
    if (kind < 0 || kind >= kShaderPropertyKindCount)
        return 0;
    return m_KindStart[kind + 1] - m_KindStart[kind];
}

int32_t PropertySheetBlockSource::GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const
{
    const Entry* entry = EntryAt(kind, index);
    if (entry == nullptr)
        return -1;
    arrayLength = entry->arrayLength;
    return entry->name;
}
