// The camera calls from a script (tests/Bindings/CameraBindingsFixture.cs):
// the stored values behind the new settings, the refused arrays with their
// exception texts, the camera lists, the main camera past a disabled one,
// the mouse-event ray casts into fake physics modules, the oblique near
// plane against the formula, and calls on a destroyed camera.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Drives camera calls through a managed probe class and checks the outcomes, often joined into one
// string of values and exception texts, against the native camera. The fixture swaps in a null
// graphics device and a screen of fixed size, and the ray cast test adds fake physics modules that
// record their input. All of these sit in global slots, so TearDown empties or restores them after
// each test.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

// What a cast was asked, and the hit it answers.
struct CastRecord
{
    int calls = 0;
    Vector3f direction{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    uint32_t mask = 0;
    bool hits = true;
    Component* collider = nullptr;
    Component* rigidbody = nullptr;
};

// Answers each ray cast from its public record, which the test rewrites between casts. The mesh
// calls are stubs that create nothing.
class FakePhysics : public PhysicsModuleInterface
{
public:
    void* CreateCollisionMesh(Object&, CollisionMeshKind) override { return nullptr; }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind, const uint8_t*, size_t) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    bool Raycast(const Vector3f&, const Vector3f& direction, float maxDistance, uint32_t layerMask, int32_t,
                 PhysicsRaycastHit* hit) override
    {
        ++record.calls;
        record.direction = direction;
        record.distance = maxDistance;
        record.mask = layerMask;
        // The hit is an optional pointer here, unlike the reference in the 2D interface. It is
        // filled even when the answer is false, so the caller has to go by the return value.
        if (hit != nullptr)
        {
            hit->collider = record.collider;
            hit->rigidbody = record.rigidbody;
        }
        return record.hits;
    }
    CastRecord record;
};

class FakePhysics2D : public Physics2DModuleInterface
{
public:
    bool Raycast(const Vector3f&, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                 Physics2DRaycastHit& hit) override
    {
        ++record.calls;
        record.direction = direction;
        record.distance = maxDistance;
        record.mask = layerMask;
        hit.collider = record.collider;
        hit.rigidbody = record.rigidbody;
        return record.hits;
    }
    CastRecord record;
};

class CameraBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        // The fixture is built anew for each test, but the calls are registered once per process,
        // hence the static flag.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            GetCoreInternalCallRegistrar(kCallsCamera)();
        }
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
    }
    void TearDown() override
    {
        // The fake modules are locals of a test body and are gone by now, so the slots must not
        // keep pointing at them.
        SetPhysicsModuleInterface(nullptr);
        SetPhysics2DModuleInterface(nullptr);
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        // The null device is a member and dies with the fixture, so the thread gets its earlier
        // device back first.
        SetGfxDeviceForCurrentThread(m_Previous);
        ScriptBehaviourTest::TearDown();
    }
    Camera& MakeCamera(const char* name = "Camera")
    {
        GameObject* gameObject = NewGameObject(name);
        CoreString error;
        Component* camera = AddComponentByClassName(*gameObject, "Camera", &error);
        EXPECT_NE(camera, nullptr) << error.c_str();
        // The instance ID is kept rather than the pointer, because some tests destroy their camera
        // themselves.
        m_Made.push_back(camera->GetInstanceID());
        return *static_cast<Camera*>(camera);
    }
    static MonoObject* Wrapper(Object* object) { return Scripting::ScriptingWrapperFor(object); }
    // Expects a probe method that returns a managed string, and converts that to a std::string.
    static std::string Probe(const char* method, std::vector<void*> arguments)
    {
        return Text(CallStatic("CameraProbe", method, std::move(arguments)));
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
};
} // namespace

