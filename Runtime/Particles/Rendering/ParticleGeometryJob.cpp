/*
 * Turns one renderer's particles into vertices, and for mesh particles indices, at the addresses
 * held in the device's request. ParticleGeometryJob drives it: it allocates the working arrays,
 * has ComputeGeometryConstants sort, evaluate colours and sizes and fill the record's derived
 * fields, and then runs a billboard kernel or the mesh writer. The constants step has to come
 * first, because both writers read the packed bits, tile values and arrays it leaves behind. A
 * request without particles writes the shared quad indices. At the end the run drops its
 * references and leaves the batch, which may free the record.
 */
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
constexpr float kDegreesToRadians = 0.0174532924f;
// Compared with a plain length, not a squared one.
constexpr float kAxisEpsilon = 0.00001f;

// A vector too short to have a usable direction becomes zero instead of being divided by a tiny
// length, so callers must accept a zero axis.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kAxisEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The mesh copies of one renderer: one mesh, or a mesh chosen per particle
// by its seed.
template<bool MultiMesh>
void GenerateMeshParticles(DynamicGeometryRequest& request, const ParticleGeometryJobData& data,
                           const ParticleRenderValues& values)
{
    const ParticleArrays& p = *data.particles;
    const MeshChunkTable& table = data.chunkTable;
    const ParticleRendererData& settings = data.settings;
    const uint32_t count = p.GetCount();
    const bool sizes3D = p.uses3DSize;
    const bool rotation3D = p.uses3DRotation;
    const bool worldSpace = (data.packed & kParticlePackedLocalSpace) == 0;

    dynamic_array<uint8_t, 16> scratch(kMemTempJobAlloc);
    ParticleStreamLayout layout = MakeParticleStreamLayout(settings);
    if (settings.appliedCustomStreams && layout.customBytes > 0)
    {
        // Rounded up to a multiple of four records, the same padding as the render values: 5
        // particles get 8 records.
        scratch.resize_initialized(uint32_t(layout.customBytes) * ((count + 3u) & ~3u));
        layout = ParticleSystemRenderer::WriteVertexStreams(settings.appliedStreams, scratch.data(), rotation3D, data,
                                                            values);
    }
    // A null block tells the vertex writer to use the built-in texture layout instead of copying a
    // custom record.
    uint8_t* custom = scratch.size() != 0 ? scratch.data() : nullptr;

    uint8_t* vertexOut = request.vertices;
    uint16_t* indexOut = request.indices;
    // The vertex end is counted in bytes and the index end in elements, matching the types of the
    // two pointers.
    const uint8_t* vertexEnd = vertexOut + size_t(request.vertexCount) * request.stride;
    const uint16_t* indexEnd = indexOut + request.indexCount;
    // Runs on across the chunks, so each chunk resumes where the one before it stopped.
    uint32_t position = 0;
    // The plan's chunks in draw order: chunk c takes the particles from the
    // previous chunk's end to its own.
    for (uint32_t c = 0; c < table.chunkCount; ++c)
    {
        // Vertices written so far in this chunk. It restarts at zero because the indices of a
        // chunk count from its own first vertex.
        uint32_t inChunk = 0;
        // The second test stops at the live count even when a chunk's planned end lies beyond it.
        for (; position < table.particleEnd[c] && position < count; ++position)
        {
            const uint32_t i = values.sortEntries != nullptr ? values.sortEntries[position].index : position;
            // The seed fixes the choice, so a particle keeps its mesh wherever the sort puts it. A
            // negative result means no mesh, and the particle is passed over without writing
            // anything.
            const int32_t j = MultiMesh ? ChooseParticleMesh(p.randomSeed[i], table.meshCount) : 0;
            if (j < 0)
                continue;
            const MeshChunkTable::MeshEntry& mesh = table.meshes[j];
            // A copy that does not fit is left out whole, and a later particle with a smaller mesh
            // can still be written.
            const uint32_t meshVertices = mesh.meshData->m_VertexData.GetVertexCount();
            // Never past the header's counts nor the chunk's 16-bit range
            // (a sorted order can differ from the planned one).
            if (vertexOut + size_t(meshVertices) * request.stride > vertexEnd ||
                indexOut + mesh.indexCount > indexEnd || inChunk + meshVertices > uint32_t(kParticleChunkVertexLimit))
                continue;
            Vector3f size(values.sizeX[i], values.sizeY[i], values.sizeZ[i]);
            if (!sizes3D)
                size = Vector3f(values.sizeX[i], values.sizeX[i], values.sizeX[i]);
            // A dead particle still writes its vertices and indices, but they collapse to one
            // point, so the output positions of the particles after it do not shift.
            if (p.agePercent[i] >= 100.0f)
                size = Vector3f(0.0f, 0.0f, 0.0f);
            // The pivot's y and z trade places and the new y is negated: at size 2 a pivot of (1,
            // 2, 3) becomes (2, -6, 4).
            const Vector3f pivot(size.x * settings.m_Pivot.x, -size.y * settings.m_Pivot.z,
                                 size.z * settings.m_Pivot.y);
            Quaternionf rotation;
            if (rotation3D)
                rotation = EulerToQuaternion(Vector3f(p.rotation.x[i], p.rotation.y[i], p.rotation.z[i]), 4);
            else
            {
                // With a single angle the mesh turns about +Y unless the particles carry their own
                // axes.
                Vector3f axis(0.0f, 1.0f, 0.0f);
                if (p.hasAxisOfRotation)
                {
                    axis = Vector3f(p.axisOfRotation.x[i], p.axisOfRotation.y[i], p.axisOfRotation.z[i]);
                    const float length = Magnitude(axis);
                    // An axis too short to normalise falls back to +Y, which keeps the quaternion
                    // below at unit length.
                    axis = length > kAxisEpsilon ? axis / length : Vector3f(0.0f, 1.0f, 0.0f);
                }
                // Axis and angle to quaternion, with the angle in radians: a turn of pi has half
                // angle pi/2, so the vector part is the axis itself and w is 0.
                const float half = p.rotation.z[i] * 0.5f;
                const float s = std::sin(half);
                rotation = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
            }
            Matrix4x4f matrix;
            matrix.SetTR(Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]), rotation);
            // Copied before the scales go in, so the normals and tangents turned by it are not
            // stretched by the particle size or the emitter scale.
            const Matrix3x3f turn(matrix);
            matrix.Scale(size);
            if (worldSpace)
                matrix.Scale(data.emitterScale);
            MeshParticleVertexInput input;
            input.mesh = &mesh;
            input.particle = i;
            input.data = &data;
            input.values = &values;
            input.color = values.colors[i];
            input.uvSetCount = settings.uvSetCount;
            input.matrix = &matrix;
            input.rotation = &turn;
            // The pivot moves the mesh positions before the particle matrix.
            input.pivot = pivot;
            input.particles = &p;
            input.layout = &layout;
            // Indexed by particle, not by draw position, because WriteVertexStreams fills the
            // block in particle order.
            input.record = custom != nullptr ? custom + size_t(i) * size_t(layout.customBytes) : nullptr;
            // Advances vertexOut past the vertices it wrote, so the next copy follows directly.
            DispatchMeshParticleVertices(input, vertexOut);
            // The mesh's own indices are shifted by the vertices already in the chunk: after one
            // copy of 24 vertices, index 5 becomes 29. The chunk limit tested above keeps the sum
            // within 16 bits.
            for (int32_t k = 0; k < mesh.indexCount; ++k)
                *indexOut++ = uint16_t(mesh.triangles[k] + inChunk);
            inChunk += meshVertices;
        }
    }
}
} // namespace

