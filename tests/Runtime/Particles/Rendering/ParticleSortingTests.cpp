// The draw order of particles.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRendererData.h"
#include "Runtime/Particles/Rendering/ParticleSorting.h"

namespace
{
struct Sorted
{
    std::vector<uint32_t> order;
    std::vector<float> keys;
};

// Particles at the given z positions (x = y = 0) and ages, sorted by a camera
// at the origin looking down -z.
Sorted Sort(const std::vector<float>& z, const std::vector<float>& ages, int32_t mode)
{
    ParticleArrays* particles = ParticleArrays::Create();
    particles->SetCount(uint32_t(z.size()));
    for (uint32_t i = 0; i < z.size(); ++i)
    {
        particles->position.x[i] = 0.0f;
        particles->position.y[i] = 0.0f;
        particles->position.z[i] = z[i];
        particles->agePercent[i] = ages.empty() ? 0.0f : ages[i];
    }
    std::vector<ParticleSortEntry> entries((z.size() + 3) & ~size_t(3));
    const Matrix4x4f identity;
    SortParticlesForRendering(identity, identity, *particles, mode, entries.data());
    particles->Release();
    Sorted out;
    for (const ParticleSortEntry& e : entries)
    {
        out.order.push_back(e.index);
        float key;
        std::memcpy(&key, &e.key, 4);
        out.keys.push_back(key);
    }
    return out;
}

TEST(ParticleSorting, ByDistanceDrawsTheFarthestFirstAndThoseBehindTheCameraLast)
{
    const Sorted s = Sort({-5.0f, 3.0f, -20.0f, -1.0f, 0.0f}, {}, kParticleSortByDistance);
    EXPECT_EQ(std::vector<uint32_t>(s.order.begin(), s.order.begin() + 3), (std::vector<uint32_t>{2, 0, 3}));
    // Behind or at the camera: the nearest key, in no fixed order.
    for (int k = 3; k < 5; ++k)
    {
        EXPECT_TRUE(s.order[k] == 1 || s.order[k] == 4) << k;
        EXPECT_EQ(s.keys[k], -1.1920929e-07f);
    }
    EXPECT_EQ(s.keys[0], -20.0f);
}

TEST(ParticleSorting, AgeModesAndPadding)
{
    // Oldest on top: a newborn (key 100) comes before one at 90 (key 10),
    // one past 100 clamps to key 0.
    const Sorted oldest = Sort({0, 0, 0}, {90.0f, 0.0f, 100.5f}, kParticleSortOldestOnTop);
    EXPECT_EQ(std::vector<uint32_t>(oldest.order.begin(), oldest.order.begin() + 3), (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_EQ(oldest.keys[2], 0.0f);
    const Sorted youngest = Sort({0, 0, 0}, {10.0f, 50.0f, 30.0f}, kParticleSortYoungestOnTop);
    EXPECT_EQ(std::vector<uint32_t>(youngest.order.begin(), youngest.order.begin() + 3),
              (std::vector<uint32_t>{1, 2, 0}));
    // Five particles fill eight entries, the last sorted one repeated.
    const Sorted five = Sort({0, 0, 0, 0, 0}, {1, 5, 2, 4, 3}, kParticleSortYoungestOnTop);
    ASSERT_EQ(five.order.size(), 8u);
    EXPECT_EQ(five.order, (std::vector<uint32_t>{1, 3, 4, 2, 0, 0, 0, 0}));
}

TEST(ParticleSorting, OutOfRangeModesLeaveTheListAlone)
{
    ParticleArrays* particles = ParticleArrays::Create();
    particles->SetCount(2);
    ParticleSortEntry entries[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    for (int32_t mode : {0, 4, -1, 65535})
    {
        SortParticlesForRendering(Matrix4x4f(), Matrix4x4f(), *particles, mode, entries);
        EXPECT_EQ(entries[0].index, 7u) << mode;
    }
    particles->Release();
}
} // namespace
