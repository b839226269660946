// The GI kit's memory hook and reports, its reading of records, the RGBX
// texture form and the material buffers.

#include <cstring>
#include <vector>

#include "Kits/Enlighten/EnlightenTestSupport.h"

using namespace Enlighten;

namespace
{
// Adds nothing to KitTest; the separate type gives these tests their own suite name.
class KitRecords : public gikit::KitTest
{
};

TEST_F(KitRecords, AllocationsCarryTheirLabelAndFailWithoutAnAllocator)
{
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->Resize(2, 2));
    // The texture object and its pixels are separate allocations with separate labels, so Resize
    // has to run before the second label can appear.
    EXPECT_TRUE(m_Allocator.SawLabel("GeoRGBXTexture"));
    EXPECT_TRUE(m_Allocator.SawLabel("GeoRGBXTexture pixels"));
    texture->Release();

    // SetMemoryAllocator returns the allocator it replaces. The texture above is released first,
    // while its allocator is still installed, and the old allocator is put back at the end so that
    // the rest of the fixture's work can allocate.
    Geo::IGeoMemoryAllocator* installed = Geo::SetMemoryAllocator(nullptr);
    EXPECT_EQ(installed, &m_Allocator);
    EXPECT_EQ(Geo::GeoRGBXTexture::Create(), nullptr);
    EXPECT_TRUE(gikit::Reported("no memory allocator installed"));
    Geo::SetMemoryAllocator(installed);
}

TEST_F(KitRecords, TextureSizeComesFromTheHeader)
{
    struct Case
    {
        int32_t width, height;
        bool ok;
    };
    // Both sides may run from 1 to 4096 inclusive. The refused cases break the rule on one side at
    // a time: 0, 4097 and -1.
    for (const Case& c : {Case{64, 32, true}, Case{4096, 4096, true}, Case{1, 1, true}, Case{0, 32, false},
                          Case{4097, 8, false}, Case{8, -1, false}})
    {
        // No case has a side of -5, so a call that reports success without writing its outputs
        // fails the comparison below.
        int32_t w = -5, h = -5;
        EXPECT_EQ(GetTextureSize(Core(Guid(1), c.width, c.height), 1, &w, &h), c.ok) << c.width << " x " << c.height;
        if (c.ok)
        {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
    int32_t w = 0, h = 0;
    EXPECT_FALSE(GetTextureSize(nullptr, 1, &w, &h));
    EXPECT_TRUE(gikit::Reported("GetTextureSize failed"));
    EXPECT_EQ(GetSystemGuid(Core(Guid(9), 4, 4)), Guid(9));
}

TEST_F(KitRecords, InputPointsGiveTheDebugPoints)
{
    InputWorkspace* workspace = Workspace(Guid(2), 3);
    EXPECT_EQ(GetNumberOfPointsInInputWorkspace(workspace), 3);
    EXPECT_EQ(GetSystemGuid(workspace), Guid(2));
    InputWorkspaceDebugPoint point;
    // Index 2 is the last of three points, and its x equals its index, so reading the wrong point
    // would show.
    ASSERT_TRUE(GetInputWorkspaceDebugPoint(workspace, &point, 2));
    EXPECT_EQ(point.m_Position.x, 2.0f);
    EXPECT_EQ(point.m_Position.w, 1.0f);
    EXPECT_EQ(point.m_Normal.y, 1.0f);
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(workspace, &point, 3));
    EXPECT_FALSE(GetInputWorkspaceDebugPoint(workspace, &point, -1));

    InputLightingBuffer lighting = {};
    // Index 0 lies inside both the lighting and the workspace, so the refusal comes from the
    // differing counts, 1 against 3, and not from the index.
    lighting.m_PointCount = 1;
    InputWorkspaceLitDebugPoint lit;
    EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(workspace, &lit, 0, &lighting));
    EXPECT_TRUE(gikit::Reported("input lighting of 1 points for 3 input points"));
}

