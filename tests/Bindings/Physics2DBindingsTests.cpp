// The 2D physics calls of scripts (Physics2DBindingsFixture.cs) over a live
// 2D world: the argument checks in their order and texts, the calls that log
// instead of raising, what the queries answer for null, empty, short and
// long arrays, the body distance search and the joints' stored references;
// then the 2D class cache with the runtime's layouts of the records it
// writes, and a collision record converted for each of its two receivers.

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Bindings/Physics2DBindings.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DContactQueries.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// The image is opened by the first call and kept in the static for the whole process. Without an
// engine image the null result is kept as well, and SetUp stops at its first assertion.
MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_PHYSICS2D_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// An empty part between two bars is kept, but a trailing one is not: "a||b" gives three parts,
// "a|" gives one and an empty text gives none. A probe whose last outcome is empty would therefore
// come out one short in ExpectOutcomes.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    return parts;
}

// Each test gets its own object model, scripting domain and 2D world. The tests mostly call a
// static method of the script class Probe, which makes the engine calls itself and returns their
// outcomes as one text joined with bars. ExpectOutcomes splits that text and compares it by
// position.
class Physics2DBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        // A fatal assertion inside StartObjectModel only returns from that function, so its
        // failure has to be looked up here before anything is built on the object model.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        m_ScriptManager = MonoTestSupport::MakeMonoManager();
        m_ScriptManager->RebuildTypeClassTables();
        CreatePhysics2DManager();
        WirePlayerEntries({"playerloop", "physics2d"});
        // The manager is made by hand instead of being loaded, and it goes into its slot so that
        // code looking for the time manager finds this one. The fixed step is set explicitly, so
        // the stepped scenes don't depend on a default.
        auto* time = static_cast<TimeManager*>(
            Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kTimeManagerSlot, time);
        time->SetFixedDeltaTime(0.02f);
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysics2DSettingsSlot, settings);
        // Produce only makes the object. Its default values and the wake-up that would follow a
        // load are run here by hand, in that order, and after the settings are in their slot.
        settings->Reset();
        settings->AwakeAfterLoad(0);
    }

    // Teardown goes from the users to what they use: game objects first, while the 2D world and
    // the managers still exist, then the two slot managers, the script manager, the 2D manager,
    // scripting and finally the object model.
    void TearDown() override
    {
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        Object::FindObjectsOfType(GameObject::GetTypeStatic(), gameObjects);
        for (Object* gameObject : gameObjects)
            if (FindObjectInInstanceIDMap(gameObject->GetInstanceID()) == gameObject)
                DestroyObjectHighLevel(gameObject, true);
        for (int32_t slot : {kPhysics2DSettingsSlot, kTimeManagerSlot})
        {
            // The slot is emptied before its manager is destroyed, so that a lookup made during
            // the destruction can't return an object that is going away.
            Object* manager = GetManagerFromTable(slot);
            SetManagerInContext(slot, nullptr);
            if (manager != nullptr)
                DestroyAndFreeObject(manager);
        }
        DestroyObjectHighLevel(m_ScriptManager, true);
        m_ScriptManager = nullptr;
        DestroyPhysics2DManager();
        CleanupScripting();
        StopObjectModel();
    }

    static MonoClass* ProbeClass()
    {
        return g_MonoFunctions.mono_class_from_name(FixtureImage(), "OrvexPhysics2DFixture", "Probe");
    }

    // The method is found by name and argument count, so two overloads with the same count can't
    // be told apart. Value arguments are passed as the address of the value, object arguments as
    // the object pointer itself. An exception that escapes fails the test; the exceptions a probe
    // expects have to be caught in the script and returned as text.
    static MonoObject* Invoke(const char* method, std::vector<void*> arguments = {})
    {
        MonoMethod* found =
            g_MonoFunctions.mono_class_get_method_from_name(ProbeClass(), method, int(arguments.size()));
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        // The target is null because the probe's methods are static. Passing the exception pointer
        // makes the runtime hand an escaped exception back here, where the next check reports it
        // with the method's name.
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(
            found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }

    static void ExpectOutcomes(const char* probe, const std::vector<std::string>& expected)
    {
        const std::vector<std::string> actual = Split(MonoTestSupport::Text(Invoke(probe)));
        // The sizes must agree before the loop may index both lists. This assertion leaves only
        // ExpectOutcomes, so the calling test goes on with its next line.
        ASSERT_EQ(actual.size(), expected.size()) << probe;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(actual[i], expected[i]) << probe << " call " << i;
    }

    // The component lists end with a null pointer, which is how CreateGameObject finds their end.
    // The object isn't freed by the caller: TearDown destroys the game objects it finds.
    static GameObject& Spawn(const char* name, const char* component, bool body)
    {
        const char* withBody[] = {"Transform", component, "Rigidbody2D", nullptr};
        const char* without[] = {"Transform", component, nullptr};
        return *CreateGameObject(CoreString(name), body ? withBody : without);
    }

    template<class T>
    static T& Get(GameObject& gameObject)
    {
        // The result is dereferenced without a check, so the object must have the component. A
        // base type will do: Get<Collider2D> finds the BoxCollider2D or CircleCollider2D that
        // Spawn added.
        return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }

    MonoManager* m_ScriptManager = nullptr;
};

