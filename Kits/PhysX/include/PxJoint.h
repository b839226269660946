#pragma once

// The physics kit's joints: a revolute joint (one turning axis with limits
// and a motor), a six-degree-of-freedom joint (per-axis locked, limited or
// free motions, limits, drives with a target pose and velocities), a fixed
// joint and a distance joint (minimum and maximum distance, spring), each
// between two actors or an actor and the world (a null actor).
//
// Kit conventions the engine relies on:
// - each actor carries a local frame (a pose relative to the actor); the
//   joint's x axis is the frame's x axis (the turning axis of a revolute
//   joint, the twist of a six-degree joint), its y axis the secondary axis;
// - angles are radians; the angle of a revolute joint is the turn of actor
//   1's frame relative to actor 0's about the x axis, its drive velocity the
//   rate of that angle;
// - a joint breaks after a step in which the linear force it applied was
//   longer than its break force, or the torque (about actor 0's frame
//   origin) longer than its break torque: it gets eBROKEN, stops acting and
//   is reported in the next fetch (`onConstraintBreak`, the joint as external
//   reference); `PxConstraint::getForce` answers the last step's force;
// - the six-degree joint's limits are per axis (a linear limit bounds each
//   limited axis to +-value, the swing cone each swing to its angle); a
//   limit with a stiffness or damping is a spring beyond it (a force on the
//   linear axes, a torque on the twist and swing axes); drives are springs
//   towards the target pose with their damping, velocity drives motors up
//   to their force limit;
// - projection tolerances and limit restitution are stored and read back
//   (the solver needs no projection); bounce thresholds, contact distances
//   and the minimum response threshold likewise.
// A joint acts only while each of its non-null actors is in the scene and at
// least one of them is dynamic. Releasing an actor detaches it from its
// joints (they then join the world on that side).
//
// Threading: as every kit object: one thread, never while the scene steps.
// Ownership: the physics object owns its joints until `release`.

#include "Kits/PhysX/include/PxPhysics.h"

#include <cfloat>

namespace orvexpx
{
namespace detail
{
struct JointCore;
}

constexpr float PX_MAX_F32 = FLT_MAX;

struct PxJointActorIndex
{
    enum Enum : PxU32
    {
        eACTOR0 = 0,
        eACTOR1 = 1,
    };
};

struct PxConstraintFlag
{
    enum Enum : PxU16
    {
        eBROKEN = 1 << 0,
        ePROJECT_TO_ACTOR0 = 1 << 1,
        ePROJECT_TO_ACTOR1 = 1 << 2,
        ePROJECTION = ePROJECT_TO_ACTOR0 | ePROJECT_TO_ACTOR1,
        eCOLLISION_ENABLED = 1 << 3,
        eREPORTING = 1 << 4,
        eVISUALIZATION = 1 << 5,
        eDISABLE_PREPROCESSING = 1 << 8,
    };
};
using PxConstraintFlags = PxU16;

struct PxJointType
{
    enum Enum : PxU32
    {
        eREVOLUTE = 1,
        eD6 = 2,
        eFIXED = 3,
        eDISTANCE = 4,
    };
};

// The solver side of a joint.
class PxConstraint
{
public:
    // The linear force and the torque the joint applied in the last step
    // (world space; zero before the first step).
    void getForce(PxVec3& linear, PxVec3& angular) const;
    void setMinResponseThreshold(float threshold);
    float getMinResponseThreshold() const;
    PxConstraintFlags getFlags() const;

private:
    friend struct detail::JointCore;
    PxConstraint() = default;
    detail::JointCore* mCore = nullptr;
};

class PxJoint
{
public:
    PxJointType::Enum getConcreteType() const;
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const;
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const;
    // Thresholds of at least 0 (the largest float never breaks).
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    // eBROKEN is the kit's: it cannot be set or cleared.
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    void setConstraintFlags(PxConstraintFlags flags);
    PxConstraintFlags getConstraintFlags() const;
    PxConstraint* getConstraint() const;
    // Stored and read back.
    void setProjectionLinearTolerance(float tolerance);
    float getProjectionLinearTolerance() const;
    void setProjectionAngularTolerance(float tolerance);
    float getProjectionAngularTolerance() const;
    void release();

