/*
 * Builds, reads, walks and compares the tree that describes a type's layout. The nodes form one
 * flat array in depth-first order and only their levels tell parent from child, so the iterator
 * finds relatives by scanning levels. Names are offsets, into a shared table when kCommonStringBit
 * is set and into the tree's own buffer otherwise; a hash index over that buffer finds texts
 * already stored. ReadTypeTree picks one of two stored forms, a blob copied whole or records read
 * recursively, and a failed read leaves the caller's cursor where it was.
 */
#include "Runtime/Serialization/SerializedFile/TypeTree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Serialization/SerializedFile/Internal/CommonString.h"

namespace
{
const char kHeaderInvalidMessage[] = "Fatal error while reading file. Header is invalid!";

// Stamps count up process-wide; 64 bits never wrap.
std::atomic<uint64_t> s_NextStamp{1};

// An empty slot of the string index.
constexpr uint32_t kNoString = 0xffffffffu;
// Must be a power of two: slots are picked with size - 1 as a bit mask, and growth doubles the
// size.
constexpr uint32_t kFirstStringIndexSize = 64;

uint64_t NewStamp()
{
    // Relaxed order is enough because a stamp only has to be unique; it publishes no other data.
    return s_NextStamp.fetch_add(1, std::memory_order_relaxed);
}

// Both name offsets start at 0, which is invalid while the string buffer is empty but names the
// buffer's first text once there is one, so a new node needs its names set.
TypeTreeNode MakeDefaultNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

uint32_t ReadUInt32(const uint8_t* data, bool swapBytes)
{
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return swapBytes ? __builtin_bswap32(value) : value;
}

// Reads four bytes into `value` when they are there.
bool ReadWord(const uint8_t*& cursor, const uint8_t* end, bool swapBytes, uint32_t& value)
{
    // Comparing the distance avoids forming a pointer past the end. On failure neither the cursor
    // nor the value changes.
    if (end - cursor < 4)
        return false;
    value = ReadUInt32(cursor, swapBytes);
    cursor += 4;
    return true;
}
} // namespace

// --- TypeTreeIterator -------------------------------------------------------

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNode(m_Index);
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    // In depth-first order a first child can only be the very next node. With levels 0 1 2 2 1,
    // node 1 has its first child at index 2, while node 2 is followed by a node of its own level
    // and has none.
    const uint32_t next = m_Index + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == GetNode().m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const uint32_t count = m_Tree->GetNodeCount();
    const int level = GetNode().m_Level;
    uint32_t index = m_Index + 1;
    // Steps over the whole subtree of this node. With levels 0 1 2 2 1, starting at index 1 skips
    // 2 and 3 and lands on 4; meeting a lower level instead means the parent's children have
    // ended.
    while (index < count && m_Tree->GetNode(index).m_Level > level)
        ++index;
    if (index < count && m_Tree->GetNode(index).m_Level == level)
        return TypeTreeIterator(m_Tree, index);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const int level = GetNode().m_Level;
    // The nearest earlier node one level up is the parent. The test runs before the decrement, so
    // index 0 is still examined and the unsigned index is not used after wrapping; the root itself
    // gets a null iterator.
    for (uint32_t index = m_Index; index-- > 0;)
    {
        if (m_Tree->GetNode(index).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, index);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

const char* TypeTreeIterator::GetTypeName() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

const char* TypeTreeIterator::GetFieldName() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    return m_Tree->GetByteOffset(m_Index);
}

TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    TypeTreeIterator current = *this;
    const char* part = path;
    while (!current.IsNull())
    {
        const char* dot = std::strchr(part, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - part) : std::strlen(part);
        TypeTreeIterator child = current.Children();
        while (!child.IsNull())
        {
            const char* name = child.GetFieldName();
            // The zero check makes the match whole: the part "size" must not accept a field named
            // "sizeMax". It reads within the name, because the characters before it have just
            // matched.
            if (std::strncmp(name, part, length) == 0 && name[length] == 0)
                break;
            child = child.Next();
        }
        // A missing part ends the search with a null iterator, and the last part returns its
        // match. Otherwise the search goes down one level, so "a.b" looks for b only under the
        // first child named a.
        if (child.IsNull() || dot == nullptr)
            return child;
        current = child;
        part = dot + 1;
    }
    return current;
}

