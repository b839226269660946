/*
 * Drives the transform calls from the script side and compares the text a C# probe class returns
 * with the expected text, so one comparison covers the managed member, the internal call and the
 * native transform. The fixture adds the registration of the transform calls to the script
 * behaviour fixture. A case builds its objects natively, hands over the wrappers of their
 * transforms and passes plain values by address. Where text is not enough, a case looks at the
 * native side itself, at a child's parent or at the captured log. Several tables are sequences: a
 * row starts from the state the row before it left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
class TransformBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // The base SetUp may have failed fatally, which ends only that function. The registration
        // below is then skipped.
        if (HasFatalFailure())
            return;
        // The flag outlives the fixture objects, so the calls are registered once for the whole
        // run and not once for each case.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            GetCoreInternalCallRegistrar(kCallsTransform)();
            GetCoreInternalCallRegistrar(kCallsRectTransform, "DrivenRectTransformTracker")();
            GetCoreInternalCallRegistrar(kCallsRectTransform, "RectTransform")();
        }
    }

    static MonoObject* Wrapper(GameObject* gameObject)
    {
        // Wraps the transform, not the game object. For an object made with a RectTransform this
        // gives the wrapper of that one.
        return Scripting::ScriptingWrapperFor(gameObject->QueryTransform());
    }

    // Managed objects go in as their pointers and plain values as addresses. The pointers carry no
    // type, so each local must have exactly the size the C# parameter has, such as int32_t for an
    // int, and must live until the call returns.
    static std::string Probe(const char* method, std::vector<void*> arguments)
    {
        return Text(CallStatic("TransformProbe", method, arguments));
    }

    static void SetPose(GameObject* gameObject, float px, float py, float pz, float ey, float scale)
    {
        float zero = 0.0f;
        // Only a turn about y and one uniform scale are offered; the same zero serves for the
        // angles about x and z.
        CallStatic("TransformProbe", "SetPose", {Wrapper(gameObject), &px, &py, &pz, &zero, &ey, &zero, &scale});
    }
};

TEST_F(TransformBindingsTest, GetChildRaisesOutsideTheChildrenAndSiblingCallsClampWithoutNeedlessMoves)
{
    GameObject* parent = NewGameObject("P");
    GameObject* a = NewGameObject("A", parent);
    GameObject* b = NewGameObject("B", parent);
    GameObject* c = NewGameObject("C", parent);
    // The nearest indices outside the three children, one on each side of 0 to 2.
    for (int32_t index : {-1, 3})
        EXPECT_EQ(Probe("GetChildAt", {Wrapper(parent), &index}), "OrvexException: Transform child out of bounds");
    int32_t last = 2;
    EXPECT_EQ(Probe("GetChildAt", {Wrapper(parent), &last}), "C");

    // Each row continues from the order before it. From A,B,C the third child asked to go last
    // changes nothing, A last gives B,C,A and A first restores A,B,C. Then 99 is clamped to 2 for
    // B, giving A,C,B, and -5 to 0, giving B,A,C. The number after the @ is the moved child's
    // index.
    const struct
    {
        GameObject* child;
        const char* op;
        const char* order;
    } cases[] = {
        {c, "last", "A,B,C @2"}, {a, "last", "B,C,A @2"}, {a, "first", "A,B,C @0"},
        {b, "99", "A,C,B @2"},   {b, "-5", "B,A,C @0"},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Probe("Reorder", {Wrapper(testCase.child), String(testCase.op)}), testCase.order) << testCase.op;

    // A move is heard by the parent's scripts; the last child asked to go
    // last moves nothing and sends nothing.
    AddScript(*parent, "ChildrenWatcher");
    // Empties the record of whatever adding the script left in it, so the next Drain shows the
    // move alone.
    Drain();
    // The table ended with B,A,C, so A really moves here, from index 1 to 2. The same request
    // again finds it in place.
    EXPECT_EQ(Probe("Reorder", {Wrapper(a), String("last")}), "B,C,A @2");
    EXPECT_EQ(Drain(), "children");
    EXPECT_EQ(Probe("Reorder", {Wrapper(a), String("last")}), "B,C,A @2");
    EXPECT_EQ(Drain(), "");
}

TEST_F(TransformBindingsTest, FindRootDetachAndIsChildOfWalkTheHierarchy)
{
    GameObject* top = NewGameObject("A");
    // The inner call makes B under A first, then C is made under B, so the hierarchy counts three
    // transforms.
    NewGameObject("C", NewGameObject("B", top));
    EXPECT_EQ(Probe("Hierarchy", {Wrapper(top)}), "C null root=A count=3 childOf=True,False detached=0 parent=B");
}

// A detach that the hierarchy refuses (the parent is being deactivated)
// ends DetachChildren instead of being tried again and again.
TEST_F(TransformBindingsTest, DetachChildrenStopsAtARefusedDetach)
{
    GameObject* parent = NewGameObject("P");
    GameObject* child = NewGameObject("C", parent);
    AddScript(*child, "Detacher");
    LogCapture log;
    parent->Deactivate(0);
    EXPECT_EQ(static_cast<Transform*>(child->QueryTransform())->GetParent(), parent->QueryTransform());
    // find gives npos for entries without the message, so each matching entry adds one. A second
    // attempt at the detach would raise the count above one.
    size_t refusals = 0;
    for (const std::string& text : log.Get())
        refusals += text.find("Cannot change GameObject hierarchy while activating or deactivating the parent.") !=
                    std::string::npos;
    EXPECT_EQ(refusals, 1u);
}

TEST_F(TransformBindingsTest, LookAtFallsBackAlongTheUpVectorAndKeepsTheRotationForItsOwnPosition)
{
    GameObject* looker = NewGameObject("Looker");
    GameObject* target = NewGameObject("Target");
    SetPose(target, 0, 0, -2, 0, 1);
    // The order matters, since a row that looks at the looker's own position must keep the axes of
    // the row before. The first keeps the quarter turn set below. The last keeps the upward look,
    // which shows that the rotation is kept and not reset.
    const struct
    {
        float x, y, z;
        const char* axes;
    } cases[] = {
        {0, 0, 0, "(1,0,0) (0,1,0)"},  // own position: still turned 90 about y
        {3, 0, 0, "(1,0,0) (0,1,0)"},
        {0, 5, 0, "(0,1,0) (0,0,-1)"}, // straight up: the turn from the forward axis
        {0, 0, 0, "(0,1,0) (0,0,-1)"},
    };
    SetPose(looker, 0, 0, 0, 90, 1);
    for (const auto& testCase : cases)
    {
        float x = testCase.x, y = testCase.y, z = testCase.z;
        EXPECT_EQ(Probe("LookAt", {Wrapper(looker), &x, &y, &z}), testCase.axes) << x << "," << y << "," << z;
    }
    // The target stands at z = -2 and the looker at the origin, so forward is (0,0,-1) with the
    // usual up vector.
    EXPECT_EQ(Probe("LookAtTransform", {Wrapper(looker), Wrapper(target)}), "(0,0,-1) (0,1,0)");

    float nan = std::nanf(""), zero = 0.0f;
    // For a position that is not a number only the absence of an exception is checked, not the
    // rotation that results.
    const std::string outcome = Probe("LookAt", {Wrapper(looker), &nan, &zero, &zero});
    EXPECT_EQ(outcome.find("Exception"), std::string::npos) << outcome;
}

TEST_F(TransformBindingsTest, SetParentWithoutWorldPoseKeepsTheLocalValuesAndTheSetterTheWorldOnes)
{
    // The parent stands at x = 10, turned 90 degrees about y, with scale 2. Keeping local (1,2,3)
    // means scaling to (2,4,6), turning to (6,4,-2) and moving to (16,4,-2). Keeping the world
    // position goes backwards: (1,2,3) less the parent's position is (-9,2,3), turned back
    // (-3,2,-9), halved (-1.5,1,-4.5).
    const struct
    {
        bool viaSetter;
        const char* pose;
    } cases[] = {
        {false, "local (1,2,3) (0,0,0) (1,1,1) world (16,4,-2) (2,2,2)"},
        // The local turn undoes the parent's 90 degrees about y: -90, which
        // a script reads as 270.
        {true, "local (-1.5,1,-4.5) (0,270,0) (0.5,0.5,0.5) world (1,2,3) (1,1,1)"},
    };
    for (const auto& testCase : cases)
    {
        // A new pair for each row, because reparenting changes the child's pose.
        GameObject* parent = NewGameObject("P");
        SetPose(parent, 10, 0, 0, 90, 2);
        GameObject* child = NewGameObject("C");
        SetPose(child, 1, 2, 3, 0, 1);
        bool viaSetter = testCase.viaSetter;
        EXPECT_EQ(Probe("Reparent", {Wrapper(child), Wrapper(parent), &viaSetter}), testCase.pose);
    }
}

TEST_F(TransformBindingsTest, ACapacityBelowTheCountIsRaisedToItWithAWarning)
{
    GameObject* parent = NewGameObject("P");
    NewGameObject("A", parent);
    NewGameObject("B", parent);
    // The count is three, the parent and its two children. A capacity equal to the count is
    // accepted in silence; only a smaller one is raised and warned about.
    const struct
    {
        int32_t capacity;
        const char* stored;
        const char* warning;
    } cases[] = {
        {0, "3", "Changing desired transform hierarchy capacity (0) to the current transform count (3)"},
        {-7, "3", "Changing desired transform hierarchy capacity (-7) to the current transform count (3)"},
        {10, "10", nullptr},
        {3, "3", nullptr},
    };
    for (const auto& testCase : cases)
    {
        LogCapture log;
        int32_t capacity = testCase.capacity;
        EXPECT_EQ(Probe("SetCapacity", {Wrapper(parent), &capacity}), testCase.stored) << capacity;
        if (testCase.warning == nullptr)
        {
            EXPECT_TRUE(log.Logs().empty()) << capacity;
            continue;
        }
        ASSERT_EQ(log.Logs().size(), 1u) << capacity;
        EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
        // rfind with start 0 matches only at the beginning, so the message may go on after the
        // expected words.
        EXPECT_EQ(log.Logs()[0].text.rfind(testCase.warning, 0), 0u) << log.Logs()[0].text;
    }
}

TEST_F(TransformBindingsTest, NullParentsAndDestroyedTransformsRaiseNullReference)
{
    GameObject* holder = NewGameObject("T");
    EXPECT_EQ(Probe("IsChildOfNull", {Wrapper(holder)}).rfind("NullReferenceException", 0), 0u);

    GameObject* doomed = NewGameObject("Doomed");
    // Taken before the destruction, so the probe gets a wrapper whose native transform no longer
    // exists.
    MonoObject* wrapper = Wrapper(doomed);
    DestroyObjectHighLevel(doomed, true);
    const std::string outcomes = Probe("OnDestroyed", {wrapper});
    size_t calls = 0;
    // Each outcome ends with a semicolon, and each piece must begin with the exception's name. The
    // count below keeps an empty or shortened answer from passing.
    for (size_t start = 0, end; (end = outcomes.find(';', start)) != std::string::npos; start = end + 1, ++calls)
        EXPECT_EQ(outcomes.substr(start, end - start).rfind("NullReferenceException", 0), 0u) << outcomes;
    EXPECT_EQ(calls, 8u);
}

TEST_F(TransformBindingsTest, ConversionsAndPoseCallsReachTheNativePose)
{
    GameObject* t = NewGameObject("T");
    SetPose(t, 1, 2, 3, 90, 2);
    // The x axis (1,0,0), turned 90 degrees about y, is (0,0,-1). As a direction it stays so, as a
    // vector the scale makes it (0,0,-2), and as a point the position (1,2,3) is added, giving
    // (1,2,1). The way back yields (1,0,0) three times.
    EXPECT_EQ(Probe("Conversions", {Wrapper(t)}),
              "(1,2,1)(0,0,-2)(0,0,-1) back (1,0,0)(1,0,0)(1,0,0) matrices (1,2,3)(1,0,0)");
    // A turn of 90 degrees about y has the sine and cosine of 45 degrees, both 0.7071, as its
    // quaternion's y and w.
    EXPECT_EQ(Probe("PoseCalls", {Wrapper(t)}), "(4,5,7) 0.7071,0.7071 0.7071,0.7071 (0,90,0) False,True");
}

// Rotate in C#: the same rotation as the engine's Euler angles, and known
// turns about axes and about a point.
TEST_F(TransformBindingsTest, RotateMatchesTheEulerRotationAndKnownTurns)
{
    const struct
    {
        bool world;
        float start[3];
        float by[3];
    } eulerCases[] = {
        {false, {0, 0, 0}, {10, 20, 30}},
        {false, {90, 0, 0}, {10, 20, 30}},
        {false, {15, -40, 70}, {-35, 120, 5}},
        {true, {90, 0, 0}, {10, 20, 30}},
        {true, {15, -40, 70}, {-35, 120, 5}},
    };
    for (const auto& testCase : eulerCases)
    {
        GameObject* rotated = NewGameObject("A");
        GameObject* outer = NewGameObject("Outer");
        GameObject* inner = NewGameObject("Inner");
        bool world = testCase.world;
        float s[3] = {testCase.start[0], testCase.start[1], testCase.start[2]};
        float b[3] = {testCase.by[0], testCase.by[1], testCase.by[2]};
        const std::string both = Probe("RotateEuler", {Wrapper(rotated), Wrapper(outer), Wrapper(inner), &world, &s[0],
                                                       &s[1], &s[2], &b[0], &b[1], &b[2]});
        // The probe returns two results around a bar with a blank on each side. The separator is
        // three characters long, hence the + 3, and the two halves must be the same text.
        const size_t bar = both.find(" | ");
        ASSERT_NE(bar, std::string::npos) << both;
        EXPECT_EQ(both.substr(0, bar), both.substr(bar + 3)) << (world ? "world " : "self ") << b[0] << "," << b[1];
    }

    GameObject* t = NewGameObject("T");
    bool world = false;
    EXPECT_EQ(Probe("RotateAxis", {Wrapper(t), &world}), "(0,-1,0) (1,0,0)");
    world = true;
    EXPECT_EQ(Probe("RotateAxis", {Wrapper(t), &world}), "(1,0,0) (0,0,1)");
    EXPECT_EQ(Probe("RotateAroundPoint", {Wrapper(t)}), "(1,0,1) (1,0,0) (0,1,0)");
    for (bool local : {false, true})
        EXPECT_EQ(Probe("RotateRadians", {Wrapper(t), &local}), "(1,0,0)(0,0,-1)(0,1,0)") << local;
}

TEST_F(TransformBindingsTest, LayoutSettersIgnoreTheStoredValueAndNothingDrivesARectangle)
{
    const char* const components[] = {"RectTransform", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("R"), components);
    // This object comes straight from CreateGameObject because it needs its own component list, so
    // its id and its transform's are entered by hand.
    m_Made.push_back(gameObject->GetInstanceID());
    m_Made.push_back(gameObject->QueryTransform()->GetInstanceID());
    MonoObject* rect = Wrapper(gameObject);
    // In each pair x ends a quarter above y, as in (0.75,0.5) and (100.25,100). The rectangle has
    // no parent to stretch against, so its size is exactly the sizeDelta.
    EXPECT_EQ(Probe("LayoutSetters", {rect}),
              "anchorMin:True,True,(0.75,0.5);anchorMax:True,True,(0.75,0.5);anchoredPosition:True,True,(0.25,0);"
              "sizeDelta:True,True,(100.25,100);pivot:True,True,(0.75,0.5); rect 100.25x100");
    EXPECT_EQ(Probe("Driven", {rect, Scripting::ScriptingWrapperFor(m_Holder)}), "null,0,True");
}
} // namespace
