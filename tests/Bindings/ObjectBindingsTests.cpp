/*
 * Exercises the managed-to-native object bindings from C++. The tests call static methods of the
 * managed BindingProbe and LookupProbe classes, or invoke members on a wrapper, then check the
 * returned text, pointer or unboxed value against the native objects. Managed exceptions are
 * mostly compared as "Type: message" text, so one string comparison covers success and failure
 * alike. The tests share a holder game object with a Stepper script, which the fixture sets up
 * anew for each test, and objects made outside its helpers have their instance IDs appended to
 * m_Made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

class ObjectBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check AddScript would go on to dereference a holder that may not have been made.
        if (HasFatalFailure())
            return;
        m_Stepper = AddScript(*m_Holder, "Stepper");
    }

    MonoObject* HolderWrapper() { return Scripting::ScriptingWrapperFor(m_Holder); }

    // Works only for BindingProbe methods whose result Text can turn into a string. Managed
    // objects go into the argument list as the pointer itself and value types as the address of a
    // local, as Mono's invoke expects.
    std::string Probe(const char* method, std::vector<void*> arguments)
    {
        return Text(CallStatic("BindingProbe", method, arguments));
    }

    MonoBehaviour* m_Stepper = nullptr;
};

TEST_F(ObjectBindingsTest, SettingATagLogsWhatComparingRaises)
{
    // A null setLogged marks a tag that can be set: nothing may be logged and reading the tag back
    // must give the same name. Otherwise setting still returns "ok" and only logs, while comparing
    // with the same bad tag throws.
    const struct
    {
        const char* tag;
        const char* setLogged;
        const char* compared;
    } cases[] = {
        {nullptr, "Tag: tag name is null.", "NullReferenceException: Tag: tag name is null."},
        {"Nope", "Tag: Nope is not defined.", "OrvexException: Tag: Nope is not defined."},
        {"Finish", nullptr, "True"},
        {"Untagged", nullptr, "True"},
    };
    // The cases run in order on one holder. "Finish" compares as True because the same iteration
    // has just set it, and the last case puts the holder back to "Untagged".
    for (const auto& testCase : cases)
    {
        MonoString* tag = testCase.tag != nullptr ? String(testCase.tag) : nullptr;
        // A fresh capture per iteration keeps one case's message out of the next case's count.
        LogCapture log;
        EXPECT_EQ(Probe("SetTag", {HolderWrapper(), tag}), "ok");
        if (testCase.setLogged != nullptr)
        {
            // Must be fatal, since the next line reads element 0. That line compares just the
            // prefix, so whatever the log appends to the message does not matter.
            ASSERT_EQ(log.Get().size(), 1u) << testCase.setLogged;
            EXPECT_EQ(log.Get()[0].substr(0, std::strlen(testCase.setLogged)), testCase.setLogged);
        }
        else
        {
            EXPECT_TRUE(log.Get().empty());
            EXPECT_EQ(Probe("GetTag", {HolderWrapper()}), testCase.tag);
        }
        EXPECT_EQ(Probe("CompareTag", {HolderWrapper(), tag}), testCase.compared)
            << (testCase.tag ? testCase.tag : "null");
    }
}

TEST_F(ObjectBindingsTest, ComponentsWithoutGameObjectAndBehavioursMadeWithNewAreRefused)
{
    EXPECT_EQ(Probe("TransformOf", {Scripting::ScriptingWrapperFor(m_Stepper)}), "transform");
    // Produced directly instead of through AddScript, so the behaviour has a script class but
    // belongs to no game object.
    Object* detached = Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    static_cast<MonoBehaviour*>(detached)->SetScriptByClass(FixtureClass("Stepper"), nullptr);
    // No game object owns this behaviour, so its ID has to be recorded separately.
    m_Made.push_back(detached->GetInstanceID());
    EXPECT_EQ(Probe("TransformOf", {Scripting::ScriptingWrapperFor(detached)}),
              "OrvexException: The component is not attached to any game object!");
    EXPECT_EQ(Probe("StartOnNew", {}), "ArgumentException: Coroutines can only be started from a MonoBehaviour");
}

TEST_F(ObjectBindingsTest, MainThreadCheckPrimitivesAndDestroyOfNull)
{
    EXPECT_EQ(Probe("EnsureMainThreadHere", {}), "ok");
    EXPECT_EQ(Probe("EnsureMainThreadFromWorker", {}),
              "OrvexException: EnsureRunningOnMainThread can only be called from the main thread");
    // A value type is passed by address, so this must be a local that outlives the call. The
    // result is a boxed bool, which is checked for null before it is unboxed.
    int32_t unknownKind = 6;
    MonoObject* isNull = CallStatic("BindingProbe", "PrimitiveIsNull", {&unknownKind});
    ASSERT_NE(isNull, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(isNull)));
    EXPECT_EQ(Probe("DestroyNull", {}), "ok");
}

TEST_F(ObjectBindingsTest, InstanceIDOffsetIsWhereEveryObjectKeepsItsID)
{
    MonoObject* offset = CallStatic("BindingProbe", "InstanceIDOffset");
    ASSERT_NE(offset, nullptr);
    const int32_t value = *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(offset));
    EXPECT_EQ(value, 8);
    // The casts give the list a single element type and also make the offset count from the Object
    // base, whatever the derived class's layout is.
    for (Object* object : {static_cast<Object*>(m_Holder), static_cast<Object*>(m_Stepper)})
    {
        int32_t stored = 0;
        // Copying the bytes avoids reading an int32_t through an unrelated pointer type.
        std::memcpy(&stored, reinterpret_cast<const char*>(object) + value, sizeof(stored));
        EXPECT_EQ(stored, object->GetInstanceID());
    }
}

TEST_F(ObjectBindingsTest, ToStringNamesTheObjectAndItsManagedClass)
{
    EXPECT_EQ(Probe("Describe", {HolderWrapper()}), "Holder (OrvexEngine.GameObject)");
    // A component has no name of its own here: it reports its game object's name followed by its
    // own managed class.
    EXPECT_EQ(Probe("Describe", {Scripting::ScriptingWrapperFor(m_Stepper)}), "Holder (OrvexBehaviourFixture.Stepper)");
}

TEST_F(ObjectBindingsTest, FindNamesActiveGameObjectsByPathFromAnyAncestorOrFromARoot)
{
    // Car -> Wheel; Garage -> Car -> Wheel; Hidden (inactive) -> Lamp
    GameObject* car = NewGameObject("Car");
    GameObject* wheel = NewGameObject("Wheel", car);
    GameObject* garage = NewGameObject("Garage");
    GameObject* parkedCar = NewGameObject("Car", garage);
    GameObject* parkedWheel = NewGameObject("Wheel", parkedCar);
    GameObject* hidden = NewGameObject("Hidden");
    NewGameObject("Lamp", hidden);
    // Only the parent is deactivated, yet "Hidden/Lamp" must fail as well, because an inactive
    // ancestor makes the child inactive in the hierarchy.
    hidden->Deactivate(0);

    // Any listed object is a valid answer, and an empty list means null is expected. "Car/Wheel"
    // accepts two because a relative path may begin below a root: it fits both the root Car and
    // the one under Garage. A leading slash pins the first name to a root, so "/Wheel" finds
    // nothing.
    const struct
    {
        const char* path;
        std::vector<GameObject*> accepted;
    } cases[] = {
        {"/Car/Wheel", {wheel}},
        {"Garage/Car/Wheel", {parkedWheel}},
        {"/Garage/Car", {parkedCar}},
        {"Car/Wheel", {wheel, parkedWheel}},
        {"/Car", {car}},
        {"Garage", {garage}},
        {"/Wheel", {}},
        {"/Garage/Wheel", {}},
        {"Car/Nope", {}},
        {"Hidden", {}},
        {"Hidden/Lamp", {}},
        {"", {}},
        {"/", {}},
    };
    for (const auto& testCase : cases)
    {
        MonoObject* found = CallStatic("LookupProbe", "Find", {String(testCase.path)});
        GameObject* native = static_cast<GameObject*>(Scripting::GetCachedNativePointer(found));
        // On an expected miss only the managed result is tested; the native pointer matters just
        // for the hits.
        if (testCase.accepted.empty())
            EXPECT_EQ(found, nullptr) << testCase.path;
        else
            EXPECT_NE(std::find(testCase.accepted.begin(), testCase.accepted.end(), native), testCase.accepted.end())
                << testCase.path;
    }
}

TEST_F(ObjectBindingsTest, FindingByTagSeesActiveGameObjectsAndRaisesForBadTags)
{
    const uint16_t finish = static_cast<uint16_t>(GetTagManager()->StringToTag("Finish"));
    for (const char* name : {"Goal", "Flag", "Stored"})
        NewGameObject(name)->SetTag(finish);
    // The index relies on how many IDs NewGameObject records per object. The table below expects
    // Flag and Goal but not Stored, so the second-to-last ID has to be that of Stored.
    static_cast<GameObject*>(FindObjectInInstanceIDMap(m_Made[m_Made.size() - 2]))->Deactivate(0);

    // A null first means that any object in the full list will do, as the order of the search is
    // not fixed. "Respawn" is a defined tag that nothing carries, so it gives null and an empty
    // list instead of an exception.
    const struct
    {
        const char* tag;
        const char* first;
        const char* all;
    } cases[] = {
        {"Finish", nullptr, "GameObject:Flag,Goal"},
        {"Untagged", nullptr, "GameObject:Holder"},
        {"Respawn", "null", "GameObject:"},
        {nullptr, "NullReferenceException: Tag: tag name is null.", "NullReferenceException: Tag: tag name is null."},
        {"Nope", "OrvexException: Tag: Nope is not defined.", "OrvexException: Tag: Nope is not defined."},
    };
    for (const auto& testCase : cases)
    {
        MonoString* tag = testCase.tag != nullptr ? String(testCase.tag) : nullptr;
        const std::string all = Text(CallStatic("LookupProbe", "FindAllWithTag", {tag}));
        EXPECT_EQ(all, testCase.all) << (testCase.tag ? testCase.tag : "null");
        const std::string first = Text(CallStatic("LookupProbe", "FindWithTag", {tag}));
        if (testCase.first != nullptr)
            EXPECT_EQ(first, testCase.first);
        else
            EXPECT_NE(all.find(first), std::string::npos) << first << " is not among " << all;
    }
}

TEST_F(ObjectBindingsTest, InstantiateAtAPosePlacesTheCopyInTheWorldUnderItsParent)
{
    GameObject* parent = NewGameObject("Parent");
    static_cast<Transform*>(parent->QueryTransform())->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    MonoObject* noParent = nullptr;
    struct Placement
    {
        MonoObject* parent;
        Transform* expectedParent;
    };
    // The same pose is requested without a parent and then under one at x = 10; the world position
    // must come out the same both times.
    for (const Placement& placement :
         {Placement{noParent, nullptr}, Placement{Scripting::ScriptingWrapperFor(parent->QueryTransform()),
                                                  static_cast<Transform*>(parent->QueryTransform())}})
    {
        float x = 1.0f, y = 2.0f, z = 3.0f;
        MonoObject* copy = CallStatic("LookupProbe", "Place", {HolderWrapper(), &x, &y, &z, placement.parent});
        GameObject* clone = static_cast<GameObject*>(Scripting::GetCachedNativePointer(copy));
        ASSERT_NE(clone, nullptr);
        m_Made.push_back(clone->GetInstanceID());
        EXPECT_STREQ(clone->GetName(), "Holder(Clone)");
        Transform* transform = static_cast<Transform*>(clone->QueryTransform());
        EXPECT_EQ(transform->GetParent(), placement.expectedParent);
        const Vector3f position = transform->GetPosition();
        EXPECT_NEAR(position.x, 1.0f, 1e-4f);
        EXPECT_NEAR(position.y, 2.0f, 1e-4f);
        EXPECT_NEAR(position.z, 3.0f, 1e-4f);
        const Quaternionf rotation = transform->GetRotation();
        // 0.7071 is the sine and cosine of 45 degrees, so the copy is turned by 90 degrees about
        // z. Absolute values are compared because a quaternion and its negation are the same
        // rotation.
        EXPECT_NEAR(std::fabs(rotation.z), 0.70710677f, 1e-4f);
        EXPECT_NEAR(std::fabs(rotation.w), 0.70710677f, 1e-4f);
        // The script came along and is awake.
        ASSERT_EQ(clone->GetComponentCount(), 2u);
        EXPECT_NE(static_cast<MonoBehaviour*>(clone->GetComponentPtrAtIndex(1))->GetInstance(), nullptr);
    }
    // The parent sits at x = 10 and the copy at world x = 1, so the local x is 1 - 10 = -9.
    EXPECT_NEAR(static_cast<Transform*>(parent->QueryTransform())->GetChild(0)->GetLocalPosition().x, -9.0f, 1e-4f);

    // A parent whose native object is gone, or no original, copies nothing.
    MonoObject* goneParent = Scripting::ScriptingWrapperFor(NewGameObject("Gone")->QueryTransform());
    // Clearing the cached pointer makes the wrapper look like that of a destroyed object while the
    // native transform still exists.
    Scripting::SetCachedNativePointer(goneParent, nullptr);
    EXPECT_EQ(Text(CallStatic("LookupProbe", "PlaceOutcome", {HolderWrapper(), goneParent})),
              "NullReferenceException: ");
    EXPECT_EQ(Text(CallStatic("LookupProbe", "PlaceOutcome", {nullptr, nullptr})), "NullReferenceException: ");
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), gameObjects);
    // Two copies come from the loop above; a third would mean that a refused call had still cloned
    // the holder.
    EXPECT_EQ(std::count_if(gameObjects.begin(), gameObjects.end(),
                            [](Object* object) { return std::strcmp(object->GetName(), "Holder(Clone)") == 0; }),
              2);
}

TEST_F(ObjectBindingsTest, SceneOfAGameObjectIsItsRootsScene)
{
    GameObject* child = NewGameObject("Child", m_Holder);
    auto handleOf = [](GameObject* gameObject)
    {
        MonoObject* handle = CallStatic("LookupProbe", "SceneHandle", {Scripting::ScriptingWrapperFor(gameObject)});
        // -1 keeps a missing result apart from 0, the handle expected while the root is in no
        // scene.
        return handle != nullptr ? *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(handle)) : -1;
    };
    EXPECT_EQ(handleOf(child), 0);
    Scene* scene = ORVEX_NEW(Scene, kMemSceneManager);
    Transform* root = static_cast<Transform*>(m_Holder->QueryTransform());
    // Only the root is added, so the child can report this handle only by way of its root.
    scene->AddRootTransform(*root);
    EXPECT_NE(scene->GetHandle(), 0);
    EXPECT_EQ(handleOf(child), scene->GetHandle());
    EXPECT_EQ(handleOf(m_Holder), scene->GetHandle());
    // The holder outlives this scene, so it is taken out before the scene is released.
    scene->RemoveRootTransform(*root);
    scene->Release();
}

TEST_F(ObjectBindingsTest, GameObjectMadeWithNewIsTheWrapperOfItsNativeGameObject)
{
    // The cast gives both entries the type const char*; a bare nullptr would stop the list's type
    // from being deduced. The null name stands for the default one.
    for (const char* name : {"Made", static_cast<const char*>(nullptr)})
    {
        MonoObject* made = CallStatic("LookupProbe", "Make", {name != nullptr ? String(name) : nullptr});
        GameObject* native = static_cast<GameObject*>(Scripting::GetCachedNativePointer(made));
        ASSERT_NE(native, nullptr);
        m_Made.push_back(native->GetInstanceID());
        EXPECT_STREQ(native->GetName(), name != nullptr ? name : "New Game Object");
        EXPECT_NE(native->QueryTransform(), nullptr);
        EXPECT_EQ(Scripting::ScriptingWrapperFor(native), made);
    }
}

TEST_F(ObjectBindingsTest, EnabledIsTheBehavioursFlagAndMovesItInAndOutOfItsManagers)
{
    MonoObject* stepper = Scripting::ScriptingWrapperFor(m_Stepper);
    ASSERT_TRUE(m_Stepper->IsAddedToManager());
    // The repeated false checks that disabling twice changes nothing, and the final true that the
    // behaviour is registered again.
    const struct
    {
        bool enabled;
        bool registered;
    } steps[] = {{false, false}, {false, false}, {true, true}};
    for (const auto& step : steps)
    {
        bool value = step.enabled;
        CallOn(stepper, "set_enabled", {&value});
        EXPECT_EQ(m_Stepper->GetEnabled(), step.enabled);
        EXPECT_EQ(m_Stepper->IsAddedToManager(), step.registered);
        MonoObject* read = CallOn(stepper, "get_enabled");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(read)), step.enabled);
        MonoObject* active = CallOn(stepper, "get_isActiveAndEnabled");
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(*static_cast<bool*>(g_MonoFunctions.mono_object_unbox(active)), step.registered);
    }
    // A destroyed behaviour's wrapper raises instead of reaching freed memory.
    Object* detached = Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    static_cast<MonoBehaviour*>(detached)->SetScriptByClass(FixtureClass("Stepper"), nullptr);
    // The wrapper is fetched before the destroy, since afterwards the native pointer may no longer
    // be used.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(detached);
    DestroyObjectHighLevel(detached, true);
    // Climbs two base classes from the wrapper's class to find the getter, so the lookup depends
    // on how deep Stepper's inheritance is.
    MonoClass* behaviour = g_MonoFunctions.mono_class_get_parent(
        g_MonoFunctions.mono_class_get_parent(g_MonoFunctions.mono_object_get_class(wrapper)));
    MonoMethod* getter = g_MonoFunctions.mono_class_get_method_from_name(behaviour, "get_enabled", 0);
    ASSERT_NE(getter, nullptr);
    MonoObject* exception = nullptr;
    // Invoked directly so that the managed exception is handed back through the last argument,
    // where its class can be checked.
    g_MonoFunctions.mono_runtime_invoke(getter, wrapper, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(g_MonoFunctions.mono_class_get_name(g_MonoFunctions.mono_object_get_class(exception)),
                 "NullReferenceException");
}
