/*
 * Builds the geometry of a set of particle renderers for one camera by planning buffer ranges here
 * and leaving the vertex writing to scheduled jobs. Each renderer that cannot reuse its last
 * geometry gets a job record and updated render data; the records are then grouped by vertex
 * stride, and each group shares one chunk. Trails take a parallel path with their own allocation,
 * a single chunk and a separate fence. Records and headers live in a block whose batch counts the
 * runs, so the last run frees it. The offsets and chunk handles left in ParticleRenderData are
 * what the render nodes later copy.
 */
#include "Runtime/Particles/Rendering/ParticleRenderPreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/CombinedAllocationBuilder.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

namespace
{
// The camera state the batch is built for.
struct PreparationCamera
{
    // The view matrix comes from the caller and need not equal the camera's own. Without a camera
    // the clip matrix, mask and width keep their defaults, and the mask and matrices still serve
    // as the reuse key.
    const Camera* camera = nullptr;
    Matrix4x4f worldToCamera;
    Matrix4x4f worldToClip;
    int32_t cullingMask = -1;
    float viewWidthAtFar = 0.0f;
};

// A bitwise comparison: 0.0 and -0.0 count as different, which costs no more than a rebuild.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// The handle must still validate and the whole camera key must match. A renderer that passes is
// left untouched, so its offsets, trails and chunk handles stay those of the earlier preparation.
bool CanReuseGeometry(const ParticleRenderData& block, const PreparationCamera& camera)
{
    const DynamicGeometryBuffer* buffer = GetGfxDevice().GetDynamicGeometryBuffer();
    return block.geometryFence.IsValid() && buffer != nullptr && buffer->ValidateHandle(block.geometryFence) &&
           block.cachedCullingMask == camera.cullingMask &&
           SameMatrix(block.cachedWorldToCamera, camera.worldToCamera) &&
           SameMatrix(block.cachedWorldToClip, camera.worldToClip);
}

// Gives null when the renderer has no game object or the object has no particle system; the
// preparation treats that as zero particles.
ParticleSystem* FindSystem(const ParticleSystemRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObjectPtr();
    Component* component =
        gameObject != nullptr ? gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()) : nullptr;
    return static_cast<ParticleSystem*>(component);
}

