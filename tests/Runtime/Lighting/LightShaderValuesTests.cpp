// A light's shader values: the world-to-light matrices, the light texture
// and type keywords per light type, the forward base pass's four vertex
// lights with the transition weights, the legacy vertex lights and the
// scissor rectangle.

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/LightShaderValues.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Runtime/Lighting/LightingInputsFixture.h"

namespace
{
// Drives the light setup functions directly and reads back what a shader or the device would
// receive. Lights are built in code, passed to one setup call, and the results are compared
// through the fixture's builtin vectors, the texture and keywords of a ShadingContext, or a device
// that records its scissor. The forward base tests pack their lights into one byte buffer in the
// block's layout, and building a new block overwrites the last one. Several tests make a second
// call on purpose, to see which values of the first call are replaced and which stay.
class ScissorDevice : public NullGfxDevice
{
public:
    void SetScissorRect(const Rectf& rect) override
    {
        scissor = rect;
        enabled = true;
    }
    void DisableScissor() override { enabled = false; }
    // Stays 0 for the single-view test; the stereo test sets 2000, from which the right eye's
    // shift of 1000 follows.
    int32_t GetActiveRenderTargetWidth() const override { return targetWidth; }
    Rectf scissor;
    bool enabled = false;
    int32_t targetWidth = 0;
};

class LightShaderValuesTest : public LightingInputsFixture
{
protected:
    // The three bindings below get the different ids 11, 22 and 33, so a test can tell from the
    // bound id alone which one was chosen.
    static TextureBindingInfo Binding(TextureID id, int32_t dimension)
    {
        TextureBindingInfo info;
        info.textureID = id;
        info.dimension = dimension;
        return info;
    }
    TextureID LightTexture() const { return m_Context.values.GetTextureId(FastPropertyName("_LightTexture0").index); }
    // Packs the type keywords into bits by their own index, so one comparison shows both that the
    // expected keyword is on and that the others in the range are off. This needs the keywords
    // from kKeywordSpot to kKeywordPointCookie to be consecutive and below 31.
    int32_t TypeKeywords() const
    {
        int32_t bits = 0;
        for (int32_t k = kKeywordSpot; k <= kKeywordPointCookie; ++k)
            bits |= m_Context.keywords.IsEnabled(k) ? 1 << k : 0;
        return bits;
    }
    // A block of `vertexCount` vertex lights after `additionalCount`
    // additional ones.
    const ForwardLightsBlock& MakeBlock(const std::vector<const VisibleLightEntry*>& lights, int32_t additionalCount,
                                        float lastAdditional, float lastVertex)
    {
        // The buffer holds the header, then `count` entry pointers, then `count` float fades. The
        // additional lights come first in `lights` and the vertex lights follow.
        const int32_t count = int32_t(lights.size());
        // Filling with zeros also clears the header fields not set below, which is how mainLight
        // ends up null. The assignment may move the storage, so a block returned earlier must not
        // be used after this call.
        m_Block.assign(ForwardLightsBlock::GetSize(count), 0);
        auto* block = reinterpret_cast<ForwardLightsBlock*>(m_Block.data());
        block->additionalLightCount = additionalCount;
        // Four lights with one additional leave three vertex lights. `additionalCount` must not
        // exceed the number of lights, or this goes negative.
        block->vertexLightCount = count - additionalCount;
        block->lastAdditionalLightWeight = lastAdditional;
        block->lastVertexLightWeight = lastVertex;
        block->mainLightFade = 1.0f;
        if (!lights.empty())
            std::memcpy(m_Block.data() + sizeof(ForwardLightsBlock), lights.data(), sizeof(void*) * lights.size());
        // The fades start right behind the pointers, so their offset depends on the light count.
        // All are set to 1, which leaves the transition weights as the only scaling a test sees.
        float* fades =
            reinterpret_cast<float*>(m_Block.data() + sizeof(ForwardLightsBlock) + sizeof(void*) * lights.size());
        for (int32_t i = 0; i < count; ++i)
            fades[i] = 1.0f;
        return *block;
    }

