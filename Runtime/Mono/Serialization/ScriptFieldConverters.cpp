// The converter functions of the binary stream kinds (1, 2, 3, 5, 6, 7) and
// the tables they fill. Every function is a template over the stream class;
// a field moves exactly like the engine's native value of the same meaning
// (type names, sizes, alignment and byte order).
//
// Readers copy arrays of plain values as one block between a temporary
// native array and the managed array (same-length arrays are reused, others
// replaced); the writer writes a null array as count 0 without allocating.
// Functions tolerate a null target pointer (the type tree of a nested object
// inside a null reference): values then come from defaults.

#include <cstring>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

namespace
{
// A packed colour: one "unsigned int" "rgba" in a "ColorRGBA" of version 2.
// Its four bytes keep their stored order in a swapped file.
struct ScriptColor32
{
    // The member name matters beyond this struct, since RestoreStoredByteOrder swaps
    // values[i].rgba directly, so any native type flagged as keeping its byte order needs a 32-bit
    // member of this name.
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

// A layer mask: "BitField" of version 2 with "m_Bits".
struct ScriptLayerMask
{
    uint32_t bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kMetaHideInEditor | 0x400000);
    }
};

// A property name: "string" with the name's identifier "id", aligned.
struct ScriptPropertyName
{
    int32_t id = 0;
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        // The alignment belongs to the type itself, so it runs after a single field and after each
        // element of an array. That is why the ValuePropertyName entry below leaves its own align
        // flag off.
        transfer.Align();
    }
};

// One plain-value entry: the native type, its type name, whether the stream
// aligns after a single value and after an array of them, and whether the
// bytes keep their stored order in swapped data.
template<class T, bool kSmall = false, bool kKeepsByteOrder = false>
struct PlainValue
{
    typedef T Native;
    // Read at compile time by the single and the array function. Both call Align after the value
    // when it is set, so the readers, the writer and the type tree see the same padding points.
    static constexpr bool kAlign = kSmall;
    static constexpr bool kKeepByteOrder = kKeepsByteOrder;
};

// Makes one named struct per entry because a string literal cannot be passed as a template
// argument. The type name is therefore a static member, while the native type and the two flags go
// through the PlainValue base.
#define ORVEX_SCRIPT_VALUE(NAME, NATIVE, TYPE, SMALL, KEEP)                                                            \
    struct NAME : PlainValue<NATIVE, SMALL, KEEP>                                                                      \
    {                                                                                                                  \
        static constexpr const char* kTypeName = TYPE;                                                                 \
    };
// SMALL is set for the 1-byte and 2-byte integers and for nothing else in this list. Values of 4
// bytes and more are written without padding after them. Changing a flag here moves every later
// field in the stream, so stored data would no longer line up.
ORVEX_SCRIPT_VALUE(ValueUInt8, uint8_t, "UInt8", true, false)
ORVEX_SCRIPT_VALUE(ValueSInt8, int8_t, "SInt8", true, false)
ORVEX_SCRIPT_VALUE(ValueSInt16, int16_t, "SInt16", true, false)
ORVEX_SCRIPT_VALUE(ValueUInt16, uint16_t, "UInt16", true, false)
ORVEX_SCRIPT_VALUE(ValueInt, int32_t, "int", false, false)
ORVEX_SCRIPT_VALUE(ValueUInt32, uint32_t, "unsigned int", false, false)
ORVEX_SCRIPT_VALUE(ValueSInt64, int64_t, "SInt64", false, false)
ORVEX_SCRIPT_VALUE(ValueUInt64, uint64_t, "UInt64", false, false)
ORVEX_SCRIPT_VALUE(ValueFloat, float, "float", false, false)
ORVEX_SCRIPT_VALUE(ValueDouble, double, "double", false, false)
ORVEX_SCRIPT_VALUE(ValueVector2, Vector2f, "Vector2f", false, false)
ORVEX_SCRIPT_VALUE(ValueVector3, Vector3f, "Vector3f", false, false)
ORVEX_SCRIPT_VALUE(ValueVector4, Vector4f, "Vector4f", false, false)
ORVEX_SCRIPT_VALUE(ValueQuaternion, Quaternionf, "Quaternionf", false, false)
ORVEX_SCRIPT_VALUE(ValueColor, ColorRGBAf, "ColorRGBA", false, false)
ORVEX_SCRIPT_VALUE(ValueRect, Rectf, "Rectf", false, false)
ORVEX_SCRIPT_VALUE(ValueMatrix, Matrix4x4f, "Matrix4x4f", false, false)
ORVEX_SCRIPT_VALUE(ValueBounds, AABB, "AABB", false, false)
ORVEX_SCRIPT_VALUE(ValueColor32, ScriptColor32, "ColorRGBA", false, true)
ORVEX_SCRIPT_VALUE(ValueLayerMask, ScriptLayerMask, "BitField", false, false)
ORVEX_SCRIPT_VALUE(ValuePropertyName, ScriptPropertyName, "string", false, false)
#undef ORVEX_SCRIPT_VALUE

template<class Stream>
Stream& StreamOf(ScriptTransferContext& context)
{
    // The cast is not checked at run time. The context must carry a stream of exactly the class
    // the function was instantiated for, so the table chosen and the stream handed in have to
    // agree.
    return *static_cast<Stream*>(context.stream);
}

