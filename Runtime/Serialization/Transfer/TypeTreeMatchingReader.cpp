#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
constexpr uint32_t kPaddingFlags = kMetaAlignAfter | kMetaHasAlignedChild;
constexpr int32_t kNoCachedElement = 0x7FFFFFFF;
constexpr uint32_t kStackCapacity = 64;
// Resolutions a thread keeps: enough for the classes of a file being loaded.
constexpr uint32_t kCachedResolutions = 16;

// A node whose bytes can be addressed and skipped by its byte size.
bool HasFixedSize(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & kPaddingFlags) == 0;
}

uint32_t HashText(const char* text)
{
    uint32_t hash = 2166136261u;
    for (; *text != 0; ++text)
        hash = (hash ^ static_cast<uint8_t>(*text)) * 16777619u;
    return hash;
}
} // namespace

// A stored tree resolved for one class; shared by the thread's cache and the
// readers using it, freed with the last of them.
struct TypeTreeMatchingReader::Resolution
{
    const TypeTree* tree = nullptr;
    uint64_t stamp = 0;
    const char* className = nullptr;
    uint32_t references = 0;
    dynamic_array<ResolvedNode> nodes{kMemSerialization};

    Resolution() = default;
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;
    ~Resolution()
    {
        for (ResolvedNode& node : nodes)
            if (node.script != nullptr)
                ORVEX_DELETE(node.script, kMemSerialization);
    }

    void Build(const TypeTree& source)
    {
        const uint32_t count = source.GetNodeCount();
        nodes.resize_uninitialized(count);
        // Nodes whose next sibling is not known yet, by increasing depth.
        dynamic_array<uint32_t> open(kMemTempAlloc);
        for (uint32_t i = 0; i < count; ++i)
        {
            const TypeTreeNode& record = source.GetNode(i);
            ResolvedNode& node = nodes[i];
            const TypeTreeIterator at(&source, i);
            node.name = at.GetFieldName();
            node.type = at.GetTypeName();
            node.nameHash = HashText(node.name);
            node.next = kNoNode;
            node.child = i + 1 < count && source.GetNode(i + 1).m_Level == record.m_Level + 1 ? i + 1 : kNoNode;
            node.element = kNoNode;
            node.byteSize = record.m_ByteSize;
            node.isArray = record.m_IsArray != 0;
            node.fixed = HasFixedSize(record);
            node.skipBySize = record.m_ByteSize >= 0 && (record.m_MetaFlag & kMetaHasAlignedChild) == 0;
            node.alignAfter = (record.m_MetaFlag & kMetaAlignAfter) != 0;
            node.hintName = nullptr;
            node.hintMatch = kNoNode;
            node.confirmedName = node.name;
            node.script = nullptr;
            while (!open.empty() && source.GetNode(open.back()).m_Level >= record.m_Level)
            {
                if (source.GetNode(open.back()).m_Level == record.m_Level)
                    nodes[open.back()].next = i;
                open.pop_back();
            }
            open.push_back(i);
        }
        for (ResolvedNode& node : nodes)
        {
            if (node.child != kNoNode)
                node.element = nodes[node.child].next;
            // Alignment is applied to the absolute position (see MoveCursor).
            node.inOrderStride = node.skipBySize ? node.byteSize : 0;
            node.inOrderNext = node.skipBySize && node.next != kNoNode && !SameText(node.name, nodes[node.next].name)
                                   ? node.next
                                   : kNoNode;
        }
    }
};

// The thread's resolutions, replaced in turn; a resolution that a reader
// still uses outlives its slot.
class TypeTreeResolutionCache
{
public:
    typedef TypeTreeMatchingReader::Resolution Resolution;
    ~TypeTreeResolutionCache()
    {
        for (Resolution*& slot : m_Slots)
            Release(slot);
    }

    Resolution* Acquire(const TypeTree& tree, const char* className)
    {
        for (Resolution* slot : m_Slots)
        {
            if (slot != nullptr && slot->tree == &tree && slot->stamp == tree.GetStamp() &&
                slot->className == className)
            {
                ++slot->references;
                return slot;
            }
        }
        Resolution* made = ORVEX_NEW(Resolution, kMemSerialization);
        made->tree = &tree;
        made->stamp = tree.GetStamp();
        made->className = className;
        made->Build(tree);
        Resolution*& slot = m_Slots[m_Next];
        m_Next = (m_Next + 1) % kCachedResolutions;
        Release(slot);
        slot = made;
        made->references = 2;
        return made;
    }

