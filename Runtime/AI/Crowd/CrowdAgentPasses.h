#pragma once

// The per-agent steps of the crowd frame that keep a corridor usable: its
// corners (at most four, the first off-mesh corner kept last), the length
// of the route they give, the check of the corridor's first polygons
// against the agent's filter with a local replan, the marking of agents
// whose destination must be requested again, and the corner and visibility
// step of walking agents.
//
// Threading: each call touches one agent and uses the caller's query; calls
// on different agents with different queries may run in parallel while the
// navmesh does not change. Ownership: none.

#include "Runtime/AI/Crowd/CrowdTypes.h"

namespace orvex
{
// The search box of an agent's position queries: (20 r, 15 r, 20 r).
Vector3f AgentSearchExtents(const CrowdAgent& agent);

NavMeshStatus FindCorners(CrowdAgent& agent, const NavMeshQuery& query);
float GetCornersPathLength(const CrowdAgent& agent);

// False when the agent lost its corridor: lostRef (possibly 0) and lostPos
// are where it is to be placed again.
bool ValidateAgentCorridor(CrowdAgent& agent, const QueryFilter& filter, NavMeshQuery& query, NavMeshPolyRef& lostRef,
                           Vector3f& lostPos);
// What becomes of an agent that lost its corridor.
void PlaceLostAgent(CrowdAgent& agent, NavMeshPolyRef ref, const Vector3f& pos);
// Validation, then the repath marking, of an agent not on a link.
void CheckAgentCorridor(CrowdAgent& agent, const QueryFilter& filter, NavMeshQuery& query);
void MarkAgentForRepath(CrowdAgent& agent);

// Corners, the remaining distance and the visibility shortcut of a walking
// agent.
void UpdateAgentCorners(CrowdAgent& agent, const QueryFilter& filter, const NavMeshQuery& query);
} // namespace orvex