    void* userData = nullptr;

protected:
    friend struct detail::JointCore;
    PxJoint() = default;
    ~PxJoint() = default;
    detail::JointCore& core() const { return *mCore; }
    detail::JointCore* mCore = nullptr;
};

struct PxJointLimitParameters
{
    float restitution = 0;
    float bounceThreshold = 0;
    float stiffness = 0;
    float damping = 0;
    float contactDistance = 0;
    bool isSoft() const { return stiffness > 0 || damping > 0; }
};

struct PxJointLinearLimit : PxJointLimitParameters
{
    float value = PX_MAX_F32;
    PxJointLinearLimit() = default;
    explicit PxJointLinearLimit(float extent, float contactDist = 0.01f) : value(extent)
    {
        contactDistance = contactDist;
    }
};

struct PxJointAngularLimitPair : PxJointLimitParameters
{
    float upper = 0;
    float lower = 0;
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float contactDist = 0.1f)
        : upper(upperLimit), lower(lowerLimit)
    {
        contactDistance = contactDist;
    }
};

struct PxJointLimitCone : PxJointLimitParameters
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
    PxJointLimitCone() = default;
    PxJointLimitCone(float y, float z, float contactDist = 0.1f) : yAngle(y), zAngle(z)
    {
        contactDistance = contactDist;
    }
};

struct PxRevoluteJointFlag
{
    enum Enum : PxU16
    {
        eLIMIT_ENABLED = 1 << 0,
        eDRIVE_ENABLED = 1 << 1,
        eDRIVE_FREESPIN = 1 << 2,
    };
};
using PxRevoluteJointFlags = PxU16;

class PxRevoluteJoint : public PxJoint
{
public:
    // The turn of actor 1's frame relative to actor 0's about x, (-pi, pi].
    float getAngle() const;
    // The rate of that angle.
    float getVelocity() const;
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const;
    void setDriveVelocity(float velocity);
    float getDriveVelocity() const;
    void setDriveForceLimit(float limit);
    float getDriveForceLimit() const;
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    void setRevoluteJointFlags(PxRevoluteJointFlags flags);
    PxRevoluteJointFlags getRevoluteJointFlags() const;
};

struct PxD6Axis
{
    enum Enum : PxU32
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6,
    };
};

struct PxD6Motion
{
    enum Enum : PxU32
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2,
    };
};

struct PxD6Drive
{
    enum Enum : PxU32
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6,
    };
};

struct PxD6JointDrive
{
    float stiffness = 0;
    float damping = 0;
    float forceLimit = PX_MAX_F32;
    PxU32 flags = 0;
    PxD6JointDrive() = default;
    PxD6JointDrive(float driveStiffness, float driveDamping, float driveForceLimit, PxU32 driveFlags = 0)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit), flags(driveFlags)
    {
    }
};

class PxD6Joint : public PxJoint
{
public:
    // New joints start with every axis locked.
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const;
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const;
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const;
    void setSwingLimit(const PxJointLimitCone& limit);
    PxJointLimitCone getSwingLimit() const;
    void setDrive(PxD6Drive::Enum drive, const PxD6JointDrive& value);
    PxD6JointDrive getDrive(PxD6Drive::Enum drive) const;
    // The target of actor 1's frame relative to actor 0's.
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const;
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular);
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const;
};

class PxFixedJoint : public PxJoint
{
};

struct PxDistanceJointFlag
{
    enum Enum : PxU16
    {
        eMAX_DISTANCE_ENABLED = 1 << 1,
        eMIN_DISTANCE_ENABLED = 1 << 2,
        eSPRING_ENABLED = 1 << 3,
    };
};
using PxDistanceJointFlags = PxU16;

// Keeps the distance between the two frame origins within [minimum,
// maximum]: hard, or with eSPRING_ENABLED a spring of the stiffness and
// damping that pulls back by the distance outside the range. The tolerance
// is stored and read back.
class PxDistanceJoint : public PxJoint
{
public:
    float getDistance() const;
    void setMinDistance(float distance);
    float getMinDistance() const;
    void setMaxDistance(float distance);
    float getMaxDistance() const;
    void setTolerance(float tolerance);
    float getTolerance() const;
    void setStiffness(float stiffness);
    float getStiffness() const;
    void setDamping(float damping);
    float getDamping() const;
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    void setDistanceJointFlags(PxDistanceJointFlags flags);
    PxDistanceJointFlags getDistanceJointFlags() const;
};

// Each joins actor 0 (at frame 0) and actor 1 (at frame 1); one of the
// actors may be null (the world). Null (with a report) for two null actors,
// one actor twice or frames that are not valid poses.
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1);
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);

} // namespace orvexpx