TEST_F(CameraBindingsTest, SortAxisIsStoredNormalisedAndStopsTheSettingsSort)
{
    Camera& camera = MakeCamera();
    struct Case
    {
        float x, y, z;
        const char* stored;
    };
    const float nan = std::nanf("");
    // Zero, too short and NaN axes fall back to 0 0 1, and a negative axis keeps its sign.
    // Squaring 1e30 gives 1e60, beyond a float's range, yet the result must still be 1 0 0.
    for (const Case& c : {Case{0, 0, 0, "0 0 1"}, Case{0, 2, 0, "0 1 0"}, Case{0, 0, -3, "0 0 -1"},
                          Case{1e-6f, 0, 0, "0 0 1"}, Case{1e30f, 0, 0, "1 0 0"}, Case{nan, 0, 0, "0 0 1"}})
    {
        float x = c.x, y = c.y, z = c.z;
        EXPECT_EQ(Probe("SortAxis", {Wrapper(&camera), &x, &y, &z}), c.stored) << c.x << " " << c.y << " " << c.z;
        // Checked inside the loop, so even the zero axis, which comes first and falls back, must
        // leave the flag off.
        EXPECT_FALSE(camera.GetRuntimeSettings().transparencySortFromSettings);
    }
}

TEST_F(CameraBindingsTest, SettingsReachTheirFieldsWithBooleansStoredAsOne)
{
    Camera& camera = MakeCamera();
    EXPECT_EQ(Probe("Values", {Wrapper(&camera)}),
              "False True,2,31,True,NoDistanceSort Orthographic Preview Left 3.5 True,"
              "MSAA is requested by the camera but not enabled in quality settings. This camera will render without "
              "MSAA buffers. If you want MSAA enable it in the quality settings.|HDR RenderTexture format is not "
              "supported on this platform. This camera will render without HDR buffers.");
    const CameraSettings& settings = camera.GetSettings();
    const CameraRuntimeSettings& runtime = camera.GetRuntimeSettings();
    EXPECT_TRUE(settings.hdr) << "hdr and allowHDR are one field";
    // A byte 2 arrives as true and is stored as 1.
    EXPECT_EQ(reinterpret_cast<const uint8_t&>(settings.allowMSAA), 1);
    // Read as a raw byte, because a plain truth test could not tell a stored 2 from a 1.
    EXPECT_EQ(reinterpret_cast<const uint8_t&>(settings.forceIntoRT), 1);
    // The names in the string above and these numbers are the same settings seen from two sides:
    // NoDistanceSort is 2, Orthographic 2, Preview 4 and Left 1.
    EXPECT_EQ(runtime.opaqueSortMode, 2);
    EXPECT_EQ(runtime.transparencySortMode, 2);
    EXPECT_FALSE(runtime.transparencySortFromSettings);
    EXPECT_EQ(runtime.cameraType, 4);
    EXPECT_EQ(settings.targetEye, 1);
    EXPECT_TRUE(runtime.clearStencilAfterLightingPass);
}

TEST_F(CameraBindingsTest, LayerCullDistancesTakeExactly32)
{
    Camera& camera = MakeCamera();
    // Four outcomes: two arrays refused for their length, a null reference, and an accepted array
    // of 32 whose value 7 must also be found in the native field below.
    EXPECT_EQ(Probe("CullDistances", {Wrapper(&camera)}),
              "OrvexException:  Array needs to contain exactly 32 floats for layerCullDistances.,"
              "OrvexException:  Array needs to contain exactly 32 floats for layerCullDistances.,"
              "NullReferenceException: ,32 7");
    EXPECT_EQ(camera.GetRuntimeSettings().layerCullDistances[3], 7.0f);
}

TEST_F(CameraBindingsTest, CameraListsRefuseShortArraysAndLeaveElementsPastTheLast)
{
    Camera& first = MakeCamera("First");
    MakeCamera("Second");
    Camera& sentinel = MakeCamera("Sentinel");
    // Once disabled, the sentinel leaves the on-screen list, so three cameras exist but two are
    // counted. It can then mark an array element that the fill must not touch.
    sentinel.SetEnabled(false);
    ASSERT_EQ(GetRenderManager().GetOnscreenCameras().size(), 2u);
    EXPECT_EQ(Probe("AllCameras", {Wrapper(&sentinel)}),
              "ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. "
              "Use Camera.allCamerasCount to get the needed size.,NullReferenceException: ,2 True,2");
    (void)first;
}

