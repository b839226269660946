#pragma once

// Linear blend skinning of stream-0 vertices on the CPU, the job body that
// applies blend shapes first, and the buffer-write job entry.
//
// SkinVertices picks one of nine kernels: positions, normals and tangents;
// positions and normals; positions only (tangents without normals take this
// one), each for 1, 2 or 4 bones per vertex; any other count skins nothing.
// Per vertex the skin matrix is the bone's matrix (1 bone) or the weighted
// element-wise sum of the bones' matrices (weights as stored: zero weights
// count, sums other than 1 scale the result). Position' = M (x, y, z, 1),
// normal' = M3x3 normal, tangent.xyz' = M3x3 tangent.xyz; nothing is
// renormalised. Each of the three is handled as a 16-byte group whose fourth
// float (the bytes after the position and after the normal, the tangent's w)
// is copied from the source; bytes of the vertex no group covers (a tangent
// the positions-only kernel does not turn, other channels of stream 0) are
// copied from the source too, so a mapped buffer is written whole.
// The last vertex goes through two stack buffers, so no 16-byte access
// reaches past either array. Influences: 1 bone int32_t index, 2 bones
// BoneWeights2, 4 bones BoneWeights4 (Runtime/Meshes/BoneWeights.h); the
// caller has checked every index against the bone count.
//
// DeformSkinnedMesh: waits the animator fence; with active blend shapes the
// source is blended into a temporary copy (TempAlloc), which is skinned or,
// without bones, copied out; with bones alone the source is skinned; with
// neither the source is copied, and with a cloth matrix the positions are
// turned by its 3x3 part.
//
// Threading: pure over the record's arrays; any thread.

#include "Runtime/GfxDevice/GpuSkinning.h"

void SkinVertices(const SkinMeshInfo& info);
// The kernels come in two widths with the same results: 256-bit AVX2 ones,
// chosen where the CPU has AVX2 (checked once), and the 128-bit SSE2 ones
// for every other CPU and for an output that overlaps its source.
// ForceBaselineSkinningKernels(true) keeps to the 128-bit ones (tests and
// benchmarks run both).
bool SkinningUsesWideKernels();
void ForceBaselineSkinningKernels(bool force);
void DeformSkinnedMesh(SkinMeshInfo& info);
// The buffer-write job: the mapped output (when set) becomes the output,
// then DeformSkinnedMesh; the record is released when releaseAfterJob.
void SkinMeshJob(void* info);
