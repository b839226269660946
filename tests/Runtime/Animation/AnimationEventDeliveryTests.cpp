/*
 * Delivers legacy animation events to script components and checks who hears them, with which
 * argument, and what is logged when a method does not fit. The fixture puts an Animation and two
 * EventReceiver scripts on one holder object, and Fire sends a named event through them. The
 * receivers write to a shared log that Drain returns and empties, so each expected string covers
 * just the calls since the last Drain. The last tests skip delivery and convert an event to its
 * script object and back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using ScriptBehaviourSupport::Drain;

namespace
{
class LegacyEventDelivery : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        // The base fixture makes m_Holder, so it goes first. A fatal assertion in it ends only its
        // own function, hence the check before the holder is used.
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        CoreString error;
        m_Animation = static_cast<Animation*>(AddComponentByClassName(*m_Holder, "Animation", &error));
        ASSERT_NE(m_Animation, nullptr) << error.c_str();
        m_Made.push_back(m_Animation->GetInstanceID());
        m_First = AddScript(*m_Holder, "EventReceiver");
        m_Second = AddScript(*m_Holder, "EventReceiver");
        ASSERT_NE(m_Second, nullptr);
    }
    // Copies the arguments so that a caller can send one event under several names; the name given
    // here replaces any the event carried. The sending state is a local one that lives just for
    // the call.
    bool Fire(const char* name, const AnimationEvent& arguments = AnimationEvent())
    {
        AnimationEvent event = arguments;
        event.functionName = name;
        AnimationState state;
        return FireAnimationEvent(event, *m_Animation, state);
    }
    Animation* m_Animation = nullptr;
    MonoBehaviour* m_First = nullptr;
    MonoBehaviour* m_Second = nullptr;
};
} // namespace

TEST_F(LegacyEventDelivery, EveryBehaviourReceivesItInComponentOrderDisabledOnesToo)
{
    // The off receiver still logs, and its place after the on one shows the component order.
    m_Second->SetEnabled(false);
    EXPECT_TRUE(Fire("Hit"));
    EXPECT_EQ(Drain(), "Hit:on,Hit:off");
    // A method of a base class is found; a missing one is ignored.
    EXPECT_TRUE(Fire("FromBase"));
    // A name that no receiver has still returns true. The two entries drained below both come from
    // FromBase.
    EXPECT_TRUE(Fire("Nowhere"));
    EXPECT_EQ(Drain(), "base,base");
}

TEST_F(LegacyEventDelivery, TheParameterChoosesTheArgumentAndOtherKindsLogOncePerReceiver)
{
    m_Second->SetEnabled(false);
    for (const char* method : {"WithFloat", "WithInt", "WithString", "WithEnum", "WithObject"})
        Fire(method);
    // An event without values passes zero, an empty string and a null object. There are two
    // entries per method because the disabled receiver is called as well.
    EXPECT_EQ(Drain(), "float:0,float:0,int:0,int:0,string:[],string:[],enum:0,enum:0,object:null,object:null");
    // The event's own values, and the event itself while a state sends it.
    AnimationEvent arguments;
    arguments.floatParameter = 2.5f;
    arguments.intParameter = 1;
    arguments.data = "tag";
    // A script of the receiver's own class fits the parameter of WithObject, unlike the Animation
    // component used further down.
    arguments.objectReferenceParameter = PPtr<Object>(m_First);
    for (const char* method : {"WithFloat", "WithInt", "WithString", "WithEnum", "WithObject", "WithEvent"})
        Fire(method, arguments);
    // The enum argument comes from intParameter, so 1 appears for both WithInt and WithEnum.
    EXPECT_EQ(Drain(), "float:2.5,float:2.5,int:1,int:1,string:[tag],string:[tag],enum:1,enum:1,object:set,object:set,"
                       "event:tag:1:True,event:tag:1:True");
    LogCapture logs;
    // An object of another class does not fit the receiver's parameter.
    arguments.objectReferenceParameter = PPtr<Object>(m_Animation);
    Fire("WithObject", arguments);
    // A misfit object is not turned into null: the method is not called at all, whereas an event
    // without an object above did log object:null.
    EXPECT_EQ(Drain(), "");
    // One message per receiver, so two for a single event, the disabled one included.
    EXPECT_EQ(logs.Count("Failed to call AnimationEvent WithObject of class EventReceiver."), 2);
    Fire("WithDouble");
    Fire("WithTwo");
    EXPECT_EQ(Drain(), "");
    EXPECT_EQ(logs.Count("Failed to call AnimationEvent WithDouble of class EventReceiver.\nThe function must have "
                         "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object "
                         "and AnimationEvent."),
              2);
    EXPECT_EQ(logs.Count("Failed to call AnimationEvent WithTwo of class EventReceiver."), 2);
}

TEST_F(LegacyEventDelivery, AnInactiveGameObjectGetsNothing)
{
    // The result tells this apart from a missing method: an active object returns true even when
    // nobody has the method, an inactive one returns false.
    m_Holder->SetActive(false);
    EXPECT_FALSE(Fire("Hit"));
    EXPECT_EQ(Drain(), "");
}

TEST_F(LegacyEventDelivery, AReturnedEnumeratorRunsAsACoroutineAndDestructionWaits)
{
    Fire("Routine");
    EXPECT_EQ(Drain(), "routine,routine");
    // The ban on immediate destruction must be lifted again once the event has been delivered.
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    // The part up to the first yield ran inside Fire. The rest waits for the delayed calls, which
    // the test runs by hand after moving the frame number on.
    SetFrame(2);
    GetDelayedCallManager()->Update(DelayedCallFrame);
    EXPECT_EQ(Drain(), "resumed,resumed");
}

// The script form of an event and back: the sender members stay native.
TEST_F(LegacyEventDelivery, TheScriptFormCarriesEveryStoredMember)
{
    // Every value differs from its default and from the other members, so a dropped or swapped
    // member shows up after the round trip.
    AnimationEvent event;
    event.time = 1.25f;
    event.functionName = "Step";
    event.data = "left";
    event.objectReferenceParameter = PPtr<Object>(m_First);
    event.floatParameter = -3.0f;
    event.intParameter = 42;
    event.messageOptions = 1;
    MonoObject* managed = AnimationEventToScript(event);
    ASSERT_NE(managed, nullptr);
    AnimationEvent back;
    ASSERT_TRUE(AnimationEventFromScript(managed, back));
    EXPECT_EQ(back.time, 1.25f);
    EXPECT_EQ(back.functionName, CoreString("Step"));
    EXPECT_EQ(back.data, CoreString("left"));
    EXPECT_EQ(back.objectReferenceParameter.GetInstanceID(), m_First->GetInstanceID());
    EXPECT_EQ(back.floatParameter, -3.0f);
    EXPECT_EQ(back.intParameter, 42);
    EXPECT_EQ(back.messageOptions, 1);
    EXPECT_EQ(back.stateSender, nullptr);
    // A null script object is reported as a failure by the return value.
    EXPECT_FALSE(AnimationEventFromScript(nullptr, back));
}

TEST_F(LegacyEventDelivery, TheScriptFormNamesItsSendingStateWhoseObjectIsRefusedOnceTheStateGoes)
{
    // The sender field, found by name as the engine finds it.
    const auto sender = [](MonoObject* managed)
    {
        dynamic_array<MonoClassField*> fields(kMemTempAlloc);
        Scripting::CollectFields(Scripting::GetObjectClass(managed), fields);
        // The offset counts from the start of the script object, so the field's reference is read
        // directly from that address.
        for (MonoClassField* field : fields)
            if (std::strcmp(Scripting::GetFieldName(field), "m_StateSender") == 0)
                return *reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(managed) +
                                                       Scripting::GetFieldOffset(field));
        // A missing field and a field holding null give the same result; the assertion on the
        // wrapper below rules out both.
        return static_cast<MonoObject*>(nullptr);
    };
    // On the heap, because the test must end the state's life while its script object is still at
    // hand.
    AnimationState* state = new AnimationState();
    AnimationEvent event;
    event.functionName = "Step";
    event.stateSender = state;
    MonoObject* first = AnimationEventToScript(event);
    ASSERT_NE(first, nullptr);
    MonoObject* wrapper = sender(first);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::GetCachedNativePointer(wrapper), state);
    // One script object per state while it lives.
    EXPECT_EQ(sender(AnimationEventToScript(event)), wrapper);
    // The script object outlives the state. Destroying the state has to clear the native pointer
    // in it, or a script would reach freed memory through it.
    delete state;
    EXPECT_EQ(Scripting::GetCachedNativePointer(wrapper), nullptr);
}
