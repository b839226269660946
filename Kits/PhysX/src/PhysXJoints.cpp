// The kit's joints over the rigid-body library's constraints: revolute on
// btHingeConstraint, six degrees on btGeneric6DofSpring2Constraint, fixed on
// btFixedConstraint, distance on a constraint of our own (one row along the
// line between the two frame origins, acting outside [minimum, maximum]).

#include "Kits/PhysX/src/PhysXInternal.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

namespace orvexpx
{
using namespace detail;

namespace
{
// Upper end of the range angles are wrapped into. Twice an atan2 lies within a full turn either
// way, so a single correction of 2 * kPi brings it into (-kPi, kPi].
constexpr float kPi = 3.1415927f;
// The library's swing about the middle axis of its angle order must stay
// inside a quarter turn.
constexpr float kMaxMiddleSwing = 1.55f;

// Reports a refusal under the name passed in `what` and returns false. Callers test this before
// storing anything, so a refused pose leaves the joint as it was.
bool CheckFrame(const PxTransform& pose, const char* what)
{
    if (pose.isValid())
        return true;
    ORVEXPX_REFUSE("%s: the frame is not a valid pose", what);
    return false;
}

// Turns away NaN and both infinities but lets negative values through. Setters that need a lower
// bound of 0 use a check of their own.
bool CheckValue(float value, const char* what)
{
    if (std::isfinite(value))
        return true;
    ORVEXPX_REFUSE("%s: the value is not finite", what);
    return false;
}

// The library's hinge turns about the frame's z axis; the kit's about x.
const btTransform& HingeAxisTurn()
{
    // A quarter turn about y carries z onto x. Multiplying a joint frame by it on the right gives
    // a frame at the same origin whose z axis is the old x axis, which is what the hinge needs.
    static const btTransform turn(btQuaternion(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    return turn;
}

// A null actor stands for the world: the default pose is used for it, so a joint frame given for
// that side is read as world coordinates.
PxTransform ActorPose(const ActorCore* a)
{
    return a == nullptr ? PxTransform() : a->GlobalPose();
}

// Keeps two frame origins within [minimum, maximum] with a hard row.
class DistanceConstraint : public btTypedConstraint
{
public:
    // The pivots are relative to each body's centre of mass, not to the actor's origin. The joint
    // is held by reference, so this constraint must be deleted before its JointCore;
    // JointCore::Destroy does so by calling Unbuild first.
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB,
                       const JointCore& joint)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB), m_Joint(joint)
    {
    }

    // Asks for one solver row while the distance is out of range and for none otherwise, so inside
    // the range the joint costs no row and exerts no force. The null arguments skip the vectors,
    // which are not needed for the count.
    void getInfo1(btConstraintInfo1* info) override
    {
        info->m_numConstraintRows = ErrorNow(nullptr, nullptr, nullptr, nullptr) != 0 ? 1 : 0;
        info->nub = info->m_numConstraintRows == 1 ? 5 : 6;
    }

    // Fills the row for motion along n, the direction from A's pivot to B's. Body A gets +n and
    // body B gets -n, so a positive impulse draws them together and a negative one drives them
    // apart. The sign of the error therefore decides which half of the impulse range is open.
    void getInfo2(btConstraintInfo2* info) override
    {
        btVector3 a1, a2, n;
        btScalar error = ErrorNow(&a1, &a2, &n, nullptr);
        btVector3* j1 = reinterpret_cast<btVector3*>(info->m_J1linearAxis);
        j1->setValue(n.x(), n.y(), n.z());
        // The angular part is lever arm cross direction, which makes the row act on the velocity
        // of the pivot point and not on that of the centre of mass.
        btVector3 c1 = a1.cross(n);
        info->m_J1angularAxis[0] = c1.x(), info->m_J1angularAxis[1] = c1.y(), info->m_J1angularAxis[2] = c1.z();
        if (info->m_J2linearAxis != nullptr)
        {
            info->m_J2linearAxis[0] = -n.x(), info->m_J2linearAxis[1] = -n.y(), info->m_J2linearAxis[2] = -n.z();
            btVector3 c2 = -a2.cross(n);
            info->m_J2angularAxis[0] = c2.x(), info->m_J2angularAxis[1] = c2.y(), info->m_J2angularAxis[2] = c2.z();
        }
        // The row wants a closing speed, not a length. With a maximum of 2 and a length of 2.5 the
        // error is 0.5; at 60 steps a second and an erp of 0.2 the row asks for 0.5 * 60 * 0.2 = 6
        // units per second.
        info->m_constraintError[0] = info->fps * info->erp * error;
        // Outside the maximum the row pulls only, inside the minimum it pushes.
        if (error > 0)
            info->m_lowerLimit[0] = 0, info->m_upperLimit[0] = SIMD_INFINITY;
        else
            info->m_lowerLimit[0] = -SIMD_INFINITY, info->m_upperLimit[0] = 0;
    }

    // The base class declares both parameter calls pure virtual, so they have to exist. This
    // constraint has no tunable parameters: writes are ignored and reads give 0.
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    // The distance outside the range (positive beyond the maximum), 0 inside.
    btScalar ErrorNow(btVector3* a1, btVector3* a2, btVector3* n, btScalar*) const
    {
        // With the spring enabled the hard row vanishes and JointCore::ApplySpringForces acts
        // instead. Both places test the same flag, so the two never act in the same step.
        if (m_Joint.distanceFlags & PxDistanceJointFlag::eSPRING_ENABLED)
            return 0;
        const btTransform& ta = m_rbA.getCenterOfMassTransform();
        const btTransform& tb = m_rbB.getCenterOfMassTransform();
        // Turned into world axes but still measured from the centres of mass, which is the form
        // the row's angular part needs.
        btVector3 ra = ta.getBasis() * m_PivotA, rb = tb.getBasis() * m_PivotB;
        btVector3 d = (tb.getOrigin() + rb) - (ta.getOrigin() + ra);
        btScalar length = d.length();
        btScalar error = 0;
        // The comparisons are strict, so a length exactly on a limit gives 0 and no row. The
        // maximum is tested first and wins if the two limits overlap: with minimum 3, maximum 2
        // and length 2.5 the error is +0.5.
        if ((m_Joint.distanceFlags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && length > m_Joint.maxDistance)
            error = length - m_Joint.maxDistance;
        else if ((m_Joint.distanceFlags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && length < m_Joint.minDistance)
            error = length - m_Joint.minDistance;
        // When the two origins coincide there is no direction to divide out. An arbitrary x axis
        // then lets a minimum distance still push the bodies apart.
        if (a1 != nullptr)
        {
            *a1 = ra, *a2 = rb;
            *n = length > SIMD_EPSILON ? d / length : btVector3(1, 0, 0);
        }
        return error;
    }

    btVector3 m_PivotA, m_PivotB;
    // Limits and flags are read through this reference at each solve. That is why the distance
    // setters can change them without marking the joint dirty.
    const JointCore& m_Joint;
};

// The rotation as the library's six-degree constraint measures it: x-y-z
// angles of the transposed matrix, so a turn of actor 1 by +a about x reads
// -a (its limits and targets are therefore mirrored).
btVector3 LibraryAngles(const PxQuat& q)
{
    // For a turn of 0.3 about x, m[2][1] is sin 0.3 and m[2][2] is cos 0.3, so the first angle
    // comes out as -0.3 and the others as 0. The clamp is needed because rounding can push the
    // sine slightly past 1, and asin would then return NaN.
    btMatrix3x3 m(ToBt(q));
    btScalar sy = std::clamp(m[2][0], btScalar(-1), btScalar(1));
    return btVector3(std::atan2(-m[2][1], m[2][2]), std::asin(sy), std::atan2(-m[1][0], m[0][0]));
}

// Either gain is enough to count as driven; a force limit alone does not.
bool IsDriven(const PxD6JointDrive& drive)
{
    return drive.stiffness > 0 || drive.damping > 0;
}

// Copies the joint's motions, limits and drives into the constraint. It expects a freshly made
// one: springs and motors are switched on here but never off, so the setters for these values mark
// the joint dirty to get a new constraint. For the library, equal limits lock an axis and a lower
// limit above the upper one, as in (1, -1), frees it.
void ApplyD6(btGeneric6DofSpring2Constraint& c, const JointCore& j)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // The linear limit is one value used both ways: 0.5 allows -0.5 to 0.5 on each limited
        // axis. A soft limit leaves the axis free here, otherwise the hard stop would hold it
        // before the spring in ApplySpringForces could act.
        switch (j.motions[axis])
        {
        case PxD6Motion::eLOCKED:
            c.setLimit(axis, 0, 0);
            break;
        case PxD6Motion::eLIMITED:
            // A soft limit is a spring applied before the step.
            if (j.linearLimit.isSoft())
                c.setLimit(axis, 1, -1);
            else
                c.setLimit(axis, -j.linearLimit.value, j.linearLimit.value);
            break;
        case PxD6Motion::eFREE:
            c.setLimit(axis, 1, -1);
            break;
        }
    }
    // Only the limit handed to the library is capped: a yAngle of 2.0 is applied as 1.55, while
    // the joint keeps 2.0 and getSwingLimit returns it.
    const float swing1 = std::min(j.swingLimit.yAngle, kMaxMiddleSwing);
    // Mirroring the twist angle also swaps its ends: a twist range of -0.2 to 0.7 becomes -0.7 to
    // 0.2. The swing ranges are symmetric, so mirroring leaves them unchanged.
    const float limits[3][2] = {
        {-j.twistLimit.upper, -j.twistLimit.lower}, {-swing1, swing1}, {-j.swingLimit.zAngle, j.swingLimit.zAngle}};
    for (int k = 0; k < 3; ++k)
    {
        switch (j.motions[PxD6Axis::eTWIST + k])
        {
        case PxD6Motion::eLOCKED:
            c.setLimit(3 + k, 0, 0);
            break;
        case PxD6Motion::eLIMITED:
            // A soft limit is a spring applied before the step.
            if ((k == 0 && j.twistLimit.isSoft()) || (k > 0 && j.swingLimit.isSoft()))
                c.setLimit(3 + k, 1, -1);
            else
                c.setLimit(3 + k, limits[k][0], limits[k][1]);
            break;
        case PxD6Motion::eFREE:
            c.setLimit(3 + k, 1, -1);
            break;
        }
    }
    // Linear drives, then the angular ones: slerp when it is set, else twist
    // and swing.
    const bool slerp = IsDriven(j.drives[PxD6Drive::eSLERP]);
    // Indexed by angular axis x, y, z. Without slerp, the single swing drive serves both y and z.
    const PxD6JointDrive* angular[3] = {
        &j.drives[slerp ? PxD6Drive::eSLERP : PxD6Drive::eTWIST],
        &j.drives[slerp ? PxD6Drive::eSLERP : PxD6Drive::eSWING],
        &j.drives[slerp ? PxD6Drive::eSLERP : PxD6Drive::eSWING],
    };
    // The target rotation has to be expressed in the same mirrored angles as the limits, or the
    // springs would pull the wrong way round.
    const btVector3 targetAngles = LibraryAngles(j.drivePose.q);
    for (int axis = 0; axis < 6; ++axis)
    {
        const PxD6JointDrive& drive = axis < 3 ? j.drives[axis] : *angular[axis - 3];
        const float target = axis < 3 ? j.drivePose.p[axis] : targetAngles[axis - 3];
        // Angular velocities are negated to match the mirrored angles; linear ones pass through
        // unchanged.
        const float velocity = axis < 3 ? j.driveLinearVelocity[axis] : -j.driveAngularVelocity[axis - 3];
        if (drive.stiffness > 0)
        {
            c.enableSpring(axis, true);
            c.setStiffness(axis, drive.stiffness);
            c.setDamping(axis, drive.damping);
            c.setEquilibriumPoint(axis, target);
        }
        // A spring brings its own damping, so a motor is added only for a nonzero target velocity
        // or when there is no spring at all. In the second case a target of 0 makes the motor a
        // brake.
        if (drive.damping > 0 && (velocity != 0 || drive.stiffness == 0))
        {
            c.enableMotor(axis, true);
            c.setTargetVelocity(axis, velocity);
            // The motor's strength grows with the target speed but never falls below the damping
            // value. Damping 10 and velocity 3 give 30, cut to 20 by a force limit of 20; velocity
            // 0.5 gives 10.
            c.setMaxMotorForce(axis, std::min(drive.forceLimit, drive.damping * std::max(1.0f, std::fabs(velocity))));
        }
    }
}
} // namespace

namespace detail
{
// Makes the core and the public joint object, links them and adds the core to the physics-wide
// list. All arguments are checked before anything is allocated, so a refused call returns null and
// leaves nothing behind. No constraint exists yet: SceneCore::PrepareJoints builds it.
JointCore* JointCore::Create(PxJointType::Enum type, PxRigidActor* actor0, const PxTransform& frame0,
                             PxRigidActor* actor1, const PxTransform& frame1)
{
    // One null actor means the world. Two would leave nothing to move.
    if (actor0 == nullptr && actor1 == nullptr)
    {
        ORVEXPX_REFUSE("PxJointCreate: a joint needs at least one actor");
        return nullptr;
    }
    if (actor0 == actor1)
    {
        ORVEXPX_REFUSE("PxJointCreate: the two actors are the same");
        return nullptr;
    }
    if (!CheckFrame(frame0, "PxJointCreate") || !CheckFrame(frame1, "PxJointCreate"))
        return nullptr;
    PhysicsCore* physics = LivePhysics();
    JointCore* j = KitNew<JointCore>("PxJoint");
    if (j == nullptr)
        return nullptr;
    void* p = nullptr;
    switch (type)
    {
    case PxJointType::eREVOLUTE:
        p = new (KitAllocate(sizeof(PxRevoluteJoint), "PxRevoluteJoint")) PxRevoluteJoint();
        break;
    case PxJointType::eD6:
        p = new (KitAllocate(sizeof(PxD6Joint), "PxD6Joint")) PxD6Joint();
        break;
    case PxJointType::eFIXED:
        p = new (KitAllocate(sizeof(PxFixedJoint), "PxFixedJoint")) PxFixedJoint();
        break;
    case PxJointType::eDISTANCE:
        p = new (KitAllocate(sizeof(PxDistanceJoint), "PxDistanceJoint")) PxDistanceJoint();
        break;
    }
    j->joint = static_cast<PxJoint*>(p);
    // Both public objects point back at the core, and their methods work on its state. The
    // constraint object is a member of the core, while the joint object is a separate allocation
    // that Destroy has to free.
    j->joint->mCore = j;
    j->constraintObject.mCore = j;
    j->type = type;
    j->actors[0] = actor0 != nullptr ? &ActorCore::Of(*actor0) : nullptr;
    j->actors[1] = actor1 != nullptr ? &ActorCore::Of(*actor1) : nullptr;
    j->frames[0] = frame0;
    j->frames[1] = frame1;
    // The list spans all scenes. PrepareJoints and FinishJoints walk it and pick out the joints
    // that concern their own scene.
    physics->joints.push_back(j);
    return j;
}

// The order matters. The constraint goes first because it refers to the core's feedback and, for a
// distance joint, to the core itself. Then the core leaves the list, so no later walk can meet it.
// The joint object was made by placement new, so it is destroyed by hand and then freed, and the
// core goes last because it holds the pointer to it.
void JointCore::Destroy(JointCore* j)
{
    j->Unbuild();
    KitVector<JointCore*>& joints = PhysicsCore::Get().joints;
    joints.erase(std::remove(joints.begin(), joints.end(), j), joints.end());
    j->joint->~PxJoint();
    KitFree(j->joint);
    KitDelete(j);
}

// The frame of side k in world space. For a null actor this is the stored frame itself.
PxTransform JointCore::WorldFrame(int k) const
{
    return ActorPose(actors[k]) * frames[k];
}

// Decides whether the joint takes part in this scene's step: it is not broken, every actor it has
// is in this scene, and at least one is dynamic. A dynamic actor joined to the world passes; a
// static actor joined to the world does not.
bool JointCore::Acts(const SceneCore& scene) const
{
    if (IsBroken())
        return false;
    bool dynamic = false;
    for (const ActorCore* a : actors)
    {
        if (a == nullptr)
            continue;
        if (a->scene != &scene)
            return false;
        dynamic = dynamic || a->IsDynamic();
    }
    return dynamic;
}

// Tells whether the existing constraint can be used again. Build bakes the mass pose of a dynamic
// actor and the world pose of any other into the constraint's frames, so moving a static actor or
// shifting a mass centre calls for a rebuild even though no joint setter was called.
bool JointCore::BuiltInStep() const
{
    if (constraint == nullptr || dirty)
        return false;
    for (int k = 0; k < 2; ++k)
    {
        const ActorCore* a = actors[k];
        const PxTransform against = a == nullptr ? PxTransform() : (a->IsDynamic() ? a->massPose : a->pose);
        if (!(against == builtAgainst[k]))
            return false;
    }
    return true;
}

void JointCore::Build(SceneCore& scene)
{
    // Takes a previous constraint out of its world and deletes it, so that a rebuild neither leaks
    // it nor leaves two acting at once.
    Unbuild();
    btRigidBody* bodies[2];
    btTransform local[2];
    for (int k = 0; k < 2; ++k)
    {
        const ActorCore* a = actors[k];
        if (a != nullptr && a->IsDynamic())
        {
            bodies[k] = a->body;
            builtAgainst[k] = a->massPose;
            // The library measures frames from the centre of mass, the kit from the actor's
            // origin. With the mass centre at x = 1, unrotated, and the frame at x = 3, the local
            // frame lies at x = 2.
            local[k] = ToBt(a->massPose.getInverse() * frames[k]);
        }
        else
        {
            // The world, or a static actor's frame placed in the world.
            bodies[k] = &btTypedConstraint::getFixedBody();
            builtAgainst[k] = a != nullptr ? a->pose : PxTransform();
            local[k] = ToBt(builtAgainst[k] * frames[k]);
        }
    }
    switch (type)
    {
    case PxJointType::eREVOLUTE:
    {
        // Both frames get the same turn, so the two hinge axes still match and the zero angle
        // stays where the joint frames agree. The limit is copied in here, so changing it or its
        // flag needs a rebuild.
        auto* hinge =
            new btHingeConstraint(*bodies[0], *bodies[1], local[0] * HingeAxisTurn(), local[1] * HingeAxisTurn(), true);
        if (revoluteFlags & PxRevoluteJointFlag::eLIMIT_ENABLED)
            hinge->setLimit(revoluteLimit.lower, revoluteLimit.upper);
        else
            hinge->setLimit(1, -1);
        constraint = hinge;
        break;
    }
    case PxJointType::eD6:
    {
        // The rotation order must remain x-y-z, because LibraryAngles computes the drive targets
        // for that order.
        auto* d6 = new btGeneric6DofSpring2Constraint(*bodies[0], *bodies[1], local[0], local[1], RO_XYZ);
        ApplyD6(*d6, *this);
        constraint = d6;
        break;
    }
    case PxJointType::eFIXED:
        constraint = new btFixedConstraint(*bodies[0], *bodies[1], local[0], local[1]);
        break;
    case PxJointType::eDISTANCE:
        // Only the origins are passed on; the rotation of the frames plays no part in a distance
        // joint.
        constraint = new DistanceConstraint(*bodies[0], *bodies[1], local[0].getOrigin(), local[1].getOrigin(), *this);
        break;
    }
    // Cleared so that forces from an earlier constraint are not read as new ones. The solver
    // writes through this address, so the core must not move while a constraint exists.
    feedback = btJointFeedback();
    constraint->setJointFeedback(&feedback);
    constraint->enableFeedback(true);
    // The library's shared world body keeps no list of linked constraints.
    const bool twoBodies =
        bodies[0] != &btTypedConstraint::getFixedBody() && bodies[1] != &btTypedConstraint::getFixedBody();
    // The second argument turns off collisions between the two linked bodies. It can be set only
    // when the constraint is added, which is why a change of eCOLLISION_ENABLED marks the joint
    // dirty.
    scene.world->addConstraint(constraint, twoBodies && (flags & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
    builtIn = &scene;
    dirty = false;
}

// Removes and deletes the constraint, if there is one; a repeated call does nothing. It keeps the
// force and torque last collected, so a joint that has just broken still reports the load that
// broke it.
void JointCore::Unbuild()
{
    if (constraint == nullptr)
        return;
    // This has to come before the delete, since the world would otherwise keep a dangling pointer.
    // Removal also touches both bodies, so they must still exist.
    if (builtIn != nullptr)
        builtIn->world->removeConstraint(constraint);
    delete constraint;
    constraint = nullptr;
    builtIn = nullptr;
    dirty = true;
}

// Returns how fast actor 1's frame origin moves away from actor 0's along n. With speeds along n
// of 1 for actor 0 and 3 for actor 1 the result is 2. As a side effect it fills the lever arms
// that Pull needs, but only for simulated actors; the other entries stay unset.
float JointCore::SeparationRate(const PxVec3& n, btVector3 offsets[2]) const
{
    const PxVec3 points[2] = {WorldFrame(0).p, WorldFrame(1).p};
    float rate = 0;
    for (int k = 0; k < 2; ++k)
    {
        const ActorCore* a = actors[k];
        if (a == nullptr || !a->IsSimulated())
            continue;
        offsets[k] = ToBt(points[k]) - a->body->getCenterOfMassPosition();
        // Velocity of the frame origin, not of the centre of mass: the spin adds to it through the
        // lever arm.
        const btVector3 v = a->body->getLinearVelocity() + a->body->getAngularVelocity().cross(offsets[k]);
        rate += (k == 0 ? -1.0f : 1.0f) * FromBt(v).dot(n);
    }
    return rate;
}

// Applies equal and opposite forces at the two frame origins. A positive pull draws the actors
// together along n, a negative one pushes them apart. Call SeparationRate first: this reads
// offsets only for simulated actors, the same ones that method fills. Sleeping bodies get no
// force.
void JointCore::Pull(const PxVec3& n, float pull, const btVector3 offsets[2]) const
{
    for (int k = 0; k < 2; ++k)
    {
        const ActorCore* a = actors[k];
        if (a == nullptr || !a->IsSimulated() || a->asleep)
            continue;
        a->body->applyForce(ToBt(n * (k == 0 ? pull : -pull)), offsets[k]);
    }
}

// Spring torque about the twist axis once the twist leaves a soft limit. ApplyD6 leaves that axis
// free, so nothing else holds it.
void JointCore::ApplySoftTwist(const PxTransform& frame0)
{
    const PxQuat relative = frame0.q.getConjugate() * WorldFrame(1).q;
    // A quaternion and its negative are the same rotation but give different raw angles. A twist
    // of 0.2 stored with the signs flipped gives about -6.083 here, and adding a full turn below
    // restores 0.2.
    float twist = 2 * std::atan2(relative.x, relative.w);
    if (twist > kPi)
        twist -= 2 * kPi;
    else if (twist <= -kPi)
        twist += 2 * kPi;
    // Signed overshoot: with an upper limit of 0.5 and a twist of 0.7 it is 0.2. A stiffness of
    // 100 then gives a torque of 20 about the axis on actor 0 and -20 on actor 1, turning both
    // back towards the limit.
    float excess = 0;
    if (twist > twistLimit.upper)
        excess = twist - twistLimit.upper;
    else if (twist < twistLimit.lower)
        excess = twist - twistLimit.lower;
    if (excess == 0)
        return;
    const PxVec3 axis = frame0.q.rotate(PxVec3(1, 0, 0));
    // A side that is not simulated keeps the default value and has to count as standing still, so
    // this relies on PxVec3 starting at zero.
    PxVec3 w[2];
    for (int k = 0; k < 2; ++k)
        if (actors[k] != nullptr && actors[k]->IsSimulated())
            w[k] = FromBt(actors[k]->body->getAngularVelocity());
    // Damping opposes the relative spin about the axis, and acts only while the limit is exceeded
    // because of the early return above.
    const float torque = twistLimit.stiffness * excess + twistLimit.damping * (w[1] - w[0]).dot(axis);
    for (int k = 0; k < 2; ++k)
    {
        const ActorCore* a = actors[k];
        if (a != nullptr && a->IsSimulated() && !a->asleep)
            a->body->applyTorque(ToBt(axis * (k == 0 ? torque : -torque)));
    }
}

// The swing counterpart of ApplySoftTwist, handling y and z one after the other, each with its own
// limit and torque.
void JointCore::ApplySoftSwing(const PxTransform& frame0)
{
    // The swing of actor 1's x axis seen from actor 0's frame, about y and z.
    const PxVec3 x = (frame0.q.getConjugate() * WorldFrame(1).q).rotate(PxVec3(1, 0, 0));
    // A turn by +a about y sends the x axis to (cos a, 0, -sin a), hence the minus sign in the
    // first angle. A turn by +a about z sends it to (cos a, sin a, 0).
    const float angles[2] = {std::atan2(-x.z, x.x), std::atan2(x.y, x.x)};
    const float limits[2] = {swingLimit.yAngle, swingLimit.zAngle};
    const PxD6Axis::Enum axes[2] = {PxD6Axis::eSWING1, PxD6Axis::eSWING2};
    for (int k = 0; k < 2; ++k)
    {
        // The soft limit is shared by both swings, but each axis has its own motion, so a free or
        // locked one must be skipped here.
        if (motions[axes[k]] != PxD6Motion::eLIMITED || std::fabs(angles[k]) <= limits[k])
            continue;
        // Keeps the sign of the swing: an angle of -0.6 with a limit of 0.4 gives -0.2, so the
        // torque also turns back from the negative side.
        const float excess = angles[k] - std::copysign(limits[k], angles[k]);
        PxVec3 unit;
        // Swing 0 turns about y, which is component 1, and swing 1 about z, which is component 2.
        unit[k + 1] = 1;
        const PxVec3 axis = frame0.q.rotate(unit);
        PxVec3 w[2];
        for (int side = 0; side < 2; ++side)
            if (actors[side] != nullptr && actors[side]->IsSimulated())
                w[side] = FromBt(actors[side]->body->getAngularVelocity());
        const float torque = swingLimit.stiffness * excess + swingLimit.damping * (w[1] - w[0]).dot(axis);
        for (int side = 0; side < 2; ++side)
        {
            const ActorCore* a = actors[side];
            if (a != nullptr && a->IsSimulated() && !a->asleep)
                a->body->applyTorque(ToBt(axis * (side == 0 ? torque : -torque)));
        }
    }
}

// Applies the parts of a joint that are springs and not solver rows: soft limits of a six-degree
// joint and the spring of a distance joint. Other joints pass through untouched. PrepareJoints
// calls it for each acting joint, after the constraint is up to date.
void JointCore::ApplySpringForces()
{
    btVector3 offsets[2];
    if (type == PxJointType::eD6)
    {
        const PxTransform frame0 = WorldFrame(0);
        if (motions[PxD6Axis::eTWIST] == PxD6Motion::eLIMITED && twistLimit.isSoft())
            ApplySoftTwist(frame0);
        if (swingLimit.isSoft())
            ApplySoftSwing(frame0);
        // Soft linear limits: a spring on each limited axis beyond the limit.
        if (!linearLimit.isSoft())
            return;
        // Offset of actor 1's frame origin from actor 0's, measured below along the axes of actor
        // 0's frame.
        const PxVec3 d = WorldFrame(1).p - frame0.p;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (motions[axis] != PxD6Motion::eLIMITED)
                continue;
            PxVec3 unit;
            unit[axis] = 1;
            const PxVec3 n = frame0.q.rotate(unit);
            const float along = d.dot(n);
            if (std::fabs(along) <= linearLimit.value)
                continue;
            // With a limit of 1 and an offset of -1.25 the stretch is -0.25. A stiffness of 80
            // gives a pull of -20, which moves actor 0 along -n towards actor 1 and actor 1 back
            // along +n.
            const float stretch = along - std::copysign(linearLimit.value, along);
            Pull(n, linearLimit.stiffness * stretch + linearLimit.damping * SeparationRate(n, offsets), offsets);
        }
        return;
    }
    if (type != PxJointType::eDISTANCE || (distanceFlags & PxDistanceJointFlag::eSPRING_ENABLED) == 0)
        return;
    const PxVec3 d = WorldFrame(1).p - WorldFrame(0).p;
    const float length = d.magnitude();
    float stretch = 0;
    // The same range test as in DistanceConstraint, so switching the spring on or off changes how
    // a limit is enforced but not where it lies.
    if ((distanceFlags & PxDistanceJointFlag::eMAX_DISTANCE_ENABLED) && length > maxDistance)
        stretch = length - maxDistance;
    else if ((distanceFlags & PxDistanceJointFlag::eMIN_DISTANCE_ENABLED) && length < minDistance)
        stretch = length - minDistance;
    // Without a usable direction the spring applies nothing, unlike the hard row, which falls back
    // to the x axis.
    if (stretch == 0 || length <= 1e-9f)
        return;
    const PxVec3 n = d * (1 / length);
    Pull(n, stiffness * stretch + damping * SeparationRate(n, offsets), offsets);
}

// Stores the joint's load from the last solve and returns whether it exceeds a break threshold.
// The test is strict, so a load equal to the threshold holds. Without a constraint the stored
// values stay as they were.
bool JointCore::CollectForces()
{
    if (constraint == nullptr)
        return false;
    // The force on actor 0 and the torque about its frame's origin.
    const btVector3 origin = ToBt(WorldFrame(0).p);
    const btRigidBody& a = constraint->getRigidBodyA();
    const btRigidBody& b = constraint->getRigidBodyB();
    btVector3 f, t;
    // If actor 0 has no dynamic body, side A is the library's shared world body. The load is then
    // taken from side B and negated, as the two sides carry opposite forces.
    if (actors[0] != nullptr && actors[0]->IsDynamic())
    {
        f = feedback.m_appliedForceBodyA;
        // Moves the torque from the centre of mass to the frame origin. A force of 10 along y,
        // with the mass centre 2 along x from the origin, adds 2 * 10 = 20 about z.
        t = feedback.m_appliedTorqueBodyA + (a.getCenterOfMassPosition() - origin).cross(f);
    }
    else
    {
        f = -feedback.m_appliedForceBodyB;
        t = -(feedback.m_appliedTorqueBodyB +
              (b.getCenterOfMassPosition() - origin).cross(feedback.m_appliedForceBodyB));
    }
    force = FromBt(f);
    torque = FromBt(t);
    return force.magnitude() > breakForce || torque.magnitude() > breakTorque;
}

// Drops the constraints that refer to this actor's body but keeps the joints and their actors.
// PrepareJoints builds them again if Acts still holds. The body must still exist when this is
// called.
void UnbuildJointsOf(const ActorCore& actor)
{
    PhysicsCore* physics = LivePhysics();
    if (physics == nullptr)
        return;
    for (JointCore* j : physics->joints)
        if (j->actors[0] == &actor || j->actors[1] == &actor)
            j->Unbuild();
}

// Like UnbuildJointsOf, but also clears the actor's slot so that no joint keeps a pointer to it.
// The loop variable is a reference because the slot itself has to be changed.
void DetachJointsFrom(const ActorCore& actor)
{
    PhysicsCore* physics = LivePhysics();
    if (physics == nullptr)
        return;
    for (JointCore* j : physics->joints)
    {
        for (ActorCore*& a : j->actors)
        {
            if (a == &actor)
            {
                j->Unbuild();
                a = nullptr;
            }
        }
    }
}

// Runs before the solver: drops constraints of joints that do not act here, builds or rebuilds
// stale ones, then sets hinge motors and spring forces. Setters that mark a joint dirty take
// effect at this point.
void SceneCore::PrepareJoints()
{
    PhysicsCore* physics = LivePhysics();
    if (physics == nullptr)
        return;
    for (JointCore* j : physics->joints)
    {
        if (!j->Acts(*this))
        {
            j->Unbuild();
            continue;
        }
        if (!j->BuiltInStep())
            j->Build(*this);
        if (j->type == PxJointType::eREVOLUTE)
        {
            auto* hinge = static_cast<btHingeConstraint*>(j->constraint);
            bool driven = (j->revoluteFlags & PxRevoluteJointFlag::eDRIVE_ENABLED) != 0;
            // A free-spinning drive only drives: it lets a joint that turns
            // faster the same way go on.
            if (driven && (j->revoluteFlags & PxRevoluteJointFlag::eDRIVE_FREESPIN) != 0)
            {
                const float velocity = static_cast<PxRevoluteJoint*>(j->joint)->getVelocity();
                // With a drive velocity of 5, a joint turning at 7 is left alone, while one at 3
                // or -7 is driven. A drive velocity of 0 makes the product 0, so the motor stays
                // on and brakes.
                driven = !(velocity * j->driveVelocity > 0 && std::fabs(velocity) > std::fabs(j->driveVelocity));
            }
            // The motor takes the largest impulse per step, not a force: a limit of 600 at 1/60 s
            // becomes 10. The min brings an infinite limit down to the library's own largest
            // value. As this is set anew each time, drive changes need no rebuild.
            hinge->enableAngularMotor(driven, j->driveVelocity, std::min(j->driveForceLimit * stepTime, SIMD_INFINITY));
        }
        j->ApplySpringForces();
    }
}

// Runs after the solver: collects the load of each joint built in this scene and breaks the
// overloaded ones. Breaking sets eBROKEN, which makes Acts refuse the joint from then on, removes
// the constraint and records the break in `breaks`.
void SceneCore::FinishJoints()
{
    PhysicsCore* physics = LivePhysics();
    if (physics == nullptr)
        return;
    for (JointCore* j : physics->joints)
    {
        if (j->builtIn != this || !j->CollectForces())
            continue;
        j->flags |= PxConstraintFlag::eBROKEN;
        j->Unbuild();
        PxConstraintInfo info;
        info.constraint = &j->constraintObject;
        info.externalReference = j->joint;
        info.type = j->type;
        breaks.push_back(info);
    }
}
} // namespace detail

// --- PxConstraint -------------------------------------------------------------------------------

void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    // These are the values last stored by CollectForces: the force on actor 0 and the torque about
    // its frame origin. They do not change between steps.
    linear = mCore->force;
    angular = mCore->torque;
}

void PxConstraint::setMinResponseThreshold(float threshold)
{
    if (CheckValue(threshold, "PxConstraint::setMinResponseThreshold"))
        mCore->minResponseThreshold = threshold;
}

float PxConstraint::getMinResponseThreshold() const
{
    return mCore->minResponseThreshold;
}

PxConstraintFlags PxConstraint::getFlags() const
{
    return mCore->flags;
}

// --- PxJoint ---------------------------------------------------------------------------------------

PxJointType::Enum PxJoint::getConcreteType() const
{
    return core().type;
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    if ((actor0 == nullptr && actor1 == nullptr) || actor0 == actor1)
    {
        ORVEXPX_REFUSE("PxJoint::setActors: a joint needs one actor or two different ones");
        return;
    }
    JointCore& j = core();
    // The constraint refers to the old bodies, so it is removed at once and not just marked dirty.
    // PrepareJoints builds one for the new actors.
    j.Unbuild();
    j.actors[0] = actor0 != nullptr ? &ActorCore::Of(*actor0) : nullptr;
    j.actors[1] = actor1 != nullptr ? &ActorCore::Of(*actor1) : nullptr;
}

void PxJoint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = core().actors[0] != nullptr ? core().actors[0]->actor : nullptr;
    actor1 = core().actors[1] != nullptr ? core().actors[1]->actor : nullptr;
}