    static void Release(Resolution*& resolution)
    {
        if (resolution != nullptr && --resolution->references == 0)
            ORVEX_DELETE(resolution, kMemSerialization);
        resolution = nullptr;
    }

    // The thread's reader takes the spare node stack (with its capacity) when
    // no other reader of the thread holds it, so reading one object after
    // another allocates no stack.
    typedef dynamic_array<TypeTreeMatchingReader::NodeEntry> NodeStack;
    bool TakeSpareStack(NodeStack& stack)
    {
        if (m_SpareTaken)
            return false;
        m_SpareTaken = true;
        stack = std::move(m_SpareStack);
        if (stack.capacity() < kStackCapacity)
            stack.reserve(kStackCapacity);
        return true;
    }
    void GiveBackSpareStack(NodeStack& stack)
    {
        // Moved before it is cleared: the move reads size and capacity as
        // one, which a fresh store of the size alone would hold up.
        m_SpareStack = std::move(stack);
        m_SpareStack.clear();
        m_SpareTaken = false;
    }

private:
    Resolution* m_Slots[kCachedResolutions] = {};
    uint32_t m_Next = 0;
    NodeStack m_SpareStack{kMemSerialization};
    bool m_SpareTaken = false;
};

namespace
{
thread_local TypeTreeResolutionCache t_Resolutions;
}

TypeTreeMatchingReader::TypeTreeMatchingReader(TypeTreeIterator storedRoot, BufferedFileReader& reader,
                                               uint64_t startPosition, uint64_t size, TransferFlags flags,
                                               MemoryLabel label)
    : TransferBase(flags, nullptr, label), m_Reader(reader), m_StartPosition(startPosition), m_Size(size),
      m_StoredRoot(storedRoot), m_Resolution(nullptr), m_Nodes(nullptr), m_NodeStack(kMemSerialization), m_Top(nullptr),
      m_ArrayStack(kMemTempAlloc), m_DidReadLastField(false), m_OwnRenames(nullptr), m_UsesSpareStack(false)
{
    m_UsesSpareStack = t_Resolutions.TakeSpareStack(m_NodeStack);
    if (!m_UsesSpareStack)
        m_NodeStack.reserve(kStackCapacity);
    // Arrays are rarer than fields: their stack grows on the first one.
}

TypeTreeMatchingReader::~TypeTreeMatchingReader()
{
    for (NodeEntry& entry : m_NodeStack)
        if (entry.recording != nullptr)
            StopRecording(entry);
    TypeTreeResolutionCache::Release(m_Resolution);
    if (m_UsesSpareStack)
        t_Resolutions.GiveBackSpareStack(m_NodeStack);
}

TypeTreeIterator TypeTreeMatchingReader::GetCurrentStoredNode() const
{
    return m_NodeStack.empty() ? TypeTreeIterator() : Iterator(m_NodeStack.back().node);
}

int TypeTreeMatchingReader::BeginTransfer(const char* name, const char* typeName, TypeConverter* converter,
                                          bool compound)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastField = false;

    if (m_NodeStack.empty())
    {
        if (m_Resolution == nullptr || m_Resolution->className != typeName)
        {
            TypeTreeResolutionCache::Release(m_Resolution);
            m_Resolution = t_Resolutions.Acquire(*m_StoredRoot.GetTree(), typeName);
            m_Nodes = m_Resolution->nodes.data();
        }
        // The resolved root's name is the stored root's field name.
        if (!SameConfirmedName(m_Nodes[m_StoredRoot.GetNodeIndex()], name))
            ORVEX_ERROR("name != m_OldBaseType.Name ()");
        Push(m_StoredRoot.GetNodeIndex(), typeName, m_StartPosition);
        return 1;
    }

    uint32_t match = kNoNode;
    uint64_t matchPosition = 0;
    NodeEntry& parent = m_NodeStack.back();
    LeaveScript(parent);
    if (!FindChild(parent, name, match, matchPosition))
        return 0;

    MoveCursor(parent, match, matchPosition);

    uint64_t position = matchPosition;
    const ResolvedNode& parentNode = m_Nodes[parent.node];
    if (parentNode.isArray && match != parentNode.child)
        position = ElementPosition(match, matchPosition);

    Push(match, typeName, position);

    const ResolvedNode& node = m_Nodes[match];
    if (!compound && !SameText(node.type, typeName))
    {
        if (converter != nullptr)
            *converter = FindTypeConverter(node.type, typeName);
        return -1;
    }
    return node.fixed ? 2 : 1;
}

