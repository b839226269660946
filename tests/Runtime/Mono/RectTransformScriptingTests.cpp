#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using MonoTestSupport::EngineImage;

class RectTransformScriptingTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(EngineImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        m_Manager = MonoTestSupport::MakeMonoManager();
        m_Managed = g_MonoFunctions.mono_class_from_name(EngineImage(), "OrvexEngine", "RectTransform");
        ASSERT_NE(m_Managed, nullptr);
        int32_t zero = 0;
        SetStatic("reapplyCount", &zero);
        SetStatic("lastDriven", nullptr);
        m_Rect = static_cast<RectTransform*>(
            Object::Produce(&RectTransform::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        ASSERT_NE(m_Rect, nullptr);
    }

    void TearDown() override
    {
        DestroyAndFreeObject(m_Rect);
        DestroyAndFreeObject(m_Manager);
        CleanupScripting();
        StopObjectModel();
    }

    template<class T>
    T GetStatic(const char* name)
    {
        return MonoTestSupport::GetStatic<T>(m_Managed, name);
    }
    void SetStatic(const char* name, void* value) { MonoTestSupport::SetStatic(m_Managed, name, value); }

    MonoClass* m_Managed = nullptr;
    RectTransform* m_Rect = nullptr;
    MonoManager* m_Manager = nullptr;
};
} // namespace

TEST_F(RectTransformScriptingTest, TheManagedClassReceivesTheObjectsWrapper)
{
    EXPECT_EQ(GetCoreScriptingClasses().rectTransform, m_Managed);
    ASSERT_NE(GetCoreScriptingClasses().sendReapplyDrivenProperties, nullptr);

    m_Rect->SendReapplyDrivenProperties();
    m_Rect->Deactivate(0);
    EXPECT_EQ(GetStatic<int32_t>("reapplyCount"), 2);
    MonoObject* wrapper = static_cast<MonoObject*>(m_Rect->GetManagedHandle().Resolve());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetStatic<MonoObject*>("lastDriven"), wrapper);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(wrapper), m_Managed);
}

TEST_F(RectTransformScriptingTest, WithoutTheManagedClassNothingIsCalled)
{
    InitializeCoreScriptingClasses(nullptr);
    m_Rect->SendReapplyDrivenProperties();
    EXPECT_EQ(GetStatic<int32_t>("reapplyCount"), 0);
    EXPECT_FALSE(m_Rect->GetManagedHandle().HasHandle());
}
