// Material objects read from bytes (reader choice and round trip:
// ShaderAssetRoundTrip.h). Whatever the data: the awake builds (there is no
// shader in this process, so the sheet stays unbuilt), every value getter
// answers, and the material written back reads again to the same writing.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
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
