#pragma once

// What a compute dispatch hands the device: the changed constant buffers
// of the shader's staging block and every binding of the kernel, as arrays
// the compute shader keeps filled (nothing is built per dispatch). The
// device decodes sampler codes and decides what a bind point means.
//
// Threading: the calling thread's device; a recording client hands the
// records to the real device before the call returns.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The hidden-counter binding of a compute buffer entry.
struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;
};

// Slots per list of one compute kernel (and constant buffers per shader).
constexpr int32_t kComputeSlotCount = 16;
// Set in a writable entry's bind point while it holds a texture.
constexpr uint32_t kComputeBindPointTextureBit = 0x80000000u;

// Constant buffer i (device object buffers[i]) is uploaded when bit i of
// dirtyMask is set: sizes[i] bytes at data + offsets[i], inside the
// dataSize bytes of data; it is bound at bindPoints[i] unless that is
// negative (a buffer the kernel does not use).
struct ComputeConstantBufferUpdate
{
    int32_t count = 0;
    void* const* buffers = nullptr;
    uint32_t dirtyMask = 0;
    size_t dataSize = 0;
    const uint8_t* data = nullptr;
    const uint32_t* sizes = nullptr;
    const uint32_t* offsets = nullptr;
    const int32_t* bindPoints = nullptr;
};

// One kernel's bindings, entry i of each list in slot i. Samplers: the
// sampler code in the high 16 bits, the bind point in the low 16. A
// writable entry holds the texture outTextureIds[i] while its bind point
// has kComputeBindPointTextureBit, else the buffer outBufferIds[i].
struct ComputeResourceUpdate
{
    int32_t textureCount = 0;
    const TextureID* textureIds = nullptr;
    const int32_t* textureDimensions = nullptr;
    const int32_t* textureBindPoints = nullptr;
    int32_t samplerCount = 0;
    const uint32_t* samplers = nullptr;
    int32_t inBufferCount = 0;
    const ComputeBufferID* inBufferIds = nullptr;
    const int32_t* inBufferBindPoints = nullptr;
    const ComputeBufferCounter* inBufferCounters = nullptr;
    int32_t outCount = 0;
    const ComputeBufferID* outBufferIds = nullptr;
    const TextureID* outTextureIds = nullptr;
    const int32_t* outTextureDimensions = nullptr;
    const uint32_t* outBindPoints = nullptr;
    const ComputeBufferCounter* outCounters = nullptr;
};

// A kernel's bind points as its compute shader keeps them, handed to the
// device once its program is made: devices whose kernels need a binding
// description up front (the set layouts of Vulkan) build it from these.
// Constant-buffer entries below 0 are buffers the kernel does not use.
struct ComputeKernelResources
{
    int32_t cbCount = 0;
    const int32_t* cbBindPoints = nullptr;
    int32_t textureCount = 0;
    const int32_t* textureBindPoints = nullptr;
    int32_t inBufferCount = 0;
    const int32_t* inBufferBindPoints = nullptr;
    int32_t outCount = 0;
    const uint32_t* outBindPoints = nullptr;
    const ComputeBufferCounter* outCounters = nullptr;
};
