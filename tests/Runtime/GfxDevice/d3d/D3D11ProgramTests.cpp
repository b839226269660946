/*
 * Checks how a shader blob becomes a Direct3D 11 program. The first tests call the blob functions
 * directly, with no device, on containers built by the test helpers: header and type, chunk
 * search, input signature, checksum. The D3D11Programs tests then send whole blobs through
 * CreateGpuProgramOfType on a kit device and read the outcome from the program, the kit's record
 * and its live object counts. Vertex programs with equal signature chunks share one signature
 * object, and input layouts are looked up by that object together with the declaration and the
 * bone count.
 */
#include <cstring>
#include <string>
#include <vector>

#include "D3D11KitFixture.h"
#include "D3D11TestBlobs.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11ProgramBlob.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"
#include "Support/LogCapture.h"

namespace
{
using namespace d3d11test;

TEST(D3D11ProgramBlob, CorruptBlobsAreRefusedWithOneLine)
{
    // A header stands before the container: {0} is the one-byte form and the six bytes starting
    // with 1 are the longer form, both with nothing after them. They share a message, while a blob
    // of no bytes has its own.
    const struct
    {
        std::vector<uint8_t> blob;
        const char* error;
    } cases[] = {
        {{}, "D3D shader blob is empty!"},
        {{0}, "D3D shader bytecode missing from blob!"},
        {{1, 0, 0, 0, 0, 0}, "D3D shader bytecode missing from blob!"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the expected count at one. The null last argument
        // shows that a caller may leave out the unsupported flag.
        LogCapture log;
        std::vector<uint8_t> code;
        EXPECT_EQ(ParseD3D11ProgramBlob(15, 5, c.blob.data(), c.blob.size(), code, nullptr), kD3D11ProgramCorrupt);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_EQ(log.Count(c.error), 1);
        EXPECT_TRUE(code.empty());
    }
}

TEST(D3D11ProgramBlob, BytecodeStartAndLevelByType)
{
    const std::vector<uint8_t> container = Container({{"SHDR", {1, 2, 3}}});
    std::vector<uint8_t> code;
    // The longer header puts six bytes before the container and the short one a single byte;
    // `code` must hold the container alone either way. The level follows the type: 17 gives 4
    // although 3 is passed.
    EXPECT_EQ(ParseD3D11ProgramBlob(16, 5, Blob(container, true).data(), container.size() + 6, code, nullptr), 7);
    EXPECT_EQ(code, container);
    EXPECT_EQ(ParseD3D11ProgramBlob(17, 3, Blob(container, false).data(), container.size() + 1, code, nullptr), 4);
    EXPECT_EQ(code, container);

    LogCapture log;
    bool unsupported = false;
    const std::vector<uint8_t> blob = Blob(container, false);
    // Type 13 is refused even with 5, type 15 once the second argument falls to 2. Both return
    // level 1 and log one line.
    EXPECT_EQ(ParseD3D11ProgramBlob(13, 5, blob.data(), blob.size(), code, &unsupported), 1);
    EXPECT_TRUE(unsupported);
    EXPECT_EQ(ParseD3D11ProgramBlob(15, 2, blob.data(), blob.size(), code, &unsupported), 1);
    EXPECT_TRUE(unsupported);
    ASSERT_EQ(log.Logs().size(), 2u);
    EXPECT_EQ(log.Count("Unsupported shader type 13 found"), 1);
    EXPECT_EQ(log.Count("Unsupported shader type 15 found"), 1);
    // The flag is still true from the call before, so reading false proves that it is written on
    // this path too. Type 14 also returns 1 here, so the level alone does not tell a refused type
    // from an accepted one.
    EXPECT_EQ(ParseD3D11ProgramBlob(14, 2, blob.data(), blob.size(), code, &unsupported), 1);
    EXPECT_FALSE(unsupported);
}

TEST(D3D11ProgramBlob, ChunkSearchStaysInsideTheContainer)
{
    // Layout used by the patches below: a 32-byte header with the chunk count at 28, one offset
    // word per chunk from 32, then the chunks, each a tag, a size and its data. With two chunks
    // the first starts at 40 and its size word is at 44.
    std::vector<uint8_t> container = Container({{"SHDR", {1, 2, 3, 4}}, {"ISGN", kSignature}});
    size_t at = 0;
    uint32_t size = 0;
    ASSERT_TRUE(FindDxbcChunk(container.data(), container.size(), "ISGN", &at, &size));
    EXPECT_EQ(size, kSignature.size());
    EXPECT_EQ(std::memcmp(container.data() + at, "ISGN", 4), 0);

    // A chunk table past the end, a chunk offset past the end, a data size
    // past the end, no magic: nothing found.
    std::vector<uint8_t> bad = container;
    // A count of 0x40000000 times four bytes per offset is 2^32, which wraps to 0 in 32-bit
    // arithmetic; the table check has to hold without that wrap.
    PutWord(bad, 28, 0x40000000u);
    EXPECT_FALSE(FindDxbcChunk(bad.data(), bad.size(), "SHDR", &at, &size));
    bad = container;
    // Four bytes are left at this offset: room for a tag but not for the size word after it.
    PutWord(bad, 36, static_cast<uint32_t>(bad.size() - 4));
    EXPECT_FALSE(FindDxbcChunk(bad.data(), bad.size(), "ISGN", &at, &size));
    bad = container;
    // The data starts at 48, and 48 + 0xFFFFFFF0 wraps to 32 in 32 bits, which would look like an
    // end inside the container. ISGN is still found because chunks are reached through the offset
    // table, not by stepping over sizes.
    PutWord(bad, 32 + 8 + 4, 0xFFFFFFF0u);
    EXPECT_FALSE(FindDxbcChunk(bad.data(), bad.size(), "SHDR", &at, &size));
    EXPECT_TRUE(FindDxbcChunk(bad.data(), bad.size(), "ISGN", &at, &size));
    bad = container;
    bad[0] = 'X';
    EXPECT_FALSE(FindDxbcChunk(bad.data(), bad.size(), "ISGN", &at, &size));
    // One byte less than the fixed header, so nothing in it may be read.
    EXPECT_FALSE(FindDxbcChunk(container.data(), 31, "ISGN", &at, &size));
}

TEST(D3D11ProgramBlob, InputSignatureIsRepackedAloneWithItsChecksum)
{
    // ISG1 comes first in the table, yet ISGN must win: the choice goes by tag and not by
    // position.
    const std::vector<uint8_t> container = Container({{"RDEF", {7}}, {"ISG1", {5, 5}}, {"ISGN", kSignature}});
    std::vector<uint8_t> packed;
    ASSERT_TRUE(BuildInputSignatureContainer(container.data(), container.size(), packed));
    std::vector<uint8_t> expected = Container({{"ISGN", kSignature}});
    uint32_t checksum[4];
    // The checksum covers everything from byte 20 on and is stored as four words at bytes 4 to 19,
    // so it never covers itself.
    ComputeDxbcChecksum(expected.data() + 20, expected.size() - 20, checksum);
    for (int i = 0; i < 4; ++i)
        PutWord(expected, 4 + 4 * i, checksum[i]);
    EXPECT_EQ(packed, expected);

    // ISG1 when there is no ISGN; nothing without either.
    const std::vector<uint8_t> only1 = Container({{"ISG1", {5, 5}}});
    ASSERT_TRUE(BuildInputSignatureContainer(only1.data(), only1.size(), packed));
    // Header 32, one offset 4, tag and size 8, data 2: 46 bytes.
    EXPECT_EQ(packed.size(), 32u + 4 + 8 + 2);
    const std::vector<uint8_t> none = Container({{"SHDR", {1}}});
    // `packed` still holds the ISG1 result, so a failed call has to empty it.
    EXPECT_FALSE(BuildInputSignatureContainer(none.data(), none.size(), packed));
    EXPECT_TRUE(packed.empty());
}

TEST(D3D11ProgramBlob, ChecksumPaddingFollowsTheRemainder)
{
    // The two padding forms (remainder below 56, and 56 or more) and a
    // whole block differ from their neighbours and from each other.
    std::vector<uint32_t> seen;
    // 55 is the largest remainder that leaves room in a 64-byte block for a padding byte and eight
    // more; 120 leaves 56 after one whole block.
    for (size_t size : {0u, 55u, 56u, 63u, 64u, 120u})
    {
        std::vector<uint8_t> data(size, 0xAB);
        uint32_t checksum[4];
        ComputeDxbcChecksum(data.data(), data.size(), checksum);
        for (uint32_t word : seen)
            EXPECT_NE(word, checksum[0]) << size;
        seen.push_back(checksum[0]);
    }
}

class D3D11Programs : public D3D11KitFixture
{
protected:
    // If Create fails, the fatal assertion ends SetUp and googletest skips the test body but still
    // runs TearDown, which then finds no programs and does not touch the null device. Clearing the
    // record last lets the tests count from zero.
    void SetUp() override
    {
        D3D11KitFixture::SetUp();
        d3d11kit::DeviceProfile profile;
        profile.factory.adapters = {MakeAdapter(u"Programs", 0x10DE, 1)};
        Use(profile, {});
        InstallD3DWiring();
        ASSERT_NE(Create(), nullptr) << printed;
        d3d11kit::ClearStateRecord();
    }
    // Programs are destroyed through the device, so they must go before the base class destroys
    // it.
    void TearDown() override
    {
        for (GpuProgram* program : m_Programs)
            m_Device->DestroyGpuProgram(program);
        UninstallD3DWiring();
        D3D11KitFixture::TearDown();
    }
    // Gives null when the factory returns null or a program of another class, so callers assert
    // before using it. The program is remembered for TearDown.
    GpuProgramD3D11* Make(int32_t type, const std::vector<uint8_t>& blob)
    {
        GpuProgram* program = CreateGpuProgramOfType(kGfxRendererD3D11, type, blob.data(), blob.size(), nullptr);
        m_Programs.push_back(program);
        return dynamic_cast<GpuProgramD3D11*>(program);
    }
    std::vector<GpuProgram*> m_Programs;
};

TEST_F(D3D11Programs, ProgramsAreMadePerStageAndShareInputSignatures)
{
    // The two blobs differ in header, chunk order and shader code, and only their ISGN data is
    // equal; that alone must give one shared signature.
    const std::vector<uint8_t> first = Blob(Container({{"ISGN", kSignature}, {"SHDR", {1}}}), false);
    const std::vector<uint8_t> second = Blob(Container({{"SHDR", {2, 2}}, {"ISGN", kSignature}}), true);
    GpuProgramD3D11* a = Make(15, first);
    GpuProgramD3D11* b = Make(16, second);
    GpuProgramD3D11* pixel = Make(17, Blob(Container({{"SHDR", {3}}}), false));
    ASSERT_TRUE(a != nullptr && b != nullptr && pixel != nullptr);
    EXPECT_TRUE(a->IsSupported());
    EXPECT_EQ(a->GetLevel(), 4);
    EXPECT_EQ(b->GetLevel(), 7);
    EXPECT_NE(a->GetInputSignature(), nullptr);
    EXPECT_EQ(a->GetInputSignature(), b->GetInputSignature());
    EXPECT_EQ(static_cast<GfxDeviceD3D11*>(m_Device)->GetInputSignatureCount(), 1u);
    EXPECT_EQ(pixel->GetStage(), 2);
    EXPECT_EQ(pixel->GetInputSignature(), nullptr);
    // The number in the name is the size of the whole blob, header included.
    EXPECT_EQ(d3d11kit::GetDebugName(a->GetShader()), "VS-" + std::to_string(first.size()));
    EXPECT_EQ(d3d11kit::GetDebugName(pixel->GetShader()), "PS-" + std::to_string(pixel->GetBlobSize()));
    EXPECT_EQ(b->GetType(), 16);
    EXPECT_EQ(dxgi::GetLiveObjectCount("VertexShader"), 2);
}

TEST_F(D3D11Programs, InputLayoutsPerDeclarationSignatureAndBoneCount)
{
    const std::vector<uint8_t> reads = SignatureData({{"POSITION", 0}, {"NORMAL", 0}});
    GpuProgramD3D11* a = Make(15, Blob(Container({{"ISGN", reads}, {"SHDR", {1}}}), false));
    GpuProgramD3D11* b = Make(15, Blob(Container({{"SHDR", {2}}, {"ISGN", reads}}), false));
    ASSERT_TRUE(a != nullptr && b != nullptr && a->GetInputSignature() == b->GetInputSignature());

    // Positions only: the normal still gets an element, read from stream 0.
    VertexChannelsInfo positions;
    positions.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    positions.channels[kVertexChannelTexCoord0] = {1, 4, kVertexFormatFloat16, 2};
    VertexDeclarationD3D11* declaration =
        reinterpret_cast<VertexDeclarationD3D11*>(m_Device->GetVertexDeclaration(positions));
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(reinterpret_cast<VertexDeclarationD3D11*>(m_Device->GetVertexDeclaration(positions)), declaration);
    EXPECT_STREQ(declaration->elements[1].semanticName, "NORMAL");
    EXPECT_EQ(declaration->elements[1].format, d3d11::kFormatR8G8B8A8Unorm);
    EXPECT_EQ(declaration->elements[1].inputSlot, 0u);
    EXPECT_EQ(declaration->elements[0].format, d3d11::kFormatR32G32B32Float);
    EXPECT_EQ(declaration->elements[3].format, d3d11::kFormatR16G16Float);
    EXPECT_EQ(declaration->elements[3].inputSlot, 1u);
    EXPECT_EQ(declaration->elements[3].alignedByteOffset, 4u);

    d3d11::InputLayout* plain = GetInputLayoutD3D11(*declaration, a->GetInputSignature(), false, 0);
    ASSERT_NE(plain, nullptr);
    // Without the skinning flag the bone count is ignored, so 4 finds the layout made for 0; it is
    // found through the other program because the signature is shared.
    EXPECT_EQ(GetInputLayoutD3D11(*declaration, b->GetInputSignature(), false, 4), plain);
    d3d11::InputLayout* four = GetInputLayoutD3D11(*declaration, a->GetInputSignature(), true, 4);
    d3d11::InputLayout* two = GetInputLayoutD3D11(*declaration, a->GetInputSignature(), true, 2);
    d3d11::InputLayout* one = GetInputLayoutD3D11(*declaration, a->GetInputSignature(), true, 1);
    EXPECT_TRUE(four != plain && two != plain && two != four && one != two);
    // Layouts are recorded in order of creation: plain, four bones, two, one. The repeated lookup
    // made none, hence four entries.
    const std::vector<std::vector<d3d11::InputElementDesc>>& made = d3d11kit::GetStateRecord().inputLayouts;
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0].size(), 8u);
    // Eight elements come from the declaration. Four bones and two bones add weights and indices,
    // one bone adds only the index, which makes nine.
    ASSERT_EQ(made[1].size(), 10u);
    EXPECT_STREQ(made[1][8].semanticName, "BLENDWEIGHT");
    EXPECT_EQ(made[1][9].format, d3d11::kFormatR32G32B32A32Sint);
    EXPECT_EQ(made[1][9].alignedByteOffset, 16u);
    EXPECT_EQ(made[2][9].format, d3d11::kFormatR32G32Sint);
    ASSERT_EQ(made[3].size(), 9u);
    EXPECT_STREQ(made[3][8].semanticName, "BONEINDEX");
    EXPECT_EQ(d3d11kit::GetDebugName(plain), "InputLayout-8");
    EXPECT_EQ(GetInputLayoutD3D11(*declaration, nullptr, false, 0), nullptr);
}

