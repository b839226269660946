#pragma once

// The two kernels of per-vertex tangents for normal mapping. A mesh's tangent
// pass zeroes one TangentAccumulator per vertex, adds the three corner
// contributions of every triangle (AccumulateTriangleTangents) to its
// corners' vertices, then turns each vertex's sum into its tangent
// (FinalizeVertexTangent).
//
// A triangle contributes its texture-space tangent and binormal, each of
// length |det| of its texture mapping (so a tiny texture area barely
// counts), weighted per corner by the corner's angle; collinear texture
// coordinates contribute nothing. The finished tangent is orthogonalised
// against the normal; w (+1 or -1) says whether the binormal runs along
// normal x tangent. A vertex without a usable tangent or binormal gets a
// frame built from the coordinate axes least aligned with its normal.
//
// All arithmetic is double precision. Pure functions: no state, no
// allocation, any thread.

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

struct TangentAccumulator
{
    double tangent[3] = {0.0, 0.0, 0.0};
    double binormal[3] = {0.0, 0.0, 0.0};
};

// The contribution of the triangle (positions[i], uvs[i]) to each corner.
void AccumulateTriangleTangents(const Vector3f positions[3], const Vector2f uvs[3], TangentAccumulator corners[3]);

// The tangent (x, y, z unit length or zero; w = +1 or -1) of a vertex with
// the accumulated sums and unit normal.
Vector4f FinalizeVertexTangent(const TangentAccumulator& accumulated, const Vector3f& normal);
