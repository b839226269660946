#pragma once

// The Vulkan programs of the sample's built-in shaders, from the GLSL sources
// in tools/sample/vulkan/ (compiled for Vulkan 1.0 at build time, the lit
// shader's variants from one source under their keywords' defines): each
// variant's vertex sub-program carries its whole program blob (SMOL-V vertex and
// fragment stages behind the 44-byte header) with the parameter layout of all
// its stages, and its fragment sub-program the empty program. The packed
// binding words (binding, set, using stages) and the constant buffers' member
// offsets are read from the modules' decorations, not written here.

#include <cstdint>
#include <string>
#include <vector>

struct SerializedShader;

// The platform block of the Vulkan renderer for a built-in form: entry 2j the
// vertex and 2j + 1 the fragment sub-program of the form's variant j. Empty (and `error`
// says why) when a module declares something the reflection does not read.
std::vector<uint8_t> MakeVulkanBuiltinProgramBlob(const SerializedShader& form, std::string* error = nullptr);
