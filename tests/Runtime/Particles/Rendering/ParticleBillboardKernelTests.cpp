// The billboard kernels called directly on a small particle set with
// identity matrices: corner placement by alignment, emitter scale and
// rotation, the size clamp, dead and empty particles, the facing fallbacks,
// stretched lengths, the sheet cells and the flip table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Support/Scratch.h"

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"

namespace
{
// Calls the billboard kernels on hand-filled particle arrays and compares the vertex bytes they
// write with corners, normals and texture coordinates worked out by hand. The fixture holds one
// particle, its job record, the stream layout and the output buffers, and a test changes these
// before calling Run. Run evaluates the render values, then lets the kernel write into a byte
// vector, from which Corner and UV read single vertices. The order matters, because a change to a
// particle reaches the vertices through the next Run. The probe test replaces the one particle by
// five, prepares the values itself and prints the raw vertex words as text.
constexpr float kHalfPi = 1.57079637f;

// One particle at P = (1, 2, 3), size 2, age 10, in the 36-byte built-in
// layout (or a custom one), with no size limits.
class BillboardKernel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        particles = ParticleArrays::Create();
        particles->SetCount(1);
        // The 3D kernels read all three rotations (0 for x and y here).
        particles->Enable3DRotation();
        particles->position.x[0] = 1.0f;
        particles->position.y[0] = 2.0f;
        particles->position.z[0] = 3.0f;
        particles->startSize.x[0] = 2.0f;
        particles->startColor[0] = 0xFFFFFFFFu;
        // Age counts in percent: 10 is alive, while the clamp test uses 100 for a dead particle.
        particles->agePercent[0] = 10.0f;
        particles->randomSeed[0] = 7;
        data.particles = particles;
        data.modules = &modules;
        // A negative maximum means no upper limit, so size 2 keeps its half size of 1.
        data.orthographicMaxSize = -1.0f;
        data.normalCosine = 1.0f;
        // Byte offsets within one vertex: position 0 to 11, normal 12 to 23, colour 24 to 27,
        // texture coordinate 28 to 35, which gives the stride of 36.
        layout.positionOffset = 0;
        layout.normalOffset = 12;
        layout.colorOffset = 24;
        layout.texCoordOffset = 28;
        layout.texCoordBytes = 8;
        layout.stride = 36;
        layout.idOffset[kParticleStreamUV] = 0;
        layout.hasUVs = true;
    }
    void TearDown() override
    {
        // The render values are rebuilt by each Run, so the last set is still allocated here. The
        // particle arrays go back through the reference that Create handed out in SetUp.
        values.Free();
        particles->Release();
    }

    // The position, texture coordinate and second set lanes of the custom
    // layout used by the sheet checks.
    void UseCustomUVLayout()
    {
        // Starting from a fresh layout drops the normal and colour offsets that SetUp filled in.
        layout = ParticleStreamLayout();
        layout.positionOffset = 0;
        layout.texCoordOffset = 12;
        layout.texCoordBytes = 16;
        layout.stride = 28;
        layout.idOffset[kParticleStreamUV] = 0;
        // Stream offsets count from the start of the texture block, not of the vertex: the second
        // set lies at byte 12 + 8 = 20, and 12 + 16 = 28 is the stride.
        layout.idOffset[kParticleStreamUV2] = 8;
        layout.customBytes = 16;
        layout.hasUVs = true;
        // Run looks at this flag too: with it set, the kernel gets the custom buffer instead of
        // null.
        data.settings.appliedCustomStreams = true;
    }

    // Evaluates the particles and runs one kernel into a freshly filled buffer. It can be called
    // repeatedly within a test; sheetFrame matters when the packed flags ask for sheet frames and
    // is ignored otherwise.
    void Run(ParticleBillboardKernel kernel, float sheetFrame = 0.0f)
    {
        // The values of the previous call are released before Allocate replaces them.
        values.Free();
        const uint32_t count = particles->GetCount();
        // The lane for sheet frames is requested through the same flag that guards the write to it
        // below, so the two must stay in step.
        const bool sheet = (data.packed & kParticlePackedSheetFrames) != 0;
        values.Allocate(count, particles->uses3DSize, sheet, false);
        // Evaluation comes before the frame is stored, so the test's own frame is the one left for
        // the kernel to read.
        EvaluateParticleRenderValues(data, values);
        if (sheet)
            values.sheetFrames[0] = sheetFrame;
        // Rounds up to whole groups of four particles: 1 becomes 4 and 5 becomes 8. The buffers
        // need this room because the kernels write the padding lanes as well.
        const uint32_t padded = (count + 3u) & ~3u;
        // One particle takes 4 x 4 x 36 = 576 bytes in the built-in layout. The 0xCD fill makes a
        // skipped float read as a huge negative number instead of a believable zero.
        out.assign(size_t(padded) * 4u * layout.stride, 0xCD);
        // The custom block is counted per particle, not per corner, unlike the vertex buffer
        // above.
        custom.assign(size_t(padded) * size_t(layout.customBytes), 0);
        WriteBillboards(kernel, out.data(), data, data.settings, &modules, *particles, values, layout,
                        data.settings.appliedCustomStreams ? custom.data() : nullptr);
    }
    // Vertices count four to a particle, so vertex 12 is corner 0 of the fourth lane. The read
    // starts at byte 0 of the vertex, where both layouts of this fixture keep the position.
    Vector3f Corner(uint32_t vertex) const
    {
        Vector3f v;
        std::memcpy(&v, out.data() + vertex * layout.stride, 12);
        return v;
    }
    // An offset of 0 reads the first set and 8 the second one. The second exists in the custom
    // layout alone; in the built-in layout 28 + 8 would already run into the next vertex.
    std::pair<float, float> UV(uint32_t vertex, uint32_t offset = 0) const
    {
        float uv[2];
        std::memcpy(uv, out.data() + vertex * layout.stride + layout.texCoordOffset + offset, 8);
        return {uv[0], uv[1]};
    }
    static void ExpectNear(const Vector3f& got, const Vector3f& want, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
        EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
    }

    ParticleArrays* particles = nullptr;
    ParticleSystemModules modules;
    // The record points at the fixture's modules, so a test can edit them between runs without
    // setting the pointer again.
    ParticleGeometryJobData data;
    ParticleRenderValues values;
    ParticleStreamLayout layout;
    std::vector<uint8_t> out;
    std::vector<uint8_t> custom;
};

