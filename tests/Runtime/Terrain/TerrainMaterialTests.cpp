// The terrain's material set: pass materials per four splat layers, their
// queues and per-layer values, the base-map material's second texture, the
// template's copies and the shader fallbacks.

#include <gtest/gtest.h>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Terrain/TerrainMaterialSet.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Turns a property name into the index by which materials look up their values.
int32_t Id(const char* name)
{
    return FastPropertyName(name).index;
}

// Holds one material set at a time, along with the terrains whose alphamap textures the test must
// destroy by hand.
class TerrainMaterialTest : public TerrainShaderFixture
{
protected:
    // The set goes first, as it was built from the terrain data. The alphamaps are reached through
    // that data, so they have to go before the base fixture cleans up.
    void TearDown() override
    {
        m_Set.reset();
        for (TerrainData* data : m_WithLayers)
            for (int32_t t = 0; t < data->GetSplatDatabase().GetAlphaTextureCount(); ++t)
                DestroyAndFreeObject(data->GetSplatDatabase().GetAlphamapTexture(t));
        TerrainShaderFixture::TearDown();
    }
    // Makes `count` equal layers. The four specularMetallic parts all differ, so a test can tell
    // which one reached the material: a metallic value of 0.75 can only be the last.
    TerrainData* WithLayers(int32_t count, Texture2D* texture = nullptr)
    {
        TerrainData* data = MakeTerrain();
        std::vector<SplatPrototype> layers(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            layers[size_t(i)].texture = PPtr<Texture2D>(texture);
            layers[size_t(i)].specularMetallic = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
            layers[size_t(i)].smoothness = 0.25f;
        }
        data->GetSplatDatabase().SetSplatPrototypes(layers.data(), count);
        m_WithLayers.push_back(data);
        return data;
    }
    // Replaces the previous set, so a reference from an earlier call is dead after the next one.
    TerrainMaterialSet& MakeSet(TerrainData* data, Material* templ = nullptr, int32_t table = 0)
    {
        m_Set = std::make_unique<TerrainMaterialSet>(PPtr<TerrainData>(data), PPtr<Material>(templ), table,
                                                     ColorRGBA32(0x7F, 0x7F, 0x7F, 0xFF), 0.078125f);
        return *m_Set;
    }
    std::unique_ptr<TerrainMaterialSet> m_Set;
    std::vector<TerrainData*> m_WithLayers;
};

TEST_F(TerrainMaterialTest, EveryFourLayersMakeAPassAtTheShadersQueuePlusItsIndex)
{
    AddStandardShaders();
    TerrainData* data = WithLayers(6);
    TerrainMaterialSet& set = MakeSet(data);
    // Six layers need two passes: layers 0 to 3 in the first, 4 and 5 in the second.
    ASSERT_EQ(set.PassMaterialCount(), 2);
    Material& second = *set.GetPassMaterial(1);
    EXPECT_EQ(second.GetShader(), Lookup("Hidden/TerrainEngine/Splatmap/Standard-AddPass"));
    EXPECT_EQ(set.GetPassMaterial(0)->GetRenderQueue() + 1, second.GetRenderQueue());
    // Slots count from zero within each pass, so `_Metallic1` of the second pass belongs to layer
    // 5. Slots 2 and 3 have no layer and must read as zero, with no texture.
    EXPECT_FLOAT_EQ(second.GetFloat(Id("_Metallic1")), 0.75f);
    for (const char* name : {"_Metallic2", "_Metallic3"})
        EXPECT_EQ(second.GetFloat(Id(name)), 0.0f) << name;
    EXPECT_EQ(second.GetTexture(Id("_Splat2")), nullptr);
    // Each pass takes the alphamap of its own number.
    EXPECT_EQ(second.GetTexture(Id("_Control")), data->GetSplatDatabase().GetAlphamapTexture(1));
    m_Set.reset();
    EXPECT_EQ(MakeSet(MakeTerrain()).PassMaterialCount(), 1) << "no alphamap still draws one pass";
}

TEST_F(TerrainMaterialTest, AnAlphaSplatTextureForcesFullSmoothness)
{
    AddStandardShaders();
    // RGB24 has no alpha channel, so the layer's own smoothness of 0.25 stays. The texture below
    // has one, which raises the value to 1. A layer without a texture counts as opaque.
    Texture2D* opaque = MakeTexture(4, 4, [](int32_t, int32_t) { return ColorRGBA32(1, 2, 3, 255); }, kTexFormatRGB24);
    Texture2D* alpha = MakeTexture(4, 4, [](int32_t, int32_t) { return ColorRGBA32(1, 2, 3, 4); });
    struct Case
    {
        Texture2D* texture;
        float smoothness;
    };
    for (const Case& c : {Case{opaque, 0.25f}, Case{alpha, 1.0f}, Case{nullptr, 0.25f}})
    {
        TerrainMaterialSet& set = MakeSet(WithLayers(1, c.texture));
        EXPECT_FLOAT_EQ(set.GetPassMaterial(0)->GetFloat(Id("_Smoothness0")), c.smoothness);
    }
}

