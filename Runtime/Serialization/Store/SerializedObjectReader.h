#pragma once

// Reading one object of a serialized file into an object the caller made,
// and the questions about a file's objects that need the type registry.
//
// ReadSerializedObject picks the reader once per type record: when the file
// stores type trees and the record may be compared, the class's current
// layout is built and compared with the stored tree on the record's first
// read. Equal layouts (or no stored tree) read with the binary reader,
// native or byte-swapped; others with the converting reader, after Reset.
// A native read whose length differs from the stored size is reported
// (ReportSerializationLayoutMismatch); a converting read only when it ran
// past the stored size.
//
// Threading: under the store lock, like every use of a SerializedFile.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

class Object;
struct RuntimeTypeRecord;

// Null when the registry does not know the class.
const RuntimeTypeRecord* GetRuntimeTypeOfRecord(const SerializedTypeRecord& record);
// Null when the path id is absent or the class unknown.
const RuntimeTypeRecord* GetTypeOfSerializedObject(const SerializedFile& file, int64_t pathID);
// The path ids, in table order, of the objects whose class has a factory.
void GetProducibleObjectPathIDs(const SerializedFile& file, dynamic_array<int64_t>& out);

// An absent path id leaves the object and `storedTree` untouched and
// `convertedRead` false. `storedTree` receives the record's stored tree (or
// null). With the built-in resource option the object's hide flags become
// 0x3F.
void ReadSerializedObject(SerializedFile& file, int64_t pathID, bool remapFileIDs, bool isPersistent,
                          const TypeTree** storedTree, bool* convertedRead, Object& object);
