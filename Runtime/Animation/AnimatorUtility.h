#pragma once

// Moving a character with an avatar between its two hierarchy states. With
// a Transform hierarchy (the Animator's m_HasTransformHierarchy set) every
// skeleton node has its Transform and the skinned meshes are bound to them;
// optimised, only the Transforms something else needs remain (exposed
// names, game objects carrying more than a Transform, and their ancestors),
// flattened under the avatar root, and the skinned meshes have no bones.
//
// OptimizeTransformHierarchy: the skinned meshes take their root bone's
// world placement and drop their bones, the skeleton Transforms move to be
// direct children of the avatar root (a non-skeleton Transform below a bone
// stays under it with its subtree), the names are reduced to their last path
// component and everything not kept is destroyed. DeoptimizeTransformHierarchy
// rebuilds one Transform per skeleton node from the avatar's path table and
// default pose, reusing surviving Transforms by name (each at most once), and
// binds the skinned meshes to them by their mesh's bone name hashes. Each
// operation does nothing without an Animator with a valid avatar, an avatar
// root or a skeleton, and nothing in the state it produces; neither reports
// an error.
//
// Threading: main thread only (game objects are created, re-parented and
// destroyed). Ownership: every working list is a temporary of one call; the
// created game objects belong to the scene like any other.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class GameObject;
class Transform;
struct Skeleton;

namespace AnimatorUtility
{
// `exposedTransforms` are Transform names or paths (only the last component
// counts).
void OptimizeTransformHierarchy(GameObject& gameObject, const dynamic_array<CoreString>& exposedTransforms);
void DeoptimizeTransformHierarchy(GameObject& gameObject);
} // namespace AnimatorUtility

// The steps. Appends `transform` to `collected` when its path below `root`
// names no skeleton node; otherwise does the same for each of its children,
// in order.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& root, Transform& transform,
                                  dynamic_array<Transform*>& collected);
// Moves every Transform below the root's children, except the collected ones
// and what hangs below them, to the root, keeping its world pose.
void FlattenSkeletonTransforms(GameObject& root, const dynamic_array<Transform*>& collected);
// Destroys every game object of the hierarchy (the game object's own
// excepted) that carries only its Transform, is not found by one of the
// names and has no kept Transform below it.
void StripTransformHierarchy(GameObject& gameObject, const dynamic_array<CoreString>& exposedNames);
// The first Transform named `name`, in pre-order of `transform`'s subtree
// (itself first), that is not in `used` (sorted); null for none.
Transform* FindUnusedTransformByName(const dynamic_array<Transform*>& used, Transform& transform, const char* name);
