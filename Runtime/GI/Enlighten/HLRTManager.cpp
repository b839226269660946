/*
 * Ties the engine's atlas bookkeeping to the kit's solve: the manager hands out systems that, once
 * their pending outputs are processed, flag their atlas slots for whoever reads the record. Each
 * system's destructor drops the references counted for it.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/GI/Enlighten/GIAtlasRecord.h"

AtlasedSystem::~AtlasedSystem()
{
    if (m_AtlasRecord != nullptr)
        for (int32_t output = 0; output < Enlighten::SolutionSpace::kOutputCount; ++output)
            m_AtlasRecord->m_ReferenceCount.fetch_sub(1);
}

void AtlasedSystem::UpdateOutputs()
{
    Enlighten::SolutionSpace* space = GetSolutionSpace();
    if (space == nullptr || !space->HasPendingOutputUpdates())
        return;
    space->ProcessPendingOutputUpdates();
    // Without a record the outputs are still processed; just the marks are skipped.
    if (m_AtlasRecord == nullptr)
        return;
    for (int32_t slot = 0; slot < Enlighten::SolutionSpace::kOutputCount; ++slot)
    {
        // An unwritten slot is marked dirty too, with m_Written at 0.
        m_AtlasRecord->m_Dirty[slot] = 1;
        m_AtlasRecord->m_Written[slot] = space->IsOutputWritten(slot) ? 1 : 0;
    }
}

HLRTManager::HLRTManager(const Enlighten::UpdateManagerProperties& properties, bool startWorker)
    : Enlighten::CpuUpdateManager(properties)
{
    if (startWorker)
        StartWorker();
}

void HLRTManager::Release()
{
    this->~HLRTManager();
    GEO_ALIGNED_FREE(this, "HLRTManager this");
}

void HLRTManager::Update()
{
    Enlighten::CpuUpdateManager::Update();
}

Enlighten::CpuSystem* HLRTManager::CreateSystem()
{
    return new ("AtlasedSystem") AtlasedSystem();
}
