#pragma once

// ApiGLES: the single path from the OpenGL back end to GL. It holds the
// entry-point table (GLFunctions.def, filled by LoadEntryPoints from the names
// the context offers), the translation tables, and a cache of the GL state the
// back end changes: a cached setter whose value equals the cache issues no GL
// call while caching is on (after ResetState); with caching off every setter
// issues its call. In both cases the cache takes the new value. One instance
// lives in the OpenGL device; gGL points to it.
//
// Handles: GL object names 0 and -1 mean none; deleting sets the caller's
// handle to -1. A binding entry of -1 is unknown: the next bind issues its call.
// Framebuffers and vertex arrays are per context (ContextObjectHandle): used
// on another context they are bound as -1.
//
// Threading: the thread on which the device's GL context is current; no locks.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

struct GraphicsCaps;
struct StencilStateDesc;
class ApiGLES;

// The entry-point table: one typed member per slot, in slot order.
struct GLFunctions
{
#define GL_SLOT(slot, R, name, P) R(*name) P;
#define GL_RESERVED(slot) void (*reserved##slot)();
#include "Runtime/GfxDevice/opengles/GLFunctions.def"
#undef GL_SLOT
#undef GL_RESERVED
};
constexpr int kGLFunctionSlotCount = 221;
static_assert(sizeof(GLFunctions) == kGLFunctionSlotCount * sizeof(void*), "one pointer per slot");

// A GL object name of a kind contexts do not share, with the context that
// made it; {0, any} is the default object.
struct ContextObjectHandle
{
    GLint name = 0;
    uintptr_t context = static_cast<uintptr_t>(-1);

    bool IsDefault() const { return name == 0; }
};
inline bool operator==(const ContextObjectHandle& a, const ContextObjectHandle& b)
{
    return a.name == b.name && a.context == b.context;
}

// What ResetState re-binds for a context: its default framebuffer and its
// default vertex array.
struct ContextStateGLES
{
    ContextObjectHandle defaultFramebuffer;
    ContextObjectHandle vertexArray;
};

class DebugMarkersGLES
{
public:
    explicit DebugMarkersGLES(ApiGLES& api) : m_Api(&api) {}
    // glDebugMessageInsert of an application notification, with KHR debug.
    void InsertMessage(const char* text);

private:
    ApiGLES* m_Api;
};

class ApiGLES
{
public:
    // 1: the table, first.
    GLFunctions gl;

    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // Set-up: the entry points, the capabilities (the level may come back
    // lowered), the translation tables, the render-texture format probes.
    void Init(const ContextStateGLES& state, int32_t& level);
    void ResetState(const ContextStateGLES& state);
    bool SetCurrentContext(uintptr_t context);
    uintptr_t GetCurrentContext() const { return m_Context; }

    // Loader.
    void LoadEntryPoints(int32_t level);
    bool HasExtension(const char* name) const;
    CoreString GetExtensionsString() const;
    void*& Slot(int slot) { return reinterpret_cast<void**>(&gl)[slot]; }
    void* SlotValue(int slot) const { return reinterpret_cast<void* const*>(&gl)[slot]; }

