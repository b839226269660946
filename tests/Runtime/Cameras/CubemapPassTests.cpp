// Cubemap face passes over the recording device: each face draw is read as
// (bound texture, mip, face, "_Level" of the applied sheet). The convolution
// without its shaders or textures, of a 1 x 1 cube, of one level, and of a
// whole chain with resampling; face drawing with and without mips; the
// blend's clamped weight.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/CubemapPasses.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Names that Lookup resolves. A test that shortens this list makes the other shaders count as
// missing.
std::vector<std::string> s_Available;
// One shader per name looked up so far. It is static, like s_Available, because Lookup is passed
// as a plain function and has no fixture to read from; TearDown hands the list to StopDrawing.
std::vector<Shader*> s_Shaders;

// The state in force when one face was drawn. textureId is the cube drawn into, not the one
// sampled, and level holds -100 when the applied sheet carried no "_Level".
struct FaceDraw
{
    int32_t textureId;
    int32_t mip;
    int32_t face;
    float level;
};

class CubemapPassTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(&Lookup);
        // The test shaders leave the device's program state alone.
        m_Device.activeStages = 1u << 1;
        s_Available = {"Hidden/CubeBlur", "Hidden/CubeCopy", "Hidden/CubeBlend"};
        s_Shaders.clear();
    }
    void TearDown() override { StopDrawing(s_Shaders); }
    // Builds a shader on the first request for its name and returns that same one afterwards, so
    // repeated lookups add no duplicates to s_Shaders. A name outside s_Available gives null.
    static Shader* Lookup(const char* name)
    {
        for (const std::string& available : s_Available)
            if (available == name)
            {
                for (Shader* shader : s_Shaders)
                    if (available == shader->GetName())
                        return shader;
                s_Shaders.push_back(shadertest::MakeBuiltShader(name, 1, "_MainTex"));
                return s_Shaders.back();
            }
        return nullptr;
    }
    RenderTexture* Cube(int32_t size, bool mips = true)
    {
        RenderTexture* texture = MakeTexture<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCube);
        texture->SetMipMap(mips);
        // With generated mips the face passes would draw mip 0 alone, so tests that look at deeper
        // levels need this off.
        texture->SetAutoGenerateMips(false);
        return texture;
    }
    // Every face draw since the log was last cleared.
    std::vector<FaceDraw> Draws()
    {
        // Replays the log in order: bind and target lines only update current, and each applied
        // sheet emits a copy of it. A draw without a new bind therefore keeps the texture of the
        // draw before it.
        std::vector<FaceDraw> draws;
        FaceDraw current{0, 0, 0, 0.0f};
        // The nth "ApplyPropertySheet(" line belongs to the nth recorded sheet; at() throws if the
        // two ever fall out of step.
        size_t sheet = 0;
        const int32_t level = FastPropertyName("_Level").index;
        for (const std::string& line : m_Device.log)
        {
            int32_t id = 0, face = 0, slice = 0, mip = 0;
            if (std::sscanf(line.c_str(), "Bind(id=%d, face=%d, slice=%d)", &id, &face, &slice) == 3)
                current.textureId = id;
            const size_t at = line.find("mip=");
            // rfind with position 0 is a prefix test, so the text has to open the line.
            if (line.rfind("SetRenderTargets(", 0) == 0 && at != std::string::npos &&
                std::sscanf(line.c_str() + at, "mip=%d, face=%d", &mip, &face) == 2)
            {
                current.mip = mip;
                current.face = face;
            }
            if (line.rfind("ApplyPropertySheet(", 0) == 0)
            {
                const auto* value = m_Device.appliedSheets.at(sheet++).Find(level);
                current.level = value != nullptr && !value->floats.empty() ? value->floats[0] : -100.0f;
                draws.push_back(current);
            }
        }
        // Both are cleared together, since sheet restarts at 0 on the next call and would
        // otherwise pair new lines with old sheets.
        m_Device.log.clear();
        m_Device.appliedSheets.clear();
        return draws;
    }
};

TEST_F(CubemapPassTest, MissingTexturesOrShadersFailWithoutMessages)
{
    LogCapture log;
    RenderTexture* target = Cube(8);
    EXPECT_EQ(ConvolveCubemap(nullptr, target, false, 63, 0, -1, false), -1);
    EXPECT_EQ(ConvolveCubemap(target, nullptr, false, 63, 0, -1, false), -1);
    // Both cubes are valid in the next call, so the missing blur shader alone accounts for its -1.
    s_Available = {"Hidden/CubeCopy"};
    EXPECT_EQ(ConvolveCubemap(target, Cube(8), false, 63, 0, -1, false), -1);
    EXPECT_FALSE(BlendCubemap(nullptr, nullptr, 0.5f, target));
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(CubemapPassTest, AOneTexelCubeHasNoLevelsAndStaysPointFiltered)
{
    RenderTexture* target = Cube(1);
    RenderTexture* scratch = Cube(1);
    target->SetFilterMode(1);
    // Zero here is a success with nothing drawn, unlike the -1 of a failed call. The target's
    // filter mode was set to 1 first, so the 0 below has to come from the call.
    EXPECT_EQ(ConvolveCubemap(target, scratch, false, 63, 0, -1, true), 0);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(target->GetFilterMode(), 0);
    EXPECT_EQ(scratch->GetFilterMode(), 0);
}

TEST_F(CubemapPassTest, OneLevelIsBlurredIntoTheScratchCubeAndCopiedBack)
{
    RenderTexture* target = Cube(128);
    RenderTexture* scratch = Cube(128);
    // Mask 63 has bits 0 to 5 set, one for each face. The pair 1, 1 restricts the work to mip 1,
    // where 0, -1 covers the chain; six blur and six copy draws make twelve.
    EXPECT_EQ(ConvolveCubemap(target, scratch, false, 63, 1, 1, false), 0);
    const std::vector<FaceDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 12u);
    for (int32_t i = 0; i < 12; ++i)
    {
        const bool blur = i < 6;
        EXPECT_EQ(draws[i].textureId, blur ? scratch->GetTextureID() : target->GetTextureID()) << i;
        EXPECT_EQ(draws[i].mip, 1) << i;
        EXPECT_EQ(draws[i].face, i % 6) << i;
        EXPECT_EQ(draws[i].level, blur ? 0.0f : 1.0f) << "blur reads the level above, the copy its own";
    }
    EXPECT_EQ(target->GetFilterMode(), 0);
}

