#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <map>
#include <vector>

#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/ObjectModel/ObjectTestClasses.h"

namespace
{
// A store that records what the object model asks of it and produces a
// widget for the ids it is told to serve.
class RecordingStore : public PersistentObjectStore
{
public:
    RecordingStore() : m_Previous(SetPersistentObjectStore(this)) {}
    ~RecordingStore() override { SetPersistentObjectStore(m_Previous); }

    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        loads.push_back(instanceID);
        if (servedIDs.count(instanceID) == 0)
            return nullptr;
        return Object::Produce(&GetTestObjectRecords().widget, instanceID, kMemBaseObject, kObjectCreateRegisterLocked);
    }
    void ForgetObject(int32_t instanceID, int32_t flag) override { forgets.push_back({instanceID, flag}); }
    Object* FindThreadedObject(int32_t instanceID) override
    {
        produceQueries.push_back(instanceID);
        return nullptr;
    }

    std::map<int32_t, bool> servedIDs;
    std::vector<int32_t> loads;
    std::vector<std::pair<int32_t, int32_t>> forgets;
    std::vector<int32_t> produceQueries;

private:
    PersistentObjectStore* m_Previous;
};

class ObjectBase : public ObjectTest
{
};

TEST_F(ObjectBase, RuntimeIdsCountDownFromMinusTwelveInStepsOfTwo)
{
    EXPECT_EQ(Object::AllocateInstanceID(), -12);
    EXPECT_EQ(Object::AllocateInstanceID(), -14);
    TestWidget* widget = NewWidget();
    EXPECT_EQ(widget->GetInstanceID(), -16);
    EXPECT_EQ(InstanceIDToObject(-16), widget);
    DestroyAndFreeObject(widget);
}

using ObjectBaseDeathTest = ObjectBase;

TEST_F(ObjectBaseDeathTest, RunningOutOfRuntimeIdsEndsTheProcessInsteadOfWrapping)
{
    Object::ResetInstanceIDCounter(INT32_MIN + 2);
    EXPECT_EQ(Object::AllocateInstanceID(), INT32_MIN);
    EXPECT_DEATH(Object::AllocateInstanceID(), "");
}

TEST_F(ObjectBase, PackedWordKeepsLabelFlagsPersistenceAndTypeIndexApart)
{
    TestGadget gadget(kMemTexture, kObjectCreateCallerRegisters);
    EXPECT_EQ(gadget.GetInstanceID(), 0);
    EXPECT_EQ(gadget.GetMemoryLabel(), kMemTexture);
    EXPECT_EQ(gadget.GetRuntimeTypeIndex(), kObjectNoRuntimeTypeIndex);
    EXPECT_FALSE(gadget.IsDerivedFrom(GetTestObjectRecords().root));

    gadget.SetHideFlags(0xff);
    EXPECT_EQ(gadget.GetHideFlags(), 0x7fu);
    gadget.SetIsPersistent(true);
    Object::CacheRuntimeTypeIndex(&gadget);
    EXPECT_EQ(gadget.GetRuntimeTypeIndex(), GetTestObjectRecords().gadget.runtimeTypeIndex);
    EXPECT_EQ(gadget.GetMemoryLabel(), kMemTexture);
    EXPECT_EQ(gadget.GetHideFlags(), 0x7fu);
    EXPECT_TRUE(gadget.IsPersistent());

    gadget.SetHideFlags(0x80 | 0x05);
    gadget.SetIsPersistent(false);
    EXPECT_EQ(gadget.GetHideFlags(), 0x05u);
    EXPECT_FALSE(gadget.IsPersistent());
    EXPECT_EQ(gadget.GetMemoryLabel(), kMemTexture);
    EXPECT_TRUE(gadget.IsDerivedFrom(GetTestObjectRecords().widget));
    EXPECT_FALSE(gadget.IsDerivedFrom(GetTestObjectRecords().abstractThing));
    EXPECT_STREQ(gadget.GetClassName(), "Gadget");
    EXPECT_STREQ(gadget.GetName(), "");
}

