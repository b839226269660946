// The 2D solver's world as the components drive it from scene data and
// scripts: a small world of bodies of every type with fixtures of every
// shape kind, filters and sensors, then a sequence of operations (moves,
// activation, type changes, refilters, fixture and body creation and
// destruction, pair updates, collides, box queries and ray casts) with
// listener, query and ray-cast callbacks that try structural changes.
// Steps of any time step and iteration counts (0 included), bullets,
// sensors, and joints of all eleven kinds with any definition values (zero,
// negative, equal and crossed limits, coincident anchors, gears over any
// kind, refused ones included) and their setters take part too.
// Properties: no fault, no hang, begin and end events pair up per contact,
// every structural change from a callback is refused, the contact count
// equals the length of the world's contact list after every operation, and
// every body state is finite after every step while the joints' values lie
// in the ranges the components clamp them to. A structural change from a
// callback is a component's programming error, which the world refuses with
// an assert: while a callback tries one, the target counts asserts instead
// of failing on them; everywhere else an assert still fails the input.
//
// Input: the body count (byte), then per body its type, flags and fixture
// count (bytes), position and angle (int16 each, a 1/64 grid), mass
// (float); per fixture its kind, flags (sensor, chain loop), point count
// (bytes), category, mask and group (16 bits each), density, friction,
// restitution and radius (int16 on a 1/256 grid), then its points (int16
// pairs, 1/64 grid). Then operations: a byte each, followed by its operands
// (a step: dt on the 1/1024 grid and two iteration bytes; a joint: its kind,
// the two bodies, two anchors, and length, frequency and damping on the
// 1/64 grid, and for the kinds past distance and rope an axis, two limits
// and a speed (1/64 grid), a force (1/16 grid), flags and two joint picks;
// a setter: the joint pick, the setter byte and a value on the 1/64 grid).
// Past the end every value is 0.

#include <cmath>
#include <set>
#include <vector>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/PulleyJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"
#include "Runtime/Physics2D/Solver/b2BodyOwner.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

using namespace orvex;

namespace
{
constexpr int kMaxBodies = 12;
constexpr int kMaxFixtures = 3;
constexpr int kMaxPoints = 10;
constexpr int kMaxOperations = 96;

float Grid(FuzzInput& input, float step)
{
    return float(input.Take<int16_t>()) * step;
}

b2Vec2 Point(FuzzInput& input)
{
    float x = Grid(input, 1.0f / 64.0f);
    float y = Grid(input, 1.0f / 64.0f);
    return b2Vec2(x, y);
}

// Clamps its mass as the component does on load and in its setter.
class FuzzOwner : public b2BodyOwner
{
public:
    float GetMass() const override { return mass; }
    bool GetUseAutoMass() const override { return autoMass; }
    void SetAutoMass(float value) override { mass = value; }
    bool HasCustomCenterOfMass() const override { return hasCenter; }
    b2Vec2 GetCustomCenterOfMass() const override { return center; }
    bool HasCustomInertia() const override { return hasInertia; }
    float GetCustomInertia() const override { return inertia; }
    void OnMassDataChanged(bool) override { ++notifications; }

    void SetMass(float value)
    {
        if (!std::isfinite(value))
            value = 1.0f;
        mass = std::fmin(std::fmax(std::fabs(value), b2_minOwnerMass), b2_maxOwnerMass);
    }

    float mass = 1.0f;
    bool autoMass = false;
    bool hasCenter = false;
    b2Vec2 center;
    bool hasInertia = false;
    float inertia = 1.0f;
    int notifications = 0;
};

struct Scene;

// What a callback tries: one of the structural operations, on a body the
// input picks. Asserts are expected here and counted, not fatal.
void TryStructuralChange(Scene& scene, uint8_t what, b2Body* body);

struct Scene
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    std::vector<b2Body*> bodies;
    FuzzOwner owners[kMaxBodies + 8];
    int ownerCount = 0;
    uint8_t callbackAction = 0;
    // False once a joint got values outside the components' ranges.
    bool jointsInRange = true;

    b2Body* Pick(uint8_t index) { return bodies.empty() ? nullptr : bodies[index % bodies.size()]; }

    b2Fixture* PickFixture(uint8_t bodyIndex, uint8_t fixtureIndex)
    {
        b2Body* body = Pick(bodyIndex);
        if (body == nullptr || body->fixtureCount == 0)
            return nullptr;
        b2Fixture* f = body->fixtureList;
        for (int i = fixtureIndex % body->fixtureCount; i > 0; --i)
            f = f->next;
        return f;
    }
};

// Begin and end pair up per contact; a contact that ends while touching is
// the one that began.
class PairingListener : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override
    {
        FUZZ_CHECK(touching.insert(contact).second);
        Act(contact);
    }
    void EndContact(b2Contact* contact) override
    {
        FUZZ_CHECK(touching.erase(contact) == 1);
        Act(contact);
    }
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        FUZZ_CHECK(!contact->fixtureA->IsSensor() && !contact->fixtureB->IsSensor());
        FUZZ_CHECK(contact->manifold.pointCount > 0 && contact->manifold.pointCount <= b2_maxManifoldPoints);
        Act(contact);
    }

    void Act(b2Contact* contact)
    {
        if (scene->callbackAction != 0)
            TryStructuralChange(*scene, scene->callbackAction, contact->fixtureB->body);
    }

    Scene* scene = nullptr;
    std::set<b2Contact*> touching;
};

class StrictFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        if (scene->callbackAction != 0)
            TryStructuralChange(*scene, scene->callbackAction, a->body);
        return b2ContactFilter::ShouldCollide(a, b);
    }
    Scene* scene = nullptr;
};

int g_ExpectedAsserts = 0;

void CountAssert(const LogEntry& entry)
{
    if (entry.mode & kLogModeAssert)
        ++g_ExpectedAsserts;
}