TEST_F(BillboardKernel, WorldAlignedCornersFollowEmitterScaleAndRotation)
{
    struct Case
    {
        const char* name;
        Vector3f emitterScale;
        float rotation;
        // Both corners are offsets from P, not positions. In the quarter turn corner 0 moves from
        // (-1, 1) to (1, 1), the place corner 1 had before.
        Vector3f corner0;
        Vector3f corner1;
    };
    // Size 2: h = 1. The second row is scaled by the emitter's z; rotations
    // turn the quad clockwise.
    const Case cases[] = {
        {"plain", Vector3f(1, 1, 1), 0.0f, Vector3f(-1, 1, 0), Vector3f(1, 1, 0)},
        {"scaled", Vector3f(1, 2, 3), 0.0f, Vector3f(-1, 3, 0), Vector3f(1, 3, 0)},
        {"quarter turn", Vector3f(1, 1, 1), kHalfPi, Vector3f(1, 1, 0), Vector3f(1, -1, 0)},
    };
    // World axes together with the identity matrices put the quad in the xy plane, so the expected
    // offsets can be written down directly.
    data.settings.m_RenderAlignment = kParticleAlignmentWorldAxes;
    const Vector3f p(1, 2, 3);
    for (const Case& c : cases)
        for (ParticleBillboardKernel kernel :
             {kBillboardKernelCameraFacing2D, kBillboardKernelCameraFacingPivot2D, kBillboardKernelCameraFacing3D})
        {
            // Scale and rotation are set for each row and kernel, so nothing carries over from the
            // row before.
            data.emitterScale = c.emitterScale;
            particles->rotation.z[0] = c.rotation;
            Run(kernel);
            ExpectNear(Corner(0), p + c.corner0, c.name);
            ExpectNear(Corner(1), p + c.corner1, c.name);
            // Corners 2 and 3 mirror 0 and 1 through P.
            ExpectNear(Corner(2), p - c.corner0, c.name);
            // The mirror rule holds because the pivot is left at its default here; a pivot would
            // move the quad's middle away from P.
            ExpectNear(Corner(3), p - c.corner1, c.name);
            // The padding lanes repeat the particle.
            ExpectNear(Corner(12), p + c.corner0, c.name);
        }
}