// Uses the instance that takes mesh 0 for every particle and never consults the seed.
void GenerateMeshGeometry(DynamicGeometryRequest& request, const ParticleGeometryJobData& data,
                          const ParticleRenderValues& values)
{
    GenerateMeshParticles<false>(request, data, values);
}

// Uses the instance that picks a mesh by seed. The caller has to have planned the chunk table for
// the same choice, or copies may be left out for lack of room.
void GenerateMultiMeshGeometry(DynamicGeometryRequest& request, const ParticleGeometryJobData& data,
                               const ParticleRenderValues& values)
{
    GenerateMeshParticles<true>(request, data, values);
}

// Maps the drawn mode, alignment, pivot and the two 3D switches to one entry of the kernel table.
// Only the billboard mode distinguishes 2D from 3D rotation; the stretched, horizontal and
// vertical kernels have a single form.
ParticleBillboardKernel SelectBillboardKernel(const ParticleRendererData& settings, bool sizes3D, bool rotation3D)
{
    // The squared pivot length in double: 0.001 along one axis still counts
    // as no pivot.
    const Vector3f& pivot = settings.m_Pivot;
    const double pivotSquared =
        double(pivot.x) * double(pivot.x) + double(pivot.y) * double(pivot.y) + double(pivot.z) * double(pivot.z);
    // Separate sizes need the full kernel even without a pivot, because the simple one uses the x
    // size for both directions.
    const bool full = pivotSquared > 0.00001 || sizes3D;
    switch (settings.GetDrawnRenderMode())
    {
    case kParticleRenderModeBillboard:
        // Facing kernels have no simple form, so the pivot is not considered here.
        if (settings.GetDrawnAlignment() == kParticleAlignmentFacingCameraPosition)
            return rotation3D ? kBillboardKernelFacing3D : kBillboardKernelFacing2D;
        if (full)
            return rotation3D ? kBillboardKernelCameraFacingPivot3D : kBillboardKernelCameraFacingPivot2D;
        return rotation3D ? kBillboardKernelCameraFacing3D : kBillboardKernelCameraFacing2D;
    case kParticleRenderModeStretch:
        return full ? kBillboardKernelStretchedPivot : kBillboardKernelStretched;
    case kParticleRenderModeHorizontalBillboard:
        return full ? kBillboardKernelHorizontalPivot : kBillboardKernelHorizontalOrVertical;
    case kParticleRenderModeVerticalBillboard:
        return full ? kBillboardKernelVerticalPivot : kBillboardKernelHorizontalOrVertical;
    // Other modes get no kernel, and the job then writes no billboard vertices.
    default:
        return kBillboardKernelNone;
    }
}

