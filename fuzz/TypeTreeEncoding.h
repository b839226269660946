#pragma once

// The two stored type-tree forms written for the fuzz targets and the seed
// generator, through the serialized-file writer's tree writers (the player only
// reads these forms), plus the rules a tree must keep to fit the recursive form.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace fuzztree
{
// The recursive form as format versions 4 to 9 lay it out (every field).
constexpr int kRecursiveFormVersion = 9;

inline std::vector<uint8_t> WriteBlob(const TypeTree& tree, bool bigEndian)
{
    std::vector<uint8_t> out;
    WriteTypeTreeBlob(tree, bigEndian, out);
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

// The tree must fit the recursive form (FitsRecursiveForm).
inline std::vector<uint8_t> WriteRecursive(const TypeTree& tree, bool bigEndian)
{
    std::vector<uint8_t> out;
    WriteTypeTreeRecursive(tree, kRecursiveFormVersion, bigEndian, out);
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