// The new frame reaches the solver at the next PrepareJoints. An index beyond eACTOR1 is ignored,
// since it would write outside the two frames.
void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose)
{
    if (!CheckFrame(pose, "PxJoint::setLocalPose") || actor > PxJointActorIndex::eACTOR1)
        return;
    core().frames[actor] = pose;
    core().dirty = true;
}

PxTransform PxJoint::getLocalPose(PxJointActorIndex::Enum actor) const
{
    return core().frames[actor == PxJointActorIndex::eACTOR1 ? 1 : 0];
}

void PxJoint::setBreakForce(float force, float torque)
{
    // NaN compares false with everything, so `< 0` alone would let it in. Infinity is accepted and
    // means the joint does not break; 0 means any load breaks it.
    if (std::isnan(force) || std::isnan(torque) || force < 0 || torque < 0)
    {
        ORVEXPX_REFUSE("PxJoint::setBreakForce: thresholds must be at least 0");
        return;
    }
    core().breakForce = force;
    core().breakTorque = torque;
}

void PxJoint::getBreakForce(float& force, float& torque) const
{
    force = core().breakForce;
    torque = core().breakTorque;
}

// Goes through setConstraintFlags so that its handling of the broken and collision flags applies
// here too.
void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value)
{
    JointCore& j = core();
    setConstraintFlags(value ? PxConstraintFlags(j.flags | flag) : PxConstraintFlags(j.flags & ~flag));
}

