// Which entry-point slots the driver really provides. Mesa answers a stub
// for any name it is asked, so an empty slot cannot be told from a bound one
// by the address alone; instead each slot's name carries where it comes from
// (the desktop core version, the ES core version, the extensions that bring
// it under a name the loader binds to that slot), and the slot is real when
// its version is within the context's or one of those extensions is
// advertised. Arguments: "core" or "es" (a 4.5 core or an ES 3.2 context
// over tests/Support/HeadlessGl.h), then the OpenGL notes (docs/opengl.md),
// whose table of unprovided slots must match what this machine's driver
// gives. Prints "unprovided <slot> <name>" for each; exit 1 on a mismatch,
// 77 without EGL or llvmpipe.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "tests/Support/HeadlessGl.h"

namespace
{
// A row is judged in main by one of its two versions, picked by the command-line argument, and
// then by its extensions. glBlendEquationi holds 40 and 32, so a 4.5 core context (45) and an ES
// 3.2 context (32) both provide it by version, before its extension is looked at.
struct Provider
{
    // Has to equal the name at the same index of kSlots. main compares the two before it uses the
    // row, so a new slot needs its row at the matching place, not at the end.
    const char* name;
    int glVersion; // major * 10 + minor; 0: not in desktop core
    int esVersion; // the same for ES
    // One advertised name is enough. The string is split at white space and each word is looked up
    // whole, so GL_OVR_multiview is not satisfied by a driver that lists only a longer name
    // beginning with it.
    const char* extensions; // space-separated
};

// In the order of GLFunctions.def's named slots.
const Provider kProviders[] = {
    {"glBindAttribLocation", 10, 20, ""},
    {"glBlendEquation", 10, 20, ""},
    {"glBlendEquationi", 40, 32, "GL_ARB_draw_buffers_blend"},
    {"glBlendEquationSeparate", 10, 20, ""},
    {"glBlendEquationSeparatei", 40, 32, "GL_ARB_draw_buffers_blend"},
    {"glBlendFuncSeparate", 10, 20, ""},
    {"glBlendFuncSeparatei", 40, 32, "GL_ARB_draw_buffers_blend"},
    {"glColorMask", 10, 20, ""},
    {"glColorMaski", 30, 32, ""},
    {"glDepthFunc", 10, 20, ""},
    {"glDepthMask", 10, 20, ""},
    {"glFinish", 10, 20, ""},
    {"glFlush", 10, 20, ""},
    {"glFramebufferRenderbuffer", 10, 20, ""},
    {"glFramebufferTexture2D", 10, 20, ""},
    {"glFramebufferTexture3D", 30, 0, ""},
    {"glFramebufferTextureLayer", 30, 30, ""},
    {"glFramebufferTexture", 32, 32, ""},
    {"glFramebufferTextureMultiviewOVR", 0, 0, "GL_OVR_multiview"},
    {"glFrontFace", 10, 20, ""},
    {"glGetActiveAttrib", 10, 20, ""},
    {"glGetActiveUniform", 10, 20, ""},
    {"glGetAttribLocation", 10, 20, ""},
    {"glGetError", 10, 20, ""},
    {"glGetIntegerv", 10, 20, ""},
    {"glGetProgramiv", 10, 20, ""},
    {"glGetTexParameteriv", 10, 20, ""},
    {"glGetUniformiv", 10, 20, ""},
    {"glGetUniformLocation", 10, 20, ""},
    {"glGetVertexAttribiv", 10, 20, ""},
    {"glPolygonOffset", 10, 20, ""},
    {"glReadPixels", 10, 20, ""},
    {"glScissor", 10, 20, ""},
    {"glUniform1fv", 10, 20, ""},
    {"glUniform1i", 10, 20, ""},
    {"glUniform1iv", 10, 20, ""},
    {"glUniform1uiv", 30, 30, ""},
    {"glUniform2fv", 10, 20, ""},
    {"glUniform2iv", 10, 20, ""},
    {"glUniform2uiv", 30, 30, ""},
    {"glUniform3fv", 10, 20, ""},
    {"glUniform3iv", 10, 20, ""},
    {"glUniform3uiv", 30, 30, ""},
    {"glUniform4fv", 10, 20, ""},
    {"glUniform4iv", 10, 20, ""},
    {"glUniform4uiv", 30, 30, ""},
    {"glUniformMatrix3fv", 10, 20, ""},
    {"glUniformMatrix4fv", 10, 20, ""},
    {"glVertexAttrib4f", 10, 20, ""},
    {"glViewport", 10, 20, ""},
    {"glTexImage2D", 10, 20, ""},
    {"glTexParameteri", 10, 20, ""},
    {"glCompressedTexImage2D", 10, 20, ""},
    {"glCopyTexImage2D", 10, 20, ""},
    {"glCopyTexSubImage2D", 10, 20, ""},
    {"glReadBuffer", 30, 30, ""},
    {"glTransformFeedbackVaryings", 30, 30, ""},
    {"glGetActiveUniformsiv", 31, 30, ""},
    {"glGetUniformBlockIndex", 31, 30, ""},
    {"glGetActiveUniformBlockiv", 31, 30, ""},
    {"glGetActiveUniformBlockName", 31, 30, ""},
    {"glUniformBlockBinding", 31, 30, ""},
    {"glGetProgramBinary", 41, 30, ""},
    {"glProgramBinary", 41, 30, ""},
    {"glProgramParameteri", 41, 30, ""},
    {"glInvalidateFramebuffer", 43, 30, ""},
    {"glMemoryBarrier", 42, 31, ""},
    {"glBindImageTexture", 42, 31, ""},
    {"glGetProgramInterfaceiv", 43, 31, ""},
    {"glGetProgramResourceName", 43, 31, ""},
    {"glGetProgramResourceiv", 43, 31, ""},
    {"glProgramUniform1fv", 41, 31, ""},
    {"glProgramUniform1iv", 41, 31, ""},
    {"glProgramUniform2fv", 41, 31, ""},
    {"glProgramUniform2iv", 41, 31, ""},
    {"glProgramUniform3fv", 41, 31, ""},
    {"glProgramUniform3iv", 41, 31, ""},
    {"glProgramUniform4fv", 41, 31, ""},
    {"glProgramUniform4iv", 41, 31, ""},
    {"glProgramUniformMatrix2fv", 41, 31, ""},
    {"glProgramUniformMatrix3fv", 41, 31, ""},
    {"glProgramUniformMatrix4fv", 41, 31, ""},
    {"glProgramUniformMatrix2x3fv", 41, 31, ""},
    {"glProgramUniformMatrix3x2fv", 41, 31, ""},
    {"glProgramUniformMatrix2x4fv", 41, 31, ""},
    {"glProgramUniformMatrix4x2fv", 41, 31, ""},
    {"glProgramUniformMatrix3x4fv", 41, 31, ""},
    {"glProgramUniformMatrix4x3fv", 41, 31, ""},
    {"glProgramUniform1uiv", 41, 31, ""},
    {"glProgramUniform2uiv", 41, 31, ""},
    {"glProgramUniform3uiv", 41, 31, ""},
    {"glProgramUniform4uiv", 41, 31, ""},
    {"glFenceSync", 32, 30, ""},
    {"glClientWaitSync", 32, 30, ""},
    {"glDeleteSync", 32, 30, ""},
    {"glGetShaderPrecisionFormat", 41, 20, ""},
    {"glFramebufferTexture2DMultisampleEXT", 0, 0, "GL_EXT_multisampled_render_to_texture GL_IMG_multisampled_render_to_texture"},
    {"glResolveMultisampleFramebufferAPPLE", 0, 0, "GL_APPLE_framebuffer_multisample"},
    {"glBlendBarrierKHR", 0, 0, "GL_KHR_blend_equation_advanced GL_NV_blend_equation_advanced"},
    {"glObjectLabel", 43, 32, "GL_KHR_debug"},
    {"glGetObjectLabel", 43, 32, "GL_KHR_debug"},
    {"glPushDebugGroup", 43, 32, "GL_KHR_debug"},
    {"glPopDebugGroup", 43, 32, "GL_KHR_debug"},
    {"glLabelObjectEXT", 0, 0, "GL_EXT_debug_label"},
    {"glGetObjectLabelEXT", 0, 0, "GL_EXT_debug_label"},
    {"glPushGroupMarkerEXT", 0, 0, "GL_EXT_debug_marker"},
    {"glPopGroupMarkerEXT", 0, 0, "GL_EXT_debug_marker"},
    {"glDebugMessageControl", 43, 32, "GL_KHR_debug"},
    {"glDebugMessageCallback", 43, 32, "GL_KHR_debug"},
    {"glDebugMessageInsert", 43, 32, "GL_KHR_debug"},
    {"glCopyImageSubData", 43, 32, "GL_OES_copy_image GL_EXT_copy_image"},
    {"glGetTextureParameteriv", 45, 0, "GL_ARB_direct_state_access"},
    {"glDrawArrays", 10, 20, ""},
    {"glDrawArraysInstanced", 31, 30, ""},
    {"glDrawArraysIndirect", 40, 31, ""},
    {"glDrawElementsIndirect", 40, 31, ""},
    {"glDrawElements", 10, 20, ""},
    {"glDrawElementsBaseVertex", 32, 32, ""},
    {"glDrawElementsInstanced", 31, 30, ""},
    {"glDrawElementsInstancedBaseVertex", 32, 32, ""},
    {"glClear", 10, 20, ""},
    {"glClearColor", 10, 20, ""},
    {"glClearDepthf", 41, 20, ""},
    {"glClearStencil", 10, 20, ""},
    {"glDispatchCompute", 43, 31, ""},
    {"glDispatchComputeIndirect", 43, 31, ""},
    {"glCreateShader", 10, 20, ""},
    {"glShaderSource", 10, 20, ""},
    {"glCompileShader", 10, 20, ""},
    {"glDeleteShader", 10, 20, ""},
    {"glGetShaderiv", 10, 20, ""},
    {"glGetShaderInfoLog", 10, 20, ""},
    {"glGetShaderSource", 10, 20, ""},
    {"glCreateProgram", 10, 20, ""},
    {"glDeleteProgram", 10, 20, ""},
    {"glUseProgram", 10, 20, ""},
    {"glLinkProgram", 10, 20, ""},
    {"glAttachShader", 10, 20, ""},
    {"glGetProgramInfoLog", 10, 20, ""},
    {"glValidateProgram", 10, 20, ""},
    {"glGenFramebuffers", 10, 20, ""},
    {"glDeleteFramebuffers", 10, 20, ""},
    {"glBindFramebuffer", 10, 20, ""},
    {"glBlitFramebuffer", 30, 30, ""},
    {"glCheckFramebufferStatus", 10, 20, ""},
    {"glGetFramebufferAttachmentParameteriv", 10, 20, ""},
    {"glDrawBuffer", 10, 0, ""},
    {"glDrawBuffers", 20, 30, ""},
    {"glClearDepth", 10, 0, ""},
    {"glTexImage3D", 12, 30, ""},
    {"glTexSubImage2D", 10, 20, ""},
    {"glTexSubImage3D", 12, 30, ""},
    {"glTexStorage2D", 42, 30, ""},
    {"glTexStorage3D", 42, 30, ""},
    {"glTexBuffer", 31, 32, "GL_EXT_texture_buffer"},
    {"glCompressedTexImage3D", 12, 30, ""},
    {"glCompressedTexSubImage2D", 10, 20, ""},
    {"glCompressedTexSubImage3D", 12, 30, ""},
    {"glTexParameteriv", 10, 20, ""},
    {"glTexParameterf", 10, 20, ""},
    {"glGenerateMipmap", 10, 20, ""},
    {"glGenRenderbuffers", 10, 20, ""},
    {"glDeleteRenderbuffers", 10, 20, ""},
    {"glBindRenderbuffer", 10, 20, ""},
    {"glRenderbufferStorage", 10, 20, ""},
    {"glRenderbufferStorageMultisample", 30, 30, ""},
    {"glGenBuffers", 10, 20, ""},
    {"glDeleteBuffers", 10, 20, ""},
    {"glBindBuffer", 10, 20, ""},
    {"glBindBufferBase", 30, 30, ""},
    {"glBufferData", 10, 20, ""},
    {"glBufferSubData", 10, 20, ""},
    {"glMapBufferOES", 0, 0, "GL_OES_mapbuffer"},
    {"glMapBufferRange", 30, 30, ""},
    {"glUnmapBuffer", 15, 30, ""},
    {"glFlushMappedBufferRange", 30, 30, ""},
    {"glGetIntegeri_v", 30, 30, ""},
    {"glCopyBufferSubData", 31, 30, ""},
    {"glBindVertexArray", 30, 30, ""},
    {"glIsVertexArray", 30, 30, ""},
    {"glVertexAttribPointer", 10, 20, ""},
    {"glVertexAttribIPointer", 30, 30, ""},
    {"glDisableVertexAttribArray", 10, 20, ""},
    {"glEnableVertexAttribArray", 10, 20, ""},
    {"glDeleteVertexArrays", 30, 30, ""},
    {"glGenVertexArrays", 30, 30, ""},
    {"glBindTransformFeedback", 40, 30, ""},
    {"glDeleteTransformFeedbacks", 40, 30, ""},
    {"glGenTransformFeedbacks", 40, 30, ""},
    {"glBeginTransformFeedback", 30, 30, ""},
    {"glEndTransformFeedback", 30, 30, ""},
    {"glCullFace", 10, 20, ""},
    {"glPatchParameteri", 40, 32, "GL_OES_tessellation_shader GL_EXT_tessellation_shader"},
    {"glStencilMask", 10, 20, ""},
    {"glStencilFuncSeparate", 10, 20, ""},
    {"glStencilOpSeparate", 10, 20, ""},
    {"glIsEnabled", 10, 20, ""},
    {"glEnable", 10, 20, ""},
    {"glDisable", 10, 20, ""},
    {"glPixelStorei", 10, 20, ""},
    {"glPolygonMode", 10, 0, ""},
    {"glBeginQuery", 15, 30, ""},
    {"glEndQuery", 15, 30, ""},
    {"glGenQueries", 15, 30, ""},
    {"glDeleteQueries", 15, 30, ""},
    {"glGetQueryObjectui64v", 33, 0, "GL_ARB_timer_query GL_EXT_disjoint_timer_query"},
    {"glGenTextures", 10, 20, ""},
    {"glActiveTexture", 10, 20, ""},
    {"glBindTexture", 10, 20, ""},
    {"glDeleteTextures", 10, 20, ""},
    {"glTexPageCommitmentARB", 0, 0, "GL_ARB_sparse_texture GL_EXT_sparse_texture"},
    {"glGenSamplers", 33, 30, ""},
    {"glDeleteSamplers", 33, 30, ""},
    {"glBindSampler", 33, 30, ""},
    {"glSamplerParameteri", 33, 30, ""},
    {"glGetStringi", 30, 30, ""},
    {"glGetString", 10, 20, ""},
    {"glGetInternalformativ", 42, 30, ""},
};

// The loader's side of the table, paired with Provider by array index. It supplies the slot
// number, which the provider rows do not carry.
struct Slot
{
    // The number written in GLFunctions.def, which is also the first column of the notes' table.
    // It is not the index in kSlots, because reserved numbers take no element there.
    int slot;
    const char* name;
};

// GLFunctions.def is expanded here with macros that keep the number and the name and drop R and P.
// The # operator turns the name into text without expanding it first, so a macro of the same name
// would not alter it. GL_RESERVED expands to nothing, and both macros are undefined afterwards so
// that the list can be expanded again with other meanings.
const Slot kSlots[] = {
#define GL_SLOT(slot, R, name, P) {slot, #name},
#define GL_RESERVED(slot)
#include "Runtime/GfxDevice/opengles/GLFunctions.def"
#undef GL_SLOT
#undef GL_RESERVED
};

// Turns the GL_VERSION text into the number form of the provider table: "4.5 (Core Profile)" gives
// 45 and "OpenGL ES 3.2" gives 32. A null text, a missing ES prefix or a text without
// "major.minor" gives -1, which main treats as an error and does not compare with the rows.
int ContextVersion(const char* text, bool es)
{
    // Desktop texts begin with the number itself, so their prefix has no characters and the
    // comparison below passes for them. An ES text read as desktop still fails, because its first
    // letter is no digit for sscanf.
    const char* prefix = es ? "OpenGL ES " : "";
    if (text == nullptr || std::strncmp(text, prefix, std::strlen(prefix)) != 0)
        return -1;
    int major = 0, minor = 0;
    // Both numbers must convert. What follows the minor number, such as the driver's own name and
    // version, is not read.
    if (std::sscanf(text + std::strlen(prefix), "%d.%d", &major, &minor) != 2)
        return -1;
    // Ordering by this number matches ordering by version as long as the minor number has one
    // digit, as it has in the table's rows.
    return major * 10 + minor;
}

// The notes' table rows "| <slot> | `<name>` | <core> | <ES> |", where a
// column reads "no" for a slot the driver does not provide there.
std::set<std::pair<int, std::string>> ListedInNotes(const char* path, bool es)
{
    // Keyed by number and name together, like the set main builds, so the two can be compared
    // entry by entry. A row that appears twice in the notes counts once.
    std::set<std::pair<int, std::string>> listed;
    // A path that cannot be opened gives no lines and so an empty set. main then reports each slot
    // the driver lacks as not marked, which is how a wrong path shows itself.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        int slot = -1;
        // Each array is one longer than the width in its conversion (127 and 15), which leaves
        // room for the terminating zero.
        char name[128] = {}, core[16] = {}, esColumn[16] = {};
        // Prose, the heading and the separator row fail at the number or earlier and are skipped.
        // "| 7 | `glName` | 1.0 | no |" gives 7, glName, 1.0 and no. The core cell has to be a
        // single word: with a second word the bar does not match, three values are converted and
        // the row is passed over.
        if (std::sscanf(line.c_str(), "| %d | `%127[^`]` | %15[^ |] | %15[^ |] |", &slot, name, core, esColumn) != 4)
            continue;
        // The other context's column is ignored, so one table serves both runs. The cell must be
        // exactly "no" in lower case.
        if (std::strcmp(es ? esColumn : core, "no") == 0)
            listed.insert({slot, name});
    }
    return listed;
}
} // namespace