TEST_F(KitRecords, BlocksTooShortForTheirCountAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Builds a zeroed block whose first four bytes hold the count. The size given must be at least
    // 4, or the copy would run past the vector.
    auto counted = [](int32_t count, size_t bytes) {
        std::vector<uint8_t> data(bytes, 0);
        std::memcpy(data.data(), &count, 4);
        return data;
    };
    // A block is a 4-byte count followed by 24 bytes a point. Two points need 52 bytes and the
    // third case has 51. In the last case 0x7fffffff * 24 wraps to -24 in 32 bits, and with the
    // count's 4 bytes to -20, which a signed 32-bit comparison would accept as fitting in 28.
    const Case cases[] = {
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
        {"two points in one point's bytes", counted(2, 4 + 24 + 23)},
        {"negative count", counted(-1, 64)},
        {"count whose byte count overflows 32 bits", counted(0x7fffffff, 28)},
    };
    for (const Case& c : cases)
    {
        InputWorkspace* workspace = NewRecord<InputWorkspace>(Guid(3));
        workspace->m_Blocks[0] = Block(c.bytes);
        // The count query marks a refused block with -1, while the size queries return 0. Callers
        // can therefore detect corrupt data before they allocate memory for a buffer.
        EXPECT_EQ(GetNumberOfPointsInInputWorkspace(workspace), -1) << c.name;
        EXPECT_EQ(CalcAlbedoBufferSize(workspace), 0u) << c.name;
        EXPECT_EQ(CalcEmissiveBufferSize(workspace), 0u) << c.name;
    }
    // Checked once after the loop, so it shows that the message was reported, not that each case
    // reported it.
    EXPECT_TRUE(gikit::Reported("corrupt data"));

    ClusterAlbedoWorkspaceMaterialData* materials = NewRecord<ClusterAlbedoWorkspaceMaterialData>(Guid(4));
    materials->m_Blocks[0] = Block({1, 2, 3});
    EXPECT_EQ(CalcDynamicMaterialWorkspaceSize(materials), 0u);
    EXPECT_EQ(CalcMaterialGuidsLookupWorkspaceSize(materials), 0u);
    // The fixture's address merely serves as a non-null memory argument. The block must be refused
    // before anything is constructed there, since a write would land on the fixture itself.
    EXPECT_EQ(CreateDynamicMaterialWorkspace(materials, this), nullptr);
}

TEST_F(KitRecords, PlatformNamesFollowTheSecondWordOfTheFirstBlock)
{
    // 7 and 0xffff stand for words without a name of their own, and both give "nil".
    const std::pair<uint16_t, const char*> cases[] = {{0, "ref"}, {1, "sse"}, {5, "neo"}, {7, "nil"}, {0xffff, "nil"}};
    for (const auto& c : cases)
    {
        RadSystemCore* core = Core(Guid(5), 4, 4);
        core->m_Blocks[0].m_SecondWord = c.first;
        EXPECT_STREQ(GetRadSystemCorePlatformName(core), c.second);
    }
    // A null record gives the same name as word 0, not "nil".
    EXPECT_STREQ(GetInputWorkspacePlatformName(nullptr), "ref");
    EXPECT_STREQ(GetRadProbeSetCorePlatformName(nullptr), "ref");
}

// ---- RGBX texture ---------------------------------------------------------

class KitRgbx : public gikit::KitTest
{
protected:
    static void Word(std::vector<uint8_t>& bytes, uint32_t value) { Put<uint32_t>(bytes, value); }
    // Copies exactly four characters without a terminator, so the tag must have at least four.
    static void Tag(std::vector<uint8_t>& bytes, const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }
    // A length of -1 means that the container's size is not known. Each call uses a fresh texture,
    // so one refused form cannot affect the next, and releases it whatever the result.
    bool Load(const std::vector<uint8_t>& bytes, int64_t length)
    {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        Geo::GeoMemoryInputStream stream(bytes.data(), bytes.size());
        bool ok = texture->Load(&stream, length);
        texture->Release();
        return ok;
    }
};

TEST_F(KitRgbx, ReadsWhatTheWriterWrote)
{
    Geo::GeoRGBXTexture* written = Geo::GeoRGBXTexture::Create();
    ASSERT_TRUE(written->Resize(3, 2));
    // The 24 bytes run from 0 to 161 in steps of 7 without wrapping, so they all differ and a
    // swapped channel, pixel or row fails the comparison.
    for (int i = 0; i < 3 * 2 * 4; ++i)
        written->GetPixels()[i] = uint8_t(i * 7);
    // Write with a null buffer returns the size needed, and the second call must then fill exactly
    // that many bytes.
    std::vector<uint8_t> bytes(written->Write(nullptr, 0));
    ASSERT_EQ(written->Write(bytes.data(), bytes.size()), bytes.size());
    // an unknown chunk before the body is skipped
    std::vector<uint8_t> extra(bytes.begin(), bytes.begin() + 8);
    // The chunk goes in straight after the 8 bytes of form tag and form length: 4 bytes of tag, 4
    // of length and 4 of payload, which makes the form 12 bytes longer.
    Tag(extra, "NOTE");
    Word(extra, 4);
    Word(extra, 0x12345678);
    extra.insert(extra.end(), bytes.begin() + 8, bytes.end());
    // The form length leaves out the 8 bytes of tag and length before it. Without this correction
    // the container would end 12 bytes early and cut into the body.
    uint32_t formLength = uint32_t(extra.size() - 8);
    std::memcpy(extra.data() + 4, &formLength, 4);

    for (const std::vector<uint8_t>* form : {&bytes, &extra})
        for (int64_t length : {int64_t(-1), int64_t(form->size())})
        {
            Geo::GeoRGBXTexture* read = Geo::GeoRGBXTexture::Create();
            Geo::GeoMemoryInputStream stream(form->data(), form->size());
            ASSERT_TRUE(read->Load(&stream, length));
            EXPECT_EQ(read->GetWidth(), 3);
            EXPECT_EQ(read->GetHeight(), 2);
            EXPECT_EQ(std::memcmp(read->GetPixels(), written->GetPixels(), 24), 0);
            read->Release();
        }
    written->Release();
}