// The counter's earlier value is returned, so exactly one run sees 1 and does the freeing. The
// acquire and release order makes the other runs' work complete before that run destroys the
// batch.
void ParticleGeometryBatch::RunEnded()
{
    if (pendingRuns.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Both members are copied out first, since they cannot be read once the destructor has run.
    const MemoryLabel memoryLabel = label;
    void* memory = allocation;
    this->~ParticleGeometryBatch();
    ORVEX_FREE(memoryLabel, memory);
}

// Carves all arrays out of one block in the order colours, sizes, sheet frames, sort entries. Five
// particles round up to 8 slots: 64 bytes at the least, or 224 with 3D sizes, frames and sorting.
void ParticleRenderValues::Allocate(uint32_t particleCount, bool sizes3D, bool sheetFrame, bool sorted)
{
    count = particleCount;
    if (particleCount == 0)
        return;
    const size_t n = (particleCount + 3u) & ~3u;
    const size_t bytes = (sizes3D ? 4 : 2) * n * 4 + (sheetFrame ? 4 * n : 0) + (sorted ? 8 * n : 0);
    // Each array's length is a multiple of 16 bytes because n is a multiple of four, so the
    // 16-byte alignment of the block carries over to every array in it.
    uint8_t* at = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    allocation = at;
    colors = reinterpret_cast<uint32_t*>(at);
    at += 4 * n;
    sizeX = reinterpret_cast<float*>(at);
    at += 4 * n;
    // Without 3D sizes the three pointers name the same array. Reading any of them works, but a
    // write through one changes all three.
    sizeY = sizeZ = sizeX;
    if (sizes3D)
    {
        sizeY = reinterpret_cast<float*>(at);
        sizeZ = sizeY + n;
        at += 8 * n;
    }
    if (sheetFrame)
    {
        sheetFrames = reinterpret_cast<float*>(at);
        at += 4 * n;
    }
    if (sorted)
        sortEntries = reinterpret_cast<ParticleSortEntry*>(at);
}

// The arrays all lie inside one block, so one release covers them. Resetting the members makes a
// second call do nothing.
void ParticleRenderValues::Free()
{
    if (allocation != nullptr)
        ORVEX_FREE(kMemTempJobAlloc, allocation);
    *this = ParticleRenderValues();
}

void WriteParticleQuadIndices(uint16_t* indices, uint32_t indexCount)
{
    // Three indices cover two vertices, cut down to whole quads: 20 indices give 13, then 12
    // vertices, so 3 quads and 18 indices. The cap of 65536 vertices keeps the largest index at
    // 65535, the last a 16-bit value can hold.
    const uint32_t limit = std::min(indexCount * 2u / 3u & ~3u, kMaxParticleQuadsPerDraw * 4u);
    for (uint32_t v = 0; v < limit; v += 4)
    {
        const uint16_t quad[6] = {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2),
                                  uint16_t(v), uint16_t(v + 2), uint16_t(v + 3)};
        std::memcpy(indices, quad, sizeof(quad));
        indices += 6;
    }
}

