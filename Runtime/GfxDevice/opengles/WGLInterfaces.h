#pragma once

// The calling surface of WGL, the GDI pixel-format calls, the buffer swap and
// the few user32 window calls the OpenGL back end makes: the opaque handle
// types, the 40-byte pixel-format descriptor, the WGL attribute and flag
// values (those of the public WGL extension texts) and the function types.
// Declarations only: the kit that implements them (Kits/WGL) includes this
// header, the back end reaches it at run time through GLSystemFunctions
// (GLSystem.h).

#include <cstdint>

namespace wgl
{
// Opaque pointer-sized handles.
typedef struct DeviceContextTag* HDC;
typedef struct RenderContextTag* HGLRC;
typedef void* HWND;
typedef void (*PROC)();

struct PIXELFORMATDESCRIPTOR
{
    uint16_t nSize;
    uint16_t nVersion;
    uint32_t dwFlags;
    uint8_t iPixelType;
    uint8_t cColorBits;
    uint8_t cRedBits;
    uint8_t cRedShift;
    uint8_t cGreenBits;
    uint8_t cGreenShift;
    uint8_t cBlueBits;
    uint8_t cBlueShift;
    uint8_t cAlphaBits;
    uint8_t cAlphaShift;
    uint8_t cAccumBits;
    uint8_t cAccumRedBits;
    uint8_t cAccumGreenBits;
    uint8_t cAccumBlueBits;
    uint8_t cAccumAlphaBits;
    uint8_t cDepthBits;
    uint8_t cStencilBits;
    uint8_t cAuxBuffers;
    uint8_t iLayerType;
    uint8_t bReserved;
    uint32_t dwLayerMask;
    uint32_t dwVisibleMask;
    uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor is 40 bytes");

constexpr uint32_t PFD_DOUBLEBUFFER = 0x1;
constexpr uint32_t PFD_STEREO = 0x2;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x4;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x20;
constexpr uint8_t PFD_TYPE_RGBA = 0;
constexpr uint8_t PFD_MAIN_PLANE = 0;

// WGL_ARB_create_context, WGL_ARB_create_context_profile,
// WGL_EXT_create_context_es_profile.
constexpr int32_t WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int32_t WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int32_t WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int32_t WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int32_t WGL_CONTEXT_DEBUG_BIT_ARB = 0x1;
constexpr int32_t WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB = 0x2;
constexpr int32_t WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x1;
constexpr int32_t WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 0x2;
constexpr int32_t WGL_CONTEXT_ES2_PROFILE_BIT_EXT = 0x4;
// WGL_ARB_pixel_format, WGL_ARB_multisample, WGL_ARB_framebuffer_sRGB,
// WGL_EXT_colorspace.
constexpr int32_t WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int32_t WGL_ACCELERATION_ARB = 0x2003;
constexpr int32_t WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int32_t WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int32_t WGL_STEREO_ARB = 0x2012;
constexpr int32_t WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int32_t WGL_COLOR_BITS_ARB = 0x2014;
constexpr int32_t WGL_RED_BITS_ARB = 0x2015;
constexpr int32_t WGL_GREEN_BITS_ARB = 0x2017;
constexpr int32_t WGL_BLUE_BITS_ARB = 0x2019;
constexpr int32_t WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int32_t WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int32_t WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int32_t WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int32_t WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int32_t WGL_SAMPLES_ARB = 0x2042;
constexpr int32_t WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB = 0x20A9;
constexpr int32_t WGL_COLORSPACE_EXT = 0x309D;
constexpr int32_t WGL_COLORSPACE_SRGB_EXT = 0x3089;
constexpr int32_t WGL_COLORSPACE_LINEAR_EXT = 0x308A;

// The system error codes the kit sets.
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_BUSY = 170;
constexpr uint32_t ERROR_INVALID_PIXEL_FORMAT = 2000;
constexpr uint32_t ERROR_INVALID_VERSION_ARB = 0x2095;
constexpr uint32_t ERROR_INVALID_PROFILE_ARB = 0x2096;
constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;

// opengl32.
typedef HGLRC (*PFNWGLCREATECONTEXT)(HDC dc);
typedef int32_t (*PFNWGLMAKECURRENT)(HDC dc, HGLRC context);
typedef int32_t (*PFNWGLDELETECONTEXT)(HGLRC context);
typedef PROC (*PFNWGLGETPROCADDRESS)(const char* name);
typedef HDC (*PFNWGLGETCURRENTDC)();
typedef HGLRC (*PFNWGLGETCURRENTCONTEXT)();
// The export of the loaded "OpenGL32.dll" of a name (GetProcAddress on its
// module handle).
typedef PROC (*PFNOPENGL32EXPORT)(const char* name);
// The WGL extension functions (fetched through wglGetProcAddress).
typedef const char* (*PFNWGLGETEXTENSIONSSTRINGEXT)();
typedef HGLRC (*PFNWGLCREATECONTEXTATTRIBSARB)(HDC dc, HGLRC share, const int32_t* attributes);
typedef int32_t (*PFNWGLGETPIXELFORMATATTRIBIVARB)(HDC dc, int32_t format, int32_t layer, uint32_t count,
                                                   const int32_t* attributes, int32_t* values);
typedef int32_t (*PFNWGLGETPIXELFORMATATTRIBFVARB)(HDC dc, int32_t format, int32_t layer, uint32_t count,
                                                   const int32_t* attributes, float* values);
typedef int32_t (*PFNWGLCHOOSEPIXELFORMATARB)(HDC dc, const int32_t* attributes, const float* floatAttributes,
                                              uint32_t maxFormats, int32_t* formats, uint32_t* count);
typedef int32_t (*PFNWGLSWAPINTERVALEXT)(int32_t interval);
// gdi32.
typedef int32_t (*PFNCHOOSEPIXELFORMAT)(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
typedef int32_t (*PFNSETPIXELFORMAT)(HDC dc, int32_t format, const PIXELFORMATDESCRIPTOR* descriptor);
typedef int32_t (*PFNSWAPBUFFERS)(HDC dc);
// user32.
typedef HDC (*PFNGETDC)(HWND window);
typedef int32_t (*PFNRELEASEDC)(HWND window, HDC dc);
// kernel32: the thread's last error.
typedef uint32_t (*PFNGETLASTERROR)();
} // namespace wgl
