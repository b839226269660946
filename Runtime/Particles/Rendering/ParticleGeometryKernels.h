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

#include <cmath>
#include <cstdint>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"

class ParticleArrays;
class ParticleSystemModules;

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

// The kernel-written stream ids besides the texture sets, the centre and the
// vertex id: the velocity and its length, which the kernels replace by their
// output-space values.
enum : uint8_t
{
    kParticleStreamVelocity = 19,
    kParticleStreamSpeed = 20,
    kParticleStreamFixedRandom1 = 23,
    kParticleStreamAgeRandom1 = 27,
    kParticleStreamDataA1 = 31,
};

// The polynomial sine and cosine of the geometry kernels (angles in
// radians): x = a / 2 pi folded to a quarter turn, then an odd polynomial.
inline float FastSinCosPolynomial(float t)
{
    const float t2 = t * t;
    return t * (6.28318501f + t2 * (-41.3416595f + t2 * (81.6018219f + t2 * (-76.5686188f + t2 * 39.657032f))));
}
// The distance to the nearest integer (halves either way give 0.5); values
// of 2^23 and above are integers already. Both sides are computed and picked
// by bits (the rounding on 0 for those large values), so a loop over many
// angles widens.
inline float DistanceToNearestInteger(float x)
{
    const bool small = std::fabs(x) < 8388608.0f;
    const float held = SelectFloat(small, x, 0.0f);
    const float nearest = SelectFloat(small, float(int32_t(held + std::copysign(0.5f, held))), x);
    return std::fabs(x - nearest);
}
inline float FastCos(float a)
{
    return FastSinCosPolynomial(0.25f - DistanceToNearestInteger(a * 0.159154937f));
}
inline float FastSin(float a)
{
    return FastSinCosPolynomial(0.25f - DistanceToNearestInteger(a * 0.159154937f - 0.25f));
}

// A float in [0, 1] from one seed: one xorshift128 step on the state
// (s, s k + 1, ...) with k = 0x6c078965.
inline float Random01(uint32_t s)
{
    const uint32_t w = ((s * 0x6c078965u + 1u) * 0x6c078965u + 1u) * 0x6c078965u + 1u;
    const uint32_t t = s ^ (s << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(double(r & 0x7fffffu) * 1.1920930376163597e-07);
}

// Whether a billboard kernel writes the streams with 3D rotations.
bool BillboardKernelUses3DRotation(ParticleBillboardKernel kernel);

// Runs one billboard kernel: four vertices for each of the particle count
// rounded up to 4 particles (in sort order when the values hold sort
// entries; the padding repeats the last particle) at `out`. `custom` holds
// the stream writer's records (customBytes per particle), or null; the
// kernel stores its own streams into them before copying.
void WriteBillboards(ParticleBillboardKernel kernel, uint8_t* out, const ParticleGeometryJobData& data,
                     const ParticleRendererData& settings, const ParticleSystemModules* modules,
                     const ParticleArrays& particles, const ParticleRenderValues& values,
                     const ParticleStreamLayout& layout, uint8_t* custom);

// What the mesh writer reads for one particle's copy of a mesh.
struct MeshParticleVertexInput
{
    const MeshChunkTable::MeshEntry* mesh = nullptr;
    uint32_t particle = 0;
    // The sheet's tiles, mask and frame count, and the particle's frame.
    const ParticleGeometryJobData* data = nullptr;
    const ParticleRenderValues* values = nullptr;
    uint32_t color = 0;
    uint16_t uvSetCount = 0;
    // Mesh space to output space, and its rotation alone.
    const Matrix4x4f* matrix = nullptr;
    const Matrix3x3f* rotation = nullptr;
    // Added to every mesh position before the matrix.
    Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
    const ParticleArrays* particles = nullptr;
    const ParticleStreamLayout* layout = nullptr;
    // The particle's record of the stream writer's block (custom streams),
    // or null.
    uint8_t* record = nullptr;
};

// Writes one vertex per mesh vertex at `out` and advances it, through the
// writer instance of the layout's normal, colour and tangent and of the
// sheet remapping: positions by the matrix, normals and tangents by the
// rotation, colours modulated byte by byte as ((mesh + 1) x particle) >> 8,
// then the texture sets (or, with custom streams, the particle's record).
void DispatchMeshParticleVertices(const MeshParticleVertexInput& in, uint8_t*& out);
