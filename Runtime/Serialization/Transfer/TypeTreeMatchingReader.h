#pragma once

// The converting stream kind: reads an object's data whose stored type tree
// differs from the class's current layout. Each field the transfer routine
// opens is looked up by name among the stored children of the open field
// (first from the field matched last, then from the start, where former
// names registered for the open field's type count too); stored fields the
// class no longer has are skipped, fields the data lacks keep their reset
// values, and basic values stored under another type name are converted
// through the converter table (no converter: the field keeps its reset
// value). Positions are computed from the stored tree and the cached reader
// is seeked to each value, so the reader may consume fewer bytes than stored.
//
// Counts read from the data (arrays, strings, byte blocks) that would need
// more bytes than remain in the object's data are refused: the cached
// reader's corrupt-file error is reported, the array reads as empty and every
// later read of the pass yields zeros.
//
// The caller binds the cached reader to the object's data (InitRead over
// [startPosition, startPosition + size)) before the pass and asks it for the
// end position after it.
//
// Threading: one reader, one object, one thread.
//
// Matching cost: each stored tree is resolved once per (stored tree, class)
// and thread into a table of its nodes (names as text with a hash, sibling
// and child links, sizes), kept in a small per-thread cache keyed by the
// tree's address and stamp (TypeTree.h) and the class name the root is
// opened with. Each node also remembers which later sibling the last search
// starting there found, under the requested name's address; that hint is
// taken only after the stored name is compared with the requested text, so a
// reused address never yields a wrong match, only a full search. Searches
// compare a name's hash before its bytes.
//
// Replay: the plain values a class level reads in order from its start (the
// stored fields following the requested ones) are recorded, per stored node,
// the first time the level is read: each step's requested name and type (both
// in the program's constant data, so an address always holds the same text),
// the stored node matched and its position relative to the level's. When the
// node is opened again at the same alignment, a plain value whose name and
// type are the step's own addresses is read at the recorded position without
// a search; the first other request puts the level's cursor where the
// searches would have left it and goes on searching. A replayed value that
// lies in the cursor's block is copied from there after one check against
// the level's window (the part of the block in the object's range, taken
// when the replay starts and again after a value outside it); with swapped
// data the window is not used.
//
// A count is refused when its elements cannot fit in the rest of the object's
// range (at least one byte per variable-size element); a refused skip jumps to
// the range end. A stored node that is not an array is not read as one. Arrays
// move as one block only when the stored element has the requested type, the
// in-memory size, no padding, and the data needs no swapping.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Utilities/ReadOnlyImage.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"

class SerializedFieldRenameTable;

