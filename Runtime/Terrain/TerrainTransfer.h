#pragma once

// What the terrain data's transfer routines share: the file a reading stream
// reads, for the errors about damaged data ("JSON" for the JSON reader,
// which reads no file), and the instantiation of a routine for the JSON
// kinds beside the binary ones (include in the routine's .cpp only).

#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

template<class TransferFunction>
const char* TerrainStoredPath(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().GetPathName(); })
        return transfer.GetCachedReader().GetPathName();
    else
        return "JSON";
}

#define INSTANTIATE_TERRAIN_TRANSFER(CLASS, ROUTINE)                                                                   \
    template void CLASS::ROUTINE<BinaryStreamReader>(BinaryStreamReader&);                                             \
    template void CLASS::ROUTINE<BinaryStreamReaderSwapped>(BinaryStreamReaderSwapped&);                               \
    template void CLASS::ROUTINE<BinaryStreamWriter>(BinaryStreamWriter&);                                             \
    template void CLASS::ROUTINE<TypeTreeBuilder>(TypeTreeBuilder&);                                                   \
    template void CLASS::ROUTINE<TypeTreeMatchingReader>(TypeTreeMatchingReader&);                                     \
    template void CLASS::ROUTINE<ObjectReferenceRemapper>(ObjectReferenceRemapper&);                                   \
    template void CLASS::ROUTINE<JSONWrite>(JSONWrite&);                                                               \
    template void CLASS::ROUTINE<JSONRead>(JSONRead&);