TEST_F(BillboardKernel, SizesClampToTheScreenLimitsAndDeadParticlesHaveNoArea)
{
    struct Case
    {
        const char* name;
        bool sizes3D;
        float minSize;
        float maxSize;
        float age;
        float sizeX;
        float hx;
        float hy;
    };
    // A limit scales both sides by one factor: sizes (2, 1) under maximum 1 become (1, 0.5), with
    // halves 0.5 and 0.25. Minimum 3 lifts size 2 to 3, half 1.5. The signs differ in meaning: a
    // negative maximum leaves size 4 alone, while a negative minimum without a maximum is expected
    // to give no area.
    const Case cases[] = {
        {"size 2", false, 0.0f, -1.0f, 10.0f, 2.0f, 1.0f, 1.0f},
        {"sizes (2, 1) under maximum 1", true, 0.0f, 1.0f, 10.0f, 2.0f, 0.5f, 0.25f},
        {"minimum 3", false, 3.0f, -1.0f, 10.0f, 2.0f, 1.5f, 1.5f},
        {"negative minimum", false, -0.5f, -1.0f, 10.0f, 2.0f, 0.0f, 0.0f},
        {"negative maximum", false, 0.0f, -0.5f, 10.0f, 4.0f, 2.0f, 2.0f},
        {"dead", false, 0.0f, -1.0f, 100.0f, 2.0f, 0.0f, 0.0f},
        {"size 0", false, 0.0f, -1.0f, 10.0f, 0.0f, 0.0f, 0.0f},
    };
    data.settings.m_RenderAlignment = kParticleAlignmentWorldAxes;
    const Vector3f p(1, 2, 3);
    for (const Case& c : cases)
    {
        // The 3D sizes stay enabled for the later rows, with y still 1. Those rows use the kernel
        // without pivot and expect equal halves, so that kernel has to take both from x.
        if (c.sizes3D)
        {
            particles->Enable3DSize();
            particles->startSize.y[0] = 1.0f;
        }
        particles->startSize.x[0] = c.sizeX;
        particles->agePercent[0] = c.age;
        data.orthographicMinSize = c.minSize;
        data.orthographicMaxSize = c.maxSize;
        Run(c.sizes3D ? kBillboardKernelCameraFacingPivot2D : kBillboardKernelCameraFacing2D);
        // For the dead, zero-size and negative-minimum rows both halves are 0 and the corner falls
        // exactly on P.
        ExpectNear(Corner(0), p + Vector3f(-c.hx, c.hy, 0), c.name);
        // A quad without area has no edge to take a direction from, so a normal derived from it
        // could end in a division by zero. NaN or infinity must not reach the vertices.
        float normal[3];
        std::memcpy(normal, out.data() + 12, 12);
        EXPECT_TRUE(std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2])) << c.name;
    }
}

