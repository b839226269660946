#pragma once

// ParticleRendererData: the particle renderer's settings block, as far as the
// simulation side reads it (storage switches and bounds); the renderer grows
// it with the rest of its settings. A plain record; the renderer owns it and
// changes it only on the main thread while no particle job runs.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeHorizontalBillboard = 2,
    kParticleRenderModeVerticalBillboard = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
};

struct ParticleRendererData
{
    uint16_t m_RenderMode = kParticleRenderModeBillboard;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    Vector3f m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    // The largest extent length of the renderer's meshes, 0 without meshes.
    float meshExtent = 0.0f;
};
