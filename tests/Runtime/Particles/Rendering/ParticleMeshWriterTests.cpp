// The mesh particle vertex writer called directly on small meshes: colour
// modulation, replacements of missing channels, repeated lower texture
// sets, sheet tiles with the next frame, the pivot and the custom block's
// per-particle and per-vertex values.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"
#include "tests/Runtime/Particles/Rendering/ParticleRendererTestSupport.h"

namespace
{
using particletest::ParticleRendererFixture;

// Runs the mesh particle vertex writer for one particle at a time and reads the vertex bytes back.
// A test describes the vertex with Layout and builds a mesh with Triangle; Write then runs the
// dispatcher into out, which Read and Floats decode by vertex number and byte offset. The layout,
// matrix, job data and render values are fixture state that stays in place between writes, so a
// test that changes the packed flags has to free the values before it writes again.
const Vector3f kPositions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
// Interleaved pairs: vertex v has its u at 2 * v and its v at 2 * v + 1. The three pairs differ,
// so a value taken from the wrong vertex shows.
const float kUVs[6] = {0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f};

class ParticleMeshWriter : public ParticleRendererFixture
{
protected:
    void SetUp() override
    {
        ParticleRendererFixture::SetUp();
        particles = ParticleArrays::Create();
        SetParticles(*particles, 2);
        // Particle 1 gets its two velocities at right angles, so the speed of their sum is sqrt(3
        // * 3 + 4 * 4) = 5; using either array alone would give 3 or 4.
        particles->velocity.x[1] = 3.0f;
        particles->animatedVelocity.y[1] = 4.0f;
        data.particles = particles;
    }
    void TearDown() override
    {
        // Drops the reference the last Write acquired; it is null when a test stopped before
        // writing.
        if (entry.meshData != nullptr)
            entry.meshData->Release();
        values.Free();
        particles->Release();
        ParticleRendererFixture::TearDown();
    }
    Mesh& Triangle()
    {
        Mesh& mesh = *MakeMesh("Triangle");
        EXPECT_TRUE(mesh.SetVertices(kPositions, 3));
        return mesh;
    }
    // The built-in layout in channel order for the given parts.
    void Layout(bool normal, bool color, uint16_t uvSets, bool tangent)
    {
        // Starts from a fresh layout so that offsets of an earlier call do not carry over. A
        // channel that is left out gets the offset -1.
        layout = ParticleStreamLayout();
        int32_t at = 12;
        layout.positionOffset = 0;
        layout.normalOffset = normal ? at : -1;
        at += normal ? 12 : 0;
        layout.colorOffset = color ? at : -1;
        at += color ? 4 : 0;
        layout.texCoordOffset = uvSets > 0 ? at : -1;
        // Each set is two floats, and from two sets on another two floats hold the blend pair
        // behind set 1. Three sets take 8 * 3 + 8 = 32 bytes: set 0 at 0, set 1 at 8, the pair at
        // 16 and set 2 at 24.
        layout.texCoordBytes = 8 * uvSets + (uvSets >= 2 ? 8 : 0);
        at += layout.texCoordBytes;
        layout.tangentOffset = tangent ? at : -1;
        at += tangent ? 16 : 0;
        layout.stride = uint32_t(at);
        uvSetCount = uvSets;
    }
    void Write(Mesh& mesh, uint32_t particle, uint32_t color = 0xFFFFFFFFu, uint8_t* record = nullptr,
               const Vector3f& pivot = Vector3f(0, 0, 0))
    {
        if (entry.meshData != nullptr)
            entry.meshData->Release();
        entry.meshData = mesh.AcquireSharedMeshData();
        // The values are evaluated once and kept for later calls. Whether they include sheet
        // frames depends on the packed flags at that first call.
        if (values.colors == nullptr)
        {
            values.Allocate(2, false, (data.packed & kParticlePackedSheetFrames) != 0, false);
            EvaluateParticleRenderValues(data, values);
            // A fixed 0.9 replaces the evaluated frames so that the expected tiles can be worked
            // out by hand.
            if (values.sheetFrames != nullptr)
                values.sheetFrames[0] = values.sheetFrames[1] = 0.9f;
        }
        MeshParticleVertexInput in;
        in.mesh = &entry;
        in.particle = particle;
        in.data = &data;
        in.values = &values;
        in.color = color;
        in.uvSetCount = uvSetCount;
        in.matrix = &matrix;
        in.rotation = &rotation;
        in.pivot = pivot;
        in.particles = particles;
        in.layout = &layout;
        in.record = record;
        // Room for exactly the triangle's three vertices, filled with 0xCD so that a channel the
        // writer skips does not pass for a written zero.
        out.assign(size_t(layout.stride) * 3u, 0xCD);
        uint8_t* cursor = out.data();
        DispatchMeshParticleVertices(in, cursor);
        // The writer advances the cursor it is given, so this checks that it moved by three whole
        // strides.
        EXPECT_EQ(cursor, out.data() + out.size());
    }
    template<class T>
    T Read(uint32_t vertex, int32_t offset) const
    {
        T value;
        std::memcpy(&value, out.data() + vertex * layout.stride + uint32_t(offset), sizeof(T));
        return value;
    }
    std::vector<float> Floats(uint32_t vertex, int32_t offset, uint32_t count) const
    {
        std::vector<float> v(count);
        std::memcpy(v.data(), out.data() + vertex * layout.stride + uint32_t(offset), count * 4u);
        return v;
    }