void PxJoint::setConstraintFlags(PxConstraintFlags flags)
{
    JointCore& j = core();
    // eBROKEN is taken from the current state, whatever the caller passes. It can be neither set
    // nor cleared through this call.
    flags = PxConstraintFlags((flags & ~PxConstraintFlag::eBROKEN) | (j.flags & PxConstraintFlag::eBROKEN));
    if ((flags ^ j.flags) & PxConstraintFlag::eCOLLISION_ENABLED)
        j.dirty = true;
    j.flags = flags;
}

PxConstraintFlags PxJoint::getConstraintFlags() const
{
    return core().flags;
}

PxConstraint* PxJoint::getConstraint() const
{
    return &core().constraintObject;
}

void PxJoint::setProjectionLinearTolerance(float tolerance)
{
    if (CheckValue(tolerance, "PxJoint::setProjectionLinearTolerance"))
        core().projectionLinear = tolerance;
}

float PxJoint::getProjectionLinearTolerance() const
{
    return core().projectionLinear;
}

void PxJoint::setProjectionAngularTolerance(float tolerance)
{
    if (CheckValue(tolerance, "PxJoint::setProjectionAngularTolerance"))
        core().projectionAngular = tolerance;
}

float PxJoint::getProjectionAngularTolerance() const
{
    return core().projectionAngular;
}

