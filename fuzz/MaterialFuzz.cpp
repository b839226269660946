// Material objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order for the binary reader); the rest is the object's data. Whatever
// the data: the awake builds (there is no shader in this process, so the
// sheet stays unbuilt), every value getter answers, and the material written
// back reads again to the same writing.

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "fuzz/ObjectFuzzSupport.h"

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
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    {
        MaterialHolder first;
        if ((mode & 1) != 0)
            ReadMatching(*first.object, *s_MaterialTree, stored);
        else
            Read(*first.object, stored, (mode & 2) != 0);
        Use(*first.object);
        native = Write(*first.object);
    }
    {
        MaterialHolder again;
        FUZZ_CHECK(Read(*again.object, native, false));
        Use(*again.object);
        FUZZ_CHECK(Write(*again.object) == native);
    }
    return 0;
}
