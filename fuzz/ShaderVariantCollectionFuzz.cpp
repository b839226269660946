// Shader variant collections read from bytes (reader choice and round
// trip: ShaderAssetRoundTrip.h). Whatever the data: every shader's variants
// are sorted without duplicates, the counts agree, and the collection
// written back reads again to the same writing.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "fuzz/SeedSupport.h"
#include "fuzz/ShaderAssetRoundTrip.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_CollectionTree = nullptr;

typedef TypedObjectHolder<ShaderVariantCollection> CollectionHolder;

void Setup()
{
    Initialize();
    ShaderModule::StaticInitialize();
    CollectionHolder layout;
    s_CollectionTree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    GenerateTypeTreeForObject(*layout.object, *s_CollectionTree, 0);
}

void CheckKept(const ShaderVariantCollection& collection)
{
    int32_t count = 0;
    for (const auto& entry : collection.GetShaders())
    {
        const auto& variants = entry.second.variants;
        for (uint32_t i = 1; i < variants.size(); ++i)
            FUZZ_CHECK(variants[i - 1] < variants[i]);
        count += int32_t(variants.size());
    }
    FUZZ_CHECK(count == collection.GetVariantCount());
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadUseAndRoundTrip<ShaderVariantCollection>(data, size, *s_CollectionTree,
                                                 [](ShaderVariantCollection& object) { CheckKept(object); });
    return 0;
}

// shader_variant_collection: mode byte (bit 0 converting reader, bit 1
// swapped), then a stored collection of two shaders with three variants, for
// each reader.
void SeedShaderVariantCollection(const std::filesystem::path& folder)
{
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
    fuzzobjects::TypedObjectHolder<ShaderVariantCollection> collection;
    fuzzobjects::TypedObjectHolder<Shader> first;
    fuzzobjects::TypedObjectHolder<Shader> second;
    ShaderKeywordBits shadows;
    shadows.Enable(ShaderKeywordMap::Create("SHADOWS_DEPTH"));
    collection.object->Add(first.object, 8, shadows);
    collection.object->Add(first.object, 0, ShaderKeywordBits());
    collection.object->Add(second.object, 4, KeywordTextsToBits({CoreString("DIRECTIONAL"), CoreString("_EMISSION")}));
    const std::vector<uint8_t> bytes = fuzzobjects::Write(*collection.object);
    FuzzSeed(folder, "shader_variant_collection", "two-shaders-binary", FuzzWith(0, bytes));
    FuzzSeed(folder, "shader_variant_collection", "two-shaders-converting", FuzzWith(1, bytes));
    FuzzSeed(folder, "shader_variant_collection", "two-shaders-swapped", FuzzWith(2, bytes));
}
FUZZ_SEEDS(SeedShaderVariantCollection)
