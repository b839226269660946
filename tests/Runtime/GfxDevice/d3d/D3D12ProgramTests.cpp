// Direct3D 12 programs: the blob's binding header and bytecode, the refused
// blobs, the binding-tier texts, the root-signature keys and the layout of
// their root signatures (device-free), and root signatures made on the kit.

#include <cstring>
#include <vector>

#include "D3D12KitFixture.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d12/GpuProgramD3D12.h"
#include "Support/LogCapture.h"

namespace
{
using namespace d3d12backend;

// An empty DXBC container with its checksum.
std::vector<uint8_t> EmptyContainer()
{
    // The 32 bytes are the fixed DXBC header alone: the magic at 0, the checksum at 4, the version
    // at 20, the total size at 24 and the chunk count at 28, which stays 0. Numbers are
    // little-endian, so setting the lowest byte is enough for such small values.
    std::vector<uint8_t> c(32, 0);
    std::memcpy(c.data(), "DXBC", 4);
    c[20] = 1;  // version
    c[24] = 32; // total size
    uint32_t checksum[4];
    // The checksum covers the bytes from 20 to the end, so it has to be computed after the version
    // and size are in place; a later change to either would make the container invalid.
    ComputeDxbcChecksum(c.data() + 20, c.size() - 20, checksum);
    std::memcpy(c.data() + 4, checksum, 16);
    return c;
}

std::vector<uint8_t> Blob(uint8_t views, uint8_t buffers, uint8_t samplers, uint8_t uavs, uint8_t primitive = 0)
{
    // Six header bytes come before the container: a leading 1, the four counts and the input
    // primitive. Tests that damage the container therefore index it as 6 plus the offset inside
    // it.
    std::vector<uint8_t> blob = {1, views, buffers, samplers, uavs, primitive};
    const std::vector<uint8_t> container = EmptyContainer();
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}

GpuProgramD3D12* Make(int32_t type, const std::vector<uint8_t>& blob, uint32_t tier = 3)
{
    // The default tier 3 keeps the binding-tier check quiet in tests that count other messages.
    // The result is null for a refused type or blob; otherwise the caller must pass it to Destroy.
    return CreateGpuProgramD3D12(type, blob.data(), blob.size(), tier);
}

void Destroy(GpuProgramD3D12* program)
{
    if (program != nullptr)
        ORVEX_DELETE(program, kMemGfxDevice);
}

RootSignatureKey Key(std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    RootSignatureKey key;
    // Keys are compared with memcmp over all 16 bytes, so the bytes that a test does not name must
    // be zero. Bytes 0 to 4 hold the views of each stage, 5 to 9 the constant buffers, 10 to 14
    // the samplers, and byte 15 the UAVs of all stages together. Pixel samplers, for example, are
    // at 10 + 1 = 11.
    std::memset(&key, 0, sizeof key);
    for (const auto& [index, value] : bytes)
        key.bytes[index] = value;
    return key;
}

TEST(D3D12Programs, TypesGiveStageAndLevel)
{
    struct Case
    {
        int32_t type;
        int32_t stage;
        int32_t level;
    };
    const Case cases[] = {{13, kD3D12StageVertex, 1},   {14, kD3D12StagePixel, 1},    {15, kD3D12StageVertex, 4},
                          {16, kD3D12StageVertex, 7},   {17, kD3D12StagePixel, 4},    {18, kD3D12StagePixel, 7},
                          {19, kD3D12StageGeometry, 4}, {20, kD3D12StageGeometry, 7}, {21, kD3D12StageHull, 7},
                          {22, kD3D12StageDomain, 7}};
    for (const Case& c : cases)
    {
        // A capture for each row keeps the count to the messages of this one type.
        LogCapture logs;
        GpuProgramD3D12* program = Make(c.type, Blob(1, 1, 1, 0));
        ASSERT_NE(program, nullptr) << c.type;
        EXPECT_EQ(program->GetStage(), c.stage) << c.type;
        EXPECT_EQ(program->GetLevel(), c.level) << c.type;
        // Types 13 and 14 are reported as unsupported, yet a program is still made for them, with
        // level 1.
        const bool level9 = c.type == 13 || c.type == 14;
        EXPECT_EQ(logs.Count("Unsupported shader type " + std::to_string(c.type) + " found"), level9 ? 1 : 0);
        Destroy(program);
    }
    // The blob itself is acceptable here, so the type is the only reason for the null result. 12
    // and 23 lie just outside the accepted range of 13 to 22.
    for (int32_t type : {12, 23, -1})
    {
        LogCapture logs;
        EXPECT_EQ(Make(type, Blob(0, 0, 0, 0)), nullptr);
        EXPECT_EQ(logs.Count("Unexpected shader GPU program type: " + std::to_string(type) + "."), 1);
    }
}

TEST(D3D12Programs, BlobHeaderAndBytecode)
{
    // The five values all differ, so two header fields read in the wrong order would show up.
    GpuProgramD3D12* program = Make(19, Blob(3, 2, 4, 1, 5));
    ASSERT_NE(program, nullptr);
    const D3D12BindingHeader& h = program->GetBindingHeader();
    EXPECT_EQ(h.shaderResourceViews, 3);
    EXPECT_EQ(h.constantBuffers, 2);
    EXPECT_EQ(h.samplers, 4);
    EXPECT_EQ(h.unorderedAccessViews, 1);
    EXPECT_EQ(h.inputPrimitive, 5);
    // The blob has 38 bytes; the 6 of the header are not part of the bytecode.
    EXPECT_EQ(program->GetBytecodeRecord().bytecodeLength, 32u);
    // The record points into the program's own bytes, so it must not be used after the program is
    // destroyed.
    EXPECT_EQ(program->GetBytecodeRecord().shaderBytecode, program->GetBytecode().data());
    EXPECT_EQ(std::memcmp(program->GetBytecode().data(), "DXBC", 4), 0);
    Destroy(program);

    // Without the leading 1, or shorter than the header: empty bytecode and
    // a zero header.
    for (std::vector<uint8_t> blob : {std::vector<uint8_t>{0, 9, 9, 9, 9, 9, 1, 2}, std::vector<uint8_t>{1, 9, 9},
                                      std::vector<uint8_t>{}})
    {
        program = Make(17, blob);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetBytecode().size(), 0u);
        EXPECT_EQ(program->GetBytecodeRecord().shaderBytecode, nullptr);
        EXPECT_EQ(program->GetBindingHeader().shaderResourceViews, 0);
        EXPECT_EQ(program->GetBindingHeader().samplers, 0);
        Destroy(program);
    }
}

