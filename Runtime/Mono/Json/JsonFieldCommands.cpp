/*
 * Moves the serialized fields of managed script objects to and from JSON. The initializer
 * registers table builders and a hook; the hook, TransferManagedFields, passes an object with its
 * class's cached record to TransferScriptFields, and the functions here serve the single fields
 * through a JSONWrite or JSONRead stream. Plain values are handled in their own memory or as
 * blocks, while strings, wrappers and engine references go through the scripting runtime's
 * setters. Nested classes run their own commands inside a stream scope. The records of plain
 * serializable classes are shared state under a lock and are dropped whenever a table is rebuilt.
 */
#include "Runtime/Mono/Json/JsonFieldCommands.h"

#include <cstring>
#include <type_traits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/Json/ScriptObjectJson.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptSerializationInfo.h"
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
    // Zero stands for no object and is what the writers use when there is no field storage.
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(instanceID);
    }
};

// The cast is unchecked: it relies on the write functions being installed only in the write table,
// and on TransferManagedFields passing the address of a JSONWrite. Reader has the same condition
// for the read kind.
JSONWrite& Writer(ScriptTransferContext& context)
{
    return *static_cast<JSONWrite*>(context.stream);
}

JSONRead& Reader(ScriptTransferContext& context)
{
    return *static_cast<JSONRead*>(context.stream);
}

// The field's storage; null when the object could not be made.
template<class T>
T* Storage(const ScriptTransferCommandData& data, const ScriptTransferContext& context)
{
    return context.target.pointer != nullptr ? reinterpret_cast<T*>(ScriptFieldAddress(context.target, data.offset))
                                             : nullptr;
}

template<class T>
T* Elements(const ScriptArrayAccess& access, const ScriptTransferCommandData& data)
{
    // Gives the address of element 0; callers treat what follows as a contiguous T array, so
    // elementSize has to equal sizeof(T). Both value-array functions check that first.
    return reinterpret_cast<T*>(ScriptArrayElement(access.array, 0, data.elementSize));
}

CoreString ReferenceTypeName(const char* className)
{
    // A class name "Texture2D" gives "PPtr<$Texture2D>", and null gives "PPtr<$>". Callers pass
    // c_str() of the returned temporary straight into a transfer call, where it lives until that
    // call has ended.
    CoreString name("PPtr<$", kMemTempAlloc);
    name += className != nullptr ? className : "";
    name += ">";
    return name;
}

const char* NestedTypeName(const char* className)
{
    return className != nullptr && className[0] != 0 ? className : "Generic Mono";
}

// The engine object an id names, as the wrapper the field can hold.
MonoObject* FittingWrapper(int32_t instanceID, MonoClass* fieldClass, TransferFlags flags)
{
    MonoObject* wrapper = WrapperForTransferredInstanceID(instanceID, flags);
    // An id that names an object of another class yields null, so a field can't end up holding a
    // reference its declared type doesn't allow. Without a field class there is nothing to check
    // against, and the result is null as well.
    if (wrapper == nullptr || fieldClass == nullptr ||
        !Scripting::IsSubclassOf(g_MonoFunctions.mono_object_get_class(wrapper), fieldClass))
        return nullptr;
    return wrapper;
}

// The member an array field reads (the stream's own lookup, former names
// included), without moving the reader; null when missing.
const JsonValue* ArrayMember(JSONRead& reader, const char* name)
{
    const JsonValue* node = reader.GetCurrentNode();
    // A name can be looked up only in an object node; at any other node the member counts as
    // missing.
    if (node == nullptr || !node->IsObject() || name == nullptr)
        return nullptr;
    return reader.FindMember(*node, name);
}

// Arrays of strings, wrappers and references are rebuilt only from a member
// that is an array or null.
bool HasArrayMember(JSONRead& reader, const char* name)
{
    // A missing member gives false here, and in IsOtherThanArray too. The difference matters:
    // string, wrapper and reference arrays keep their contents when the member is missing, whereas
    // value arrays are emptied.
    const JsonValue* member = ArrayMember(reader, name);
    return member != nullptr && (member->IsArray() || member->IsNull());
}

