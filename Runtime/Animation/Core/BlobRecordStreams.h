#pragma once

// One blob record moved through a stream kind on its own, outside an owning
// object: written natively into bytes, read natively, byte-swapped or led by
// a stored type tree, and its type tree built. The record's arrays live in
// the arena passed in. The owners (clips, controllers, avatars) transfer
// their blobs inside their own transfers; tools, fuzz targets and tests use
// these.
//
// A read whose data is damaged (a refused count, the data ending early)
// logs one error naming the record, its owner and the file, and answers
// false.
//
// Threading: one call on one thread.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

enum BlobRecordReadMode
{
    kBlobReadNative = 0,
    kBlobReadSwapped = 1,
    kBlobReadMatching = 2,
    kBlobReadMatchingSwapped = 3,
};

// Logs the one error of a refused record.
void ReportDamagedBlobRecord(const char* record, const char* owner, const char* path);

template<class T>
dynamic_array<uint8_t> WriteBlobRecord(T& record, BlobAllocator& arena)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    {
        BlobTransferScope<BinaryStreamWriter> scope(writer, arena);
        writer.Transfer(record, "Base");
    }
    writer.GetCachedWriter().CompleteWriting();
    return bytes;
}

template<class T>
void BuildBlobRecordTypeTree(TypeTree& tree)
{
    T local;
    TypeTreeBuilder builder(tree, 0, nullptr, 0);
    builder.TransferRoot(local, T::GetTypeString());
}

template<class Reader, class T>
bool ReadBlobRecordBinary(T& record, BlobAllocator& arena, MemoryCacheReader& backend, size_t size, const char*& path)
{
    Reader reader(0, &arena, arena.GetMemoryLabel());
    reader.GetCachedReader().InitRead(backend, 0, size);
    reader.Transfer(record, "Base");
    reader.GetCachedReader().End();
    path = reader.GetCachedReader().GetPathName();
    return !reader.GetCachedReader().HasFailed();
}

// Reads `size` bytes at `data` into `record` (whose arrays go to `arena`);
// the matching modes follow `tree` (stored in swapped byte order for
// kBlobReadMatchingSwapped). Bytes left over are not an error.
template<class T>
bool ReadBlobRecord(T& record, BlobAllocator& arena, const uint8_t* data, size_t size, BlobRecordReadMode mode,
                    const TypeTree* tree, const char* owner)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(size));
    if (size != 0)
        std::memcpy(stored.data(), data, size);
    MemoryCacheReader backend(stored);
    bool failed = false;
    const char* path = "";
    if (mode == kBlobReadNative || mode == kBlobReadSwapped || tree == nullptr)
    {
        if (mode == kBlobReadSwapped)
            failed = !ReadBlobRecordBinary<BinaryStreamReaderSwapped>(record, arena, backend, stored.size(), path);
        else
            failed = !ReadBlobRecordBinary<BinaryStreamReader>(record, arena, backend, stored.size(), path);
    }
    else
    {
        BufferedFileReader cursor;
        cursor.InitRead(backend, 0, stored.size());
        {
            TypeTreeMatchingReader reader(tree->Root(), cursor, 0, stored.size(),
                                          mode == kBlobReadMatchingSwapped ? uint32_t(kTransferSwapBytes) : 0u,
                                          arena.GetMemoryLabel());
            BlobTransferScope<TypeTreeMatchingReader> scope(reader, arena);
            reader.TransferRoot(record, T::GetTypeString());
        }
        cursor.End();
        failed = cursor.HasFailed();
        path = cursor.GetPathName();
    }
    if (failed)
        ReportDamagedBlobRecord(T::GetTypeString(), owner, path);
    return !failed;
}
