// Screen tests against UI rectangles and the snapping of points and
// rectangles to whole pixels.

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Support/EngineFixture.h"

namespace
{
// Makes the snap space the point and rectangle tests share. The first matrix is left at its
// default, so a test varies just the scale, the pixel origin and the element's matrix.
PixelSnapSpace Space(float scale, Vector2f origin = Vector2f(0, 0), Matrix4x4f element = Matrix4x4f())
{
    PixelSnapSpace space;
    // This check is non-fatal because gtest's ASSERT macros need a function returning void. A
    // failure here is reported, and the calling test still runs on.
    EXPECT_TRUE(MakePixelSnapSpace(Matrix4x4f(), element, origin, scale, space));
    return space;
}
} // namespace

TEST(RectTransformUtility, PointsSnapToWholePixelsOfTheScaleAroundTheOrigin)
{
    struct Case
    {
        float scale;
        Vector2f origin;
        Vector2f in;
        Vector2f out;
    };
    // A point is taken relative to the origin, multiplied by the scale, rounded and taken back.
    // With scale 2, 10.3 becomes 20.6, rounds to 21 and returns as 10.5. With origin 0.25, 10.4 is
    // 10.15 from it, rounds to 10 and returns as 10.25. The 10.5 and 0.5 case pins halves going up
    // to 11 and 1, where rounding to even would give 10 and 0.
    const Case cases[] = {
        {1.0f, {0, 0}, {10.4f, 3.6f}, {10, 4}},  {1.0f, {0, 0}, {10.5f, 0.5f}, {11, 1}},
        {2.0f, {0, 0}, {10.3f, 0}, {10.5f, 0}},  {1.0f, {0.25f, 0}, {10.4f, 0}, {10.25f, 0}},
        {1.0f, {0, 0}, {-0.6f, -0.4f}, {-1, 0}},
    };
    for (const Case& c : cases)
    {
        const PixelSnapSpace space = Space(c.scale, c.origin);
        const Vector2f out = PixelAdjustPoint(c.in, &space);
        EXPECT_FLOAT_EQ(out.x, c.out.x) << c.in.x << ", " << c.in.y;
        EXPECT_FLOAT_EQ(out.y, c.out.y) << c.in.x << ", " << c.in.y;
    }
    // Nothing snaps (a world-space or not pixel-perfect canvas): unchanged.
    const Vector2f kept = PixelAdjustPoint(Vector2f(10.4f, 3.6f), nullptr);
    // Compared exactly, not within float tolerance: a null space must hand the value back without
    // any arithmetic on it.
    EXPECT_EQ(kept.x, 10.4f);
    EXPECT_EQ(kept.y, 3.6f);
    const Rectf rect(0.3f, 0.6f, 10.4f, 5.2f);
    const Rectf same = PixelAdjustRect(rect, nullptr);
    EXPECT_EQ(same.x, rect.x);
    EXPECT_EQ(same.height, rect.height);
    PixelSnapSpace unused;
    // A scale of 0 leaves no way back from pixels to units, so no space is made and the call
    // reports false.
    EXPECT_FALSE(MakePixelSnapSpace(Matrix4x4f(), Matrix4x4f(), Vector2f(), 0.0f, unused));
}

TEST(RectTransformUtility, SnappingGoesThroughTheCanvasSpaceAndBack)
{
    // The element is moved by (0.3, 0) and scaled by 2 in the canvas: local
    // x 5 lies at canvas 10.3, which snaps to 10, local 4.85.
    Matrix4x4f element;
    element.SetIdentity();
    // The matrix is stored by columns: 0 and 5 are the x and y scale, 12 is the x translation.
    element[0] = 2.0f;
    element[5] = 2.0f;
    element[12] = 0.3f;
    const PixelSnapSpace space = Space(1.0f, Vector2f(0, 0), element);
    const Vector2f out = PixelAdjustPoint(Vector2f(5.0f, 1.2f), &space);
    // The way back undoes the translation first and then the scale: (10 - 0.3) / 2 = 4.85. For y,
    // 1.2 becomes 2.4, snaps to 2 and returns as 1.
    EXPECT_FLOAT_EQ(out.x, 4.85f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);

    // The rectangle's edge midpoints: left (0.3, 3.2) -> x 0, bottom y 0.6 ->
    // 1, right x 10.7 -> 11, top y 5.8 -> 6.
    const PixelSnapSpace plain = Space(1.0f);
    const Rectf r = PixelAdjustRect(Rectf(0.3f, 0.6f, 10.4f, 5.2f), &plain);
    EXPECT_FLOAT_EQ(r.x, 0.0f);
    EXPECT_FLOAT_EQ(r.y, 1.0f);
    // The size comes from the snapped edges, 11 - 0, and isn't rounded by itself, which would turn
    // 10.4 into 10. The height is likewise 6 - 1.
    EXPECT_FLOAT_EQ(r.width, 11.0f);
    EXPECT_FLOAT_EQ(r.height, 5.0f);
}

