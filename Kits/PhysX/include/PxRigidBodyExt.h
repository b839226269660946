#pragma once

// Extensions of the physics kit: mass properties of a dynamic actor from its
// shapes (centre of mass, principal axes and inertia of boxes, spheres and
// X-axis capsules of uniform density) and the world bounds of a shape.
//
// Threading and ownership: as the actor's (PxPhysics.h).

#include "Kits/PhysX/include/PxPhysics.h"

namespace orvexpx
{
struct PxRigidBodyExt
{
    // Gives the body `mass`, spread over its simulation shapes (and its
    // trigger and query-only shapes too with `includeNonSimShapes`) at
    // uniform density, and sets the centre-of-mass pose (position: the
    // computed centre, or `massLocalPose` when given, about which the tensor
    // is then taken; rotation: the principal axes) and the diagonal inertia.
    // Without shapes the body gets the mass (the density form: the density)
    // and inertia (1, 1, 1) scaled by it, at the actor origin. False (with a report) for a non-finite or
    // non-positive mass.
    static bool setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    // The same from a density: mass = density x the shapes' volume.
    static bool updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3* massLocalPose = nullptr,
                                     bool includeNonSimShapes = false);
};

struct PxShapeExt
{
    static PxBounds3 getWorldBounds(const PxShape& shape, float inflation = 1.01f)
    {
        return shape.getWorldBounds(inflation);
    }
};

} // namespace orvexpx