TEST_F(ObjectBase, ProduceRegistersAsTheModeSays)
{
    TestObjectRecords& records = GetTestObjectRecords();
    EXPECT_EQ(Object::Produce(nullptr, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
    EXPECT_EQ(Object::Produce(&records.abstractThing, 0, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);
    EXPECT_EQ(Object::Produce(&records.abstractThing, 40, kMemBaseObject, kObjectCreateRegisterLocked), nullptr);

    struct Case
    {
        int32_t instanceID;
        ObjectCreationMode mode;
        bool registered;
    };
    const Case cases[] = {
        {0, kObjectCreateRegisterLocked, true},      {0, kObjectCreateCallerRegisters, true},
        {0, kObjectCreateRegisterNoLock, true},      {40, kObjectCreateRegisterLocked, true},
        {42, kObjectCreateRegisterNoLock, true},     {44, kObjectCreateCallerRegisters, false},
        {-400, kObjectCreateCallerRegisters, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.instanceID << " mode " << c.mode);
        Object* object = Object::Produce(&records.gadget, c.instanceID, kMemBaseObject, c.mode);
        ASSERT_NE(object, nullptr);
        if (c.instanceID != 0)
        {
            EXPECT_EQ(object->GetInstanceID(), c.instanceID);
        }
        EXPECT_EQ(object->GetRuntimeTypeIndex(), records.gadget.runtimeTypeIndex);
        EXPECT_EQ(object->GetMemoryLabel(), kMemBaseObject);
        EXPECT_EQ(GetLiveObjectCount(), c.registered ? 1u : 0u);
        EXPECT_EQ(InstanceIDToObjectThreadSafe(object->GetInstanceID(), true), c.registered ? object : nullptr);
        if (c.registered)
            DestroyAndFreeObject(object);
        else
            DeleteObjectWithLabel(object);
    }
}

TEST_F(ObjectBase, DuplicateIdKeepsTheFirstObjectAndTheSecondCannotUnregisterIt)
{
    LogCapture log;
    TestWidget* first = NewWidget(500);
    TestWidget* second = NewWidget(500);
    EXPECT_EQ(log.Count("Instance id 500 is already registered"), 1);
    EXPECT_EQ(InstanceIDToObject(500), first);
    EXPECT_EQ(GetLiveObjectCount(), 1u);

    DestroyAndFreeObject(second);
    EXPECT_EQ(InstanceIDToObject(500), first);
    DestroyAndFreeObject(first);
    EXPECT_EQ(GetLiveObjectCount(), 0u);
}

TEST_F(ObjectBase, ReservedIdsAreNeverInserted)
{
    LogCapture log;
    for (int32_t reserved : {-1, -2})
    {
        Object* object =
            Object::Produce(&GetTestObjectRecords().widget, reserved, kMemBaseObject, kObjectCreateRegisterLocked);
        EXPECT_EQ(GetLiveObjectCount(), 0u);
        EXPECT_EQ(InstanceIDToObject(reserved), nullptr);
        DestroyAndFreeObject(object);
    }
    EXPECT_EQ(log.Count("reserved instance id"), 2);
}

TEST_F(ObjectBase, LookupGoesToTheStoreOnlyForMissingPositiveIds)
{
    RecordingStore store;
    store.servedIDs[700] = true;
    TestWidget* live = NewWidget(30);
    TestWidget* runtime = NewWidget();

    EXPECT_EQ(InstanceIDToObject(0), nullptr);
    EXPECT_EQ(InstanceIDToObject(-9998), nullptr);
    EXPECT_EQ(InstanceIDToObject(30), live);
    EXPECT_EQ(InstanceIDToObject(runtime->GetInstanceID()), runtime);
    EXPECT_EQ(PPtr<Object>::FromInstanceID(-9998).Resolve(), nullptr);
    EXPECT_TRUE(store.loads.empty());

    EXPECT_EQ(InstanceIDToObject(31), nullptr);
    Object* loaded = InstanceIDToObject(700);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 700);
    EXPECT_EQ(InstanceIDToObject(700), loaded);
    EXPECT_EQ(store.loads, (std::vector<int32_t>{31, 700}));

    // The direct load skips the map; the thread-safe lookup never loads.
    store.loads.clear();
    EXPECT_EQ(LoadObjectByInstanceID(0), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(-12), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(30), nullptr);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(32, true), nullptr);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(30, true), live);
    EXPECT_EQ(store.loads, (std::vector<int32_t>{30}));
    EXPECT_EQ(store.produceQueries, (std::vector<int32_t>{32}));

    DestroyAndFreeObject(live);
    DestroyAndFreeObject(runtime);
    DestroyAndFreeObject(loaded);
}

