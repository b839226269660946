// The shadow culling input of a camera: a skewed projection culls casters
// against the camera's own perspective frustum, the shadow and camera planes
// end at the shadow distance and the far clip, the stable-fit sphere (0.4
// for orthographic cameras, none without stable fit) and a view direction
// too short to normalise.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Support/EngineFixture.h"

namespace
{
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance)
{
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

class ShadowCullingInputTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
        const char* classes[] = {"Camera", nullptr};
        m_GameObject = CreateGameObject(CoreString("Camera"), classes);
        static_cast<Transform*>(m_GameObject->QueryTransform())->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        m_Camera = static_cast<Camera*>(m_GameObject->QueryComponentByType(Camera::GetTypeStatic()));
        m_Camera->SetNear(0.5f);
        m_Camera->SetFar(200.0f);
        m_Camera->SetFov(90.0f);
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_GameObject, true);
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
    }
    ShadowCullingInput Prepare(float shadowDistance, int32_t projectionMode)
    {
        ShadowCullingInput input;
        PrepareShadowCullingInput(*m_Camera, ShaderReplacement(), m_Params, shadowDistance, projectionMode, input);
        return input;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
    CullingSceneParams m_Params;
    GameObject* m_GameObject = nullptr;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(ShadowCullingInputTest, SkewedProjectionCullsAgainstTheOrdinaryFrustumAndPlanesEndAtTheirDistances)
{
    Matrix4x4f ordinary;
    ordinary.SetPerspective(90.0f, 2.0f, 0.5f, 200.0f);
    Matrix4x4f ordinaryWorldToClip;
    MultiplyMatrices4x4(&ordinary, &m_Camera->GetWorldToCameraMatrix(), &ordinaryWorldToClip);

    const ShadowCullingInput regular = Prepare(50.0f, 0);
    ExpectMatrixNear(regular.shadowWorldToClip, regular.worldToClip, 1e-6f);

    // An oblique near plane: the near corners no longer sit on the rays
    // from the eye through the far corners.
    Matrix4x4f skewed = ordinary;
    skewed.Get(2, 0) += 0.6f;
    m_Camera->SetProjectionMatrix(skewed);
    const ShadowCullingInput input = Prepare(50.0f, 0);
    EXPECT_GT(std::fabs(input.worldToClip.Get(2, 0) - ordinaryWorldToClip.Get(2, 0)), 0.1f);
    ExpectMatrixNear(input.shadowWorldToClip, ordinaryWorldToClip, 1e-5f);
    Matrix4x4f inverse;
    InvertMatrix4x4Full(ordinaryWorldToClip, inverse);
    ExpectMatrixNear(input.shadowClipToWorld, inverse, 1e-3f);

    // Planes from the camera's pose: near at the near clip, far at the
    // shadow distance (camera planes: at the far clip).
    const Vector3f eye(1.0f, 2.0f, 3.0f);
    const Vector3f forward = input.viewDirection;
    EXPECT_NEAR(Magnitude(forward), 1.0f, 1e-6f);
    EXPECT_NEAR(input.forwardDistance, Dot(eye, forward), 1e-5f);
    EXPECT_NEAR(input.shadowPlanes[kPlaneNear].GetDistanceToPoint(eye + forward * 0.5f), 0.0f, 1e-4f);
    EXPECT_NEAR(input.shadowPlanes[kPlaneFar].GetDistanceToPoint(eye + forward * 50.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(input.cameraPlanes[kPlaneFar].GetDistanceToPoint(eye + forward * 200.0f), 0.0f, 1e-3f);
    EXPECT_GT(input.shadowPlanes[kPlaneFar].GetDistanceToPoint(eye + forward * 49.0f), 0.0f);
    EXPECT_FLOAT_EQ(input.shadowDistanceRatio, 50.0f / input.projectionFar);
}

TEST_F(ShadowCullingInputTest, StableFitSphereFollowsTheOffsetFactor)
{
    struct Case
    {
        bool orthographic;
        float orthographicSize;
        float fieldOfView;
        int32_t projectionMode;
        float offset; // of the shadow distance along the view
        float radius;
        bool valid;
    };
    const float distance = 40.0f;
    const Case cases[] = {
        {false, 5.0f, 90.0f, 1, 0.2f, 0.8f * distance, true},
        {false, 5.0f, 120.0f, 1, 0.4f / 3.0f, (1.0f - 0.4f / 3.0f) * distance, true},
        {true, 5.0f, 90.0f, 1, 0.4f, 0.6f * distance, true},
        {true, 500.0f, 10.0f, 1, 0.4f, 0.6f * distance, true},
        {false, 5.0f, 90.0f, 0, 0.0f, 1e15f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "orthographic " << c.orthographic << " size " << c.orthographicSize
                                        << " fov " << c.fieldOfView << " mode " << c.projectionMode);
        m_Camera->SetOrthographic(c.orthographic);
        m_Camera->SetOrthographicSize(c.orthographicSize);
        m_Camera->SetFov(c.fieldOfView);
        if (c.valid)
        {
            EXPECT_FLOAT_EQ(CalculateShadowSphereOffset(c.orthographic, c.fieldOfView), c.offset);
        }
        const ShadowCullingInput input = Prepare(distance, c.projectionMode);
        EXPECT_EQ(input.sphereValid, c.valid);
        EXPECT_FLOAT_EQ(input.sphereRadius, c.radius);
        EXPECT_FLOAT_EQ(input.sphereRadiusSquared, c.radius * c.radius);
        const Vector3f centre =
            c.valid ? Vector3f(1.0f, 2.0f, 3.0f) + input.viewDirection * (c.offset * distance) : Vector3f(0, 0, 0);
        EXPECT_NEAR(Magnitude(input.sphereCentre - centre), 0.0f, 1e-4f);
    }
    // A broken quality distance gives no shadow range rather than NaN planes.
    for (float broken : {-5.0f, std::nanf("")})
    {
        const ShadowCullingInput input = Prepare(broken, 1);
        EXPECT_EQ(input.shadowDistance, 0.0f);
        EXPECT_EQ(input.sphereRadius, 0.0f);
        EXPECT_FALSE(std::isnan(input.shadowPlanes[kPlaneFar].d));
    }
}

TEST_F(ShadowCullingInputTest, ViewDirectionTooShortToNormaliseIsZero)
{
    // A view matrix that stretches depth 1e7 times: the camera's forward
    // axis in world space is 1e-7 long.
    Matrix4x4f view;
    view.SetScale(Vector3f(1.0f, 1.0f, 1e7f));
    m_Camera->SetWorldToCameraMatrix(view);
    const ShadowCullingInput input = Prepare(40.0f, 1);
    EXPECT_EQ(input.viewDirection.x, 0.0f);
    EXPECT_EQ(input.viewDirection.y, 0.0f);
    EXPECT_EQ(input.viewDirection.z, 0.0f);
}
