#pragma once

// A plain writer of the two stored type-tree forms, in either byte order, for
// the fuzz targets and the seed generator. The player only reads these forms;
// this writer follows the layout the readers expect:
//   blob:      node count, string buffer size, the 24-byte records, the buffer
//   recursive: per node its type and field name (zero-ended), then byte size,
//              index, is-array, version, meta flags and child count, then the
//              children (the field set of format versions 4 to 9)

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/SerializedFile/TypeTree.h"

namespace fuzztree
{
inline void PutWord(std::vector<uint8_t>& out, uint32_t value, bool bigEndian)
{
    if (bigEndian)
        value = __builtin_bswap32(value);
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &value, 4);
}

inline std::vector<uint8_t> WriteBlob(const TypeTree& tree, bool bigEndian)
{
    std::vector<uint8_t> out;
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    PutWord(out, tree.GetNodeCount(), bigEndian);
    PutWord(out, strings.size(), bigEndian);
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeNode node = tree.GetNode(i);
        if (bigEndian)
        {
            node.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.m_Version)));
            node.m_TypeStrOffset = __builtin_bswap32(node.m_TypeStrOffset);
            node.m_NameStrOffset = __builtin_bswap32(node.m_NameStrOffset);
            node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
            node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
            node.m_MetaFlag = __builtin_bswap32(node.m_MetaFlag);
        }
        const size_t at = out.size();
        out.resize(at + sizeof(node));
        std::memcpy(out.data() + at, &node, sizeof(node));
    }
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

// True when the levels describe one tree the recursive form can hold: one
// root at level 0, every other node one level below some earlier node, and
// the reader's depth and child limits kept.
inline bool FitsRecursiveForm(const TypeTree& tree)
{
    if (tree.GetNode(0).m_Level != 0)
        return false;
    for (uint32_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        const int level = tree.GetNode(i).m_Level;
        if (level == 0 || level > tree.GetNode(i - 1).m_Level + 1 || level >= kTypeTreeMaxRecursiveDepth)
            return false;
    }
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        uint32_t children = 0;
        for (TypeTreeIterator c = TypeTreeIterator(&tree, i).Children(); !c.IsNull(); c = c.Next())
            ++children;
        if (children > kTypeTreeMaxChildCount)
            return false;
    }
    return true;
}

inline void WriteRecursiveNode(std::vector<uint8_t>& out, TypeTreeIterator node, bool bigEndian)
{
    const char* type = node.GetTypeName();
    const char* name = node.GetFieldName();
    out.insert(out.end(), type, type + std::strlen(type) + 1);
    out.insert(out.end(), name, name + std::strlen(name) + 1);
    const TypeTreeNode& record = node.GetNode();
    uint32_t children = 0;
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        ++children;
    PutWord(out, static_cast<uint32_t>(record.m_ByteSize), bigEndian);
    PutWord(out, static_cast<uint32_t>(record.m_Index), bigEndian);
    PutWord(out, record.m_IsArray, bigEndian);
    PutWord(out, static_cast<uint32_t>(static_cast<int32_t>(record.m_Version)), bigEndian);
    PutWord(out, record.m_MetaFlag, bigEndian);
    PutWord(out, children, bigEndian);
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next())
        WriteRecursiveNode(out, c, bigEndian);
}

// The tree must fit the recursive form (FitsRecursiveForm).
inline std::vector<uint8_t> WriteRecursive(const TypeTree& tree, bool bigEndian)
{
    std::vector<uint8_t> out;
    WriteRecursiveNode(out, tree.Root(), bigEndian);
    return out;
}

// The recursive reader stores the 32-bit integer type names under their
// short spelling.
inline std::string RecursiveTypeName(const char* type)
{
    if (std::strcmp(type, "SInt32") == 0)
        return "int";
    if (std::strcmp(type, "UInt32") == 0)
        return "unsigned int";
    return type;
}
} // namespace fuzztree
