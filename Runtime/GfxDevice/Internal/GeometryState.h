#pragma once

// The base device's state of immediate mode and of the geometry jobs, shared
// by GfxDevice.cpp (construction, destruction) and GfxDeviceGeometry.cpp.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// One vertex of immediate mode, as it goes into the chunk: position,
// normal, colour, texture coordinates 0 to 3 (all floats).
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88, "an immediate vertex is 88 bytes");

constexpr int32_t kImmediateChunkVertices = 768;

struct ImmediateModeState
{
    int32_t channelMask = 127;
    uint8_t* writePointer = nullptr;
    DynamicGeometryChunk chunk;
    ImmediateVertex current;
    ImmediateVertex saved;
    int32_t topology = 0;
    int32_t count = 0;

    ImmediateModeState() { ResetCurrentVertex(); }
    void ResetCurrentVertex()
    {
        current = ImmediateVertex{};
        for (float& c : current.color)
            c = 1.0f;
    }
};

// The device's own dynamic batch (BeginDynamicBatching to EndDynamicBatching).
struct DynamicBatchState
{
    double startTime = 0.0;
    ChannelAssigns shaderChannels = 0;
    uint32_t meshChannels = 0;
    uint32_t stride = 0;
    uint32_t maxVertices = 0;
    uint32_t indexCapacity = 0;
    int32_t topology = 0;
    VertexDeclaration* declaration = nullptr;
    DynamicGeometryChunk chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // The meshes' own primitives (the statistics).
    uint32_t primitiveCount = 0;
    int32_t meshCount = 0;
    bool active = false;
};

// The pending dynamic-geometry jobs and the buffer-write entries.
struct GfxDevice::GeometryJobs
{
    struct Entry
    {
        GfxBuffer* buffers[2];
        size_t writeSizes[2];
        JobFence fence;
    };
    explicit GeometryJobs(MemoryLabel label) : entries(label), generations(label) {}

    dynamic_array<Entry> entries;
    // Per entry index: the generation of its id, odd while handed out.
    dynamic_array<uint32_t> generations;

    DynamicGeometryChunk chunk;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    std::atomic<int32_t> pending{0};
    JobFence fence;
    DynamicGeometryJobFunction function = nullptr;
    DynamicGeometryRequest* requests = nullptr;
    DynamicBatchState batch;
};
