#pragma once

// The Direct3D 12 kit: the back end's interfaces (Runtime/GfxDevice/d3d/
// d3d12/D3D12Interfaces.h) over a real Direct3D 12, the system's vkd3d
// library (opened at run time, never linked) on whatever Vulkan driver the
// machine has. Each object of the kit wraps one vkd3d object and forwards
// every call to it; the kit adds a call log, a live-object report and a
// machine profile, so a test can describe a machine vkd3d cannot be (a
// discrete adapter, other tiers, a missing export) and inject failures.
//
// "d3d12.dll" exists while RegisterD3D12KitModules has added it to the
// Windows kit's module table; the player's start-up registers it, so a real
// run uses the machine's Direct3D 12 when vkd3d opens and finds none when it
// does not.
//
// Events: the handle given to a fence's SetEventOnCompletion is the address
// of a core Semaphore (Runtime/Core/Threads/Semaphore.h) that the caller
// owns; vkd3d's completion signals it once, from vkd3d's own thread.
//
// Threading: the registration, the profile and the seams on the main
// thread; the objects as the system's; the log and the live report lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

namespace d3d12kit
{
struct DeviceProfile
{
    // The exports "d3d12.dll" has.
    bool exportsCreateDevice = true;
    bool exportsGetDebugInterface = true;
    bool exportsSerializeRootSignature = true;
    // And the one "dxgi.dll" has.
    bool exportsCreateFactory2 = true;
    // D3D12GetDebugInterface answers an object (its EnableDebugLayer is
    // logged) instead of E_NOTIMPL, vkd3d's answer.
    bool debugInterface = false;
    // Failure injection by call name ("CreateCommittedResource",
    // "CreateDevice", "CreateHeap", ...): the call answers the result and
    // creates nothing.
    std::map<std::string, int32_t> failures;
    // The feature-level query: a failure result answered instead, and a
    // maximum level in place of the machine's (0: the machine's).
    int32_t featureLevelsResult = d3d12::kOk;
    int32_t maxFeatureLevel = 0;
    // The options and architecture records' fields; -1 keeps the machine's.
    int32_t resourceBindingTier = -1;
    int32_t tiledResourcesTier = -1;
    int32_t outputMergerLogicOp = -1;
    int32_t uma = -1;
    int32_t cacheCoherentUma = -1;
    int32_t tileBasedRenderer = -1;
    // GetDeviceRemovedReason answers S_OK this many times on a device, then
    // DXGI_ERROR_DEVICE_REMOVED (-1: vkd3d's answer).
    int32_t deviceRemovedAfter = -1;
    // A discrete adapter's heaps: CreateHeap accepts the L1 pool and makes
    // the heap in L0 (software drivers have one pool).
    bool discreteAdapter = false;
    // Tiled resources where the driver has none: formats with a standard
    // tile shape report FORMAT_SUPPORT2_TILED, CreateReservedResource makes
    // a fully backed committed resource of the description (its layout
    // UNKNOWN inside; GetDesc answers the description asked for),
    // GetResourceTiling answers the standard 64 KiB shapes with the packed
    // mips (mips smaller than a tile in either dimension, in whole tiles
    // after each slice's standard mips), and UpdateTileMappings on either
    // queue records the heap and heap tile of each tile. Evict and
    // MakeResident mark the kit's heaps (vkd3d's own answer S_OK and do
    // nothing) and an evicted heap leaves the adapter's usage.
    bool emulateTiledResources = false;
    // The local memory budget every adapter of the factory reports, in
    // bytes (-1: the driver's); the usage stays the kit's live bytes.
    int64_t localBudget = -1;
};

// A discrete adapter with tiled resources of tier 2: no unified memory,
// L1 heaps, the emulation above.
DeviceProfile DiscreteTiledProfile();

// Installs the profile (copied) for the calls that follow.
void SetDeviceProfile(const DeviceProfile& profile);
// Back to the machine unchanged.
void ResetDeviceProfile();
const DeviceProfile& GetDeviceProfile();

// The file vkd3d is opened from ("libvkd3d.so.1"; a test points it at a
// missing file). Takes effect at the next registration.
void SetVkd3dLibraryName(const char* name);

// Opens vkd3d and the Vulkan loader (no instance yet) and adds "d3d12.dll"
// and "dxgi.dll" (unless another kit's module has that name) with the
// profile's exports, the factory then listing the instance's adapters;
// false, registering nothing, when either library or one of vkd3d's
// entries is missing (the reason is reported).
bool RegisterD3D12KitModules();
// Removes the module; the libraries close with the last object.
void UnregisterD3D12KitModules();

// The calls made, in order: "CreateCommittedResource <name> <heap type>
// <state>" (the name the object has when the log is read, "unnamed" when
// none), "CreateHeap <bytes> <pool asked> <pool made>", "CreateDevice
// <level>", "ResourceBarrier <count>", "ExecuteCommandLists <count>",
// "Signal <value>", "Wait <value>", "Evict <count>", "MakeResident <count>",
// "EnableDebugLayer", "SetEventOnCompletion <value>", and of a command list
// "SetGraphicsRootSignature", "SetComputeRootSignature", "SetPipelineState",
// "OMSetRenderTargets <count>", "IASetPrimitiveTopology <topology>",
// "DrawInstanced <vertices> <instances>", "DrawIndexedInstanced <indices>
// <instances> <first index>", "Dispatch <x> <y> <z>", "ExecuteIndirect
// <commands> <argument offset>", "ClearRenderTargetView
// <rectangles>", "ClearDepthStencilView <flags> <depth>", and of the swap
// chains the factory makes on a queue of the kit (KitSwapChain.cpp: three
// buffers of the kit's own images, presented into the window's X window
// through a Vulkan swap chain, or headless without a window system)
// "CreateSwapChain <w> <h> <buffers> <flags> <windowed|headless>", "Present1
// <interval> <flags> <w>x<h>", "ResizeBuffers <count> <w> <h> <format>",
// "ResizeTarget <w> <h> <refresh>", "SetFullscreenState <0|1>"; a failure injected or
// answered adds " failed 0x<result>".
std::vector<std::string> GetCallLog();
void ClearCallLog();
// Stops (false) or resumes (true) the call log, for calls a test makes that
// the log it checks should not show.
void SetCallLogging(bool on);

// Which heap backs tile `tile` (the resource's overall tile order, as
// GetResourceTiling counts) of a reserved resource the kit emulates, with
// the heap's tile in `heapTile`; null when the tile is unmapped or the
// resource is not such a one.
d3d12::Heap* GetTileMapping(d3d12::Resource* resource, uint32_t tile, uint32_t* heapTile);
// Whether a heap of the kit is resident (false for null or a stranger).
bool IsHeapResident(d3d12::Heap* heap);

// The kit's live objects by kind, "Kind=count" joined by spaces in kind
// order ("" when none).
std::string GetLiveObjects();
// The name SetName gave an object of the kit ("" when none or null).
std::string GetDebugName(d3d12::Unknown* object);

// The exports of "d3d12.dll".
d3d12::HResult CreateDeviceExport(d3d11::DxgiAdapter* adapter, int32_t minimumLevel, const d3d12::InterfaceId& id,
                                  void** out);
d3d12::HResult GetDebugInterfaceExport(const d3d12::InterfaceId& id, void** out);
d3d12::HResult SerializeRootSignatureExport(const d3d12::RootSignatureDesc* desc, uint32_t version,
                                            d3d12::Blob** blob, d3d12::Blob** error);

// A serialized root signature as vkd3d's own deserializer reads it back: a
// reader independent of the serializer the back end calls, for checks.
struct DeserializedRootParameter
{
    uint32_t parameterType = 0;
    uint32_t shaderVisibility = 0;
    // A descriptor table's ranges (empty for the other parameter types).
    std::vector<d3d12::DescriptorRange> ranges;
};
struct DeserializedRootSignature
{
    uint32_t flags = 0;
    uint32_t staticSamplerCount = 0;
    std::vector<DeserializedRootParameter> parameters;
};
// Fails (vkd3d's answer) when the bytes are not a root signature; kFail
// while the kit's modules are not registered.
d3d12::HResult DeserializeRootSignature(const void* data, size_t size, DeserializedRootSignature& out);
} // namespace d3d12kit
