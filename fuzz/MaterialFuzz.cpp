// Material objects read from bytes (reader choice and round trip:
// ShaderAssetRoundTrip.h). Whatever the data: the awake builds (there is no
// shader in this process, so the sheet stays unbuilt), every value getter
// answers, and the material written back reads again to the same writing.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "fuzz/SeedSupport.h"
#include "fuzz/ShaderAssetRoundTrip.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_MaterialTree = nullptr;

typedef TypedObjectHolder<Material> MaterialHolder;

void Setup()
{
    Initialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    ShaderModule::StaticInitialize();
    MaterialHolder layout;
    s_MaterialTree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    GenerateTypeTreeForObject(*layout.object, *s_MaterialTree, 0);
}

void Use(Material& material)
{
    material.AwakeAfterLoad(0);
    for (const auto& entry : material.GetSavedProperties().m_Floats)
        material.GetFloat(entry.first);
    for (const auto& entry : material.GetSavedProperties().m_TexEnvs)
        material.GetTextureScaleAndOffset(entry.first);
    material.GetShaderKeywords();
    material.GetTag("RenderType", false, "");
    material.ComputeContentHash();
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadUseAndRoundTrip<Material>(data, size, *s_MaterialTree, [](Material& object) { Use(object); });
    return 0;
}

namespace
{
// material: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Material with a value of each saved kind, a tag, a disabled pass and
// two keywords, for each reader; and a copy whose float count is huge.
std::vector<uint8_t> WrittenMaterial()
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
    fuzzobjects::TypedObjectHolder<Material> material;
    Material& m = *material.object;
    m.SetName("Seed");
    OrvexPropertySheet& saved = m.GetSavedProperties();
    saved.m_Floats[GetPropertyNameId("_Glossiness")] = 0.5f;
    saved.m_Colors[GetPropertyNameId("_Color")] = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    OrvexTexEnv env;
    env.scale = Vector2f(2.0f, 2.0f);
    saved.m_TexEnvs[GetPropertyNameId("_MainTex")] = env;
    m.SetOverrideTag("RenderType", "Opaque");
    m.SetShaderPassEnabled("ShadowCaster", false);
    m.SetShaderKeywords({CoreString("_EMISSION"), CoreString("_NORMALMAP")});
    return fuzzobjects::Write(m);
}
} // namespace

void SeedMaterial(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> material = WrittenMaterial();
    FuzzSeed(folder, "material", "values-binary", FuzzWith(0, material));
    FuzzSeed(folder, "material", "values-converting", FuzzWith(1, material));
    FuzzSeed(folder, "material", "values-swapped", FuzzWith(2, material));
    std::vector<uint8_t> huge = material;
    // The last word is the colour array's count... the arrays end the
    // object: the first count after "_MainTex"'s entry is the floats'.
    const uint8_t name[] = {'_', 'M', 'a', 'i', 'n', 'T', 'e', 'x'};
    for (size_t at = 0; at + sizeof(name) <= huge.size(); ++at)
        if (std::memcmp(&huge[at], name, sizeof(name)) == 0)
        {
            // name, aligned; texture (12 bytes), scale and offset (16).
            const size_t floats = at + sizeof(name) + 12 + 16;
            for (int b = 0; b < 4 && floats + b < huge.size(); ++b)
                huge[floats + size_t(b)] = 0x7F;
            break;
        }
    FuzzSeed(folder, "material", "float-count-huge", FuzzWith(0, huge));
}
FUZZ_SEEDS(SeedMaterial)