// --- TypeTree ---------------------------------------------------------------

TypeTree::TypeTree(MemoryLabel label)
    : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label), m_StringIndex(label), m_Stamp(NewStamp())
{
    m_Nodes.push_back(MakeDefaultNode(0));
}

// The string index is not copied, only its memory label; ExtendStringIndex rebuilds it from the
// copied buffer when a name is next interned. The copy gets its own stamp, so it is told apart
// from its source.
TypeTree::TypeTree(const TypeTree& other)
    : m_Nodes(other.m_Nodes), m_StringBuffer(other.m_StringBuffer), m_ByteOffsets(other.m_ByteOffsets),
      m_StringIndex(other.m_StringIndex.get_label()), m_Stamp(NewStamp())
{
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    Touch();
    m_Nodes = other.m_Nodes;
    m_StringBuffer = other.m_StringBuffer;
    m_ByteOffsets = other.m_ByteOffsets;
    // The index holds offsets into the buffer just replaced and has to go with it.
    DropStringIndex();
    return *this;
}

void TypeTree::Touch()
{
    m_Stamp = NewStamp();
}

// Takes no new stamp; the readers that use it call Touch first.
void TypeTree::ResetToDefaultRoot()
{
    m_Nodes.clear();
    m_Nodes.push_back(MakeDefaultNode(0));
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    DropStringIndex();
}

// The node goes to the end of the array, so it becomes a child of the given parent only while that
// parent's subtree is the last thing in the array. Adding to an earlier parent would place it
// under another node.
TypeTreeIterator TypeTree::AddChildNode(uint32_t parentIndex)
{
    Touch();
    const uint8_t level = static_cast<uint8_t>(m_Nodes[parentIndex].m_Level + 1);
    m_Nodes.push_back(MakeDefaultNode(level));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

uint32_t TypeTree::InternString(const char* name)
{
    Touch();
    // The shared table comes first, so a text it holds gets the same offset in each tree that
    // interns it, and callers can test for such a name by comparing offsets.
    const int32_t common = FindCommonStringOffset(name);
    if (common >= 0)
        return static_cast<uint32_t>(common) | kCommonStringBit;

    // Texts that arrived with a blob or a copy are not indexed yet; without this step they would
    // be stored a second time.
    ExtendStringIndex();
    const uint32_t hash = HashTypeTreeText(name);
    const uint32_t slot = FindStringIndexSlot(name, hash);
    if (m_StringIndex[slot] != kNoString)
        return m_StringIndex[slot];

    const uint32_t size = m_StringBuffer.size();
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    m_StringBuffer.resize_uninitialized(size + length + 1);
    std::memcpy(m_StringBuffer.data() + size, name, length + 1);
    // Only a buffer that ended with a complete text has the new one as a
    // text of its own; after an unterminated tail the walk sees the two as one.
    if (m_IndexedSize == size)
    {
        // The text must already be in the buffer, since the index stores only offsets and compares
        // through them. The slot found above is not reused, because inserting may grow the table
        // and move everything.
        InsertIntoStringIndex(size, hash);
        m_IndexedSize = m_StringBuffer.size();
    }
    return size;
}

void TypeTree::DropStringIndex()
{
    m_StringIndex.clear_dealloc();
    m_IndexedSize = 0;
    m_IndexedCount = 0;
}

uint32_t TypeTree::FindStringIndexSlot(const char* name, uint32_t hash) const
{
    // Linear probing: with 64 slots, hash 70 starts at slot 6 and goes on to 7, wrapping at the
    // end. The loop has no other exit than a match or an empty slot, so it relies on the index
    // being allocated and never full.
    const uint32_t mask = m_StringIndex.size() - 1;
    for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const uint32_t offset = m_StringIndex[slot];
        if (offset == kNoString || std::strcmp(m_StringBuffer.data() + offset, name) == 0)
            return slot;
    }
}