// A plain function pointer carries no state of its own, so RecordInternalCall reaches the test's
// list through this pointer. It is set only around the registration call.
std::vector<std::string>* s_Recorded = nullptr;

void RecordInternalCall(const char* name, const void*)
{
    s_Recorded->push_back(name);
}

// The module's internal-call entry hands the runtime each call of the 28 2D
// classes once: 436 names, as many per class as the scripts declare.
TEST_F(Physics2DBindingsTest, TheModuleRegistersEveryCallOfTheTwoDimensionalClassesOnce)
{
    std::vector<std::string> names;
    s_Recorded = &names;
    // The table entry is replaced for this one call and put back before the first expectation, so
    // a failing check can't leave the recorder in place for later tests.
    auto* const runtimeEntry = g_MonoFunctions.mono_add_internal_call;
    g_MonoFunctions.mono_add_internal_call = &RecordInternalCall;
    RegisterPhysics2DInternalCalls();
    g_MonoFunctions.mono_add_internal_call = runtimeEntry;
    s_Recorded = nullptr;

    std::map<std::string, int> perClass;
    // The text before "::" is the class, so "OrvexEngine.Joint2D::x" counts for
    // "OrvexEngine.Joint2D". A name without "::" would become a key of its own and make the
    // comparison below fail.
    for (const std::string& name : names)
        ++perClass[name.substr(0, name.find("::"))];
    const std::map<std::string, int> expected = {
        {"OrvexEngine.Physics2D", 103},         {"OrvexEngine.Rigidbody2D", 71},
        {"OrvexEngine.Collider2D", 27},         {"OrvexEngine.CircleCollider2D", 2},
        {"OrvexEngine.BoxCollider2D", 6},       {"OrvexEngine.EdgeCollider2D", 7},
        {"OrvexEngine.CapsuleCollider2D", 4},   {"OrvexEngine.CompositeCollider2D", 13},
        {"OrvexEngine.PolygonCollider2D", 10},  {"OrvexEngine.Joint2D", 10},
        {"OrvexEngine.AnchoredJoint2D", 6},     {"OrvexEngine.SpringJoint2D", 8},
        {"OrvexEngine.DistanceJoint2D", 6},     {"OrvexEngine.FrictionJoint2D", 4},
        {"OrvexEngine.HingeJoint2D", 13},       {"OrvexEngine.RelativeJoint2D", 13},
        {"OrvexEngine.SliderJoint2D", 17},      {"OrvexEngine.TargetJoint2D", 12},
        {"OrvexEngine.FixedJoint2D", 5},        {"OrvexEngine.WheelJoint2D", 11},
        {"OrvexEngine.PhysicsMaterial2D", 5},   {"OrvexEngine.ConstantForce2D", 6},
        {"OrvexEngine.Effector2D", 7},          {"OrvexEngine.AreaEffector2D", 14},
        {"OrvexEngine.BuoyancyEffector2D", 14}, {"OrvexEngine.PointEffector2D", 16},
        {"OrvexEngine.PlatformEffector2D", 14}, {"OrvexEngine.SurfaceEffector2D", 12},
    };
    // Comparing whole maps also catches a class that is missing or unexpected, not just a wrong
    // count.
    EXPECT_EQ(perClass, expected);
    EXPECT_EQ(names.size(), 436u);
    // The counts alone would miss a name registered twice in place of another one of the same
    // class, because the total stays the same. The set drops the repeat and comes out smaller.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name registered twice";
    for (const std::string& name : names)
        EXPECT_TRUE(Scripting::IsInternalCallRegistered(name.c_str())) << name;
}

