// The math, random, curve, gradient, layer and colour calls, run by the
// scripts of ValueBindingsFixture.cs through the engine assembly's public
// members. Expected values come from the formulas the calls follow.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
MonoImage* FixtureImage()
{
    static MonoImage* image =
        MonoTestSupport::EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_VALUE_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

std::vector<float> Floats(const std::string& text)
{
    std::vector<float> values;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        values.push_back(std::stof(word));
    return values;
}

// Equal within `tolerance` (NaN equals NaN), with the whole text on failure.
void ExpectFloats(const std::vector<float>& expected, const std::string& text, float tolerance = 1e-5f)
{
    const std::vector<float> actual = Floats(text);
    ASSERT_EQ(expected.size(), actual.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "value " << i << " of " << text;
        else if (std::isinf(expected[i]))
            EXPECT_EQ(expected[i], actual[i]) << "value " << i << " of " << text;
        else
            EXPECT_NEAR(expected[i], actual[i], tolerance) << "value " << i << " of " << text;
    }
}

// The xorshift of the generator, apart from the engine's.
struct Xorshift
{
    uint32_t x, y, z, w;

    explicit Xorshift(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    float NextFloat()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return float(double(w & 0x7FFFFFu) * 1.1920930376163597e-07);
    }
};

class ValueBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(FixtureImage(), nullptr);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
        SetManagerInContext(kTagManagerSlot, Object::Produce(&TagManager::GetTypeStatic(), 0, kMemBaseObject,
                                                             kObjectCreateRegisterLocked));
        GetTagManager()->Reset();
    }

    void TearDown() override
    {
        if (Object* manager = GetManagerFromTable(kTagManagerSlot))
            DestroyAndFreeObject(manager);
        CleanupScripting();
        StopObjectModel();
    }

    // A probe of the fixture with its arguments; its text.
    static std::string Probe(const char* method, std::vector<void*> arguments)
    {
        MonoClass* probe = g_MonoFunctions.mono_class_from_name(FixtureImage(), "OrvexValueFixture", "Probe");
        MonoMethod* found =
            probe != nullptr
                ? g_MonoFunctions.mono_class_get_method_from_name(probe, method, static_cast<int>(arguments.size()))
                : nullptr;
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return "<missing>";
        MonoObject* exception = nullptr;
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return MonoTestSupport::Text(result);
    }

    static std::string Case(const char* method, const char* name)
    {
        return Probe(method, {g_MonoFunctions.mono_string_new_wrapper(name)});
    }
};

class MathBindingsTest : public ValueBindingsTest
{
};

