#pragma once

// The two planning steps between the particle renderer's settings and its
// geometry jobs: the vertex layout built from the stream list
// (UpdateVertexLayout: stride, texture-coordinate packing, the shared device
// format, the stream-list hash), and the mesh chunks of a mesh-mode renderer
// (PlanMeshChunks: at most eight chunks of fewer than 65535 vertices each,
// addressable by 16-bit indices, the mesh of each particle chosen by its
// seed, and the totals the device is asked for).
//
// Ownership: a chunk table holds one reference on each of its meshes' shared
// vertex data, dropped by ReleaseMeshChunkTable (the geometry job's end); a
// strip mesh's triangle list is the renderer's, which waits for the
// renderer jobs before it rebuilds or frees those lists.
//
// Threading: UpdateVertexLayout and PlanMeshChunks run on the main thread
// during preparation; ChooseParticleMesh runs on any thread.

#include <cstdint>

#include "Runtime/Particles/ParticleRendererData.h"

class ParticleArrays;
class ParticleSystemRenderer;
class SharedMeshData;

constexpr int32_t kMaxParticleMeshChunks = 8;
// Vertices of one chunk stay below this.
constexpr int32_t kParticleChunkVertexLimit = 65535;

struct MeshChunkTable
{
    uint16_t meshCount = 0;
    uint16_t chunkCount = 0;
    int32_t largestVertexCount = 0;
    // The first particle not in the chunk; vertices and indices written
    // before the chunk's end, from the renderer's first vertex.
    uint32_t particleEnd[kMaxParticleMeshChunks] = {};
    int32_t vertexEnd[kMaxParticleMeshChunks] = {};
    int32_t indexEnd[kMaxParticleMeshChunks] = {};
    struct MeshEntry
    {
        int32_t indexCount = 0;
        const uint16_t* triangles = nullptr;
        // One counted reference.
        SharedMeshData* meshData = nullptr;
    } meshes[kMaxParticleMeshes];

    int32_t GetTotalVertices() const { return chunkCount > 0 ? vertexEnd[chunkCount - 1] : 0; }
    int32_t GetTotalIndices() const { return chunkCount > 0 ? indexEnd[chunkCount - 1] : 0; }
};

// The number of 4-byte lanes a texture-coordinate stream id takes (0 for the
// fixed ids 0-3 and for ids of 39 or more).
int32_t GetParticleStreamLanes(uint8_t id);

// Rebuilds the renderer's layout when its stream settings changed (always
// for the built-in mesh layout, which follows the mesh).
void UpdateVertexLayout(ParticleSystemRenderer& renderer);

// The mesh-choice random of a particle seed: the first output of the
// particle generator seeded with seed - 0x43ADB1A1, as 23 bits over [0, 1].
float ParticleMeshChoiceRandom(uint32_t randomSeed);
// The mesh of a particle among `meshCount` (0 for one mesh); -1 when no
// mesh matches its random (it then counts and writes nothing).
int32_t ChooseParticleMesh(uint32_t randomSeed, int32_t meshCount);

// Fills `table` for the renderer's leading run of usable meshes and the
// particles in storage order (references on the meshes' data taken); logs
// the too-many-vertices warning when the eighth chunk closes early.
void PlanMeshChunks(const ParticleSystemRenderer& renderer, const ParticleArrays* particles, MeshChunkTable& table);
// Drops the table's references on its meshes' data.
void ReleaseMeshChunkTable(MeshChunkTable& table);