// A member of another kind keeps every array.
bool IsOtherThanArray(JSONRead& reader, const char* name)
{
    const JsonValue* member = ArrayMember(reader, name);
    return member != nullptr && !member->IsArray() && !member->IsNull();
}

// Lets the stream look at a member that is no array (it reports it) and
// leaves the field's array alone.
template<class T>
void ReportArrayMember(JSONRead& reader, const ScriptTransferCommandData& data)
{
    // The stream reads into a throwaway array, so it goes through its usual handling of the member
    // without a managed array being touched. The string, wrapper and reference readers also come
    // here when the member is missing.
    dynamic_array<T> ignored(kMemTempAlloc);
    reader.Transfer(ignored, data.name, data.metaFlags);
}

// --- values in place ------------------------------------------------------------
template<class T>
void WriteValue(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // Written in place of the field when the object has no storage, so the member still appears,
    // with a zero-initialized value.
    T local{};
    T* value = Storage<T>(data, context);
    Writer(context).Transfer(value != nullptr ? *value : local, data.name, data.metaFlags);
}

template<class T>
void ReadValue(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // The stream reads directly into the object's memory. That suits plain values without managed
    // references, and T has to match the managed field's layout, as no size is checked here.
    if (T* value = Storage<T>(data, context))
        Reader(context).Transfer(*value, data.name, data.metaFlags);
}

// The elements viewed in place, not copied.
template<class T>
void WriteValueArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    // The array's memory is viewed as T, so elements of another size can't be handled: int32_t
    // needs an elementSize of 4. On a mismatch the function returns without writing a member.
    if (data.elementSize != static_cast<int32_t>(sizeof(T)))
        return;
    dynamic_array<T> view(kMemTempAlloc);
    // The view borrows the managed array's memory and owns none of it. A null or empty array
    // leaves the view empty, and the member is still written.
    if (access.array != nullptr && access.length > 0)
        view.assign_external(Elements<T>(access, data), Elements<T>(access, data) + access.length);
    Writer(context).Transfer(view, data.name, data.metaFlags);
}

// Present or not, the member decides the length: missing or null gives an
// empty array, and every element is read into a zero-filled value. A member
// of another kind is reported by the stream and keeps the array.
template<class T>
void ReadValueArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    if (data.elementSize != static_cast<int32_t>(sizeof(T)))
        return;
    JSONRead& reader = Reader(context);
    // Has to be decided before the real read: past this point an unread member empties the array,
    // which would lose the contents kept for a member of the wrong kind.
    if (IsOtherThanArray(reader, data.name))
        return ReportArrayMember<T>(reader, data);
    dynamic_array<T> values(reader.GetMemoryLabel());
    reader.Transfer(values, data.name, data.metaFlags);
    // Makes a missing member count as length 0, so a field that held three elements ends with
    // none.
    if (!reader.DidReadLastField())
        values.clear();
    ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(values.size()));
    // The element address is taken after the resize, from the array that `access` then refers to.
    // A block copy is enough because these types hold no managed references that the garbage
    // collector would have to be told about.
    if (access.array != nullptr && !values.empty())
        std::memcpy(static_cast<void*>(Elements<T>(access, data)), values.data(), sizeof(T) * values.size());
}

// --- strings ----------------------------------------------------------------------
void WriteString(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // A field without storage is handled as a null string, so the member is written in both cases.
    MonoString** slot = Storage<MonoString*>(data, context);
    CoreString text = Scripting::StringToUTF8(slot != nullptr ? *slot : nullptr);
    Writer(context).Transfer(text, data.name, data.metaFlags);
}

void ReadString(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    MonoObject** slot = Storage<MonoObject*>(data, context);
    if (slot == nullptr)
        return;
    JSONRead& reader = Reader(context);
    CoreString text(kMemTempAlloc);
    reader.Transfer(text, data.name, data.metaFlags);
    // The old string stays when the member wasn't read. A new one is stored through the runtime
    // instead of by plain assignment, so the garbage collector learns of the reference.
    if (reader.DidReadLastField())
        Scripting::StoreManagedReference(
            slot, reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength(text.c_str(), text.size())));
}

