#pragma once

// The .cpp side of DECLARE_OBJECT_SERIALIZE: defines the six stream-kind
// entries of a class and instantiates its transfer routine for every kind,
// so that derived classes in other files can call it as their base part.
// Include after the definition of CLASS::Transfer.
//
// DECLARE_OBJECT_SERIALIZE() in the class body declares the routine and the
// six entries; IMPLEMENT_OBJECT_SERIALIZE(Class) here defines them (root field
// "Base" typed with the class name). Non-object types (value types, test
// structs) instantiate with INSTANTIATE_TEMPLATE_TRANSFER. Only these .cpp
// files include the kinds' definitions; headers see TransferForward.h.

#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

#define IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, ENTRY, KIND)                                                      \
    void CLASS::ENTRY(KIND& transfer)                                                                             \
    {                                                                                                             \
        transfer.TransferRoot(*this, GetType()->className);                                                       \
    }

#define IMPLEMENT_OBJECT_SERIALIZE(CLASS)                                                                         \
    IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, TransferMatchingRead, TypeTreeMatchingReader)                         \
    IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, TransferReadSwapped, BinaryStreamReaderSwapped)                       \
    IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, TransferTypeTree, TypeTreeBuilder)                                    \
    IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, TransferRemapPPtrs, ObjectReferenceRemapper)                          \
    IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, TransferRead, BinaryStreamReader)                                     \
    IMPLEMENT_OBJECT_SERIALIZE_ENTRY(CLASS, TransferWrite, BinaryStreamWriter)                                    \
    INSTANTIATE_TEMPLATE_TRANSFER(CLASS)
