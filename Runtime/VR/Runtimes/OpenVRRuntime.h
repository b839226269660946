#pragma once

// The "OpenVR" runtime: a VR device definition over the head-mounted display
// client library "openvr_api" (OpenVRInterfaces.h), found among the game's
// native plug-ins at run time. It works on Direct3D 11 and Vulkan only.
//
// Life: registration (the renderer query of the graphics plug-in interface
// and the definition registry's interface are kept) -> `initialize` creates
// the one OpenVRRuntimeState, binds the exports, starts the client, fetches
// the poses once and fills the callbacks record -> per frame: the graphics
// thread submits both eyes at EndOfFrame and fetches new poses after present
// (render poses into `renderNodes`, game poses into `gameNodes` under
// `nodeLock`); the main thread publishes the render poses at LateUpdate and
// the game poses at EndOfFrame, then re-checks the eye texture size ->
// the render-thread Shutdown event shuts the client down, the main-thread
// Shutdown event deletes the state. The library stays loaded; a later
// `initialize` binds the exports again.
//
// What the client answers is trusted code of the process, but everything
// the runtime sizes memory or indexes with is bounded: hidden-area meshes
// above kOpenVRMaxHiddenAreaTriangles are dropped, property strings are
// terminated at their last byte, recommended sizes of 0 or above the
// device's texture limit keep 1512 x 1680, controller indices stay within
// the 16 devices, and a frame timing answer leaves the statistics cleared
// unless it succeeds.
//
// Threading: see above; `nodeLock` orders the game poses between the
// graphics thread's writer and the main thread's copy.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/VR/Runtimes/OpenVRInterfaces.h"
#include "Runtime/VR/VRDeviceRecords.h"

enum : int32_t
{
    kOpenVRNodeCount = 16,
    kOpenVRDefaultEyeWidth = 1512,
    kOpenVRDefaultEyeHeight = 1680,
};
constexpr uint32_t kOpenVRMaxHiddenAreaTriangles = 1000000;

// The exports bound by name, in this order, then the interfaces.
struct OpenVRApiTable
{
    openvr::VR_InitInternalFunction VR_InitInternal;
    openvr::VR_ShutdownInternalFunction VR_ShutdownInternal;
    openvr::VR_IsHmdPresentFunction VR_IsHmdPresent;
    openvr::VR_GetGenericInterfaceFunction VR_GetGenericInterface;
    openvr::VR_GetVRInitErrorAsSymbolFunction VR_GetVRInitErrorAsSymbol;
    openvr::VR_GetVRInitErrorAsEnglishDescriptionFunction VR_GetVRInitErrorAsEnglishDescription;
    openvr::IVRSystem* system;
    openvr::IVRChaperone* chaperone;
    openvr::IVRCompositor* compositor;
    uint8_t loaded;
};

// A controller's client device index and its axes (each -1 when unknown).
struct OpenVRControllerSlot
{
    int32_t deviceIndex;
    int32_t thumbAxis;
    int32_t triggerAxis;
    int32_t secondTriggerAxis;
};

struct OpenVRRuntimeState
{
    OpenVRRuntimeState();

    OpenVRControllerSlot leftController;
    OpenVRControllerSlot rightController;
    VRDeviceCallbacks* callbacks = nullptr; // not owned
    OpenVRApiTable api;
    int32_t submitMode = 0;
    CoreString trackingSystemName;
    CoreString modelNumber;
    CoreString renderModelName;
    CoreString serialNumber;
    // The submit handle of each eye: a Vulkan texture record (owned) under
    // Vulkan, else the engine's texture slot.
    void* eyeTextures[2] = {};
    int32_t viewportScale; // float bits
    VRNodeRecord nodes[kOpenVRNodeCount];
    VRNodeRecord renderNodes[kOpenVRNodeCount];
    VRNodeRecord gameNodes[kOpenVRNodeCount];
    Mutex nodeLock;
};

struct OpenVRAdapterLuid
{
    uint64_t luid;
};

// One eye's hidden-area mesh: three vertices of two floats per triangle and
// the indices 0, 1, 2, ...
struct OpenVRHiddenAreaMesh
{
    int32_t indexCount = 0;
    uint32_t* indices = nullptr;
    float* vertices = nullptr;
};

// Registers the definition (name, library, flags, entry points) and keeps the
// renderer query and the registry's interface; returns "OpenVR".
const char* RegisterOpenVRDeviceDefinition();
// Binds the six exports of `libraryName` into the table; true when all are
// bound (at once when `loaded` is set).
bool LoadOpenVRApi(OpenVRApiTable& api, const char* libraryName);

// The definition's entry points.
bool OpenVRInitialize(VRDeviceCallbacks* callbacks);
bool OpenVRIsPresent();
const uint64_t* OpenVRGetAdapterLuid();

// The live state (null before `initialize` and after shut-down).
OpenVRRuntimeState* GetOpenVRRuntimeState();
const OpenVRHiddenAreaMesh& GetOpenVRHiddenAreaMesh(int32_t eye);
// The graphics thread's per-frame pose fetch (PostPresent), for the bench.
void UpdateOpenVRPoses(OpenVRRuntimeState& state);

// Seams for the suites, the fuzz target and the bench: a lookup of the
// exports by name instead of the native plug-in (null: the plug-in), and a
// renderer answer instead of the graphics interface's (null: the interface).
typedef void* (*OpenVRExportLookup)(const char* name);
void SetOpenVRExportLookup(OpenVRExportLookup lookup);
typedef int32_t (*OpenVRRendererQuery)();
void SetOpenVRRendererQuery(OpenVRRendererQuery query);
// Frees the adapter record and the meshes, forgets the state (suites).
void ResetOpenVRRuntime();
