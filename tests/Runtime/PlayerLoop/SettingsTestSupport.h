#pragma once

// Moving a settings object through its own transfers: the bytes its writer
// gives, read back by the plain reader (no type tree) or by the converting
// reader over a stored tree (see StoredObject.h).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/SerializedFile/CacheWriter.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"

namespace settingstest
{
// Managers of class T made for one test; DestroyAll (from the fixture's
// TearDown, before the object model stops) frees them.
template<class T>
class ProducedObjects
{
public:
    T* Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }
    // Frees one now (the rest stay for DestroyAll).
    void Destroy(T* object)
    {
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
        DestroyAndFreeObject(object);
    }
    void DestroyAll()
    {
        for (T* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
    }

private:
    std::vector<T*> m_Objects;
};

inline dynamic_array<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    object.TransferWrite(writer);
    cursor.CompleteWriting();
    return bytes;
}

// Reads `bytes` into `object`; answers how many bytes the read consumed.
inline size_t ReadObject(dynamic_array<uint8_t>& bytes, Object& object)
{
    MemoryCacheReader source(bytes);
    BinaryStreamReader reader(0);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferRead(reader);
    return reader.GetCachedReader().End();
}

inline void BuildTypeTree(Object& object, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, 0, &object, 0);
    object.TransferTypeTree(builder);
}

// The direct children of the root, in order.
inline dynamic_array<TypeTreeIterator> RootFields(const TypeTree& tree)
{
    dynamic_array<TypeTreeIterator> fields(kMemTempAlloc);
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.push_back(child);
    return fields;
}
} // namespace settingstest
