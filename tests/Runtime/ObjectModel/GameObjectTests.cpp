/*
 * Exercises game objects and their component lists: adding, removing and querying, activation, the
 * active lists, messages, message interest and the repair of damaged lists. The test components
 * append what they see to one shared event list, and comparing that list as a whole checks the
 * order and the number of calls together. The fixture supplies the test classes and message
 * callbacks, and its helpers note the objects they make so that TearDown can destroy them. A test
 * must add objects that the tested code creates and remove those it destroys, or TearDown would
 * miss one or free one twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// What the test components saw, as "name:event" texts in order.
std::vector<std::string> s_Events;

// Type records of the three test classes, filled in when the fixture registers them. They sit in
// static storage because GetType hands out their addresses.
struct ComponentRecords
{
    RuntimeTypeRecord behaviour;
    RuntimeTypeRecord scriptBehaviour;
    RuntimeTypeRecord renderer;
};
ComponentRecords s_Records;

// A test component that records its awakes, deactivations and messages.
class RecordingComponent : public Component
{
public:
    RecordingComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    void AwakeAfterLoad(int32_t awakeMode) override
    {
        // The mode is part of the text, so component "a" awakened with mode 8 gives "a:awake8".
        // The event is recorded before the hook runs, which places anything the hook triggers
        // after it.
        s_Events.push_back(tag + ":awake" + std::to_string(awakeMode));
        if (onAwake)
            onAwake(*this);
    }
    void Deactivate(int32_t mode) override
    {
        s_Events.push_back(tag + ":deactivate" + std::to_string(mode));
        if (onDeactivate)
            onDeactivate(*this);
    }
    // The mask is read on request. Changing the interest field of an attached component has no
    // effect on its owner until the owner recomputes its mask.
    uint32_t GetMessageInterestMask() const override { return interest; }
    void SupportedMessagesChanged(uint32_t mask) override { s_Events.push_back(tag + ":mask" + std::to_string(mask)); }
    void PrepareForGameObjectDestruction() override { s_Events.push_back(tag + ":prepare"); }

    // Set by NewComponent after the object has been produced, so an event raised during production
    // would carry an empty tag.
    std::string tag;
    uint32_t interest = 0;
    // Plain function pointers: a lambda assigned to one cannot capture anything and has to reach
    // its data through the component passed in. Null means there is no hook.
    void (*onAwake)(RecordingComponent&) = nullptr;
    void (*onDeactivate)(RecordingComponent&) = nullptr;
};

// Each expansion defines a class whose GetType returns its own record and whose Create is the
// factory registered with that record. The recording itself stays in the shared base, so the
// classes differ only in their type.
#define ORVEX_TEST_COMPONENT(Name, recordField)                                                                        \
    class Name : public RecordingComponent                                                                             \
    {                                                                                                                  \
    public:                                                                                                            \
        using RecordingComponent::RecordingComponent;                                                                  \
        const RuntimeTypeRecord* GetType() const override { return &s_Records.recordField; }                           \
        static Object* Create(MemoryLabel label, ObjectCreationMode mode)                                              \
        {                                                                                                              \
            return ORVEX_NEW(Name, label, label, mode);                                                                \
        }                                                                                                              \
    };
ORVEX_TEST_COMPONENT(TestBehaviour, behaviour)
ORVEX_TEST_COMPONENT(TestScriptBehaviour, scriptBehaviour)
ORVEX_TEST_COMPONENT(TestRenderer, renderer)
#undef ORVEX_TEST_COMPONENT

void RecordMessage(Object* receiver, int32_t messageIndex, MessageData& data)
{
    // The unchecked cast holds because the fixture registers this function for the behaviour and
    // renderer records, whose classes derive from RecordingComponent. Registering it for Component
    // would let a Transform arrive here and break the cast.
    RecordingComponent* component = static_cast<RecordingComponent*>(receiver);
    std::string text = component->tag + ":" + GetMessageByIndex(messageIndex)->GetName();
    // Zero means the message has no parameter, as in "b:OnLayersChanged". Otherwise the value is
    // the address of a component, as in "a:OnDidRemoveComponent(b)"; it is read back as a
    // Component pointer first and only then narrowed to the test class.
    if (data.data != 0)
        text += "(" + static_cast<RecordingComponent*>(reinterpret_cast<Component*>(data.data))->tag + ")";
    s_Events.push_back(text);
}

// The logged texts without the line ends the log adds.
std::vector<std::string> Texts(const LogCapture& log)
{
    std::vector<std::string> texts;
    // Taken by value, so that trimming leaves the captured log as it was.
    for (std::string text : log.Get())
    {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

// Knows the ids a test declares available.
class TestStore : public PersistentObjectStore
{
public:
    // One id at a time is available; any other id is answered as gone.
    bool IsObjectAvailable(int32_t instanceID) override { return instanceID == available; }
    int32_t available = 0;
};

// The process registry with the core classes and the test components
// (Behaviour <- ScriptBehaviour, Transform, Renderer under Component), the
// GameObject class callbacks, the instance-id map and the message handler
// with RecordMessage registered on Component for the game object messages.
class GameObjectTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The event list outlives each test, so leftovers from an earlier one would otherwise head
        // the next comparison.
        s_Events.clear();
        StartObjectModel();
    }

    void RegisterTestClasses(TypeRegistry& registry) override
    {
        const RuntimeTypeRecord* component = &Component::GetTypeStatic();
        // The behaviour record is registered before scriptBehaviour, which names it as its base.
        // That parentage is what makes a query for behaviour also find a script component.
        registry.RegisterObjectClass(&s_Records.behaviour, component, "TestBehaviour", 1108, 16, TestBehaviour::Create);
        registry.RegisterObjectClass(&s_Records.scriptBehaviour, &s_Records.behaviour, "ScriptBehaviour", 1114, 16,
                                     TestScriptBehaviour::Create);
        registry.RegisterObjectClass(&s_Records.renderer, component, "Renderer", 25, 16, TestRenderer::Create);
    }

    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // Three messages times two types give six registrations. Transform and plain Component get
        // no callback here, so RecordMessage is not registered for objects it could not cast.
        for (const ScriptMessageId* message :
             {&kOnLayersChanged, &kOnDidAddComponent, &kOnDidRemoveComponent})
            for (const RuntimeTypeRecord* type : {&s_Records.behaviour, &s_Records.renderer})
                handler.RegisterMessageCallback(*type, *message, RecordMessage, message->GetParameterType());
    }

    void TearDown() override
    {
        // Objects are destroyed while the object model is still running, in the order in which
        // they were noted.
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        SetPersistentObjectStore(nullptr);
        StopObjectModel();
    }

    // The new object has no components, not even a Transform, and is inactive. Tests about repair
    // or activation set up what they need themselves.
    GameObject* NewGameObject(const char* name = "Hero")
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(&GameObject::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->SetName(name);
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // The type has to be one of the three test records, because the result is cast to
    // RecordingComponent unchecked.
    RecordingComponent* NewComponent(const RuntimeTypeRecord& type, const char* tag)
    {
        RecordingComponent* component =
            static_cast<RecordingComponent*>(Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        component->tag = tag;
        m_Objects.push_back(component);
        return component;
    }
    Component* NewTransform()
    {
        Component* transform = static_cast<Component*>(
            Object::Produce(&Transform::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(transform);
        return transform;
    }
    // Forgets an object the code under test destroyed.
    void Forget(Object* object) { m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), object)); }
    // A component attached through the list operation, with the events of
    // attaching dropped.
    RecordingComponent* Attach(GameObject& gameObject, const RuntimeTypeRecord& type, const char* tag)
    {
        RecordingComponent* component = NewComponent(type, tag);
        gameObject.AddComponentInternal(component);
        // This empties the whole list, not just the events of this component. A test that wants to
        // see the events of attaching calls AddComponentInternal itself.
        s_Events.clear();
        return component;
    }
    // Objects the test produced, destroyed by TearDown.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GameObjectTest, ClassesRegisterUnderEditorExtensionWithTheirIds)
{
    const RuntimeTypeRecord& gameObject = GameObject::GetTypeStatic();
    const RuntimeTypeRecord& component = Component::GetTypeStatic();
    EXPECT_EQ(FindTypeByPersistentTypeID(1), &gameObject);
    EXPECT_EQ(FindTypeByPersistentTypeID(2), &component);
    EXPECT_STREQ(component.classNamespace, "Orvex");
    EXPECT_FALSE(component.isAbstract);
    EXPECT_FALSE(gameObject.isAbstract);
    EXPECT_TRUE(gameObject.IsDerivedFrom(EditorExtension::GetTypeStatic()));
    EXPECT_TRUE(s_Records.scriptBehaviour.IsDerivedFrom(component));
    // The active lists exist before the first game object is made.
    ASSERT_NE(GetActiveGameObjectLists(), nullptr);

    GameObject* made = NewGameObject();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
    EXPECT_EQ(made->GetLayer(), 0u);
    EXPECT_EQ(made->GetTag(), 0u);
    EXPECT_FALSE(made->IsSelfActive());
    EXPECT_EQ(made->GetComponentCount(), 0u);
}

TEST_F(GameObjectTest, ComponentListKeepsOrderAndQueriesByRangeOrExactClass)
{
    GameObject* gameObject = NewGameObject();
    Component* transform = NewTransform();
    gameObject->AddComponentInternal(transform);
    RecordingComponent* script = Attach(*gameObject, s_Records.scriptBehaviour, "script");
    RecordingComponent* renderer = Attach(*gameObject, s_Records.renderer, "renderer");
    RecordingComponent* behaviour = Attach(*gameObject, s_Records.behaviour, "behaviour");

    // The order is that of adding: transform 0, script 1, renderer 2, behaviour 3.
    ASSERT_EQ(gameObject->GetComponentCount(), 4u);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), transform);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(3), behaviour);
    // An entry stores a runtime type index beside the pointer. It is the index of the exact class,
    // here scriptBehaviour and not its base.
    EXPECT_EQ(gameObject->GetComponentPairAtIndex(1).typeIndex,
              static_cast<int32_t>(s_Records.scriptBehaviour.runtimeTypeIndex));
    EXPECT_EQ(gameObject->GetComponentIndex(renderer), 2);
    EXPECT_EQ(gameObject->GetComponentIndex(nullptr), -1);
    for (Component* component : {transform, static_cast<Component*>(script), static_cast<Component*>(renderer),
                                 static_cast<Component*>(behaviour)})
        EXPECT_EQ(component->GetGameObjectPtr(), gameObject);

    // The derived script component comes first in the list: the range query
    // finds it, the exact query skips it for the plain Behaviour.
    EXPECT_EQ(gameObject->QueryComponentByType(s_Records.behaviour), script);
    EXPECT_EQ(gameObject->QueryComponentExactType(s_Records.behaviour), behaviour);
    // All four entries derive from Component, so the range query returns entry 0. No entry is a
    // plain Component, so the exact query finds nothing.
    EXPECT_EQ(gameObject->QueryComponentByType(Component::GetTypeStatic()), transform);
    EXPECT_EQ(gameObject->QueryComponentExactType(Component::GetTypeStatic()), nullptr);
    EXPECT_EQ(gameObject->QueryTransform(), transform);

    // With the plain behaviour gone, just the derived script remains: the range query still
    // answers and the exact query turns null.
    gameObject->RemoveComponent(behaviour);
    EXPECT_EQ(gameObject->QueryComponentExactType(s_Records.behaviour), nullptr);
    EXPECT_EQ(gameObject->QueryComponentByType(s_Records.behaviour), script);
}

TEST_F(GameObjectTest, RemovalDetachesAndTellsOnlyTheRemainingComponents)
{
    GameObject* gameObject = NewGameObject();
    Attach(*gameObject, s_Records.renderer, "a");
    RecordingComponent* b = Attach(*gameObject, s_Records.renderer, "b");
    Attach(*gameObject, s_Records.behaviour, "c");

    // Index 1 is b. It hears nothing of its own removal, while a and c are told in list order with
    // b as the parameter. Removal detaches b without destroying it, so the test can still use the
    // pointer afterwards.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(b->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"a:OnDidRemoveComponent(b)", "c:OnDidRemoveComponent(b)"}));
    // The component is no longer in the list, so a second removal reports false and changes
    // nothing.
    EXPECT_FALSE(gameObject->RemoveComponent(b));
}

TEST_F(GameObjectTest, AddingAwakensByActivityAndPassesHideFlagsWithoutAMessage)
{
    GameObject* gameObject = NewGameObject();
    gameObject->SetHideFlags(5);
    RecordingComponent* first = NewComponent(s_Records.behaviour, "first");
    gameObject->AddComponentInternal(first);
    EXPECT_EQ(first->GetHideFlags(), 5u);
    gameObject->Activate();
    RecordingComponent* second = NewComponent(s_Records.renderer, "second");
    gameObject->AddComponentInternal(second);
    // The first component joins an inactive object and is awakened with mode 0, then again with
    // mode 8 on activation. The second joins an active object and gets mode 8 at once. A callback
    // for OnDidAddComponent is registered, so its absence here shows that adding sends no such
    // message.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"first:awake0", "first:awake8", "second:awake8"}));

    // Flags reach components that are already attached too, not just those being added.
    gameObject->SetHideFlags(2);
    EXPECT_EQ(first->GetHideFlags(), 2u);
    EXPECT_EQ(second->GetHideFlags(), 2u);
}

TEST_F(GameObjectTest, LayerOutOfRangeIsRefusedAndAValidLayerTellsTheComponents)
{
    GameObject* gameObject = NewGameObject();
    Attach(*gameObject, s_Records.behaviour, "b");
    // A layer other than the default 0 is set first, so that a refused change can be told apart
    // from a reset.
    gameObject->SetLayer(7);
    s_Events.clear();
    {
        LogCapture log;
        // 32 is the first value past the range 0 to 31. The refusal has to log, keep layer 7 and
        // send no message.
        gameObject->SetLayer(32);
        EXPECT_EQ(Texts(log),
                  (std::vector<std::string>{
                      "A game object can only be in one layer. The layer needs to be in the range [0...31]"}));
    }
    EXPECT_EQ(gameObject->GetLayer(), 7u);
    EXPECT_TRUE(s_Events.empty());
    gameObject->SetLayer(31);
    EXPECT_EQ(gameObject->GetLayer(), 31u);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"b:OnLayersChanged"}));
}

TEST_F(GameObjectTest, ActiveStateFollowsTheFlagButAPersistentObjectIsNeverActive)
{
    GameObject* gameObject = NewGameObject();
    EXPECT_FALSE(gameObject->IsActive());
    gameObject->SetActive(true);
    EXPECT_TRUE(gameObject->IsActive());
    gameObject->SetActive(false);
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->IsSelfActive());

    GameObject* asset = NewGameObject("Asset");
    // Persistence separates the object's own flag from its effective state: IsSelfActive turns
    // true below while IsActive stays false.
    asset->SetIsPersistent(true);
    asset->SetActive(true);
    EXPECT_TRUE(asset->IsSelfActive());
    EXPECT_FALSE(asset->IsActive());
    // Recomputing the active state must not override persistence, and it must not link the object
    // into an active list either.
    asset->AwakeAfterLoad(kAwakeModeRecomputeActive);
    EXPECT_FALSE(asset->IsActive());
    EXPECT_FALSE(asset->IsLinkedInActiveList());
}

TEST_F(GameObjectTest, ActivationAwakensEachComponentOnceAndDeactivationReachesThemAll)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* a = Attach(*gameObject, s_Records.renderer, "a");
    Attach(*gameObject, s_Records.behaviour, "b");
    EXPECT_FALSE(gameObject->IsLinkedInActiveList());

    gameObject->Activate();
    // The second call finds the object already active, so no component is awakened twice. The
    // repeated deactivation further down is checked in the same way.
    gameObject->Activate();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"a:awake8", "b:awake8"}));
    EXPECT_EQ(a->GetGameObjectPtr(), gameObject);
    EXPECT_TRUE(gameObject->IsLinkedInActiveList());
    // An object with tag 0 belongs in the untagged list. The owner field of a list node leads back
    // to its game object.
    EXPECT_EQ(GetActiveGameObjectLists()->untagged.next->owner, gameObject);

    s_Events.clear();
    gameObject->Deactivate(3);
    gameObject->Deactivate(3);
    // The mode given to Deactivate is passed on unchanged, so 3 appears in both texts.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"a:deactivate3", "b:deactivate3"}));
    EXPECT_FALSE(gameObject->IsLinkedInActiveList());
    EXPECT_EQ(gameObject->GetActivationState(), static_cast<uint32_t>(kGameObjectIdle));
}

TEST_F(GameObjectTest, TaggedActiveObjectsMoveToTheTaggedList)
{
    GameObject* gameObject = NewGameObject();
    gameObject->Activate();
    ActiveGameObjectLists& lists = *GetActiveGameObjectLists();
    // Changing the tag of an active object moves its node at once, without a new activation. A
    // list is empty when the next pointer of its head points back to the head, which is how the
    // checks below recognise the list it left.
    gameObject->SetTag(5);
    EXPECT_EQ(lists.tagged.next->owner, gameObject);
    EXPECT_EQ(lists.untagged.next, &lists.untagged);
    gameObject->SetTag(0);
    EXPECT_EQ(lists.tagged.next, &lists.tagged);
    EXPECT_EQ(lists.untagged.next->owner, gameObject);
}

TEST_F(GameObjectTest, ActivatingFromADeactivationOfTheSameObjectIsRefused)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* component = Attach(*gameObject, s_Records.behaviour, "b");
    gameObject->Activate();
    // The hook runs inside Deactivate, while the transition is still under way. The owner is still
    // set at that point, so the nested Activate reaches the same object and is refused with one
    // log line.
    component->onDeactivate = [](RecordingComponent& self) { self.GetGameObjectPtr()->Activate(); };
    LogCapture log;
    gameObject->Deactivate(0);
    EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1);
    EXPECT_EQ(log.Get().size(), 1u);
    // The refused call must not disturb the outer one, which still ends in the idle state.
    EXPECT_EQ(gameObject->GetActivationState(), static_cast<uint32_t>(kGameObjectIdle));
}

TEST_F(GameObjectTest, AnObjectBeingDestroyedCannotBeActivatedAndLosesItsInterest)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* component = NewComponent(s_Records.behaviour, "b");
    // Set before attaching, so that adding the component already brings 4 into the owner's mask.
    component->interest = 4;
    gameObject->AddComponentInternal(component);
    EXPECT_EQ(gameObject->GetMessageInterestMask(), 4u);
    s_Events.clear();

    // This step tells the components to prepare but does not free the game object, so the test can
    // go on calling it.
    gameObject->BeginDestruction();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"b:prepare"}));
    LogCapture log;
    gameObject->Activate();
    EXPECT_EQ(Texts(log),
              (std::vector<std::string>{"GameObjects can not be made active when they are being destroyed."}));
    EXPECT_FALSE(gameObject->IsActive());
    // The component's own interest is still 4, yet recomputing gives 0 because the owner is being
    // destroyed.
    gameObject->UpdateMessageInterest();
    EXPECT_EQ(gameObject->GetMessageInterestMask(), 0u);
}

TEST_F(GameObjectTest, InterestChangesAreAnnouncedToEveryComponentOnlyWhenTheMaskChanges)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* a = NewComponent(s_Records.behaviour, "a");
    a->interest = 1;
    gameObject->AddComponentInternal(a);
    RecordingComponent* b = NewComponent(s_Records.renderer, "b");
    b->interest = 1;
    s_Events.clear();
    // The owner's mask is already 1 and b adds 1 | 1 = 1. Nothing changes, so no mask event joins
    // the awake.
    gameObject->AddComponentInternal(b);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"b:awake0"}));
    b->interest = 6;
    s_Events.clear();
    // Now 1 | 6 = 7 differs from the old mask of 1. Both components are told the combined value 7,
    // not their own share.
    gameObject->UpdateMessageInterest();
    EXPECT_EQ(gameObject->GetMessageInterestMask(), 7u);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"a:mask7", "b:mask7"}));
}

TEST_F(GameObjectTest, ComponentNameFollowsTheOwnerOrIsTheClassName)
{
    GameObject* gameObject = NewGameObject("Hero");
    RecordingComponent* component = NewComponent(s_Records.renderer, "r");
    EXPECT_STREQ(component->GetName(), "Renderer");
    // The component has no owner to carry the name, so the call has no effect and the class name
    // stays.
    component->SetName("Ignored");
    EXPECT_STREQ(component->GetName(), "Renderer");
    gameObject->AddComponentInternal(component);
    EXPECT_STREQ(component->GetName(), "Hero");
    // Once attached, the component passes the new name to its game object, which renames it for
    // everything attached to it.
    component->SetName("Villain");
    EXPECT_STREQ(gameObject->GetName(), "Villain");

    LogCapture log;
    // The test class does not override SetEnabled, so the call ends in the base class, which logs
    // the class name.
    component->SetEnabled(false);
    EXPECT_EQ(Texts(log), (std::vector<std::string>{"Component of class 'Renderer' does not support SetEnabled calls. "
                                                    "Do not call SetEnabled on this class."}));
}

TEST_F(GameObjectTest, MessagesReachOnlyClassesWithAHandler)
{
    GameObject* gameObject = NewGameObject();
    Attach(*gameObject, s_Records.behaviour, "b");
    // The game object itself has no callback. The answer comes from its attached behaviour, which
    // has one; the plain object without components answers false below.
    EXPECT_TRUE(gameObject->WillHandleMessage(kOnLayersChanged));

    GameObject* plain = NewGameObject("Plain");
    RecordingComponent* lonely = NewComponent(s_Records.renderer, "lonely");
    MessageData data;
    // Sending straight to an object looks at that object's own class, so a component needs no
    // owner to receive the message. The same message sent to a game object finds no callback and
    // returns false.
    EXPECT_TRUE(SendMessageToObject(*lonely, kOnDidAddComponent, data));
    EXPECT_FALSE(SendMessageToObject(*plain, kOnDidAddComponent, data));
    // An unattached component has no game object to send through, so nothing is delivered, not
    // even to the sender. The event list therefore holds just the direct message.
    lonely->SendMessageAny(kOnLayersChanged, data);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"lonely:OnDidAddComponent"}));
    EXPECT_FALSE(plain->WillHandleMessage(kOnLayersChanged));
}

TEST_F(GameObjectTest, DetachedOwnerReferenceIsRepairedByTheComponent)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* component = NewComponent(s_Records.behaviour, "b");
    // This sets the component's side of the link alone; the game object's list still lacks the
    // entry.
    component->SetGameObjectInternal(gameObject);
    LogCapture log;
    component->CheckConsistency();
    EXPECT_EQ(Texts(log), (std::vector<std::string>{
                              "CheckConsistency: GameObject does not reference component TestBehaviour. Fixing."}));
    EXPECT_EQ(gameObject->GetComponentIndex(component), 0);
    // The first check put the entry into the list, so the second finds nothing to fix and the log
    // stays at one line.
    component->CheckConsistency();
    EXPECT_EQ(log.Get().size(), 1u);
}

TEST_F(GameObjectTest, RepairLogsEachFaultInOrderAndKeepsTheSoundEntries)
{
    TestStore store;
    SetPersistentObjectStore(&store);
    GameObject* gameObject = NewGameObject("Loaded");
    GameObject* other = NewGameObject("Other");
    Component* transform = NewTransform();
    RecordingComponent* orphan = NewComponent(s_Records.renderer, "orphan");
    RecordingComponent* foreign = NewComponent(s_Records.behaviour, "foreign");
    // Not live; one of the two ids the store can still provide.
    RecordingComponent unloadable(kMemBaseObject, kObjectCreateCallerRegisters);
    unloadable.SetInstanceID(1001);
    // Neither of these two local components is live under its id. What separates them is the
    // store's answer: it offers 1003 and not 1001.
    RecordingComponent available(kMemBaseObject, kObjectCreateCallerRegisters);
    available.SetInstanceID(1003);
    store.available = 1003;

    // Appending pairs directly builds a damaged list that the ordinary add would not produce. The
    // entries are transform, transform again, unloadable, orphan, foreign and available, numbered
    // 0 to 5.
    gameObject->AppendComponentPair(transform);
    gameObject->AppendComponentPair(transform);
    gameObject->AppendComponentPair(&unloadable);
    gameObject->AppendComponentPair(orphan);
    gameObject->AppendComponentPair(foreign);
    gameObject->AppendComponentPair(&available);
    // An orphan without an owner can be repaired by pointing it at this object. The foreign
    // component names another live owner, so its entry has to go instead.
    orphan->SetGameObjectInternal(nullptr);
    foreign->SetGameObjectInternal(other);

    LogCapture log;
    gameObject->CheckConsistency();
    // Entries 1 to 4 give one line each, in list order. Entry 0 is sound, and entry 5 is kept
    // without a message because the store can still provide it.
    EXPECT_EQ(Texts(log),
              (std::vector<std::string>{
                  "Object GameObject (named 'Loaded') has multiple entries of the same Transform component. "
                  "Removing it!",
                  "Component could not be loaded when loading game object. Cleaning up!",
                  "Component (Renderer) has a broken GameObject reference. Fixing!",
                  "Failed to load component (TestBehaviour)! Removing it!",
              }));
    // Six entries less the duplicate, the unloadable one and the foreign one leave three, in their
    // former order.
    ASSERT_EQ(gameObject->GetComponentCount(), 3u);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), transform);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), orphan);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(2), &available);
    EXPECT_EQ(orphan->GetGameObjectPtr(), gameObject);
    // Dropping the entry leaves the foreign component's link to its real owner alone, though its
    // hide flags end up changed.
    EXPECT_EQ(foreign->GetGameObjectPtr(), other);
    EXPECT_EQ(foreign->GetHideFlags(), 61u);
}

TEST_F(GameObjectTest, RepairMovesTheTransformToTheFront)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* renderer = NewComponent(s_Records.renderer, "r");
    Component* transform = NewTransform();
    // The renderer goes in ahead of the transform on purpose, so that the repair has to swap them.
    // Reordering counts as no fault and logs nothing.
    gameObject->AppendComponentPair(renderer);
    gameObject->AppendComponentPair(transform);
    LogCapture log;
    gameObject->CheckConsistency();
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), transform);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), renderer);
}

TEST_F(GameObjectTest, RepairAddsAMissingTransformAtTheFront)
{
    GameObject* gameObject = NewGameObject();
    RecordingComponent* renderer = NewComponent(s_Records.renderer, "r");
    gameObject->AppendComponentPair(renderer);
    LogCapture log;
    gameObject->CheckConsistency();
    EXPECT_EQ(Texts(log),
              (std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}));
    ASSERT_EQ(gameObject->GetComponentCount(), 2u);
    Component* added = gameObject->GetComponentPtrAtIndex(0);
    // The repair created this transform, so the fixture does not know of it yet; without this line
    // TearDown would leave it behind.
    m_Objects.push_back(added);
    EXPECT_EQ(added->GetType(), &Transform::GetTypeStatic());
    EXPECT_EQ(added->GetGameObjectPtr(), gameObject);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), renderer);
    // Attached through the ordinary list operation: awakened, so it has its storage.
    EXPECT_NE(static_cast<Transform*>(added)->GetTransformAccess().hierarchy, nullptr);
}

TEST_F(GameObjectTest, UncheckedAddRefusesClassesThatAreNotComponents)
{
    GameObject* gameObject = NewGameObject();
    // Refusal means a null result and an unchanged list. EditorExtension is refused as well,
    // although Component derives from it.
    EXPECT_EQ(AddComponentUnchecked(*gameObject, GameObject::GetTypeStatic()), nullptr);
    EXPECT_EQ(AddComponentUnchecked(*gameObject, EditorExtension::GetTypeStatic()), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 0u);
    // Component is not abstract, so it can be added as it is. The new object must also be found by
    // its instance ID, which shows that it was registered.
    Component* added = AddComponentUnchecked(*gameObject, Component::GetTypeStatic());
    ASSERT_NE(added, nullptr);
    m_Objects.push_back(added);
    EXPECT_EQ(added->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(InstanceIDToObject(added->GetInstanceID()), added);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), added);
}

TEST_F(GameObjectTest, TwoTransformsAreReportedByKind)
{
    struct Case
    {
        bool persistent;
        const char* message;
    };
    // Both passes build the same list with two transforms; persistence alone decides whether the
    // check merges them or just reports them.
    for (const Case& c : {Case{false, "GameObject has multiple Transform components! Merged into single one."},
                          Case{true, "Prefab has multiple Transform components! Removing them automatically would "
                                     "not be safe."}})
    {
        GameObject* gameObject = NewGameObject();
        gameObject->SetIsPersistent(c.persistent);
        Component* first = NewTransform();
        Component* second = NewTransform();
        gameObject->AppendComponentPair(first);
        gameObject->AppendComponentPair(second);
        // Declared inside the loop, so each pass sees only its own message.
        LogCapture log;
        gameObject->CheckConsistency();
        EXPECT_EQ(Texts(log), (std::vector<std::string>{c.message})) << c.persistent;
        // A prefab keeps both until merging on persistent objects is allowed.
        EXPECT_EQ(gameObject->GetComponentCount(), c.persistent ? 2u : 1u);
        if (c.persistent)
        {
            // The call returns false even though the list is down to one transform afterwards, so
            // its result does not tell whether the repair worked.
            EXPECT_FALSE(gameObject->CheckComponentsConsistency(false, true));
        }
        ASSERT_EQ(gameObject->GetComponentCount(), 1u);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), first);
        // Merging kept the first transform and destroyed the second, which would be freed twice if
        // it stayed on the fixture's list.
        Forget(second);
        gameObject->SetIsPersistent(false);
    }
}

TEST_F(GameObjectTest, CopyShellFieldsTakesTheShellAndRecomputesActivity)
{
    GameObject* source = NewGameObject("Source");
    source->SetLayer(9);
    source->SetTag(3);
    source->Activate();
    GameObject* copy = NewGameObject("Copy");
    // The copy is never activated directly. It becomes active below because CopyShellFields takes
    // over the source's flag and then recomputes the state.
    EXPECT_FALSE(copy->IsActive());
    copy->CopyShellFields(*source);
    EXPECT_STREQ(copy->GetName(), "Source");
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 3u);
    EXPECT_TRUE(copy->IsActive());
    // Layer and tag go back to 0, the values a new game object starts with.
    copy->Reset();
    EXPECT_EQ(copy->GetLayer(), 0u);
    EXPECT_EQ(copy->GetTag(), 0u);
}
