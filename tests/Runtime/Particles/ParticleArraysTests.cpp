#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Particles/ParticleArrays.h"

TEST(ParticleArrays, GroupsAllocatedForLivingParticlesStartNeutralAndResizeWithTheRest)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->Resize(3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        arrays->startSize.x[i] = float(i + 1);
        arrays->rotation.z[i] = 0.5f;
    }
    arrays->AllocateAxisOfRotation();
    arrays->AllocateAngularVelocity();
    arrays->Allocate3DSize();
    arrays->AllocateCustomData(1);
    arrays->SetAuxiliaryCount(2);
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
    arrays->Allocate3DRotation();
    EXPECT_EQ(arrays->angularVelocity.z[2], 0.0f);
    EXPECT_EQ(arrays->rotation.z[2], 0.5f);

    // Every present array follows the count; groups not present stay empty.
    arrays->Resize(8);
    EXPECT_EQ(arrays->startSize.z.size(), 8u);
    EXPECT_EQ(arrays->customData[1][0].size(), 8u);
    EXPECT_EQ(arrays->customData[0][0].size(), 0u);
    EXPECT_EQ(arrays->initialVelocity.x.size(), 0u);
    EXPECT_EQ(arrays->customData[1][2][7], 0.0f);
    arrays->CopyParticle(1, 6);
    EXPECT_EQ(arrays->startSize.y[6], 2.0f);
    arrays->Reserve(64);
    EXPECT_GE(arrays->startSize.z.capacity(), 64u);
    EXPECT_GE(arrays->randomSeed.capacity(), 64u);
    arrays->SetTriggerState(true);
    EXPECT_EQ(arrays->triggerState.size(), 8u);
    arrays->SetTriggerState(false);
    EXPECT_EQ(arrays->triggerState.capacity(), 0u);
    arrays->Release();
}

TEST(ParticleArrays, TheLastReferenceDestroysTheArraysFromAnyThread)
{
    ParticleArrays* arrays = ParticleArrays::Create();
    arrays->Resize(100);
    arrays->Retain();
    EXPECT_EQ(arrays->GetRefCount(), 2);
    // The system lets go first; the job that still reads the particles
    // destroys them on its worker.
    arrays->Release();
    std::thread job([arrays] {
        float sum = 0.0f;
        for (float x : arrays->position.x)
            sum += x;
        EXPECT_EQ(sum, 0.0f);
        arrays->Release();
    });
    job.join();
}
