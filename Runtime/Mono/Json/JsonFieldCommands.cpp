#include "Runtime/Mono/Json/JsonFieldCommands.h"

#include <cstring>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"

namespace
{
// The managed PropertyName: the interned name's identifier.
struct PropertyNameValue
{
    int32_t id;
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
    }
};

// A reference field's instance id, transferred in file form.
struct ScriptReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(instanceID);
    }
};

CoreString ReferenceTypeName(MonoClass* klass)
{
    CoreString name("PPtr<$", kMemTempAlloc);
    if (klass != nullptr)
        name += Scripting::GetClassName(klass);
    name += ">";
    return name;
}

int32_t InstanceIDOfWrapper(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return 0;
    // The engine assembly's Object keeps the native pointer as its first field.
    Object* object = *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + kMonoFirstFieldOffset);
    return object != nullptr ? object->GetInstanceID() : 0;
}

MonoObject* WrapperOfInstanceID(int32_t instanceID, MonoClass* fieldClass)
{
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(InstanceIDToObject(instanceID));
    if (wrapper == nullptr || !Scripting::IsSubclassOf(g_MonoFunctions.mono_object_get_class(wrapper), fieldClass))
        return nullptr;
    return wrapper;
}

template<class T>
T* Elements(MonoArray* array)
{
    return reinterpret_cast<T*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(T))));
}

// A read array of `length` elements: the field's own when its length fits,
// else a new one.
MonoArray* ArrayOfLength(MonoArray* array, uint32_t count, MonoClass* elementClass, uint32_t length)
{
    if (array != nullptr && count == length && Scripting::GetArrayLength(array) >= length)
        return array;
    return Scripting::NewArray(elementClass, length);
}

// --- values in place ---------------------------------------------------------
template<class T>
void WriteValue(TransferBase& stream, void* storage, MonoClass*, const char* name, TransferMetaFlags meta)
{
    static_cast<JSONWrite&>(stream).Transfer(*static_cast<T*>(storage), name, meta);
}

template<class T>
void ReadValue(TransferBase& stream, void* storage, MonoClass*, const char* name, TransferMetaFlags meta)
{
    static_cast<JSONRead&>(stream).Transfer(*static_cast<T*>(storage), name, meta);
}

template<class T>
void WriteArray(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass*, const char* name,
                TransferMetaFlags meta)
{
    dynamic_array<T> view(kMemTempAlloc);
    if (array != nullptr && count != 0)
        view.assign_external(Elements<T>(array), Elements<T>(array) + count);
    static_cast<JSONWrite&>(stream).Transfer(view, name, meta);
}

// Present or not, the member decides the length: missing or null gives an
// empty array. The temporary starts with the field's elements, so a member
// of another kind (reported by the stream) keeps them.
template<class T>
void ReadArray(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass* elementClass, const char* name,
               TransferMetaFlags meta)
{
    JSONRead& reader = static_cast<JSONRead&>(stream);
    dynamic_array<T> values(reader.GetMemoryLabel());
    if (array != nullptr && count != 0)
    {
        values.resize_uninitialized(count);
        std::memcpy(static_cast<void*>(values.data()), Elements<T>(array), sizeof(T) * count);
    }
    reader.Transfer(values, name, meta);
    if (!reader.DidReadLastField())
        values.clear();
    const uint32_t length = values.size();
    array = ArrayOfLength(array, count, elementClass, length);
    if (length != 0)
        std::memcpy(static_cast<void*>(Elements<T>(array)), values.data(), sizeof(T) * length);
    count = length;
}

// The member an array field would read (the stream's own lookup, former
// names included), without moving the reader; null when the current node is
// no object or lacks it.
const JsonValue* FindArrayMember(JSONRead& reader, const char* name)
{
    const JsonValue* node = reader.GetCurrentNode();
    if (node == nullptr || !node->IsObject() || name == nullptr)
        return nullptr;
    return reader.FindMember(*node, name);
}

// --- strings ------------------------------------------------------------------
void WriteString(TransferBase& stream, void* storage, MonoClass*, const char* name, TransferMetaFlags meta)
{
    CoreString text = Scripting::StringToUTF8(*static_cast<MonoString**>(storage));
    static_cast<JSONWrite&>(stream).Transfer(text, name, meta);
}

