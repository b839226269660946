#pragma once

// Conversions of basic values whose stored type name differs from the one the
// transfer routine asks for. The converting reader looks a converter up by
// (stored type name, destination type name); the converter reads the stored
// value at the reader's open field and writes the destination value. Pairs
// without a converter leave the field at its reset value.
//
// The process-wide table is made by its start-up registration entry (or by the
// first use) and freed by the entry's cleanup; the persistent object store
// fills it when it is made and empties it when it goes. Type names are kept
// as given (literals).
//
// Threading: filled and emptied on the main thread while nothing reads;
// lookups from the loading thread.
//
// The table is a sorted dynamic_array under label "Serialization" searched by
// binary search; first use makes it because tests and early callers run
// without the init pass.

#include <cstdint>

class TypeTreeMatchingReader;

// Reads the stored value of the reader's open field and writes it converted
// to `destination`; true when it wrote.
typedef bool (*TypeConverter)(void* destination, TypeTreeMatchingReader& reader);

// A pair registered again takes the new converter.
void RegisterTypeConverter(const char* storedType, const char* destinationType, TypeConverter converter);
// Null when the pair has no converter.
TypeConverter FindTypeConverter(const char* storedType, const char* destinationType);
void ClearTypeConverters();
uint32_t GetTypeConverterCount();

// The integer, boolean and floating-point pairs: among "UInt64", "SInt64",
// "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8" and "bool"
// (narrowing keeps the low bits, widening extends by the stored sign, a
// "bool" destination gets 1 for any non-zero value), "int" to "float", and
// "float" and "double" to each other. 75 pairs.
void RegisterNumericTypeConverters();
