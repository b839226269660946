#pragma once

// What culling asks of the level-of-detail group managers, in their least
// form: one LODSelection per manager slot for a camera (the current level
// mask, fade mode and fade value of every group, indexed by the group index a
// scene node carries), and the managers to ask. Until the level-of-detail
// groups are built no manager exists: CollectLODGroupManagers gives one null
// entry (the global manager's slot), which culling turns into an all-zero
// selection, so every node of a level-of-detail group is culled. A test or a
// later module installs a collector.
//
// Threading: selections are made on the main thread and read by culling and
// node-preparation jobs.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Camera;
struct CullingSceneParams;

struct LODSelection
{
    // Per group index: the current level mask, the fade mode byte and the
    // fade value; `groupCount` entries each (index 0 is no group).
    const uint8_t* activeMasks = nullptr;
    const uint8_t* fadeModes = nullptr;
    const float* fadeValues = nullptr;
    int32_t groupCount = 0;
    // The manager that made the selection (its fade function), or null.
    const class LODGroupManager* manager = nullptr;
};

class LODGroupManager
{
public:
    virtual ~LODGroupManager() {}
    virtual LODSelection GetCameraLODData(const CullingSceneParams& params, Camera& camera, float deltaTime) = 0;
    virtual void PurgeStaleCameraData() {}
    // The fade of a node with `lodMask` in a group with the fade mode and
    // value.
    virtual float ComputeFade(uint8_t lodMask, uint8_t fadeMode, float fadeValue) const = 0;
};

typedef void (*LODGroupManagerCollector)(Camera& camera, dynamic_array<LODGroupManager*>& out, bool includeInactive);
// Null restores the least form.
void SetLODGroupManagerCollector(LODGroupManagerCollector collector);
// One entry per manager slot (entry 0 the global manager), null entries for
// slots without a manager.
void CollectLODGroupManagers(Camera& camera, dynamic_array<LODGroupManager*>& out, bool includeInactive);
