/*
 * Checks keyframe curves: evaluation under the wrap modes, key editing, tangents, clipping, and
 * the vector and quaternion forms. Evaluate remembers a segment in a cache, held by the curve or
 * passed by the caller, while EvaluateUncached and EvaluateClamped are other routes to the same
 * values. Tests therefore ask twice, or compare the routes, to catch a cache that answers for the
 * wrong segment. One test reads its keys and expected values from two data files that must list
 * the same times in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// Adds keys through AddKey, which refuses a time already taken, so a duplicate in the list would
// be dropped silently. The wrap modes are the stored values, not the scripting numbers that
// SetPreWrapMode and SetPostWrapMode take.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kWrapClamp, int post = kWrapClamp)
{
    AnimationCurve c;
    for (const Keyframe& k : keys)
        c.AddKey(k);
    c.m_PreInfinity = pre;
    c.m_PostInfinity = post;
    return c;
}

std::string DataPath(const char* name)
{
    return std::string(ORVEX_TEST_DATA_DIR) + "/" + name;
}
} // namespace

TEST(AnimationCurveEvaluate, TwoFlatKeysUnderEachWrapMode)
{
    struct Case
    {
        int mode;
        float t;
        // Between two flat keys the curve is 3t² - 2t³. Repeat turns 1.25 into 0.25, giving 0.1875
        // - 0.03125 = 0.15625, and ping-pong turns it into 0.75, giving 0.84375. At exactly 1
        // repeat is already back at the start, while clamp reads the last key.
        float expected;
    } cases[] = {
        {kWrapClamp, 0.5f, 0.5f},       {kWrapClamp, -1.0f, 0.0f},        {kWrapClamp, 2.0f, 1.0f},
        {kWrapRepeat, 1.25f, 0.15625f}, {kWrapPingPong, 1.25f, 0.84375f}, {kWrapDefault, 1.25f, 0.15625f},
        {kWrapClamp, 1.0f, 1.0f},       {kWrapRepeat, 1.0f, 0.0f},        {kWrapRepeat, -0.75f, 0.15625f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, c.mode, c.mode);
        EXPECT_NEAR(c.expected, curve.Evaluate(c.t), 1e-6f) << "mode " << c.mode << " t " << c.t;
        // The same question again, now answered with what the first call left in the curve's
        // cache.
        EXPECT_NEAR(c.expected, curve.Evaluate(c.t), 1e-6f) << "cached, mode " << c.mode << " t " << c.t;
        CurveEvaluationCache<float> own;
        EXPECT_NEAR(c.expected, curve.Evaluate(c.t, &own), 1e-6f);
    }
}

TEST(AnimationCurveEvaluate, OneKeyAndEmptyCurves)
{
    // A single key spans no time that could repeat, so its value holds everywhere in spite of the
    // wrap modes.
    AnimationCurve one = MakeCurve({Keyframe(3, 7)}, kWrapRepeat, kWrapPingPong);
    for (float t : {-10.0f, 3.0f, 100.0f})
    {
        EXPECT_EQ(7.0f, one.Evaluate(t));
        EXPECT_EQ(7.0f, one.EvaluateClamped(t));
    }
    AnimationCurve empty;
    EXPECT_EQ(0.0f, empty.Evaluate(1.0f));
    EXPECT_EQ(0.0f, empty.EvaluateUncached(1.0f));
    float first, last;
    empty.GetRange(first, last);
    // The range of an empty curve is reversed, first above last, so that no time lies within it.
    EXPECT_EQ(kInf, first);
    EXPECT_EQ(-kInf, last);
    EXPECT_FALSE(empty.IsValid());
}

TEST(AnimationCurveEvaluate, InfiniteSlopeHoldsLeftValue)
{
    // One infinite slope is enough to turn the segment into a step: it holds 2 right up to the
    // next key and takes 5 only at time 1.
    AnimationCurve c = MakeCurve({Keyframe(0, 2, 0, kInf), Keyframe(1, 5)});
    EXPECT_EQ(2.0f, c.Evaluate(0.0f));
    EXPECT_EQ(2.0f, c.Evaluate(0.999f));
    EXPECT_EQ(5.0f, c.Evaluate(1.0f));
    EXPECT_EQ(2.0f, c.EvaluateUncached(0.5f));
    Keyframe mid = InterpolateKeyframe(c.GetKey(0), c.GetKey(1), 0.5f);
    EXPECT_EQ(2.0f, mid.value);
    // The interpolated key keeps the infinite slope, so a segment split at this point would still
    // be a step.
    EXPECT_EQ(kInf, mid.inSlope);
}

TEST(AnimationCurveEvaluate, CloseKeysUseMinimumSegmentLength)
{
    // The cubic is built for a 0.0001 long segment: at half the real length
    // (a quarter of the assumed one) the smoothstep gives 0.15625.
    AnimationCurve c = MakeCurve({Keyframe(0, 0), Keyframe(0.00005f, 1)});
    EXPECT_NEAR(0.15625f, c.Evaluate(0.000025f), 1e-4f);
}

TEST(AnimationCurveEvaluate, CachedUncachedAndClampedAgree)
{
    AnimationCurve c = MakeCurve({Keyframe(0, 0, 1, 1), Keyframe(1, 2, -1, 0.5f), Keyframe(2.5f, -1, 0, 0),
                                  Keyframe(3, 4, 2, 2), Keyframe(4, 1, 0, 0)});
    // The step of 0.0625 is exact in binary, so the loop lands precisely on the key times. It also
    // runs half a unit past both ends, where clamp wrapping lets the three routes agree.
    for (float t = -0.5f; t < 4.5f; t += 0.0625f)
    {
        float cached = c.Evaluate(t);
        EXPECT_NEAR(c.EvaluateUncached(t), cached, 2e-5f) << t;
        EXPECT_NEAR(cached, c.EvaluateClamped(t), 2e-5f) << t;
    }
    // Backwards too, exercising the search around the cached index.
    for (float t = 4.0f; t > 0.0f; t -= 0.3f)
        EXPECT_NEAR(c.EvaluateUncached(t), c.Evaluate(t), 2e-5f) << t;
}

TEST(AnimationCurveEvaluate, ProbeMatchesIndependentReference)
{
    std::ifstream in(DataPath("curve_probe_keys.txt"));
    ASSERT_TRUE(in.good());
    AnimationCurve curve;
    std::vector<float> times;
    std::string line;
    // The first word of a line tells what follows: "key" a time, a value and two slopes, "wrap"
    // the two wrap modes, "t" a time to probe. Other lines are ignored.
    while (std::getline(in, line))
    {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "key")
        {
            Keyframe k;
            s >> k.time >> k.value >> k.inSlope >> k.outSlope;
            curve.AddKey(k);
        }
        else if (tag == "wrap")
            s >> curve.m_PreInfinity >> curve.m_PostInfinity;
        else if (tag == "t")
        {
            float t;
            s >> t;
            times.push_back(t);
        }
    }
    std::ifstream ref(DataPath("curve_probe_reference.txt"));
    ASSERT_TRUE(ref.good());
    size_t n = 0;
    while (std::getline(ref, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        float t, expected;
        s >> t >> expected;
        ASSERT_LT(n, times.size());
        // Keeps the two files in step: a reference line must stand for the probe time at the same
        // position.
        EXPECT_FLOAT_EQ(times[n], t);
        float value = curve.Evaluate(t);
        // The tolerance is absolute for values up to 1 and grows with the value above that.
        EXPECT_NEAR(expected, value, 1e-5f * std::fmax(1.0f, std::fabs(expected))) << "t " << t;
        ++n;
    }
    // Fails when the reference file ends before the probe times do.
    EXPECT_EQ(times.size(), n);
}

TEST(AnimationCurveEdit, AddMoveAndRemoveKeys)
{
    AnimationCurve c = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)});
    // Time 1 is taken, so the key is refused and the existing one keeps its value.
    EXPECT_EQ(-1, c.AddKey(Keyframe(1, 5)));
    EXPECT_EQ(3, c.GetKeyCount());
    EXPECT_EQ(1, c.AddKey(Keyframe(0.5f, 5)));

    // Move key 1 (0.5) to 1.5: lands between 1 and 2.
    EXPECT_EQ(2, c.MoveKey(1, Keyframe(1.5f, 5)));
    EXPECT_EQ(1.0f, c.GetKey(1).time);
    EXPECT_EQ(1.5f, c.GetKey(2).time);

    // Onto a time that is taken at the end: -1 and the key stays where it was.
    EXPECT_EQ(-1, c.MoveKey(2, Keyframe(2.0f, 9)));
    ASSERT_EQ(4, c.GetKeyCount());
    EXPECT_EQ(1.5f, c.GetKey(2).time);
    EXPECT_EQ(5.0f, c.GetKey(2).value);

    // Near another key inside the range: keeps its old time.
    EXPECT_EQ(2, c.MoveKey(2, Keyframe(1.000001f, 7)));
    EXPECT_EQ(1.5f, c.GetKey(2).time);
    EXPECT_EQ(7.0f, c.GetKey(2).value);

    // The end index is not included: keys 1 and 2 go, which leaves those at times 0 and 2.
    c.RemoveKeys(1, 3);
    ASSERT_EQ(2, c.GetKeyCount());
    EXPECT_EQ(2.0f, c.GetKey(1).time);
}

TEST(AnimationCurveEdit, EditsInvalidateTheCache)
{
    AnimationCurve c = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)});
    // Fills the cache with the single segment from 0 to 1. If it outlived the edit below, the next
    // call would give 0.5 again instead of 3.
    EXPECT_NEAR(0.5f, c.Evaluate(0.5f), 1e-6f);
    c.AddKey(Keyframe(0.5f, 3));
    EXPECT_EQ(3.0f, c.Evaluate(0.5f));
    c.ScaleTime(2.0f);
    EXPECT_EQ(3.0f, c.Evaluate(1.0f));
    c.SetPostWrapMode(2); // scripting repeat
    // The curve now ends at time 2, so repeat reads its start, 0. A cached clamp answer would be
    // 1.
    EXPECT_EQ(0.0f, c.Evaluate(2.0f));
}

TEST(AnimationCurveEdit, ScriptingWrapModesConvert)
{
    AnimationCurve c;
    struct Case
    {
        // Scripting numbers 1 and 8 are both stored as clamp, so what was set as 1 reads back as
        // 8; the other modes read back as they were set.
        int set, stored, read;
    } cases[] = {
        {1, kWrapClamp, 8}, {8, kWrapClamp, 8}, {0, kWrapDefault, 0}, {2, kWrapRepeat, 2}, {4, kWrapPingPong, 4}};
    for (const Case& k : cases)
    {
        c.SetPreWrapMode(k.set);
        c.SetPostWrapMode(k.set);
        EXPECT_EQ(k.stored, c.m_PreInfinity);
        EXPECT_EQ(k.read, c.GetPreWrapMode());
        EXPECT_EQ(k.read, c.GetPostWrapMode());
    }
}

TEST(AnimationCurveEdit, RemoveInvalidKeysAndSearches)
{
    AnimationCurve c;
    // The NaN and infinite values at times 1 and 2 make Assign drop those keys, while the last key
    // stays with its infinite slopes.
    Keyframe keys[] = {Keyframe(0, 1), Keyframe(1, std::nanf("")), Keyframe(2, kInf), Keyframe(3, 2, kInf, kInf)};
    c.Assign(keys, keys + 4);
    ASSERT_EQ(2, c.GetKeyCount()); // slopes are not checked
    EXPECT_EQ(3.0f, c.GetKey(1).time);

    AnimationCurve s = MakeCurve({Keyframe(0, 0), Keyframe(1, 0), Keyframe(2, 0)});
    // Only times strictly inside the curve have a segment, so both ends give -1. An inner key's
    // time belongs to the segment that ends there: 1.0 gives 0.
    EXPECT_EQ(-1, s.FindSegmentStrict(0.0f));
    EXPECT_EQ(-1, s.FindSegmentStrict(2.0f));
    EXPECT_EQ(0, s.FindSegmentStrict(0.5f));
    EXPECT_EQ(0, s.FindSegmentStrict(1.0f));
    EXPECT_EQ(1, s.FindSegmentStrict(1.5f));
    EXPECT_EQ(0, s.FindClosestKeyIndex(0.5f)); // tie goes to the earlier key
    EXPECT_EQ(1, s.FindClosestKeyIndex(0.6f));
    EXPECT_EQ(2, s.FindClosestKeyIndex(5.0f));
}

TEST(AnimationCurveEdit, TangentSmoothingAndLinearTangents)
{
    AnimationCurve c = MakeCurve({Keyframe(0, 0), Keyframe(1, 2), Keyframe(3, 0)});
    SmoothKeyTangent(c, 1, 0.0f);
    // With weight 0 both sides count half: the slope on the left is 2, on the right -1, and the
    // result is 0.5.
    EXPECT_FLOAT_EQ(0.5f * 2.0f + 0.5f * -1.0f, c.GetKey(1).outSlope);
    SmoothKeyTangent(c, 0, 0.0f);
    // The first key has only one neighbour, so it takes the slope towards it whole.
    EXPECT_FLOAT_EQ(2.0f, c.GetKey(0).inSlope);
    MakeLinearTangents(c);
    EXPECT_FLOAT_EQ(2.0f, c.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(2.0f, c.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(-1.0f, c.GetKey(1).outSlope);
    EXPECT_NEAR(1.0f, c.Evaluate(0.5f), 1e-6f); // linear segment

    AnimationCurve smooth;
    smooth.AddKeySmooth(0, 0);
    smooth.AddKeySmooth(2, 2);
    EXPECT_EQ(1, smooth.AddKeySmooth(1, 0));
    EXPECT_FLOAT_EQ(1.0f, smooth.GetKey(1).outSlope); // half of 0/1 plus half of 2/1
}

TEST(AnimationCurveClip, ClipKeepsInnerKeysAndInterpolatesEnds)
{
    AnimationCurve src = MakeCurve({Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0), Keyframe(3, 1)});
    AnimationCurve dst;
    ASSERT_TRUE(ClipAnimationCurve(src, dst, 0.5f, 2.5f));
    ASSERT_EQ(4, dst.GetKeyCount());
    // Times are shifted by the clip start: the inner keys at 1 and 2 move to 0.5 and 1.5, and new
    // keys at 0 and 2 close the ends.
    const float times[] = {0.0f, 0.5f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(times[i], dst.GetKey(i).time);
    EXPECT_NEAR(src.EvaluateUncached(0.5f), dst.GetKey(0).value, 1e-6f);
    EXPECT_NEAR(src.EvaluateUncached(2.5f), dst.GetKey(3).value, 1e-6f);

    AnimationCurve untouched = MakeCurve({Keyframe(0, 9)});
    // A range of 0.0005 is too short to clip. The call fails and leaves the destination as it was.
    EXPECT_FALSE(ClipAnimationCurve(src, untouched, 1.0f, 1.0005f));
    EXPECT_EQ(1, untouched.GetKeyCount());
    EXPECT_FALSE(ClipAnimationCurve(AnimationCurve(), untouched, 0.0f, 1.0f));
}

TEST(AnimationCurveQuaternion, ContinuityComparesFirstKeyWithLast)
{
    Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    AnimationCurveQuat c;
    c.AddKey(QuaternionKeyframe(0, q));
    c.AddKey(QuaternionKeyframe(1, -q));
    EnsureQuaternionContinuity(c);
    // q and -q are the same rotation, but blending their components would pass through zero. Here
    // the first key takes the sign of the last; FixQuaternionLoopEnd below instead changes the
    // last to match the first.
    EXPECT_EQ(-q, c.GetKey(0).value);
    EXPECT_EQ(-q, c.GetKey(1).value);

    AnimationCurveQuat loop;
    loop.AddKey(QuaternionKeyframe(0, q));
    loop.AddKey(QuaternionKeyframe(1, -q));
    FixQuaternionLoopEnd(loop);
    EXPECT_EQ(q, loop.GetKey(1).value);
}

TEST(AnimationCurveQuaternion, VectorAndQuaternionCurvesEvaluatePerComponent)
{
    AnimationCurveVec3 v;
    v.AddKey(Vector3Keyframe(0, Vector3f(0, 10, 0)));
    Vector3Keyframe right(1, Vector3f(1, 20, 2));
    v.AddKey(right);
    // An infinite slope steps only its own component of a vector: y holds 10 while x and z are
    // halfway along.
    v.GetKey(0).outSlope = Vector3f(0, kInf, 0); // only y steps
    Vector3f mid = v.EvaluateClamped(0.5f);
    EXPECT_NEAR(0.5f, mid.x, 1e-6f);
    EXPECT_EQ(10.0f, mid.y);
    EXPECT_NEAR(1.0f, mid.z, 1e-6f);

    AnimationCurveQuat q;
    q.AddKey(QuaternionKeyframe(0, Quaternionf(0, 0, 0, 1)));
    q.AddKey(QuaternionKeyframe(1, Quaternionf(1, 0, 0, 0)));
    q.GetKey(0).outSlope = Quaternionf(0, 0, kInf, 0); // any component steps the whole value
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), q.EvaluateClamped(0.5f));
}

TEST(AnimationCurveCombine, ComponentsMergeKeyTimes)
{
    AnimationCurve x = MakeCurve({Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)}, kWrapRepeat, kWrapPingPong);
    x.m_RotationOrder = 2;
    AnimationCurve y = MakeCurve({Keyframe(0.5f, 7)});
    AnimationCurveVec3 d;
    CombineVector3CurveComponent(x, 0, d, Vector3f(9, 9, 9));
    ASSERT_EQ(2, d.GetKeyCount());
    // The curve was empty, so y and z come from the default of 9, while their slopes are 0.
    EXPECT_EQ(Vector3f(1, 9, 9), d.GetKey(1).value);
    EXPECT_EQ(Vector3f(1, 0, 0), d.GetKey(1).inSlope);
    EXPECT_EQ(kWrapRepeat, d.m_PreInfinity);
    EXPECT_EQ(kWrapPingPong, d.m_PostInfinity);
    EXPECT_EQ(2, d.m_RotationOrder);

    CombineVector3CurveComponent(y, 1, d, Vector3f(9, 9, 9));
    ASSERT_EQ(3, d.GetKeyCount());
    // The key at 0.5 comes from y. The x component had no key there, so it is read off its
    // existing line of slope 1, which gives 0.5.
    EXPECT_EQ(0.5f, d.GetKey(1).time);
    EXPECT_NEAR(0.5f, d.GetKey(1).value.x, 1e-6f);
    for (int i = 0; i < 3; ++i)
    {
        // The curve y has a single key and is constant, so its 7 replaces the 9 in the older keys
        // as well.
        EXPECT_EQ(7.0f, d.GetKey(i).value.y);
        EXPECT_EQ(0.0f, d.GetKey(i).inSlope.y);
    }

    AnimationCurveQuat q;
    CombineQuaternionCurveComponent(x, 3, q, Quaternionf(0, 0, 0, 1));
    ASSERT_EQ(2, q.GetKeyCount());
    // Component 3 is w, and the curve's value there replaces the default's 1. At time 0 that is 0,
    // so the quaternion is all zero and is not normalized.
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), q.GetKey(0).value);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), q.GetKey(1).value);
}

// A clamped end segment answers its value at any time beyond it, infinities
// included; a NaN time reads as the curve's start. Each evaluation path, with
// a fresh cache and with one warmed on another segment.
TEST(AnimationCurveEvaluate, InfiniteAndNaNTimesReadTheEndValues)
{
    struct Case
    {
        float t;
        float expected;
    } cases[] = {{kInf, 0.25f}, {-kInf, 1.0f}, {std::nanf(""), 1.0f}, {1e30f, 0.25f}, {-1e30f, 1.0f}};
    for (const Case& c : cases)
    {
        // The middle key gives the curve two inner segments, so a cache can be warmed on one that
        // does not hold the expected end value.
        AnimationCurve curve = MakeCurve({Keyframe(0, 1), Keyframe(0.5f, 0.6f), Keyframe(1, 0.25f)});
        EXPECT_EQ(c.expected, curve.Evaluate(c.t)) << c.t;
        EXPECT_EQ(c.expected, curve.Evaluate(c.t)) << "cached " << c.t;
        EXPECT_EQ(c.expected, curve.EvaluateClamped(c.t)) << "clamped " << c.t;
        EXPECT_EQ(c.expected, curve.EvaluateUncached(c.t)) << "uncached " << c.t;
        CurveEvaluationCache<float> warmed;
        curve.Evaluate(0.75f, &warmed);
        EXPECT_EQ(c.expected, curve.Evaluate(c.t, &warmed)) << "after another segment " << c.t;
        // Time 2 lies past the last key, so the cache now holds the end segment. A NaN or negative
        // time must not be answered from it.
        curve.Evaluate(2.0f, &warmed);
        EXPECT_EQ(c.expected, curve.Evaluate(c.t, &warmed)) << "after the end segment " << c.t;
    }
}