    // Cached setters.
    void UseProgram(GLuint program, bool usesTessellation);
    // The hottest setters are inline, their GL call on a change included:
    // the cache's own work is then a test and a store beside the call.
    void Enable(int32_t capability)
    {
        const uint32_t bit = 1u << capability;
        if (m_Caching && (m_Capabilities & bit) != 0)
            return;
        gl.glEnable(gles::kCapabilities[capability]);
        m_Capabilities |= bit;
    }
    void Disable(int32_t capability)
    {
        const uint32_t bit = 1u << capability;
        if (m_Caching && (m_Capabilities & bit) == 0)
            return;
        gl.glDisable(gles::kCapabilities[capability]);
        m_Capabilities &= ~bit;
    }
    bool IsCapabilityEnabled(int32_t capability) const { return (m_Capabilities & (1u << capability)) != 0; }
    // 0 off, 1 front faces, 2 back faces.
    void SetCullMode(int32_t mode)
    {
        if (m_Caching && m_CullMode == mode)
            return;
        if (mode == 1 || mode == 2)
        {
            gl.glCullFace(mode == 1 ? gles::GL_FRONT : gles::GL_BACK);
            Enable(gles::kCapCullFace);
        }
        else if (mode == 0)
        {
            Disable(gles::kCapCullFace);
        }
        m_CullMode = mode;
    }
    void SetWireframe(bool on);
    void SetClipDistances(uint32_t mask);
    void SetPatchVertices(GLint count);
    void SetStencilState(const StencilStateDesc* desc, int32_t reference);
    void SetVertexAttribute(GLuint index, GLuint buffer, int32_t kind, int32_t components, int32_t type, GLsizei stride,
                            uintptr_t offset);
    void DisableVertexAttribute(GLuint index);
    void BindVertexArray(const ContextObjectHandle& vertexArray);
    void ActiveTexture(GLuint unit)
    {
        if (!m_Caching || m_ActiveUnit != static_cast<GLint>(unit))
            IssueActiveTexture(unit);
    }
    void BindTexture(GLuint name, GLenum target)
    {
        const int32_t unit = m_ActiveUnit >= 0 && m_ActiveUnit < kMaxTextureUnits ? m_ActiveUnit : 0;
        if (!m_Caching || m_Textures[unit] != name)
            IssueBindTexture(unit, name, target);
    }
    void BindTextureOnUnit(GLuint unit, GLuint name, GLenum target)
    {
        ActiveTexture(unit);
        BindTexture(name, target);
    }
    void BindSampler(GLuint unit, GLuint sampler);
    // A deleted texture leaves every unit that held it: the cache forgets it.
    void ForgetTexture(GLuint name)
    {
        for (GLuint& bound : m_Textures)
            if (bound == name)
                bound = 0;
    }
    // Buffer bindings per target (index: element array, array, copy write,
    // copy read, dispatch indirect, draw indirect).
    void BindBufferAt(int32_t targetIndex, GLuint buffer);

    // Buffer objects (ApiGLESBuffers.cpp). Target indices as above; except on
    // a Mali GPU a bind goes to the buffer copy method's target (1 or 2). The
    // indexed binds keep one cache entry per binding point.
    GLenum BindBuffer(GLuint buffer, int32_t targetIndex);
    void BindElementArrayBuffer(GLuint buffer);
    void BindUniformBuffer(GLuint index, GLuint buffer);
    void BindTransformFeedbackBuffer(GLuint index, GLuint buffer);
    void BindStorageBuffer(GLuint index, GLuint buffer);
    void BindAtomicCounterBuffer(GLuint index, GLuint buffer);
    GLuint CreateBuffer(int32_t targetIndex, GLsizeiptr size, const void* data, GLenum usage);
    void BufferData(GLuint buffer, int32_t targetIndex, GLsizeiptr size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int32_t targetIndex, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, int32_t targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint buffer, int32_t targetIndex);
    void FlushMappedBufferRange(GLuint buffer, int32_t targetIndex, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                           GLsizeiptr size);
    // Zeroes the whole 32-bit words of the first `size` bytes.
    void ClearBuffer(GLuint buffer, int32_t targetIndex, GLsizeiptr size);
    // Unbinds the buffer wherever the cache holds it, deletes it, sets the
    // caller's name to -1; 0 and -1 do nothing.
    void DeleteBuffer(GLuint& buffer);
    GLint BoundBuffer(int32_t targetIndex) const { return m_BufferBindings[targetIndex]; }
    GLint BoundUniformBuffer(int32_t index) const { return m_UniformBufferBindings[index]; }
    // Called when the element array binding changes (the vertex input's
    // change mark); none by default.
    void SetElementArrayChangedCallback(void (*callback)(void*), void* user)
    {
        m_ElementArrayChanged = callback;
        m_ElementArrayChangedUser = user;
    }
    // A framebuffer bind (draw or read entry), always filtered against the
    // cached pair whatever the caching switch (BindFramebufferGLES).
    void BindFramebuffer(bool draw, const ContextObjectHandle& framebuffer);

