#pragma once

// ParticleSystemRenderer: the renderer (persistent id 199, renderer type 7)
// that draws its game object's ParticleSystem. So far it holds the settings
// block the simulation reads (ParticleRendererData) and the world bounds the
// system gives it after every update; drawing grows this class.
//
// Stored after the Renderer fields; its own settings join the stored form
// with the drawing.
//
// Threading: main thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Renderers/Renderer.h"

class ParticleSystemRenderer : public Renderer
{
public:
    DECLARE_OBJECT_SERIALIZE()

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(ParticleSystemRenderer, Renderer)

    const ParticleRendererData& GetData() const { return m_Data; }
    ParticleRendererData& GetData() { return m_Data; }

    // The particles' box in world space; the renderer scene reads it at the
    // next transform update.
    void SetWorldBounds(const AABB& bounds);
    AABB GetWorldAABB() const override { return m_WorldBounds; }
    AABB GetLocalAABB() const override;

private:
    ParticleRendererData m_Data;
    AABB m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
};
