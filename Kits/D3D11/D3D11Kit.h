#pragma once

// The Direct3D 11 kit: an in-memory device and immediate context that
// implement the back end's interfaces (Runtime/GfxDevice/d3d/d3d11/
// D3D11Interfaces.h) and run nothing on a GPU. Each test describes the
// machine with one profile: the DXGI factory's (adapters, optional factory
// 2), the feature levels hardware and WARP accept, an "11.0 runtime" that
// refuses the 11.1 level with E_INVALIDARG, which optional interfaces exist,
// per-format support and quality levels, and failures to inject. Every
// creation call is recorded.
//
// "d3d11.dll" and "dxgi.dll" exist only while RegisterD3D11KitModules has
// added them to the Windows kit's module table (a test or a kit harness): in
// a real run the back end's load fails, as on a machine without Direct3D.
//
// Threading: main thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kits/DXGI/DxgiFactory.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

namespace d3d11kit
{
struct DeviceProfile
{
    dxgi::FactoryProfile factory;
    // Levels accepted, checked in the order the caller lists them.
    std::vector<int32_t> hardwareLevels = {d3d11::kFeatureLevel11_0, d3d11::kFeatureLevel10_1,
                                           d3d11::kFeatureLevel10_0};
    std::vector<int32_t> warpLevels = {d3d11::kFeatureLevel10_1, d3d11::kFeatureLevel10_0};
    // Non-zero: the device made reports this level whatever the list asked
    // (a driver of a lower class, below the levels the back end lists).
    int32_t reportedLevel = 0;
    // Refuses any list holding 11.1 with E_INVALIDARG.
    bool runtime110 = false;
    bool exportsCreateDevice = true;
    bool hasDevice1 = true;
    bool hasDevice2 = false;
    bool hasContext1 = true;
    bool hasContext2 = false;
    bool hasDxgiDevice3 = false;
    bool outputMergerLogicOp = true;
    int32_t tiledResourcesTier = 0;
    bool queriesCreate = true;
    // An event query answers S_FALSE this many polls after its End.
    int32_t eventQueryBusyPolls = 0;
    // Format support bits by DXGI format; a format absent has none.
    std::map<uint32_t, uint32_t> formatSupport;
    // Quality levels by (format << 8 | samples); absent gives 0.
    std::map<uint32_t, uint32_t> qualityLevels;
    // Failure injection: a creation whose driver type is listed fails with
    // the result.
    std::map<int32_t, int32_t> createFailures;
    // CreateBuffer fails with E_OUTOFMEMORY for buffers with these bind
    // flags.
    uint32_t failBufferBindFlags = 0;
};

// Installs the profile (copied) for the next creations; also the factory's.
void SetDeviceProfile(const DeviceProfile& profile);
// Back to a default profile and no DXGI profile.
void ResetDeviceProfile();

// One D3D11CreateDevice call as made.
struct CreateDeviceCall
{
    bool hadAdapter;
    int32_t driverType;
    uint32_t flags;
    std::vector<int32_t> levels;
    uint32_t sdkVersion;
    int32_t result;
};
const std::vector<CreateDeviceCall>& GetCreateDeviceCalls();
void ClearCreateDeviceCalls();

// The context calls ClearState and Flush made since the last clear.
int32_t GetClearStateCount();
int32_t GetFlushCount();
// The last priority a DXGI device of the kit was given (0 after the clear).
int32_t GetGPUThreadPriority();

// The state objects created since the last clear, with their descriptions
// (a blend state made through the later interface has `logic` set), and the
// context's calls in order: "OMSetBlendState <debug name>",
// "OMSetDepthStencilState <name> <ref>", "RSSetState <name>", "Map <name>
// <map type>", "Unmap <name>", "VSSetConstantBuffers <slot> <name>" (and
// PS, GS, HS, DS, CS), "PSSetShaderResources <slot> <name>" (one line a
// view, every stage), "CSSetShader <name>", "CSSetUnorderedAccessViews
// <slot> <name> <initial count or keep>", "CSSetSamplers <slot> <name>",
// "Dispatch <x> <y> <z>", "DispatchIndirect <name> <offset>",
// "CopyResource <to> <from>", "UpdateSubresource <name> <left> <right>"
// (" outside" when the box leaves the buffer: nothing written; textures:
// "UpdateSubresource <name> <subresource> <left> <top> <right> <bottom>"),
// "Map <name> <subresource> <map type>" for textures, "CopySubresourceRegion
// <to> <subresource> <x> <y> <from> <subresource>" (" box <l> <t> <r> <b>",
// " refused" when the copy leaves either side or their units differ),
// "GenerateMips <view>", "PSSetSamplers <slot> <name>" (every stage),
// "UpdateTileMappings <name> whole|<x> <y> <subresource> <pool tile|null>",
// "UpdateTiles <name> <x> <y> <subresource> <pool tile|unmapped>",
// "ResizeTilePool <name> <bytes>", "End <query>", and the swap chains'
// "Present <sync> <flags>", "ResizeBuffers <count> <w> <h> <format>",
// "ResizeTarget <w> <h> <refresh>", "SetFullscreenState <0|1>", "ResolveSubresource <to> <subresource>
// <from> <subresource> <format>" (sample 0 copied),
// "CopyStructureCount <to> <offset> <view>", "OMSetRenderTargets <count>
// <views...> <depth view>" (the form with UAVs adds the first slot and the
// UAVs), "ClearRenderTargetView <name> <r> <g> <b> <a>",
// "ClearDepthStencilView <name> <flags> <depth> <stencil>"; a null object's name is
// "null". Copies, updates and counters move the buffers' real bytes.
struct CreatedBlendState
{
    d3d11::BlendDesc desc;
    bool logic;
};
// One draw as issued, with the state bound at that moment: the call with
// its arguments ("Draw 3 0", "DrawIndexedInstanced 30 3 0 0 1", ...), the
// debug names of the shaders per stage (vertex, pixel, geometry, hull,
// domain), the input layout and the stream-output target 0, the topology,
// the vertex streams "name/stride/offset" per slot up to the last bound,
// the index buffer, the vertex-stage resource 0, and an FNV-1a hash of the
// bytes of each constant buffer bound to the vertex and pixel stages
// ("VS0", "PS2", ...).
struct DrawRecord
{
    std::string call;
    std::string shaders[5];
    std::string layout;
    std::string streamOutput;
    int32_t topology = 0;
    std::vector<std::string> streams;
    std::string indexBuffer;
    std::string vertexResource;
    std::map<std::string, uint64_t> constantBufferHashes;
};

struct StateRecord
{
    std::vector<CreatedBlendState> blendStates;
    std::vector<d3d11::DepthStencilDesc> depthStencilStates;
    std::vector<d3d11::RasterizerDesc> rasterizerStates;
    std::vector<d3d11::SamplerDesc> samplerStates;
    std::vector<std::string> contextCalls;
    // The bytecode size of each shader object made.
    std::vector<size_t> shaderSizes;
    // The elements of each input layout made (the names point at the
    // caller's texts).
    std::vector<std::vector<d3d11::InputElementDesc>> inputLayouts;
    std::vector<DrawRecord> draws;
    // Each geometry shader made with stream output: its declaration (names
    // copied) and strides, and the rasterized stream.
    struct StreamOutputShader
    {
        std::vector<std::string> semantics;
        std::vector<d3d11::SoDeclarationEntry> entries;
        std::vector<uint32_t> strides;
        uint32_t rasterizedStream;
    };
    std::vector<StreamOutputShader> streamOutputShaders;
    std::vector<d3d11::BufferDesc> buffers;
    std::vector<d3d11::ShaderResourceViewDesc> views;
    std::vector<d3d11::UnorderedAccessViewDesc> unorderedAccessViews;
    std::vector<d3d11::Texture2DDesc> textures;
    std::vector<d3d11::Texture3DDesc> textures3D;
    std::vector<d3d11::DepthStencilViewDesc> depthStencilViews;
    std::vector<d3d11::RenderTargetViewDesc> renderTargetViews;
    // Swap chains made, as asked; presents and event-query polls.
    std::vector<dxgi::SwapChainRequest> swapChains;
    int32_t presents = 0;
    int32_t queryPolls = 0;
};
const StateRecord& GetStateRecord();
void ClearStateRecord();
// The bytes a buffer of the kit holds (null for null).
const std::vector<uint8_t>* GetBufferBytes(d3d11::Buffer* buffer);
// The same bytes for a test to change (what a GPU would have written).
std::vector<uint8_t>* GetMutableBufferBytes(d3d11::Buffer* buffer);
// The bytes of a texture's subresource (rows of pixels or of 4 x 4 blocks,
// `rowPitch` apart; null when there is no such texture or subresource).
const std::vector<uint8_t>* GetTextureBytes(d3d11::Unknown* texture, uint32_t subresource, uint32_t* rowPitch);
// The pool tile a tiled texture's tile (x, y of the subresource) reads, -1
// when none.
int64_t GetTileMapping(d3d11::Unknown* texture, uint32_t x, uint32_t y, uint32_t subresource);
// The hidden counter of an append or counter view (0 for null).
uint32_t GetUavCounter(d3d11::UnorderedAccessView* view);
// The debug name an object of the kit was given ("" when none or null).
std::string GetDebugName(d3d11::Unknown* object);

d3d11::HResult CreateDevice(d3d11::DxgiAdapter* adapter, int32_t driverType, void* software, uint32_t flags,
                            const int32_t* levels, uint32_t levelCount, uint32_t sdkVersion, d3d11::Device** device,
                            int32_t* level, d3d11::DeviceContext** context);

// Adds "d3d11.dll" and "dxgi.dll" with the exports the current profile has;
// the unregistration removes both.
void RegisterD3D11KitModules();
void UnregisterD3D11KitModules();
} // namespace d3d11kit
