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
// A form named as a game's shader (SetVulkanGameProgram) takes that game's
// modules.
std::vector<uint8_t> MakeVulkanBuiltinProgramBlob(const SerializedShader& form, std::string* error = nullptr);

// The SPIR-V modules of a game's own shader `shaderName`, compiled from its
// GLSL, for every pass of its form; kept for the process (one thread).
void SetVulkanGameProgram(const std::string& shaderName, std::vector<uint32_t> vertex, std::vector<uint32_t> fragment);
// The built-in vertex stage (object position through the per-draw
// matrices), for a game's shader without a vertex stage of its own.
std::vector<uint32_t> BuiltinVulkanVertexModule();