TEST(D3D12Programs, RefusedBlobs)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        const char* message;
    };
    std::vector<uint8_t> badChecksum = Blob(1, 1, 1, 0);
    // Offset 4 of the container is the first checksum byte, and flipping one bit of it is enough
    // for a mismatch.
    badChecksum[6 + 4] ^= 1;
    std::vector<uint8_t> badTable = Blob(1, 1, 1, 0);
    badTable[6 + 28] = 200; // chunk table past the end
    std::vector<uint8_t> cut = Blob(1, 1, 1, 0);
    // 28 bytes of container remain, while its size field still says 32.
    cut.resize(cut.size() - 4);
    // The count rows are each one above a bound of 32 views, 16 constant buffers, 32 samplers or 8
    // UAVs, with a valid container behind them, so that count alone causes the refusal. The last
    // row has a leading 1 and zero counts, so reading gets as far as the three stray bytes.
    const Case cases[] = {
        {"33 views", Blob(33, 0, 0, 0), "more than its tables hold"},
        {"17 constant buffers", Blob(0, 17, 0, 0), "more than its tables hold"},
        {"33 samplers", Blob(0, 0, 33, 0), "more than its tables hold"},
        {"9 UAVs", Blob(0, 0, 0, 9), "more than its tables hold"},
        {"checksum", badChecksum, "no valid DXBC container"},
        {"chunk table", badTable, "no valid DXBC container"},
        {"cut short", cut, "no valid DXBC container"},
        {"not DXBC", {1, 0, 0, 0, 0, 0, 'x', 'y', 'z'}, "no valid DXBC container"},
    };
    for (const Case& c : cases)
    {
        LogCapture logs;
        EXPECT_EQ(Make(18, c.blob), nullptr) << c.what;
        EXPECT_EQ(logs.Count(c.message), 1) << c.what;
        EXPECT_EQ(logs.Count("type 18"), 1) << c.what;
    }
    // The table bounds hold whatever the tier.
    GpuProgramD3D12* full = Make(18, Blob(32, 16, 32, 8), 3);
    EXPECT_NE(full, nullptr);
    Destroy(full);
}

