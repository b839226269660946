#pragma once

// Every upward hook of the graphics device layer in one record, and the seams
// of device creation. Higher layers fill the hooks from their install
// functions (the player loop: settings, frame-sync slot, plug-in render
// events, start-up console; the shader and mesh layers: their device data);
// an entry nobody installs keeps the safe default named beside it, so the
// device layer runs alone.
//
// The texture layer and the render loops have no library yet: their least
// forms are the defaults here (texture reload, render-texture re-create, the
// back buffer made active, the identifier table, the capability byte), each
// counting its calls so tests see them. The VR slot answers null.
//
// Threading: installed on the main thread during start-up.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class GfxDevice;
class DynamicGeometryBuffer;
class Matrix4x4f;
struct GfxRefCountedObject;
struct VertexDeclaration;
typedef void (*PluginRenderEventFunction)(int32_t eventId);

class Semaphore;

struct GfxDeviceHooks
{
    // --- Player settings (the player loop) ---
    // The build's graphics APIs in order; false when there are no build
    // settings. Default: no build settings (only a forced null device starts).
    bool (*getBuildGraphicsApis)(const int32_t** apis, int32_t* count);
    // Graphics jobs of the player settings. Default: off, and a set is dropped.
    bool (*getGraphicsJobs)();
    // mode -1 keeps the mode.
    void (*setGraphicsJobs)(bool enabled, int32_t mode);
    // Linear colour space asked for. Default: false.
    bool (*isLinearColorSpace)();

    // --- Player shell ---
    // The start-up error console. Default: the console (ConsolePrintf).
    void (*printStartupError)(const char* text);
    // Installs the device frame-sync function into its player-loop slot (69)
    // when the main device is made, and null when it goes. Default: the
    // function is kept here (RunGfxDeviceFrameSync runs it: the device layer
    // without a player loop).
    void (*installFrameSync)(void (*function)());
    // Loaded native plug-ins with a render-event callback, in registration
    // order. Default: none.
    int32_t (*getPluginRenderEventCount)();
    PluginRenderEventFunction (*getPluginRenderEvent)(int32_t index);
    // Releases every graphics-jobs device of the pools. Default: nothing.
    void (*releaseJobDevices)();

    // --- Shader layer ---
    // Default: nothing.
    void (*releaseShaderDeviceData)();
    // The shading context's flag that graphics jobs are on. Default: false.
    bool (*shadingContextGraphicsJobs)();
    // The interned id of a shader property name (program layouts). Default:
    // -1, no names.
    int32_t (*internShaderPropertyName)(const char* name);
    // The text of an interned shader property id (the reverse of the entry
    // above; the text lives as long as the name table). Default: null, no
    // names.
    const char* (*shaderPropertyNameText)(int32_t id);

    // --- Mesh layer ---
    // The dynamic geometry buffer that keeps its chunks in memory. Default:
    // none (null; the device then has no dynamic geometry buffer).
    DynamicGeometryBuffer* (*createMemoryDynamicGeometryBuffer)(MemoryLabel label);
    // The next value of the dynamic-geometry frame counter. Default: a counter here.
    uint32_t (*nextDynamicGeometryFrame)();
    // Copies `count` vertices of a mesh's render data (`vertexData`, from
    // vertex `first`) into `destination` for a dynamic batch, transformed by
    // `matrix`, with the batch fill flags; false, writing nothing, when the
    // mesh's vertices are not `stride` bytes or the range is outside them.
    // Default: none (null; the device's own dynamic batching then stays
    // inactive).
    bool (*transformBatchVertices)(const Matrix4x4f& matrix, const GfxRefCountedObject& vertexData, uint32_t first,
                                   uint32_t count, uint32_t stride, uint8_t* destination, uint32_t flags);

    // --- Texture layer (least forms by default) ---
    void (*reloadAllTextures)();
    void (*recreateAllRenderTextures)();
    // RenderTexture::SetActive(null, mip, face, slice, flags).
    void (*setBackBufferActive)(int32_t mipLevel, int32_t face);
    void (*createTextureIdTable)();
    void (*releaseTextureIdTable)();
    // The asynchronous upload of streamed textures on `device`, the bodies of
    // SetAsyncUploadSettings (one step within the time slice, or until the
    // texture's upload when an id is given) and QueueAsyncUpload (until the
    // AsyncUploadHandle at `handle` is done). Default: none (null).
    void (*asyncResourceUpload)(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, uint32_t textureID);
    void (*syncAsyncResourceUpload)(GfxDevice& device, uint32_t textureID, const void* handle, int32_t bufferSizeMB);

    // --- VR slot --- Default: no VR module, events answer 0.
    intptr_t (*issueVREvent)(int32_t event, intptr_t data);

    // --- Machine (seams) ---
    // Default: the logical processor count.
    int32_t (*processorCount)();
    // Whether the player is interactive. Default: IsInteractive().
    bool (*isInteractive)();
    // Physical memory in megabytes, rounded up; 0 unknown. Default: the system's.
    uint32_t (*physicalMemoryMB)();