// Refused while the scene that holds the constraint is stepping, because Destroy would remove the
// constraint from a world in use. After a successful call the joint object is gone.
void PxJoint::release()
{
    if (core().builtIn != nullptr && core().builtIn->stepping)
    {
        ORVEXPX_INVALID("PxJoint::release: the scene is simulating");
        return;
    }
    JointCore::Destroy(&core());
}

// --- PxRevoluteJoint ----------------------------------------------------------------------------

float PxRevoluteJoint::getAngle() const
{
    const JointCore& j = core();
    const PxQuat relative = j.WorldFrame(0).q.getConjugate() * j.WorldFrame(1).q;
    // Turn of actor 1 relative to actor 0 about the x axis, wrapped into (-kPi, kPi]. Full turns
    // are not counted: 3.5 reads as about -2.783.
    float angle = 2 * std::atan2(relative.x, relative.w);
    if (angle > kPi)
        angle -= 2 * kPi;
    else if (angle <= -kPi)
        angle += 2 * kPi;
    return angle;
}

// Spin of actor 1 minus that of actor 0 along the hinge axis, so it is positive when getAngle
// grows. PrepareJoints uses it to decide whether a free-spinning drive should rest.
float PxRevoluteJoint::getVelocity() const
{
    const JointCore& j = core();
    PxVec3 w[2];
    for (int k = 0; k < 2; ++k)
        if (j.actors[k] != nullptr && j.actors[k]->IsDynamic())
            w[k] = FromBt(j.actors[k]->body->getAngularVelocity());
    return (w[1] - w[0]).dot(j.WorldFrame(0).q.rotate(PxVec3(1, 0, 0)));
}

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit)
{
    // Both ends are checked before either is stored, so a bad upper value cannot leave half a
    // limit behind.
    if (!CheckValue(limit.lower, "PxRevoluteJoint::setLimit") || !CheckValue(limit.upper, "PxRevoluteJoint::setLimit"))
        return;
    core().revoluteLimit = limit;
    core().dirty = true;
}