TEST_F(CameraBindingsTest, MainCameraSkipsADisabledCameraForTheNextEnabledOne)
{
    Camera& disabled = MakeCamera("First");
    Camera& enabled = MakeCamera("Second");
    disabled.GetGameObjectPtr()->SetTag(kMainCameraTag);
    enabled.GetGameObjectPtr()->SetTag(kMainCameraTag);
    // Both cameras carry the tag and the disabled one was made first, so a lookup that stopped at
    // the first tagged camera would fail here.
    disabled.SetEnabled(false);
    // Compares wrapper pointers, so the script must receive the very same managed object.
    EXPECT_EQ(CallStatic("CameraProbe", "Main"), Wrapper(&enabled));
    enabled.SetEnabled(false);
    EXPECT_EQ(CallStatic("CameraProbe", "Main"), nullptr);
}

TEST_F(CameraBindingsTest, MouseEventRayCastsGoToThePhysicsModulesWithTheEventMask)
{
    Camera& camera = MakeCamera();
    camera.SetCullingMask(0xFFu);
    camera.SetEventMask(0x0Fu);
    GameObject* colliderObject = NewGameObject("Collider");
    GameObject* bodyObject = NewGameObject("Body");
    // Transforms serve as collider and body, because the result depends only on the game object a
    // component belongs to.
    Component* collider = colliderObject->QueryTransform();
    Component* body = bodyObject->QueryTransform();

    FakePhysics physics;
    FakePhysics2D physics2D;
    struct Case
    {
        const char* name;
        Vector3f direction;
        float distance;
        bool hits;
        Component* rigidbody;
        int calls;          // 0: refused before the module
        GameObject* result; // null: no object
    };
    // The first four rays are too short in distance or direction and must be refused before the
    // module is called. In the last case both components are set, and the body's object must win
    // over the collider's.
    const Case cases[] = {
        {"distance 0", {0, 0, 3}, 0.0f, true, nullptr, 0, nullptr},
        {"below epsilon", {0, 0, 3}, 1e-8f, true, nullptr, 0, nullptr},
        {"zero direction", {0, 0, 0}, 5.0f, true, nullptr, 0, nullptr},
        {"tiny direction", {0, 0, 1e-6f}, 5.0f, true, nullptr, 0, nullptr},
        {"no hit", {0, 0, 3}, 5.0f, false, nullptr, 1, nullptr},
        {"collider only", {0, 0, 3}, 5.0f, true, nullptr, 1, colliderObject},
        {"attached body", {0, 0, 3}, 5.0f, true, body, 1, bodyObject},
    };
    for (bool twoD : {false, true})
    {
        // Without a module: null, whatever the ray.
        Vector3f origin(0, 0, 0), forward(0, 0, 1);
        float distance = 5.0f;
        bool flag = twoD;
        // On the second pass the 3D fake is already installed and would report a hit, so null here
        // also shows that a 2D cast does not fall through to it.
        EXPECT_EQ(CallStatic("CameraProbe", "RaycastTry", {Wrapper(&camera), &flag, &origin, &forward, &distance}),
                  nullptr);
        if (twoD)
            SetPhysics2DModuleInterface(&physics2D);
        else
            SetPhysicsModuleInterface(&physics);
        // A reference, so resetting the record for each case changes the installed fake and the
        // call count starts from 0.
        CastRecord& record = twoD ? physics2D.record : physics.record;
        for (const Case& c : cases)
        {
            record = CastRecord();
            record.hits = c.hits;
            record.collider = collider;
            record.rigidbody = c.rigidbody;
            Vector3f direction = c.direction;
            float castDistance = c.distance;
            MonoObject* hit =
                CallStatic("CameraProbe", "RaycastTry", {Wrapper(&camera), &flag, &origin, &direction, &castDistance});
            EXPECT_EQ(record.calls, c.calls) << c.name << (twoD ? " 2D" : "");
            EXPECT_EQ(hit, c.result != nullptr ? Wrapper(c.result) : nullptr) << c.name << (twoD ? " 2D" : "");
            // A refused ray leaves the record at its defaults, so there is nothing more to
            // compare.
            if (record.calls == 0)
                continue;
            // 0xFF AND 0x0F is 0x0F, and taking out layer 2, bit 0x04, leaves 0x0B.
            EXPECT_EQ(record.mask, 0x0Bu) << "culling AND event mask, without layer 2";
            EXPECT_FLOAT_EQ(record.direction.z, 1.0f) << "normalised";
            // The direction shrinks from length 3 to 1, but the distance of 5 must arrive
            // unscaled.
            EXPECT_FLOAT_EQ(record.distance, c.distance);
        }
    }
}

