#pragma once

// The human curve names: the 161 float-curve attributes that drive fixed
// slots of the human animation data, their 32-bit identifiers (the CRC-32 of
// the name) and the lookup from an identifier to its curve index. Indices
// 0..13 are the motion and root curves ("MotionT.x" .. "RootQ.w"); a float
// curve of the Animator whose attribute has an index above 13 makes a clip
// human motion.
//
// The table here holds the names that follow from the bone lists (motion,
// root, the four goals, the fingers, the translation degrees of freedom) at
// their indices; the 55 body muscle names (42..96) come with the human
// trait tables.
//
// Threading: the table is built on first use under a static initialiser
// and only read after that.

#include <cstdint>

constexpr int32_t kHumanCurveCount = 161;
constexpr int32_t kLastRootCurveIndex = 13;

// The curve index of the name whose identifier is `identifier`, or -1.
int32_t FindHumanCurveIndex(uint32_t identifier);
// The name of curve `index`, or null for an index without a name here.
const char* GetHumanCurveName(int32_t index);