void TypeTree::InsertIntoStringIndex(uint32_t offset, uint32_t hash)
{
    // Keeps the table at most half full. With 64 slots, 32 texts fit; the next insertion computes
    // 33 * 2 = 66 and doubles the table to 128.
    if ((m_IndexedCount + 1) * 2 > m_StringIndex.size())
    {
        const dynamic_array<uint32_t> old(std::move(m_StringIndex));
        m_StringIndex = dynamic_array<uint32_t>(old.get_label());
        m_StringIndex.resize_with_value(std::max<uint32_t>(kFirstStringIndexSize, old.size() * 2), kNoString);
        const uint32_t mask = m_StringIndex.size() - 1;
        for (uint32_t kept : old)
        {
            if (kept == kNoString)
                continue;
            // The mask has changed, so each kept offset is hashed again. Kept texts differ from
            // one another, so an empty slot is all that is looked for.
            uint32_t slot = HashTypeTreeText(m_StringBuffer.data() + kept) & mask;
            while (m_StringIndex[slot] != kNoString)
                slot = (slot + 1) & mask;
            m_StringIndex[slot] = kept;
        }
    }
    const uint32_t slot = FindStringIndexSlot(m_StringBuffer.data() + offset, hash);
    // A text that occurs twice in the buffer keeps the offset indexed first and is not counted
    // again.
    if (m_StringIndex[slot] != kNoString)
        return;
    m_StringIndex[slot] = offset;
    ++m_IndexedCount;
}

void TypeTree::ExtendStringIndex()
{
    if (m_StringIndex.empty())
        m_StringIndex.resize_with_value(kFirstStringIndexSize, kNoString);
    const uint32_t size = m_StringBuffer.size();
    while (m_IndexedSize < size)
    {
        const char* text = m_StringBuffer.data() + m_IndexedSize;
        const void* terminator = std::memchr(text, 0, size - m_IndexedSize);
        // An unterminated tail stays unindexed, and m_IndexedSize keeps pointing at its first
        // byte.
        if (terminator == nullptr)
            return;
        InsertIntoStringIndex(m_IndexedSize, HashTypeTreeText(text));
        // Moves to the byte after the terminator: for a buffer holding "ab" and "c", each with its
        // zero, the walk indexes offsets 0 and 3 and stops at 5.
        m_IndexedSize = static_cast<uint32_t>(static_cast<const char*>(terminator) - m_StringBuffer.data()) + 1;
    }
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (!NameOffsetIsValid(offset))
        return "";
    if ((offset & kCommonStringBit) != 0)
        return GetCommonStringTable() + (offset & ~kCommonStringBit);
    return m_StringBuffer.data() + offset;
}

// A shared offset must be the start of a table entry. An offset into the tree's own buffer may
// point inside a text, as long as a zero byte follows before the buffer ends.
bool TypeTree::NameOffsetIsValid(uint32_t offset) const
{
    if ((offset & kCommonStringBit) != 0)
        return IsCommonStringStart(offset & ~kCommonStringBit);
    const uint32_t size = m_StringBuffer.size();
    return offset < size && std::memchr(m_StringBuffer.data() + offset, 0, size - offset) != nullptr;
}

void TypeTree::SetTypeName(uint32_t nodeIndex, const char* name)
{
    m_Nodes[nodeIndex].m_TypeStrOffset = InternString(name);
}

void TypeTree::SetFieldName(uint32_t nodeIndex, const char* name)
{
    m_Nodes[nodeIndex].m_NameStrOffset = InternString(name);
}

void TypeTree::SetByteOffset(uint32_t nodeIndex, int32_t byteOffset)
{
    Touch();
    // The array grows only as far as the highest node set, and the gap is filled with -1, the same
    // answer GetByteOffset gives past the end. Setting node 5 first makes six entries.
    if (nodeIndex >= m_ByteOffsets.size())
        m_ByteOffsets.resize_with_value(nodeIndex + 1, -1);
    m_ByteOffsets[nodeIndex] = byteOffset;
}

int32_t TypeTree::GetByteOffset(uint32_t nodeIndex) const
{
    return nodeIndex < m_ByteOffsets.size() ? m_ByteOffsets[nodeIndex] : -1;
}

