// The entry-point loader of the GL API layer and the extension test.

#include <cstring>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GLSystem.h"

using namespace gles;

namespace
{
// Indexed by slot number, so the .def file must list its entries in slot order. Reserved slots
// expand to null, which keeps the later names at their positions.
const char* const kSlotNames[kGLFunctionSlotCount] = {
#define GL_SLOT(slot, R, name, P) #name,
#define GL_RESERVED(slot) nullptr,
#include "Runtime/GfxDevice/opengles/GLFunctions.def"
#undef GL_SLOT
#undef GL_RESERVED
};

// Slots step 1 leaves to the later steps: extension names only, the debug
// functions, the texture buffer and the reserved slots.
bool BoundLater(int slot)
{
    return slot == 18 || (slot >= 96 && slot <= 109) || slot == 155 || slot == 174 || slot == 213 ||
           kSlotNames[slot] == nullptr;
}

// Levels 1 to 4 are the ES ones; the loader uses this to choose between KHR-suffixed and plain
// debug names.
bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}
} // namespace

// wglGetProcAddress returns null for the old functions that opengl32.dll exports itself, such as
// glGetString, so the library's export table is asked second. The result is null when neither
// knows the name.
void* GetGLProcAddress(const char* name)
{
    const GLSystemFunctions& system = GetGLSystemFunctions();
    wgl::PROC function = system.wglGetProcAddress != nullptr ? system.wglGetProcAddress(name) : nullptr;
    if (function == nullptr && system.openGL32Export != nullptr)
        function = system.openGL32Export(name);
    return reinterpret_cast<void*>(function);
}

