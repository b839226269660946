#pragma once

// The object world with the scripting layer, the player loop's wiring, a time
// manager, a delayed-call manager and a tag manager, for suites whose scripts
// (tests/Runtime/Mono/BehaviourFixture.cs) run coroutines, calls by name and
// the object bindings; every test starts with the active game object
// "Holder". Frames are simulated: each frame runs the fixed-step
// pass, the pass after Update and the end-of-frame pass of the delayed calls,
// one second apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bindings/ObjectBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace ScriptBehaviourSupport
{
inline MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_BEHAVIOUR_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

inline MonoClass* FixtureClass(const char* name)
{
    return FixtureImage() != nullptr
               ? g_MonoFunctions.mono_class_from_name(FixtureImage(), "OrvexBehaviourFixture", name)
               : nullptr;
}

// Calls a static method of a fixture class; exceptions come back as null.
inline MonoObject* CallStatic(const char* className, const char* method, std::vector<void*> arguments = {})
{
    MonoClass* klass = FixtureClass(className);
    MonoMethod* found =
        klass != nullptr
            ? g_MonoFunctions.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size()))
            : nullptr;
    EXPECT_NE(found, nullptr) << className << "." << method;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result =
        g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << method;
    return result;
}

// Calls an instance method on the object; its result.
inline MonoObject* CallOn(MonoObject* target, const char* method, std::vector<void*> arguments = {})
{
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(target);
    MonoMethod* found = nullptr;
    for (MonoClass* walk = klass; walk != nullptr && found == nullptr;
         walk = g_MonoFunctions.mono_class_get_parent(walk))
        found = g_MonoFunctions.mono_class_get_method_from_name(walk, method, static_cast<int>(arguments.size()));
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result =
        g_MonoFunctions.mono_runtime_invoke(found, target, arguments.empty() ? nullptr : arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

inline std::string Text(MonoObject* text)
{
    return MonoTestSupport::Text(text);
}

inline MonoString* String(const char* text)
{
    return g_MonoFunctions.mono_string_new_wrapper(text);
}

// Whether a captured message contains the text.
inline bool Logged(const LogCapture& log, const std::string& text)
{
    for (const std::string& message : log.Get())
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

// The journal's entries since the last drain, comma-separated.
inline std::string Drain()
{
    return Text(CallStatic("Journal", "Drain"));
}

// Collects, waits for the finalizers and frees the coroutine records they
// queued, so that records of earlier tests do not go in the middle of a
// test that counts them.
inline void SettleFinalizedCoroutines()
{
    Scripting::CollectGarbage(Scripting::GetMaxGCGeneration());
    ScriptingMethod wait = Scripting::FindCorlibMethod("GC", "System", "WaitForPendingFinalizers");
    if (wait)
    {
        ManagedMethodCall call(wait);
        call.Invoke(nullptr);
    }
    Coroutine::ReleaseFinalized();
}

inline MonoObject* SystemTypeOf(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
        g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(klass)));
}
} // namespace ScriptBehaviourSupport

class ScriptBehaviourTest : public EngineFixture
{
protected:
    // Scripts resolve through the script manager of slot 5.
    MonoManager* m_ScriptManager = nullptr;

    void SetUp() override
    {
        ASSERT_NE(ScriptBehaviourSupport::FixtureImage(), nullptr);
        InstallPlayerWiringEntry("playerloop");
        StartObjectModel();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        m_ScriptManager = MonoTestSupport::MakeMonoManager();
        // Message parameters are checked against the engine-type tables.
        m_ScriptManager->RebuildTypeClassTables();
        RegisterBindingsOnce();
        MakeManager(kTimeManagerSlot, TimeManager::GetTypeStatic());
        MakeManager(kDelayedCallManagerSlot, DelayedCallManager::GetTypeStatic());
        MakeManager(kTagManagerSlot, TagManager::GetTypeStatic());
        GetTagManager()->Reset();
        SetFrame(1);
        ScriptBehaviourSupport::Drain();
        m_Holder = NewGameObject("Holder");
    }

    void TearDown() override
    {
        for (bool components : {true, false})
            for (int32_t id : m_Made)
            {
                Object* object = FindObjectInInstanceIDMap(id);
                if (object != nullptr && object->IsDerivedFrom(Component::GetTypeStatic()) == components &&
                    !object->IsDerivedFrom(Transform::GetTypeStatic()))
                    DestroyObjectHighLevel(object, true);
            }
        std::vector<Object*> scripts;
        Object::FindObjectsOfType(MonoScript::GetTypeStatic(), scripts);
        for (Object* script : scripts)
            DestroyObjectHighLevel(script, true);
        for (int32_t slot : {kDelayedCallManagerSlot, kTagManagerSlot, kTimeManagerSlot})
            if (Object* manager = GetManagerFromTable(slot))
                DestroyAndFreeObject(manager);
        if (m_ScriptManager != nullptr)
            DestroyObjectHighLevel(m_ScriptManager, true);
        m_ScriptManager = nullptr;
        CleanupScripting();
        StopObjectModel();
        UninstallPlayerWiringEntry("playerloop");
    }

    static void RegisterBindingsOnce()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        RegisterObjectBindings();
        RegisterGameObjectBindings();
        RegisterComponentBindings();
        RegisterBehaviourBindings();
        RegisterMonoBehaviourBindings();
        RegisterCoroutineBindings();
    }

    static void MakeManager(int32_t slot, const RuntimeTypeRecord& type)
    {
        SetManagerInContext(slot, Object::Produce(&type, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // The clock at second `frame` of frame `frame`.
    static void SetFrame(int32_t frame)
    {
        const double time = frame;
        GetTimeManager().SetTime(time, time, time, frame);
    }

    GameObject* NewGameObject(const char* name, GameObject* parent = nullptr)
    {
        const char* const components[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), components);
        m_Made.push_back(gameObject->GetInstanceID());
        m_Made.push_back(gameObject->QueryTransform()->GetInstanceID());
        if (parent != nullptr)
            static_cast<Transform*>(gameObject->QueryTransform())
                ->SetParent(static_cast<Transform*>(parent->QueryTransform()));
        return gameObject;
    }

    // A script behaviour of the fixture class on the game object.
    MonoBehaviour* AddScript(GameObject& gameObject, const char* className)
    {
        CoreString error;
        Component* component =
            AddComponentByClassName(gameObject, (CoreString("OrvexBehaviourFixture.") + className).c_str(), &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        if (component == nullptr)
            return nullptr;
        m_Made.push_back(component->GetInstanceID());
        return static_cast<MonoBehaviour*>(component);
    }

    std::vector<int32_t> m_Made;
    // An active game object every test starts with.
    GameObject* m_Holder = nullptr;
};
