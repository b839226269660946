#pragma once

// The stand-in head-mounted display client: the control surface the tests
// find by symbol lookup (C linkage, "openvrStandIn_" names). Everything the
// client answers is one control record, which a test changes between calls;
// every Submit is recorded. Without any control call the record describes one
// connected headset at the origin looking down -z, both controllers, a
// recommended eye size of 640 x 720 and a 90 Hz display.
//
// Threading: the record is read and written without locks; a test changes it
// only while the runtime is not calling (the pose suites' writer thread
// changes nothing).

#include <cstdint>

#include "Runtime/VR/Runtimes/OpenVRInterfaces.h"

struct OpenVRStandInControl
{
    // VR_InitInternal / VR_GetGenericInterface.
    int32_t initError;        // 0: the start succeeds
    char initErrorSymbol[64]; // the symbol of initError
    char initErrorDescription[128];
    int32_t systemInterfaceError; // the error the system interface comes with
    uint8_t nullSystem;
    uint8_t nullChaperone;
    uint8_t nullCompositor;
    uint8_t hmdPresent;
    // Devices: connected flag, class, role, pose per index.
    uint8_t connected[openvr::kMaxTrackedDevices];
    int32_t deviceClass[openvr::kMaxTrackedDevices];
    int32_t role[openvr::kMaxTrackedDevices];
    openvr::TrackedDevicePose_t renderPoses[openvr::kMaxTrackedDevices];
    openvr::TrackedDevicePose_t gamePoses[openvr::kMaxTrackedDevices];
    int32_t axisType[openvr::kMaxTrackedDevices][5];
    openvr::VRControllerState_t controllerState[openvr::kMaxTrackedDevices];
    // Head display.
    openvr::HmdMatrix34_t eyeToHead[2];
    float projection[2][4]; // left, right, top, bottom tangents
    uint32_t recommendedWidth;
    uint32_t recommendedHeight;
    openvr::HmdVector2_t hiddenArea[2][12]; // up to four triangles per eye
    uint32_t hiddenAreaTriangles[2];        // what GetHiddenAreaMesh reports
    int32_t dxgiOutputIndex;
    float displayFrequency; // property 2002
    int32_t displayFrequencyError;
    char strings[4][openvr::kStringPropertyLength]; // properties 1000..1003
    uint8_t lowResources;
    uint8_t frameTimingAvailable;
    uint8_t reserved[2];
    uint32_t frameTimingSize; // the size the timing record must carry
    float totalRenderGpuMs;
    uint32_t droppedFrames;
    uint32_t framePresents;
    int32_t trackingSpace;
};

struct OpenVRStandInSubmit
{
    int32_t eye;
    int32_t type;
    uint64_t handle; // the Vulkan record's image, else the pointer itself
    void* pointer;   // the handle the texture record carried
    openvr::VRVulkanTextureData_t vulkan;
    openvr::VRTextureBounds_t bounds;
};

// How often each call was made since the last reset.
struct OpenVRStandInCounts
{
    int32_t init;
    int32_t shutdown;
    int32_t waitGetPoses;
    int32_t submits;
    int32_t resetSeatedZeroPose;
    int32_t setTrackingSpace;
    int32_t hiddenAreaMesh;
    int32_t controllerState;
    int32_t axisTypeQueries;
};

extern "C"
{
    // Restores the defaults and forgets the recorded calls.
    void openvrStandIn_Reset();
    OpenVRStandInControl* openvrStandIn_Control();
    const OpenVRStandInCounts* openvrStandIn_Counts();
    // The recorded submits (the last 4096 kept) and their number.
    const OpenVRStandInSubmit* openvrStandIn_Submits(int32_t* count);
}

typedef void (*OpenVRStandInResetFunction)();
typedef OpenVRStandInControl* (*OpenVRStandInControlFunction)();
typedef const OpenVRStandInCounts* (*OpenVRStandInCountsFunction)();
typedef const OpenVRStandInSubmit* (*OpenVRStandInSubmitsFunction)(int32_t* count);
