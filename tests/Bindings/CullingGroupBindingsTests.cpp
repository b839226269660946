// The culling group from a script: a group made in managed code on a camera
// hears, through "SendEvents", the visible changes of a camera cull before
// the others; the bindings refuse bad indices with their exceptions; a
// disposed group raises the null-object error.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/CullingGroup.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

class CullingGroupBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        CreateJobSystem("Culling Group Jobs", "Worker Thread", 2);
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            GetCoreInternalCallRegistrar(kCallsCullingGroup)();
        }
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
    }
    void TearDown() override
    {
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        ScriptBehaviourTest::TearDown();
        ShutdownJobSystem();
    }
    Camera& MakeCamera()
    {
        GameObject* gameObject = NewGameObject("Camera");
        CoreString error;
        Component* camera = AddComponentByClassName(*gameObject, "Camera", &error);
        EXPECT_NE(camera, nullptr) << error.c_str();
        m_Made.push_back(camera->GetInstanceID());
        return *static_cast<Camera*>(camera);
    }
    static void CullOnce(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
};
} // namespace

TEST_F(CullingGroupBindingsTest, SendEventsReportsVisibleChangesFirstThenTheOthers)
{
    Camera& camera = MakeCamera();
    CallStatic("CullingGroupProbe", "Create", {Scripting::ScriptingWrapperFor(&camera)});
    EXPECT_EQ(GetCullingGroupManager().GetGroupCount(), 1);

    // Sphere 0 at 5 in view (band 0), sphere 1 behind (band 2), sphere 2 at
    // 30 in view (band 2, visible: the last distance is infinite).
    CullOnce(camera);
    EXPECT_EQ(Drain(), "0:-0>v0,2:-0>v2,1:-0>-2");
    CullOnce(camera);
    EXPECT_EQ(Drain(), "") << "nothing changed";

    // Band 0 to band 2 while visible comes in the first call; leaving the
    // view in the second.
    int32_t index = 0;
    float z = 25.0f;
    CallStatic("CullingGroupProbe", "Move", {&index, &z});
    index = 2;
    z = -30.0f;
    CallStatic("CullingGroupProbe", "Move", {&index, &z});
    CullOnce(camera);
    EXPECT_EQ(Drain(), "0:v0>v2,2:v2>-2");

    EXPECT_EQ(Text(CallStatic("CullingGroupProbe", "Calls")),
              "True,3,2@1,1,True,2,"
              "IndexOutOfRangeException: Sphere index is out of range.,"
              "IndexOutOfRangeException: Sphere index is out of range.,"
              "IndexOutOfRangeException: firstIndex must not be negative.");

    EXPECT_EQ(Text(CallStatic("CullingGroupProbe", "Dispose")), "NullReferenceException: GetRef");
    EXPECT_EQ(GetCullingGroupManager().GetGroupCount(), 0);
}