TEST_F(KitRgbx, RefusesBrokenForms)
{
    auto form = [](const char* formTag, uint32_t bodyLength, int32_t width, int32_t height, size_t texelBytes,
                   int32_t formDelta) {
        std::vector<uint8_t> bytes;
        Tag(bytes, formTag);
        // Holds the place of the form length, which is written at offset 4 once the total size is
        // known.
        Word(bytes, 0);
        Tag(bytes, "BODY");
        Word(bytes, bodyLength);
        // Width and height are written only when the declared body has room for them, so a body
        // length of 4 gives a width and no height.
        if (bodyLength >= 4)
            Put<int32_t>(bytes, width);
        if (bodyLength >= 8)
            Put<int32_t>(bytes, height);
        bytes.resize(bytes.size() + texelBytes, 0x5a);
        // formDelta makes the form length untrue on purpose. A full 2 x 2 form has 8 + 8 + 8 + 16
        // = 40 bytes and a true length of 32; a delta of -4 writes 28, which ends the container
        // inside the body.
        uint32_t length = uint32_t(int64_t(bytes.size()) - 8 + formDelta);
        std::memcpy(bytes.data() + 4, &length, 4);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool knownLength;
        const char* report;
    };
    // Each case breaks one rule. A side of 0x40000000 gives 2^62 texel bytes, whose low 32 bits
    // are zero, so a 32-bit product would seem to fit. The container that claims 8 extra bytes is
    // loaded with the stream's length known, so the two can be compared. In the last case the
    // delta of 6 covers the 6 missing texel bytes, which leaves the headers consistent and only
    // the read itself falling short.
    const Case cases[] = {
        {"empty stream", {}, false, "corrupt data"},
        {"wrong form tag", form("RTEY", 8 + 16, 2, 2, 16, 0), false, "invalid data format"},
        {"body too short for its size", form("RTEX", 4, 2, 2, 0, 0), false, "short BODY"},
        {"texels beyond the body", form("RTEX", 8 + 12, 2, 2, 12, 0), false, "BODY of 2 x 2"},
        {"size whose bytes overflow 32 bits", form("RTEX", 8 + 16, 0x40000000, 0x40000000, 16, 0), false,
         "BODY of 1073741824"},
        {"body longer than its container", form("RTEX", 8 + 16, 2, 2, 16, -4), false, "longer than its container"},
        {"container longer than the stream", form("RTEX", 8 + 16, 2, 2, 16, 8), true, "longer than the stream"},
        {"stream ends inside the texels", form("RTEX", 8 + 16, 2, 2, 10, 6), false, "truncated BODY"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Load(c.bytes, c.knownLength ? int64_t(c.bytes.size()) : -1)) << c.name;
        EXPECT_TRUE(gikit::Reported(c.report)) << c.name;
    }
}

// ---- material buffers -----------------------------------------------------

class KitMaterials : public gikit::KitTest
{
protected:
    // The three buffers are built in the blocks listed in m_Memory, so none of the pointers may be
    // used after Free.
    struct Buffers
    {
        DynamicMaterialWorkspace* m_Workspace;
        AlbedoBuffer* m_Albedo;
        EmissiveBuffer* m_Emissive;
        std::vector<void*> m_Memory;
    };
    Buffers Make(ClusterAlbedoWorkspaceMaterialData* materials, InputWorkspace* workspace)
    {
        Buffers buffers;
        auto memory = [&](uint32_t bytes) {
            // A size of 0 is how the size queries refuse a record, so it must not reach the
            // allocation.
            EXPECT_GT(bytes, 0u);
            buffers.m_Memory.push_back(GEO_ALIGNED_MALLOC(bytes, 16, "test material memory"));
            return buffers.m_Memory.back();
        };
        buffers.m_Workspace =
            CreateDynamicMaterialWorkspace(materials, memory(CalcDynamicMaterialWorkspaceSize(materials)));
        buffers.m_Albedo = CreateAlbedoBuffer(workspace, memory(CalcAlbedoBufferSize(workspace)));
        buffers.m_Emissive = CreateEmissiveBuffer(workspace, memory(CalcEmissiveBufferSize(workspace)));
        return buffers;
    }
    void Free(Buffers& buffers)
    {
        for (void* memory : buffers.m_Memory)
            GEO_ALIGNED_FREE(memory, "test material memory");
    }
};

