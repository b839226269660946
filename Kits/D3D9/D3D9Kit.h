#pragma once

// The Direct3D 9 kit: an in-memory Direct3D object and device that
// implement the back end's interfaces (Runtime/GfxDevice/d3d/d3d9/
// D3D9Interfaces.h) and run nothing on a GPU. Each test describes the
// machine with one profile: its adapters (identifier, caps, modes, desktop
// mode), which formats, device types, depth matches and sample counts the
// Check* queries accept, and the answers the device gives to Present,
// TestCooperativeLevel and Reset, one per call from a script (OK once the
// script is used up). Every call that changes something is recorded.
//
// In strict mode Reset answers INVALIDCALL while any surface, DEFAULT-pool
// texture or DEFAULT-pool buffer the device created lives, or while anyone still holds the swap chain's back buffer:
// what a real device refuses.
//
// "d3d9.dll" exists only while RegisterD3D9KitModules has added it to the
// Windows kit's module table (a test or a kit harness): in a real run the
// back end's load fails, as on a machine without Direct3D 9.
//
// Threading: main thread.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

namespace d3d9kit
{
struct AdapterProfile
{
    d3d9::AdapterIdentifier identifier;
    d3d9::Caps caps;
    d3d9::DisplayMode desktop = {1920, 1080, 60, d3d9::kFmtX8R8G8B8};
    // Modes by the format they are enumerated for.
    std::map<uint32_t, std::vector<d3d9::DisplayMode>> modes;
    void* monitor = nullptr;
};

struct DeviceProfile
{
    std::vector<AdapterProfile> adapters;
    bool exportsCreate = true;
    // CheckDeviceType: (type, adapter format, back-buffer format) refused,
    // and device types refused for every format.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> refusedDeviceTypes;
    std::set<uint32_t> refusedTypes;
    bool displayModeFails = false;
    // CheckDeviceFormat: (usage, resource type, format) accepted.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> formats;
    // CheckDepthStencilMatch: depth formats refused.
    std::set<uint32_t> refusedDepthMatches;
    // CheckDeviceMultiSampleType: (format, samples) accepted.
    std::set<std::pair<uint32_t, uint32_t>> multiSamples;
    // CreateDevice fails with this result for the listed device types.
    std::map<uint32_t, d3d9::HResult> createFailures;
    // Query types CreateQuery answers NOTAVAILABLE for.
    std::set<uint32_t> unavailableQueries;
    bool strictReset = false;
    // Event queries: Issue fails, or GetData answers S_FALSE this many
    // times before completing.
    bool queryIssueFails = false;
    // Buffers: creation answers OUTOFVIDEOMEMORY, locks answer INVALIDCALL.
    bool failBufferCreation = false;
    bool failBufferLocks = false;
    // LockRect of this level of any texture answers INVALIDCALL (-1: none).
    int32_t failTextureLockLevel = -1;
    // CreateVertexShader and CreatePixelShader answer INVALIDCALL.
    bool failShaderCreation = false;
    // CreateAdditionalSwapChain answers INVALIDCALL.
    bool failSwapChainCreation = false;
    int32_t queryPendingPolls = 0;
};

// A profile with one adapter ("Test GPU", vendor 0x10DE), desktop modes of
// 640x480 and 1920x1080 in X8R8G8B8, shader model 3 caps, the common
// depth formats and 4x multisampling.
DeviceProfile MakeStandardProfile();

void SetDeviceProfile(const DeviceProfile& profile);
DeviceProfile& GetDeviceProfile();
void ResetDeviceProfile();

// Answers given, in order, before falling back to OK.
void ScriptPresent(std::vector<d3d9::HResult> answers);
void ScriptCooperativeLevel(std::vector<d3d9::HResult> answers);
void ScriptReset(std::vector<d3d9::HResult> answers);

// The calls made since the last clear: "Direct3DCreate9 <sdk>",
// "CreateDevice <adapter> <type> <flags hex>", "Reset <w> <h> <fmt>
// <result hex>", "TestCooperativeLevel <result hex>", "Present <result
// hex>", "BeginScene", "EndScene", "Clear <flags> <colour hex> <z>
// <stencil>", "SetRenderState <name> <value>", "GetRenderTarget <index>",
// "SetRenderTarget <index> <surface>", "SetDepthStencilSurface <surface>",
// "CreateRenderTarget <w> <h> <fmt> <samples>", "CreateDepthStencilSurface
// <w> <h> <fmt> <samples>", "StretchRect <from> <to> <filter>" (then
// " from <left> <top> <right> <bottom>" with a source rectangle),
// "CreateQuery <type>", "SetViewport <x> <y> <w> <h>", "SetScissorRect
// <left> <top> <right> <bottom>", "SetVertexShaderConstantF <first> <count>"
// (and Pixel), "CreateVertexBuffer <size> <usage hex> <pool>",
// "CreateIndexBuffer <size> <usage hex> <format> <pool>", "Lock <buffer>
// <offset> <size> <flags hex>" (" failed" when refused), "Unlock <buffer>",
// "SetStreamSource <stream> <buffer> <offset> <stride>", "SetIndices
// <buffer>", "DrawPrimitive <type> <first> <count>", "DrawIndexedPrimitive
// <type> <base> <min> <vertices> <start> <count>". Buffers are named "vb1",
// "ib2". "CreateTexture <w> <h> <levels> <usage hex> <format> <pool>",
// "LockRect <texture> <level>" (" failed" when refused), "UnlockRect
// <texture> <level>", "SetTexture <sampler> <texture>", "SetSamplerState
// <sampler> <name> <value>", "CreateVertexShader", "CreatePixelShader",
// "SetVertexShader <shader>", "SetPixelShader <shader>",
// "SetVertexShaderConstantI <first> <count> <values...>" (and B, and
// Pixel), "CreateVertexDeclaration <stream:offset:type:usage:index>...",
// "SetVertexDeclaration <declaration>", "CreateAdditionalSwapChain <w>
// <h> <windowed> <interval hex>" (swap chains "sc4", their back buffers
// "sc4.bb"; their presents "Present sc4 <result hex>"), "CreateCubeTexture <edge> <levels>
// <usage hex> <format> <pool>", "CreateVolumeTexture <w> <h> <d> <levels>
// <usage hex> <format> <pool>", "LockBox <texture> <level>", "UnlockBox
// <texture> <level>", "DrawPrimitiveUP <type> <count> <stride>"; a texture
// level locked with a rectangle adds " <left> <top> <right> <bottom>";
// textures are named "tex3" (cubes "cube4"), their level surfaces
// "tex3.0" (cube faces "cube4.<face>.<level>"; volumes "vol5"), shaders "vs1" and "ps2",
// declarations "decl3". Surfaces:
// "CreateOffscreenPlainSurface <w> <h> <format> <pool>",
// "GetRenderTargetData <from> <to>", "LockRect <surface> <left> <top>
// <right> <bottom>", "UnlockRect <surface>". A surface is named by its kind and number
// ("backbuffer", "rt1", "ds2", numbered from 1 for each profile set;
// "null").
const std::vector<std::string>& GetCalls();
void ClearCalls();
// The last presentation parameters given to CreateDevice or Reset.
const d3d9::PresentParameters& GetLastPresentParameters();
// Surfaces the device created that are still alive, and the live devices.
int32_t GetLiveSurfaceCount();
int32_t GetLiveDeviceCount();
// The constant registers the device holds (256 a stage; null past them).
constexpr uint32_t kConstantRegisters = 256;
const float* GetVertexConstant(uint32_t index);
const float* GetPixelConstant(uint32_t index);
// The pixels of a live surface, rows at width x bytes per pixel (null for
// anything else), for a test to fill as a GPU would; and a change of its
// format (the pixels are made again, zero).
std::vector<uint8_t>* GetSurfacePixels(const void* surface);
void SetSurfaceFormat(const void* surface, uint32_t format);
// The bytes of a live texture's level, rows at the level's pitch (whole
// blocks for block formats); null for anything else.
const std::vector<uint8_t>* GetTextureLevelBytes(const void* texture, uint32_t level);
// The bytes a live vertex or index buffer holds (null for anything else).
const std::vector<uint8_t>* GetBufferBytes(const void* buffer);
// Shaders and vertex declarations the device made that are still alive.
int32_t GetLiveShaderCount();
int32_t GetLiveDeclarationCount();
// GetData calls on queries since the start.
int32_t GetQueryPollCount();

d3d9::Direct3D* Direct3DCreate9(uint32_t sdkVersion);

// Adds "d3d9.dll" with the exports the current profile has; the
// unregistration removes it.
void RegisterD3D9KitModules();
void UnregisterD3D9KitModules();
} // namespace d3d9kit
