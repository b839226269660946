#pragma once

// CompressedAnimationCurve: a rotation curve of an animation clip in packed
// form (PackedBitVector.h): key times as delta-encoded hundredths of a
// second, key values as 32-bit quaternions, in-slopes then out-slopes as
// 6-bit floats (only the in-slopes when every out-slope equals its in-slope),
// the wrap modes and the path of the animated transform.
//
// Stored form ("CompressedAnimationCurve"): "m_Path", "m_Times", "m_Values",
// "m_Slopes", "m_PreInfinity", "m_PostInfinity".
//
// Decoding stays within the stored data: a curve gets as many keys as both
// the times and the values hold (a warning when they differ), slopes that are
// not stored are zero, and a packed vector whose bytes do not hold its items
// fails the decode with an error.
//
// Threading: plain values; one writer at a time.

#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class CompressedAnimationCurve
{
public:
    CoreString m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = kWrapClamp;
    int32_t m_PostInfinity = kWrapClamp;

    void CompressQuatCurve(const CoreString& path, const AnimationCurveQuat& curve);
    // Replaces `curve`'s keys and wrap modes and `path`; false (with an
    // error) when a packed vector is corrupt, leaving both unchanged.
    bool DecompressQuatCurve(CoreString& path, AnimationCurveQuat& curve) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
};
