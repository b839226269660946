#pragma once

// The operations that combine human poses: reset, copies, masking by a
// HumanPoseMask, composition and difference, weighting and weighted sums,
// override and additive blends, and left-right mirroring.
//
// A pose's transform parts are the body transform (m_RootX) and the four
// goal transforms; its value parts are the 55 body muscles, each hand's 20
// finger muscles and the eight translation degrees of freedom. Goal weights
// and hints, the look-at fields and the hands' other fields are left alone
// unless an operation says otherwise. Mask bits: 0 the body, 1 + m muscle m,
// 56-59 the goals, 60 and 61 the hands, 62 + i translation i.
//
// Threading: pure functions on caller-owned poses; no allocation.

#include "Runtime/Animation/Core/AnimationRecords.h"

void HumanPoseReset(HumanPose& pose);
// Value parts 0; transforms get position 0, rotation (0, 0, 0, 0) and scale 1.
void HumanPoseClearForSum(HumanPose& pose);
// The transforms (unless musclesOnly), the muscles, finger muscles and
// translations.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
// Bits 0-69 set, the rest clear.
void HumanPoseMaskFillAll(HumanPoseMask& mask);
bool HumanPoseMaskIsSet(const HumanPoseMask& mask, uint32_t bit);
// Every part whose bit is clear is reset (identity transform, 0 values).
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
// out = a composed with b; out = a relative to b; out = in scaled by w.
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float w);
// sum += w * pose (rotations in the hemisphere of the sum); the missing
// weight 1 - total (clamped to 0..1) is filled with the identity rotation.
void HumanPoseAccumulate(HumanPose& sum, const HumanPose& pose, float w);
void HumanPoseFinishSum(HumanPose& sum, float totalWeight);
// Override and additive blends of the masked parts; nothing for w <= 0.
void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, float w, const HumanPoseMask& mask);
void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, float w, const HumanPoseMask& mask);
// Left-right mirroring across the X = 0 plane, in place.
void HumanPoseMirror(HumanPose& pose);
