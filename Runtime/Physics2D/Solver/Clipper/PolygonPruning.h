#pragma once

// Vertex thinning of closed integer paths, applied by the composite collider
// to the clipper's merged outlines: vertices closer than a distance to a
// neighbour, or nearer than it to the line through their neighbours, are
// removed; a path left with fewer than three points becomes empty and stays
// in the list.
//
// Threading: free functions over the caller's lists; no shared state.
// Ownership: the output list is the caller's; the work ring is released
// before returning.

#include "Runtime/Physics2D/Solver/Clipper/PolygonClipperBase.h"

namespace orvex
{
// Output path i is the thinned input path i; the output list is resized to
// the input's count first. input and output may be the same list.
void PrunePolygons(const IntPolygons& input, IntPolygons& output, double distance);
void PrunePolygons(IntPolygons& polygons, double distance);
// Whether the middle one of the three points (along the axis on which p1 and
// p2 differ most) lies within sqrt(limit) of the line through the other two.
bool NearCollinear(const IntPoint& p1, const IntPoint& p2, const IntPoint& p3, double limit);
} // namespace orvex
