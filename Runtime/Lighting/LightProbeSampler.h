#pragma once

// What render nodes sample light probes through: the scene's light probes
// (the lightmap settings' probe set) and the ambient probe (the render
// settings').
//
// Least form: the engine has no light probe set or ambient probe yet, so a
// sampler holds no probes and node set-up leaves every node's probe sample
// at its cleared value (ambient only).
//
// Threading: read by node set-up jobs once initialised.

struct LightProbeSampler
{
    // From the lightmap settings' probes and the render settings' ambient
    // probe (none of either yet).
    void Initialize() { hasProbes = false; }
    bool HasProbes() const { return hasProbes; }

    bool hasProbes = false;
};
