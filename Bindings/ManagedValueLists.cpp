/*
 * Moves blocks of values between native memory and managed arrays or lists with plain memory
 * copies instead of one managed call per element. A list is reached through its fields _items,
 * _size and _version, found by name on the object's class, so another kind of object is reported
 * as an error. The reading functions return a pointer into the managed array itself, and only if
 * the runtime's element size equals the caller's. Valid elements are counted by _size, as the
 * backing array is often longer. A fill may replace that array, so element pointers taken earlier
 * must not be used for the list afterwards.
 */
#include "Bindings/ManagedValueLists.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// The runtime's element size of the array, 0 when it cannot tell.
uint32_t ElementSizeOf(MonoArray* array)
{
    // A result of 0 matches no real element size, so callers treat an unknown class like a
    // mismatch.
    MonoClass* arrayClass = g_MonoFunctions.mono_object_get_class(reinterpret_cast<MonoObject*>(array));
    return arrayClass != nullptr ? uint32_t(g_MonoFunctions.mono_array_element_size(arrayClass)) : 0u;
}
} // namespace

// The count is the number of elements the caller needs, not the exact length: with an array of 8,
// a count of 3 is accepted and 9 gives null. Nothing is copied.
const void* Bindings::ValueArrayElements(MonoArray* array, uint64_t count, uint32_t elementSize)
{
    if (array == nullptr)
        return nullptr;
    if (ElementSizeOf(array) != elementSize || uint64_t(Scripting::GetArrayLength(array)) < count)
        return nullptr;
    return Scripting::GetArrayElementPtr(array, 0, int(elementSize));
}

