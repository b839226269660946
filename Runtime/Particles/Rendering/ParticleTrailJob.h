#pragma once

// The particle trail job: for a renderer whose system has the trail module
// on, one run writes a triangle-strip ribbon for every particle with stored
// trail points, through its points and its current position, into the
// device's dynamic vertex buffer (24-byte vertices, world space). The
// ribbon's sides and vertex placement come from the shared line geometry
// (LineGeometry.h); this job decides the points, widths (the particle's size
// after the size modules, the emitter scale, "widthOverTrail"), colours (the
// particle's colour after the colour modules or white, "colorOverLifetime",
// "colorOverTrail") and texture coordinates (u by running distance, over
// the length with "textureMode" 1, else over 0..1).
//
// The preparation (ParticleRenderPreparation.h) calls the trail slots this
// module fills: prepare snapshots the matrices and flags into a
// ParticleTrailJobData and answers the vertex total the update job
// counted; write runs WriteParticleTrail per ribbon and never writes past
// the request; release has nothing to free.
//
// Ownership: the preparation holds one reference on the particle storage
// (which owns the modules) for the record until the run ends.
//
// Threading: runs on job workers beside the geometry jobs of other cameras
// on the same system; it only reads the storage and the modules, and
// evaluates curves through caches of its own.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

class ParticleArrays;
class ParticleSystemModules;
class TrailModule;
struct LineVertex;
struct LineSegments;
struct ModuleCurveCaches;

struct ParticleTrailJobData
{
    const ParticleArrays* particles = nullptr;
    const ParticleSystemModules* modules = nullptr;
    // World-to-camera for world-space trails, else particle-to-camera.
    Matrix4x4f ribbonView;
    Matrix4x4f cameraToWorld;
    Matrix4x4f simulationToWorld;
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    bool sizeAffectsWidth = true;
    bool inheritParticleColor = true;
    bool meshRenderMode = false;
    bool worldSpaceTrail = false;
    bool swapColors = false;
};

// The per-ribbon values of WriteParticleTrail.
struct ParticleTrailRibbon
{
    const TrailModule* trail = nullptr;
    float widthRandom = 0.0f;
    float colorRandom = 0.0f;
    float width = 1.0f;
    // Packed RGBA8 (byte 0 red).
    uint32_t color = 0xFFFFFFFFu;
    bool swapColors = false;
};

// The random fractions of a particle's ribbon: width, colour over
// lifetime, colour over trail.
float TrailWidthRandom(uint32_t seed);
float TrailColorOverLifetimeRandom(uint32_t seed);
float TrailColorOverTrailRandom(uint32_t seed);

// Writes the ribbon of points[0..n) (n >= 2; point 0 the head): 2 n + 2
// vertices at `out`; returns the next write address. `segments` is the
// caller's scratch.
LineVertex* WriteParticleTrail(const Vector3f* points, int32_t n, const ParticleTrailRibbon& ribbon,
                               const ParticleTrailJobData& data, LineSegments& segments, ModuleCurveCaches& widths,
                               LineVertex* out);
// Writes every ribbon of the record into `vertices` (room for
// `vertexCount`); returns the vertices written.
uint32_t WriteParticleTrails(const ParticleTrailJobData& data, uint8_t* vertices, uint32_t vertexCount);

// Fills the preparation's trail slots.
void RegisterParticleTrailJob();