    // Framebuffer objects (ApiGLESFramebuffers.cpp). Kind 0 draw, 1 read.
    ContextObjectHandle GenFramebuffer();
    ContextObjectHandle GetFramebufferBinding(int32_t kind) const
    {
        return kind == 0 ? m_DrawFramebuffer : m_ReadFramebuffer;
    }
    // Binds the fallback (the default framebuffer when the fallback is the
    // deleted pair itself) wherever the pair is bound, deletes it, and leaves
    // the pair {-1, no context}.
    GLint DeleteFramebuffer(ContextObjectHandle& framebuffer, const ContextObjectHandle& fallback);
    // Complete or not; with report, an incomplete framebuffer is logged with
    // its attachments.
    bool CheckFramebufferStatus(const ContextObjectHandle& framebuffer, bool report);
    // Blit kinds: 0 colour, 1 depth, 2 stencil, 3 colour and depth; read
    // index 1 leaves the read buffer alone. A scaled resolve of a
    // multisampled source the device cannot do in one blit goes through the
    // intermediate.
    void BlitFramebuffer(const ContextObjectHandle& source, int32_t readIndex, const ContextObjectHandle& destination,
                         const ContextObjectHandle& intermediate, const int32_t sourceRect[4],
                         const int32_t destinationRect[4], int32_t kind);
    void BlitFramebufferRect(const ContextObjectHandle& source, int32_t readIndex,
                             const ContextObjectHandle& destination, GLsizei width, GLsizei height, int32_t kind);
    GLuint CreateRenderbuffer(GLsizei samples, int32_t formatIndex, GLsizei width, GLsizei height);
    void DeleteRenderbuffer(GLuint& renderbuffer);

    // Texture operations (ApiGLESTextures.cpp). Each binds the texture on
    // the active unit and binds that unit's previous texture again after.
    GLuint GenTexture();
    // Storage of `mipCount` levels (glTexStorage for an immutable format
    // record, else level 0 and glGenerateMipmap); the levels kept
    // (KeptTextureLevelsGLES). A texture already immutable is left as it is.
    int32_t CreateTextureStorage(GLuint name, GLenum target, int32_t formatIndex, int32_t mipCount, GLsizei width,
                                 GLsizei height, GLsizei depth);
    // A new name with its storage (GenTexture, CreateTextureStorage); the
    // levels kept go to `keptLevels` when asked.
    GLuint CreateTexture(GLenum target, int32_t formatIndex, int32_t mipCount, GLsizei width, GLsizei height,
                         GLsizei depth, int32_t* keptLevels = nullptr);
    // Deletes the texture after binding 0 on every unit that held it (the
    // active unit stays the one it was); the name becomes -1. 0 and -1 do
    // nothing.
    void DeleteTexture(GLuint& name);
    // One level of one face (cubes) or layer (arrays) of the texture, or the
    // level of a 3D texture: sub-images into immutable storage, images
    // otherwise (arrays always go into their layer).
    void UploadTexture(GLuint name, GLenum target, int32_t faceOrLayer, int32_t formatIndex, GLint level,
                       GLsizei width, GLsizei height, GLsizei depth, GLsizei imageSize, const void* data);
    // A rectangle (a box for 3D textures) of one level.
    void UploadTextureSubImage(GLuint name, GLenum target, int32_t formatIndex, GLint level, GLint x, GLint y, GLint z,
                               GLsizei width, GLsizei height, GLsizei depth, GLsizei imageSize, const void* data);
    // glCopyImageSubData of `layers` layers and `mips` levels from one
    // place to the other (z is a 3D texture's slice, else its layer); false
    // without image copies.
    struct TextureImagePlace
    {
        GLuint name = 0;
        GLenum target = 0;
        GLint level = 0;
        GLint x = 0;
        GLint y = 0;
        GLint z = 0;
    };
    bool CopyTextureImage(const TextureImagePlace& source, const TextureImagePlace& destination, int32_t layers,
                          int32_t mips, GLsizei width, GLsizei height, GLsizei depth);
    void GenerateMipmap(GLuint name, GLenum target);
    // The buffer's bytes as the texel array of a buffer texture, in the
    // internal format of the format table's row `formatIndex`; false where
    // the context has no buffer textures.
    bool TexBuffer(GLuint texture, int32_t formatIndex, GLuint buffer);
    // GL_TEXTURE_SWIZZLE_R to _A of the texture bound to the target from
    // the swizzle table's entry.
    void SetTextureSwizzle(GLenum target, int32_t swizzle);
    // The sampling parameters of the texture bound to the target: filter 0
    // point, 1 bilinear, 2 trilinear (minification by the mipmaps); wrap
    // per axis 0 repeat, 1 and 3 clamp, 2 mirror; anisotropy; LOD bias
    // (desktop levels); shadow compare 0 with GL_LEQUAL, 1 off, other values
    // leave it; sRGB decode 0 decode, 1 skip, where sRGB decode is
    // controlled.
    struct TextureSamplerSettings
    {
        GLenum target = 0;
        int32_t filter = 0;
        int32_t wrap[3] = {};
        int32_t anisotropy = 1;
        float lodBias = 0.0f;
        bool hasMipmaps = false;
        int32_t shadowCompare = 2;
        int32_t srgbDecode = 0;
    };
    void SetTextureSamplerParameters(const TextureSamplerSettings& settings);
    // A sampler object: filter 0 point, 1 bilinear, 2 trilinear; wrap 0
    // repeat, 1 clamp; no mip levels.
    GLuint CreateSampler(int32_t filter, int32_t wrap, int32_t anisotropy);
    void DeleteSampler(GLuint& sampler);
    // Sparse storage of `mipCount` levels on the texture: the virtual page
    // size the driver gives the format goes to the tile arguments and the
    // levels that have pages to `pagedLevels` (the mip tail below them
    // committed at once). False, with the tile-size error, for a size that
    // is not a whole number of pages.
    bool CreateSparseTexture(GLuint name, GLenum target, int32_t formatIndex, int32_t mipCount, GLsizei width,
                             GLsizei height, GLint& tileWidth, GLint& tileHeight, GLint& pagedLevels);
    void TexPageCommitment(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                           GLsizei depth, bool commit);
    GLuint BoundTexture(GLuint unit) const { return unit < kMaxTextureUnits ? m_Textures[unit] : 0; }
    GLint ActiveUnit() const { return m_ActiveUnit; }