TEST_F(BillboardKernel, FacingBillboardsFallBackAtTheCameraAndOnItsUpAxis)
{
    // Camera at the origin; size 2.
    particles->position.x[0] = particles->position.y[0] = particles->position.z[0] = 0.0f;
    // Particle and camera coincide, so the direction between them has no length and a fixed
    // forward axis has to step in.
    Run(kBillboardKernelFacing2D);
    // Forward (0, 0, 1), right (1, 0, 0), up (0, 1, 0).
    ExpectNear(Corner(0), Vector3f(-1, 1, 0), "at the camera");
    // Straight above the camera the view direction is parallel to up, so their cross product
    // vanishes and right needs its own fallback. Corner 0 is P - right + up = (0, 5, 0) - (1, 0,
    // 0) + (0, 0, -1).
    particles->position.y[0] = 5.0f;
    Run(kBillboardKernelFacing2D);
    // Forward (0, 1, 0), right (1, 0, 0), up f x r = (0, 0, -1).
    ExpectNear(Corner(0), Vector3f(-1, 5, -1), "above the camera");
    // The three rotations are 0, so the 3D kernel must arrive at the same corner.
    Run(kBillboardKernelFacing3D);
    ExpectNear(Corner(0), Vector3f(-1, 5, -1), "above the camera, 3D");
}

TEST_F(BillboardKernel, StretchedLengthFollowsTheVelocityRelativeToTheCamera)
{
    // With the 3D sizes off, y reads x, so this one value sets both the width and the length.
    particles->startSize.x[0] = 1.0f;
    for (ParticleBillboardKernel kernel : {kBillboardKernelStretched, kBillboardKernelStretchedPivot})
    {
        // The second kernel would otherwise start with the 5 left by the first pass.
        particles->velocity.x[0] = 0.0f;
        Run(kernel);
        ExpectNear(Corner(0), Corner(1), "no velocity: no length");
        // The speed itself does not enter the expected length of about 2. Corners 0 and 1 are the
        // two ends along the velocity, corners 0 and 3 lie across it.
        particles->velocity.x[0] = 5.0f;
        Run(kernel);
        // Length scale 2 times size y, times the estimate's 1.00024426.
        EXPECT_NEAR(Magnitude(Corner(1) - Corner(0)), 2.0f * 1.00024426f, 1e-5f);
        // Half width 0.5 across the velocity.
        EXPECT_NEAR(Magnitude(Corner(0) - Corner(3)), 1.0f, 1e-5f);
    }
}