MonoObject* ElementObject(const ScriptArrayAccess& access, int32_t index)
{
    return Scripting::GetArrayElementObject(access.array, static_cast<uintptr_t>(index));
}

void WriteStringArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    // The texts are converted into native strings first, since managed strings can't be viewed in
    // place like the value arrays.
    dynamic_array<CoreString> texts(kMemTempAlloc);
    for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
        texts.push_back(Scripting::StringToUTF8(reinterpret_cast<MonoString*>(ElementObject(access, i))));
    Writer(context).Transfer(texts, data.name, data.metaFlags);
}

void ReadStringArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    JSONRead& reader = Reader(context);
    // Checked ahead of the read so that a missing member or one of another kind leaves the managed
    // array and its strings as they are.
    if (!HasArrayMember(reader, data.name))
        return ReportArrayMember<CoreString>(reader, data);
    dynamic_array<CoreString> texts(reader.GetMemoryLabel());
    reader.Transfer(texts, data.name, data.metaFlags);
    if (!reader.DidReadLastField())
        return;
    // Sized once from the count that was read, after which each position gets a new string. Three
    // texts make three elements, whatever the array held before.
    ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(texts.size()));
    for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
        Scripting::SetArrayElementObject(
            access.array, static_cast<uintptr_t>(i),
            reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength(texts[i].c_str(), texts[i].size())));
}

// --- structure wrappers -----------------------------------------------------------
// The wrappers' types: AnimationCurve, Gradient, RectOffset and GUIStyle
// (whose wrapper is told when it was read).
template<class T>
constexpr bool kIsStyle = std::is_same_v<T, GUIStyle>;

template<class T>
const char* WrapperTypeName()
{
    return JsonFormTraits<T>::GetTypeString();
}

// The value a wrapper holds; a null wrapper stands for a freshly constructed
// one (made here and dropped: the field stays null).
template<class T>
T WrappedValue(MonoObject* wrapper, MonoClass* klass)
{
    // The constructor runs so that the defaults set by the managed class are what gets written.
    // The new wrapper isn't put into the field.
    if (wrapper == nullptr)
        wrapper = NewScriptObjectWithConstructor(klass);
    const T* held = ScriptWrapperNative<T>(wrapper);
    // Returns a copy, so the stream works on a value apart from the live wrapper. A wrapper
    // without a native part counts as a default T.
    return held != nullptr ? *held : T();
}

template<class T>
void StoreWrapped(MonoObject* wrapper, const T& value)
{
    // Assigns into the wrapper's existing native value, so the managed object stays the same and
    // other references to it see the new contents.
    if (T* native = ScriptWrapperNative<T>(wrapper))
        *native = value;
    // Runs after the assignment, because the managed style has to find the new native values when
    // it is told. The other wrapper types compile without this call.
    if constexpr (kIsStyle<T>)
        InvokeStyleAfterDeserialize(wrapper);
}

template<class T>
void WriteWrapper(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    MonoObject** slot = Storage<MonoObject*>(data, context);
    T value = WrappedValue<T>(slot != nullptr ? *slot : nullptr, data.fieldClass);
    Writer(context).TransferWithTypeString(value, data.name, WrapperTypeName<T>(), data.metaFlags);
}

// A present member replaces the whole value: members missing inside it take
// the type's defaults, not the old values.
template<class T>
void ReadWrapper(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    MonoObject** slot = Storage<MonoObject*>(data, context);
    if (slot == nullptr)
        return;
    JSONRead& reader = Reader(context);
    // Starts from T's defaults and not from the field's current value, so nothing of the old value
    // can mix into the new one.
    T value;
    reader.TransferWithTypeString(value, data.name, WrapperTypeName<T>(), data.metaFlags);
    // The wrapper is fetched or made only when the member was read; a null field without a member
    // therefore stays null.
    if (reader.DidReadLastField())
        StoreWrapped(EnsureScriptWrapper(slot, data.fieldClass), value);
}