TEST_F(CameraBindingsTest, ObliqueMatrixReplacesOnlyTheThirdRow)
{
    Camera& camera = MakeCamera();
    camera.SetAspect(2.0f);
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    // The first plane has zero x and y, so the sign must give 0 there; the second has one positive
    // and one negative component.
    for (const Vector4f& plane : {Vector4f(0, 0, 1, -2), Vector4f(0.3f, -0.4f, 0.866f, -1.5f)})
    {
        Vector4f argument = plane;
        MonoObject* boxed = CallStatic("CameraProbe", "Oblique", {Wrapper(&camera), &argument});
        ASSERT_NE(boxed, nullptr);
        const Matrix4x4f oblique = *static_cast<const Matrix4x4f*>(g_MonoFunctions.mono_object_unbox(boxed));

        // q = inverse(P) * (sign(x), sign(y), 1, 1), in double precision.
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
        auto sign = [](float v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); };
        const double s[4] = {sign(plane.x), sign(plane.y), 1.0, 1.0};
        const double p[4] = {plane.x, plane.y, plane.z, plane.w};
        double q[4] = {};
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                q[row] += double(inverse.Get(row, k)) * s[k];
        // Scaled so that the plane times q is 2. The projection takes q to a z and w of 1, and the
        // new third row gives 2 - 1 = 1, so that point keeps its depth.
        const double scale = 2.0 / (p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3]);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // The third row becomes the scaled plane minus the fourth row. Clip z plus w is
                // then the scaled plane equation, which is zero for points on the plane, so the
                // plane becomes the near plane where z equals -w.
                const double expected =
                    row == 2 ? p[column] * scale - projection.Get(3, column) : projection.Get(row, column);
                EXPECT_NEAR(oblique.Get(row, column), expected, 1e-5) << row << "," << column;
            }
    }
    // Compared exactly, since the call must return a new matrix without storing it in the camera.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera.GetProjectionMatrix()[i], projection[i]) << "the camera keeps its projection";
}

TEST_F(CameraBindingsTest, RefusedArgumentsRaiseOrLogAndChangeNothing)
{
    Camera& camera = MakeCamera();
    Camera& doomed = MakeCamera("Doomed");
    // The wrapper is taken before the camera is destroyed, because the managed object outlives the
    // native one and is what the probe needs.
    MonoObject* destroyed = Wrapper(&doomed);
    DestroyObjectHighLevel(&doomed, true);
    const float fieldOfView = camera.GetFov();
    LogCapture log;
    // Two calls raise and five return ok; those five log an error instead, one for each text
    // listed below.
    EXPECT_EQ(Probe("Refusals", {Wrapper(&camera), destroyed}),
              "ArgumentException: outCorners minimum size is 4,ArgumentNullException: Value cannot be null.\n"
              "Parameter name: outCorners,ok,ok,ok,ok,ok");
    const char* const logged[] = {
        "Camera to copy from must not be null",
        "Camera to copy from must not be null",
        "Invalid color buffer count for SetTargetBuffers",
        "Invalid color buffer count for SetTargetBuffers",
        "Invalid color buffer count for SetTargetBuffers",
    };
    // Fatal on a mismatch, because the loop below indexes the log by the expected count.
    ASSERT_EQ(log.Get().size(), std::size(logged));
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // allows more text after it.
    for (size_t i = 0; i < std::size(logged); ++i)
        EXPECT_EQ(log.Get()[i].rfind(logged[i], 0), 0u) << log.Get()[i];
    EXPECT_EQ(camera.GetRuntimeSettings().targetColorCount, 1);
    EXPECT_EQ(camera.GetFov(), fieldOfView);
}

