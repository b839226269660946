#pragma once

// The physics kit's objects: geometries (box, sphere, capsule along local X),
// filter data, materials with their combine modes, shapes, static and dynamic
// rigid actors, and the physics object that creates them.
//
// Kit conventions the engine relies on:
// - a capsule lies along its local X axis; its half height excludes the caps;
// - a dynamic actor's pose is the actor frame; its centre-of-mass local pose
//   places the centre of mass and the principal axes of the inertia tensor in
//   it; velocities are those of the centre of mass, in world space;
// - a zero component of the mass-space inertia tensor is an infinite inertia:
//   the body does not turn about that principal axis; a mass of 0 is an
//   infinite mass;
// - materials: friction and restitution of a contact combine the two shapes'
//   first materials with the higher combine mode of the two (average <
//   minimum < multiply < maximum); the simulation has one friction
//   coefficient, the combined dynamic friction (static friction is stored
//   and read back); restitution acts only above the scene's bounce threshold;
// - the contact and rest offsets are stored and read back; contacts start
//   where the rigid-body library's own contact margins let them;
// - a shape's filter data are four 32-bit words the kit never reads itself:
//   they go to the scene's filter shader;
// - sleeping is the kit's own: a body whose mass-normalised kinetic energy
//   (|v|^2 + w.Iw/m)/2 stays below its sleep threshold for its wake-counter
//   time (0.4 s after each wake) falls asleep; a threshold of 0 never sleeps;
//   kinematic bodies never sleep;
// - damping scales velocities by max(0, 1 - damping dt) before each step.
// Every call refuses what the rigid-body library must not see (non-finite
// poses, vectors and scalars, negative masses, degenerate geometry) with an
// eINVALID_PARAMETER report, and changes nothing then.
//
// Threading: every object is used by one thread at a time and never while its
// scene simulates (between `simulate` and `fetchResults`).
// Ownership: the physics object owns materials and actors until they are
// released; an actor owns its shapes (released with it); a shape keeps its
// materials alive. `userData` is never read by the kit.

#include "Kits/PhysX/include/PxFoundation.h"

namespace orvexpx
{
class PxScene;
class PxSceneDesc;
class PxRigidActor;
class PxConvexMesh;
class PxTriangleMesh;
class PxHeightField;
namespace detail
{
struct ShapeCore;
struct ActorCore;
struct PhysicsCore;
} // namespace detail

struct PxTolerancesScale
{
    float length = 1;
    float mass = 1000;
    float speed = 10;
};

struct PxGeometryType
{
    enum Enum : PxU32
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
        eINVALID = 0xFFFFFFFF,
    };
};

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    PxBoxGeometry(float hx, float hy, float hz) : PxBoxGeometry(PxVec3(hx, hy, hz)) {}
    bool isValid() const
    {
        return halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 && halfExtents.z > 0;
    }
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(float r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return std::isfinite(radius) && radius > 0; }
    float radius = 0;
};

// Along local X: a cylinder of half length `halfHeight` with two caps.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE) {}
    PxCapsuleGeometry(float r, float h) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(h) {}
    bool isValid() const { return std::isfinite(radius) && std::isfinite(halfHeight) && radius > 0 && halfHeight >= 0; }
    float radius = 0;
    float halfHeight = 0;
};

// The scale of a mesh geometry along the mesh's own axes (the rotation of
// the scale axes must be the identity).
struct PxMeshScale
{
    PxMeshScale() = default;
    explicit PxMeshScale(const PxVec3& s) : scale(s) {}
    bool isValid() const { return scale.isFinite() && scale.x != 0 && scale.y != 0 && scale.z != 0; }
    PxVec3 scale{1, 1, 1};
    PxQuat rotation;
};

// A cooked convex hull (PxCooking.h) under a mesh scale.
class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh)
    {
    }
    bool isValid() const { return convexMesh != nullptr && scale.isValid(); }
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

struct PxMeshGeometryFlag
{
    enum Enum : PxU8
    {
        eDOUBLE_SIDED = 2,
    };
};

// A cooked triangle mesh (PxCooking.h) under a mesh scale.
class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxU8 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh)
    {
    }
    bool isValid() const { return triangleMesh != nullptr && scale.isValid(); }
    PxMeshScale scale;
    PxU8 meshFlags = 0;
    PxTriangleMesh* triangleMesh = nullptr;
};

