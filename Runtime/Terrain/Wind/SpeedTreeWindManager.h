#pragma once

// The one manager of every tree wind: the shared wind of each loaded wind
// asset (with a used-since-last-frame flag), the local winds that trees
// reached by a spherical zone own (pool records kept sorted by address), the
// global directional wind G (the directional zones' sum, computed at most
// once per manager time) and the manager time (the game time of the last
// update). Player-loop slot 57 calls Update with the game time; tree objects
// ask GetTreeWind when about to be drawn. Winds no renderer used since the
// last update only move their clock, so they resume without a jump.
//
// The manager, the pool "SpeedTreeLocalWind" and the two all-zero wind
// sheet hashes are made by one start-up entry (order 1) and freed at
// shutdown.
//
// Threading: main thread; nothing locks.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class SpeedTreeWindAsset;

// A tree's own copy of its wind while a spherical zone reaches it.
struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    uint8_t used = 0;
};

class SpeedTreeWindManager
{
public:
    struct Entry
    {
        SpeedTreeWind* wind;
        uint8_t used;
    };

    SpeedTreeWindManager();
    ~SpeedTreeWindManager();
    SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
    SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;

    // Registers the wind (advanced once, disabled, at the manager time);
    // nothing when it is registered.
    void AddWind(SpeedTreeWind& wind);
    void RemoveWind(SpeedTreeWind& wind);
    void Update(float time);
    // The wind the tree uses (its local one, or the asset's shared one, or
    // null when none blows); the tree's offsets advanced with it (zeroed for
    // null). `localWind` is the tree's local-wind pointer, taken and
    // released here.
    const SpeedTreeWind* GetTreeWind(TreeWindOffsets& offsets, SpeedTreeLocalWind*& localWind, const AABB& bounds,
                                     const SpeedTreeWind& assetWind);
    void ReleaseLocalWind(SpeedTreeLocalWind* record);

    float GetTime() const { return m_Time; }
    const Vector3f& GetGlobalWind();
    const dynamic_array<Entry>& GetEntries() const { return m_Winds; }
    const dynamic_array<SpeedTreeLocalWind*>& GetLocalWinds() const { return m_LocalWinds; }

private:
    void RefreshGlobalWind();
    Entry* FindEntry(const SpeedTreeWind& wind);

    dynamic_array<Entry> m_Winds;
    dynamic_array<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_GlobalWind{0.0f, 0.0f, 0.0f};
    float m_GlobalWindTime = 0.0f;
    bool m_GlobalWindValid = false;
    float m_Time = 0.0f;
};

// The process's manager; null before the start-up entry and after shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();

// Sets the wind from a vector: its direction and length, or (the current
// target direction, 0) when it is at most 1e-6 long or not finite.
void SetWindFromVector(SpeedTreeWind& wind, const Vector3f& vector);
// The sum of direction x main of the spherical zones that reach the box.
Vector3f SumSphericalWind(const AABB& box);

// The player-loop step of slot 57: Update with the game time.
void UpdateTreeWinds();
