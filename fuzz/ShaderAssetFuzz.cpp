// Shader assets read from bytes. The first byte picks the reader (even: the
// binary reader, odd: the converting reader led by the class's own type
// tree); the rest is the object's data. Whatever the data: the program blob
// the read kept walks as entries without leaving it, every entry inside it
// parses or is refused without reading outside it, and the shader written
// back reads again to the same writing, with no programs and marked baked,
// and in the other byte order too. Every stored variant is then built into
// its runtime program on the null device: blob
// entries, entry tables and parameter layouts are refused or used, never
// read outside the blob. Last, the shader's runtime form is built from what
// was read (sub-shaders, passes, use and grab passes, fallback, default
// values): it has sub-shaders or is none (no error shader in this process).

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderProgramCreation.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/shaders/ShaderBaker.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_ShaderTree = nullptr;
NullGfxDevice* s_Device = nullptr;

typedef TypedObjectHolder<Shader> ShaderHolder;

void Setup()
{
    Initialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    // Keyword sets of sub-programs are made in the keyword table.
    ShaderModule::StaticInitialize();
    InstallShadersWiring();
    s_Device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
    SetMainGfxDevice(s_Device);
    SetGfxDeviceForCurrentThread(s_Device);
    GetGraphicsCaps().maxTexturesPerProgram = 128;
    GetGraphicsCaps().maxRandomWriteTargets = 8;
    ShaderHolder layout;
    s_ShaderTree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    GenerateTypeTreeForObject(*layout.object, *s_ShaderTree, 0);
}

uint32_t WordAt(const dynamic_array<uint8_t>& blob, uint64_t at)
{
    uint32_t value;
    std::memcpy(&value, blob.data() + at, 4);
    return value;
}

// The entries of a program blob, each parsed inside its own bounds; the
// parser's record of an entry is one the reader would keep.
void WalkProgramBlob(const dynamic_array<uint8_t>& blob)
{
    if (blob.size() < 4)
        return;
    const uint32_t count = WordAt(blob, 0);
    for (uint64_t i = 0; i < count && 12 + 8 * i <= blob.size(); ++i)
    {
        const uint32_t offset = WordAt(blob, 4 + 8 * i);
        const uint32_t size = WordAt(blob, 8 + 8 * i);
        if (uint64_t(offset) + size > blob.size())
            continue;
        const uint8_t* begin = blob.data() + offset;
        SerializedSubProgram* entry = ParseBinarySubProgram(begin, begin + size);
        if (entry != nullptr)
        {
            FUZZ_CHECK(entry->m_ShaderHardwareTier == 3 && entry->m_BlobIndex == kNoSubProgramBlobIndex);
            FUZZ_CHECK(entry->m_ProgramCode.size() <= size);
            FUZZ_CHECK(PeekBinarySubProgramType(begin, begin + size) == entry->m_GpuProgramType);
            ORVEX_DELETE(entry, kMemShader);
        }
    }
}
// Every variant of every pass stage through sub-program creation.
void BuildPrograms(const Shader& shader)
{
    const SerializedShader& form = *shader.GetParsedForm();
    ShaderPropertyNameSet names;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (int32_t stage = 1; stage < kSerializedProgramSlotCount; ++stage)
            {
                ShaderProgram* program = CreateShaderProgram(pass.m_Programs[stage], stage, 0, &names, &shader);
                FUZZ_CHECK(program->GetVariantCount() <= pass.m_Programs[stage].m_SubPrograms.size());
                program->Release();
            }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool matching = (input.Take<uint8_t>() & 1) != 0;
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    {
        ShaderHolder first;
        if (matching)
            ReadMatching(*first.object, *s_ShaderTree, stored);
        else
            Read(*first.object, stored, false);
        FUZZ_CHECK(first.object->GetParsedForm() != nullptr);
        WalkProgramBlob(first.object->GetProgramBlob());
        BuildPrograms(*first.object);
        native = Write(*first.object);
        // The whole build, as the main-thread awake runs it: whatever the
        // form holds, it ends with the parsed form and the blob dropped.
        first.object->AwakeAfterLoadOnLoadingThread();
        first.object->AwakeAfterLoad(0);
        FUZZ_CHECK(!first.object->NeedsBuild());
        FUZZ_CHECK(first.object->GetParsedForm() == nullptr);
        FUZZ_CHECK(first.object->GetProgramBlob().empty());
        if (const RuntimeShader* built = first.object->GetRuntimeShader())
            FUZZ_CHECK(built->GetSubShaderCount() > 0);
    }
    {
        ShaderHolder again;
        FUZZ_CHECK(Read(*again.object, native, false));
        FUZZ_CHECK(again.object->GetProgramBlob().empty());
        FUZZ_CHECK(again.object->IsBaked());
        FUZZ_CHECK(Write(*again.object) == native);
    }
    // The same data in the other byte order, led by the class's tree, reads
    // back to the same shader.
    TreeSwapper swapper(native);
    FUZZ_CHECK(swapper.Run(*s_ShaderTree));
    {
        ShaderHolder swapped;
        FUZZ_CHECK(Read(*swapped.object, swapper.Result(), true));
        FUZZ_CHECK(Write(*swapped.object) == native);
    }
    return 0;
}

// The shader target's seeds: the baker's sample with blocks for two
// platforms, for each reader (mode byte 0 binary, 1 converting), and copies
// with one block length wrong.
void SeedShaderAsset(const std::filesystem::path& folder)
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    // The sample's variants name keywords, made in the keyword table.
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
    SerializedShader form;
    MakeSampleParsedForm(form);
    const BakedBlockTables tables =
        CompressPlatforms({{4, WriteProgramBlob(MakeSampleEntries(4))}, {1, WriteProgramBlob(MakeSampleEntries(1))}});
    const std::vector<uint8_t> sample = WriteShaderObject("Orvex/Sample Lit", form, tables, true);
    FuzzSeed(folder, "shader_asset", "sample-binary", FuzzWith(0, sample));
    FuzzSeed(folder, "shader_asset", "sample-converting", FuzzWith(1, sample));
    BakedBlockTables longer = tables;
    longer.decompressedLengths[0] += 1;
    FuzzSeed(folder, "shader_asset", "decoded-length-too-long",
             FuzzWith(0, WriteShaderObject("Orvex/Sample Lit", form, longer, true)));
    BakedBlockTables outside = tables;
    outside.compressedLengths[1] += 64;
    FuzzSeed(folder, "shader_asset", "block-past-the-blob",
             FuzzWith(0, WriteShaderObject("Orvex/Sample Lit", form, outside, true)));
}
FUZZ_SEEDS(SeedShaderAsset)
