#pragma once

// The attribute queries the component rules ask of script classes: which
// components a script requires, which class of its ancestry allows one
// instance per game object, and its default execution order. Each query is
// one call of a static method of the engine assembly's AttributeHelperEngine
// with the class's System.Type; an exception is logged and answers "no
// attribute". The required-components and one-per-game-object queries fill
// the object model's script component hooks (InstallScriptingRuntimeHooks).
//
// Threading: main thread, attached to the scripting domain.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

typedef struct _MonoClass MonoClass;

namespace ManagedAttributeManager
{
// Appends the classes the script's required-components attributes name.
void GetRequiredComponents(MonoClass* klass, dynamic_array<MonoClass*>& out);
// The class of the ancestry (the class itself included) that disallows
// multiple instances; null for none.
MonoClass* GetParentTypeDisallowingMultipleInclusion(MonoClass* klass);
// 0 without the attribute or when the call throws.
int32_t GetDefaultExecutionOrderFor(MonoClass* klass);
} // namespace ManagedAttributeManager
