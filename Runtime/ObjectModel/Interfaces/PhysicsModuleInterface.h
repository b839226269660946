#pragma once

// The 3D physics module's interface as the mesh code calls it: collision
// meshes built from a mesh or from the bytes the importer baked, and their
// release. Handles are the module's own records; null means none.
//
// The slot (GetPhysicsModuleInterface, ModuleSlots.h) stays empty while no
// physics module is linked; every caller tests it and skips its work.
//
// Threading: the building calls may run on the loading thread (meshes bake
// their collision meshes after load there); releases run on the main thread.

#include <cstddef>
#include <cstdint>

class Object;

enum CollisionMeshKind : int32_t
{
    kCollisionMeshTriangles = 0,
    kCollisionMeshConvex = 1,
};

class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;

    // A collision mesh of the kind from the mesh's current vertices and
    // indices; null when the mesh cannot give one.
    virtual void* CreateCollisionMesh(Object& mesh, CollisionMeshKind kind) = 0;
    // A collision mesh from baked bytes; null when they are not usable.
    virtual void* CreateCollisionMeshFromBakedData(CollisionMeshKind kind, const uint8_t* bytes, size_t size) = 0;
    virtual void ReleaseTriangleMesh(void* handle) = 0;
    virtual void ReleaseConvexMesh(void* handle) = 0;
};
