/*
 * Runs the engine's drawing device on OpenGL: it creates the master context, keeps one record per
 * WGL context and tracks which framebuffer, viewport and scissor GL holds. GfxDeviceGLES::Init
 * builds the device around the master context; SetActiveContext then goes through
 * ContextManagerGLES::Activate, which finds or makes the context's record and resets the API's
 * state cache to it. Frames run from BeginFrame, which binds the back buffer, to PresentFrame,
 * which swaps. Code that changes GL state outside the caches must be followed by InvalidateState,
 * or later calls may be skipped as already done. GL work needs the context current on the calling
 * thread.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

using namespace gles;

namespace
{
constexpr GLenum GL_VIEWPORT = 0x0BA2;

GLDisplayCountQuery s_DisplayCountQuery = nullptr;
// The device the screen manager's blit reaches (one OpenGL device at a time).
GfxDeviceGLES* s_LiveDevice = nullptr;

const GLCaps& Caps()
{
    return GetGraphicsCaps().gl;
}

// Levels from 5 up are desktop core profiles, where drawing without a bound vertex array is an
// error; below that one is used only if the device has the feature.
bool RequiresVertexArrays()
{
    return Caps().glLevel >= 5 || Caps().hasVertexArrayObject;
}

// Interned shader property names of the stereo buffers; distinct stand-ins
// when no name table answers.
int32_t PropertyName(const char* name, int32_t fallback)
{
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    const int32_t id = hooks.internShaderPropertyName != nullptr ? hooks.internShaderPropertyName(name) : -1;
    // A negative id counts as no answer too. The base is added to a number that differs per name:
    // 3 becomes 0x7F03.
    return id >= 0 ? id : 0x7F00 + fallback;
}

// The casts drop the fraction toward zero: 10.7 becomes 10 and -0.5 becomes 0.
void RectToInts(const Rectf& rect, int32_t out[4])
{
    out[0] = static_cast<int32_t>(rect.x);
    out[1] = static_cast<int32_t>(rect.y);
    out[2] = static_cast<int32_t>(rect.width);
    out[3] = static_cast<int32_t>(rect.height);
}

void OnContextActivated(GraphicsContextHandle handle)
{
    GfxDevice& device = IsMainThread() ? GetGfxDevice() : GetRealGfxDevice();
    device.SetActiveContext(handle);
}
} // namespace

void SetGLDisplayCountQuery(GLDisplayCountQuery query)
{
    s_DisplayCountQuery = query;
}

// Levels count from 1, so the tables are read at level - 1: 1 is ES 2.0, 5 is OpenGL 3.2, 12 is
// OpenGL 4.5. A level outside 1 to 12 gets the plain name. The strings are static, so the caller
// must not free them.
const char* GetGLRendererName(int32_t level)
{
    static const char* const kNames[12] = {" <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>",
                                           " <OpenGL ES 3.1 AEP>", " <OpenGL 3.2>", " <OpenGL 3.3>",
                                           " <OpenGL 4.0>", " <OpenGL 4.1>", " <OpenGL 4.2>",
                                           " <OpenGL 4.3>", " <OpenGL 4.4>", " <OpenGL 4.5>"};
    static const char* const kClamped[12] = {
        " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>", " <OpenGL ES 3.1 (no extensions)>",
        " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>", " <OpenGL 3.3 (no extensions)>",
        " <OpenGL 4.0 (no extensions)>", " <OpenGL 4.1 (no extensions)>", " <OpenGL 4.2 (no extensions)>",
        " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>", " <OpenGL 4.5 (no extensions)>"};
    if (level < 1 || level > 12)
        return " <OpenGL>";
    return HasCommandLineArgument("force-clamped") ? kClamped[level - 1] : kNames[level - 1];
}

// --- FrameBufferGLES (the back-buffer part) ---

FrameBufferGLES::FrameBufferGLES(ApiGLES& api, uintptr_t context)
    : m_Api(&api), m_Default{0, context}, m_Render{0, context}
{
    // Both surfaces describe the drawable and name no texture. The depth record is a copy of the
    // colour one that differs in colorSurface alone, so a field common to both must be set before
    // the copy.
    m_BackBufferColor.colorSurface = 1;
    m_BackBufferColor.backBuffer = 1;
    m_BackBufferColor.dimension = 2;
    m_BackBufferColor.samples = 1;
    m_BackBufferColor.depthSlices = 1;
    m_BackBufferColor.textureId = 0;
    m_BackBufferDepth = m_BackBufferColor;
    m_BackBufferDepth.colorSurface = 0;
}

void FrameBufferGLES::SetBackBufferSize(int32_t width, int32_t height)
{
    m_BackBufferColor.width = m_BackBufferDepth.width = width;
    m_BackBufferColor.height = m_BackBufferDepth.height = height;
}

// The 0 in m_BoundDraw stands for the back buffer, be it the window or the downscale target; it is
// not the GL name.
void FrameBufferGLES::ActivateBackBuffer()
{
    m_Api->BindFramebuffer(true, DefaultFramebuffer());
    m_BoundDraw = 0;
}

// Makes an offscreen framebuffer of the given size serve as the back buffer. The old one is
// released first, so each failure leaves the window as the back buffer and returns false.
bool FrameBufferGLES::SetDownscaleTarget(int32_t width, int32_t height)
{
    ReleaseDownscaleTarget();
    if (width <= 0 || height <= 0)
        return false;
    const TranslateGLES& translate = m_Api->Translate();
    const int32_t colorIndex = translate.GetFormatIndexForRenderTextureFormat(0, false);
    const int32_t depthIndex = translate.GetDepthFormatIndex(2);
    if (colorIndex < 0 || depthIndex <= 0)
        return false;
    m_DownscaleColor = m_Api->CreateRenderbuffer(1, colorIndex, width, height);
    m_DownscaleDepth = m_Api->CreateRenderbuffer(1, depthIndex, width, height);
    ContextObjectHandle framebuffer = m_Api->GenFramebuffer();
    framebuffer.context = m_Default.context;
    m_Api->BindFramebuffer(true, framebuffer);
    m_Api->gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_DownscaleColor);
    m_Api->gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DownscaleDepth);
    // A packed depth-stencil format needs the same renderbuffer at both attachment points; without
    // the second there would be no stencil in the target.
    if ((translate.GetFormatRecord(depthIndex).flags & kGLFormatStencil) != 0)
        m_Api->gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                            m_DownscaleDepth);
    // Set before the check, because ReleaseDownscaleTarget deletes the framebuffer that m_Render
    // names: a failed target is then cleaned up too.
    m_Render = framebuffer;
    if (!m_Api->CheckFramebufferStatus(framebuffer, true))
    {
        ReleaseDownscaleTarget();
        m_Api->BindFramebuffer(true, m_Default);
        m_BoundDraw = 0;
        return false;
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ClearTarget(black, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_BoundDraw = 0;
    return true;
}

void FrameBufferGLES::ReleaseDownscaleTarget()
{
    if (m_Render.name != 0)
    {
        ContextObjectHandle framebuffer = m_Render;
        m_Api->DeleteFramebuffer(framebuffer, m_Default);
        // The deleted framebuffer was the bound one, so 0 would not be true again until a back
        // buffer is activated.
        if (m_BoundDraw == 0)
            m_BoundDraw = -1;
    }
    m_Render = m_Default;
    m_Api->DeleteRenderbuffer(m_DownscaleColor);
    m_Api->DeleteRenderbuffer(m_DownscaleDepth);
    m_DownscaleColor = m_DownscaleDepth = 0;
}

void FrameBufferGLES::ClearTarget(const float color[4], GLbitfield mask)
{
    // Neither the scissor nor a colour, depth or stencil mask left by the
    // game may narrow these clears; the render state is applied afresh
    // after them.
    m_Api->Disable(kCapScissorTest);
    m_Api->gl.glColorMask(1, 1, 1, 1);
    m_Api->gl.glDepthMask(1);
    m_Api->gl.glStencilMask(0xFFFFFFFFu);
    m_Api->Clear(mask, color, false, 1.0f, 0);
}

// Ends a downscaled frame: paints the window black, copies the target into windowRect, then binds
// the target again and clears it for the next frame. That clear comes last because it would wipe
// the picture still to be copied. Without a target nothing happens. GL state is changed behind the
// caches, so GfxDeviceGLES::BlitDownscaleTarget follows this with InvalidateState.
void FrameBufferGLES::BlitDownscaleTarget(const int32_t windowRect[4])
{
    if (m_Render.name == 0)
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The window's bars around the game's rectangle are black.
    m_Api->BindFramebuffer(true, m_Default);
    ClearTarget(black, GL_COLOR_BUFFER_BIT);
    const int32_t source[4] = {0, 0, m_BackBufferColor.width, m_BackBufferColor.height};
    // Read index 3: the target's first colour attachment.
    m_Api->BlitFramebuffer(m_Render, 3, m_Default, ContextObjectHandle{}, source, windowRect, 0);
    m_Api->BindFramebuffer(true, m_Render);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ClearTarget(clear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_BoundDraw = 0;
}

bool FrameBufferGLES::IsBackBufferBound() const
{
    // Render targets bind through the state cache: what it holds counts.
    return m_BoundDraw == 0 && m_Api->GetFramebufferBinding(0) == DefaultFramebuffer();
}

// The request is kept even while m_Pending holds it back; IssueViewportAndScissor sends it later.
void FrameBufferGLES::SetViewport(const int32_t rect[4])
{
    std::memcpy(m_RequestedViewport, rect, sizeof(m_RequestedViewport));
    if (!m_Pending)
        IssueRect(m_RequestedViewport, m_Viewport, m_ViewportKnown, false);
}

void FrameBufferGLES::SetScissor(const int32_t rect[4])
{
    std::memcpy(m_RequestedScissor, rect, sizeof(m_RequestedScissor));
    if (!m_Pending)
        IssueRect(m_RequestedScissor, m_Scissor, m_ScissorKnown, true);
}

void FrameBufferGLES::IssueViewportAndScissor()
{
    IssueRect(m_RequestedViewport, m_Viewport, m_ViewportKnown, false);
    IssueRect(m_RequestedScissor, m_Scissor, m_ScissorKnown, true);
}

// Skips the GL call when the same rectangle was sent last. known must be false once anything else
// may have changed GL's value, or a needed call would be dropped: after 0,0,800,600 an equal
// request is skipped, but not when ReadBackState has cleared the flag in between.
void FrameBufferGLES::IssueRect(const int32_t requested[4], int32_t issued[4], bool& known, bool scissor)
{
    if (known && std::memcmp(requested, issued, 4 * sizeof(int32_t)) == 0)
        return;
    std::memcpy(issued, requested, 4 * sizeof(int32_t));
    known = true;
    if (scissor)
        m_Api->gl.glScissor(issued[0], issued[1], issued[2], issued[3]);
    else
        m_Api->gl.glViewport(issued[0], issued[1], issued[2], issued[3]);
}

// Takes the framebuffer binding from GL after foreign code ran. With a downscale target named 5, a
// binding of 5 gives 0, the window's 0 gives -1 and 7 stays 7, so the window is not taken for the
// back buffer there.
void FrameBufferGLES::ReadBackState()
{
    const GLint bound = m_Api->GetInteger(GL_FRAMEBUFFER_BINDING);
    m_BoundDraw = bound == DefaultFramebuffer().name ? 0 : (bound == 0 ? -1 : bound);
    m_ViewportKnown = false;
    m_ScissorKnown = false;
}

void FrameBufferGLES::Reset()
{
    // The context's objects may be gone: the window is the back buffer.
    if (m_BackBufferTarget.name != 0)
        ForgetSurface(m_BackBufferKey.colors[0]);
    ResetTargetSetups();
    m_BoundDraw = -1;
    m_ViewportKnown = false;
    m_ScissorKnown = false;
}

// Lets the driver drop depth and stencil at the frame's end, which can spare tiled GPUs a write to
// memory. It acts on the framebuffer bound at the time, so EndFrame checks first that this is the
// back buffer.
void FrameBufferGLES::InvalidateBackBufferDepthStencil()
{
    if (!Caps().hasInvalidateFramebuffer || m_Api->gl.glInvalidateFramebuffer == nullptr)
        return;
    // The window names its buffers, a downscale target its attachments.
    const GLenum window[2] = {GL_DEPTH, GL_STENCIL};
    const GLenum target[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    m_Api->gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, DefaultFramebuffer().name != 0 ? target : window);
}

// --- GfxContextGLES ---

GfxContextGLES::GfxContextGLES(ApiGLES& api, uintptr_t context)
    : m_Context(context), m_Api(&api), m_FrameBuffer(api, context), m_VertexArray{0, static_cast<uintptr_t>(-1)}
{
    // Vertex arrays are not shared between contexts, so each record makes its own, and its context
    // must be current here.
    if (RequiresVertexArrays() && api.gl.glGenVertexArrays != nullptr)
        m_VertexArray = api.GenVertexArray();
    // A drawable's first viewport is its size.
    GLint viewport[4] = {};
    if (api.gl.glGetIntegerv != nullptr)
        api.gl.glGetIntegerv(GL_VIEWPORT, viewport);
    m_FrameBuffer.SetBackBufferSize(viewport[2], viewport[3]);
}

GfxContextGLES::~GfxContextGLES() = default;

ContextObjectHandle GfxContextGLES::DefaultVertexArray()
{
    // GL knows a vertex array once it was bound, which the reset that takes
    // this handle does: only a handle given out before can be gone.
    if (RequiresVertexArrays() && m_VertexArrayHanded && m_Api->gl.glIsVertexArray != nullptr &&
        !m_Api->IsVertexArray(m_VertexArray))
        m_VertexArray = m_Api->GenVertexArray();
    m_VertexArrayHanded = true;
    return m_VertexArray;
}

// May also replace a lost vertex array, since it goes through DefaultVertexArray: calling it needs
// this context to be current.
ContextStateGLES GfxContextGLES::State()
{
    ContextStateGLES state;
    state.defaultFramebuffer = m_FrameBuffer.DefaultFramebuffer();
    state.vertexArray = DefaultVertexArray();
    return state;
}

// --- ContextManagerGLES ---

ContextManagerGLES::~ContextManagerGLES()
{
    for (auto& entry : m_Contexts)
        ORVEX_DELETE(entry.second, kMemGfxDevice);
}

// Makes the record of handle the current one, creating it at first sight; the first record made
// becomes the master. The handle 1 stands for the master context or, while there are no records,
// for the context WGL has current. The state reset runs even when the handle has not changed, so a
// repeated call still renews the API's state.
GfxContextGLES* ContextManagerGLES::Activate(ApiGLES& api, uintptr_t handle)
{
    if (handle == 1)
    {
        if (!m_Contexts.empty())
            handle = m_MasterHandle;
        else
            handle = GetCurrentWGLRenderContext();
    }
    // Comes before a record is created, since its constructor already makes GL objects through the
    // API.
    api.SetCurrentContext(handle);
    if (handle != m_CurrentHandle || m_Current == nullptr)
    {
        auto found = m_Contexts.find(handle);
        GfxContextGLES* entry = nullptr;
        if (found != m_Contexts.end())
        {
            entry = found->second;
        }
        else
        {
            entry = ORVEX_NEW(GfxContextGLES, kMemGfxDevice, api, handle);
            m_Contexts.emplace(handle, entry);
            if (m_Master == nullptr)
            {
                m_Master = entry;
                m_MasterHandle = handle;
            }
        }
        m_Current = entry;
        m_CurrentHandle = handle;
    }
    api.ResetState(m_Current->State());
    return m_Current;
}

// Keeps the records but clears the current one, so that the next Activate looks its context up
// again, even for the same handle.
void ContextManagerGLES::ResetAll(ApiGLES& api)
{
    for (auto& entry : m_Contexts)
    {
        entry.second->FrameBuffer().Reset();
        api.BindVertexArray(entry.second->DefaultVertexArray());
    }
    m_CurrentHandle = kNoContext;
    m_Current = nullptr;
}

// --- GfxDeviceGLES ---

GfxDeviceGLES::GfxDeviceGLES(MemoryLabel label) : ImmediateDrawingDevice<GfxDeviceGLESOperations>(label)
{
    m_State.api = &m_Api;
    s_LiveDevice = this;
}

FrameBufferGLES* GetCurrentFrameBufferGLES()
{
    // The real device when one is registered, else the one made on its own.
    GfxDeviceGLES* device = s_LiveDevice;
    if (IsGfxDevice() && &GetRealGfxDevice() != s_LiveDevice)
        device = nullptr;
    ContextManagerGLES* contexts = device != nullptr ? device->Contexts() : nullptr;
    return contexts != nullptr && contexts->Current() != nullptr ? &contexts->Current()->FrameBuffer() : nullptr;
}

void BlitGLDownscaleTarget(const int32_t windowRect[4])
{
    // The screen manager's blit goes to the real device's current context
    // (the OpenGL device's whenever a framebuffer manager answers).
    if (GetCurrentFrameBufferGLES() != nullptr)
        s_LiveDevice->BlitDownscaleTarget(windowRect);
}

// Builds the device around a context of the wanted level. The level reached can differ from the
// one asked for, and the later choices follow the reached one. The steps depend on each other: the
// API is set up only with a context current, and the managers only with the API. A false return
// leaves a device that the destructor can still take down.
bool GfxDeviceGLES::Init(int32_t level)
{
    // 1.
    SetMasterContextClassName(u"WindowGLClassName");
    int32_t reached = CreateMasterGraphicsContext(level);
    if (reached == 0 || GetMasterGraphicsContext() == nullptr)
        return false;
    // 2.
    GraphicsContextHandle master = GetMasterGraphicsContext();
    MakeCurrentGraphicsContext(master);
    ActivateGraphicsContext(master, true);
    // 3.
    gDeviceStateGLES = &m_State;
    // 4.
    m_Contexts = ORVEX_NEW(ContextManagerGLES, kMemGfxDevice);
    m_Api.Init(ContextStateGLES(), reached);
    m_State.api = &m_Api;
    gGL = &m_Api;
    // Level 1 is ES 2.0, 2 to 4 are ES 3.x and the rest desktop core: a reached level of 3 gives
    // kGfxRendererOpenGLES3x.
    m_RendererId = reached == 1 ? kGfxRendererOpenGLES20
                                : (reached >= 2 && reached <= 4 ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLCore);
    m_Renderer = m_RendererId;
    BufferManagerGLES::Get().SetApi(&m_Api);
    // 5.
    InitDeviceStateGLES(m_State);
    SetActiveContext(master);
    // 6.
    m_Api.DebugMarkers().InsertMessage("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const GLCaps& caps = Caps();
    ConsolePrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                  reached >= 1 && reached <= 4 ? " ES " : " ", caps.glMajorVersion, caps.glMinorVersion,
                  GetGLRendererName(reached), static_cast<int32_t>(m_Contexts->CurrentHandle()));
    // 7.
    InvalidateState();
    // 8.
    m_Threadable = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeBias = 0.0f;
    // 9. The stereo constants: the eye scale and offset vectors at bytes
    // 1056 and 1072 of each block.
    const float block0[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    // Here the x scale is 0.5 with an x offset of 0 in the first pair and 0.5 in the second, so an
    // x from 0 to 1 lands in 0 to 0.5 or in 0.5 to 1, the two halves of a double-wide target. The
    // first block leaves x unchanged.
    const float block1[8] = {0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0};
    // Byte 1056 is element 264, and 8 floats of 4 bytes end at 1088, the full size given to Create
    // below.
    std::memcpy(&m_StereoBlocks[0][1056 / 4], block0, sizeof(block0));
    std::memcpy(&m_StereoBlocks[1][1056 / 4], block1, sizeof(block1));
    const int32_t globals = PropertyName("OrvexStereoGlobals", 0);
    const int32_t leftRight = PropertyName("OrvexStereoGlobals_LeftRight", 1);
    const int32_t eyeIndex = PropertyName("OrvexStereoEyeIndex", 2);
    const int32_t eyeLeft = PropertyName("OrvexEyeIndex_Left", 3);
    const int32_t eyeRight = PropertyName("OrvexEyeIndex_Right", 4);
    m_StereoGlobalsIndex = m_ConstantBuffers.Create(globals, 1088, m_StereoBlocks[0]);
    m_StereoGlobalsLeftRightIndex = m_ConstantBuffers.Create(leftRight, 1088, m_StereoBlocks[1]);
    const int32_t zero[4] = {0, 0, 0, 0};
    const int32_t one[4] = {1, 0, 0, 0};
    m_ConstantBuffers.Create(eyeIndex, 16, zero);
    m_ConstantBuffers.Create(eyeLeft, 16, zero);
    m_ConstantBuffers.Create(eyeRight, 16, one);
    using Set = ConstantBufferSetGLES;
    m_ConstantBuffers.LinkStereo(Set::Key(leftRight, 1088), Set::Key(leftRight, 1088), Set::Key(globals, 1088), 1088);
    m_ConstantBuffers.LinkStereo(Set::Key(eyeLeft, 16), Set::Key(eyeRight, 16), Set::Key(eyeIndex, 16), 16);
    // 10.
    m_StereoActiveEye = 2;
    m_StereoEyeMask = 3;
    m_StereoSaved = false;
    m_SinglePassStereoMode = 0;
    // The engine skins on the GPU here only when transform feedback is
    // there and the simplest skinning program links (the output then goes
    // into stream buffers); the cache starts empty again.
    GraphicsCaps& engineCaps = GetGraphicsCaps();
    engineCaps.hasGpuSkinning = caps.hasTransformFeedback &&
                                m_Skinning.GetSkinningProgram(m_Api, kSkinChannelPosition, 1, RoundSkinBoneCount(1),
                                                              ChooseBoneSourceKind(RoundSkinBoneCount(1)),
                                                              reached >= 1 && reached <= 4) != nullptr;
    m_Skinning.ReleaseSkinningPrograms(m_Api);
    engineCaps.skinnedOutputAsStream = engineCaps.hasGpuSkinning;
    // 11.
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, static_cast<GfxDeviceRenderer>(m_RendererId));
    // 12.
    const int32_t displays = s_DisplayCountQuery != nullptr ? s_DisplayCountQuery() : 1;
    m_Displays.assign(static_cast<size_t>(displays > 0 ? displays : 1), DisplayContextGLES());
    // Installed last, so that no activation from outside reaches a device that is only half set
    // up.
    SetGLActiveContextHandler(&OnContextActivated);
    return true;
}

// Takes the device down with the master context current, because the GL objects freed here need
// one. The outside handler goes first, the objects next, then the context records and last the
// master context. The checks for a null m_Contexts let it run after an Init that failed early.
GfxDeviceGLES::~GfxDeviceGLES()
{
    SetGLActiveContextHandler(nullptr);
    if (s_LiveDevice == this)
        s_LiveDevice = nullptr;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (m_Contexts != nullptr && master != nullptr)
    {
        MakeCurrentGraphicsContext(master);
        m_Contexts->Activate(m_Api, reinterpret_cast<uintptr_t>(master->rc));
    }
    m_Displays.clear();
    if (m_Contexts != nullptr)
        SendGraphicsDeviceEvent(kGfxDeviceEventShutdown, static_cast<GfxDeviceRenderer>(m_RendererId));
    EndAllBufferWriteJobs();
    ReleaseDefaultVertexBuffers();
    m_VertexDeclarations.Clear();
    if (m_Contexts != nullptr)
    {
        ReleaseComputeResources();
        m_Skinning.ReleaseSkinningPrograms(m_Api);
    }
    m_ConstantBuffers.Clear();
    ReleaseDynamicGeometryBuffer();
    if (m_Contexts != nullptr)
        BufferManagerGLES::Destroy();
    ORVEX_DELETE(m_Contexts, kMemGfxDevice);
    m_Contexts = nullptr;
    if (master != nullptr)
        DestroyMasterGraphicsContext();
    if (gDeviceStateGLES == &m_State)
        gDeviceStateGLES = nullptr;
}

int32_t GfxDeviceGLES::GetRendererLevel() const
{
    return Caps().glLevel;
}

// Brings GL and the caches back together after foreign code or a change of context. Viewport and
// scissor are issued after ReadBackState, which has marked them unknown; in the other order the
// calls could be skipped as repeats.
void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    m_State.Reset();
    // The two flips cancel out: with both off or both on the front face is clockwise, with one on
    // it is counter-clockwise.
    m_Api.gl.glFrontFace(m_State.flipFrontFace == m_State.userBackface ? GL_CW : GL_CCW);
    m_Contexts->Current()->FrameBuffer().ReadBackState();
    ApplyViewport();
    if (m_ScissorEnabled)
        ApplyScissor();
}

void GfxDeviceGLES::BeforePluginEvent()
{
    if (m_Contexts != nullptr && m_Contexts->Current() != nullptr)
        m_Contexts->Current()->FrameBuffer().ActivateBackBuffer();
    CheckErrorGLES(m_Api, "OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
}

void GfxDeviceGLES::AfterPluginEvent()
{
    CheckErrorGLES(m_Api, "OPENGL NATIVE PLUG-IN ERROR", __FILE__, __LINE__);
    InvalidateState();
}

// Points the device at context, which is a GraphicsContextHandle behind a void pointer, and
// selects its back buffer as the target. Null, or a call before Init has made m_Contexts, is
// ignored. The WGL context must be current before Activate, as a new record queries GL at once;
// then the active targets, placeholder flags and sRGB facts are set to match.
void GfxDeviceGLES::SetActiveContext(void* context)
{
    GraphicsContextHandle handle = static_cast<GraphicsContextHandle>(context);
    if (handle == nullptr || m_Contexts == nullptr)
        return;
    const uintptr_t rc = reinterpret_cast<uintptr_t>(handle->rc);
    if (GetCurrentWGLRenderContext() != rc)
        MakeCurrentGraphicsContext(handle);
    GfxContextGLES* entry = m_Contexts->Activate(m_Api, rc);
    m_State.Reset();
    // Framebuffers of surfaces destroyed while another context was current.
    entry->Framebuffers().ProcessQueuedDeletions(m_Api);
    entry->FrameBuffer().ResetTargetSetups();
    entry->FrameBuffer().ActivateBackBuffer();
    m_ActiveFramebuffer = entry->FrameBuffer().DefaultFramebuffer();
    m_RenderTextureActive = false;
    m_BackBufferColor = entry->FrameBuffer().BackBufferColor();
    m_BackBufferDepth = entry->FrameBuffer().BackBufferDepth();
    m_ActiveTargets.Set(1, nullptr, nullptr);
    UpdatePlaceholderFlags();
    m_TargetIsBackBuffer = true;
    m_TargetHasSRGB = false;
}

void GfxDeviceGLES::OnThreadOwnershipChanged()
{
    OnDeviceCreated(m_OwnershipSeen);
    m_OwnershipSeen = true;
}

void GfxDeviceGLES::OnDeviceCreated(bool)
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master != nullptr && GetCurrentWGLRenderContext() != reinterpret_cast<uintptr_t>(master->rc))
        MakeCurrentGraphicsContext(master);
}

// Rebuilds what a lost context took with it. The old resources are released before
// ReloadGfxResources. The records are reset after it, and the active context is then activated
// again, since InvalidateState issues no GL state while no record is current.
void GfxDeviceGLES::RecreateGLResources()
{
    // The state cache describes the lost context's bindings.
    if (m_Contexts != nullptr && m_Contexts->Current() != nullptr)
        m_Api.ResetState(m_Contexts->Current()->State());
    if (BufferManagerGLES::Exists())
        BufferManagerGLES::Get().ReleaseAll();
    RecreateComputeResources();
    m_Skinning.ReleaseSkinningPrograms(m_Api);
    ReleaseDynamicGeometryBuffer();
    GetDynamicGeometryBuffer();
    ReloadGfxResources(7);
    GraphicsContextHandle active = GetCurrentGraphicsContext();
    if (m_Contexts != nullptr)
        m_Contexts->ResetAll(m_Api);
    // The context GL has current is the device's again (its state applied
    // afresh), so the invalidation below reaches it.
    if (active != nullptr)
        SetActiveContext(active);
    InvalidateState();
}

// Only in client-worker mode does the context change threads here; in the other modes taking and
// releasing ownership leave it where it is.
void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (GetGfxThreadingMode() == kGfxThreadingClientWorker)
        AcquireGraphicsContextForThread();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // The flush must run while the context is still current, so that the commands queued so far
    // are submitted before another thread takes over.
    if (m_Api.gl.glFlush != nullptr)
        m_Api.gl.glFlush();
    if (GetGfxThreadingMode() == kGfxThreadingClientWorker)
        ReleaseGraphicsContextForThread();
}

// Frames.

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    FrameBufferGLES& frameBuffer = m_Contexts->Current()->FrameBuffer();
    // May replace the back buffer's framebuffer, so it runs before the buffer is bound and its
    // handle copied to m_ActiveFramebuffer.
    UpdateDownscaleTarget();
    frameBuffer.BackBufferColor()->loadAction = 2;
    frameBuffer.BackBufferDepth()->loadAction = 2;
    frameBuffer.ResetTargetSetups();
    frameBuffer.ActivateBackBuffer();
    m_ActiveFramebuffer = frameBuffer.DefaultFramebuffer();
    m_RenderTextureActive = false;
    m_ActiveTargets.Set(1, nullptr, nullptr);
    UpdatePlaceholderFlags();
    m_TargetIsBackBuffer = true;
    m_TargetHasSRGB = false;
    m_State.SetSRGBWrite(m_State.srgbRequested, true, false);
}

void GfxDeviceGLES::EndFrame()
{
    // Only the back buffer's depth and stencil: a render texture's stay.
    if (m_Contexts != nullptr && m_Contexts->Current() != nullptr && !m_RenderTextureActive &&
        m_Contexts->Current()->FrameBuffer().IsBackBufferBound())
        m_Contexts->Current()->FrameBuffer().InvalidateBackBufferDepthStencil();
    if (m_FinishBeforeFirstUpload)
        m_FirstUploadFinishArmed = true;
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    if (m_OpaqueBackBuffer && m_Contexts != nullptr && m_Contexts->Current() != nullptr)
    {
        m_Contexts->Current()->FrameBuffer().ActivateBackBuffer();
        const float opaque[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Api.Clear(GL_COLOR_BUFFER_BIT, opaque, true, 1.0f, 0);
        // The clear left every channel writable: what GL holds now.
        m_State.currentBlend = nullptr;
    }
    // Secondary displays are refused (ActivateDisplay): nothing to present
    // there. The swap runs the buffer pool's frame step.
    PresentCurrentGraphicsContext();
}

bool GfxDeviceGLES::IsValidState()
{
    return IsMasterGraphicsContextValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    if (!IsMasterGraphicsContextValid())
        return false;
    UpdateDownscaleTarget();
    if (m_Contexts != nullptr && m_Contexts->Current() != nullptr)
    {
        FrameBufferGLES& frameBuffer = m_Contexts->Current()->FrameBuffer();
        int32_t width = 0;
        int32_t height = 0;
        const GLScreenManagerHooks& screen = GetGLScreenManagerHooks();
        if (screen.getSize != nullptr && screen.getSize(width, height) && width > 0 && height > 0)
            frameBuffer.SetBackBufferSize(width, height);
        // The downscale target may have been made anew above, and the handle copied earlier would
        // then name a deleted framebuffer. While a render texture is active its own handle stays.
        if (!m_RenderTextureActive)
            m_ActiveFramebuffer = frameBuffer.DefaultFramebuffer();
    }
    InvalidateState();
    return true;
}

// Keeps the downscale target in step with the size asked for: none asked for releases it, an equal
// size keeps it, another size rebuilds it. Going from 1280x720 to 960x540 rebuilds; a repeated
// 960x540 returns early, so that BeginFrame can call this each frame.
void GfxDeviceGLES::UpdateDownscaleTarget()
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    FrameBufferGLES& frameBuffer = m_Contexts->Current()->FrameBuffer();
    int32_t width = 0;
    int32_t height = 0;
    if (!GetGLDownscaleSize(width, height))
    {
        if (frameBuffer.HasDownscaleTarget())
            frameBuffer.ReleaseDownscaleTarget();
        return;
    }
    const RenderSurfaceBase* color = frameBuffer.BackBufferColor();
    if (frameBuffer.HasDownscaleTarget() && color->width == width && color->height == height)
        return;
    frameBuffer.SetBackBufferSize(width, height);
    frameBuffer.SetDownscaleTarget(width, height);
}

void GfxDeviceGLES::BlitDownscaleTarget(const int32_t windowRect[4])
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr ||
        !m_Contexts->Current()->FrameBuffer().HasDownscaleTarget())
        return;
    m_Contexts->Current()->FrameBuffer().BlitDownscaleTarget(windowRect);
    InvalidateState();
}

void GfxDeviceGLES::Flush()
{
    m_Api.gl.glFlush();
}

void GfxDeviceGLES::Finish()
{
    m_Api.gl.glFinish();
}

void GfxDeviceGLES::FinishRendering()
{
    Finish();
}

// Render state.

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& desc)
{
    // The handle is the address of m_State's own record, cast to the engine's type, and
    // SetBlendState casts it back. The const is dropped for the type only, so nobody may write
    // through it. The depth, stencil and raster states work alike.
    return reinterpret_cast<DeviceBlendState*>(const_cast<BlendStateGLES*>(m_State.CreateBlendState(desc)));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& desc)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<DepthStateGLES*>(m_State.CreateDepthState(desc)));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& desc)
{
    return reinterpret_cast<DeviceStencilState*>(const_cast<StencilStateGLES*>(m_State.CreateStencilState(desc)));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const RasterStateDesc& desc)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<RasterStateGLES*>(m_State.CreateRasterState(desc)));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    m_State.activeTargetCount = m_ActiveTargets.colorCount;
    m_State.ApplyBlendState(reinterpret_cast<const BlendStateGLES*>(state));
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // The biases live in the device and are copied over first, since ApplyRasterState is given
    // only the state.
    m_State.globalDepthBias = m_GlobalDepthBias;
    m_State.globalSlopeBias = m_GlobalSlopeDepthBias;
    m_State.ApplyRasterState(reinterpret_cast<const RasterStateGLES*>(state));
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    m_State.ApplyDepthState(reinterpret_cast<const DepthStateGLES*>(state));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t reference)
{
    m_State.ApplyStencilState(reinterpret_cast<const StencilStateGLES*>(state), reference);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_State.SetSRGBWrite(enable, m_TargetIsBackBuffer, m_TargetHasSRGB);
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_State.GetSRGBWrite();
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable ? 1 : 0;
    m_State.SetUserBackfaceMode(enable);
}

void GfxDeviceGLES::SetFlipFrontFace(bool flip)
{
    m_State.SetFlipFrontFace(flip);
}

void GfxDeviceGLES::SetRasterFlag(bool oddNegativeScale)
{
    // An odd number of negative scale axes mirrors a mesh and turns its winding round: a scale of
    // -1,1,1 flips, -1,-1,1 does not.
    SetFlipFrontFace(oddNegativeScale);
}

void GfxDeviceGLES::SetForceCullMode(int32_t mode)
{
    m_ForceCullMode = mode;
    m_State.SetForceCullMode(mode);
}

void GfxDeviceGLES::BlendBarrier()
{
    m_State.BlendBarrier();
}

void GfxDeviceGLES::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil)
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    BindActiveTarget();
    UpdatePlaceholderFlags();
    // The back buffer's depth surface has a stencil part; a render
    // texture's only when its depth storage has one.
    bool hasDepth = true;
    bool hasStencil = true;
    if (m_RenderTextureActive)
    {
        const RenderSurfaceGLES* surface = AsRenderSurfaceGLES(m_ActiveTargets.depth);
        // A depth surface with neither a renderbuffer nor a texture has nothing to clear. hasDepth
        // also guards the next line against a null surface.
        hasDepth = surface != nullptr && (surface->renderbuffer != 0 || surface->texture != 0);
        hasStencil = hasDepth && surface->hasStencil;
    }
    m_State.Clear(flags, color, depth, static_cast<int32_t>(stencil), hasDepth, hasStencil);
}

// Viewport and scissor.

void GfxDeviceGLES::ApplyViewport()
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    int32_t rect[4];
    RectToInts(m_Viewport, rect);
    m_Contexts->Current()->FrameBuffer().SetViewport(rect);
}

void GfxDeviceGLES::ApplyScissor()
{
    if (m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return;
    int32_t rect[4];
    RectToInts(m_Scissor, rect);
    m_Contexts->Current()->FrameBuffer().SetScissor(rect);
}

void GfxDeviceGLES::SetViewport(const Rectf& rect)
{
    m_Viewport = rect;
    // Double-wide stereo keeps the eyes' viewports: this one is the mono
    // viewport, back when stereo ends.
    if (GetSinglePassStereo() != 1)
        ApplyViewport();
}

void GfxDeviceGLES::SetScissorRect(const Rectf& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    m_Api.Enable(kCapScissorTest);
    ApplyScissor();
}

void GfxDeviceGLES::DisableScissor()
{
    m_ScissorEnabled = false;
    m_Api.Disable(kCapScissorTest);
}

// Render targets: the back buffer until render textures exist.

void GfxDeviceGLES::UpdatePlaceholderFlags()
{
    // A missing surface or one whose creation failed counts as a placeholder. This must run again
    // after each change of m_ActiveTargets, or the flags describe the old targets.
    const RenderSurfaceHandle color = m_ActiveTargets.Color(0, m_BackBufferColor);
    const RenderSurfaceHandle depth = m_ActiveTargets.Depth(m_BackBufferDepth);
    m_State.colorIsPlaceholder = color == nullptr || (color->flags & RenderSurfaceBase::kCreateFailed) != 0;
    m_State.depthIsPlaceholder = depth == nullptr || (depth->flags & RenderSurfaceBase::kCreateFailed) != 0;
    m_State.activeTargetCount = m_ActiveTargets.colorCount;
}

void GfxDeviceGLES::DestroySubProgram(void* program)
{
    if (program != nullptr)
        ORVEX_DELETE(static_cast<GpuProgram*>(program), kMemGfxDevice);
}

// Reads 4 bytes per pixel, bottom row first, so rgba32 must hold width * height * 4 bytes: 640 by
// 480 takes 1228800. The read binding is set to the back buffer, so a render texture that is
// active is not what gets read.
bool GfxDeviceGLES::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0 || m_Contexts == nullptr || m_Contexts->Current() == nullptr)
        return false;
    BindActiveTarget();
    m_Api.BindFramebuffer(false, m_Contexts->Current()->FrameBuffer().DefaultFramebuffer());
    m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

int32_t GfxDeviceGLES::GetDefaultRenderTextureFormat() const
{
    return 0;
}

int32_t GfxDeviceGLES::GetDefaultHDRRenderTextureFormat() const
{
    return GetGraphicsCaps().supportsRenderTextureFormat[2] ? 2 : GetDefaultRenderTextureFormat();
}

// Displays.

bool GfxDeviceGLES::ActivateDisplay(int32_t display)
{
    // The answer is false in every case: with two inactive displays, index 1 prints the message,
    // while 0 and 2 are turned down silently.
    if (display > 0 && display < static_cast<int32_t>(m_Displays.size()) && !m_Displays[display].active)
        ConsolePrintf("Multidisplay mode is not supported via OpenGL core on Windows.\n");
    return false;
}

bool GfxDeviceGLES::SetActiveDisplay(int32_t display)
{
    if (display < 0 || display >= static_cast<int32_t>(m_Displays.size()) || !m_Displays[display].active)
        return false;
    const DisplayContextGLES& entry = m_Displays[display];
    SetActiveContext(entry.context);
    SetViewport(Rectf(0.0f, 0.0f, static_cast<float>(entry.width), static_cast<float>(entry.height)));
    return true;
}

// Creation.

int32_t GetGLLevelForRenderer(int32_t renderer)
{
    // An ES 3.x request asks for level 4 and a core one for 12, the top of their ranges. An
    // unknown renderer gives 0.
    int32_t level = 0;
    if (renderer == kGfxRendererOpenGLES20)
        level = 1;
    else if (renderer == kGfxRendererOpenGLES3x)
        level = 4;
    else if (renderer == kGfxRendererOpenGLCore)
        level = 12;
    // A level given in the arguments wins over the renderer's own, and 0 means none was given:
    // level 5 with kGfxRendererOpenGLES3x returns 5.
    const int32_t forced = GetGfxDeviceArgs().glLevel;
    return forced != 0 ? forced : level;
}

// Returns null when Init fails; the half-built device is then deleted, which its destructor allows
// for. On success the device passes to the caller.
GfxDevice* CreateGfxDeviceGLES(int32_t renderer)
{
    const int32_t level = GetGLLevelForRenderer(renderer);
    GfxDeviceGLES* device = ORVEX_NEW_ALIGNED(GfxDeviceGLES, kMemGfxDevice, 16);
    if (!device->Init(level))
    {
        ORVEX_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}
