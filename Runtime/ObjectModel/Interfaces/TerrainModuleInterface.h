#pragma once

// The terrain module as camera culling sees it: a step before culling (the
// terrain picks its patches and trees for the camera) and the scene nodes
// and world boxes it adds for that camera, culled as the fifth node set. The
// terrain module installs it in its slot (ModuleSlots.h); without it cameras
// cull no terrain.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

struct AABB;
class Camera;
struct CullingSceneParams;
struct SceneNode;

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() {}
    virtual void PreCull(Camera& camera, const CullingSceneParams& params) = 0;
    // Appends the camera's terrain nodes and their boxes.
    virtual void CollectCullingNodes(Camera& camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) = 0;
};
