// ProceduralMaterial, ProceduralTexture and SubstanceArchive objects read from
// bytes. The first byte picks the reader (bit 0: the converting reader led by
// the class's own type tree; bit 1: swapped byte order) and the class (bit 2:
// the texture, bit 3: the archive);
// the rest is the object's data. Whatever the data: the counts kept are
// within their bounds, the cached-input bit is clear, a texture's Format is
// 0..3 and its baked pixels are exactly the chain their parameters describe;
// the object written back reads again to the same writing, and a fresh read
// awakes on the null device (a material without its archive is invalid or
// baked, a texture shows its baked pixels or the placeholder).

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/TextureFormat.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_MaterialTree = nullptr;
TypeTree* s_TextureTree = nullptr;
TypeTree* s_ArchiveTree = nullptr;
NullGfxDevice* s_Device = nullptr;

void StartShaderTables()
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
}

void Setup()
{
    Initialize();
    StartShaderTables();
    s_Device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(s_Device);
    SetGfxDeviceForCurrentThread(s_Device);
    GetGraphicsCaps().maxTextureSize = 4096;
    s_MaterialTree = MakeClassTypeTree<ProceduralMaterial>();
    s_TextureTree = MakeClassTypeTree<ProceduralTexture>();
    s_ArchiveTree = MakeClassTypeTree<SubstanceArchive>();
}

void CheckArchive(SubstanceArchive& archive)
{
    FUZZ_CHECK(archive.GetPackageData() != nullptr);
    FUZZ_CHECK(archive.GetPackageData()->refCount.load() == 1);
    FUZZ_CHECK(archive.GetPackageData()->linkedData.empty());
}

void CheckMaterial(ProceduralMaterial& material)
{
    const ProceduralMaterialData& data = material.GetData();
    FUZZ_CHECK(data.inputs.size() <= kMaxStoredInputs);
    FUZZ_CHECK(material.GetTextures().size() <= kMaxStoredInputs);
    FUZZ_CHECK((data.flags & (kProceduralCachedInputChanged | kProceduralGenerateAtLoadOld)) == 0);
    for (const SubstanceInput& input : data.inputs)
    {
        FUZZ_CHECK((input.flags & kSubstanceInputCached) == 0);
        FUZZ_CHECK(input.enumValues.size() <= kMaxStoredEnumItems);
        FUZZ_CHECK(input.componentLabels.size() <= kMaxStoredComponentLabels);
        FUZZ_CHECK(input.alteredTexturesUID.size() <= kMaxStoredAlteredOutputs);
        for (size_t i = 1; i < input.alteredTexturesUID.size(); ++i)
            FUZZ_CHECK(input.alteredTexturesUID[i - 1] < input.alteredTexturesUID[i]);
        SubstanceValue value = input.value;
        ClampInputValue(input, value);
    }
    material.GetProceduralPropertyDescriptions();
}

void CheckTexture(ProceduralTexture& texture)
{
    FUZZ_CHECK(texture.GetFormat() >= 0 && texture.GetFormat() <= 3);
    const TextureParameters& baked = texture.GetBakedParameters();
    if (texture.GetBakedData().empty())
        return;
    FUZZ_CHECK(baked.width >= 1 && baked.height >= 1 && baked.width <= 4096 && baked.height <= 4096);
    FUZZ_CHECK(uint64_t(CalculateMipChainSize(baked.width, baked.height, TextureFormat(baked.textureFormat),
                                              baked.mipLevels)) == texture.GetBakedData().size());
    if (baked.width <= 64 && baked.height <= 64)
    {
        std::vector<uint8_t> pixels(size_t(baked.width) * size_t(baked.height) * 4);
        texture.GetPixels32(pixels.data(), pixels.size());
    }
}

template<class T, class Check>
void ReadAndAwake(const TypeTree& tree, const std::vector<uint8_t>& stored, uint8_t mode, Check check)
{
    ReadCheckAndRewrite<T>(tree, stored, mode, check);
    TypedObjectHolder<T> awoken;
    ReadByMode(*awoken.object, tree, stored, mode);
    awoken.object->AwakeAfterLoad(0);
    check(*awoken.object);
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 8) != 0)
        ReadAndAwake<SubstanceArchive>(*s_ArchiveTree, stored, mode & 3, &CheckArchive);
    else if ((mode & 4) == 0)
        ReadAndAwake<ProceduralMaterial>(*s_MaterialTree, stored, mode & 3, &CheckMaterial);
    else
        ReadAndAwake<ProceduralTexture>(*s_TextureTree, stored, mode & 3, &CheckTexture);
    return 0;
}