TEST(RectTransformUtility, PointToQuadDistanceIsZeroInsideAndOnEdgesElseTheNearestEdge)
{
    // Corners go round the outline, so neighbours in the array, and the last with the first, form
    // the edges.
    const Vector2f square[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // A diamond, and a quad with a zero-length edge.
    const Vector2f diamond[4] = {{5, 0}, {0, 5}, {5, 10}, {10, 5}};
    // The repeated corner gives an edge of length 0, where projecting the point by dividing by the
    // squared length would be 0 / 0. The distances must stay finite and come from the other edges.
    const Vector2f triangle[4] = {{0, 0}, {0, 10}, {10, 0}, {10, 0}};
    struct Case
    {
        const Vector2f* quad;
        Vector2f point;
        float distance;
    };
    // The slanted edges check true perpendicular distance: (1, 1) lies off the diamond's edge x +
    // y = 5 by 3 / sqrt(2), and (6, 6) off the triangle's x + y = 10 by 2 / sqrt(2). From (13, 14)
    // the corner (10, 10) is 3 and 4 away, hence 5.
    const Case cases[] = {
        {square, {5, 5}, 0.0f},
        {square, {0, 5}, 0.0f},   // left edge
        {square, {10, 5}, 0.0f},  // right edge
        {square, {5, 10}, 0.0f},  // top edge
        {square, {10, 10}, 0.0f}, // corner
        {square, {13, 5}, 3.0f},
        {square, {13, 14}, 5.0f}, // nearest is the corner
        {diamond, {1, 1}, 3.0f / std::sqrt(2.0f)},
        {diamond, {5, 5}, 0.0f},
        {triangle, {6, 6}, std::sqrt(2.0f)},
        {triangle, {2, 2}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointToQuadDistance(c.quad, c.point), c.distance, 1e-5f) << c.point.x << ", " << c.point.y;
}

// Gives a test at most one rectangle and one camera. The helpers keep what they create in the
// members, and TearDown destroys it from there, so each helper is to be called once per test.
class RectTransformScreenTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Objects go before the base fixture's TearDown. Either may be null, as a test without a
        // camera never fills that member.
        for (GameObject* object : {m_Object, m_CameraObject})
        {
            if (object != nullptr)
                DestroyObjectHighLevel(object, true);
        }
        // The hooks outlive the test object, so the 400 x 200 screen is replaced by default hooks
        // to keep it out of later tests.
        SetShellScreenHooks(ShellScreenHooks());
        EngineFixture::TearDown();
    }
    // A camera at (0, 0, -10) looking along +z onto a 400 x 200 screen.
    Camera& MakeCamera()
    {
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 400;
            height = 200;
        };
        SetShellScreenHooks(m_Screen);
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        static_cast<Transform*>(m_CameraObject->QueryTransform())->SetPosition(Vector3f(0, 0, -10));
        return *static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    }
    ShellScreenHooks m_Screen;
    GameObject* m_CameraObject = nullptr;
    RectTransform& MakeRect()
    {
        const char* classes[] = {"RectTransform", nullptr};
        m_Object = CreateGameObject(CoreString("Element"), classes);
        RectTransform* rect =
            static_cast<RectTransform*>(m_Object->QueryComponentByType(RectTransform::GetTypeStatic()));
        EXPECT_NE(rect, nullptr);
        return *rect;
    }
    GameObject* m_Object = nullptr;
};

TEST_F(RectTransformScreenTest, OverlayRectanglesTestScreenPixelsInWorldSpace)
{
    RectTransform& rect = MakeRect();
    // With the pivot at the lower left corner, the position is that corner: the rectangle covers x
    // 200..300 and y 100..150. No camera is passed, so screen pixels are compared with world units
    // directly.
    rect.SetSizeDelta(Vector2f(100, 50));
    rect.SetPivot(Vector2f(0, 0));
    rect.SetPosition(Vector3f(200, 100, 0));
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, Vector2f(250, 120), nullptr));
    // The border counts as inside, while one pixel beyond it, at x 199 or y 151, is a miss.
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, Vector2f(300, 150), nullptr)); // corner
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, Vector2f(200, 125), nullptr)); // edge
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, Vector2f(199, 120), nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, Vector2f(250, 151), nullptr));
    // Turned 90 degrees about z around its pivot: it now covers x 150..200.
    rect.SetRotation(EulerToQuaternion(Vector3f(0, 0, float(M_PI / 2))));
    // The 100-wide side now runs up from the pivot, covering y 100..200. This point was outside
    // the upright rectangle, and the next one was inside it.
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, Vector2f(170, 150), nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, Vector2f(250, 120), nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(nullptr, Vector2f(250, 120), nullptr));
}

TEST_F(RectTransformScreenTest, UnderACameraTheRayIsTestedAgainstTheRectanglesTwoTriangles)
{
    Camera& camera = MakeCamera();
    RectTransform& rect = MakeRect();
    rect.SetSizeDelta(Vector2f(4, 2));
    // The centred pivot and untouched position put the middle of the rectangle at the world
    // origin, straight ahead of the camera.
    rect.SetPivot(Vector2f(0.5f, 0.5f));
    // Turned about y, then about z: not facing the camera squarely.
    rect.SetRotation(EulerToQuaternion(Vector3f(0, 0.8f, 0.4f)));
    // The screen's centre pixel looks through the rectangle's middle, which lies on the edge its
    // two triangles share, so a hit there must not fall between them.
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, Vector2f(200, 100), &camera));
    EXPECT_TRUE(RectangleContainsScreenPoint(&rect, Vector2f(205, 103), &camera));
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, Vector2f(20, 20), &camera));
    EXPECT_FALSE(RectangleContainsScreenPoint(&rect, Vector2f(390, 100), &camera));
}