// Undoes the swap that a byte-swapping read applied to each 32-bit value. Stored bytes 11 22 33 44
// arrive in memory as 44 33 22 11, and the second swap gives 11 22 33 44 again, so red stays red.
// For value types without the keep flag, and for streams that do not read, the body compiles to
// nothing.
template<class Value, class Stream>
void RestoreStoredByteOrder(typename Value::Native* values, size_t count, Stream& stream)
{
    if constexpr (Value::kKeepByteOrder && Stream::IsReading())
    {
        // Tested at run time and not by stream class, so a reader class that serves both byte
        // orders is handled as well. Without the flag no swap took place and there is nothing to
        // undo.
        if (stream.HasFlag(kTransferSwapBytes))
            for (size_t i = 0; i < count; ++i)
                SwapEndianBytes(values[i].rgba);
    }
}

// --- plain values ---

template<class Stream, class Value>
void TransferScriptPrimitive(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // Plain values hold no object references, so the remapper's version is an empty function. The
    // table still gets a valid pointer for it and callers need no null check for this case.
    if constexpr (!Stream::IsRemapping())
    {
        typedef typename Value::Native Native;
        // Stands in for the field when there is no object. The stream still gets a value of the
        // right type and moves on by the right amount, and whatever lands here is dropped on
        // return.
        Native local{};
        // With an object present the stream works directly on the field's memory, without a
        // temporary copy. The native type must therefore have the size and layout of the managed
        // field; Boolean goes through uint8_t and Char through uint16_t for this reason.
        Native* value = context.target.pointer != nullptr
                            ? reinterpret_cast<Native*>(ScriptFieldAddress(context.target, data.offset))
                            : &local;
        Stream& stream = StreamOf<Stream>(context);
        // The type name is passed explicitly because the native type alone does not always settle
        // it, and data.metaFlags carries the flags of this one field.
        stream.TransferWithTypeString(*value, data.name, Value::kTypeName, data.metaFlags);
        if constexpr (Value::kAlign)
            stream.Align();
        RestoreStoredByteOrder<Value>(value, 1, stream);
    }
}

template<class Stream, class Value>
void TransferScriptPrimitiveArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                                  ScriptArrayAccess& access)
{
    if constexpr (!Stream::IsRemapping())
    {
        typedef typename Value::Native Native;
        // Only where the managed element is the native record.
        if (data.elementSize != static_cast<int32_t>(sizeof(Native)))
            return;
        Stream& stream = StreamOf<Stream>(context);
        dynamic_array<Native> values(kMemTempAlloc);
        if constexpr (Stream::IsWriting())
        {
            // Null and empty arrays both skip the copy, so values stays empty and the stream gets
            // a count of 0. ScriptArrayElement is then never asked for element 0 of an array that
            // has none.
            if (access.array != nullptr && access.length > 0)
            {
                // The new storage is left unset because the memcpy that follows fills every byte
                // of it.
                values.resize_uninitialized(static_cast<uint32_t>(access.length));
                std::memcpy(values.data(), ScriptArrayElement(access.array, 0, data.elementSize),
                            size_t(access.length) * sizeof(Native));
            }
        }
        stream.TransferWithTypeString(values, data.name, "vector", data.metaFlags);
        // Aligned once after the whole array, not after each element. Five UInt8 values are stored
        // as five consecutive bytes and only then padded.
        if constexpr (Value::kAlign)
            stream.Align();
        if constexpr (Stream::IsReading())
        {
            // Has to come before the copy into the managed array, as that array receives the bytes
            // exactly as they stand in values.
            RestoreStoredByteOrder<Value>(values.data(), values.size(), stream);
            const int32_t count = static_cast<int32_t>(values.size());
            // May put a different array into access, so the element address is taken only after
            // this call. The field itself is not updated here; TransferScriptArrayField stores
            // access.array once this function has returned.
            ResizeScriptArray(access, data.elementClass, count);
            if (access.array != nullptr && count > 0)
                std::memcpy(ScriptArrayElement(access.array, 0, data.elementSize), values.data(),
                            size_t(count) * sizeof(Native));
        }
    }
}

// --- strings ---

template<class Stream>
bool DidReadField(Stream& stream)
{
    // Only the matching reader can find that the stored type has no such field. It answers for the
    // field transferred last, so call this straight after the transfer and before anything else
    // uses the stream. The other streams have no notion of a missing field and count as having
    // read it.
    if constexpr (Stream::IsMatchingReader())
        return stream.DidReadLastField();
    else
        return true;
}

template<class Stream>
void TransferScriptString(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    if constexpr (!Stream::IsRemapping())
    {
        Stream& stream = StreamOf<Stream>(context);
        // A null slot means there is no object to read from or store into. The string is still
        // transferred, as an empty text, so that the stream position or the type tree stays right.
        MonoObject** slot =
            context.target.pointer != nullptr ? ScriptFieldObjectSlot(context.target, data.offset) : nullptr;
        CoreString text;
        if constexpr (Stream::IsWriting())
        {
            if (slot != nullptr)
                text = Scripting::StringToUTF8(reinterpret_cast<MonoString*>(*slot));
        }
        stream.TransferWithTypeString(text, data.name, "string", data.metaFlags);
        if constexpr (Stream::IsReading())
        {
            // If the stored data lacks the field, the string the object already holds is kept.
            // Otherwise a new managed string replaces it, even when the text is the same.
            if (slot != nullptr && DidReadField(stream))
                Scripting::StoreManagedReference(
                    slot, reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength(text.c_str(), text.size())));
        }
    }
}