// The blob is a node count, a string buffer size, the nodes and then the string bytes. A failed
// size check leaves the old nodes in place, while a bad name offset leaves only a default root.
bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swapBytes)
{
    Touch();
    const uint8_t* at = cursor;
    uint32_t nodeCount = 0;
    uint32_t bufferSize = 0;
    if (!ReadWord(at, end, swapBytes, nodeCount) || !ReadWord(at, end, swapBytes, bufferSize))
        return false;
    // A tree always has its root; the sum is taken in 64 bits so that no
    // stored count can wrap it back inside the metadata.
    const uint64_t total = static_cast<uint64_t>(nodeCount) * sizeof(TypeTreeNode) + bufferSize;
    if (nodeCount == 0 || total > static_cast<uint64_t>(end - at))
        return false;

    m_Nodes.resize_uninitialized(nodeCount);
    // The nodes are copied as raw bytes, so the memory layout of TypeTreeNode is the stored
    // format: changing its fields or their order breaks reading.
    std::memcpy(m_Nodes.data(), at, static_cast<size_t>(nodeCount) * sizeof(TypeTreeNode));
    at += static_cast<size_t>(nodeCount) * sizeof(TypeTreeNode);
    m_StringBuffer.resize_uninitialized(bufferSize);
    if (bufferSize != 0)
        std::memcpy(m_StringBuffer.data(), at, bufferSize);
    DropStringIndex();
    at += bufferSize;
    m_ByteOffsets.clear();

    for (TypeTreeNode& node : m_Nodes)
    {
        if (swapBytes)
        {
            // The level and the array flag are single bytes and need no swap. The name offsets
            // must be swapped before the check below, which would otherwise test the wrong
            // positions.
            node.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.m_Version)));
            node.m_TypeStrOffset = __builtin_bswap32(node.m_TypeStrOffset);
            node.m_NameStrOffset = __builtin_bswap32(node.m_NameStrOffset);
            node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
            node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
            node.m_MetaFlag = __builtin_bswap32(node.m_MetaFlag);
        }
        if (!NameOffsetIsValid(node.m_TypeStrOffset) || !NameOffsetIsValid(node.m_NameStrOffset))
        {
            ResetToDefaultRoot();
            return false;
        }
    }
    cursor = at;
    return true;
}

bool TypeTree::ReadNodeRecursive(const uint8_t*& cursor, const uint8_t* end, int version)
{
    return ReadRecursive(cursor, end, version, false);
}

bool TypeTree::ReadNodeRecursiveSwapped(const uint8_t*& cursor, const uint8_t* end, int version)
{
    return ReadRecursive(cursor, end, version, true);
}

bool TypeTree::ReadRecursive(const uint8_t*& cursor, const uint8_t* end, int version, bool swapBytes)
{
    Touch();
    ResetToDefaultRoot();
    // Works on a copy of the cursor, so that a failure deep in the tree does not leave the caller
    // partway through a record.
    const uint8_t* at = cursor;
    if (!ReadRecord(0, at, end, version, swapBytes, 1))
    {
        ResetToDefaultRoot();
        return false;
    }
    cursor = at;
    return true;
}

