#pragma once

// Two-dimensional gradient noise: improved noise (the 2002 form, with its
// reference permutation) in the plane z = 0. The raw value lies roughly in
// -1..1 and is 0 at every integer point; negative coordinates mirror the
// positive ones and the pattern repeats every 256 units. Pure; any thread.
//
// NaN and infinite coordinates give NaN, never an out-of-table index.
//
// The reference permutation is shared with the other gradient noises of the
// engine (the particles' noise field): 512 entries, the 256 of the
// permutation twice, so that an index up to 511 needs no wrap.

float PerlinNoise(float x, float y);

// The raw noise mapped to about 0..1 as every caller reads it:
// (n + 0.69) / 1.483, both constants floats, the division in double, the
// result stored as float (0.69 / 1.483 at integer points).
float PerlinNoiseNormalized(float x, float y);

constexpr int kPerlinPermutationSize = 512;
const int* GetPerlinPermutation();