template<class Stream>
void TransferScriptStringArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                               ScriptArrayAccess& access)
{
    if constexpr (!Stream::IsRemapping())
    {
        Stream& stream = StreamOf<Stream>(context);
        dynamic_array<CoreString> texts(kMemTempAlloc);
        if constexpr (Stream::IsWriting())
        {
            // Goes element by element, unlike plain values, because a managed string array holds
            // references and each string has to be converted to UTF-8 by itself.
            for (int32_t i = 0; i < access.length; ++i)
                texts.push_back(Scripting::StringToUTF8(reinterpret_cast<MonoString*>(
                    Scripting::GetArrayElementObject(access.array, static_cast<uintptr_t>(i)))));
        }
        stream.TransferWithTypeString(texts, data.name, "vector", data.metaFlags);
        if constexpr (Stream::IsReading())
        {
            // Leaves access untouched when the field is absent, so an existing array keeps its
            // elements and a null one stays null.
            if (!DidReadField(stream))
                return;
            const int32_t count = static_cast<int32_t>(texts.size());
            ResizeScriptArray(access, data.elementClass, count);
            // The null check covers a resize that left no array. The texts have been consumed from
            // the stream by then, so leaving the loop does not disturb the fields that follow.
            for (int32_t i = 0; i < count && access.array != nullptr; ++i)
                Scripting::SetArrayElementObject(
                    access.array, static_cast<uintptr_t>(i),
                    reinterpret_cast<MonoObject*>(Scripting::NewStringWithLength(texts[i].c_str(), texts[i].size())));
        }
    }
}

// --- engine-object references ---

CoreString ScriptReferenceTypeName(const char* className)
{
    // For a class named Enemy this gives "PPtr<$Enemy>"; a null class name gives "PPtr<$>".
    CoreString name("PPtr<$");
    name += className != nullptr ? className : "";
    name += ">";
    return name;
}

template<class Stream>
void TransferScriptObjectReference(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    Stream& stream = StreamOf<Stream>(context);
    MonoObject** slot =
        context.target.pointer != nullptr ? ScriptFieldObjectSlot(context.target, data.offset) : nullptr;
    // Kept apart from reference because the remapper may change reference in place, and the
    // comparison below needs the ID as it was before.
    const int32_t held = slot != nullptr ? GetWrapperInstanceID(*slot) : 0;
    PPtr<Object> reference = PPtr<Object>::FromInstanceID(held);
    // The type tree builder records the type name and the matching reader compares it with the
    // stored one. For the other streams the name is not put together at all, which spares a string
    // for every reference moved.
    if constexpr (Stream::IsBuildingTypeTree() || Stream::IsMatchingReader())
    {
        const CoreString typeName = ScriptReferenceTypeName(data.typeName);
        stream.TransferWithTypeString(reference, data.name, typeName.c_str(), data.metaFlags);
    }
    else
        stream.TransferWithTypeString(reference, data.name, "", data.metaFlags);
    // Comes after the transfer on purpose. Without an object the reference must still pass through
    // the stream, and only the store into the field is left out.
    if (slot == nullptr)
        return;
    if constexpr (Stream::IsReading())
    {
        // The stream delivers an instance ID, and WrapperForTransferredInstanceID turns it into
        // the managed object to store. A field missing from the stored data keeps its present
        // reference.
        if (DidReadField(stream))
            Scripting::StoreManagedReference(slot,
                                             WrapperForTransferredInstanceID(reference.GetInstanceID(), context.flags));
    }
    else if constexpr (Stream::IsRemapping())
    {
        // A remapper that only collects references must not alter the object. When it does write
        // back, an unchanged ID leaves the slot alone: a held ID of 120 mapped to 340 replaces the
        // wrapper, while 120 mapped to 120 keeps the very same managed object.
        if (stream.IsWritingBack() && reference.GetInstanceID() != held)
            Scripting::StoreManagedReference(slot,
                                             WrapperForTransferredInstanceID(reference.GetInstanceID(), context.flags));
    }
}

template<class Stream>
void TransferScriptObjectReferenceArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                                        ScriptArrayAccess& access)
{
    Stream& stream = StreamOf<Stream>(context);
    // The nodes are opened by hand because a plain vector transfer could not give the elements
    // their script class name. The result is a "vector" node holding an "Array" node, whose "data"
    // element is typed "PPtr<$Enemy>" for an array of Enemy. Each Begin call needs its End call,
    // in reverse order.
    if constexpr (Stream::IsBuildingTypeTree())
    {
        const CoreString typeName = ScriptReferenceTypeName(data.elementTypeName);
        stream.BeginTransfer(data.name, "vector", nullptr, data.metaFlags);
        stream.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
        PPtr<Object> element;
        stream.TransferWithTypeString(element, "data", typeName.c_str(), kNoTransferFlags);
        stream.EndArrayTransfer();
        stream.EndTransfer();
    }
    else
    {
        dynamic_array<PPtr<Object>> references(kMemTempAlloc);
        // Collects the IDs for the streams that start from the object's present values. A reader
        // starts with an empty list and lets the stream fill it.
        if constexpr (Stream::IsWriting() || Stream::IsRemapping())
        {
            for (int32_t i = 0; i < access.length; ++i)
                references.push_back(PPtr<Object>::FromInstanceID(
                    GetWrapperInstanceID(Scripting::GetArrayElementObject(access.array, static_cast<uintptr_t>(i)))));
        }
        stream.TransferWithTypeString(references, data.name, "vector", data.metaFlags);
        // Stays false for a writer, for an absent field and for a remapper that is not writing
        // back, and in those cases the managed array is left as it is.
        bool store = false;
        if constexpr (Stream::IsReading())
        {
            store = DidReadField(stream);
            if (store)
                ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(references.size()));
        }
        else if constexpr (Stream::IsRemapping())
            store = stream.IsWritingBack();
        if (!store || access.array == nullptr)
            return;
        // Bounded by both lengths, so neither the list nor the managed array is overrun should
        // they differ. Unlike the single reference, a write-back stores every element again,
        // whether its ID changed or not.
        for (int32_t i = 0; i < static_cast<int32_t>(references.size()) && i < access.length; ++i)
            Scripting::SetArrayElementObject(
                access.array, static_cast<uintptr_t>(i),
                WrapperForTransferredInstanceID(references[i].GetInstanceID(), context.flags));
    }
}

