#pragma once

// The 2D physics module's side of the scripts: the cache of the managed
// classes it makes (Collision2D, ContactPoint2D, RaycastHit2D, the Vector2
// of point arrays) and the builders of managed results the 2D bindings
// share: hit arrays, collider arrays, point arrays.
//
// The cache is built on its first Get and registered as a scripting class
// cache, so it is freed before every domain unload and built again after
// the next load. Its lookups are in "OrvexEngine.dll", namespace
// "OrvexEngine"; a missing class or method is logged and left null. Each
// record class's size and field offsets are taken from the runtime and held
// against the native mirror below; a class whose layout differs is logged
// and left null too, so nothing is written into it.
//
// A managed array or object never holds an engine pointer: the builders
// write the values field by field and store each reference through the
// runtime's reference store.
//
// Threading: main thread (the script thread); the cache is built and freed
// from the domain's load and unload callbacks on that thread.
// Ownership: the cache record is allocated under the ScriptManager label and
// freed by ClearPhysics2DScriptingClasses; every array made here belongs to
// the managed heap.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Mono/ScriptingApi.h"

class Collider2D;
struct RaycastHit2D;

struct Physics2DScriptingClasses
{
    MonoClass* collision2D = nullptr;
    MonoClass* contactPoint2D = nullptr;
    // Looked up only so that a missing method is reported.
    ScriptingMethod raycast;
    ScriptingMethod getRayIntersectionAll;
    MonoClass* raycastHit2D = nullptr;
    MonoClass* vector2 = nullptr;
};

// The managed RaycastHit2D: the native hit's values with the collider's
// wrapper in the last field.
struct ScriptRaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    MonoObject* collider;
};

// The fields of the managed Collision2D after its object header.
struct ScriptCollision2D
{
    int32_t colliderID;
    int32_t otherColliderID;
    int32_t rigidbodyID;
    int32_t otherRigidbodyID;
    MonoArray* contacts;
    Vector2f relativeVelocity;
    int32_t enabled;
};

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
void FillPhysics2DScriptingClasses();
void ClearPhysics2DScriptingClasses();

// Writes the native hit into a managed hit (values first, the collider's
// wrapper stored last; a null collider stays null).
void WriteScriptHit2D(const RaycastHit2D& hit, ScriptRaycastHit2D& out);
// A new RaycastHit2D[] of the hits; null (nothing made) without the class.
MonoArray* RaycastHit2DArrayFromHits(const RaycastHit2D* hits, size_t count);
// The first min(count, length) hits into the caller's RaycastHit2D[];
// later elements keep their contents. The number written; 0 for null.
int32_t WriteHitsToArray(MonoArray* results, const RaycastHit2D* hits, size_t count);
// The wrapper of each listed object into element start + i of `array`,
// stopping at the array's end; answers the number of list entries.
size_t ScriptingObjectArrayFromList(MonoArray* array, const dynamic_array<Collider2D*>& list, size_t start);
// A new array of the scripts' Collider2D class holding the list; null
// without the class.
MonoArray* ColliderArrayFromList(const dynamic_array<Collider2D*>& list);
// min(list, length) wrappers into the caller's array from element 0; later
// elements keep their contents. The number stored; 0 for null.
int32_t FillColliderArray(MonoArray* results, const dynamic_array<Collider2D*>& list);
// A new array of `klass` (8-byte elements) with `count` points read from
// `points` every `stride` bytes; no points for null. Null without a class.
MonoArray* Vector2ArrayFromPoints(const void* points, size_t count, MonoClass* klass, size_t stride);
// The points of every path, added up.
size_t SumPathPointCounts(const dynamic_array<dynamic_array<Vector2f>>& paths);
