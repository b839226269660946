/*
 * Keeps the maps of loaded GI data in step with the hash sets that name them. Single releases take
 * a hash out of the map and both of its sets, and the bulk releases are built on them.
 */
#include "Runtime/GI/Enlighten/GIDataCache.h"

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

namespace
{
void MoveInto(HashedSet<HashedKey>& from, HashedSet<HashedKey>& to)
{
    for (const HashedKey& key : from)
        to.Append(key);
    from.Clear();
}
} // namespace

GIDataCache::~GIDataCache()
{
    ReleaseAll();
}

void GIDataCache::Commit()
{
    MoveInto(m_NewSystems, m_LoadedSystems);
    MoveInto(m_NewProbeSets, m_LoadedProbeSets);
}

void GIDataCache::ReleaseSystem(Hash128 hash)
{
    SystemDataMap::iterator at = m_SystemData.find(hash);
    if (at != m_SystemData.end())
    {
        at->second.Release();
        m_SystemData.erase(at);
    }
    m_LoadedSystems.Remove(hash);
    m_NewSystems.Remove(hash);
}

void GIDataCache::ReleaseProbeSet(Hash128 hash)
{
    ProbeSetDataMap::iterator at = m_ProbeSetData.find(hash);
    if (at != m_ProbeSetData.end())
    {
        // GIProbeSetData holds plain pointers and has no destructor, so both must be freed before
        // the erase drops them.
        FreeRadProbeSetCore(&at->second.m_Core);
        ProbeSetPositions::Destroy(at->second.m_Positions);
        m_ProbeSetData.erase(at);
    }
    m_LoadedProbeSets.Remove(hash);
    m_NewProbeSets.Remove(hash);
}

void GIDataCache::ReleaseAll()
{
    // begin() is asked for again each round because the release erases that very entry.
    while (!m_SystemData.empty())
        ReleaseSystem(m_SystemData.begin()->first);
    while (!m_ProbeSetData.empty())
        ReleaseProbeSet(m_ProbeSetData.begin()->first);
    // A hash can sit in a set without a map entry, and the loops above do not reach those.
    m_LoadedSystems.Clear();
    m_NewSystems.Clear();
    m_LoadedProbeSets.Clear();
    m_NewProbeSets.Clear();
}
