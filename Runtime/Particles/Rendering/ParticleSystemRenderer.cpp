#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"

#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

ORVEX_IMPLEMENT_CLASS(ParticleSystemRenderer, 199)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticleSystem, label, mode)
{
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void ParticleSystemRenderer::SetWorldBounds(const AABB& bounds)
{
    m_WorldBounds = bounds;
    SetTransformInfoDirty();
}

AABB ParticleSystemRenderer::GetLocalAABB() const
{
    // World bounds expressed about the renderer's own origin.
    return TransformAABB(m_WorldBounds, GetWorldToLocalMatrix());
}
