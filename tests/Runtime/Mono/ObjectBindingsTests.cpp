#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

class ObjectBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Stepper = AddScript(*m_Holder, "Stepper");
    }

    MonoObject* HolderWrapper() { return Scripting::ScriptingWrapperFor(m_Holder); }

    std::string Probe(const char* method, std::vector<void*> arguments)
    {
        return Text(CallStatic("BindingProbe", method, arguments));
    }

    MonoBehaviour* m_Stepper = nullptr;
};

TEST_F(ObjectBindingsTest, SettingATagLogsWhatComparingRaises)
{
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
    for (const auto& testCase : cases)
    {
        MonoString* tag = testCase.tag != nullptr ? String(testCase.tag) : nullptr;
        LogCapture log;
        EXPECT_EQ(Probe("SetTag", {HolderWrapper(), tag}), "ok");
        if (testCase.setLogged != nullptr)
        {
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
    Object* detached = Object::Produce(&MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    static_cast<MonoBehaviour*>(detached)->SetScriptByClass(FixtureClass("Stepper"), nullptr);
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
    for (Object* object : {static_cast<Object*>(m_Holder), static_cast<Object*>(m_Stepper)})
    {
        int32_t stored = 0;
        std::memcpy(&stored, reinterpret_cast<const char*>(object) + value, sizeof(stored));
        EXPECT_EQ(stored, object->GetInstanceID());
    }
}

TEST_F(ObjectBindingsTest, ToStringNamesTheObjectAndItsManagedClass)
{
    EXPECT_EQ(Probe("Describe", {HolderWrapper()}), "Holder (OrvexEngine.GameObject)");
    EXPECT_EQ(Probe("Describe", {Scripting::ScriptingWrapperFor(m_Stepper)}), "Holder (OrvexBehaviourFixture.Stepper)");
}
