#pragma once

// The kit's cloth: fabrics cooked from welded triangle meshes, cloths of
// particles solved by position-based dynamics, and the cloth scene that
// steps them. A cloth scene is a scene of its own (the rigid scene is one
// per process); it holds cloths only and never touches rigid actors.
//
// Kit conventions the engine relies on:
// - particle positions are in cloth space: the local frame of the cloth's
//   global pose; collision spheres, motion and separation constraints are
//   in that space too; gravity and the external acceleration are world
//   vectors the solver turns into it;
// - a particle with inverse weight 0 never moves by itself: only its motion
//   constraint (radius 0 pins it to the centre) or setParticles moves it;
// - the fabric's phases: vertical and horizontal stretch (edges along and
//   across the cooking gravity), shearing (quad diagonals) and bending
//   (across two colinear edges); each phase projects its distances with the
//   stiffness of its phase type's stretch configuration; tethers keep each
//   free particle within stretch limit × its geodesic distance to the
//   nearest fixed particle;
// - one step of dt runs max(1, round(dt × solver frequency)) iterations;
//   every iteration integrates (damped Verlet), then applies tethers,
//   phases, motion and separation constraints and collisions (spheres,
//   tapered capsules between two spheres, virtual particles at triangle
//   centres when set) with friction against the shapes;
// - the pose moves to the target pose at each step; the particles keep
//   the share of that motion given by the linear inertia scale (1: they
//   stay where they were in the world, 0: they move with the frame);
// - a cloth whose fastest particle stays below the sleep velocity for 1 s
//   of simulated time falls asleep; a sleeping cloth is not stepped.
// Stored and read back only: the swept-contact flag, the angular inertia
// scale and the collision mass scale.
//
// Threading: a cloth scene and its cloths are used by one thread at a time;
// between simulate and fetchResults they belong to the scene's tasks, which
// run through the dispatcher (one task per awake cloth).
// Ownership: the caller releases cloths, fabrics and scenes; a cloth keeps
// its fabric alive until the cloth is released; a scene never owns cloths.

#include "Kits/PhysX/include/PxFoundation.h"
#include "Kits/PhysX/include/PxTask.h"

namespace orvexpx
{
class PxPhysics;
namespace detail
{
struct ClothCore;
struct ClothSceneCore;
struct FabricCore;
} // namespace detail

struct PxClothParticle
{
    PxVec3 pos;
    float invWeight = 0;
};

struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    float radius = 0;
};

struct PxClothParticleSeparationConstraint
{
    PxVec3 pos;
    float radius = 0;
};

struct PxClothCollisionSphere
{
    PxVec3 pos;
    float radius = 0;
};

struct PxClothFabricPhaseType
{
    enum Enum : PxU32
    {
        eINVALID = 0,
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        eBENDING = 3,
        eSHEARING = 4,
        eCOUNT = 5,
    };
};

struct PxClothStretchConfig
{
    float stiffness = 1;
    float stiffnessMultiplier = 1;
    float compressionLimit = 1;
    float stretchLimit = 1;
};

struct PxClothTetherConfig
{
    float stiffness = 1;
    float stretchLimit = 1;
};

struct PxClothFlag
{
    enum Enum : PxU32
    {
        eGPU = 1,
        eSWEPT_CONTACT = 2,
        eSCENE_COLLISION = 4,
    };
};

// A strided array of the cloth mesh description.
struct PxClothStridedData
{
    const void* data = nullptr;
    PxU32 stride = 0;
    PxU32 count = 0;
};

struct PxClothMeshDesc
{
    enum Flag : PxU32
    {
        e16_BIT_INDICES = 2,
    };
    PxClothStridedData points;
    PxClothStridedData invMasses;
    PxClothStridedData triangles;
    PxClothStridedData quads;
    PxU32 flags = 0;
};

class PxClothFabric
{
public:
    PxU32 getNbParticles() const;
    PxU32 getNbPhases() const;
    PxClothFabricPhaseType::Enum getPhaseType(PxU32 phase) const;
    // Distance constraints of one phase.
    PxU32 getNbConstraints(PxU32 phase) const;
    // Free particles with a tether (0 without a fixed particle).
    PxU32 getNbTethers() const;
    // Drops the caller's reference; the last one frees the fabric.
    void release();

protected:
    friend struct detail::FabricCore;
    PxClothFabric() = default;
    ~PxClothFabric() = default;
};