template<class T>
void WriteWrapperArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    dynamic_array<T> values(kMemTempAlloc);
    for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
    {
        const T* held = ScriptWrapperNative<T>(ElementObject(access, i));
        // A null element is written as a default T, so it takes a place and the later elements
        // keep their indexes. Unlike for a single field, no managed constructor runs here.
        values.push_back(held != nullptr ? *held : T());
    }
    Writer(context).Transfer(values, data.name, data.metaFlags);
}

template<class T>
void ReadWrapperArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    JSONRead& reader = Reader(context);
    if (!HasArrayMember(reader, data.name))
        return ReportArrayMember<T>(reader, data);
    dynamic_array<T> values(reader.GetMemoryLabel());
    reader.Transfer(values, data.name, data.metaFlags);
    if (!reader.DidReadLastField())
        return;
    ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(values.size()));
    for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
    {
        MonoObject* wrapper = ElementObject(access, i);
        // Elements that have a wrapper keep it and get a new value. A new wrapper goes into the
        // array before it is filled, so the array already refers to it when the style callback
        // runs.
        if (wrapper == nullptr)
        {
            wrapper = NewScriptObjectWithConstructor(data.elementClass);
            Scripting::SetArrayElementObject(access.array, static_cast<uintptr_t>(i), wrapper);
        }
        StoreWrapped(wrapper, values[i]);
    }
}

// --- engine objects ---------------------------------------------------------------
void WriteReference(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    MonoObject** slot = Storage<MonoObject*>(data, context);
    ScriptReference reference;
    // Without storage the id stays 0, the same as for no object, and the member is written all the
    // same.
    reference.instanceID = slot != nullptr ? GetWrapperInstanceID(*slot) : 0;
    Writer(context).TransferWithTypeString(reference, data.name, ReferenceTypeName(data.typeName).c_str(),
                                           data.metaFlags);
}

void ReadReference(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    MonoObject** slot = Storage<MonoObject*>(data, context);
    if (slot == nullptr)
        return;
    JSONRead& reader = Reader(context);
    ScriptReference reference;
    reader.TransferWithTypeString(reference, data.name, ReferenceTypeName(data.typeName).c_str(), data.metaFlags);
    // A missing member keeps the old reference. A member that was read replaces it, with null if
    // the id names no object or one of an unfitting class.
    if (reader.DidReadLastField())
        Scripting::StoreManagedReference(slot, FittingWrapper(reference.instanceID, data.fieldClass, context.flags));
}

void WriteReferenceArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                         ScriptArrayAccess& access)
{
    dynamic_array<ScriptReference> references(kMemTempAlloc);
    // Each element adds exactly one reference, null elements included, so positions in JSON match
    // those in the array.
    for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
        references.emplace_back().instanceID = GetWrapperInstanceID(ElementObject(access, i));
    Writer(context).Transfer(references, data.name, data.metaFlags);
}

void ReadReferenceArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                        ScriptArrayAccess& access)
{
    JSONRead& reader = Reader(context);
    if (!HasArrayMember(reader, data.name))
        return ReportArrayMember<ScriptReference>(reader, data);
    dynamic_array<ScriptReference> references(reader.GetMemoryLabel());
    reader.Transfer(references, data.name, data.metaFlags);
    if (!reader.DidReadLastField())
        return;
    ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(references.size()));
    // An id that doesn't fit gives null at its own index and doesn't shift the others: if the
    // second of three ids is of the wrong class, the result is object, null, object. The check
    // uses the element class, as the field's own class is that of the array or list.
    for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
        Scripting::SetArrayElementObject(access.array, static_cast<uintptr_t>(i),
                                         FittingWrapper(references[i].instanceID, data.elementClass, context.flags));
}

// --- nested classes and structs ---------------------------------------------------
// The nested object is located (a null class field gets a fresh instance)
// whether or not it is then written or read.
void WriteNested(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    const ScriptTransferTarget nested = NestedScriptTarget(data, context.target);
    JSONWrite& writer = Writer(context);
    JSONWrite::FieldScope scope;
    // Each path through this function ends in exactly one run or one skip of the nested commands,
    // which keeps the command sequence in step for the fields that follow. EndField belongs only
    // to a BeginField that returned true.
    if (nested.pointer == nullptr || !writer.BeginField(scope, data.name, data.metaFlags))
        return SkipNestedScriptCommands(data, context);
    RunNestedScriptCommands(data, context, nested);
    writer.EndField(scope);
}