TEST_F(Physics2DBindingsTest, ArgumentChecksRaiseInTheirOrderWithTheirTexts)
{
    // The probe writes an exception as its type, a colon, a space and its message. With an empty
    // message the text ends after the space, which has to stay for the comparison to match.
    const std::string nullSelf = "NullReferenceException: "; // no message
    const std::string attached =
        "ArgumentException: The collider cannot be attached to the Rigidbody2D being searched.";
    // The outcomes stand in the order of the probe's calls, so a call added to the script needs
    // its outcome at the same place here. Entries that follow each other often differ in one
    // argument to show which check comes first: a null array raises even for a destroyed body, an
    // empty one then answers 0, and only an array with room gets as far as the missing self.
    ExpectOutcomes("Arguments",
                   {
                       "ArgumentNullException: collider", // the subject before the array
                       "ArgumentNullException: rigidbody",
                       "ArgumentNullException: results",
                       "0", // a destroyed collider with an empty array asks nothing
                       "0", // nothing touches the box
                       "ArgumentNullException: results",
                       "ArgumentNullException: rigidbody",
                       "ArgumentNullException: The colliderA cannot be null.",
                       "ArgumentNullException: The colliderA cannot be null.", // destroyed, the second null too
                       "ArgumentNullException: The colliderB cannot be null.",
                       "ArgumentNullException: collider",
                       "ArgumentNullException: results",
                       "0",
                       nullSelf, // a destroyed collider with room for results
                       nullSelf,
                       "ArgumentNullException: results", // even for a destroyed body
                       "0",                              // an empty array before self
                       nullSelf,
                       "1",
                       "ArgumentNullException: The collider cannot be null.",
                       "ArgumentNullException: The collider cannot be null.",
                       attached,
                       nullSelf, // the box has a live body, the destroyed self none
                       "ArgumentException: Path -1 does not exist; negative path index is invalid.",
                       "ArgumentException: Path 1 does not exist.",
                       "[5]",
                       "ArgumentException: Path -1 does not exist; negative path index is invalid.", // before self
                       nullSelf,
                       "ArgumentException: Path count -1 is invalid; a negative path count is invalid.",
                       "0", // generated paths outside their range read as empty
                       "0",
                       "0",
                       "0", // a cast into a null array
                       "0",
                       nullSelf, // a null self through the static call
                       "False",  // a collider does not touch itself
                   });
}

TEST_F(Physics2DBindingsTest, RefusedShapesLogAndChangeNothing)
{
    LogCapture log;
    // None of the seven outcomes is an exception text, and Invoke would report an escaped one, so
    // the refusals can be seen only in the log. The three counts below add up to five refused
    // calls.
    ExpectOutcomes("Logs", {"2", "2", "2", "True", "True", "null", "6"});
    EXPECT_EQ(log.Count("Invalid points assigned to 2D edge collider."), 2);
    EXPECT_EQ(log.Count("Cannot create a 2D polygon primitive collider with less than two sides."), 2)
        << "two sides, and one side with a null self: the check runs before self";
    EXPECT_EQ(log.Count("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero."),
              1);
}

