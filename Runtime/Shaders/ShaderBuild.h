#pragma once

// The build of a shader's runtime form from its parsed form (Shader.h runs
// it once per load): the default property values, the sub-shaders with
// their normal, use and grab passes, then the fallback's sub-shaders and the
// check of the named dependencies. Passes taken from other shaders (use
// passes, fallback copies) are shared by reference, never copied.
//
// Shaders named by a fallback, a use pass or a dependency are found with
// FindShaderForDependency (Shader.h); a found shader that still needs its
// build is built first, so a cycle of fallbacks finds the shader being built
// without a runtime form and reports it instead of recursing.
//
// Console messages (no log entry): "Shader '%s': fallback shader '%s' not
// found", "... failed to set fallback shader ...", "... dependency '%s'
// shader '%s' not found".
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class RuntimeShader;
class Shader;
class ShaderPass;
class ShaderPropertySheet;
class SubShader;
class SerializedPass;
struct SerializedProperties;
struct SerializedSubShader;

// A new sheet (reference count 1, label Shader) with the declared defaults:
// floats, vectors (colours and gamma-flagged ones marked as colours) and
// textures with their declared default name and dimension.
ShaderPropertySheet* CreateDefaultPropertySheet(const SerializedProperties& properties);

// A normal pass with its render state, tags and programs; null for a
// "DEFERRED" pass on a device without deferred shading.
ShaderPass* CreateRuntimePass(const SerializedPass& serialized, Shader* shader);
ShaderPass* CreateGrabPass(const SerializedPass& serialized);
// Appends, with a reference each, the passes "<shader>/<pass>" names in the
// first sub-shader of that shader; nothing for a name without a '/' after
// its first character.
void ResolveUsePass(const char* useName, dynamic_array<ShaderPass*>& passes, dynamic_array<PPtr<Shader>>& dependencies,
                    bool baked);
// Null when a use pass resolved to nothing.
SubShader* CreateRuntimeSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies,
                                  bool baked, Shader* shader);

// The first pass, over the sub-shaders in order, whose LightMode is
// `lightMode`, and its index in its sub-shader; null and 0 when none.
ShaderPass* FindFirstPassWithLightMode(const RuntimeShader& runtimeShader, int32_t lightMode, int32_t& index);
