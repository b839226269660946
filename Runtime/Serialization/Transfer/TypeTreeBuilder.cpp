#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"

#include "Runtime/Core/Log/LogMessage.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, TransferFlags flags, const void* objectAddress, size_t objectSize)
    : TransferBase(flags, nullptr, static_cast<MemoryLabel>(0)), m_Tree(tree),
      m_ObjectAddress(static_cast<const char*>(objectAddress)), m_ObjectSize(objectSize), m_SecondAddress(nullptr),
      m_SecondSize(0), m_NextIndex(0), m_OpenCount(0), m_IgnoredDepth(0)
{
}

void TypeTreeBuilder::SetSecondRegion(const void* address, size_t size)
{
    m_SecondAddress = static_cast<const char*>(address);
    m_SecondSize = size;
}

TypeTreeIterator TypeTreeBuilder::GetCurrentNode() const
{
    if (m_OpenCount == 0)
        return TypeTreeIterator();
    return TypeTreeIterator(&m_Tree, m_Open[m_OpenCount - 1].index);
}

void TypeTreeBuilder::BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags meta)
{
    if (m_IgnoredDepth > 0 || m_OpenCount == kMaxOpenNodes)
    {
        if (m_IgnoredDepth++ == 0)
            ORVEX_ERROR("Type tree of '%s' is nested too deeply; field '%s' is left out", typeName, name);
        return;
    }

    uint32_t index;
    if (m_OpenCount == 0)
    {
        // The root: a builder describes one whole object.
        m_Tree.Clear();
        index = 0;
        m_Tree.GetNode(index).m_MetaFlag = meta;
    }
    else
    {
        OpenNode& parent = m_Open[m_OpenCount - 1];
        const uint32_t parentMeta = m_Tree.GetNode(parent.index).m_MetaFlag;
        index = m_Tree.AddChildNode(parent.index).GetNodeIndex();
        m_Tree.GetNode(index).m_MetaFlag = (meta | parentMeta) & ~static_cast<uint32_t>(kMetaHasAlignedChild);
    }

    m_Tree.SetTypeName(index, typeName);
    m_Tree.SetFieldName(index, name);
    TypeTreeNode& node = m_Tree.GetNode(index);
    node.m_ByteSize = 0;
    if ((node.m_MetaFlag & kMetaUnindexed) != 0 && HasFlag(kTransferUnindexedMarked))
        node.m_Index = -1;
    else
        node.m_Index = m_NextIndex++;

    if (address != nullptr && m_ObjectAddress != nullptr)
    {
        const char* field = static_cast<const char*>(address);
        if (field >= m_ObjectAddress && static_cast<size_t>(field - m_ObjectAddress) < m_ObjectSize)
            m_Tree.SetByteOffset(index, static_cast<int32_t>(field - m_ObjectAddress));
        else if (m_SecondAddress != nullptr && field >= m_SecondAddress &&
                 static_cast<size_t>(field - m_SecondAddress) < m_SecondSize)
            m_Tree.SetByteOffset(index,
                                 static_cast<int32_t>(static_cast<uint32_t>(field - m_SecondAddress) | 0x80000000u));
    }

    m_Open[m_OpenCount++] = OpenNode{index, kNoChild};
}

void TypeTreeBuilder::EndTransfer()
{
    if (m_IgnoredDepth > 0)
    {
        --m_IgnoredDepth;
        return;
    }
    if (m_OpenCount == 0)
        return;

    const uint32_t child = m_Open[--m_OpenCount].index;
    if (m_OpenCount == 0)
        return;

    OpenNode& parentEntry = m_Open[m_OpenCount - 1];
    parentEntry.lastChild = child;
    const TypeTreeNode& childNode = m_Tree.GetNode(child);
    TypeTreeNode& parent = m_Tree.GetNode(parentEntry.index);
    if (parent.m_ByteSize == -1 || childNode.m_ByteSize == -1)
        parent.m_ByteSize = -1;
    else
        parent.m_ByteSize += childNode.m_ByteSize;
    if ((childNode.m_MetaFlag & kMetaHasAlignedChild) != 0)
        parent.m_MetaFlag |= kMetaHasAlignedChild;
}

void TypeTreeBuilder::BeginArrayTransfer(const char* name, const char* typeName, const void* countAddress,
                                         TransferMetaFlags meta)
{
    BeginTransfer(name, typeName, nullptr, meta);
    if (m_IgnoredDepth == 0)
        m_Tree.GetNode(m_Open[m_OpenCount - 1].index).m_IsArray = 1;
    BeginTransfer("size", "int", countAddress, kNoTransferFlags);
    SetByteSize(4);
    EndTransfer();
}

void TypeTreeBuilder::EndArrayTransfer()
{
    SetByteSize(-1);
    EndTransfer();
}

void TypeTreeBuilder::SetByteSize(int32_t byteSize)
{
    if (m_IgnoredDepth == 0 && m_OpenCount > 0)
        m_Tree.GetNode(m_Open[m_OpenCount - 1].index).m_ByteSize = byteSize;
}

void TypeTreeBuilder::SetVersion(int32_t version)
{
    TransferBase::SetVersion(version);
    if (m_IgnoredDepth == 0 && m_OpenCount > 0)
        m_Tree.GetNode(m_Open[m_OpenCount - 1].index).m_Version = static_cast<int16_t>(version);
}

void TypeTreeBuilder::Align()
{
    if (m_IgnoredDepth > 0 || m_OpenCount == 0)
        return;
    OpenNode& current = m_Open[m_OpenCount - 1];
    if (current.lastChild == kNoChild)
        return;
    m_Tree.GetNode(current.lastChild).m_MetaFlag |= kMetaAlignAfter;
    m_Tree.GetNode(current.index).m_MetaFlag |= kMetaHasAlignedChild;
}

void TypeTreeBuilder::TransferObjectReference(int32_t&)
{
    BeginTransfer("m_FileID", "int", nullptr, kMetaHideInEditor);
    SetByteSize(4);
    EndTransfer();
    BeginTransfer("m_PathID", "SInt64", nullptr, kMetaHideInEditor);
    SetByteSize(8);
    EndTransfer();
}

void TypeTreeBuilder::TransferTypelessDataSize(uint32_t& size, const char* name, TransferMetaFlags meta)
{
    BeginArrayTransfer(name, "TypelessData", &size, meta);
    BeginTransfer("data", "UInt8", nullptr, meta);
    SetByteSize(1);
    EndTransfer();
    EndArrayTransfer();
    Align();
}
