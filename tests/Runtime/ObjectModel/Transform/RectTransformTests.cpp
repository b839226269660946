/*
 * Checks the layout rules of RectTransform: how anchors, size delta, pivot and the father's
 * rectangle give its own rectangle and local position, and how changes travel back and down. The
 * tests build small trees with the shared fixture, set layout values and compare the result with
 * numbers worked out by hand. Others cover the order of messages, the tolerance for tiny changes,
 * serialization and re-parenting.
 */
#include <string>

#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "TransformTestSupport.h"

using namespace transform_test;

namespace
{
void ExpectRect(const Rectf& actual, const Rectf& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

// Keeps the order of the log, so a comparison with a list also checks who was told first.
std::vector<std::string> Only(const std::string& message)
{
    std::vector<std::string> kept;
    for (const std::string& event : Events())
        if (event.find(message) != std::string::npos)
            kept.push_back(event);
    return kept;
}
} // namespace

TEST_F(RectTransformTest, ANewOneUnderAPlainTransformIsItsSizeDeltaAroundThePivot)
{
    RectTransform* rect = Rect("R", Node("Plain"));
    // The pivot (0.5, 0.5) is the origin of the rectangle, so a size of 100 starts at -0.5 * 100 =
    // -50.
    ExpectRect(rect->GetRect(), Rectf(-50, -50, 100, 100));
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_STREQ(RectTransform::GetTypeStatic().classNamespace, "UI");
    EXPECT_TRUE(RectTransform::GetTypeStatic().IsDerivedFrom(Transform::GetTypeStatic()));
}

TEST_F(RectTransformTest, StretchedAnchorsTakeTheFathersRectangle)
{
    RectTransform* panel = Panel();
    ExpectRect(panel->GetRect(), Rectf(-200, -100, 400, 200));
    RectTransform* child = Rect("Child", panel);
    // With anchors at 0 and 1 the size is the father's plus the size delta, so a delta of zero
    // gives exactly 400 by 200.
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    ExpectRect(child->GetRect(), Rectf(-200, -100, 400, 200));
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 0, 0));

    // A corner anchor puts the pivot at the father's corner.
    child->SetAnchorMax(Vector2f(0, 0));
    child->SetSizeDelta(Vector2f(10, 10));
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(-200, -100, 0));
}

TEST_F(RectTransformTest, AFatherResizeUpdatesTheChangedChildrenBeforeItsOwnMessage)
{
    RectTransform* panel = Panel();
    RectTransform* stretched = Rect("Stretched", panel);
    stretched->SetAnchorMin(Vector2f(0, 0));
    stretched->SetAnchorMax(Vector2f(1, 1));
    RectTransform* fixed = Rect("Fixed", panel);
    Events().clear();

    // The panel's rectangle is 100 larger than its size delta on both axes, so (600, 200) gives
    // 700 by 300. Stretched follows and reports first. Fixed keeps its 100 by 100 and sends
    // nothing.
    panel->SetSizeDelta(Vector2f(600, 200));
    EXPECT_EQ(Only("OnRectTransformDimensionsChange"),
              (std::vector<std::string>{"Stretched:OnRectTransformDimensionsChange",
                                        "Panel:OnRectTransformDimensionsChange"}));
    ExpectRect(stretched->GetRect(), Rectf(-350, -150, 700, 300));
    ExpectRect(fixed->GetRect(), Rectf(-50, -50, 100, 100));
}

TEST_F(RectTransformTest, MovingThroughTheTransformMovesTheAnchoredPosition)
{
    RectTransform* panel = Panel();
    RectTransform* child = Rect("Child", panel);
    child->SetAnchoredPosition(Vector2f(5, 7));
    const Vector3f before = child->GetLocalPosition();
    child->SetLocalPosition(Vector3f(before.x + 10, before.y, before.z));
    // The shift of 10 is added to the anchored x, 5 + 10 = 15, while y and the size stay.
    EXPECT_FLOAT_EQ(child->GetAnchoredPosition().x, 15.0f);
    EXPECT_FLOAT_EQ(child->GetAnchoredPosition().y, 7.0f);
    EXPECT_FLOAT_EQ(child->GetRect().width, 100.0f);
    EXPECT_FLOAT_EQ(child->GetLocalPosition().x, before.x + 10);
}

TEST_F(RectTransformTest, LayoutValuesWithinTenULPsAreIgnored)
{
    struct Case
    {
        int steps;
        bool changes;
    };
    for (const Case& c : {Case{5, false}, Case{10, false}, Case{11, true}, Case{-5, false}})
    {
        // A new object each time, so the steps count from the default pivot of 0.5 and not from
        // the previous row. The stored x equals the requested one only if the setter took it.
        RectTransform* rect = Rect("R");
        const Vector2f pivot(StepULPs(0.5f, c.steps), 0.5f);
        rect->SetPivot(pivot);
        EXPECT_EQ(rect->GetPivot().x == pivot.x, c.changes) << c.steps;
    }
    // The two zeros count as equal even with no tolerance, but other values of opposite sign never
    // match: the smallest floats on either side of zero differ although they are almost the same
    // number.
    EXPECT_TRUE(EqualWithinULPs(Vector2f(0.0f, 1.0f), Vector2f(-0.0f, 1.0f), 0));
    EXPECT_FALSE(EqualWithinULPs(Vector2f(1e-45f, 0.0f), Vector2f(-1e-45f, 0.0f), 10));
}

TEST_F(RectTransformTest, TheFormerPositionFieldNameIsKnownAndTheLayoutRoundTrips)
{
    EXPECT_TRUE(GetSerializedFieldRenameTable().IsFormerName("RectTransform", "m_AnchoredPosition", "m_Position"));

    RectTransform* rect = Rect("R");
    rect->SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect->SetAnchoredPosition(Vector2f(3, 4));
    rect->SetPivot(Vector2f(0, 1));
    dynamic_array<uint8_t> bytes = Write(*rect, kTransferSkipOwnerReference);
    // Ten floats for the pose (position 3, rotation 4, scale 3) and ten for the five layout pairs.
    // The reader needs the same flag as the writer, or the fields would not line up.
    ASSERT_EQ(bytes.size(), (10 + 10) * sizeof(float));
    RectTransform* copy = Produce<RectTransform>(RectTransform::GetTypeStatic());
    Read(*copy, bytes, kTransferSkipOwnerReference);
    EXPECT_EQ(copy->GetAnchorMin(), Vector2f(0.1f, 0.2f));
    EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(3, 4));
    EXPECT_EQ(copy->GetPivot(), Vector2f(0, 1));
    EXPECT_EQ(copy->GetSizeDelta(), Vector2f(100, 100));
}

TEST_F(RectTransformTest, KeepingTheWorldPoseKeepsTheWorldRectangle)
{
    RectTransform* panel = Panel();
    RectTransform* other = Rect("Other", &panel->GetRoot());
    other->SetSizeDelta(Vector2f(200, 100));
    other->SetAnchoredPosition(Vector2f(50, 0));
    RectTransform* child = Rect("Child", panel);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));

    ASSERT_TRUE(child->SetParent(other, kTransformKeepWorldPose));
    // The new father is only 200 by 100, so with stretched anchors the size delta has to make up
    // the other 200 by 100.
    ExpectRect(child->GetRect(), Rectf(-200, -100, 400, 200));
    EXPECT_NEAR(child->GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(child->GetPosition().y, 0.0f, 1e-4f);
    // Other is centred at x 50, so staying at world x 0 means -50 relative to it.
    EXPECT_FLOAT_EQ(child->GetAnchoredPosition().x, -50.0f);
}
