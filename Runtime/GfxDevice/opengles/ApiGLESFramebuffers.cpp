// The framebuffer operations of the API layer: per-context framebuffer names,
// the filtered bind, deletion with a fallback, the completeness report,
// blits with multisample resolve, and renderbuffers.

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

using namespace gles;

namespace
{
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
constexpr GLenum GL_SCALED_RESOLVE_NICEST_EXT = 0x90BB;
constexpr GLenum GL_READ_BUFFER = 0x0C02;
constexpr GLenum GL_ATTACHMENT_OBJECT_TYPE = 0x8CD0;
constexpr GLenum GL_ATTACHMENT_OBJECT_NAME = 0x8CD1;

// The two sentinels differ in name: 0 is the window system's framebuffer, while -1 marks a handle
// whose framebuffer is gone.
const ContextObjectHandle kDefaultFramebuffer = {0, static_cast<uintptr_t>(-1)};
const ContextObjectHandle kDeletedFramebuffer = {-1, kNoContext};

const GraphicsCaps& Caps()
{
    return GetGraphicsCaps();
}

// Kind 0 means draw and any other kind means read. The result is GL_FRAMEBUFFER for both where the
// two targets are not separate, and BindFramebufferGLES relies on that to update both caches.
GLenum TargetOf(const ApiGLES& api, int32_t kind)
{
    const GLenum target = api.Translate().FramebufferTarget(kind);
    if (target != 0 && target != kInvalidEnum)
        return target;
    // Before the tables are built: the capabilities' rule.
    if (Caps().gl.drawFramebufferTarget == GL_FRAMEBUFFER)
        return GL_FRAMEBUFFER;
    return kind == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
}

const char* AttachmentTypeText(GLint type)
{
    if (type == static_cast<GLint>(GL_TEXTURE))
        return "GL_TEXTURE";
    if (type == static_cast<GLint>(GL_RENDERBUFFER))
        return "GL_RENDERBUFFER";
    return "GL_NONE";
}

// Rectangles are x, y, width, height, while GL wants two corners: {10, 20, 100, 50} becomes 10,
// 20, 110, 70.
void Blit(ApiGLES& api, const int32_t from[4], const int32_t to[4], GLbitfield mask, GLenum filter)
{
    api.gl.glBlitFramebuffer(from[0], from[1], from[0] + from[2], from[1] + from[3], to[0], to[1], to[0] + to[2],
                             to[1] + to[3], mask, filter);
}
} // namespace

// Binds through the draw or read cache and calls GL only on a change. The caches must follow what
// GL really has bound, since the blit and the status check save and restore bindings from them.
void BindFramebufferGLES(ApiGLES& api, int32_t kind, const ContextObjectHandle& framebuffer)
{
    ContextObjectHandle& cached = kind == 0 ? api.m_DrawFramebuffer : api.m_ReadFramebuffer;
    // Name 0 is the default framebuffer whatever context the handle carries, so two such handles
    // count as equal here although the full comparison below could tell them apart.
    if (framebuffer.name == 0 && cached.name == 0)
        return;
    if (cached == framebuffer)
        return;
    const GLenum target = TargetOf(api, kind);
    // A bind to GL_FRAMEBUFFER sets both the draw and the read binding, so both caches have to
    // change together.
    if (target == GL_FRAMEBUFFER)
    {
        api.m_DrawFramebuffer = framebuffer;
        api.m_ReadFramebuffer = framebuffer;
    }
    else
    {
        cached = framebuffer;
    }
    api.gl.glBindFramebuffer(target, static_cast<GLuint>(api.ForeignName(framebuffer)));
}

// Meant for failure codes: GL_FRAMEBUFFER_COMPLETE and codes not listed all give "unknown error".
// The strings are literals and must not be freed.
const char* GetFramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case 0x8CD6: return "INCOMPLETE_ATTACHMENT";
    case 0x8CD7: return "INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD9: return "INCOMPLETE_DIMENSIONS";
    case 0x8CDA: return "INCOMPLETE_FORMATS";
    case 0x8CDB: return "INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC: return "INCOMPLETE_READ_BUFFER";
    case 0x8CDD: return "UNSUPPORTED";
    case 0x8D56: return "INCOMPLETE_MULTISAMPLE";
    case 0x9633: return "INCOMPLETE_VIEW_TARGETS_OVR";
    default: return "unknown error";
    }
}