class TypeTreeMatchingReader : public TransferBase
{
public:
    TypeTreeMatchingReader(TypeTreeIterator storedRoot, BufferedFileReader& reader, uint64_t startPosition,
                           uint64_t size, TransferFlags flags, MemoryLabel label);
    ~TypeTreeMatchingReader();
    TypeTreeMatchingReader(const TypeTreeMatchingReader&) = delete;
    TypeTreeMatchingReader& operator=(const TypeTreeMatchingReader&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsMatchingReader() { return true; }

    // A table of former names consulted before the process-wide one (none by
    // default).
    void SetOwnRenameTable(const SerializedFieldRenameTable* table) { m_OwnRenames = table; }
    // The cursor, for a class that asks it something or moves it: a level
    // replaying from the cursor's block takes its window again, from what
    // the cursor holds then, at its next value.
    BufferedFileReader& GetCachedReader()
    {
        if (m_Top != nullptr)
            m_Top->windowSize = 0;
        return m_Reader;
    }

    // --- the per-field protocol ---
    // 0: the field is not in the stored data (nothing opened). 1: found, read
    // its children or value. 2: found with a fixed size and no padding, so it
    // may be read as one block. -1: a basic value stored under another type
    // name; `converter` (when given) holds the converter for the pair or null.
    // Every result but 0 is closed with EndTransfer.
    int BeginTransfer(const char* name, const char* typeName, TypeConverter* converter, bool compound);
    void EndTransfer()
    {
        if (m_Top != nullptr)
        {
            if (m_Top->recording != nullptr)
                StopRecording(*m_Top);
            m_NodeStack.pop_back();
            m_Top = m_NodeStack.empty() ? nullptr : &m_NodeStack.back();
        }
        m_DidReadLastField = true;
    }
    // True when the array was found; `count` then holds its stored count
    // (refused counts read as 0). Closed with EndArrayTransfer.
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    void SetVersion(int32_t version);
    bool IsCurrentVersion() const;
    bool IsOldVersion(int32_t version) const;
    bool IsVersion(int32_t version) const;
    // True when the field opened last was found and closed.
    bool DidReadLastField() const { return m_DidReadLastField; }
    // Former names of the open field's children are looked up under `typeName`.
    void SetRequestedTypeName(const char* typeName);

    // The stored node of the open field (null before the root opens) and the
    // absolute position of its data.
    TypeTreeIterator GetCurrentStoredNode() const;
    uint64_t GetCurrentPosition() const { return m_Top == nullptr ? m_StartPosition : m_Top->position; }

    // --- the members every stream kind offers ---
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags meta = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), meta);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags)
    {
        constexpr bool kBasic = SerializeTraits<T>::kIsBasicType;
        if constexpr (std::is_base_of_v<SerializeTraitsBasic<T>, SerializeTraits<T>>)
        {
            // A plain value found in order is read where it lies, without a
            // level opened and closed for it.
            if (ReadReplayedValue(name, typeName, data))
                return;
            uint64_t position;
            if (MatchNextInOrder(name, typeName, position))
            {
                ReadStoredValue(position, data);
                m_DidReadLastField = true;
                // A replayed value outside the level's window moved the
                // cursor to the block holding it: the rest are read there.
                if (m_Top->replayAt != NoReplay())
                    TakeWindow(*m_Top);
                return;
            }
        }
        else if constexpr (kBasic)
        {
            if (OpenNextInOrder(name, typeName))
            {
                SerializeTraits<T>::Transfer(data, *this);
                EndTransfer();
                return;
            }
        }
        TypeConverter converter = nullptr;
        const int result = BeginTransfer(name, typeName, kBasic ? &converter : nullptr, !kBasic);
        if (result == 0)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // The stored value of the open field, with its own width, byte-swapped
    // when the data is (zeros once the cursor has failed).
    template<class T>
    void TransferBasicData(T& data)
    {
        ReadStoredValue(GetCurrentPosition(), data);
        // The read may have moved the cursor to another block.
        if (m_Top != nullptr)
            m_Top->windowSize = 0;
    }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags)
    {
        typedef SerializeTraits<C> Traits;
        typedef typename Traits::value_type Element;
        int32_t count = 0;
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        Traits::ResizeForRead(data, static_cast<uint32_t>(count), m_MemLabel);
        Element* elements = Traits::Data(data);
        // Bools are read one by one: a stored byte is not a bool as it is.
        if constexpr (SerializeTraits<Element>::kIsBlockCopyable && !std::is_same_v<Element, bool>)
        {
            if (count > 0 &&
                ReadElementBlock(elements, SerializeTraits<Element>::GetTypeString(), sizeof(Element), count))
            {
                EndArrayTransfer();
                return;
            }
        }
        for (int32_t i = 0; i < count; ++i)
            Transfer(elements[i], "data");
        EndArrayTransfer();
    }

    // "m_FileID" and "m_PathID" through the protocol; with
    // kTransferFileReferences they are resolved through the persistent
    // object store, without it "m_FileID" is the instance id.
    void TransferObjectReference(int32_t& instanceID);

    // The stored size of a "TypelessData" block (0 when absent), then its
    // bytes, read right after the stored size (a null buffer reads nothing).
    void TransferTypelessDataSize(uint32_t& size, const char* name, TransferMetaFlags meta);
    void TransferTypelessDataBytes(uint32_t size, void* data);

    template<class T>
    void TransferRoot(T& object, const char* typeName)
    {
        BeginTransfer("Base", typeName, nullptr, true);
        object.Transfer(*this);
        EndTransfer();
    }

    // Positions come from the stored tree; padding needs no work.
    void Align() {}

