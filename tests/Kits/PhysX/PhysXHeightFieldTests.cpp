// The kit's height fields over the real library: rays onto a sloped field
// at the height the cell's triangles give, holes, both-sided rays, sphere
// sweeps and overlaps, a box resting on a field, and refused descriptions.

#include "Kits/PhysX/include/PxHeightField.h"
#include "Kits/PhysX/include/PxQuery.h"
#include "PhysXTestSupport.h"

#include <cmath>

namespace physxtest
{
namespace
{
// Builds height fields from sample arrays, places them in a scene as static actors, and checks
// queries and simulation against heights worked out independently. Samples are generated, made
// into a field by the fixture's helpers and attached to a shape; rays, sweeps, overlaps and a
// dropped box then probe the result. ExpectedHeight repeats the library's cell split by hand, so
// it must use the same samples, tessellation rule and scales as the field under test. The
// remaining tests edit samples in place and feed in descriptions, blocks and actor counts that
// must be refused.
constexpr PxU32 kRows = 5, kColumns = 4;
constexpr float kHeightScale = 0.01f, kRowScale = 2.0f, kColumnScale = 1.5f;
// A non-zero origin makes a mix-up of local and world coordinates show. The grid spans 4 cells of
// 2.0 along x and 3 cells of 1.5 along z, so local x runs 0 to 8 and z 0 to 4.5.
const PxVec3 kOrigin(-3, 0.5f, 2);

// A bumpy slope: not planar within a cell, so the split of every cell
// decides the height; the tessellation bit alternates from cell to cell.
PxI16 HeightAt(PxU32 r, PxU32 c)
{
    // The sum is unsigned and may wrap, but the cast to 16 bits brings the negative value back:
    // (0, 0) gives -60. Cell (0, 0) has corners -60, 55, 40 and 5, which no single plane holds.
    return PxI16(40 * r + 25 * c + ((r * 7 + c * 3) % 5) * 30 - 60);
}
bool TessellatedAt(PxU32 r, PxU32 c)
{
    return (r + c) % 2 == 0;
}

class PhysXHeightFields : public PhysXFixture
{
public:
    // Samples are laid out row by row, so sample (r, c) sits at r * columns + c; rows advance
    // along x and columns along z.
    std::vector<PxHeightFieldSample> Samples(PxU32 rows, PxU32 columns)
    {
        std::vector<PxHeightFieldSample> samples(size_t(rows) * columns);
        for (PxU32 r = 0; r < rows; ++r)
            for (PxU32 c = 0; c < columns; ++c)
            {
                PxHeightFieldSample& s = samples[size_t(r) * columns + c];
                s.height = HeightAt(r, c);
                // Only the tessellation bit is set here; the material number in the lower bits
                // stays 0.
                s.materialIndex0 = TessellatedAt(r, c) ? 0x80 : 0;
            }
        return samples;
    }

    // The caller owns the returned field and must release it. A null result is possible, so each
    // test asserts on it before use.
    PxHeightField* Make(const std::vector<PxHeightFieldSample>& samples, PxU32 rows, PxU32 columns)
    {
        PxHeightFieldDesc desc;
        desc.nbRows = rows;
        desc.nbColumns = columns;
        desc.samples = {PxU32(samples.size()), sizeof(PxHeightFieldSample), samples.data()};
        return PxCreateHeightField(*physics, desc);
    }

    // The shape keeps the field alive, so a test may release its own reference straight after this
    // call. The function returns void because ASSERT_NE needs that.
    void StaticField(PxHeightField* field, const PxVec3& at)
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(at));
        ASSERT_NE(actor->createShape(PxHeightFieldGeometry(field, 0, kHeightScale, kRowScale, kColumnScale), *material),
                  nullptr);
        scene->addActor(*actor);
        actors.push_back(actor);
    }
};