TEST_F(Physics2DBindingsTest, QueryResultsFillArraysAsFarAsTheyReach)
{
    // A number in front is the call's return value, the names after it are the array's elements,
    // and "-" is a null element. For the sorted entry the five elements were the hits B2, B4 and
    // B6, an untouched null and the sentinel B2; sorting by name gives -,B2,B2,B4,B6. Only the
    // returned count tells which elements belong to the latest query.
    ExpectOutcomes("Results",
                   {
                       "[0]", // nothing found: an empty array, not null
                       "B2,B4,B6",
                       "2 B2,B4",        // a short array is filled and its length returned
                       "2 B2,B4,B2,-,-", // the tail keeps the earlier hits
                       "0",
                       "True",
                       "1.5",
                       "3 -,B2,B2,B4,B6", // sorted: element 3 stays null, the sentinel B2 of element 4 stays
                       "B2,B4",
                       "2 B2,B4", // corners swapped
                       "2 B2,B4", // the other diagonal
                       "[0]",
                       "1",
                       "True", // a boolean byte of 2 is true
                       "False",
                       "8",
                   });
}

// "<null> <empty> <one element> <ten elements>" for every call that takes an
// array: what fits is written, the count returned, and nothing is read or
// written past the array.
TEST_F(Physics2DBindingsTest, EveryArrayArgumentIsReadAndFilledOnlyAsFarAsItReaches)
{
    // The scene is built by a call of its own so that the world can be stepped before the probes
    // below ask about touching colliders and contacts.
    Invoke("ArrayScene");
    // Contacts are found by the simulation step, not when a collider is created, so the world is
    // stepped by hand before the contact queries run.
    for (int i = 0; i < 3; ++i)
        GetPhysics2DManagerPtr()->FixedUpdate();
    // The capture starts after the scene is built and stepped, so the count below covers the array
    // calls alone.
    LogCapture log;
    // Calls marked with this prefix raise for a null array, where the others answer 0 or leave
    // their shape as it was. The trailing space joins it to the three remaining answers, as in
    // "ArgumentNullException: results 0 0 2".
    const std::string results = "ArgumentNullException: results ";
    // In "0 0 1 3" the null and the empty array give 0, one element takes one of the three boxes,
    // and ten elements take three and leave seven unused. "0 0 1 1" means that there was only one
    // result to find, however long the array.
    ExpectOutcomes("Arrays", {
                                 "0 0 1 3", // the three boxes of the row
                                 "0 0 1 3",         "0 0 1 3",         "0 0 1 3", "0 0 1 3",
                                 "0 0 1 1", // the depth ray meets one box
                                 "0 0 1 1",         "0 0 1 3",         "0 0 1 3", "0 0 1 3", "0 0 1 3",
                                 results + "0 0 2", // whole manifolds only: two points do not fit in one
                                 results + "0 0 2",
                                 results + "0 1 1", // the floor
                                 results + "0 1 1", results + "0 1 1",
                                 results + "0 1 1", // the crate's own box
                                 results + "0 1 1",
                                 "0 0 1 1", // the lid above the crate
                                 "0 0 1 1",         "0 0 1 1",         "0 0 1 1",
                                 "2 2 2 10", // fewer than two points are refused
                                 "0 0 1 10",        "0 0 1 10",
                                 "0 0 1 4", // the composite's one outline
                             });
    // These are the first three answers of the row "2 2 2 10": the null, the empty and the
    // one-element array are each refused and leave the edge with its two points, while the ten
    // points are accepted.
    EXPECT_EQ(log.Count("Invalid points assigned to 2D edge collider."), 3);
    ExpectOutcomes("Touching", {
                                   "Floor",
                                   "True True True",
                                   "True True True False", // the default layer only
                                   "True True False",
                                   "True False",
                                   "0.000 0.000 0.510 0.510 0", // half the unit box and its 0.01 skin
                                   "True",
                                   "True",
                                   "1 1 True",
                                   "True",
                                   "True 0",
                                   "null", // an identifier of another class
                                   "null",
                                   "Crate",
                               });
}

