#pragma once

// The scene culling jobs of one camera: the occlusion query of the static
// scene (one job, or six when there are at least three workers, merged into
// the static group's visible list) and the tests of the five node sets
// (CullingParameters.h): each set is cut into blocks (one block for the
// static set while occlusion is on, else at least 256 nodes a block, at most
// 16), every block filters its nodes (layer in the culling mask, a
// renderable, not pending removal, in the current level of detail, not
// shadows-only), tests their boxes against the frustum (or the occlusion
// result for dynamic nodes) and the layer cull distances, and a combine step
// packs the blocks' results so the visible indices stay ascending.
//
// A failed occlusion query turns occlusion off for every set of that culling.
//
// Threading: scheduled on the main thread; the jobs read the parameters and
// node sets and write only the visible lists, which the main thread reads
// after waiting on the out fence.

#include <cstdint>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Threads/JobFence.h"

class OcclusionModuleInterface;

void ScheduleSceneCullingJobs(JobFence& outFence, const JobFence& dependency, const CullingSceneParams& params,
                              CullingOutput& output);
void ScheduleOcclusionCullingJobs(JobFence& outFence, const CullingSceneParams& params, CullingOutput& output);

// The blocks of a node set of `count` nodes (1 for the static set while
// occlusion is on), for the current job system.
int32_t SceneCullingBlockCount(int32_t nodeSet, int32_t count, bool occlusion);
// 1 (fewer than three workers, one job asked for, or a statistics sink that
// watches the query) or 6.
int32_t OcclusionCullingJobCount(const CullingSceneParams& params);

// The node filter and the layer distance test of one node. The caster
// filter is the node filter that keeps shadows-only nodes.
bool PassesCullingNodeFilter(const CullingSceneParams& params, const SceneNode& node);
bool PassesShadowCasterNodeFilter(const CullingSceneParams& params, const SceneNode& node);
bool PassesLayerCullDistance(const CullingSceneParams& params, const SceneNode& node, const AABB& bounds);
// Whether the box lies entirely behind one of the planes.
bool IsBoxOutsidePlanes(const Plane* planes, int32_t planeCount, const AABB& bounds);
