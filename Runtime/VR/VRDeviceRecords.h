#pragma once

// The records that cross the VR runtime plug-in interface. A runtime (built
// into the engine or loaded as a native plug-in) describes itself with a
// VRDeviceDefinition and hands it, by value, to the definition registry
// through VRDefinitionInterface, found in the plug-in interface registry
// under kVRDefinitionInterfaceGUID. When its device is chosen, the
// definition's `initialize` fills the VRDeviceCallbacks record that the
// engine's VRDevice embeds.
//
// Layout: the field order is the interface's; entry points, callbacks and
// `nativeHandle` are pointer-sized, so a plug-in built for this platform
// passes the records as its compiler lays them out. The node and the
// controller record have fixed sizes (92 and 196 bytes).
//
// Every entry point and callback may be null: the engine then answers with
// the neutral result of the operation (a null `initialize` is success, a null
// `isPresent` means the hardware is absent).
//
// This header stands alone: it declares, links nothing and includes only the
// C++ standard headers, so that a plug-in may include it by itself.
//
// Threading: `onRenderThreadEvent` runs on the graphics thread (the worker of
// a threaded device, else the main thread); everything else on the main
// thread.

#include <cstddef>
#include <cstdint>

// The interface GUID's words 0x22F14E65, 0x3C1FEEFF, 0x19682DF3, 0x80CCBA4F
// as the two halves of the plug-in GUID record (high, low).
constexpr uint64_t kVRDefinitionInterfaceGUIDHigh = 0x3C1FEEFF22F14E65ull;
constexpr uint64_t kVRDefinitionInterfaceGUIDLow = 0x80CCBA4F19682DF3ull;

enum
{
    kVRNameLength = 64,
    kVRMaxLibraries = 5,
    kVRMaxAudioPlugins = 5,
    kVRMaxControllers = 12,
    kVRControllerAxes = 28,
    kVRControllerButtons = 20,
};

// Events the main thread sends to `onMainThreadEvent` (code, data).
enum VRMainThreadEvent : int32_t
{
    kVRMainPreUpdate = 0,              // frame index
    kVRMainFixedUpdate = 1,            // 0
    kVRMainRenderThreadIdle = 2,       // 0: after a CPU-fence wait
    kVRMainLateUpdate = 3,             // frame index
    kVRMainFrameViewportScale = 4,     // render viewport scale (float bits)
    kVRMainFrameRenderBegin = 5,       // frame index
    kVRMainLateUpdateDone = 6,         // 0
    kVRMainBeginCameraRender = 7,      // single-culling flag
    kVRMainEndOfFrame = 8,             // frame index
    kVRMainPostPresent = 9,            // frame index
    kVRMainActivated = 10,             // 0
    kVRMainDeactivated = 11,           // 0
    kVRMainRenderScaleChanged = 12,    // render scale (float bits)
    kVRMainShowDeviceViewChanged = 13, // flag
    kVRMainRecenter = 14,              // 0
    kVRMainShutdown = 15,              // 0
    kVRMainPauseChanged = 16,          // paused flag
};

// Events that reach `onRenderThreadEvent` on the graphics thread, in stream
// order with the rendering commands around them.
enum VRRenderThreadEvent : int32_t
{
    kVRRenderLateUpdate = 0,         // frame index
    kVRRenderEndEyeRender = 1,       // eye
    kVRRenderEndOfFrame = 2,         // frame index
    kVRRenderPostPresent = 3,        // frame index
    kVRRenderActivated = 4,          // 0
    kVRRenderDeactivated = 5,        // 0
    kVRRenderPauseChanged = 6,       // paused flag
    kVRRenderFrameViewportScale = 7, // render viewport scale (float bits)
    kVRRenderFrameRenderBegin = 8,   // frame index
    kVRRenderShutdown = 9,           // 0
};

// A tracked node as `getNode` reports it.
struct VRNodeRecord
{
    char name[kVRNameLength];
    float position[3];
    float rotation[4]; // quaternion x, y, z, w
};
static_assert(sizeof(VRNodeRecord) == 92, "the node record is 92 bytes");
static_assert(offsetof(VRNodeRecord, position) == 64 && offsetof(VRNodeRecord, rotation) == 76, "node record fields");

// A controller as `getControllerStates` reports it; 255 in an axis or a
// button means not reported, a button of 0 is up, any other value down.
struct VRControllerRecord
{
    char name[kVRNameLength]; // an empty name ends the list
    float axes[kVRControllerAxes];
    uint8_t buttons[kVRControllerButtons];
};
static_assert(sizeof(VRControllerRecord) == 196, "the controller record is 196 bytes");
static_assert(offsetof(VRControllerRecord, axes) == 64 && offsetof(VRControllerRecord, buttons) == 176,
              "controller record fields");

// What the engine passes with `createEyeTexture`.
struct VREyeTextureDescription
{
    int32_t width;
    int32_t height;
    int32_t sliceCount;
    int32_t sampleCount;
    uint8_t sRGB;
    uint8_t reserved[3];
};

