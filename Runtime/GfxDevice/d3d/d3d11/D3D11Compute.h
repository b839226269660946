#pragma once

// Compute on Direct3D 11: the records behind compute-buffer ids, the views a
// texture id offers to compute, and one dispatch's resource lists as the
// compute layer fills them. The device's operations are in
// GfxDeviceD3D11.h; they live in D3D11Compute.cpp.
//
// Programs and views need feature level 11.0; compute buffers exist from
// 10.0 (without views below 11.0).
//
// Threading: the thread that owns the device.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

// ComputeBufferType bits as the engine passes them; 0 is a structured
// buffer.
enum : uint32_t
{
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferIndirectArguments = 0x100,
};

// The record of one compute-buffer id: it owns one reference to each
// object (null where creation failed or the level has no views).
struct ComputeBufferD3D11
{
    d3d11::Buffer* buffer = nullptr;
    d3d11::ShaderResourceView* view = nullptr;
    d3d11::UnorderedAccessView* uav = nullptr;
    uint32_t flags = 0;
    uint32_t byteWidth = 0;
};

// What compute reads of a texture id: its view, its random-write view and
// its sampler settings. The device holds no reference: the owner of the
// texture registers and unregisters them.
struct ComputeTextureD3D11
{
    d3d11::ShaderResourceView* view = nullptr;
    d3d11::UnorderedAccessView* uav = nullptr;
    // 0 point, 1 bilinear, 2 trilinear; 0 repeat, 1 clamp.
    uint8_t filterMode = 1;
    uint8_t wrapMode = 1;
    uint8_t anisoLevel = 1;
};

// A texture of a dispatch: its register and its sampler's register
// (kNoComputeSampler: none).
struct ComputeTextureBindD3D11
{
    uint16_t textureRegister = 0;
    uint16_t samplerRegister = 0xFFFF;
};
constexpr uint16_t kNoComputeSampler = 0xFFFF;

// The registers a UAV entry names with this bit set are texture UAVs.
constexpr uint32_t kComputeUavTextureBit = 0x80000000u;

// One dispatch's resources (each list at most 16 entries): textures with
// their bindings; inline samplers (register in the low 16 bits, kind in
// the high 16: 0 point/clamp, 1 bilinear/clamp, 2 point/repeat, 3
// bilinear/repeat); input buffers with registers; and UAVs, each a buffer
// id and a texture id with a register whose top bit marks the texture.
struct ComputeResourcesD3D11
{
    int32_t textureCount = 0;
    const TextureID* textures = nullptr;
    const ComputeTextureBindD3D11* textureBinds = nullptr;
    int32_t samplerCount = 0;
    const uint32_t* samplers = nullptr;
    int32_t bufferCount = 0;
    const ComputeBufferID* buffers = nullptr;
    const uint32_t* bufferRegisters = nullptr;
    int32_t uavCount = 0;
    const ComputeBufferID* uavBuffers = nullptr;
    const TextureID* uavTextures = nullptr;
    const uint32_t* uavRegisters = nullptr;
};

// The random-write slots of the output merger and of compute.
constexpr int32_t kRandomWriteSlotsD3D11 = 8;
