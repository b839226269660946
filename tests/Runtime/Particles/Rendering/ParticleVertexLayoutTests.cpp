// The vertex layout built from the stream list and the mesh chunk plan.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Particles/Rendering/ParticleVertexLayout.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"

namespace
{
using particletest::ParticleRendererFixture;

// Supplies a renderer whose vertex layout has already been built from a given stream list. The
// tests then read the resulting stride, channels and hash from the renderer's data.
class ParticleVertexLayoutTest : public ParticleRendererFixture
{
protected:
    // The ids are handed over as a pointer and a count, and the layout is built at once, so a
    // caller can read the result without a further update.
    ParticleSystemRenderer& WithStreams(std::vector<int32_t> ids)
    {
        ParticleSystemRenderer& renderer = MakeRenderer();
        renderer.SetActiveVertexStreams(ids.data(), int32_t(ids.size()));
        UpdateVertexLayout(renderer);
        return renderer;
    }
    static ChannelInfo Channel(const ParticleSystemRenderer& renderer, uint32_t channel)
    {
        return renderer.GetData().vertexLayout.channels[channel];
    }
};

TEST_F(ParticleVertexLayoutTest, CustomStreamsPackIntoTextureChannelsInListOrder)
{
    // Stride is in bytes. The dims are the float counts expected in the first four texture
    // channels, 0 for a channel that stays unused.
    struct Case
    {
        std::vector<int32_t> ids;
        int stride;
        int uvSets;
        int dims[4];
    };
    // A stride is the sum of its streams. In the first case stream 0 takes 12 bytes, the colour 4,
    // and the two texture streams 8 and 12, which makes 36. The five lanes fill one channel with
    // four and leave one for the next. In the last case five streams of 16 bytes follow the
    // position: 12 + 80 = 92. That is 20 lanes, four more than the checked channels can hold, but
    // the stride still counts them.
    const Case cases[] = {
        // 2 + 3 lanes overflow the first channel by one.
        {{0, 3, 4, 10}, 36, 1, {4, 1, 0, 0}},
        {{4, 5, 6, 7}, 32, 4, {4, 4, 0, 0}},
        {{0, 1, 3, 4}, 36, 1, {2, 0, 0, 0}},
        {{0, 21}, 16, 0, {1, 0, 0, 0}},
        {{0, 26, 30, 34, 38, 26}, 92, 0, {4, 4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        ParticleSystemRenderer& renderer = WithStreams(c.ids);
        EXPECT_EQ(renderer.GetData().vertexStride, c.stride) << c.ids.size();
        EXPECT_EQ(renderer.GetData().uvSetCount, c.uvSets);
        for (uint32_t t = 0; t < 4; ++t)
        {
            const ChannelInfo channel = Channel(renderer, kVertexChannelTexCoord0 + t);
            EXPECT_EQ(int(channel.dimension), c.dims[t]) << "channel " << t << " of case " << c.stride;
            // The format is checked for occupied channels alone; an unused one is described by its
            // dimension of 0.
            if (channel.dimension != 0)
            {
                EXPECT_EQ(channel.format, kVertexFormatFloat);
            }
        }
        EXPECT_NE(renderer.GetData().vertexFormat, nullptr);
    }
    // Colour does not go through the texture channels: it has a channel and a format of its own,
    // with four components in 4 bytes.
    ParticleSystemRenderer& colour = WithStreams({3});
    EXPECT_EQ(Channel(colour, kVertexChannelColor).format, kVertexFormatColor);
    EXPECT_EQ(Channel(colour, kVertexChannelColor).dimension, 4);
}

TEST_F(ParticleVertexLayoutTest, TheHashFollowsTheStreamBufferOnlyWithCustomStreams)
{
    // The lists of a and c are equal and b differs in its last id, so equal hashes must come from
    // equal contents and not from the renderer they belong to.
    ParticleSystemRenderer& a = WithStreams({0, 3, 4});
    ParticleSystemRenderer& b = WithStreams({0, 3, 5});
    ParticleSystemRenderer& c = WithStreams({0, 3, 4});
    EXPECT_NE(a.GetData().streamHash, 0u);
    EXPECT_NE(a.GetData().streamHash, b.GetData().streamHash);
    EXPECT_EQ(a.GetData().streamHash, c.GetData().streamHash);
    // No stream list is set here, so the built-in layout applies. Its hash stays 0, which sets it
    // apart from the custom lists above, and its stride equals that of the custom list {0, 1, 3,
    // 4}.
    ParticleSystemRenderer& builtin = MakeRenderer();
    UpdateVertexLayout(builtin);
    EXPECT_EQ(builtin.GetData().streamHash, 0u);
    EXPECT_EQ(builtin.GetData().vertexStride, 36);
}

TEST_F(ParticleVertexLayoutTest, UnexpectedIdsAreLoggedAndAddNothing)
{
    LogCapture log;
    // The valid id 3 stands after the two unexpected ones, so skipping an id must not end the
    // list: 12 bytes of position and 4 of colour give 16.
    ParticleSystemRenderer& renderer = WithStreams({0, 40, 200, 3});
    EXPECT_EQ(renderer.GetData().vertexStride, 16);
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (40)"), 1);
    EXPECT_EQ(log.Count("Unexpected Particle System vertex stream (200)"), 1);
}

TEST_F(ParticleVertexLayoutTest, TheLayoutIsRebuiltOnlyWhenTheStreamsChange)
{
    ParticleSystemRenderer& renderer = WithStreams({0, 3});
    EXPECT_EQ(renderer.GetData().vertexStride, 16);
    // A marker that only a rebuild replaces.
    renderer.GetData().vertexStride = 999;
    UpdateVertexLayout(renderer);
    EXPECT_EQ(renderer.GetData().vertexStride, 999);
    // Written straight into the list, without the setter, so the update has to notice the changed
    // contents by itself. Colour (4 bytes) gives way to stream 1 (12 bytes): 12 + 12 = 24.
    renderer.GetData().m_VertexStreams[1] = 1;
    UpdateVertexLayout(renderer);
    EXPECT_EQ(renderer.GetData().vertexStride, 24);
}

TEST_F(ParticleVertexLayoutTest, TheBuiltInMeshLayoutFollowsTheMesh)
{
    const uint32_t channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) |
                              (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelTexCoord1);
    Mesh* mesh = MakeParticleMesh(3, {0, 1, 2}, kPrimitiveTriangles, channels);
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.GetData().m_RenderMode = kParticleRenderModeMesh;
    renderer.SetMeshReference(0, PPtr<Mesh>(mesh));
    renderer.RefreshMeshCache();
    UpdateVertexLayout(renderer);
    const ParticleRendererData& d = renderer.GetData();
    // Stream 39 stands for the mesh's texture coordinates here. It adds 24 bytes, split as two
    // floats in the first channel and four in the second, so the stride is 12 + 12 + 4 + 24 = 52.
    EXPECT_EQ(std::vector<int>(d.appliedStreams, d.appliedStreams + 4), (std::vector<int>{0, 1, 3, 39}));
    EXPECT_EQ(d.vertexStride, 52);
    EXPECT_EQ(d.uvSetCount, 2);
    EXPECT_EQ(Channel(renderer, kVertexChannelTexCoord0).dimension, 2);
    EXPECT_EQ(Channel(renderer, kVertexChannelTexCoord1).dimension, 4);
    EXPECT_EQ(Channel(renderer, kVertexChannelTangent).dimension, 0);
}

// The particles' seeds and the mesh-choice random from the rule itself.
float ChoiceRandom(uint32_t seed)
{
    // A second implementation, kept apart from the tested one so that the two can be compared bit
    // for bit. The subtraction wraps for seeds below the constant, as unsigned arithmetic allows.
    // The low 23 bits are then scaled to 0..1, and the largest value rounds to exactly 1.
    const uint32_t s = seed - 0x43ADB1A1u;
    const uint32_t x = s;
    const uint32_t w = ((s * 1812433253u + 1u) * 1812433253u + 1u) * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    return float((((t ^ (w >> 11)) >> 8) ^ w ^ t) & 0x7FFFFFu) * 1.192093e-07f;
}

TEST_F(ParticleVertexLayoutTest, MeshChunksCloseBeforeTheParticleThatWouldPassTheLimit)
{
    std::vector<uint16_t> indices;
    for (uint16_t i = 0; i + 2 < 30000; i += 3)
        indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
    Mesh* mesh = MakeParticleMesh(30000, indices);
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.SetMeshReference(0, PPtr<Mesh>(mesh));
    renderer.RefreshMeshCache();
    ParticleArrays* particles = ParticleArrays::Create();
    SetParticles(*particles, 5);
    MeshChunkTable table;
    PlanMeshChunks(renderer, particles, table);
    EXPECT_EQ(table.meshCount, 1);
    ASSERT_EQ(table.chunkCount, 3);
    // Both tables hold running ends, not sizes per chunk. Two particles need 60000 vertices and a
    // third would make 90000, past the 16-bit range, so the chunks hold 2, 2 and 1 particles.
    EXPECT_EQ(std::vector<uint32_t>(table.particleEnd, table.particleEnd + 3), (std::vector<uint32_t>{2, 4, 5}));
    EXPECT_EQ(std::vector<int32_t>(table.vertexEnd, table.vertexEnd + 3),
              (std::vector<int32_t>{60000, 120000, 150000}));
    EXPECT_EQ(table.GetTotalIndices(), 5 * 30000);
    // The table owns a reference to the shared mesh data, and its release must give that back, or
    // the data would outlive the mesh.
    EXPECT_EQ(table.meshes[0].meshData->GetRefCount(), 2);
    ReleaseMeshChunkTable(table);
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
    particles->Release();
}

TEST_F(ParticleVertexLayoutTest, AMeshOf65535VerticesFillsEightChunksAndWarns)
{
    Mesh* mesh = MakeParticleMesh(65535, {0, 1, 2});
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.SetMeshReference(0, PPtr<Mesh>(mesh));
    renderer.RefreshMeshCache();
    ParticleArrays* particles = ParticleArrays::Create();
    SetParticles(*particles, 10);
    MeshChunkTable table;
    // The capture has to exist before the planning call, which is where the warning is logged.
    LogCapture log;
    PlanMeshChunks(renderer, particles, table);
    ASSERT_EQ(table.chunkCount, 8);
    // The first chunk is empty; the eighth ends before particle 7.
    EXPECT_EQ(table.particleEnd[0], 0u);
    EXPECT_EQ(table.vertexEnd[0], 0);
    EXPECT_EQ(table.particleEnd[7], 7u);
    // Ten particles ask for 655350 vertices, while eight chunks of 65535 give the limit of 524280
    // named in the warning. With the first chunk empty, particles 0 to 6 are kept, one per chunk.
    EXPECT_EQ(table.GetTotalVertices(), 7 * 65535);
    EXPECT_EQ(log.Count("Mesh particle system has too many vertices - some particles will be ignored (655350 exceeds "
                        "limit of 524280)"),
              1);
    ReleaseMeshChunkTable(table);
    particles->Release();
}

TEST_F(ParticleVertexLayoutTest, EachParticleKeepsTheMeshItsSeedChooses)
{
    Mesh* small = MakeParticleMesh(3, {0, 1, 2});
    Mesh* large = MakeParticleMesh(6, {0, 1, 2, 3, 4, 5});
    ParticleSystemRenderer& renderer = MakeRenderer();
    renderer.SetMeshReference(0, PPtr<Mesh>(small));
    renderer.SetMeshReference(1, PPtr<Mesh>(large));
    renderer.RefreshMeshCache();
    ParticleArrays* particles = ParticleArrays::Create();
    SetParticles(*particles, 40);
    int vertices = 0;
    int chosen[2] = {0, 0};
    for (uint32_t i = 0; i < 40; ++i)
    {
        // The seeds must be replaced before the planning below, since they alone decide the mesh.
        // The multiplier spreads them so that both meshes get chosen, which the two counts
        // confirm.
        particles->randomSeed[i] = i * 7919u + 13u;
        const float r = ChoiceRandom(particles->randomSeed[i]);
        EXPECT_EQ(ParticleMeshChoiceRandom(particles->randomSeed[i]), r);
        // With two meshes each takes half of the range, and a random of exactly 0.5 still belongs
        // to the first.
        const int j = r <= 0.5f ? 0 : 1;
        EXPECT_EQ(ChooseParticleMesh(particles->randomSeed[i], 2), j);
        vertices += j == 0 ? 3 : 6;
        ++chosen[j];
    }
    EXPECT_GT(chosen[0], 0);
    EXPECT_GT(chosen[1], 0);
    MeshChunkTable table;
    PlanMeshChunks(renderer, particles, table);
    EXPECT_EQ(table.meshCount, 2);
    EXPECT_EQ(table.largestVertexCount, 6);
    // The total is 3 vertices for each particle on the small mesh and 6 for each on the large one,
    // so a planner that used the largest mesh for all of them would fail here.
    EXPECT_EQ(table.GetTotalVertices(), vertices);
    ReleaseMeshChunkTable(table);
    particles->Release();
}
} // namespace
