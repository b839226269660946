/*
 * Runs native engine objects and their managed counterparts together and checks that the two sides
 * find each other, stay one to one and let go when the native side dies. The link has two halves:
 * the native object holds a handle to its wrapper, and the wrapper caches the native pointer. For
 * scripts and ScriptableObjects a MonoBehaviour is the native holder and the script instance takes
 * the wrapper's place. The fixture starts the object model, scripting, script manager and player
 * wiring in that order and stops them in reverse, after destroying the objects that are left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourEnabledBinding.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptableObjectCreation.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Support/AnimationModuleRecorder.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::EngineImage;
using MonoTestSupport::GameImage;
using MonoTestSupport::GetStatic;

// Records the script-creation steps it goes through.
class StepRecorder : public Object
{
public:
    StepRecorder(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    ORVEX_DECLARE_CLASS(StepRecorder, Object)

    void Reset() override { steps.push_back("Reset"); }
    void ResetFromContext() override { steps.push_back("ResetFromContext"); }
    // The mode goes into the text, so a test sees the mode passed as well as the order.
    void AwakeAfterLoad(int32_t awakeMode) override { steps.push_back("Awake " + std::to_string(awakeMode)); }

    std::vector<std::string> steps;
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(StepRecorder, 90301)

MonoClass* GameClass(const char* name)
{
    // SetUp has already asserted both images, so these lookups do not check them again.
    return g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", name);
}

MonoClass* EngineClass(const char* name)
{
    return g_MonoFunctions.mono_class_from_name(EngineImage(), "OrvexEngine", name);
}

// Gives the object that typeof yields in C#, which is what the functions taking a managed type
// expect.
MonoObject* SystemTypeOf(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
        g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(klass)));
}

// The text for null lets a string comparison fail with a readable message instead of reading
// through a null object.
const char* ManagedClassName(MonoObject* object)
{
    return object != nullptr ? Scripting::GetClassName(g_MonoFunctions.mono_object_get_class(object)) : "<null>";
}

// Calls a static method of OrvexGame.ScriptableProbe with at most one
// argument (a string when `text` is set, else `object` when set).
MonoObject* CallProbe(const char* method, const char* text, MonoObject* object, MonoObject** exception)
{
    // Methods are looked up by name and parameter count, so the count has to follow from the
    // arguments given. Text goes first if both are set.
    const int parameters = text != nullptr || object != nullptr ? 1 : 0;
    ManagedMethodCall call(Scripting::FindClassMethod(GameClass("ScriptableProbe"), method, parameters));
    // The exception goes back to the test. Logging it too would disturb tests that count log
    // entries.
    call.SetLogException(false);
    if (text != nullptr)
        call.AddString(text);
    else if (object != nullptr)
        call.AddObject(object);
    return call.Invoke(exception);
}

// The holder of a ScriptableObject instance.
MonoBehaviour* HolderOf(MonoObject* instance)
{
    // The cast holds only for instances whose native side is a MonoBehaviour. An instance without
    // a native side gives null.
    return static_cast<MonoBehaviour*>(Scripting::GetCachedNativePointer(instance));
}
} // namespace

class ScriptingWrappersTest : public EngineFixture
{
protected:
    // Scripts resolve through the script manager of slot 5.
    MonoManager* m_ScriptManager = nullptr;

    // The steps build on each other: the object model must stand before scripting starts, and the
    // script manager is made as an object of that model. A failed assertion leaves the later steps
    // undone.
    void SetUp() override
    {
        ASSERT_NE(EngineImage(), nullptr);
        ASSERT_NE(GameImage(), nullptr);
        StartObjectModel();
        // A fatal failure inside StartObjectModel returns from that function only, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        m_ScriptManager = MonoTestSupport::MakeMonoManager();
        InstallPlayerWiringEntry("playerloop");
    }

    // The recorder type is not one of the engine's own classes and can be produced only once it is
    // registered here.
    void RegisterTestClasses(TypeRegistry& registry) override { StepRecorder::RegisterClass(registry); }

    // GoogleTest runs this even when SetUp failed halfway, so the script manager may still be
    // null.
    void TearDown() override
    {
        // A test may have destroyed its objects already. Their ids then find nothing and are
        // skipped, where kept pointers would dangle.
        for (int32_t id : m_Made)
            if (Object* object = FindObjectInInstanceIDMap(id))
                DestroyObjectHighLevel(object, true);
        // Gathers what was never put in m_Made, such as the holders made for ScriptableObjects and
        // their scripts.
        std::vector<Object*> left;
        Object::FindObjectsOfType(MonoScript::GetTypeStatic(), left);
        Object::FindObjectsOfType(MonoBehaviour::GetTypeStatic(), left);
        for (Object* object : left)
            DestroyObjectHighLevel(object, true);
        UninstallPlayerWiringEntry("playerloop");
        // Scripts resolve through the manager, so it goes after them, and scripting stops only
        // when no object needs it any more.
        if (m_ScriptManager != nullptr)
            DestroyObjectHighLevel(m_ScriptManager, true);
        m_ScriptManager = nullptr;
        CleanupScripting();
        StopObjectModel();
    }

    // The object is noted for TearDown by its id. The component list ends with a null pointer.
    GameObject* NewGameObject()
    {
        static const char* const kComponents[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Holder"), kComponents);
        if (gameObject != nullptr)
            m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // Instance ids of the objects to destroy at the end. Anything a test produces itself has to be
    // added by hand, unless TearDown's search by type finds it or the test destroys it.
    std::vector<int32_t> m_Made;
};

TEST_F(ScriptingWrappersTest, WrapperIsMadeOnceAndLetGoWhenTheObjectIsDestroyed)
{
    GameObject* first = NewGameObject();
    ASSERT_NE(first, nullptr);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(first);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(ManagedClassName(wrapper), "GameObject");
    // Pointer equality matters here: managed code compares references, so a second wrapper for one
    // object would look like another object.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(first), wrapper);
    EXPECT_EQ(Scripting::GetCachedNativePointer(wrapper), first);
    EXPECT_EQ(Scripting::GetInstanceIDFromWrapper(wrapper), first->GetInstanceID());
    EXPECT_EQ(Scripting::ScriptingWrapperForInstanceID(first->GetInstanceID()), wrapper);
    EXPECT_EQ(Scripting::ScriptingWrapperForPPtr(PPtr<GameObject>(first)), wrapper);
    // An empty reference gives null and not a wrapper around nothing.
    EXPECT_EQ(Scripting::ScriptingWrapperForPPtr(PPtr<GameObject>()), nullptr);
    // While loading: the live object's wrapper, never a load.
    EXPECT_EQ(Scripting::ScriptingWrapperWhileLoading(first->GetInstanceID(), Scripting::kModeWhileLoading), wrapper);
    EXPECT_EQ(Scripting::ScriptingWrapperWhileLoading(first->GetInstanceID(), 0), wrapper);
    // No object has this id, so the answer must be null instead of an attempt to load one.
    EXPECT_EQ(Scripting::ScriptingWrapperWhileLoading(4242, Scripting::kModeWhileLoading), nullptr);

    // The wrapper outlives its object, pointing at nothing.
    DestroyObjectHighLevel(first, true);
    // Destroying the native object clears the pointer in the managed one. Managed code may hold
    // the wrapper for as long as it likes and must never reach freed memory through it.
    EXPECT_EQ(Scripting::GetCachedNativePointer(wrapper), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromWrapper(wrapper), 0);
    // The new object may even get the address of the old one, yet it must not inherit the old
    // wrapper.
    GameObject* second = NewGameObject();
    MonoObject* secondWrapper = Scripting::ScriptingWrapperFor(second);
    ASSERT_NE(secondWrapper, nullptr);
    EXPECT_NE(secondWrapper, wrapper);
    EXPECT_EQ(Scripting::GetCachedNativePointer(secondWrapper), second);

    // The component of the game object gets its engine class's wrapper.
    Component* transform = second->QueryTransform();
    ASSERT_NE(transform, nullptr);
    // The native type decides the managed class, though the pointer is only a Component.
    EXPECT_STREQ(ManagedClassName(Scripting::ScriptingWrapperFor(transform)), "Transform");

    EXPECT_EQ(Scripting::GetCachedNativePointer(nullptr), nullptr);
    EXPECT_EQ(Scripting::GetInstanceIDFromWrapper(nullptr), 0);
    EXPECT_EQ(Scripting::ScriptingWrapperForInstanceID(0), nullptr);
}

namespace
{
// Made in a frame of its own, so no stale stack word keeps it.
__attribute__((noinline)) void MakeWrapper(Object* object)
{
    EXPECT_NE(Scripting::ScriptingWrapperFor(object), nullptr);
}
} // namespace

// Nothing in managed code refers to the wrapper here, so only the handle in the native object can
// keep it alive.
TEST_F(ScriptingWrappersTest, ConnectedWrapperSurvivesACollection)
{
    GameObject* gameObject = NewGameObject();
    MakeWrapper(gameObject);
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    // An object with a finalizer can outlive one collection, so a second one is run before the
    // result counts.
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    // Read through the handle on purpose: ScriptingWrapperFor would make a new wrapper and hide
    // the loss of the first.
    MonoObject* wrapper = static_cast<MonoObject*>(gameObject->GetManagedHandle().Resolve());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(Scripting::GetCachedNativePointer(wrapper), gameObject);
    EXPECT_STREQ(ManagedClassName(wrapper), "GameObject");
}

// Other objects get a wrapper on demand. A behaviour's managed side is its script instance, so
// without one the answer is null and no plain MonoBehaviour object is made up.
TEST_F(ScriptingWrappersTest, BehaviourWithoutScriptInstanceHasNoWrapper)
{
    // No script at all.
    Object* bare = Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    ASSERT_NE(bare, nullptr);
    m_Made.push_back(bare->GetInstanceID());
    EXPECT_EQ(Scripting::ScriptingWrapperFor(bare), nullptr);

    // A class that cannot be instantiated: warned, and still no wrapper.
    MonoBehaviour* holder = static_cast<MonoBehaviour*>(
        Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Made.push_back(holder->GetInstanceID());
    LogCapture log;
    holder->SetScriptByClass(GameClass("AbstractScript"), nullptr);
    // The class is kept although no instance could be made, so holding a class does not mean
    // holding an instance.
    EXPECT_EQ(holder->GetScriptClass(), GameClass("AbstractScript"));
    EXPECT_EQ(log.Count("The class named 'OrvexGame.AbstractScript' is abstract. The script class can't be abstract!"),
              1);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(holder), nullptr);

    // A script instance is the behaviour's managed object.
    holder->SetScriptByClass(GameClass("Player"), nullptr);
    // The same holder takes a usable class after the failed one, so the failure leaves nothing
    // behind that blocks it.
    MonoObject* instance = Scripting::ScriptingWrapperFor(holder);
    EXPECT_STREQ(ManagedClassName(instance), "Player");
    EXPECT_EQ(HolderOf(instance), holder);

    // A missing class warns and leaves the script as it was.
    holder->SetScriptByClass(nullptr, nullptr);
    // The name reads '<null>' because this behaviour sits on no game object.
    EXPECT_EQ(log.Count("The referenced script on this Behaviour (Game Object '<null>') is missing!"), 1);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(holder), instance);
}

TEST_F(ScriptingWrappersTest, HolderReadsWrappersAndStrings)
{
    GameObject* gameObject = NewGameObject();
    ScriptingObjectHolder holder{Scripting::ScriptingWrapperFor(gameObject)};
    EXPECT_EQ(holder.GetNativePointer(), gameObject);
    // The two UTF-8 bytes c3 a9 become one UTF-16 unit, so the accented letter is found at index
    // 1.
    ScriptingObjectHolder text{reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8("h\xc3\xa9"))};
    ASSERT_NE(text.GetChars(), nullptr);
    EXPECT_EQ(text.GetChars()[0], u'h');
    EXPECT_EQ(text.GetChars()[1], u'\u00e9');
    ScriptingObjectHolder empty;
    // A holder without an object answers both questions with null, so callers need not check it
    // first.
    EXPECT_EQ(empty.GetNativePointer(), nullptr);
    EXPECT_EQ(empty.GetChars(), nullptr);
}

TEST_F(ScriptingWrappersTest, BehaviourWhoseClassWasReadGetsItsInstanceAtAwake)
{
    GameObject* gameObject = NewGameObject();
    // The component is added without a script, as it would be before its data is read.
    MonoBehaviour* behaviour =
        static_cast<MonoBehaviour*>(AddComponentUnchecked(*gameObject, MonoBehaviour::GetTypeStatic()));
    ASSERT_NE(behaviour, nullptr);
    // The read path sets the class alone.
    behaviour->SetScriptClass(GameClass("Ticker"));
    // Setting the class alone makes no instance yet. That is left to the awake call below, which
    // also registers the behaviour with its manager.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(behaviour), nullptr);
    behaviour->AwakeAfterLoad(kAwakeModeAddComponent);
    MonoObject* instance = Scripting::ScriptingWrapperFor(behaviour);
    EXPECT_STREQ(ManagedClassName(instance), "Ticker");
    EXPECT_TRUE(behaviour->IsAddedToManager());

    // A ScriptableObject script on a game object makes no instance; a new
    // script on a registered behaviour keeps it registered.
    behaviour->SetScriptByClass(GameClass("Settings"), nullptr);
    // The class changes but no instance takes the place of the old one, so there is nothing to
    // hand out.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(behaviour), nullptr);
    // The former Ticker instance is cut off from the behaviour. Without this, two managed objects
    // would claim the same native one.
    EXPECT_EQ(Scripting::GetCachedNativePointer(instance), nullptr);
    behaviour->SetScriptByClass(GameClass("Player"), nullptr);
    EXPECT_STREQ(ManagedClassName(Scripting::ScriptingWrapperFor(behaviour)), "Player");
    EXPECT_TRUE(behaviour->IsAddedToManager());
}

TEST_F(ScriptingWrappersTest, NativeTypeForManagedClassFollowsTheEngineTree)
{
    const RuntimeTypeRecord* monoBehaviour = &MonoBehaviour::GetTypeStatic();
    // Game classes are followed up their bases to an engine class with a native type:
    // DerivedTicker ends at MonoBehaviour. ScriptableObject classes map to MonoBehaviour too,
    // since that is their native holder. Classes outside the engine's tree, such as PlainThing or
    // string, give null.
    const struct
    {
        MonoClass* klass;
        const RuntimeTypeRecord* expected;
    } cases[] = {
        {EngineClass("Transform"), &Transform::GetTypeStatic()},
        {EngineClass("GameObject"), &GameObject::GetTypeStatic()},
        {EngineClass("MonoBehaviour"), monoBehaviour},
        {GameClass("Player"), monoBehaviour},
        {GameClass("DerivedTicker"), monoBehaviour},
        // Named like an engine class that is no behaviour.
        {GameClass("Behaviour"), monoBehaviour},
        {EngineClass("ScriptableObject"), monoBehaviour},
        {GameClass("Settings"), monoBehaviour},
        {GameClass("DerivedSettings"), monoBehaviour},
        {GameClass("PlainThing"), nullptr},
        {g_MonoFunctions.mono_get_string_class(), nullptr},
        {nullptr, nullptr},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Scripting::NativeTypeForManagedClass(entry.klass), entry.expected)
            << (entry.klass != nullptr ? Scripting::GetClassName(entry.klass) : "null");
}

TEST_F(ScriptingWrappersTest, ClassForNativeTypeTakesTheNearestManagedClassBelowObject)
{
    // With a managed class of the same name both queries agree. They can differ only for a type
    // that has none, where the plain one looks at the bases.
    EXPECT_EQ(Scripting::ClassForNativeType(&Transform::GetTypeStatic()), EngineClass("Transform"));
    EXPECT_EQ(Scripting::ClassForNativeTypeExact(&Transform::GetTypeStatic()), EngineClass("Transform"));
    // A test class with no managed class of its own, directly below Object.
    EXPECT_EQ(Scripting::ClassForNativeTypeExact(&StepRecorder::GetTypeStatic()), nullptr);
    // The search stops below Object. Otherwise a type without a managed class would get a wrapper
    // of the bare engine Object class.
    EXPECT_EQ(Scripting::ClassForNativeType(&StepRecorder::GetTypeStatic()), nullptr);
    EXPECT_EQ(Scripting::ClassForNativeType(&Object::GetTypeStatic()), nullptr);
    EXPECT_EQ(Scripting::ClassForNativeType(nullptr), nullptr);
}

TEST_F(ScriptingWrappersTest, ResetAndAwakeRunInOrder)
{
    StepRecorder* recorder = static_cast<StepRecorder*>(
        Object::Produce(&StepRecorder::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(recorder, nullptr);
    // The flag decides only whether awake follows. Both reset steps run either way and always come
    // first, so awake sees the reset values; the 4 is the awake mode passed on.
    ResetAndAwakeFromScript(*recorder, true);
    EXPECT_EQ(recorder->steps, (std::vector<std::string>{"Reset", "ResetFromContext", "Awake 4"}));
    recorder->steps.clear();
    ResetAndAwakeFromScript(*recorder, false);
    EXPECT_EQ(recorder->steps, (std::vector<std::string>{"Reset", "ResetFromContext"}));
    // Neither m_Made nor the search by type in TearDown covers this object, so the test frees it
    // itself.
    DestroyAndFreeObject(recorder);
}

TEST_F(ScriptingWrappersTest, CreateInstanceGivesAConnectedScriptableObject)
{
    LogCapture log;
    // The static counter runs on across tests, so only its difference means anything.
    const int32_t constructedBefore = GetStatic<int32_t>(GameClass("Settings"), "constructed", -1);
    MonoObject* exception = nullptr;
    MonoObject* byType = CallProbe("MakeByType", nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(byType, nullptr);
    EXPECT_STREQ(ManagedClassName(byType), "DerivedSettings");
    MonoBehaviour* holder = HolderOf(byType);
    ASSERT_NE(holder, nullptr);
    // An object created this way has a negative instance id. It also has no game object, which
    // sets a ScriptableObject's holder apart from a component.
    EXPECT_LT(holder->GetInstanceID(), 0);
    EXPECT_EQ(holder->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(holder->GetScriptClass(), GameClass("DerivedSettings"));
    EXPECT_EQ(holder->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(holder), byType);
    // The constructor ran once, on the connected instance: no warning.
    EXPECT_EQ(GetStatic<int32_t>(GameClass("Settings"), "constructed", -1), constructedBefore + 1);

    // The short name and the one with its namespace must lead to the same class.
    for (const char* name : {"Settings", "OrvexGame.Settings"})
    {
        MonoObject* byName = CallProbe("MakeByName", name, nullptr, &exception);
        ASSERT_EQ(exception, nullptr);
        EXPECT_STREQ(ManagedClassName(byName), "Settings") << name;
        ASSERT_NE(HolderOf(byName), nullptr);
        // The holder also refers to the script asset, not only to the class.
        EXPECT_NE(HolderOf(byName)->GetScript(), nullptr);
    }
    EXPECT_EQ(log.Count("must be instantiated"), 0);
    EXPECT_TRUE(log.Get().empty()) << log.Get().front();
}

TEST_F(ScriptingWrappersTest, CreateInstanceRefusesWhatIsNoScriptableObject)
{
    // Two kinds of refusal are told apart. Player is a known script with the wrong base.
    // PlainThing is no script at all, and Elsewhere.Settings has a known class name in the wrong
    // namespace, so both count as not found.
    const struct
    {
        const char* name;
        const char* error;
    } cases[] = {
        {"Player",
         "Instance of Player couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"OrvexGame.AbstractScript",
         "Instance of OrvexGame.AbstractScript couldn't be created. The the script class needs to derive from "
         "ScriptableObject."},
        {"PlainThing", "Instance of PlainThing couldn't be created because there is no script with that name."},
        {"Elsewhere.Settings",
         "Instance of Elsewhere.Settings couldn't be created because there is no script with that name."},
    };
    for (const auto& entry : cases)
    {
        // A new capture for each name, so that counts do not add up over the rounds.
        LogCapture log;
        EXPECT_EQ(Scripting::CreateScriptableObjectByName(entry.name), nullptr);
        EXPECT_EQ(log.Count(entry.error), 1) << entry.name;
    }
    LogCapture log;
    EXPECT_EQ(Scripting::CreateScriptableObjectFromType(nullptr, true), nullptr);
    // A class that makes no instance leaves no native object behind.
    EXPECT_EQ(Scripting::CreateScriptableObjectFromType(SystemTypeOf(GameClass("PlainThing")), true), nullptr);
    std::vector<Object*> behaviours;
    Object::FindObjectsOfType(MonoBehaviour::GetTypeStatic(), behaviours);
    // The refused call must not leave a holder without an instance behind. The search would find
    // it, as it covers every MonoBehaviour alive.
    EXPECT_TRUE(behaviours.empty());
    EXPECT_EQ(Scripting::FindScriptForClass(nullptr), nullptr);
    EXPECT_EQ(log.Count("Instance couldn't be created because type was null."), 1);
}

TEST_F(ScriptingWrappersTest, NewScriptableObjectWarnsOnceAndGetsANativeObject)
{
    LogCapture log;
    MonoObject* exception = nullptr;
    // The managed side uses plain new here, so the constructor runs on an object that has no
    // native side yet.
    MonoObject* made = CallProbe("MakeWithNew", nullptr, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(made, nullptr);
    const char* warning =
        "OrvexGame.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new "
        "Settings.";
    EXPECT_EQ(log.Count(warning), 1);
    // The warning is the only entry, so the late creation of the holder caused no further message.
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
    MonoBehaviour* holder = HolderOf(made);
    // Despite the warning the object is usable: it has a holder, and the link works in both
    // directions.
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(holder), made);
    EXPECT_EQ(holder->GetScriptClass(), GameClass("Settings"));

    // Again on the same object: nothing happens.
    Scripting::CreateScriptableObjectForManaged(made);
    // An object that already has its native side is left alone. A second holder would break the
    // one to one link.
    EXPECT_EQ(log.Count(warning), 1);
    EXPECT_EQ(HolderOf(made), holder);
}

TEST_F(ScriptingWrappersTest, CallOnADestroyedObjectRaisesNullReferenceException)
{
    MonoObject* exception = nullptr;
    MonoObject* made = CallProbe("MakeByName", "Settings", nullptr, &exception);
    ASSERT_NE(made, nullptr);
    // First called while the object is alive, to show that the method itself raises nothing. The
    // exception further down can then only come from the destroyed holder.
    CallProbe("Touch", nullptr, made, &exception);
    EXPECT_EQ(exception, nullptr);

    // Only the native holder goes. The managed object stays and is the one called next.
    DestroyObjectHighLevel(HolderOf(made), true);
    EXPECT_EQ(Scripting::GetCachedNativePointer(made), nullptr);
    CallProbe("Touch", nullptr, made, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ManagedClassName(exception), "NullReferenceException");
}

TEST_F(ScriptingWrappersTest, RecordWithItsOwnHandleKeepsOneWrapper)
{
    // A plain int serves as the record: the wrapper only stores the address, so the native side
    // need not be an engine Object.
    int record = 0;
    ManagedObjectHandle handle;
    MonoClass* klass = EngineClass("Object");
    MonoObject* wrapper = Scripting::GetOrCreateWrapperForHandle(handle, &record, klass);
    ASSERT_NE(wrapper, nullptr);
    // The handle is strong after creation, so the wrapper lives until the owner releases it.
    EXPECT_EQ(handle.kind, kGCHandleStrong);
    EXPECT_EQ(Scripting::GetCachedNativePointer(wrapper), &record);
    EXPECT_EQ(Scripting::GetOrCreateWrapperForHandle(handle, &record, klass), wrapper);

    // A weakly held wrapper that was collected is replaced.
    handle.Release();
    // A weak handle with no target looks just like one whose target was collected, so the test
    // does not depend on when the collector runs.
    handle.Acquire(nullptr, kGCHandleWeak);
    MonoObject* replaced = Scripting::GetOrCreateWrapperForHandle(handle, &record, klass);
    ASSERT_NE(replaced, nullptr);
    // The replacement is held strongly again, whatever kind the handle had before.
    EXPECT_EQ(handle.kind, kGCHandleStrong);
    EXPECT_EQ(Scripting::GetCachedNativePointer(replaced), &record);
    // Released by hand, as the record's owner has to do. With no class given no wrapper can be
    // made, and the answer is null.
    handle.Release();
    EXPECT_EQ(Scripting::GetOrCreateWrapperForHandle(handle, &record, nullptr), nullptr);
}

// Connecting from two threads at once: one wrapper wins for both.
class ScriptingWrappersThreadTest : public ScriptingWrappersTest
{
};

TEST_F(ScriptingWrappersThreadTest, TwoThreadsConnectingGetOneWinner)
{
    // Taken on the test's thread, because the new threads belong to no domain until they attach to
    // this one.
    MonoDomain* domain = Scripting::GetCurrentDomain();
    MonoClass* klass = EngineClass("GameObject");
    // Which thread wins depends on timing, so the race is run several times with a new object each
    // time.
    for (int round = 0; round < 8; ++round)
    {
        GameObject* gameObject = NewGameObject();
        ASSERT_NE(gameObject, nullptr);
        std::atomic<int> ready{0};
        // Both candidates are also kept here, in the frame of the waiting thread, so that neither
        // is out of the collector's sight before the checks.
        MonoObject* made[2] = {};
        MonoObject* won[2] = {};
        auto connect = [&](int index)
        {
            // A thread must be known to the runtime before it touches managed objects, and it is
            // detached again before it ends.
            Scripting::AttachThread(domain);
            made[index] = Scripting::NewObject(klass);
            ready.fetch_add(1);
            // Each thread waits until both have made their object, so the two connect calls fall
            // as close together as possible.
            while (ready.load() < 2)
                std::this_thread::yield();
            won[index] = Scripting::ConnectScriptingWrapperToObject(made[index], gameObject);
            Scripting::DetachThread(Scripting::GetCurrentThread());
        };
        std::thread first(connect, 0);
        std::thread second(connect, 1);
        first.join();
        second.join();
        ASSERT_NE(won[0], nullptr);
        // The loser gets the winner's wrapper back and not its own, so a caller must go on with
        // the returned object.
        EXPECT_EQ(won[0], won[1]);
        EXPECT_TRUE(won[0] == made[0] || won[0] == made[1]);
        EXPECT_EQ(gameObject->GetManagedHandle().Resolve(), won[0]);
        EXPECT_EQ(Scripting::GetCachedNativePointer(won[0]), gameObject);
        MonoObject* loser = won[0] == made[0] ? made[1] : made[0];
        // The losing object must not keep the native pointer. Two wrappers would otherwise lead to
        // one object, and destroying it would clear only one of them.
        EXPECT_EQ(Scripting::GetCachedNativePointer(loser), nullptr);
        EXPECT_EQ(Scripting::ScriptingWrapperFor(gameObject), won[0]);
    }
}

TEST_F(ScriptingWrappersTest, ScriptTypesOfClasses)
{
    MonoClass* generic = GameClass("GenericScript`1");
    ASSERT_NE(generic, nullptr);
    MonoClass* closed = GameClass("ClosedScript");
    ASSERT_NE(closed, nullptr);
    // Usable classes give a script type, the others a negative code: -2 wrong base, -4 abstract,
    // -6 generic, -7 no class. ClosedScript is accepted although its base is refused, so only the
    // class asked about has to be free of type arguments.
    const struct
    {
        MonoClass* klass;
        int32_t type;
    } cases[] = {
        {GameClass("Player"), kScriptTypeMonoBehaviour},
        {GameClass("DerivedSettings"), kScriptTypeScriptableObject},
        {GameClass("AbstractScript"), -4},
        {generic, -6},
        // The base of an instantiated generic is inflated.
        {g_MonoFunctions.mono_class_get_parent(closed), -6},
        {closed, kScriptTypeMonoBehaviour},
        {GameClass("PlainThing"), -2},
        {nullptr, -7},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Scripting::GetScriptTypeOfClass(entry.klass), entry.type)
            << (entry.klass != nullptr ? Scripting::GetClassName(entry.klass) : "null");
}

// The animation module is there before the classes start.
class BehaviourEnabledBindingTest : public ScriptingWrappersTest
{
protected:
    // The module must be in place before the base class starts the object model, because the
    // classes register their bindings while starting. Set later, it would record nothing.
    void SetUp() override
    {
        SetAnimationModuleInterface(&m_Module);
        ScriptingWrappersTest::SetUp();
    }
    // The reverse order: the classes stop while the module is still set, and the pointer is
    // cleared before m_Module goes away with the fixture.
    void TearDown() override
    {
        ScriptingWrappersTest::TearDown();
        SetAnimationModuleInterface(nullptr);
    }
    RecordingAnimationModule m_Module;
};

TEST_F(BehaviourEnabledBindingTest, EnabledFlagIsAnimatedThroughKind24)
{
    // Other classes register their own kinds.
    const std::vector<RegisteredAnimationBinding> enabled = m_Module.Of(MonoBehaviour::GetTypeStatic());
    ASSERT_EQ(enabled.size(), 1u);
    const RegisteredAnimationBinding& registered = enabled[0];
    EXPECT_EQ(registered.kind, 24);
    // The module must get the very binding the engine hands out, not a copy of it.
    ASSERT_EQ(registered.binding, GetMonoBehaviourEnabledBinding());
    const AnimationBinding& binding = *registered.binding;

    uint32_t attribute = 7;
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, attribute));
    // The property name alone does not decide: the same name is refused when the flag is true. A
    // null name is refused too.
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, attribute));
    EXPECT_FALSE(binding.GenerateBinding("m_Name", false, attribute));
    EXPECT_FALSE(binding.GenerateBinding(nullptr, false, attribute));
    EXPECT_EQ(binding.GetValueType(attribute), &MessageParameterTypes::Bool);

    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Made.push_back(behaviour->GetInstanceID());
    // Small values around zero count as off, whatever their sign: 0.0005 and -0.0009 give false,
    // 0.002 and -0.5 give true. The size of the number is compared, so a negative value can switch
    // the behaviour on.
    const struct
    {
        float written;
        bool enabled;
    } cases[] = {{0.0f, false}, {1.0f, true}, {0.0005f, false}, {-0.5f, true}, {-0.0009f, false}, {0.002f, true}};
    for (const auto& entry : cases)
    {
        binding.SetFloatValue(behaviour, attribute, entry.written);
        EXPECT_EQ(behaviour->GetEnabled(), entry.enabled) << entry.written;
        // Reading gives back the flag and not the number written: after -0.5 the value is 1.
        EXPECT_EQ(binding.GetFloatValue(behaviour, attribute), entry.enabled ? 1.0f : 0.0f) << entry.written;
    }
}

// Without an animation module the binding waits in the class list.
TEST_F(ScriptingWrappersTest, WithoutAnAnimationModuleTheBindingWaitsInTheClassList)
{
    // The binding exists whether or not there is a module to take it.
    ASSERT_NE(GetMonoBehaviourEnabledBinding(), nullptr);
    size_t listed = 0;
    // Binding and kind must both match for an entry to count, so one listed under another kind
    // would leave the sum at 0.
    for (const ClassAnimationBinding& entry : GetClassAnimationBindings())
        listed += entry.binding == GetMonoBehaviourEnabledBinding() && entry.bindingKind == 24 ? 1 : 0;
    EXPECT_EQ(listed, 1u);
}

// Uses no fixture, since the point is a start that fails: scripting must not be running
// beforehand.
TEST(ScriptingWrappers, StartUpRefusesAnAssemblyWithoutTheEngineObject)
{
    ASSERT_NE(MonoTestSupport::ProbeImage(), nullptr);
    LogCapture log;
    EXPECT_FALSE(InitializeScripting(MonoTestSupport::ProbeImage()));
    EXPECT_EQ(log.Count("The engine assembly has no class OrvexEngine.Object"), 1);
    // A refused start leaves no class behind. Lookups by native type then answer null, even for
    // Transform, which has a managed class in the real engine assembly.
    EXPECT_EQ(GetCoreScriptingClasses().object, nullptr);
    EXPECT_EQ(Scripting::ClassForNativeType(&Transform::GetTypeStatic()), nullptr);
}
