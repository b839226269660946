#pragma once

// An object's transfer routine run against memory instead of a file: write
// its data into a byte buffer, read it back, copy one object's serialized
// data into another object of the same class, and describe its current
// layout as a type tree.
//
// Threading: stack objects and the caller's buffer only; any thread (type
// trees of objects being loaded are built under the store's lock).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class Object;
class TypeTree;

// The buffer is emptied first; "Error while writing serialized data." when
// the write cannot be completed.
void WriteObjectToMemory(dynamic_array<uint8_t>& buffer, Object& object, TransferFlags flags);
// Reads the buffer from its start; reading fewer bytes than it holds is fine,
// running past it logs "Error while reading serialized data.".
void ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& buffer, TransferFlags flags);
// Copies between two objects of one class (and, for classes whose layout
// depends on the instance, one layout), keeping the destination's owner
// references; then CheckConsistency and AwakeAfterLoad(0) on the destination.
void CopySerializedData(Object& source, Object& destination);
// The tree is reset and filled from the object's transfer routine, with
// field offsets inside the object (and inside a script behaviour's managed
// field data, marked with the top bit).
void GenerateTypeTreeForObject(Object& object, TypeTree& tree, TransferFlags flags);
