#pragma once

// The GL level and capabilities of the OpenGL device, decided once while the
// master context is current: InitGLCaps lowers the requested level to what
// the context offers, reads the driver's strings and limits, decides every
// feature by level, named extensions and renderer workarounds (the probes
// below), fills the texture-format support and the accepted GPU program
// types, and prints the caps log. InitRenderTextureFormatSupportGL then fills
// the render-texture support, partly by a 16 x 16 framebuffer probe.
//
// Driver strings of any length are searched in place, never copied into a
// fixed buffer; a negative limit is taken as 0.
//
// Threading: the thread that holds the master context, once per device.

#include <cstdint>

struct GraphicsCaps;
struct GLCaps;
class ApiGLES;

extern GLCaps* gGLCaps;

void InitGLCaps(ApiGLES* api, GraphicsCaps* caps, int32_t* level);
int32_t ClampGLLevelToContextVersion(int32_t level, int32_t major, int32_t minor);
void GetPrimaryDisplayPciIds(int32_t& vendorId, int32_t& deviceId);
void InitRenderTextureFormatSupportGL(ApiGLES* api, GraphicsCaps* caps);
bool IsRenderTextureFormatRenderableGL(ApiGLES* api, GraphicsCaps* caps, int32_t format);
// The shader capability level written for a GL level.
int32_t ShaderCapsForGLLevel(int32_t level);

// Probes of the feature rules.
bool IsLowEndES2Renderer(const ApiGLES& api, int32_t level);
// 0 none, 1 BGRA uploads only, 2 texture swizzle.
int32_t GetTextureSwizzleSupportGL(const ApiGLES& api, int32_t level, bool clamped);
bool UsesDesktopGLContext(int32_t level);
bool IsProgramBinarySupportedGL(const ApiGLES& api, int32_t level, bool clamped);
int32_t GetMaxTransformFeedbackBuffersGL(const ApiGLES& api, int32_t level, bool clamped);
// The program binary cache's initialisation, called by the first true
// answer of IsProgramBinarySupportedGL; none until the cache exists.
typedef void (*GLProgramBinaryCacheInit)();
void SetGLProgramBinaryCacheInit(GLProgramBinaryCacheInit init);
// The stages of InitGLCaps that decide the features (the rules in their order)
// and fill the texture formats, for the tests.
void DecideGLFeatures(const ApiGLES& api, GraphicsCaps& caps, int32_t level);
// The video memory of the primary display in MB (the shell's query); null:
// 64 MB.
typedef float (*GLVideoMemoryQuery)();
void SetGLVideoMemoryQuery(GLVideoMemoryQuery query);