void ReadString(TransferBase& stream, void* storage, MonoClass*, const char* name, TransferMetaFlags meta)
{
    JSONRead& reader = static_cast<JSONRead&>(stream);
    CoreString text(kMemTempAlloc);
    reader.Transfer(text, name, meta);
    if (reader.DidReadLastField())
        Scripting::StoreManagedReference(
            static_cast<MonoObject**>(storage),
            reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength(text.c_str(), text.size())));
}

void WriteStringArray(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass*, const char* name,
                      TransferMetaFlags meta)
{
    dynamic_array<CoreString> texts(kMemTempAlloc);
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
        texts.push_back(
            Scripting::StringToUTF8(reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(array, i))));
    static_cast<JSONWrite&>(stream).Transfer(texts, name, meta);
}

void ReadStringArray(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass* elementClass,
                     const char* name, TransferMetaFlags meta)
{
    JSONRead& reader = static_cast<JSONRead&>(stream);
    const JsonValue* member = FindArrayMember(reader, name);
    if (member == nullptr || !(member->IsArray() || member->IsNull()))
    {
        // Missing, or reported by the stream: the array stays.
        dynamic_array<CoreString> ignored(kMemTempAlloc);
        reader.Transfer(ignored, name, meta);
        return;
    }
    dynamic_array<CoreString> texts(reader.GetMemoryLabel());
    reader.Transfer(texts, name, meta);
    if (!reader.DidReadLastField())
        return;
    array = ArrayOfLength(array, count, elementClass, texts.size());
    for (uint32_t i = 0; i < texts.size(); ++i)
        Scripting::SetArrayElementObject(
            array, i, reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength(texts[i].c_str(), texts[i].size())));
    count = texts.size();
}

// --- engine objects -----------------------------------------------------------
void WriteReference(TransferBase& stream, void* storage, MonoClass* fieldClass, const char* name,
                    TransferMetaFlags meta)
{
    ScriptReference reference;
    reference.instanceID = InstanceIDOfWrapper(*static_cast<MonoObject**>(storage));
    static_cast<JSONWrite&>(stream).TransferWithTypeString(reference, name, ReferenceTypeName(fieldClass).c_str(),
                                                           meta);
}

void ReadReference(TransferBase& stream, void* storage, MonoClass* fieldClass, const char* name, TransferMetaFlags meta)
{
    JSONRead& reader = static_cast<JSONRead&>(stream);
    ScriptReference reference;
    const CoreString typeName = ReferenceTypeName(fieldClass);
    reader.TransferWithTypeString(reference, name, typeName.c_str(), meta);
    if (reader.DidReadLastField())
        Scripting::StoreManagedReference(static_cast<MonoObject**>(storage),
                                         WrapperOfInstanceID(reference.instanceID, fieldClass));
}

void WriteReferenceArray(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass* elementClass,
                         const char* name, TransferMetaFlags meta)
{
    dynamic_array<ScriptReference> references(kMemTempAlloc);
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
        references.emplace_back().instanceID = InstanceIDOfWrapper(Scripting::GetArrayElementObject(array, i));
    (void)elementClass;
    static_cast<JSONWrite&>(stream).Transfer(references, name, meta);
}

void ReadReferenceArray(TransferBase& stream, MonoArray*& array, uint32_t& count, MonoClass* elementClass,
                        const char* name, TransferMetaFlags meta)
{
    JSONRead& reader = static_cast<JSONRead&>(stream);
    const JsonValue* member = FindArrayMember(reader, name);
    if (member == nullptr || !(member->IsArray() || member->IsNull()))
    {
        dynamic_array<ScriptReference> ignored(kMemTempAlloc);
        reader.Transfer(ignored, name, meta);
        return;
    }
    dynamic_array<ScriptReference> references(reader.GetMemoryLabel());
    reader.Transfer(references, name, meta);
    if (!reader.DidReadLastField())
        return;
    array = ArrayOfLength(array, count, elementClass, references.size());
    for (uint32_t i = 0; i < references.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperOfInstanceID(references[i].instanceID, elementClass));
    count = references.size();
}

// --- the tables ---------------------------------------------------------------
enum EntryNamespace
{
    kCorlib,
    kEngine,
};

struct EntryTemplate
{
    const char* className;
    EntryNamespace where;
    TransferMetaFlags meta;
    JsonValueCommand write;
    JsonValueCommand read;
    JsonArrayCommand writeArray;
    JsonArrayCommand readArray;
};

