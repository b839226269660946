#pragma once

// The texture-sheet animation module (script class
// TextureSheetAnimationModule): for every particle one frame value in
// [0, 1) over a sheet of tilesX x tilesY frames, from "frameOverTime" at the
// particle's normalized age times "cycles" plus "startFrame" (drawn once per
// particle), wrapped; in single-row mode scaled into one row's share, the
// row fixed by "rowIndex" or drawn per particle. The module computes only
// that value; the renderer maps it to a tile and applies the channel mask
// and the flips stored here.
//
// Stored as "UVModule": "enabled" (aligned), "frameOverTime", "startFrame"
// ("MinMaxCurve"), "tilesX", "tilesY", "animationType", "rowIndex" (int),
// "cycles" (float), "uvChannelMask" (int), "flipU", "flipV" (float),
// "randomRow" (bool, aligned). Every read ends in CheckConsistency; script
// writes are stored unchanged and UpdateFrames copes with any value (a tile
// count below 1 counts as 1, a row outside the sheet is clamped into it).
//
// Threading: UpdateFrames runs in the renderer's geometry jobs and writes
// only its output; the module changes only while no job runs.

#include <cstdint>

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;

class UVModule : public ParticleSystemModule
{
public:
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    // 0 whole sheet, 1 single row.
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    bool randomRow = true;

    UVModule() { Reset(); }
    void Reset();
    // The limits every read applies.
    void CheckConsistency();

    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // One frame value per particle into `frames` (padded to a multiple of
    // four).
    void UpdateFrames(const ParticleArrays& particles, float* frames) const;
};

// v minus its floor, the floor taken from the nearest integer (ties to
// even), less one where that lies above v.
float SheetFraction(float v);