    ShadingContext m_Context;
    const TextureBindingInfo m_Cookie = Binding(11, 4), m_SpotCookie = Binding(22, 2), m_Falloff = Binding(33, 2);
    std::vector<uint8_t> m_Block;
};

TEST_F(LightShaderValuesTest, SpotMatrixMapsTheConeEdgeToHalf)
{
    LightRenderData light(kMemRenderer);
    light.m_SpotAngle = 60.0f;
    MakeLight(light, kLightSpot, Vector3f(1.0f, 2.0f, 3.0f), 8.0f);
    Matrix4x4f m;
    CalculateWorldToLightMatrix(light, m);
    // Half of the 60 degree cone is 30 degrees, with a tangent of about 0.577. At distance 4 the
    // edge therefore lies about 2.31 units to the side.
    const float halfTan = std::tan(30.0f * 3.14159265f / 180.0f);
    // Three distances show that the projected edge stays at 0.5 however far the point is, which a
    // matrix without perspective could not do.
    for (const float d : {1.0f, 4.0f, 8.0f})
        for (const float side : {-1.0f, 1.0f})
        {
            const Vector3f world(1.0f + side * d * halfTan, 2.0f, 3.0f + d);
            const Vector3f p = m.MultiplyPoint3(world);
            // MultiplyPoint3 does not divide by w, so the fourth row is applied by hand here and
            // the division follows in the checks.
            const float w = m.Get(3, 0) * world.x + m.Get(3, 1) * world.y + m.Get(3, 2) * world.z + m.Get(3, 3);
            EXPECT_NEAR(p.x / w, side * 0.5f, 1e-4f) << d;
            EXPECT_NEAR(p.y / w, 0.0f, 1e-4f);
        }
}

TEST_F(LightShaderValuesTest, PointAndDirectionalMatrices)
{
    LightRenderData point(kMemRenderer);
    MakeLight(point, kLightPoint, Vector3f(0.0f, 0.0f, 5.0f), 4.0f);
    Matrix4x4f m;
    CalculateWorldToLightMatrix(point, m);
    // A point 2 units from a light of range 4 lands at 2 / 4 = 0.5, so the range becomes the unit
    // length of light space.
    const Vector3f p = m.MultiplyPoint3(Vector3f(2.0f, 0.0f, 5.0f));
    EXPECT_NEAR(p.x, 0.5f, 1e-6f);

    LightRenderData sun(kMemRenderer);
    MakeLight(sun, kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    Matrix4x4f untouched;
    // A translation of 7 differs from an identity matrix as well as from a zero one, so either
    // being written for a directional light without a cookie would show up in the byte comparison.
    untouched.SetTranslate(Vector3f(7.0f, 7.0f, 7.0f));
    Matrix4x4f kept = untouched;
    CalculateWorldToLightMatrix(sun, kept);
    EXPECT_EQ(std::memcmp(&kept, &untouched, sizeof(kept)), 0);
    sun.m_HasCookie = true;
    sun.m_CookieSize = 4.0f;
    CalculateWorldToLightMatrix(sun, kept);
    // With a cookie size of 4, x gives 2 / 4 + 0.5 = 1 and y gives -2 / 4 + 0.5 = 0, the two
    // borders of the cookie. The depth of 9 is flattened to 0.
    const Vector3f c = kept.MultiplyPoint3(Vector3f(2.0f, -2.0f, 9.0f));
    EXPECT_NEAR(c.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c.y, 0.0f, 1e-6f);
    EXPECT_NEAR(c.z, 0.0f, 1e-6f);
}

TEST_F(LightShaderValuesTest, LightTextureAndKeywordsPerType)
{
    struct Case
    {
        int32_t type;
        bool cookie;
        TextureID texture;
        int32_t keywords;
    };
    // A light's own cookie (11) wins wherever there is one. Without it a spot light falls back to
    // the spot cookie (22) and a point light to the falloff texture (33). The id 99 is the marker
    // bound before the call, so it means nothing was bound.
    const Case cases[] = {
        {kLightSpot, false, 22, 1 << kKeywordSpot},
        {kLightSpot, true, 11, 1 << kKeywordSpot},
        {kLightPoint, false, 33, 1 << kKeywordPoint},
        {kLightPoint, true, 11, 1 << kKeywordPointCookie},
        // No cookie: the texture stays as it was.
        {kLightDirectional, false, 99, 1 << kKeywordDirectional},
        {kLightDirectional, true, 11, 1 << kKeywordDirectionalCookie},
        {kLightArea, false, 99, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " cookie " << c.cookie);
        ShaderTextureInfo before;
        before.textureId = 99;
        m_Context.values.SetTextureFromInfo(FastPropertyName("_LightTexture0").index, &before);
        m_Context.keywords.Reset();
        // A spot keyword left on from an earlier light must be gone after the call for the other
        // types, including the area light, which turns on none of its own.
        m_Context.keywords.Enable(kKeywordSpot);
        LightRenderData light(kMemRenderer);
        MakeLight(light, c.type, Vector3f(1.0f, 2.0f, 3.0f));
        light.m_HasCookie = c.cookie;
        light.m_GpuLight.color = Vector4f(1.0f, 0.5f, 0.25f, 1.0f);
        // The second argument scales the colour, all four components alike: (1, 0.5, 0.25, 1)
        // times 2 gives (2, 1, 0.5, 2).
        SetupLightPassValues(light, 2.0f, m_Context, m_Cookie, m_SpotCookie, m_Falloff);
        EXPECT_EQ(LightTexture(), c.texture);
        EXPECT_EQ(TypeKeywords(), c.keywords);
        ExpectVector(BuiltinVector("_LightColor0"), Vector4f(2.0f, 1.0f, 0.5f, 2.0f));
        // The w component tells the two meanings apart: 0 for a directional light, whose xyz is
        // the reverse of its +z forward axis, and 1 for a real position.
        const Vector4f position = BuiltinVector("_WorldSpaceLightPos0");
        if (c.type == kLightDirectional)
            ExpectVector(position, Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
        else
            ExpectVector(position, Vector4f(1.0f, 2.0f, 3.0f, 1.0f));
    }
}

TEST_F(LightShaderValuesTest, ForwardBaseVertexLightsAndTheirWeights)
{
    // The lights stand at x = 1, 2 and 3, so each slot of the packed position vector shows which
    // light filled it.
    LightRenderData data[3] = {LightRenderData(kMemRenderer), LightRenderData(kMemRenderer),
                               LightRenderData(kMemRenderer)};
    VisibleLightEntry entries[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        MakeLight(data[i], kLightPoint, Vector3f(float(i + 1), 0.0f, 0.0f), 5.0f);
        data[i].m_GpuLight.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        entries[i].lightData = &data[i];
    }
    // The last additional light (weight 0.25) is also the first vertex light.
    const ForwardLightsBlock& block = MakeBlock({&entries[0], &entries[0], &entries[1], &entries[2]}, 1, 0.25f, 0.5f);
    SetupForwardBaseLights(block, m_Context, m_SpotCookie, m_Falloff);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordVertexLightOn));
    ExpectVector(BuiltinVector("orvex_4LightPosX0"), Vector4f(1.0f, 2.0f, 3.0f, 0.0f));
    ExpectVector(BuiltinVector("orvex_4LightAtten0"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    // The first vertex light is fading over from the additional lights, so it gets the rest of
    // that light's weight: 1 - 0.25 = 0.75. The middle one counts in full, the last one takes
    // lastVertexLightWeight of 0.5, and the empty fourth slot is black.
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightColor0").x, 0.75f);
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightColor1").x, 1.0f);
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightColor2").x, 0.5f);
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightColor3").x, 0.0f);
    // No main light: colour and direction cleared.
    ExpectVector(BuiltinVector("_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // A single vertex light without a transition takes the last weight.
    SetupForwardBaseLights(MakeBlock({&entries[1]}, 0, 1.0f, 0.5f), m_Context, m_SpotCookie, m_Falloff);
    // With no additional light there is no rest to take, so the first slot is also the last one
    // and gets 0.5 directly.
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightColor0").x, 0.5f);

    // None: the keyword goes, the previous object's values stay.
    SetupForwardBaseLights(MakeBlock({}, 0, 1.0f, 1.0f), m_Context, m_SpotCookie, m_Falloff);
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kKeywordVertexLightOn));
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightColor0").x, 0.5f);
    // The x of 2 is the position of entries[1] from the call before. The arrays are not cleared,
    // so only the keyword tells that they no longer apply.
    ExpectVector(BuiltinVector("orvex_4LightPosX0"), Vector4f(2.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(LightShaderValuesTest, ForwardBaseMainLightIsTreatedAsDirectional)
{
    LightRenderData sun(kMemRenderer);
    MakeLight(sun, kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    sun.m_GpuLight.color = Vector4f(2.0f, 2.0f, 2.0f, 2.0f);
    VisibleLightEntry entry;
    entry.lightData = &sun;
    // A size for zero lights covers just the header, and the zeroed counts keep the setup from
    // looking for pointers or fades behind it.
    m_Block.assign(ForwardLightsBlock::GetSize(0), 0);
    auto* block = reinterpret_cast<ForwardLightsBlock*>(m_Block.data());
    block->mainLight = &entry;
    block->mainLightFade = 0.5f;
    SetupForwardBaseLights(*block, m_Context, m_SpotCookie, m_Falloff);
    // The main light's fade scales its colour: 2 * 0.5 = 1 in every component, w included.
    ExpectVector(BuiltinVector("_LightColor0"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    ExpectVector(BuiltinVector("_WorldSpaceLightPos0"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordDirectional));
}

TEST_F(LightShaderValuesTest, LegacyVertexLightsInViewSpace)
{
    // A pure translation separates the two kinds of vector: a position with w = 1 moves by -10 in
    // z, while a direction with w = 0 keeps its value.
    BuiltinMatrix("orvex_MatrixV").SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
    GpuLightData lights[3];
    lights[0].type = kLightDirectional;
    lights[0].position = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    lights[0].spotAngle = -1.0f;
    lights[0].range = 3.0f;
    lights[0].attenuation = 0.5f;
    lights[1].type = kLightPoint;
    lights[1].position = Vector4f(1.0f, 2.0f, 3.0f, 1.0f);
    lights[1].spotAngle = 0.0f;
    lights[2].type = kLightSpot;
    lights[2].position = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    lights[2].spotDirection = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    lights[2].spotAngle = 90.0f;
    ShaderKeywordBits keywords;
    keywords.Enable(kKeywordDirectional);
    SetupLegacyVertexLights(3, lights, keywords);
    // The directional light's vector is negated on the way, from z = 1 to z = -1, and is not moved
    // by the view matrix. The point light below goes from z = 3 to 3 - 10 = -7.
    ExpectVector(BuiltinVector("orvex_LightPosition0"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    ExpectVector(BuiltinVector("orvex_SpotDirection0"), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    // For a light that is not a spot, x and y are the constants -1 and 1. The attenuation passes
    // through as z, and w is the squared range, 3 * 3 = 9.
    ExpectVector(BuiltinVector("orvex_LightAtten0"), Vector4f(-1.0f, 1.0f, 0.5f, 9.0f));
    ExpectVector(BuiltinVector("orvex_LightPosition1"), Vector4f(1.0f, 2.0f, -7.0f, 1.0f));
    ExpectVector(BuiltinVector("orvex_SpotDirection1"), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    const float c1 = std::cos(3.14159265f / 4.0f), c2 = std::cos(3.14159265f / 8.0f);
    // A 90 degree spot uses the cosines of a half and a quarter of its angle, about 0.707 and
    // 0.924. The second value is the inverse of their difference, about 4.61.
    ExpectVector(BuiltinVector("orvex_LightAtten2"), Vector4f(c1, 1.0f / (c2 - c1), 0.0f, 0.0f), 1e-4f);
    ExpectVector(BuiltinVector("orvex_SpotDirection2"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    // Slots past the count are filled as well, with a position of (0, 0, 1, 0) and a black colour
    // up to slot 7, so no light of an earlier, longer list remains.
    ExpectVector(BuiltinVector("orvex_LightPosition3"), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    ExpectVector(BuiltinVector("orvex_LightColor7"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    ExpectVector(BuiltinVector("orvex_VertexLightParams"), Vector4f(3.0f, 0.0f, 1.0f, 0.0f));
    // The spot among the three lights decides the keyword, and the directional keyword that was on
    // before the call is cleared.
    EXPECT_TRUE(keywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordDirectional));

    // Only the directional light is left in the count, so the spot keyword set by the previous
    // call has to go.
    SetupLegacyVertexLights(1, lights, keywords);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordSpot));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordPoint));
    // A tiny spot angle whose two cosines round equal takes 1.
    lights[2].spotAngle = 1e-4f;
    SetupLegacyVertexLights(3, lights, keywords);
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_LightAtten2").y, 1.0f);
    // Counts beyond eight are clamped.
    GpuLightData many[8];
    // The array has just eight elements, so the count of 40 must be clamped before any light is
    // read.
    SetupLegacyVertexLights(40, many, keywords);
    EXPECT_FLOAT_EQ(BuiltinVector("orvex_VertexLightParams").x, 8.0f);
}

TEST_F(LightShaderValuesTest, ScissorRectangleInWholePixels)
{
    ScissorDevice device;
    const Vector4f rects[2] = {Vector4f(0.25f, 0.25f, 0.5f, 0.5f), Vector4f(0.0f, 0.0f, 1.0f, 1.0f)};
    // The rectangle is given in fractions of the viewport: 0.25 * 1000 = 250 and 0.25 * 500 = 125.
    // Without stereo only the first of the two rectangles is used.
    SetLightScissorRect(rects, false, Rectf(0.0f, 0.0f, 1000.0f, 500.0f), false, device);
    EXPECT_EQ(device.scissor.x, 250.0f);
    EXPECT_EQ(device.scissor.y, 125.0f);
    EXPECT_EQ(device.scissor.width, 500.0f);
    EXPECT_EQ(device.scissor.height, 250.0f);
    // The viewport's origin is added after scaling: 10 + 250 = 260 and 20 + 125 = 145. With the
    // flag set in the next call the origin is left out again.
    SetLightScissorRect(rects, false, Rectf(10.0f, 20.0f, 1000.0f, 500.0f), false, device);
    EXPECT_EQ(device.scissor.x, 260.0f);
    EXPECT_EQ(device.scissor.y, 145.0f);
    SetLightScissorRect(rects, false, Rectf(10.0f, 20.0f, 1000.0f, 500.0f), true, device);
    EXPECT_EQ(device.scissor.x, 250.0f);
    SetScissorEnabled(false, Rectf(), device);
    EXPECT_FALSE(device.enabled);
}

TEST_F(LightShaderValuesTest, SideBySideStereoGivesEachEyeItsRectangleInItsHalf)
{
    ScissorDevice device;
    device.targetWidth = 2000;
    device.SetSinglePassStereo(1);
    const Vector4f rects[2] = {Vector4f(0.25f, 0.25f, 0.5f, 0.5f), Vector4f(0.1f, 0.0f, 0.3f, 1.0f)};
    // `left` and `right` are the expected pixel rectangles for rects[0] and rects[1]. In the first
    // case the right eye starts at 0.1 * 1000 + 1000 = 1100. In the second, half of the origin's
    // 100 is added, giving 1150.
    const struct
    {
        Rectf viewport;
        bool noOrigin;
        Rectf left, right;
    } cases[] = {
        // Eye rectangles over half the viewport's width; the right eye
        // shifted by half the target (1000).
        {Rectf(0.0f, 0.0f, 2000.0f, 500.0f), false, Rectf(250.0f, 125.0f, 500.0f, 250.0f),
         Rectf(1100.0f, 0.0f, 300.0f, 500.0f)},
        // The origin's x counts half, its y whole.
        {Rectf(100.0f, 20.0f, 2000.0f, 500.0f), false, Rectf(300.0f, 145.0f, 500.0f, 250.0f),
         Rectf(1150.0f, 20.0f, 300.0f, 500.0f)},
        {Rectf(100.0f, 20.0f, 2000.0f, 500.0f), true, Rectf(250.0f, 125.0f, 500.0f, 250.0f),
         Rectf(1100.0f, 0.0f, 300.0f, 500.0f)},
        // Rounded to whole pixels.
        {Rectf(0.0f, 0.0f, 1001.0f, 333.0f), true, Rectf(125.0f, 83.0f, 250.0f, 167.0f),
         Rectf(1050.0f, 0.0f, 150.0f, 333.0f)},
    };
    // In the last case half the width is 500.5 and is not rounded early: 0.25 * 500.5 = 125.125
    // becomes 125, and the height of 0.5 * 333 = 166.5 becomes 167.
    for (const auto& c : cases)
    {
        // Cleared for each case, so that a call to the ordinary SetScissorRect, which would set
        // it, is noticed.
        device.enabled = false;
        SetLightScissorRect(rects, true, c.viewport, c.noOrigin, device);
        EXPECT_FALSE(device.enabled) << "no one-eye scissor";
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            const Rectf& got = device.GetStereoScissorRect(eye);
            const Rectf& want = eye == 0 ? c.left : c.right;
            EXPECT_EQ(got.x, want.x) << "eye " << eye << " viewport " << c.viewport.x << "," << c.viewport.width;
            EXPECT_EQ(got.y, want.y) << "eye " << eye;
            EXPECT_EQ(got.width, want.width) << "eye " << eye;
            EXPECT_EQ(got.height, want.height) << "eye " << eye;
        }
    }
}
} // namespace
