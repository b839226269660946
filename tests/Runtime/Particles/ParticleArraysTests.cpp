/*
 * Checks the storage rules of the particle arrays: optional groups, reference counting, slot
 * copies and the exchange with script records. A group that is enabled late is filled with neutral
 * values for the particles already alive and follows the count from then on. Copies and script
 * records work on whichever groups are present. The arrays start with one reference, so every test
 * balances its references with Release and must not touch the pointer after the last one.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"

TEST(ParticleArrays, GroupsAllocatedForLivingParticlesStartNeutralAndResizeWithTheRest)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->SetCount(3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        arrays->startSize.x[i] = float(i + 1);
        arrays->rotation.z[i] = 0.5f;
    }
    // The count and the x sizes are set before the groups are enabled, so there are living slots
    // to fill. The new y and z sizes copy x (1, 2, 3) to keep particles uniform, and the axis of
    // rotation starts as +y.
    arrays->EnableAxisOfRotation();
    arrays->EnableAngularVelocity();
    arrays->Enable3DSize();
    arrays->EnableCustomData(1);
    arrays->SetExtraFloatStreams(2);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(arrays->axisOfRotation.y[i], 1.0f);
        EXPECT_EQ(arrays->axisOfRotation.x[i], 0.0f);
        EXPECT_EQ(arrays->angularVelocity.z[i], 0.0f);
        EXPECT_EQ(arrays->startSize.y[i], float(i + 1));
        EXPECT_EQ(arrays->startSize.z[i], float(i + 1));
        EXPECT_EQ(arrays->customData[1][3][i], 0.0f);
        EXPECT_EQ(arrays->auxiliary[1][i], 0.0f);
    }
    arrays->angularVelocity.z[2] = 7.0f;
    // Enabling 3D rotation restarts the angular velocity at zero, including the 7 just written
    // into the group that already existed, while the z rotation is kept.
    arrays->Enable3DRotation();
    EXPECT_EQ(arrays->angularVelocity.z[2], 0.0f);
    EXPECT_EQ(arrays->rotation.z[2], 0.5f);

    // Every present array follows the count; groups not present stay empty.
    arrays->SetCount(8);
    EXPECT_EQ(arrays->startSize.z.size(), 8u);
    EXPECT_EQ(arrays->customData[1][0].size(), 8u);
    EXPECT_EQ(arrays->customData[0][0].size(), 0u);
    EXPECT_EQ(arrays->initialVelocity.x.size(), 0u);
    EXPECT_EQ(arrays->customData[1][2][7], 0.0f);
    // Source first, destination second: slot 1 has size 2, and slot 6 is one of the slots the
    // larger count added.
    arrays->CopyParticle(1, 6);
    EXPECT_EQ(arrays->startSize.y[6], 2.0f);
    arrays->Reserve(64);
    EXPECT_GE(arrays->startSize.z.capacity(), 64u);
    EXPECT_GE(arrays->randomSeed.capacity(), 64u);
    arrays->SetTriggerBitsEnabled(true);
    EXPECT_EQ(arrays->triggerState.size(), 8u);
    arrays->SetTriggerBitsEnabled(false);
    // Switching the trigger bits off frees the memory, not just the elements.
    EXPECT_EQ(arrays->triggerState.capacity(), 0u);
    arrays->Release();
}

TEST(ParticleArrays, TheLastReferenceDestroysTheArraysFromAnyThread)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->SetCount(100);
    // Create hands out the first reference, this takes the second for the job.
    arrays->Retain();
    EXPECT_EQ(arrays->GetRefCount(), 2);
    // The system lets go first; the job that still reads the particles
    // destroys them on its worker.
    arrays->Release();
    std::thread job(
        [arrays]
        {
            float sum = 0.0f;
            for (float x : arrays->position.x)
                sum += x;
            EXPECT_EQ(sum, 0.0f);
            // The last use of the pointer. The sum has to be finished before it, and nothing may
            // follow the join.
            arrays->Release();
        });
    job.join();
}

TEST(ParticleArrays, CopyParticleTakesTrailsAndCustomDataButLeavesTheTriggerStateOfTheSlot)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->SetCount(2);
    arrays->EnableCustomData(0);
    arrays->SetTriggerBitsEnabled(true);
    arrays->hasTrailData = true;
    arrays->trailData.Reserve(2, -1);
    arrays->customData[0][2][1] = 4.5f;
    arrays->triggerState[1] = 1;
    arrays->trailData.count[1] = 1;
    arrays->trailData.newest[1] = 0;
    // Each slot owns maxPoints consecutive points, so slot 1's ring begins at 1 * maxPoints. Entry
    // 0 is the one marked as newest, which Newest(0) must find after the copy.
    arrays->trailData.points[1 * arrays->trailData.maxPoints] = ParticleTrailPoint{1.0f, 2.0f, 3.0f, 0.5f};
    arrays->CopyParticle(1, 0);
    EXPECT_EQ(arrays->customData[0][2][0], 4.5f);
    EXPECT_EQ(arrays->trailData.count[0], 1);
    EXPECT_EQ(arrays->trailData.Newest(0).y, 2.0f);
    EXPECT_EQ(arrays->triggerState[0], 0);
    arrays->Release();
}

TEST(ParticleArrays, ScriptRecordsReadMissingGroupsAsNeutralAndWriteLifetimesSafely)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->SetCount(1);
    arrays->startSize.x[0] = 2.0f;
    arrays->rotation.z[0] = 0.25f;
    // 25 percent of a life of 1 / 0.5 = 2 seconds has passed, so 1.5 seconds remain.
    arrays->agePercent[0] = 25.0f;
    arrays->invStartLifetime[0] = 0.5f;
    ManagedParticle record;
    record.angularVelocity = Vector3f(7.0f, 8.0f, 9.0f);
    arrays->ReadParticles(&record, 1, 0);
    EXPECT_EQ(record.axisOfRotation.y, 1.0f);
    EXPECT_EQ(record.startSize.z, 2.0f);
    EXPECT_EQ(record.rotation.x, 0.0f);
    EXPECT_EQ(record.rotation.z, 0.25f);
    // Without angular velocity the record keeps what it held.
    EXPECT_EQ(record.angularVelocity.y, 8.0f);
    EXPECT_FLOAT_EQ(record.remainingLifetime, 1.5f);
    EXPECT_FLOAT_EQ(record.startLifetime, 2.0f);
    EXPECT_EQ(record.auxiliary[1], 0.0f);

    arrays->SetTriggerBitsEnabled(true);
    arrays->triggerState[0] = 1;
    struct Case
    {
        float remaining;
        float lifetime;
        float age;
        float inverse;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Age is the elapsed share in percent: 3 left of 4 gives 100 x (1 - 3/4) = 25. For 9 left of 4
    // the formula gives -125, which is held at 0. A zero or infinite lifetime must yield age 0 and
    // an inverse of infinity or zero, never NaN.
    const Case cases[] = {
        {3.0f, 4.0f, 25.0f, 0.25f},
        // More left than the whole life: newly born.
        {9.0f, 4.0f, 0.0f, 0.25f},
        {1.0f, 0.0f, 0.0f, inf},
        {1.0f, inf, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        record.remainingLifetime = c.remaining;
        record.startLifetime = c.lifetime;
        arrays->WriteParticles(&record, 1, 0);
        EXPECT_FLOAT_EQ(arrays->agePercent[0], c.age) << c.remaining << " of " << c.lifetime;
        EXPECT_EQ(arrays->invStartLifetime[0], c.inverse) << c.remaining << " of " << c.lifetime;
        // Writing a record clears the slot's trigger state. It was set once before the loop, so
        // the first case is the one that shows the clearing.
        EXPECT_EQ(arrays->triggerState[0], 0);
    }
    // Groups that are not present are not written.
    EXPECT_EQ(arrays->axisOfRotation.x.size(), 0u);
    arrays->Release();
}