// Fills the function table in a fixed order of preference. Core names come first and overwrite
// their slots; most later steps only fill slots that are still null, so the first name found wins.
// The extension tests query GL themselves, which is another reason the core names must be loaded
// before them.
void ApiGLES::LoadEntryPoints(int32_t level)
{
    // Does nothing for a slot that already has a function, so the order of fill calls for one slot
    // is its priority list.
    auto fill = [this](int slot, const char* name) {
        if (Slot(slot) == nullptr)
            Slot(slot) = GetGLProcAddress(name);
    };
    // The extension-gated fills; "no-extensions" turns every one off.
    auto has = [this](const char* name) { return HasExtension(name); };

    // 1. Core names.
    for (int slot = 0; slot < kGLFunctionSlotCount; ++slot)
    {
        if (!BoundLater(slot))
            Slot(slot) = GetGLProcAddress(kSlotNames[slot]);
    }
    // 2.
    if (has("GL_ARB_draw_buffers_blend"))
    {
        // The ARB names serve drivers that offer indexed blending only as an extension; where the
        // core name resolved, it stays.
        fill(6, "glBlendFuncSeparateiARB");
        fill(2, "glBlendEquationiARB");
        fill(4, "glBlendEquationSeparateiARB");
    }
    // 3.
    Slot(111) = GetGLProcAddress("glGetTextureParameteriv");
    // 4. Multisampling: the EXT name replaces the core function.
    if (!HasCommandLineArgument("no-extensions"))
    {
        // This assignment bypasses fill on purpose of order: slot 166 normally holds the core
        // function by now, and fill would leave it there. The IMG, APPLE and NV names below go
        // through fill, so they count only if both the core and EXT lookups gave null.
        if (void* ext = GetGLProcAddress("glRenderbufferStorageMultisampleEXT"))
            Slot(166) = ext;
        fill(96, "glFramebufferTexture2DMultisampleEXT");
        fill(166, "glRenderbufferStorageMultisampleIMG");
        fill(96, "glFramebufferTexture2DMultisampleIMG");
        fill(166, "glRenderbufferStorageMultisampleAPPLE");
        fill(97, "glResolveMultisampleFramebufferAPPLE");
        fill(166, "glRenderbufferStorageMultisampleNV");
    }
    // 5. Debug functions.
    const bool es = IsESLevel(level);
    // ES takes the KHR-suffixed debug names, which "no-extensions" disables. Desktop levels use
    // the unsuffixed core names, so they load them even with that argument.
    const bool khr = es && !HasCommandLineArgument("no-extensions");
    if (!es || khr)
    {
    fill(107, es ? "glDebugMessageControlKHR" : "glDebugMessageControl");
    fill(108, es ? "glDebugMessageCallbackKHR" : "glDebugMessageCallback");
    fill(109, es ? "glDebugMessageInsertKHR" : "glDebugMessageInsert");
    fill(99, es ? "glObjectLabelKHR" : "glObjectLabel");
    fill(100, es ? "glGetObjectLabelKHR" : "glGetObjectLabel");
    fill(101, es ? "glPushDebugGroupKHR" : "glPushDebugGroup");
    fill(102, es ? "glPopDebugGroupKHR" : "glPopDebugGroup");
    }
    if (!HasCommandLineArgument("no-extensions"))
    {
        fill(105, "glPushGroupMarkerEXT");
        fill(106, "glPopGroupMarkerEXT");
        fill(103, "glLabelObjectEXT");
        fill(104, "glGetObjectLabelEXT");
        // 6. Timer queries.
        fill(206, "glGenQueriesEXT");
        fill(207, "glDeleteQueriesEXT");
        fill(208, "glGetQueryObjectui64vEXT");
        fill(206, "glGenQueriesEXT");
        fill(207, "glDeleteQueriesEXT");
        fill(204, "glBeginQueryEXT");
        fill(205, "glEndQueryEXT");
        // Tried after the EXT name for the same slot, so it serves only drivers that lack that
        // one.
        fill(208, "glGetQueryObjectui64vNV");
    }
    // 7. Texture buffers by level.
    if (level == 3 || level == 4)
        fill(155, "glTexBufferEXT");
    else if (level >= 10 && level <= 12)
        fill(155, "glTexBuffer");
    // 8. Extension-gated fills.
    if (has("GL_OES_texture_3D"))
    {
        fill(150, "glTexImage3DOES");
        fill(152, "glTexSubImage3DOES");
    }
    if (has("GL_OES_vertex_array_object"))
    {
        fill(180, "glBindVertexArrayOES");
        fill(187, "glDeleteVertexArraysOES");
        fill(188, "glGenVertexArraysOES");
    }
    // In pairs like this the second extension is considered only if the first is not reported,
    // even when the first one's function could not be found.
    if (has("GL_EXT_draw_buffers"))
        fill(148, "glDrawBuffersEXT");
    else if (has("GL_NV_draw_buffers"))
        fill(148, "glDrawBuffersNV");
    if (has("GL_NV_read_buffer"))
        fill(55, "glReadBufferNV");
    if (has("GL_NV_framebuffer_blit"))
        fill(144, "glBlitFramebufferNV");
    if (has("GL_EXT_discard_framebuffer"))
        fill(65, "glDiscardFramebufferEXT");
    if (has("GL_EXT_map_buffer_range"))
    {
        fill(175, "glMapBufferRangeEXT");
        fill(177, "glFlushMappedBufferRangeEXT");
        // Two extensions can supply the unmap function. The OES name is tried first here, and the
        // GL_OES_mapbuffer block below changes nothing if either name was found.
        fill(176, "glUnmapBufferOES");
        fill(176, "glUnmapBufferEXT");
    }
    if (has("GL_OES_mapbuffer"))
    {
        fill(174, "glMapBufferOES");
        fill(176, "glUnmapBufferOES");
    }
    if (has("GL_OES_get_program_binary"))
    {
        fill(62, "glGetProgramBinaryOES");
        fill(63, "glProgramBinaryOES");
    }
    if (has("GL_OES_copy_image"))
        fill(110, "glCopyImageSubDataOES");
    else if (has("GL_EXT_copy_image"))
        fill(110, "glCopyImageSubDataEXT");
    if (has("GL_OES_tessellation_shader"))
        fill(195, "glPatchParameteriOES");
    else if (has("GL_EXT_tessellation_shader"))
        fill(195, "glPatchParameteriEXT");
    if (has("GL_OES_draw_elements_base_vertex"))
    {
        fill(117, "glDrawElementsBaseVertexOES");
        fill(119, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (has("GL_EXT_draw_elements_base_vertex"))
    {
        fill(117, "glDrawElementsBaseVertexEXT");
        fill(119, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (has("GL_ARB_sparse_texture"))
        fill(213, "glTexPageCommitmentARB");
    else if (has("GL_EXT_sparse_texture"))
        fill(213, "glTexPageCommitmentEXT");
    if (has("GL_EXT_texture_storage"))
    {
        fill(153, "glTexStorage2DEXT");
        fill(154, "glTexStorage3DEXT");
    }
    if (has("GL_KHR_blend_equation_advanced"))
        fill(98, "glBlendBarrierKHR");
    else if (has("GL_NV_blend_equation_advanced"))
        fill(98, "glBlendBarrierNV");
    // Needs both an ES level from 2 to 4 and the extension; the core pass skips slot 18, so
    // otherwise nothing in this method writes it.
    if (level >= 2 && level <= 4 && has("GL_OVR_multiview"))
        fill(18, "glFramebufferTextureMultiviewOVR");
    if (has("GL_ARB_direct_state_access"))
        fill(111, "glGetTextureParameteriv");
}

// Reads glLevel from the capabilities, so that must be set before the first call. Nothing is
// cached: above level 1 each call may walk the whole extension list, which makes it unsuited to
// per-frame use.
bool ApiGLES::HasExtension(const char* name) const
{
    if (HasCommandLineArgument("no-extensions") || name == nullptr)
        return false;
    if (GetGraphicsCaps().gl.glLevel == 1)
    {
        const char* extensions = GetString(3);
        if (extensions == nullptr)
            return false;
        const char* found = std::strstr(extensions, name);
        if (found == nullptr)
            return false;
        // The character after the match must end the name. Looking for GL_EXT_draw_buffers and
        // landing on GL_EXT_draw_buffers_indexed finds '_' here and gives false.
        const char after = found[std::strlen(name)];
        return after == ' ' || after == '\0';
    }
    if (gl.glGetStringi == nullptr)
        return false;
    // Core profiles drop the single extension string, so the names are fetched one by one and
    // compared whole.
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Unlike HasExtension, this ignores "no-extensions" and reports what the driver lists. The indexed
// path puts a space before each name, so two names give " GL_A GL_B" with a leading space, while
// level 1 returns the driver's string unchanged. Without glGetStringi the text is empty.
CoreString ApiGLES::GetExtensionsString() const
{
    if (GetGraphicsCaps().gl.glLevel == 1)
    {
        const char* extensions = GetString(3);
        return CoreString(extensions != nullptr ? extensions : "");
    }
    CoreString text;
    const GLint count = gl.glGetStringi != nullptr ? GetInteger(GL_NUM_EXTENSIONS) : 0;
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, i));
        text += " ";
        text += extension != nullptr ? extension : "";
    }
    return text;
}
