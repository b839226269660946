#pragma once

// The stand-in GL driver of the back end's suites: a recording shim for
// every slot of the entry-point table (each call kept with its arguments as
// integers), the driver's strings, extension lists and limits answered from
// tables, a queue of pending errors; and a recording resolver that answers a
// listed name with the slot's shim (or a distinct token for names no slot
// carries), installed as GLSystemFunctions' wglGetProcAddress.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/opengles/ApiGLES.h"

struct GLTestCall
{
    int slot;
    std::vector<int64_t> args;
};

struct GLTestDriver
{
    std::string vendor = "Test Vendor";
    std::string renderer = "Test Renderer";
    std::string version = "4.5 (Core Profile) Test";
    // The GL_EXTENSIONS string when set, else the list joined with blanks.
    bool hasExtensionString = true;
    std::string extensionString;
    std::vector<std::string> extensions;
    std::map<GLenum, GLint> integers;
    std::vector<GLenum> pendingErrors;
    GLenum framebufferStatus = 0x8CD5;
    std::vector<GLTestCall> calls;
    // Shaders and programs: names are handed out from 500; a shader whose
    // GL type is listed fails to compile with the info log; the program
    // queries answer from the table (the link status 1 unless set).
    std::set<GLenum> failingShaderTypes;
    std::string compileLog;
    std::map<GLuint, GLenum> shaderTypes;
    std::map<GLuint, std::string> shaderSources;
    std::map<GLenum, GLint> programIntegers;
    std::string linkLog;
    // The linked program's interface, as GL would enumerate it: uniforms
    // (location -1 for block members and counters), uniform and storage
    // blocks, atomic counter buffer bindings. The counts of
    // glGetProgramiv and glGetProgramInterfaceiv are the table sizes.
    struct Uniform
    {
        std::string name;
        GLint size = 1;
        GLenum type = 0;
        GLint location = -1;
        GLint block = -1;
        GLint offset = -1;
        GLint atomicBuffer = -1;
        // glGetUniformiv's answer (an image's unit).
        GLint value = 0;
    };
    struct Block
    {
        std::string name;
        GLint size = 0;
        GLint binding = 0;
    };
    std::vector<Uniform> uniforms;
    std::vector<Block> uniformBlocks;
    std::vector<Block> storageBlocks;
    std::vector<GLint> atomicCounterBindings;
    // glBindAttribLocation's (program, location, name), in call order.
    std::vector<std::tuple<GLuint, GLuint, std::string>> attributeBindings;
    // The names the resolver answers (empty: every slot's core name).
    std::set<std::string> resolvable;
    bool resolveAllCoreNames = true;

    // The shim's driver (one at a time).
    static GLTestDriver& Current();
    void Reset();
    // Every slot of the table gets its shim.
    void InstallShims(ApiGLES& api);
    // GLSystemFunctions with this resolver only.
    void InstallResolver();
    // The token or shim the resolver gives a name (null when it would not).
    static void* Resolve(const char* name);
    static void* Token(const std::string& name);
    static int SlotOf(const char* name);

    int Count(const char* name) const;
    std::vector<GLTestCall> CallsOf(const char* name) const;
    void ClearCalls() { calls.clear(); }
};

// Sets the process command line to the options (each given without its
// "-"), for the scope.
class ScopedCommandLine
{
public:
    explicit ScopedCommandLine(std::vector<std::string> options);
    ~ScopedCommandLine();

private:
    std::vector<std::string> m_Storage;
    std::vector<const char*> m_Argv;
};
