#pragma once

// The JSON field commands of script fields: per managed field type, the
// command that moves one field through a JSON stream (value command) and the
// one that moves an array or list of it (array command), for transfer kinds 8
// (JSONWrite) and 9 (JSONRead). The script-field serializer builds each
// class's command list from these tables and runs the commands; how it
// finds a field's storage, presents lists and caches the lists is its own.
//
// Value commands get the field's storage: its address inside the object (the
// header adjustment of unboxed values already applied), its managed class,
// its name and meta flags (the entry's flags ORed with the field's). Array
// commands get the field's managed array (a list's backing array) with its
// element count; a read may make a new array of the element class and sets
// the count; the caller stores both back into the field or the list. A null
// array is written as an empty JSON array.
//
// Forms: basic types and value types as the streams and JsonValueForms.h
// give them; strings converted between managed and UTF-8 text (null is
// written as ""); engine objects as references in file form, type name
// "PPtr<$Class>" ({"m_FileID": instance id, "m_PathID": 0}), read back as
// the wrapper of the object with that id when it exists and fits the field.
// A missing member leaves a value field, a string field and an array of
// strings or references as they were; a value-type array becomes empty. A
// member of another kind than an array or null is reported with
// "Unexpected node type." and keeps every array as it was.
//
// Threading: main thread, attached to the scripting domain.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

typedef struct _MonoArray MonoArray;
typedef struct _MonoClass MonoClass;
class TransferBase;

typedef void (*JsonValueCommand)(TransferBase& stream, void* storage, MonoClass* fieldClass, const char* name,
                                 TransferMetaFlags meta);
typedef void (*JsonArrayCommand)(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass* elementClass,
                                 const char* name, TransferMetaFlags meta);

struct JsonCommandEntry
{
    // The managed class of the field type; null for a class this domain
    // lacks (the entry then serves no field).
    MonoClass* klass;
    const char* className;
    JsonValueCommand value;
    JsonArrayCommand array;
    TransferMetaFlags meta;
    // 1 for the engine-object entry: it serves every field whose class
    // derives from the engine's Object and has no entry of its own.
    uint8_t flag;
};

// Fill `entries` (emptied first) in table order: "Int32", "Boolean"
// (0x100), "Single", "String", "Vector3", "Vector2", "Quaternion", "Color",
// "Bounds", "Byte", "Int16", "Int64", "Char" (0x2000000), "Vector4",
// "Rect", "Matrix4x4", "Color32", "LayerMask", "PropertyName", "SByte",
// "UInt16", "UInt32", "UInt64", "Double", then the engine-object entry
// ("Object" of the engine assembly, flag 1). The wrapper classes
// (AnimationCurve, Gradient, RectOffset, the GUI style) and the
// nested-class, callback and list commands come with the serializer.
void BuildJsonWriteCommandTable(dynamic_array<JsonCommandEntry>& entries);
void BuildJsonReadCommandTable(dynamic_array<JsonCommandEntry>& entries);
// The entry of `klass` (the engine-object entry for classes derived from the
// engine's Object); null when the table has none.
const JsonCommandEntry* FindJsonCommandEntry(const dynamic_array<JsonCommandEntry>& entries, MonoClass* klass);