void ReadNested(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    const ScriptTransferTarget nested = NestedScriptTarget(data, context.target);
    JSONRead& reader = Reader(context);
    JSONRead::FieldScope scope;
    // The target is tested first, so no scope is opened for an object that can't be filled.
    if (nested.pointer == nullptr ||
        !reader.BeginField(scope, data.name, NestedTypeName(data.typeName), data.metaFlags))
        return SkipNestedScriptCommands(data, context);
    // The scope can be open without a node to read. The nested commands are then skipped and the
    // object keeps its values, but the scope still has to be ended.
    if (reader.GetCurrentNode() != nullptr)
        RunNestedScriptCommands(data, context, nested);
    else
        SkipNestedScriptCommands(data, context);
    reader.EndField(scope);
}

void WriteNestedArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    JSONWrite& writer = Writer(context);
    JSONWrite::FieldScope scope;
    if (writer.BeginField(scope, data.name, data.metaFlags))
    {
        // The node becomes an array before any element opens a scope in it, so a null or empty
        // field is written as [].
        writer.GetCurrentNode()->SetArray();
        for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
        {
            const ScriptTransferTarget element = NestedScriptElementTarget(data, access.array, i);
            JSONWrite::FieldScope elementScope;
            // On either condition no element scope is open, so there is nothing to end and the
            // loop goes on.
            if (element.pointer == nullptr || !writer.BeginField(elementScope, "data", kNoTransferFlags))
                continue;
            // The in-place form is used because the same nested commands serve each element; the
            // one skip at the end then moves past them, whether the array had no elements or a
            // hundred.
            RunNestedScriptCommandsInPlace(data, context, element);
            writer.EndField(elementScope);
        }
        writer.EndField(scope);
    }
    SkipNestedScriptCommands(data, context);
}

// A null member empties the array; an array member sizes it and each
// element object is read into its element (made when null); a missing
// member keeps it; any other kind is reported and keeps it.
void ReadNestedArray(const ScriptTransferCommandData& data, ScriptTransferContext& context, ScriptArrayAccess& access)
{
    JSONRead& reader = Reader(context);
    JSONRead::FieldScope scope;
    if (reader.BeginField(scope, data.name, "Array", data.metaFlags))
    {
        // Kept in a local because the loop below moves the reader's current node from element to
        // element, and both the indexing and the restore need the array itself.
        const JsonValue* member = reader.GetCurrentNode();
        // Nothing to read, so the array is left as it is. The case stands first because the tests
        // after it dereference the pointer.
        if (member == nullptr)
        {
        }
        else if (member->IsNull())
        {
            // An array that is already empty is kept. A null field, whose length is negative, also
            // passes the test and becomes an empty array.
            if (access.length != 0)
                ResizeScriptArray(access, data.elementClass, 0);
        }
        else if (member->IsArray())
        {
            ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(member->Size()));
            const char* elementTypeName = NestedTypeName(data.elementTypeName);
            for (int32_t i = 0; access.array != nullptr && i < access.length; ++i)
            {
                const ScriptTransferTarget element = NestedScriptElementTarget(data, access.array, i);
                // The JSON element of the same index is passed over with it, so the remaining
                // elements stay aligned.
                if (element.pointer == nullptr)
                    continue;
                // The reader is pointed at the element directly instead of opening a field scope,
                // so the type name has to be set by hand along with the node.
                reader.SetCurrentNode(&(*member)[static_cast<rapidjson::SizeType>(i)]);
                reader.SetCurrentTypeName(elementTypeName);
                RunNestedScriptCommandsInPlace(data, context, element);
            }
            // Puts back the state BeginField left, so that EndField closes the scope at the array
            // and not at its last element.
            reader.SetCurrentNode(member);
            reader.SetCurrentTypeName("Array");
        }
        else
            reader.LogUnexpectedNode();
        reader.EndField(scope);
    }
    // Runs once on every path, also when the field never began, because the element runs above
    // were made in place.
    SkipNestedScriptCommands(data, context);
}

