/*
 * Checks how messages are numbered and how a message finds the callback of a receiver's class. A
 * test first creates its ScriptMessageIds in the fixture's list, then calls Initialize, which
 * numbers them, registers callbacks, and calls BuildHandlerTable, which works out what each class
 * handles, inherited callbacks included. Send then delivers one message, and the callbacks note in
 * s_Deliveries which of them ran and for which class. The order matters: a callback registered for
 * the first time after the build is not delivered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Support/LogCapture.h"
#include "TypeRegistryTestClasses.h"

namespace
{
// Stands in for a component: the callbacks record who got what.
struct Receiver
{
    const char* name;
};
// Shared by the whole file because the callbacks are plain functions without a fixture to write
// to; the fixture's constructor empties it for each test.
std::vector<std::string> s_Deliveries;

// The pointer does not lead to a real Object. This works only as long as the handler passes it on
// without reading through it, and the callbacks turn it back with NameOf.
Object* AsObject(Receiver& receiver)
{
    return reinterpret_cast<Object*>(&receiver);
}
const char* NameOf(Object* object)
{
    return reinterpret_cast<Receiver*>(object)->name;
}
void ComponentCallback(Object* receiver, int32_t, MessageData&)
{
    s_Deliveries.push_back(std::string("component:") + NameOf(receiver));
}
void TransformCallback(Object* receiver, int32_t, MessageData&)
{
    s_Deliveries.push_back(std::string("transform:") + NameOf(receiver));
}
void GenericCallback(Object* receiver, int32_t, MessageData&)
{
    s_Deliveries.push_back(std::string("generic:") + NameOf(receiver));
}
// A filter that refuses everything, used to show that a generic handler can decline a message it
// would otherwise take.
bool CanHandleNever(Object*, int32_t, MessageData&)
{
    return false;
}

class MessageHandlerTest : public testing::Test
{
protected:
    // The types are numbered here because Send and the handler table address classes by their
    // runtime index. m_IntType is not registered; it serves only as a parameter type, and its name
    // appears in the mismatch log.
    MessageHandlerTest()
    {
        m_Types.Register(CoreTestClasses());
        m_Types.Registry().InitializeAllTypes();
        m_IntType.className = "int";
        s_Deliveries.clear();
    }

    // Call this after the test has created its messages: an index is -1 until then.
    void Initialize() { m_Handler.Initialize(m_Types.Registry(), m_Types.Record(0), m_Messages); }

    // Delivers `message` to a receiver of the named class.
    bool Send(const char* className, const ScriptMessageId& message)
    {
        // The receiver carries its class name, so a delivery reads as callback and class, for
        // example "transform:RectTransform".
        Receiver receiver{className};
        MessageData data;
        return m_Handler.HandleMessage(AsObject(receiver), m_Types.Named(className).runtimeTypeIndex, message, data);
    }
    const RuntimeTypeRecord& Named(const char* name) { return m_Types.Named(name); }

    TestTypeSet m_Types;
    RuntimeTypeRecord m_IntType;
    ScriptMessageList m_Messages;
    MessageHandler m_Handler;
};
} // namespace

// The messages are created as A, C, AVisible, B. The two with the interest mask come first, by
// name: B = 0 and C = 1. The others follow, also by name: A = 2 and AVisible = 3.
TEST_F(MessageHandlerTest, InterestMaskMessagesAreNumberedFirstThenByName)
{
    ScriptMessageId a(m_Messages, "A", 0);
    ScriptMessageId c(m_Messages, "C", kScriptMessageInterestMask);
    ScriptMessageId visible(m_Messages, "AVisible", kScriptMessageVisible);
    ScriptMessageId b(m_Messages, "B", kScriptMessageInterestMask);
    EXPECT_EQ(a.GetMessageIndex(), -1);
    Initialize();
    EXPECT_EQ(b.GetMessageIndex(), 0);
    EXPECT_EQ(c.GetMessageIndex(), 1);
    EXPECT_EQ(a.GetMessageIndex(), 2);
    EXPECT_EQ(visible.GetMessageIndex(), 3);
    EXPECT_EQ(m_Messages.GetInterestMaskMessageCount(), 2u);
    // The list itself is reordered, so a message's position and its index agree.
    for (uint32_t i = 0; i < m_Messages.Size(); ++i)
        EXPECT_EQ(m_Messages[i]->GetMessageIndex(), static_cast<int32_t>(i));
}

TEST_F(MessageHandlerTest, ConflictingDefinitionsAreLoggedOncePerMismatchAndBothStay)
{
    RuntimeTypeRecord boolType;
    ScriptMessageId first(m_Messages, "OnThing", kScriptMessageVisible, &m_IntType, nullptr);
    ScriptMessageId otherType(m_Messages, "OnThing", kScriptMessageVisible, &boolType, nullptr);
    ScriptMessageId otherClassName(m_Messages, "OnThing", kScriptMessageVisible, &m_IntType, "NetworkPlayer");
    ScriptMessageId otherOptions(m_Messages, "OnThing", 0, &m_IntType, nullptr);
    ScriptMessageId same(m_Messages, "OnThing", kScriptMessageVisible, &m_IntType, nullptr);
    LogCapture log;
    Initialize();
    EXPECT_EQ(log.Count("There are conflicting definitions of the message: OnThing. The parameter of one message has "
                        "to be the same across all definitions of that message."),
              2);
    EXPECT_EQ(log.Count("There are conflicting options of the message: OnThing"), 1);
    // Three lines for five definitions: the other type and the other class name each give a
    // parameter conflict, the other options give one options conflict, and the identical
    // definition gives none.
    EXPECT_EQ(log.Get().size(), 3u);
    EXPECT_EQ(m_Messages.Size(), 5u);
    for (ScriptMessageId* message : {&first, &otherType, &otherClassName, &otherOptions, &same})
        EXPECT_GE(message->GetMessageIndex(), 0);
}

// Camera has no callback of its own and falls back to Component's. RectTransform has two
// candidates above it and takes Transform's, the nearer one. GameObject does not derive from
// Component and so handles nothing.
TEST_F(MessageHandlerTest, DerivedClassesInheritTheNearestBaseCallback)
{
    ScriptMessageId message(m_Messages, "OnDidRemoveComponent", 0, nullptr);
    Initialize();
    m_Handler.RegisterMessageCallback(Named("Component"), message, ComponentCallback, nullptr);
    m_Handler.RegisterMessageCallback(Named("Transform"), message, TransformCallback, nullptr);
    m_Handler.BuildHandlerTable();

    EXPECT_TRUE(Send("Camera", message));
    EXPECT_TRUE(Send("RectTransform", message));
    EXPECT_TRUE(Send("Component", message));
    EXPECT_FALSE(Send("GameObject", message));
    EXPECT_EQ(s_Deliveries,
              (std::vector<std::string>{"component:Camera", "transform:RectTransform", "component:Component"}));
}

TEST_F(MessageHandlerTest, ClassWithoutItsBitIsNeverInvoked)
{
    ScriptMessageId message(m_Messages, "OnLayersChanged", 0, nullptr);
    Initialize();
    m_Handler.BuildHandlerTable();
    // Registered after the table was built: the bit stays clear.
    m_Handler.RegisterMessageCallback(Named("Camera"), message, ComponentCallback, nullptr);
    // Both the query and the delivery go by the bit, so the callback registered above stays
    // unused.
    EXPECT_FALSE(m_Handler.HasMessageCallback(Named("Camera").runtimeTypeIndex, message));
    EXPECT_FALSE(Send("Camera", message));
    // Indices outside the table are not handled either.
    Receiver receiver{"stray"};
    MessageData data;
    EXPECT_FALSE(m_Handler.HandleMessage(AsObject(receiver), 5000, message, data));
    EXPECT_TRUE(s_Deliveries.empty());
}

// The generic handler stands in for messages without a callback of their own. Here Update reaches
// it, OnTransformChanged does not because it lacks the visible option, and OnDidRemoveComponent
// goes to the callback inherited from Component instead.
TEST_F(MessageHandlerTest, GenericHandlerTakesOnlyScriptVisibleMessagesAndOwnCallbacksWin)
{
    ScriptMessageId visible(m_Messages, "Update", kScriptMessageVisible, nullptr);
    ScriptMessageId hidden(m_Messages, "OnTransformChanged", kScriptMessageInterestMask, nullptr);
    ScriptMessageId own(m_Messages, "OnDidRemoveComponent", kScriptMessageVisible, nullptr);
    Initialize();
    m_Handler.RegisterAllMessagesHandler(Named("MonoBehaviour"), GenericCallback, nullptr);
    m_Handler.RegisterMessageCallback(Named("Component"), own, ComponentCallback, nullptr);
    m_Handler.BuildHandlerTable();

    EXPECT_TRUE(Send("MonoBehaviour", visible));
    EXPECT_FALSE(Send("MonoBehaviour", hidden));
    EXPECT_TRUE(Send("MonoBehaviour", own));
    EXPECT_FALSE(Send("Camera", visible));
    EXPECT_EQ(s_Deliveries, (std::vector<std::string>{"generic:MonoBehaviour", "component:MonoBehaviour"}));

    Receiver receiver{"script"};
    const MessageHandlerEntry* entry = m_Handler.GetEntry(Named("MonoBehaviour").runtimeTypeIndex);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->WillHandle(AsObject(receiver), visible));
    EXPECT_FALSE(entry->WillHandle(AsObject(receiver), hidden));
    // Replaces the generic handler by one with a filter. The entry fetched earlier shows the
    // change without a new build: the filter now refuses Update, but it has no say over the
    // message that has its own callback.
    m_Handler.RegisterAllMessagesHandler(Named("MonoBehaviour"), GenericCallback, CanHandleNever);
    EXPECT_FALSE(entry->WillHandle(AsObject(receiver), visible));
    EXPECT_TRUE(entry->WillHandle(AsObject(receiver), own));
}

TEST_F(MessageHandlerTest, MismatchedDeclaredParameterTypeIsLoggedAndNotDelivered)
{
    ScriptMessageId noParameter(m_Messages, "OnNoParameter", 0, nullptr);
    ScriptMessageId intParameter(m_Messages, "OnIntParameter", 0, &m_IntType);
    Initialize();
    // The message declares no parameter and the callback declares an int, so this registration is
    // the mismatch.
    m_Handler.RegisterMessageCallback(Named("Transform"), noParameter, TransformCallback, &m_IntType);
    m_Handler.RegisterMessageCallback(Named("Transform"), intParameter, TransformCallback, &m_IntType);
    // A callback that declares no type is accepted for a message with an int parameter, without a
    // log line.
    m_Handler.RegisterMessageCallback(Named("Camera"), intParameter, ComponentCallback, nullptr);
    LogCapture log;
    m_Handler.BuildHandlerTable();

    // Transform and the RectTransform that inherits its callback.
    std::string expected = "The message: OnNoParameter in the class with type index: " +
                           std::to_string(Named("Transform").runtimeTypeIndex) +
                           " uses a parameter type that is different from the message's parameter type: int != "
                           "null.\n\n";
    EXPECT_EQ(log.Count(expected), 1);
    EXPECT_EQ(log.Count("uses a parameter type that is different"), 2);
    EXPECT_FALSE(Send("Transform", noParameter));
    EXPECT_FALSE(Send("RectTransform", noParameter));
    EXPECT_TRUE(Send("Transform", intParameter));
    EXPECT_TRUE(Send("Camera", intParameter));
    EXPECT_EQ(s_Deliveries, (std::vector<std::string>{"transform:Transform", "component:Camera"}));
}

// A second registration for the same class and message takes the place of the first, so one Send
// gives one delivery, from TransformCallback.
TEST_F(MessageHandlerTest, LaterRegistrationReplacesAndClearForgetsEverything)
{
    ScriptMessageId message(m_Messages, "OnLayersChanged", 0, nullptr);
    Initialize();
    m_Handler.RegisterMessageCallback(Named("Camera"), message, ComponentCallback, nullptr);
    m_Handler.RegisterMessageCallback(Named("Camera"), message, TransformCallback, nullptr);
    m_Handler.BuildHandlerTable();
    // The table has a row for each registered class, not just for those with a callback.
    EXPECT_EQ(m_Handler.GetClassCount(), CoreTestClasses().size());
    EXPECT_EQ(m_Handler.GetMessageCount(), 1u);
    EXPECT_TRUE(Send("Camera", message));
    EXPECT_EQ(s_Deliveries, (std::vector<std::string>{"transform:Camera"}));

    m_Handler.Clear();
    EXPECT_EQ(m_Handler.GetClassCount(), 0u);
    EXPECT_EQ(m_Handler.GetEntry(0), nullptr);
    // The registry still gives Camera its index, but the cleared handler has no entry for it, so
    // the message is reported as not handled.
    EXPECT_FALSE(Send("Camera", message));
}
