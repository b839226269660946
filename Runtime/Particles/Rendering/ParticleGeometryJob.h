#pragma once

// The particle geometry jobs: one run per header a preparation scheduled
// (ParticleRenderPreparation.h) writes one renderer's vertices (and, for
// mesh particles, indices) into the addresses the device gave it, or, for
// the one index-only header of a batch, the shared quad index list. A run
// derives the job's constants (camera velocity, sheet values, axes, normal
// bending), evaluates each particle's colour and size (the start values;
// the colour and size modules add theirs once they are simulated), sorts
// when asked (ParticleSorting.h) and runs a billboard kernel or the mesh
// writer (ParticleGeometryKernels.h).
//
// Ownership: every record with particles holds one reference on its
// particle storage (which owns the modules) and the chunk table one on each
// mesh's data; the run drops them, and the last run of a batch frees the
// batch's one allocation of headers and records.
//
// Threading: runs on job workers, each run on its own record and address
// ranges; the storage is only read. A run never writes past the counts of
// its header.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/Rendering/ParticleSorting.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"

class ParticleArrays;
class ParticleSystemModules;
struct DynamicGeometryRequest;

// The most quads the shared index list covers; billboard draws reuse it per
// chunk of this many particles.
constexpr uint32_t kMaxParticleQuadsPerDraw = 16384;

// Bits of the packed word above the sheet tiles.
enum : uint32_t
{
    kParticlePackedTilesMask = 0xFFF,
    kParticlePackedUVChannelShift = 24,
    kParticlePackedSheetFrames = 1u << 29,
    kParticlePackedSheetFlip = 1u << 30,
    kParticlePackedLocalSpace = 1u << 31,
};

// The one allocation of a batch's headers and records: the last run frees
// it.
struct ParticleGeometryBatch
{
    std::atomic<int32_t> pendingRuns{0};
    MemoryLabel label = kMemTempJobAlloc;
    void* allocation = nullptr;

    // One run ended; the last frees the allocation.
    void RunEnded();
};

struct ParticleGeometryJobData
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f particleToWorld;
    Matrix4x4f particleToCamera;
    Matrix4x4f emitterRotation;
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    uint32_t packed = 0;
    float depthRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float perspectiveMinSize = 0.0f;
    float perspectiveMaxSize = 0.0f;
    float orthographicMinSize = 0.0f;
    float orthographicMaxSize = 0.0f;
    // Filled by the job's constants.
    float sheetTileProduct = 1.0f;
    float inverseTilesX = 1.0f;
    float inverseTilesY = 1.0f;
    Vector3f axisA = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisB = Vector3f(0.0f, 0.0f, 0.0f);
    float normalCosine = 0.0f;
    Vector3f normalSine = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    MeshChunkTable chunkTable;
    ParticleRendererData settings;
    // Null for the shared quad index record.
    ParticleArrays* particles = nullptr;
    ParticleSystemModules* modules = nullptr;
    // Whether colours go out as B, G, R, A (the device's caps).
    bool swapColors = false;
    ParticleGeometryBatch* batch = nullptr;
};

// The working arrays of one run, for the particle count rounded up to 4.
struct ParticleRenderValues
{
    uint32_t* colors = nullptr;
    float* sizeX = nullptr;
    float* sizeY = nullptr;
    float* sizeZ = nullptr;
    float* sheetFrames = nullptr;
    ParticleSortEntry* sortEntries = nullptr;
    uint32_t count = 0;
    void* allocation = nullptr;

    // Nothing for zero particles.
    void Allocate(uint32_t particleCount, bool sizes3D, bool sheetFrame, bool sorted);
    void Free();
};

// The billboard kernels of the dispatch table, by render mode, alignment,
// pivot, 3D sizes and 3D rotation.
enum ParticleBillboardKernel : int32_t
{
    kBillboardKernelNone = 0,
    kBillboardKernelFacing2D,
    kBillboardKernelFacing3D,
    kBillboardKernelCameraFacing2D,
    kBillboardKernelCameraFacing3D,
    kBillboardKernelCameraFacingPivot2D,
    kBillboardKernelCameraFacingPivot3D,
    kBillboardKernelStretched,
    kBillboardKernelStretchedPivot,
    kBillboardKernelHorizontalPivot,
    kBillboardKernelVerticalPivot,
    kBillboardKernelHorizontalOrVertical,
};

// The full dispatch (pivot squared length above 0.00001, or 3D sizes) or
// the simple one.
ParticleBillboardKernel SelectBillboardKernel(const ParticleRendererData& settings, bool sizes3D, bool rotation3D);

// The job function given to the device.
void ParticleGeometryJob(DynamicGeometryRequest* request);

// Camera velocity into camera space, the sort, the per-particle values,
// sheet values, axes, packed bits 24-30 and the normal bending.
void ComputeGeometryConstants(ParticleGeometryJobData& data, ParticleRenderValues& values);
// Start colours and sizes into the working arrays (then the colour and size
// modules once they apply), colours swapped for devices that want B, G, R, A.
void EvaluateParticleRenderValues(const ParticleGeometryJobData& data, ParticleRenderValues& values);
// The six quad indices v, v+1, v+2, v, v+2, v+3 for every quad the count
// allows, at most kMaxParticleQuadsPerDraw quads.
void WriteParticleQuadIndices(uint16_t* indices, uint32_t indexCount);
