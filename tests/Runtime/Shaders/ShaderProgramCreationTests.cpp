// Serialized variants becoming runtime ones: the parameter layout with its
// engine-provided and instancing buffers and device limits, the tier and
// program-type filters, and the program blob's entries.

#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderProgramCreation.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "ShaderTestSupport.h"
#include "Support/LogCapture.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
// The program type of the records and sub-programs below, unless a test sets another.
constexpr int32_t kD3D11Vertex = 15;

// Tests choose a device with UseDevice before they fill or create anything, because the limits,
// the engine-provided buffers and the accepted program types depend on it. Fill tests the
// parameter layout alone; calls to CreateShaderSubProgram and CreateShaderProgram take the whole
// way, including the program blob and the filters.
class ShaderProgramCreationTest : public ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        // Layout names are interned through the shader layer's device hooks.
        InstallShadersWiring();
        // Otherwise a message reported by an earlier test would be swallowed here and the counts
        // would be too low.
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        m_Device.reset();
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        ShaderFixture::TearDown();
    }

    void UseDevice(int32_t renderer)
    {
        // The old device must end before the new one begins. Assigning alone would construct the
        // new one first and only then destroy the old one, so the two would overlap.
        m_Device.reset();
        m_Device = std::make_unique<shadertest::ScopedRendererDevice>(renderer, 5);
        // Deliberately small, so that three textures or two random write targets are already too
        // many. They are set anew after each change of device.
        GetGraphicsCaps().maxTexturesPerProgram = 2;
        GetGraphicsCaps().maxRandomWriteTargets = 1;
    }

    // A record fed to FillParamLayout through a fresh sub-program.
    ShaderSubProgram* Fill(const SerializedSubProgram& record, bool& accepted)
    {
        // Made directly and not through CreateShaderSubProgram, so a refused layout can still be
        // looked at. The sub-program goes to m_SubPrograms whether or not it was accepted, and the
        // returned pointer does not own it.
        ShaderSubProgram* subProgram =
            ORVEX_NEW(ShaderSubProgram, kMemShader, "T", kD3D11Vertex, nullptr, 0, &m_Names, record.m_KeywordSet);
        // The first shader read, if there is one, lends its name to the messages; without one they
        // say '<unknown shader>'.
        accepted = FillParamLayout(record, *subProgram, &m_Names, m_Shaders.empty() ? nullptr : m_Shaders[0]);
        m_SubPrograms.emplace_back(subProgram);
        return subProgram;
    }

    Shader* ReadShader(const char* name, const std::vector<std::vector<uint8_t>>& entries)
    {
        return ReadShaderWithBlob(name, WriteProgramBlob(entries));
    }
    // Takes finished blob bytes, so a test can damage them after they are written. The sample form
    // and the blob are written as an object and read back, which gives the shader its program blob
    // the way a load does. The blob is written for Direct3D 11 only.
    Shader* ReadShaderWithBlob(const char* name, const std::vector<uint8_t>& blob)
    {
        SerializedShader form;
        MakeSampleParsedForm(form);
        const std::vector<uint8_t> bytes = WriteShaderObject(name, form, {{kShaderCompPlatformD3D11, blob}}, false);
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Listed before the read, so TearDown frees the shader whatever the read does.
        m_Shaders.push_back(shader);
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        ReadObjectFromMemory(*shader, buffer, 0);
        return shader;
    }

    struct Deleter
    {
        // Has to match the ORVEX_NEW in Fill, down to the memory label; a plain delete would go to
        // the wrong allocator.
        void operator()(ShaderSubProgram* p) const { ORVEX_DELETE(p, kMemShader); }
    };
    // Before the device: sub-programs are destroyed through it.
    std::vector<Shader*> m_Shaders;
    std::unique_ptr<shadertest::ScopedRendererDevice> m_Device;
    // Shared by all sub-programs of a test, so it gathers the names of each layout filled so far.
    ShaderPropertyNameSet m_Names;
    std::vector<std::unique_ptr<ShaderSubProgram, Deleter>> m_SubPrograms;
};

// The default tier, 3, is accepted whatever tier is active, as the tier test shows with active
// tier 1; tests that are not about tiers can ignore the filter.
SerializedSubProgram Record(int32_t tier = 3)
{
    SerializedSubProgram record;
    record.m_ShaderHardwareTier = tier;
    record.m_GpuProgramType = kD3D11Vertex;
    return record;
}
} // namespace