// --- array and list fields, callbacks ---------------------------------------------
// Hands the field's array (a list's backing array and count) to the element
// type's array command; a read stores the result back (a null list field
// gets a list). A null array or list is written as an empty JSON array.
template<bool kWriting>
void TransferArrayField(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // An element type without an array function can't be transferred, so the commands that may
    // follow for it are passed over.
    if (data.elementArrayFunction == nullptr)
        return SkipNestedScriptCommands(data, context);
    ScriptArrayAccess access = ReadScriptArrayField(data, context.target);
    // Only a write normalizes the negative length of a null array. A read keeps it, as it serves
    // as the mark for an untouched null field below.
    if (kWriting && access.length < 0)
    {
        access.array = nullptr;
        access.length = 0;
    }
    data.elementArrayFunction(data, context, access);
    // A length still at -1 means the array function changed nothing, and the field stays null. For
    // a null string array with no member that is the outcome; a null int array with no member was
    // resized to 0 and is stored as an empty array.
    if (!kWriting && access.length != -1)
        WriteScriptArrayField(data, context.target, access);
}

template<bool kWriting>
void InvokeCallback(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // Clone transfers leave the script's serialization callbacks uncalled, in both directions.
    if ((context.flags & kTransferClone) != 0)
        return;
    // The command's flags say which callbacks the class has; a write looks at the one for before,
    // a read at the one for after.
    if (kWriting ? data.beforeSerialize : data.afterDeserialize)
        InvokeScriptSerializationCallbackOn(data, context.target);
}

// --- the tables -------------------------------------------------------------------
struct JsonFunctions
{
    // The managed class name without its namespace, matched exactly and case-sensitively.
    const char* className;
    ScriptTransferFunction write;
    ScriptTransferFunction read;
    ScriptArrayTransferFunction writeArray;
    ScriptArrayTransferFunction readArray;
};

// For types whose managed and native layouts are the same, since single fields are read in place
// without a size check. Boolean uses uint8_t and Char uint16_t to match the managed element sizes
// of 1 and 2 bytes; otherwise their arrays would fail the size test and be left out.
#define ORVEX_JSON_VALUE(NAME, TYPE)                                                                                   \
    {                                                                                                                  \
        NAME, &WriteValue<TYPE>, &ReadValue<TYPE>, &WriteValueArray<TYPE>, &ReadValueArray<TYPE>                       \
    }
// For managed classes that hold a native T behind a wrapper object: the field is a reference, so
// the value functions above must not be used for them.
#define ORVEX_JSON_WRAPPER(NAME, TYPE)                                                                                 \
    {                                                                                                                  \
        NAME, &WriteWrapper<TYPE>, &ReadWrapper<TYPE>, &WriteWrapperArray<TYPE>, &ReadWrapperArray<TYPE>               \
    }

// By the class name of the serializer's entries (corlib's System types and
// the engine assembly's).
const JsonFunctions kFunctions[] = {
    ORVEX_JSON_VALUE("Int32", int32_t),
    ORVEX_JSON_VALUE("Boolean", uint8_t),
    ORVEX_JSON_VALUE("Single", float),
    {"String", &WriteString, &ReadString, &WriteStringArray, &ReadStringArray},
    ORVEX_JSON_VALUE("Vector3", Vector3f),
    ORVEX_JSON_VALUE("Vector2", Vector2f),
    ORVEX_JSON_VALUE("Quaternion", Quaternionf),
    ORVEX_JSON_VALUE("Color", ColorRGBAf),
    ORVEX_JSON_VALUE("Bounds", AABB),
    ORVEX_JSON_VALUE("Byte", uint8_t),
    ORVEX_JSON_VALUE("Int16", int16_t),
    ORVEX_JSON_VALUE("Int64", int64_t),
    ORVEX_JSON_VALUE("Char", uint16_t),
    ORVEX_JSON_VALUE("Vector4", Vector4f),
    ORVEX_JSON_VALUE("Rect", Rectf),
    ORVEX_JSON_VALUE("Matrix4x4", Matrix4x4f),
    ORVEX_JSON_VALUE("Color32", ColorRGBA32),
    ORVEX_JSON_VALUE("LayerMask", BitField),
    ORVEX_JSON_VALUE("PropertyName", PropertyNameValue),
    ORVEX_JSON_WRAPPER("AnimationCurve", AnimationCurve),
    ORVEX_JSON_WRAPPER("Gradient", Gradient),
    ORVEX_JSON_WRAPPER("RectOffset", RectOffset),
    ORVEX_JSON_VALUE("SByte", int8_t),
    ORVEX_JSON_VALUE("UInt16", uint16_t),
    ORVEX_JSON_VALUE("UInt32", uint32_t),
    ORVEX_JSON_VALUE("UInt64", uint64_t),
    ORVEX_JSON_VALUE("Double", double),
    ORVEX_JSON_WRAPPER("GUIStyle", GUIStyle),
};

