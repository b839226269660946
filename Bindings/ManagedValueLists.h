#pragma once

// Managed arrays and System.Collections.Generic.List<T> of plain values
// (numbers, vectors, colours, matrices) as the mesh and property-array
// calls read and fill them. List fields ("_items", "_size", "_version") are
// found by name in the list's own class; element addresses come from the
// runtime; counts given by scripts are checked against the array's length
// in 64 bits before any byte is read.
//
// Threading: the managed caller's thread.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"

struct ReflectionProbeBlendInfo;

namespace Bindings
{
// The address of element 0 when the array holds at least `count` elements
// of `elementSize` bytes (as the runtime lays them out); null otherwise
// (a null array is fine for a count of 0).
const void* ValueArrayElements(MonoArray* array, uint64_t count, uint32_t elementSize);
// A new array of `elementClass` with the values; null for a null class.
MonoArray* NewValueArrayOf(MonoClass* elementClass, const void* values, uint32_t count, uint32_t elementSize);
// The list's backing array grows to exactly `count` when shorter (a new
// array of the list's element class); the values are copied into elements
// 0 .. count - 1, its size becomes `count` and its version goes up. False
// (with an error) for an object that is no such list.
bool FillValueList(MonoObject* list, const void* values, uint32_t count, uint32_t elementSize);
// The list's first element and its size (`count`), when its backing array
// holds that many elements of `elementSize`; null (count 0) otherwise.
const void* ValueListElements(MonoObject* list, uint32_t elementSize, uint32_t& count);
// The list's first element and the number of elements it has that its
// backing array holds too (min(size, array length), `count`); null (count 0)
// for a null or empty list or elements of another size.
const void* ValueListElementsUpTo(MonoObject* list, uint32_t elementSize, uint32_t& count);
// The list's backing array (null for a null list); the static
// ExtractArrayFromList of the classes with list overloads.
MonoArray* ExtractArrayFromList(MonoObject* list);
// Sets the list's size; refused (with an error) beyond its backing array's
// length or below 0.
void ResizeList(MonoObject* list, int32_t size);
// A script List<ReflectionProbeBlendInfo> filled with the probes (their
// wrappers) and weights, as FillValueList fills it.
void FillReflectionProbeBlendList(MonoObject* list, const ReflectionProbeBlendInfo* probes, uint32_t count);
} // namespace Bindings
