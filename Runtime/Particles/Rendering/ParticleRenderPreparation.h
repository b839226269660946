#pragma once

// The per-camera preparation of the visible particle renderers: for a batch
// of renderers of type 7 it decides which need new geometry (a renderer
// whose geometry of this frame was built for the same matrices and culling
// mask keeps it), completes each one's pending simulation, updates its
// vertex layout, fills one geometry job record per renderer (camera
// matrices, size limits, a snapshot of the settings, a counted reference on
// the particle storage) and hands them to the device's dynamic geometry jobs
// in one allocation, and the trail records the trail module's slots fill to
// the trail job in a second one. Renderers of one vertex stride share one job group and
// one chunk (a device chunk draws with one stride), billboard renderers the
// group's one shared quad index list written by an extra index-only record.
// The jobs' fence goes to the particle system manager, whose renderer-job
// wait (script accessors, the next frame's update) waits for it.
//
// Camera-free form: a renderer drawn outside the camera loop prepares with
// no camera and the identity matrix (no size limits).
//
// Threading: main thread; the jobs run on workers (ParticleGeometryJob.h).

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleRendererData.h"

class Camera;
class ParticleSystem;
class ParticleSystemRenderer;
struct ParticleGeometryJobData;

// The callback of renderer type 7 (renderers are RenderableBase interfaces;
// `worldToCamera` a Matrix4x4f).
void PrepareParticleRenderers(void* renderers, int32_t count, void* camera, const void* worldToCamera);
void PrepareParticleRenderersFor(ParticleSystemRenderer* const* renderers, int32_t count, const Camera* camera,
                                 const Matrix4x4f& worldToCamera);

// A renderer with the system it draws (null: none), as the preparation
// finds it on the renderer's game object.
struct ParticleRendererEntry
{
    ParticleSystemRenderer* renderer;
    ParticleSystem* system;
};
// The preparation of renderers whose systems are known.
void PrepareParticleRendererEntries(const ParticleRendererEntry* entries, int32_t count, const Camera* camera,
                                    const Matrix4x4f& worldToCamera);

// Items 1 to 9 and 11 of a record: matrices, camera velocity, packed sheet
// tiles and space bit, depth row, size limits, emitter scale.
void SetupGeometryJobData(const ParticleSystem* system, const ParticleSystemRenderer& renderer, const Camera* camera,
                          const Matrix4x4f& worldToCamera, float viewWidthAtFar, ParticleGeometryJobData& record);

// The settings a geometry record takes: the renderer's, with the alignment
// of the shape module's alignToDirection (emitter local) when it is on.
ParticleRendererData SnapshotRendererSettings(const ParticleSystem& system, const ParticleSystemRenderer& renderer);

// What the trail module gives the preparation for the ribbons of its
// particles (empty slots: no renderer has trails). A renderer whose system
// has the trail module on gets a record of `recordSize` bytes (16-byte
// aligned) that `prepare` fills from the system and the renderer's geometry
// record (camera matrices), answering the ribbons' vertex count; a record
// of count 0 is released at once, any other gets a run of the trail job
// (24-byte vertices, one triangle strip for the batch) that hands it to
// `write` with its write address (null when the device gave no chunk) and
// then to `release`. The preparation holds one reference on the particle
// storage for every scheduled record. Written at start-up by the module
// that owns trails; read on the main thread and by the trail job.
struct ParticleTrailJobSlots
{
    size_t recordSize = 0;
    uint32_t (*prepare)(void* record, const ParticleSystem& system, const ParticleGeometryJobData& geometry) = nullptr;
    void (*write)(void* record, uint8_t* vertices, uint32_t vertexCount) = nullptr;
    void (*release)(void* record) = nullptr;
};
ParticleTrailJobSlots& GetParticleTrailJobSlots();

// Registers and removes the preparation in the callback list of type 7.
void RegisterParticleRendererPreparation();
void UnregisterParticleRendererPreparation();