TEST_F(ShaderProgramCreationTest, ChannelsAndValuesFillTheLayoutInOrder)
{
    UseDevice(kGfxRendererD3D11);
    SerializedSubProgram record = Record();
    // The pair {3, 14} is expected to give slot 3 the binding 2, while {4, 5} leaves slot 4 at -1.
    record.m_Channels.m_Channels.push_back({3, 14});
    record.m_Channels.m_Channels.push_back({4, 5});
    record.m_Channels.m_Channels.push_back({-1, 12});
    record.m_Channels.m_SourceMap = 0;
    // The order of the calls matters: values added before the first constant buffer belong to the
    // layout itself, later ones to the buffer added last. So _Top and _TopMatrix land in the outer
    // list and _InBuffer in Odd.
    record.AddVectorParam("_Top", 0, 0, 0, 4);
    record.AddMatrixParam("_TopMatrix", 16, 0, 0, 4);
    record.AddConstantBuffer("Odd", 100);
    record.AddVectorParam("_InBuffer", 0, 0, 0, 4);
    // Bindings are matched to buffers by name. Odd is bound to 2 and then to 5, and 5 stays;
    // "Other" names no buffer and does not create one.
    record.AddConstantBufferBinding("Odd", 2);
    record.AddConstantBufferBinding("Other", 9);
    record.AddConstantBufferBinding("Odd", 5);
    bool accepted = false;
    ShaderSubProgram* subProgram = Fill(record, accepted);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(subProgram->GetInputBindings()[3], 2);
    EXPECT_EQ(subProgram->GetInputBindings()[4], -1);
    EXPECT_EQ(subProgram->GetChannelMask(), 1u) << "no source read means channel 0";
    const GpuProgramParamLayout& layout = subProgram->GetParamLayout();
    ASSERT_EQ(layout.values.values.size(), 2u);
    EXPECT_EQ(layout.values.values[0].name, Id("_Top"));
    EXPECT_TRUE(layout.values.values[1].IsMatrix());
    ASSERT_EQ(layout.constantBuffers.size(), 1u);
    // Sizes are rounded up to a multiple of 16: 100 becomes 7 * 16 = 112.
    EXPECT_EQ(layout.constantBuffers[0].size, 112);
    EXPECT_EQ(layout.constantBuffers[0].bindIndex, 5) << "the last equal binding wins";
    EXPECT_EQ(layout.constantBuffers[0].kind, kConstantBufferOrdinary);
    ASSERT_EQ(layout.constantBuffers[0].list.values.size(), 1u);
    EXPECT_EQ(layout.constantBuffers[0].list.values[0].name, Id("_InBuffer"));
    EXPECT_TRUE(m_Names.Contains(Id("_InBuffer")));

    SerializedSubProgram mapped = Record();
    // A source map other than 0 is used as the mask unchanged; only 0 is replaced, by 1.
    mapped.m_Channels.m_SourceMap = 0x85;
    EXPECT_EQ(Fill(mapped, accepted)->GetChannelMask(), 0x85u);
}

TEST_F(ShaderProgramCreationTest, EngineProvidedBuffersAreCheckedAndInstancingBuffersMarked)
{
    // The stereo buffer counts as engine-provided only on Direct3D 11 and only at its exact size;
    // on Direct3D 9 the same buffer is ordinary and no check warns. A wrong size warns and, for
    // the stereo buffer, makes it ordinary, whereas OrvexDrawCallInfo stays per instance in spite
    // of its warning. Instancing buffers are known by the start of their name, which
    // "OrvexInstancin" misses by one letter.
    const struct
    {
        int32_t renderer;
        const char* name;
        int32_t size;
        int32_t kind;
        bool warns;
    } cases[] = {
        {kGfxRendererD3D11, "OrvexStereoGlobals", 1088, kConstantBufferNotWritten, false},
        {kGfxRendererD3D9, "OrvexStereoGlobals", 1088, kConstantBufferOrdinary, false},
        {kGfxRendererD3D11, "OrvexStereoGlobals", 1000, kConstantBufferOrdinary, true},
        {kGfxRendererD3D11, "OrvexDrawCallInfo", 32, kConstantBufferPerInstance, true},
        {kGfxRendererD3D11, "OrvexInstancing_PerDraw0", 64, kConstantBufferPerInstance, false},
        {kGfxRendererD3D11, "OrvexInstancin", 64, kConstantBufferOrdinary, false},
    };
    for (const auto& c : cases)
    {
        UseDevice(c.renderer);
        // A fresh capture for each row, so the counts belong to that row alone.
        LogCapture log;
        SerializedSubProgram record = Record();
        record.AddConstantBuffer(c.name, c.size);
        bool accepted = false;
        const ShaderSubProgram* subProgram = Fill(record, accepted);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(subProgram->GetParamLayout().constantBuffers[0].kind, c.kind) << c.name << " " << c.size;
        EXPECT_EQ(log.Count("Stereo rendering may not work."), c.warns ? 1 : 0) << c.name;
        // The message says 1008 and not 1000 because the size is rounded up before it is compared:
        // 63 * 16 = 1008. No shader has been read in this test, hence the placeholder name.
        if (c.size == 1000)
        {
            EXPECT_EQ(log.Count("Expected size of OrvexStereoGlobals constant buffer is 1088, but found 1008 in shader "
                                "'<unknown shader>'."),
                      1);
        }
    }
}

