#pragma once

// The draw order of a particle renderer's particles: a list of {particle
// index, key} entries ordered by the key (read as an unsigned 32-bit word,
// largest first), padded to a multiple of 4 with the last entry repeated so
// that the geometry kernels read it in groups of four. The storage itself is
// never reordered; the last entry is drawn on top.
//
// Keys: distance sort, the view depth capped at -2^-23 (farthest first;
// particles behind the camera all get the cap and come last); oldest on top,
// max(100 - age percent, 0); youngest on top, the age percent.
//
// Threading: runs inside a geometry job on the job's own list.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

class ParticleArrays;

struct ParticleSortEntry
{
    uint32_t index;
    uint32_t key;
};

// `entries` holds room for the particle count rounded up to 4. Mode 0 (or a
// mode outside the table) leaves the list alone.
void SortParticlesForRendering(const Matrix4x4f& particleToCamera, const Matrix4x4f& cameraToParticle,
                               const ParticleArrays& particles, int32_t sortMode, ParticleSortEntry* entries);
