#pragma once

// Explicit instantiation of a class's transfer routine for every binary
// stream kind. Include in the class's .cpp only (it pulls in every kind).

#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

#define INSTANTIATE_TEMPLATE_TRANSFER(CLASS)                                                                      \
    template void CLASS::Transfer<BinaryStreamReader>(BinaryStreamReader&);                                      \
    template void CLASS::Transfer<BinaryStreamReaderSwapped>(BinaryStreamReaderSwapped&);                        \
    template void CLASS::Transfer<BinaryStreamWriter>(BinaryStreamWriter&);                                      \
    template void CLASS::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);                                            \
    template void CLASS::Transfer<TypeTreeMatchingReader>(TypeTreeMatchingReader&);                              \
    template void CLASS::Transfer<ObjectReferenceRemapper>(ObjectReferenceRemapper&);