TEST_F(MathBindingsTest, KnownValuesOfEveryCall)
{
    const float kHalfRoot2 = std::sqrt(0.5f);
    const struct
    {
        const char* name;
        std::vector<float> expected;
    } cases[] = {
        // ((1,2,-1) / 2) - (1,0,0) + (0,0,2)
        {"operators", {-0.5f, 1.0f, 1.5f}},
        {"constants", {0, 0, 0, 1, 1, 1, 0, 0, 0, 1}},
        {"mathf basics", {3.14159274f, 3.14159274f, 1, -1, 2, 0, 2.5f, 4, 1, 0}},
        {"quaternion products", {-1, 0, 0, 0, 0, 1}},
        {"powers of two", {64, 32, 0, 1, 0, 1, 0, 8, 64}},
        // c = cot(45 degrees) = 1: (0,0) = c / 2; (2,2) = (1+3)/(1-3); (2,3) = 2*1*3/(1-3)
        {"perspective", {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}},
        {"ortho", {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.5f, 0, -0.5f, 0, -1.5f, 1}},
        // the conjugate, not divided by the squared length
        {"quaternion inverse", {-1, -2, -3, 4, 0, 0, 0, 2}},
        {"axis angle of identity", {0, 1, 0, 0}},
        {"axis angle", {90, 0, 1, 0, 0, 0, 1, -4.371139e-08f, 0, 0, 0, 1}},
        {"look rotation of zero", {0, 0, 0, 1}},
        // forward along x; forward straight up takes the z-to-forward rotation
        {"look rotation", {1, 0, 0, 0, 1, 0}},
        {"euler", {0, 0, 1, 1, 0, 0, 30, 40, 50}},
        {"from to", {0, 1, 0, 0, 0, 0, 1}},
        {"quaternion blends",
         {kHalfRoot2, 0, kHalfRoot2, 1, 0, 0, 0, 0, -1, 0, kHalfRoot2, 0, kHalfRoot2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"vector blends", {kHalfRoot2 * 2, kHalfRoot2 * 2, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0,
                           kHalfRoot2 * 2, kHalfRoot2 * 2, 0}},
        // TRS: rotate 90 about z, scale 2, move (1,2,3); determinant 8
        {"matrices", {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1, 1, 1, 8, 1, 0, 1, 0, 0, 0.125f}},
        {"look at", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"bounds", {1, 0, 4, 1, 4, 0, -1, 2, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectFloats(c.expected, Case("Math", c.name));
    }
    // The noise mapped by (n + 0.69) / 1.483: 0 at lattice points, 0.125 at
    // (0.5, 0.5); the black body clamped to 1000 and 40000 kelvin.
    const ColorRGBAf warm = ColorTemperatureToRGB(1000.0f);
    const ColorRGBAf cool = ColorTemperatureToRGB(40000.0f);
    ExpectFloats({0.21404114f, 0.5f, 1, 0.69f / 1.483f, (0.125f + 0.69f) / 1.483f, 1, INFINITY, 5.9604645e-08f, warm.r,
                  warm.g, warm.b, 1, cool.r, cool.g, cool.b, 1},
                 Case("Math", "colour and noise"));
}

TEST_F(MathBindingsTest, LookRotationOfZeroLogsOnceAndNaNOrInfiniteInputAnswers)
{
    {
        LogCapture log;
        Case("Math", "look rotation of zero");
        EXPECT_EQ(log.Count("Look rotation viewing vector is zero"), 1);
    }
    LogCapture log;
    // Three rounds of every call: each returns.
    EXPECT_EQ(Case("Math", "bad floats"), "3");
}

TEST_F(MathBindingsTest, GeometryPlaneTestAndBoundsOfPoints)
{
    // Touching the face counts as inside; two planes test only those two.
    ExpectFloats({1, 0, 0, 1, 10.5f, 1, 1.5f, 1.5f, 3, 1.5f, 0, 0, 0, INFINITY, INFINITY, INFINITY},
                 Case("Math", "geometry"));
    {
        // A plane mask has 31 bits: 32 planes are refused; 31 zero planes
        // (distance 0 everywhere) pass.
        LogCapture log;
        ExpectFloats({0, 1}, Case("Math", "too many planes"));
        EXPECT_EQ(log.Count("TestPlanesAABB takes at most 31 planes, got 32."), 1);
    }
    const std::string nullPlanes = Case("Math", "null planes");
    EXPECT_EQ(nullPlanes.rfind("ArgumentNullException: ", 0), 0u) << nullPlanes;
    EXPECT_NE(nullPlanes.find("planes"), std::string::npos) << nullPlanes;
}

class RandomBindingsTest : public ValueBindingsTest
{
};

TEST_F(RandomBindingsTest, SeedsDrawsRangesAndPoints)
{
    int32_t seed = 0;
    EXPECT_EQ(Probe("RandomState", {&seed}), "0 1 1812433254 1900727103");
    seed = -1;
    Xorshift words(0xFFFFFFFFu);
    EXPECT_EQ(Probe("RandomState", {&seed}), std::to_string(words.x) + " " + std::to_string(words.y) + " " +
                                                 std::to_string(words.z) + " " + std::to_string(words.w));

    Xorshift reference(42);
    std::vector<float> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(reference.NextFloat());
    ExpectFloats(ten, Case("RandomCase", "ten values"), 0.0f);
    ExpectFloats({77}, Case("RandomCase", "seed"), 0.0f);

    // From (0, 0, 0, 0) the draw is 0; from (0, 0, 0, 0x7FFFF0) its low 23
    // bits are all set, the float 1: Range(2, 5) is e * 2 + (1 - e) * 5.
    const struct
    {
        uint32_t w;
        float expected;
    } draws[] = {{0u, 5.0f}, {0x7FFFF0u, 2.0f}};
    for (const auto& draw : draws)
    {
        uint32_t x = 0, y = 0, z = 0, w = draw.w;
        float min = 2.0f, max = 5.0f;
        ExpectFloats({draw.expected}, Probe("RangeFrom", {&x, &y, &z, &w, &min, &max}), 0.0f);
    }

    // Range(5, 5) is 5 with no draw; (5, 2) stays within 3..5.
    ExpectFloats({5, 1, 3, 5, 1}, Case("RandomCase", "ranges"), 0.0f);
    // Worst sphere-length error, inside-sphere and circle radius, rotation
    // length error, and whether a rotation had w < 0.
    const std::vector<float> points = Floats(Case("RandomCase", "points"));
    ASSERT_EQ(points.size(), 5u);
    EXPECT_LE(points[0], 1e-6f);
    EXPECT_LE(points[1], 1.0f + 1e-6f);
    EXPECT_LE(points[2], 1.0f + 1e-6f);
    EXPECT_LE(points[3], 1e-5f);
    EXPECT_EQ(points[4], 0.0f);
}

class CurveBindingsTest : public ValueBindingsTest
{
};

TEST_F(CurveBindingsTest, EvaluateEditAndReadKeys)
{
    const struct
    {
        const char* name;
        std::vector<float> expected;
    } cases[] = {
        // the ramp's Hermite value at 0.25 with unit slopes is 0.25; clamped
        // ends; two keys; key 1; an empty curve has an empty array
        {"evaluate and keys", {0.25f, 0, 1, 2, 2, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        // a key at a used time: -1 and the keys unchanged
        {"add key at a used time", {-1, -1, 2, 0, 0, 1, 1, 1, 1, 1, 1}},
        // indices 0, 1, 1, 3; the smoothed slopes of (0,0) (1,5) (2,2): 5,
        // mean(5, -3) = 1, -3; key 0 moved to 2.5 becomes index 2
        {"add and move keys", {0, 1, 1, 3, 2, 4, 1, 5, 1, 1, 2, 2, -3, -3, 2.5f, 4, 0, 0, 3, 1, 0.5f, 0.5f}},
        // smoothing key 1 (weight 0): the mean of the slopes 2 and -2; keys
        // with a NaN time are dropped
        {"remove and smooth", {1, 2, 0, 0, 1, 4, 1, 0, 0}},
        // the default clamp reads 8 both ways; ping-pong and loop
        {"wrap modes", {8, 8, 4, 2, 0.25f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectFloats(c.expected, Case("Curve", c.name));
    }
}

TEST_F(CurveBindingsTest, KeyIndicesOutsideTheCurveRaiseNamedAfterTheCall)
{
    const struct
    {
        const char* name;
        const char* raised;
    } cases[] = {
        {"remove -1", "IndexOutOfRangeException: RemoveKey"},
        {"remove 2", "IndexOutOfRangeException: RemoveKey"},
        // a negative index is refused before the freed curve is looked at
        {"remove -1 after cleanup", "IndexOutOfRangeException: RemoveKey"},
        {"remove 0 after cleanup", "NullReferenceException: GetRef"},
        {"move 2", "IndexOutOfRangeException: MoveKey"},
        {"get -1", "IndexOutOfRangeException: GetKey"},
        {"get 2", "IndexOutOfRangeException: GetKey"},
        {"smooth 5", "IndexOutOfRangeException: SmoothTangents"},
        {"evaluate after cleanup", "NullReferenceException: GetRef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Case("Curve", c.name), c.raised) << c.name;
}

TEST_F(CurveBindingsTest, NaNAndInfiniteTimesAndKeysAnswerWithoutFault)
{
    // Evaluate of NaN, +inf, -inf under clamp, loop and ping-pong (each
    // answers, NaN mostly); then the length after keys with a NaN time and an
    // infinite value were set (both dropped), and the empty curve at NaN.
    const std::string text = Case("Curve", "bad floats");
    const std::vector<float> values = Floats(text);
    ASSERT_EQ(values.size(), 11u) << text;
    EXPECT_EQ(values[9], 0.0f) << text;
    EXPECT_EQ(values[10], 0.0f) << text;
}

TEST_F(CurveBindingsTest, GradientKeysModesAndEvaluation)
{
    const struct
    {
        const char* name;
        std::vector<float> expected;
    } cases[] = {
        // two white keys at 0 and 1, blend
        {"default", {2, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 2, 1, 0, 1, 1, 0}},
        // colour keys report alpha 1 whatever the alpha keys hold
        {"keys report alpha 1", {2, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 2, 1, 0, 0, 1}},
        {"evaluate clamps time", {0.5f, 0, 0.5f, 0.5f, 1, 1}},
        {"fixed mode", {1, 0, 0, 1, 0.0f}},
        // nine keys change nothing; a null array neither
        {"nine colour keys", {2, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1}},
        {"nine alpha keys", {2, 1, 0, 0, 1}},
        {"null colour keys", {2, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1}},
        {"null alpha keys in SetKeys", {2, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1}},
        // times clamped into [0, 1] (NaN to 0) and sorted; one alpha key is
        // completed to two at 0 and 1; NaN and infinite evaluation answer
        {"times outside clamp", {3, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 2, 0.25f, 0, 0.25f, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectFloats(c.expected, Case("GradientCase", c.name), 1e-4f);
    }
    EXPECT_EQ(Case("GradientCase", "after cleanup"), "NullReferenceException: GetRef");
}

TEST_F(CurveBindingsTest, RefusedGradientKeyArraysAreLogged)
{
    const struct
    {
        const char* name;
        const char* logged;
    } cases[] = {
        {"nine colour keys", "Max number of color keys is 8 (given 9)"},
        {"nine alpha keys", "Max number of alpha keys is 8 (given 9)"},
        {"null colour keys", "SetKeys: Invalid input ColorKey array"},
        {"null alpha keys in SetKeys", "SetKeys: Invalid input AlphaKey array"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Case("GradientCase", c.name);
        EXPECT_EQ(log.Count(c.logged), 1) << c.name;
    }
}

class LayerColourBindingsTest : public ValueBindingsTest
{
};

TEST_F(LayerColourBindingsTest, LayerNamesThroughTheTagManager)
{
    const struct
    {
        int32_t layer;
        const char* name;
        bool logged;
    } layers[] = {{0, "[Default]", false}, {4, "[Water]", false}, {3, "[]", false}, {32, "[]", true}, {-1, "[]", true}};
    for (const auto& c : layers)
    {
        LogCapture log;
        int32_t layer = c.layer;
        EXPECT_EQ(Probe("LayerToName", {&layer}), c.name) << c.layer;
        EXPECT_EQ(log.Count("Layer index out of bounds"), c.logged ? 1 : 0) << c.layer;
    }
    const struct
    {
        const char* name;
        const char* layer;
    } names[] = {{"Water", "4"}, {"water", "-1"}, {"nope", "-1"}, {"", "-1"}};
    for (const auto& c : names)
        EXPECT_EQ(Probe("NameToLayer", {g_MonoFunctions.mono_string_new_wrapper(c.name)}), c.layer) << c.name;
    EXPECT_EQ(Probe("NameToLayer", {nullptr}), "-1");
}

TEST_F(LayerColourBindingsTest, HtmlColourText)
{
    const struct
    {
        const char* text;
        std::vector<float> expected;
    } cases[] = {
        {"#fff", {1, 1, 1, 1, 1}},  {"#ff000080", {1, 1, 0, 0, 128.0f / 255.0f}},
        {"red", {1, 1, 0, 0, 1}},   {"#12345", {0, 1, 1, 1, 1}},
        {nullptr, {0, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        MonoString* text = c.text != nullptr ? g_MonoFunctions.mono_string_new_wrapper(c.text) : nullptr;
        ExpectFloats(c.expected, Probe("ParseColor", {text}));
    }
}
} // namespace