// Cooks a fabric; null (with a report) for a description with no point, a
// triangle index at or above the point count, 32-bit indices or quads.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether = true);

// What lockParticleData hands out: the current and previous particles.
struct PxClothParticleData
{
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();
};

class PxClothScene;

class PxCloth
{
public:
    PxClothFabric* getFabric() const;
    PxU32 getNbParticles() const;
    // Null while a step of its scene runs.
    PxClothParticleData* lockParticleData();
    // Current and previous particles (previous null: the same as current).
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous);

    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const;
    void setTargetPose(const PxTransform& pose);
    // The next step starts from the target pose (no inertia).
    void clearInterpolation();

    // Null or a particle-count array; null removes them.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    bool getMotionConstraints(PxClothParticleMotionConstraint* out) const;
    PxU32 getNbMotionConstraints() const;
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    PxU32 getNbSeparationConstraints() const;

    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const;
    // A tapered capsule between two collision spheres (by index).
    void addCollisionCapsule(PxU32 first, PxU32 second);
    PxU32 getNbCollisionCapsules() const;
    void removeCollisionCapsule(PxU32 index);

    // Triangle indices (three particle indices and a weight index, four per
    // particle) and the weight table.
    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const;

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config);
    PxClothTetherConfig getTetherConfig() const;
    void setDampingCoefficient(const PxVec3& damping);
    PxVec3 getDampingCoefficient() const;
    void setFrictionCoefficient(float friction);
    float getFrictionCoefficient() const;
    void setCollisionMassScale(float scale);
    float getCollisionMassScale() const;
    void setSolverFrequency(float frequency);
    float getSolverFrequency() const;
    void setSleepLinearVelocity(float velocity);
    float getSleepLinearVelocity() const;
    void setLinearInertiaScale(const PxVec3& scale);
    PxVec3 getLinearInertiaScale() const;
    void setAngularInertiaScale(const PxVec3& scale);
    PxVec3 getAngularInertiaScale() const;
    void setExternalAcceleration(const PxVec3& acceleration);
    PxVec3 getExternalAcceleration() const;
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    bool getClothFlag(PxClothFlag::Enum flag) const;
    // The actor flag eDISABLE_GRAVITY.
    void setGravityDisabled(bool disabled);
    bool isGravityDisabled() const;

    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

    // The world box of the particles, scaled about its centre.
    PxBounds3 getWorldBounds(float inflation = 1.01f) const;
    PxClothScene* getScene() const;
    // Leaves its scene first; drops its fabric reference.
    void release();

    void* userData = nullptr;

protected:
    friend struct detail::ClothCore;
    PxCloth() = default;
    ~PxCloth() = default;
};

// Refused (with a report) until PxRegisterCloth was called on the physics
// object, for a particle count other than the fabric's and non-finite
// particles.
PxCloth* PxCreateCloth(PxPhysics& physics, const PxTransform& pose, PxClothFabric& fabric,
                       const PxClothParticle* particles, PxU32 flags);
// Lets the physics object create cloths.
void PxRegisterCloth(PxPhysics& physics);

struct PxClothSceneDesc
{
    PxVec3 gravity;
    PxCpuDispatcher* cpuDispatcher = nullptr;
};

class PxClothScene
{
public:
    void addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth, bool wakeOnLostTouch = true);
    PxU32 getNbActors() const;
    PxU32 getActors(PxCloth** buffer, PxU32 size, PxU32 start = 0) const;
    // Submits one task per awake cloth, each continuing into the completion
    // task (which gets a reference per task).
    void simulate(float elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
                  PxU32 scratchMemBlockSize = 0, bool controlSimulation = true);
    // Waits for the tasks with `block`; false when no step was started or
    // (without `block`) one still runs.
    bool fetchResults(bool block = false);
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const;
    PxTaskManager* getTaskManager() const;
    // Its cloths stay, outside any scene. Waits for a running step.
    void release();

    void* userData = nullptr;

protected:
    friend struct detail::ClothSceneCore;
    PxClothScene() = default;
    ~PxClothScene() = default;
};

// Null (with a report) without a dispatcher or with a non-finite gravity.
PxClothScene* PxCreateClothScene(PxPhysics& physics, const PxClothSceneDesc& desc);

} // namespace orvexpx
