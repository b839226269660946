#pragma once

// The skin of one vertex: up to four bone influences, weights in descending
// order of importance; unused slots have weight 0 and bone index 0. Stored
// as "BoneInfluence": the four weights, then the four bone indices.
//
// BoneWeights2 is the two-bone form derived from it: the first two weights
// renormalised to sum 1.

#include <cstdint>

struct BoneWeights4
{
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};
static_assert(sizeof(BoneWeights4) == 32, "a stored bone influence is 32 bytes");

struct BoneWeights2
{
    float weight[2] = {0.0f, 0.0f};
    int32_t boneIndex[2] = {0, 0};
};
