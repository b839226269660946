#pragma once

// The skin of one vertex: up to four bone influences, weights in descending
// order of importance; unused slots have weight 0 and bone index 0.

#include <cstdint>

struct BoneWeights4
{
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t boneIndex[4] = {0, 0, 0, 0};
};