TEST_F(Physics2DBindingsTest, BodyDistancesAndJointReferences)
{
    // The first part of a distance outcome tells whether a distance was found. 3.40282347E+38 is
    // the largest finite float, not infinity, so a caller has to look at the flag before using the
    // distance. For the found pair the gap is 3.5 - 0.5 = 3.0, and 3.0 - 0.01 = 2.990.
    ExpectOutcomes("BodiesAndJoints",
                   {
                       "False 0",              // a body without colliders
                       "False 3.40282347E+38", // no pair gives a result
                       "True 2.990",           // box edge at 0.5 to circle edge at 3.5, less the boxes' 0.01 skin
                       "True True",
                       "False", // position bits alone
                       "null",  // a destroyed body stores none
                       "Connected",
                       "null", // the body went
                       "90.000",
                       // the anchored joint's three setters without a native joint
                       "NullReferenceException: ",
                       "NullReferenceException: ",
                       "NullReferenceException: ",
                   });
}

TEST_F(Physics2DBindingsTest, TheClassCacheHoldsTheRecordsWithTheRuntimesLayoutsAndFollowsAReload)
{
    LogCapture log;
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    // The expected classes are looked up by name in the engine image each time, so the cache is
    // compared with the runtime itself and not with a stored copy.
    auto engineClass = [](const char* name)
    { return g_MonoFunctions.mono_class_from_name(MonoTestSupport::EngineImage(), "OrvexEngine", name); };
    EXPECT_EQ(classes.collision2D, engineClass("Collision2D"));
    EXPECT_EQ(classes.contactPoint2D, engineClass("ContactPoint2D"));
    EXPECT_EQ(classes.raycastHit2D, engineClass("RaycastHit2D"));
    EXPECT_EQ(classes.vector2, engineClass("Vector2"));
    EXPECT_TRUE(classes.raycast);
    EXPECT_TRUE(classes.getRayIntersectionAll);
    EXPECT_EQ(log.Count("Unable to find"), 0);
    EXPECT_EQ(log.Count("the 2D physics writes"), 0) << "every layout agrees with the native mirror";
    // 64-bit layouts: the hit's collider after 32 bytes of values, the
    // collision's velocity after its contact array reference.
    EXPECT_EQ(Scripting::GetClassInstanceSize(classes.raycastHit2D) - int32_t(kMonoObjectHeaderSize), 40);
    // The size without the object header is 56: three vectors of 8 bytes are 24, the separation
    // and two impulses 12, four identifiers 16, and the enabled flag takes the last 4 with any
    // padding.
    EXPECT_EQ(Scripting::GetClassInstanceSize(classes.contactPoint2D) - int32_t(kMonoObjectHeaderSize), 56);
    // Four identifiers of 4 bytes and the 8-byte array reference come first, which puts the
    // velocity at 16 + 8 = 24 and the flag behind its two floats at 32.
    EXPECT_EQ(offsetof(ScriptCollision2D, relativeVelocity), 24u);
    EXPECT_EQ(offsetof(ScriptCollision2D, enabled), 32u);
    EXPECT_EQ(&GetPhysics2DScriptingClasses(), &classes);

    // Clearing and rebuilding the common caches stands for a reload of the scripts. The 2D classes
    // are not rebuilt by a call of their own here, so the check below shows that they follow the
    // common ones.
    CommonScriptingClasses common;
    ClearScriptingClassCaches(common);
    RebuildScriptingClassCaches(common);
    // The cache is asked for again instead of going through the earlier reference, so the check
    // reads what a caller would get after the rebuild.
    EXPECT_EQ(GetPhysics2DScriptingClasses().collision2D, engineClass("Collision2D"));
    EXPECT_EQ(log.Count("Unable to find"), 0);
}

