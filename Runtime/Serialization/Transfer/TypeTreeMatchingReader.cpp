#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
constexpr uint32_t kPaddingFlags = kMetaAlignAfter | kMetaHasAlignedChild;
constexpr int32_t kNoCachedElement = 0x7FFFFFFF;
constexpr uint32_t kStackCapacity = 64;

// A node whose bytes can be addressed and skipped by its byte size.
bool HasFixedSize(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & kPaddingFlags) == 0;
}

bool NamesEqual(const char* stored, const char* requested)
{
    return stored == requested || std::strcmp(stored, requested) == 0;
}

// The element node of an array node: the child after "size" (null when the
// array node has no such child).
TypeTreeIterator ArrayElementNode(TypeTreeIterator arrayNode)
{
    const TypeTreeIterator sizeNode = arrayNode.Children();
    return sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
}
} // namespace

TypeTreeMatchingReader::TypeTreeMatchingReader(TypeTreeIterator storedRoot, BufferedFileReader& reader,
                                               uint64_t startPosition, uint64_t size, TransferFlags flags,
                                               MemoryLabel label)
    : TransferBase(flags, nullptr, label), m_Reader(reader), m_StartPosition(startPosition), m_Size(size),
      m_StoredRoot(storedRoot), m_NodeStack(kMemTempAlloc), m_ArrayStack(kMemTempAlloc), m_DidReadLastField(false),
      m_OwnRenames(nullptr)
{
    m_NodeStack.reserve(kStackCapacity);
    m_ArrayStack.reserve(kStackCapacity);
}

void TypeTreeMatchingReader::SeekTo(uint64_t position)
{
    if (m_Reader.GetPosition() != position)
        m_Reader.SetAbsolutePosition(static_cast<size_t>(position));
}

TypeTreeIterator TypeTreeMatchingReader::GetCurrentStoredNode() const
{
    return m_NodeStack.empty() ? TypeTreeIterator() : m_NodeStack.back().node;
}

uint64_t TypeTreeMatchingReader::GetCurrentPosition() const
{
    return m_NodeStack.empty() ? m_StartPosition : m_NodeStack.back().position;
}

void TypeTreeMatchingReader::Push(TypeTreeIterator node, const char* requestedType, uint64_t position)
{
    NodeEntry entry;
    entry.node = node;
    entry.requestedType = requestedType;
    entry.position = position;
    entry.declaredVersion = 1;
    entry.cursor = node.Children();
    entry.cursorPosition = position;
    m_NodeStack.push_back(entry);
}

int TypeTreeMatchingReader::BeginTransfer(const char* name, const char* typeName, TypeConverter* converter,
                                          bool compound)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastField = false;

    if (m_NodeStack.empty())
    {
        if (std::strcmp(m_StoredRoot.GetFieldName(), name) != 0)
            ORVEX_ERROR("name != m_OldBaseType.Name ()");
        Push(m_StoredRoot, typeName, m_StartPosition);
        return 1;
    }

    TypeTreeIterator match;
    uint64_t matchPosition = 0;
    if (!FindChild(m_NodeStack.back(), name, match, matchPosition))
        return 0;

    NodeEntry& parent = m_NodeStack.back();
    parent.cursor = match;
    parent.cursorPosition = matchPosition;

    uint64_t position = matchPosition;
    if (parent.node.GetNode().m_IsArray != 0 && match != parent.node.Children())
        position = ElementPosition(match, matchPosition);

    Push(match, typeName, position);

    if (!compound && !NamesEqual(match.GetTypeName(), typeName))
    {
        if (converter != nullptr)
            *converter = FindTypeConverter(match.GetTypeName(), typeName);
        return -1;
    }
    return HasFixedSize(match.GetNode()) ? 2 : 1;
}

void TypeTreeMatchingReader::EndTransfer()
{
    if (!m_NodeStack.empty())
        m_NodeStack.pop_back();
    m_DidReadLastField = true;
}

bool TypeTreeMatchingReader::IsFormerName(const char* requestedType, const char* name, const char* storedName) const
{
    if (requestedType == nullptr)
        return false;
    if (m_OwnRenames != nullptr && m_OwnRenames->IsFormerName(requestedType, name, storedName))
        return true;
    return GetSerializedFieldRenameTable().IsFormerName(requestedType, name, storedName);
}

