#pragma once

// The set-up of a humanoid avatar's human record from its reference pose:
// the record itself over a human skeleton (HumanCreate), the body transform
// and scale, the human's own default pose and the axes of every mapped body
// bone (HumanSetupFromPose), and one collision shape per mapped body bone
// with its joint limits (HumanSetupColliders). Muscle value 0 of a bone is
// its rotation in this reference pose, and human pose positions are in
// units of m_Scale (the height of the body's centre of mass).
//
// Poses are global poses of the human skeleton. The avatar builder calls
// these in the order HumanCreate, the trait's mass fold, HumanSetupFromPose,
// HumanSetupColliders, the finger axes. Absent bones are skipped; a human
// with fewer colliders than mapped bones gets the first ones only. Collider
// limits are degrees.
//
// Threading: main thread (avatar building); the records are not yet shared.
// Ownership: HumanCreate allocates from the arena passed in, which owns the
// memory.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// A human with the record's defaults over the given skeleton and pose (null
// stays null), handleCount default handles and colliderCount default
// colliders (null arrays for 0); null when the arena has no memory.
Human* HumanCreate(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount,
                   BlobAllocator& allocator);

void HumanSetupFromPose(Human& human, const SkeletonPose& global);
void HumanSetupColliders(Human& human, const SkeletonPose& global);