// Its own address stands for its name: no request passes that.
const TypeTreeMatchingReader::ReplayStep TypeTreeMatchingReader::kNoReplay = {
    reinterpret_cast<const char*>(&TypeTreeMatchingReader::kNoReplay), nullptr, 0, kNoNode};

void TypeTreeMatchingReader::StartScript(NodeEntry& entry)
{
    ResolvedNode& record = m_Nodes[entry.node];
    const uint32_t alignment = static_cast<uint32_t>(entry.position & 3);
    ReplayScript* script = record.script;
    if (script == nullptr)
    {
        // Recorded by the first reader that opens the node.
        script = ORVEX_NEW(ReplayScript, kMemSerialization);
        script->alignment = alignment;
        record.script = script;
        entry.recording = script;
        return;
    }
    // A script another level is still recording is not complete yet; one
    // recorded at another alignment may have padded differently.
    if (script->recording || script->alignment != alignment || script->steps.size() < 2)
        return;
    entry.replayAt = script->steps.data();
    TakeWindow(entry);
}

void TypeTreeMatchingReader::TakeWindow(NodeEntry& entry)
{
    entry.windowSize = 0;
    if (HasFlag(kTransferSwapBytes))
        return;
    size_t first = 0;
    uint8_t* at = nullptr;
    size_t size = m_Reader.GetWindow(&first, &at);
    if (size == 0)
        return;
    if (first < entry.position)
    {
        const uint64_t skip = entry.position - first;
        if (skip >= size)
            return;
        at += skip;
        size -= static_cast<size_t>(skip);
        first = static_cast<size_t>(entry.position);
    }
    entry.windowAt = at;
    entry.windowFrom = first - entry.position;
    entry.windowSize = size;
}

void TypeTreeMatchingReader::StopRecording(NodeEntry& entry)
{
    ReplayScript& script = *entry.recording;
    script.steps.push_back(kNoReplay);
    script.recording = false;
    entry.recording = nullptr;
}

void TypeTreeMatchingReader::RecordStep(NodeEntry& parent, const char* name, const char* typeName, uint32_t match,
                                        uint64_t position)
{
    // Only texts that cannot change behind their address can be matched by
    // it later.
    if (!IsInReadOnlyImage(name) || !IsInReadOnlyImage(typeName))
    {
        StopRecording(parent);
        return;
    }
    ReplayStep& step = parent.recording->steps.push_back_uninitialized();
    step.name = name;
    step.type = typeName;
    step.offset = position - parent.position;
    step.match = match;
}

void TypeTreeMatchingReader::LeaveReplay(NodeEntry& parent)
{
    const ReplayStep* first = m_Nodes[parent.node].script->steps.data();
    if (parent.replayAt != first)
    {
        const ReplayStep& last = parent.replayAt[-1];
        MoveCursor(parent, last.match, parent.position + last.offset);
    }
    parent.replayAt = NoReplay();
}

bool TypeTreeMatchingReader::IsFormerName(const char* requestedType, const char* name, const char* storedName) const
{
    if (requestedType == nullptr)
        return false;
    if (m_OwnRenames != nullptr && m_OwnRenames->IsFormerName(requestedType, name, storedName))
        return true;
    return GetSerializedFieldRenameTable().IsFormerName(requestedType, name, storedName);
}

