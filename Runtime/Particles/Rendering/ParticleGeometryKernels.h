#pragma once

// The geometry kernels of the particle renderer: how one billboard quad or
// one mesh copy is written, stream by stream, in the renderer's layout.
// Built so far: the camera-facing billboard kernel (2D rotation, no pivot),
// which every billboard mode uses until its own kernel exists, the mesh
// writer (positions, normals, tangents, colour, the first texture set), and
// the stream writer's set-up (ParticleSystemRenderer::WriteVertexStreams,
// declared with the renderer), which lays out the per-particle values of
// custom streams.
//
// Vertex bytes: the channels in channel order at the layout's offsets
// (position, normal, colour, the texture-coordinate block, tangent); the
// texture-coordinate block holds the stream ids 4-38 in list order, each
// id's floats together. A billboard's four corners are (-1, -1), (-1, 1),
// (1, 1), (1, -1) in (right, up) half sizes with texture coordinates (0, 0),
// (0, 1), (1, 1), (1, 0); its quad's triangles are (0, 1, 2) and (0, 2, 3).
//
// Threading: any thread; kernels read their inputs and write only the given
// output.

#include <cstdint>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"

class ParticleArrays;
class ParticleSystemModules;
struct ParticleGeometryJobData;
struct ParticleRenderValues;

// Where a layout puts each kind of value, from the renderer's layout results.
struct ParticleStreamLayout
{
    int32_t positionOffset = -1;
    int32_t normalOffset = -1;
    int32_t colorOffset = -1;
    int32_t tangentOffset = -1;
    int32_t texCoordOffset = -1;
    // Bytes of the texture-coordinate block a vertex carries.
    int32_t texCoordBytes = 0;
    uint32_t stride = 0;
    // Byte offset within the block of each id of the list (-1: not in it).
    int16_t idOffset[kParticleStreamCount];
    // Bytes per particle of the custom values the set-up wrote.
    int32_t customBytes = 0;
    // Kernel flags: the block carries kernel-written texture sets, the
    // centre, the vertex id.
    bool hasUVs = false;
    bool hasCenter = false;
    bool hasVertexID = false;

    ParticleStreamLayout();
};

// The layout of the renderer's applied stream list and layout results.
ParticleStreamLayout MakeParticleStreamLayout(const ParticleRendererData& settings);

// Writes four vertices for each of the particle count rounded up to 4
// particles (in sort order when the values hold sort entries; the padding
// repeats the last particle) at `out`. `custom` holds the set-up's values
// (customBytes per particle), or null.
void WriteCameraFacingBillboards(uint8_t* out, const ParticleGeometryJobData& data,
                                 const ParticleRendererData& settings, const ParticleSystemModules* modules,
                                 const ParticleArrays& particles, const ParticleRenderValues& values,
                                 const ParticleStreamLayout& layout, const uint8_t* custom);

// Writes the mesh's vertices for one particle, moved by `matrix` (normals and
// tangents turned by `rotation`), with `color`; the output position advances
// by the mesh's vertex count times the stride.
void WriteMeshParticle(const MeshChunkTable::MeshEntry& mesh, uint32_t particle, uint32_t color,
                       const ParticleRendererData& settings, const Matrix4x4f& matrix, const Matrix3x3f& rotation,
                       const ParticleStreamLayout& layout, const uint8_t* custom, uint8_t*& out);