TEST(D3D12Programs, BindingTierTexts)
{
    struct Case
    {
        uint8_t views, buffers, samplers;
        uint32_t tier;
        const char* text; // null: passes
    };
    // All rows stay within the table bounds, so a program always comes back and only the log
    // differs. 14 constant buffers are the last to pass on tiers 1 and 2, tier 3 accepts 15, and
    // 17 samplers fail on tier 1 alone.
    const Case cases[] = {
        {0, 14, 0, 1, nullptr},
        {0, 14, 0, 2, nullptr},
        {0, 15, 0, 1, "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {0, 15, 0, 2, "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {0, 15, 0, 3, nullptr},
        {0, 0, 17, 1, "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: 17."},
        {0, 0, 17, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture logs;
        GpuProgramD3D12* program = Make(17, Blob(c.views, c.buffers, c.samplers, 0), c.tier);
        ASSERT_NE(program, nullptr); // the check only logs
        EXPECT_EQ(logs.Count("Resource binding tier"), c.text ? 1 : 0) << c.tier << " " << int(c.buffers);
        if (c.text)
            EXPECT_EQ(logs.Count(c.text), 1);
        // This call logs the same text again, so it must come after the counts above, which expect
        // the one message from creation.
        EXPECT_EQ(CheckResourceBindingTier(*program, c.tier), c.text == nullptr);
        Destroy(program);
    }
    // 129 views on tier 1: the view text alone, although the samplers exceed
    // too; the program is refused by its table bound (129 > 32).
    GpuProgramD3D12 wide(kD3D12StagePixel, 4);
    std::vector<uint8_t> blob = Blob(129, 0, 20, 0);
    {
        LogCapture logs;
        EXPECT_EQ(Make(17, blob, 1), nullptr);
        EXPECT_EQ(logs.Count("Resource binding tier"), 0);
    }
    // Only the six header bytes are kept: the tier check needs the counts that ReadBlob takes from
    // them, not the bytecode.
    blob.resize(6);
    LogCapture logs;
    wide.ReadBlob(17, blob.data(), blob.size());
    EXPECT_FALSE(CheckResourceBindingTier(wide, 1));
    EXPECT_EQ(logs.Count("Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: 129."), 1);
    // The 20 samplers are above the tier 1 limit of 16 as well, but the check stops at the first
    // limit exceeded.
    EXPECT_EQ(logs.Count("samplers per shader stage"), 0);
}

TEST(D3D12Programs, KeysFromProgramsAndDispatches)
{
    GpuProgramD3D12* vertex = Make(16, Blob(2, 1, 0, 1));
    GpuProgramD3D12* pixel = Make(18, Blob(4, 3, 5, 2));
    // The array is indexed by stage, vertex at 0 and pixel at 1, and a null entry leaves that
    // stage's bytes at zero.
    const GpuProgramD3D12* programs[5] = {vertex, pixel, nullptr, nullptr, nullptr};
    const RootSignatureKey key = MakeGraphicsRootSignatureKey(programs);
    // Byte 15 is 3 for a vertex program with 1 UAV and a pixel program with 2: the stages share
    // one entry, and it is not simply the larger count.
    const RootSignatureKey expected = Key({{0, 2}, {1, 4}, {5, 1}, {6, 3}, {11, 5}, {15, 3}});
    EXPECT_EQ(std::memcmp(&key, &expected, 16), 0);
    // Equal headers: equal keys, so one root signature.
    GpuProgramD3D12* pixel2 = Make(18, Blob(4, 3, 5, 2));
    const GpuProgramD3D12* others[5] = {vertex, pixel2, nullptr, nullptr, nullptr};
    const RootSignatureKey again = MakeGraphicsRootSignatureKey(others);
    EXPECT_EQ(std::memcmp(&key, &again, 16), 0);

    const RootSignatureKey compute = MakeComputeRootSignatureKey({3, 2, 1, 3, 0});
    // A dispatch uses the first slot of each group, and the top bit of byte 15 marks it: 3 UAVs
    // give 0x80 | 3 = 0x83. The mark keeps a compute key apart from a graphics key with the same
    // counts.
    const RootSignatureKey computeExpected = Key({{0, 3}, {5, 2}, {10, 1}, {15, 0x83}});
    EXPECT_EQ(std::memcmp(&compute, &computeExpected, 16), 0);
    Destroy(vertex);
    Destroy(pixel);
    Destroy(pixel2);
}

TEST(D3D12RootSignatureLayout, TablesRangesAndVisibility)
{
    {
        // Samplers of the pixel stage alone: one parameter visible to it.
        RootSignatureLayout layout;
        BuildRootSignatureLayout(Key({{11, 4}}), layout);
        ASSERT_EQ(layout.parameterCount, 1u);
        // Visibility 5 is the pixel stage in Direct3D 12, while the stage's index in the key and
        // in the table arrays is 1.
        EXPECT_EQ(layout.parameters[0].shaderVisibility, 5u);
        ASSERT_EQ(layout.parameters[0].descriptorTable.numDescriptorRanges, 1u);
        const d3d12::DescriptorRange& range = layout.parameters[0].descriptorTable.descriptorRanges[0];
        EXPECT_EQ(range.rangeType, kRangeTypeSampler);
        EXPECT_EQ(range.numDescriptors, 4u);
        EXPECT_EQ(range.offsetInDescriptorsFromTableStart, kRangeOffsetAppend);
        // 0 is a valid table index, so a missing table has to be recognised by kNoRootTable and
        // not by zero.
        EXPECT_EQ(layout.samplerTable[1], 0);
        EXPECT_EQ(layout.resourceTable[1], kNoRootTable);
        EXPECT_EQ(layout.unorderedAccessTable, kNoRootTable);
        EXPECT_EQ(layout.desc.flags, kRootSignatureAllowInputLayout);
        EXPECT_EQ(layout.desc.numStaticSamplers, 0u);
    }
    {
        // A dispatch with 3 UAVs: one table visible to all stages.
        RootSignatureLayout layout;
        BuildRootSignatureLayout(Key({{15, 0x83}}), layout);
        ASSERT_EQ(layout.parameterCount, 1u);
        // Direct3D 12 has no separate visibility for compute, so the tables of a dispatch must be
        // visible to all. The count 3 is what remains of 0x83 without the top bit.
        EXPECT_EQ(layout.parameters[0].shaderVisibility, kVisibilityAll);
        EXPECT_EQ(layout.parameters[0].descriptorTable.descriptorRanges[0].rangeType, kRangeTypeUav);
        EXPECT_EQ(layout.parameters[0].descriptorTable.descriptorRanges[0].numDescriptors, 3u);
        EXPECT_EQ(layout.unorderedAccessTable, 0);
    }
    {
        // Views and constant buffers share a table, the buffers after the views.
        RootSignatureLayout layout;
        BuildRootSignatureLayout(Key({{0, 2}, {5, 3}, {10, 1}, {4, 1}, {15, 2}}), layout);
        // Parameters are numbered stage by stage, resources before samplers, with the UAV table
        // last: vertex resources 0, vertex samplers 1, domain resources 2 and UAVs 3. Stages
        // without descriptors take no number.
        ASSERT_EQ(layout.parameterCount, 4u);
        const d3d12::RootParameter& vertex = layout.parameters[0];
        EXPECT_EQ(vertex.shaderVisibility, 1u);
        ASSERT_EQ(vertex.descriptorTable.numDescriptorRanges, 2u);
        EXPECT_EQ(vertex.descriptorTable.descriptorRanges[0].rangeType, kRangeTypeSrv);
        EXPECT_EQ(vertex.descriptorTable.descriptorRanges[0].numDescriptors, 2u);
        EXPECT_EQ(vertex.descriptorTable.descriptorRanges[1].rangeType, kRangeTypeCbv);
        EXPECT_EQ(vertex.descriptorTable.descriptorRanges[1].numDescriptors, 3u);
        // The constant buffers start at 2 because two views come before them; whoever fills the
        // table must copy the descriptors in that order.
        EXPECT_EQ(vertex.descriptorTable.descriptorRanges[1].offsetInDescriptorsFromTableStart, 2u);
        EXPECT_EQ(layout.parameters[1].descriptorTable.descriptorRanges[0].rangeType, kRangeTypeSampler);
        EXPECT_EQ(layout.parameters[2].shaderVisibility, 3u); // domain
        EXPECT_EQ(layout.parameters[3].shaderVisibility, kVisibilityAll);
        EXPECT_EQ(layout.resourceTable[0], 0);
        EXPECT_EQ(layout.samplerTable[0], 1);
        EXPECT_EQ(layout.resourceTable[4], 2);
        EXPECT_EQ(layout.unorderedAccessTable, 3);
    }
    {
        // Everything at its most: eleven parameters, sixteen ranges.
        RootSignatureKey full;
        // Every byte becomes 16, then byte 15 gets the largest UAV value without the dispatch bit.
        // Five stages with a resource and a sampler table each, plus the UAV table, make 5 * 2 + 1
        // = 11 parameters; with views and buffers as separate ranges that is 5 * 3 + 1 = 16
        // ranges.
        std::memset(&full, 16, sizeof full);
        full.bytes[15] = 0x7F;
        RootSignatureLayout layout;
        BuildRootSignatureLayout(full, layout);
        EXPECT_EQ(layout.parameterCount, 11u);
    }
}

// The base SetUp does not start the back end, so a test in this suite has to call Use and Start
// before it asks for the device or the serializer.
class D3D12RootSignatures : public D3D12KitFixture
{
};

TEST_F(D3D12RootSignatures, RecordsHoldTheKitsRootSignature)
{
    Use(d3d12kit::DeviceProfile(), {});
    ASSERT_TRUE(Start()) << printed;
    RootSignatureRecord* record = CreateRootSignatureRecord(Key({{0, 2}, {6, 1}, {11, 3}, {15, 1}}), d3d12backend::GetD3D12Device(),
                                                            d3d12backend::GetD3D12RootSignatureSerializer());
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->signature, nullptr);
    EXPECT_EQ(record->resourceTable[0], 0);
    // The pixel stage has a constant buffer but no views, and still gets a resource table of its
    // own, after the vertex one.
    EXPECT_EQ(record->resourceTable[1], 1);
    EXPECT_EQ(record->samplerTable[1], 2);
    EXPECT_EQ(record->unorderedAccessTable, 3);
    // The signature has to be released before TearDown, which expects the kit to hold no live
    // object.
    DestroyRootSignatureRecord(record);

    // A failing serializer leaves the record with no signature and says so.
    testing::internal::CaptureStdout();
    record = CreateRootSignatureRecord(
        Key({{0, 1}}), d3d12backend::GetD3D12Device(),
        [](const d3d12::RootSignatureDesc*, uint32_t, d3d12::Blob**, d3d12::Blob**) -> d3d12::HResult {
            return static_cast<d3d12::HResult>(0x80070057);
        });
    const std::string out = testing::internal::GetCapturedStdout();
    // Even on failure a record comes back, so callers must test its signature rather than the
    // record, and must still destroy it.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->signature, nullptr);
    // The message prints the key as hex bytes in order, so one vertex view starts it with
    // 01000000.
    EXPECT_NE(out.find("could not serialize a root signature [80070057] for key 01000000"), std::string::npos) << out;
    DestroyRootSignatureRecord(record);
}
} // namespace
