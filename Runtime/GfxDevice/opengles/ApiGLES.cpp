/*
 * Issues OpenGL calls through loaded function pointers and remembers much of the state it sets, so
 * that a repeated request costs no call. Init comes first: it loads the entry points, reads the
 * capabilities and builds the enum translator. ResetState then puts the context and the remembered
 * values into one known state with caching off, and turns caching on at the end. After that most
 * setters compare, send and record, while draws take their primitive mode from the topology and
 * the current program. Objects that belong to one context travel as handles with that context, and
 * a handle from elsewhere is never bound by its bare name.
 */
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <pthread.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLCapsGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

// Points to the object whose Init ran last. The destructor clears it only if it still points to
// the object being destroyed, so a newer one stays in place.
ApiGLES* gGL = nullptr;

using namespace gles;

namespace
{
uint64_t ThisThread()
{
    return static_cast<uint64_t>(pthread_self());
}

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

// Levels 1 to 4 are OpenGL ES; ResetState takes 5 and above as desktop.
bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

// Buffer-binding entries by target index.
const GLenum kBufferTargets[6] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,
                                  GL_COPY_WRITE_BUFFER,   GL_COPY_READ_BUFFER,
                                  GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER};
// Indexes into kBufferTargets and m_BufferBindings alike, so the order must match the table above.
enum
{
    kBufferElementArray = 0,
    kBufferArray = 1,
    kBufferCopyWrite = 2,
    kBufferCopyRead = 3,
    kBufferDispatchIndirect = 4,
    kBufferDrawIndirect = 5,
};
} // namespace