PxJointAngularLimitPair PxRevoluteJoint::getLimit() const
{
    return core().revoluteLimit;
}

void PxRevoluteJoint::setDriveVelocity(float velocity)
{
    if (CheckValue(velocity, "PxRevoluteJoint::setDriveVelocity"))
        core().driveVelocity = velocity;
}

float PxRevoluteJoint::getDriveVelocity() const
{
    return core().driveVelocity;
}

void PxRevoluteJoint::setDriveForceLimit(float limit)
{
    // Infinity passes as "no limit"; PrepareJoints cuts it to a value the library accepts.
    if (std::isnan(limit) || limit < 0)
    {
        ORVEXPX_REFUSE("PxRevoluteJoint::setDriveForceLimit: the limit must be at least 0");
        return;
    }
    core().driveForceLimit = limit;
}

float PxRevoluteJoint::getDriveForceLimit() const
{
    return core().driveForceLimit;
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value)
{
    JointCore& j = core();
    setRevoluteJointFlags(value ? PxRevoluteJointFlags(j.revoluteFlags | flag)
                                : PxRevoluteJointFlags(j.revoluteFlags & ~flag));
}

void PxRevoluteJoint::setRevoluteJointFlags(PxRevoluteJointFlags flags)
{
    JointCore& j = core();
    // Only the limit flag is baked into the hinge by Build. The drive flags are read at each
    // PrepareJoints and need no rebuild.
    if ((flags ^ j.revoluteFlags) & PxRevoluteJointFlag::eLIMIT_ENABLED)
        j.dirty = true;
    j.revoluteFlags = flags;
}

