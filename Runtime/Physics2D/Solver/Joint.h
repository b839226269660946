#pragma once

// The joint base: the kinds and their numbers, the definition and joint
// records, the link of a joint in a body's joint list, the virtual
// interface that the island solver drives, and the factory that builds and
// frees a joint of a kind on the world's block allocator. The kinds are in
// their own files (DistanceJoint.h for distance and rope); the factory answers null
// for kinds not built.
//
// Threading: main thread. Ownership: joints belong to their world (its
// block allocator); the user data is the caller's and never freed.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"
#include "Runtime/Physics2D/Solver/TimeStep.h"

namespace orvex
{
class b2BlockAllocator;
class b2Body;
class b2Joint;

enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

enum b2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    bool collideConnected = false;
};

// One link of a body's joint list.
struct b2JointEdge
{
    b2Body* other = nullptr;
    b2Joint* joint = nullptr;
    b2JointEdge* prev = nullptr;
    b2JointEdge* next = nullptr;
};

class b2Joint
{
public:
    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    // The accumulated impulse on body B as a force, for an inverse step.
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    // Writes the definition as source-like text through b2Log.
    virtual void Dump();
    virtual void ShiftOrigin(const b2Vec2&) {}
    virtual ~b2Joint() = default;
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the remaining position error is within the joint's tolerance.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    b2Joint(const b2Joint&) = delete;
    b2Joint& operator=(const b2Joint&) = delete;

    // Null for kind 0, kinds above 11 and kinds not built yet.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    bool GetCollideConnected() const { return collideConnected; }

    b2JointType type;
    b2Joint* prev = nullptr;
    b2Joint* next = nullptr;
    b2JointEdge edgeA;
    b2JointEdge edgeB;
    b2Body* bodyA;
    b2Body* bodyB;
    int32_t index = 0;
    bool islandFlag = false;
    bool collideConnected;
    void* userData;

protected:
    explicit b2Joint(const b2JointDef* def);
    // The common lines of Dump around the kind's own: the header and the
    // bodies before, the CreateJoint line after.
    void DumpHead(const char* header) const;
    void DumpTail() const;
};

// The linear and angular slops of the joints' position tolerances.
constexpr float b2_jointLinearSlop = 0.005f;
constexpr float b2_jointAngularSlop = 0.03490658849477768f;
} // namespace orvex
