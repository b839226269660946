#pragma once

// The working memory an Animator keeps for its avatar between frames: the
// root transform that root motion accumulates, the feet kept for their
// stabilisation, the pivot between them and the first-evaluation flags. A
// blob of one record (no pointers), saved and restored by value with
// CopyBlob (BlobCopy.h) as the recorder and the playables do; never written
// to files. IntegrateRootMotion moves the root transform by one step of a
// motion's velocities.
//
// Threading: plain data, used by the thread that evaluates the Animator.
// Ownership: the allocator passed to CreateAvatarMemory owns the record.

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/ClipMotion.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

struct alignas(16) AvatarMemory
{
    math::xform m_AvatarX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Identity transforms, the pivot at the origin with weight 0.5, the first
// evaluation pending; null without memory.
AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator);

// m_AvatarX = (t, q, s) takes one step of `velocity`: t moves by the linear
// velocity times the step (times the human's scale when the avatar has a
// human skeleton), scaled by s and turned by q; q turns by the angular
// velocity over the step; s stays.
void IntegrateRootMotion(const AvatarConstant& avatar, const MotionVelocity& velocity, AvatarMemory& memory);
