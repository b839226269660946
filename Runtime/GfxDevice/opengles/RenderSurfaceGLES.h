#pragma once

// Render surfaces and framebuffers of the OpenGL device.
//
// A RenderSurfaceGLES is the engine's surface head with its GL storage: the
// texture of its texture id (a render texture that shaders sample) or a
// renderbuffer (multisampled colour, depth without a texture), and a
// separate stencil renderbuffer where depth and stencil cannot share one.
// Framebuffers are not shared between GL contexts: each context keeps its
// own, made on first use for a set of attachments (FramebufferKeyGLES) and
// deleted when one of their surfaces is destroyed (at once on the current
// context, the next time another context becomes current).
//
// Threading: the thread that owns the device's GL context.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

class TextureIdMap;

struct RenderSurfaceGLES : RenderSurfaceBase
{
    // Shared by the surface and its aliases (copies under other texture
    // ids): the GL storage goes when the last of them is destroyed.
    std::atomic<int32_t>* references = nullptr;
    GLuint texture = 0;
    GLenum target = 0;
    GLuint renderbuffer = 0;
    GLuint stencilRenderbuffer = 0;
    // The engine's render-texture or depth format the storage was made in.
    int32_t format = 0;
    bool hasStencil = false;
};

inline RenderSurfaceGLES* AsRenderSurfaceGLES(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// The attachments of one framebuffer, ordered by their bytes.
struct FramebufferKeyGLES
{
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t face = -1;
    // The layer of a 3D or array surface (-1 all of them, as layers or
    // views; for a cube all faces).
    int32_t slice = 0;
    bool operator<(const FramebufferKeyGLES& other) const;
    bool Uses(const RenderSurfaceBase* surface) const;
};

// The framebuffers of one context.
class FramebufferCacheGLES
{
public:
    // The framebuffer of the attachments, made and checked on first use.
    ContextObjectHandle GetOrCreate(ApiGLES& api, uintptr_t context, const FramebufferKeyGLES& key);
    // Forgets every framebuffer using the surface; deletes them when the
    // context is current, else keeps their names for ProcessQueuedDeletions.
    void OnSurfaceDestroyed(ApiGLES& api, const RenderSurfaceBase* surface, bool current);
    void ProcessQueuedDeletions(ApiGLES& api);
    size_t Count() const { return m_Framebuffers.size(); }
    size_t QueuedCount() const { return m_Queued.size(); }
    // The context's objects are gone (a lost context): nothing to delete.
    void Forget();

private:
    std::map<FramebufferKeyGLES, ContextObjectHandle> m_Framebuffers;
    std::vector<ContextObjectHandle> m_Queued;
};

// Attaches the surface's texture (level `mip`; a cube's face, a layered
// surface's slice, -1 all layers) or its renderbuffer to the bound
// framebuffer.
void AttachTextureGLES(ApiGLES& api, GLenum attachment, const RenderSurfaceGLES& surface, int32_t mip, int32_t face,
                       int32_t slice);

// With debug labels: gives the framebuffer the label its attachments (the
// surfaces of the key that are not the back buffer, texture or
// renderbuffer) share, when there is at least one and all are equal.
void LabelFramebufferGLES(ApiGLES& api, GLuint framebuffer, const FramebufferKeyGLES& key);

// Whether GL may copy (glCopyTexSubImage2D) from the source format row into
// the destination one: equal rows; else both integer or neither, and at ES
// levels also no half or float row, both colour formats of the channel
// table, and the source with at least the destination's channels and alpha.
bool CopyCompatibleGLES(const GLFormatRecord& source, const GLFormatRecord& destination, bool desktop);

// Colour storage of an engine render-texture format: a texture for a
// surface with a texture id (multisampled too where the context renders
// into textures multisampled), else a renderbuffer; false (the surface
// marked failed) for a size above the GL limits or a format without a GL
// form. The surface's reference count starts at 1.
bool CreateColorRenderSurfaceGL(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface, int32_t format);
// Depth storage of depth format 0 none, 1 16 bits, 2 24 bits with stencil;
// a renderbuffer-backed one with stencil gets a separate 8-bit stencil
// renderbuffer where depth and stencil cannot share storage.
bool CreateDepthRenderSurfaceGL(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface, int32_t format);
// A copy of a surface now under its own texture id (`previousId` the id
// it was copied from): one more reference to the storage, and the texture
// record of the old id registered again under the new one.
void AliasRenderSurfaceGL(TextureIdMap& textures, RenderSurfaceGLES& surface, TextureID previousId);
// Drops the surface's reference: the last one deletes the texture of its
// texture id and the renderbuffers; an alias that is not the last only
// takes its texture id's record out of the map.
void DestroyRenderSurfaceGL(ApiGLES& api, TextureIdMap& textures, RenderSurfaceGLES& surface);