// --- nested objects ---

template<class Stream>
void TransferScriptNestedObject(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    Stream& stream = StreamOf<Stream>(context);
    if constexpr (Stream::IsMatchingReader())
    {
        // A result of 0 means the stored type has no matching node. EndTransfer must not be called
        // then, hence the early return.
        if (stream.BeginTransfer(data.name, data.typeName, nullptr, true) == 0)
        {
            // Absent: the field is still made, its data left alone.
            NestedScriptTarget(data, context.target);
            // The nested object's commands were not run, so they have to be stepped over.
            // Otherwise the caller would apply them next, to the outer object.
            SkipNestedScriptCommands(data, context);
            return;
        }
    }
    else if constexpr (Stream::IsBuildingTypeTree())
        stream.BeginTransfer(data.name, data.typeName, nullptr, data.metaFlags);
    else if constexpr (Stream::IsRemapping())
        stream.PushMetaFlag(data.metaFlags);

    // The plain binary reader and writer reach this line with no step before it, since a nested
    // object adds no bytes of its own to their stream. Its fields simply follow one another.
    RunNestedScriptCommands(data, context, NestedScriptTarget(data, context.target));

    if constexpr (Stream::IsMatchingReader() || Stream::IsBuildingTypeTree())
        stream.EndTransfer();
    else if constexpr (Stream::IsRemapping())
        stream.PopMetaFlag();
}

template<class Stream>
void TransferScriptNestedObjectArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                                     ScriptArrayAccess& access)
{
    Stream& stream = StreamOf<Stream>(context);
    // Both a null and an empty element name fall back to the generic one, so the builder and the
    // matching reader use the same name for such elements.
    const char* elementTypeName =
        data.elementTypeName != nullptr && data.elementTypeName[0] != 0 ? data.elementTypeName : "Generic Mono";
    if constexpr (Stream::IsBuildingTypeTree())
    {
        stream.BeginTransfer(data.name, "vector", nullptr, data.metaFlags);
        stream.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferFlags);
        stream.BeginTransfer("data", elementTypeName, nullptr, kNoTransferFlags);
        // One element describes them all: a scratch box of a value type, no
        // object for a class.
        ScriptTransferTarget scratch;
        scratch.klass = data.elementClass;
        if (data.isValueType)
            scratch.pointer = reinterpret_cast<char*>(Scripting::NewObject(data.elementClass));
        // The in-place form leaves the command position where it was, as the skip at the end of
        // this function steps over the element's commands once for all branches. With a null
        // scratch pointer the nested functions take their no-object paths.
        RunNestedScriptCommandsInPlace(data, context, scratch);
        stream.EndTransfer();
        stream.EndArrayTransfer();
        stream.EndTransfer();
    }
    else if constexpr (Stream::IsMatchingReader())
    {
        // When the vector itself is missing, access is not touched and the field keeps its present
        // array.
        if (stream.BeginTransfer(data.name, "vector", nullptr, true) != 0)
        {
            // Each element enters its own "data" node: the reader places a
            // stored element of fixed size at start + index * size (no skip
            // over the elements before it) and finds "data" again at once
            // from the node matched last, so only variable-size elements are
            // walked.
            int32_t count = 0;
            if (stream.BeginArrayTransfer("Array", "Array", count))
            {
                // The stored count alone decides the array's length. It must be set before the
                // loop, because the element targets are taken from the resized array.
                ResizeScriptArray(access, data.elementClass, count);
                for (int32_t i = 0; i < count && access.array != nullptr; ++i)
                {
                    // A failed Begin has no End, so the loop moves straight to the next element
                    // and this one keeps what it holds.
                    if (stream.BeginTransfer("data", elementTypeName, nullptr, true) == 0)
                        continue;
                    RunNestedScriptCommandsInPlace(data, context, NestedScriptElementTarget(data, access.array, i));
                    stream.EndTransfer();
                }
                stream.EndArrayTransfer();
            }
            stream.EndTransfer();
        }
    }
    else if constexpr (Stream::IsReading())
    {
        int32_t count = 0;
        stream.TransferBasicData(count);
        // The count comes from the data and is checked before it sizes an array. The cast lets one
        // test handle negative values too: -1 is judged as 4294967295. A refused count is replaced
        // by 0, which gives an empty array and no element reads.
        if (!stream.AcceptCount(static_cast<uint32_t>(count), 1))
            count = 0;
        ResizeScriptArray(access, data.elementClass, count);
        for (int32_t i = 0; i < count && access.array != nullptr; ++i)
            RunNestedScriptCommandsInPlace(data, context, NestedScriptElementTarget(data, access.array, i));
    }
    else if constexpr (Stream::IsWriting())
    {
        // The count is written as a bare integer ahead of the elements, the same layout the
        // reading branch above expects. A negative length is treated as 0.
        int32_t count = access.length > 0 ? access.length : 0;
        stream.TransferBasicData(count);
        for (int32_t i = 0; i < count; ++i)
            RunNestedScriptCommandsInPlace(data, context, NestedScriptElementTarget(data, access.array, i));
    }
    else if constexpr (Stream::IsRemapping())
    {
        stream.PushMetaFlag(data.metaFlags);
        // The array is neither resized nor replaced here. The elements' own commands find the
        // references and handle any write-back, element by element.
        for (int32_t i = 0; i < access.length; ++i)
            RunNestedScriptCommandsInPlace(data, context, NestedScriptElementTarget(data, access.array, i));
        stream.PopMetaFlag();
    }
    // Every branch ran the element's commands in place, some of them many times and some not at
    // all, as with an empty array. This single step brings the command position past them in each
    // case.
    SkipNestedScriptCommands(data, context);
}