// The device properties and callbacks, zero-filled by the engine and written
// by the definition's `initialize` (and by `refreshInfo`).
struct VRDeviceCallbacks
{
    char model[kVRNameLength]; // cleared while the device is absent
    float fieldOfView;         // vertical, degrees
    float aspect;
    float eyeViewport[4];    // x, y, width, height; used with hasEyeViewport
    float deviceViewRect[4]; // used with hasDeviceViewRect
    float refreshRate;       // Hz
    uint32_t frameIndex;     // the engine increments it after each present
    uint32_t stereoModes;    // 1 multi-pass, 2 double-wide, 4 texture array
    int32_t eyeTextureWidth; // 0: derived from the screen
    int32_t eyeTextureHeight;
    int32_t eyeTextureSetCount; // 0: no eye textures
    int32_t eyeTextureColorFormat;
    int32_t depthFormat;
    uint32_t eyeTextureFlags; // bit 0: the instanced single-pass path
    int32_t deviceViewMode;   // 0: no device view
    uint32_t reserved0;
    uint8_t handlesFramePacing;
    uint8_t handlesVSync;
    uint8_t reserved1[2];
    int32_t fenceMode;    // 1: fence before end of frame; 2: after present
    int32_t gpuFlushMode; // 1: wait for the GPU at end of frame; 1, 2: flush after present
    uint8_t simpleSkybox;
    uint8_t swapEyeOffset;
    uint8_t hasTrackedNodes;
    uint8_t hasFieldOfView;
    uint8_t hasAspect;
    uint8_t hasStereoSeparation;
    uint8_t hasEyeViewport;
    uint8_t hasDeviceViewRect;
    uint8_t pauseWhileInBackground;
    uint8_t cannotBeDisabled;
    uint8_t reserved2[2];
    // The statistics block.
    uint8_t gpuTimeValid;
    uint8_t reserved3[3];
    float gpuTimeLastFrame;
    uint8_t droppedFrameCountValid;
    uint8_t reserved4[3];
    int32_t droppedFrameCount;
    uint8_t framePresentCountValid;
    uint8_t reserved5[3];
    int32_t framePresentCount;
    float renderScaleOffset; // the render scale at initialisation is 1 + this
    void* nativeHandle;

    void (*onMainThreadEvent)(int32_t event, int32_t data);
    int32_t (*onRenderThreadEvent)(int32_t event, int32_t data);
    bool (*getNode)(int32_t index, VRNodeRecord* node);
    void (*refreshInfo)(VRDeviceCallbacks* record);
    bool (*createEyeTexture)(int32_t eye, int32_t stage, void* handleA, int32_t stereoMode,
                             const VREyeTextureDescription* description, void* handleB);
    bool (*destroyEyeTexture)(int32_t eye, int32_t stage);
    bool (*getProjectionMatrix)(int32_t eye, float nearPlane, float farPlane, float matrix[16]);
    bool (*shouldPause)();
    bool (*shouldQuit)();
    void (*whilePaused)();
    bool (*getOcclusionMesh)(int32_t eye, const float** vertices, const uint32_t** indices, int32_t* indexCount);
    uint8_t reserved6[8];
    void (*beforeOcclusionMesh)(int32_t eye);
    void (*onNodeUpdated)(int32_t node, const float position[3], const float rotation[4]);
    void (*onNodesReset)();
    bool (*showSplashLayer)(void* texture, const float position[3], const float size[3]);
    void (*hideSplashLayer)();
    void (*getControllerStates)(VRControllerRecord* records);
    bool (*needsRestart)();
    int32_t (*getTrackingSpaceType)();
    bool (*setTrackingSpaceType)(int32_t type);
};

// A runtime's description of itself; names are zero-terminated within their
// 64 bytes when shorter (the engine reads at most 64 bytes either way).
struct VRDeviceDefinition
{
    char name[kVRNameLength];
    char displayName[kVRNameLength];
    char libraryNames[kVRMaxLibraries][kVRNameLength];
    int32_t libraryCount; // at most kVRMaxLibraries are read
    char audioPluginNames[kVRMaxAudioPlugins][kVRNameLength];
    int32_t audioPluginCount; // at most kVRMaxAudioPlugins are read
    uint32_t reserved0;
    uint8_t flag0;
    uint8_t isHeadMounted;
    uint8_t isStereoDisplay; // the window is a quad-buffered stereo surface
    uint8_t flag3;
    uint8_t splashFollowsHead; // the default splash follows the head when 0
    uint8_t reserved1[3];

    bool (*initialize)(VRDeviceCallbacks* record);
    bool (*isPresent)();
    const uint64_t* (*getAdapterLuid)();
    const uint8_t* (*getAudioOutputDeviceId)(); // 16 bytes, or null
    const uint8_t* (*getAudioInputDeviceId)();  // 16 bytes, or null
    uint8_t reserved2[384];
};

// The table registered under kVRDefinitionInterfaceGUID.
struct VRDefinitionInterface
{
    void (*RegisterVRDeviceDefinition)(VRDeviceDefinition definition);
    void (*InvalidateCurrentEyeTextures)();
};
