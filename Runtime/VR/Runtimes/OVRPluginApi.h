/*
 * Describes the plug-in's binary interface as plain records and one macro list of entry points.
 * Code that needs something for each function passes its own macro to the list: the
 * function-pointer types below come from it, and so does the runtime's table of names to look up.
 * The records cross a C boundary by value or by pointer, so their field order and sizes are part
 * of the contract and both sides must be built with the same ones. A slot number is an entry's
 * place in the list and in the runtime's pointer table, so entries cannot be reordered on one side
 * alone.
 */
#pragma once

// The calling surface of the head-mounted display plug-in "OVRPlugin": the
// 63 entry points with C linkage in their slot order, and the records they
// exchange. These are the layouts the plug-in publishes; the runtime
// (OculusRuntime.h) binds the entry points by name from a verified file, the
// stand-in plug-in (Kits/OVRPlugin) defines them. Standalone: it needs
// nothing linked and includes only the standard library.
//
// Results: ovrpBool 1 is success (or yes), 0 failure (or no). Poses are in
// the plug-in's right-handed space (the runtime changes the signs of z and
// of the rotation's x and y on the way into the engine).

#include <cstdint>

// A full 32-bit integer, not a C++ bool, so that both sides agree on its size. The runtime tests
// some results against 1 and others against 0, so values other than those two would be read
// differently from call to call.
typedef int32_t ovrpBool;

struct ovrpVector3f
{
    float x, y, z;
};

// The scalar part w comes last, so no rotation is {0, 0, 0, 1}, as the splash layer code writes
// it.
struct ovrpQuatf
{
    float x, y, z, w;
};

// The rotation comes before the position, so a braced initialiser must give the four quaternion
// values first and then the three of the vector. The velocity and acceleration entry points return
// this same record.
struct ovrpPosef
{
    ovrpQuatf orientation;
    ovrpVector3f position;
};

// Near and far planes, then the horizontal and vertical fields of view in
// radians.
struct ovrpFrustumf
{
    float zNear;
    float zFar;
    // Whole angles from edge to edge, not half angles: the runtime halves each before taking its
    // tangent. It uses them only when both lie strictly between 0 and pi.
    float fovX;
    float fovY;
};

// Texels of an eye texture. The runtime turns y over when it makes a view rectangle from this,
// taking height - y - rect height as the new origin, so y counts from the opposite edge to the
// engine's.
struct ovrpRecti
{
    int32_t x, y, width, height;
};

// Width comes first here, while ovrp_SetupEyeTexture takes the height before the width.
struct ovrpSizei
{
    int32_t w, h;
};

// The controller state as 32-bit words.
struct ovrpControllerState
{
    // Tested against the controller masks below. One query for both Touch controllers may come
    // back with only one of their bits set, so each hand is tested by itself.
    uint32_t connectedControllers;
    // The runtime reads bits 0 to 2 for the right Touch, 8 to 10 and 20 for the left one, and 16
    // to 21 for the remote. Bit 20 serves two devices, so its meaning depends on the mask that was
    // queried.
    uint32_t buttons;
    uint32_t touches;
    // Bits 0 and 1 are read for the left hand, 2 and 3 for the right.
    uint32_t nearTouches;
    float indexTrigger[2]; // left, right
    float handTrigger[2];  // left, right
    // The right stick's pair starts at index 2.
    float thumbstick[4];   // left x, y, right x, y
};
// Four integers, two pairs of trigger values and four stick values make 4 + 2 + 2 + 4 = 12 words
// of 4 bytes, 48 in all. The record is returned by value, so a different size on one side would
// break the call itself.
static_assert(sizeof(ovrpControllerState) == 48, "the controller state is twelve words");

// The plug-in's log: a level byte (0 and 1 informative) and a text.
typedef void (*ovrpLogCallback)(uint8_t level, const char* text);

// Render API codes of ovrp_Initialize.
enum : int32_t
{
    // These numbers cross the boundary as the first argument of ovrp_Initialize, so they are
    // fixed; the sequence leaves out 4. OculusRenderApiForRenderer picks one from the engine's
    // renderer number and returns -1 when none fits.
    kOvrpRenderApiOpenGL = 1,
    kOvrpRenderApiOpenGLES = 2,
    kOvrpRenderApiD3D9 = 3,
    kOvrpRenderApiD3D11 = 5,
    kOvrpRenderApiD3D12 = 6,
};