// Works for multiples that are not powers of two, such as strides: 100 with multiple 24 gives 123
// / 24 = 5, so 120. A multiple of 0 returns the value as it is instead of dividing by zero.
uint64_t RoundUpTo(uint64_t value, uint64_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// The manager keeps the last group's fence: waiting for it waits for every
// group of the batch (each schedule completes the one before).
int32_t KeepGeometryFence(const JobFence& fence)
{
    GetParticleSystemManager().rendererFence1 = fence;
    return 0;
}

// Kept apart from the geometry fence, which scheduling the trails afterwards would otherwise
// replace.
int32_t KeepTrailFence(const JobFence& fence)
{
    GetParticleSystemManager().rendererFence2 = fence;
    return 0;
}

// Has to agree with the vertex format and the division by 24 in DrawParticleTrails.
constexpr uint32_t kTrailVertexStride = 24;

// One scheduled trail run: the storage reference it holds, the module's
// record and the batch whose last run frees the allocation.
struct ParticleTrailRecord
{
    ParticleArrays* particles;
    void* moduleRecord;
    ParticleGeometryBatch* batch;
};

// Runs once per trail request. The write slot is still called when no vertex memory was given, but
// with a count of 0.
void ParticleTrailJob(DynamicGeometryRequest* request)
{
    ParticleTrailRecord& record = *static_cast<ParticleTrailRecord*>(request->userData);
    const ParticleTrailJobSlots& slots = GetParticleTrailJobSlots();
    if (slots.write != nullptr)
        slots.write(record.moduleRecord, request->vertices, request->vertices != nullptr ? request->vertexCount : 0);
    if (slots.release != nullptr)
        slots.release(record.moduleRecord);
    // RunEnded comes last because the final run frees the allocation that holds this record;
    // nothing may read the record after it.
    record.particles->Release();
    record.batch->RunEnded();
}

// The trail allocation of a preparation: a batch, a header and a record per
// renderer and the module's record bytes; null without trail slots.
struct TrailBlock
{
    void* block = nullptr;
    ParticleGeometryBatch* batch = nullptr;
    DynamicGeometryRequest* headers = nullptr;
    ParticleTrailRecord* records = nullptr;
    uint8_t* moduleRecords = nullptr;
    size_t recordSize = 0;
    int32_t count = 0;
    uint64_t vertexOffset = 0;

    // Returns false with block still null when no trail module is registered or memory runs out;
    // the preparation tests block and carries on without trails.
    bool Allocate(int32_t renderers)
    {
        const ParticleTrailJobSlots& slots = GetParticleTrailJobSlots();
        if (slots.prepare == nullptr)
            return false;
        // Rounded up to 16 so that every record in the array stays aligned: 40 bytes become 48. A
        // size of 0 stays 0, and the places that use it fall back to 16.
        recordSize = (slots.recordSize + 15) & ~size_t(15);
        CombinedAllocationBuilder builder;
        builder.AddArray(reinterpret_cast<void**>(&batch), -1, sizeof(ParticleGeometryBatch), 1,
                         alignof(ParticleGeometryBatch));
        builder.AddArray(reinterpret_cast<void**>(&headers), -1, sizeof(DynamicGeometryRequest), size_t(renderers),
                         alignof(DynamicGeometryRequest));
        builder.AddArray(reinterpret_cast<void**>(&records), -1, sizeof(ParticleTrailRecord), size_t(renderers),
                         alignof(ParticleTrailRecord));
        builder.AddArray(reinterpret_cast<void**>(&moduleRecords), -1, recordSize != 0 ? recordSize : 16,
                         size_t(renderers), 16);
        block = builder.Commit(kMemTempJobAlloc);
        if (block == nullptr)
            return false;
        // Only the batch is constructed here. Headers and records stay raw memory until Add fills
        // them one by one.
        new (batch) ParticleGeometryBatch();
        batch->allocation = block;
        return true;
    }
    // The renderer's record and header when the module gives it ribbons;
    // its vertex count (0: none).
    uint32_t Add(ParticleSystem& system, const ParticleGeometryJobData& geometry, ParticleRenderData& data)
    {
        const ParticleTrailJobSlots& slots = GetParticleTrailJobSlots();
        void* moduleRecord = moduleRecords + size_t(count) * (recordSize != 0 ? recordSize : 16);
        const uint32_t vertices = slots.prepare(moduleRecord, system, geometry);
        // The count is not advanced, so the next renderer takes over the same record slot once its
        // contents are released.
        if (vertices == 0)
        {
            if (slots.release != nullptr)
                slots.release(moduleRecord);
            return 0;
        }
        // This reference keeps the particle storage alive until ParticleTrailJob releases it.
        ParticleArrays& particles = system.GetParticles();
        particles.Retain();
        records[count] = ParticleTrailRecord{&particles, moduleRecord, batch};
        DynamicGeometryRequest& header = headers[count];
        header = DynamicGeometryRequest();
        header.vertexCount = vertices;
        header.stride = kTrailVertexStride;
        header.userData = &records[count];
        // Offsets assume that the requests of one schedule lie back to back in header order:
        // renderers with 100 and 50 vertices get offsets 0 and 2400.
        data.trailVertexByteOffset = int32_t(vertexOffset);
        data.trailVertexCount = int32_t(vertices);
        vertexOffset += uint64_t(vertices) * kTrailVertexStride;
        ++count;
        return vertices;
    }
    // For a block that was never scheduled. Once runs are pending, the last of them frees it and
    // this must not be called.
    void Free()
    {
        if (block == nullptr)
            return;
        batch->~ParticleGeometryBatch();
        ORVEX_FREE(kMemTempJobAlloc, block);
        block = nullptr;
    }
};

// One prepared renderer of the batch and its record.
struct PreparedRenderer
{
    // The record pointer leads into the job block, which may be gone once the runs are scheduled;
    // after that point only the renderer pointer is used.
    ParticleSystemRenderer* renderer;
    ParticleGeometryJobData* record;
    uint32_t vertexCount;
    uint32_t indexCount;
    bool billboard;
};
} // namespace

