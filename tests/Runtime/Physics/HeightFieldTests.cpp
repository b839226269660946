// Height fields through the physics module's query interface over the real
// kit: a terrain-style description (16-bit samples with the tessellation
// bit) becomes a kit height field that rays hit at the sampled height, its
// release goes back through the interface, and bad descriptions are refused
// with the kit's message in the log.

#include <gtest/gtest.h>

#include <vector>

#include "Kits/PhysX/include/PxHeightField.h"
#include "Kits/PhysX/include/PxQuery.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Support/LogCapture.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
class HeightFieldTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        InstallPhysicsWiring();
    }
    void TearDown() override
    {
        PhysicsFixture::TearDown();
        UninstallPhysicsWiring();
    }

    // A 3 x 3 grid rising along x (rows): sample (r, c) = 1000 r + 200 c,
    // every sample with the terrain's second word 0x0080 (tessellated).
    std::vector<PxHeightFieldSample> Samples() const
    {
        std::vector<PxHeightFieldSample> samples(9);
        for (PxU32 i = 0; i < 9; ++i)
        {
            samples[i].height = PxI16(1000 * (i / 3) + 200 * (i % 3));
            samples[i].materialIndex0 = 0x80;
        }
        return samples;
    }
    // The engine's description, as the terrain fills it.
    static PhysicsHeightFieldDesc Desc(const std::vector<PxHeightFieldSample>& samples, PxU32 rows, PxU32 columns)
    {
        PhysicsHeightFieldDesc desc;
        desc.rows = rows;
        desc.columns = columns;
        desc.sampleCount = PxU32(samples.size());
        desc.sampleStride = 4;
        desc.samples = samples.data();
        desc.thickness = -1;
        desc.convexEdgeThreshold = 4;
        return desc;
    }
};

TEST_F(HeightFieldTest, TheInterfaceMakesAHeightFieldThatRaysHit)
{
    PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface();
    ASSERT_NE(physics, nullptr);
    const auto samples = Samples();
    const PhysicsHeightFieldDesc desc = Desc(samples, 3, 3);
    void* made = physics->CreateHeightField(&desc);
    PxHeightField* field = HeightFieldOf(made);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ConvexMeshOf(made), nullptr);
    EXPECT_EQ(field->getNbRows(), 3u);
    EXPECT_EQ(field->getSample(2, 1).height, 2200);
    EXPECT_FLOAT_EQ(field->getThickness(), -1);
    // Terrain scales: height scale = size.y / 32766, rows along x, columns along z.
    const float heightScale = 30.0f / 32766, rowScale = 4, columnScale = 5;
    const PxHeightFieldGeometry geometry(field, 0, heightScale, rowScale, columnScale);
    // (6, 7): row cell 1 (u = 0.5), column cell 1 (v = 0.4); v < u, so the
    // triangle (1,1)-(2,2)-(2,1) of the tessellated split holds it.
    const float u = 0.5f, v = 0.4f;
    const float h11 = 1200, h21 = 2200, h22 = 2400;
    const float expected = (h11 + u * (h21 - h11) + v * (h22 - h21)) * heightScale;
    PxRaycastHit hit;
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(6, 100, 7), PxVec3(0, -1, 0), geometry, PxTransform(PxVec3(0, 0, 0)),
                                       1000, PxHitFlag::eDEFAULT, 1, &hit),
              1u);
    EXPECT_NEAR(hit.position.y, expected, 1e-3f);
    EXPECT_EQ(hit.faceIndex, 2 * (1 * 3 + 1) + 1u);
    physics->ReleaseKitObject(made);
}

TEST_F(HeightFieldTest, BadDescriptionsAreRefusedWithTheKitsMessage)
{
    PhysicsQueryModuleInterface* physics = GetPhysicsQueryModuleInterface();
    ASSERT_NE(physics, nullptr);
    const auto samples = Samples();
    struct Case
    {
        const char* what;
        PxU32 rows, columns;
        const char* text;
    } cases[] = {
        {"zero rows", 0, 3, "fewer than two rows or columns"},
        {"zero columns", 3, 0, "fewer than two rows or columns"},
        {"more samples than the grid", 2, 3, "the sample count is not rows x columns"},
        {"fewer samples than the grid", 3, 4, "the sample count is not rows x columns"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const PhysicsHeightFieldDesc desc = Desc(samples, c.rows, c.columns);
        EXPECT_EQ(physics->CreateHeightField(&desc), nullptr) << c.what;
        EXPECT_EQ(log.Count(c.text), 1) << c.what;
    }
    EXPECT_EQ(physics->CreateHeightField(nullptr), nullptr);
}
} // namespace
