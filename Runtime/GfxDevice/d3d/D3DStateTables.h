#pragma once

// The engine's render-state values in the Direct3D family's numbering where
// Direct3D 11 and Direct3D 12 agree: blend factors for colour and alpha
// (engine 0..10) and the stencil comparisons (engine 0..8, never reversed).
// Each back end keeps its own default for a value past its table.
//
// Threading: constant tables.

#include <cstdint>

namespace d3dshared
{
constexpr uint8_t kColorFactorCount = 11;
constexpr uint8_t kComparisonCount = 9;
// ZERO 1, ONE 2, SRC_COLOR 3, INV_SRC_COLOR 4, SRC_ALPHA 5, INV_SRC_ALPHA 6,
// DEST_ALPHA 7, INV_DEST_ALPHA 8, DEST_COLOR 9, INV_DEST_COLOR 10,
// SRC_ALPHA_SAT 11.
constexpr uint8_t kColorFactor[kColorFactorCount] = {1, 2, 9, 3, 10, 5, 4, 7, 8, 11, 6};
constexpr uint8_t kAlphaFactor[kColorFactorCount] = {1, 2, 7, 5, 8, 5, 6, 7, 8, 11, 6};
// NEVER 1, LESS 2, EQUAL 3, LESS_EQUAL 4, GREATER 5, NOT_EQUAL 6,
// GREATER_EQUAL 7, ALWAYS 8.
constexpr uint8_t kStencilComparison[kComparisonCount] = {8, 1, 2, 3, 4, 5, 6, 7, 8};
} // namespace d3dshared
