#pragma once

// The precomputed GI data in memory: the systems whose data loaded
// completely, those loaded since the last commit, and their radiosity data
// by system hash; the same for probe sets, with each one's core record and
// probe positions. Owned by the realtime GI manager. Main thread.

#include <map>

#include "Runtime/GI/Enlighten/HashedSet.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

class ProbeSetPositions;

struct GIProbeSetData
{
    Enlighten::RadProbeSetCore* m_Core = nullptr;
    ProbeSetPositions* m_Positions = nullptr;
};

class GIDataCache
{
public:
    typedef std::map<Hash128, RadiosityData> SystemDataMap;
    typedef std::map<Hash128, GIProbeSetData> ProbeSetDataMap;

    GIDataCache() = default;
    ~GIDataCache();
    GIDataCache(const GIDataCache&) = delete;
    GIDataCache& operator=(const GIDataCache&) = delete;

    // The newly loaded systems and probe sets join the loaded ones.
    void Commit();
    // Frees the hash's data (when held) and drops it from both sets. The
    // hash is taken by value: a caller may name it by the cached entry's own
    // key, which the release frees.
    void ReleaseSystem(Hash128 hash);
    void ReleaseProbeSet(Hash128 hash);
    // Releases every cached system that `hasSystem` says the kit does not
    // hold.
    template<class HasSystem>
    void ReleaseUnusedSystems(HasSystem hasSystem)
    {
        HashedSet<HashedKey> unused(kMemTempAlloc);
        for (const auto& entry : m_SystemData)
            if (!hasSystem(entry.first))
                unused.Append(entry.first);
        for (const HashedKey& key : unused)
            ReleaseSystem(key.key);
    }
    // Releases everything.
    void ReleaseAll();

    HashedSet<HashedKey> m_LoadedSystems;
    HashedSet<HashedKey> m_NewSystems;
    SystemDataMap m_SystemData;
    HashedSet<HashedKey> m_LoadedProbeSets;
    HashedSet<HashedKey> m_NewProbeSets;
    ProbeSetDataMap m_ProbeSetData;
};