// procedural_objects: mode byte (bit 0 converting reader, bit 1 swapped, bit 2
// the texture, bit 3 the archive), then a stored object: a baked material
// with a clamped float, an enumeration and a texture reference for each
// reader, a texture with a 4 x 4 RGBA32 baked chain for each reader, an
// archive of a small package for each reader, and copies with a forged baked
// side, an input count past its bound and a package length past the end.
void SeedProceduralObjects(const std::filesystem::path& folder)
{
    StartShaderTables();
    TypedObjectHolder<ProceduralTexture> texture;
    texture.object->SetName("Cells");
    texture.object->SetFormat(1);
    texture.object->GetBakedParameters() = {4, 4, 3, kTexFormatRGBA32};
    texture.object->GetBakedData().resize_uninitialized(size_t(CalculateMipChainSize(4, 4, kTexFormatRGBA32, 3)));
    std::memset(texture.object->GetBakedData().data(), 0x5A, texture.object->GetBakedData().size());

    TypedObjectHolder<ProceduralMaterial> material;
    material.object->SetName("Baked");
    material.object->SetLoadingBehavior(kProceduralLoadingBakeAndDiscard);
    material.object->GetTextures().push_back(PPtr<ProceduralTexture>(texture.object));
    SubstanceInput level;
    level.name = "level";
    level.type = kProceduralFloat;
    level.flags = kSubstanceInputClamp;
    level.maximum = 1.0f;
    level.alteredTexturesUID.push_back(100);
    SubstanceInput pattern;
    pattern.name = "pattern";
    pattern.type = kProceduralEnum;
    pattern.internalType = 4;
    for (int32_t value : {1, 4, 9})
    {
        SubstanceEnumItem item;
        item.value = value;
        item.text = "item";
        pattern.enumValues.push_back(item);
    }
    material.object->GetData().inputs = {level, pattern};

    const std::vector<uint8_t> storedMaterial = SeedEachReader(folder, "procedural_objects", "material", *material.object, 0);
    const std::vector<uint8_t> storedTexture = SeedEachReader(folder, "procedural_objects", "texture", *texture.object, 4);

    // The baked width is the word after the texture's baked bytes.
    std::vector<uint8_t> forged = storedTexture;
    const size_t bakedBytes = texture.object->GetBakedData().size();
    for (size_t at = 0; at + 4 + bakedBytes + 4 <= forged.size(); ++at)
    {
        uint32_t count;
        std::memcpy(&count, &forged[at], 4);
        if (count == bakedBytes && forged[at + 4] == 0x5A)
        {
            const uint32_t side = 70000;
            std::memcpy(&forged[at + 4 + bakedBytes], &side, 4);
            break;
        }
    }
    FuzzSeed(folder, "procedural_objects", "texture-forged-side", FuzzWith(4, forged));

    // The input count is the word before the first input's name ("level").
    std::vector<uint8_t> huge = storedMaterial;
    const uint8_t name[] = {5, 0, 0, 0, 'l', 'e', 'v', 'e', 'l'};
    for (size_t at = 4; at + sizeof(name) <= huge.size(); ++at)
        if (std::memcmp(&huge[at], name, sizeof(name)) == 0)
        {
            const uint32_t count = 0x7FFFFFF0;
            std::memcpy(&huge[at - 4], &count, 4);
            break;
        }
    FuzzSeed(folder, "procedural_objects", "material-input-count-huge", FuzzWith(0, huge));

    TypedObjectHolder<SubstanceArchive> archive;
    archive.object->SetName("Package");
    const std::vector<uint8_t> package = SubstanceKitMakePackage(
        R"({"graphs": {"Ramp": {"outputs": [{"uid": 1, "format": 0, "generator": {"kind": "gradient"}}]}}})");
    for (const uint8_t byte : package)
        archive.object->GetPackageBytes().push_back(byte);
    std::vector<uint8_t> storedArchive = SeedEachReader(folder, "procedural_objects", "archive", *archive.object, 8);
    // The byte count is the word before the package's magic.
    for (size_t at = 4; at + 4 <= storedArchive.size(); ++at)
        if (std::memcmp(&storedArchive[at], "OSPK", 4) == 0)
        {
            const uint32_t count = 0x7FFFFFF0;
            std::memcpy(&storedArchive[at - 4], &count, 4);
            break;
        }
    FuzzSeed(folder, "procedural_objects", "archive-length-huge", FuzzWith(8, storedArchive));
}
FUZZ_SEEDS(SeedProceduralObjects)