TEST_F(CubemapPassTest, TheResampledChainReadsTheBlurredLevelsByRoughness)
{
    RenderTexture* target = Cube(128);
    RenderTexture* scratch = Cube(128);
    // Mask 0x21 sets bits 0 and 5, so two faces are drawn per level. A size of 128 has mips 0 to
    // 7, which leaves seven below the base.
    EXPECT_EQ(ConvolveCubemap(target, scratch, false, 0x21, 0, -1, true), 1);
    const std::vector<FaceDraw> draws = Draws();
    // Blur 7 levels, copy the even levels 0..6 into the scratch cube (the
    // odd ones are there already), resample 7 levels: two faces each.
    ASSERT_EQ(draws.size(), size_t(2 * (7 + 4 + 7)));
    // V = (mip / 6)^1.9 x 256 (at most 256) between powers of two u:
    // (log2 u - 1) + (V - u) / u; levels below 2 x 2 read level 7.
    const float expected[7] = {2.0633f, 3.9842f, 5.0718f, 5.8513f, 6.4144f, 7.0f, 7.0f};
    for (int32_t mip = 1; mip <= 7; ++mip)
        for (int32_t face = 0; face < 2; ++face)
        {
            // Skips the 7 blurred and 4 copied levels at two draws each: mip 1 starts at draw 22,
            // and mip 7 ends at 35, the last of 36.
            const FaceDraw& draw = draws[2 * (11 + mip - 1) + face];
            EXPECT_EQ(draw.textureId, target->GetTextureID());
            EXPECT_EQ(draw.mip, mip);
            EXPECT_EQ(draw.face, face == 0 ? 0 : 5);
            EXPECT_NEAR(draw.level, expected[mip - 1], 2e-3f) << mip;
        }
    EXPECT_EQ(target->GetFilterMode(), 2);
    EXPECT_EQ(scratch->GetFilterMode(), 2);
    // Without face 5 the result is 0 and the target stays point filtered.
    EXPECT_EQ(ConvolveCubemap(target, scratch, false, 0x01, 0, -1, true), 0);
    EXPECT_EQ(target->GetFilterMode(), 0);
}

TEST_F(CubemapPassTest, FacesAreDrawnAtEveryMipOnlyForTargetsWithOwnMips)
{
    Material* material = Material::CreateMaterial(Lookup("Hidden/CubeCopy"), 0);
    EXPECT_FALSE(RenderCubeFacesWithMaterial(material, 63, Cube(16, false)));
    EXPECT_EQ(Draws().size(), 6u) << "no mips: mip 0 only";
    RenderTexture* generated = Cube(16);
    generated->SetAutoGenerateMips(true);
    RenderCubeFacesWithMaterial(material, 63, generated);
    EXPECT_EQ(Draws().size(), 6u) << "generated mips: mip 0 only";
    LogCapture log;
    // Draws() resets the log and the sheets but not the geometry record, which still holds quads
    // from the two calls above.
    m_Device.Geometry().draws.clear();
    RenderCubeFacesWithMaterial(material, 0x04, Cube(16));
    EXPECT_TRUE(log.Get().empty());
    ASSERT_EQ(m_Device.Geometry().draws.size(), 5u) << "one quad per face draw";
    EXPECT_EQ(m_Device.Geometry().draws[0].vertices, 4u);
    const std::vector<FaceDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 5u) << "sizes 16 to 1, face 2 only";
    // The pass hands each draw its own mip as "_Level", so mip 3, of size 2, is drawn with level
    // 3.
    for (int32_t mip = 0; mip < 5; ++mip)
    {
        EXPECT_EQ(draws[mip].mip, mip);
        EXPECT_EQ(draws[mip].face, 2);
        EXPECT_EQ(draws[mip].level, float(mip));
    }
}

TEST_F(CubemapPassTest, TheBlendWeightIsClamped)
{
    RenderTexture* target = Cube(4, false);
    const int32_t value = FastPropertyName("_value").index;
    const float cases[][2] = {{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(BlendCubemap(Cube(4), Cube(4), c[0], target));
        Material* material = nullptr;
        std::vector<Object*> materials;
        // BlendCubemap does not return its material, so it is searched for by type. Finding
        // exactly one in every round shows that later calls reuse the first.
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        ASSERT_EQ(materials.size(), 1u) << "one cached blend material";
        material = static_cast<Material*>(materials[0]);
        EXPECT_EQ(material->GetFloat(value), c[1]) << c[0];
        EXPECT_EQ(Draws().size(), 6u);
    }
}
} // namespace
