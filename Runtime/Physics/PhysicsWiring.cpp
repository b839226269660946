/*
 * Connects the 3D physics library to the engine through one adapter object that forwards engine
 * calls to ray queries, mesh cooking and particle tests. Installing publishes that object together
 * with the query and cloth modules and points the player-loop slots at the hooks below, and
 * uninstalling takes them out again. In a running frame the loop calls the hooks, which pass
 * control to the PhysicsManager if there is one. The adapter is created on first request and
 * outlives an uninstall, so its destruction has to take it out of the module slot first.
 */
#include "Runtime/Physics/PhysicsWiring.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ClothModuleInterface.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/ParticleQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsQueryModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// The body is looked up from the collider at conversion time, so a hit without a collider carries
// a null body as well.
PhysicsRaycastHit ToModuleHit(const RaycastHit& hit)
{
    PhysicsRaycastHit out;
    out.point = hit.point;
    out.normal = hit.normal;
    out.distance = hit.distance;
    out.collider = hit.collider;
    out.rigidbody = hit.collider != nullptr ? hit.collider->GetRigidbody() : nullptr;
    return out;
}

// The engine's view of 3D physics. A Mesh's shared collision meshes are
// cooked from its vertices (no bake matrix, no inflation); baked bytes that
// are not the kit's cooked form give none, so the Mesh cooks on request.
class PhysicsModule : public PhysicsModuleInterface
{
public:
    void* CreateCollisionMesh(Object& mesh, CollisionMeshKind kind) override
    {
        // The interface hands over a plain Object, so the type is tested before the static_cast;
        // anything but a Mesh yields null.
        if (!mesh.GetType()->IsDerivedFrom(Mesh::GetTypeStatic()))
            return nullptr;
        // The leading `::` is needed: without it, lookup stops at this class's two-parameter
        // method and the call does not compile.
        return ::CreateCollisionMesh(static_cast<Mesh&>(mesh), kind == kCollisionMeshConvex, false, Matrix4x4f(), 0,
                                     0.0f);
    }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind kind, const uint8_t* bytes, size_t size) override
    {
        return CreateCookedMesh(kind == kCollisionMeshConvex, bytes, size);
    }
    void ReleaseTriangleMesh(void* handle) override { ReleaseKitMesh(handle); }
    void ReleaseConvexMesh(void* handle) override { ReleaseKitMesh(handle); }
    // The nearest hit of the scene's ray cast, with the collider's body.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                 int32_t triggerInteraction, PhysicsRaycastHit* hit) override
    {
        RaycastHit nearest;
        if (!GetPhysicsQuery().Raycast(origin, direction, maxDistance, &nearest, layerMask, triggerInteraction))
            return false;
        // `hit` may be null when the caller wants just the yes or no; on a miss it is left
        // untouched.
        if (hit != nullptr)
            *hit = ToModuleHit(nearest);
        return true;
    }
    void RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                    int32_t triggerInteraction, dynamic_array<PhysicsRaycastHit>& hits) override
    {
        // Hits are appended, so whatever the caller's array already holds stays in front of them.
        for (const RaycastHit& each :
             GetPhysicsQuery().RaycastAll(origin, direction, maxDistance, layerMask, triggerInteraction))
            hits.push_back(ToModuleHit(each));
    }
    Object* GetHitGameObject(const PhysicsRaycastHit& hit) override
    {
        return hit.collider != nullptr ? hit.collider->GetGameObjectPtr() : nullptr;
    }
    void CollideParticles(const ParticleCollisionBlock* blocks, int32_t particleCount,
                          dynamic_array<ParticleCollision>& collisions, uint32_t layerMask, bool collideDynamic,
                          int32_t maxColliders, int32_t triggerInteraction, bool acceptInitialOverlaps) override
    {
        ::CollideParticles(blocks, particleCount, collisions, layerMask, collideDynamic, maxColliders,
                           triggerInteraction, acceptInitialOverlaps);
    }
    void OverlapParticles(ParticleOverlapBlock* blocks, int32_t blockCount, Component* const* colliders,
                          int32_t colliderCount) override
    {
        ::OverlapParticles(blocks, blockCount, colliders, colliderCount);
    }
};

// Null until GetPhysicsModule makes it and again after DestroyPhysicsModuleObject. Uninstalling
// leaves it alone, so a later install publishes the same object.
PhysicsModule* s_Module = nullptr;
PrimitiveHooks s_PrimitiveHooks;

