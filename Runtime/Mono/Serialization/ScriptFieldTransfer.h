#pragma once

// Serialization of a script object's fields through every stream kind.
//
// The design is a small compiler: for one managed class and one stream kind
// the walk over the class's fields produces, once, a flat list of transfer
// commands (a function of the kind's converter table plus the data it needs:
// field, name, type name, offset, flags); the list is cached in the class's
// ScriptSerializationInfo (ScriptSerializationInfo.h) and replayed against an
// instance whenever that instance is transferred. A nested object's command
// is followed inline by the commands of its class and runs them itself.
//
// Which fields: the fields a class declares, bases first (outermost base
// below the engine's MonoBehaviour, ScriptableObject and Object first), that
// are neither static, read-only nor [NonSerialized], are public or marked
// [SerializeField] (or declared in a class marked
// [SerializePrivateVariables]), have no '.' in their name, are no
// dictionary and no delegate, and of the class's own type only when that
// class derives from the engine's Object. Nested serializable classes and
// structs nest up to depth 7 ("Serialization depth limit 7 exceeded at ..."
// is logged once per build); arrays and generic lists of one element type
// are serialized, arrays of arrays and lists of lists are not. Enums move as
// their underlying integer type; 64-bit enums are refused with an error.
//
// Stream kinds (ScriptTransferKind) and the keys of their cached lists:
//   1 BinaryStreamReader          key 0x0001
//   2 BinaryStreamReaderSwapped   key 0x0002 (never cached: built per call)
//   3 BinaryStreamWriter          key 0x0003
//   5 TypeTreeMatchingReader      key 0x0005
//   6 TypeTreeBuilder             key 0x0006
//   7 ObjectReferenceRemapper     key 0x0107: the references-only variant, so
//                                 the remap pass visits only fields that can
//                                 hold object references
//   8 JSONWrite, 9 JSONRead: the JSON kinds, whose tables and cache keys the
//        JSON serializer registers (RegisterScriptFieldTableBuilder,
//        RegisterScriptTransferCacheBuilder; Runtime/Mono/Json/JsonFieldCommands.h).
//
// Serialization callbacks (ISerializationCallbackReceiver) by kind, with
// transfer flag 0x80 (kTransferClone) meaning "no callbacks":
//   readers (1, 2, 5, JSON reads): OnAfterDeserialize unless 0x80;
//   writer (3): OnBeforeSerialize unless 0x80;
//   type tree (6): none;
//   remapper (7): OnBeforeSerialize unless 0x80, OnAfterDeserialize only when
//   the remapper writes references back.
//
// Managed field offsets come from the runtime and count its object header
// (kMonoObjectHeaderSize); inline value types and array elements are
// addressed with that taken off, array elements through the runtime's
// element addressing. Every store of a managed reference goes through
// Scripting::StoreManagedReference.
//
// Threading: converter tables and the builder sets are written only while
// scripts are (re)loaded on the main thread and read otherwise. A transfer
// runs on any thread attached to the scripting runtime; the command cache is
// published with one compare-and-swap (ScriptSerializationInfo.h).
//
// The record hangs off the class's MonoScriptCache (`serializationInfo`).
// MonoBehaviour's transfer continues with its script's fields on its managed
// instance (a read of a behaviour without one makes it first, on the loading
// thread too) through the record of the class's cache the behaviour holds;
// the JSON kinds use the same record for script classes (found in the script
// manager's map) and keep records of their own only for plain serializable
// classes. InitializeScriptFieldSerialization (called by InitializeScripting
// and by the script manager after every assembly load) builds the converter
// tables and installs the store's field-region hook and the loading thread's
// attachment; CleanupScripting clears them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

typedef struct _MonoClass MonoClass;
typedef struct _MonoClassField MonoClassField;
typedef struct _MonoObject MonoObject;
typedef struct _MonoArray MonoArray;

struct ScriptSerializationInfo;

typedef uint8_t ScriptTransferKind;
// Low byte the kind, high byte the variant (0 normal, 1 references only).
typedef uint16_t ScriptTransferKey;

enum : ScriptTransferKind
{
    kScriptTransferRead = 1,
    kScriptTransferReadSwapped = 2,
    kScriptTransferWrite = 3,
    kScriptTransferMatchingRead = 5,
    kScriptTransferTypeTree = 6,
    kScriptTransferRemap = 7,
    kScriptTransferJsonWrite = 8,
    kScriptTransferJsonRead = 9,
};

enum : ScriptTransferKey
{
    kScriptTransferReferencesOnly = 0x0100,
    kScriptTransferKeyRemapReferences = kScriptTransferRemap | kScriptTransferReferencesOnly,
};

inline ScriptTransferKind GetScriptTransferKind(ScriptTransferKey key)
{
    return static_cast<ScriptTransferKind>(key & 0xFF);
}

// The place the commands of one object work on. With isObject the pointer
// is a managed object and a field of runtime offset o lies at pointer + o;
// otherwise the object is a value type stored inline inside `pointer` (an
// object or an array) at baseOffset, and the field lies at
// pointer + baseOffset + o - kMonoObjectHeaderSize.
struct ScriptTransferTarget
{
    bool isObject = true;
    char* pointer = nullptr;
    MonoClass* klass = nullptr;
    int32_t baseOffset = -1;
};