void EvaluateParticleRenderValues(const ParticleGeometryJobData& data, ParticleRenderValues& values)
{
    const ParticleArrays& p = *data.particles;
    const uint32_t count = p.GetCount();
    const uint32_t n = (count + 3u) & ~3u;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The padding lanes repeat the last particle.
        const uint32_t from = std::min(i, count - 1);
        // Start values are copied afresh each run, so the modules below change this run's arrays
        // and not the particle storage.
        values.colors[i] = p.startColor[from];
        values.sizeX[i] = p.startSize.x[from];
        if (p.uses3DSize)
        {
            values.sizeY[i] = p.startSize.y[from];
            values.sizeZ[i] = p.startSize.z[from];
        }
    }
    // Colour over lifetime, colour by speed, then the two size modules and
    // the texture sheet, each when on.
    const ParticleSystemModules* modules = data.modules;
    if (modules != nullptr && modules->color.enabled)
        modules->color.ApplyToColors(p, values.colors);
    if (modules != nullptr && modules->colorBySpeed.enabled)
        modules->colorBySpeed.ApplyToColors(p, values.colors);
    // These may be three pointers to one array when the particles have no 3D sizes.
    float* const sizes[3] = {values.sizeX, values.sizeY, values.sizeZ};
    if (modules != nullptr && modules->size.enabled)
        modules->size.UpdateSizes(p, sizes);
    if (modules != nullptr && modules->sizeBySpeed.enabled)
        modules->sizeBySpeed.UpdateSizes(p, sizes);
    if (values.sheetFrames != nullptr)
    {
        if (modules != nullptr && modules->uv.enabled)
            modules->uv.UpdateFrames(p, values.sheetFrames);
        else
            std::fill(values.sheetFrames, values.sheetFrames + n, 0.0f);
    }
    // The swap comes after the colour modules, so they work on the storage's channel order.
    if (data.swapColors)
        for (uint32_t i = 0; i < n; ++i)
        {
            // The first and third bytes trade places and the other two stay: 0xFF112233 becomes
            // 0xFF332211.
            const uint32_t c = values.colors[i];
            values.colors[i] = (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
        }
}

