// Skybox objects read from bytes. The first byte picks the reader (bit 0:
// the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the rest is the object's data. Whatever the data: the
// material reference resolves (to nothing or to a live material) without a
// fault, and the skybox written back reads again to the same writing.

#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Shaders/Material.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void CheckKept(Skybox& skybox)
{
    const Material* material = skybox.GetMaterial();
    FUZZ_CHECK(material == nullptr || material->GetInstanceID() != 0);
}
} // namespace

FUZZ_STORED_OBJECT_TARGET(Skybox, CheckKept)

// skybox: mode byte, then a stored Skybox (disabled, with a material
// reference) for each reader, and one reset.
void SeedSkybox(const std::filesystem::path& folder)
{
    fuzzobjects::TypedObjectHolder<Material> material;
    fuzzobjects::TypedObjectHolder<Skybox> skybox;
    skybox.object->SetMaterial(material.object);
    skybox.object->SetEnabled(false);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*skybox.object);
    FuzzSeedEachMode(folder, "skybox", "material", stored);
    fuzzobjects::TypedObjectHolder<Skybox> plain;
    plain.object->Reset();
    FuzzSeed(folder, "skybox", "default", FuzzWith(0, fuzzobjects::Write(*plain.object)));
}
FUZZ_SEEDS(SeedSkybox)