// The handle records the current context because framebuffer objects are not shared between
// contexts; DeleteFramebuffer checks it later.
ContextObjectHandle ApiGLES::GenFramebuffer()
{
    GLuint name = 0;
    gl.glGenFramebuffers(1, &name);
    return ContextObjectHandle{static_cast<GLint>(name), m_Context};
}

// Moves the bindings to the fallback before deleting, because GL would silently revert a deleted
// binding to 0 and leave the caches wrong. The handle is marked deleted and the result is -1 on
// every path.
GLint ApiGLES::DeleteFramebuffer(ContextObjectHandle& framebuffer, const ContextObjectHandle& fallback)
{
    if (framebuffer.name == 0 || framebuffer == kDeletedFramebuffer)
        return -1;
    // A fallback that is itself being deleted cannot be bound, so the default framebuffer takes
    // its place.
    const ContextObjectHandle replacement = fallback == framebuffer ? kDefaultFramebuffer : fallback;
    if (m_DrawFramebuffer == framebuffer)
        BindFramebufferGLES(*this, 0, replacement);
    if (m_ReadFramebuffer == framebuffer || (m_ReadFramebuffer.name == 0 && framebuffer.name == 0))
        BindFramebufferGLES(*this, 1, replacement);
    // A name from another context could belong to an unrelated framebuffer in this one. Such a
    // handle sends -1 instead, and GL ignores names that are not in use.
    const GLuint name = static_cast<GLuint>(framebuffer.context == m_Context ? framebuffer.name : -1);
    gl.glDeleteFramebuffers(1, &name);
    framebuffer = kDeletedFramebuffer;
    return -1;
}

