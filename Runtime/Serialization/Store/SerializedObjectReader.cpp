/*
 * Finds an object's table entry and type record by path id and reads its bytes into the caller's
 * object by one of two paths. The choice hangs on the record's layoutState, which objects of the
 * same type record share, so one comparison serves later reads too. Both paths take the cursor's
 * end position relative to the start of the object's range to judge the length. The type queries
 * go from object to record and from the record's class id to the registry.
 */
#include "Runtime/Serialization/Store/SerializedObjectReader.h"

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/SerializationLayoutReport.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

const RuntimeTypeRecord* GetRuntimeTypeOfRecord(const SerializedTypeRecord& record)
{
    // Without a registry each class counts as unknown, so GetProducibleObjectPathIDs then adds
    // nothing.
    return HasTypeRegistry() ? GetTypeRegistry().FindTypeByPersistentTypeID(record.classID) : nullptr;
}

const RuntimeTypeRecord* GetTypeOfSerializedObject(const SerializedFile& file, int64_t pathID)
{
    const SerializedTypeRecord* record = file.GetTypeRecordOfObject(pathID);
    return record != nullptr ? GetRuntimeTypeOfRecord(*record) : nullptr;
}

void GetProducibleObjectPathIDs(const SerializedFile& file, dynamic_array<int64_t>& out)
{
    // Ids are appended to what `out` already holds; the table size is an upper bound, since
    // objects without a factory are left out.
    out.reserve(out.size() + file.GetObjects().size());
    for (const ObjectTableEntry& entry : file.GetObjects())
    {
        const RuntimeTypeRecord* type = GetRuntimeTypeOfRecord(file.GetTypeRecords()[uint32_t(entry.typeIndex)]);
        if (type != nullptr && type->factory != nullptr)
            out.push_back(entry.pathID);
    }
}

namespace
{
template<class Reader>
size_t ReadBinary(SerializedFile& file, const ObjectTableEntry& entry, TransferFlags flags, Object& object,
                  bool bindImages)
{
    Reader reader(flags, nullptr, object.GetMemoryLabel());
    BufferedFileReader& cursor = reader.GetCachedReader();
    // Only the native path asks for the resource images; they are bound before the cursor is
    // opened on the object's range.
    if (bindImages)
        for (int slot = 0; slot < kResourceImageCount; ++slot)
            cursor.SetResourceImage(slot, file.GetResourceImage(slot));
    cursor.InitRead(*file.GetReader(), size_t(file.GetStart()) + entry.byteStart, entry.byteSize);
    if constexpr (Reader::kIsSwapped)
        object.TransferReadSwapped(reader);
    else
        object.TransferRead(reader);
    return cursor.End();
}

struct NativeReader : BinaryStreamReader
{
    using BinaryStreamReader::BinaryStreamReader;
    static constexpr bool kIsSwapped = false;
};
struct SwappedReader : BinaryStreamReaderSwapped
{
    using BinaryStreamReaderSwapped::BinaryStreamReaderSwapped;
    static constexpr bool kIsSwapped = true;
};
} // namespace

void ReadSerializedObject(SerializedFile& file, int64_t pathID, bool remapFileIDs, bool isPersistent,
                          const TypeTree** storedTree, bool* convertedRead, Object& object)
{
    if (convertedRead != nullptr)
        *convertedRead = false;
    const ObjectTableEntry* entry = file.FindObject(pathID);
    if (entry == nullptr)
        return;
    SerializedTypeRecord& record = file.GetTypeRecords()[uint32_t(entry->typeIndex)];
    // -1 means not compared yet, 0 equal, 1 different. A record that may not be compared stays at
    // -1, and with a stored tree it then takes the converting path below, because that path tests
    // for anything other than 0.
    if (file.HasTypeTrees() && record.layoutState == -1 && record.comparisonAllowed && record.storedTree != nullptr)
    {
        TypeTree current(kMemTypeTree);
        GenerateTypeTreeForObject(object, current, file.GetFlags() | kTransferInspectOnly);
        record.layoutState = IsTypeTreeEqual(current, *record.storedTree) ? 0 : 1;
    }

    // With this flag the readers take a reference as file id and path id and have the store map
    // the pair to an instance id.
    TransferFlags flags = file.GetFlags() | kTransferFileReferences;
    if (file.IsBigEndian())
        flags |= kTransferSwapBytes;
    if (remapFileIDs)
        flags |= kTransferLoadReferencedObjects;
    object.SetIsPersistent(isPersistent);

    // The cursor's end is in the same coordinates: with file start 4096 and byteStart 64 the range
    // starts at 4160, and an end of 4260 means 100 bytes were read.
    const size_t rangeStart = size_t(file.GetStart()) + entry->byteStart;
    const int32_t classID = record.classID;
    if (record.storedTree != nullptr && record.layoutState != 0)
    {
        BufferedFileReader cursor;
        cursor.InitRead(*file.GetReader(), rangeStart, entry->byteSize);
        TypeTreeMatchingReader reader(record.storedTree->Root(), cursor, rangeStart, entry->byteSize, flags,
                                      object.GetMemoryLabel());
        // Reset comes before the transfer, so a field the stored tree lacks holds its reset value,
        // not what the object held earlier.
        object.Reset();
        object.TransferMatchingRead(reader);
        const size_t end = cursor.End();
        // Stopping short is accepted here, as stored fields the class no longer has need not be
        // consumed.
        if (end - rangeStart > entry->byteSize)
            ReportSerializationLayoutMismatch(classID, int64_t(end - rangeStart), entry->byteSize, &object);
        if (convertedRead != nullptr)
            *convertedRead = true;
    }
    else
    {
        const size_t end = file.IsBigEndian() ? ReadBinary<SwappedReader>(file, *entry, flags, object, false)
                                              : ReadBinary<NativeReader>(file, *entry, flags, object, true);
        if (end - rangeStart != entry->byteSize)
            ReportSerializationLayoutMismatch(classID, int64_t(end - rangeStart), entry->byteSize, &object);
    }
    if (storedTree != nullptr)
        *storedTree = record.storedTree;
    // Sets the low six bits and clears 0x40, leaving higher bits alone: 0x41 becomes 0x7F, then
    // 0x3F.
    if ((file.GetFlags() & kSerializedFileBuiltinResources) != 0)
        object.SetHideFlags((object.GetHideFlags() | 0x3F) & ~0x40u);
}