// The surface height at local (x, z) from the samples and scales: the plane
// of the cell's triangle that holds the point.
float ExpectedHeight(float x, float z)
{
    // The point must lie inside the grid: a negative coordinate has no valid unsigned conversion,
    // and a point past the last row or column has no cell.
    const PxU32 r = PxU32(x / kRowScale), c = PxU32(z / kColumnScale);
    // u and v are the fractions across the cell, from 0 up to 1. Local (0.5, 0.3) is cell (0, 0)
    // with u = 0.25 and v = 0.2.
    const float u = x / kRowScale - float(r), v = z / kColumnScale - float(c);
    const float h00 = HeightAt(r, c), h01 = HeightAt(r, c + 1), h10 = HeightAt(r + 1, c), h11 = HeightAt(r + 1, c + 1);
    float h;
    // Each branch walks along two edges of the triangle that holds the point. For u = 0.25, v =
    // 0.2 in cell (0, 0): -60 + 0.25 * 100 + 0.2 * (5 - 40) = -42, or -0.42 after scaling. The
    // other split would give -12, so a wrong diagonal is caught. On the diagonal both formulas
    // agree.
    if (TessellatedAt(r, c)) // split along (r, c)-(r + 1, c + 1): u = v
        h = v >= u ? h00 + v * (h01 - h00) + u * (h11 - h01) : h00 + u * (h10 - h00) + v * (h11 - h10);
    else // split along (r, c + 1)-(r + 1, c): u + v = 1
        h = u + v <= 1 ? h00 + u * (h10 - h00) + v * (h01 - h00) : h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
    return h * kHeightScale;
}

TEST_F(PhysXHeightFields, RaysDownHitTheCellTrianglesAtTheirHeight)
{
    const auto samples = Samples(kRows, kColumns);
    PxHeightField* field = Make(samples, kRows, kColumns);
    ASSERT_NE(field, nullptr);
    StaticField(field, kOrigin);
    field->release();
    // Points on both sides of each kind of diagonal, in several cells.
    const float points[][2] = {{0.5f, 0.3f}, {0.4f, 1.2f}, {2.6f, 0.2f}, {3.7f, 1.3f}, {5.1f, 2.0f},
                               {6.9f, 4.2f}, {7.5f, 0.4f}, {4.2f, 3.1f}, {1.0f, 4.4f}, {7.9f, 4.45f}};
    for (const auto& p : points)
    {
        PxHitBuffer<PxRaycastHit> hit;
        // The highest sample is 270, or 2.7 after scaling, so a start 10 above the origin is over
        // the whole surface and a length of 20 reaches below it.
        const PxVec3 from = kOrigin + PxVec3(p[0], 10, p[1]);
        ASSERT_TRUE(PxSceneQuery::raycast(*scene, from, PxVec3(0, -1, 0), 20, hit)) << p[0] << ", " << p[1];
        const float expected = kOrigin.y + ExpectedHeight(p[0], p[1]);
        EXPECT_NEAR(hit.block.position.y, expected, 1e-4f) << p[0] << ", " << p[1];
        EXPECT_NEAR(hit.block.distance, from.y - expected, 1e-4f);
        EXPECT_GT(hit.block.normal.y, 0.0f);
        const PxU32 r = PxU32(p[0] / kRowScale), c = PxU32(p[1] / kColumnScale);
        // A cell holds two triangles, hence the division by 2. Cells are numbered by their first
        // sample, with kColumns and not kColumns - 1 per row: the point (3.7, 1.3) is in cell (1,
        // 0), number 4, so its face is 8 or 9.
        EXPECT_EQ(hit.block.faceIndex / 2, r * kColumns + c) << "the hit names its cell";
    }
    // Outside the grid: nothing.
    PxHitBuffer<PxRaycastHit> outside;
    // Local x = -0.5 is before the first row while z = 1 is within the columns, so only the row
    // edge is tested.
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, kOrigin + PxVec3(-0.5f, 10, 1), PxVec3(0, -1, 0), 20, outside));
}

