#pragma once

// The joint base: the kinds and their numbers, the definition and joint
// records, the link of a joint in a body's joint list, the virtual
// interface that the island solver drives, and the factory that builds and
// frees a joint of a kind on the world's block allocator. The kinds are in
// their own files (DistanceJoint.h, RevoluteJoint.h, PrismaticJoint.h,
// FrictionJoint.h, PulleyJoint.h); the anchored base here keeps the per-step
// cache and the impulse steps that the kinds with an anchor on each body
// share. The factory refuses gear definitions that do not couple two
// revolute or prismatic joints of the definition's world.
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
    // Wakes body A and body B (the wake rule of SetAwake(true)).
    void WakeBodies() const;
    // A driving value's setter: wakes both bodies, then stores.
    template<typename T>
    void WakeAndSet(T* field, T value)
    {
        WakeBodies();
        *field = value;
    }
    // A limit's setters: only a change wakes both bodies, stores and
    // releases the accumulated limit impulse.
    void ChangeLimitFlag(bool* flag, bool value, float* limitImpulse);
    void ChangeLimits(float* lower, float* upper, float newLower, float newUpper, float* limitImpulse);
};

// The linear and angular slops of the joints' position tolerances.
constexpr float b2_jointLinearSlop = 0.005f;
constexpr float b2_jointAngularSlop = 0.03490658849477768f;

// The limit state of a coordinate between lower and upper (equal limits
// when they are closer than equalBelow), releasing the accumulated limit
// impulse unless the joint stays at the same limit or has equal limits.
b2LimitState b2UpdateLimitState(float value, float lower, float upper, float equalBelow, b2LimitState previous,
                                float* limitImpulse);

// 2π as the float the spring formulas use.
constexpr float b2_springTwoPi = 6.2831854820251465f;

// min(max(x, lo), hi), defined for any bounds (a negative force cap or a
// NaN included), unlike std::clamp.
inline float b2Clamp(float x, float lo, float hi)
{
    float low = x < lo ? lo : x;
    return hi < low ? hi : low;
}

// Adds lambda to an accumulated impulse kept within ±maxImpulse; returns
// the change that is applied.
inline float b2AccumulateClamped(float* accumulated, float lambda, float maxImpulse)
{
    float old = *accumulated;
    *accumulated = b2Clamp(old + lambda, -maxImpulse, maxImpulse);
    return *accumulated - old;
}

// 1/k when k differs from zero, else 0.
inline float b2InverseOrZero(float k)
{
    return k != 0.0f ? 1.0f / k : 0.0f;
}
// 1/k when k is greater than zero, else 0 (also for NaN).
inline float b2InversePositive(float k)
{
    return k > 0.0f ? 1.0f / k : 0.0f;
}

// The coefficients of a softened constraint of effective mass m, error C
// and step h under a spring of frequency hz and damping ratio zeta: gamma
// (inverted when non-zero, or only when positive if asked) and the bias.
struct b2SoftCoefficients
{
    float gamma = 0.0f;
    float bias = 0.0f;
};
b2SoftCoefficients b2Soften(float m, float hz, float zeta, float h, float C, bool invertPositiveOnly = false);

// A joint with an anchor on each body: the anchors, the per-step cache of
// both bodies and the lever arms, and the common steps of loading and
// applying impulses and corrections.
class b2AnchoredJoint : public b2Joint
{
public:
    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    int32_t indexA = 0;
    int32_t indexB = 0;
    b2Vec2 rA;
    b2Vec2 rB;
    b2Vec2 localCenterA;
    b2Vec2 localCenterB;
    float invMassA = 0.0f;
    float invMassB = 0.0f;
    float invIA = 0.0f;
    float invIB = 0.0f;

protected:
    b2AnchoredJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB);
    // Fills the cache from the bodies and the lever arms from the island.
    void LoadBodies(const b2SolverData& data);
    // The lever arms from the island's current angles.
    void MeasureArms(const b2SolverData& data);
    // The velocity of anchor B relative to anchor A.
    b2Vec2 PointSpeed(const b2SolverData& data) const;
    // The upper-left 2x2 block of the point matrix and the full point and
    // angle matrix of the lever arms.
    b2Mat22 PointMatrix() const;
    b2Mat33 PointAngleMatrix() const;
    // P on B and -P on A, with the angular impulses LA on A (subtracted)
    // and LB on B (added).
    void ApplyImpulse(const b2SolverData& data, const b2Vec2& P, float LA, float LB) const;
    // P at the lever arms plus the angular impulse L on both.
    void ApplyPointImpulse(const b2SolverData& data, const b2Vec2& P, float L) const
    {
        ApplyImpulse(data, P, b2Cross(rA, P) + L, b2Cross(rB, P) + L);
    }
    // The same moves on the island's positions.
    void ApplyCorrection(const b2SolverData& data, const b2Vec2& P, float LA, float LB) const;
    void ApplyPointCorrection(const b2SolverData& data, const b2Vec2& P, float L) const
    {
        ApplyCorrection(data, P, b2Cross(rA, P) + L, b2Cross(rB, P) + L);
    }
    // The relative angle of the island positions minus a reference.
    float RelativeAngle(const b2SolverData& data, float reference) const;
    // The relative angular speed of the island velocities.
    float RelativeSpin(const b2SolverData& data) const;
    void DumpAnchors() const;
};

// One kind line of Dump: "  jd.name = value;", "  jd.name.Set(x, y);" and
// "  jd.name = bool(n);".
void b2DumpFloat(const char* name, float value);
void b2DumpVec(const char* name, const b2Vec2& value);
void b2DumpBool(const char* name, bool value);
} // namespace orvex
