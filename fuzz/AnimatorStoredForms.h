#pragma once

// The Animator's older stored form for the tests and the fuzz target:
// version 2 has no "m_UpdateMode" and keeps "m_AnimatePhysics" (bool) after
// "m_LinearVelocityBlending", aligned after it. Both are made from the
// component's own tree and writing, so they follow its layout.
//
// Threading: stack values only. Ownership: the caller's tree and bytes.

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

namespace animatorforms
{
// The version-2 tree of `animator`'s class: the update mode and the two
// bools after it move one node up, the physics flag takes the third. False
// when the current tree does not hold those fields in that order.
inline bool MakeVersion2Tree(Object& animator, TypeTree& tree)
{
    GenerateTypeTreeForObject(animator, tree, 0);
    const TypeTreeIterator update = tree.Root().FindByPath("m_UpdateMode");
    const TypeTreeIterator root = tree.Root().FindByPath("m_ApplyRootMotion");
    const TypeTreeIterator blending = tree.Root().FindByPath("m_LinearVelocityBlending");
    if (update.IsNull() || root.IsNull() || blending.IsNull() || root.GetNodeIndex() != update.GetNodeIndex() + 1 ||
        blending.GetNodeIndex() != root.GetNodeIndex() + 1)
        return false;
    const uint32_t first = update.GetNodeIndex();
    const uint32_t flagMeta = tree.GetNode(first + 1).m_MetaFlag & ~kTypeTreeAlignBytesFlag;
    const char* const names[] = {"m_ApplyRootMotion", "m_LinearVelocityBlending", "m_AnimatePhysics"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        tree.SetTypeName(first + i, "bool");
        tree.SetFieldName(first + i, names[i]);
        TypeTreeNode& node = tree.GetNode(first + i);
        node.m_ByteSize = 1;
        node.m_MetaFlag = i == 2 ? kTypeTreeAlignBytesFlag : flagMeta;
    }
    tree.GetNode(0).m_Version = 2;
    return true;
}

// Version-2 bytes from a version-3 writing: the update mode and the padding
// after the two bools give way to the two bools, the physics flag and one
// byte of padding. Empty when the writing is too short.
inline std::vector<uint8_t> Version2Bytes(const std::vector<uint8_t>& version3, bool animatePhysics)
{
    const size_t size = version3.size();
    if (size < 12 || size % 4 != 0)
        return {};
    std::vector<uint8_t> bytes(version3.begin(), version3.end() - 12);
    bytes.push_back(version3[size - 8]);
    bytes.push_back(version3[size - 7]);
    bytes.push_back(animatePhysics ? 1 : 0);
    bytes.push_back(0);
    bytes.insert(bytes.end(), version3.end() - 4, version3.end());
    return bytes;
}
} // namespace animatorforms
