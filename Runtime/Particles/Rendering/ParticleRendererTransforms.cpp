/*
 * Keeps the scene record of a particle renderer in step with its transform. The job callback walks
 * the changed transforms, finds the renderer and the particle system on the same game object, and
 * passes both to one per-renderer function, which UpdateTransformInfo also calls for a single
 * renderer. That function reads the transform and the particle bounds and writes only the
 * renderer's own record, its previous-matrix frame and its bounds entry in the scene. The frame
 * number decides when the previous matrix rolls over, so several updates under one number keep the
 * same previous matrix.
 */
#include "Runtime/Particles/Rendering/ParticleRendererTransforms.h"

#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
// The affine inverse by cofactors; the identity (no translation either)
// when the 3 x 3 part is singular.
Matrix4x4f InverseByCofactors(const Matrix4x4f& m)
{
    const float a = m.Get(0, 0), b = m.Get(0, 1), c = m.Get(0, 2);
    const float d = m.Get(1, 0), e = m.Get(1, 1), f = m.Get(1, 2);
    const float g = m.Get(2, 0), h = m.Get(2, 1), k = m.Get(2, 2);
    const float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    Matrix4x4f inverse;
    // Written as a negated comparison so that a NaN determinant also takes the identity. A uniform
    // scale of 1e-11 gives a determinant of about 1e-33 and ends here too.
    if (!(std::fabs(det) > 1e-30f))
        return inverse;
    const float s = 1.0f / det;
    inverse.Get(0, 0) = (e * k - f * h) * s;
    inverse.Get(0, 1) = (c * h - b * k) * s;
    inverse.Get(0, 2) = (b * f - c * e) * s;
    inverse.Get(1, 0) = (f * g - d * k) * s;
    inverse.Get(1, 1) = (a * k - c * g) * s;
    inverse.Get(1, 2) = (c * d - a * f) * s;
    inverse.Get(2, 0) = (d * h - e * g) * s;
    inverse.Get(2, 1) = (b * g - a * h) * s;
    inverse.Get(2, 2) = (a * e - b * d) * s;
    // The inverse of x' = Mx + t has the translation -(inverse M)t, so the 3 x 3 part must be
    // complete first. With scale 2 and position (4, 0, 0) the x translation is -2, and the world
    // point 6 maps to 6 / 2 - 2 = 1.
    const Vector3f t = m.GetPosition();
    const Vector3f moved = inverse.MultiplyVector3(t);
    inverse.Get(0, 3) = -moved.x;
    inverse.Get(1, 3) = -moved.y;
    inverse.Get(2, 3) = -moved.z;
    return inverse;
}

const ParticleSystem* SystemOf(const ParticleSystemRenderer& renderer)
{
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    const Component* component =
        gameObject != nullptr ? gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()) : nullptr;
    return static_cast<const ParticleSystem*>(component);
}

RendererUpdateContextHead* BeginSingle(void* nodes, Renderer&, MemoryLabel label)
{
    return AllocateRendererUpdateContextHead(nodes, label);
}

const RendererUpdateTypeCallbacks kParticleTransformCallbacks = {&AllocateRendererUpdateContextHead, &BeginSingle,
                                                                 &FreeRendererUpdateContextHead,
                                                                 &UpdateParticleRendererTransforms};
} // namespace

void UpdateParticleRendererTransform(ParticleSystemRenderer& renderer, const ParticleSystem* system, int32_t frame)
{
    RendererSceneRecord& record = renderer.GetRecord();
    const Transform* transform = renderer.GetRenderingTransform();
    Matrix4x4f world;
    uint32_t transformType = 0;
    if (transform != nullptr)
    {
        world = transform->GetLocalToWorldMatrix();
        transformType = transform->GetWorldTransformType();
    }
    // Forces an affine bottom row, which the cofactor inverse takes for granted because it reads
    // only the upper three rows.
    world.Get(3, 0) = world.Get(3, 1) = world.Get(3, 2) = 0.0f;
    world.Get(3, 3) = 1.0f;

    if (system == nullptr)
    {
        record.worldBounds = AABB(world.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
        record.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
    else
    {
        // Stays the identity when there is no transform and the scaling mode is not 0; the local
        // bounds then equal the world bounds.
        Matrix4x4f worldToLocal;
        if (system->main.scalingMode == 0)
            worldToLocal = InverseByCofactors(world);
        else if (transform != nullptr)
            InvertMatrix3x4(transform->GetLocalToWorldMatrixNoScale(), worldToLocal);
        const AABB& bounds = renderer.GetParticleBounds();
        record.worldBounds = bounds;
        const Vector3f centre = worldToLocal.MultiplyPoint3(bounds.m_Center);
        const Vector3f& e = bounds.m_Extent;
        // Absolute values make the box enclose all rotated corners; signed terms could cancel and
        // shrink it. A quarter turn about z takes the extent (1, 2, 3) to (2, 1, 3).
        Vector3f extent;
        for (int row = 0; row < 3; ++row)
            (&extent.x)[row] = std::fabs(worldToLocal.Get(row, 0)) * e.x + std::fabs(worldToLocal.Get(row, 1)) * e.y +
                               std::fabs(worldToLocal.Get(row, 2)) * e.z;
        record.localBounds = AABB(centre, extent);
    }
    if (renderer.IsInScene())
        GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()) = record.worldBounds;
    record.transformType = transformType;
    // The first update under a new frame number saves the old world matrix, so this must run
    // before worldMatrix is overwritten below. If x was 0 and two updates of frame 8 set it to 1
    // and then 2, the previous matrix still holds 0. A stored frame of -1 means there is no
    // earlier matrix, and the current one is used, which gives no motion.
    if (renderer.GetPreviousMatrixFrame() != frame)
    {
        record.previousWorldMatrix = renderer.GetPreviousMatrixFrame() == -1 ? world : record.worldMatrix;
        renderer.SetPreviousMatrixFrame(frame);
    }
    record.worldMatrix = world;
}

void UpdateParticleRendererTransforms(RendererUpdateContextHead* context, int, const TransformAccess* nodes, int count)
{
    // Without a context the pass runs as frame -1, so the next numbered pass starts with the
    // previous matrix equal to the current one.
    const int32_t frame = context != nullptr ? context->counter : -1;
    for (int i = 0; i < count; ++i)
    {
        Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Component* component =
            gameObject != nullptr ? gameObject->QueryComponentByType(ParticleSystemRenderer::GetTypeStatic()) : nullptr;
        if (component == nullptr)
            continue;
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(component);
        // Renderers outside the scene are skipped in this job; UpdateTransformInfo has no such
        // test and updates their record as well.
        if (renderer.IsInScene())
            UpdateParticleRendererTransform(renderer, SystemOf(renderer), frame);
    }
}

void RegisterParticleRendererTransforms()
{
    GetRendererUpdateManager().RegisterTransformCallbacks(kRendererTypeParticleSystem, kParticleTransformCallbacks);
}

void ParticleSystemRenderer::UpdateTransformInfo(int32_t frame)
{
    UpdateParticleRendererTransform(*this, SystemOf(*this), frame);
}