// Reads one record into an existing node, then its children depth first. The node is passed by
// index because the array may move as it grows; the depth counts from 1 at the root and bounds the
// recursion.
bool TypeTree::ReadRecord(uint32_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int version, bool swapBytes,
                          int depth)
{
    ORVEX_ERROR_RETURN(depth <= kTypeTreeMaxRecursiveDepth, false, "%s", kHeaderInvalidMessage);

    // Names end at their zero byte or at the end of the metadata.
    uint32_t names[2];
    dynamic_array<char> text(kMemTempAlloc);
    for (uint32_t& name : names)
    {
        const uint8_t* start = cursor;
        while (cursor < end && *cursor != 0)
            ++cursor;
        const size_t length = static_cast<size_t>(cursor - start);
        text.resize_uninitialized(static_cast<uint32_t>(length + 1));
        // An empty range may come as two null pointers: copy nothing then.
        if (length != 0)
            std::memcpy(text.data(), start, length);
        text[static_cast<uint32_t>(length)] = 0;
        if (cursor < end)
            ++cursor;
        name = InternString(text.data());
    }
    // Two type names are replaced by their other spelling, so that trees read here match ones
    // using kCommonStringInt and kCommonStringUnsignedInt when IsTypeTreeEqual compares texts.
    // Only the type name is changed, not the field name.
    if (names[0] == (kCommonStringSInt32 | kCommonStringBit))
        names[0] = kCommonStringInt | kCommonStringBit;
    else if (names[0] == (kCommonStringUInt32 | kCommonStringBit))
        names[0] = kCommonStringUnsignedInt | kCommonStringBit;

    // The words present depend on the version. Version 2 has seven, one of them skipped; version 3
    // has four, without index and meta, which keep -1 and 0; other versions have six.
    uint32_t byteSize = 0, skipped = 0, index = static_cast<uint32_t>(-1), isArray = 0, nodeVersion = 0, meta = 0,
             childCount = 0;
    bool complete = ReadWord(cursor, end, swapBytes, byteSize);
    if (complete && version == 2)
        complete = ReadWord(cursor, end, swapBytes, skipped);
    if (complete && version != 3)
        complete = ReadWord(cursor, end, swapBytes, index);
    complete = complete && ReadWord(cursor, end, swapBytes, isArray) && ReadWord(cursor, end, swapBytes, nodeVersion);
    if (complete && version != 3)
        complete = ReadWord(cursor, end, swapBytes, meta);
    complete = complete && ReadWord(cursor, end, swapBytes, childCount);
    // A record cut short by the end of the metadata is as invalid as one too
    // deep: nothing after it could be read.
    ORVEX_ERROR_RETURN(complete && childCount <= kTypeTreeMaxChildCount, false, "%s", kHeaderInvalidMessage);

    // This reference is good only until the loop below, where AddChildNode may move the array.
    TypeTreeNode& node = m_Nodes[nodeIndex];
    node.m_TypeStrOffset = names[0];
    node.m_NameStrOffset = names[1];
    node.m_ByteSize = static_cast<int32_t>(byteSize);
    node.m_Index = static_cast<int32_t>(index);
    node.m_IsArray = static_cast<uint8_t>(isArray);
    node.m_Version = static_cast<int16_t>(nodeVersion);
    node.m_MetaFlag = meta;

    for (uint32_t child = 0; child < childCount; ++child)
    {
        // Each child's whole subtree is read before the next sibling is added, which keeps the
        // array in the depth-first order the iterator depends on.
        const uint32_t childIndex = AddChildNode(nodeIndex).GetNodeIndex();
        if (!ReadRecord(childIndex, cursor, end, version, swapBytes, depth + 1))
            return false;
    }
    return true;
}

// --- Reading and comparing --------------------------------------------------

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool bigEndian)
{
    // Format 11 falls between the two blob cases and is read recursively, like those below 10.
    // Passing bigEndian as the swap flag assumes a little-endian host.
    if (formatVersion == 10 || formatVersion >= 12)
        return tree.ReadBlob(cursor, end, bigEndian);
    if (bigEndian)
        return tree.ReadNodeRecursiveSwapped(cursor, end, formatVersion);
    return tree.ReadNodeRecursive(cursor, end, formatVersion);
}

bool IsTypeTreeEqual(const TypeTreeIterator& lhs, const TypeTreeIterator& rhs)
{
    const TypeTreeNode& a = lhs.GetNode();
    const TypeTreeNode& b = rhs.GetNode();
    // Names are compared as text because equal names may sit at different offsets in two trees. Of
    // the meta flags only the align bit counts, and the node index and array flag are not
    // compared.
    if (a.m_ByteSize != b.m_ByteSize || a.m_Version != b.m_Version ||
        ((a.m_MetaFlag ^ b.m_MetaFlag) & kTypeTreeAlignBytesFlag) != 0 ||
        std::strcmp(lhs.GetFieldName(), rhs.GetFieldName()) != 0 ||
        std::strcmp(lhs.GetTypeName(), rhs.GetTypeName()) != 0)
        return false;

    TypeTreeIterator left = lhs.Children();
    TypeTreeIterator right = rhs.Children();
    while (!left.IsNull() && !right.IsNull())
    {
        if (!IsTypeTreeEqual(left, right))
            return false;
        left = left.Next();
        right = right.Next();
    }
    // Children are matched by position, so one list ending early makes the trees differ: three
    // against two leaves the left iterator non-null.
    return left.IsNull() && right.IsNull();
}

bool IsTypeTreeEqual(const TypeTree& lhs, const TypeTree& rhs)
{
    return IsTypeTreeEqual(lhs.Root(), rhs.Root());
}