// Works in four steps: check that the two tables line up, open the context, work out the slots the
// driver lacks, then compare that set with the notes in both directions. The table check comes
// first, so it also runs on machines where no context can be made.
int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] and argv[2] are read only when they exist.
    if (argc != 3 || (std::strcmp(argv[1], "core") != 0 && std::strcmp(argv[1], "es") != 0))
    {
        std::fprintf(stderr, "usage: gl-slot-providers core|es <docs/opengl.md>\n");
        // Differs from 1 for a mismatch and 77 for a missing driver, so a caller can tell a wrong
        // command line from a test result.
        return 2;
    }
    const bool es = std::strcmp(argv[1], "es") == 0;
    // Compares the lengths at compile time. The names and their order can only be compared at run
    // time, which the loop below does; the two together let one index address both tables.
    static_assert(sizeof(kSlots) / sizeof(kSlots[0]) == sizeof(kProviders) / sizeof(kProviders[0]),
                  "every named slot has a provider row");
    // Stops at the first difference, because one row left out shifts those after it and they would
    // be reported too.
    for (size_t i = 0; i < sizeof(kSlots) / sizeof(kSlots[0]); ++i)
    {
        if (std::strcmp(kSlots[i].name, kProviders[i].name) != 0)
        {
            std::fprintf(stderr, "slot %d is %s, its provider row names %s\n", kSlots[i].slot, kSlots[i].name,
                         kProviders[i].name);
            return 1;
        }
    }

    HeadlessGl gl;
    if (!gl.Create(es))
        return 77;
    constexpr GLenum kVersion = 0x1F02, kExtensions = 0x1F03, kNumExtensions = 0x821D;
    // The version the context reports is used, not the one asked for, so a driver that hands out a
    // later context is judged by what it gave.
    const int version = ContextVersion(reinterpret_cast<const char*>(gl.GetString(kVersion)), es);
    if (version < 0)
    {
        std::fprintf(stderr, "unreadable GL_VERSION\n");
        return 1;
    }
    // A core profile has no single string of extension names, so they are fetched one by one by
    // index. The count starts at zero, so a query that writes nothing leaves the set empty and the
    // slots are judged by version alone.
    std::set<std::string> advertised;
    GLint count = 0;
    gl.GetIntegerv(kNumExtensions, &count);
    for (GLint i = 0; i < count; ++i)
        advertised.insert(reinterpret_cast<const char*>(gl.GetStringi(kExtensions, static_cast<GLuint>(i))));

    // A row in the notes with the right name but a wrong number therefore differs from the entry
    // here, and it is reported by both loops at the end.
    std::set<std::pair<int, std::string>> unprovided;
    for (size_t i = 0; i < sizeof(kSlots) / sizeof(kSlots[0]); ++i)
    {
        const Provider& provider = kProviders[i];
        const int core = es ? provider.esVersion : provider.glVersion;
        // Zero has to be excluded by itself, since 0 <= version would hold. glPolygonMode is 10
        // and 0: real in a core context, where 10 <= 45, and not in an ES one.
        bool real = core != 0 && core <= version;
        std::istringstream extensions(provider.extensions);
        // The test of real comes before the read, so a slot settled by its version looks at no
        // extension and the search ends at the first hit. glGetQueryObjectui64v has no ES version,
        // so on ES its two names are tried in turn.
        for (std::string extension; !real && extensions >> extension;)
            real = advertised.count(extension) != 0;
        if (!real)
        {
            unprovided.insert({kSlots[i].slot, provider.name});
            // Printed before the notes are opened, so the list can be used to correct the table
            // whatever the comparison says.
            std::printf("unprovided %d %s\n", kSlots[i].slot, provider.name);
        }
    }

    const std::set<std::pair<int, std::string>> listed = ListedInNotes(argv[2], es);
    // Raised by either loop and returned at the end, so one run lists the mismatches of both
    // directions.
    int status = 0;
    // First direction: a slot the driver lacks and the notes do not mark. A set is walked in
    // sorted order, so the messages come by slot number.
    for (const auto& entry : unprovided)
    {
        if (listed.count(entry) == 0)
        {
            std::fprintf(stderr, "%s: slot %d %s is not provided but not marked \"no\"\n", argv[2], entry.first,
                         entry.second.c_str());
            status = 1;
        }
    }
    // Second direction: a "no" the driver contradicts. A marked row whose number and name match no
    // entry of kSlots is reported here as well, with the same message.
    for (const auto& entry : listed)
    {
        if (unprovided.count(entry) == 0)
        {
            std::fprintf(stderr, "%s: slot %d %s is marked \"no\" but the driver provides it\n", argv[2],
                         entry.first, entry.second.c_str());
            status = 1;
        }
    }
    return status;
}