struct ScriptTransferContext;
struct ScriptTransferCommandData;

// An array field as the element functions see it: the array (null for none)
// and its length (-1 for none; for a generic list, the list's count).
struct ScriptArrayAccess
{
    MonoArray* array = nullptr;
    int32_t length = -1;
};

// The function of one command, and the element function of an array field.
typedef void (*ScriptTransferFunction)(const ScriptTransferCommandData& data, ScriptTransferContext& context);
typedef void (*ScriptArrayTransferFunction)(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                                            ScriptArrayAccess& access);

// What a command carries. Field commands: field, name, type name (the
// field's class name, the type name in type trees), class, runtime type
// code, the runtime's field offset, meta flags, element information of array
// and list fields, and for nested objects the number of commands behind this
// one that belong to it. Callback commands: the method and which callback.
struct ScriptTransferCommandData
{
    MonoClassField* field = nullptr;
    const char* name = nullptr;
    const char* typeName = nullptr;
    MonoClass* fieldClass = nullptr;
    int32_t typeKind = 0;
    int32_t offset = 0;
    TransferMetaFlags metaFlags = 0;
    MonoClass* elementClass = nullptr;
    int32_t elementTypeKind = 0;
    const char* elementTypeName = nullptr;
    ScriptArrayTransferFunction elementArrayFunction = nullptr;
    // Bytes of one element inline in an array (value types) or of a pointer.
    int32_t elementSize = 0;
    uint32_t nestedCommandCount = 0;
    bool isValueType = false;
    // The field is a generic list (else an array) for array-field commands;
    // then the runtime offsets of the list's backing array and count.
    bool isList = false;
    int32_t listItemsOffset = 0;
    int32_t listSizeOffset = 0;
    ScriptingMethod method;
    bool beforeSerialize = false;
    bool afterDeserialize = false;
};

struct ScriptTransferCommand
{
    ScriptTransferFunction function = nullptr;
    ScriptTransferCommandData data;
};

typedef dynamic_array<ScriptTransferCommand> ScriptTransferCommandList;

// The run state handed to every command: the object worked on, the stream
// (the kind's stream class, cast by the kind's functions), the stream's
// transfer flags, and the command iterator that nested commands advance.
struct ScriptTransferContext
{
    ScriptTransferTarget target;
    void* stream = nullptr;
    TransferFlags flags = 0;
    const ScriptTransferCommand* current = nullptr;
    const ScriptTransferCommand* end = nullptr;
    size_t remaining = 0;
};

// One entry of a converter table: a managed class with the function of a
// single field and of an array or list field of that class, the meta flags
// ORed into the field's type-tree flags, and whether it can hold references.
struct ScriptFieldConverter
{
    MonoClass* klass = nullptr;
    ScriptTransferFunction single = nullptr;
    ScriptArrayTransferFunction array = nullptr;
    TransferMetaFlags metaFlags = 0;
    bool holdsReferences = false;
};

// The converters of one stream kind.
struct ScriptFieldConverterTable
{
    // Searched by exact class.
    dynamic_array<ScriptFieldConverter> entries;
    // The command that calls OnBeforeSerialize / OnAfterDeserialize.
    ScriptTransferFunction invokeCallback = nullptr;
    // The command of every array or list field: fetches the array, hands it
    // to the element class's array function and stores it back.
    ScriptTransferFunction arrayField = nullptr;
    // Class 0: a nested serializable class or struct (single) and an array
    // or list of them (array, called with the field's array).
    ScriptFieldConverter nestedObject;
    // The engine's Object class: every field whose class derives from it.
    ScriptFieldConverter engineObject;
};

// --- converter tables ---
// Stores `table` (owned from then on) in the slot of `kind` (0..15; a table
// of any other kind is freed with an error), freeing the one it replaces.
void RegisterScriptFieldConverterTable(ScriptTransferKind kind, ScriptFieldConverterTable* table);
// The table of the key's kind (the variant byte is ignored); null when none.
ScriptFieldConverterTable* GetScriptFieldConverterTable(ScriptTransferKey key);
// Frees every registered table, empties the registry and clears the class
// record (ScriptFieldAccess.h).
void ClearScriptFieldConverterTables();
// Creates and registers the tables of kinds 1, 2, 3, 6, 7 and 5 (in that
// order), then runs every table builder of RegisterScriptFieldTableBuilder.
// Needs the engine assembly's classes (ScriptSerializationClasses); false,
// with nothing registered, without them. Run after every load of the script
// assemblies, after ClearScriptFieldConverterTables.
bool RegisterAllScriptFieldConverterTables();

// The builder of another kind's table (the JSON kinds 8 and 9): called by
// RegisterAllScriptFieldConverterTables with a table whose entries hold the
// classes of the 28 binary entries, in their order, with their meta flags
// and holds-references flags but no functions, and whose nestedObject and
// engineObject carry their classes and flags. The builder sets the functions
// (it may drop entries it does not serve) and returns true to have the table
// registered under `kind`; false frees it. One builder per kind; a later
// registration for the same kind replaces the earlier one, null removes it.
typedef bool (*ScriptFieldTableBuilder)(ScriptTransferKind kind, ScriptFieldConverterTable& table);
void RegisterScriptFieldTableBuilder(ScriptTransferKind kind, ScriptFieldTableBuilder builder);