TEST_F(D3D11Programs, ALayoutTheSignatureCannotReadStaysNull)
{
    GpuProgramD3D11* program = Make(16, Blob(Container({{"ISGN", SignatureData({{"TEXCOORD", 5}})}}), true));
    ASSERT_NE(program, nullptr);
    VertexDeclarationD3D11* declaration =
        reinterpret_cast<VertexDeclarationD3D11*>(m_Device->GetVertexDeclaration(VertexChannelsInfo()));
    EXPECT_EQ(GetInputLayoutD3D11(*declaration, program->GetInputSignature(), false, 0), nullptr);
    // The refusal is stored as an entry holding null, so the next lookup has an entry to find.
    EXPECT_EQ(declaration->layouts.size(), 1u);
    EXPECT_EQ(GetInputLayoutD3D11(*declaration, program->GetInputSignature(), false, 0), nullptr);
    EXPECT_EQ(dxgi::GetLiveObjectCount("InputLayout"), 0);
}

TEST_F(D3D11Programs, UndecodableOrRefusedBlobsLeaveAFailedProgram)
{
    // Create has already ended its own capture; googletest allows one capture of stdout at a time.
    testing::internal::CaptureStdout();
    GpuProgramD3D11* empty = Make(18, {0});
    // The header byte is valid and bytes follow it, so decoding passes and it is the device that
    // refuses them, with 0x80070057 (E_INVALIDARG).
    GpuProgramD3D11* refused = Make(19, {0, 'N', 'O', 'P', 'E'});
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(empty != nullptr && refused != nullptr);
    EXPECT_FALSE(empty->IsSupported());
    EXPECT_EQ(empty->GetLevel(), kD3D11ProgramCorrupt);
    EXPECT_FALSE(refused->IsSupported());
    EXPECT_EQ(refused->GetShader(), nullptr);
    EXPECT_NE(console.find("Corrupt shader bytecode, couldn't decode 1 bytes\n"), std::string::npos) << console;
    EXPECT_NE(console.find("D3D shader create error for geometry shader [0x80070057]\n"), std::string::npos);
}
} // namespace