// Call it once per record: the camera velocity is turned in place, and a second call would turn it
// again. It also reads data.modules directly, so they must be set here, although
// EvaluateParticleRenderValues can do without them.
void ComputeGeometryConstants(ParticleGeometryJobData& data, ParticleRenderValues& values)
{
    const Matrix3x3f rotation(data.worldToCamera);
    data.cameraVelocity = rotation.MultiplyVector3(data.cameraVelocity);
    const ParticleRendererData& settings = data.settings;
    const uint16_t sortMode = settings.GetDrawnSortMode();
    // The entries exist only if Allocate was asked for them; without them the particles are drawn
    // in storage order.
    if (sortMode != kParticleSortUnsorted && values.sortEntries != nullptr)
    {
        Matrix4x4f cameraToParticle;
        InvertMatrix3x4(data.particleToCamera, cameraToParticle);
        SortParticlesForRendering(data.particleToCamera, cameraToParticle, *data.particles, sortMode,
                                  values.sortEntries);
    }
    EvaluateParticleRenderValues(data, values);

    // Two 12-bit tile counts, with 0 read as 1 so the divisions hold. A packed value of 0x4003
    // means 3 by 4 tiles, a product of 12 and inverses of 1/3 and 1/4.
    const uint32_t tilesX = std::max(1u, data.packed & kParticlePackedTilesMask);
    const uint32_t tilesY = std::max(1u, (data.packed >> 12) & kParticlePackedTilesMask);
    data.sheetTileProduct = float(tilesX * tilesY);
    data.inverseTilesX = 1.0f / float(tilesX);
    data.inverseTilesY = 1.0f / float(tilesY);

    const uint16_t mode = settings.GetDrawnRenderMode();
    // The horizontal case spans the world's XZ plane.
    Vector3f a(-1.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 1.0f);
    if (mode == kParticleRenderModeVerticalBillboard)
    {
        b = Vector3f(0.0f, 1.0f, 0.0f);
        const Vector3f v = rotation.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        // Perpendicular to v and level, since the dot product v.z * v.x - v.x * v.z is 0. It is
        // zero when v runs along y, and the quad then collapses.
        a = NormalizeOrZero(Vector3f(v.z, 0.0f, -v.x));
    }
    // The axes are kept in camera space because the kernel's basis for these modes is built from
    // cameraToWorld and brings them back.
    data.axisA = rotation.MultiplyVector3(a);
    data.axisB = rotation.MultiplyVector3(b);

    const UVModule& uv = data.modules->uv;
    // Clears bits 24 to 30, which are derived again below, and leaves the tile counts and the
    // local space bit alone.
    uint32_t packed = data.packed & ~(0x7Fu << kParticlePackedUVChannelShift);
    const uint32_t channelMask = uint32_t(uv.uvChannelMask) & 0x1Fu;
    packed |= channelMask << kParticlePackedUVChannelShift;
    // With no channel selected neither flag is set, and the writers use the whole texture.
    if (channelMask != 0)
    {
        if (values.sheetFrames != nullptr)
            packed |= kParticlePackedSheetFrames;
        if (uv.enabled && (uv.flipU > 0.0f || uv.flipV > 0.0f))
            packed |= kParticlePackedSheetFlip;
    }
    data.packed = packed;

    // A setting of 0 to 1 spans 0 to 90 degrees. For a billboard at 0.5 the angle is 45 degrees,
    // so the corner direction is weighted by about 0.7071 * 0.7071 = 0.5 and the bias below has
    // length 0.7071.
    const float angle = settings.m_NormalDirection * 90.0f * kDegreesToRadians;
    data.normalCosine = std::cos(angle) * (mode == kParticleRenderModeBillboard ? 0.70710677f : 1.0f);
    Vector3f direction(0.0f, 0.0f, 1.0f);
    if (mode == kParticleRenderModeHorizontalBillboard || mode == kParticleRenderModeVerticalBillboard)
        direction = rotation.MultiplyVector3(NormalizeOrZero(Cross(data.axisA, data.axisB)));
    // A vector, not a plain sine: the kernels add it to every weighted corner direction.
    data.normalSine = Matrix3x3f(data.cameraToWorld).MultiplyVector3(direction * std::sin(angle));
}

