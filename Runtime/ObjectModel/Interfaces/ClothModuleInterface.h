#pragma once

// The cloth module's operations as the 3D physics module and the skinned
// renderer call them, in slot order: the player-loop hooks, the cloth
// scene's use and release, waiting for the cloth job, the scene's gravity,
// a cloth's rebuild on a mesh change, its collider spheres and its skinned
// input. The slot (GetClothModuleInterface, ModuleSlots.h) stays empty
// until the cloth module installs its object; every caller tests it.
// Cloths and renderers are passed as objects so that callers need no cloth
// header.
//
// Threading: main thread (UpdateClothFromSkin runs at order 75, before the
// cloth job is scheduled).

#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"

class Object;

class ClothModuleInterface
{
public:
    virtual ~ClothModuleInterface() = default;

    virtual void RegisterClothPlayerLoopHooks() = 0;
    // The cloth scene (kit type), created on first use.
    virtual void* GetClothScene() = 0;
    virtual void ReleaseClothScene() = 0;
    // The physics scene was made: the old cloth scene is forgotten and the
    // enabled cloths of active game objects go into a new one.
    virtual void ForgetClothScene() = 0;
    virtual void CompleteClothJobs() = 0;
    virtual void SetClothSceneGravity(const Vector3f& gravity) = 0;
    virtual bool RecreateClothIfMeshChanged(Object& cloth, Object& renderer) = 0;
    virtual void UpdateClothColliderSpheres(Object& cloth) = 0;
    // Positions and normals (or null) of every source vertex, `stride` bytes
    // apart, in cloth space; tangents are not used.
    virtual void UpdateClothFromSkin(Object& cloth, const void* positions, const void* normals, const void* tangents,
                                     size_t stride, bool writeBackNow) = 0;
};