// --- command lists ---
// Appends the commands of `klass` for `key` to `commands` at depth 0; sets
// depthWarned when the depth message was logged (it is not logged again when
// it already was set).
void BuildScriptTransferCommands(MonoClass* klass, ScriptTransferKey key, ScriptTransferCommandList& commands,
                                 bool& depthWarned);
// Runs `count` commands against `target` over `stream` (the key's stream
// class) with the stream's transfer flags.
void RunScriptTransferCommands(const ScriptTransferCommand* commands, size_t count, void* stream, TransferFlags flags,
                               const ScriptTransferTarget& target);

// --- the entry points, one per binary stream kind ---
// `info` may be null (the commands are then built for this call). `instance`
// is the managed object whose fields move, `klass` its class.
void TransferScriptFieldsRead(BinaryStreamReader& stream, MonoObject* instance, MonoClass* klass,
                              ScriptSerializationInfo* info);
void TransferScriptFieldsReadSwapped(BinaryStreamReaderSwapped& stream, MonoObject* instance, MonoClass* klass,
                                     ScriptSerializationInfo* info);
void TransferScriptFieldsWrite(BinaryStreamWriter& stream, MonoObject* instance, MonoClass* klass,
                               ScriptSerializationInfo* info);
void TransferScriptFieldsMatchingRead(TypeTreeMatchingReader& stream, MonoObject* instance, MonoClass* klass,
                                      ScriptSerializationInfo* info);
void TransferScriptFieldsTypeTree(TypeTreeBuilder& stream, MonoObject* instance, MonoClass* klass,
                                  ScriptSerializationInfo* info);
void TransferScriptFieldsRemapPPtrs(ObjectReferenceRemapper& stream, MonoObject* instance, MonoClass* klass,
                                    ScriptSerializationInfo* info);

// Runs one key's commands over any stream (the JSON kinds use it with keys 8
// and 9): the cached list when `info` has one for the key, else a list built
// for this call.
void TransferScriptFields(ScriptTransferKey key, void* stream, TransferFlags flags, MonoObject* instance,
                          MonoClass* klass, ScriptSerializationInfo* info);

// The entry point of a stream kind, for transfer routines written once for
// every kind.
inline void TransferScriptFieldsOfKind(BinaryStreamReader& stream, MonoObject* instance, MonoClass* klass,
                                       ScriptSerializationInfo* info)
{
    TransferScriptFieldsRead(stream, instance, klass, info);
}
inline void TransferScriptFieldsOfKind(BinaryStreamReaderSwapped& stream, MonoObject* instance, MonoClass* klass,
                                       ScriptSerializationInfo* info)
{
    TransferScriptFieldsReadSwapped(stream, instance, klass, info);
}
inline void TransferScriptFieldsOfKind(BinaryStreamWriter& stream, MonoObject* instance, MonoClass* klass,
                                       ScriptSerializationInfo* info)
{
    TransferScriptFieldsWrite(stream, instance, klass, info);
}
inline void TransferScriptFieldsOfKind(TypeTreeMatchingReader& stream, MonoObject* instance, MonoClass* klass,
                                       ScriptSerializationInfo* info)
{
    TransferScriptFieldsMatchingRead(stream, instance, klass, info);
}
inline void TransferScriptFieldsOfKind(TypeTreeBuilder& stream, MonoObject* instance, MonoClass* klass,
                                       ScriptSerializationInfo* info)
{
    TransferScriptFieldsTypeTree(stream, instance, klass, info);
}
inline void TransferScriptFieldsOfKind(ObjectReferenceRemapper& stream, MonoObject* instance, MonoClass* klass,
                                       ScriptSerializationInfo* info)
{
    TransferScriptFieldsRemapPPtrs(stream, instance, klass, info);
}

// The region of a script behaviour's managed instance that holds its
// serialized fields (the store's getScriptFieldRegion hook): from the end of
// the runtime's object header to the end of the instance; false without a
// script class or managed instance.
class Object;
bool GetScriptFieldRegion(Object& behaviour, const void*& address, size_t& size);
// Sets (or clears) that hook in the store's ScriptLayoutHooks, and, unless
// another installer set them, the loading thread's attachment to the
// runtime's domain (captured on the main thread when loading starts);
// keeps the other members.
void InstallScriptFieldLayoutHooks(bool install);

// The field serializer's start-up, run after every load of the script
// assemblies (InitializeScripting, the script manager's reload): the
// converter tables rebuilt for the loaded classes, the field-region hook and
// the loading thread's attachment installed, the script caches' destroy hook
// for their serialization records set. Answers whether the tables were
// registered. Its pair clears the tables and the hooks (the destroy hook
// stays, for caches that outlive it).
bool InitializeScriptFieldSerialization();
void CleanupScriptFieldSerialization();
