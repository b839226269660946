/*
 * Checks how a rotation curve is packed into a CompressedAnimationCurve and decoded again: path,
 * key times, values, slopes and wrap modes. Curve() supplies the source for the full trip through
 * CompressQuatCurve and DecompressQuatCurve, while the other tests pack times and values by hand
 * to reach the time steps, empty curves and lists that do not match. Decoding replaces the keys of
 * the curve passed in, except when the data are refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/CompressedRotationCurve.h"
#include "Support/LogCapture.h"

namespace
{
// Compares component by component, so a quaternion and its negative count as different although
// they are the same rotation.
void ExpectNear(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

AnimationCurveQuat Curve(bool separateOutSlopes)
{
    AnimationCurveQuat curve;
    // The last value has a negative w, which shows whether decoding keeps the sign.
    const Quaternionf values[] = {{0, 0, 0, 1}, {0, 0.6f, 0, 0.8f}, {0.6f, 0, 0, -0.8f}};
    const float times[] = {0.0f, 0.5f, 1.25f};
    for (int i = 0; i < 3; ++i)
    {
        const Quaternionf in(0.5f * float(i), -0.25f, 0.0f, 1.0f);
        const Quaternionf out = separateOutSlopes ? Quaternionf(-1.0f, 0.25f * float(i), 0.5f, 0.0f) : in;
        curve.AddKey(QuaternionKeyframe(times[i], values[i], in, out));
    }
    curve.m_PreInfinity = kWrapRepeat;
    curve.m_PostInfinity = kWrapPingPong;
    return curve;
}

TEST(CompressedRotationCurve, DecodesTimesValuesSlopesAndWrapModes)
{
    for (const bool separate : {false, true})
    {
        SCOPED_TRACE(separate);
        const AnimationCurveQuat source = Curve(separate);
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(CoreString("Hips/Spine"), source);
        // Three keys with four components make 12 slopes. When the in and out slopes agree they
        // are stored once; otherwise both sets are, which makes 24.
        EXPECT_EQ(compressed.m_Slopes.m_NumItems, separate ? 24u : 12u);
        EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);

        AnimationCurveQuat decoded;
        CoreString path;
        ASSERT_TRUE(compressed.DecompressQuatCurve(path, decoded));
        EXPECT_STREQ(path.c_str(), "Hips/Spine");
        ASSERT_EQ(decoded.GetKeyCount(), 3);
        EXPECT_EQ(decoded.m_PreInfinity, kWrapRepeat);
        EXPECT_EQ(decoded.m_PostInfinity, kWrapPingPong);
        // Slopes span 2 in 63 steps.
        const float slopeStep = 2.0f / 63.0f;
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(decoded.GetKey(i).time, source.GetKey(i).time, 0.01f);
            ExpectNear(decoded.GetKey(i).value, source.GetKey(i).value, 0.005f);
            ExpectNear(decoded.GetKey(i).inSlope, source.GetKey(i).inSlope, slopeStep);
            ExpectNear(decoded.GetKey(i).outSlope, source.GetKey(i).outSlope, slopeStep);
        }
    }
}

TEST(CompressedRotationCurve, KeyTimesAddUpTheStoredStepsInHundredths)
{
    CompressedAnimationCurve compressed;
    // Each entry is the distance from the key before, so 0, 50, 50 add up to 0, 50, 100
    // hundredths.
    const uint32_t steps[] = {0, 50, 50};
    compressed.m_Times.PackInts(steps, 3);
    const Quaternionf values[3];
    compressed.m_Values.PackQuats(values, 3);
    AnimationCurveQuat curve;
    CoreString path;
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, curve));
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 0.5f);
    EXPECT_EQ(curve.GetKey(2).time, 1.0f);
    // No slopes stored: zero.
    EXPECT_EQ(curve.GetKey(2).inSlope.w, 0.0f);
    EXPECT_EQ(curve.GetKey(2).outSlope.x, 0.0f);
}

TEST(CompressedRotationCurve, EmptyOrMismatchedCurvesStayWithinTheirData)
{
    CompressedAnimationCurve compressed;
    compressed.m_Path = CoreString("Root");
    compressed.m_PreInfinity = kWrapRepeat;
    // The curve starts with three keys, so a count of 0 shows that an empty record clears it,
    // while path and wrap modes are still taken over.
    AnimationCurveQuat curve = Curve(false);
    CoreString path;
    ASSERT_TRUE(compressed.DecompressQuatCurve(path, curve));
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_STREQ(path.c_str(), "Root");
    EXPECT_EQ(curve.m_PreInfinity, kWrapRepeat);

    const uint32_t steps[] = {0, 10, 10, 10};
    compressed.m_Times.PackInts(steps, 4);
    const Quaternionf values[2];
    compressed.m_Values.PackQuats(values, 2);
    {
        LogCapture log;
        ASSERT_TRUE(compressed.DecompressQuatCurve(path, curve));
        // The shorter list decides how many keys there are.
        EXPECT_EQ(log.Count("holds 4 times and 2 values: 2 keys are decoded"), 1);
        EXPECT_EQ(curve.GetKeyCount(), 2);
    }

    // Seven bytes no longer hold both values, so the call fails and the two keys decoded before
    // remain.
    compressed.m_Values.m_Data.resize_uninitialized(7);
    LogCapture log;
    EXPECT_FALSE(compressed.DecompressQuatCurve(path, curve));
    EXPECT_EQ(log.Count("Corrupt compressed rotation curve 'Root'"), 1);
    EXPECT_EQ(curve.GetKeyCount(), 2);
}
} // namespace