PxRevoluteJointFlags PxRevoluteJoint::getRevoluteJointFlags() const
{
    return core().revoluteFlags;
}

// --- PxD6Joint --------------------------------------------------------------------------------------

void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion)
{
    // The axis is used as an array index just below, so values cast from plain integers have to be
    // caught here.
    if (axis >= PxD6Axis::eCOUNT || motion > PxD6Motion::eFREE)
    {
        ORVEXPX_REFUSE("PxD6Joint::setMotion: no such axis or motion");
        return;
    }
    core().motions[axis] = motion;
    core().dirty = true;
}

PxD6Motion::Enum PxD6Joint::getMotion(PxD6Axis::Enum axis) const
{
    return axis < PxD6Axis::eCOUNT ? core().motions[axis] : PxD6Motion::eLOCKED;
}

void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit)
{
    if (!CheckValue(limit.value, "PxD6Joint::setLinearLimit"))
        return;
    core().linearLimit = limit;
    core().dirty = true;
}

PxJointLinearLimit PxD6Joint::getLinearLimit() const
{
    return core().linearLimit;
}

void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit)
{
    if (!CheckValue(limit.lower, "PxD6Joint::setTwistLimit") || !CheckValue(limit.upper, "PxD6Joint::setTwistLimit"))
        return;
    // Kept in the kit's own sense of rotation; the mirroring happens in ApplyD6. Softness matters
    // too, as it decides between a hard stop and a spring.
    core().twistLimit = limit;
    core().dirty = true;
}