TEST_F(BillboardKernel, SheetCellsAndTheNextFrameSet)
{
    UseCustomUVLayout();
    struct Case
    {
        uint32_t tilesX, tilesY;
        float frame;
        float uLow, vLow, nextULow, nextVLow;
    };
    // Rows count from the top while v grows upward, so vLow = 1 - (row + 1) / tilesY. Frame 1 of 2
    // x 2 is column 1, row 0: (0.5, 0.5). Frame 0.99 x 4 = 3.96 is cell 3; its successor 4 is
    // column 0, row 1, and 1 - 2 / 1 = -1, neither clamped nor wrapped.
    const Case cases[] = {
        // 2 x 2 at 0.3 (frame 1.2): top right, then bottom left.
        {2, 2, 0.3f, 0.5f, 0.5f, 0.0f, 0.0f},
        // 4 x 1 at its last frame: the next cell lies below the sheet.
        {4, 1, 0.99f, 0.75f, 0.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        // Tile counts sit in the low bits and from bit 12 up. The value 3 in the channel bits
        // selects both texture coordinate sets, where the flip test selects one with 1.
        data.packed = c.tilesX | (c.tilesY << 12) | kParticlePackedSheetFrames | (3u << kParticlePackedUVChannelShift);
        // The product and the two inverses restate the counts held in packed, so the four have to
        // change together.
        data.sheetTileProduct = float(c.tilesX * c.tilesY);
        data.inverseTilesX = 1.0f / float(c.tilesX);
        data.inverseTilesY = 1.0f / float(c.tilesY);
        Run(kBillboardKernelCameraFacing2D, c.frame);
        const float w = 1.0f / float(c.tilesX), h = 1.0f / float(c.tilesY);
        // Corner 0 takes (uLow, vHigh), corner 2 (uHigh, vLow).
        EXPECT_NEAR(UV(0).first, c.uLow, 1e-6f);
        EXPECT_NEAR(UV(0).second, c.vLow + h, 1e-6f);
        EXPECT_NEAR(UV(2).first, c.uLow + w, 1e-6f);
        EXPECT_NEAR(UV(2).second, c.vLow, 1e-6f);
        EXPECT_NEAR(UV(0, 8).first, c.nextULow, 1e-6f);
        EXPECT_NEAR(UV(0, 8).second, c.nextVLow + h, 1e-6f);
        EXPECT_NEAR(UV(2, 8).second, c.nextVLow, 1e-6f);
    }
}

TEST_F(BillboardKernel, FlipsPickTheCornerRecordsOnlyInTheBuiltInLayout)
{
    struct Case
    {
        float flipU, flipV;
        // Texture coordinate expected at corner 0, which is (0, 1) without flips. Flipping u gives
        // (1, 1) and flipping v gives (0, 0).
        float corner0[2];
    };
    // Probability 1 always flips, 0 never: the four rows of the table.
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 1.0f}},
        {1.0f, 0.0f, {1.0f, 1.0f}},
        {0.0f, 1.0f, {0.0f, 0.0f}},
        {1.0f, 1.0f, {1.0f, 0.0f}},
    };
    // A sheet of 1 x 1 keeps the full 0 to 1 range, so a change at the corner can come from the
    // flip alone. The sheet frame flag is absent, so Run allocates no frame lane.
    data.packed = 1u | (1u << 12) | kParticlePackedSheetFlip | (1u << kParticlePackedUVChannelShift);
    for (const Case& c : cases)
    {
        modules.uv.flipU = c.flipU;
        modules.uv.flipV = c.flipV;
        Run(kBillboardKernelCameraFacing2D);
        // Exact comparison works because the expected values are plain 0 and 1.
        EXPECT_EQ(UV(0), std::make_pair(c.corner0[0], c.corner0[1])) << c.flipU << " " << c.flipV;
    }
    // With custom streams the corner keeps its own record.
    UseCustomUVLayout();
    // Both flip probabilities are still 1 from the last row. The unflipped coordinates below
    // therefore show that this layout leaves the flip table out.
    Run(kBillboardKernelCameraFacing2D);
    EXPECT_EQ(UV(0), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(UV(1), std::make_pair(1.0f, 1.0f));
}

TEST(ParticleFastTrigonometry, StaysWithinTheApproximationsErrorOverTurns)
{
    // The range covers a little over three turns either way. A step of 0.37 does not divide a turn
    // evenly, so the roughly 109 samples fall on different phases.
    for (float a = -20.0f; a <= 20.0f; a += 0.37f)
    {
        EXPECT_NEAR(FastSin(a), std::sin(a), 2e-5f) << a;
        EXPECT_NEAR(FastCos(a), std::cos(a), 2e-5f) << a;
    }
}
// The probe of the outside kernel check (particle_kernels_check.py): five
// particles with 3D sizes and rotations, velocities, ages (one dead) and
// colours under a turned camera and a moved, turned and scaled emitter, a
// pivot and perspective size limits, through each of the eleven kernels;
// written to <test temp>/particle-kernels.txt with the record's matrices.
void PrintFloats(FILE* out, const char* name, const float* values, size_t count)
{
    std::fprintf(out, "%s", name);
    // Nine significant digits are enough for a 32-bit float to come back unchanged when the text
    // is parsed.
    for (size_t i = 0; i < count; ++i)
        std::fprintf(out, " %.9g", double(values[i]));
    std::fprintf(out, "\n");
}