    ParticleArrays* particles = nullptr;
    ParticleGeometryJobData data;
    ParticleRenderValues values;
    ParticleStreamLayout layout;
    uint16_t uvSetCount = 0;
    MeshChunkTable::MeshEntry entry;
    Matrix4x4f matrix;
    Matrix3x3f rotation;
    std::vector<uint8_t> out;
};

TEST_F(ParticleMeshWriter, ColoursModulateByteByByteAndAMissingChannelKeepsTheParticleColour)
{
    Layout(false, true, 0, false);
    Mesh& plain = Triangle();
    Write(plain, 0, 0x80402010u);
    for (uint32_t v = 0; v < 3; ++v)
        EXPECT_EQ(Read<uint32_t>(v, 12), 0x80402010u) << v;
    Mesh& coloured = Triangle();
    // Under a white particle 127 must stay 127 (127 * 255 / 255); a multiply that shifts by 8
    // instead of dividing by 255 would give 126.
    const ColorRGBA32 colors[3] = {ColorRGBA32(127, 0, 255, 255), ColorRGBA32(127, 0, 255, 255),
                                   ColorRGBA32(127, 0, 255, 255)};
    ASSERT_TRUE(coloured.SetColors32(colors, 3));
    Write(coloured, 0, 0xFFFFFFFFu);
    const uint32_t want = 127u | (0u << 8) | (255u << 16) | (255u << 24);
    EXPECT_EQ(Read<uint32_t>(0, 12), want);
}

TEST_F(ParticleMeshWriter, MissingNormalsAndTangentsAreZeroAndPositionsTakeThePivotBeforeTheMatrix)
{
    Layout(true, false, 0, true);
    // Vertex 1 has x = 1 and ends at (1 + 0.5) * 2 + 10 = 13. Adding the pivot after the matrix
    // would give 12.5.
    matrix.SetTranslate(Vector3f(10, 0, 0));
    matrix.Scale(Vector3f(2, 2, 2));
    Write(Triangle(), 0, 0xFFFFFFFFu, nullptr, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(Floats(1, 0, 3), (std::vector<float>{13, 0, 0}));
    EXPECT_EQ(Floats(1, 12, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(Floats(1, 24, 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(ParticleMeshWriter, MissingTextureSetsRepeatTheNearestLowerSet)
{
    Layout(false, false, 3, false);
    Mesh& mesh = Triangle();
    ASSERT_TRUE(mesh.SetUV(0, kUVs, 2, 3));
    Write(mesh, 0);
    for (uint32_t v = 0; v < 3; ++v)
    {
        const std::vector<float> set0 = {kUVs[2 * v], kUVs[2 * v + 1]};
        EXPECT_EQ(Floats(v, 12, 2), set0);
        EXPECT_EQ(Floats(v, 20, 2), set0);
        // The plain writer's blend pair after set 1.
        EXPECT_EQ(Floats(v, 28, 2), (std::vector<float>{0, 0}));
        EXPECT_EQ(Floats(v, 36, 2), set0);
    }
    // A mesh without any set has nothing lower to repeat, so the sets read as zero.
    Write(Triangle(), 0);
    EXPECT_EQ(Floats(2, 12, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(Floats(2, 36, 2), (std::vector<float>{0, 0}));
}

TEST_F(ParticleMeshWriter, SheetTilesTakeTheFrameAndTheNextFrameUnwrapped)
{
    struct Case
    {
        // Bit 0 stands for set 0: mask 3 has it and moves the set into its tile, mask 2 lacks it
        // and leaves the mesh's coordinates alone.
        uint32_t mask;
        bool set0Remapped;
    };
    for (const Case c : {Case{3u, true}, Case{2u, false}})
    {
        // 4 x 2 tiles at 0.9: f = 7.1999998, frame 7 then frame 8.
        data.packed = 4u | (2u << 12) | kParticlePackedSheetFrames | (c.mask << kParticlePackedUVChannelShift);
        data.sheetTileProduct = 8.0f;
        data.inverseTilesX = 0.25f;
        data.inverseTilesY = 0.5f;
        // Write evaluates only while the values are empty, so freeing them makes it allocate
        // again, now with the sheet frames the flags above ask for.
        values.Free();
        Layout(false, false, 2, false);
        Mesh& mesh = Triangle();
        ASSERT_TRUE(mesh.SetUV(0, kUVs, 2, 3));
        ASSERT_TRUE(mesh.SetUV(1, kUVs, 2, 3));
        Write(mesh, 0);
        const float f = 0.9f * 8.0f;
        for (uint32_t v = 0; v < 3; ++v)
        {
            const float u = kUVs[2 * v], w = kUVs[2 * v + 1];
            // Frame 7 is column 3 of row 1, so u starts at 3 * 0.25 = 0.75. Rows count from the
            // top, so v starts at 1 - 2 * 0.5 = 0.
            const std::vector<float> set0 =
                c.set0Remapped ? std::vector<float>{0.75f + 0.25f * u, 0.5f * w} : std::vector<float>{u, w};
            EXPECT_EQ(Floats(v, 12, 2), set0) << v;
            // Frame 8 does not wrap to frame 0: column 0 of row 2 starts v at 1 - 3 * 0.5 = -0.5.
            EXPECT_EQ(Floats(v, 20, 2), (std::vector<float>{0.25f * u, -0.5f + 0.5f * w})) << v;
            EXPECT_EQ(Floats(v, 28, 2), (std::vector<float>{f - 7.0f, f})) << v;
        }
    }
}

TEST_F(ParticleMeshWriter, TheCustomBlockGetsSpeedCentreAndAVertexIndexRestartingPerParticle)
{
    // Custom block: centre (3), speed (1), vertex index (1), TexCoord0 (2).
    Layout(false, false, 1, false);
    // The block takes the place of the texture set at byte 12 and spans (3 + 1 + 1 + 2) * 4 = 28
    // bytes. The offsets below count from the start of the block, so the speed at 12 is read from
    // byte 24 of the vertex.
    layout.texCoordBytes = layout.customBytes = 28;
    layout.stride = 12 + 28;
    layout.idOffset[kParticleStreamCenter] = 0;
    layout.idOffset[kParticleStreamSpeed] = 12;
    layout.idOffset[kParticleStreamVertexID] = 16;
    layout.idOffset[kParticleStreamUV] = 20;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    Mesh& mesh = Triangle();
    ASSERT_TRUE(mesh.SetUV(0, kUVs, 2, 3));
    std::vector<uint8_t> records(2 * 28, 0);
    for (uint32_t particle = 0; particle < 2; ++particle)
    {
        Write(mesh, particle, 0xFFFFFFFFu, records.data() + 28 * particle);
        for (uint32_t v = 0; v < 3; ++v)
        {
            EXPECT_EQ(Floats(v, 12, 3), (std::vector<float>{1, 2, 3}));
            EXPECT_EQ(Read<float>(v, 24), particle == 1 ? 5.0f : 0.0f);
            EXPECT_EQ(Read<float>(v, 28), float(v));
            EXPECT_EQ(Floats(v, 32, 2), (std::vector<float>{kUVs[2 * v], kUVs[2 * v + 1]}));
        }
    }
}
} // namespace
