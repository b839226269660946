#pragma once

// Hand-made engine shaders with a Vulkan program, for the checks that draw
// on the Vulkan device without the built-in resource files: the GLSL of a
// check's glsl/ folder compiled at build time (glslangValidator --vn) into
// word arrays, packed into one pass's program blob (the vertex sub-program
// carries the whole program and the parameter layout of both stages, the
// fragment sub-program is empty), stored as a Shader object's bytes, read
// back as loading would, built, and made findable by name through a script
// mapper in its manager slot.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tools/shaders/ShaderBaker.h"

class Shader;
class SerializedPass;
struct SerializedShader;

// Binding words: the binding, the set in bits 16.., the using stages from
// bit 26 (vertex) and 27 (fragment).
inline constexpr uint32_t kVulkanTestVertexStage = 1u << 26;
inline constexpr uint32_t kVulkanTestFragmentStage = 1u << 27;
// Binding kinds of the entry's binding table.
inline constexpr int32_t kVulkanTestBindingTexture = 0;
inline constexpr int32_t kVulkanTestBindingConstantBuffer = 1;
// Program inputs 12.. are vertex input locations 0..
inline constexpr int32_t kVulkanTestInputLocation0 = 12;

struct VulkanTestModule
{
    const uint32_t* words = nullptr;
    size_t count = 0;
};

template<size_t N>
VulkanTestModule VulkanTestModuleOf(const uint32_t (&words)[N])
{
    return {words, N};
}

// One pass's program and the layout of its stages: the vertex channels and
// their program inputs, the constant groups after the (empty) group of loose
// values, and the bindings (constant buffers and textures).
struct VulkanTestProgram
{
    VulkanTestModule vertex;
    VulkanTestModule fragment;
    std::vector<std::pair<int32_t, int32_t>> channels;
    std::vector<BakedEntryGroup> groups;
    std::vector<BakedEntryBinding> bindings;
};

// The program of the `vertex` and `fragment` stages with the vertex
// channels `channels` (channel, program input), and the per-draw constants
// every test program's vertex stage reads at binding 0 ("OrvexPerDraw":
// "orvex_ObjectToWorld", then "orvex_MatrixVP").
inline constexpr int32_t kVulkanTestPerDrawBinding = 0;
VulkanTestProgram MakeVulkanTestProgram(const VulkanTestModule& vertex, const VulkanTestModule& fragment,
                                        std::vector<std::pair<int32_t, int32_t>> channels);

// The constant buffer `name` of the 4-float parameters `vectors`, 16 bytes
// apart in their order, bound at `binding` for `stage`
// (kVulkanTest*Stage).
void AddVulkanTestVectorGroup(VulkanTestProgram& program, const char* name, std::initializer_list<const char*> vectors,
                              int32_t binding, uint32_t stage);

// A 2D texture property of `form`, "white" by default.
void AddVulkanTestTextureProperty(SerializedShader& form, const char* name);
// A colour property of `form`, white by default.
void AddVulkanTestColorProperty(SerializedShader& form, const char* name);

// A new pass of the form's first sub-shader (made when the form has none)
// with its culling, depth test and depth write and the light mode tag
// `lightMode` (none when null).
SerializedPass& AddVulkanTestPass(SerializedShader& form, const char* name, const char* lightMode, float culling,
                                  float zTest, bool zWrite);

// Gives `pass` its Vulkan vertex and fragment sub-program records (blob
// entries 0 and 1) with the program's channels bound.
void AddVulkanTestSubPrograms(SerializedPass& pass, const VulkanTestProgram& program);

// The built shader of `form` (one sub-shader with one pass whose records
// AddVulkanTestSubPrograms made) and `program`, registered under the form's
// name, or null (told on stderr) when it could not be made or is not
// supported on the device.
Shader* InstallVulkanTestShader(SerializedShader& form, const VulkanTestProgram& program);
