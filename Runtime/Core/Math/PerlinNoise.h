#pragma once

// Two-dimensional gradient noise: improved noise (the 2002 form, with its
// reference permutation) in the plane z = 0. The raw value lies roughly in
// -1..1 and is 0 at every integer point; negative coordinates mirror the
// positive ones and the pattern repeats every 256 units. Pure; any thread.
//
// NaN and infinite coordinates give NaN, never an out-of-table index.

float PerlinNoise(float x, float y);
