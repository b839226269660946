// The script behaviour's lifecycle driven by its class's script cache, with
// the scripts of tests/Runtime/Mono/LifecycleFixture.cs (their callbacks go
// into the behaviour suites' journal): the order of Awake, OnEnable, Start,
// the update methods, OnDisable and OnDestroy over the cases that matter,
// the re-entrant destroy text, the stripped GUI line, the message slots,
// image effects, and one scene played frame by frame against a checked-in
// transcript.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptRenderHooks.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/ClassOrderTable.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/IMGUIModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ScriptMessageId.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Constructed before main, so the message exists before any test adds a script. Its index, counted
// from kScriptFixedSlotCount, is where a script cache holds the method of this name.
ScriptMessageId s_LifecycleProbe("OnProbeMessage", kScriptMessageVisible, &MessageParameterTypes::Int);

MonoImage* LifecycleImage()
{
    // The engine image is asked for first. When it is missing the result is null for the whole
    // process, and SetUp stops each test there.
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_LIFECYCLE_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

// Null when the image did not open or has no such class, so comparing against the result means
// something only after SetUp's assertion.
MonoClass* LifecycleClass(const char* name)
{
    return LifecycleImage() != nullptr
               ? g_MonoFunctions.mono_class_from_name(LifecycleImage(), "OrvexLifecycleFixture", name)
               : nullptr;
}

// Image filters the camera side would hold, by owner.
std::vector<std::pair<Object*, bool>> s_ImageFilters;
} // namespace

// Adds the lifecycle scripts to the behaviour fixture, together with a full player frame and a
// transcript that tests fill step by step.
class LifecycleTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(LifecycleImage(), nullptr);
        ScriptBehaviourTest::SetUp();
    }

    // `mayVanish`: the script's own callbacks may destroy it while it is
    // added, and then the add answers null.
    MonoBehaviour* Add(GameObject& gameObject, const char* className, bool mayVanish = false)
    {
        CoreString error;
        Component* component =
            AddComponentByClassName(gameObject, (CoreString("OrvexLifecycleFixture.") + className).c_str(), &error);
        if (!mayVanish)
        {
            EXPECT_NE(component, nullptr) << error.c_str();
        }
        if (component == nullptr)
            return nullptr;
        // Ids are kept instead of pointers because scripts here destroy themselves: looking up the
        // id of a dead object gives null, where a pointer would dangle.
        m_Made.push_back(component->GetInstanceID());
        return static_cast<MonoBehaviour*>(component);
    }

    // A ScriptableObject as a file's load gives it: the class read, then the
    // awake after load.
    MonoBehaviour* LoadAsset()
    {
        MonoBehaviour* asset = static_cast<MonoBehaviour*>(
            Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Made.push_back(asset->GetInstanceID());
        // The class has to be set before the awake, since AwakeAfterLoad is what calls the
        // script's Awake and OnEnable.
        asset->SetScriptClass(LifecycleClass("Asset"));
        asset->AwakeAfterLoad(0);
        return asset;
    }

    // One frame as the player loop runs it: the delayed calls before the
    // fixed step, the fixed-step list and its delayed calls, the update list,
    // the delayed calls after it, the late list and the end of the frame.
    void Frame(int32_t frame)
    {
        // The frame number is set first, so that everything run below sees the new frame.
        SetFrame(frame);
        DelayedCallManager& delayed = *GetDelayedCallManager();
        delayed.Update(DelayedCallBeforeFixedStep);
        GetFixedBehaviourManager().Update();
        delayed.Update(DelayedCallFixedStep);
        GetBehaviourManager().Update();
        delayed.Update(DelayedCallFrame);
        GetLateBehaviourManager().Update();
        delayed.Update(DelayedCallEndOfFrame);
    }

    // A script added to an inactive object gets no callback yet, which lets a case change it
    // before its Awake.
    GameObject* NewInactive(const char* name)
    {
        GameObject* gameObject = NewGameObject(name);
        gameObject->SetActive(false);
        return gameObject;
    }

    // Appends what was recorded since the last step, " | " between steps.
    void Step(const std::string& recorded) { m_Transcript += (m_Steps++ == 0 ? "" : " | ") + recorded; }

    std::string m_Transcript;
    // Counts steps rather than testing the transcript for being empty: a first step that recorded
    // nothing must still be followed by a separator, as in the expected text " | Full.Awake,...".
    int32_t m_Steps = 0;
};