bool TypeTreeMatchingReader::FindChild(const NodeEntry& parent, const char* name, TypeTreeIterator& match,
                                       uint64_t& position)
{
    // In order from the child matched last: one comparison per field while
    // the stored and the current layout agree.
    TypeTreeIterator child = parent.cursor;
    uint64_t childPosition = parent.cursorPosition;
    while (!child.IsNull())
    {
        if (NamesEqual(child.GetFieldName(), name))
        {
            match = child;
            position = childPosition;
            return true;
        }
        childPosition = SkipNode(child, childPosition);
        child = child.Next();
    }

    // Out of order or under a former name: all children from the first.
    child = parent.node.Children();
    childPosition = parent.position;
    while (!child.IsNull())
    {
        const char* storedName = child.GetFieldName();
        if (NamesEqual(storedName, name) || IsFormerName(parent.requestedType, name, storedName))
        {
            match = child;
            position = childPosition;
            return true;
        }
        childPosition = SkipNode(child, childPosition);
        child = child.Next();
    }
    return false;
}

uint64_t TypeTreeMatchingReader::ElementPosition(TypeTreeIterator element, uint64_t dataPosition)
{
    // An element opened outside BeginArrayTransfer has no counter: the first.
    if (m_ArrayStack.empty())
        return dataPosition;
    ArrayEntry& array = m_ArrayStack.back();
    const int32_t index = array.elementCounter++;
    const TypeTreeNode& node = element.GetNode();
    if (HasFixedSize(node))
        return dataPosition + static_cast<uint64_t>(index) * static_cast<uint64_t>(node.m_ByteSize);

    // Variable size: skip from the element found last when it lies before.
    uint64_t position = dataPosition;
    int32_t at = 0;
    if (array.cachedIndex <= index)
    {
        position = array.cachedPosition;
        at = array.cachedIndex;
    }
    for (; at < index; ++at)
        position = SkipNode(element, position);
    array.cachedIndex = index;
    array.cachedPosition = position;
    return position;
}

bool TypeTreeMatchingReader::CountFits(uint64_t count, int64_t elementSize, uint64_t position)
{
    const uint64_t end = m_StartPosition + m_Size;
    const uint64_t remaining = position < end ? end - position : 0;
    const uint64_t minimum = elementSize > 0 ? static_cast<uint64_t>(elementSize) : 1;
    if (count <= remaining / minimum)
        return true;
    // The cached reader's own failure path: the corrupt file is reported
    // once and every later read of the pass yields zeros.
    m_Reader.ReportCorruption();
    return false;
}

uint64_t TypeTreeMatchingReader::SkipNode(TypeTreeIterator node, uint64_t position)
{
    const TypeTreeNode& record = node.GetNode();
    if (record.m_ByteSize >= 0 && (record.m_MetaFlag & kMetaHasAlignedChild) == 0)
    {
        position += static_cast<uint64_t>(record.m_ByteSize);
    }
    else if (record.m_IsArray != 0)
    {
        uint32_t count = 0;
        ReadStoredValue(position, count);
        position += 4;
        const TypeTreeIterator element = ArrayElementNode(node);
        if (!element.IsNull() && count != 0)
        {
            const TypeTreeNode& elementRecord = element.GetNode();
            const bool fixed = HasFixedSize(elementRecord);
            if (!CountFits(count, fixed ? elementRecord.m_ByteSize : 1, position))
                return m_StartPosition + m_Size;
            if (fixed)
                position += static_cast<uint64_t>(count) * static_cast<uint64_t>(elementRecord.m_ByteSize);
            else
                for (uint32_t i = 0; i < count; ++i)
                    position = SkipNode(element, position);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            position = SkipNode(child, position);
    }
    if ((record.m_MetaFlag & kMetaAlignAfter) != 0)
        position = (position + 3) & ~static_cast<uint64_t>(3);
    return position;
}

bool TypeTreeMatchingReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr, true) == 0)
        return false;
    const NodeEntry& entry = m_NodeStack.back();
    TypeTreeIterator node = entry.node;
    const uint64_t arrayPosition = entry.position;
    if (node.GetNode().m_IsArray == 0)
    {
        // Stored as something other than an array: nothing to read.
        EndTransfer();
        m_DidReadLastField = false;
        return false;
    }

    int32_t storedCount = 0;
    Transfer(storedCount, "size");

    const TypeTreeIterator element = ArrayElementNode(node);
    int64_t elementSize = 1;
    if (!element.IsNull() && HasFixedSize(element.GetNode()))
        elementSize = element.GetNode().m_ByteSize;
    if (storedCount != 0 && !CountFits(static_cast<uint32_t>(storedCount), elementSize, arrayPosition))
        storedCount = 0;
    else if (storedCount < 0)
        storedCount = 0;

    ArrayEntry array;
    array.elementCounter = 0;
    array.cachedIndex = kNoCachedElement;
    array.cachedPosition = 0;
    m_ArrayStack.push_back(array);
    count = storedCount;
    return true;
}

