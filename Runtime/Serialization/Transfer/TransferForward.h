#pragma once

// Forward declarations of the stream kinds, for headers that declare transfer
// entries without needing the kinds' definitions.

template<bool kSwapBytes>
class BinaryStreamReaderKind;
typedef BinaryStreamReaderKind<false> BinaryStreamReader;
typedef BinaryStreamReaderKind<true> BinaryStreamReaderSwapped;
class BinaryStreamWriter;
class TypeTreeBuilder;
class TypeTreeMatchingReader;
class ObjectReferenceRemapper;