TEST_F(PhysXHeightFields, HolesAndUndersidesAreMissedUnlessBothSidesAreAsked)
{
    auto samples = Samples(kRows, kColumns);
    // Cell (1, 1) is a hole in both its triangles.
    samples[1 * kColumns + 1].materialIndex0 |= PxHeightFieldMaterial::eHOLE;
    // The first index above is combined with |= to keep the tessellation bit of this cell; the
    // second carries no such bit and can be overwritten.
    samples[1 * kColumns + 1].materialIndex1 = PxHeightFieldMaterial::eHOLE;
    PxHeightField* field = Make(samples, kRows, kColumns);
    ASSERT_NE(field, nullptr);
    StaticField(field, kOrigin);
    field->release();
    PxHitBuffer<PxRaycastHit> hole, beside, up, upBoth;
    // Local (3, 2.2) falls in cell (1, 1), the hole. The next ray, at x = 5, falls in cell (2, 1),
    // which shows that the hole does not spread to its neighbour.
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, kOrigin + PxVec3(3, 10, 2.2f), PxVec3(0, -1, 0), 20, hole));
    EXPECT_TRUE(PxSceneQuery::raycast(*scene, kOrigin + PxVec3(5, 10, 2.2f), PxVec3(0, -1, 0), 20, beside));
    // Upward rays meet the back of the surface. The same ray is cast twice, so the only difference
    // between the miss and the hit is the both-sides flag.
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, kOrigin + PxVec3(5, -10, 2.2f), PxVec3(0, 1, 0), 20, up));
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, kOrigin + PxVec3(5, -10, 2.2f), PxVec3(0, 1, 0), 20, upBoth,
                                      PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES));
    EXPECT_NEAR(upBoth.block.position.y, kOrigin.y + ExpectedHeight(5, 2.2f), 1e-4f);
}

TEST_F(PhysXHeightFields, SpheresSweepOntoAndOverlapAFlatField)
{
    std::vector<PxHeightFieldSample> flat(kRows * kColumns);
    for (PxHeightFieldSample& s : flat)
        s.height = 100; // 1.0 under the height scale
    PxHeightField* field = Make(flat, kRows, kColumns);
    ASSERT_NE(field, nullptr);
    StaticField(field, kOrigin);
    field->release();
    PxHitBuffer<PxSweepHit> sweep;
    const PxVec3 start = kOrigin + PxVec3(3, 5, 2);
    ASSERT_TRUE(PxSceneQuery::sweep(*scene, PxSphereGeometry(0.5f), PxTransform(start), PxVec3(0, -1, 0), 10, sweep));
    // The centre starts 5 above the origin, the surface is at 1.0 and the radius is 0.5, so the
    // sphere touches after 3.5.
    EXPECT_NEAR(sweep.block.distance, 5 - 1.0f - 0.5f, 1e-3f);
    EXPECT_NEAR(sweep.block.normal.y, 1.0f, 1e-3f);
    PxHitBuffer<PxOverlapHit> touching, clear;
    // At height 1.3 the bottom of the sphere is at 0.8, 0.2 under the surface; at 1.7 it is at
    // 1.2, 0.2 clear of it.
    EXPECT_TRUE(
        PxSceneQuery::overlap(*scene, PxSphereGeometry(0.5f), PxTransform(kOrigin + PxVec3(3, 1.3f, 2)), touching));
    EXPECT_FALSE(
        PxSceneQuery::overlap(*scene, PxSphereGeometry(0.5f), PxTransform(kOrigin + PxVec3(3, 1.7f, 2)), clear));
}

TEST_F(PhysXHeightFields, ABoxComesToRestOnAField)
{
    std::vector<PxHeightFieldSample> flat(kRows * kColumns);
    for (size_t i = 0; i < flat.size(); ++i)
    {
        flat[i].height = 100;
        // The split varies while the surface stays flat. The box lands on cell (1, 1), whose
        // sample is number 5 and so has no bit: its diagonal is u + v = 1, and the box centre at u
        // = 0.65, v = 0.4 lies almost on it.
        flat[i].materialIndex0 = i % 2 == 0 ? 0x80 : 0;
    }
    PxHeightField* field = Make(flat, kRows, kColumns);
    ASSERT_NE(field, nullptr);
    StaticField(field, kOrigin);
    field->release();
    // Dropped from 0.25 above the surface, over a cell's diagonal.
    PxRigidDynamic* box = Body(PxBoxGeometry(0.25f, 0.25f, 0.25f), kOrigin + PxVec3(3.3f, 1.5f, 2.1f));
    Step(150);
    // The surface is 1.0 above the origin and the box's half height is 0.25, so its centre should
    // rest at 1.75 in world space.
    EXPECT_NEAR(box->getGlobalPose().p.y, kOrigin.y + 1.0f + 0.25f, 0.06f);
    EXPECT_NEAR(box->getLinearVelocity().magnitude(), 0.0f, 1e-3f) << "at rest";
    // Landing across cell diagonals may nudge it a little, no more.
    EXPECT_NEAR(box->getGlobalPose().p.x, kOrigin.x + 3.3f, 0.05f);
    EXPECT_NEAR(box->getGlobalPose().p.z, kOrigin.z + 2.1f, 0.05f);
}