TEST_F(ObjectBase, DestructionForgetsPersistentIdsAndFreesTheMapEntry)
{
    RecordingStore store;
    WidgetProbe probe;
    TestWidget* persistent = NewWidget(60, &probe);
    persistent->SetIsPersistent(true);
    TestWidget* runtime = NewWidget();
    int32_t runtimeID = runtime->GetInstanceID();
    TestWidget* unloaded = NewWidget(61);
    EXPECT_EQ(GetLiveObjectCount(), 3u);

    DestroyAndFreeObject(persistent);
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(probe.cleanups, 1);
    EXPECT_FALSE(probe.resolvedDuringCleanup);
    EXPECT_EQ(GetLiveObjectCount(), 2u);
    DestroyAndFreeObject(runtime);
    EXPECT_EQ(InstanceIDToObject(runtimeID), nullptr);
    UnloadObjectByInstanceID(61);
    UnloadObjectByInstanceID(62);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(61, true), nullptr);
    (void)unloaded;

    EXPECT_EQ(store.forgets, (std::vector<std::pair<int32_t, int32_t>>{{60, 1}, {61, 0}, {62, 0}}));
    DestroyAndFreeObject(nullptr);
    DestroyObjectLocked(nullptr);
    DestroyObjectWithoutCleanup(nullptr);
    DeleteObjectWithLabel(nullptr);
}

struct EventRecord
{
    const char* listener;
    int32_t kind;
    bool stillResolved;
};
std::vector<EventRecord> s_Events;
Object* s_EventRemoveFrom = nullptr;
void* s_EventRemoveUser = nullptr;

void RecordEvent(void* userData, Object* object, int32_t kind)
{
    s_Events.push_back(
        {static_cast<const char*>(userData), kind, InstanceIDToObject(object->GetInstanceID()) == object});
}

void RecordEventAndRemoveOther(void* userData, Object* object, int32_t kind)
{
    RecordEvent(userData, object, kind);
    if (s_EventRemoveFrom != nullptr)
        s_EventRemoveFrom->RemoveEvent(RecordEvent, s_EventRemoveUser);
}

TEST_F(ObjectBase, DestroyCallsEveryListenerOnceLastAddedFirstWhileTheIdResolves)
{
    s_Events.clear();
    static char first[] = "first", second[] = "second";
    TestWidget* widget = NewWidget();
    widget->AddEvent(RecordEvent, first);
    widget->AddEvent(RecordEvent, second);
    EXPECT_TRUE(widget->HasEvent(RecordEvent, first));
    EXPECT_FALSE(widget->HasEvent(RecordEventAndRemoveOther, first));
    DestroyAndFreeObject(widget);
    ASSERT_EQ(s_Events.size(), 2u);
    EXPECT_STREQ(s_Events[0].listener, "second");
    EXPECT_STREQ(s_Events[1].listener, "first");
    for (const EventRecord& record : s_Events)
    {
        EXPECT_EQ(record.kind, kObjectEventWillDestroy);
        EXPECT_TRUE(record.stillResolved);
    }
}