// A height field (PxHeightField.h): sample (row r, column c) stands at
// (r * rowScale, height * heightScale, c * columnScale) in the shape's frame.
// The scales must be finite and above zero.
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* field, PxU8 flags, float height, float row, float column)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(height), rowScale(row),
          columnScale(column), heightFieldFlags(flags)
    {
    }
    bool isValid() const
    {
        return heightField != nullptr && std::isfinite(heightScale) && std::isfinite(rowScale) &&
               std::isfinite(columnScale) && heightScale > 0 && rowScale > 0 && columnScale > 0;
    }
    PxHeightField* heightField = nullptr;
    float heightScale = 1;
    float rowScale = 1;
    float columnScale = 1;
    PxU8 heightFieldFlags = 0;
};

// Any one of the kit's geometries.
class PxGeometryHolder
{
public:
    PxGeometryHolder() = default;
    explicit PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }
    PxGeometryType::Enum getType() const { return mType; }
    const PxBoxGeometry& box() const { return mBox; }
    const PxSphereGeometry& sphere() const { return mSphere; }
    const PxCapsuleGeometry& capsule() const { return mCapsule; }
    const PxConvexMeshGeometry& convexMesh() const { return mConvexMesh; }
    const PxTriangleMeshGeometry& triangleMesh() const { return mTriangleMesh; }
    const PxHeightFieldGeometry& heightField() const { return mHeightField; }
    void storeAny(const PxGeometry& geometry);

private:
    PxGeometryType::Enum mType = PxGeometryType::eINVALID;
    PxBoxGeometry mBox;
    PxSphereGeometry mSphere;
    PxCapsuleGeometry mCapsule;
    PxConvexMeshGeometry mConvexMesh;
    PxTriangleMeshGeometry mTriangleMesh;
    PxHeightFieldGeometry mHeightField;
};

// Four words for the filter shader and the queries; the kit never reads them.
struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    constexpr PxFilterData() = default;
    constexpr PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& d) const
    {
        return word0 == d.word0 && word1 == d.word1 && word2 == d.word2 && word3 == d.word3;
    }
};

struct PxCombineMode
{
    enum Enum : PxU32
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
    };
};

class PxMaterial
{
public:
    void setDynamicFriction(float value);
    float getDynamicFriction() const { return mDynamicFriction; }
    void setStaticFriction(float value);
    float getStaticFriction() const { return mStaticFriction; }
    void setRestitution(float value);
    float getRestitution() const { return mRestitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getFrictionCombineMode() const { return mFrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getRestitutionCombineMode() const { return mRestitutionCombine; }
    // Leaves the physics object's list; shapes that use it keep it alive.
    void release();
    PxU32 getReferenceCount() const { return mReferences; }

    void* userData = nullptr;

private:
    friend struct detail::PhysicsCore;
    friend struct detail::ShapeCore;
    PxMaterial() = default;
    float mDynamicFriction = 0;
    float mStaticFriction = 0;
    float mRestitution = 0;
    PxCombineMode::Enum mFrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum mRestitutionCombine = PxCombineMode::eAVERAGE;
    PxU32 mReferences = 1;
    bool mListed = true;
};

struct PxShapeFlag
{
    enum Enum : PxU8
    {
        eSIMULATION_SHAPE = 1,
        eSCENE_QUERY_SHAPE = 2,
        eTRIGGER_SHAPE = 4,
        eVISUALIZATION = 8,
    };
};
using PxShapeFlags = PxU8;

// One geometry on one actor. A shape with eSIMULATION_SHAPE collides; with
// eTRIGGER_SHAPE it reports overlaps only (the two exclude each other: a
// trigger shape's simulation flag is cleared); with neither it answers
// queries only. Mass properties use simulation shapes only.
class PxShape
{
public:
    PxRigidActor* getActor() const;
    PxGeometryType::Enum getGeometryType() const;
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const;
    // The geometry type must stay the same.
    void setGeometry(const PxGeometry& geometry);
    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const;
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    PxShapeFlags getFlags() const;
    // Setting the simulation filter data (even unchanged) filters the
    // shape's pairs anew.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getSimulationFilterData() const;
    void setQueryFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const;
    void setMaterials(PxMaterial* const* materials, PxU32 count);
    PxU32 getNbMaterials() const;
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size) const;
    void setContactOffset(float offset);
    float getContactOffset() const;
    void setRestOffset(float offset);
    float getRestOffset() const;
    // The axis-aligned box of the geometry at (actor pose x local pose),
    // scaled about its centre by `inflation`.
    PxBounds3 getWorldBounds(float inflation = 1.01f) const;
    // Detaches the shape from its actor and ends it.
    void release();

    void* userData = nullptr;

protected:
    friend struct detail::ShapeCore;
    PxShape() = default;
    ~PxShape() = default;
};

// What the kit calls an actor: the base of static and dynamic rigid actors.
struct PxActorType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
    };
};

