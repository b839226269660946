#pragma once

// The human curve names: the 161 float-curve attributes that drive fixed
// slots of the human animation data, their 32-bit identifiers (the CRC-32 of
// the name) and the lookup from an identifier to its curve index. Indices
// 0..13 are the motion and root curves ("MotionT.x" .. "RootQ.w"); a float
// curve of the Animator whose attribute has an index above 13 makes a clip
// human motion.
//
// In index order: motion and root (0..13), the four goals (14..41), the 55
// body muscle names of the human trait (42..96), the fingers of each hand
// ("LeftHand.Thumb.1 Stretched" .. , 97..136) and the translation degrees
// of freedom ("SpineTDOF.x" .. , 137..160).
//
// Also the 103 predefined value names ("T", "Q", ... "GravityWeight" at 43,
// ... "DynamicCurve") with their CRC-32 identifiers.
//
// Threading: the curve table is built once, by InitializeHumanCurveNames
// (the animator class start-up) or the first lookup, under a static
// initialiser; the predefined identifiers on the first GetPredefinedNameID
// (std::call_once). Both are only read after that; the storage is static,
// so ReleaseHumanCurveNames has nothing to free.

#include <cstdint>

constexpr int32_t kHumanCurveCount = 161;
constexpr int32_t kLastRootCurveIndex = 13;
constexpr int32_t kPredefinedNameCount = 103;

void InitializeHumanCurveNames();
void ReleaseHumanCurveNames();

// The curve index of the name whose identifier is `identifier`, or -1.
int32_t FindHumanCurveIndex(uint32_t identifier);
// The name of curve `index`, or null outside 0..160.
const char* GetHumanCurveName(int32_t index);
// The identifier of predefined name `index` (0 outside 0..102) and its name
// (null outside).
uint32_t GetPredefinedNameID(int32_t index);
const char* GetPredefinedName(int32_t index);