TEST_F(KitMaterials, TextureMeansAndDynamicEmission)
{
    ClusterAlbedoWorkspaceMaterialData* materials = MaterialData(12);
    Buffers buffers = Make(materials, Workspace(Guid(6), 2));
    ASSERT_NE(buffers.m_Workspace, nullptr);
    ASSERT_NE(buffers.m_Albedo, nullptr);
    ASSERT_NE(buffers.m_Emissive, nullptr);

    // a 2 x 2 image with a padded row: the mean of its red, green and blue bytes / 255
    const uint8_t albedoPixels[2][12] = {{127, 63, 255, 0, 128, 64, 255, 9, 0xee, 0xee, 0xee, 0xee},
                                         {127, 64, 255, 0, 128, 64, 255, 9, 0xee, 0xee, 0xee, 0xee}};
    // The stride is 12 bytes while two pixels take 8, so the 0xee bytes must be skipped. Red
    // averages (127 + 128 + 127 + 128) / 4 = 127.5, which is 0.5 of 255, and green 63.75, which is
    // 0.25. The fourth byte of a pixel plays no part.
    TextureParameters albedoImage = {albedoPixels, 2, 2, 12};
    ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(buffers.m_Workspace, materials, albedoImage, 1, buffers.m_Albedo));
    float rgb[3];
    ASSERT_TRUE(GetAlbedoBufferMean(buffers.m_Albedo, rgb));
    EXPECT_NEAR(rgb[0], 0.5f, 1e-6f);
    EXPECT_NEAR(rgb[1], 0.25f, 1e-6f);
    EXPECT_NEAR(rgb[2], 1.0f, 1e-6f);

    const uint8_t emissivePixels[16] = {51, 0, 0, 0, 51, 0, 0, 0, 51, 0, 0, 0, 51, 0, 0, 0};
    // All four red bytes are 51, and 51 / 255 = 0.2.
    TextureParameters emissiveImage = {emissivePixels, 2, 2, 8};
    ASSERT_TRUE(InitialiseEmissiveBufferFromTexture(buffers.m_Workspace, materials, emissiveImage,
                                                    kEmissiveFixedPointMaximum, 1, buffers.m_Emissive));
    ASSERT_TRUE(GetEmissiveBufferMean(buffers.m_Emissive, rgb));
    EXPECT_NEAR(rgb[0], 0.2f, 1e-6f);

    Geo::GeoGuid material = Guid(77);
    ColourRGBA colour;
    colour.r = 1.0f;
    colour.g = 200.0f;
    // Refused because the material has not yet been made dynamic; the same call succeeds after the
    // next line.
    EXPECT_FALSE(SetMaterialEmissiveColour(buffers.m_Workspace, materials, material, {}, {}, colour, nullptr));
    ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(buffers.m_Workspace, materials, material, {}, {}, nullptr));
    ASSERT_TRUE(SetMaterialEmissiveColour(buffers.m_Workspace, materials, material, {}, {}, colour, nullptr));
    ASSERT_TRUE(GetEmissiveBufferMean(buffers.m_Emissive, rgb));
    EXPECT_NEAR(rgb[0], 0.2f, 1e-6f) << "the buffer changes only when updated";
    // The update adds the dynamic colour to the emission from the texture: red becomes 0.2 + 1.0 =
    // 1.2, and green would be 200 without the limit.
    ASSERT_TRUE(UpdateEmissiveBuffer(buffers.m_Workspace, materials, buffers.m_Emissive));
    ASSERT_TRUE(GetEmissiveBufferMean(buffers.m_Emissive, rgb));
    EXPECT_NEAR(rgb[0], 1.2f, 1e-6f);
    EXPECT_EQ(rgb[1], kEmissiveFixedPointMaximum) << "clamped to the fixed-point maximum";

    // A stride of 4 bytes cannot hold a row of two 4-byte pixels.
    TextureParameters badImage = {albedoPixels, 2, 2, 4};
    EXPECT_FALSE(InitialiseAlbedoBufferFromTexture(buffers.m_Workspace, materials, badImage, 1, buffers.m_Albedo));
    Free(buffers);
}
} // namespace