PxJointAngularLimitPair PxD6Joint::getTwistLimit() const
{
    return core().twistLimit;
}

void PxD6Joint::setSwingLimit(const PxJointLimitCone& limit)
{
    if (!CheckValue(limit.yAngle, "PxD6Joint::setSwingLimit") || !CheckValue(limit.zAngle, "PxD6Joint::setSwingLimit"))
        return;
    core().swingLimit = limit;
    core().dirty = true;
}

PxJointLimitCone PxD6Joint::getSwingLimit() const
{
    return core().swingLimit;
}

void PxD6Joint::setDrive(PxD6Drive::Enum drive, const PxD6JointDrive& value)
{
    // An infinite force limit is allowed, meaning no cap, but NaN is tested separately because it
    // would slip past the comparisons with 0.
    if (drive >= PxD6Drive::eCOUNT || std::isnan(value.stiffness) || std::isnan(value.damping) ||
        std::isnan(value.forceLimit) || value.stiffness < 0 || value.damping < 0 || value.forceLimit < 0)
    {
        ORVEXPX_REFUSE("PxD6Joint::setDrive: no such drive, or a negative value");
        return;
    }
    core().drives[drive] = value;
    core().dirty = true;
}

PxD6JointDrive PxD6Joint::getDrive(PxD6Drive::Enum drive) const
{
    return drive < PxD6Drive::eCOUNT ? core().drives[drive] : PxD6JointDrive();
}