TEST_F(PhysXHeightFields, BadDescriptionsAreRefusedWithAReport)
{
    const auto samples = Samples(kRows, kColumns);
    struct Case
    {
        const char* what;
        PxU32 rows, columns, count, stride;
        bool data;
    };
    // Each row breaks one rule and keeps the others: the zero cases have a matching count of 0,
    // and the single row has its 4 samples but no cell. The count of 21 exceeds the 20 samples
    // that exist, so it must be refused before the data is read.
    const Case cases[] = {
        {"zero rows", 0, kColumns, 0, 4, true},
        {"zero columns", kRows, 0, 0, 4, true},
        {"a single row", 1, kColumns, kColumns, 4, true},
        {"one sample short", kRows, kColumns, kRows * kColumns - 1, 4, true},
        {"one sample over", kRows, kColumns, kRows * kColumns + 1, 4, true},
        {"no samples", kRows, kColumns, kRows * kColumns, 4, false},
        {"a short stride", kRows, kColumns, kRows * kColumns, 2, true},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case so that the count below means exactly one report for this
        // description.
        errors.messages.clear();
        PxHeightFieldDesc desc;
        desc.nbRows = c.rows;
        desc.nbColumns = c.columns;
        desc.samples = {c.count, c.stride, c.data ? samples.data() : nullptr};
        EXPECT_EQ(PxCreateHeightField(*physics, desc), nullptr) << c.what;
        ASSERT_EQ(errors.messages.size(), 1u) << c.what;
        EXPECT_NE(errors.messages[0].find("PxCreateHeightField"), std::string::npos) << errors.messages[0];
    }
    // A geometry can be constructed around a null field; isValid is what tells it apart.
    PxHeightFieldGeometry invalid(nullptr, 0, kHeightScale, kRowScale, kColumnScale);
    EXPECT_FALSE(invalid.isValid());
}
TEST_F(PhysXHeightFields, ModifiedSamplesAreHitInPlaceAndTheBoundsOnlyGrow)
{
    const auto samples = Samples(kRows, kColumns);
    PxHeightField* field = Make(samples, kRows, kColumns);
    ASSERT_NE(field, nullptr);
    StaticField(field, kOrigin);
    const PxI16 low = field->getMinHeight(), high = field->getMaxHeight();
    // A 2 x 3 block from row 3, column 2: the part past the last column is
    // skipped; the new heights lie far above the old maximum.
    std::vector<PxHeightFieldSample> block(6);
    for (PxU32 i = 0; i < 6; ++i)
    {
        // Heights run 2000 to 2500 in block order. Entries 2 and 5 fall in column 4, past the last
        // column, so the largest height that reaches the field is 2400.
        block[i].height = PxI16(2000 + 100 * i);
        block[i].materialIndex0 = 0x80;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 3;
    desc.samples = {6, sizeof(PxHeightFieldSample), block.data()};
    // The start is given as column, then row, the reverse of getSample, which takes row first.
    ASSERT_TRUE(field->modifySamples(2, 3, desc));
    EXPECT_EQ(field->getSample(3, 2).height, 2000);
    EXPECT_EQ(field->getSample(4, 3).height, 2400);
    EXPECT_EQ(field->getSample(2, 2).height, samples[2 * kColumns + 2].height);
    // The old minimum, -60 at sample (0, 0), lies outside the block and therefore stands.
    EXPECT_EQ(field->getMinHeight(), low);
    EXPECT_EQ(field->getMaxHeight(), 2400);
    // The last entry in actors is the one StaticField added for this field.
    scene->resetFiltering(*actors.back());
    // On the tessellated cell (3, 2) at u = 0.5, v = 0.25: its (r + 1) side.
    PxHitBuffer<PxRaycastHit> hit;
    // Starts at 50 because the new surface is about 21.75 above the origin; the 10 used elsewhere
    // would begin beneath it.
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, kOrigin + PxVec3(7.0f, 50, 3.375f), PxVec3(0, -1, 0), 100, hit));
    const float h00 = 2000, h10 = 2300, h11 = 2400;
    EXPECT_NEAR(hit.block.position.y, kOrigin.y + (h00 + 0.5f * (h10 - h00) + 0.25f * (h11 - h10)) * kHeightScale,
                1e-4f);
    // Back to low heights: the bounds keep their maximum unless asked.
    for (PxHeightFieldSample& s : block)
        s.height = 0;
    // The description still points at the block's storage, so changing the heights there is enough
    // to use it again.
    ASSERT_TRUE(field->modifySamples(2, 3, desc));
    EXPECT_EQ(field->getMaxHeight(), 2400);
    // The last argument lets the bounds shrink. The largest height left in the grid is then 205,
    // at sample (3, 1).
    ASSERT_TRUE(field->modifySamples(2, 3, desc, true));
    EXPECT_LT(field->getMaxHeight(), 2400);
    field->release();
}