// One scenario with its name and expected text. `run` is a plain function pointer, so the lambdas
// in the table cannot capture anything and get all they need from their two arguments.
struct LifecycleCase
{
    const char* name;
    void (*run)(LifecycleTest& test, GameObject& holder);
    const char* transcript;
};

// The using declarations make the fixture's protected helpers public, because the case lambdas are
// not members and could not call them otherwise.
class LifecycleOrderTest : public LifecycleTest, public testing::WithParamInterface<LifecycleCase>
{
public:
    using LifecycleTest::Add;
    using LifecycleTest::Frame;
    using LifecycleTest::LoadAsset;
    using LifecycleTest::NewInactive;
    using ScriptBehaviourTest::NewGameObject;
    void Note() { Step(Drain()); }
    // The extra text goes after the drained entries of the same step, for example
    // "ThrowingAwake.Awake (disabled)".
    void Note(const std::string& extra) { Step(Drain() + extra); }
};

namespace
{
// The cast holds because the only caller of `run`, the parameterised test below, passes itself,
// and that is a LifecycleOrderTest.
LifecycleOrderTest& Order(LifecycleTest& test)
{
    return static_cast<LifecycleOrderTest&>(test);
}

// Each expected text has one section for each Note, separated by " | ". An empty section is a
// claim as well: nothing may have run in that step.
const LifecycleCase kLifecycleCases[] = {
    {"EnabledOnActiveObject",
     [](LifecycleTest& t, GameObject& holder)
     {
         LifecycleOrderTest& test = Order(t);
         test.Add(holder, "Full");
         test.Note();
         // Awake and OnEnable already ran inside the add, while Start waits for the first frame
         // and comes just before the first Update.
         test.Frame(1);
         test.Note();
         test.Frame(2);
         test.Note();
     },
     "Full.Awake,Full.OnEnable | Full.Start,Full.Update | Full.Update"},
    {"DisabledOnActiveObjectGetsOnlyAwakeUntilEnabled",
     [](LifecycleTest& t, GameObject&)
     {
         LifecycleOrderTest& test = Order(t);
         // On an active object Awake and OnEnable would run during the add, before the script
         // could be disabled.
         GameObject* gameObject = test.NewInactive("Disabled");
         MonoBehaviour* behaviour = test.Add(*gameObject, "Full");
         behaviour->SetEnabled(false);
         // Activation gives a disabled script its Awake but not its OnEnable.
         gameObject->SetActive(true);
         test.Note();
         test.Frame(1);
         test.Note();
         // OnEnable runs inside this call. Start is still outstanding and comes only with the next
         // frame.
         behaviour->SetEnabled(true);
         test.Note();
         test.Frame(2);
         test.Note();
     },
     "Full.Awake |  | Full.OnEnable | Full.Start,Full.Update"},
    {"InactiveObjectGetsNothingUntilActivated",
     [](LifecycleTest& t, GameObject&)
     {
         LifecycleOrderTest& test = Order(t);
         GameObject* gameObject = test.NewInactive("Sleeping");
         test.Add(*gameObject, "Full");
         // Run while the object is inactive, so the first section stays empty; even Awake is held
         // back until the activation.
         test.Frame(1);
         test.Note();
         gameObject->SetActive(true);
         test.Note();
         test.Frame(2);
         test.Note();
     },
     " | Full.Awake,Full.OnEnable | Full.Start,Full.Update"},
    {"AwakeThatDestroysItsObjectGetsNeitherOnEnableNorStart",
     [](LifecycleTest& t, GameObject&)
     {
         LifecycleOrderTest& test = Order(t);
         GameObject* gameObject = test.NewGameObject("Doomed");
         // Read before the add, because the object may be gone when the add returns and must not
         // be touched afterwards.
         const int32_t id = gameObject->GetInstanceID();
         test.Add(*gameObject, "SelfDestroying", true);
         test.Note(FindObjectInInstanceIDMap(id) == nullptr ? " (gone)" : " (alive)");
         // The frame shows that no Start or Update was left behind for the destroyed script.
         test.Frame(1);
         test.Note();
     },
     "SelfDestroying.Awake,SelfDestroying.OnDestroy (gone) | "},
    {"ThrowingAwakeLeavesTheBehaviourDisabledAndOutOfTheUpdateList",
     [](LifecycleTest& t, GameObject& holder)
     {
         LifecycleOrderTest& test = Order(t);
         LogCapture log;
         // The exception does not make the add fail: a behaviour comes back, but with its enabled
         // flag off.
         MonoBehaviour* behaviour = test.Add(holder, "ThrowingAwake");
         test.Note(behaviour->GetEnabled() ? " (enabled)" : " (disabled)");
         test.Frame(1);
         // The frame records nothing. The capture was opened before the add, so it still holds the
         // message of the failed Awake.
         test.Note(Logged(log, "awake") ? " (logged)" : "");
     },
     "ThrowingAwake.Awake (disabled) |  (logged)"},
    {"TogglingRepeatsOnEnableAndOnDisableButNotAwakeOrStart",
     [](LifecycleTest& t, GameObject& holder)
     {
         LifecycleOrderTest& test = Order(t);
         MonoBehaviour* behaviour = test.Add(holder, "Full");
         // Start is used up here, so if toggling brought it back it would show in the last frame,
         // which must hold Update alone.
         test.Frame(1);
         test.Note();
         for (int i = 0; i < 2; ++i)
         {
             behaviour->SetEnabled(false);
             test.Note();
             behaviour->SetEnabled(true);
             test.Note();
         }
         // Switching the object off and on gives the same pair of callbacks as the behaviour's own
         // flag.
         holder.SetActive(false);
         test.Note();
         holder.SetActive(true);
         test.Note();
         test.Frame(2);
         test.Note();
     },
     "Full.Awake,Full.OnEnable,Full.Start,Full.Update | Full.OnDisable | Full.OnEnable | Full.OnDisable | "
     "Full.OnEnable | Full.OnDisable | Full.OnEnable | Full.Update"},
    {"StartWithoutUpdateStillRuns",
     [](LifecycleTest& t, GameObject& holder)
     {
         LifecycleOrderTest& test = Order(t);
         // This script records nothing until its Start, so the first section is empty. The second
         // frame shows that Start runs once, without an Update to carry it.
         test.Add(holder, "StartAlone");
         test.Note();
         test.Frame(1);
         test.Note();
         test.Frame(2);
         test.Note();
     },
     " | StartAlone.Start | "},
    {"UpdatesFollowTheExecutionOrderAndStartsTheirRegistration",
     [](LifecycleTest& t, GameObject& holder)
     {
         LifecycleOrderTest& test = Order(t);
         // "Full" is added first on purpose. The Start calls keep that order, but "Early" has the
         // earlier execution order and so its Update comes first.
         test.Add(holder, "Full");
         test.Add(holder, "Early");
         test.Note();
         test.Frame(1);
         test.Note();
     },
     "Full.Awake,Full.OnEnable,Early.Awake,Early.OnEnable | Full.Start,Early.Start,Early.Update,Full.Update"},
    {"DestroyingGivesOnDisableThenOnDestroyOnce",
     [](LifecycleTest& t, GameObject& holder)
     {
         LifecycleOrderTest& test = Order(t);
         MonoBehaviour* behaviour = test.Add(holder, "Full");
         test.Frame(1);
         test.Note();
         // OnDisable and OnDestroy run before this returns; the frame after it shows that the
         // behaviour has left the update list.
         DestroyObjectHighLevel(behaviour, false);
         test.Note();
         test.Frame(2);
         test.Note();
     },
     "Full.Awake,Full.OnEnable,Full.Start,Full.Update | Full.OnDisable,Full.OnDestroy | "},
    {"ScriptableObjectFromAFileGetsAwakeAndOnEnableThenOnDisableAndOnDestroy",
     [](LifecycleTest& t, GameObject&)
     {
         LifecycleOrderTest& test = Order(t);
         // No game object is involved, so OnEnable comes from the load itself and not from an
         // activation.
         MonoBehaviour* asset = test.LoadAsset();
         test.Note();
         test.Frame(1);
         test.Note();
         DestroyObjectHighLevel(asset, false);
         test.Note();
     },
     "Asset.Awake,Asset.OnEnable |  | Asset.OnDisable,Asset.OnDestroy"},
};
} // namespace