void TryStructuralChange(Scene& scene, uint8_t what, b2Body* body)
{
    int bodyCount = scene.world.GetBodyCount();
    int fixtureCount = body->fixtureCount;
    b2Vec2 position = body->GetPosition();
    bool active = body->IsActive();
    b2BodyType type = body->type;

    LogEntryListener previous = SetLogEntryListener(&CountAssert);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef fd;
    fd.shape = &circle;
    b2BodyDef def;
    int jointCount = scene.world.jointCount;
    b2DistanceJointDef jd;
    jd.bodyA = body;
    jd.bodyB = scene.bodies.empty() ? body : scene.bodies[0];
    switch (what % 10)
    {
    case 7:
        FUZZ_CHECK(scene.world.CreateJoint(&jd) == nullptr);
        break;
    case 8:
        scene.world.DestroyJoint(scene.world.jointList);
        break;
    case 9:
        scene.world.Step(1.0f / 60.0f, 8, 3);
        break;
    case 0:
        FUZZ_CHECK(scene.world.CreateBody(&def) == nullptr);
        break;
    case 1:
        scene.world.DestroyBody(body);
        break;
    case 2:
        body->SetTransform(position + b2Vec2(3.0f, 0.0f), 1.0f);
        break;
    case 3:
        body->SetType(type == b2_dynamicBody ? b2_staticBody : b2_dynamicBody);
        break;
    case 4:
        body->SetActive(!active);
        break;
    case 5:
        FUZZ_CHECK(body->CreateFixture(&fd) == nullptr);
        break;
    default:
        body->DestroyFixture(body->fixtureList);
        break;
    }
    scene.world.contactManager.Collide();
    scene.world.contactManager.FindNewContacts();
    SetLogEntryListener(previous);

    FUZZ_CHECK(scene.world.GetBodyCount() == bodyCount);
    FUZZ_CHECK(body->fixtureCount == fixtureCount);
    FUZZ_CHECK(body->GetPosition() == position);
    FUZZ_CHECK(body->IsActive() == active);
    FUZZ_CHECK(body->type == type);
    FUZZ_CHECK(scene.world.jointCount == jointCount);
}

void BuildShape(FuzzInput& input, uint8_t kind, uint8_t flags, int pointCount, float radius, b2CircleShape* circle,
                b2EdgeShape* edge, b2PolygonShape* polygon, b2ChainShape* chain, b2CapsuleShape* capsule,
                const b2Shape** shape)
{
    std::vector<b2Vec2> points(pointCount);
    for (b2Vec2& p : points)
        p = Point(input);
    b2Vec2 p0 = pointCount > 0 ? points[0] : b2Vec2();
    b2Vec2 p1 = pointCount > 1 ? points[1] : b2Vec2(1.0f, 0.0f);
    switch (kind % 5)
    {
    case 0:
        circle->m_radius = radius;
        circle->m_p = p0;
        *shape = circle;
        break;
    case 1:
        edge->Set(p0, p1);
        if (pointCount > 2)
        {
            edge->m_vertex0 = points[2];
            edge->m_hasVertex0 = true;
        }
        if (pointCount > 3)
        {
            edge->m_vertex3 = points[3];
            edge->m_hasVertex3 = true;
        }
        *shape = edge;
        break;
    case 2:
        if (flags & 4)
            polygon->SetAsBox(std::fabs(p0.x) + 0.01f, std::fabs(p0.y) + 0.01f, p1, radius);
        else
            polygon->Set(points.data(), pointCount);
        polygon->m_radius = std::fmin(radius, 1.0f);
        *shape = polygon;
        break;
    case 3:
        if ((flags & 2) && pointCount >= 3)
            chain->CreateLoop(points.data(), pointCount);
        else if (pointCount >= 2)
            chain->CreateChain(points.data(), pointCount);
        else
        {
            const b2Vec2 two[] = {p0, p0 + b2Vec2(1.0f, 0.0f)};
            chain->CreateChain(two, 2);
        }
        chain->m_radius = radius;
        *shape = chain;
        break;
    default:
        capsule->Set(radius, p0, p1);
        *shape = capsule;
        break;
    }
}

void AddFixture(FuzzInput& input, b2Body* body)
{
    uint8_t kind = input.Take<uint8_t>();
    uint8_t flags = input.Take<uint8_t>();
    int pointCount = input.Take<uint8_t>() % (kMaxPoints + 1);
    b2FixtureDef def;
    def.isSensor = (flags & 1) != 0;
    def.filter.categoryBits = input.Take<uint16_t>();
    def.filter.maskBits = input.Take<uint16_t>();
    def.filter.groupIndex = input.Take<int16_t>();
    def.density = std::fabs(Grid(input, 1.0f / 256.0f));
    def.friction = std::fabs(Grid(input, 1.0f / 256.0f));
    def.restitution = std::fabs(Grid(input, 1.0f / 256.0f));
    float radius = std::fabs(Grid(input, 1.0f / 256.0f));

    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2CapsuleShape capsule;
    BuildShape(input, kind, flags, pointCount, radius, &circle, &edge, &polygon, &chain, &capsule, &def.shape);
    body->CreateFixture(&def, (flags & 8) == 0);
}

b2Body* AddBody(FuzzInput& input, Scene& scene)
{
    uint8_t type = input.Take<uint8_t>();
    uint8_t flags = input.Take<uint8_t>();
    int fixtureCount = input.Take<uint8_t>() % (kMaxFixtures + 1);
    b2BodyDef def;
    def.type = b2BodyType(type % 3);
    def.position = Point(input);
    def.angle = Grid(input, 1.0f / 64.0f);
    def.awake = (flags & 1) == 0;
    def.allowSleep = (flags & 2) == 0;
    def.fixedRotation = (flags & 4) != 0;
    def.bullet = (flags & 8) != 0;
    def.active = (flags & 16) == 0;
    FuzzOwner* owner = nullptr;
    if ((flags & 32) == 0 && scene.ownerCount < kMaxBodies + 8)
    {
        owner = &scene.owners[scene.ownerCount++];
        owner->SetMass(input.Take<float>());
        owner->autoMass = (flags & 64) != 0;
        owner->hasInertia = (flags & 128) != 0;
        owner->inertia = std::fmin(std::fmax(std::fabs(Grid(input, 1.0f / 64.0f)), 0.0001f), 1000000.0f);
    }
    def.userData = owner;
    b2Body* body = scene.world.CreateBody(&def);
    for (int i = 0; i < fixtureCount; ++i)
        AddFixture(input, body);
    scene.bodies.push_back(body);
    return body;
}

struct StoppingQuery : b2QueryCallback
{
    bool ReportFixture(b2Fixture* fixture) override
    {
        ++reports;
        if (scene->callbackAction != 0)
            TryStructuralChange(*scene, scene->callbackAction, fixture->body);
        return reports < stopAfter;
    }
    Scene* scene;
    int stopAfter;
    int reports = 0;
};

struct AnsweringRay : b2RayCastCallback
{
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2& normal, float fraction) override
    {
        FUZZ_CHECK(fraction >= 0.0f && fraction <= 1.0f);
        FUZZ_CHECK(std::isfinite(normal.x) && std::isfinite(normal.y));
        if (scene->callbackAction != 0)
            TryStructuralChange(*scene, scene->callbackAction, fixture->body);
        switch (answer % 4)
        {
        case 0:
            return fraction;
        case 1:
            return -1.0f;
        case 2:
            return 0.0f;
        default:
            return 1.0f;
        }
    }
    Scene* scene;
    uint8_t answer;
};