TEST_F(PhysXHeightFields, BadBlocksAndActorsPastTheLimitAreRefused)
{
    const auto samples = Samples(kRows, kColumns);
    PxHeightField* field = Make(samples, kRows, kColumns);
    ASSERT_NE(field, nullptr);
    // Two zero samples, enough for the 1 x 2 block that the cases describe.
    const PxHeightFieldSample one[2] = {};
    struct Case
    {
        const char* what;
        PxI32 column, row;
        PxU32 rows, columns, count, stride;
    } cases[] = {
        {"a count other than the block", 0, 0, 1, 2, 1, 4},
        {"a short stride", 0, 0, 1, 2, 2, 2},
        {"a start past the rows", 0, PxI32(kRows), 1, 2, 2, 4},
        {"a negative column", -1, 0, 1, 2, 2, 4},
    };
    // The column and row are signed so that a negative start can be passed at all; valid rows end
    // at kRows - 1.
    for (const Case& c : cases)
    {
        errors.messages.clear();
        PxHeightFieldDesc desc;
        desc.nbRows = c.rows;
        desc.nbColumns = c.columns;
        desc.samples = {c.count, c.stride, one};
        EXPECT_FALSE(field->modifySamples(c.column, c.row, desc)) << c.what;
        ASSERT_EQ(errors.messages.size(), 1u) << c.what;
        EXPECT_NE(errors.messages[0].find("modifySamples"), std::string::npos) << errors.messages[0];
    }
    // This sample is -60 and the refused blocks hold 0, so a block written in spite of its refusal
    // would show here.
    EXPECT_EQ(field->getSample(0, 0).height, samples[0].height);
    field->release();

    errors.messages.clear();
    PxRigidStatic* first = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    ASSERT_NE(first, nullptr);
    // The actor made before the call counts towards the limit, which is therefore already reached.
    // Static and dynamic actors share it, and each refusal adds one report.
    physics->setActorLimit(1);
    EXPECT_EQ(physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0))), nullptr);
    EXPECT_EQ(physics->createRigidDynamic(PxTransform(PxVec3(0, 0, 0))), nullptr);
    EXPECT_EQ(errors.messages.size(), 2u);
    // Zero lifts the limit, as the creation that follows shows.
    physics->setActorLimit(0);
    PxRigidStatic* second = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    EXPECT_NE(second, nullptr);
    // These actors were never put in the actors list, so the test releases them itself.
    first->release();
    if (second != nullptr)
        second->release();
}
} // namespace
} // namespace physxtest
