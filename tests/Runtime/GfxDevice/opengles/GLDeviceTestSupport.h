#pragma once

// What the suites that run the OpenGL device on llvmpipe share: the device
// made with its start-up print kept aside, and a test GL program (core or
// ES text of tests/Runtime/GfxDevice/opengles/glsl) made through the
// device's API layer.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"

// The device of the renderer (17 core, 11 ES); what its creation printed
// goes into `printed`.
inline GfxDeviceGLES* CreateQuietGLDevice(int32_t renderer, std::string& printed)
{
    testing::internal::CaptureStdout();
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(renderer));
    printed = testing::internal::GetCapturedStdout();
    return device;
}

// The program of `<folder>/<name>.glsl`, or of `<name>_es.glsl` at ES; what
// its creation printed goes into `log`.
inline GpuProgramGLES* LoadGLTestProgram(ApiGLES& api, const std::string& folder, const char* name, bool es,
                                         const char* shaderName, GpuProgramOwnerGLES& owner, std::string& log)
{
    std::ifstream file(folder + "/" + name + (es ? "_es.glsl" : ".glsl"), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    owner.shaderName = shaderName;
    testing::internal::CaptureStdout();
    GpuProgramGLES* program = CreateGpuProgramGLES(api, source.data(), source.size(), owner);
    log = testing::internal::GetCapturedStdout();
    return program;
}

// Names numbered in order of first sight: the interning hook of suites whose
// device buffers and program blocks must meet by name.
inline int32_t InternTestShaderName(const char* name)
{
    static std::vector<std::string> seen;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == name)
            return static_cast<int32_t>(i);
    seen.emplace_back(name);
    return static_cast<int32_t>(seen.size() - 1);
}