#undef ORVEX_JSON_VALUE
#undef ORVEX_JSON_WRAPPER

const JsonFunctions* FindFunctions(MonoClass* klass)
{
    const char* name = klass != nullptr ? g_MonoFunctions.mono_class_get_name(klass) : nullptr;
    if (name == nullptr)
        return nullptr;
    // The first match wins and the namespace isn't looked at, so each name may stand in the list
    // once.
    for (const JsonFunctions& functions : kFunctions)
        if (std::strcmp(functions.className, name) == 0)
            return &functions;
    return nullptr;
}

bool BuildTable(ScriptFieldConverterTable& table, bool writing)
{
    dynamic_array<ScriptFieldConverter> served(kMemTempAlloc);
    for (const ScriptFieldConverter& entry : table.entries)
    {
        // Entries without JSON functions are dropped from the table, so no entry is left with the
        // functions it came with.
        const JsonFunctions* functions = FindFunctions(entry.klass);
        if (functions == nullptr)
            continue;
        // The whole entry is copied first and then only its two functions are replaced, which
        // keeps the class and whatever else the entry holds.
        served.push_back(entry);
        ScriptFieldConverter& converter = served.back();
        converter.single = writing ? functions->write : functions->read;
        converter.array = writing ? functions->writeArray : functions->readArray;
    }
    // Cleared after the loop, as the loop still reads from these entries. The kept ones go back in
    // their original order.
    table.entries.clear();
    for (const ScriptFieldConverter& converter : served)
        table.entries.push_back(converter);
    // These handlers don't depend on a class name: they cover callbacks, arrays and lists, nested
    // classes and engine references, and are set on each build.
    table.invokeCallback = writing ? &InvokeCallback<true> : &InvokeCallback<false>;
    table.arrayField = writing ? &TransferArrayField<true> : &TransferArrayField<false>;
    table.nestedObject.single = writing ? &WriteNested : &ReadNested;
    table.nestedObject.array = writing ? &WriteNestedArray : &ReadNestedArray;
    table.engineObject.single = writing ? &WriteReference : &ReadReference;
    table.engineObject.array = writing ? &WriteReferenceArray : &ReadReferenceArray;
    return true;
}

// The serialization records of the classes converted so far, each holding
// the class's command cache (built on its first conversion). They hold
// classes of the loaded assemblies: released whenever the tables are rebuilt
// and at clean-up. Made on first use and freed, never a static with heap
// memory of its own.
Mutex s_RecordsLock;
// Null until RecordOf first needs it and again after ReleaseRecords. Both access it under
// s_RecordsLock.
dynamic_array<ScriptSerializationInfo*>* s_Records = nullptr;