// Binds the framebuffer for drawing, asks GL, and puts the previous one back. The attachments are
// queried only for a failure with report set, and that has to happen before the restore.
bool ApiGLES::CheckFramebufferStatus(const ContextObjectHandle& framebuffer, bool report)
{
    // Has to be a copy, since the bind on the next line overwrites m_DrawFramebuffer.
    const ContextObjectHandle previous = m_DrawFramebuffer;
    BindFramebufferGLES(*this, 0, framebuffer);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE && report)
    {
        CoreString text = FormatString("Framebuffer fail: %s\nDetailed description:\n", GetFramebufferStatusName(status));
        auto attachment = [this](GLenum point, GLint& type, GLint& name) {
            // Zeroed first, so that a query GL rejects leaves name at 0 and the attachment is left
            // out of the text.
            type = 0;
            name = 0;
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_ATTACHMENT_OBJECT_TYPE, &type);
            gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_ATTACHMENT_OBJECT_NAME, &name);
        };
        GLint type = 0;
        GLint name = 0;
        for (int32_t i = 0; i < Caps().maxMRTs && i < 8; ++i)
        {
            attachment(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), type, name);
            if (name != 0)
                text += FormatString("GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i, AttachmentTypeText(type), name);
        }
        attachment(GL_DEPTH_ATTACHMENT, type, name);
        if (name != 0)
            text += FormatString("GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeText(type), name);
        attachment(GL_STENCIL_ATTACHMENT, type, name);
        if (name != 0)
            text += FormatString("GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeText(type), name);
        ORVEX_ERROR("%s", text.c_str());
    }
    BindFramebufferGLES(*this, 0, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Copies sourceRect to destinationRect, resolving samples on the way, and restores both bindings,
// the read buffer and the sRGB state. The intermediate framebuffer is used only when a
// multisampled source must also be scaled without the scaled-resolve extension.
void ApiGLES::BlitFramebuffer(const ContextObjectHandle& source, int32_t readIndex,
                              const ContextObjectHandle& destination, const ContextObjectHandle& intermediate,
                              const int32_t sourceRect[4], const int32_t destinationRect[4], int32_t kind)
{
    const GraphicsCaps& caps = Caps();
    const bool scaling = sourceRect[2] != destinationRect[2] || sourceRect[3] != destinationRect[3];
    const ContextObjectHandle previousDraw = m_DrawFramebuffer;
    const ContextObjectHandle previousRead = m_ReadFramebuffer;
    // GL_SAMPLES describes the draw framebuffer, so the source is bound there just for this query.
    BindFramebufferGLES(*this, 0, source);
    GLint samples = 0;
    gl.glGetIntegerv(GL_SAMPLES, &samples);
    const bool multisampled = samples > 1;
    const bool twoPasses = scaling && multisampled && !caps.gl.hasMultisampleBlitScaled;
    const GLenum filter = scaling && multisampled ? GL_SCALED_RESOLVE_NICEST_EXT : (scaling ? GL_LINEAR : GL_NEAREST);
    const GLbitfield mask = kind >= 0 && kind < 4 ? kBlitMasks[kind] : GL_COLOR_BUFFER_BIT;
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    const bool linear = hooks.isLinearColorSpace != nullptr && hooks.isLinearColorSpace();
    // Only odd kinds switch sRGB conversion off, and only if it was on, so the matching Enable at
    // the end cannot turn on something the caller had disabled.
    const bool srgbOff =
        linear && caps.gl.hasSRGBWriteControl && IsCapabilityEnabled(kCapFramebufferSRGB) && (kind & 1) != 0;
    if (srgbOff)
        Disable(kCapFramebufferSRGB);
    GLint previousReadBuffer = 0;
    gl.glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    BindFramebufferGLES(*this, 1, source);
    if (readIndex != 1)
        gl.glReadBuffer(GetReadBufferGL(source.name == 0 ? 2 : readIndex));
    // Plain GL cannot resolve and scale in one blit. For 800x600 to 400x300, the first pass
    // resolves 800x600 at unchanged size and position, and the second scales it down with linear
    // filtering. The intermediate must therefore be single-sampled and large enough to contain
    // sourceRect.
    if (twoPasses)
    {
        BindFramebufferGLES(*this, 0, intermediate);
        Blit(*this, sourceRect, sourceRect, mask, GL_NEAREST);
        BindFramebufferGLES(*this, 1, intermediate);
        BindFramebufferGLES(*this, 0, destination);
        Blit(*this, sourceRect, destinationRect, mask, GL_LINEAR);
    }
    else
    {
        BindFramebufferGLES(*this, 0, destination);
        Blit(*this, sourceRect, destinationRect, mask, filter);
    }
    // The read framebuffer goes back before the read buffer, because glReadBuffer acts on
    // whichever framebuffer is bound for reading.
    BindFramebufferGLES(*this, 1, previousRead);
    if (readIndex != 1)
        gl.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebufferGLES(*this, 0, previousDraw);
    if (srgbOff)
        Enable(kCapFramebufferSRGB);
}

void ApiGLES::BlitFramebufferRect(const ContextObjectHandle& source, int32_t readIndex,
                                  const ContextObjectHandle& destination, GLsizei width, GLsizei height, int32_t kind)
{
    if (!Caps().gl.hasFramebufferBlit)
        return;
    const int32_t rect[4] = {0, 0, width, height};
    // Equal rectangles mean no scaling, so the two-pass path cannot be taken and the intermediate
    // argument is just a filler.
    BlitFramebuffer(source, readIndex, destination, kDefaultFramebuffer, rect, rect, kind);
}

GLuint ApiGLES::CreateRenderbuffer(GLsizei samples, int32_t formatIndex, GLsizei width, GLsizei height)
{
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internal = Translate().GetFormatRecord(formatIndex).internalFormat;
    // A multisample request falls back to single-sampled storage without any report when the
    // capability is missing, so the result may have fewer samples than asked for.
    if (samples > 1 && Caps().gl.hasMSAARenderTargets)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// Handles of 0 and -1 are ignored, and the handle is set to -1 afterwards, so repeated deletion is
// harmless.
void ApiGLES::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == static_cast<GLuint>(-1))
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = static_cast<GLuint>(-1);
}
