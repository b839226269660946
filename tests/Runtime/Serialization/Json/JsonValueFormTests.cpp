/*
 * Pins down the JSON text that math, colour, curve and gradient values take, and what reading such
 * text does to a variable that already holds something. WriteField puts a value into a compact
 * document as member "f"; ReadField looks that member up and reports whether it was there, not
 * whether its content was usable. Many checks therefore look at which parts of the target keep
 * their earlier value. RoundTrip chains the two helpers for the tests that compare a value with
 * its copy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"
#include "Runtime/Serialization/Json/JsonTestSupport.h"
#include "Support/LogCapture.h"

using jsontest::ReadField;
using jsontest::WriteField;

namespace
{
// Writes `value` as "f" and reads it back into `copy`.
template<class T>
void RoundTrip(T value, T& copy)
{
    const std::string json = WriteField(value);
    // A failed ASSERT returns from this helper alone, so the calling test still runs its
    // comparisons on the copy.
    ASSERT_TRUE(ReadField(json.c_str(), copy)) << json;
}
} // namespace

TEST(JsonValueForms, WrittenForms)
{
    Matrix4x4f translation;
    // The translation lands in e03, e13 and e23, the last column, while the rest stays identity.
    // That makes a swap of rows and columns visible in the expected text.
    translation.SetTranslate(Vector3f(5, 6, 7));
    BitField bits;
    bits.m_Bits = 32;
    Keyframe key(0.5f, 2.0f, 0.0f, -1.0f);
    struct Case
    {
        // Kept as a std::string so that the comparison with the expected literal is by content and
        // not by address.
        std::string written;
        const char* expected;
    };
    // The exact text matters: whole floats keep their ".0", ColorRGBA32 channels are plain
    // integers, and the version of Rectf, BitField and Keyframe is a quoted string. Types without
    // a version member, such as Vector2f, start directly with their fields.
    const Case cases[] = {
        {WriteField(Rectf(0, 0, 1, 2)),
         "{\"f\":{\"serializedVersion\":\"2\",\"x\":0.0,\"y\":0.0,\"width\":1.0,\"height\":2.0}}"},
        {WriteField(Vector2f(1, 2)), "{\"f\":{\"x\":1.0,\"y\":2.0}}"},
        {WriteField(Vector4f(1, 2, 3, 4)), "{\"f\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0}}"},
        {WriteField(Quaternionf(0, 0, 0, 1)), "{\"f\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0}}"},
        {WriteField(ColorRGBAf(1, 0.5f, 0, 1)), "{\"f\":{\"r\":1.0,\"g\":0.5,\"b\":0.0,\"a\":1.0}}"},
        {WriteField(ColorRGBA32(1, 2, 3, 255)), "{\"f\":{\"r\":1,\"g\":2,\"b\":3,\"a\":255}}"},
        {WriteField(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))),
         "{\"f\":{\"m_Center\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"m_Extent\":{\"x\":4.0,\"y\":5.0,\"z\":6.0}}}"},
        {WriteField(bits), "{\"f\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}"},
        {WriteField(key),
         "{\"f\":{\"serializedVersion\":\"2\",\"time\":0.5,\"value\":2.0,\"inSlope\":0.0,\"outSlope\":-1.0}}"},
        {WriteField(translation),
         "{\"f\":{\"e00\":1.0,\"e01\":0.0,\"e02\":0.0,\"e03\":5.0,\"e10\":0.0,\"e11\":1.0,\"e12\":0.0,\"e13\":6.0,"
         "\"e20\":0.0,\"e21\":0.0,\"e22\":1.0,\"e23\":7.0,\"e30\":0.0,\"e31\":0.0,\"e32\":0.0,\"e33\":1.0}}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.written, c.expected);
}

TEST(JsonValueForms, MembersOfAValueAreReadOneByOne)
{
    // Starting from 7 tells a member that was set from one left alone: the string "2.5" is
    // converted to a number, while true is no number and gives 0 instead of leaving the 7.
    Vector3f v(7, 7, 7);
    EXPECT_TRUE(ReadField("{\"f\":{\"x\":1,\"y\":\"2.5\",\"z\":true}}", v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.5f);
    EXPECT_EQ(v.z, 0.0f);
    // x is absent here and keeps the 1 of the previous read; the unknown member w is ignored.
    EXPECT_TRUE(ReadField("{\"f\":{\"y\":3,\"w\":9}}", v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_TRUE(ReadField("{\"f\":[1,2,3]}", v)) << "the member is there, but no object";
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 0.0f);

    Matrix4x4f m;
    // Names are row then column, but storage runs column by column: e03 is index 0 + 3 * 4 = 12,
    // e10 is 1 and e01 is 4. Element 15 is not in the document and keeps the 1 it had.
    EXPECT_TRUE(ReadField("{\"f\":{\"e03\":5,\"e10\":2,\"e01\":3}}", m));
    EXPECT_EQ(m.m_Data[12], 5.0f);
    EXPECT_EQ(m.m_Data[1], 2.0f);
    EXPECT_EQ(m.m_Data[4], 3.0f);
    EXPECT_EQ(m.m_Data[15], 1.0f);
}

TEST(JsonValueForms, WrittenValuesReadBackUnchanged)
{
    Matrix4x4f m;
    // Steps of 0.1 have no exact binary form, so the bytewise comparison below passes only if the
    // text carries enough digits to restore the same float.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i) * 0.1f - 0.7f;
    Matrix4x4f mCopy;
    RoundTrip(m, mCopy);
    EXPECT_EQ(std::memcmp(m.m_Data, mCopy.m_Data, sizeof(m.m_Data)), 0);

    AABB box(Vector3f(0.1f, -2, 3e10f), Vector3f(1, 2, 3)), boxCopy;
    RoundTrip(box, boxCopy);
    EXPECT_EQ(std::memcmp(&box, &boxCopy, sizeof(box)), 0);

    ColorRGBA32 c32(9, 8, 7, 6), c32Copy;
    RoundTrip(c32, c32Copy);
    EXPECT_TRUE(c32 == c32Copy);

    Rectf r(0.25f, -1, 3, 1e-3f), rCopy;
    RoundTrip(r, rCopy);
    EXPECT_EQ(std::memcmp(&r, &rCopy, sizeof(r)), 0);

    // 32 is the bit that a version-one document would widen; written with version 2 it has to come
    // back alone. 0xFFFF0020 does not fit a signed 32-bit integer, so it also checks the unsigned
    // path.
    for (uint32_t value : {0u, 32u, 0xFFFF0020u, 0x12345678u})
    {
        BitField bits, bitsCopy;
        bits.m_Bits = value;
        RoundTrip(bits, bitsCopy);
        EXPECT_EQ(bitsCopy.m_Bits, value);
    }

    Gradient g;
    GradientColorKey colors[3] = {
        {ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{0.25f, 0.0f}, {1.0f, 0.75f}};
    g.SetKeys(colors, 3, alphas, 2);
    g.m_Mode = kGradientModeFixed;
    Gradient gCopy;
    RoundTrip(g, gCopy);
    // Member by member: the record has padding.
    EXPECT_EQ(std::memcmp(g.m_Keys, gCopy.m_Keys, sizeof(g.m_Keys)), 0);
    EXPECT_EQ(std::memcmp(g.m_ColorTimes, gCopy.m_ColorTimes, sizeof(g.m_ColorTimes)), 0);
    EXPECT_EQ(std::memcmp(g.m_AlphaTimes, gCopy.m_AlphaTimes, sizeof(g.m_AlphaTimes)), 0);
    EXPECT_EQ(gCopy.m_Mode, g.m_Mode);
    EXPECT_EQ(gCopy.m_NumColorKeys, g.m_NumColorKeys);
    EXPECT_EQ(gCopy.m_NumAlphaKeys, g.m_NumAlphaKeys);

    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 1, 0.5f, 0.5f));
    curve.AddKey(Keyframe(2, -3, 0, 1));
    // Both wrap values are set by hand so the copy has to take them from the document. The
    // rotation order is not set, yet the copy is expected to hold 4.
    curve.m_PreInfinity = 1;
    curve.m_PostInfinity = 8;
    AnimationCurve curveCopy;
    RoundTrip(curve, curveCopy);
    ASSERT_EQ(curveCopy.GetKeyCount(), 2);
    EXPECT_EQ(std::memcmp(curve.m_Curve.data(), curveCopy.m_Curve.data(), 2 * sizeof(Keyframe)), 0);
    EXPECT_EQ(curveCopy.m_PreInfinity, 1);
    EXPECT_EQ(curveCopy.m_PostInfinity, 8);
    EXPECT_EQ(curveCopy.m_RotationOrder, 4);
    // Time 1 lies halfway between the keys at 0 and 2, so this compares an interpolated result and
    // not a stored key value.
    EXPECT_EQ(curveCopy.Evaluate(1.0f), curve.Evaluate(1.0f));
}

TEST(JsonValueForms, GradientReadsVersionOneKeysAndRepairsKeyCounts)
{
    Gradient g;
    // Version-1 keys are packed colours: r in the low byte of "rgba".
    EXPECT_TRUE(ReadField("{\"f\":{\"key0\":{\"rgba\":4281532671},\"m_NumColorKeys\":3}}", g));
    // 4281532671 is 0xFF3300FF. From the low byte up that is r = 255, g = 0, b = 51 and a = 255,
    // hence 1, 0, 51/255 and 1.
    EXPECT_EQ(g.m_Keys[0].r, 1.0f);
    EXPECT_EQ(g.m_Keys[0].g, 0.0f);
    EXPECT_EQ(g.m_Keys[0].b, float(51 / 255.0));
    EXPECT_EQ(g.m_Keys[0].a, 1.0f);
    EXPECT_EQ(g.m_Keys[1].r, 1.0f) << "an absent key keeps its colour";
    EXPECT_EQ(g.m_NumColorKeys, 3);

    Gradient v2;
    // With version 2 the key is a float colour: 255 is taken as it stands, neither divided by 255
    // nor clamped to 1.
    EXPECT_TRUE(ReadField("{\"f\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.5,\"g\":255}}}", v2));
    EXPECT_EQ(v2.m_Keys[0].r, 0.5f);
    EXPECT_EQ(v2.m_Keys[0].g, 255.0f);

    struct Case
    {
        const char* json;
        uint8_t colorKeys;
        uint8_t alphaKeys;
    };
    // Key counts are brought into the range 2 to 8: 0 and 1 become 2, 9 and 200 become 8, and 5
    // and 8 stay.
    const Case cases[] = {
        {"{\"f\":{\"serializedVersion\":2,\"m_NumColorKeys\":1,\"m_NumAlphaKeys\":0}}", 2, 2},
        {"{\"f\":{\"serializedVersion\":2,\"m_NumColorKeys\":0,\"m_NumAlphaKeys\":1}}", 2, 2},
        {"{\"f\":{\"serializedVersion\":2,\"m_NumColorKeys\":200,\"m_NumAlphaKeys\":9}}", 8, 8},
        {"{\"f\":{\"serializedVersion\":2,\"m_NumColorKeys\":5,\"m_NumAlphaKeys\":8}}", 5, 8},
    };
    for (const Case& c : cases)
    {
        Gradient repaired;
        // Recognisable values in the first colour and second time make the repair visible. When
        // the colour count is raised to 2, the second key takes the first one's colour and the
        // times become 0 and 65535, replacing the 100.
        repaired.m_Keys[0] = ColorRGBAf(0.2f, 0.3f, 0.4f, 0.5f);
        repaired.m_ColorTimes[1] = 100;
        EXPECT_TRUE(ReadField(c.json, repaired));
        EXPECT_EQ(repaired.m_NumColorKeys, c.colorKeys) << c.json;
        EXPECT_EQ(repaired.m_NumAlphaKeys, c.alphaKeys) << c.json;
        if (c.colorKeys == 2)
        {
            EXPECT_EQ(repaired.m_Keys[1].r, 0.2f);
            EXPECT_EQ(repaired.m_Keys[1].b, 0.4f);
            EXPECT_EQ(repaired.m_ColorTimes[0], 0);
            EXPECT_EQ(repaired.m_ColorTimes[1], 65535);
        }
        // Evaluation stays inside the eight keys.
        const ColorRGBAf end = repaired.Evaluate(1.0f);
        EXPECT_TRUE(end.r >= 0.0f && end.r <= 1.0f) << c.json;
    }
}

TEST(JsonValueForms, BitFieldOfVersionOneWidensBitFive)
{
    // Without a version member the record counts as version one, where a set bit 5 also sets the
    // upper sixteen bits: 33 becomes 0xFFFF0021, while 1 lacks the bit and stays. The version is
    // accepted as a number or as a string.
    const std::pair<const char*, uint32_t> cases[] = {
        {"{\"f\":{\"m_Bits\":32}}", 32u | 0xFFFF0000u},
        {"{\"f\":{\"m_Bits\":33}}", 33u | 0xFFFF0000u},
        {"{\"f\":{\"m_Bits\":1}}", 1u},
        {"{\"f\":{\"serializedVersion\":2,\"m_Bits\":32}}", 32u},
        {"{\"f\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", 32u},
    };
    for (const auto& [json, expected] : cases)
    {
        BitField bits;
        EXPECT_TRUE(ReadField(json, bits));
        EXPECT_EQ(bits.m_Bits, expected) << json;
    }
    dynamic_array<BitField> masks;
    EXPECT_TRUE(ReadField("{\"f\":[{\"m_Bits\":32},{\"serializedVersion\":\"2\",\"m_Bits\":32}]}", masks));
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].m_Bits, 32u | 0xFFFF0000u);
    EXPECT_EQ(masks[1].m_Bits, 32u) << "each element has its own version";
}

TEST(JsonValueForms, AnimationCurveKeysFromArraysNullAndOtherKinds)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 1));
    curve.m_PreInfinity = 0;
    {
        LogCapture logs;
        // A number where the key array belongs is reported once and leaves the existing key in
        // place, unlike null further down, which empties the curve.
        EXPECT_TRUE(ReadField("{\"f\":{\"m_Curve\":5}}", curve));
        EXPECT_EQ(logs.Count("Unexpected node type."), 1);
    }
    EXPECT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.m_PreInfinity, 0);
    // The array replaces the old key instead of adding to it, so two keys remain and not three.
    EXPECT_TRUE(ReadField("{\"f\":{\"m_Curve\":[{\"time\":1,\"value\":2},{\"time\":0}]}}", curve));
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(0).value, 2.0f);
    EXPECT_EQ(curve.GetKey(1).time, 0.0f) << "keys are taken as they come, unsorted";
    EXPECT_TRUE(ReadField("{\"f\":{\"m_Curve\":null}}", curve));
    EXPECT_EQ(curve.GetKeyCount(), 0);

    dynamic_array<AnimationCurve> curves;
    EXPECT_TRUE(ReadField("{\"f\":[{},{\"m_PostInfinity\":1}]}", curves));
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].m_PreInfinity, kWrapClamp) << "new elements take the defaults";
    EXPECT_EQ(curves[1].m_PostInfinity, 1);
}
