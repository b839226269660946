#pragma once

// The three words every stream kind begins with, and the queries whose answer
// is the same for every kind that only handles the class's current layout.
//
// A class declares its serialized fields once:
//
//     template<class TransferFunction>
//     void MyClass::Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);
//         transfer.SetVersion(2);
//         transfer.Transfer(m_Count, "m_Count");
//         transfer.Transfer(m_Enabled, "m_Enabled");
//         transfer.Align();
//         transfer.Transfer(m_Target, "m_Target", kMetaHierarchyLink);
//     }
//
// and instantiates it for every stream kind in its own .cpp
// (INSTANTIATE_TEMPLATE_TRANSFER). Every stream kind offers the same members:
//
//   Transfer(value, name, meta)            one field; its type name comes from
//                                          SerializeTraits<T>
//   TransferWithTypeString(value, name, typeName, meta)
//   TransferBasicData(value)               a basic value inside an open field
//   TransferSTLStyleArray(container, meta) the "Array" node: count, then the
//                                          elements as "data"
//   TransferObjectReference(instanceID)    the body of a "PPtr<...>" field
//   TransferTypelessDataSize(size, name, meta), TransferTypelessDataBytes(size, data)
//                                          a raw byte block: its count, then its
//                                          bytes (a null data pointer skips them
//                                          on readers)
//   TransferRoot(object, typeName)         the root field "Base" of an object
//   Align()                                pad to 4 after small fields
//   SetVersion, IsCurrentVersion, IsOldVersion, IsVersion, DidReadLastField
//   IsReading, IsWriting, IsBuildingTypeTree, IsRemapping (constexpr)
//
// Threading: a stream object lives on one thread for one pass.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(TransferFlags flags = 0, void* userData = nullptr, MemoryLabel label = kMemDefault)
        : m_Flags(flags), m_UserData(userData), m_MemLabel(label)
    {
    }

    TransferFlags GetFlags() const { return m_Flags; }
    bool HasFlag(TransferFlags flag) const { return (m_Flags & flag) != 0; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    MemoryLabel GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(MemoryLabel label) { m_MemLabel = label; }

    // Kinds that handle only the current layout remember the declared version
    // so that IsVersion answers for it.
    void SetVersion(int32_t version) { m_DeclaredVersion = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int32_t) const { return false; }
    bool IsVersion(int32_t version) const { return version == m_DeclaredVersion; }
    bool DidReadLastField() const { return true; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsMatchingReader() { return false; }

protected:
    TransferFlags m_Flags;
    void* m_UserData;
    MemoryLabel m_MemLabel;
    int32_t m_DeclaredVersion = 1;
};
