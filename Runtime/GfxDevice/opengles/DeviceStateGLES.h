#pragma once

// The OpenGL device's render state: each distinct description becomes one
// GL-side state object, kept until the device goes (four maps ordered by the
// description's zero-padded bytes), and applying compares the new object with
// the current one field by field, so that only changed fields cost a GL call.
//
// Description fields index fixed tables (blend factor 0-10, operation 0-35,
// compare 0-8, stencil operation 0-7); a value outside its table takes the
// table's default (One or Zero, add, always, keep) with a once-only error.
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLTypesGLES.h"

class ApiGLES;

// The device interface's opaque state pointers are these records.
struct DepthStateGLES
{
    DepthStateDesc desc;
    GLenum function = gles::GL_ALWAYS;
};

struct StencilStateGLES
{
    StencilStateDesc desc;
    // Front function, pass, fail, depth-fail, then the same for back faces.
    GLenum values[8] = {};
};

struct BlendTargetGLES
{
    GLenum srcColor, dstColor, srcAlpha, dstAlpha;
    GLenum colorEquation, alphaEquation;
    // 1 a min or max operation, 2 an advanced operation.
    uint16_t flags;
};

struct BlendStateGLES
{
    BlendStateDesc desc;
    BlendTargetGLES targets[8] = {};
    bool blending = false;
};

struct RasterStateGLES
{
    RasterStateDesc desc;
};

// The GL values of the fixed tables, with the defaults for values outside.
GLenum TranslateBlendFactorGLES(uint8_t factor, GLenum fallback);
GLenum TranslateBlendOperationGLES(uint8_t operation);
GLenum TranslateCompareFunctionGLES(uint8_t function);
GLenum TranslateStencilOperationGLES(uint8_t operation);
// The once-only errors of out-of-table values may be logged again (tests).
void ResetOutOfTableLogGLES();
void BuildBlendStateGLES(const BlendStateDesc& desc, BlendStateGLES& out);
void BuildStencilStateGLES(const StencilStateDesc& desc, StencilStateGLES& out);

// A strict order over a description's bytes.
template<class Desc>
struct DescriptionBytesLess
{
    bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
};

// A description with its padding zeroed, so that equal fields give equal bytes.
template<class Desc>
Desc ZeroPadded(const Desc& desc)
{
    Desc out;
    std::memset(static_cast<void*>(&out), 0, sizeof(Desc));
    out = desc;
    return out;
}

// The four built-in sampler objects, made on first use: 0 point with clamp,
// 1 bilinear with clamp, 2 point with repeat, 3 bilinear with repeat; index
// 4 is none (the texture's own parameters apply).
struct BuiltinSamplerGLES
{
    static constexpr int32_t kNone = 4;
    GLuint samplers[4] = {};
    GLuint Get(ApiGLES& api, int32_t index);
};

class DeviceStateGLES
{
public:
    explicit DeviceStateGLES(ApiGLES* api = nullptr) : api(api) {}
    ~DeviceStateGLES();
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    ApiGLES* api;

    const DepthStateGLES* CreateDepthState(const DepthStateDesc& desc);
    const StencilStateGLES* CreateStencilState(const StencilStateDesc& desc);
    const BlendStateGLES* CreateBlendState(const BlendStateDesc& desc);
    const RasterStateGLES* CreateRasterState(const RasterStateDesc& desc);
    const BlendStateGLES* CreateNoColorWriteBlendState();

    BuiltinSamplerGLES builtinSamplers;

    // What the current render target lacks (from the framebuffer manager).
    bool colorIsPlaceholder = false;
    bool depthIsPlaceholder = false;
    int32_t activeTargetCount = 1;

    void ApplyBlendState(const BlendStateGLES* state);
    void ApplyDepthState(const DepthStateGLES* state);
    void ApplyStencilState(const StencilStateGLES* state, int32_t reference);
    void ApplyRasterState(const RasterStateGLES* state);
    void ApplyFrontFace();
    void SetUserBackfaceMode(bool enable);
    void SetFlipFrontFace(bool flip);
    void SetForceCullMode(int32_t mode);
    void SetSRGBWrite(bool enable, bool targetIsBackBuffer, bool targetHasSRGB);
    bool GetSRGBWrite() const;
    // Clear: flags 1 colour, 2 depth, 4 stencil; whether the depth surface
    // has a stencil part (the back buffer always counts as having one).
    void Clear(uint32_t flags, const float color[4], float depth, int32_t stencil, bool hasDepthSurface,
               bool depthHasStencil);
    void BlendBarrier();

    // The defaults of a fresh context (the API layer's reset, then the
    // default objects installed without GL calls of their own).
    void Reset();

    const BlendStateGLES* currentBlend = nullptr;
    const DepthStateGLES* currentDepth = nullptr;
    const StencilStateGLES* currentStencil = nullptr;
    const RasterStateGLES* currentRaster = nullptr;
    const RasterStateGLES* requestedRaster = nullptr;
    int32_t stencilReference = 0;
    const DepthStateGLES* defaultDepth = nullptr;
    const BlendStateGLES* defaultBlend = nullptr;
    const StencilStateGLES* defaultStencil = nullptr;
    const RasterStateGLES* defaultRaster = nullptr;
    // Drivers that mishandle a zero colour mask: the no-colour-write state
    // keeps mask 15 and blends (Zero, One, Zero, One) instead.
    bool zeroColorMaskWorkaround = false;
    bool srgbRequested = false;
    bool srgbApplied = false;
    bool userBackface = false;
    bool flipFrontFace = false;
    int32_t forcedCullMode = -1;
    float globalDepthBias = 0.0f;
    float globalSlopeBias = 0.0f;

private:
    template<class Desc, class State>
    using StateMap = std::map<Desc, State*, DescriptionBytesLess<Desc>>;
    StateMap<DepthStateDesc, DepthStateGLES> m_Depth;
    StateMap<StencilStateDesc, StencilStateGLES> m_Stencil;
    StateMap<BlendStateDesc, BlendStateGLES> m_Blend;
    StateMap<RasterStateDesc, RasterStateGLES> m_Raster;
};

extern DeviceStateGLES* gDeviceStateGLES;
void InitDeviceStateGLES(DeviceStateGLES& state);
