#pragma once

// The particles' batched collision and overlap queries behind the physics
// module interface (blocks of four particles, PhysicsModuleInterface.h).
// `CollideParticles` appends, for each particle below the count, its nearest
// hit along its segment among at most `maxColliders` candidates of one box
// overlap of the batch; hits start past distance 0, or past -1 with
// initial overlaps accepted (their normal then points back to the start).
// `OverlapParticles` writes every lane's result, padding lanes included,
// for the blocks that meet one of the given active colliders.
//
// Threading: main thread, outside the scene's step.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"

void CollideParticles(const ParticleCollisionBlock* blocks, int32_t particleCount,
                      dynamic_array<ParticleCollision>& collisions, uint32_t layerMask, bool collideDynamic,
                      int32_t maxColliders, int32_t triggerInteraction, bool acceptInitialOverlaps);
void OverlapParticles(ParticleOverlapBlock* blocks, int32_t blockCount, Component* const* colliders,
                      int32_t colliderCount);