TEST_F(BillboardKernel, WritesTheKernelProbeFile)
{
    particles->SetCount(5);
    particles->Enable3DSize();
    const float inputs[5][15] = {
        // position, velocity, animated velocity, rotation, size
        {0.5f, 1.0f, 2.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.2f, 0.1f, 0.3f, 0.2f, 0.1f, 1.0f, 0.5f, 0.7f},
        {-1.0f, 2.0f, 4.0f, 0.0f, 0.0f, 2.0f, 0.5f, 0.0f, 0.0f, 1.2f, -0.4f, 2.0f, 0.6f, 1.4f, 0.3f},
        {2.0f, -0.5f, 6.0f, -3.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, -0.7f, 0.9f, -1.5f, 2.0f, 2.0f, 2.0f},
        {0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4f, 0.2f, 0.1f, 0.5f},
        {1.0f, 1.0f, 8.0f, 0.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.2f, 0.1f, 1.5f, 0.9f, 1.1f},
    };
    // 99 is just short of the end and must still be drawn, while 100 makes the last particle the
    // dead one.
    const float ages[5] = {10.0f, 50.0f, 99.0f, 30.0f, 100.0f};
    const uint32_t colors[5] = {0xFF0000FFu, 0x8000FF00u, 0x40FF0000u, 0xFFFFFFFFu, 0x10203040u};
    for (uint32_t i = 0; i < 5; ++i)
    {
        const float* v = inputs[i];
        particles->position.x[i] = v[0], particles->position.y[i] = v[1], particles->position.z[i] = v[2];
        particles->velocity.x[i] = v[3], particles->velocity.y[i] = v[4], particles->velocity.z[i] = v[5];
        particles->animatedVelocity.x[i] = v[6], particles->animatedVelocity.y[i] = v[7];
        particles->animatedVelocity.z[i] = v[8];
        particles->rotation.x[i] = v[9], particles->rotation.y[i] = v[10], particles->rotation.z[i] = v[11];
        particles->startSize.x[i] = v[12], particles->startSize.y[i] = v[13], particles->startSize.z[i] = v[14];
        particles->agePercent[i] = ages[i];
        particles->startColor[i] = colors[i];
        particles->randomSeed[i] = 11 * i + 3;
    }
    // A camera's view: its inverse placement, then z toward the viewer.
    Matrix4x4f placement, toCamera, flip;
    placement.SetTR(Vector3f(1.0f, 2.0f, -4.0f), EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.1f)));
    InvertMatrix3x4(placement, toCamera);
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // The flip is the left factor, so it acts on points already in camera space. Swapping the
    // factors would mirror the world instead.
    MultiplyMatrices3x4(flip, toCamera, data.worldToCamera);
    Matrix4x4f cameraToWorld;
    // Inverted from the finished matrix, so that it undoes the z flip as well.
    InvertMatrix3x4(data.worldToCamera, cameraToWorld);
    data.cameraToWorld = cameraToWorld;
    data.particleToWorld.SetTRS(Vector3f(0.5f, -1.0f, 2.0f), EulerToQuaternion(Vector3f(0.3f, -0.2f, 0.5f)),
                                Vector3f(1.0f, 1.5f, 0.8f));
    MultiplyMatrices3x4(data.worldToCamera, data.particleToWorld, data.particleToCamera);
    // Repeats the angles of particleToWorld without its offset and scale; the scale goes in
    // separately below. The three must describe the same emitter.
    data.emitterRotation.SetTR(Vector3f(0.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.3f, -0.2f, 0.5f)));
    data.emitterScale = Vector3f(1.0f, 1.5f, 0.8f);
    // Row 2 of the matrix yields camera-space z when multiplied with (x, y, z, 1), so it has to be
    // copied after particleToCamera is built.
    for (int32_t c = 0; c < 4; ++c)
        data.depthRow[c] = data.particleToCamera.Get(2, c);
    // Points in front of the camera have negative z after the flip, so negative factors give
    // positive sizes when multiplied by depth: at z = -4 they come to 0.2 and 0.6.
    data.perspectiveMinSize = -0.05f;
    data.perspectiveMaxSize = -0.15f;
    data.orthographicMinSize = data.orthographicMaxSize = 0.0f;
    const Vector3f cameraVelocity(0.5f, -1.0f, 2.0f);
    // A reference into the record, so the settings passed to WriteBillboards are the same ones the
    // record carries.
    ParticleRendererData& settings = data.settings;
    settings.m_Pivot = Vector3f(0.2f, -0.1f, 0.3f);
    settings.m_CameraVelocityScale = 0.5f;
    settings.m_VelocityScale = 0.3f;
    settings.m_LengthScale = 1.5f;
    settings.m_NormalDirection = 0.6f;

    const std::string path = testsupport::TestTempFolder() + "/particle-kernels.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    // Stops the test before a null file reaches the prints below.
    ASSERT_NE(file, nullptr);
    PrintFloats(file, "inputs", &inputs[0][0], 75);
    PrintFloats(file, "ages", ages, 5);
    std::fprintf(file, "colors %u %u %u %u %u\n", colors[0], colors[1], colors[2], colors[3], colors[4]);
    PrintFloats(file, "camera_to_world", cameraToWorld.m_Data, 16);
    PrintFloats(file, "particle_to_world", data.particleToWorld.m_Data, 16);
    PrintFloats(file, "emitter_rotation", data.emitterRotation.m_Data, 16);
    PrintFloats(file, "emitter_scale", &data.emitterScale.x, 3);
    const float limits[4] = {data.perspectiveMinSize, data.perspectiveMaxSize, data.orthographicMinSize,
                             data.orthographicMaxSize};
    PrintFloats(file, "size_limits", limits, 4);
    PrintFloats(file, "camera_velocity", &cameraVelocity.x, 3);
    PrintFloats(file, "pivot", &settings.m_Pivot.x, 3);
    const float scales[4] = {settings.m_CameraVelocityScale, settings.m_VelocityScale, settings.m_LengthScale,
                             settings.m_NormalDirection};
    PrintFloats(file, "scales", scales, 4);
    struct Case
    {
        ParticleBillboardKernel kernel;
        uint16_t mode;
        int32_t alignment;
    };
    // The last kernel serves two render modes and is listed for both, which makes twelve rows from
    // eleven kernels.
    const Case cases[] = {
        {kBillboardKernelCameraFacingPivot2D, 0, 0},
        {kBillboardKernelCameraFacing2D, 0, 1},
        {kBillboardKernelCameraFacingPivot3D, 0, 2},
        {kBillboardKernelCameraFacing3D, 0, 0},
        {kBillboardKernelFacing2D, 0, 3},
        {kBillboardKernelFacing3D, 0, 3},
        {kBillboardKernelStretchedPivot, 1, 0},
        {kBillboardKernelStretched, 1, 0},
        {kBillboardKernelHorizontalPivot, 2, 0},
        {kBillboardKernelVerticalPivot, 3, 0},
        {kBillboardKernelHorizontalOrVertical, 2, 0},
        {kBillboardKernelHorizontalOrVertical, 3, 0},
    };
    for (const Case& c : cases)
    {
        settings.m_RenderMode = c.mode;
        settings.m_RenderAlignment = c.alignment;
        // The velocity and the row's mode and alignment are in the record before
        // ComputeGeometryConstants receives it.
        data.cameraVelocity = cameraVelocity;
        values.Free();
        values.Allocate(5, true, false, false);
        ComputeGeometryConstants(data, values);
        // Five particles round up to 8, so a case has 8 x 4 x 36 = 1152 bytes, printed as 288
        // words. The zero fill keeps unwritten bytes the same from run to run.
        out.assign(8u * 4u * layout.stride, 0);
        WriteBillboards(c.kernel, out.data(), data, settings, &modules, *particles, values, layout, nullptr);
        std::fprintf(file, "case %d %d %d", int(c.kernel), int(c.mode), int(c.alignment));
        // Words are printed as raw bit patterns, so floats and packed colours pass through one
        // loop without rounding.
        for (size_t w = 0; w < out.size() / 4; ++w)
        {
            uint32_t word;
            std::memcpy(&word, out.data() + 4 * w, 4);
            std::fprintf(file, " %u", word);
        }
        std::fprintf(file, "\n");
    }
    std::fclose(file);
}
} // namespace