void PxD6Joint::setDrivePosition(const PxTransform& pose)
{
    if (!CheckFrame(pose, "PxD6Joint::setDrivePosition"))
        return;
    core().drivePose = pose;
    core().dirty = true;
}

PxTransform PxD6Joint::getDrivePosition() const
{
    return core().drivePose;
}

void PxD6Joint::setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
{
    if (!linear.isFinite() || !angular.isFinite())
    {
        ORVEXPX_REFUSE("PxD6Joint::setDriveVelocity: the velocities are not finite");
        return;
    }
    core().driveLinearVelocity = linear;
    core().driveAngularVelocity = angular;
    // A rebuild is needed even when only the speed changes: ApplyD6 enables a motor depending on
    // the velocity and never disables one, so returning to 0 takes a fresh constraint.
    core().dirty = true;
}

void PxD6Joint::getDriveVelocity(PxVec3& linear, PxVec3& angular) const
{
    linear = core().driveLinearVelocity;
    angular = core().driveAngularVelocity;
}

// --- PxDistanceJoint --------------------------------------------------------------------------------

namespace
{
// Stricter than CheckValue: distances and spring gains must also not be negative.
bool CheckDistance(float value, const char* what)
{
    if (std::isfinite(value) && value >= 0)
        return true;
    ORVEXPX_REFUSE("%s: the value must be finite and at least 0", what);
    return false;
}
} // namespace

float PxDistanceJoint::getDistance() const
{
    return (core().WorldFrame(1).p - core().WorldFrame(0).p).magnitude();
}

// Not marked dirty, because the hard row and the spring both read the limit from the core when
// they act. It is not compared with the maximum either.
void PxDistanceJoint::setMinDistance(float distance)
{
    if (CheckDistance(distance, "PxDistanceJoint::setMinDistance"))
        core().minDistance = distance;
}

float PxDistanceJoint::getMinDistance() const
{
    return core().minDistance;
}

void PxDistanceJoint::setMaxDistance(float distance)
{
    if (CheckDistance(distance, "PxDistanceJoint::setMaxDistance"))
        core().maxDistance = distance;
}

float PxDistanceJoint::getMaxDistance() const
{
    return core().maxDistance;
}

void PxDistanceJoint::setTolerance(float tolerance)
{
    if (CheckDistance(tolerance, "PxDistanceJoint::setTolerance"))
        core().tolerance = tolerance;
}

float PxDistanceJoint::getTolerance() const
{
    return core().tolerance;
}

// Has an effect only while eSPRING_ENABLED is set; the hard row does not use it.
void PxDistanceJoint::setStiffness(float stiffness)
{
    if (CheckDistance(stiffness, "PxDistanceJoint::setStiffness"))
        core().stiffness = stiffness;
}

float PxDistanceJoint::getStiffness() const
{
    return core().stiffness;
}

void PxDistanceJoint::setDamping(float damping)
{
    if (CheckDistance(damping, "PxDistanceJoint::setDamping"))
        core().damping = damping;
}

float PxDistanceJoint::getDamping() const
{
    return core().damping;
}

void PxDistanceJoint::setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value)
{
    JointCore& j = core();
    // No rebuild is needed even for eSPRING_ENABLED: the constraint reads the flags at each solve
    // and gives up its row by itself.
    j.distanceFlags =
        value ? PxDistanceJointFlags(j.distanceFlags | flag) : PxDistanceJointFlags(j.distanceFlags & ~flag);
}

void PxDistanceJoint::setDistanceJointFlags(PxDistanceJointFlags flags)
{
    core().distanceFlags = flags;
}

PxDistanceJointFlags PxDistanceJoint::getDistanceJointFlags() const
{
    return core().distanceFlags;
}

// --- creation ---------------------------------------------------------------------------------------

namespace
{
// T must be the class that JointCore::Create makes for `type`, since the cast is not checked at
// run time. The physics argument is unnamed because Create finds the live instance itself. A
// refused creation gives null.
template<class T>
T* CreateJoint(PxPhysics&, PxJointType::Enum type, PxRigidActor* actor0, const PxTransform& frame0,
               PxRigidActor* actor1, const PxTransform& frame1)
{
    JointCore* j = JointCore::Create(type, actor0, frame0, actor1, frame1);
    return j == nullptr ? nullptr : static_cast<T*>(j->joint);
}
} // namespace

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxRevoluteJoint>(physics, PxJointType::eREVOLUTE, actor0, frame0, actor1, frame1);
}

PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1)
{
    return CreateJoint<PxD6Joint>(physics, PxJointType::eD6, actor0, frame0, actor1, frame1);
}

PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxFixedJoint>(physics, PxJointType::eFIXED, actor0, frame0, actor1, frame1);
}

// Only the origins of the two frames affect the joint; their rotations are merely stored and
// returned by getLocalPose.
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1)
{
    return CreateJoint<PxDistanceJoint>(physics, PxJointType::eDISTANCE, actor0, frame0, actor1, frame1);
}

} // namespace orvexpx
