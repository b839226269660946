#pragma once

// Barycentric coordinates (u, v, 1 - u - v) of a point in the plane of a
// triangle: both are projected along the axis of the triangle normal's
// largest component (x, then y, then z on ties), and u and v are the signed
// areas of the sub-triangles opposite the first and second corners over the
// projected triangle's area. A degenerate triangle answers non-finite values.
//
// Threading: any thread.
//
// Where the pieces live (small graphics utilities): barycentrics
// Runtime/Core/Math/Barycentric.h, premultiplied opaque pixels
// Runtime/Textures/PremultiplyAlpha.h, the lighting settings record
// Runtime/Renderers/GISettings.h, the least line renderer
// Runtime/Renderers/LineRenderer.h (its width binding is registered for
// whichever class holds it), scene objects of a class `FindSceneObjectsOfType`
// (Runtime/ObjectModel/Object.h), the renderer bounds of a game object
// (Runtime/Renderers/Renderer.h).

#include "Runtime/Core/Math/Vector3.h"

Vector3f CalculateBarycentric(const Vector3f triangle[3], const Vector3f& point);
