/*
 * Runs an object's own transfer routine against a byte array instead of a file. CopySerializedData
 * chains the other functions: it compares types and, where the layout depends on the instance,
 * type trees, then writes the source into a temporary buffer and reads that into the destination.
 * One flags value serves all these steps, because the reading object interprets the bytes purely
 * by the order in which it transfers its own fields.
 */
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"

void WriteObjectToMemory(dynamic_array<uint8_t>& buffer, Object& object, TransferFlags flags)
{
    // Emptied before the backend is attached, so that old bytes cannot count in the size check at
    // the end.
    buffer.clear_dealloc();
    MemoryCacheWriter backend(buffer);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(flags, -2, 0);
    cursor.InitWrite(backend);
    object.TransferWrite(writer);
    // The position is taken before the write is completed, and the finished array must have
    // exactly that length: 10 bytes transferred into an array that ends up with 8 or 16 is an
    // error.
    size_t written = cursor.GetPosition();
    bool completed = cursor.CompleteWriting();
    if (!completed || buffer.size() != written)
        ORVEX_ERROR("Error while writing serialized data.");
}

void ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& buffer, TransferFlags flags)
{
    // The reader never writes through the array.
    MemoryCacheReader backend(const_cast<dynamic_array<uint8_t>&>(buffer));
    BinaryStreamReader reader(flags, nullptr, object.GetMemoryLabel());
    BufferedFileReader& cursor = reader.GetCachedReader();
    cursor.InitRead(backend, 0, buffer.size());
    object.TransferRead(reader);
    // A cursor that ran out stops moving and yields zeros: its failure, not
    // only its end position, tells that the data was short.
    size_t end = cursor.End();
    if (cursor.HasFailed() || end > buffer.size())
        ORVEX_ERROR("Error while reading serialized data.");
}

void GenerateTypeTreeForObject(Object& object, TypeTree& tree, TransferFlags flags)
{
    tree = TypeTree(kMemTypeTree);
    const RuntimeTypeRecord* type = object.GetType();
    // A size of zero or less becomes 0 before the cast, which would otherwise wrap -1 to the
    // largest size_t.
    size_t size = type != nullptr && type->size > 0 ? static_cast<size_t>(type->size) : 0;
    TypeTreeBuilder builder(tree, flags, &object, size);
    if (type != nullptr && type->persistentTypeID == kMonoBehaviourPersistentTypeID)
    {
        const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
        const void* address = nullptr;
        size_t regionSize = 0;
        if (hooks.getScriptFieldRegion != nullptr && hooks.getScriptFieldRegion(object, address, regionSize))
            builder.SetSecondRegion(address, regionSize);
    }
    object.TransferTypeTree(builder);
}

void CopySerializedData(Object& source, Object& destination)
{
    ORVEX_ERROR_RETURN_VOID(source.GetType() == destination.GetType(), "Source and Destination Types do not match");
    // Equal types already settle the layout for other classes, so they skip the cost of two trees.
    // The read below applies the destination's field order to the source's bytes, so a differing
    // layout would put values into the wrong fields.
    if (source.HasInstanceSpecificLayout())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTreeForObject(source, sourceTree, kTransferSkipOwnerReference);
        GenerateTypeTreeForObject(destination, destinationTree, kTransferSkipOwnerReference);
        ORVEX_ERROR_RETURN_VOID(IsTypeTreeEqual(sourceTree, destinationTree),
                                "Source and Destination Types do not match");
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToMemory(buffer, source, kTransferSkipOwnerReference);
    ReadObjectFromMemory(destination, buffer, kTransferSkipOwnerReference);
    // Runs once the new values are in and before the awake call, which then works on checked
    // values.
    destination.CheckConsistency();
    destination.AwakeAfterLoad(0);
}