TEST_P(LifecycleOrderTest, CallbacksRunInTheEngineOrder)
{
    // The whole sequence is compared once at the end, so a callback in the wrong step fails even
    // when the order of the entries is right.
    GetParam().run(*this, *m_Holder);
    EXPECT_EQ(m_Transcript, GetParam().transcript);
}

// The case name becomes the test's name, so each name must be unique and may hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LifecycleOrderTest, testing::ValuesIn(kLifecycleCases),
                         [](const testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

TEST_F(LifecycleTest, DestroyImmediateOfTheObjectFromOnDestroyIsRefusedWithItsText)
{
    // Uses an object of its own, because the script goes for the whole object and the shared
    // holder has to outlive the test.
    GameObject* gameObject = NewGameObject("Nested");
    const int32_t id = gameObject->GetInstanceID();
    MonoBehaviour* behaviour = Add(*gameObject, "DestroysObjectInOnDestroy");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_FALSE(behaviour->IsDestroying());
    LogCapture log;
    DestroyObjectHighLevel(behaviour, false);
    // A single entry: the nested destroy comes back to a behaviour already being destroyed and
    // logs the text instead of calling OnDestroy again.
    EXPECT_EQ(Drain(), "DestroysObjectInOnDestroy.OnDestroy");
    EXPECT_TRUE(
        Logged(log, "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    // The id is the game object's and not the behaviour's, so by the time the call returns the
    // object is gone as well.
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
}

TEST_F(LifecycleTest, DestroyingABehaviourFromItsOwnOnDestroyIsRefused)
{
    // The destroy under way answers the destroy path's guard.
    MonoBehaviour* behaviour = Add(*m_Holder, "Full");
    ASSERT_NE(behaviour, nullptr);
    // Runs OnDestroy and marks the behaviour as being destroyed, but neither frees it nor calls
    // OnDisable. That is why the pointer can still be used below.
    behaviour->PrepareForGameObjectDestruction();
    EXPECT_EQ(Drain(), "Full.Awake,Full.OnEnable,Full.OnDestroy");
    LogCapture log;
    // Refused because of that mark. Nothing is freed, and the second preparation below depends on
    // it.
    DestroyObjectHighLevel(behaviour, false);
    EXPECT_TRUE(Logged(log, "Destroying object multiple times."));
    EXPECT_EQ(Drain(), "");
    // This path has its own guard and its own text, and it must not call OnDestroy again either.
    behaviour->PrepareForGameObjectDestruction();
    EXPECT_TRUE(
        Logged(log, "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    EXPECT_EQ(Drain(), "");
}

namespace
{
// Pairs of instance id and execution order, read by TestOrder.
std::vector<std::pair<int32_t, int32_t>> s_TestOrders;
std::vector<int32_t> s_ReleasedHandles;
// Has to be set before the recording table is installed, since RecordRelease forwards through it.
const ScriptingRuntimeHooks* s_RealRuntimeHooks = nullptr;

// Answers false for an id that is not listed and leaves `order` as the caller set it.
bool TestOrder(int32_t instanceID, int32_t& order)
{
    for (const auto& entry : s_TestOrders)
        if (entry.first == instanceID)
        {
            order = entry.second;
            return true;
        }
    return false;
}

// Notes the handle and then really releases it, so the checks on Resolve after the shutdown still
// see true results.
void RecordRelease(int32_t handle)
{
    s_ReleasedHandles.push_back(handle);
    s_RealRuntimeHooks->releaseHandle(handle);
}
} // namespace

TEST_F(LifecycleTest, ShutDownReleasesScriptInstancesInExecutionOrderSkippingOnesBeingDestroyed)
{
    MonoBehaviour* middle = Add(*m_Holder, "Full");
    MonoBehaviour* first = Add(*m_Holder, "Full");
    MonoBehaviour* last = Add(*m_Holder, "Full");
    MonoBehaviour* destroying = Add(*m_Holder, "Full");
    ASSERT_TRUE(middle != nullptr && first != nullptr && last != nullptr && destroying != nullptr);
    // Leaves this one in the middle of its destruction. Its order of -20 would put it first, so
    // its absence from the result can only come from being skipped.
    destroying->PrepareForGameObjectDestruction();
    Drain();
    // Neither ascending nor descending instance ids.
    s_TestOrders = {{middle->GetInstanceID(), 0},
                    {first->GetInstanceID(), -10},
                    {last->GetInstanceID(), 5},
                    {destroying->GetInstanceID(), -20}};
    // The orders -10, 0 and 5 give first, middle, last. The numbers are copied now because the
    // release takes them out of the behaviours.
    const std::vector<int32_t> handles = {first->GetManagedHandle().handle, middle->GetManagedHandle().handle,
                                          last->GetManagedHandle().handle};
    const int32_t destroyingHandle = destroying->GetManagedHandle().handle;
    // With an empty handle the check that it was not released would pass without proving anything.
    ASSERT_NE(destroyingHandle, kGCHandleNone);
    GetClassOrderTable().SetScriptExecutionOrderHook(&TestOrder);
    s_RealRuntimeHooks = GetScriptingRuntimeHooks();
    // A copy of the real table with one entry replaced, so every other hook works as before. It
    // lives on the stack, so the real table has to be back in place before the test returns.
    ScriptingRuntimeHooks recording = *s_RealRuntimeHooks;
    recording.releaseHandle = &RecordRelease;
    s_ReleasedHandles.clear();
    SetScriptingRuntimeHooks(&recording);

    ReleaseAllScriptInstancesInExecutionOrder();

    SetScriptingRuntimeHooks(s_RealRuntimeHooks);
    // Installs the script cache's hooks again, now that the test's own order hook has done its
    // work.
    InstallScriptCacheHooks();
    // The release covers all script instances and not only the four made here, so other handles
    // are filtered out. The one being destroyed is kept in the filter, so a wrong release of it
    // would show up.
    std::vector<int32_t> ours;
    for (int32_t handle : s_ReleasedHandles)
        if (std::find(handles.begin(), handles.end(), handle) != handles.end() || handle == destroyingHandle)
            ours.push_back(handle);
    EXPECT_EQ(ours, handles);
    EXPECT_EQ(middle->GetManagedHandle().Resolve(), nullptr);
    // The skipped behaviour still has its managed object.
    EXPECT_NE(destroying->GetManagedHandle().Resolve(), nullptr);
}

TEST_F(LifecycleTest, OnGUIWithoutTheModulePrintsTheStrippedLineOnEachRegistration)
{
    // The line goes to standard output and not to the log, so LogCapture would not be the tool
    // here. The capture starts before the add because the first registration happens inside it.
    testing::internal::CaptureStdout();
    MonoBehaviour* behaviour = Add(*m_Holder, "WithGUI");
    ASSERT_NE(behaviour, nullptr);
    behaviour->SetEnabled(false);
    // Enabling again registers a second time, which is why the line is expected twice.
    behaviour->SetEnabled(true);
    // Without a module there is nothing to pass the call to, so the answer is false and the
    // journal stays empty.
    EXPECT_FALSE(behaviour->DoGUI(0, nullptr));
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string line =
        "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";
    EXPECT_EQ(printed, line + line);
    EXPECT_EQ(Drain(), "");
}

TEST_F(LifecycleTest, MethodsComeFromTheScriptCacheSlots)
{
    MonoBehaviour* behaviour = Add(*m_Holder, "Full");
    ASSERT_NE(behaviour, nullptr);
    MonoScriptCache* cache = behaviour->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->scriptClass, LifecycleClass("Full"));
    EXPECT_STREQ(behaviour->GetScriptClassName().c_str(), "Full");
    EXPECT_STREQ(behaviour->GetScriptFullClassName().c_str(), "OrvexLifecycleFixture.Full");
    // Methods are looked up by slot number. A slot whose method the class lacks, such as
    // LateUpdate here, converts to false.
    EXPECT_TRUE(behaviour->GetMethod(kScriptSlotUpdate));
    EXPECT_TRUE(behaviour->GetMethod(kScriptSlotStartCoroutine));
    EXPECT_FALSE(behaviour->GetMethod(kScriptSlotLateUpdate));
    // A second behaviour of the class shares the record.
    GameObject* other = NewGameObject("Other");
    // The cache belongs to the class and not to the behaviour, so whatever is changed in it
    // applies to both objects.
    EXPECT_EQ(Add(*other, "Full")->GetScriptCache(), cache);

    // With the first flag set (update calls and messages off) the update
    // lists still hold both but call nothing; the Start queued at their
    // registration still runs.
    Drain();
    cache->behaviourFlags[0] = true;
    Frame(1);
    EXPECT_EQ(Drain(), "Full.Start,Full.Start");
    // The flag sits in the shared record, so clearing it once brings back the updates of both
    // behaviours.
    cache->behaviourFlags[0] = false;
    Frame(2);
    EXPECT_EQ(Drain(), "Full.Update,Full.Update");
}

TEST_F(LifecycleTest, MessagesUseTheMessageSlotsOfTheCache)
{
    // Listener has a method for the probe message and Full has none; both sit on the same object,
    // so one send reaches for both.
    MonoBehaviour* listener = Add(*m_Holder, "Listener");
    MonoBehaviour* full = Add(*m_Holder, "Full");
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(full, nullptr);
    const int32_t index = s_LifecycleProbe.GetMessageIndex();
    // The index is added to a slot number below, so a negative one would land among the fixed
    // slots.
    ASSERT_GE(index, 0);
    // The slots for messages follow directly after the fixed ones.
    EXPECT_TRUE(listener->GetMethod(kScriptFixedSlotCount + index));
    MessageData data;
    // The type is the one the message was declared with; the value 9 comes back in the journal
    // entry.
    data.type = &MessageParameterTypes::Int;
    data.data = 9;
    EXPECT_TRUE(MonoBehaviour::CanHandleMessage(listener, index, data));
    EXPECT_FALSE(MonoBehaviour::CanHandleMessage(full, index, data));
    Drain();
    m_Holder->SendMessageAny(s_LifecycleProbe, data);
    // Exactly one entry: Full is passed over without an error.
    EXPECT_EQ(Drain(), "Listener.OnProbeMessage:9");
    // The same flag that stops the update calls also keeps messages from the script.
    listener->GetScriptCache()->behaviourFlags[0] = true;
    m_Holder->SendMessageAny(s_LifecycleProbe, data);
    EXPECT_EQ(Drain(), "");
    // Put back because the record is shared by every behaviour of the class.
    listener->GetScriptCache()->behaviourFlags[0] = false;
}

namespace
{
// Keeps only the owner and the first flag, which the effect test reads as the opaque mark. The
// callback is dropped, since the test calls OnRenderImageCallback directly.
bool AddFilter(GameObject&, Object& owner, ScriptImageFilterCallback, bool opaque, bool)
{
    s_ImageFilters.emplace_back(&owner, opaque);
    return true;
}

// The render-object list the render manager would walk.
BehaviourListNode* s_RenderObjectHead = nullptr;

// Links the node in directly behind the head of a circular list. The old first node is reached
// through head.next, so that pointer must be the last one overwritten. With an empty list the old
// first node is the head itself, and the same four lines work.
void AddRenderObject(BehaviourListNode& node)
{
    BehaviourListNode& head = *s_RenderObjectHead;
    node.next = head.next;
    node.previous = &head;
    head.next->previous = &node;
    head.next = &node;
}

// Matches on the owner alone, so the callback passed in plays no part.
void RemoveFilter(GameObject&, Object& owner, ScriptImageFilterCallback)
{
    for (size_t i = 0; i < s_ImageFilters.size(); ++i)
        if (s_ImageFilters[i].first == &owner)
            s_ImageFilters.erase(s_ImageFilters.begin() + long(i));
}
} // namespace

TEST_F(LifecycleTest, TheTranscriptSceneMatchesTheCheckedInTranscript)
{
    GameObject* scene = NewGameObject("Scene");
    // Writes the marker into the same managed journal the scripts use, so it lands between their
    // callbacks in true order.
    auto mark = [](const std::string& text) { CallStatic("Journal", "Add", {String(text.c_str())}); };
    mark("-- add");
    MonoBehaviour* chronicle = Add(*scene, "Chronicle");
    ASSERT_NE(chronicle, nullptr);
    for (int32_t frame = 1; frame <= 4; ++frame)
    {
        mark("-- frame " + std::to_string(frame));
        Frame(frame);
    }
    // Disabling comes before the destroy, so OnDisable appears under its own marker and not mixed
    // with what the destroy causes.
    mark("-- disable");
    chronicle->SetEnabled(false);
    mark("-- destroy");
    DestroyObjectHighLevel(scene, false);
    // One entry a line (no entry has a comma).
    std::string transcript = Drain() + "\n";
    std::replace(transcript.begin(), transcript.end(), ',', '\n');

    std::ifstream file(ORVEX_LIFECYCLE_TRANSCRIPT);
    // Stops at an unreadable file and names the path, instead of reporting the whole transcript as
    // a difference from an empty text.
    ASSERT_TRUE(file.good()) << ORVEX_LIFECYCLE_TRANSCRIPT;
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(transcript, expected.str());
}

TEST_F(LifecycleTest, ImageEffectsAndRenderObjectsFollowRegistrationThroughTheRenderHooks)
{
    // An empty circular list points at itself in both directions. AddRenderObject relies on that
    // and never checks for null.
    BehaviourListNode head(nullptr);
    head.previous = head.next = &head;
    s_RenderObjectHead = &head;
    ScriptRenderHooks hooks;
    hooks.addImageFilter = AddFilter;
    hooks.removeImageFilter = RemoveFilter;
    hooks.addRenderObject = AddRenderObject;
    // The hooks must be in place before the add, because the effect registers with them while it
    // is being enabled.
    SetScriptRenderHooks(hooks);
    // The vector is shared at file scope, so entries from before this test would upset the count
    // of one.
    s_ImageFilters.clear();
    MonoBehaviour* effect = Add(*m_Holder, "Effect");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(s_ImageFilters.size(), 1u);
    EXPECT_EQ(s_ImageFilters[0].first, effect);
    EXPECT_TRUE(s_ImageFilters[0].second); // ImageEffectOpaque
    Drain();
    // Called before any frame has run, so the script's Start is still outstanding; the callback
    // runs it first and then the image method.
    MonoBehaviour::OnRenderImageCallback(*effect, nullptr, nullptr);
    EXPECT_EQ(Drain(), "Effect.Start,Effect.OnRenderImage");
    ASSERT_NE(head.next, &head);
    EXPECT_EQ(head.next->owner, effect);
    // Reaches the behaviour through the node's owner, as a walk over the list would.
    static_cast<MonoBehaviour*>(head.next->owner)->RenderObjectHook();
    EXPECT_EQ(Drain(), "Effect.OnRenderObject");
    // Takes the effect out of both places. None of the hooks set here removes a render object, so
    // the node has to leave through its own links.
    effect->SetEnabled(false);
    EXPECT_TRUE(s_ImageFilters.empty());
    EXPECT_EQ(head.next, &head);
    // Back to the default hooks, because the list head is local to this test and must not be
    // reached after it.
    SetScriptRenderHooks(ScriptRenderHooks());
}

namespace
{
// A GUI module that keeps its list and records the GUI entry's calls.
class RecordingGUIModule : public IMGUIModuleInterface
{
public:
    // The head points at itself, so adding at the end needs no special case for the first node.
    RecordingGUIModule() : head(nullptr) { head.previous = head.next = &head; }
    // The answer 6 only has to be recognisable: the test expects the same number back from the
    // behaviour.
    uint32_t GetGuiTargetDisplayMask(void* scriptClass) override
    {
        registeredClass = scriptClass;
        return 6;
    }
    void* GetGUIStyleScriptingClass() override { return nullptr; }
    // Links the node in before the head, which is the end of the circular list, so behaviours stay
    // in the order they registered.
    void AddGuiBehaviour(BehaviourListNode& node) override
    {
        node.previous = head.previous;
        node.next = &head;
        head.previous->next = &node;
        head.previous = &node;
    }
    bool CallBehaviourOnGUI(int32_t layoutKind, void* arguments, void*& guiState, void* method, void* instance,
                            int32_t instanceID) override
    {
        // Writes one group per call, with a word for each argument that is as hoped and "-" for
        // one that is not. "state" means that the GUI state was still null on entry.
        calls += std::to_string(layoutKind) + (arguments == &head ? ":args" : ":-") + (method ? ":method" : ":-") +
                 (instance ? ":instance" : ":-") + (guiState == nullptr ? ":state" : ":-") + ";";
        // Fills the caller's state through the reference. On the next call it is no longer null,
        // which shows that the behaviour keeps it between calls.
        guiState = &head;
        lastInstanceID = instanceID;
        return true;
    }
    bool Listed(const BehaviourListNode* node) const
    {
        for (const BehaviourListNode* walk = head.next; walk != &head; walk = walk->next)
            if (walk == node || walk->owner == node->owner)
                return true;
        return false;
    }
    bool Empty() const { return head.next == &head; }

    BehaviourListNode head;
    void* registeredClass = nullptr;
    std::string calls;
    int32_t lastInstanceID = 0;
};

class RecordingAudioModule : public AudioModuleInterface
{
public:
    int32_t GetOutputDriverCount() override { return 0; }
    void* CreateCustomFilter(Object&) override
    {
        // The address of `filter` serves as the handle, so later calls can be checked for bringing
        // back the same one.
        calls += "create;";
        return &filter;
    }
    void SetCustomFilterBypass(void* dsp, bool bypass) override
    {
        // A "?" in the record would give away a call made with a foreign pointer. Bypassing the
        // filter is noted as "off".
        calls += std::string(dsp == &filter ? "" : "?") + (bypass ? "off;" : "on;");
    }
    void DestroyCustomFilter(void* handle) override { calls += handle == &filter ? "release;" : "?release;"; }
    // Handle and DSP are the same address here, so the bypass call and the destroy call can both
    // be compared with `filter`.
    void* GetCustomFilterDSP(void* handle) override { return handle; }
    void* GetCustomFilterDSPIfAny(void* handle) override { return handle; }

    int filter = 0;
    std::string calls;
};
} // namespace

TEST_F(LifecycleTest, OnGUIJoinsTheGUIModuleAndRunsThroughItsEntry)
{
    RecordingGUIModule gui;
    // Installed before the add, since the behaviour asks for its display mask and joins the list
    // while it is registered.
    SetIMGUIModuleInterface(&gui);
    MonoBehaviour* behaviour = Add(*m_Holder, "WithGUI");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(gui.registeredClass, LifecycleClass("WithGUI"));
    EXPECT_EQ(behaviour->GetGuiTargetDisplayMask(), 6u);
    EXPECT_FALSE(gui.Empty());
    // The address of the list head is passed only as a pointer the module can recognise; it stands
    // for no real GUI arguments.
    EXPECT_TRUE(behaviour->DoGUI(2, &gui.head));
    EXPECT_TRUE(behaviour->DoGUI(0, nullptr));
    // The second group has no arguments because null was passed, and no "state" because the first
    // call had already filled it.
    EXPECT_EQ(gui.calls, "2:args:method:instance:state;0:-:method:instance:-;");
    EXPECT_EQ(gui.lastInstanceID, behaviour->GetInstanceID());
    behaviour->SetEnabled(false);
    EXPECT_TRUE(gui.Empty());
    // The module is local, so it has to be taken out before it goes out of scope.
    SetIMGUIModuleInterface(nullptr);
}

TEST_F(LifecycleTest, TheAudioFilterFollowsTheBehaviourThroughTheAudioModule)
{
    RecordingAudioModule audio;
    SetAudioModuleInterface(&audio);
    MonoBehaviour* behaviour = Add(*m_Holder, "WithAudioFilter");
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetAudioFilterDSP(), &audio.filter);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    DestroyObjectHighLevel(behaviour, false);
    // The add gives create and on, the two toggles give off and on, and the destroy gives off and
    // release. The filter is made once and survives being disabled.
    EXPECT_EQ(audio.calls, "create;on;off;on;off;release;");
    // Cleared here for two reasons: the module is a local object, and the rest of the test needs
    // it absent.
    SetAudioModuleInterface(nullptr);

    // Without the module nothing is made.
    MonoBehaviour* silent = Add(*m_Holder, "WithAudioFilter");
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->GetAudioCustomFilter(), nullptr);
}

TEST_F(LifecycleTest, AScriptableObjectScriptIsRefusedOnAComponent)
{
    MonoBehaviour* behaviour = Add(*m_Holder, "Full");
    ASSERT_NE(behaviour, nullptr);
    MonoScript* asset = m_ScriptManager->FindOrCreateScript(LifecycleClass("Asset"));
    ASSERT_NE(asset, nullptr);
    // The refusal does more than keep the new script out: the behaviour also loses the one it had,
    // together with its class, cache and instance.
    behaviour->SetScript(asset);
    EXPECT_TRUE(behaviour->GetScriptReference().IsNull());
    EXPECT_EQ(behaviour->GetScriptClass(), nullptr);
    EXPECT_EQ(behaviour->GetScriptCache(), nullptr);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    // Leaving the lists ran OnDisable; nothing runs any more.
    EXPECT_EQ(Drain(), "Full.Awake,Full.OnEnable,Full.OnDisable");
    // A frame run afterwards shows that neither the Start still outstanding from the add nor an
    // Update reaches the removed script.
    Frame(1);
    EXPECT_EQ(Drain(), "");
}

TEST_F(LifecycleTest, ALoadedBehaviourTakesItsScriptBeforeItsDataOrAtItsAwake)
{
    MonoScript* script = m_ScriptManager->FindOrCreateScript(LifecycleClass("Full"));
    ASSERT_NE(script, nullptr);
    // Both orders must end in the same state; they differ only in when the instance is made.
    for (bool scriptReadFirst : {true, false})
    {
        // As the store produces a behaviour of a file: the script (loaded
        // already, or read only after this behaviour) before any data.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Made.push_back(behaviour->GetInstanceID());
        // The id is given in both rounds, the script itself only when it counts as loaded already.
        behaviour->BindLoadedScript(script->GetInstanceID(), scriptReadFirst ? script : nullptr);
        EXPECT_EQ(behaviour->GetScriptReference().GetInstanceID(), script->GetInstanceID());
        // With the script at hand the instance exists at once, so that data read next has
        // somewhere to go. Without it only the reference is kept for now.
        EXPECT_EQ(behaviour->GetInstance() != nullptr, scriptReadFirst) << scriptReadFirst;
        // Attached before the awake, because OnEnable is expected from that awake and depends on
        // an active game object.
        m_Holder->AddComponentInternal(behaviour);
        behaviour->AwakeAfterLoad(0);
        // In the second round the awake has found the script through the stored id.
        EXPECT_EQ(behaviour->GetScriptClass(), LifecycleClass("Full")) << scriptReadFirst;
        EXPECT_EQ(Drain(), "Full.Awake,Full.OnEnable") << scriptReadFirst;
    }
}