struct PxActorFlag
{
    enum Enum : PxU8
    {
        eVISUALIZATION = 1,
        eDISABLE_GRAVITY = 2,
        eSEND_SLEEP_NOTIFIES = 4,
        eDISABLE_SIMULATION = 8,
    };
};
using PxActorFlags = PxU8;

class PxRigidActor
{
public:
    PxActorType::Enum getType() const { return mType; }
    PxScene* getScene() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    PxTransform getGlobalPose() const;
    // A shape with one material per entry (the first one takes part in
    // contacts) and the given flags; null (with a report) for a bad geometry
    // or no material.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION);
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION)
    {
        PxMaterial* one = const_cast<PxMaterial*>(&material);
        return createShape(geometry, &one, 1, flags);
    }
    // Ends the shape; with `wakeOnLostTouch` the bodies it touched wake.
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const;
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start = 0) const;
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    PxActorFlags getActorFlags() const;
    // Leaves its scene (reports that touched it carry the removed flags) and
    // ends the actor with its shapes.
    void release();

    void* userData = nullptr;

protected:
    friend struct detail::ActorCore;
    explicit PxRigidActor(PxActorType::Enum type) : mType(type) {}
    ~PxRigidActor() = default;
    detail::ActorCore& core() const { return *mCore; }
    PxActorType::Enum mType;
    detail::ActorCore* mCore = nullptr;
};

class PxRigidStatic : public PxRigidActor
{
private:
    friend struct detail::ActorCore;
    PxRigidStatic() : PxRigidActor(PxActorType::eRIGID_STATIC) {}
};

struct PxRigidBodyFlag
{
    enum Enum : PxU8
    {
        eKINEMATIC = 1,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
        eENABLE_CCD = 4,
    };
};
using PxRigidBodyFlags = PxU8;

struct PxForceMode
{
    enum Enum : PxU32
    {
        eFORCE = 0,
        eIMPULSE = 1,
        eVELOCITY_CHANGE = 2,
        eACCELERATION = 3,
    };
};

class PxRigidDynamic : public PxRigidActor
{
public:
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const;
    void setMass(float mass);
    float getMass() const;
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxVec3 getMassSpaceInertiaTensor() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getLinearVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void setLinearDamping(float damping);
    float getLinearDamping() const;
    void setAngularDamping(float damping);
    float getAngularDamping() const;
    void setMaxAngularVelocity(float velocity);
    float getMaxAngularVelocity() const;
    // Stored and read back.
    void setMaxDepenetrationVelocity(float velocity);
    float getMaxDepenetrationVelocity() const;
    void setSleepThreshold(float threshold);
    float getSleepThreshold() const;
    void setWakeCounter(float seconds);
    float getWakeCounter() const;
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    // The scene's solver runs the largest sum of the two counts over its awake
    // bodies, and at least 10 iterations (what the rigid-body library needs
    // to hold a stack).
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1);
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    void setRigidBodyFlags(PxRigidBodyFlags flags);
    PxRigidBodyFlags getRigidBodyFlags() const;
    // A kinematic body moves to the target in the next step, with the
    // velocity that reaches it in that step; refused for a non-kinematic
    // body or one outside a scene.
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;

private:
    friend struct detail::ActorCore;
    PxRigidDynamic() : PxRigidActor(PxActorType::eRIGID_DYNAMIC) {}
};

// The one physics object: creates scenes, actors and materials.
class PxPhysics
{
public:
    // The one scene of the process; null (with a report) while another lives.
    PxScene* createScene(const PxSceneDesc& desc);
    // Null (with a report) for a bad pose or past the actor limit.
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // At most `limit` live actors (0, the default: no limit of the kit's
    // own); the creations past it are refused. For tests of what runs out.
    void setActorLimit(PxU32 limit);
    PxU32 getActorLimit() const;
    // Null (with a report) for non-finite or negative values and past 65535
    // live materials. The first material made is number 0 of the list.
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    PxU32 getNbMaterials() const;
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start = 0) const;
    const PxTolerancesScale& getTolerancesScale() const;
    // Every scene, actor and material must be released first.
    void release();

protected:
    friend struct detail::PhysicsCore;
    PxPhysics() = default;
    ~PxPhysics() = default;
};

// The physics object; null (with a report) without a foundation, for another
// version or while one exists. The last two arguments are accepted and
// ignored (no allocation tracking, no profiling).
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);

// The version number of the rigid-body library the kit runs on (324 for 3.24).
PxU32 PxGetRigidBodyLibraryVersion();

// The live material limit.
constexpr PxU32 PX_MAX_MATERIALS = 65535;

} // namespace orvexpx
