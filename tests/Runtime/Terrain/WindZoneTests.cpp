// Wind zones: the sample point, the spherical reach and the pulse, the list
// order of the sums, the stored form (every reader, the enumeration read by
// the converting reader, missing fields) and the terrain module's listing
// of the zones for the particles.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

// Zones register themselves in the list behind GetWindZones(), so tests share state through it.
// Game objects made by MakeZone are kept in m_GameObjects and destroyed in TearDown. A zone
// created some other way and left active would stay in the list and add its wind to later sums.
class WindZoneTest : public TerrainFixture
{
protected:
    void SetUp() override
    {
        TerrainFixture::SetUp();
        // The init callbacks create the list, and it outlives a single test, so they run just when
        // it is missing.
        if (GetWindZones() == nullptr)
            RunInitCallbacks();
        ASSERT_NE(GetWindZones(), nullptr);
    }
    void TearDown() override
    {
        // The zones go before the base fixture is torn down. The empty list afterwards proves that
        // destruction takes a zone out, including zones a test had deactivated or disabled.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        EXPECT_TRUE(GetWindZones()->empty());
        TerrainFixture::TearDown();
    }
    // The mode is a plain integer so that a test can store a value the enumeration lacks, such as
    // 7. Turbulence and both pulse fields keep their defaults, so a test that needs a steady wind
    // must set the pulse magnitude to 0 itself.
    WindZone* MakeZone(int32_t mode, const Vector3f& position, float radius = 20.0f, float main = 1.0f,
                       const Vector3f& eulerDegrees = Vector3f(0, 0, 0))
    {
        const char* classes[] = {"Transform", "WindZone", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Wind"), classes);
        m_GameObjects.push_back(gameObject);
        auto* transform = static_cast<Transform*>(gameObject->QueryTransform());
        transform->SetPosition(position);
        transform->SetLocalEulerAngles(eulerDegrees, 4);
        auto* zone = static_cast<WindZone*>(gameObject->QueryComponentByType(WindZone::GetTypeStatic()));
        zone->m_Mode = mode;
        zone->m_Radius = radius;
        zone->m_WindMain = main;
        return zone;
    }
    static AABB Box(const Vector3f& centre, const Vector3f& extent = Vector3f(1, 1, 1)) { return AABB(centre, extent); }
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(WindZoneTest, NoZonesGiveNoWindAndDefaultsAreTheTables)
{
    const Vector4f total = WindZoneList::ComputeTotalWindAt(Box(Vector3f(3, 4, 5)), 2.0f);
    EXPECT_EQ(total, Vector4f(0, 0, 0, 0));
    const Vector3f sum = WindZoneList::SumWindByMode(Box(Vector3f(3, 4, 5)), kWindZoneDirectional);
    EXPECT_EQ(sum.x, 0.0f);
    EXPECT_EQ(sum.y, 0.0f);
    EXPECT_EQ(sum.z, 0.0f);
    WindZone* zone = MakeZone(0, Vector3f(0, 0, 0));
    // The radius is moved off its default first, so the 20 checked below can only have been
    // written by Reset.
    zone->m_Radius = 3.0f;
    zone->Reset();
    EXPECT_EQ(zone->m_Mode, 0);
    EXPECT_EQ(zone->m_Radius, 20.0f);
    EXPECT_EQ(zone->m_WindMain, 1.0f);
    EXPECT_EQ(zone->m_WindTurbulence, 1.0f);
    EXPECT_EQ(zone->m_WindPulseMagnitude, 0.5f);
    EXPECT_EQ(zone->m_WindPulseFrequency, 0.01f);
}

TEST_F(WindZoneTest, SamplePointPulseAndReach)
{
    // The sample point is three quarters up the box.
    const Vector3f p = WindZoneList::SamplePoint(Box(Vector3f(1, 2, 3), Vector3f(4, 6, 8)));
    // The box spans y from 2 - 6 = -4 to 2 + 6 = 8, and three quarters of the way up is -4 + 0.75
    // * 12 = 5. That equals the centre plus half the extent; x and z stay at the centre.
    EXPECT_FLOAT_EQ(p.y, 2.0f + 3.0f);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);

    // A directional zone turned to +x: boxes differing only in height give one vector.
    WindZone* directional = MakeZone(0, Vector3f(0, 0, 0), 20, 2.0f, Vector3f(0, 90, 0));
    directional->m_WindPulseMagnitude = 0.0f;
    // The sample points are at heights 0.5 and 4.5. The time is the same in both calls, so height
    // is the one thing that could make the vectors differ.
    const Vector4f low = directional->ComputeWindAt(Box(Vector3f(5, 0, 5), Vector3f(1, 1, 1)), 3.0f);
    const Vector4f high = directional->ComputeWindAt(Box(Vector3f(5, 0, 5), Vector3f(1, 9, 1)), 3.0f);
    EXPECT_EQ(low, high);
    // Pulse magnitude 0: the pulse factor is exactly 1.
    EXPECT_NEAR(low.x, 2.0f, 1e-6f);
    // The w component stays 1 although the main wind is 2, so it is not scaled by the main wind.
    EXPECT_EQ(low.w, 1.0f);

    struct Case
    {
        float distance, radius;
        bool reaches;
    };
    // Reach is a strict comparison, distance < radius. That is why radius 0 fails even at distance
    // 0, where 0 < 0 is false.
    const Case cases[] = {
        {10.0f, 10.0f, false}, // exactly at the radius
        {9.999f, 10.0f, true}, // just inside
        {0.0f, 0.0f, false},   // radius 0 never blows
        {50.0f, 10.0f, false},
    };
    for (const Case& c : cases)
    {
        // The zone is queried directly and not through the list, so zones from earlier cases
        // cannot add to the result.
        WindZone* spherical = MakeZone(1, Vector3f(0, 0, 0), c.radius, 3.0f);
        // The sample point of a flat box is its centre.
        const AABB box = Box(Vector3f(c.distance, 0, 0), Vector3f(1, 0, 1));
        Vector3f direction;
        float strength = 0.0f;
        EXPECT_EQ(spherical->ComputeDirection(box, direction, strength), c.reaches) << c.distance;
        const Vector4f wind = spherical->ComputeWindAt(box, 0.0f);
        if (c.reaches)
        {
            // ComputeDirection reports the main value undiminished, 3. The fading with distance
            // shows up in ComputeWindAt: at 9.999 of 10 less than 0.01 of those 3 is left.
            EXPECT_EQ(strength, 3.0f);
            EXPECT_NEAR(direction.x, 1.0f, 1e-6f);
            EXPECT_GT(wind.x, 0.0f);
            EXPECT_LT(wind.x, 0.01f);
        }
        else
            EXPECT_EQ(wind, Vector4f(0, 0, 0, 0)) << c.distance;
        spherical->GetGameObjectPtr()->Deactivate(0);
    }

    // On the zone's own position the direction is zero, never NaN.
    WindZone* centred = MakeZone(1, Vector3f(7, 0, 7), 5.0f);
    // It starts non-zero, so the zeros below must have been written by the call. Normalising the
    // zero offset by its length would divide 0 by 0.
    Vector3f direction(1, 1, 1);
    float strength = 0.0f;
    EXPECT_TRUE(centred->ComputeDirection(Box(Vector3f(7, 0, 7), Vector3f(1, 0, 1)), direction, strength));
    EXPECT_EQ(direction.x, 0.0f);
    EXPECT_EQ(direction.y, 0.0f);
    EXPECT_EQ(direction.z, 0.0f);
    const Vector4f there = centred->ComputeWindAt(Box(Vector3f(7, 0, 7), Vector3f(1, 0, 1)), 1.0f);
    EXPECT_FALSE(std::isnan(there.x));
}

TEST_F(WindZoneTest, SumsFollowTheListOrderAndAModeOtherThanOneIsDirectional)
{
    // An unturned zone blows along +z, and the box lies on +z from the origin, so directional and
    // spherical wind both land in z. Mode 7 counts as directional, giving 1 + 2 = 3, while the
    // spherical sum is the plain 4 with no fading at distance 3.
    WindZone* a = MakeZone(0, Vector3f(0, 0, 0), 20, 1.0f);
    WindZone* b = MakeZone(7, Vector3f(0, 0, 0), 20, 2.0f);
    WindZone* c = MakeZone(1, Vector3f(0, 0, 0), 20, 4.0f);
    const AABB box = Box(Vector3f(0, 0, 3), Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(WindZoneList::SumWindByMode(box, kWindZoneDirectional).z, 3.0f);
    EXPECT_FLOAT_EQ(WindZoneList::SumWindByMode(box, kWindZoneSpherical).z, 4.0f);

    std::vector<WindZone*> order;
    GetWindZones()->ForEach([&](WindZone& zone) { order.push_back(&zone); });
    EXPECT_EQ(order, (std::vector<WindZone*>{a, b, c}));
    a->SetEnabled(false);
    EXPECT_FLOAT_EQ(WindZoneList::SumWindByMode(box, kWindZoneDirectional).z, 2.0f);
    // Disabling takes the zone out of the list and enabling appends it at the end, so a moves from
    // first to last.
    a->SetEnabled(true);
    order.clear();
    GetWindZones()->ForEach([&](WindZone& zone) { order.push_back(&zone); });
    EXPECT_EQ(order, (std::vector<WindZone*>{b, c, a}));

    // The particles' listing walks the same list.
    TerrainModule module;
    // A null buffer with capacity 0 just returns the count, which lets a caller size its array
    // before the second call.
    EXPECT_EQ(module.GetWindZones(nullptr, 0), 3u);
    WindZoneRecord records[3];
    b->m_WindPulseFrequency = 0.25f;
    ASSERT_EQ(module.GetWindZones(records, 3), 3u);
    // The records follow the order b, c, a, and the stored 7 is passed on as it is, not mapped to
    // a known mode.
    EXPECT_EQ(records[0].m_Mode, 7);
    EXPECT_EQ(records[0].m_WindPulseFrequency, 0.25f);
    EXPECT_EQ(records[1].m_WindMain, 4.0f);
    EXPECT_EQ(records[2].m_WindMain, 1.0f);
}

TEST_F(WindZoneTest, StoredFormKeepsEveryValueThroughEveryReader)
{
    WindZone* source = MakeZone(1, Vector3f(0, 0, 0), 12.5f, 3.0f);
    // NaN differs from itself, so a value comparison could not confirm it. The bytes are compared
    // instead, with isnan as a second check.
    source->m_WindTurbulence = std::numeric_limits<float>::quiet_NaN();
    source->m_WindPulseMagnitude = 0.75f;
    source->m_WindPulseFrequency = 0.125f;
    const std::vector<uint8_t> native = fuzzobjects::Write(*source);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*source, tree, 0);
    EXPECT_STREQ(tree.Root().FindByPath("m_Mode").GetTypeName(), "int");
    fuzzobjects::TreeSwapper swapper(native);
    ASSERT_TRUE(swapper.Run(tree));
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        WindZone* copy = Make<WindZone>();
        // Bit 1 of the mode selects the input: modes 2 and 3 read the byte-swapped data, 0 and 1
        // the native data. Writing the copy back must give the native bytes in all four cases, so
        // a swapped read has to undo the swap in each field.
        fuzzobjects::ReadByMode(*copy, tree, (mode & 2) != 0 ? swapper.Result() : native, mode);
        EXPECT_EQ(fuzzobjects::Write(*copy), native) << int(mode);
        EXPECT_EQ(copy->m_Mode, 1);
        EXPECT_EQ(copy->m_Radius, 12.5f);
        EXPECT_TRUE(std::isnan(copy->m_WindTurbulence));
    }
}
} // namespace