// One record of two manifolds (2 and 1 points) between a body's box and a
// static circle, converted for each receiver.
TEST_F(Physics2DBindingsTest, ACollisionRecordIsSeenFromItsReceiver)
{
    GameObject& first = Spawn("First", "BoxCollider2D", true);
    GameObject& second = Spawn("Second", "CircleCollider2D", false);
    ContactPairRecord2D record;
    record.collider1 = &Get<Collider2D>(first);
    record.collider2 = &Get<Collider2D>(second);
    // Only the first object has a body. The record's second body is left unset, and the conversion
    // is expected to give the identifier 0 for it.
    record.rigidbody1 = &Get<Rigidbody2D>(first);
    record.enabled = true;
    record.manifolds.resize(2);
    // The numbers below are small binary fractions or whole numbers, which a float holds exactly.
    // That lets the test compare with EXPECT_EQ and lets the script print them without rounding.
    record.manifolds[0].pointCount = 2;
    record.manifolds[0].normal = Vector2f(0.0f, 1.0f);
    record.manifolds[0].points[0] = Vector2f(1.0f, 2.0f);
    record.manifolds[0].points[1] = Vector2f(3.0f, 4.0f);
    record.manifolds[0].relativeVelocities[0] = Vector2f(0.5f, -2.0f);
    record.manifolds[0].relativeVelocities[1] = Vector2f(0.25f, -1.0f);
    record.manifolds[0].separations[0] = -0.125f;
    record.manifolds[0].separations[1] = -0.25f;
    // The impulses are non-zero on purpose: the contacts are expected to hold 0, which would prove
    // nothing if the record held 0 as well.
    record.manifolds[0].normalImpulses[0] = 7.0f;
    record.manifolds[0].tangentImpulses[0] = 8.0f;
    record.manifolds[1].pointCount = 1;
    record.manifolds[1].normal = Vector2f(1.0f, 0.0f);
    record.manifolds[1].points[0] = Vector2f(5.0f, 6.0f);
    record.manifolds[1].relativeVelocities[0] = Vector2f(3.0f, 0.0f);
    record.manifolds[1].separations[0] = 0.5f;
    Physics2DModuleInterface* slot = GetPhysics2DModuleInterface();
    ASSERT_NE(slot, nullptr);

    for (Collider2D* receiver : {record.collider1, record.collider2})
    {
        SCOPED_TRACE(receiver == record.collider1 ? "first" : "second");
        const bool swap = receiver == record.collider2;
        // Normals and relative velocities turn round for the second receiver, while points and
        // separations stay. The first manifold's normal (0,1) becomes (0,-1), and its velocity
        // (0.5,-2) becomes (-0.5,2).
        const float sign = swap ? -1.0f : 1.0f;
        record.receiver = receiver;
        MonoObject* collision = nullptr;
        ASSERT_TRUE(slot->ConvertCollisionForScripting(&record, &collision));
        ASSERT_NE(collision, nullptr);
        // The fields of a managed object start behind its header. Reading them through the native
        // struct relies on the two layouts agreeing, which the class cache test above checks.
        const auto& fields =
            *reinterpret_cast<const ScriptCollision2D*>(reinterpret_cast<char*>(collision) + kMonoObjectHeaderSize);
        const int32_t own = receiver->GetInstanceID();
        const int32_t other = (swap ? record.collider1 : record.collider2)->GetInstanceID();
        const int32_t ownBody = swap ? 0 : record.rigidbody1->GetInstanceID();
        const int32_t otherBody = swap ? record.rigidbody1->GetInstanceID() : 0;
        // In the collision the plain names mean the object that was hit and the "other" names mean
        // the receiver. The contacts checked further down use them the other way round, so code
        // that copies identifiers between the two must swap them.
        EXPECT_EQ(fields.colliderID, other);
        EXPECT_EQ(fields.otherColliderID, own);
        EXPECT_EQ(fields.rigidbodyID, otherBody);
        EXPECT_EQ(fields.otherRigidbodyID, ownBody);
        EXPECT_EQ(fields.enabled, 1);
        // The collision's velocity is that of the first point of the first manifold, (0.5,-2),
        // turned for the receiver. It is neither a sum nor an average over the points.
        EXPECT_EQ(fields.relativeVelocity.x, 0.5f * sign);
        EXPECT_EQ(fields.relativeVelocity.y, -2.0f * sign);
        // One array holds the points of both manifolds: 2 + 1 = 3.
        ASSERT_EQ(Scripting::GetArrayLength(fields.contacts), 3u);
        // The array runs manifold by manifold and point by point, so element 2 is the first point
        // of the second manifold.
        const struct
        {
            int manifold, point;
        } order[] = {{0, 0}, {0, 1}, {1, 0}};
        for (int i = 0; i < 3; ++i)
        {
            const ContactManifold2D& m = record.manifolds[size_t(order[i].manifold)];
            const auto& contact = *reinterpret_cast<const ContactPoint2D*>(
                Scripting::GetArrayElementPtr(fields.contacts, uintptr_t(i), int(sizeof(ContactPoint2D))));
            EXPECT_EQ(contact.point.x, m.points[order[i].point].x) << i;
            EXPECT_EQ(contact.point.y, m.points[order[i].point].y) << i;
            EXPECT_EQ(contact.normal.x, m.normal.x * sign) << i;
            EXPECT_EQ(contact.normal.y, m.normal.y * sign) << i;
            EXPECT_EQ(contact.relativeVelocity.x, m.relativeVelocities[order[i].point].x * sign) << i;
            EXPECT_EQ(contact.separation, m.separations[order[i].point]) << i;
            EXPECT_EQ(contact.normalImpulse, 0.0f) << "message contacts carry no impulses";
            EXPECT_EQ(contact.tangentImpulse, 0.0f);
            // Here colliderID and rigidbodyID are the receiver's own, the reverse of the
            // collision's fields of the same names.
            EXPECT_EQ(contact.otherColliderID, other);
            EXPECT_EQ(contact.colliderID, own);
            EXPECT_EQ(contact.otherRigidbodyID, otherBody);
            EXPECT_EQ(contact.rigidbodyID, ownBody);
            EXPECT_EQ(contact.enabled, 1);
        }
        // An object argument is the object pointer itself, not the address of a variable holding
        // it. The text shows that the script side reads the same values: it begins with the object
        // that was hit, then the receiver, and lists each contact with its turned normal.
        void* argument = collision;
        const std::string seen = MonoTestSupport::Text(Invoke("Describe", {argument}));
        EXPECT_EQ(seen, swap ? "First Second False 3 True -0.5 2 (0,-1,-0.125,0,First) (0,-1,-0.25,0,First) "
                               "(-1,0,0.5,0,First)"
                             : "Second First True 3 True 0.5 -2 (0,1,-0.125,0,Second) (0,1,-0.25,0,Second) "
                               "(1,0,0.5,0,Second)");
    }

    // The receiver is still the second collider from the loop's last pass. With no manifold there
    // is no first point to take a velocity from, so zero is expected.
    record.manifolds.clear();
    record.enabled = false;
    MonoObject* empty = nullptr;
    ASSERT_TRUE(slot->ConvertCollisionForScripting(&record, &empty));
    const auto& fields =
        *reinterpret_cast<const ScriptCollision2D*>(reinterpret_cast<char*>(empty) + kMonoObjectHeaderSize);
    EXPECT_EQ(Scripting::GetArrayLength(fields.contacts), 0u);
    // The array must exist even when it is empty, so that a script can read its length without
    // testing for null.
    EXPECT_NE(fields.contacts, nullptr);
    EXPECT_EQ(fields.relativeVelocity.x, 0.0f);
    EXPECT_EQ(fields.relativeVelocity.y, 0.0f);
    EXPECT_EQ(fields.enabled, 0);
}
} // namespace
