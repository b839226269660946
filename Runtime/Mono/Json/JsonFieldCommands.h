#pragma once

// The JSON field commands of script fields: the converter tables of transfer
// kinds 8 (JSONWrite) and 9 (JSONRead) for the script-field serializer
// (ScriptFieldTransfer.h), which compiles each class's command list from
// them, locates every field's storage and runs the commands.
//
// Per managed field type, the single-field command moves one field and the
// array command an array or a list's backing array:
//   - basic and value types in place, in the streams' forms (JsonValueForms.h;
//     "Boolean" is a byte with meta 0x100, written true/false); a value-type
//     array is read whether or not its member is there: missing or null
//     gives an empty array;
//   - strings converted between managed and UTF-8 text (null is written "");
//   - AnimationCurve, Gradient, RectOffset and GUIStyle through the native
//     record their wrapper holds: a read fills a default value and, when the
//     member was there, copies it into the field's wrapper (made when null);
//     a null field is written as a freshly constructed value and stays null;
//     a read style gets "InternalOnAfterDeserialize";
//   - engine objects as references in file form, type name "PPtr<$Class>"
//     ({"m_FileID": instance id, "m_PathID": 0}), read back as the wrapper of
//     the object with that id when it exists and fits the field;
//   - nested serializable classes and structs as nested objects (type name
//     the class's name, or "Generic Mono"), their own commands run inside; a
//     null class field gets a fresh constructed instance before it is
//     written or read, present or not; arrays of them as arrays of objects;
//   - OnBeforeSerialize before writing and OnAfterDeserialize after reading
//     a class that implements ISerializationCallbackReceiver, once per
//     object and conversion, neither under kTransferClone (0x80).
// A missing member leaves a value field, a string field, a wrapper and an
// array of strings, wrappers, references or nested objects as they were. A
// member of another kind than an array or null is reported with
// "Unexpected node type." and keeps every array as it was. Nesting stops at
// the serializer's depth limit, which also ends self-typed chains.
//
// Each class's lists are compiled on its first conversion and cached in a
// serialization record of the JSON serializer's own (ScriptSerializationInfo.h),
// released whenever the tables are rebuilt.
//
// Threading: the tables are built on the main thread while scripts load;
// the commands run on the thread that owns the JSON stream, attached to the
// scripting domain; the records are found under a lock.

#include "Runtime/Mono/Serialization/ScriptFieldTransfer.h"

struct ScriptTransferCommandCache;

// The table builders of kinds 8 and 9 (RegisterScriptFieldTableBuilder):
// set the functions of the entries they serve (every binary entry has a JSON
// form), drop the others and fill the callback, array, nested-class and
// engine-object slots. False for another kind.
bool BuildJsonWriteCommandTable(ScriptTransferKind kind, ScriptFieldConverterTable& table);
bool BuildJsonReadCommandTable(ScriptTransferKind kind, ScriptFieldConverterTable& table);

// The cache builder (RegisterScriptTransferCacheBuilder): adds a class's
// kind-9 list, then its kind-8 list, to the class's command cache.
void AddJsonTransferCommands(MonoClass* klass, ScriptTransferCommandCache& cache, bool& depthWarned);

// Registers the two table builders and the cache builder and installs the
// script-object entry points' field transfer (ScriptObjectJson.h); run
// before the script-field tables are (re)built. Cleanup removes all of it.
void InitializeJsonSerializationModule();
void CleanupJsonSerializationModule();
