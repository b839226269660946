#pragma once

// The programs of the sample's built-in shaders, shared by the Vulkan and
// OpenGL program writers: for each shader (and pass and variant, where they
// differ) its vertex and fragment modules, each as the SPIR-V the build
// compiled and the GLSL text it was compiled from with its defines.

#include <cstddef>
#include <cstdint>
#include <string>

struct SampleStageModule
{
    const uint32_t* words = nullptr;
    size_t count = 0;
    const char* glsl = nullptr;
    // Comma-separated defines the module was compiled under.
    const char* glDefines = "";
};

// The modules the table gives a form's pass and variant (keywords sorted,
// blank-separated): the built-in vertex stage and the error fragment stage
// when no row names them.
void FindSamplePrograms(const char* shader, const char* pass, const std::string& keywords, SampleStageModule& vertex,
                        SampleStageModule& fragment);
// Every row of the table, then the built-in vertex and error fragment pair.
void ForEachSampleProgram(void (*visit)(void* user, const char* shader, const char* pass, const char* keywords,
                                        const SampleStageModule& vertex, const SampleStageModule& fragment),
                          void* user);