void DebugMarkersGLES::InsertMessage(const char* text)
{
    // The length of -1 tells OpenGL that the text ends with a zero.
    if (m_Api->gl.glDebugMessageInsert != nullptr && GetGraphicsCaps().gl.hasDebugLabel)
        m_Api->gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                       GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

ApiGLES::ApiGLES()
    : m_Translate(new TranslateGLES), m_DebugMarkers(new DebugMarkersGLES(*this)), m_TranslateRead(m_Translate),
      m_DebugMarkersRead(m_DebugMarkers)
{
    // Functions such as GetInteger and CheckErrorGLES test a pointer for null to learn whether it
    // was loaded, so no slot may start with a random value.
    for (int i = 0; i < kGLFunctionSlotCount; ++i)
        Slot(i) = nullptr;
    m_DrawFramebuffer = {0, static_cast<uintptr_t>(-1)};
    m_ReadFramebuffer = {0, static_cast<uintptr_t>(-1)};
    m_VertexArray = {0, static_cast<uintptr_t>(-1)};
    m_DefaultVertexArray = {0, static_cast<uintptr_t>(-1)};
    m_OwnerThread = ThisThread();
}

ApiGLES::~ApiGLES()
{
    if (gGL == this)
        gGL = nullptr;
    // The constructor gave m_TranslateRead and m_DebugMarkersRead these same two objects, so they
    // must not be deleted as well.
    delete m_Translate;
    delete m_DebugMarkers;
}

// The order matters: the capability queries go through the entry points, and the translator is
// built from the capabilities. InitGLCaps receives the address of level, so Build uses whatever it
// holds after that call.
void ApiGLES::Init(const ContextStateGLES&, int32_t& level)
{
    m_Context = GetCurrentWGLRenderContext();
    gGL = this;
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gl.glLevel = level;
    LoadEntryPoints(level);
    InitGLCaps(this, &caps, &level);
    m_Translate->Build(caps, level);
    const GLenum target2D = m_Translate->TextureTarget(2);
    for (GLenum& target : m_TextureTargets)
        target = target2D;
    InitRenderTextureFormatSupportGL(this, &caps);
}

// Only records which context is current, which is what ForeignName compares handles with; it does
// not switch contexts. kNoContext is refused and the earlier value kept.
bool ApiGLES::SetCurrentContext(uintptr_t context)
{
    if (context == kNoContext)
        return false;
    m_Context = context;
    return true;
}

// Sends a full set of defaults instead of trusting what was remembered, since other code may have
// changed the context. The supplied state provides the default framebuffer and vertex array.
void ApiGLES::ResetState(const ContextStateGLES& state)
{
    const GLCaps& caps = Caps();
    const GraphicsCaps& graphics = GetGraphicsCaps();
    const int32_t level = caps.glLevel;
    const bool desktop = level >= 5;
    // 1.
    m_Context = GetCurrentWGLRenderContext();
    m_OwnerThread = ThisThread();
    // While this is off, the setters used below send their value even if it equals the remembered
    // one. It may go on again only at the very end, once the records match what was sent.
    m_Caching = false;
    m_Capabilities = 0;
    // 2.
    Disable(kCapDepthTest);
    Disable(kCapBlend);
    Disable(kCapSampleAlphaToCoverage);
    Disable(kCapStencilTest);
    Disable(kCapPolygonOffsetFill);
    Disable(kCapScissorTest);
    if (caps.hasSRGBWriteControl)
        Disable(kCapFramebufferSRGB);
    Enable(kCapDither);
    if (desktop && caps.hasMSAARenderTargets)
        Enable(kCapMultisample);
    // Desktop only: OpenGL ES has no switch for seamless cube maps and would raise an error.
    if (desktop)
        Enable(kCapSeamlessCubeMaps);
    // 3.
    gl.glDepthMask(GL_FALSE);
    // Switched on again after the disable above because OpenGL writes no depth while the test is
    // off. With the function at "always" and the mask closed, drawing passes everywhere and leaves
    // depth alone until a depth state says otherwise.
    Enable(kCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(1, 1, 1, 1);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xFF);
    // SetStencilState compares pointers without looking at m_Caching, so the pointer has to be
    // cleared for the next description to be sent.
    m_Stencil = nullptr;
    // 4.
    SetCullMode(2);
    // OpenGL's own default is counter-clockwise, so this cannot be left out.
    gl.glFrontFace(GL_CW);
    // 5.
    SetWireframe(false);
    SetClipDistances(0);
    // 6.
    const int32_t units = graphics.gl.maxCombinedTextureUnits < kMaxTextureUnits ? graphics.gl.maxCombinedTextureUnits
                                                                                  : kMaxTextureUnits;
    // -1 is not a sampler name, so the entry matches no request until something has been bound.
    for (GLint& sampler : m_Samplers)
        sampler = -1;
    if (caps.hasSamplerObject)
    {
        for (int32_t unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);
    }
    // 7.
    for (GLint& binding : m_BufferBindings)
        binding = -1;
    BindBufferAt(kBufferArray, 0);
    BindBufferAt(kBufferElementArray, 0);
    if (caps.hasIndirectDraw)
        BindBufferAt(kBufferDrawIndirect, 0);
    if (caps.hasBufferCopy)
    {
        BindBufferAt(kBufferCopyRead, 0);
        BindBufferAt(kBufferCopyWrite, 0);
    }
    // 8.
    if (caps.hasUniformBuffer)
    {
        for (int32_t i = 0; i < caps.maxUniformBufferBindings && i < 64; ++i)
        {
            // Recorded as unknown, not as the 0 bound on the next line, so that a comparison with
            // a real name fails. The loop stops at the driver's limit or at 64, whichever is
            // lower.
            m_UniformBufferBindings[i] = -1;
            gl.glBindBufferBase(GL_UNIFORM_BUFFER, i, 0);
        }
    }
    // Nothing is sent here; the -1 makes the first SetPatchVertices go out.
    m_PatchVertices = -1;
    if (caps.maxTransformFeedbackBufferBindings > 0)
    {
        for (int32_t i = 0; i < caps.maxTransformFeedbackBufferBindings && i < 4; ++i)
        {
            m_TransformFeedbackBindings[i] = -1;
            gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, i, 0);
        }
    }
    if (graphics.supportsComputeShaders)
    {
        for (int32_t i = 0; i < caps.maxShaderStorageBufferBindings && i < 24; ++i)
        {
            m_StorageBufferBindings[i] = -1;
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, i, 0);
        }
        for (int32_t i = 0; i < caps.maxAtomicCounterBufferBindings && i < 8; ++i)
        {
            m_AtomicCounterBindings[i] = -1;
            gl.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, i, 0);
        }
        BindBufferAt(kBufferDispatchIndirect, 0);
    }
    // 9.
    m_Program = 0;
    m_UsesTessellation = 0;
    gl.glUseProgram(0);
    // 10.
    m_ActiveUnit = -1;
    const GLenum target2D = m_Translate->TextureTarget(2);
    // Counts down so that unit 0 is the last one made active, which is what m_ActiveUnit records
    // after the loop.
    for (int32_t unit = units - 1; unit >= 0; --unit)
    {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_Textures[unit] = 0;
        m_TextureTargets[unit] = target2D;
    }
    m_ActiveUnit = 0;
    // 11.
    if (level != 1)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // OpenGL's default alignment of 4 would pad rows: three RGB pixels of 9 bytes would be taken
    // as 12. With 1, rows are tightly packed both ways.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // 12.
    m_DrawFramebuffer = {-1, kNoContext};
    // This pair stands for "unknown", so the two binds below are not taken for repeats.
    m_ReadFramebuffer = {-1, kNoContext};
    BindFramebuffer(true, state.defaultFramebuffer);
    BindFramebuffer(false, ContextObjectHandle{0, static_cast<uintptr_t>(-1)});
    // 13.
    m_DefaultVertexArray = state.vertexArray;
    if (desktop || caps.hasVertexArrayObject)
    {
        m_VertexArray = {-1, kNoContext};
        BindVertexArray(m_DefaultVertexArray);
    }
    // 14.
    for (int32_t i = 0; i < caps.maxVertexAttribs && i < kMaxVertexAttributes; ++i)
        gl.glDisableVertexAttribArray(i);
    // The enables just cleared belong to the vertex array bound in the step before, so this step
    // has to follow that one.
    m_EnabledAttributes = 0;
    for (VertexAttribute& attribute : m_Attributes)
        attribute = VertexAttribute();
    // 15.
    m_Caching = true;
}

