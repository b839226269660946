/*
 * Checks which 2D contact messages reach which game objects, and when. A probe component is
 * registered with callbacks that append a line to s_Heard for each message, and tests step the
 * world and compare the lines they take out. The log and the optional hook are globals, because
 * the callbacks are plain functions without access to the fixture, so SetUp resets both. Most
 * tests call Take after settling a scene to drop lines they do not care about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Contact.h"

using namespace physics2dtest;

namespace
{
// A component that records the 2D messages its game object receives.
class ContactProbe2D : public Component
{
public:
    ContactProbe2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(ContactProbe2D, Component)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(ContactProbe2D, 96201)

// "receiver message other" lines in delivery order.
std::vector<std::string> s_Heard;
// What a probe does on hearing a message (null: nothing).
void (*s_OnHeard)(Component& receiver) = nullptr;

// One function is instantiated per message, which is how the line knows its name. Trigger messages
// carry the other collider itself as their data.
template<const ScriptMessageId& Message>
void OnTrigger(Object* receiver, int32_t, MessageData& data)
{
    Component* self = static_cast<Component*>(receiver);
    const Collider2D* other = reinterpret_cast<const Collider2D*>(data.data);
    s_Heard.push_back(std::string(self->GetGameObjectPtr()->GetName()) + " " + Message.GetName() + " " +
                      other->GetGameObjectPtr()->GetName());
    if (s_OnHeard != nullptr)
        s_OnHeard(*self);
}

// Collision messages carry the pair's record instead of a collider, so the other side has to be
// worked out from it.
template<const ScriptMessageId& Message>
void OnCollision(Object* receiver, int32_t, MessageData& data)
{
    Component* self = static_cast<Component*>(receiver);
    const ContactPairRecord2D& record = *reinterpret_cast<const ContactPairRecord2D*>(data.data);
    // The record names the collider being told at the moment. If that is collider1, the other one
    // is collider2, and the reverse.
    const Collider2D* other = record.receiver == record.collider1 ? record.collider2 : record.collider1;
    s_Heard.push_back(std::string(self->GetGameObjectPtr()->GetName()) + " " + Message.GetName() + " " +
                      other->GetGameObjectPtr()->GetName());
    if (s_OnHeard != nullptr)
        s_OnHeard(*self);
}

class Physics2DContactsTest : public Physics2DFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { ContactProbe2D::RegisterClass(registry); }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        const RuntimeTypeRecord& probe = ContactProbe2D::GetTypeStatic();
        // The parameter types have to match what the callbacks cast to: a collision record for
        // these three, a collider for the trigger messages below.
        const RuntimeTypeRecord* collision = &MessageParameterTypes::Collision2D;
        handler.RegisterMessageCallback(probe, kOnCollisionEnter2D, &OnCollision<kOnCollisionEnter2D>, collision);
        handler.RegisterMessageCallback(probe, kOnCollisionStay2D, &OnCollision<kOnCollisionStay2D>, collision);
        handler.RegisterMessageCallback(probe, kOnCollisionExit2D, &OnCollision<kOnCollisionExit2D>, collision);
        const RuntimeTypeRecord* other = &BuiltinMessageClassTypes::Collider2D;
        handler.RegisterMessageCallback(probe, kOnTriggerEnter2D, &OnTrigger<kOnTriggerEnter2D>, other);
        handler.RegisterMessageCallback(probe, kOnTriggerStay2D, &OnTrigger<kOnTriggerStay2D>, other);
        handler.RegisterMessageCallback(probe, kOnTriggerExit2D, &OnTrigger<kOnTriggerExit2D>, other);
    }
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        s_Heard.clear();
        s_OnHeard = nullptr;
        // Tests that need things to fall turn gravity on themselves; in the others bodies move by
        // the velocity they are given.
        m_Settings->SetGravity(Vector2f(0, 0));
    }
    void TearDown() override
    {
        // The hook is dropped before the base class tears down, so a message sent while the scene
        // goes away cannot run it.
        s_OnHeard = nullptr;
        Physics2DFixture::TearDown();
    }

    // The lines heard so far, then forgotten.
    std::vector<std::string> Take()
    {
        std::vector<std::string> heard;
        // Swapping moves the lines out and leaves the log empty in one go, so the next Take
        // returns just what came after.
        heard.swap(s_Heard);
        return heard;
    }
};

using Lines = std::vector<std::string>;

TEST_F(Physics2DContactsTest, ABriefTouchGivesEnterThenExitInTheTargetOrder)
{
    GameObject& wall = Spawn("Wall", {"BoxCollider2D", "ContactProbe2D"}, Vector3f(0, 0, 0));
    // The parent body's game object hears its child collider's messages too.
    GameObject& holder = Spawn("Holder", {"Rigidbody2D", "ContactProbe2D"}, Vector3f(3, 0, 0));
    // The probe has a collider but no body of its own, so it belongs to the holder's body and
    // moves with it.
    GameObject& probe = Spawn("Probe", {"CircleCollider2D", "ContactProbe2D"}, Vector3f(3, 0, 0), TransformOf(holder));
    Steps(1);
    EXPECT_TRUE(Take().empty());

    // The trigger crosses the wall: one step inside it, the next beyond.
    Get<CircleCollider2D>(probe).SetIsTrigger(true);
    // The speed has to put the probe inside the wall after one step, starting from x = 3, and past
    // it after the next. A different step length would need a different speed.
    BodyOf(holder).SetVelocity(Vector2f(-150, 0));
    Steps(1);
    // The side whose collider has the lower instance ID is told first. The IDs are not known in
    // advance, so the expected order is chosen at run time.
    const bool wallFirst = Get<BoxCollider2D>(wall).GetInstanceID() < Get<CircleCollider2D>(probe).GetInstanceID();
    auto inOrder = [wallFirst](const char* message)
    {
        const std::string m(message);
        const Lines wallSide{"Wall " + m + " Probe"};
        // Within one side the collider's own game object hears the message before the one holding
        // the body.
        const Lines probeSide{"Probe " + m + " Wall", "Holder " + m + " Wall"};
        Lines lines = wallFirst ? wallSide : probeSide;
        const Lines& rest = wallFirst ? probeSide : wallSide;
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    };
    EXPECT_EQ(Take(), inOrder("OnTriggerEnter2D"));
    Steps(1);
    EXPECT_EQ(Take(), inOrder("OnTriggerExit2D"));
    BodyOf(holder).SetVelocity(Vector2f(0, 0));
    // The holder is parked far away so that its probe cannot add lines to the collision part
    // below.
    BodyOf(holder).SetPosition(Vector2f(0, 50));
    GameObject& ball = Spawn("Ball", {"Rigidbody2D", "CircleCollider2D", "ContactProbe2D"}, Vector3f(-3, 0, 0));
    Steps(1);
    Take();

    // A collision: Enter once per game object (the body sits on the
    // collider's own), Stay while it presses on, Exit when it leaves.
    BodyOf(ball).SetVelocity(Vector2f(40, 0));
    // The loop stops at the first step that sends anything, so the Enter lines are counted before
    // any Stay or Exit can join them.
    for (int i = 0; i < 6 && s_Heard.empty(); ++i)
        Steps(1);
    Lines heard = Take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Ball OnCollisionEnter2D Wall"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Wall OnCollisionEnter2D Ball"), 1);
    DestroyObjectHighLevel(&Get<BoxCollider2D>(wall), true);
    heard = Take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Ball OnCollisionExit2D Wall"), heard.end())
        << "removing a collider sends its exits at once";
}

TEST_F(Physics2DContactsTest, StaticPairsNeverCollideAndKinematicOnesOnlyWhenAsked)
{
    GameObject& a = Spawn("A", {"BoxCollider2D", "ContactProbe2D"});
    // The boxes overlap by half their width, so it is the lack of a body on both sides, not
    // distance, that keeps them silent.
    GameObject& b = Spawn("B", {"BoxCollider2D", "ContactProbe2D"}, Vector3f(0.5f, 0, 0));
    Steps(2);
    EXPECT_TRUE(Take().empty());

    // The mover overlaps both boxes from the start. As a kinematic body it still gets no contact
    // with static colliders until full kinematic contacts are switched on.
    GameObject& mover = Spawn("Mover", {"Rigidbody2D", "BoxCollider2D", "ContactProbe2D"}, Vector3f(0, 0.5f, 0));
    BodyOf(mover).SetBodyType(RigidbodyType2D::Kinematic);
    Steps(2);
    EXPECT_TRUE(Take().empty());
    BodyOf(mover).SetUseFullKinematicContacts(true);
    Steps(2);
    EXPECT_FALSE(Take().empty());
    (void)a;
    (void)b;
}

TEST_F(Physics2DContactsTest, IgnoredPairsAndLayersStopContactsAndSleepingPairsSendNoStay)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& ground = Spawn("Ground", {"BoxCollider2D", "ContactProbe2D"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider2D>(ground).SetSize(Vector2f(10, 1));
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D", "ContactProbe2D"}, Vector3f(0, 0.6f, 0));
    // The crate falls 0.1, comes to rest and needs the remaining steps to fall asleep.
    Steps(200);
    ASSERT_TRUE(BodyOf(crate).IsSleeping()) << "the crate rests and sleeps";
    Take();
    Steps(3);
    EXPECT_TRUE(Take().empty()) << "no Stay between sleeping bodies";

    Collider2D& crateBox = Get<BoxCollider2D>(crate);
    Collider2D& groundBox = Get<BoxCollider2D>(ground);
    // The pair is set in one order and read back in the other, since ignoring has no direction. A
    // collider paired with itself never counts as ignored.
    Physics2D::IgnoreCollision(&crateBox, &groundBox, true);
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(&groundBox, &crateBox));
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(&crateBox, &crateBox));
    // Both sides were at rest, so the ignore has to end a contact that no movement would have
    // touched.
    Steps(1);
    const Lines heard = Take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Crate OnCollisionExit2D Ground"), heard.end());
    Steps(10);
    // The crate rested with its centre near 0.5, so anything below 0.4 means it has sunk into the
    // ground.
    EXPECT_LT(TransformOf(crate)->GetPosition().y, 0.4f) << "the crate falls through";
    Physics2D::IgnoreCollision(&crateBox, &groundBox, false);
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(&crateBox, &groundBox));

    // A layer pair the matrix ignores does not collide either.
    GameObject& other = Spawn("Other", {"Rigidbody2D", "CircleCollider2D", "ContactProbe2D"}, Vector3f(20, 3, 0));
    GameObject& floor = Spawn("Floor", {"BoxCollider2D"}, Vector3f(20, 0, 0));
    other.SetLayer(3);
    floor.SetLayer(5);
    // The pair is ignored before the first step, so no contact exists yet that would have to be
    // removed.
    m_Settings->IgnoreLayerCollision(3, 5, true);
    Steps(60);
    // The floor's top is at 0.5, so a ball it stopped would stay above that height.
    EXPECT_LT(TransformOf(other)->GetPosition().y, -1.0f);
}

TEST_F(Physics2DContactsTest, ARebuildWhileTouchingSendsNoEnterAndDestroyImmediateIsForbiddenInMessages)
{
    GameObject& ground = Spawn("Ground", {"BoxCollider2D", "ContactProbe2D"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider2D>(ground).SetSize(Vector2f(10, 1));
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D", "ContactProbe2D"}, Vector3f(0, 0.5f, 0));
    Steps(1);
    Take();
    // Changing the edge radius rebuilds the crate's shape while it touches. The old contact goes
    // and a new one comes, but to the scripts the colliders never parted.
    Get<BoxCollider2D>(crate).SetEdgeRadius(0.001f);
    Steps(1);
    for (const std::string& line : Take())
        EXPECT_EQ(line.find("Enter"), std::string::npos) << line;

    // Scripts cannot destroy at once from inside the messages.
    static int s_Forbidden = 0;
    // The hook must be a plain function pointer, so its lambda cannot capture and the counter has
    // to be static. A static keeps its value if the test is repeated, hence the reset.
    s_Forbidden = 0;
    s_OnHeard = [](Component&) { s_Forbidden += IsDestroyImmediateForbidden() ? 1 : 0; };
    // Gravity is off here, so this push keeps the crate pressing on the ground and gives the hook
    // messages to run in.
    BodyOf(crate).SetVelocity(Vector2f(0, -1));
    Steps(1);
    EXPECT_FALSE(Take().empty());
    EXPECT_GT(s_Forbidden, 0);
    EXPECT_FALSE(IsDestroyImmediateForbidden()) << "restored after the messages";
    s_OnHeard = nullptr;
}
TEST_F(Physics2DContactsTest, IgnoringALayerPairFiltersTheBodiesOnItAgain)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& floor = Spawn("Floor", {"BoxCollider2D", "ContactProbe2D"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider2D>(floor).SetSize(Vector2f(10, 1));
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D", "ContactProbe2D"}, Vector3f(0, 0.5f, 0));
    // The layers are set before the first step, so the contact first forms between layers that
    // still collide.
    floor.SetLayer(5);
    crate.SetLayer(3);
    Steps(5);
    Take();
    // The settings' own form changes the matrix only; the existing contact
    // stays until the bodies on the layers are filtered again.
    Physics2D::IgnoreLayerCollision(3, 5, true);
    // The pair was given as (3, 5) and is read as (5, 3): the matrix is symmetric.
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(5, 3));
    Steps(1);
    const Lines heard = Take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Crate OnCollisionExit2D Floor"), 1);
    Steps(20);
    // The crate rested at about 0.5, so a centre below 0 means that it has dropped through the
    // floor.
    EXPECT_LT(TransformOf(crate)->GetPosition().y, 0.0f);
}

TEST_F(Physics2DContactsTest, APairThatStopsAndTouchesAgainBeforeProcessingReportsOnlyEnter)
{
    GameObject& ground = Spawn("Ground", {"BoxCollider2D", "ContactProbe2D"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider2D>(ground).SetSize(Vector2f(10, 1));
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D", "ContactProbe2D"}, Vector3f(0, 0.5f, 0));
    BodyOf(crate).SetVelocity(Vector2f(0, -0.5f));
    Steps(2);
    Take();
    // The ground is all the crate touches, so the head of its contact list is the pair under test.
    orvex::b2ContactEdge* edge = BodyOf(crate).GetBody()->contactList;
    ASSERT_NE(edge, nullptr);
    // The solver ends the contact and begins it again between two
    // processings.
    Physics2DContactListener& listener = GetPhysics2DWorldState()->contactListener;
    listener.EndContact(edge->contact);
    listener.BeginContact(edge->contact);
    // Messages wait until the contacts are processed, so the end and the new beginning above are
    // seen together. The pair had already sent its Enter, and the restart sends one more but no
    // Exit.
    ProcessContacts(nullptr, true);
    const Lines heard = Take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "Crate OnCollisionEnter2D Ground"), 1);
    for (const std::string& line : heard)
        EXPECT_EQ(line.find("Exit"), std::string::npos) << line;
}
} // namespace