    // --- Threaded client (the player settings and the window system) ---
    // The player setting d3d11FullscreenMode. Default: 1.
    int32_t (*getD3D11FullscreenMode)();
    // Waits for the semaphore while handing posted window messages to the
    // player's dispatch. Default: a plain wait.
    void (*waitPumpingMessages)(Semaphore* semaphore);
    // The X display and X window that show a kit window handle (the window
    // system of the platform layer), for a Vulkan Xlib surface. Default:
    // false (no window system; the device renders off-screen).
    bool (*getNativeXWindow)(void* window, void** display, uint64_t* xWindow);

    // --- Mesh layer (shader warm-up) ---
    // The current device's declaration for `channels` of the shared vertex
    // format with channel mask 0x9F (position, normal, colour, two texture
    // coordinates, tangent) that warm-up draws use. Default: none (null; the
    // warm-up then draws with a null declaration).
    VertexDeclaration* (*warmupVertexDeclaration)(uint32_t channels);

    // --- Screen manager (the player shell) ---
    // Where the game image lands in the main window's back buffer, {x, y,
    // width, height} from the top left; false when there is no screen
    // manager. Default: false (the whole back buffer).
    bool (*getScreenDestinationRect)(int32_t rect[4]);
    // Applies the screen manager's copy pass (the "Hidden/BlitCopy"
    // material, made on first use) for drawing the scene into the back
    // buffer; the vertex channel mask the pass reads, or -1 when nothing was
    // applied. Default: -1.
    int32_t (*prepareScreenCopyPass)();
};

// Installs the non-null entries (several layers install their own parts);
// null restores every default.
void SetGfxDeviceHooks(const GfxDeviceHooks* hooks);
const GfxDeviceHooks& GetGfxDeviceHooks();
ORVEX_HOOK_PROVIDERS(GfxDeviceHooks, "the layers above the device, each its part",
                     "installFrameSync: the player loop's slot table (orvex_playerloop)",
                     "releaseJobDevices: the graphics jobs' device pool (orvex_gfxdevice)",
                     "issueVREvent: the VR device layer (orvex_vr)",
                     "processorCount isInteractive physicalMemoryMB: tests (the machine's own answers meanwhile)",
                     "getD3D11FullscreenMode: the player settings (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(GfxDeviceHooks, getBuildGraphicsApis, getGraphicsJobs, setGraphicsJobs, isLinearColorSpace,
                   printStartupError, installFrameSync, getPluginRenderEventCount, getPluginRenderEvent,
                   releaseJobDevices, releaseShaderDeviceData, shadingContextGraphicsJobs, internShaderPropertyName,
                   shaderPropertyNameText, createMemoryDynamicGeometryBuffer, nextDynamicGeometryFrame,
                   transformBatchVertices, reloadAllTextures, recreateAllRenderTextures, setBackBufferActive,
                   createTextureIdTable, releaseTextureIdTable, asyncResourceUpload, syncAsyncResourceUpload,
                   issueVREvent, processorCount, isInteractive, physicalMemoryMB, getD3D11FullscreenMode,
                   waitPumpingMessages, getNativeXWindow, warmupVertexDeclaration, getScreenDestinationRect,
                   prepareScreenCopyPass)

// Calls counted by the least forms of the texture layer and the render loops.
struct GfxDeviceLeastFormCounts
{
    int32_t reloadAllTextures;
    int32_t recreateAllRenderTextures;
    int32_t setBackBufferActive;
    int32_t createTextureIdTable;
    int32_t releaseTextureIdTable;
};
const GfxDeviceLeastFormCounts& GetGfxDeviceLeastFormCounts();
void ResetGfxDeviceLeastFormCounts();
// The render loops' capability byte, copied from the back end when the
// capabilities are announced.
uint8_t GetRenderLoopCapabilityByte();

// The frame-sync function kept when no player loop took it (null before
// creation and after the device went); runs it when present.
void RunGfxDeviceFrameSync();
bool IsGfxDeviceFrameSyncInstalled();

// --- Creation seams ---
// The factory of one renderer number; a null factory restores the built-in
// one. Built in: 4 the null device; 1, 2, 8, 11, 17, 18 and 21 answer null
// until a back end library (Runtime/GfxDevice/<back end>/) registers one (the
// Vulkan library registers 21 from the player's wiring list).
typedef GfxDevice* (*GfxDeviceFactory)(int32_t renderer, uint32_t flags);
void SetGfxDeviceFactory(int32_t renderer, GfxDeviceFactory factory);

// Until the recording client exists, CreateClientGfxDevice returns the API
// device; the seam records each (renderer, flags) it was called with.
struct ClientDeviceCall
{
    int32_t renderer;
    uint32_t flags;
};
int32_t GetClientDeviceCallCount();
ClientDeviceCall GetClientDeviceCall(int32_t index);
void ClearClientDeviceCalls();
