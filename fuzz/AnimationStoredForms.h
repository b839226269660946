#pragma once

// The legacy Animation component's older stored form for the tests and the
// fuzz target: version 2 keeps "m_AnimateOnlyIfVisible" (bool, aligned after
// it) where version 3 keeps the culling type. Both are made from the
// component's own tree and writing, so they follow its layout.
//
// Threading: stack values only. Ownership: the caller's tree and bytes.

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace animationforms
{
// The version-2 tree of `animation`'s class; false when its current tree
// does not end with the bools and the culling type.
inline bool MakeVersion2Tree(Object& animation, TypeTree& tree)
{
    GenerateTypeTreeForObject(animation, tree, 0);
    const TypeTreeIterator physics = tree.Root().FindByPath("m_AnimatePhysics");
    const TypeTreeIterator culling = tree.Root().FindByPath("m_CullingType");
    if (physics.IsNull() || culling.IsNull() || culling.GetNodeIndex() + 1 != tree.GetNodeCount())
        return false;
    const uint32_t physicsIndex = physics.GetNodeIndex();
    const uint32_t cullingIndex = culling.GetNodeIndex();
    tree.GetNode(0).m_Version = 2;
    tree.GetNode(physicsIndex).m_MetaFlag &= ~kTypeTreeAlignBytesFlag;
    tree.SetTypeName(cullingIndex, "bool");
    tree.SetFieldName(cullingIndex, "m_AnimateOnlyIfVisible");
    tree.GetNode(cullingIndex).m_ByteSize = 1;
    tree.GetNode(cullingIndex).m_MetaFlag |= kTypeTreeAlignBytesFlag;
    return true;
}

// Version-2 bytes from a version-3 writing: the two bools, the visibility
// flag and one byte of padding in place of the padding and the culling
// type. Empty when the writing does not end that way.
inline std::vector<uint8_t> Version2Bytes(const std::vector<uint8_t>& version3, bool onlyIfVisible)
{
    const size_t size = version3.size();
    if (size < 8 || size % 4 != 0 || version3[size - 6] != 0 || version3[size - 5] != 0)
        return {};
    std::vector<uint8_t> bytes(version3.begin(), version3.end() - 6);
    bytes.push_back(onlyIfVisible ? 1 : 0);
    bytes.push_back(0);
    return bytes;
}
} // namespace animationforms
