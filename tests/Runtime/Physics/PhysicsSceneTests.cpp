/*
 * Builds small scenes of game objects, steps them by a fixed 0.02 s and checks what comes back
 * from the physics kit: messages, written-back poses and actor state. Messages travel from
 * Simulate through the callbacks registered for the probe component into two file-wide vectors,
 * which SetUp empties before each fixture test. Spawn creates the game objects, and the parentless
 * ones are destroyed before the base fixture frees the manager. Some checks need no step: the
 * geometry helpers are called directly, and version 1 data is read into fresh components.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// A component that records the physics messages its game object receives.
class ContactProbe : public Component
{
public:
    ContactProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(ContactProbe, Component)
    uint32_t GetMessageInterestMask() const override
    {
        // Each wanted message sets the bit at its index, so these indices must stay below 32.
        // kOnTriggerEnter is not in the mask, yet the trigger test hears enters, so this mask does
        // not decide their delivery.
        uint32_t mask = 0;
        for (const ScriptMessageId* message :
             {&kOnCollisionStay, &kOnCollisionEnter, &kOnTriggerStay, &kOnDidVelocityChange})
            mask |= 1u << message->GetMessageIndex();
        return mask;
    }
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(ContactProbe, 96001)

struct Heard
{
    std::string receiver;
    std::string message;
    // Name of the other collider's game object for trigger messages; empty for collisions, whose
    // details go into report.
    std::string parameter;
    ContactReport report;
};
// File-wide because the callbacks are plain functions with no access to the fixture. Entries pile
// up until a test or SetUp clears them.
std::vector<Heard> s_Heard;
std::vector<Vector3f> s_Velocities;

// Copies the vector that data points to. The receiver is not stored, so the entries can be told
// apart only when a single probe hears velocities.
void OnVelocity(Object*, int32_t, MessageData& data)
{
    s_Velocities.push_back(*reinterpret_cast<const Vector3f*>(data.data));
}

// The message is a template argument, so each instantiation has the plain callback signature and
// still knows which name to record. The payload is the other collider itself, not a pointer to a
// report.
template<const ScriptMessageId& Message>
void OnTrigger(Object* receiver, int32_t, MessageData& data)
{
    Component* self = static_cast<Component*>(receiver);
    const Collider* other = reinterpret_cast<const Collider*>(data.data);
    s_Heard.push_back({self->GetGameObjectPtr()->GetName(), Message.GetName(), other->GetGameObjectPtr()->GetName(), {}});
}

// Copies the report's fields into an entry of its own, so the tests can read sides, colliders and
// points after the callback has returned. The collider pointers are compared by address with live
// components.
template<const ScriptMessageId& Message>
void OnCollision(Object* receiver, int32_t, MessageData& data)
{
    Component* self = static_cast<Component*>(receiver);
    const ContactReport& report = *reinterpret_cast<const ContactReport*>(data.data);
    Heard heard{self->GetGameObjectPtr()->GetName(), Message.GetName(), "", {}};
    heard.report.receivingSide = report.receivingSide;
    heard.report.collider0 = report.collider0;
    heard.report.collider1 = report.collider1;
    heard.report.relativeVelocity = report.relativeVelocity;
    heard.report.points = report.points;
    s_Heard.push_back(heard);
}

class PhysicsSceneTest : public PhysicsFixture
{
protected:
    // Makes the probe known to the type registry, which lets Spawn ask for it by the name
    // "ContactProbe".
    void RegisterTestClasses(TypeRegistry& registry) override { ContactProbe::RegisterClass(registry); }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        const RuntimeTypeRecord& probe = ContactProbe::GetTypeStatic();
        handler.RegisterMessageCallback(probe, kOnCollisionStay, &OnCollision<kOnCollisionStay>,
                                        &MessageParameterTypes::Collision);
        handler.RegisterMessageCallback(probe, kOnCollisionEnter, &OnCollision<kOnCollisionEnter>,
                                        &MessageParameterTypes::Collision);
        handler.RegisterMessageCallback(probe, kOnDidVelocityChange, &OnVelocity, &MessageParameterTypes::Vector3f);
        // A template argument must be a compile-time constant, so the loop variable cannot select
        // the instantiation; the conditional maps each address to its own OnTrigger.
        for (const ScriptMessageId* message : {&kOnTriggerEnter, &kOnTriggerStay, &kOnTriggerExit})
            handler.RegisterMessageCallback(probe, *message,
                                            message == &kOnTriggerEnter ? &OnTrigger<kOnTriggerEnter>
                                            : message == &kOnTriggerStay ? &OnTrigger<kOnTriggerStay>
                                                                          : &OnTrigger<kOnTriggerExit>,
                                            message->GetParameterType());
    }
    void SetUp() override
    {
        // The base comes first because the manager is produced as an object of the world it sets
        // up. The manager must be in its slot before a test spawns colliders or bodies.
        PhysicsFixture::SetUp();
        s_Heard.clear();
        s_Velocities.clear();
        m_Manager = &MakeManager();
    }
    void TearDown() override
    {
        // This list is separate from the base fixture's member of the same name, so DestroyRoots
        // does not see these objects. They must go here, before the base TearDown destroys the
        // manager.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        PhysicsFixture::TearDown();
    }

    // Creates a game object from component class names; a Transform need not be listed. Only
    // parentless objects are recorded for teardown, because a child goes with its parent and would
    // otherwise be destroyed twice.
    GameObject& Spawn(const char* name, std::initializer_list<const char*> components, const Vector3f& position,
                      Transform* parent = nullptr)
    {
        std::vector<const char*> names(components);
        // CreateGameObject takes a bare pointer without a count, so the null entry marks the end
        // of the list.
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), names.data());
        Transform* transform = static_cast<Transform*>(gameObject->QueryTransform());
        if (parent != nullptr)
            transform->SetParent(parent);
        else
            m_Roots.push_back(gameObject);
        // Set after the parent, so that attaching to it cannot alter the requested position.
        transform->SetPosition(position);
        return *gameObject;
    }
    // The component must be present: the query result is dereferenced at once.
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(0.02f);
    }
    int CountHeard(const std::string& receiver, const std::string& message) const
    {
        int count = 0;
        // Each comparison pair yields a bool that adds 0 or 1. Both names must match exactly.
        for (const Heard& heard : s_Heard)
            count += heard.receiver == receiver && heard.message == message;
        return count;
    }

    // Owned by the base fixture's object list, not by this class.
    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Roots;
};

TEST(PrimitiveGeometry, SizesFollowTheScaleAndAreClampedAwayFromZero)
{
    bool negative = false;
    // Size 1 times scale -2 gives 2 in magnitude, so half is 1.0; the sign survives only in the
    // flag.
    EXPECT_EQ(BoxHalfExtents(Vector3f(1, 1, 1), Vector3f(-2, 1, 1), negative), PxVec3(1.0f, 0.5f, 0.5f));
    EXPECT_TRUE(negative);
    // A size of 0 is raised to a tiny positive half extent. The same flag variable is passed again
    // to show that a call also resets it to false.
    EXPECT_EQ(BoxHalfExtents(Vector3f(0, 1, 1), Vector3f(1, 1, 1), negative).x, 1.1920929e-07f);
    EXPECT_FALSE(negative);
    // The largest scale by magnitude wins: 0.5 * |-4| = 2.
    EXPECT_EQ(SphereWorldRadius(0.5f, Vector3f(1, -4, 2)), 2.0f);
    EXPECT_EQ(SphereWorldRadius(0.0f, Vector3f(1, 1, 1)), 1e-05f);
    const PxCapsuleGeometry upright = CapsuleGeometry(0.5f, 1.0f, 1, Vector3f(1, 1, 1));
    EXPECT_EQ(upright.radius, 0.5f);
    // The height of 1 includes both caps, and 1 - 2 * 0.5 leaves no cylinder. The remainder is
    // raised to 1e-05 before it is halved.
    EXPECT_EQ(upright.halfHeight, 1e-05f * 0.5f);
    // Along X the height takes the X scale, the radius the larger other one.
    const PxCapsuleGeometry along = CapsuleGeometry(0.25f, 4.0f, 0, Vector3f(2, 3, 1));
    // Radius: 0.25 * max(3, 1) = 0.75. Height: 4 * 2 = 8, less the two caps of 0.75 each, halved
    // to 3.25.
    EXPECT_EQ(along.radius, 0.75f);
    EXPECT_EQ(along.halfHeight, (8.0f - 1.5f) * 0.5f);
    EXPECT_EQ(CapsuleGeometry(-1.0f, 4.0f, 1, Vector3f(1, 1, 1)).radius, 1e-05f);
}

TEST_F(PhysicsSceneTest, ASphereRestingOnABoxHearsStayEveryStepOnBothSides)
{
    // A height of 1 centred at -0.5 puts the top face at y = 0, so the ball at 0.5 starts out just
    // touching it.
    GameObject& ground = Spawn("Ground", {"BoxCollider", "ContactProbe"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(ground).SetSize(Vector3f(10, 1, 10));
    GameObject& ball = Spawn("Ball", {"SphereCollider", "Rigidbody", "ContactProbe"}, Vector3f(0, 0.5f, 0));
    ASSERT_NE(Get<SphereCollider>(ball).GetRigidbody(), nullptr);
    // Lets the contact settle and drops the first messages, enters among them, so that the next
    // three steps must give exactly three stays per side.
    Steps(5);
    s_Heard.clear();
    Steps(3);
    EXPECT_EQ(CountHeard("Ball", "OnCollisionStay"), 3);
    EXPECT_EQ(CountHeard("Ground", "OnCollisionStay"), 3) << "the static box hears it through its collider";
    for (const Heard& heard : s_Heard)
    {
        // Which collider the kit puts on side 0 is not assumed. If it is the ground, the ground's
        // entry must say 0, the ball's 1, and the normal must point down.
        const bool ballIsSide0 = heard.report.collider0 == &Get<SphereCollider>(ball);
        const uint8_t expectedSide = (heard.receiver == "Ball") == ballIsSide0 ? 0 : 1;
        EXPECT_EQ(heard.report.receivingSide, expectedSide) << heard.receiver;
        ASSERT_FALSE(heard.report.points.empty());
        // The normal points from shape 1 to shape 0.
        const float up = heard.report.points[0].normal.y;
        EXPECT_NEAR(std::fabs(up), 1.0f, 1e-3f);
        EXPECT_EQ(up > 0, ballIsSide0);
    }
    EXPECT_NEAR(static_cast<Transform*>(ball.QueryTransform())->GetPosition().y, 0.5f, 0.02f)
        << "the written-back pose rests on the box";
}

TEST_F(PhysicsSceneTest, AFallingBodyIsWrittenBackAsTheKitIntegratesIt)
{
    GameObject& ball = Spawn("Ball", {"SphereCollider", "Rigidbody", "ContactProbe"}, Vector3f(0, 5, 0));
    Transform* transform = static_cast<Transform*>(ball.QueryTransform());
    Steps(10);
    // Velocity is updated before position, so step k moves the ball by g * 0.02 * 0.02 * k. Ten
    // steps add up to 1 + 2 + ... + 10 = 55 such units, about 0.216, leaving y near 4.784.
    EXPECT_NEAR(transform->GetPosition().y, 5.0f - 9.81f * 0.02f * 0.02f * 55.0f, 1e-3f);
    // A game object that wants it hears each step's velocity.
    ASSERT_EQ(s_Velocities.size(), 10u);
    // One step of gravity gives 0.1962 downwards; the tenth entry holds ten times that.
    EXPECT_NEAR(s_Velocities[0].y, -9.81f * 0.02f, 1e-4f);
    EXPECT_NEAR(s_Velocities[9].y, -9.81f * 0.2f, 1e-3f);
    // Without a dynamic body nothing steps.
    Rigidbody& body = Get<Rigidbody>(ball);
    // The only body in the scene stops being dynamic here, so three more Simulate calls must leave
    // the position exactly equal.
    body.SetIsKinematic(true);
    const float still = transform->GetPosition().y;
    Steps(3);
    EXPECT_EQ(transform->GetPosition().y, still);
}

TEST_F(PhysicsSceneTest, TriggerMessagesReachTheTriggerTheOtherAndTheBody)
{
    Spawn("Wall", {"BoxCollider", "ContactProbe"}, Vector3f(0, 0, 0));
    // The body and the trigger shape sit on different game objects, so a message to the body can
    // be told from one to the trigger.
    GameObject& carrier = Spawn("Carrier", {"Rigidbody", "ContactProbe"}, Vector3f(0, 0.2f, 0));
    Get<Rigidbody>(carrier).SetIsKinematic(true);
    Transform* carrierTransform = static_cast<Transform*>(carrier.QueryTransform());
    GameObject& sensor = Spawn("Sensor", {"SphereCollider", "ContactProbe"}, Vector3f(0, 0.2f, 0), carrierTransform);
    Get<SphereCollider>(sensor).SetIsTrigger(true);
    // The sensor has no body of its own and attaches to the one on its parent.
    ASSERT_EQ(Get<SphereCollider>(sensor).GetRigidbody(), &Get<Rigidbody>(carrier));
    // A kinematic body alone does not step the scene: a falling stone does.
    Spawn("Stone", {"SphereCollider", "Rigidbody"}, Vector3f(50, 50, 50));
    // Two steps leave room for the enter and at least one stay.
    Steps(2);
    // The order matters: the trigger first, then the other collider, then the trigger's body,
    // which is told of the wall and not of its own sensor. The stone is far away and has no probe,
    // so it adds nothing.
    const std::vector<std::string> expected = {"Sensor<-Wall", "Wall<-Sensor", "Carrier<-Wall"};
    std::vector<std::string> enters;
    for (const Heard& heard : s_Heard)
    {
        if (heard.message == "OnTriggerEnter")
            enters.push_back(heard.receiver + "<-" + heard.parameter);
    }
    EXPECT_EQ(enters, expected);
    EXPECT_GE(CountHeard("Sensor", "OnTriggerStay"), 1) << "the sensor's game object wants stays";
    // Disabling the trigger sends no exit and forgets the pair.
    Get<SphereCollider>(sensor).SetEnabled(false);
    // Cleared after the disabling, so the zero counts below cover what the two later steps
    // deliver.
    s_Heard.clear();
    Steps(2);
    EXPECT_EQ(CountHeard("Sensor", "OnTriggerExit"), 0);
    EXPECT_EQ(CountHeard("Sensor", "OnTriggerStay"), 0);
}

TEST_F(PhysicsSceneTest, ReactivationKeepsTheBodysVelocityAndSolverCounts)
{
    GameObject& ball = Spawn("Ball", {"BoxCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody& body = Get<Rigidbody>(ball);
    body.SetVelocity(Vector3f(1, 2, 3));
    // Set on the kit's actor directly, so the value read back later shows that the actor's own
    // settings outlast leaving and re-entering the scene.
    body.GetActor()->setSolverIterationCounts(9, 3);
    body.SetCenterOfMass(Vector3f(0.1f, 0, 0));
    // Deactivation takes the body out of the scene, and activation puts it back. The collider must
    // also regain a shape and find the same body again.
    ball.SetActive(false);
    EXPECT_FALSE(body.IsInScene());
    ball.SetActive(true);
    ASSERT_TRUE(body.IsInScene());
    EXPECT_EQ(body.GetVelocity(), Vector3f(1, 2, 3));
    PxU32 position = 0, velocity = 0;
    body.GetActor()->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 9u);
    EXPECT_EQ(velocity, 3u);
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0.1f, 0, 0));
    EXPECT_NE(Get<BoxCollider>(ball).GetShape(), nullptr);
    EXPECT_EQ(Get<BoxCollider>(ball).GetRigidbody(), &body);
}

TEST_F(PhysicsSceneTest, MassIsClampedAndTriggerOnlyBodiesGetUnitInertia)
{
    GameObject& ball = Spawn("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 0, 0));
    Rigidbody& body = Get<Rigidbody>(ball);
    // The mass is held between 1e-7 and 1e9, and the actor gets the clamped value rather than the
    // requested one.
    body.SetMass(2e9f);
    EXPECT_EQ(body.GetMass(), 1e9f);
    EXPECT_EQ(body.GetActor()->getMass(), 1e9f);
    body.SetMass(0.0f);
    EXPECT_EQ(body.GetMass(), 1e-7f);
    // The sphere is moved off centre first: if a trigger shape still counted towards the mass, the
    // centre of mass would sit at y = 1 instead of 0.
    Get<SphereCollider>(ball).SetCenter(Vector3f(0, 1, 0));
    Get<SphereCollider>(ball).SetIsTrigger(true);
    EXPECT_EQ(body.GetActor()->getCMassLocalPose().p, PxVec3(0, 0, 0));
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(1, 1, 1));
}

TEST_F(PhysicsSceneTest, FrozenPositionKeepsTheTransformAndFrozenRotationZeroesTheInertia)
{
    GameObject& ball = Spawn("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 5, 0));
    Rigidbody& body = Get<Rigidbody>(ball);
    body.SetConstraints(kFreezePositionX);
    body.SetVelocity(Vector3f(3, 0, 0));
    // The velocity is given to the actor as well, so the zeros below have to come from the
    // constraint and not from how SetVelocity treats a frozen axis.
    body.GetActor()->setLinearVelocity(PxVec3(3, 0, 0));
    Steps(5);
    EXPECT_EQ(static_cast<Transform*>(ball.QueryTransform())->GetPosition().x, 0.0f);
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    // This replaces the position freeze. PhysX treats a zero inertia as infinite, so torque cannot
    // turn the body.
    body.SetConstraints(kFreezeRotation);
    EXPECT_EQ(body.GetActor()->getMassSpaceInertiaTensor(), PxVec3(0, 0, 0));
}

TEST_F(PhysicsSceneTest, ABodyAddedLaterTakesOverAChildsStaticShape)
{
    GameObject& parent = Spawn("Parent", {"Transform"}, Vector3f(0, 0, 0));
    Transform* parentTransform = static_cast<Transform*>(parent.QueryTransform());
    GameObject& child = Spawn("Child", {"BoxCollider"}, Vector3f(0, 1, 0), parentTransform);
    BoxCollider& box = Get<BoxCollider>(child);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetRigidbody(), nullptr);
    // With no body at or above it, the collider's shape hangs on a static actor.
    EXPECT_EQ(box.GetShape()->getActor()->getType(), PxActorType::eRIGID_STATIC);
    Rigidbody* body = static_cast<Rigidbody*>(AddComponentByType(parent, Rigidbody::GetTypeStatic(), nullptr, nullptr));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(box.GetRigidbody(), body);
    // The shape's pose is now relative to the parent's body at the origin, so the child's offset
    // of (0, 1, 0) appears as the local pose.
    EXPECT_EQ(box.GetShape()->getLocalPose().p, PxVec3(0, 1, 0));
}

TEST_F(PhysicsSceneTest, TheNearestActiveBodyWinsAndShapesFollowReparenting)
{
    GameObject& near = Spawn("Near", {"Rigidbody"}, Vector3f(0, 0, 0));
    GameObject& far = Spawn("Far", {"Rigidbody"}, Vector3f(5, 0, 0));
    GameObject& child = Spawn("Child", {"SphereCollider"}, Vector3f(0, 1, 0),
                              static_cast<Transform*>(near.QueryTransform()));
    SphereCollider& sphere = Get<SphereCollider>(child);
    EXPECT_EQ(sphere.GetRigidbody(), &Get<Rigidbody>(near));
    // Reparenting alone must move the shape to the other body's actor; the collider is not
    // touched.
    static_cast<Transform*>(child.QueryTransform())->SetParent(static_cast<Transform*>(far.QueryTransform()));
    EXPECT_EQ(sphere.GetRigidbody(), &Get<Rigidbody>(far));
    EXPECT_EQ(sphere.GetShape()->getActor(), Get<Rigidbody>(far).GetActor());

    // The capture starts here, so both counts concern only the contact offset calls.
    LogCapture log;
    sphere.SetEnabled(false);
    sphere.SetContactOffset(-1.0f);
    EXPECT_EQ(log.Count("Contact offset must be greater than zero"), 0) << "a disabled collider ignores it";
    sphere.SetEnabled(true);
    sphere.SetContactOffset(-1.0f);
    EXPECT_EQ(log.Count("Contact offset must be greater than zero"), 1);
}

TEST_F(PhysicsSceneTest, ANegativelyScaledBoxWarnsOnceAtTheNextStep)
{
    GameObject& box = Spawn("Mirror", {"BoxCollider"}, Vector3f(0, 0, 0));
    static_cast<Transform*>(box.QueryTransform())->SetLocalScale(Vector3f(-2, 1, 1));
    BoxCollider& collider = Get<BoxCollider>(box);
    PxBoxGeometry geometry;
    // The geometry is already right before a step: the scale of -2 is taken by magnitude, as in
    // BoxHalfExtents.
    ASSERT_TRUE(collider.GetShape()->getBoxGeometry(geometry));
    EXPECT_EQ(geometry.halfExtents, PxVec3(1.0f, 0.5f, 0.5f));
    // Starts after the scale change, so the single warning comes from the steps. Two steps with
    // one warning show that it is not repeated, and there is no dynamic body in this scene.
    LogCapture log;
    Steps(2);
    EXPECT_EQ(log.Count("BoxColliders does not support negative scale or size."), 1);
    EXPECT_EQ(log.Count("Scene hierarchy path \"Mirror\""), 1);
}

TEST_F(PhysicsSceneTest, ADeepHierarchyFilesItsBodyInTheLastBucket)
{
    Transform* parent = nullptr;
    GameObject* last = nullptr;
    // Builds a chain of 64 links, so the last has 63 ancestors. Only the first is a recorded root;
    // the others are destroyed with it.
    for (int depth = 0; depth <= 63; ++depth)
    {
        last = &Spawn("Link", {"Transform"}, Vector3f(0, 0, 0), parent);
        parent = static_cast<Transform*>(last->QueryTransform());
    }
    LogCapture log;
    AddComponentByType(*last, Rigidbody::GetTypeStatic(), nullptr, nullptr);
    EXPECT_GE(log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1);
}
} // namespace

namespace
{
struct VersionOneBody
{
    // The fields mirror the version 1 layout and are matched by their names, so a renamed string
    // would no longer reach the reader. Mass 0 and collision detection 7 are chosen to be out of
    // range.
    PPtr<GameObject> m_GameObject;
    float m_Mass = 0.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    // Version 1 has a single flag where the component now keeps a set of constraints.
    bool m_FreezeRotation = true;
    int32_t m_CollisionDetection = 7;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_UseGravity, "m_UseGravity");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Transfer(m_FreezeRotation, "m_FreezeRotation");
        transfer.Align();
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    }
};

struct VersionOneBox
{
    PPtr<GameObject> m_GameObject;
    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    // Half sizes, which the conversion doubles into m_Size terms: (0.5, 1, 2) becomes (1, 2, 4).
    Vector3f m_Extents = Vector3f(0.5f, 1.0f, 2.0f);
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Extents, "m_Extents");
        transfer.Transfer(m_Center, "m_Center");
    }
};

TEST_F(PhysicsSceneTest, OldBodiesAndBoxesLoadThroughTheirConversions)
{
    VersionOneBody olderBody;
    StoredObject storedBody(olderBody, "Rigidbody");
    Rigidbody& body = Make<Rigidbody>();
    storedBody.Read([&](TypeTreeMatchingReader& reader) { body.TransferMatchingRead(reader); });
    // Checked before CheckConsistency, because the flag is converted while reading; the mass and
    // the mode are corrected only by that later call.
    EXPECT_EQ(body.GetConstraints(), kFreezeRotation);
    body.CheckConsistency();
    EXPECT_EQ(body.GetMass(), 1e-7f) << "a mass of 0 becomes the least mass";
    EXPECT_EQ(body.GetCollisionDetectionMode(), 0) << "out of range";

    VersionOneBox olderBox;
    StoredObject storedBox(olderBox, "BoxCollider");
    BoxCollider& box = Make<BoxCollider>();
    storedBox.Read([&](TypeTreeMatchingReader& reader) { box.TransferMatchingRead(reader); });
    EXPECT_EQ(box.GetSize(), Vector3f(1.0f, 2.0f, 4.0f));
}
} // namespace

namespace
{
TEST_F(PhysicsSceneTest, AKinematicBodyMovedByItsTransformPushesADynamicOneAndIsNotWrittenBack)
{
    // Without gravity the ball can gain speed only from the push.
    m_Manager->SetGravity(Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& pusher = Spawn("Pusher", {"BoxCollider", "Rigidbody"}, Vector3f(0, 0, 0));
    Get<Rigidbody>(pusher).SetIsKinematic(true);
    // The box reaches to x = 0.5 and the ball begins at 0.55, so the first move of 0.1 already
    // brings them into contact.
    GameObject& ball = Spawn("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(1.05f, 0, 0));
    Transform* pusherTransform = static_cast<Transform*>(pusher.QueryTransform());
    for (int step = 1; step <= 10; ++step)
    {
        pusherTransform->SetPosition(Vector3f(0.1f * float(step), 0, 0));
        m_Manager->Simulate(0.02f);
        // Exact equality after each step: a simulated pose written back to the transform could
        // differ in the last bits.
        EXPECT_EQ(pusherTransform->GetPosition(), Vector3f(0.1f * float(step), 0, 0)) << "step " << step;
    }
    EXPECT_TRUE(Get<Rigidbody>(pusher).GetTransformDrivesPose());
    // The pusher ends at x = 1 with its face at 1.5, so a ball that was pushed ahead must have its
    // centre beyond that.
    EXPECT_GT(static_cast<Transform*>(ball.QueryTransform())->GetPosition().x, 1.5f);
}
} // namespace
