/*
 * Keeps tree winds moving only while trees are drawn with them. GetTreeWind picks the wind for one
 * tree, flags it as used and moves the tree's offsets; the next Update gives the flagged winds a
 * new target from the active zones, advances them and clears the flags. A tree that a spherical
 * zone reaches gets a pool record of its own, which goes back once its wind has settled on the
 * global one again. The manager time changes at the end of Update, so calls between two updates
 * work with one time.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
SpeedTreeWindManager* s_Manager = nullptr;
PoolAllocator* s_LocalWindPool = nullptr;

void CreateWindModule(void*)
{
    if (s_LocalWindPool == nullptr)
        s_LocalWindPool = ORVEX_NEW(PoolAllocator, kMemTerrain, kMemTerrain, false, "SpeedTreeLocalWind",
                                    sizeof(SpeedTreeLocalWind), 16 * 1024, 16);
    if (s_Manager == nullptr)
        s_Manager = ORVEX_NEW(SpeedTreeWindManager, kMemTerrain);
    ComputeZeroWindHashes();
}

void DestroyWindModule(void*)
{
    // The manager goes first: its destructor runs the destructors of records that live in the
    // pool's blocks.
    if (s_Manager != nullptr)
        ORVEX_DELETE(s_Manager, kMemTerrain);
    s_Manager = nullptr;
    if (s_LocalWindPool != nullptr)
        ORVEX_DELETE(s_LocalWindPool, kMemTerrain);
    s_LocalWindPool = nullptr;
}

const StaticRegistration s_WindModuleEntry("SpeedTreeWind", CreateWindModule, DestroyWindModule, 1);

const AABB kZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
} // namespace

SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return s_Manager;
}

void SetWindFromVector(SpeedTreeWind& wind, const Vector3f& vector)
{
    const float length = Magnitude(vector);
    // Negated so that NaN lands here too. Keeping the target direction avoids a division by zero;
    // in the other branch (3, 0, 4) gives direction (0.6, 0, 0.8) and strength 5.
    if (!(length > 1e-6f) || !std::isfinite(length))
        wind.SetWind(wind.m_TargetDirection, 0.0f);
    else
        wind.SetWind(vector / length, length);
}

Vector3f SumSphericalWind(const AABB& box)
{
    return WindZoneList::SumWindByMode(box, kWindZoneSpherical);
}

SpeedTreeWindManager::SpeedTreeWindManager() : m_Winds(kMemTerrain), m_LocalWinds(kMemTerrain) {}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    // Local winds still held by trees go back with the pool.
    for (SpeedTreeLocalWind* record : m_LocalWinds)
        record->~SpeedTreeLocalWind();
    m_LocalWinds.clear();
}

SpeedTreeWindManager::Entry* SpeedTreeWindManager::FindEntry(const SpeedTreeWind& wind)
{
    for (Entry& entry : m_Winds)
        if (entry.wind == &wind)
            return &entry;
    return nullptr;
}

void SpeedTreeWindManager::AddWind(SpeedTreeWind& wind)
{
    if (FindEntry(wind) != nullptr)
        return;
    wind.Advance(false, m_Time);
    m_Winds.push_back(Entry{&wind, 0});
}

void SpeedTreeWindManager::RemoveWind(SpeedTreeWind& wind)
{
    if (Entry* entry = FindEntry(wind))
        m_Winds.erase(entry);
}

void SpeedTreeWindManager::RefreshGlobalWind()
{
    // The flag is needed because both times start at 0. Zones that change while the manager time
    // stands still do not show in the sum until it moves.
    if (m_GlobalWindValid && m_GlobalWindTime == m_Time)
        return;
    // Directional zones ignore the box, so an empty one at the origin serves.
    m_GlobalWind = WindZoneList::SumWindByMode(kZeroBox, kWindZoneDirectional);
    m_GlobalWindTime = m_Time;
    m_GlobalWindValid = true;
}

const Vector3f& SpeedTreeWindManager::GetGlobalWind()
{
    RefreshGlobalWind();
    return m_GlobalWind;
}

void SpeedTreeWindManager::Update(float time)
{
    RefreshGlobalWind();
    for (Entry& entry : m_Winds)
    {
        if (entry.used)
        {
            SetWindFromVector(*entry.wind, m_GlobalWind);
            entry.wind->Advance(true, time);
            entry.used = 0;
        }
        else
            entry.wind->m_LastTime = time;
    }
    for (SpeedTreeLocalWind* record : m_LocalWinds)
    {
        if (!record->used)
        {
            record->wind.m_LastTime = time;
            continue;
        }
        SetWindFromVector(record->wind, m_GlobalWind + SumSphericalWind(record->bounds));
        record->wind.Advance(true, time);
        record->used = 0;
    }
    m_Time = time;
}

const SpeedTreeWind* SpeedTreeWindManager::GetTreeWind(TreeWindOffsets& offsets, SpeedTreeLocalWind*& localWind,
                                                       const AABB& bounds, const SpeedTreeWind& assetWind)
{
    RefreshGlobalWind();
    const bool noGlobal = m_GlobalWind.x == 0.0f && m_GlobalWind.y == 0.0f && m_GlobalWind.z == 0.0f;
    Entry* shared = FindEntry(assetWind);
    const SpeedTreeWind* candidate = nullptr;
    if (shared != nullptr)
    {
        // At rest with no global wind the tree gets no shared wind and the entry stays unflagged;
        // a wind still dying down goes on being used.
        if (shared->wind->IsAtRest() && noGlobal)
            candidate = nullptr;
        else
        {
            shared->used = 1;
            candidate = shared->wind;
        }
    }

    const Vector3f spherical = SumSphericalWind(bounds);
    const bool reached = !(spherical.x == 0.0f && spherical.y == 0.0f && spherical.z == 0.0f);
    const SpeedTreeWind* selected = candidate;
    if (localWind == nullptr && reached && s_LocalWindPool != nullptr)
    {
        auto* record = new (s_LocalWindPool->AllocateBlock()) SpeedTreeLocalWind();
        record->bounds = bounds;
        // Copying the shared state lets the tree carry on from the motion it showed so far.
        if (shared != nullptr)
            record->wind = *shared->wind;
        else
        {
            record->wind.CopySerializedPart(assetWind);
            record->wind.Advance(true, m_Time);
        }
        // The target must be set before the settled test below: a copy of a settled shared wind
        // could otherwise match the global wind and be released at once.
        SetWindFromVector(record->wind, m_GlobalWind + spherical);
        // Kept sorted by address, since ReleaseLocalWind finds records by binary search; std::less
        // orders unrelated pointers, which a plain < does not promise.
        SpeedTreeLocalWind** at =
            std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), record, std::less<SpeedTreeLocalWind*>());
        m_LocalWinds.insert(at, record);
        localWind = record;
    }
    if (localWind != nullptr)
    {
        SpeedTreeLocalWind& record = *localWind;
        record.bounds = bounds;
        const SpeedTreeWind& wind = record.wind;
        // The gap between the global wind and this wind's target. Once it is at most 1e-5 long and
        // the wind has settled, the tree falls back to the shared wind chosen above.
        const Vector3f rest = m_GlobalWind - wind.m_TargetDirection * wind.m_TargetStrength;
        if (wind.IsSettled() && SqrMagnitude(rest) <= 1e-10f)
        {
            // Destroys the record, so the references into it must not be used afterwards.
            ReleaseLocalWind(localWind);
            localWind = nullptr;
        }
        else
        {
            record.used = 1;
            selected = &record.wind;
        }
    }
    AdvanceTreeWindOffsets(offsets, selected, m_Time);
    return selected;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* record)
{
    if (record == nullptr)
        return;
    // The record leaves the list before it is destroyed, because Update walks the list. It is
    // destroyed even when not found here, so each record may be released only once.
    SpeedTreeLocalWind** at =
        std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), record, std::less<SpeedTreeLocalWind*>());
    if (at != m_LocalWinds.end() && *at == record)
        m_LocalWinds.erase(at);
    record->~SpeedTreeLocalWind();
    if (s_LocalWindPool != nullptr)
        s_LocalWindPool->Deallocate(record);
}

void UpdateTreeWinds()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->Update(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}