TEST_F(ObjectBase, ListenerRemovedDuringThePassIsNotCalled)
{
    // Listener lists from the head (called first) to the tail.
    struct Case
    {
        std::vector<char*> order;
        char* removed;
        std::vector<const char*> called;
    };
    static char a[] = "a", b[] = "b", c[] = "c";
    const Case cases[] = {
        {{a, b}, b, {a}},
        {{a, b, c}, c, {a, b}},
        {{a, b, c}, b, {a, c}},
    };
    for (const Case& testCase : cases)
    {
        s_Events.clear();
        TestWidget* widget = NewWidget();
        for (size_t i = testCase.order.size(); i-- > 1;)
            widget->AddEvent(RecordEvent, testCase.order[i]);
        widget->AddEvent(RecordEventAndRemoveOther, testCase.order[0]);
        s_EventRemoveFrom = widget;
        s_EventRemoveUser = testCase.removed;
        Object::InvokeEvent(widget, 3);
        s_EventRemoveFrom = nullptr;
        EXPECT_FALSE(widget->HasEvent(RecordEvent, s_EventRemoveUser));
        ASSERT_EQ(s_Events.size(), testCase.called.size());
        for (size_t i = 0; i < s_Events.size(); ++i)
        {
            EXPECT_STREQ(s_Events[i].listener, testCase.called[i]);
            EXPECT_EQ(s_Events[i].kind, 3);
        }
        DestroyAndFreeObject(widget);
    }
}

TEST_F(ObjectBase, SamePairAddedTwiceIsTwoListeners)
{
    s_Events.clear();
    static char user[] = "twice";
    TestWidget* widget = NewWidget();
    widget->AddEvent(RecordEvent, user);
    widget->AddEvent(RecordEvent, user);
    widget->RemoveEvent(RecordEvent, user);
    EXPECT_TRUE(widget->HasEvent(RecordEvent, user));
    Object::InvokeEvent(widget, 0);
    EXPECT_EQ(s_Events.size(), 1u);
    widget->RemoveEvent(RecordEvent, user);
    EXPECT_FALSE(widget->HasEvent(RecordEvent, user));
    DestroyAndFreeObject(widget);
    EXPECT_EQ(s_Events.size(), 1u);
}

TEST_F(ObjectBase, SceneObjectsLeaveOutPersistentOnes)
{
    TestObjectRecords& records = GetTestObjectRecords();
    TestWidget* scene = NewWidget();
    TestWidget* asset = NewWidget(40);
    asset->SetIsPersistent(true);
    Object* gadget = NewGadget();
    std::vector<Object*> found;
    FindSceneObjectsOfType(records.widget, found);
    std::sort(found.begin(), found.end());
    std::vector<Object*> expected = {scene, gadget};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (Object* object : {static_cast<Object*>(scene), static_cast<Object*>(asset), gadget})
        DestroyAndFreeObject(object);
}

TEST_F(ObjectBase, FindObjectsOfTypeSelectsDerivedClassesAndSortsByAscendingId)
{
    TestObjectRecords& records = GetTestObjectRecords();
    std::vector<Object*> made = {NewWidget(30), NewGadget(10), NewWidget(), NewGadget(), NewWidget(20)};

    std::vector<Object*> widgets;
    Object::FindObjectsOfType(records.widget, widgets, true);
    std::vector<int32_t> ids;
    for (Object* object : widgets)
        ids.push_back(object->GetInstanceID());
    EXPECT_EQ(ids, (std::vector<int32_t>{-14, -12, 10, 20, 30}));

    std::vector<int32_t> gadgetIDs;
    Object::FindAllObjectsWithInstanceIDs(records.gadget, gadgetIDs, true);
    EXPECT_EQ(gadgetIDs, (std::vector<int32_t>{-14, 10}));

    std::vector<Object*> none;
    Object::FindObjectsOfType(records.abstractThing, none);
    EXPECT_TRUE(none.empty());

    std::vector<int32_t> either;
    const RuntimeTypeRecord* types[] = {&records.gadget, &records.widget};
    FindObjectsWithInstanceIDsOfTypes(either, types, 2);
    EXPECT_EQ(either.size(), 5u);

    int32_t clear[] = {30, 31, -12, -16, 0};
    ClearLiveInstanceIDs(clear, 5);
    EXPECT_EQ(std::vector<int32_t>(clear, clear + 5), (std::vector<int32_t>{0, 31, 0, -16, 0}));

    for (Object* object : made)
        DestroyAndFreeObject(object);
}