// Fills the camera, transform and size-limit part of a job record; the caller adds settings,
// modules, batch and particles. Both system and camera may be null.
void SetupGeometryJobData(const ParticleSystem* system, const ParticleSystemRenderer& renderer, const Camera* camera,
                          const Matrix4x4f& worldToCamera, float viewWidthAtFar, ParticleGeometryJobData& record)
{
    const ParticleRendererData& settings = renderer.GetData();
    record.worldToCamera = worldToCamera;
    InvertMatrix3x4(worldToCamera, record.cameraToWorld);
    record.particleToWorld = Matrix4x4f();
    record.emitterRotation = Matrix4x4f();
    bool localSpace = true;
    if (system != nullptr)
    {
        // Every simulation space other than world counts as local here and takes its matrix from
        // the system's state.
        localSpace = system->main.moveWithTransform != kParticleSystemSimulationSpaceWorld;
        if (localSpace)
            record.particleToWorld = system->state.simulationToWorld;
        if (const Transform* transform =
                system->GetGameObjectPtr() != nullptr
                    ? static_cast<const Transform*>(system->GetGameObjectPtr()->QueryTransform())
                    : nullptr)
        {
            record.emitterRotation.SetTR(Vector3f(0.0f, 0.0f, 0.0f), transform->GetRotation());
        }
        record.emitterScale = system->state.emitterScale;
    }
    // Has to follow the choice of particleToWorld above, which it combines with the view.
    MultiplyMatrices3x4(record.worldToCamera, record.particleToWorld, record.particleToCamera);
    record.cameraVelocity = camera != nullptr ? camera->GetRuntimeSettings().velocity : Vector3f(0.0f, 0.0f, 0.0f);

    uint32_t tilesX = 1, tilesY = 1;
    if (system != nullptr && system->GetModules().uv.enabled)
    {
        // Each tile count gets 12 bits of the packed word, hence the range 1 to 4095. A 4 by 8
        // sheet packs as 4 + (8 << 12) = 32772, before the local-space flag.
        tilesX = uint32_t(std::clamp(system->GetModules().uv.tilesX, 1, 0xFFF));
        tilesY = uint32_t(std::clamp(system->GetModules().uv.tilesY, 1, 0xFFF));
    }
    record.packed = tilesX | (tilesY << 12) | (localSpace ? kParticlePackedLocalSpace : 0u);

    // Depth uses the camera's own view matrix when there is a camera, even if the caller passed a
    // different one for the geometry.
    const Matrix4x4f& view = camera != nullptr ? camera->GetWorldToCameraMatrix() : worldToCamera;
    Matrix4x4f depth;
    MultiplyMatrices3x4(view, record.particleToWorld, depth);
    // Row 2 of the combined matrix is enough to get a particle's view-space z, as a dot product
    // with (x, y, z, 1).
    for (int32_t c = 0; c < 4; ++c)
        record.depthRow[c] = depth.Get(2, c);

    // All four limits start at 0 because each branch below sets just the pair, or the single
    // value, that applies to it.
    record.perspectiveMinSize = record.perspectiveMaxSize = 0.0f;
    record.orthographicMinSize = record.orthographicMaxSize = 0.0f;
    if (camera == nullptr)
    {
        // No camera, no size limits.
        record.orthographicMaxSize = std::numeric_limits<float>::max();
    }
    else if (camera->GetSettings().orthographic)
    {
        // The size settings are fractions of the view's width, which does not change with depth
        // here: 0.5 of a width of 200 gives a limit of 100 units.
        record.orthographicMinSize = settings.m_MinParticleSize * viewWidthAtFar;
        record.orthographicMaxSize = settings.m_MaxParticleSize * viewWidthAtFar;
        if (!std::isfinite(record.orthographicMinSize))
            record.orthographicMinSize = 0.0f;
        if (!std::isfinite(record.orthographicMaxSize))
            record.orthographicMaxSize = -1.0f;
    }
    else
    {
        const float farPlane = camera->GetProjectionFar();
        // Dividing by the far distance gives a limit per unit of depth, and the sign makes it
        // positive for a negative z. A maximum of 0.5 with width 200 at far plane 100 gives -1;
        // times a z of -10 that is 10, half of the 20 units visible there.
        record.perspectiveMinSize = -(settings.m_MinParticleSize * viewWidthAtFar) / farPlane;
        record.perspectiveMaxSize = -(settings.m_MaxParticleSize * viewWidthAtFar) / farPlane;
        // An infinite width or a far plane of 0 would put an infinity or NaN into the limits, so
        // such results are replaced by fixed values.
        if (!std::isfinite(record.perspectiveMinSize))
            record.perspectiveMinSize = 0.0f;
        if (!std::isfinite(record.perspectiveMaxSize))
            record.perspectiveMaxSize = -1.0f;
    }
}

