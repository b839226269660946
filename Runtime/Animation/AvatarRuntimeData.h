#pragma once

// The evaluation data an Animator keeps for its avatar: the avatar constant
// in use, the per-step input, the output (animated values, poses, root
// motion, human poses), the root record (the avatar memory) and the
// workspace, with a ready flag. Made and freed as one set through the
// Animator's blob allocator.
//
// Threading: made and freed on the main thread; the evaluation job writes
// the records' contents. Ownership: the records belong to the allocator
// passed in; the constant is borrowed from its avatar.

#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/AvatarMemory.h"

struct AvatarRuntimeData
{
    const AvatarConstant* m_AvatarConstant = nullptr;
    AvatarInput* m_AvatarInput = nullptr;
    AvatarOutput* m_AvatarOutput = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarWorkspace* m_AvatarWorkspace = nullptr;
    bool m_Ready = false;
};

// The records for `avatar` (the output with the skeleton poses unless
// `humanOnly`); false with `data` left empty when any cannot be made.
bool CreateAvatarRuntimeData(const AvatarConstant& avatar, bool humanOnly, BlobAllocator& allocator,
                             AvatarRuntimeData& data);
// Frees every record (null ones skipped) and marks the data not ready.
void DestroyAvatarRuntimeData(AvatarRuntimeData& data, BlobAllocator& allocator);