private:
    static constexpr uint32_t kNoNode = 0xFFFFFFFFu;
    // One recorded in-order read of a plain value (see Replay above).
    struct ReplayStep
    {
        const char* name;
        const char* type;
        uint64_t offset; // from the level's position
        uint32_t match;
    };
    // The steps of one stored node's level; complete (and unchanged from
    // then on) once `recording` is false, and then closed by a step no
    // request matches.
    struct ReplayScript
    {
        dynamic_array<ReplayStep> steps{kMemSerialization};
        uint32_t alignment = 0; // the level's position modulo 4
        bool recording = true;
    };
    // One stored node as the searches need it.
    struct ResolvedNode
    {
        const char* name;
        const char* type;
        uint32_t nameHash;
        uint32_t next;    // next sibling, kNoNode for none
        uint32_t child;   // first child, kNoNode for none
        uint32_t element; // an array's element node (second child), kNoNode for none
        int32_t byteSize;
        bool isArray;
        // Addressed and skipped by its byte size (no padding inside or after).
        bool fixed;
        // Skipped by its byte size, then padded when alignAfter is set.
        bool skipBySize;
        bool alignAfter;
        // The sibling a search from this node finds first when it is asked
        // for that sibling's name (kNoNode when this node is not skipped by
        // its size or the sibling shares this node's name), and its position
        // relative to this node's.
        uint32_t inOrderNext;
        int32_t inOrderStride;
        // The search that started here last found `hintMatch` for a name at
        // `hintName` (compared as an address, confirmed by text).
        const char* hintName;
        uint32_t hintMatch;
        // A requested name in the program's constant data found equal to this
        // node's name (the node's own name until then): met again, it matches
        // by address, since neither text can change.
        const char* confirmedName;
        // The node's recorded level (null until the node is first opened).
        ReplayScript* script;
    };
    struct Resolution;
    struct NodeEntry
    {
        uint32_t node;
        // The type the routine asked for: the key of its children's renames.
        const char* requestedType;
        uint64_t position;
        int32_t declaredVersion;
        // Where the next child search starts.
        uint32_t cursor;
        uint64_t cursorPosition;
        // The child a search from `cursor` finds first when asked for its
        // name, at `expectedPosition` (kNoNode: unknown, or an array's).
        uint32_t expected;
        uint64_t expectedPosition;
        // While replaying: the next step (NoReplay() when not replaying).
        // The cursor fields above are stale until the replay is left
        // (LeaveReplay).
        const ReplayStep* replayAt;
        // The script this level records (null when not recording).
        ReplayScript* recording;
        // While replaying: the level's bytes from `windowFrom` (relative to
        // `position`) on lie in the cursor's block at `windowAt`, for
        // `windowSize` bytes (0: none). Every other read of the level drops
        // the window or takes it again, and so does GetCachedReader.
        uint8_t* windowAt;
        uint64_t windowFrom;
        uint64_t windowSize;
    };
    struct ArrayEntry
    {
        int32_t elementCounter;
        int32_t cachedIndex;
        uint64_t cachedPosition;
    };

    void Push(uint32_t node, const char* requestedType, uint64_t position)
    {
        const ResolvedNode& record = m_Nodes[node];
        NodeEntry& entry = m_NodeStack.push_back_uninitialized();
        m_Top = &entry;
        entry.node = node;
        entry.requestedType = requestedType;
        entry.position = position;
        entry.declaredVersion = 1;
        entry.cursor = record.child;
        entry.cursorPosition = position;
        entry.expected = record.isArray ? kNoNode : record.child;
        entry.expectedPosition = position;
        entry.replayAt = NoReplay();
        entry.recording = nullptr;
        entry.windowFrom = 0;
        entry.windowSize = 0;
        if (record.child != kNoNode && !record.isArray)
            StartScript(entry);
    }
    // Replays or records the level just pushed.
    void StartScript(NodeEntry& entry);
    // Takes the cursor's block as the replaying level's window (none when
    // the data is swapped or the block holds none of the level's bytes).
    void TakeWindow(NodeEntry& entry);
    // The replay step of a plain value read straight from the level's window:
    // no search, no bounds check but the window's own, no seek. False
    // (nothing done) when the step is not this request's or the value is not
    // wholly inside the window.
    template<class T>
    bool ReadReplayedValue(const char* name, const char* typeName, T& data)
    {
        NodeEntry* top = m_Top;
        if (top == nullptr)
            return false;
        const ReplayStep* step = top->replayAt;
        if (step->name != name || step->type != typeName)
            return false;
        // A stored bool is one byte, true for any but 0.
        constexpr uint64_t kSize = std::is_same_v<T, bool> ? 1 : sizeof(T);
        const uint64_t at = step->offset - top->windowFrom;
        if (at > top->windowSize || top->windowSize - at < kSize)
            return false;
        uint8_t* source = top->windowAt + at;
        if constexpr (std::is_same_v<T, bool>)
            data = *source != 0;
        else
            std::memcpy(&data, source, sizeof(T));
        m_Reader.m_Current = source + kSize;
        top->replayAt = step + 1;
        m_DidReadLastField = true;
        return true;
    }
    // The step of a level not replaying, and the one closing every script:
    // its name is an address no request passes.
    static const ReplayStep* NoReplay() { return &kNoReplay; }
    static const ReplayStep kNoReplay;
    void StopRecording(NodeEntry& entry);
    void RecordStep(NodeEntry& parent, const char* name, const char* typeName, uint32_t match, uint64_t position);
    // Puts the cursor where the searches would have left it after the
    // replayed steps and stops replaying.
    void LeaveReplay(NodeEntry& parent);
    // The level is about to be searched or opened otherwise than by a plain
    // in-order read: no more replaying or recording.
    void LeaveScript(NodeEntry& parent)
    {
        if (parent.replayAt != NoReplay())
            LeaveReplay(parent);
        if (parent.recording != nullptr)
            StopRecording(parent);
    }
    // Records `match` (at `position`) as the open field's child matched last.
    void MoveCursor(NodeEntry& parent, uint32_t match, uint64_t position)
    {
        const ResolvedNode& record = m_Nodes[match];
        parent.cursor = match;
        parent.cursorPosition = position;
        parent.expected = m_Nodes[parent.node].isArray ? kNoNode : record.inOrderNext;
        // A field that aligns after itself moves the next one up to a multiple
        // of 4.
        const uint64_t end = position + static_cast<uint64_t>(record.inOrderStride);
        parent.expectedPosition = record.alignAfter ? (end + 3) & ~static_cast<uint64_t>(3) : end;
    }
    // The search of BeginTransfer for a basic field where the stored fields
    // follow the requested ones: the child after the one matched last has the
    // name and type asked for. Moves the open field's cursor to it and gives
    // its position; false (nothing done) in every other case.
    bool MatchNextInOrder(const char* name, const char* typeName, uint64_t& position)
    {
        if (m_Top == nullptr)
            return false;
        NodeEntry& parent = *m_Top;
        const ReplayStep* step = parent.replayAt;
        if (step->name == name && step->type == typeName)
        {
            position = parent.position + step->offset;
            parent.replayAt = step + 1;
            return true;
        }
        if (step != NoReplay())
            LeaveReplay(parent);
        const uint32_t match = parent.expected;
        if (match == kNoNode)
            return false;
        ResolvedNode& record = m_Nodes[match];
        if (!SameText(record.type, typeName) || !SameConfirmedName(record, name))
            return false;
        position = parent.expectedPosition;
        MoveCursor(parent, match, position);
        if (parent.recording != nullptr)
            RecordStep(parent, name, typeName, match, position);
        return true;
    }
    // BeginTransfer of a basic field in that case: the match opened.
    bool OpenNextInOrder(const char* name, const char* typeName)
    {
        if (m_Top == nullptr)
            return false;
        LeaveScript(*m_Top);
        uint64_t position;
        if (!MatchNextInOrder(name, typeName, position))
            return false;
        m_DidReadLastField = false;
        Push(m_Top->cursor, typeName, position);
        return true;
    }
    // Equal texts; equal addresses are equal texts.
    static bool SameText(const char* stored, const char* requested)
    {
        if (stored == requested)
            return true;
        for (;; ++stored, ++requested)
        {
            if (*stored != *requested)
                return false;
            if (*stored == 0)
                return true;
        }
    }
    static bool SameConfirmedName(ResolvedNode& record, const char* name)
    {
        if (record.confirmedName == name)
            return true;
        if (!SameText(record.name, name))
            return false;
        if (IsInReadOnlyImage(name))
            record.confirmedName = name;
        return true;
    }
    bool FindChild(NodeEntry& parent, const char* name, uint32_t& match, uint64_t& position);
    bool IsFormerName(const char* requestedType, const char* name, const char* storedName) const;
    uint64_t ElementPosition(uint32_t element, uint64_t dataPosition);
    uint64_t SkipNode(uint32_t node, uint64_t position);
    TypeTreeIterator Iterator(uint32_t node) const { return TypeTreeIterator(m_StoredRoot.GetTree(), node); }
    int32_t StoredVersion(uint32_t node) const { return m_StoredRoot.GetTree()->GetNode(node).m_Version; }
    friend class TypeTreeResolutionCache;
    // The stored value at `position`, with its own width, byte-swapped when
    // the data is.
    template<class T>
    void ReadStoredValue(uint64_t position, T& data)
    {
        m_Reader.ReadValueAt(static_cast<size_t>(position), data);
        if constexpr (sizeof(T) > 1)
        {
            if (HasFlag(kTransferSwapBytes))
                SwapEndianBytes(data);
        }
    }
    // False (and the corrupt-file error) when `count` elements of at least
    // `elementSize` bytes cannot fit between `position` and the data's end.
    bool CountFits(uint64_t count, int64_t elementSize, uint64_t position);
    bool ReadElementBlock(void* destination, const char* typeName, size_t elementSize, int32_t count);
    void SeekTo(uint64_t position)
    {
        if (m_Reader.GetPosition() != position)
            m_Reader.SetAbsolutePosition(static_cast<size_t>(position));
    }

    BufferedFileReader& m_Reader;
    uint64_t m_StartPosition;
    uint64_t m_Size;
    TypeTreeIterator m_StoredRoot;
    // The stored tree resolved for the class being read (from the root on).
    Resolution* m_Resolution;
    ResolvedNode* m_Nodes;
    dynamic_array<NodeEntry> m_NodeStack;
    // The open field's entry (the stack's last, null when empty).
    NodeEntry* m_Top;
    dynamic_array<ArrayEntry> m_ArrayStack;
    bool m_DidReadLastField;
    const SerializedFieldRenameTable* m_OwnRenames;
    // The node stack is the thread's spare one (given back on destruction).
    bool m_UsesSpareStack;
};