void TypeTreeMatchingReader::EndArrayTransfer()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndTransfer();
}

bool TypeTreeMatchingReader::ReadElementBlock(void* destination, const char* typeName, size_t elementSize,
                                              int32_t count)
{
    // Only where the stored elements are exactly the elements in memory.
    const TypeTreeIterator element = ArrayElementNode(m_NodeStack.back().node);
    if (element.IsNull())
        return false;
    const TypeTreeNode& record = element.GetNode();
    if (!HasFixedSize(record) || static_cast<size_t>(record.m_ByteSize) != elementSize ||
        !NamesEqual(element.GetFieldName(), "data") || !NamesEqual(element.GetTypeName(), typeName) ||
        (elementSize > 1 && HasFlag(kTransferSwapBytes)))
        return false;

    if (BeginTransfer("data", typeName, nullptr, false) != 2)
    {
        m_ArrayStack.back().elementCounter = 0;
        return false;
    }
    SeekTo(GetCurrentPosition());
    m_Reader.ReadDirect(destination, static_cast<size_t>(count) * elementSize);
    EndTransfer();
    return true;
}

void TypeTreeMatchingReader::SetVersion(int32_t version)
{
    if (!m_NodeStack.empty())
        m_NodeStack.back().declaredVersion = version;
}

bool TypeTreeMatchingReader::IsCurrentVersion() const
{
    if (m_NodeStack.empty())
        return true;
    const NodeEntry& entry = m_NodeStack.back();
    return entry.node.GetNode().m_Version == entry.declaredVersion;
}

bool TypeTreeMatchingReader::IsOldVersion(int32_t version) const
{
    return !m_NodeStack.empty() && m_NodeStack.back().node.GetNode().m_Version <= version;
}

bool TypeTreeMatchingReader::IsVersion(int32_t version) const
{
    return !m_NodeStack.empty() && m_NodeStack.back().node.GetNode().m_Version == version;
}

void TypeTreeMatchingReader::SetRequestedTypeName(const char* typeName)
{
    if (!m_NodeStack.empty())
        m_NodeStack.back().requestedType = typeName;
}

void TypeTreeMatchingReader::TransferObjectReference(int32_t& instanceID)
{
    if (HasFlag(kTransferFileReferences))
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kMetaHideInEditor);
        Transfer(pathID, "m_PathID", kMetaHideInEditor);
        instanceID = GetPersistentObjectStore().LocalFileIDToInstanceID(fileID, pathID);
    }
    else
    {
        int64_t pathID = 0;
        Transfer(instanceID, "m_FileID", kMetaHideInEditor);
        Transfer(pathID, "m_PathID", kMetaHideInEditor);
    }
}

void TypeTreeMatchingReader::TransferTypelessDataSize(uint32_t& size, const char* name, TransferMetaFlags)
{
    int32_t count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        size = 0;
        return;
    }
    size = static_cast<uint32_t>(count);
    EndArrayTransfer();
}

void TypeTreeMatchingReader::TransferTypelessDataBytes(uint32_t size, void* data)
{
    if (size != 0 && data != nullptr)
        m_Reader.ReadDirect(data, size);
}
