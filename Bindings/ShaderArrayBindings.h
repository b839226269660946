#pragma once

// The property-array reads that the material, global-value and property
// block calls share, and the registrar of the material and global-value
// array calls (run from the graphics group's MaterialPropertyBlock entry,
// the property-sheet class they share).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace Bindings
{
// The element bytes of a property kind's arrays (4, 16 or 64).
uint32_t PropertyArrayElementSize(ShaderPropertyKind kind);
// A new array (float[], Vector4[] or Color[], Matrix4x4[]) of the sheet's
// array property; null when the sheet lacks it or it is empty.
MonoArray* NewPropertyArray(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, bool colors);
// Fills the list with the sheet's array property (emptied when missing); a
// null list raises ArgumentNullException "values".
void FillPropertyList(const ShaderPropertySheet* sheet, int32_t name, ShaderPropertyKind kind, MonoObject* list);
} // namespace Bindings

void RegisterShaderPropertyArrayBindings();