    // Plain operations.
    ContextObjectHandle GenVertexArray();
    bool IsVertexArray(const ContextObjectHandle& vertexArray);
    void Clear(GLbitfield mask, const float color[4], bool alphaOnly, float depth, GLint stencil);
    void DrawArrays(int32_t topology, GLint first, GLsizei count, GLsizei instances);
    void DrawElements(int32_t topology, uintptr_t indexOffset, GLsizei count, GLint baseVertex, GLsizei instances);
    void DrawTransformFeedback(int32_t topology, GLint first, GLsizei count);
    void DrawArraysIndirect(int32_t topology, GLuint buffer, uintptr_t offset);
    void DrawElementsIndirect(int32_t topology, GLuint buffer, uintptr_t offset);
    void DispatchCompute(GLuint x, GLuint y, GLuint z);
    void DispatchComputeIndirect(GLuint buffer, GLintptr offset);
    void SetDrawBuffers(GLsizei count, const GLenum* buffers);
    void Submit(int32_t kind);
    GLint GetInteger(GLenum parameter) const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; null when GL gives none.
    const char* GetString(int32_t index) const;
    void GetFramebufferBits(int32_t bits[10]) const;
    void ObjectLabel(int32_t kind, GLuint name, GLsizei length, const char* text);
    void GetObjectLabel(int32_t kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text);
    GLenum QueryTextureTarget(int32_t dimension, GLuint texture) const;
    void DeleteProgram(GLint& program);

    // Shaders and programs (ApiGLESShaders.cpp). Stages: 0 vertex, 1 hull,
    // 2 domain, 3 geometry, 4 fragment, 5 compute. CreateShader compiles
    // without looking at the result; the checks print the diagnostics, delete
    // a failed object and set the caller's handle to -1.
    GLuint CreateShader(int32_t stage, const char* source);
    // How many shaders CreateShader compiled so far.
    uint32_t ShaderCompileCount() const { return m_ShaderCompileCount; }
    void DeleteShader(GLint& shader);
    GLuint CreateProgram();
    // Attaches every non-zero shader in the argument order; does not link.
    // With program binaries in use the program is marked retrievable.
    GLuint CreateProgramWithShaders(GLuint vertex, GLuint hull, GLuint domain, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint shader);
    void LinkProgram(GLuint program);
    bool CheckShader(GLint& shader);
    bool CheckProgram(GLint& program);

    // The cache, for the device and the tests.
    GLuint CurrentProgram() const { return m_Program; }
    int32_t CullMode() const { return m_CullMode; }
    bool IsCaching() const { return m_Caching; }
    const TranslateGLES& Translate() const { return *m_Translate; }
    DebugMarkersGLES& DebugMarkers() { return *m_DebugMarkers; }
    uint64_t OwnerThread() const { return m_OwnerThread; }