TEST_F(CameraBindingsTest, CallsOnADestroyedCameraRaiseNullReference)
{
    Camera& doomed = MakeCamera("Doomed");
    MonoObject* wrapper = Wrapper(&doomed);
    DestroyObjectHighLevel(&doomed, true);
    const std::string outcomes = Probe("Destroyed", {wrapper});
    size_t calls = 0;
    for (size_t start = 0;; ++calls)
    {
        const size_t end = outcomes.find(',', start);
        // For the last piece end is npos, and substr cuts the overlong length at the end of the
        // string.
        EXPECT_EQ(outcomes.substr(start, end - start), "NullReferenceException: ") << outcomes;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The break skips the loop's increment, so ten pieces give a count of nine, and one is added.
    EXPECT_EQ(calls + 1, 10u) << outcomes;
}

TEST_F(CameraBindingsTest, EyeMatricesAreSetPerEyeUntilTheReset)
{
    Camera& camera = MakeCamera();
    EXPECT_EQ(Probe("Stereo", {Wrapper(&camera)}), "2 1 2 2 2");
    // After the probe's reset both flags must be on again, so neither matrix is left as an
    // explicit override.
    EXPECT_TRUE(camera.GetMatrixState().implicitStereoView);
    EXPECT_TRUE(camera.GetMatrixState().implicitStereoProjection);
}

TEST_F(CameraBindingsTest, HostileArgumentsAreRefusedOrHarmless)
{
    Camera& camera = MakeCamera();
    // An ok shows only that a call did not raise, so the flags are read natively as well.
    EXPECT_EQ(Probe("Hostile", {Wrapper(&camera)}),
              "ok,ok,True,ok,ok,OrvexException:  Array needs to contain exactly 32 floats for layerCullDistances.,"
              "null,NaN,ok");
    EXPECT_TRUE(camera.GetMatrixState().implicitStereoView) << "an eye outside 0..1 sets nothing";
    EXPECT_TRUE(camera.GetMatrixState().implicitStereoProjection);
}

TEST_F(CameraBindingsTest, ActiveEyeIsTheDevicesWhileTheCameraRendersInStereo)
{
    Camera& camera = MakeCamera();
    // Static, so that the hook's lambda can read it without a capture and it still exists when
    // TearDown replaces the hooks.
    static bool stereo = false;
    m_Screen.isStereoscopic = [] { return stereo; };
    // SetUp installed the hooks before this member was set, so they are installed again.
    SetShellScreenHooks(m_Screen);
    auto eye = [&]
    {
        MonoObject* boxed = CallStatic("CameraProbe", "ActiveEye", {Wrapper(&camera)});
        // A failed call gives -1, which equals none of the expected eyes.
        return boxed != nullptr ? *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(boxed)) : -1;
    };
    m_Device.SetStereoActiveEye(1);
    // The device's eye is already 1, so the 2 shows that it is ignored until stereo is on.
    EXPECT_EQ(eye(), 2) << "mono without stereo";
    stereo = true;
    EXPECT_EQ(eye(), 1);
    m_Device.SetStereoActiveEye(0);
    EXPECT_EQ(eye(), 0);
    // The flag outlives the test, so it is cleared for a repeated run, which has to begin without
    // stereo.
    stereo = false;
}
