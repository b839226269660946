#pragma once

// A GPU-free device for tests of the device layer and the layers above: it
// takes the renderer id and capabilities the test wants, logs every call it
// sees with its arguments (one line each, in order), maps plain memory in
// BeginBufferWrite, and keeps the base class's immediate mode, buffer-write
// jobs and dynamic batching. Shader stages count as active when the test
// says so.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/DynamicGeometry.h"

namespace gfxtest
{
// A buffer whose contents live in memory the test can read.
struct TestGfxBuffer : GfxBuffer
{
    std::vector<uint8_t> bytes;
};

class TestGfxDevice;

// The memory buffer, drawing into the device's log: each draw also keeps the
// vertex bytes it drew.
class TestDynamicGeometryBuffer : public MemoryDynamicGeometryBuffer
{
public:
    explicit TestDynamicGeometryBuffer(TestGfxDevice& device)
        : MemoryDynamicGeometryBuffer(kMemGfxDevice), m_Device(device)
    {
    }
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
                  DynamicGeometryChunk& chunk) override;
    void DrawChunk(const DynamicGeometryChunk& chunk, ChannelAssigns shaderChannels, uint32_t meshChannels,
                   VertexDeclaration* declaration, const DrawBufferRange* ranges, int32_t rangeCount) override;

    struct Draw
    {
        uint32_t vertices;
        uint32_t indices;
        int32_t topology;
        std::vector<uint8_t> vertexBytes;
    };
    std::vector<Draw> draws;
    // GetChunk answers false while set.
    bool failChunks = false;

private:
    TestGfxDevice& m_Device;
};

class TestGfxDevice : public NullGfxDevice
{
public:
    explicit TestGfxDevice(int32_t renderer = kGfxRendererOpenGLCore, const GraphicsCaps* caps = nullptr)
    {
        m_Renderer = renderer;
        if (caps != nullptr)
            GetGraphicsCaps() = *caps;
    }

    std::vector<std::string> log;
    // Bit s: stage s has an active program.
    uint32_t activeStages = 0;

    template<class... Args>
    void Log(const char* format, Args... args)
    {
        char line[256];
        std::snprintf(line, sizeof(line), format, args...);
        log.emplace_back(line);
    }
    // The logged lines that start with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        return out;
    }

    bool IsShaderActive(int32_t stage) const override { return stage >= 0 && ((activeStages >> stage) & 1) != 0; }
    void SetTextures(int32_t stage, int32_t count, const TextureBinding* bindings) override
    {
        std::string line = "SetTextures(stage=" + std::to_string(stage) + ", count=" + std::to_string(count);
        for (int32_t i = 0; i < count; ++i)
            line += ", {" + std::to_string(bindings[i].textureId) + " " + std::to_string(bindings[i].textureUnit) +
                    " " + std::to_string(bindings[i].samplerUnit) + "}";
        log.push_back(line + ")");
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t type) override
    {
        Log("SetWorldMatrixAndType(tx=%g, type=%u)", matrix.m_Data[12], type);
        GfxDevice::SetWorldMatrixAndType(matrix, type);
    }
    void ApplyShaderParameters(const ShaderParameterPack*) override { Log("ApplyShaderParameters()"); }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t) override
    {
        TestGfxBuffer* buffer = ORVEX_NEW(TestGfxBuffer, kMemGfxDevice);
        buffer->desc = desc;
        buffer->bytes.resize(static_cast<size_t>(desc.size));
        if (data != nullptr)
            std::memcpy(buffer->bytes.data(), data, buffer->bytes.size());
        Log("CreateBuffer(size=%d, target=%d)", desc.size, desc.target);
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        if (buffer == nullptr)
            return;
        Log("DeleteBuffer(size=%d)", buffer->desc.size);
        UnregisterBuffer(buffer);
        ORVEX_DELETE(static_cast<TestGfxBuffer*>(buffer), kMemGfxDevice);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        Log("BeginBufferWrite(offset=%zu, size=%zu)", offset, size);
        TestGfxBuffer* test = static_cast<TestGfxBuffer*>(buffer);
        if (test->bytes.size() < offset + size)
            test->bytes.resize(offset + size);
        return test->bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer*, size_t written) override { Log("EndBufferWrite(written=%zu)", written); }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource*, int32_t streamCount, const DrawBufferRange*,
                     int32_t rangeCount, VertexDeclaration*, ChannelAssigns channels) override
    {
        Log("DrawBuffers(indices=%d, streams=%d, ranges=%d, channels=0x%x)", indexBuffer != nullptr ? 1 : 0,
            streamCount, rangeCount, channels);
    }
    void DestroyGpuProgram(GpuProgram* program) override { DeleteGenericGpuProgram(program); }
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        return ORVEX_NEW(TestDynamicGeometryBuffer, m_MemoryLabel, *this);
    }
    TestDynamicGeometryBuffer& Geometry()
    {
        return *static_cast<TestDynamicGeometryBuffer*>(GetDynamicGeometryBuffer());
    }

    // The base class's immediate mode.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override
    {
        GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(int32_t topology, int32_t mask) override { GfxDevice::ImmediateBegin(topology, mask); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};
inline bool TestDynamicGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices,
                                                int32_t topology, DynamicGeometryChunk& chunk)
{
    m_Device.Log("GetChunk(stride=%u, vertices=%u, indices=%u, topology=%d)", stride, maxVertices, maxIndices,
                 topology);
    if (failChunks)
    {
        chunk = DynamicGeometryChunk();
        return false;
    }
    return MemoryDynamicGeometryBuffer::GetChunk(stride, maxVertices, maxIndices, topology, chunk);
}

inline void TestDynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk&, ChannelAssigns shaderChannels, uint32_t,
                                                 VertexDeclaration*, const DrawBufferRange*, int32_t rangeCount)
{
    m_Device.Log("DrawChunk(vertices=%u, indices=%u, topology=%d, channels=0x%x, ranges=%d)", GetReleasedVertexCount(),
                 GetReleasedIndexCount(), GetTopology(), shaderChannels, rangeCount);
    Draw draw{GetReleasedVertexCount(), GetReleasedIndexCount(), GetTopology(), {}};
    draw.vertexBytes.assign(GetVertexBytes(), GetVertexBytes() + size_t(GetReleasedVertexCount()) * GetStride());
    draws.push_back(std::move(draw));
}
} // namespace gfxtest