// Get, change the capsule member, set: the other members stay their owners'.
void SetCapsuleHook(bool installed)
{
    s_PrimitiveHooks = GetPrimitiveHooks();
    s_PrimitiveHooks.setCapsuleHeight = installed ? &SetCapsuleColliderHeight : nullptr;
    SetPrimitiveHooks(&s_PrimitiveHooks);
}

void SetHooks(bool installed)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::PhysicsPreFixed] = installed ? &PhysicsPreFixedUpdateHook : nullptr;
    table[PlayerLoopSlot::PhysicsFixedUpdate] = installed ? &PhysicsFixedUpdateHook : nullptr;
    table[PlayerLoopSlot::PhysicsUpdate] = installed ? &PhysicsInterpolationHook : nullptr;
}
} // namespace

PhysicsModuleInterface& GetPhysicsModule()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(PhysicsModule, kMemPhysics);
    return *s_Module;
}

void DestroyPhysicsModuleObject()
{
    if (s_Module == nullptr)
        return;
    // This has to precede the delete: uninstalling compares the slot with s_Module and would
    // otherwise leave the slot pointing at freed memory.
    if (GetPhysicsModuleInterface() == s_Module)
        UninstallPhysicsWiring();
    ORVEX_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
    // Uninstalling also ends with this call, so it runs twice when the branch above was taken.
    DestroyPhysicsQueryModule();
}

void InstallPhysicsWiring()
{
    SetPhysicsModuleInterface(&GetPhysicsModule());
    SetPhysicsQueryModuleInterface(&GetPhysicsQueryModule());
    SetHooks(true);
    SetCapsuleHook(true);
    SetClothModuleInterface(&GetClothModule());
    GetClothModule().RegisterClothPlayerLoopHooks();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::ClothSimulationBegin] = &ClothSimulationBeginHook;
    table[PlayerLoopSlot::ClothSimulationEnd] = &ClothSimulationEndHook;
    // The vehicles update inside the fixed step the hooks above drive; the
    // slot stays filled past the wiring's removal so the scene's release
    // still frees the vehicles.
    InstallVehiclesModule();
}

void UninstallPhysicsWiring()
{
    // The capsule hook is removed just while it is still ours; a function that another owner put
    // there since stays.
    if (GetPrimitiveHooks().setCapsuleHeight == &SetCapsuleColliderHeight)
        SetCapsuleHook(false);
    SetHooks(false);
    // The loop slots and the interface pointer are emptied before the module is destroyed, so
    // neither can lead to a dead cloth module.
    if (GetClothModuleInterface() != nullptr)
    {
        PlayerLoopHookTable& table = GetPlayerLoopHookTable();
        table[PlayerLoopSlot::ClothSimulationBegin] = nullptr;
        table[PlayerLoopSlot::ClothSimulationEnd] = nullptr;
        SetClothModuleInterface(nullptr);
        DestroyClothModule();
    }
    // Skipped when another module holds the slot or none does, so a repeated uninstall does not
    // walk the Meshes again.
    if (s_Module != nullptr && GetPhysicsModuleInterface() == s_Module)
    {
        // Kit meshes that Meshes still hold go back to the kit while it is
        // there; the next module cooks its own.
        dynamic_array<Object*> meshes(kMemTempAlloc);
        Object::FindObjectsOfType(Mesh::GetTypeStatic(), meshes);
        for (Object* mesh : meshes)
            static_cast<Mesh*>(mesh)->ReleaseCollisionMeshes();
        SetPhysicsModuleInterface(nullptr);
    }
    DestroyPhysicsQueryModule();
}

void PhysicsPreFixedUpdateHook()
{
    if (!IsPlayModeActiveThisFrame())
        return;
    TimeManager* time = GetTimeManagerPtr();
    // On a frame with no fixed step due, the reset is skipped and the interpolated transforms stay
    // as they are.
    if (time == nullptr || !time->IsFixedStepDue())
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ResetInterpolatedTransforms();
}

// Unlike the hook before it, this one does not ask whether a step is due: a call during play mode
// simulates, so the player loop decides how many steps a frame gets.
void PhysicsFixedUpdateHook()
{
    if (!IsPlayModeActiveThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->Simulate();
}

void PhysicsInterpolationHook()
{
    if (!IsPlayModeActiveThisFrame())
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->InterpolateRigidbodies();
}
