#pragma once

// A 3D physics query slot that answers nothing (false, null, zero, no
// colliders): test fakes derive from it and override the entries their
// subsystem calls.

#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"

class PhysicsQueryStub : public PhysicsQueryModuleInterface
{
public:
    void BoxOverlapCallback(const Vector3f&, const Vector3f&, const Quaternionf&, uint32_t, int32_t,
                            BoxOverlapReceiver&) override
    {
    }
    bool DescribeColliderPrimitive(Component&, ColliderPrimitiveDesc&) override { return false; }
    void GatherColliders(GameObject&, bool, bool, dynamic_array<Component*>&) override {}
    void SetRigidbodyState(Component&, const RigidbodyState&) override {}
    RigidbodyState GetRigidbodyState(Component&) override { return RigidbodyState(); }
    Vector3f GetRigidbodyVelocity(Component&) override { return Vector3f(0, 0, 0); }
    Vector3f GetGravity() override { return Vector3f(0, 0, 0); }
    bool IsRigidbodyKinematic(Component&) override { return false; }
    void SetCapsuleHeight(Component&, float) override {}
    void* ConvertContactReportToCollision(const void*) override { return nullptr; }
    Object* GetColliderMaterial(Component&) override { return nullptr; }
    Object* GetMeshColliderMesh(Component&) override { return nullptr; }
    void* CreateCollisionMesh(Object&, bool, bool, const Matrix4x4f&, int32_t, float) override { return nullptr; }
    bool BakeCollisionMesh(Object&, bool, bool, int32_t, dynamic_array<uint8_t>&) override { return false; }
    void ReleaseKitObject(void*) override {}
    void* CreateHeightField(const PhysicsHeightFieldDesc*) override { return nullptr; }
    bool ModifyHeightFieldSamples(void*, int32_t, int32_t, const PhysicsHeightFieldDesc&, bool) override
    {
        return false;
    }
    void* CreateCookedMesh(bool, const uint8_t*, size_t) override { return nullptr; }
    void FreeBlock(void*) override {}
};