// The joint of the world's list at a picked position, or null.
b2Joint* PickJoint(Scene& scene, uint8_t index)
{
    if (scene.world.jointCount == 0)
        return nullptr;
    b2Joint* joint = scene.world.jointList;
    for (int i = index % scene.world.jointCount; i > 0; --i)
        joint = joint->next;
    return joint;
}

bool InUnit(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

bool IsUnitAxis(const b2Vec2& axis)
{
    return std::fabs(axis.Length() - 1.0f) < 0.01f;
}

// The operands every joint kind reads after the kind byte and the bodies.
struct JointValues
{
    b2Vec2 anchorA;
    b2Vec2 anchorB;
    // A length, reference angle, ground length, ratio or correction factor.
    float length = 0.0f;
    float frequency = 0.0f;
    float damping = 0.0f;
};

// The extra operands of the kinds past distance and rope: an axis or
// target, limits, a motor speed and force, flags (bit 0 the limit, bit 1
// the motor) and two joint picks for a gear.
struct MoreJointValues
{
    b2Vec2 axis;
    float lower = 0.0f;
    float upper = 0.0f;
    float speed = 0.0f;
    float force = 0.0f;
    uint8_t flags = 0;
    uint8_t joint1 = 0;
    uint8_t joint2 = 0;
};

// Builds one of the ten kinds other than rope; false when a value leaves
// the ranges the components clamp to (or a kind no component builds leaves
// the ratios a scene could use).
bool AddOtherJoint(Scene& scene, int kind, b2Body* a, b2Body* b, bool collide, const JointValues& v,
                   const MoreJointValues& m)
{
    bool limit = (m.flags & 1) != 0;
    bool motor = (m.flags & 2) != 0;
    bool forceInRange = m.force >= 0.0f;
    bool springInRange = v.frequency >= 0.0f && InUnit(v.damping);
    auto create = [&](b2JointDef& def)
    {
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collide;
        return scene.world.CreateJoint(&def);
    };
    // The anchors and the motor switch and speed of the kinds with a motor.
    auto motorised = [&](auto& def)
    {
        def.localAnchorA = v.anchorA;
        def.localAnchorB = v.anchorB;
        def.enableMotor = motor;
        def.motorSpeed = m.speed;
    };
    switch (kind)
    {
    case 1:
    {
        b2RevoluteJointDef def;
        motorised(def);
        def.referenceAngle = v.length;
        def.enableLimit = limit;
        def.lowerAngle = m.lower;
        def.upperAngle = m.upper;
        def.maxMotorTorque = m.force;
        FUZZ_CHECK(create(def) != nullptr);
        return forceInRange && m.lower <= m.upper;
    }
    case 2:
    {
        b2PrismaticJointDef def;
        motorised(def);
        def.localAxisA = m.axis;
        def.referenceAngle = v.length;
        def.enableLimit = limit;
        def.lowerTranslation = m.lower;
        def.upperTranslation = m.upper;
        def.maxMotorForce = m.force;
        FUZZ_CHECK(create(def) != nullptr);
        return forceInRange && m.lower <= m.upper && IsUnitAxis(m.axis);
    }
    case 3:
    {
        b2PulleyJointDef def;
        def.groundAnchorA = m.axis;
        def.groundAnchorB = m.axis + b2Vec2(m.lower, m.upper);
        def.localAnchorA = v.anchorA;
        def.localAnchorB = v.anchorB;
        def.lengthA = v.frequency;
        def.lengthB = v.damping;
        def.ratio = v.length;
        FUZZ_CHECK(create(def) != nullptr);
        return v.length >= 0.25f && v.length <= 4.0f;
    }
    case 4:
    {
        b2MouseJointDef def;
        def.target = m.axis;
        def.localAnchorB = v.anchorB;
        def.maxForce = m.force;
        def.frequencyHz = v.frequency;
        def.dampingRatio = v.damping;
        FUZZ_CHECK(create(def) != nullptr);
        return forceInRange && springInRange;
    }
    case 5:
    {
        b2GearJointDef def;
        def.joint1 = PickJoint(scene, m.joint1);
        def.joint2 = PickJoint(scene, m.joint2);
        def.ratio = v.length;
        auto coupled = [](const b2Joint* j)
        { return j != nullptr && (j->type == e_revoluteJoint || j->type == e_prismaticJoint); };
        bool valid = coupled(def.joint1) && coupled(def.joint2);
        b2Joint* gear = create(def);
        FUZZ_CHECK((gear != nullptr) == valid);
        if (gear)
            FUZZ_CHECK(gear->bodyA == def.joint1->bodyB && gear->bodyB == def.joint2->bodyB);
        // A gear over one joint twice, or over joints sharing a moving body,
        // asks for what no scene builds.
        return gear == nullptr || (def.joint1 != def.joint2 && gear->bodyA != gear->bodyB &&
                                   std::fabs(v.length) >= 0.25f && std::fabs(v.length) <= 4.0f);
    }
    case 6:
    {
        b2WheelJointDef def;
        motorised(def);
        def.localAxisA = m.axis;
        def.maxMotorTorque = m.force;
        def.frequencyHz = v.frequency;
        def.dampingRatio = v.damping;
        FUZZ_CHECK(create(def) != nullptr);
        return forceInRange && springInRange && IsUnitAxis(m.axis);
    }
    case 7:
    {
        b2WeldJointDef def;
        def.localAnchorA = v.anchorA;
        def.localAnchorB = v.anchorB;
        def.referenceAngle = v.length;
        def.frequencyHz = v.frequency;
        def.dampingRatio = v.damping;
        FUZZ_CHECK(create(def) != nullptr);
        return springInRange;
    }
    case 8:
    {
        b2FrictionJointDef def;
        def.localAnchorA = v.anchorA;
        def.localAnchorB = v.anchorB;
        def.maxForce = m.force;
        def.maxTorque = m.speed;
        FUZZ_CHECK(create(def) != nullptr);
        return forceInRange && m.speed >= 0.0f;
    }
    default:
    {
        b2MotorJointDef def;
        def.linearOffset = m.axis;
        def.angularOffset = m.lower;
        def.maxForce = m.force;
        def.maxTorque = m.speed;
        def.correctionFactor = v.length;
        FUZZ_CHECK(create(def) != nullptr);
        return forceInRange && m.speed >= 0.0f && InUnit(v.length);
    }
    }
}

// A joint of any kind between two distinct bodies with any values; false
// when the values leave the ranges the components clamp them to. Bit 0 of
// the kind byte picks a rope, bit 1 collideConnected, and the rest the
// other kinds (0 distance, then revolute, prismatic, pulley, mouse, gear,
// wheel, weld, friction and motor), which read more operands.
bool AddJoint(FuzzInput& input, Scene& scene)
{
    uint8_t kindByte = input.Take<uint8_t>();
    b2Body* a = scene.Pick(input.Take<uint8_t>());
    b2Body* b = scene.Pick(input.Take<uint8_t>());
    JointValues v;
    v.anchorA = Point(input);
    v.anchorB = Point(input);
    v.length = Grid(input, 1.0f / 64.0f);
    v.frequency = Grid(input, 1.0f / 64.0f);
    v.damping = Grid(input, 1.0f / 64.0f);
    bool collide = (kindByte & 2) != 0;
    int kind = (kindByte >> 2) % 10;
    MoreJointValues m;
    if ((kindByte & 1) == 0 && kind != 0)
    {
        m.axis = Point(input);
        m.lower = Grid(input, 1.0f / 64.0f);
        m.upper = Grid(input, 1.0f / 64.0f);
        m.speed = Grid(input, 1.0f / 64.0f);
        m.force = Grid(input, 1.0f / 16.0f);
        m.flags = input.Take<uint8_t>();
        m.joint1 = input.Take<uint8_t>();
        m.joint2 = input.Take<uint8_t>();
    }
    if (a == nullptr || a == b)
        return true;
    if (kindByte & 1)
    {
        b2RopeJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collide;
        def.localAnchorA = v.anchorA;
        def.localAnchorB = v.anchorB;
        def.maxLength = v.length;
        FUZZ_CHECK(scene.world.CreateJoint(&def) != nullptr);
        return v.length >= 0.005f;
    }
    if (kind != 0)
        return AddOtherJoint(scene, kind, a, b, collide, v, m);
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.collideConnected = collide;
    def.localAnchorA = v.anchorA;
    def.localAnchorB = v.anchorB;
    def.length = v.length;
    def.frequencyHz = v.frequency;
    def.dampingRatio = v.damping;
    FUZZ_CHECK(scene.world.CreateJoint(&def) != nullptr);
    return v.length >= 0.005f && v.frequency >= 0.0f && InUnit(v.damping);
}

// The motor and limit setters of a revolute or prismatic joint; the limits
// run from value to other, in order.
template<typename Joint>
bool SetMotorOrLimit(Joint* j, uint8_t which, float value, void (Joint::*setMaxMotor)(float), float other)
{
    switch (which % 5)
    {
    case 0:
        j->EnableMotor(!j->enableMotor);
        return true;
    case 1:
        j->SetMotorSpeed(value);
        return true;
    case 2:
        (j->*setMaxMotor)(value);
        return value >= 0.0f;
    case 3:
        j->EnableLimit(!j->enableLimit);
        return true;
    default:
        j->SetLimits(std::fmin(value, other), std::fmax(value, other));
        return true;
    }
}

// One setter of a picked joint with a value; false when the value leaves
// the setter's component range. Limits are passed in order, as the
// components do.
bool SetJointValue(b2Joint* joint, uint8_t which, float value)
{
    bool nonNegative = value >= 0.0f;
    switch (joint->type)
    {
    case e_revoluteJoint:
    {
        auto* j = static_cast<b2RevoluteJoint*>(joint);
        return SetMotorOrLimit(j, which, value, &b2RevoluteJoint::SetMaxMotorTorque, -value);
    }
    case e_prismaticJoint:
    {
        auto* j = static_cast<b2PrismaticJoint*>(joint);
        return SetMotorOrLimit(j, which, value, &b2PrismaticJoint::SetMaxMotorForce, 0.0f);
    }
    case e_wheelJoint:
    {
        auto* j = static_cast<b2WheelJoint*>(joint);
        switch (which % 4)
        {
        case 0:
            j->EnableMotor(!j->enableMotor);
            return true;
        case 1:
            j->SetMotorSpeed(value);
            return true;
        case 2:
            j->SetMaxMotorTorque(value);
            return nonNegative;
        default:
            j->SetSpringFrequencyHz(value);
            return nonNegative;
        }
    }
    case e_weldJoint:
    {
        auto* j = static_cast<b2WeldJoint*>(joint);
        if (which & 1)
        {
            j->SetDampingRatio(value);
            return InUnit(value);
        }
        j->SetFrequency(value);
        return nonNegative;
    }
    case e_frictionJoint:
    case e_motorJoint:
    {
        auto* j = static_cast<b2CappedJoint*>(joint);
        if (joint->type == e_motorJoint && which % 4 >= 2)
        {
            auto* motor = static_cast<b2MotorJoint*>(joint);
            if (which % 4 == 2)
            {
                motor->SetLinearOffset(b2Vec2(value, -value));
                motor->SetAngularOffset(value);
                return true;
            }
            motor->SetCorrectionFactor(value);
            return InUnit(value);
        }
        if (which & 1)
            j->SetMaxTorque(value);
        else
            j->SetMaxForce(value);
        return nonNegative;
    }
    case e_mouseJoint:
    {
        auto* j = static_cast<b2MouseJoint*>(joint);
        switch (which % 4)
        {
        case 0:
            j->SetTarget(b2Vec2(value, 1.0f));
            return true;
        case 1:
            j->SetMaxForce(value);
            return nonNegative;
        case 2:
            j->SetFrequency(value);
            return nonNegative;
        default:
            j->SetDampingRatio(value);
            return InUnit(value);
        }
    }
    case e_distanceJoint:
    {
        auto* j = static_cast<b2DistanceJoint*>(joint);
        j->SetLength(value);
        return value >= 0.005f;
    }
    default:
        // Rope, pulley and gear joints have no setters the components use.
        joint->ShiftOrigin(b2Vec2());
        return true;
    }
}

bool IsFinite(const b2Body* b)
{
    return b->sweep.c.IsValid() && std::isfinite(b->sweep.a) && b->linearVelocity.IsValid() &&
           std::isfinite(b->angularVelocity) && b->xf.p.IsValid();
}

void CheckContactList(const Scene& scene)
{
    int n = 0;
    for (const b2Contact* c = scene.world.contactManager.contactList; c; c = c->next)
    {
        FUZZ_CHECK(c->fixtureA->body != c->fixtureB->body);
        ++n;
    }
    FUZZ_CHECK(n == scene.world.contactManager.contactCount);
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    Scene scene;
    PairingListener listener;
    listener.scene = &scene;
    StrictFilter filter;
    filter.scene = &scene;
    scene.world.SetContactListener(&listener);
    uint8_t head = input.Take<uint8_t>();
    if (head & 0x80)
        scene.world.SetContactFilter(&filter);
    int bodyCount = (head & 0x7F) % (kMaxBodies + 1);
    for (int i = 0; i < bodyCount; ++i)
        AddBody(input, scene);
    CheckContactList(scene);

    for (int op = 0; op < kMaxOperations && !input.Empty(); ++op)
    {
        uint8_t code = input.Take<uint8_t>();
        uint8_t which = input.Take<uint8_t>();
        b2Body* body = scene.Pick(which);
        switch (code % 21)
        {
        case 20:
        {
            uint8_t setter = input.Take<uint8_t>();
            float value = Grid(input, 1.0f / 64.0f);
            if (b2Joint* joint = PickJoint(scene, which))
                scene.jointsInRange = SetJointValue(joint, setter, value) && scene.jointsInRange;
            break;
        }
        case 16:
        {
            float dt = Grid(input, 1.0f / 1024.0f);
            int velocityIterations = input.Take<uint8_t>() % 16;
            int positionIterations = input.Take<uint8_t>() % 16;
            scene.world.Step(dt, velocityIterations, positionIterations);
            FUZZ_CHECK(!scene.world.IsLocked());
            if (scene.jointsInRange)
                for (const b2Body* b : scene.bodies)
                    FUZZ_CHECK(IsFinite(b));
            break;
        }
        case 17:
            if (scene.world.jointCount < 16)
                scene.jointsInRange = AddJoint(input, scene) && scene.jointsInRange;
            break;
        case 18:
            scene.world.DestroyJoint(scene.world.jointList);
            break;
        case 19:
            if (body)
            {
                if (body->IsBullet())
                    body->flags &= ~uint16_t(b2Body::e_bulletFlag);
                else
                    body->flags |= b2Body::e_bulletFlag;
            }
            break;
        case 0:
        {
            b2Vec2 position = Point(input);
            float angle = Grid(input, 1.0f / 64.0f);
            if (body)
                body->SetTransform(position, angle);
            break;
        }
        case 1:
            if (body)
                body->SetActive(!body->IsActive());
            break;
        case 2:
        {
            uint8_t type = input.Take<uint8_t>();
            if (body)
                body->SetType(b2BodyType(type % 3));
            break;
        }
        case 3:
        {
            b2Fixture* f = scene.PickFixture(which, input.Take<uint8_t>());
            b2Filter newFilter;
            newFilter.categoryBits = input.Take<uint16_t>();
            newFilter.maskBits = input.Take<uint16_t>();
            newFilter.groupIndex = input.Take<int16_t>();
            if (f)
            {
                f->filter = newFilter;
                f->Refilter();
            }
            break;
        }
        case 4:
            if (body)
            {
                scene.world.DestroyBody(body);
                scene.bodies.erase(scene.bodies.begin() + which % scene.bodies.size());
            }
            break;
        case 5:
            scene.world.contactManager.FindNewContacts();
            break;
        case 6:
            scene.world.contactManager.Collide();
            break;
        case 7:
        {
            b2Vec2 a = Point(input);
            b2Vec2 b = Point(input);
            b2AABB aabb;
            aabb.lowerBound = b2Min(a, b);
            aabb.upperBound = b2Max(a, b);
            StoppingQuery query;
            query.scene = &scene;
            query.stopAfter = 1 + which % 4;
            scene.world.QueryAABB(&query, aabb);
            FUZZ_CHECK(query.reports <= query.stopAfter);
            break;
        }
        case 8:
        {
            b2Vec2 p1 = Point(input);
            b2Vec2 p2 = Point(input);
            AnsweringRay ray;
            ray.scene = &scene;
            ray.answer = which;
            scene.world.RayCast(&ray, p1, p2);
            break;
        }
        case 9:
            if (static_cast<int>(scene.bodies.size()) < kMaxBodies)
                AddBody(input, scene);
            break;
        case 10:
            if (body)
                body->DestroyFixture(scene.PickFixture(which, input.Take<uint8_t>()), true);
            break;
        case 11:
            if (body)
                body->SetAwake(!body->IsAwake());
            break;
        case 12:
            scene.world.contactManager.UpdatePairsOnly();
            break;
        case 13:
            scene.callbackAction = input.Take<uint8_t>();
            break;
        case 14:
            if (body && body->fixtureCount < kMaxFixtures + 2)
                AddFixture(input, body);
            break;
        default:
            if (body)
                body->SetFixedRotation(!body->IsFixedRotation());
            break;
        }
        CheckContactList(scene);
        for (b2Body* b : scene.bodies)
        {
            FUZZ_CHECK(std::isfinite(b->invMass) && std::isfinite(b->invI));
            FUZZ_CHECK(b->type != b2_dynamicBody || b->mass > 0.0f);
        }
    }
    return 0;
}

// The seeds.
namespace
{
// physics2d_world: a body count, the bodies with their fixtures, then
// operations (see Physics2DWorldFuzz.cpp for the layout).
void WorldSeedInt16(std::vector<uint8_t>& bytes, int value)
{
    const uint16_t v = uint16_t(int16_t(value));
    bytes.push_back(uint8_t(v & 0xFF));
    bytes.push_back(uint8_t(v >> 8));
}

// A value on the 1/64 grid of positions and angles.
void WorldSeedPosition(std::vector<uint8_t>& bytes, float value)
{
    WorldSeedInt16(bytes, int(value * 64.0f));
}

// A value on the 1/256 grid of densities, friction, restitution and radii.
void WorldSeedFine(std::vector<uint8_t>& bytes, float value)
{
    WorldSeedInt16(bytes, int(value * 256.0f));
}

struct WorldSeedFixture
{
    uint8_t kind;
    uint8_t flags;
    std::vector<float> points;
    float radius;
    uint16_t category = 1;
    uint16_t mask = 0xFFFF;
    int16_t group = 0;
    float density = 1.0f;
};

struct WorldSeedBody
{
    uint8_t type;
    uint8_t flags;
    float x, y, angle;
    std::vector<WorldSeedFixture> fixtures;
};

void WorldSeedWriteBody(std::vector<uint8_t>& bytes, const WorldSeedBody& body)
{
    bytes.push_back(body.type);
    bytes.push_back(body.flags);
    bytes.push_back(uint8_t(body.fixtures.size()));
    WorldSeedPosition(bytes, body.x);
    WorldSeedPosition(bytes, body.y);
    WorldSeedPosition(bytes, body.angle);
    if ((body.flags & 32) == 0)
    {
        const float mass = 2.0f;
        uint8_t raw[sizeof(float)];
        std::memcpy(raw, &mass, sizeof(float));
        bytes.insert(bytes.end(), raw, raw + sizeof(float));
        WorldSeedPosition(bytes, 1.5f);
    }
    for (const WorldSeedFixture& f : body.fixtures)
    {
        bytes.push_back(f.kind);
        bytes.push_back(f.flags);
        bytes.push_back(uint8_t(f.points.size() / 2));
        WorldSeedInt16(bytes, int16_t(f.category));
        WorldSeedInt16(bytes, int16_t(f.mask));
        WorldSeedInt16(bytes, f.group);
        WorldSeedFine(bytes, f.density);
        WorldSeedFine(bytes, 0.4f);
        WorldSeedFine(bytes, 0.1f);
        WorldSeedFine(bytes, f.radius);
        for (float v : f.points)
            WorldSeedPosition(bytes, v);
    }
}
} // namespace

void SeedPhysics2DWorld(const std::filesystem::path& folder)
{
    auto write = [&folder](const char* name, const std::vector<WorldSeedBody>& bodies, bool filter,
                           const std::vector<uint8_t>& operations)
    {
        std::vector<uint8_t> bytes = {uint8_t(bodies.size() | (filter ? 0x80 : 0))};
        for (const WorldSeedBody& body : bodies)
            WorldSeedWriteBody(bytes, body);
        bytes.insert(bytes.end(), operations.begin(), operations.end());
        FuzzSeed(folder, "physics2d_world", name, bytes);
    };
    const WorldSeedFixture circle{0, 0, {0, 0}, 0.5f};
    const WorldSeedFixture box{2, 4, {0.5f, 0.5f, 0, 0}, 0.01f};
    const WorldSeedFixture ground{2, 4, {8, 0.5f, 0, 0}, 0.01f};
    const WorldSeedFixture sensor{2, 5, {1, 1, 0, 0}, 0.01f};
    const WorldSeedFixture capsule{4, 0, {0, -0.5f, 0, 0.5f}, 0.25f};
    const WorldSeedFixture loop{3, 2, {-6, -1, 6, -1, 6, 6, -6, 6}, 0.01f};
    const WorldSeedFixture path{3, 0, {-4, 0, -2, 0, 0, 0.5f, 2, 0, 4, 0}, 0.01f};
    const WorldSeedFixture connected{1, 0, {-1, 0, 1, 0, -3, 0, 3, 0}, 0.01f};

    // Operations: 5 pair update, 6 collide, 0 move (x, y, angle), 1 toggle
    // active, 2 set type, 3 refilter, 4 destroy body, 7 query, 8 ray,
    // 9 add body, 10 destroy fixture, 11 toggle awake, 12 pairs only,
    // 13 callback action, 14 add fixture, 15 toggle fixed rotation.
    std::vector<uint8_t> rowOps = {5, 0, 6, 0};
    for (int step = 0; step < 6; ++step)
    {
        rowOps.insert(rowOps.end(), {0, uint8_t(1 + step % 3)});
        WorldSeedPosition(rowOps, -2.0f + 0.8f * float(step));
        WorldSeedPosition(rowOps, 1.0f);
        WorldSeedPosition(rowOps, 0.1f * float(step));
        rowOps.insert(rowOps.end(), {5, 0, 6, 0});
    }
    rowOps.insert(rowOps.end(), {7, 1});
    for (float v : {-3.0f, -1.0f, 3.0f, 2.0f})
        WorldSeedPosition(rowOps, v);
    rowOps.insert(rowOps.end(), {8, 0});
    for (float v : {-5.0f, 1.0f, 5.0f, 1.0f})
        WorldSeedPosition(rowOps, v);
    write("row-of-circles-and-boxes",
          {{0, 0, 0, -0.5f, 0, {ground}},
           {2, 0, -1, 1, 0, {circle}},
           {2, 0, 0, 1, 0, {box}},
           {2, 0, 1, 1, 0.3f, {circle, box}},
           {1, 0, 2, 1, 0, {box}}},
          false, rowOps);

    std::vector<uint8_t> sensorOps = {5, 0, 6, 0, 11, 1, 5, 0, 6, 0, 3, 1, 0};
    WorldSeedInt16(sensorOps, 2);
    WorldSeedInt16(sensorOps, 2);
    WorldSeedInt16(sensorOps, 0);
    sensorOps.insert(sensorOps.end(), {6, 0, 5, 0, 6, 0, 1, 2, 5, 0, 6, 0, 1, 2, 5, 0, 6, 0, 2, 1, 0, 5, 0, 6, 0});
    write("sensor-refilter-and-type-changes",
          {{0, 0, 0, 0, 0, {sensor}}, {2, 1, 0.5f, 0, 0, {circle}}, {2, 32, 0.5f, 0.8f, 0, {box}}}, true, sensorOps);

    write("chains-edges-and-capsules",
          {{0, 0, 0, 0, 0, {loop}},
           {0, 32, 0, -0.5f, 0, {path, connected}},
           {2, 0, 0.5f, -0.3f, 0.2f, {capsule}},
           {2, 0, -1, -0.4f, 0, {box, circle}},
           {1, 0, 2, 0, 0.5f, {capsule}}},
          false, {5, 0, 6, 0, 15, 2, 6, 0, 12, 0, 5, 0, 6, 0, 10, 3, 0, 6, 0, 14, 2,
                  0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0, 0, 5, 0, 6,  0});

    // Every structural operation tried from the callbacks in turn.
    std::vector<uint8_t> callbackOps;
    for (uint8_t action = 1; action <= 7; ++action)
    {
        callbackOps.insert(callbackOps.end(), {13, 0, action, 0, 1});
        WorldSeedPosition(callbackOps, 0.1f * float(action));
        WorldSeedPosition(callbackOps, 0.0f);
        WorldSeedPosition(callbackOps, 0.0f);
        callbackOps.insert(callbackOps.end(), {5, 0, 6, 0, 7, 2});
        for (float v : {-2.0f, -2.0f, 2.0f, 2.0f})
            WorldSeedPosition(callbackOps, v);
        callbackOps.insert(callbackOps.end(), {8, 0});
        for (float v : {-4.0f, 0.0f, 4.0f, 0.0f})
            WorldSeedPosition(callbackOps, v);
    }
    write("callbacks-try-structural-changes",
          {{2, 0, 0, 0, 0, {circle}}, {2, 0, 0.9f, 0, 0, {circle}}, {0, 0, 0, -1, 0, {ground}}}, true, callbackOps);

    write("destroy-bodies-while-touching",
          {{2, 0, 0, 0, 0, {circle}}, {2, 0, 0.9f, 0, 0, {box}}, {2, 0, -0.9f, 0, 0, {capsule}}}, false,
          {5, 0, 6, 0, 4, 0, 6, 0, 5, 0, 4, 0, 6, 0});

    // Steps: 16 with dt (1/1024 grid) and iteration counts; 17 joint (kind,
    // bodies, anchors, length, frequency, damping); 18 destroy joint; 19
    // toggle bullet.
    auto stepOp = [](std::vector<uint8_t>& ops, float dt, uint8_t velocityIterations, uint8_t positionIterations)
    {
        ops.insert(ops.end(), {16, 0});
        WorldSeedInt16(ops, int(dt * 1024.0f));
        ops.insert(ops.end(), {velocityIterations, positionIterations});
    };
    std::vector<WorldSeedBody> pyramid = {{0, 0, 0, -0.5f, 0, {ground}}};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 3 - row; ++i)
            pyramid.push_back({2, 0, -1.0f + float(i) + 0.5f * float(row), 0.5f + float(row), 0, {box}});
    std::vector<uint8_t> pyramidOps;
    for (int step = 0; step < 40; ++step)
        stepOp(pyramidOps, 1.0f / 60.0f, 8, 3);
    stepOp(pyramidOps, 0.0f, 8, 3);
    stepOp(pyramidOps, 1.0f / 60.0f, 0, 0);
    write("step-pyramid", pyramid, false, pyramidOps);

    const WorldSeedFixture wall{2, 4, {0.05f, 2, 0, 0}, 0.01f};
    const WorldSeedFixture pellet{0, 0, {0, 0}, 0.1f};
    std::vector<uint8_t> bulletOps = {19, 1};
    for (int step = 0; step < 12; ++step)
        stepOp(bulletOps, 1.0f / 60.0f, 8, 3);
    write("step-bullet-and-wall", {{0, 0, 0, 0, 0, {wall}}, {2, 8, -3, 0, 0, {pellet}}, {2, 0, -3, 1, 0, {pellet}}},
          false, bulletOps);

    std::vector<uint8_t> ropeOps = {17, 0, 1, 0, 1};
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f})
        WorldSeedPosition(ropeOps, v);
    ropeOps.insert(ropeOps.end(), {17, 0, 0, 0, 2});
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.5f})
        WorldSeedPosition(ropeOps, v);
    ropeOps.insert(ropeOps.end(), {17, 0, 0, 1, 2});
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -3.0f, 0.0f})
        WorldSeedPosition(ropeOps, v);
    for (int step = 0; step < 30; ++step)
        stepOp(ropeOps, 1.0f / 60.0f, 8, 3);
    ropeOps.insert(ropeOps.end(), {18, 0, 4, 1});
    stepOp(ropeOps, 1.0f / 30.0f, 4, 2);
    write("step-rope-and-distance-joints",
          {{0, 0, 0, 3, 0, {pellet}}, {2, 0, 1, 3, 0, {circle}}, {2, 0, 1, 1, 0, {box}}}, false, ropeOps);

    // 17 with a kind past distance and rope: the common operands, then the
    // axis, limits, speed, force, flags and joint picks; 20 a setter.
    struct SeedJoint
    {
        uint8_t kind, bodyA, bodyB;
        b2Vec2 anchorA, anchorB;
        float length, frequency, damping;
        b2Vec2 axis;
        float lower, upper, speed, force;
        uint8_t flags, joint1, joint2;
    };
    auto jointOp = [](std::vector<uint8_t>& ops, const SeedJoint& j)
    {
        ops.insert(ops.end(), {17, 0, uint8_t(j.kind << 2), j.bodyA, j.bodyB});
        for (float v : {j.anchorA.x, j.anchorA.y, j.anchorB.x, j.anchorB.y, j.length, j.frequency, j.damping, j.axis.x,
                        j.axis.y, j.lower, j.upper, j.speed})
            WorldSeedPosition(ops, v);
        WorldSeedInt16(ops, int(j.force * 16.0f));
        ops.insert(ops.end(), {j.flags, j.joint1, j.joint2});
    };
    auto setterOp = [](std::vector<uint8_t>& ops, uint8_t joint, uint8_t setter, float value)
    {
        ops.insert(ops.end(), {20, joint, setter});
        WorldSeedPosition(ops, value);
    };
    const b2Vec2 zero(0, 0);
    const b2Vec2 up(0, 1);
    const b2Vec2 right(1, 0);

    // Kinds: 1 revolute, 2 prismatic, 3 pulley, 4 mouse, 5 gear, 6 wheel,
    // 7 weld, 8 friction, 9 motor.
    std::vector<uint8_t> chainOps;
    jointOp(chainOps, {1, 0, 1, {0.5f, 0}, {-0.5f, 0}, 0, 0, 0, zero, 0, 0, 0, 0, 0, 0, 0});
    jointOp(chainOps, {1, 1, 2, {0.5f, 0}, {-0.5f, 0}, 0, 0, 0, zero, -0.5f, 0.5f, 0, 0, 1, 0, 0});
    jointOp(chainOps, {1, 2, 3, {0.5f, 0}, {-0.5f, 0}, 0, 0, 0, zero, 0.25f, 0.25f, 2, 40, 3, 0, 0});
    jointOp(chainOps, {1, 3, 4, {0.5f, 0}, {-0.5f, 0}, 0, 0, 0, zero, 0.5f, -0.5f, -3, 10, 3, 0, 0});
    for (int step = 0; step < 40; ++step)
        stepOp(chainOps, 1.0f / 60.0f, 8, 3);
    setterOp(chainOps, 0, 4, 1.0f);
    setterOp(chainOps, 1, 1, 4.0f);
    setterOp(chainOps, 2, 3, 0.0f);
    stepOp(chainOps, 1.0f / 60.0f, 8, 3);
    chainOps.insert(chainOps.end(), {4, 2, 18, 0});
    for (int step = 0; step < 10; ++step)
        stepOp(chainOps, 1.0f / 60.0f, 8, 3);
    write("step-hinge-chain",
          {{0, 0, 0, 5, 0, {pellet}},
           {2, 0, 1, 5, 0, {box}},
           {2, 0, 2, 5, 0, {box}},
           {2, 0, 3, 5, 0, {box}},
           {2, 0, 4, 5, 0, {box}}},
          false, chainOps);

    const WorldSeedFixture chassis{2, 4, {1.5f, 0.25f, 0, 0}, 0.01f};
    const WorldSeedFixture tyre{0, 0, {0, 0}, 0.4f};
    std::vector<uint8_t> carOps;
    jointOp(carOps, {6, 1, 2, {-1, -0.6f}, zero, 0, 4, 0.7f, up, 0, 0, -10, 50, 2, 0, 0});
    jointOp(carOps, {6, 1, 3, {1, -0.6f}, zero, 0, 4, 0.7f, up, 0, 0, -10, 50, 2, 0, 0});
    // A wheel with neither spring nor motor, a non-unit axis and a
    // zero-spring-mass pair.
    jointOp(carOps, {6, 0, 4, zero, zero, 0, 0, 0, {2, 0}, 0, 0, 0, 0, 0, 0, 0});
    for (int step = 0; step < 60; ++step)
        stepOp(carOps, 1.0f / 60.0f, 8, 3);
    setterOp(carOps, 1, 1, 5.0f);
    setterOp(carOps, 2, 3, 0.0f);
    setterOp(carOps, 0, 0, 0.0f);
    for (int step = 0; step < 20; ++step)
        stepOp(carOps, 1.0f / 60.0f, 8, 3);
    write("step-car-on-wheels",
          {{0, 0, 0, -1, 0, {ground}},
           {2, 0, 0, 0.6f, 0, {chassis}},
           {2, 0, -1, 0, 0, {tyre}},
           {2, 0, 1, 0, 0, {tyre}},
           {2, 0, 4, 3, 0, {pellet}}},
          false, carOps);

    std::vector<uint8_t> sliderOps;
    jointOp(sliderOps, {2, 0, 1, zero, zero, 0, 0, 0, right, -1, 1, 2, 100, 3, 0, 0});
    // Equal limits, crossed limits and a zero axis.
    jointOp(sliderOps, {2, 0, 2, zero, zero, 0, 0, 0, up, 0.5f, 0.5f, 1, 100, 3, 0, 0});
    jointOp(sliderOps, {2, 1, 2, zero, zero, 0.5f, 0, 0, zero, 1, -1, -1, 10, 3, 0, 0});
    jointOp(sliderOps, {7, 2, 3, {0.5f, 0}, {-0.5f, 0}, 0, 2, 0.5f, zero, 0, 0, 0, 0, 0, 0, 0});
    jointOp(sliderOps, {7, 0, 3, zero, zero, 0.3f, 0, 0, zero, 0, 0, 0, 0, 0, 0, 0});
    jointOp(sliderOps, {8, 1, 3, zero, zero, 0, 0, 0, zero, 0, 0, 1, 10, 0, 0, 0});
    jointOp(sliderOps, {9, 0, 3, zero, zero, 1, 0, 0, {1, 1}, 0.5f, 0, 5, 20, 0, 0, 0});
    jointOp(sliderOps, {4, 0, 2, zero, zero, 0, 0, -1, {3, 3}, 0, 0, 0, 40, 0, 0, 0});
    for (int step = 0; step < 40; ++step)
        stepOp(sliderOps, 1.0f / 60.0f, 8, 3);
    setterOp(sliderOps, 0, 0, 2.0f);
    setterOp(sliderOps, 1, 2, 0.0f);
    setterOp(sliderOps, 2, 1, 0.5f);
    setterOp(sliderOps, 3, 0, 1.0f);
    setterOp(sliderOps, 7, 4, 0.25f);
    for (int step = 0; step < 20; ++step)
        stepOp(sliderOps, 1.0f / 60.0f, 8, 3);
    write("step-slider-weld-friction-motor-mouse",
          {{0, 0, 0, 0, 0, {ground}}, {2, 0, 0, 2, 0, {box}}, {2, 0, 2, 2, 0, {box}}, {2, 4, 3, 2, 0, {pellet}}}, false,
          sliderOps);

    std::vector<uint8_t> gearOps;
    jointOp(gearOps, {1, 0, 1, {-1, 0}, zero, 0, 0, 0, zero, 0, 0, 3, 50, 2, 0, 0});
    jointOp(gearOps, {1, 0, 2, {1, 0}, zero, 0.1f, 0, 0, zero, 0, 0, 0, 0, 0, 0, 0});
    jointOp(gearOps, {2, 0, 3, {0, 3}, zero, 0, 0, 0, right, -2, 2, 0, 0, 1, 0, 0});
    // Joint picks count from the newest: gears over the two hinges, over a
    // hinge and the slider, over one joint twice, and over a gear (refused).
    jointOp(gearOps, {5, 0, 0, zero, zero, 1, 0, 0, zero, 0, 0, 0, 0, 0, 1, 2});
    jointOp(gearOps, {5, 0, 0, zero, zero, -2, 0, 0, zero, 0, 0, 0, 0, 0, 1, 3});
    jointOp(gearOps, {5, 0, 0, zero, zero, 0, 0, 0, zero, 0, 0, 0, 0, 0, 3, 3});
    jointOp(gearOps, {5, 0, 0, zero, zero, 1, 0, 0, zero, 0, 0, 0, 0, 0, 0, 4});
    jointOp(gearOps, {3, 4, 5, zero, zero, 2, 3, 3, {2, 8}, 4, 0, 0, 0, 0, 0, 0});
    for (int step = 0; step < 40; ++step)
        stepOp(gearOps, 1.0f / 60.0f, 8, 3);
    // Destroy the newest hinge's body and the head joint, then step on.
    gearOps.insert(gearOps.end(), {4, 2, 18, 0});
    for (int step = 0; step < 10; ++step)
        stepOp(gearOps, 1.0f / 60.0f, 8, 3);
    write("step-gear-pair-and-pulley",
          {{0, 0, 0, 0, 0, {pellet}},
           {2, 0, -1, 0, 0, {tyre}},
           {2, 0, 1, 0, 0, {tyre}},
           {2, 0, 0, 3, 0, {pellet}},
           {2, 0, 2, 5, 0, {box}},
           {2, 0, 6, 5, 0, {box}}},
          false, gearOps);

    const WorldSeedFixture point{1, 0, {1, 1, 1, 1}, 0.01f};
    const WorldSeedFixture flat{2, 0, {0, 0, 1, 0, 2, 0}, 0.01f};
    const WorldSeedFixture zeroCircle{0, 0, {0, 0}, 0.0f};
    write("degenerate-shapes-and-coincident-centres",
          {{2, 0, 1, 1, 0, {zeroCircle, circle}},
           {2, 0, 1, 1, 0, {circle, point}},
           {2, 40, 1, 1, 0, {flat}},
           {1, 0, 1, 1, 0, {point}}},
          false, {5, 0, 6, 0, 2, 0, 1, 5, 0, 6, 0, 15, 1, 6, 0, 10, 1, 1, 5, 0, 6, 0});
}
FUZZ_SEEDS(SeedPhysics2DWorld)
