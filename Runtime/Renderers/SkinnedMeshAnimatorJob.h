#pragma once

// The job data of a skinned mesh whose bones come from an Animator's
// skeleton: the renderer allocates it (label TempJobAlloc, the bones'
// skeleton nodes after the record) and schedules the animation module's job
// function (SetSkinnedMeshAnimationFunction, ModuleSlots.h) behind the
// Animator's pose fence; the job fills `output` and frees the data with
// FreeSkinnedMeshAnimatorJobData.
//
// Threading: filled on the main thread, then read and freed by the one job.
// Ownership: the job owns the data and one reference to the bind poses'
// mesh data; `output` belongs to the renderer's skinning record.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

class Object;
class SharedMeshData;

struct SkinnedMeshAnimatorJobData
{
    // The Animator whose pose is read.
    Object* animator = nullptr;
    // The avatar-skeleton node of each bone (boneCount entries) and of the
    // renderer's root bone.
    const uint16_t* boneNodeIndices = nullptr;
    uint16_t rootNodeIndex = 0;
    // One matrix per bone, or null; `bindPoseOwner` holds them for the job.
    const Matrix4x4f* bindPoses = nullptr;
    SharedMeshData* bindPoseOwner = nullptr;
    // The pose matrices are copied as they are.
    bool rawPose = false;
    Matrix4x4f* output = nullptr;
    int32_t boneCount = 0;
};

// A record with room for `boneCount` node indices (boneNodeIndices points
// there; writable through GetSkinnedMeshAnimatorJobNodes); null without
// memory.
SkinnedMeshAnimatorJobData* AllocateSkinnedMeshAnimatorJobData(int32_t boneCount);
uint16_t* GetSkinnedMeshAnimatorJobNodes(SkinnedMeshAnimatorJobData& data);
// Drops the bind poses' reference (the last frees the mesh data) and frees
// the record; accepts null.
void FreeSkinnedMeshAnimatorJobData(SkinnedMeshAnimatorJobData* data);