// Controller masks of ovrp_GetControllerState and its connected bits.
enum : uint32_t
{
    kOvrpControllerLeftTouch = 1,
    kOvrpControllerRightTouch = 2,
    // The union of the two hand bits, 1 | 2 = 3, so one call reads both hands into one record.
    kOvrpControllerTouch = 3,
    kOvrpControllerRemote = 4,
};

// ovrp_SetOverlayQuad3's flags: show the layer, hide it.
enum : uint32_t
{
    // The two values differ only in the lowest bit, which shows the layer; the high bit is set in
    // both.
    kOvrpOverlayShow = 0x40000001u,
    kOvrpOverlayHide = 0x40000000u,
};

// slot, name, result, parameters.
#define ORVEX_OVRP_ENTRY_POINTS(X)                                                                                     \
    X(0, ovrp_PreInitialize, ovrpBool, ())                                                                           \
    X(1, ovrp_GetInitialized, ovrpBool, ())                                                                          \
    X(2, ovrp_Initialize, ovrpBool, (int32_t renderApi, ovrpLogCallback log))                                        \
    X(3, ovrp_Shutdown, ovrpBool, ())                                                                                \
    X(4, ovrp_GetVersion, const char*, ())                                                                           \
    X(5, ovrp_GetNativeSDKVersion, const char*, ())                                                                  \
    X(6, ovrp_GetNativeSDKPointer, void*, ())                                                                        \
    X(7, ovrp_GetDisplayAdapterId, const void*, ())                                                                  \
    X(8, ovrp_GetAudioOutId, const void*, ())                                                                        \
    X(9, ovrp_GetAudioInId, const void*, ())                                                                         \
    X(10, ovrp_SetupDistortionWindow, ovrpBool, ())                                                                  \
    X(11, ovrp_DestroyDistortionWindow, ovrpBool, ())                                                                \
    X(12, ovrp_SetupEyeTexture, ovrpBool,                                                                            \
      (int32_t eye, int32_t stage, void* device, int32_t height, int32_t width, int32_t samples, uint8_t sRGB,        \
       void* result))                                                                                                \
    X(13, ovrp_DestroyEyeTexture, ovrpBool, (int32_t eye, int32_t stage))                                            \
    X(14, ovrp_GetEyeTextureSize, ovrpSizei, (int32_t eye))                                                          \
    X(15, ovrp_GetEyeTextureStageCount, int32_t, ())                                                                 \
    X(16, ovrp_GetEyeTextureFlippedY, ovrpBool, ())                                                                  \
    X(17, ovrp_SetEyeTextureFlippedY, ovrpBool, (ovrpBool flipped))                                                  \
    X(18, ovrp_GetEyeTextureShared, ovrpBool, ())                                                                    \
    X(19, ovrp_SetEyeTextureShared, ovrpBool, (ovrpBool shared))                                                     \
    X(20, ovrp_GetEyeTextureScale, float, ())                                                                        \
    X(21, ovrp_SetEyeTextureScale, ovrpBool, (float scale))                                                          \
    X(22, ovrp_GetEyeViewportScale, float, ())                                                                       \
    X(23, ovrp_SetEyeViewportScale, ovrpBool, (float scale))                                                         \
    X(24, ovrp_GetEyeOcclusionMesh, ovrpBool,                                                                        \
      (int32_t eye, const float** vertices, const uint16_t** indices, int32_t* count))                               \
    X(25, ovrp_GetEyeOcclusionMeshEnabled, ovrpBool, ())                                                             \
    X(26, ovrp_SetEyeOcclusionMeshEnabled, ovrpBool, (ovrpBool enabled))                                             \
    X(27, ovrp_GetEyePreviewRect, ovrpBool, (int32_t eye, ovrpRecti* rect))                                          \
    X(28, ovrp_Update, ovrpBool, (int32_t frameIndex))                                                               \
    X(29, ovrp_BeginFrame, ovrpBool, (int32_t frameIndex))                                                           \
    X(30, ovrp_EndEye, ovrpBool, (int32_t eye))                                                                      \
    X(31, ovrp_EndFrame, ovrpBool, (int32_t frameIndex))                                                             \
    X(32, ovrp_GetTrackingOrientationSupported, ovrpBool, ())                                                        \
    X(33, ovrp_GetTrackingOrientationEnabled, ovrpBool, ())                                                          \
    X(34, ovrp_SetTrackingOrientationEnabled, ovrpBool, (ovrpBool enabled))                                          \
    X(35, ovrp_GetTrackingPositionSupported, ovrpBool, ())                                                           \
    X(36, ovrp_GetTrackingPositionEnabled, ovrpBool, ())                                                             \
    X(37, ovrp_SetTrackingPositionEnabled, ovrpBool, (ovrpBool enabled))                                             \
    X(38, ovrp_GetTrackingCalibratedOrigin, ovrpPosef, ())                                                           \
    X(39, ovrp_GetTrackingOriginType, int32_t, ())                                                                   \
    X(40, ovrp_SetTrackingOriginType, ovrpBool, (int32_t type))                                                      \
    X(41, ovrp_RecenterTrackingOrigin, ovrpBool, (uint32_t flags))                                                   \
    X(42, ovrp_GetNodePresent, ovrpBool, (int32_t node))                                                             \
    X(43, ovrp_GetNodeOrientationTracked, ovrpBool, (int32_t node))                                                  \
    X(44, ovrp_GetNodePositionTracked, ovrpBool, (int32_t node))                                                     \
    X(45, ovrp_GetNodePose, ovrpPosef, (int32_t node))                                                               \
    X(46, ovrp_GetNodeVelocity, ovrpPosef, (int32_t node))                                                           \
    X(47, ovrp_GetNodeAcceleration, ovrpPosef, (int32_t node))                                                       \
    X(48, ovrp_GetNodeFrustum, ovrpFrustumf, (int32_t node))                                                         \
    X(49, ovrp_GetSystemProductName, const char*, ())                                                                \
    X(50, ovrp_GetAppSRGB, ovrpBool, ())                                                                             \
    X(51, ovrp_SetAppSRGB, ovrpBool, (ovrpBool sRGB))                                                                \
    X(52, ovrp_GetAppHasVrFocus, ovrpBool, ())                                                                       \
    X(53, ovrp_GetAppShouldQuit, ovrpBool, ())                                                                       \
    X(54, ovrp_GetAppShouldRecenter, ovrpBool, ())                                                                   \
    X(55, ovrp_GetAppShouldRecreateDistortionWindow, ovrpBool, ())                                                   \
    X(56, ovrp_GetControllerState, ovrpControllerState, (uint32_t mask))                                             \
    X(57, ovrp_SetupDisplayObjects, ovrpBool, (void* device, void* display, void* window))                           \
    X(58, ovrp_SetOverlayQuad3, ovrpBool,                                                                            \
      (uint32_t flags, void* texture, void* textureRight, void* device, ovrpPosef pose, ovrpVector3f scale,           \
       int32_t layer))                                                                                               \
    X(59, ovrp_GetSystemMultiViewSupported, ovrpBool, ())                                                            \
    X(60, ovrp_GetEyeTextureArraySupported, ovrpBool, ())                                                            \
    X(61, ovrp_SetEyeTextureArrayEnabled, ovrpBool, (ovrpBool enabled))                                              \
    X(62, ovrp_GetEyeTextureArrayEnabled, ovrpBool, ())

// Must equal the number of X lines above, whose slots run from 0 to 62. The loader walks this many
// pointers, and the runtime's static_assert compares it with the names the list produces. Slot 58,
// the optional one, is ovrp_SetOverlayQuad3, so its users test the pointer before calling it.
inline constexpr int32_t kOvrpEntryPointCount = 63;
// The one entry point a plug-in may lack.
inline constexpr int32_t kOvrpOptionalSlot = 58;

// The parameters already carry their parentheses, so they follow the pointer name directly. Slot
// 14, for example, becomes typedef ovrpSizei(*ovrp_GetEyeTextureSize_Function)(int32_t eye).
#define ORVEX_OVRP_TYPEDEF(slot, name, result, parameters) typedef result(*name##_Function) parameters;
// Gives one pointer type per entry, named after the function with _Function added. The helper
// macro is dropped straight after, which leaves the list free for the next macro passed to it.
ORVEX_OVRP_ENTRY_POINTS(ORVEX_OVRP_TYPEDEF)
#undef ORVEX_OVRP_TYPEDEF
