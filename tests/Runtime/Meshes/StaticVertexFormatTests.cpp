#include <gtest/gtest.h>

#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
VertexChannelsInfo DefaultLayout(uint32_t channelMask)
{
    VertexChannelsInfo layout;
    VertexData::CalculateStreamLayout(channelMask, kDefaultChannelFormats, layout.channels);
    return layout;
}

// As modules declare them before main.
StaticVertexFormat s_Sprites(13);
StaticVertexFormat s_Text(13);
StaticVertexFormat s_Normals(2);
StaticVertexFormat s_Shader(159);

TEST(StaticVertexFormatTest, RecordsAreNullUntilResolvedThenShareOneFormatPerMask)
{
    ASSERT_EQ(GetStaticVertexFormatCount(), 4u);
    EXPECT_EQ(s_Sprites.format, nullptr);
    EXPECT_EQ(s_Shader.format, nullptr);
    EXPECT_EQ(s_Shader.channelMask, 159u);

    ResolveStaticVertexFormats();
    ASSERT_NE(s_Sprites.format, nullptr);
    EXPECT_EQ(s_Sprites.format, s_Text.format);
    EXPECT_NE(s_Normals.format, s_Sprites.format);
    EXPECT_EQ(s_Shader.format->GetChannelMask(), 159u);
    EXPECT_EQ(s_Sprites.format->GetChannelMask(), 13u);
    EXPECT_EQ(s_Sprites.format, GetMeshVertexFormatManager().GetVertexFormat(DefaultLayout(13)));

    // Resolving again hands out the same shared formats.
    VertexFormat* first = s_Shader.format;
    ResolveStaticVertexFormats();
    EXPECT_EQ(s_Shader.format, first);
}

TEST(StaticVertexFormatTest, DefaultLayoutPacksPresentChannelsInOrder)
{
    struct Row
    {
        uint32_t channel;
        uint8_t offset;
        uint8_t format;
        uint8_t dimension;
    };
    // Position, normal, colour, texture coordinates 0 and 1, tangent.
    const Row rows[] = {{kVertexChannelPosition, 0, kVertexFormatFloat, 3},
                        {kVertexChannelNormal, 12, kVertexFormatFloat, 3},
                        {kVertexChannelColor, 24, kVertexFormatColor, 4},
                        {kVertexChannelTexCoord0, 28, kVertexFormatFloat, 2},
                        {kVertexChannelTexCoord1, 36, kVertexFormatFloat, 2},
                        {kVertexChannelTexCoord2, 0, 0, 0},
                        {kVertexChannelTexCoord3, 0, 0, 0},
                        {kVertexChannelTangent, 44, kVertexFormatFloat, 4}};
    VertexChannelsInfo layout = DefaultLayout(159);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.channel);
        const ChannelInfo& channel = layout.channels[row.channel];
        EXPECT_EQ(channel.stream, 0);
        EXPECT_EQ(channel.offset, row.offset);
        EXPECT_EQ(channel.format, row.format);
        EXPECT_EQ(channel.dimension, row.dimension);
    }
    EXPECT_EQ(layout.GetChannelMask(), 159u);
    EXPECT_EQ(DefaultLayout(0).GetChannelMask(), 0u);
}

TEST(StaticVertexFormatDeathTest, DeclaringBeyondTheListStopsTheProcess)
{
    EXPECT_EXIT(
        {
            for (uint32_t i = 0; i <= kMaxStaticVertexFormats; ++i)
                new StaticVertexFormat(1);
        },
        testing::ExitedWithCode(255), "Too many pre-declared vertex formats");
}
} // namespace
