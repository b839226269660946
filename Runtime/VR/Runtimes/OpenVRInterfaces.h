#pragma once

// The head-mounted display client library as the OpenVR runtime calls it:
// the six exports it binds by name, the three versioned interfaces it asks
// for, and the records it passes. Only the calls the runtime makes are
// declared; the layout of each record is this header's own, with the sizes
// the runtime passes (the controller state 64 bytes, the frame timing 176).
//
// This header stands alone (no engine includes): the stand-in client
// (Kits/OpenVR) implements it.
//
// Threading: the client's own; the runtime calls the compositor's pose,
// submit and timing calls on the graphics thread, everything else on the
// main thread.

#include <cstddef>
#include <cstdint>

namespace openvr
{
enum : int32_t
{
    kInitErrorNone = 0,
    kApplicationScene = 1,
    kMaxTrackedDevices = 16,
    kHeadDeviceIndex = 0,
    kDeviceClassController = 2,
    kRoleLeftHand = 1,
    kRoleRightHand = 2,
    kTrackingRunningOK = 200,
    kTrackingRunningOutOfRange = 201,
    kPropTrackingSystemName = 1000,
    kPropModelNumber = 1001,
    kPropSerialNumber = 1002,
    kPropRenderModelName = 1003,
    kPropDisplayFrequency = 2002,
    kPropAxis0Type = 3002, // axis k: 3002 + k
    kAxisTrackPad = 1,
    kAxisJoystick = 2,
    kAxisTrigger = 3,
    kTextureDirectX = 0,
    kTextureOpenGL = 1,
    kTextureVulkan = 2,
    kColorSpaceAuto = 0,
    kFormatR8G8B8A8Unorm = 37,
    kFormatR8G8B8A8Srgb = 43,
    kTrackingSeated = 0,
    kTrackingStanding = 1,
    kHiddenAreaStandard = 0,
    kPropertyErrorNone = 0,
    kStringPropertyLength = 128,
};

constexpr const char* kSystemVersion = "IVRSystem_015";
constexpr const char* kChaperoneVersion = "IVRChaperone_003";
constexpr const char* kCompositorVersion = "IVRCompositor_019";

// Row-major: m[row][column], the last column the translation.
struct HmdMatrix34_t
{
    float m[3][4];
};

struct HmdVector2_t
{
    float v[2];
};

struct TrackedDevicePose_t
{
    HmdMatrix34_t deviceToAbsoluteTracking;
    float velocity[3];
    float angularVelocity[3];
    int32_t trackingResult;
    uint8_t poseIsValid;
    uint8_t deviceIsConnected;
    uint8_t reserved[2];
};

struct VRControllerAxis_t
{
    float x;
    float y;
};

struct VRControllerState_t
{
    uint32_t packetNum;
    uint32_t reserved;
    uint64_t buttonPressed;
    uint64_t buttonTouched;
    VRControllerAxis_t axis[5];
};
static_assert(sizeof(VRControllerState_t) == 64, "the controller state is 64 bytes");

struct Compositor_FrameTiming
{
    uint32_t size; // set by the caller
    uint32_t frameIndex;
    uint32_t numFramePresents;
    uint32_t numMisPresented;
    uint32_t numDroppedFrames;
    uint32_t reprojectionFlags;
    double systemTimeInSeconds;
    float preSubmitGpuMs;
    float postSubmitGpuMs;
    float totalRenderGpuMs;
    float reserved[33];
};
static_assert(sizeof(Compositor_FrameTiming) == 176, "the frame timing is 176 bytes");

// Three vertices of two floats per triangle.
struct HiddenAreaMesh_t
{
    const HmdVector2_t* vertexData;
    uint32_t triangleCount;
};

struct Texture_t
{
    void* handle;
    int32_t type;
    int32_t colorSpace;
};

struct VRTextureBounds_t
{
    float uMin;
    float vMin;
    float uMax;
    float vMax;
};

// The Vulkan handles as untyped pointers (the instance, physical device,
// device and queue of the application's device); the image as its 64 bits.
struct VRVulkanTextureData_t
{
    uint64_t image;
    void* device;
    void* physicalDevice;
    void* instance;
    void* queue;
    uint32_t queueFamilyIndex;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t sampleCount;
};

class IVRSystem
{
public:
    virtual void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) = 0;
    virtual void GetProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom) = 0;
    virtual HmdMatrix34_t GetEyeToHeadTransform(int32_t eye) = 0;
    virtual void GetDXGIOutputInfo(int32_t* adapterIndex) = 0;
    virtual void ResetSeatedZeroPose() = 0;
    virtual int32_t GetControllerRoleForTrackedDeviceIndex(uint32_t index) = 0;
    virtual int32_t GetTrackedDeviceClass(uint32_t index) = 0;
    virtual bool IsTrackedDeviceConnected(uint32_t index) = 0;
    virtual float GetFloatTrackedDeviceProperty(uint32_t index, int32_t property, int32_t* error) = 0;
    virtual int32_t GetInt32TrackedDeviceProperty(uint32_t index, int32_t property, int32_t* error) = 0;
    // The text's length with its terminator; the buffer gets at most `size`
    // bytes.
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t index, int32_t property, char* buffer, uint32_t size,
                                                    int32_t* error) = 0;
    virtual HiddenAreaMesh_t GetHiddenAreaMesh(int32_t eye, int32_t type) = 0;
    virtual bool GetControllerState(uint32_t index, VRControllerState_t* state, uint32_t stateSize) = 0;

protected:
    ~IVRSystem() {}
};

class IVRChaperone
{
protected:
    ~IVRChaperone() {}
};

class IVRCompositor
{
public:
    virtual void SetTrackingSpace(int32_t space) = 0;
    virtual int32_t GetTrackingSpace() = 0;
    virtual int32_t WaitGetPoses(TrackedDevicePose_t* renderPoses, uint32_t renderCount,
                                 TrackedDevicePose_t* gamePoses, uint32_t gameCount) = 0;
    virtual int32_t Submit(int32_t eye, const Texture_t* texture, const VRTextureBounds_t* bounds, int32_t flags) = 0;
    virtual bool GetFrameTiming(Compositor_FrameTiming* timing, uint32_t framesAgo) = 0;
    virtual bool ShouldAppRenderWithLowResources() = 0;

protected:
    ~IVRCompositor() {}
};

// The exports, bound by these names.
typedef uint32_t (*VR_InitInternalFunction)(int32_t* error, int32_t applicationType);
typedef void (*VR_ShutdownInternalFunction)();
typedef bool (*VR_IsHmdPresentFunction)();
typedef void* (*VR_GetGenericInterfaceFunction)(const char* version, int32_t* error);
typedef const char* (*VR_GetVRInitErrorAsSymbolFunction)(int32_t error);
typedef const char* (*VR_GetVRInitErrorAsEnglishDescriptionFunction)(int32_t error);
} // namespace openvr
