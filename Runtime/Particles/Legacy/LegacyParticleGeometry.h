#pragma once

// The quads of the legacy particle renderer: four 36-byte vertices per
// particle (world position, normal, colour, texture coordinate) built from
// a render node's copy of the particles and the camera it is drawn for, in
// one of six modes (billboards, stretched ahead, sorted billboards,
// stretched behind, horizontal, vertical). Modes outside 0..5 draw as
// billboards. A quad of mode 3 whose width has no finite value (a particle
// at rest relative to the camera) collapses to its head point.
//
// Threading: pure over its inputs; the renderer calls it on the main thread.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

struct ParticleRecord;

enum : int32_t
{
    kLegacyParticleBillboard = 0,
    kLegacyParticleStretched = 1,
    kLegacyParticleSortedBillboard = 2,
    kLegacyParticleStretchedBehind = 3,
    kLegacyParticleHorizontalBillboard = 4,
    kLegacyParticleVerticalBillboard = 5,
};

struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "legacy particle vertices are 36 bytes");

// Position, normal, colour and the first texture coordinate in one stream.
VertexChannelsInfo LegacyParticleVertexLayout();

struct LegacyParticleRenderNodeData
{
    Matrix4x4f particleToWorld;
    Matrix4x4f worldToCamera;
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f};
    Quaternionf cameraRotation;
    // The size limit A · depth + B.
    float sizeDepthFactor = 0.0f;
    float sizeConstant = 0.0f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    int32_t renderMode = 0;
    int32_t uvFrameCount = 0;
    bool useWorldSpace = true;
    int32_t particleCount = 0;
    const ParticleRecord* particles = nullptr;
    int32_t uvTileCount = 0;
    const Rectf* uvTiles = nullptr;
};

// Writes 4 × particleCount vertices; `swapRedBlue` exchanges the colour's
// red and blue bytes (devices that read BGRA vertex colours).
void WriteLegacyParticleQuads(const LegacyParticleRenderNodeData& data, LegacyParticleVertex* out, bool swapRedBlue);
// truncate(cycles × tiles), saturating; NaN and values below 0 give 0.
int32_t LegacyUVFrameCount(float cycles, int32_t tileCount);
