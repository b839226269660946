#pragma once

// The 3D physics services for subsystems that do not link against physics
// (navigation building, network state, audio, particles, primitives, the
// scripting runtime's message delivery, meshes, terrain). Components and
// kit objects travel as engine objects and opaque handles. The slot
// (GetPhysicsQueryModuleInterface, ModuleSlots.h) stays empty while no
// physics module is installed; every caller tests it.
//
// The collider description, the collider gathering and the cooking entries
// answer nothing (false, no colliders, null) until the mesh colliders and
// their cooking exist. Height fields are made from the engine's own
// description (PhysicsHeightFieldDesc), which the physics module converts
// into the kit's; their samples change in place over the kit's copy.
//
// Threading: main thread, outside the scene's step.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Component;
class GameObject;
class Object;

// A body's pose and velocities as other subsystems exchange them.
struct RigidbodyState
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f angularVelocity{0.0f, 0.0f, 0.0f};
};

// What a box, sphere, capsule or mesh collider is for drawing and baking
// (defined by the physics library's collider description).
struct ColliderPrimitiveDesc;

enum : int32_t
{
    // 16-bit signed height, then two material bytes (the first with the
    // tessellation bit, 0x80).
    kPhysicsHeightFieldFormatS16TM = 1,
};

// A height field as the terrain describes it: `rows` x `columns` samples
// (rows along the shape's x axis, columns along its z axis; sample (r, c) at
// r * columns + c), each 4 bytes (`stride` apart): the 16-bit height, then
// the two material bytes. The sample count is checked against the grid.
struct PhysicsHeightFieldDesc
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    int32_t format = kPhysicsHeightFieldFormatS16TM;
    uint32_t sampleCount = 0;
    uint32_t sampleStride = 4;
    const void* samples = nullptr;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint16_t flags = 0;
};

// Receives every collider a box overlap accepts.
class BoxOverlapReceiver
{
public:
    virtual ~BoxOverlapReceiver() = default;
    virtual void OnCollider(Component& collider) = 0;
};

class PhysicsQueryModuleInterface
{
public:
    virtual ~PhysicsQueryModuleInterface() = default;

    virtual void BoxOverlapCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                                    uint32_t layerMask, int32_t triggerInteraction, BoxOverlapReceiver& receiver) = 0;
    virtual bool DescribeColliderPrimitive(Component& collider, ColliderPrimitiveDesc& desc) = 0;
    virtual void GatherColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                 dynamic_array<Component*>& colliders) = 0;
    virtual void SetRigidbodyState(Component& rigidbody, const RigidbodyState& state) = 0;
    virtual RigidbodyState GetRigidbodyState(Component& rigidbody) = 0;
    virtual Vector3f GetRigidbodyVelocity(Component& rigidbody) = 0;
    virtual Vector3f GetGravity() = 0;
    virtual bool IsRigidbodyKinematic(Component& rigidbody) = 0;
    virtual void SetCapsuleHeight(Component& capsuleCollider, float height) = 0;
    // The script "Collision" of the contact report a collision message
    // carries, for the side the report names; null without the script
    // classes.
    virtual void* ConvertContactReportToCollision(const void* contactReport) = 0;
    virtual Object* GetColliderMaterial(Component& collider) = 0;
    virtual Object* GetMeshColliderMesh(Component& meshCollider) = 0;
    virtual void* CreateCollisionMesh(Object& mesh, bool convex, bool inflate, const Matrix4x4f& bakeMatrix,
                                      int32_t transformTypeFlags, float skinWidth) = 0;
    virtual bool BakeCollisionMesh(Object& mesh, bool convex, bool inflate, int32_t targetFlag,
                                   dynamic_array<uint8_t>& bytes) = 0;
    virtual void ReleaseKitObject(void* kitObject) = 0;
    // A kit height field, or null for a description the kit refuses (or
    // none).
    virtual void* CreateHeightField(const PhysicsHeightFieldDesc* desc) = 0;
    // Overwrites the samples of `heightField` from (startColumn, startRow)
    // with the description's block; `shrinkBounds` lets the field's bounds
    // shrink. False when nothing was changed.
    virtual bool ModifyHeightFieldSamples(void* heightField, int32_t startColumn, int32_t startRow,
                                          const PhysicsHeightFieldDesc& desc, bool shrinkBounds) = 0;
    virtual void* CreateCookedMesh(bool convex, const uint8_t* data, size_t size) = 0;
    virtual void FreeBlock(void* block) = 0;
};