bool TypeTreeMatchingReader::FindChild(NodeEntry& parent, const char* name, uint32_t& match, uint64_t& position)
{
    // In order from the child matched last: one comparison per field while
    // the stored and the current layout agree.
    const uint32_t start = parent.cursor;
    if (start != kNoNode)
    {
        ResolvedNode& first = m_Nodes[start];
        // The sibling the last search from here found for this name, when its
        // text still is the name: every sibling before it differs from that
        // text (the tree is unchanged), so it is the first match again.
        const bool hinted = first.hintName == name && SameText(m_Nodes[first.hintMatch].name, name);
        if (hinted || SameText(first.name, name))
        {
            match = hinted ? first.hintMatch : start;
            uint64_t at = parent.cursorPosition;
            for (uint32_t child = start; child != match; child = m_Nodes[child].next)
                at = SkipNode(child, at);
            position = at;
            return true;
        }
        const uint32_t hash = HashText(name);
        uint64_t at = SkipNode(start, parent.cursorPosition);
        for (uint32_t child = first.next; child != kNoNode; child = m_Nodes[child].next)
        {
            if (m_Nodes[child].nameHash == hash && SameText(m_Nodes[child].name, name))
            {
                first.hintName = name;
                first.hintMatch = child;
                match = child;
                position = at;
                return true;
            }
            at = SkipNode(child, at);
        }
    }

    // Out of order or under a former name: all children from the first.
    const uint32_t hash = HashText(name);
    uint64_t at = parent.position;
    for (uint32_t child = m_Nodes[parent.node].child; child != kNoNode; child = m_Nodes[child].next)
    {
        const char* storedName = m_Nodes[child].name;
        if ((m_Nodes[child].nameHash == hash && SameText(storedName, name)) ||
            IsFormerName(parent.requestedType, name, storedName))
        {
            match = child;
            position = at;
            return true;
        }
        at = SkipNode(child, at);
    }
    return false;
}

uint64_t TypeTreeMatchingReader::ElementPosition(uint32_t element, uint64_t dataPosition)
{
    // An element opened outside BeginArrayTransfer has no counter: the first.
    if (m_ArrayStack.empty())
        return dataPosition;
    ArrayEntry& array = m_ArrayStack.back();
    const int32_t index = array.elementCounter++;
    const ResolvedNode& node = m_Nodes[element];
    if (node.fixed)
        return dataPosition + static_cast<uint64_t>(index) * static_cast<uint64_t>(node.byteSize);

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

uint64_t TypeTreeMatchingReader::SkipNode(uint32_t node, uint64_t position)
{
    const ResolvedNode& record = m_Nodes[node];
    if (record.skipBySize)
    {
        position += static_cast<uint64_t>(record.byteSize);
    }
    else if (record.isArray)
    {
        uint32_t count = 0;
        ReadStoredValue(position, count);
        position += 4;
        const uint32_t element = record.element;
        if (element != kNoNode && count != 0)
        {
            const ResolvedNode& elementRecord = m_Nodes[element];
            const bool fixed = elementRecord.fixed;
            if (!CountFits(count, fixed ? elementRecord.byteSize : 1, position))
                return m_StartPosition + m_Size;
            if (fixed)
                position += static_cast<uint64_t>(count) * static_cast<uint64_t>(elementRecord.byteSize);
            else
                for (uint32_t i = 0; i < count; ++i)
                    position = SkipNode(element, position);
        }
    }
    else
    {
        for (uint32_t child = record.child; child != kNoNode; child = m_Nodes[child].next)
            position = SkipNode(child, position);
    }
    if (record.alignAfter)
        position = (position + 3) & ~static_cast<uint64_t>(3);
    return position;
}

bool TypeTreeMatchingReader::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr, true) == 0)
        return false;
    const NodeEntry& entry = m_NodeStack.back();
    const ResolvedNode& node = m_Nodes[entry.node];
    const uint64_t arrayPosition = entry.position;
    if (!node.isArray)
    {
        // Stored as something other than an array: nothing to read.
        EndTransfer();
        m_DidReadLastField = false;
        return false;
    }

    int32_t storedCount = 0;
    Transfer(storedCount, "size");

    const uint32_t element = node.element;
    int64_t elementSize = 1;
    if (element != kNoNode && m_Nodes[element].fixed)
        elementSize = m_Nodes[element].byteSize;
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
    const uint32_t element = m_Nodes[m_NodeStack.back().node].element;
    if (element == kNoNode)
        return false;
    const ResolvedNode& record = m_Nodes[element];
    if (!record.fixed || static_cast<size_t>(record.byteSize) != elementSize || !SameText(record.name, "data") ||
        !SameText(record.type, typeName) || (elementSize > 1 && HasFlag(kTransferSwapBytes)))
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
    return StoredVersion(entry.node) == entry.declaredVersion;
}

bool TypeTreeMatchingReader::IsOldVersion(int32_t version) const
{
    return !m_NodeStack.empty() && StoredVersion(m_NodeStack.back().node) <= version;
}

bool TypeTreeMatchingReader::IsVersion(int32_t version) const
{
    return !m_NodeStack.empty() && StoredVersion(m_NodeStack.back().node) == version;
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