TEST_F(ShaderProgramCreationTest, DeviceLimitsAndBadSizesRefuseTheVariant)
{
    // LogMessageOnce keeps its set between the start-up table's passes.
    RunInitCallbacks();
    // An earlier clean-up pass in the process may have destroyed the set. Messages then repeat, so
    // the expected count below depends on this flag.
    const bool onceSet = HasLogMessageOnceSet();
    ClearLogMessageOnceSet();
    UseDevice(kGfxRendererD3D11);
    // Read first so that Fill passes it along and the messages can name 'Limits'.
    Shader* shader = ReadShader("Limits", MakeSampleEntries(kShaderCompPlatformD3D11));
    LogCapture log;
    // Two textures with a limit of two: reaching the limit is allowed, only passing it is refused.
    SerializedSubProgram atLimit = Record();
    atLimit.AddTextureParam("_A", 0, -1, 2);
    atLimit.AddTextureParam("_B", 1, -1, 2);
    bool accepted = false;
    Fill(atLimit, accepted);
    EXPECT_TRUE(accepted);

    SerializedSubProgram over = atLimit;
    over.AddTextureParam("_C", 2, -1, 2);
    // The second round shows that the refusal does not depend on the message: the variant is
    // turned down each time even if the report comes only once.
    for (int i = 0; i < 2; ++i)
    {
        Fill(over, accepted);
        EXPECT_FALSE(accepted);
    }
    EXPECT_EQ(log.Count("Shader 'Limits' uses 3 texture parameters, more than the 2 supported by the current graphics "
                        "device."),
              onceSet ? 1 : 2)
        << "once per shader while the once-set exists";

    SerializedSubProgram targets = Record();
    targets.AddUAVParam("_U0", 0, 0);
    targets.AddUAVParam("_U1", 1, 1);
    Fill(targets, accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(log.Count("uses 2 random write textures, more than the 1 supported"), 1);

    // One size below zero and one a single byte above 65536. Each is refused and reported, which
    // makes the two messages counted below.
    for (int32_t size : {-16, 65537})
    {
        SerializedSubProgram huge = Record();
        huge.AddConstantBuffer("Huge", size);
        Fill(huge, accepted);
        EXPECT_FALSE(accepted) << size;
    }
    EXPECT_EQ(log.Count("Shader 'Limits' has constant buffer 'Huge'"), 2);
    // Through the normal way of creation a refused layout comes out as null, so callers have to
    // check the result.
    EXPECT_EQ(CreateShaderSubProgram(over, &m_Names, shader), nullptr);
}

TEST_F(ShaderProgramCreationTest, VariantsOfAnotherTierAreDroppedAndEmptyProgramsStay)
{
    UseDevice(kGfxRendererD3D11);
    GetGraphicsCaps().activeTier = 1;
    SerializedProgram stage;
    // With tier 1 active, the two records of tier 0 go and those of tiers 1 and 3 stay, which
    // leaves 2 variants in their original order.
    for (int32_t tier : {0, 1, 3, 0})
        stage.m_SubPrograms.push_back(Record(tier));
    // Marks the tier 3 record, which is third in the list. Finding the keyword on variant 1 proves
    // that keywords move along with their variants when others are dropped.
    stage.m_SubPrograms[2].AddKeyword("TIER_THREE");
    ShaderProgram* program = CreateShaderProgram(stage, 1, 7, &m_Names, nullptr);
    ASSERT_EQ(program->GetVariantCount(), 2u);
    EXPECT_EQ(program->GetGpuProgramID(), 7);
    EXPECT_NE(program->GetVariant(0)->GetGpuProgram(), nullptr) << "the first variant's program is made at once";
    EXPECT_EQ(program->GetVariant(1)->GetGpuProgram(), nullptr);
    EXPECT_TRUE(program->GetVariantKeywords(1).IsEnabled(ShaderKeywordMap::Create("TIER_THREE")));
    // The test holds the reference that creation returned, so it has to give it back.
    program->Release();

    // The first record fails on its tier. The second passes that filter but has a type the
    // Direct3D 11 device does not take. What remains is a valid program with no variants, not
    // null.
    SerializedProgram unusable;
    unusable.m_SubPrograms.push_back(Record(0));
    unusable.m_SubPrograms.push_back(Record());
    unusable.m_SubPrograms[1].m_GpuProgramType = 9; // a Direct3D 9 type
    program = CreateShaderProgram(unusable, 1, 0, &m_Names, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetVariantCount(), 0u);
    EXPECT_EQ(program->GetRefCount(), 1);
    program->Release();
}

TEST_F(ShaderProgramCreationTest, BlobEntriesReplaceTheirRecordsAndMissingOnesAreReported)
{
    UseDevice(kGfxRendererD3D11);
    std::vector<std::vector<uint8_t>> entries = MakeSampleEntries(kShaderCompPlatformD3D11);
    // Flipping all bits changes the byte whatever it was, so entry 1 can be found but not read.
    entries[1][0] ^= 0xFF; // the magic
    Shader* shader = ReadShader("Blobbed", entries);
    ASSERT_FALSE(shader->GetProgramBlob().empty());
    LogCapture log;
    SerializedSubProgram record = Record();
    record.m_BlobIndex = 0;
    ShaderSubProgram* fromEntry = CreateShaderSubProgram(record, &m_Names, shader);
    ASSERT_NE(fromEntry, nullptr);
    m_SubPrograms.emplace_back(fromEntry);
    // The record was given no code of its own, so "vs" can only come from entry 0 of the blob.
    EXPECT_EQ(std::string(fromEntry->GetProgramCode().begin(), fromEntry->GetProgramCode().end()), "vs");

    // The entry is there but damaged: this is reported, and the variant is then made from the
    // record, so the result is still not null.
    record.m_BlobIndex = 1;
    ShaderSubProgram* damaged = CreateShaderSubProgram(record, &m_Names, shader);
    ASSERT_NE(damaged, nullptr) << "made from the record itself";
    m_SubPrograms.emplace_back(damaged);
    EXPECT_EQ(log.Count("Failed to load GpuProgram from binary shader data in 'Blobbed'."), 1);

    // One past the last valid index. The message differs from that of a damaged entry, and the
    // sub-program made from the record has no code.
    record.m_BlobIndex = uint32_t(entries.size());
    ShaderSubProgram* missing = CreateShaderSubProgram(record, &m_Names, shader);
    ASSERT_NE(missing, nullptr);
    m_SubPrograms.emplace_back(missing);
    EXPECT_TRUE(missing->GetProgramCode().empty());
    EXPECT_EQ(log.Count("Failed to find expected binary shader data in 'Blobbed'."), 1);

    // The same record with the same missing entry, but the count stays at 1 because the capture is
    // still the one from above.
    UseDevice(kGfxRendererNull);
    m_SubPrograms.emplace_back(CreateShaderSubProgram(record, &m_Names, shader));
    EXPECT_EQ(log.Count("Failed to find expected binary shader data"), 1) << "never on the null device";
}

TEST_F(ShaderProgramCreationTest, AnEntryTableReachingPastTheBlobCountsAsMissing)
{
    UseDevice(kGfxRendererD3D11);
    std::vector<std::vector<uint8_t>> entries = MakeSampleEntries(kShaderCompPlatformD3D11);
    std::vector<uint8_t> blob = WriteProgramBlob(entries);
    // Far larger than the blob, yet still positive as a signed 32-bit number, so only a comparison
    // with the blob's real length can turn it down.
    const uint32_t hugeSize = 0x7FFFFFF0u;
    // Patches the finished bytes, which is why the test reads its shader through
    // ReadShaderWithBlob: ReadShader would write a correct table.
    std::memcpy(blob.data() + 8, &hugeSize, 4); // entry 0's size
    Shader* shader = ReadShaderWithBlob("Cut", blob);

    LogCapture log;
    SerializedSubProgram record = Record();
    record.m_BlobIndex = 0;
    m_SubPrograms.emplace_back(CreateShaderSubProgram(record, &m_Names, shader));
    // The text is the one for a missing entry, not for a damaged one: the range is rejected before
    // the entry's content is looked at.
    EXPECT_EQ(log.Count("Failed to find expected binary shader data in 'Cut'."), 1);
}
