/*
 * Checks how game objects are created and how components are added by name or by managed type,
 * including the exact message for each refusal, and goes on to script sharing, instantiation,
 * behaviour lists and managed wrappers. The fixture starts the object model, then scripting, then
 * the player loop's add path, and takes them down after destroying what the tests made. Created
 * objects pass through Track, which notes their instance IDs for that cleanup. A log listener
 * writes into one shared list, which is emptied before each test and again where a test counts
 * messages. The last two tests need no fixture and query Mono classes and the application info
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Mono/ApplicationInfo.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptedObjectCreation.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/ComponentRequirements.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
// Owns a copy of the text, because the buffer it was formatted in is gone when the listener
// returns.
struct LoggedLine
{
    LogType type;
    std::string text;
};

// The listener is a plain function with no context pointer, so its output needs a place that both
// it and the tests can reach. The list outlives a single test and therefore has to be cleared
// between tests.
std::vector<LoggedLine>& Logged()
{
    static std::vector<LoggedLine> lines;
    return lines;
}

// Turns a message into the form the tests compare with: formatted and without trailing line
// breaks. A text ending in two line breaks is stored like one with none, so expected texts are
// written without them.
bool RecordLog(LogType type, const char* format, va_list args)
{
    // vsnprintf never writes past the buffer and cuts longer messages to 1023 characters, so an
    // expected text beyond that length could not match.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    Logged().push_back({type, line});
    return true;
}

// A plain component class for the add-by-name paths.
class MarkerComponent : public Component
{
public:
    MarkerComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(MarkerComponent, Component)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(MarkerComponent, 90101)

using MonoTestSupport::EngineImage;
using MonoTestSupport::GameImage;
using MonoTestSupport::GetStatic;
} // namespace

class ScriptedCreationTest : public EngineFixture
{
protected:
    // The order matters: each layer is started after the one it builds on, and the listener comes
    // first so that messages of the startup are recorded as well.
    void SetUp() override
    {
        ASSERT_NE(EngineImage(), nullptr);
        ASSERT_NE(GameImage(), nullptr);
        Logged().clear();
        AddLogListener(&RecordLog);
        StartObjectModel();
        // A failed ASSERT inside a called function only leaves that function. Without this check,
        // SetUp would go on and start scripting on an object model that did not come up.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        m_Manager = MonoTestSupport::MakeMonoManager();
        // The scripted creation calls reach the player loop's add path.
        InstallPlayerWiringEntry("playerloop");
    }

    // Looking up a component by its class name needs a registered class, so the tests that add
    // MarkerComponent by name depend on this.
    void RegisterTestClasses(TypeRegistry& registry) override { MarkerComponent::RegisterClass(registry); }

    void TearDown() override
    {
        // Two passes over the same IDs: the first destroys components, the second what is left,
        // which is the game objects. Components are thus gone before the objects that hold them.
        for (bool components : {true, false})
        {
            for (int32_t id : m_Made)
            {
                // Looked up again each time, because an object may have been destroyed by its test
                // or earlier in this loop. An ID that was noted twice is harmless for the same
                // reason: the second lookup finds nothing.
                Object* object = FindObjectInInstanceIDMap(id);
                // A Transform goes with its game object.
                if (object != nullptr && object->IsDerivedFrom(Component::GetTypeStatic()) == components &&
                    !object->IsDerivedFrom(Transform::GetTypeStatic()))
                    DestroyObjectHighLevel(object, true);
            }
        }
        // Scripts are made on demand when a script class is first used and do not pass through
        // Track, so they are collected by type.
        std::vector<Object*> scripts;
        Object::FindObjectsOfType(MonoScript::GetTypeStatic(), scripts);
        for (Object* script : scripts)
            DestroyObjectHighLevel(script, true);
        // The manager goes after the scripts it looks up and before scripting itself is shut down.
        DestroyObjectHighLevel(m_Manager, true);
        UninstallPlayerWiringEntry("playerloop");
        CleanupScripting();
        StopObjectModel();
        CleanupLogListeners();
    }

    // Returns its argument, so it can be wrapped around a creation call. Null passes through
    // without being noted, which leaves the null check to the test.
    GameObject* Track(GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    Component* Track(Component* component)
    {
        if (component != nullptr)
            m_Made.push_back(component->GetInstanceID());
        return component;
    }

    // Without a list of names the object starts with no components, not even a Transform. Tests
    // rely on this when they expect a count of 0 or find the first added component at index 0.
    GameObject* NewGameObject() { return Track(CreateGameObject(CoreString("Holder"), nullptr)); }

    // Goes from the class to its Mono type and on to the System.Type object of the current domain,
    // the form in which script code passes a type.
    static MonoObject* SystemTypeOf(MonoImage* image, const char* nameSpace, const char* name)
    {
        MonoClass* klass = g_MonoFunctions.mono_class_from_name(image, nameSpace, name);
        // ASSERT cannot be used in a function that returns a value, so a missing class is reported
        // here and null is returned by hand.
        EXPECT_NE(klass, nullptr) << name;
        if (klass == nullptr)
            return nullptr;
        return reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
            g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(klass)));
    }

    // Counts lines whose type and whole text both match. Tests compare the count with 1, so a
    // message that is missing, logged twice or logged with another severity fails.
    static int CountLogged(LogType type, const std::string& text)
    {
        int count = 0;
        for (const LoggedLine& line : Logged())
            count += line.type == type && line.text == text;
        return count;
    }

    // Shows whether a script class is represented by one shared MonoScript, and that a refused
    // type leaves none behind.
    static size_t CountScripts()
    {
        std::vector<Object*> scripts;
        Object::FindObjectsOfType(MonoScript::GetTypeStatic(), scripts);
        return scripts.size();
    }

    // IDs and not pointers, so that an object destroyed in the meantime can be recognised by a
    // failed lookup.
    std::vector<int32_t> m_Made;
    MonoManager* m_Manager = nullptr;
};

TEST_F(ScriptedCreationTest, CreateGameObjectNamesAwakensAndAddsTheNamedComponentsInOrder)
{
    // The second marker is refused: the class is not one that may appear
    // twice.
    const char* const names[] = {"Transform", "MarkerComponent", "OrvexEngine.MarkerComponent", nullptr};
    // The name list ends with a null entry. Each name is resolved in turn, and one that is refused
    // does not stop the creation.
    GameObject* gameObject = Track(CreateGameObject(CoreString("Crate"), names));
    ASSERT_NE(gameObject, nullptr);
    // These components were made inside the creation call, so they have to be noted for cleanup
    // one by one.
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        Track(gameObject->GetComponentPtrAtIndex(i));

    EXPECT_STREQ(gameObject->GetName(), "Crate");
    EXPECT_TRUE(gameObject->IsActive());
    // Three names give two components: the plain and the qualified marker name lead to the same
    // class, and the second use is turned down.
    ASSERT_EQ(gameObject->GetComponentCount(), 2u);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0)->GetType(), &Transform::GetTypeStatic());
    Component* component = gameObject->GetComponentPtrAtIndex(1);
    EXPECT_EQ(component->GetType(), &MarkerComponent::GetTypeStatic());
    EXPECT_EQ(component->GetGameObjectPtr(), gameObject);
    // Creation logs this refusal as an error, while the add call used by scripts, tested further
    // down, logs its own as plain messages.
    EXPECT_EQ(CountLogged(kLogTypeError, "Can't add component 'MarkerComponent' to Crate because such a component is "
                                         "already added to the game object!"),
              1);
}

TEST_F(ScriptedCreationTest, NullNameCreatesNewGameObjectWithExactlyOneTransform)
{
    GameObject* gameObject = Track(CreateGameObjectFromScript(nullptr));
    ASSERT_NE(gameObject, nullptr);
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        Track(gameObject->GetComponentPtrAtIndex(i));
    EXPECT_STREQ(gameObject->GetName(), "New Game Object");
    ASSERT_EQ(gameObject->GetComponentCount(), 1u);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0)->GetType(), &Transform::GetTypeStatic());
    // The cached or searched Transform has to be the very component in slot 0, not a second one.
    EXPECT_EQ(gameObject->QueryTransform(), gameObject->GetComponentPtrAtIndex(0));
    // Checked before the refused add that follows, while the list must still be empty.
    EXPECT_TRUE(Logged().empty());

    // A second Transform is refused.
    EXPECT_EQ(AddComponentFromScriptByName(*gameObject, "Transform"), nullptr);
    // The refusal leaves the object as it was, with its single Transform.
    EXPECT_EQ(gameObject->GetComponentCount(), 1u);

    GameObject* named = Track(CreateGameObjectFromScript("Lamp"));
    for (uint32_t i = 0; i < named->GetComponentCount(); ++i)
        Track(named->GetComponentPtrAtIndex(i));
    EXPECT_STREQ(named->GetName(), "Lamp");
}

// One refused name and the exact message it has to produce.
struct ByNameCase
{
    const char* className;
    const char* logged;
};

class ScriptedAddByNameTest : public ScriptedCreationTest, public testing::WithParamInterface<ByNameCase>
{
};

TEST_P(ScriptedAddByNameTest, RefusalIsLoggedAsPlainMessageAndAnsweredWithNull)
{
    GameObject* gameObject = NewGameObject();
    // Drops what setup and creation may have logged, so that the failure output shows the line
    // that belongs to the add call.
    Logged().clear();
    EXPECT_EQ(AddComponentFromScriptByName(*gameObject, GetParam().className), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 0u);
    // If the count is wrong, the first recorded line is printed with its type, which tells a
    // changed text from a changed severity.
    EXPECT_EQ(CountLogged(kLogTypeLog, GetParam().logged), 1)
        << (Logged().empty() ? std::string() : Logged()[0].text + " type " + std::to_string(Logged()[0].type));
}

// The engine namespace is taken off before the message is written: both "Nope" and
// "OrvexEngine.Nope" are reported as 'Nope'. The last two names belong to existing classes, which
// fail for being abstract or for not being a component.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedAddByNameTest,
    testing::Values(ByNameCase{"Nope", "Can't add component because class 'Nope' doesn't exist!"},
                    ByNameCase{"OrvexEngine.Nope", "Can't add component because class 'Nope' doesn't exist!"},
                    ByNameCase{"Behaviour", "Cannot add component of type 'Behaviour' because it is abstract. Add "
                                            "component of type that is derived from 'Behaviour' instead."},
                    ByNameCase{"GameObject", "Can't add component because 'GameObject' is not derived from "
                                             "Component."}));

TEST_F(ScriptedCreationTest, AddByNameReturnsTheAttachedComponent)
{
    GameObject* gameObject = NewGameObject();
    // The qualified engine name is used here, and it must find the same native class as the plain
    // one.
    Component* component = Track(AddComponentFromScriptByName(*gameObject, "OrvexEngine.MarkerComponent"));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), component);
}

// One managed type that cannot be added. A null name stands for passing no type at all; otherwise
// the namespace also decides which image the class is taken from.
struct ByTypeCase
{
    const char* nameSpace;
    const char* name;
    LogType type;
    const char* logged;
};

class ScriptedAddByTypeTest : public ScriptedCreationTest, public testing::WithParamInterface<ByTypeCase>
{
};

TEST_P(ScriptedAddByTypeTest, RefusedTypeLogsItsMessageAndAddsNothing)
{
    const ByTypeCase& testCase = GetParam();
    GameObject* gameObject = NewGameObject();
    MonoImage* image = std::string(testCase.nameSpace) == "OrvexEngine" ? EngineImage() : GameImage();
    MonoObject* systemType =
        testCase.name != nullptr ? SystemTypeOf(image, testCase.nameSpace, testCase.name) : nullptr;
    // Cleared after the type lookup, because the test also demands that the whole list holds
    // exactly one line.
    Logged().clear();

    EXPECT_EQ(AddComponentFromScriptByType(*gameObject, systemType), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 0u);
    EXPECT_EQ(CountLogged(testCase.type, testCase.logged), 1)
        << (Logged().empty() ? std::string() : Logged()[0].text + " type " + std::to_string(Logged()[0].type));
    EXPECT_EQ(Logged().size(), 1u);
    // The type has to be turned down before a MonoScript is made for it; one left behind would
    // show up here.
    EXPECT_EQ(CountScripts(), 0u);
}

// The severity differs by case. A missing type and a class that is no engine type give warnings,
// MonoBehaviour itself gives an error, and GameObject gets as far as the add path, whose refusals
// are plain messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedAddByTypeTest,
    testing::Values(
        ByTypeCase{"", nullptr, kLogTypeWarning, "AddComponent asking for invalid type"},
        ByTypeCase{"OrvexEngine", "MonoBehaviour", kLogTypeError,
                   "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour "
                   "and add it instead."},
        ByTypeCase{"OrvexGame", "PlainThing", kLogTypeWarning,
                   "AddComponent asking for \"PlainThing\" which is not a Orvex engine type."},
        // An engine class that is no component: found, then refused by the add path.
        ByTypeCase{"OrvexEngine", "GameObject", kLogTypeLog,
                   "Can't add component because 'GameObject' is not derived from Component."}));

TEST_F(ScriptedCreationTest, DerivedScriptClassIsAddedAsMonoBehaviourSharingOneScript)
{
    GameObject* gameObject = NewGameObject();
    MonoObject* playerType = SystemTypeOf(GameImage(), "OrvexGame", "Player");
    MonoClass* playerClass = g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", "Player");

    // The same script class is added twice on purpose. Both adds succeed, unlike a second
    // MarkerComponent, and the two behaviours must end up with one script between them.
    Component* first = Track(AddComponentFromScriptByType(*gameObject, playerType));
    Component* second = Track(AddComponentFromScriptByType(*gameObject, playerType));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);

    // Whatever the managed class is, the native component is a MonoBehaviour. The managed class is
    // kept beside it, which is why the cast comes after this check.
    ASSERT_EQ(first->GetType(), &MonoBehaviour::GetTypeStatic());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(first);
    EXPECT_EQ(behaviour->GetScriptClass(), playerClass);
    ASSERT_NE(behaviour->GetScript(), nullptr);
    EXPECT_STREQ(behaviour->GetScript()->GetName(), "Player");
    EXPECT_EQ(static_cast<MonoBehaviour*>(second)->GetScript(), behaviour->GetScript());
    EXPECT_EQ(CountScripts(), 1u);
    // A lookup by class gives the same script the behaviours hold, so adding went through the
    // manager and did not make a private one.
    EXPECT_EQ(GetMonoManager().FindScript(playerClass), behaviour->GetScript());
}

TEST_F(ScriptedCreationTest, DestroyedScriptObjectIsMadeAnewOnNextUse)
{
    MonoClass* playerClass = g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", "Player");
    MonoScript* script = GetMonoManager().FindOrCreateScript(playerClass);
    ASSERT_NE(script, nullptr);
    // Destroyed without telling the manager. Its next lookup has to notice that the script is gone
    // and not return the old pointer.
    DestroyObjectHighLevel(script, true);
    EXPECT_EQ(GetMonoManager().FindScript(playerClass), nullptr);
    MonoScript* again = GetMonoManager().FindOrCreateScript(playerClass);
    ASSERT_NE(again, nullptr);
    // The new script may lie at the address of the old one, so the test compares its class and the
    // number of live scripts, not the two pointers.
    EXPECT_EQ(again->GetClass(), playerClass);
    EXPECT_EQ(CountScripts(), 1u);
    // Without a class there is nothing to make a script for, and the answer is null.
    EXPECT_EQ(GetMonoManager().FindOrCreateScript(nullptr), nullptr);
}

TEST_F(ScriptedCreationTest, CopyScriptFromTakesTheScriptElseTheClass)
{
    MonoClass* playerClass = g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", "Player");
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* source = static_cast<MonoBehaviour*>(
        Track(AddComponentFromScriptByType(*gameObject, SystemTypeOf(GameImage(), "OrvexGame", "Player"))));
    ASSERT_NE(source, nullptr);

    // Lives on the stack and ends with the test, so it is not passed to Track. Destroying it in
    // TearDown would free memory that was never allocated.
    MonoBehaviour copy(kMemBaseObject, kObjectCreateCallerRegisters);
    copy.CopyScriptFrom(*source);
    EXPECT_EQ(copy.GetScript(), source->GetScript());
    EXPECT_EQ(copy.GetScriptClass(), playerClass);

    MonoBehaviour classOnly(kMemBaseObject, kObjectCreateCallerRegisters);
    // Given a class but no script, which is the second case: the copy has to take over the class
    // and must not make up a script for it.
    classOnly.SetScriptClass(playerClass);
    MonoBehaviour fromClass(kMemBaseObject, kObjectCreateCallerRegisters);
    fromClass.CopyScriptFrom(classOnly);
    EXPECT_EQ(fromClass.GetScript(), nullptr);
    EXPECT_EQ(fromClass.GetScriptClass(), playerClass);
}

TEST_F(ScriptedCreationTest, ScriptClassesAreFoundByNameWithOrWithoutTheirNamespace)
{
    MonoClass* playerClass = g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", "Player");
    GameObject* gameObject = NewGameObject();
    // Both spellings must lead to the same class, so the two adds give two behaviours but, as
    // checked after the loop, a single script.
    for (const char* name : {"Player", "OrvexGame.Player"})
    {
        Component* added = Track(AddComponentFromScriptByName(*gameObject, name));
        ASSERT_NE(added, nullptr) << name;
        ASSERT_EQ(added->GetType(), &MonoBehaviour::GetTypeStatic());
        EXPECT_EQ(static_cast<MonoBehaviour*>(added)->GetScriptClass(), playerClass);
    }
    EXPECT_EQ(CountScripts(), 1u);
    EXPECT_TRUE(Logged().empty());
    // Script behaviours are named by their script class.
    Component* player = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
    // The display name uses the short class name, while the debug string gives the name of the
    // game object and the class with its namespace.
    EXPECT_STREQ(GetComponentDisplayName(*player).c_str(), "Player (Script)");
    EXPECT_STREQ(GetObjectDebugString(player).c_str(), "Holder (OrvexGame.Player)");

    // A wrong namespace, a class that is no script.
    for (const char* name : {"Elsewhere.Player", "PlainThing"})
    {
        // Emptied in each round, so that every name is matched against its own message only.
        Logged().clear();
        EXPECT_EQ(AddComponentFromScriptByName(*gameObject, name), nullptr) << name;
        // PlainThing exists in the game image but is no script, and it gets the same answer as an
        // unknown class. Unlike the engine's namespace, a foreign one stays in the reported name.
        EXPECT_EQ(
            CountLogged(kLogTypeLog, std::string("Can't add component because class '") + name + "' doesn't exist!"), 1)
            << name;
    }
    // Still the two behaviours added at the start; the refused names attached nothing.
    EXPECT_EQ(gameObject->GetComponentCount(), 2u);
}

TEST_F(ScriptedCreationTest, InstantiatedScriptBehaviourKeepsItsScript)
{
    GameObject* gameObject = Track(CreateGameObjectFromScript("Hero"));
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        Track(gameObject->GetComponentPtrAtIndex(i));
    MonoBehaviour* source = static_cast<MonoBehaviour*>(
        Track(AddComponentFromScriptByType(*gameObject, SystemTypeOf(GameImage(), "OrvexGame", "Player"))));
    ASSERT_NE(source, nullptr);

    // Instantiating a component copies the whole game object around it and returns the matching
    // component of the copy. The new object is therefore reached through the result and has to be
    // noted for cleanup along with its components.
    MonoBehaviour* copy = static_cast<MonoBehaviour*>(InstantiateObject(*source));
    ASSERT_NE(copy, nullptr);
    GameObject* copiedObject = Track(copy->GetGameObjectPtr());
    for (uint32_t i = 0; i < copiedObject->GetComponentCount(); ++i)
        Track(copiedObject->GetComponentPtrAtIndex(i));
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copiedObject->GetName(), "Hero(Clone)");
    // The copy shares the script instead of duplicating it, which the count of one script
    // confirms.
    EXPECT_EQ(copy->GetScript(), source->GetScript());
    EXPECT_EQ(copy->GetScriptClass(), source->GetScriptClass());
    EXPECT_EQ(CountScripts(), 1u);
}

TEST_F(ScriptedCreationTest, ScriptBehaviourJoinsTheListsOfTheMessagesItsClassDefines)
{
    MonoClass* ticker = g_MonoFunctions.mono_class_from_name(GameImage(), "OrvexGame", "Ticker");
    int32_t zero = 0;
    // Static fields keep their values for as long as the Mono domain lives, so the counters are
    // set to zero and not assumed to be.
    MonoTestSupport::SetStatic(ticker, "updates", &zero);
    MonoTestSupport::SetStatic(ticker, "lateUpdates", &zero);
    GameObject* gameObject = NewGameObject();
    gameObject->Activate();
    Component* own = Track(AddComponentFromScriptByName(*gameObject, "Ticker"));
    Component* inherited = Track(AddComponentFromScriptByName(*gameObject, "DerivedTicker"));
    Component* thrower = Track(AddComponentFromScriptByName(*gameObject, "Thrower"));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(inherited, nullptr);
    ASSERT_NE(thrower, nullptr);

    // The exception is logged and the walk goes on to the next behaviour.
    GetBehaviourManager().Update();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    // Ticker and DerivedTicker each add one to both counters, which makes 2. The second one shows
    // that a message method inherited from a base class counts as defined. The fixed update
    // changes neither counter.
    EXPECT_EQ(GetStatic<int32_t>(ticker, "updates", -1), 2);
    EXPECT_EQ(GetStatic<int32_t>(ticker, "lateUpdates", -1), 2);
    int thrown = 0;
    // The logged exception carries more text than its message, so the line is searched and not
    // compared as a whole.
    for (const LoggedLine& line : Logged())
        thrown += line.text.find("thrown from Update") != std::string::npos;
    EXPECT_EQ(thrown, 1);

    // Disabled, a behaviour leaves its lists.
    own->SetEnabled(false);
    GetBehaviourManager().Update();
    // Only the derived ticker still runs, so the counter goes from 2 to 3. If the disabled one had
    // stayed in the list, it would be 4.
    EXPECT_EQ(GetStatic<int32_t>(ticker, "updates", -1), 3);
}

TEST_F(ScriptedCreationTest, WrapperIsOfTheScriptOrEngineClassAndPointsBack)
{
    GameObject* gameObject = NewGameObject();
    Component* player =
        Track(AddComponentFromScriptByType(*gameObject, SystemTypeOf(GameImage(), "OrvexGame", "Player")));
    ASSERT_NE(player, nullptr);

    MonoObject* wrapper = Scripting::ScriptingWrapperFor(player);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(wrapper)), "Player");
    // Asking again returns the same managed object, so script code can compare references to one
    // component.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(player), wrapper);
    // The first field after the Mono object header holds the native pointer. Native code reads it
    // at this fixed offset, so the field has to stay first in the managed class.
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kMonoFirstFieldOffset), player);

    MonoObject* gameObjectWrapper = Scripting::ScriptingWrapperFor(gameObject);
    ASSERT_NE(gameObjectWrapper, nullptr);
    EXPECT_STREQ(g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(gameObjectWrapper)),
                 "GameObject");
    MonoClass* objectClass = g_MonoFunctions.mono_class_from_name(EngineImage(), "OrvexEngine", "Object");
    // The managed side is asked as well, to show that it sees the same link. The 0 is the number
    // of parameters of the method.
    MonoMethod* hasNative = g_MonoFunctions.mono_class_get_method_from_name(objectClass, "HasNativeObject", 0);
    ASSERT_NE(hasNative, nullptr);
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(hasNative, gameObjectWrapper, nullptr, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(result)));
    // A null native object has no wrapper, so null comes back as null.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(nullptr), nullptr);
}

TEST(ScriptingClasses, ClassQueriesFollowTheManagedHierarchy)
{
    MonoImage* engine = EngineImage();
    MonoImage* game = GameImage();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(game, nullptr);
    MonoClass* monoBehaviour = g_MonoFunctions.mono_class_from_name(engine, "OrvexEngine", "MonoBehaviour");
    MonoClass* component = g_MonoFunctions.mono_class_from_name(engine, "OrvexEngine", "Component");
    MonoClass* player = g_MonoFunctions.mono_class_from_name(game, "OrvexGame", "Player");
    MonoClass* plain = g_MonoFunctions.mono_class_from_name(game, "OrvexGame", "PlainThing");
    // The query follows the whole chain of base classes: Player counts as a subclass of
    // MonoBehaviour and also of Component further up. A null on either side gives false.
    EXPECT_TRUE(Scripting::IsSubclassOf(player, monoBehaviour));
    EXPECT_TRUE(Scripting::IsSubclassOf(player, component));
    EXPECT_FALSE(Scripting::IsSubclassOf(plain, monoBehaviour));
    EXPECT_FALSE(Scripting::IsSubclassOf(nullptr, monoBehaviour));
    EXPECT_FALSE(Scripting::IsSubclassOf(player, nullptr));
    // Goes from the class to its System.Type object and back, which must end at the same class
    // pointer.
    MonoObject* playerType = reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
        g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(player)));
    EXPECT_EQ(Scripting::ClassFromSystemType(playerType), player);
    EXPECT_EQ(Scripting::ClassFromSystemType(nullptr), nullptr);
    EXPECT_STREQ(Scripting::GetClassName(player), "Player");
}

TEST(ApplicationInfo, VersionIsTheSettingsBundleVersion)
{
    CreateApplicationInfo();
    ASSERT_NE(GetApplicationInfo(), nullptr);
    // The object has to start on a 16 byte boundary, so its address leaves no remainder.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetApplicationInfo()) % 16, 0u);
    // No settings have been installed at this point, so the version has no characters.
    EXPECT_EQ(GetApplicationVersion(GetApplicationInfo()).size(), 0u);

    // The settings live on the stack and are installed by address, so they have to be taken out
    // again before the test returns.
    PlayerSettingsView settings;
    settings.bundleVersion = "2.4.1b";
    SetPlayerSettingsView(&settings);
    EXPECT_STREQ(GetApplicationVersion(GetApplicationInfo()).c_str(), "2.4.1b");
    // The version comes from the installed settings and not from the info object, so a null info
    // gives the same text.
    EXPECT_STREQ(GetApplicationVersion(nullptr).c_str(), "2.4.1b");
    SetPlayerSettingsView(nullptr);
    DestroyApplicationInfo();
    // Destroying also resets the global pointer, so a later caller gets null and not a dangling
    // address.
    EXPECT_EQ(GetApplicationInfo(), nullptr);
}