// --- engine structures held by managed wrappers ---
//
// AnimationCurve, Gradient, RectOffset and GUIStyle fields hold a wrapper
// whose first field is the native record, made by the wrapper's
// constructor (the curve's and the gradient's Init, Bindings/). A read assigns the value to the field's wrapper (a new
// one for a null field); a write of a null field writes the default value and leaves the field null.

template<class T, bool kStyle = false>
struct Structure
{
    typedef T Native;
    // Selects the two things that only a style needs: it takes part in reference remapping, and it
    // gets a managed callback after a read.
    static constexpr bool kIsStyle = kStyle;
};
struct StructureCurve : Structure<AnimationCurve>
{
    static constexpr const char* kTypeName = "AnimationCurve";
};
struct StructureGradient : Structure<Gradient>
{
    static constexpr const char* kTypeName = "Gradient";
};
struct StructureRectOffset : Structure<RectOffset>
{
    static constexpr const char* kTypeName = "RectOffset";
};
struct StructureStyle : Structure<GUIStyle, true>
{
    static constexpr const char* kTypeName = "GUIStyle";
};

// Copies into the native record the wrapper already owns, so the wrapper's own pointer stays the
// same. A wrapper without a native record is left alone.
template<class S>
void AssignStructure(MonoObject* wrapper, const typename S::Native& value)
{
    if (typename S::Native* native = ScriptWrapperNative<typename S::Native>(wrapper))
        *native = value;
}

template<class Stream, class S>
void TransferScriptStructure(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    typedef typename S::Native Native;
    // Curves, gradients and rect offsets take no part in remapping, so the function ends at once
    // for them. The table says the same by marking only GUIStyle as holding references.
    if constexpr (Stream::IsRemapping() && !S::kIsStyle)
        return;
    else
    {
        Stream& stream = StreamOf<Stream>(context);
        MonoObject** slot =
            context.target.pointer != nullptr ? ScriptFieldObjectSlot(context.target, data.offset) : nullptr;
        Native value;
        if constexpr (Stream::IsWriting() || Stream::IsRemapping())
        {
            // Works on a copy of the held record. A remapper changes the references in that copy,
            // and they reach the object only if the value is assigned below.
            if (Native* held = ScriptWrapperNative<Native>(slot != nullptr ? *slot : nullptr))
                value = *held;
        }
        stream.TransferWithTypeString(value, data.name, S::kTypeName, data.metaFlags);
        if (slot == nullptr)
            return;
        bool assign = false;
        if constexpr (Stream::IsReading())
            assign = DidReadField(stream);
        else if constexpr (Stream::IsRemapping())
            assign = stream.IsWritingBack();
        if (!assign)
            return;
        // A wrapper already in the field is kept and filled with the new value, so other managed
        // references to the same wrapper see it too. Only a null field gets a new one.
        MonoObject* wrapper = EnsureScriptWrapper(slot, data.fieldClass);
        AssignStructure<S>(wrapper, value);
        // Must follow the assignment, because the managed method is meant to see the values just
        // read. A remap changes the same record but does not trigger the call.
        if constexpr (S::kIsStyle && Stream::IsReading())
            InvokeStyleAfterDeserialize(wrapper);
    }
}

template<class Stream, class S>
void TransferScriptStructureArray(const ScriptTransferCommandData& data, ScriptTransferContext& context,
                                  ScriptArrayAccess& access)
{
    typedef typename S::Native Native;
    if constexpr (Stream::IsRemapping() && !S::kIsStyle)
        return;
    else
    {
        Stream& stream = StreamOf<Stream>(context);
        dynamic_array<Native> values(kMemTempAlloc);
        if constexpr (Stream::IsWriting() || Stream::IsRemapping())
        {
            for (int32_t i = 0; i < access.length; ++i)
            {
                const Native* held = ScriptWrapperNative<Native>(
                    Scripting::GetArrayElementObject(access.array, static_cast<uintptr_t>(i)));
                // A null element is entered as a default value instead of being left out, which
                // keeps the positions aligned. An array of a, null, b gives three values with the
                // default in the middle.
                values.push_back(held != nullptr ? *held : Native());
            }
        }
        stream.TransferWithTypeString(values, data.name, "vector", data.metaFlags);
        bool assign = false;
        if constexpr (Stream::IsReading())
        {
            assign = DidReadField(stream);
            if (assign)
                ResizeScriptArray(access, data.elementClass, static_cast<int32_t>(values.size()));
        }
        else if constexpr (Stream::IsRemapping())
            assign = stream.IsWritingBack();
        if (!assign || access.array == nullptr)
            return;
        const int32_t count =
            static_cast<int32_t>(values.size()) < access.length ? static_cast<int32_t>(values.size()) : access.length;
        for (int32_t i = 0; i < count; ++i)
        {
            MonoObject* wrapper = Scripting::GetArrayElementObject(access.array, static_cast<uintptr_t>(i));
            // After a resize the elements may be null. The constructor has to run, as it creates
            // the native record that AssignStructure writes to; existing wrappers are reused.
            if (wrapper == nullptr)
            {
                wrapper = NewScriptObjectWithConstructor(data.elementClass);
                Scripting::SetArrayElementObject(access.array, static_cast<uintptr_t>(i), wrapper);
            }
            AssignStructure<S>(wrapper, values[i]);
        }
        // Runs as a second pass, so every element has its values before any managed code is
        // called.
        if constexpr (S::kIsStyle && Stream::IsReading())
            for (int32_t i = 0; i < count; ++i)
                InvokeStyleAfterDeserialize(Scripting::GetArrayElementObject(access.array, static_cast<uintptr_t>(i)));
    }
}