// The tessellation flag is a property of the program: it is stored only when the program changes
// and decides in DrawMode whether patches are drawn.
void ApiGLES::UseProgram(GLuint program, bool usesTessellation)
{
    if (m_Caching && m_Program == program)
        return;
    gl.glUseProgram(program);
    m_Program = program;
    m_UsesTessellation = usesTessellation ? 1 : 0;
}

void ApiGLES::SetWireframe(bool on)
{
    if (m_Caching && (m_Wireframe != 0) == on)
        return;
    // OpenGL ES has no polygon mode, so there the request is only remembered. On desktop the
    // offset for lines has its own switch, and turning it on keeps a depth bias working in
    // wireframe.
    if (GetGraphicsCaps().gl.isDesktopLevel)
    {
        if (on)
        {
            Enable(kCapPolygonOffsetLine);
            gl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        }
        else
        {
            Disable(kCapPolygonOffsetLine);
            gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
    }
    m_Wireframe = on ? 1 : 0;
}

void ApiGLES::SetClipDistances(uint32_t mask)
{
    if (m_Caching && m_ClipDistances == mask)
        return;
    if (Caps().hasClipCullDistance)
    {
        // The exclusive or leaves the bits that differ. Going from 0011 to 0110 gives 0101, so
        // distance 0 is disabled, 2 is enabled and 1 is left alone. With caching off all eight are
        // set.
        const uint32_t changed = m_Caching ? m_ClipDistances ^ mask : 0xFF;
        for (int i = 0; i < 8; ++i)
        {
            if ((changed & (1u << i)) == 0)
                continue;
            if ((mask & (1u << i)) != 0)
                gl.glEnable(GL_CLIP_DISTANCE0 + i);
            else
                gl.glDisable(GL_CLIP_DISTANCE0 + i);
        }
    }
    m_ClipDistances = mask;
}

void ApiGLES::SetPatchVertices(GLint count)
{
    if (m_Caching && m_PatchVertices == count)
        return;
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
    m_PatchVertices = count;
}

void ApiGLES::SetStencilState(const StencilStateDesc* desc, int32_t reference)
{
    // Compares the address, not the contents: a description changed in place and passed again with
    // the same reference is not sent.
    if (desc == m_Stencil && reference == m_StencilReference)
        return;
    m_Stencil = desc;
    m_StencilReference = reference;
    // Null leaves OpenGL's stencil state as it was; it does not switch the test off.
    if (desc == nullptr)
        return;
    if (desc->enabled)
        Enable(kCapStencilTest);
    else
        Disable(kCapStencilTest);
    // Values past the tables become "always" and "keep", which let everything pass and change
    // nothing.
    auto compare = [](uint8_t f) { return f < 9 ? kCompareFunctions[f] : GL_ALWAYS; };
    auto op = [](uint8_t o) { return o < 8 ? kStencilOperations[o] : GL_KEEP; };
    gl.glStencilFuncSeparate(GL_FRONT, compare(desc->front.func), reference, desc->readMask);
    gl.glStencilOpSeparate(GL_FRONT, op(desc->front.failOp), op(desc->front.zFailOp), op(desc->front.passOp));
    gl.glStencilFuncSeparate(GL_BACK, compare(desc->back.func), reference, desc->readMask);
    gl.glStencilOpSeparate(GL_BACK, op(desc->back.failOp), op(desc->back.zFailOp), op(desc->back.passOp));
    gl.glStencilMask(desc->writeMask);
}

// Kind 0 passes values as they are, 1 normalizes them and 2 keeps them as integers. Arguments
// outside the tables are dropped before they can index an array or shift the mask.
void ApiGLES::SetVertexAttribute(GLuint index, GLuint buffer, int32_t kind, int32_t components, int32_t type,
                                 GLsizei stride, uintptr_t offset)
{
    if (index >= static_cast<GLuint>(kMaxVertexAttributes) || kind < 0 || kind > 2 || components < 0 ||
        components > 4 || type < 0 || type > 4)
        return;
    // Enabling comes before the comparison because DisableVertexAttribute leaves the record in
    // place: an attribute switched off and set again with the same values would otherwise stay
    // off.
    if ((m_EnabledAttributes & (1u << index)) == 0)
    {
        gl.glEnableVertexAttribArray(index);
        m_EnabledAttributes |= 1u << index;
    }
    VertexAttribute record;
    record.offset = static_cast<uint32_t>(offset);
    record.stride = static_cast<uint32_t>(stride);
    record.buffer = buffer;
    record.key = kVertexKindBits[kind] | kVertexComponentBits[components] | kVertexTypeBits[type];
    VertexAttribute& cached = m_Attributes[index];
    if (m_Caching && cached.offset == record.offset && cached.stride == record.stride &&
        cached.buffer == record.buffer && cached.key == record.key)
        return;
    cached = record;
    // Must come before the pointer call, which ties the attribute to the array buffer bound at
    // that moment; the "pointer" is then a byte offset into it.
    BindBufferAt(kBufferArray, buffer);
    const GLenum glType = m_Translate->VertexType(type);
    const void* pointer = reinterpret_cast<const void*>(offset);
    // The plain call would convert integers to floats, so a shader with integer inputs needs this
    // one.
    if (kind == 2)
        gl.glVertexAttribIPointer(index, components, glType, stride, pointer);
    else
        gl.glVertexAttribPointer(index, components, glType, kind == 1 ? GL_TRUE : GL_FALSE, stride, pointer);
}

void ApiGLES::DisableVertexAttribute(GLuint index)
{
    // The index has to be below 32, the width of the mask.
    const uint32_t bit = 1u << index;
    if (m_Caching && (m_EnabledAttributes & bit) == 0)
        return;
    gl.glDisableVertexAttribArray(index);
    m_EnabledAttributes &= ~bit;
}

// Vertex arrays are not shared between contexts, and the same number may name another object
// elsewhere. Handle {5, A} gives 5 while A is current and -1 under B. Cast to unsigned, -1 is a
// name that OpenGL has not handed out, so the wrong object is not bound.
GLint ApiGLES::ForeignName(const ContextObjectHandle& handle) const
{
    if (handle.IsDefault())
        return 0;
    return handle.context == m_Context ? handle.name : -1;
}

void ApiGLES::BindVertexArray(const ContextObjectHandle& vertexArray)
{
    // Default handles are compared through IsDefault, so two of them count as the same even if
    // their fields differ.
    const bool same = vertexArray.IsDefault() ? m_VertexArray.IsDefault() : m_VertexArray == vertexArray;
    if (m_Caching && same)
        return;
    gl.glBindVertexArray(static_cast<GLuint>(ForeignName(vertexArray)));
    m_VertexArray = vertexArray;
}

void ApiGLES::BindFramebuffer(bool draw, const ContextObjectHandle& framebuffer)
{
    BindFramebufferGLES(*this, draw ? 0 : 1, framebuffer);
}

// Sends and records without comparing; whether the call is needed is for the caller to decide.
void ApiGLES::IssueActiveTexture(GLuint unit)
{
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    m_ActiveUnit = static_cast<GLint>(unit);
}

// glBindTexture acts on the active unit, so the caller must have made this unit active first, or
// the record will name the wrong one.
void ApiGLES::IssueBindTexture(int32_t unit, GLuint name, GLenum target)
{
    gl.glBindTexture(target, name);
    m_Textures[unit] = name;
    m_TextureTargets[unit] = target;
}

void ApiGLES::BindSampler(GLuint unit, GLuint sampler)
{
    if (unit >= static_cast<GLuint>(kMaxTextureUnits))
        return;
    if (m_Caching && m_Samplers[unit] == static_cast<GLint>(sampler))
        return;
    gl.glBindSampler(unit, sampler);
    m_Samplers[unit] = static_cast<GLint>(sampler);
}

// The comparison is signed, so that an entry of -1 means unknown and forces the bind.
void ApiGLES::BindBufferAt(int32_t targetIndex, GLuint buffer)
{
    if (m_Caching && m_BufferBindings[targetIndex] == static_cast<GLint>(buffer))
        return;
    gl.glBindBuffer(kBufferTargets[targetIndex], buffer);
    m_BufferBindings[targetIndex] = static_cast<GLint>(buffer);
}

// The handle carries the recorded context, so m_Context has to be the one that is current when
// this runs.
ContextObjectHandle ApiGLES::GenVertexArray()
{
    GLuint name = 0;
    gl.glGenVertexArrays(1, &name);
    return ContextObjectHandle{static_cast<GLint>(name), m_Context};
}

bool ApiGLES::IsVertexArray(const ContextObjectHandle& vertexArray)
{
    return gl.glIsVertexArray(static_cast<GLuint>(ForeignName(vertexArray))) != 0;
}

void ApiGLES::Clear(GLbitfield mask, const float color[4], bool alphaOnly, float depth, GLint stencil)
{
    if (mask == 0)
        return;
    // glClear obeys the color mask, so closing red, green and blue limits the clear to alpha. The
    // mask is afterwards opened for all channels, as ResetState leaves it, and not put back to a
    // saved value.
    if (alphaOnly)
        gl.glColorMask(0, 0, 0, 1);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
    {
        // OpenGL ES has only the float version, and older desktop versions only the double one.
        if (Caps().hasClearDepthFloat)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(static_cast<double>(depth));
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
    if (alphaOnly)
        gl.glColorMask(1, 1, 1, 1);
}

// A tessellation program accepts nothing but patches, so the topology is then ignored. An unknown
// topology gives kInvalidEnum instead of a read past the six entries.
GLenum ApiGLES::DrawMode(int32_t topology) const
{
    if (m_UsesTessellation != 0)
        return GL_PATCHES;
    return topology >= 0 && topology < 6 ? kPrimitiveModes[topology] : kInvalidEnum;
}

void ApiGLES::DrawArrays(int32_t topology, GLint first, GLsizei count, GLsizei instances)
{
    const GLenum mode = DrawMode(topology);
    // Without instancing support, a request for several instances draws a single one.
    if (instances > 1 && GetGraphicsCaps().supportsInstancing)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

void ApiGLES::DrawElements(int32_t topology, uintptr_t indexOffset, GLsizei count, GLint baseVertex,
                           GLsizei instances)
{
    const GLenum mode = DrawMode(topology);
    // This is a byte offset into the bound index buffer. Indices are 16 bits wide, so drawing from
    // index 6 means an offset of 12.
    const void* indices = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = instances > 1 && GetGraphicsCaps().supportsInstancing;
    // The base is added to each index: index 7 with base 100 reads vertex 107. A base of zero
    // takes the plain calls, which need no extra capability.
    if (Caps().hasDrawBaseVertex && baseVertex != 0)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instanced)
    {
        gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    }
    else
    {
        gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
    }
}

void ApiGLES::DrawTransformFeedback(int32_t topology, GLint first, GLsizei count)
{
    // Taken from the topology and not from DrawMode, because transform feedback does not accept
    // patches as its primitive.
    const GLenum primitive = topology >= 0 && topology < 6 ? kPrimitiveModes[topology] : kInvalidEnum;
    gl.glBeginTransformFeedback(primitive);
    gl.glDrawArrays(DrawMode(topology), first, count);
    gl.glEndTransformFeedback();
}

void ApiGLES::DrawArraysIndirect(int32_t topology, GLuint buffer, uintptr_t offset)
{
    // With a buffer bound here, OpenGL reads the pointer argument as a byte offset into it, so the
    // bind must come first.
    BindBufferAt(kBufferDrawIndirect, buffer);
    gl.glDrawArraysIndirect(DrawMode(topology), reinterpret_cast<const void*>(offset));
}

void ApiGLES::DrawElementsIndirect(int32_t topology, GLuint buffer, uintptr_t offset)
{
    BindBufferAt(kBufferDrawIndirect, buffer);
    gl.glDrawElementsIndirect(DrawMode(topology), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

void ApiGLES::DispatchCompute(GLuint x, GLuint y, GLuint z)
{
    gl.glDispatchCompute(x, y, z);
}

void ApiGLES::DispatchComputeIndirect(GLuint buffer, GLintptr offset)
{
    BindBufferAt(kBufferDispatchIndirect, buffer);
    gl.glDispatchComputeIndirect(offset);
}

void ApiGLES::SetDrawBuffers(GLsizei count, const GLenum* buffers)
{
    // OpenGL ES lacks the single-buffer call, so it gets the list even for one. On desktop a count
    // of 0 passes 0, which is GL_NONE and turns color output off.
    if (count > 1 || IsESLevel(Caps().glLevel))
        gl.glDrawBuffers(count, buffers);
    else
        gl.glDrawBuffer(count > 0 ? buffers[0] : 0);
}

// Kind 0 only pushes the commands on their way, 1 waits until they are finished, and other values
// do nothing.
void ApiGLES::Submit(int32_t kind)
{
    if (kind == 0)
        gl.glFlush();
    else if (kind == 1)
        gl.glFinish();
}

GLint ApiGLES::GetInteger(GLenum parameter) const
{
    // The zero is also the answer when the function is not loaded or OpenGL refuses the query,
    // since a failed query leaves the value alone.
    GLint value = 0;
    if (gl.glGetIntegerv != nullptr)
        gl.glGetIntegerv(parameter, &value);
    return value;
}

const char* ApiGLES::GetString(int32_t index) const
{
    if (gl.glGetString == nullptr)
        return nullptr;
    // The names follow one another from GL_VENDOR: 0 is the vendor, 1 the renderer, 2 the version
    // and 3 the extensions.
    return reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + index));
}

void ApiGLES::GetFramebufferBits(int32_t bits[10]) const
{
    // Entries whose capability is missing keep this zero, so the caller can read all ten.
    for (int i = 0; i < 10; ++i)
        bits[i] = 0;
    const GLenum queries[6] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
    for (int i = 0; i < 6; ++i)
        bits[i] = GetInteger(queries[i]);
    if (GetGraphicsCaps().gl.hasMSAARenderTargets)
    {
        bits[6] = GetInteger(GL_SAMPLES);
        bits[7] = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (Caps().hasNVCoverageSample)
    {
        bits[8] = GetInteger(GL_COVERAGE_SAMPLES_NV);
        bits[9] = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
}

namespace
{
// The two label extensions use different enums for the first five kinds and the same ones for the
// rest: kind 0 depends on the flag, while kind 7 is GL_TEXTURE either way.
GLenum LabelType(int32_t kind, bool khr)
{
    const GLenum khrTypes[5] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY};
    const GLenum extTypes[5] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
                                GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT};
    const GLenum shared[5] = {GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    if (kind >= 0 && kind < 5)
        return khr ? khrTypes[kind] : extTypes[kind];
    if (kind >= 5 && kind < 10)
        return shared[kind - 5];
    return kInvalidEnum;
}
} // namespace

void ApiGLES::ObjectLabel(int32_t kind, GLuint name, GLsizei length, const char* text)
{
    if (!Caps().hasDebugLabel)
        return;
    // The flag has to match the entry point used, as each accepts only its own enums.
    if (gl.glObjectLabel != nullptr)
        gl.glObjectLabel(LabelType(kind, true), name, length, text);
    else if (gl.glLabelObjectEXT != nullptr)
        gl.glLabelObjectEXT(LabelType(kind, false), name, length, text);
}

void ApiGLES::GetObjectLabel(int32_t kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text)
{
    // Without label support, both length and text are left as the caller had them.
    if (!Caps().hasDebugLabel)
        return;
    if (gl.glGetObjectLabel != nullptr)
        gl.glGetObjectLabel(LabelType(kind, true), name, bufferSize, length, text);
    else if (gl.glGetObjectLabelEXT != nullptr)
        gl.glGetObjectLabelEXT(LabelType(kind, false), name, bufferSize, length, text);
}

GLenum ApiGLES::QueryTextureTarget(int32_t dimension, GLuint) const
{
    return m_Translate->TextureTarget(dimension);
}

// Sets the caller's variable to -1, so a second call with it does nothing.
void ApiGLES::DeleteProgram(GLint& program)
{
    if (program == 0 || program == -1)
        return;
    // OpenGL puts off deleting a program that is in use, so it is released first. Clearing the
    // record matters too: a new program may get the same number, and UseProgram would then skip it
    // as already current.
    if (m_Program == static_cast<GLuint>(program))
    {
        m_Program = 0;
        m_UsesTessellation = 0;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(static_cast<GLuint>(program));
    program = -1;
}

const char* GetGLErrorText(GLenum error)
{
    switch (error)
    {
        case GL_NO_ERROR: return "GL_NO_ERROR: No error occurred";
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM: enum argument out of range";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE: Numeric argument out of range";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

// Returns true when there is no error and also when glGetError is not loaded. Errors are logged
// but do not stop the caller.
bool CheckErrorGLES(ApiGLES& api, const char* context, const char* file, int32_t line)
{
    if (api.gl.glGetError == nullptr)
        return true;
    GLenum error = api.gl.glGetError();
    if (error == GL_NO_ERROR)
        return true;
    constexpr int kMaxReported = 10;
    int reported = 0;
    // OpenGL can hold several errors and each call returns and clears just one, so the queue is
    // drained; one left behind would be blamed on a later check.
    while (error != GL_NO_ERROR)
    {
        CoreString text;
        if (context != nullptr && context[0] != '\0')
        {
            text = context;
            text += ": ";
        }
        text += GetGLErrorText(error);
        LogMessage(text.c_str(), 0, file, line, kLogModeAssert, 0, 0);
        // The check follows the log call, so ten errors pass and the eleventh is still logged
        // before the loop stops. The limit is needed because some failures, such as a missing
        // context, can return an error forever.
        if (++reported > kMaxReported)
        {
            ConsolePrintf("GLES: error count exceeds %i, stop reporting errors\n", kMaxReported);
            break;
        }
        error = api.gl.glGetError();
    }
    return false;
}
