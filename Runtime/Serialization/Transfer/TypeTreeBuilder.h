#pragma once

// The stream kind that describes a class's layout instead of moving data:
// every field the transfer routine opens becomes a node of a TypeTree with
// its field name, type name, byte size, running index, version and meta flags,
// and, when the field lies inside the described object (or inside the second
// region, the managed field data of a script behaviour), its byte offset in
// memory. Byte sizes add up from the basic values; any array makes every
// enclosing node variable (-1). Align marks the field transferred last with
// kMetaAlignAfter and the open node with kMetaHasAlignedChild, which is passed
// up to every enclosing node.
//
// Opening the root field starts the tree over from a single default root.
//
// Threading: one builder, one tree, one thread.
//
// A field anywhere else (elements of containers, locals such as reference ids)
// gets no offset; an offset inside the second region has bit 31 set. Open
// nodes are a fixed stack of 256, the depth a stored node can express; deeper
// fields are left out with one error.

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

class TypeTreeBuilder : public TransferBase
{
public:
    TypeTreeBuilder(TypeTree& tree, TransferFlags flags, const void* objectAddress, size_t objectSize);

    // Fields inside [address, address + size) get their offset from `address`
    // with bit 31 set.
    void SetSecondRegion(const void* address, size_t size);

    static constexpr bool IsBuildingTypeTree() { return true; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags meta = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(), meta);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags meta)
    {
        BeginTransfer(name, typeName, &data, meta);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    // A basic value sizes the open node.
    template<class T>
    void TransferBasicData(T&)
    {
        SetByteSize(static_cast<int32_t>(sizeof(T)));
    }

    // "Array" with "size" and one element described as "data".
    template<class C>
    void TransferSTLStyleArray(C&, TransferMetaFlags meta)
    {
        typedef typename SerializeTraits<C>::value_type Element;
        BeginArrayTransfer("Array", "Array", nullptr, meta);
        Element element = Element();
        Transfer(element, "data");
        EndArrayTransfer();
    }

    // The body of a "PPtr<...>" field.
    void TransferObjectReference(int32_t& instanceID);

    // A "TypelessData" node (array) with "size" and one "UInt8" "data",
    // followed by Align. The bytes themselves add nothing.
    void TransferTypelessDataSize(uint32_t& size, const char* name, TransferMetaFlags meta);
    void TransferTypelessDataBytes(uint32_t, void*) {}

    template<class T>
    void TransferRoot(T& object, const char* typeName)
    {
        BeginTransfer("Base", typeName, &object, kNoTransferFlags);
        object.Transfer(*this);
        EndTransfer();
    }

    void Align();
    // The open node's serialization version.
    void SetVersion(int32_t version);

    // The per-field protocol. `address` may be null (no byte offset).
    void BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags meta);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* countAddress, TransferMetaFlags meta);
    void EndArrayTransfer();
    // Byte size of the open node.
    void SetByteSize(int32_t byteSize);

    // The open node, or null outside the root.
    TypeTreeIterator GetCurrentNode() const;

private:
    struct OpenNode
    {
        uint32_t index;
        // The child closed last, or kNoChild.
        uint32_t lastChild;
    };
    static constexpr uint32_t kNoChild = 0xFFFFFFFFu;
    // Node depth is one byte in the stored form.
    static constexpr int kMaxOpenNodes = 256;

    TypeTree& m_Tree;
    const char* m_ObjectAddress;
    size_t m_ObjectSize;
    const char* m_SecondAddress;
    size_t m_SecondSize;
    int32_t m_NextIndex;
    int m_OpenCount;
    // Fields opened beyond kMaxOpenNodes are not described.
    int m_IgnoredDepth;
    OpenNode m_Open[kMaxOpenNodes];
};