// --- array fields and callbacks ---

template<class Stream>
void TransferScriptArrayField(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // Without an element function nothing is transferred and the field stays as it is. The skip is
    // still needed, so that commands belonging to the elements are not taken for those of the next
    // field.
    if (data.elementArrayFunction == nullptr)
    {
        SkipNestedScriptCommands(data, context);
        return;
    }
    // A length of -1 marks a null array, which is different from an empty one of length 0. The
    // element functions work on this access record and not on the field.
    ScriptArrayAccess access = ReadScriptArrayField(data, context.target);
    if constexpr (Stream::IsWriting() || Stream::IsRemapping())
    {
        // A null array moves as an empty one.
        if (access.length < 0)
        {
            access.array = nullptr;
            access.length = 0;
        }
    }
    data.elementArrayFunction(data, context, access);
    if constexpr (Stream::IsReading())
    {
        // The length is still -1 only if the field was null and the element function made no
        // array, for example because the stored data lacks the field. Such a field stays null,
        // while a stored count of 0 gives an empty array.
        if (access.length != -1)
            WriteScriptArrayField(data, context.target, access);
    }
    else if constexpr (Stream::IsRemapping())
    {
        // A write-back turns a null array field into an empty array, because its length was set to
        // 0 above and an array is made here if there is none. A pass that does not write back
        // leaves the field alone.
        if (StreamOf<Stream>(context).IsWritingBack())
        {
            if (access.array == nullptr)
                ResizeScriptArray(access, data.elementClass, 0);
            WriteScriptArrayField(data, context.target, access);
        }
    }
}

template<class Stream>
void InvokeScriptSerializationCallback(const ScriptTransferCommandData& data, ScriptTransferContext& context)
{
    // Reads and writes that are part of a clone run no user callbacks. The remap branch below
    // applies this to the before-serialize callback only.
    const bool clone = (context.flags & kTransferClone) != 0;
    bool run = false;
    // Tested first, so building a type tree never calls into the script, whatever the other stream
    // checks would answer.
    if constexpr (Stream::IsBuildingTypeTree())
        run = false;
    else if constexpr (Stream::IsReading())
        run = data.afterDeserialize && !clone;
    else if constexpr (Stream::IsWriting())
        run = data.beforeSerialize && !clone;
    else if constexpr (Stream::IsRemapping())
        run = data.beforeSerialize ? !clone : StreamOf<Stream>(context).IsWritingBack();
    if (run)
        InvokeScriptSerializationCallbackOn(data, context.target);
}

// --- the tables ---

// The 28 entries, in table order: the class (corlib or engine), the entry's
// meta flags and whether it holds references.
enum EntryFunctions
{
    // A new entry needs an enumerator before kEntryCount, a row in kEntries and a case in
    // FunctionsOf. kEntryCount sizes the array, so a forgotten row would leave a zeroed last row,
    // with a null name and the functions of kEntryInt.
    kEntryInt,
    kEntryBool,
    kEntryFloat,
    kEntryString,
    kEntryVector3,
    kEntryVector2,
    kEntryQuaternion,
    kEntryColor,
    kEntryBounds,
    kEntryByte,
    kEntryInt16,
    kEntryInt64,
    kEntryChar,
    kEntryVector4,
    kEntryRect,
    kEntryMatrix,
    kEntryColor32,
    kEntryLayerMask,
    kEntryPropertyName,
    kEntryAnimationCurve,
    kEntryGradient,
    kEntryRectOffset,
    kEntrySByte,
    kEntryUInt16,
    kEntryUInt32,
    kEntryUInt64,
    kEntryDouble,
    kEntryGUIStyle,
    kEntryCount
};

struct EntryDescription
{
    EntryFunctions functions;
    // True looks the class up in the "System" namespace of the corlib image, false in
    // "OrvexEngine" of the engine image. The GUIStyle row does not use this lookup, as its class
    // comes ready from the serialization classes.
    bool corlib;
    const char* name;
    TransferMetaFlags metaFlags;
    bool holdsReferences;
};