TEST_F(TerrainMaterialTest, TheBaseMapsSecondTextureFollowsThePassShaders)
{
    AddShader("Diffuse", {"_MainTex"});
    // The two shaders differ in one property, `_Metallic0` or `_Specular0`, which is all that can
    // steer the choice of the second texture.
    AddShader("Nature/Terrain/Standard", {"_Control", "_Metallic0"});
    AddShader("Nature/Terrain/Specular", {"_Control", "_Specular0"});
    Material* templates[2] = {Material::CreateMaterial(Lookup("Nature/Terrain/Standard"), 0),
                              Material::CreateMaterial(Lookup("Nature/Terrain/Specular"), 0)};
    const char* expected[2] = {"_MetallicTex", "_SpecularTex"};
    for (int32_t i = 0; i < 2; ++i)
    {
        // Both rounds use shader table 1, so the different result can only come from the template.
        TerrainMaterialSet& set = MakeSet(MakeTerrain(), templates[i], 1);
        const auto& textures = set.GetBaseMapMaterial()->GetSavedProperties().m_TexEnvs;
        EXPECT_EQ(textures.count(Id(expected[i])), 1u) << expected[i];
        // The other name must be absent altogether, not just empty.
        EXPECT_EQ(textures.count(Id(expected[1 - i])), 0u) << expected[i];
    }
}

TEST_F(TerrainMaterialTest, ATemplateShaderChangeRemakesEveryMaterialAPropertyChangeOnlyCopies)
{
    AddStandardShaders();
    Shader* other = AddShader("Custom/Other", {"_Control", "_Metallic0", "_Tint"});
    Shader* custom = AddShader("Custom/Terrain", {"_Control", "_Metallic0", "_Tint"});
    Material* templ = Material::CreateMaterial(custom, 0);
    // Nine layers give three passes, the last with a single layer. Together with the base-map
    // material that makes four IDs to compare.
    TerrainMaterialSet& set = MakeSet(WithLayers(9), templ, 1);
    ASSERT_EQ(set.PassMaterialCount(), 3);
    // Collects the instance IDs of all materials in a fixed order, base map last. An equal list
    // means the same objects, while a new ID means a material was made again.
    auto ids = [&set]() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < kTerrainMaxPassMaterials; ++i)
            if (Material* material = set.GetPassMaterial(i))
                out.push_back(material->GetInstanceID());
        out.push_back(set.GetBaseMapMaterial()->GetInstanceID());
        return out;
    };
    const std::vector<int32_t> before = ids();
    templ->SetFloat(Id("_Tint"), 0.5f);
    set.Update();
    EXPECT_EQ(ids(), before) << "a property change keeps the materials";
    // The value has to reach the last pass too, not just the first.
    EXPECT_FLOAT_EQ(set.GetPassMaterial(2)->GetFloat(Id("_Tint")), 0.5f);
    templ->SetShader(other);
    set.Update();
    const std::vector<int32_t> after = ids();
    ASSERT_EQ(after.size(), before.size());
    // Compares one by one, because unequal lists alone would also pass if a single material had
    // been replaced.
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NE(after[i], before[i]) << i;
    EXPECT_EQ(set.GetFirstPassShader(), other);
}

TEST_F(TerrainMaterialTest, MissingShadersFallBackToDiffuseWithOneError)
{
    AddShader("Diffuse", {"_MainTex"});
    LogCapture log;
    // Only Diffuse exists here, so the shaders of table 2 can't be found. All three roles then
    // fall back to it, yet the error is logged once and not once per role.
    TerrainMaterialSet& set = MakeSet(MakeTerrain(), nullptr, 2);
    EXPECT_EQ(log.Count("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                        "shader in Graphics settings."),
              1);
    EXPECT_EQ(set.GetFirstPassShader(), Lookup("Diffuse"));
    EXPECT_EQ(set.GetAddPassShader(), Lookup("Diffuse"));
    EXPECT_EQ(set.GetBaseMapShader(), Lookup("Diffuse"));
    // Types outside the known range, above or below, give table 1 and not an invalid index.
    EXPECT_EQ(TerrainShaderTableForMaterialType(7), 1) << "an unknown material type uses the diffuse table";
    EXPECT_EQ(TerrainShaderTableForMaterialType(-1), 1);
}
} // namespace