// The jobs get this copy, so the alignment forced by the shape module never reaches the renderer's
// own settings.
ParticleRendererData SnapshotRendererSettings(const ParticleSystem& system, const ParticleSystemRenderer& renderer)
{
    ParticleRendererData settings = renderer.GetData();
    const ShapeModule& shape = system.GetModules().shape;
    if (shape.enabled && shape.alignToDirection)
        settings.m_RenderAlignment = kParticleAlignmentEmitterLocal;
    return settings;
}

// The callback form, with untyped pointers: converts the renderables to particle renderers and
// uses a default matrix when none is passed.
void PrepareParticleRenderers(void* renderers, int32_t count, void* camera, const void* worldToCamera)
{
    if (count <= 0 || renderers == nullptr)
        return;
    dynamic_array<ParticleSystemRenderer*> typed(kMemTempAlloc);
    RenderersOfRenderables(renderers, count, typed);
    const Matrix4x4f view = worldToCamera != nullptr ? *static_cast<const Matrix4x4f*>(worldToCamera) : Matrix4x4f();
    PrepareParticleRenderersFor(typed.data(), count, static_cast<const Camera*>(camera), view);
}

void PrepareParticleRenderersFor(ParticleSystemRenderer* const* renderers, int32_t count, const Camera* camera,
                                 const Matrix4x4f& worldToCamera)
{
    if (count <= 0)
        return;
    dynamic_array<ParticleRendererEntry> entries(kMemTempAlloc);
    entries.resize_uninitialized(uint32_t(count));
    for (int32_t r = 0; r < count; ++r)
        entries[uint32_t(r)] = ParticleRendererEntry{renderers[r], FindSystem(*renderers[r])};
    PrepareParticleRendererEntries(entries.data(), count, camera, worldToCamera);
}

