#pragma once

// A type tree describes, field by field, how one class lays out its
// serialized data. Nodes are kept in depth-first pre-order (node 0 is the
// class itself); the children of a node are the nodes that follow it with
// depth + 1, up to the first later node that is not deeper than it.
//
// Node names are offsets: with bit 31 set into the built-in common-strings
// table, otherwise into the tree's own string buffer. A tree read from a file
// is accepted only when every offset names a text that really is there.
//
// Threading: a tree is used by one thread at a time; read-only use of a
// finished tree from several threads is safe.
//
// Every tree state has a stamp that no other tree, and no earlier or later
// state of the same tree, ever has: construction, copying and every non-const
// member renew it. Readers that keep work derived from a tree key it by the
// tree's address and stamp, so a changed tree, or another tree allocated where
// a freed one lay, never meets stale work.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// The stored node record of the blob form; exactly 24 bytes.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "type tree nodes are stored as 24-byte records");

// The meta flag bit that makes a reader align to 4 bytes after the field; the
// only meta bit that tree equality compares.
constexpr uint32_t kTypeTreeAlignBytesFlag = 0x4000;

// Limits of the recursive stored form.
constexpr int kTypeTreeMaxRecursiveDepth = 50;
constexpr uint32_t kTypeTreeMaxChildCount = 5000;

class TypeTree;

class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, uint32_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    uint32_t GetNodeIndex() const { return m_Index; }

    const TypeTreeNode& GetNode() const;
    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastSibling() const;
    const char* GetTypeName() const;
    const char* GetFieldName() const;
    int32_t GetByteOffset() const;
    // Field names joined by "."; searched among this node's children.
    TypeTreeIterator FindByPath(const char* path) const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    uint32_t m_Index;
};

class TypeTree
{
public:
    explicit TypeTree(MemoryLabel label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Unique to this tree's current contents (see the top of this file).
    uint64_t GetStamp() const { return m_Stamp; }

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }

    // Back to the single default root with an empty string buffer and no
    // byte offsets.
    void Clear()
    {
        Touch();
        ResetToDefaultRoot();
    }

    uint32_t GetNodeCount() const { return m_Nodes.size(); }
    const TypeTreeNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    // Handing out a writable node counts as a change.
    TypeTreeNode& GetNode(uint32_t index)
    {
        Touch();
        return m_Nodes[index];
    }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }

    // Appends a default child of `parentIndex` at the end of the node array.
    TypeTreeIterator AddChildNode(uint32_t parentIndex);

    // The offset to store for `name`: a common string's offset with bit 31
    // set, else the position of an equal text in the own buffer, else the
    // position where the text and its zero byte are appended.
    uint32_t InternString(const char* name);
    // The text an offset names; "" for an offset that names nothing.
    const char* GetString(uint32_t offset) const;

    void SetTypeName(uint32_t nodeIndex, const char* name);
    void SetFieldName(uint32_t nodeIndex, const char* name);
    // Grows the byte offsets as needed, filling new entries with -1.
    void SetByteOffset(uint32_t nodeIndex, int32_t byteOffset);
    int32_t GetByteOffset(uint32_t nodeIndex) const;

    // The blob form: counts, nodes and string buffer. Fails without a message
    // when the data would end beyond `end` or a stored name offset names no
    // text. On failure the tree is left as a single default root.
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swapBytes);
    // The recursive form of format `version`, native or swapped numbers.
    bool ReadNodeRecursive(const uint8_t*& cursor, const uint8_t* end, int version);
    bool ReadNodeRecursiveSwapped(const uint8_t*& cursor, const uint8_t* end, int version);

private:
    bool ReadRecursive(const uint8_t*& cursor, const uint8_t* end, int version, bool swapBytes);
    bool ReadRecord(uint32_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int version, bool swapBytes,
                    int depth);
    bool NameOffsetIsValid(uint32_t offset) const;
    void ResetToDefaultRoot();
    // Renews the stamp.
    void Touch();
    // Forgets the string index; called wherever the buffer changes other than
    // by InternString.
    void DropStringIndex();
    // Brings the string index up to the end of the buffer.
    void ExtendStringIndex();
    void InsertIntoStringIndex(uint32_t offset, uint32_t hash);
    // The slot of the index that holds `name`'s offset, or the empty slot
    // where it would go.
    uint32_t FindStringIndexSlot(const char* name, uint32_t hash) const;

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
    // Open-addressed set of the buffer's string offsets, hashed by their text
    // (a power-of-two count of slots, at most half used), covering the strings
    // that start before m_IndexedSize: the first of equal texts is the one
    // kept, as a walk of the buffer from its start would find it.
    dynamic_array<uint32_t> m_StringIndex;
    uint32_t m_IndexedSize = 0;
    uint32_t m_IndexedCount = 0;
    uint64_t m_Stamp;
};

// The blob form for format versions 10 and 12 and above, else the recursive
// form. The cursor is left after the tree.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool bigEndian);

// Byte sizes, versions, field and type names and meta bit 0x4000 compared
// node by node from the two iterators; both child lists must end together.
bool IsTypeTreeEqual(const TypeTreeIterator& lhs, const TypeTreeIterator& rhs);
bool IsTypeTreeEqual(const TypeTree& lhs, const TypeTree& rhs);