const EntryDescription kEntries[kEntryCount] = {
    {kEntryInt, true, "Int32", 0, false},
    {kEntryBool, true, "Boolean", kMetaTreatIntegerAsBoolean, false},
    {kEntryFloat, true, "Single", 0, false},
    {kEntryString, true, "String", 0, false},
    {kEntryVector3, false, "Vector3", 0, false},
    {kEntryVector2, false, "Vector2", 0, false},
    {kEntryQuaternion, false, "Quaternion", 0, false},
    {kEntryColor, false, "Color", 0, false},
    {kEntryBounds, false, "Bounds", 0, false},
    {kEntryByte, true, "Byte", 0, false},
    {kEntryInt16, true, "Int16", 0, false},
    {kEntryInt64, true, "Int64", 0, false},
    {kEntryChar, true, "Char", 0x2000000, false},
    {kEntryVector4, false, "Vector4", 0, false},
    {kEntryRect, false, "Rect", 0, false},
    {kEntryMatrix, false, "Matrix4x4", 0, false},
    {kEntryColor32, false, "Color32", 0, false},
    {kEntryLayerMask, false, "LayerMask", 0, false},
    {kEntryPropertyName, false, "PropertyName", 0, false},
    {kEntryAnimationCurve, false, "AnimationCurve", 0, false},
    {kEntryGradient, false, "Gradient", 0, false},
    {kEntryRectOffset, false, "RectOffset", 0, false},
    {kEntrySByte, true, "SByte", 0, false},
    {kEntryUInt16, true, "UInt16", 0, false},
    {kEntryUInt32, true, "UInt32", 0, false},
    {kEntryUInt64, true, "UInt64", 0, false},
    {kEntryDouble, true, "Double", 0, false},
    {kEntryGUIStyle, false, "GUIStyle", 0, true},
};

// The two functions of one type: single moves a field of that type, and array moves the contents
// of an array after TransferScriptArrayField has fetched it.
struct FunctionPair
{
    ScriptTransferFunction single;
    ScriptArrayTransferFunction array;
};

template<class Stream, class Value>
FunctionPair Primitive()
{
    return {&TransferScriptPrimitive<Stream, Value>, &TransferScriptPrimitiveArray<Stream, Value>};
}

template<class Stream, class S>
FunctionPair Structures()
{
    return {&TransferScriptStructure<Stream, S>, &TransferScriptStructureArray<Stream, S>};
}

template<class Stream>
FunctionPair FunctionsOf(EntryFunctions entry)
{
    switch (entry)
    {
    case kEntryInt:
        return Primitive<Stream, ValueInt>();
    // Boolean and Byte move in the same way, as one aligned unsigned byte. They differ only in the
    // meta flags of their rows in kEntries.
    case kEntryBool:
    case kEntryByte:
        return Primitive<Stream, ValueUInt8>();
    case kEntryFloat:
        return Primitive<Stream, ValueFloat>();
    case kEntryString:
        return {&TransferScriptString<Stream>, &TransferScriptStringArray<Stream>};
    case kEntryVector3:
        return Primitive<Stream, ValueVector3>();
    case kEntryVector2:
        return Primitive<Stream, ValueVector2>();
    case kEntryQuaternion:
        return Primitive<Stream, ValueQuaternion>();
    case kEntryColor:
        return Primitive<Stream, ValueColor>();
    case kEntryBounds:
        return Primitive<Stream, ValueBounds>();
    case kEntryInt16:
        return Primitive<Stream, ValueSInt16>();
    case kEntryInt64:
        return Primitive<Stream, ValueSInt64>();
    // A managed Char is a 16-bit code unit, so it shares the functions of UInt16.
    case kEntryChar:
    case kEntryUInt16:
        return Primitive<Stream, ValueUInt16>();
    case kEntryVector4:
        return Primitive<Stream, ValueVector4>();
    case kEntryRect:
        return Primitive<Stream, ValueRect>();
    case kEntryMatrix:
        return Primitive<Stream, ValueMatrix>();
    case kEntryColor32:
        return Primitive<Stream, ValueColor32>();
    case kEntryLayerMask:
        return Primitive<Stream, ValueLayerMask>();
    case kEntryPropertyName:
        return Primitive<Stream, ValuePropertyName>();
    case kEntryAnimationCurve:
        return Structures<Stream, StructureCurve>();
    case kEntryGradient:
        return Structures<Stream, StructureGradient>();
    case kEntryRectOffset:
        return Structures<Stream, StructureRectOffset>();
    case kEntryGUIStyle:
        return Structures<Stream, StructureStyle>();
    case kEntrySByte:
        return Primitive<Stream, ValueSInt8>();
    case kEntryUInt32:
        return Primitive<Stream, ValueUInt32>();
    case kEntryUInt64:
        return Primitive<Stream, ValueUInt64>();
    case kEntryDouble:
        return Primitive<Stream, ValueDouble>();
    // Not a real entry. It is listed in place of a default label, so that a compiler can warn when
    // a newly added enumerator has no case.
    case kEntryCount:
        break;
    }
    return {nullptr, nullptr};
}

// The two lists run in parallel: functions[i] tells what entries[i] is. The index is not an
// enumerator value, because classes that were not found are left out of both. If PropertyName (18)
// is missing, index 18 holds AnimationCurve (19).
template<class Stream>
void FillTableFunctions(ScriptFieldConverterTable& table, const dynamic_array<EntryFunctions>& functions)
{
    for (size_t i = 0; i < table.entries.size(); ++i)
    {
        const FunctionPair pair = FunctionsOf<Stream>(functions[i]);
        table.entries[i].single = pair.single;
        table.entries[i].array = pair.array;
    }
    // These belong to no single class, so they are stored outside the entry list. They must be
    // instantiated for the same stream as the entries, as they all work on the same context.
    table.invokeCallback = &InvokeScriptSerializationCallback<Stream>;
    table.arrayField = &TransferScriptArrayField<Stream>;
    table.nestedObject.single = &TransferScriptNestedObject<Stream>;
    table.nestedObject.array = &TransferScriptNestedObjectArray<Stream>;
    table.engineObject.single = &TransferScriptObjectReference<Stream>;
    table.engineObject.array = &TransferScriptObjectReferenceArray<Stream>;
}
} // namespace