// Handles one request from start to finish. Each path through it reaches the batch count at the
// end; a run that skipped it would keep the batch's memory alive for good.
void ParticleGeometryJob(DynamicGeometryRequest* request)
{
    ParticleGeometryJobData& data = *static_cast<ParticleGeometryJobData*>(request->userData);
    ParticleGeometryBatch* batch = data.batch;
    if (data.particles == nullptr)
    {
        // The batch's shared quad indices.
        if (request->indices != nullptr && request->vertices == nullptr)
            WriteParticleQuadIndices(request->indices, request->indexCount);
    }
    else
    {
        ParticleArrays& particles = *data.particles;
        const uint32_t count = particles.GetCount();
        // An empty system or a request without addresses writes nothing, but still goes on to the
        // releases below.
        if (count != 0 && (request->vertices != nullptr || request->indices != nullptr))
        {
            const ParticleRendererData& settings = data.settings;
            const UVModule& uv = data.modules->uv;
            // A sheet of one tile shows the whole texture, so no frame array is needed.
            const bool sheetFrames = uv.enabled && (uv.tilesX >= 2 || uv.tilesY >= 2);
            ParticleRenderValues values;
            values.Allocate(count, particles.uses3DSize, sheetFrames,
                            settings.GetDrawnSortMode() != kParticleSortUnsorted);
            ComputeGeometryConstants(data, values);
            if (data.chunkTable.meshCount == 0)
            {
                const ParticleBillboardKernel kernel =
                    SelectBillboardKernel(settings, particles.uses3DSize, particles.uses3DRotation);
                // Billboard kernels write the padded count, so 5 particles need room for 8 quads
                // or 32 vertices. With less room nothing is written at all.
                const bool enough =
                    uint64_t(request->vertexCount) >= uint64_t((count + 3u) & ~3u) * 4u && request->vertices != nullptr;
                if (kernel != kBillboardKernelNone && enough)
                {
                    dynamic_array<uint8_t, 16> scratch(kMemTempJobAlloc);
                    ParticleStreamLayout layout = MakeParticleStreamLayout(settings);
                    if (settings.appliedCustomStreams && layout.customBytes > 0)
                    {
                        // The block has to outlive WriteBillboards, which completes each record in
                        // place and copies it to the vertices.
                        scratch.resize_initialized(uint32_t(layout.customBytes) * ((count + 3u) & ~3u));
                        layout = ParticleSystemRenderer::WriteVertexStreams(settings.appliedStreams, scratch.data(),
                                                                            BillboardKernelUses3DRotation(kernel), data,
                                                                            values);
                    }
                    WriteBillboards(kernel, request->vertices, data, settings, data.modules, particles, values, layout,
                                    scratch.size() != 0 ? scratch.data() : nullptr);
                }
            }
            else if (request->vertices != nullptr && request->indices != nullptr)
            {
                if (data.chunkTable.meshCount == 1)
                    GenerateMeshGeometry(*request, data, values);
                else
                    GenerateMultiMeshGeometry(*request, data, values);
            }
            values.Free();
        }
        // Outside the count test, so the mesh references are dropped even when nothing was drawn.
        ReleaseMeshChunkTable(data.chunkTable);
        // The last reference (the system may be gone) frees the storage and
        // its modules.
        particles.Release();
        data.particles = nullptr;
    }
    // This must stay the last step: the record and the request can lie in the batch's allocation,
    // so neither may be touched afterwards.
    if (batch != nullptr)
        batch->RunEnded();
}