TEST_F(ObjectBase, PPtrResolvesOnUseAndRejectsOtherClasses)
{
    TestGadget* gadget = NewGadget();
    TestWidget* widget = NewWidget();
    PPtr<TestWidget> toGadget(gadget);
    PPtr<TestGadget> toWidget = PPtr<TestGadget>::FromInstanceID(widget->GetInstanceID());
    PPtr<TestWidget> null;
    EXPECT_EQ(toGadget.GetInstanceID(), gadget->GetInstanceID());
    EXPECT_EQ(static_cast<TestWidget*>(toGadget), gadget);
    EXPECT_EQ(toWidget.Resolve(), nullptr);
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(null.Resolve(), nullptr);

    DestroyAndFreeObject(gadget);
    EXPECT_EQ(toGadget.Resolve(), nullptr);
    DestroyAndFreeObject(widget);
}

struct WrapperLog
{
    std::vector<int32_t> released;
    std::vector<std::pair<ScriptingObjectPtr, void*>> nativePointers;
};
WrapperLog s_Wrapper;

TEST_F(ObjectBase, DestructionUnbindsTheManagedWrapper)
{
    s_Wrapper = WrapperLog();
    ScriptingRuntimeHooks hooks = {
        [](ScriptingObjectPtr, int32_t) { return 7; },
        [](int32_t handle) { s_Wrapper.released.push_back(handle); },
        [](int32_t) -> ScriptingObjectPtr { return nullptr; },
        [](ScriptingObjectPtr wrapper, void* native) {
            s_Wrapper.nativePointers.push_back({wrapper, native});
        },
        nullptr,
        nullptr,
    };
    static int managed = 0;

    TestWidget* unbound = NewWidget();
    unbound->SetCachedScriptingObject(&managed);
    EXPECT_FALSE(unbound->GetManagedHandle().HasHandle());
    DestroyAndFreeObject(unbound);

    SetScriptingRuntimeHooks(&hooks);
    TestWidget* widget = NewWidget();
    widget->SetCachedScriptingObject(&managed);
    EXPECT_EQ(widget->GetManagedHandle().handle, 7);
    EXPECT_EQ(widget->GetManagedHandle().cachedObject, &managed);
    DestroyAndFreeObject(widget);
    EXPECT_EQ(s_Wrapper.released, std::vector<int32_t>{7});
    // One deleted without the destruction path (never registered) releases
    // its handle too.
    Object* unregistered = GetTestObjectRecords().widget.factory(kMemBaseObject, kObjectCreateCallerRegisters);
    unregistered->SetCachedScriptingObject(&managed);
    DeleteObjectWithLabel(unregistered);
    SetScriptingRuntimeHooks(nullptr);

    EXPECT_EQ(s_Wrapper.released, (std::vector<int32_t>{7, 7}));
    ASSERT_EQ(s_Wrapper.nativePointers.size(), 1u);
    EXPECT_EQ(s_Wrapper.nativePointers[0].first, &managed);
    EXPECT_EQ(s_Wrapper.nativePointers[0].second, nullptr);
}

TEST_F(ObjectBase, DestroyImmediateForbiddenReturnsThePreviousValue)
{
    EXPECT_FALSE(IsDestroyImmediateForbidden());
    EXPECT_FALSE(SetDestroyImmediateForbidden(true));
    EXPECT_TRUE(IsDestroyImmediateForbidden());
    EXPECT_TRUE(SetDestroyImmediateForbidden(false));
    EXPECT_TRUE(IsPlayModeActive());
}
class TestNamedThing : public NamedObject
{
public:
    using NamedObject::NamedObject;
};

TEST_F(ObjectBase, NamedObjectCopiesADifferentNameAndKeepsAnEqualOne)
{
    TestNamedThing thing(kMemBaseObject, kObjectCreateCallerRegisters);
    EXPECT_STREQ(thing.GetName(), "");
    char text[] = "Crate";
    thing.SetName(text);
    const char* stored = thing.GetName();
    EXPECT_NE(stored, text);
    text[0] = 'G';
    EXPECT_STREQ(thing.GetName(), "Crate");

    char same[] = "Crate";
    thing.SetName(same);
    EXPECT_EQ(thing.GetName(), stored);
    thing.SetName("Barrel");
    EXPECT_STREQ(thing.GetName(), "Barrel");
    thing.SetName(nullptr);
    EXPECT_STREQ(thing.GetName(), "");
    thing.SetName("Last");
}
} // namespace
