#pragma once

// Gathers the objects of one game-object hierarchy: starting from an object,
// every live object reachable through references that carry the hierarchy
// link meta flag (kMetaHierarchyLink: a game object's components, a
// component's game object, a Transform's children). References without the
// flag (a Transform's father, ordinary fields) are not followed, so the walk
// stays below the start's game object.
//
// Threading: main thread (targets are looked up in the instance-id map).
//
// The walk is iterative over an explicit stack and visits each object's
// references once through the reference remapper with write-back off.

#include <cstdint>
#include <set>

class Object;

// Adds the id of `root` and of every object reachable from it as above to
// `out`; ids already in `out` are not walked again.
void CollectHierarchyObjects(Object& root, std::set<int32_t>& out);