MonoArray* Bindings::NewValueArrayOf(MonoClass* elementClass, const void* values, uint32_t count, uint32_t elementSize)
{
    if (elementClass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(elementClass, count);
    // With a count of 0 the values are never touched and may be null. If the element sizes differ,
    // the array is returned without the values copied in.
    if (array == nullptr || count == 0 || ElementSizeOf(array) != elementSize)
        return array;
    // Widened before multiplying: 300000000 elements of 16 bytes are 4800000000 bytes, more than
    // 32 bits hold.
    std::memcpy(Scripting::GetArrayElementPtr(array, 0, int(elementSize)), values, size_t(count) * elementSize);
    return array;
}

namespace
{
// The list's backing array and size (false, with an error, for an object
// that is no list).
bool ReadListFields(MonoObject* list, MonoArray*& items, int32_t& size)
{
    // The two outputs are written only on success; after an error they keep the values the caller
    // gave them.
    MonoClass* listClass = g_MonoFunctions.mono_object_get_class(list);
    MonoClassField* itemsField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_size");
    ORVEX_ERROR_RETURN(itemsField != nullptr && sizeField != nullptr, false,
                       "The list to read has no _items and _size fields");
    const char* base = reinterpret_cast<const char*>(list);
    std::memcpy(&items, base + g_MonoFunctions.mono_field_get_offset(itemsField), sizeof(items));
    std::memcpy(&size, base + g_MonoFunctions.mono_field_get_offset(sizeField), sizeof(size));
    return true;
}
} // namespace

const void* Bindings::ValueListElements(MonoObject* list, uint32_t elementSize, uint32_t& count)
{
    // Cleared first, so each early return pairs the null pointer with a count of 0.
    count = 0;
    MonoArray* items = nullptr;
    int32_t size = 0;
    // The order matters, since the fields may be read only from a list that is not null. An empty
    // list also ends here and looks to the caller the same as a failure.
    if (list == nullptr || !ReadListFields(list, items, size) || size <= 0)
        return nullptr;
    // A list of 5 in an array of 8 passes and gives a count of 5. A _size above the array's length
    // gives null.
    const void* elements = ValueArrayElements(items, uint64_t(size), elementSize);
    if (elements != nullptr)
        count = uint32_t(size);
    return elements;
}

// The lenient form of ValueListElements: a _size beyond the backing array shortens the result
// instead of refusing it.
const void* Bindings::ValueListElementsUpTo(MonoObject* list, uint32_t elementSize, uint32_t& count)
{
    count = 0;
    MonoArray* items = nullptr;
    int32_t size = 0;
    if (list == nullptr || !ReadListFields(list, items, size) || size <= 0 || items == nullptr ||
        ElementSizeOf(items) != elementSize)
        return nullptr;
    // With a _size of 10 and an array of 4, the caller gets 4 elements.
    const uint32_t held = std::min<uint32_t>(uint32_t(size), uint32_t(Scripting::GetArrayLength(items)));
    if (held == 0)
        return nullptr;
    count = held;
    return Scripting::GetArrayElementPtr(items, 0, int(elementSize));
}

// Replaces the list's whole content. All checks, and the allocation if one is needed, come before
// the first write, so a false result means the list is as it was.
bool Bindings::FillValueList(MonoObject* list, const void* values, uint32_t count, uint32_t elementSize)
{
    if (list == nullptr)
        return false;
    MonoClass* listClass = g_MonoFunctions.mono_object_get_class(list);
    MonoClassField* itemsField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_size");
    MonoClassField* versionField = g_MonoFunctions.mono_class_get_field_from_name(listClass, "_version");
    ORVEX_ERROR_RETURN(itemsField != nullptr && sizeField != nullptr && versionField != nullptr, false,
                       "The list to fill has no _items, _size and _version fields");
    // The fields' offsets count from the object's start, header included.
    char* base = reinterpret_cast<char*>(list);
    MonoObject** itemsSlot = reinterpret_cast<MonoObject**>(base + g_MonoFunctions.mono_field_get_offset(itemsField));
    MonoArray* items = reinterpret_cast<MonoArray*>(*itemsSlot);
    ORVEX_ERROR_RETURN(items != nullptr, false, "The list to fill has no backing array");
    MonoClass* arrayClass = g_MonoFunctions.mono_object_get_class(reinterpret_cast<MonoObject*>(items));
    ORVEX_ERROR_RETURN(ElementSizeOf(items) == elementSize, false, "The list to fill holds elements of another size");
    // Grows to exactly count. The old elements are not carried over because they are about to be
    // overwritten; an array that is long enough is kept, and its slots past count are not cleared.
    if (Scripting::GetArrayLength(items) < count)
    {
        // The element class comes from the old array, so the new one fits the list's type.
        items = Scripting::NewArray(g_MonoFunctions.mono_class_get_element_class(arrayClass), count);
        ORVEX_ERROR_RETURN(items != nullptr, false, "The list to fill could not grow");
        // The array reference is stored through StoreManagedReference, not with memcpy like the
        // two integers, as it is a store the garbage collector may have to know about.
        Scripting::StoreManagedReference(itemsSlot, reinterpret_cast<MonoObject*>(items));
    }
    if (count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(items, 0, int(elementSize)), values, size_t(count) * elementSize);
    const int32_t size = int32_t(count);
    std::memcpy(base + g_MonoFunctions.mono_field_get_offset(sizeField), &size, sizeof(size));
    int32_t version = 0;
    char* versionAddress = base + g_MonoFunctions.mono_field_get_offset(versionField);
    std::memcpy(&version, versionAddress, sizeof(version));
    // A changed version makes an enumerator already running over the list fail at its next step
    // instead of mixing old and new elements.
    ++version;
    std::memcpy(versionAddress, &version, sizeof(version));
    return true;
}

namespace
{
// The list's field of that name; null (with an error) for an object that is
// no such list.
MonoClassField* ListField(MonoObject* list, const char* name)
{
    MonoClassField* field =
        g_MonoFunctions.mono_class_get_field_from_name(g_MonoFunctions.mono_object_get_class(list), name);
    ORVEX_ERROR_RETURN(field != nullptr, nullptr, "The object is no list (it has no %s field)", name);
    return field;
}

// The field must come from this list's own class, because its offset is applied to the object
// without a further check.
MonoArray* ListItems(MonoObject* list, MonoClassField* itemsField)
{
    MonoArray* items;
    std::memcpy(&items, reinterpret_cast<const char*>(list) + g_MonoFunctions.mono_field_get_offset(itemsField),
                sizeof(items));
    return items;
}
} // namespace

// Returns the backing array itself, not a copy. Its length is the capacity, so the caller needs
// the list's size to know how many elements count.
MonoArray* Bindings::ExtractArrayFromList(MonoObject* list)
{
    if (list == nullptr)
        return nullptr;
    MonoClassField* itemsField = ListField(list, "_items");
    return itemsField != nullptr ? ListItems(list, itemsField) : nullptr;
}

// Changes only _size and never allocates. In an array of 8, going from 3 to 5 brings slots 3 and 4
// into view with whatever they hold; asking for 9 logs an error and changes nothing.
void Bindings::ResizeList(MonoObject* list, int32_t size)
{
    if (list == nullptr)
        return;
    MonoClassField* itemsField = ListField(list, "_items");
    MonoClassField* sizeField = ListField(list, "_size");
    if (itemsField == nullptr || sizeField == nullptr)
        return;
    MonoArray* items = ListItems(list, itemsField);
    // A missing array counts as length 0, so a size of 0 is still accepted.
    const uint64_t length = items != nullptr ? uint64_t(Scripting::GetArrayLength(items)) : 0;
    ORVEX_ERROR_RETURN_VOID(size >= 0 && uint64_t(size) <= length,
                            "The list cannot hold %d elements (its array holds %llu)", size,
                            static_cast<unsigned long long>(length));
    std::memcpy(reinterpret_cast<char*>(list) + g_MonoFunctions.mono_field_get_offset(sizeField), &size, sizeof(size));
}

void Bindings::FillReflectionProbeBlendList(MonoObject* list, const ReflectionProbeBlendInfo* probes, uint32_t count)
{
    // The managed ReflectionProbeBlendInfo: the probe's wrapper and its weight.
    struct ManagedProbeBlendInfo
    {
        // Order and types must mirror the managed struct, as the elements are copied byte for
        // byte. With 8-byte pointers the struct takes 16 bytes: 8, 4 and 4 of padding.
        MonoObject* probe;
        float weight;
    };
    dynamic_array<ManagedProbeBlendInfo> values(kMemTempAlloc);
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(ManagedProbeBlendInfo{Scripting::ScriptingWrapperFor(probes[i].probe), probes[i].weight});
    // FillValueList compares this size with the list's elements and leaves a list that does not
    // match unchanged. The result is not passed on, since this function returns nothing.
    FillValueList(list, values.data(), uint32_t(values.size()), uint32_t(sizeof(ManagedProbeBlendInfo)));
}
