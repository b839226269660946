#pragma once

// What the device's GPU skinning operations (84-87 of GfxDevice.h) take:
// the per-mesh bone object a back end makes (GPUSkinningInfo, its base) and
// the bone matrices of one frame as the skinned-mesh code hands them over
// (SkinMeshJobData, also named SkinMeshInfo). The skinned-mesh code fills
// the record; the back ends read it, so it lives in the device layer.
//
// Threading: a record is filled by a job (the fence says when it is done)
// and read on the thread that owns the device.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

struct JobFence;

// The bone matrices of one skinned mesh. The device waits for `fence` (when
// set) before it reads, and hands the record to `release` (when set) once
// it has uploaded the matrices.
struct SkinMeshJobData
{
    JobFence* fence = nullptr;
    int32_t boneCount = 0;
    const Matrix4x4f* matrices = nullptr;
    void (*release)(const SkinMeshJobData* data) = nullptr;
};
typedef SkinMeshJobData SkinMeshInfo;

// A back end's bone object of one skinned mesh; the base only resets.
struct GPUSkinningInfo
{
    virtual ~GPUSkinningInfo() { boneCount = 0; }
    int32_t boneCount = 0;
};
