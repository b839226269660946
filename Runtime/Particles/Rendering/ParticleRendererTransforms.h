#pragma once

// The transform update of particle renderers (renderer type 7): the scene
// record's matrices, transform type and bounds, and the renderer scene's
// bounds entry, from the renderer's transform and the particle bounds its
// system gave it. The world bounds are the particle bounds as given (the
// transform's position with no extent without a system); the local bounds
// are those through the world-to-local matrix: the full inverse for the
// hierarchy scaling mode (the identity when the matrix is singular), else
// the inverse without scale.
//
// Threading: the renderer update manager's jobs, each renderer touching only
// its own record and bounds entry; the particle bounds are written on the
// main thread after the update jobs completed.

#include <cstdint>

#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

class ParticleSystem;
class ParticleSystemRenderer;
struct RendererUpdateContextHead;

// One renderer for the update pass `frame`.
void UpdateParticleRendererTransform(ParticleSystemRenderer& renderer, const ParticleSystem* system, int32_t frame);
// The job of type 7's transform-change system.
void UpdateParticleRendererTransforms(RendererUpdateContextHead* context, int jobIndex, const TransformAccess* nodes,
                                      int count);

void RegisterParticleRendererTransforms();
