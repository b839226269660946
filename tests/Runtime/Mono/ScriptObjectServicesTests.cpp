/*
 * Drives the native script services (component searches, timed calls, messages, destruction,
 * unloading and script attributes) with classes from a managed fixture assembly. The tests build
 * small game object hierarchies, attach fixture scripts by class name and then enter either
 * through the native functions or through managed probe methods whose boxed or text results are
 * read back here. Receiver scripts leave a trace that Drain returns, and messages are read from a
 * LogCapture, which has to exist before the call it watches. Timed calls and delayed destruction
 * take effect when the delayed call manager is updated, so tests pump it by hand. Objects that may
 * die are checked by instance ID, since their pointers can no longer be used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptObjectServices.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

class ScriptObjectServicesTest : public ScriptBehaviourTest
{
protected:
    // Managed probes take wrappers, not native pointers. An object keeps giving the same wrapper,
    // so the result of a search can be compared with this one by pointer.
    MonoObject* Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
};

TEST_F(ScriptObjectServicesTest, ChildrenSearchSkipsAnInactiveSubtreeButAlwaysSearchesTheStartObject)
{
    // root (Stepper) -> active (Stepper), inactive (Stepper) -> below (Stepper)
    GameObject* root = NewGameObject("Root");
    GameObject* active = NewGameObject("Active", root);
    GameObject* inactive = NewGameObject("Inactive", root);
    GameObject* below = NewGameObject("Below", inactive);
    for (GameObject* gameObject : {root, active, inactive, below})
        AddScript(*gameObject, "Stepper");
    // Below itself stays switched on. It drops out of the search from Root because the walk does
    // not enter its inactive parent.
    inactive->Deactivate(0);

    // With inactive objects left out, Root counts itself and Active, which makes 2; with them it
    // counts all 4. Starting at Inactive still gives 2: the start object is searched whatever its
    // state, and Below is then reached through it. Below has no children and gives 1.
    const struct
    {
        GameObject* start;
        bool includeInactive;
        int32_t found;
    } cases[] = {{root, false, 2}, {root, true, 4}, {inactive, false, 2}, {below, false, 1}};
    for (const auto& testCase : cases)
    {
        // A value type argument is passed to managed code as a pointer to its storage, while an
        // object is passed directly. The case table is const, so the flag needs a writable local
        // whose address can be taken.
        bool includeInactive = testCase.includeInactive;
        MonoObject* result = CallStatic("BindingProbe", "CountInChildren", {Wrapper(testCase.start), &includeInactive});
        // Unboxing reads through the returned object, so a null result has to end the test here.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(result)), testCase.found)
            << testCase.start->GetName() << " inactive included: " << includeInactive;
    }
}

TEST_F(ScriptObjectServicesTest, GetComponentByInterfaceAndIntoAListKeepingItsLongerArray)
{
    // Two scripts of different classes sit on one object, so the list filled below has to pick by
    // type: it must end with one item, not two.
    GameObject* holder = NewGameObject("Holder");
    AddScript(*holder, "Receiver");
    AddScript(*holder, "Stepper");
    MonoObject* found = CallStatic("BindingProbe", "FindsByInterface", {Wrapper(holder)});
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(found)));
    // Three items held in a list of capacity 8: one Stepper, same array.
    EXPECT_EQ(Text(CallStatic("BindingProbe", "FillList", {Wrapper(holder)})), "1/8/True");
}

// The last argument sets how wide the search goes: 1 leaves inactive scene objects out, 0 takes
// them in. Two Steppers exist and one of them sits on a deactivated object, which gives 1 and 2.
TEST_F(ScriptObjectServicesTest, FindObjectsOfTypeSkipsInactiveSceneObjectsUnlessAssetsAreIncluded)
{
    GameObject* shown = NewGameObject("Shown");
    GameObject* hidden = NewGameObject("Hidden");
    AddScript(*shown, "Stepper");
    AddScript(*hidden, "Stepper");
    hidden->Deactivate(0);
    MonoObject* type = SystemTypeOf(FixtureClass("Stepper"));
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::FindAllObjectsOfType(type, 1)), 1u);
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::FindAllObjectsOfType(type, 0)), 2u);

    // The capture starts only now, so the count of two covers just the refused calls.
    LogCapture log;
    // A null type and a managed class outside the engine's Object hierarchy are both answered with
    // null instead of an array, with one message each.
    EXPECT_EQ(Scripting::FindAllObjectsOfType(nullptr, 1), nullptr);
    EXPECT_EQ(Scripting::FindAllObjectsOfType(SystemTypeOf(FixtureClass("Journal")), 1), nullptr);
    ASSERT_EQ(log.Get().size(), 2u);
    // Calling rfind with position 0 can only match at the very start, so this is a prefix test.
    // Whatever the log appends after the message does not matter.
    EXPECT_EQ(log.Get()[0].rfind("FindAllObjectsOfType: Invalid Type", 0), 0u);
    EXPECT_EQ(log.Get()[1].rfind("FindAllObjectsOfType: The type has to be derived from OrvexEngine.Object. Type is "
                                 "Journal.\n",
                                 0),
              0u);
}

TEST_F(ScriptObjectServicesTest, InvokeRepeatingRateRuleAndCancelByNameRemovesOnlyThatName)
{
    GameObject* holder = NewGameObject("Holder");
    MonoBehaviour* receiver = AddScript(*holder, "Receiver");
    // Zero is accepted although it lies below the limit, so the lower bound applies to the other
    // rates only. 0.000005 is positive but under 0.00001 and is refused, as is a negative rate.
    const struct
    {
        float rate;
        // Text handed back by the managed probe: "ok", or the exception's type and message. The
        // refusal thus arrives as a value to compare and not as an exception in native code.
        const char* outcome;
    } rates[] = {{0.0f, "ok"},
                 {0.5f, "ok"},
                 {0.000005f, "OrvexException: Invoke repeat rate has to be larger than 0.00001F)"},
                 {-1.0f, "OrvexException: Invoke repeat rate has to be larger than 0.00001F)"}};
    for (const auto& testCase : rates)
    {
        float rate = testCase.rate;
        EXPECT_EQ(Text(CallOn(receiver->GetInstance(), "TryInvokeRepeating", {&rate})), testCase.outcome) << rate;
    }
    // Clears what the accepted rates queued, so that the checks by name start with nothing pending
    // on this behaviour.
    Scripting::CancelInvokeAll(*receiver);
    EXPECT_FALSE(Scripting::IsInvokingAny(*receiver));

    // Both calls get a delay of one second and a repeat rate of zero. Their equal timing means
    // that only the cancellation can explain why one of them does not run.
    Scripting::InvokeDelayed(*receiver, "Tick", 1.0f, 0.0f);
    Scripting::InvokeDelayed(*receiver, "Tock", 1.0f, 0.0f);
    Scripting::CancelInvokeByName(*receiver, "Tick");
    EXPECT_FALSE(Scripting::IsInvokingByName(*receiver, "Tick"));
    EXPECT_TRUE(Scripting::IsInvokingByName(*receiver, "Tock"));
    // The frame has to advance before the update, because the calls are not due at the moment they
    // are queued.
    SetFrame(2);
    GetDelayedCallManager()->Update(DelayedCallFrame);
    EXPECT_EQ(Drain(), "tock");
    // A repeat rate of zero means a single call: once Tock has run, nothing is pending any more.
    EXPECT_FALSE(Scripting::IsInvokingAny(*receiver));
}

TEST_F(ScriptObjectServicesTest, MessagesReachEveryReceiverAndStopWhereTheReceiverDestroyedItself)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* first = NewGameObject("First", parent);
    GameObject* second = NewGameObject("Second", parent);
    for (GameObject* gameObject : {parent, first, second})
        AddScript(*gameObject, "Receiver");

    // A broadcast handles the start object first and then its children in order. The result is
    // true when a receiver took the message.
    EXPECT_TRUE(Scripting::BroadcastMessage(*parent, "Ping", nullptr));
    EXPECT_EQ(Drain(), "ping:Parent,ping:First,ping:Second");
    // The upward walk goes from Second to Parent and never visits the sibling First.
    EXPECT_TRUE(Scripting::SendMessageUpwards(*second, "Ping", nullptr));
    EXPECT_EQ(Drain(), "ping:Second,ping:Parent");
    // All three scripts are Receivers without such a method, so nobody takes the message and the
    // answer is false.
    EXPECT_FALSE(Scripting::SendMessageToGameObject(*parent, "Missing", nullptr));

    // First destroys itself while handling the message, and the walk has to end there because the
    // object it would continue from is gone. Parent has the same script, so if the message had
    // reached it, it would have destroyed itself too.
    EXPECT_TRUE(Scripting::SendMessageUpwards(*first, "DestroySelf", nullptr));
    EXPECT_EQ(Drain(), "destroy:First");
    EXPECT_NE(FindObjectInInstanceIDMap(parent->GetInstanceID()), nullptr);

    parent->Deactivate(0);
    // Parent still has its Receiver, but an inactive object takes no messages, so the answer is
    // the same as for an unknown method.
    EXPECT_FALSE(Scripting::SendMessageToGameObject(*parent, "Ping", nullptr));
    EXPECT_EQ(Drain(), "");
}

TEST_F(ScriptObjectServicesTest, DestroyWithoutDelayDisablesTheBehavioursBeforeTheDelayedDestroy)
{
    GameObject* holder = NewGameObject("Holder");
    GameObject* child = NewGameObject("Child", holder);
    MonoBehaviour* own = AddScript(*holder, "Stepper");
    MonoBehaviour* childs = AddScript(*child, "Stepper");
    // Taken while the object is alive, because the last lookup happens after its destruction, when
    // the pointer must not be followed.
    const int32_t holderID = holder->GetInstanceID();
    // A delay of zero still goes through the delayed call manager. What happens at once is the
    // disabling of the behaviours, on the object and on its children, so they do no more work
    // while the destruction is pending.
    Scripting::DestroyObjectFromScript(holder, 0.0f);
    EXPECT_FALSE(own->GetEnabled());
    EXPECT_FALSE(childs->GetEnabled());
    // Still registered here; only the update that follows carries out the destruction.
    EXPECT_NE(FindObjectInInstanceIDMap(holderID), nullptr);
    GetDelayedCallManager()->Update(DelayedCallFrame);
    EXPECT_EQ(FindObjectInInstanceIDMap(holderID), nullptr);
}

TEST_F(ScriptObjectServicesTest, ScriptAttributesNameRequiredComponentsDisallowSecondsAndSetTheOrder)
{
    dynamic_array<MonoClass*> required;
    // The requirement must be listed once for the derived class, even though its base class Needy
    // requires Receiver as well.
    ManagedAttributeManager::GetRequiredComponents(FixtureClass("NeedierStill"), required);
    ASSERT_EQ(required.size(), 1u);
    EXPECT_EQ(required[0], FixtureClass("Receiver"));
    // Emptied first, so that the entry of the earlier call cannot pass for a result of this one.
    required.clear();
    ManagedAttributeManager::GetRequiredComponents(FixtureClass("Receiver"), required);
    EXPECT_TRUE(required.empty());

    // Through the add path: the derived class counts as a second one of the
    // disallowing class.
    ASSERT_NE(AddScript(*m_Holder, "Needy"), nullptr);
    // The add path reports its refusal through this string and returns null. The text names the
    // class to be added first and then Needy, the class that disallows a second one.
    CoreString error;
    EXPECT_EQ(AddComponentByClassName(*m_Holder, "OrvexBehaviourFixture.NeedierStill", &error), nullptr);
    EXPECT_STREQ(error.c_str(),
                 "Can't add 'NeedierStill' to Holder because a 'Needy' is already added to the game object!");
    EXPECT_EQ(ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(FixtureClass("Receiver")), nullptr);
    // Needy has an order of its own, -5; a class without one, such as Receiver, gets 0.
    EXPECT_EQ(ManagedAttributeManager::GetDefaultExecutionOrderFor(FixtureClass("Needy")), -5);
    EXPECT_EQ(ManagedAttributeManager::GetDefaultExecutionOrderFor(FixtureClass("Receiver")), 0);
}

TEST_F(ScriptObjectServicesTest, ARequiredScriptIsAddedFirstOnlyWhenTheGameHasItsScript)
{
    // The script classes of the behaviours on a game object, in order.
    auto scriptsOf = [](const GameObject& gameObject)
    {
        // Other components, such as a Transform, are passed over. The type check has to come
        // before the cast, since only a MonoBehaviour has a script class.
        std::vector<MonoClass*> classes;
        for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Component* component = gameObject.GetComponentPtrAtIndex(i);
                component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
                classes.push_back(static_cast<MonoBehaviour*>(component)->GetScriptClass());
        return classes;
    };
    // No script of Receiver yet: the requirement is ignored.
    ASSERT_NE(AddScript(*m_Holder, "Needy"), nullptr);
    EXPECT_EQ(scriptsOf(*m_Holder), std::vector<MonoClass*>{FixtureClass("Needy")});

    // Once a Receiver is somewhere, its script is the game's and comes along.
    AddScript(*NewGameObject("Other"), "Receiver");
    // A new object is needed, because the first holder already has a Needy and that class refuses
    // a second one.
    GameObject* holder = NewGameObject("Second");
    ASSERT_NE(AddScript(*holder, "Needy"), nullptr);
    // The order counts: the required Receiver is attached before the Needy that depends on it.
    EXPECT_EQ(scriptsOf(*holder), (std::vector<MonoClass*>{FixtureClass("Receiver"), FixtureClass("Needy")}));
}

TEST_F(ScriptObjectServicesTest, ComponentByNameFindsABehaviourDerivedFromANamedScript)
{
    // Adding a Needy somewhere makes its script known to the script manager.
    GameObject* other = NewGameObject("Other");
    AddScript(*other, "Needy");
    GameObject* holder = NewGameObject("Derived");
    MonoBehaviour* derived = AddScript(*holder, "NeedierStill");
    // The holder has a NeedierStill only, and it answers to its own name and to that of its base
    // class. An engine component is found by its plain class name, while Stepper is a fixture
    // class that is not on this object.
    const struct
    {
        const char* name;
        MonoObject* found;
    } cases[] = {
        {"OrvexBehaviourFixture.Needy", derived->GetInstance()},
        {"OrvexBehaviourFixture.NeedierStill", derived->GetInstance()},
        {"Transform", Wrapper(holder->QueryTransform())},
        {"OrvexBehaviourFixture.Stepper", nullptr},
        {"", nullptr},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(Scripting::GetComponentByName(*holder, testCase.name), testCase.found) << testCase.name;
}

TEST_F(ScriptObjectServicesTest, DestroyThatIsNotAllowedLeavesTheObjectAsItWas)
{
    GameObject* kept = NewGameObject("Kept");
    MonoBehaviour* stepper = AddScript(*kept, "Stepper");
    // With this value set, both ways of destroying have to turn the object down.
    kept->SetHideFlags(64);
    // The same object serves both rounds, which works only because the first refusal leaves it
    // alive.
    for (bool immediate : {false, true})
    {
        LogCapture log;
        if (immediate)
            Scripting::DestroyObjectImmediateFromScript(kept, false);
        else
            Scripting::DestroyObjectFromScript(kept, 0.0f);
        // If the refused call had queued a destruction after all, it would run here and the checks
        // below would notice.
        GetDelayedCallManager()->Update(DelayedCallFrame);
        EXPECT_TRUE(Logged(log, "Destroying object \"Kept\" is not allowed at this time.")) << immediate;
        EXPECT_EQ(FindObjectInInstanceIDMap(kept->GetInstanceID()), kept);
        // A destroy without delay disables behaviours at once, so the refusal has to be decided
        // before that step.
        EXPECT_TRUE(stepper->GetEnabled());
    }
    // Left in place, the value would also block any later attempt to destroy the object.
    kept->SetHideFlags(0);
}

TEST_F(ScriptObjectServicesTest, UnloadAssetTakesOnlyIndividualAssetsOutOfMemory)
{
    GameObject* sceneObject = NewGameObject("SceneObject");
    // Produced directly and not as part of a scene, so that marking these objects persistent below
    // is what turns them into stored assets.
    Object* storedGameObject =
        Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    Object* storedScript =
        Object::Produce(&MonoScript::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    // This one is created through its managed class, which returns the wrapper; the native object
    // is read back out of it.
    Object* storedNotes = static_cast<Object*>(Scripting::GetCachedNativePointer(
        Scripting::CreateScriptableObjectFromType(SystemTypeOf(FixtureClass("Notes")), true)));
    ASSERT_NE(storedNotes, nullptr);
    // A behaviour without a game object. It is still a component, which is what gets it refused
    // later although it is persistent.
    Object* storedBehaviour =
        Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    static_cast<MonoBehaviour*>(storedBehaviour)->SetScriptByClass(FixtureClass("Stepper"), nullptr);
    for (Object* stored : {storedGameObject, storedScript, storedNotes, storedBehaviour})
    {
        stored->SetIsPersistent(true);
        // IDs are stored and not pointers, because two of these four objects are gone by the end
        // of the test.
        m_Made.push_back(stored->GetInstanceID());
    }
    const char kNotAnAsset[] = "UnloadAsset can only be used on assets;";
    const char kNotIndividual[] = "UnloadAsset may only be used on individual assets and can not be used on "
                                  "GameObject's / Components or AssetBundles";
    // Null is ignored without a message. An object that is not persistent gets the first message,
    // and a persistent game object or component gets the second. Only the script and the Notes
    // object are really unloaded, and that happens silently.
    const struct
    {
        Object* object;
        const char* logged;
        bool unloaded;
    } cases[] = {
        {nullptr, nullptr, false},     {sceneObject, kNotAnAsset, false}, {storedGameObject, kNotIndividual, false},
        {storedScript, nullptr, true}, {storedNotes, nullptr, true},      {storedBehaviour, kNotIndividual, false},
    };
    for (const auto& testCase : cases)
    {
        // Read before the call, since unloading may free the object. Null is given ID 0, which
        // skips the lookup below.
        const int32_t id = testCase.object != nullptr ? testCase.object->GetInstanceID() : 0;
        LogCapture log;
        Scripting::UnloadAssetFromScript(testCase.object);
        if (testCase.logged != nullptr)
        {
            ASSERT_EQ(log.Get().size(), 1u) << testCase.logged;
            EXPECT_EQ(log.Get()[0].rfind(testCase.logged, 0), 0u) << log.Get()[0];
        }
        else
            EXPECT_TRUE(log.Get().empty());
        if (id != 0)
        {
            // Compares "is gone" with the expectation, so the check also fails when a refused
            // object disappears.
            EXPECT_EQ(FindObjectInInstanceIDMap(id) == nullptr, testCase.unloaded) << id;
        }
    }
    // Only the two refused objects may be touched here; the pointers to the unloaded ones are
    // dangling by now.
    for (Object* stored : {storedGameObject, storedBehaviour})
        stored->SetIsPersistent(false);
}

TEST_F(ScriptObjectServicesTest, SceneSearchKeepsRunTimeScriptableObjectsButNotDetachedBehaviours)
{
    MonoObject* notes = Scripting::CreateScriptableObjectFromType(SystemTypeOf(FixtureClass("Notes")), true);
    ASSERT_NE(notes, nullptr);
    m_Made.push_back(Scripting::GetInstanceIDFromWrapper(notes));
    // A behaviour with a script class but no game object. The scene search has to leave it out,
    // although it is a live Stepper just like the attached one added below.
    Object* detached = Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    static_cast<MonoBehaviour*>(detached)->SetScriptByClass(FixtureClass("Stepper"), nullptr);
    m_Made.push_back(detached->GetInstanceID());
    AddScript(*m_Holder, "Stepper");

    // Searching for the engine's base Object class matches every kind of object, so only the rules
    // of the scene search decide what is left out.
    MonoArray* found = Scripting::FindAllObjectsOfType(SystemTypeOf(GetCoreScriptingClasses().object), 1);
    bool sawNotes = false;
    for (uintptr_t i = 0; i < Scripting::GetArrayLength(found); ++i)
    {
        MonoObject* element = Scripting::GetArrayElementObject(found, i);
        sawNotes |= element == notes;
        // The native pointer is compared here because the test holds no wrapper for the detached
        // behaviour.
        EXPECT_NE(Scripting::GetCachedNativePointer(element), detached);
    }
    EXPECT_TRUE(sawNotes);
    MonoObject* stepperType = SystemTypeOf(FixtureClass("Stepper"));
    // Two Steppers are alive, and only the one on the holder counts.
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::FindAllObjectsOfType(stepperType, 1)), 1u);
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::FindAllObjectsOfType(SystemTypeOf(FixtureClass("Shape")), 0)), 0u);

    // Hidden objects (hide flag 4) only show to the search of everything.
    detached->SetHideFlags(4);
    // The attached Stepper is still found, giving 1. Search 2 adds the hidden detached one, giving
    // 2.
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::FindAllObjectsOfType(stepperType, 0)), 1u);
    EXPECT_EQ(Scripting::GetArrayLength(Scripting::FindAllObjectsOfType(stepperType, 2)), 2u);
}

TEST_F(ScriptObjectServicesTest, MessageSentWhileGameObjectsAwakeIsStillDeliveredAfterAWarning)
{
    GameObject* holder = NewGameObject("Awaking");
    AddScript(*holder, "Receiver");
    // Puts the engine in the state it has while game objects awake. The old value is put back
    // right after the send, before any check, so that later immediate destruction is not held up.
    const bool previous = SetDestroyImmediateForbidden(true);
    LogCapture log;
    EXPECT_TRUE(Scripting::SendMessageToGameObject(*holder, "Ping", nullptr));
    SetDestroyImmediateForbidden(previous);
    EXPECT_EQ(Drain(), "ping:Awaking");
    EXPECT_TRUE(Logged(log, "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."));
}

TEST_F(ScriptObjectServicesTest, SearchesMatchDerivedScriptsAndWalkParentsPastAnInactiveOne)
{
    // top (Stepper) -> middle (Receiver, inactive) -> bottom (Circle)
    GameObject* top = NewGameObject("Top");
    GameObject* middle = NewGameObject("Middle", top);
    GameObject* bottom = NewGameObject("Bottom", middle);
    MonoBehaviour* stepper = AddScript(*top, "Stepper");
    MonoBehaviour* receiver = AddScript(*middle, "Receiver");
    MonoBehaviour* circle = AddScript(*bottom, "Circle");
    middle->Deactivate(0);

    // Direction 0 searches downwards and 1 upwards; 2 does not reach the parents. Bottom finds its
    // own Circle although Middle above it is inactive, but from Top the inactive Middle hides it.
    // Going up, the Receiver on Middle is skipped unless inactive objects are included, yet the
    // walk carries on to the Stepper on Top. Shape and IMarked show that a base class or an
    // interface matches too.
    const struct
    {
        GameObject* start;
        const char* className;
        int32_t direction;
        bool includeInactive;
        MonoBehaviour* found;
    } cases[] = {
        {bottom, "Shape", 0, false, circle},     {bottom, "Circle", 0, false, circle},
        {bottom, "Square", 0, false, nullptr},   {top, "IMarked", 0, false, stepper},
        {bottom, "Stepper", 1, false, stepper},  {bottom, "Receiver", 1, false, nullptr},
        {bottom, "Receiver", 1, true, receiver}, {top, "Circle", 0, false, nullptr},
        {top, "Circle", 0, true, circle},        {bottom, "Stepper", 2, true, nullptr},
    };
    for (const auto& testCase : cases)
    {
        // Made anew for each case, so no setting is carried over from the previous one.
        GetComponentsRequest request;
        request.gameObject = testCase.start;
        request.systemType = SystemTypeOf(FixtureClass(testCase.className));
        // Asks for one component, so the result is the behaviour's managed object or null, not an
        // array, and can be compared directly.
        request.single = true;
        request.recursive = true;
        request.direction = testCase.direction;
        request.includeInactive = testCase.includeInactive;
        request.typedResult = true;
        MonoObject* found = Scripting::GetComponentsOfSystemType(request);
        EXPECT_EQ(found, testCase.found != nullptr ? testCase.found->GetInstance() : nullptr)
            << testCase.start->GetName() << " " << testCase.className << " direction " << testCase.direction
            << " inactive " << testCase.includeInactive;
    }
}

TEST_F(ScriptObjectServicesTest, BroadcastSkipsAChildThatAReceiverDestroyed)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* first = NewGameObject("First", parent);
    GameObject* second = NewGameObject("Second", parent);
    MonoBehaviour* pruner = AddScript(*parent, "Pruner");
    for (GameObject* child : {first, second})
        AddScript(*child, "Receiver");
    MonoObject* instance = pruner->GetInstance();
    // The path of the object to destroy is written straight into the managed field. For a field of
    // reference type, Mono takes the object itself as the value, not a pointer to it.
    MonoClassField* victim = g_MonoFunctions.mono_class_get_field_from_name(FixtureClass("Pruner"), "victim");
    ASSERT_NE(victim, nullptr);
    g_MonoFunctions.mono_field_set_value(instance, victim, String("/Parent/First"));
    const int32_t firstID = first->GetInstanceID();

    // Parent is served first, and its Pruner destroys First in the middle of the broadcast. The
    // walk must notice that the next child is gone, neither calling it nor stopping, and go on to
    // Second.
    EXPECT_TRUE(Scripting::BroadcastMessage(*parent, "Ping", nullptr));
    EXPECT_EQ(Drain(), "prune,ping:Second");
    // No delayed update has run in between, so First was destroyed during the message itself.
    EXPECT_EQ(FindObjectInInstanceIDMap(firstID), nullptr);
}
