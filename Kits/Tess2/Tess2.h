#pragma once

// Polygon tessellation over the system's GLU tessellator (libGLU needs no GL
// context). Contours of 2-component vertices are collected, then tessellated
// with the non-zero winding rule about the normal (0, 0, 1) into triangles
// only, each wound counter-clockwise (positive area, y up). The vertices are
// the inputs in the order they were added, followed by the points the
// tessellator created where edges cross. A tessellator error leaves an empty
// result.
//
// Threading: one tessellator is used by one thread at a time.

#include <cstdint>

struct Tess2Tessellator;

Tess2Tessellator* Tess2Create();
void Tess2Delete(Tess2Tessellator* tess);
// Appends a closed contour of `count` points (x, y pairs); it is copied.
void Tess2AddContour(Tess2Tessellator* tess, const float* xy, int32_t count);
// Tessellates every contour added so far; false (and an empty result) when
// the tessellator reports an error. The contours are consumed.
bool Tess2Tessellate(Tess2Tessellator* tess);
// The result of the last tessellation: 2 floats per vertex, 3 indices per
// triangle. Valid until the next call on the tessellator.
const float* Tess2GetVertices(const Tess2Tessellator* tess, int32_t& vertexCount);
const int32_t* Tess2GetElements(const Tess2Tessellator* tess, int32_t& triangleCount);