// A script class's record is its script cache's (shared with the binary
// kinds); plain serializable classes get one of this module's own.
ScriptSerializationInfo* RecordOf(MonoClass* klass)
{
    // Found records belong to the script cache, so they aren't added to s_Records and
    // ReleaseRecords doesn't destroy them.
    if (ScriptSerializationInfo* shared = FindScriptSerializationInfo(klass))
        return shared;
    // Held over the search and the creation together; otherwise two threads asking for the same
    // class could each add a record.
    Mutex::AutoLock lock(s_RecordsLock);
    if (s_Records == nullptr)
        s_Records = ORVEX_NEW(dynamic_array<ScriptSerializationInfo*>, kMemSerialization, kMemSerialization);
    for (ScriptSerializationInfo* record : *s_Records)
        if (record->klass == klass)
            return record;
    ScriptSerializationInfo* record = CreateScriptSerializationInfo(klass);
    s_Records->push_back(record);
    return record;
}

void ReleaseRecords()
{
    // Destroys the records that RecordOf has handed out from the list, so no transfer may still be
    // using one of them. Shared records aren't affected.
    Mutex::AutoLock lock(s_RecordsLock);
    if (s_Records == nullptr)
        return;
    for (ScriptSerializationInfo* record : *s_Records)
        DestroyScriptSerializationInfo(record);
    ORVEX_DELETE(s_Records, kMemSerialization);
    // Lets the next RecordOf start a new list, and makes a second release do nothing.
    s_Records = nullptr;
}

// The field transfer of the script-object entry points.
void TransferManagedFields(TransferBase& stream, int32_t kind, MonoObject* object, MonoClass* klass)
{
    if (object == nullptr || klass == nullptr)
        return;
    // The kind decides which type the stream is cast to, so it has to agree with the stream passed
    // in. Other kinds transfer nothing.
    if (kind == kScriptTransferJsonWrite)
    {
        JSONWrite& writer = static_cast<JSONWrite&>(stream);
        TransferScriptFields(kScriptTransferJsonWrite, &writer, writer.GetFlags(), object, klass, RecordOf(klass));
    }
    else if (kind == kScriptTransferJsonRead)
    {
        JSONRead& reader = static_cast<JSONRead&>(stream);
        TransferScriptFields(kScriptTransferJsonRead, &reader, reader.GetFlags(), object, klass, RecordOf(klass));
    }
}
} // namespace

bool BuildJsonWriteCommandTable(ScriptTransferKind kind, ScriptFieldConverterTable& table)
{
    // Comes before the kind is checked, so a call with another kind drops the records too. The
    // table itself is left alone in that case, because && stops before BuildTable.
    ReleaseRecords();
    return kind == kScriptTransferJsonWrite && BuildTable(table, true);
}

bool BuildJsonReadCommandTable(ScriptTransferKind kind, ScriptFieldConverterTable& table)
{
    ReleaseRecords();
    return kind == kScriptTransferJsonRead && BuildTable(table, false);
}

void AddJsonTransferCommands(MonoClass* klass, ScriptTransferCommandCache& cache, bool& depthWarned)
{
    // One cache takes the commands for both directions. depthWarned is passed on by reference, so
    // the second call sees what the first one set.
    AddScriptTransferCommandsToCache(kScriptTransferJsonRead, klass, cache, depthWarned);
    AddScriptTransferCommandsToCache(kScriptTransferJsonWrite, klass, cache, depthWarned);
}

void InitializeJsonSerializationModule()
{
    RegisterScriptFieldTableBuilder(kScriptTransferJsonWrite, &BuildJsonWriteCommandTable);
    RegisterScriptFieldTableBuilder(kScriptTransferJsonRead, &BuildJsonReadCommandTable);
    RegisterScriptTransferCacheBuilder(&AddJsonTransferCommands);
    // Set last: once the hook is in place a stream can ask for managed fields, and by then the
    // builders it depends on are registered.
    JsonSerialization::SetManagedFieldTransfer(&TransferManagedFields);
}

void CleanupJsonSerializationModule()
{
    // Unhooked before the records are released, so that no new transfer reaches a record that is
    // about to be destroyed. The registrations are then undone in the reverse of their order.
    JsonSerialization::SetManagedFieldTransfer(nullptr);
    ReleaseRecords();
    UnregisterScriptTransferCacheBuilder(&AddJsonTransferCommands);
    RegisterScriptFieldTableBuilder(kScriptTransferJsonRead, nullptr);
    RegisterScriptFieldTableBuilder(kScriptTransferJsonWrite, nullptr);
}
