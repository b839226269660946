#pragma once

// The OpenGL programs of the sample's built-in shaders, made from the same
// GLSL sources as their Vulkan programs (tools/sample/vulkan/): each
// variant's vertex sub-program carries one GL program text with a VERTEX and
// a FRAGMENT section (GLSL 150 for OpenGL core, 300 es for OpenGL ES 3), its
// fragment sub-program the empty program. The device reads the parameter
// layout back from the linked program, so the entries carry none.

#include <cstdint>
#include <string>
#include <vector>

struct SerializedShader;

// The GL program text of a Vulkan vertex and fragment source pair: the
// sources' own version lines and binding qualifiers dropped, the vertex
// inputs renamed after the GL attribute table ("in_POSITION0" ...), the
// clip-space turns that only Vulkan needs left out, the defines given
// (comma-separated) ahead of each stage.
std::string MakeGLProgramText(const char* vertex, const char* fragment, const char* vertexDefines,
                              const char* fragmentDefines, bool es);

// The GLSL stages of a game's own shader `shaderName` (Vulkan GLSL, as the
// builder compiles them for Vulkan), used for every variant of its form; an
// empty vertex text takes the built-in vertex stage. Kept for the process
// (one thread).
void SetGLGameProgram(const std::string& shaderName, std::string vertex, std::string fragment);

// The platform block of a GL renderer for a built-in form: entry 2j the
// vertex and 2j + 1 the fragment sub-program of the form's variant j, for
// the records of `programType`. Empty (and `error` says why) when a record
// is out of the blob's order.
std::vector<uint8_t> MakeGLBuiltinProgramBlob(const SerializedShader& form, int32_t programType, bool es,
                                              std::string* error = nullptr);
