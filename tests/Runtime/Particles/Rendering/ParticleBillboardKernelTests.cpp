// The billboard kernels called directly on a small particle set with
// identity matrices: corner placement by alignment, emitter scale and
// rotation, the size clamp, dead and empty particles, the facing fallbacks,
// stretched lengths, the sheet cells and the flip table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleGeometryJob.h"
#include "Runtime/Particles/Rendering/ParticleGeometryKernels.h"

namespace
{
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
        particles->agePercent[0] = 10.0f;
        particles->randomSeed[0] = 7;
        data.particles = particles;
        data.modules = &modules;
        data.orthographicMaxSize = -1.0f;
        data.normalCosine = 1.0f;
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
        values.Free();
        particles->Release();
    }

    // The position, texture coordinate and second set lanes of the custom
    // layout used by the sheet checks.
    void UseCustomUVLayout()
    {
        layout = ParticleStreamLayout();
        layout.positionOffset = 0;
        layout.texCoordOffset = 12;
        layout.texCoordBytes = 16;
        layout.stride = 28;
        layout.idOffset[kParticleStreamUV] = 0;
        layout.idOffset[kParticleStreamUV2] = 8;
        layout.customBytes = 16;
        layout.hasUVs = true;
        data.settings.appliedCustomStreams = true;
    }

    void Run(ParticleBillboardKernel kernel, float sheetFrame = 0.0f)
    {
        values.Free();
        const uint32_t count = particles->GetCount();
        const bool sheet = (data.packed & kParticlePackedSheetFrames) != 0;
        values.Allocate(count, particles->uses3DSize, sheet, false);
        EvaluateParticleRenderValues(data, values);
        if (sheet)
            values.sheetFrames[0] = sheetFrame;
        const uint32_t padded = (count + 3u) & ~3u;
        out.assign(size_t(padded) * 4u * layout.stride, 0xCD);
        custom.assign(size_t(padded) * size_t(layout.customBytes), 0);
        WriteBillboards(kernel, out.data(), data, data.settings, &modules, *particles, values, layout,
                        data.settings.appliedCustomStreams ? custom.data() : nullptr);
    }
    Vector3f Corner(uint32_t vertex) const
    {
        Vector3f v;
        std::memcpy(&v, out.data() + vertex * layout.stride, 12);
        return v;
    }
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
    data.settings.m_RenderAlignment = kParticleAlignmentWorldAxes;
    const Vector3f p(1, 2, 3);
    for (const Case& c : cases)
        for (ParticleBillboardKernel kernel :
             {kBillboardKernelCameraFacing2D, kBillboardKernelCameraFacingPivot2D, kBillboardKernelCameraFacing3D})
        {
            data.emitterScale = c.emitterScale;
            particles->rotation.z[0] = c.rotation;
            Run(kernel);
            ExpectNear(Corner(0), p + c.corner0, c.name);
            ExpectNear(Corner(1), p + c.corner1, c.name);
            // Corners 2 and 3 mirror 0 and 1 through P.
            ExpectNear(Corner(2), p - c.corner0, c.name);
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
        ExpectNear(Corner(0), p + Vector3f(-c.hx, c.hy, 0), c.name);
        float normal[3];
        std::memcpy(normal, out.data() + 12, 12);
        EXPECT_TRUE(std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2])) << c.name;
    }
}

TEST_F(BillboardKernel, FacingBillboardsFallBackAtTheCameraAndOnItsUpAxis)
{
    // Camera at the origin; size 2.
    particles->position.x[0] = particles->position.y[0] = particles->position.z[0] = 0.0f;
    Run(kBillboardKernelFacing2D);
    // Forward (0, 0, 1), right (1, 0, 0), up (0, 1, 0).
    ExpectNear(Corner(0), Vector3f(-1, 1, 0), "at the camera");
    particles->position.y[0] = 5.0f;
    Run(kBillboardKernelFacing2D);
    // Forward (0, 1, 0), right (1, 0, 0), up f x r = (0, 0, -1).
    ExpectNear(Corner(0), Vector3f(-1, 5, -1), "above the camera");
    Run(kBillboardKernelFacing3D);
    ExpectNear(Corner(0), Vector3f(-1, 5, -1), "above the camera, 3D");
}

TEST_F(BillboardKernel, StretchedLengthFollowsTheVelocityRelativeToTheCamera)
{
    particles->startSize.x[0] = 1.0f;
    for (ParticleBillboardKernel kernel : {kBillboardKernelStretched, kBillboardKernelStretchedPivot})
    {
        particles->velocity.x[0] = 0.0f;
        Run(kernel);
        ExpectNear(Corner(0), Corner(1), "no velocity: no length");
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
    const Case cases[] = {
        // 2 x 2 at 0.3 (frame 1.2): top right, then bottom left.
        {2, 2, 0.3f, 0.5f, 0.5f, 0.0f, 0.0f},
        // 4 x 1 at its last frame: the next cell lies below the sheet.
        {4, 1, 0.99f, 0.75f, 0.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        data.packed = c.tilesX | (c.tilesY << 12) | kParticlePackedSheetFrames | (3u << kParticlePackedUVChannelShift);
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
        float corner0[2];
    };
    // Probability 1 always flips, 0 never: the four rows of the table.
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 1.0f}},
        {1.0f, 0.0f, {1.0f, 1.0f}},
        {0.0f, 1.0f, {0.0f, 0.0f}},
        {1.0f, 1.0f, {1.0f, 0.0f}},
    };
    data.packed = 1u | (1u << 12) | kParticlePackedSheetFlip | (1u << kParticlePackedUVChannelShift);
    for (const Case& c : cases)
    {
        modules.uv.flipU = c.flipU;
        modules.uv.flipV = c.flipV;
        Run(kBillboardKernelCameraFacing2D);
        EXPECT_EQ(UV(0), std::make_pair(c.corner0[0], c.corner0[1])) << c.flipU << " " << c.flipV;
    }
    // With custom streams the corner keeps its own record.
    UseCustomUVLayout();
    Run(kBillboardKernelCameraFacing2D);
    EXPECT_EQ(UV(0), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(UV(1), std::make_pair(1.0f, 1.0f));
}

TEST(ParticleFastTrigonometry, StaysWithinTheApproximationsErrorOverTurns)
{
    for (float a = -20.0f; a <= 20.0f; a += 0.37f)
    {
        EXPECT_NEAR(FastSin(a), std::sin(a), 2e-5f) << a;
        EXPECT_NEAR(FastCos(a), std::cos(a), 2e-5f) << a;
    }
}
} // namespace
