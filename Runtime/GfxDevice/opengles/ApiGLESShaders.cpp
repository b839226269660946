/*
 * Compiles shaders, links them into programs and reports failures. Starting work and checking it
 * are separate: CreateShader and LinkProgram issue the GL calls without asking for the outcome,
 * and CheckShader and CheckProgram query it later, which lets a driver work in the meantime. A
 * graphics program is created with its shaders attached and must then be linked, whereas a compute
 * program is linked at creation. A failed check logs what GL reports, passes the object on for
 * deletion and returns false.
 */
#include <string>

#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

using namespace gles;

namespace
{
// Parallel to kShaderTypes: StageOfShaderType finds an index there, and CheckShader uses it here,
// so both must keep the same order.
const char* const kStageNames[6] = {"vertex shader",
                                    "tessellation control shader",
                                    "tessellation evaluation shader",
                                    "geometry evaluation shader",
                                    "fragment evaluation shader",
                                    "compute evaluation shader"};

int32_t StageOfShaderType(GLint type)
{
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        if (static_cast<GLint>(kShaderTypes[stage]) == type)
            return stage;
    }
    return -1;
}
} // namespace

// The stage indexes kShaderTypes unchecked, so it must be valid. The null length array tells GL
// that source ends at its terminating zero. The counter includes compilations that later turn out
// to have failed.
GLuint ApiGLES::CreateShader(int32_t stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(kShaderTypes[stage]);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    ++m_ShaderCompileCount;
    return shader;
}

// Resets the handle to -1 even if it was 0. GL keeps a shader that is still attached to a program
// until it is detached, so deleting it early does not break that program.
void ApiGLES::DeleteShader(GLint& shader)
{
    if (shader != 0 && shader != -1)
        gl.glDeleteShader(static_cast<GLuint>(shader));
    shader = -1;
}

GLuint ApiGLES::CreateProgram()
{
    return gl.glCreateProgram();
}

GLuint ApiGLES::CreateProgramWithShaders(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment)
{
    const GLuint program = gl.glCreateProgram();
    // The hint takes effect at the next link, so it has to be set before LinkProgram is called.
    if (GetGraphicsCaps().gl.hasProgramBinary)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    // A 0 stands for an absent stage, such as hull and domain without tessellation.
    for (GLuint shader : {vertex, hull, domain, geometry, fragment})
    {
        if (shader != 0)
            gl.glAttachShader(program, shader);
    }
    return program;
}

GLuint ApiGLES::CreateComputeProgram(GLuint shader)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(GLuint program)
{
    gl.glLinkProgram(program);
}

// Asking for the compile status may wait for the driver to finish compiling. On failure the handle
// comes back as -1.
bool ApiGLES::CheckShader(GLint& shader)
{
    const GLuint name = static_cast<GLuint>(shader);
    GLint status = 0;
    gl.glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetShaderiv(name, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        // GL's length already counts the terminating zero; the extra byte keeps the buffer
        // terminated and gives a valid size for c_str.
        std::string log(static_cast<size_t>(logLength) + 1, '\0');
        gl.glGetShaderInfoLog(name, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        gl.glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            std::string source(static_cast<size_t>(sourceLength) + 1, '\0');
            gl.glGetShaderSource(name, sourceLength, nullptr, source.data());
            GLint type = 0;
            gl.glGetShaderiv(name, GL_SHADER_TYPE, &type);
            // A type not in the table gives -1, which must not reach kStageNames and is printed as
            // "unknown shader".
            const int32_t stage = StageOfShaderType(type);
            ConsolePrintf("-------- Shader compilation failed\n");
            PrintToConsoleLines(source.c_str(), -1);
            ConsolePrintf("-------- failed compiling:\n");
            PrintToConsoleLines(stage >= 0 ? kStageNames[stage] : "unknown shader", -1);
        }
        ConsolePrintf("%s\n", log.c_str());
    }
    else
    {
        ORVEX_ERROR("GLSL compilation failed, no infolog provided");
    }
    DeleteShader(shader);
    return false;
}

// Follows the pattern of CheckShader for the link status, but must come after the link: a program
// that was not linked reports failure and is passed to DeleteProgram.
bool ApiGLES::CheckProgram(GLint& program)
{
    const GLuint name = static_cast<GLuint>(program);
    GLint status = 0;
    gl.glGetProgramiv(name, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    gl.glGetProgramiv(name, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        std::string log(static_cast<size_t>(logLength) + 1, '\0');
        gl.glGetProgramInfoLog(name, logLength, nullptr, log.data());
        ORVEX_ERROR("-------- GLSL link error: %s\n\n", log.c_str());
    }
    else
    {
        ORVEX_ERROR("-------- GLSL link failed, no info log provided.");
    }
    DeleteProgram(program);
    return false;
}
