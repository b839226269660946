#pragma once

// The check an avatar constant read from a file passes before anything walks
// it: every skeleton's nodes name a parent before themselves (so walks up
// end, and no cycle is possible) and axes in range, with one ID per node;
// the poses hold a transform per node; the human's bone, hand and collider
// tables name nodes and colliders that exist; the human and root-motion
// index arrays name avatar nodes. The routines of Skeleton.h, MuscleSpace.h
// and LimbIK.h rely on what it checks.
//
// Threading: a pure function of the record. Ownership: none.

#include "Runtime/Animation/Core/AnimationRecords.h"

// Null when the constant is sound, else the first problem found, as a
// phrase that completes "the avatar constant ...".
const char* CheckAvatarConstant(const AvatarConstant& avatar);