// Works in three passes: fill a record per renderer, lay the records out by stride, then schedule.
// A renderer that leaves the first pass early has already had its counts reset, so its nodes draw
// nothing old.
void PrepareParticleRendererEntries(const ParticleRendererEntry* entries, int32_t count, const Camera* camera,
                                    const Matrix4x4f& worldToCamera)
{
    if (count <= 0)
        return;
    PreparationCamera state;
    state.camera = camera;
    state.worldToCamera = worldToCamera;
    if (camera != nullptr)
    {
        state.worldToClip = camera->GetWorldToClipMatrix();
        state.cullingMask = int32_t(camera->GetSettings().cullingMask.m_Bits);
        state.viewWidthAtFar = camera->GetFarPlaneWorldWidth();
    }

    // One block: the batch, then room for a header and a record per
    // renderer and one quad index header and record per stride group.
    const size_t slots = size_t(count) * 2u;
    // Twice the count is enough because there can be no more stride groups than renderers: three
    // renderers with three strides need at most three vertex headers and three quad headers.
    CombinedAllocationBuilder builder;
    ParticleGeometryBatch* batch = nullptr;
    DynamicGeometryRequest* headers = nullptr;
    ParticleGeometryJobData* records = nullptr;
    builder.AddArray(reinterpret_cast<void**>(&batch), -1, sizeof(ParticleGeometryBatch), 1,
                     alignof(ParticleGeometryBatch));
    builder.AddArray(reinterpret_cast<void**>(&headers), -1, sizeof(DynamicGeometryRequest), slots,
                     alignof(DynamicGeometryRequest));
    builder.AddArray(reinterpret_cast<void**>(&records), -1, sizeof(ParticleGeometryJobData), slots, 16);
    void* block = builder.Commit(kMemTempJobAlloc);
    if (block == nullptr)
        return;
    new (batch) ParticleGeometryBatch();
    // The batch remembers its own block and label so that the last run can free it long after this
    // call has returned.
    batch->allocation = block;
    batch->label = kMemTempJobAlloc;

    const bool swapColors = GetGraphicsCaps().usesSwappedVertexColors;
    TrailBlock trails;
    trails.Allocate(count);
    dynamic_array<ParticleSystemRenderer*> trailRenderers(kMemTempAlloc);
    dynamic_array<PreparedRenderer> prepared(kMemTempAlloc);
    prepared.reserve(uint32_t(count));
    int32_t recordCount = 0;
    for (int32_t r = 0; r < count; ++r)
    {
        ParticleSystemRenderer& renderer = *entries[r].renderer;
        ParticleRenderData& data = renderer.GetRenderData();
        if (CanReuseGeometry(data, state))
            continue;
        ParticleSystem* system = entries[r].system;
        // The system's jobs have to finish before the count and storage are read, or both could
        // change while the ranges are planned.
        if (system != nullptr)
            system->SyncJobs(false);
        ParticleArrays* particles = system != nullptr ? &system->GetParticles() : nullptr;
        const uint32_t particleCount = particles != nullptr ? particles->GetCount() : 0;
        data.particleCount = int32_t(particleCount);
        data.cachedWorldToCamera = state.worldToCamera;
        data.cachedWorldToClip = state.worldToClip;
        data.cachedCullingMask = state.cullingMask;

        // Must run before the copies below, which take the format, layout and stride it brings up
        // to date.
        UpdateVertexLayout(renderer);
        const ParticleRendererData& settings = renderer.GetData();
        data.vertexFormat = settings.vertexFormat;
        data.vertexLayout = settings.vertexLayout;
        data.vertexStride = settings.vertexStride;
        // Cleared before any of the early exits that follow, so a renderer that drops out keeps no
        // chunk table or trail count from an earlier frame.
        data.flipWinding = false;
        data.chunkTable.meshCount = 0;
        data.chunkTable.chunkCount = 0;
        data.trailVertexCount = 0;

        if (system != nullptr)
        {
            const Vector3f& scale = system->state.emitterScale;
            // Two mirrored axes amount to a rotation, so only an odd number flips the winding:
            // scale (-1, 1, 1) flips it and (-1, -1, 1) does not.
            const int32_t negatives = (scale.x < 0.0f) + (scale.y < 0.0f) + (scale.z < 0.0f);
            data.flipWinding = (negatives & 1) != 0;
        }
        const uint16_t mode = settings.GetDrawnRenderMode();
        if (mode == kParticleRenderModeMesh)
        {
            const Mesh* mesh = settings.meshes[0];
            // Leaving here also skips the trails, so a mesh renderer without a usable first mesh
            // draws neither.
            if (mesh == nullptr || mesh->GetVertexCount() == 0)
                continue;
        }
        if (particleCount == 0 || system == nullptr)
            continue;

        // recordCount moves on only when the renderer is accepted at the end of the pass, so a
        // slot given up on the way is used again.
        ParticleGeometryJobData& record = *new (&records[recordCount]) ParticleGeometryJobData();
        SetupGeometryJobData(system, renderer, camera, state.worldToCamera, state.viewWidthAtFar, record);
        record.settings = SnapshotRendererSettings(*system, renderer);
        record.modules = &system->GetModules();
        record.swapColors = swapColors;
        record.batch = batch;
        // Add needs the finished record, and it comes before the trails-only exit so that
        // renderers without particle geometry still get their ribbons.
        if (trails.block != nullptr && system->GetModules().trail.enabled && trails.Add(*system, record, data) != 0)
            trailRenderers.push_back(&renderer);

        // Mode 5 (and a layout of no bytes) has trails only.
        if (mode == kParticleRenderModeNone || settings.vertexStride == 0)
        {
            // The trail module was shown this record during Add, so its prepare slot has to copy
            // whatever it needs later.
            record.~ParticleGeometryJobData();
            continue;
        }
        // Done on the storage before any job that reads it is scheduled.
        if (mode == kParticleRenderModeMesh && !particles->hasAxisOfRotation)
            particles->EnableAxisOfRotation();
        particles->Retain();
        record.particles = particles;
        // A billboard keeps an index count of 0, since its indices come from the group's shared
        // list. Its vertex count is rounded up to whole fours of particles: 5 particles reserve 8
        // quads, or 32 vertices, of which the draw uses 20.
        PreparedRenderer entry{&renderer, &record, 0, 0, mode != kParticleRenderModeMesh};
        if (mode == kParticleRenderModeMesh)
        {
            PlanMeshChunks(renderer, particles, record.chunkTable);
            entry.vertexCount = uint32_t(record.chunkTable.GetTotalVertices());
            entry.indexCount = uint32_t(record.chunkTable.GetTotalIndices());
            // Mesh nodes are drawn with this matrix, unlike billboards, which are drawn with the
            // default one.
            data.meshMatrix = record.particleToWorld;
            data.chunkTable = record.chunkTable;
            // The block's copy holds no references; the record's do.
            for (MeshChunkTable::MeshEntry& mesh : data.chunkTable.meshes)
                mesh.meshData = nullptr;
        }
        else
            entry.vertexCount = ((particleCount + 3u) & ~3u) * 4u;
        prepared.push_back(entry);
        ++recordCount;
    }

    // Groups by stride, in the order their first renderer came.
    GfxDevice& device = GetGfxDevice();
    dynamic_array<uint32_t> strides(kMemTempAlloc);
    for (const PreparedRenderer& entry : prepared)
        if (std::find(strides.begin(), strides.end(), entry.renderer->GetRenderData().vertexStride) == strides.end())
            strides.push_back(entry.renderer->GetRenderData().vertexStride);
    int32_t headerCount = 0;
    struct Group
    {
        int32_t firstHeader;
        int32_t headerCount;
    };
    dynamic_array<Group> groups(kMemTempAlloc);
    for (uint32_t stride : strides)
    {
        // Headers of a group are written consecutively, so a first index and a count describe the
        // slice passed to the device.
        Group group{headerCount, 0};
        uint64_t vertexOffset = 0, indexOffset = 0;
        uint32_t largestQuads = 0;
        for (const PreparedRenderer& entry : prepared)
        {
            ParticleRenderData& data = entry.renderer->GetRenderData();
            if (data.vertexStride != stride)
                continue;
            // The draws divide this offset by the stride to find the first vertex, so it must be a
            // multiple. With stride 32, a renderer after 8 billboards starts at byte 1024, which
            // is vertex 32.
            vertexOffset = RoundUpTo(vertexOffset, stride);
            data.vertexByteOffset = int32_t(vertexOffset);
            if (!entry.billboard)
            {
                // Each mesh renderer has its own run of 2-byte indices, so the offset grows with
                // every one.
                data.indexByteOffset = int32_t(indexOffset);
                indexOffset += uint64_t(entry.indexCount) * 2u;
            }
            else
                largestQuads = std::max(largestQuads, entry.vertexCount / 4u);
            vertexOffset += uint64_t(entry.vertexCount) * stride;
            DynamicGeometryRequest& header = headers[headerCount++];
            header = DynamicGeometryRequest();
            header.vertexCount = entry.vertexCount;
            header.indexCount = entry.indexCount;
            header.stride = stride;
            header.userData = entry.record;
        }
        if (largestQuads != 0)
        {
            // Set in a second loop because the shared list lies after all mesh indices of the
            // group, and that offset is final only now.
            for (const PreparedRenderer& entry : prepared)
                if (entry.billboard && entry.renderer->GetRenderData().vertexStride == stride)
                    entry.renderer->GetRenderData().indexByteOffset = int32_t(indexOffset);
            // The quad run gets a record of its own, with a batch and no particles, because it too
            // has to report its end.
            ParticleGeometryJobData& quads = *new (&records[recordCount++]) ParticleGeometryJobData();
            quads.batch = batch;
            DynamicGeometryRequest& header = headers[headerCount++];
            header = DynamicGeometryRequest();
            // The longest list any draw range can need: for 20000 quads it is capped at 16384, or
            // 98304 indices, and later ranges start it again with a higher base vertex.
            header.indexCount = 6u * std::min(largestQuads, kMaxParticleQuadsPerDraw);
            header.stride = 1;
            header.userData = &quads;
        }
        group.headerCount = headerCount - group.firstHeader;
        groups.push_back(group);
    }

    if (headerCount == 0)
    {
        // No run will exist to free the block. No record is alive either, since trails-only
        // records were destroyed on their way out.
        batch->~ParticleGeometryBatch();
        ORVEX_FREE(kMemTempJobAlloc, block);
    }
    else
    {
        // Every run ends once; the last frees the block.
        batch->pendingRuns.store(headerCount, std::memory_order_relaxed);
        // The pending count covers all groups and is stored before the first schedule; otherwise
        // an early group could finish and free the headers of groups still to come.
        for (uint32_t g = 0; g < groups.size(); ++g)
        {
            DynamicGeometryChunk chunk;
            device.ScheduleDynamicGeometryJobs(&ParticleGeometryJob, nullptr, &KeepGeometryFence,
                                               headers + groups[g].firstHeader, groups[g].headerCount,
                                               kPrimitiveTriangles, chunk);
            // Groups were pushed in the order of the strides, so the same index finds the
            // renderers that share this chunk.
            for (const PreparedRenderer& entry : prepared)
                if (entry.renderer->GetRenderData().vertexStride == strides[g])
                    entry.renderer->GetRenderData().geometryFence = chunk;
        }
        device.InsertCPUFence();
    }

    // Cleared first, so that a batch without trails does not leave the fence of an earlier one
    // behind.
    GetParticleSystemManager().rendererFence2 = JobFence();
    if (trails.count == 0)
    {
        trails.Free();
        return;
    }
    trails.batch->pendingRuns.store(trails.count, std::memory_order_relaxed);
    DynamicGeometryChunk trailChunk;
    device.ScheduleDynamicGeometryJobs(&ParticleTrailJob, nullptr, &KeepTrailFence, trails.headers, trails.count,
                                       kPrimitiveTriangleStrip, trailChunk);
    // Only renderers that got ribbons receive the handle; the other rebuilt ones have a trail
    // count of 0, which the draw checks first.
    for (ParticleSystemRenderer* renderer : trailRenderers)
        renderer->GetRenderData().trailFence = trailChunk;
    device.InsertCPUFence();
}

// One shared set, created on first use. As long as its prepare slot is null, no trail block is
// allocated.
ParticleTrailJobSlots& GetParticleTrailJobSlots()
{
    static ParticleTrailJobSlots slots;
    return slots;
}

void RegisterParticleRendererPreparation()
{
    CallbackArray<void*, int32_t, void*, const void*>& list =
        GetGlobalCallbacks().rendererTypePrepare[kRendererTypeParticleSystem];
    // Checking first makes a repeated call harmless; a second entry would prepare the same
    // renderers twice.
    if (!list.IsRegistered(&PrepareParticleRenderers))
        list.Register(&PrepareParticleRenderers);
}

void UnregisterParticleRendererPreparation()
{
    GetGlobalCallbacks().rendererTypePrepare[kRendererTypeParticleSystem].Unregister(&PrepareParticleRenderers);
}
