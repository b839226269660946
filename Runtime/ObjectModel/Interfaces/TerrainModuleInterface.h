#pragma once

// The terrain module as camera culling sees it: a step before culling (the
// terrain picks its patches and trees for the camera) and the scene nodes
// and world boxes it adds for that camera, culled as the fifth node set. The
// terrain module installs it in its slot (ModuleSlots.h); without it cameras
// cull no terrain.
//
// The terrain module also lists the scene's active wind zones for the
// particles' external forces, in the order of its wind zone list; without a
// terrain module (or before it lists any) there are none. It samples the
// height of terrain data placed at an origin for the navigation height
// query; without a terrain module there is no terrain height.
//
// Threading: main thread; SampleHeight also on the crowd's job threads, while
// no terrain changes.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

struct AABB;
class Camera;
class Object;
struct CullingSceneParams;
struct SceneNode;

// One active wind zone as the particles read it: its Transform's
// local-to-world matrix and its settings (mode 0 directional, 1 spherical).
struct WindZoneRecord
{
    Matrix4x4f localToWorld;
    int32_t m_Mode = 0;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() {}
    virtual void PreCull(Camera& camera, const CullingSceneParams& params) = 0;
    // Appends the camera's terrain nodes and their boxes.
    virtual void CollectCullingNodes(Camera& camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) = 0;
    // Writes up to `capacity` of the active wind zones into `records` (may
    // be null with capacity 0) and returns how many there are.
    virtual uint32_t GetWindZones(WindZoneRecord* records, uint32_t capacity) const
    {
        (void)records;
        (void)capacity;
        return 0;
    }
    // The height of `terrainData` (any object: only terrain data answers)
    // placed at `origin`, under the world position; false outside it.
    virtual bool SampleHeight(const Object* terrainData, const Vector3f& origin, const Vector3f& position,
                              float& outHeight) const
    {
        (void)terrainData;
        (void)origin;
        (void)position;
        (void)outHeight;
        return false;
    }
};