// The slot pointer must not be null, only what it points to may be. The result is read back from
// the slot, so the caller gets the object the field really holds.
MonoObject* EnsureScriptWrapper(MonoObject** slot, MonoClass* klass)
{
    if (*slot == nullptr)
        Scripting::StoreManagedReference(slot, NewScriptObjectWithConstructor(klass));
    return *slot;
}

// Looks the method up by name on the object's own class at each call. A null style or a class
// without the method is passed over silently.
void InvokeStyleAfterDeserialize(MonoObject* style)
{
    if (style == nullptr)
        return;
    ScriptingMethod method =
        Scripting::FindMethodInClass(g_MonoFunctions.mono_object_get_class(style), "InternalOnAfterDeserialize", 0, 0);
    if (!method)
        return;
    ManagedMethodCall call = ManagedMethodCall::ScriptingInvocationOnClass(style, method);
    call.Invoke(nullptr);
}

// Each call allocates a new table and hands it to the caller; nothing is cached here. First the
// classes are looked up, then the functions for the one stream class are filled in.
ScriptFieldConverterTable* CreateScriptFieldConverterTable(ScriptTransferKind kind)
{
    const ScriptSerializationClasses& classes = GetScriptSerializationClasses();
    ScriptFieldConverterTable* table = ORVEX_NEW(ScriptFieldConverterTable, kMemSerialization);
    table->entries.set_label(kMemSerialization);
    // Needed only until the functions are filled in. It remembers which row of kEntries each table
    // entry came from, since the entry itself does not store that.
    dynamic_array<EntryFunctions> functions(kMemTempAlloc);
    for (const EntryDescription& entry : kEntries)
    {
        MonoClass* klass = nullptr;
        if (entry.functions == kEntryGUIStyle)
            klass = classes.guiStyle;
        else if (entry.corlib)
            klass = g_MonoFunctions.mono_class_from_name(classes.corlibImage, "System", entry.name);
        else if (classes.engineImage != nullptr)
            klass = g_MonoFunctions.mono_class_from_name(classes.engineImage, "OrvexEngine", entry.name);
        // A class the engine assembly lacks has no entry.
        if (klass == nullptr)
            continue;
        ScriptFieldConverter& converter = table->entries.emplace_back();
        converter.klass = klass;
        converter.metaFlags = entry.metaFlags;
        converter.holdsReferences = entry.holdsReferences;
        // Must stay paired with the emplace_back above, as FillTableFunctions matches the two
        // lists by index.
        functions.push_back(entry.functions);
    }
    // References to engine objects have a converter of their own, and it is marked as holding
    // references so that it counts for remapping.
    table->engineObject.klass = classes.engineObject;
    table->engineObject.holdsReferences = true;
    // No one class stands for nested objects, so the class is left null.
    table->nestedObject.klass = nullptr;
    table->nestedObject.holdsReferences = false;
    switch (kind)
    {
    case kScriptTransferRead:
        FillTableFunctions<BinaryStreamReader>(*table, functions);
        break;
    case kScriptTransferReadSwapped:
        FillTableFunctions<BinaryStreamReaderSwapped>(*table, functions);
        break;
    case kScriptTransferWrite:
        FillTableFunctions<BinaryStreamWriter>(*table, functions);
        break;
    case kScriptTransferMatchingRead:
        FillTableFunctions<TypeTreeMatchingReader>(*table, functions);
        break;
    case kScriptTransferTypeTree:
        FillTableFunctions<TypeTreeBuilder>(*table, functions);
        break;
    case kScriptTransferRemap:
        FillTableFunctions<ObjectReferenceRemapper>(*table, functions);
        break;
    default:
        break;
    }
    return table;
}

// --- the entry points ---

void TransferScriptFieldsRead(BinaryStreamReader& stream, MonoObject* instance, MonoClass* klass,
                              ScriptSerializationInfo* info)
{
    // From here on the stream travels as an untyped pointer, and the kind is what tells which
    // class it points to. The flags are copied along with it, so functions can test them through
    // the context without knowing the stream class.
    TransferScriptFields(kScriptTransferRead, &stream, stream.GetFlags(), instance, klass, info);
}

void TransferScriptFieldsReadSwapped(BinaryStreamReaderSwapped& stream, MonoObject* instance, MonoClass* klass,
                                     ScriptSerializationInfo* info)
{
    TransferScriptFields(kScriptTransferReadSwapped, &stream, stream.GetFlags(), instance, klass, info);
}

void TransferScriptFieldsWrite(BinaryStreamWriter& stream, MonoObject* instance, MonoClass* klass,
                               ScriptSerializationInfo* info)
{
    TransferScriptFields(kScriptTransferWrite, &stream, stream.GetFlags(), instance, klass, info);
}

void TransferScriptFieldsMatchingRead(TypeTreeMatchingReader& stream, MonoObject* instance, MonoClass* klass,
                                      ScriptSerializationInfo* info)
{
    TransferScriptFields(kScriptTransferMatchingRead, &stream, stream.GetFlags(), instance, klass, info);
}

void TransferScriptFieldsTypeTree(TypeTreeBuilder& stream, MonoObject* instance, MonoClass* klass,
                                  ScriptSerializationInfo* info)
{
    // Goes through the same call as the readers and the writer, but the functions only describe
    // the fields and run no script callbacks.
    TransferScriptFields(kScriptTransferTypeTree, &stream, stream.GetFlags(), instance, klass, info);
}

void TransferScriptFieldsRemapPPtrs(ObjectReferenceRemapper& stream, MonoObject* instance, MonoClass* klass,
                                    ScriptSerializationInfo* info)
{
    TransferScriptFields(kScriptTransferKeyRemapReferences, &stream, stream.GetFlags(), instance, klass, info);
}
