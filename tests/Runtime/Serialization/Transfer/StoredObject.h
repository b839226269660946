#pragma once

// The stored side of a converting-reader test: the type tree the builder
// gives an "old" object and the bytes the binary writer gives it, read back
// through TypeTreeMatchingReader.

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

struct StoredObject
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
    // What the writer's CompleteWriting answered.
    bool written = false;

    template<class T>
    explicit StoredObject(T& old, const char* typeName = "TestObject", TransferFlags writeFlags = 0)
        : bytes(kMemTempAlloc)
    {
        TypeTreeBuilder builder(tree, 0, &old, sizeof(old));
        builder.TransferRoot(old, typeName);
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(writeFlags).InitWrite(backend);
        writer.TransferRoot(old, typeName);
        written = writer.GetCachedWriter().CompleteWriting();
    }

    // Hands a converting reader over the stored data to `visit` and returns
    // the cursor's end position.
    template<class Visit>
    size_t Read(Visit&& visit, TransferFlags flags = 0, MemoryLabel label = kMemTempAlloc)
    {
        MemoryCacheReader backend(bytes);
        BufferedFileReader cursor;
        cursor.InitRead(backend, 0, bytes.size());
        TypeTreeMatchingReader reader(tree.Root(), cursor, 0, bytes.size(), flags, label);
        visit(reader);
        return cursor.End();
    }

    // Reads the stored data into `object` as its root.
    template<class T>
    size_t ReadInto(T& object, TransferFlags flags = 0, const char* typeName = "TestObject")
    {
        return Read([&](TypeTreeMatchingReader& reader) { reader.TransferRoot(object, typeName); }, flags);
    }
};
