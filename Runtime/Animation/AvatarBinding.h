#pragma once

// Matching an avatar's skeleton with the live Transforms under its root.
// A node's path hash is the CRC-32 of its Transform's path below the root
// (the game objects' names from the first level down, joined with "/"); the
// root hashes as 0. The full form (BindSkeletonTransforms) binds one
// Transform per skeleton node that a human avatar needs (the hips with its
// ancestors and every mapped human bone) and reads the default pose from
// them; the exposed form (BindExposedTransforms, an optimized hierarchy
// where only the root's children exist) lists the root's children that an
// avatar names. WriteLocalPose writes a pose back without change
// notifications. A bound Transform that is destroyed leaves a null entry.
//
// Avatar data comes from files: before binding, the skeleton is checked
// (parents in range and acyclic, one path hash per node, human bone indices
// in range); a skeleton that fails logs one error naming the avatar and binds
// as an empty one. Every walk up the parents is bounded by the node count.
//
// Threading: built and its listeners registered on the main thread;
// WriteLocalPose runs where the Animator writes back and touches only the
// bound Transforms. Ownership: the binding owns its arrays and default pose
// (under the label it was made with); Release frees them and removes its
// listeners.
//
// Where the pieces live (animation data): see
// Runtime/Animation/Core/AnimationRecords.h.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Object;
class Transform;

struct TransformPathEntry
{
    uint32_t pathHash;
    Transform* transform;
    int32_t index;
};

struct ExposedTransformEntry
{
    Transform* transform;
    int32_t nameIndex;
    int32_t skeletonIndex;
};

enum
{
    // Set when at least one required node found its Transform.
    kAvatarBindingFoundRequiredNode = 0x3,
};

struct AvatarTransformBinding
{
    uint32_t nodeCount = 0;
    Transform** nodeTransforms = nullptr;
    uint32_t flags = 0;
    int32_t rootGameObject = 0;
    uint32_t exposedCount = 0;
    ExposedTransformEntry* exposed = nullptr;
    math::xform* defaultPose = nullptr;
    MemoryLabel label = kMemAnimation;

    // Removes the listeners and frees the arrays, the pose and the binding.
    static void Release(AvatarTransformBinding* binding);
};

enum TransformPathSearch
{
    kSearchSkeletonNameIDs = 0, // index in "m_SkeletonNameIDArray"
    kSearchSkeletonIDs = 1,     // index in the skeleton's "m_ID"
};

// The running CRC of `name` below a parent whose running value is
// `parentRunning` ("/" first unless the parent is the root, whose running
// value is the initial one); the entry hash is its complement.
uint32_t AppendPathToHash(uint32_t parentRunning, const char* name);

// One entry for `root` (hash 0) and, depth first in child order, for every
// descendant; each entry's index is the first match of its hash in the
// searched array (-1 without one or without an avatar).
void CollectTransformPathHashes(Transform& root, dynamic_array<TransformPathEntry>& entries,
                                const AvatarConstant* avatar, TransformPathSearch search);

// Whether the avatar's skeleton can be bound; logs one error naming
// `avatarName` otherwise.
bool ValidateAvatarSkeleton(const AvatarConstant& avatar, const char* avatarName);

AvatarTransformBinding* BindSkeletonTransforms(Transform& root, const AvatarConstant* avatar, const char* avatarName,
                                               MemoryLabel label);
AvatarTransformBinding* BindExposedTransforms(Transform& root, const AvatarConstant* avatar, const char* avatarName,
                                              MemoryLabel label);

// The local position and rotation of every bound node into `pose` (scale
// untouched).
void ReadDefaultPose(const AvatarTransformBinding& binding, math::xform* pose);
// The pose's translation and rotation into every bound Transform, from node
// 1 when `skipRoot`; no change notifications, no scale.
void WriteLocalPose(const AvatarTransformBinding& binding, const math::xform* pose, bool skipRoot);

void RegisterBindingListeners(AvatarTransformBinding& binding);
// The listener: on the destroy event every entry of `object` becomes null.
void OnBoundTransformDestroyed(void* binding, Object* object, int32_t eventKind);
