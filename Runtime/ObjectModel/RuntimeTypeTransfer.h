#pragma once

// "Type*" fields: a class of the type registry, held in memory as its
// record and stored as the class's 4-byte persistent type id (-1 for none).

#include <cstdint>

#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

// Null for -1; the registered record of the id, or the registry's
// placeholder record for an id no class has.
const RuntimeTypeRecord* TypeRecordFromPersistentTypeID(int32_t persistentTypeID);

template<>
struct SerializeTraits<const RuntimeTypeRecord*>
{
    typedef const RuntimeTypeRecord* value_type;
    static const char* GetTypeString() { return "Type*"; }
    // A leaf the converting reader converts to, but not a block of bytes.
    static constexpr bool kIsBasicType = true;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr bool kIsContainer = false;
    template<class TransferFunction>
    static void Transfer(const RuntimeTypeRecord*& data, TransferFunction& transfer)
    {
        int32_t persistentTypeID = data != nullptr ? data->persistentTypeID : -1;
        transfer.TransferBasicData(persistentTypeID);
        if constexpr (TransferFunction::IsReading())
            data = TypeRecordFromPersistentTypeID(persistentTypeID);
    }
};

// Registers the rename under the name of every non-abstract class derived
// from the class named `baseClassName` (the class itself included when it is
// not abstract); nothing when no class has that name.
void RegisterSerializedFieldRenameForDerived(const char* baseClassName, const char* oldName, const char* newName);

// Registers every basic-value converter of the converting reader: the
// numeric pairs and the four integer → "Type*" pairs. Called once by the
// persistent object store when it is created.
void RegisterBasicTypeConverters();
