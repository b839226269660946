#pragma once

// Run-time copies of engine objects. A game object, or a component of one, is
// copied with the whole hierarchy below that game object: every descendant
// game object with its components in order, the Transform storage with its
// local poses, and every serialized field of every component. References
// between copied objects are redirected to the copies; references to anything
// else stay. Any other object is copied alone.
//
// Each object's data travels through the binary stream kinds: the source
// writes itself into one shared block store in memory and its copy reads
// itself back, so every class copies exactly what it serializes; runtime-only
// state starts from the constructor. Game objects and Transforms are never
// streamed: the shell and the hierarchy copy make their whole state.
//
// Threading: main thread. Only the creation of the copies holds the
// object-creation lock.
//
// Every copied object's transfer routine runs through one
// BlockMemoryCacheWriter (256-byte blocks, reused from object to object) with
// owner references left out, then the remapper with write-back over the sorted
// CloneMap. CloneGameObjectShell makes a game object; the Transforms come from
// the copy of the source's subtree in TransformHierarchy storage
// (CopySubtreeToFreeNodes / CopySubtreeToNewHierarchy, then
// RebindClonedTransforms). The parent's block is grown before its position is
// read, because the source may live in the same block.
//
// The instantiation probe (tests/Runtime/ObjectModel/InstantiationProbe.cpp)
// prints a copied three-level hierarchy with cross-references;
// instantiation_probe_check.py checks names, parents and the remapping from
// the listing alone.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class GameObject;
class Object;
class Transform;

struct CloneMapEntry
{
    int32_t source;
    int32_t clone;
    // The copy itself, the live object of `clone` when it was added.
    Object* cloneObject;
    // The copy's data is streamed from the source (false for game objects and
    // Transforms, whose shell and hierarchy copy make their whole state).
    bool streamed;
};

// Pairs of (source id, clone id), room for 64 reserved; sorted by source id
// once the copies exist.
class CloneMap
{
public:
    CloneMap();

    // `clone` is a copy just made and registered under its id.
    void Add(int32_t source, Object& clone, bool streamed);
    void Sort();
    // The clone id of the source, or 0 when the source was not copied.
    int32_t FindClone(int32_t source) const;
    // The copy of entry `index`: its pointer while no object has left the id
    // map since the first entry was added, else its id looked up.
    Object* GetClone(uint32_t index) const;

    uint32_t size() const { return m_Entries.size(); }
    const CloneMapEntry& operator[](uint32_t index) const { return m_Entries[index]; }

private:
    dynamic_array<CloneMapEntry> m_Entries;
    // The id map's erase count at the first Add.
    uint64_t m_EraseCount = 0;
    bool m_PointersHold = false;
};

// Copies, names "<name>(Clone)" and awakens (mode 4). Null only when nothing
// could be copied.
Object* InstantiateObject(Object& source);
// The copy becomes the last child of `parent`; with `worldPositionStays` it
// keeps the source's world pose, else the source's local pose under the
// parent. The parent hears "OnTransformChildrenChanged" after the awake.
Object* InstantiateObjectWithParent(Object& source, Transform& parent, bool worldPositionStays);
// Copies and names under `parent` (or none) and places the copy at the world
// pose; the copies are left unawoken for the caller (AwakeClonedObjects).
Object* InstantiateObjectAtPose(Object& source, Transform* parent, const Vector3f& position,
                                const Quaternionf& rotation, CloneMap& map);
Object* InstantiateObjectAtPoseAndAwake(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* InstantiateObjectAtPoseWithParent(Object& source, Transform& parent, const Vector3f& position,
                                          const Quaternionf& rotation);

// The building blocks, in the order an instantiation runs them.
// Copies without naming or awaking; returns the source's copy.
Object* CloneObjects(Object& source, CloneMap& map, Transform* parent);
// Creates the empty copies (and the copied hierarchy) and fills the map.
void CollectObjectsToClone(Object& source, Transform* parent, CloneMap& map);
GameObject* CloneGameObjectShell(GameObject& source, CloneMap& map);
void CloneTransformHierarchy(Transform& root, Transform* parent, CloneMap& map);
Object* CloneSingleObject(Object& source, CloneMap& map);
// Clears every clone's hide flags and awakens the clones (mode 4) in the
// activation classes' order.
void AwakeClonedObjects(const CloneMap& map);
// Gives the clone's Transform the local values that put it at the source's
// world pose under its own father.
void CopyWorldPose(Object& source, Object& clone);