#define ORVEX_JSON_VALUE_ENTRY(NAME, WHERE, META, TYPE)                                                                \
    {                                                                                                                  \
        NAME, WHERE, META, &WriteValue<TYPE>, &ReadValue<TYPE>, &WriteArray<TYPE>, &ReadArray<TYPE>                    \
    }

const EntryTemplate kEntries[] = {
    ORVEX_JSON_VALUE_ENTRY("Int32", kCorlib, 0, int32_t),
    ORVEX_JSON_VALUE_ENTRY("Boolean", kCorlib, kMetaTreatIntegerAsBoolean, uint8_t),
    ORVEX_JSON_VALUE_ENTRY("Single", kCorlib, 0, float),
    {"String", kCorlib, 0, &WriteString, &ReadString, &WriteStringArray, &ReadStringArray},
    ORVEX_JSON_VALUE_ENTRY("Vector3", kEngine, 0, Vector3f),
    ORVEX_JSON_VALUE_ENTRY("Vector2", kEngine, 0, Vector2f),
    ORVEX_JSON_VALUE_ENTRY("Quaternion", kEngine, 0, Quaternionf),
    ORVEX_JSON_VALUE_ENTRY("Color", kEngine, 0, ColorRGBAf),
    ORVEX_JSON_VALUE_ENTRY("Bounds", kEngine, 0, AABB),
    ORVEX_JSON_VALUE_ENTRY("Byte", kCorlib, 0, uint8_t),
    ORVEX_JSON_VALUE_ENTRY("Int16", kCorlib, 0, int16_t),
    ORVEX_JSON_VALUE_ENTRY("Int64", kCorlib, 0, int64_t),
    ORVEX_JSON_VALUE_ENTRY("Char", kCorlib, 0x2000000, uint16_t),
    ORVEX_JSON_VALUE_ENTRY("Vector4", kEngine, 0, Vector4f),
    ORVEX_JSON_VALUE_ENTRY("Rect", kEngine, 0, Rectf),
    ORVEX_JSON_VALUE_ENTRY("Matrix4x4", kEngine, 0, Matrix4x4f),
    ORVEX_JSON_VALUE_ENTRY("Color32", kEngine, 0, ColorRGBA32),
    ORVEX_JSON_VALUE_ENTRY("LayerMask", kEngine, 0, BitField),
    ORVEX_JSON_VALUE_ENTRY("PropertyName", kEngine, 0, PropertyNameValue),
    ORVEX_JSON_VALUE_ENTRY("SByte", kCorlib, 0, int8_t),
    ORVEX_JSON_VALUE_ENTRY("UInt16", kCorlib, 0, uint16_t),
    ORVEX_JSON_VALUE_ENTRY("UInt32", kCorlib, 0, uint32_t),
    ORVEX_JSON_VALUE_ENTRY("UInt64", kCorlib, 0, uint64_t),
    ORVEX_JSON_VALUE_ENTRY("Double", kCorlib, 0, double),
};

#undef ORVEX_JSON_VALUE_ENTRY

MonoClass* FindEntryClass(const EntryTemplate& entry)
{
    return entry.where == kCorlib ? Scripting::FindCorlibClass(entry.className, "System")
                                  : Scripting::FindEngineClass(entry.className);
}

void BuildTable(dynamic_array<JsonCommandEntry>& entries, bool writing)
{
    entries.clear();
    for (const EntryTemplate& entry : kEntries)
        entries.push_back({FindEntryClass(entry), entry.className, writing ? entry.write : entry.read,
                           writing ? entry.writeArray : entry.readArray, entry.meta, 0});
    entries.push_back({Scripting::FindEngineClass("Object"), "Object", writing ? &WriteReference : &ReadReference,
                       writing ? &WriteReferenceArray : &ReadReferenceArray, kNoTransferFlags, 1});
}
} // namespace

void BuildJsonWriteCommandTable(dynamic_array<JsonCommandEntry>& entries)
{
    BuildTable(entries, true);
}

void BuildJsonReadCommandTable(dynamic_array<JsonCommandEntry>& entries)
{
    BuildTable(entries, false);
}

const JsonCommandEntry* FindJsonCommandEntry(const dynamic_array<JsonCommandEntry>& entries, MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    for (const JsonCommandEntry& entry : entries)
        if (entry.flag == 0 && entry.klass == klass)
            return &entry;
    for (const JsonCommandEntry& entry : entries)
        if (entry.flag == 1 && entry.klass != nullptr && Scripting::IsSubclassOf(klass, entry.klass))
            return &entry;
    return nullptr;
}