    static constexpr int kMaxTextureUnits = 32;
    static constexpr int kMaxVertexAttributes = 15;

private:
    // The GL calls of the setters above, with the cache's update.
    void IssueActiveTexture(GLuint unit);
    void IssueBindTexture(int32_t unit, GLuint name, GLenum target);
    GLenum DrawMode(int32_t topology) const;
    GLint ForeignName(const ContextObjectHandle& handle) const;
    friend void BindFramebufferGLES(ApiGLES& api, int32_t kind, const ContextObjectHandle& framebuffer);

    // 2.
    TranslateGLES* m_Translate;
    DebugMarkersGLES* m_DebugMarkers;
    const TranslateGLES* m_TranslateRead;
    const DebugMarkersGLES* m_DebugMarkersRead;
    // 3.
    GLuint m_Program = 0;
    uint32_t m_UsesTessellation = 0;
    // 4.
    ContextObjectHandle m_DrawFramebuffer;
    ContextObjectHandle m_ReadFramebuffer;
    // 5, 6.
    GLint m_BufferBindings[6] = {};
    GLint m_UniformBufferBindings[64] = {};
    GLint m_TransformFeedbackBindings[4] = {};
    GLint m_StorageBufferBindings[24] = {};
    GLint m_AtomicCounterBindings[8] = {};
    // 7-10.
    ContextObjectHandle m_VertexArray;
    struct VertexAttribute
    {
        uint32_t offset = 0;
        uint32_t stride = 0;
        uint32_t buffer = 0;
        uint32_t key = 0;
    } m_Attributes[kMaxVertexAttributes];
    ContextObjectHandle m_DefaultVertexArray;
    uint32_t m_EnabledAttributes = 0;
    // 11.
    int32_t m_CullMode = 0;
    GLint m_PatchVertices = 0;
    const StencilStateDesc* m_Stencil = nullptr;
    int32_t m_StencilReference = 0;
    // 12, 13.
    uint32_t m_Capabilities = 0;
    uint8_t m_Wireframe = 0;
    uint32_t m_ClipDistances = 0;
    // 14.
    GLint m_ActiveUnit = 0;
    GLuint m_Textures[kMaxTextureUnits] = {};
    GLenum m_TextureTargets[kMaxTextureUnits] = {};
    GLint m_Samplers[kMaxTextureUnits] = {};
    // 15, 16.
    uintptr_t m_Context = gles::kNoContext;
    uint64_t m_OwnerThread = 0;
    bool m_Caching = false;
    void (*m_ElementArrayChanged)(void*) = nullptr;
    uint32_t m_ShaderCompileCount = 0;
    void* m_ElementArrayChangedUser = nullptr;
};

extern ApiGLES* gGL;

// The framebuffer bind of the API layer: {0, any} over a cached {0, any}, or
// the cached pair itself, issues nothing; a single framebuffer target
// updates both cached bindings; a name of another context binds as -1.
void BindFramebufferGLES(ApiGLES& api, int32_t kind, const ContextObjectHandle& framebuffer);
// The mip levels storage keeps of `mipCount`: formats whose blocks stop at
// m texels (PVRTC rows 48-55 of the format table: 8 for the 4 bpp rows of a
// 2D texture, else 16; 4 for a record with no levels below 4 texels; else 1)
// lose their log2(m) smallest levels, keeping at least one.
int32_t KeptTextureLevelsGLES(int32_t formatIndex, uint32_t formatFlags, int32_t dimension, int32_t mipCount);
// The text of a framebuffer status ("unknown error" for others).
const char* GetFramebufferStatusName(GLenum status);

// Logs each pending GL error (context text, ": ", the error text) as an
// assertion with the file and line, at most eleven, then stops reporting;
// false when any was pending.
bool CheckErrorGLES(ApiGLES& api, const char* context, const char* file, int32_t line);
// The text of a GL error code ("Unknown error" for others).
const char* GetGLErrorText(GLenum error);

// GetGLProcAddress: wglGetProcAddress, then the export of the loaded
// "OpenGL32.dll" (GLSystem.h); null when neither answers.
void* GetGLProcAddress(const char* name);
