#pragma once

// ParticleRendererData: the particle renderer's settings block: what the
// simulation reads (storage switches and bounds) and what the geometry jobs
// take a snapshot of (render mode, sizes, stretching, normals, sorting,
// alignment, pivot, vertex streams and the layout built from them, the
// usable meshes). A plain record; the renderer owns it and changes it only
// on the main thread while no particle job runs.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

class Mesh;
class VertexFormat;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeHorizontalBillboard = 2,
    kParticleRenderModeVerticalBillboard = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
    kParticleRenderModeCount = 6,
};

enum ParticleRenderAlignment : int32_t
{
    kParticleAlignmentViewPlane = 0,
    kParticleAlignmentWorldAxes = 1,
    kParticleAlignmentEmitterLocal = 2,
    kParticleAlignmentFacingCameraPosition = 3,
    kParticleAlignmentCount = 4,
};

enum ParticleSortMode : uint16_t
{
    kParticleSortUnsorted = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestOnTop = 2,
    kParticleSortYoungestOnTop = 3,
    kParticleSortModeCount = 4,
};

// Vertex stream ids: 0-3 the fixed channels, 4-38 packed into texture
// coordinate channels; 39 ends a list.
enum ParticleVertexStream : uint8_t
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal = 1,
    kParticleStreamTangent = 2,
    kParticleStreamColor = 3,
    kParticleStreamUV = 4,
    kParticleStreamUV2 = 5,
    kParticleStreamUV3 = 6,
    kParticleStreamUV4 = 7,
    kParticleStreamAnimBlend = 8,
    kParticleStreamAnimFrame = 9,
    kParticleStreamCenter = 10,
    kParticleStreamVertexID = 11,
    kParticleStreamCount = 39,
    kParticleStreamEnd = 39,
};

// The stream buffer: at most 39 ids and the end marker.
constexpr int32_t kParticleStreamBufferSize = 40;
constexpr int32_t kMaxParticleStreams = 39;
constexpr int32_t kMaxParticleMeshes = 4;

struct ParticleRendererData
{
    uint16_t m_RenderMode = kParticleRenderModeBillboard;
    uint16_t m_SortMode = kParticleSortUnsorted;
    float m_MinParticleSize = 0.0f;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    int32_t m_RenderAlignment = kParticleAlignmentViewPlane;
    Vector3f m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_UseCustomVertexStreams = false;
    // The active ids, then kParticleStreamEnd.
    uint8_t m_VertexStreams[kParticleStreamBufferSize] = {0, 1, 3, 4, kParticleStreamEnd};

    // The layout last built (ParticleVertexLayout.h): the streams and the
    // custom flag it was built from, its stride, texture-coordinate bytes,
    // UV set count, the device format and the stream-list hash.
    uint8_t appliedStreams[kParticleStreamBufferSize] = {kParticleStreamEnd};
    bool appliedCustomStreams = false;
    uint16_t vertexStride = 0;
    uint16_t texCoordBytes = 0;
    uint16_t uvSetCount = 0;
    VertexFormat* vertexFormat = nullptr;
    VertexChannelsInfo vertexLayout = {};
    uint32_t streamHash = 0;

    // The largest extent length of the renderer's meshes, 0 without meshes.
    float meshExtent = 0.0f;
    // The usable meshes, packed from entry 0 (RefreshMeshCache); an entry
    // cleared by the mesh's deletion ends the run the drawing uses.
    Mesh* meshes[kMaxParticleMeshes] = {};

    // The render mode, alignment and sort mode as drawing reads them: a
    // stored value outside its table draws nothing (mode 5) or takes the
    // default (alignment, sort).
    uint16_t GetDrawnRenderMode() const
    {
        return m_RenderMode < kParticleRenderModeCount ? m_RenderMode : uint16_t(kParticleRenderModeNone);
    }
    int32_t GetDrawnAlignment() const
    {
        return m_RenderAlignment >= 0 && m_RenderAlignment < kParticleAlignmentCount ? m_RenderAlignment
                                                                                     : kParticleAlignmentViewPlane;
    }
    uint16_t GetDrawnSortMode() const
    {
        return m_SortMode < kParticleSortModeCount ? m_SortMode : uint16_t(kParticleSortUnsorted);
    }
};
