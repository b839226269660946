/*
 * Compiles a set of child positions into a tree that EvaluateBlendTree can walk: the root sits in
 * slot 0 and its leaves follow. Everything is allocated from the caller's arena and linked through
 * OffsetPtr fields, so the arena has to outlive the tree. Kind 0 stops after its thresholds, while
 * the other kinds also get positions, magnitudes, pair tables and neighbour lists.
 */
#include "Runtime/Animation/Core/BlendTreeBuilding.h"

#include <cmath>

#include "Runtime/Animation/Core/BlobArray.h"

BlendTreeConstant* BuildBlendTree(uint32_t kind, const Vector2fRecord* positions, uint32_t n, uint32_t x, uint32_t y,
                                  BlobAllocator& arena)
{
    BlendTreeConstant* tree = arena.Construct<BlendTreeConstant>();
    BlendTreeNodeConstant* root = arena.Construct<BlendTreeNodeConstant>();
    if (tree == nullptr || root == nullptr || !BlobArray::Allocate(&arena, tree->m_NodeCount, tree->m_NodeArray, n + 1))
        return nullptr;
    tree->m_NodeArray[0].Set(root);
    root->m_BlendType = kind;
    root->m_BlendEventID = x;
    root->m_BlendEventYID = kind == 0 ? 0xFFFFFFFFu : y;
    BlobArray::Allocate(&arena, root->m_ChildCount, root->m_ChildIndices, n);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Slot 0 is the root, so child i is node i + 1. EvaluateBlendTree walks the nodes once in
        // ascending order and needs each child behind its parent.
        root->m_ChildIndices[i] = i + 1;
        BlendTreeNodeConstant* leaf = arena.Construct<BlendTreeNodeConstant>();
        leaf->m_ClipID = i % 2;
        tree->m_NodeArray[i + 1].Set(leaf);
    }
    if (kind == 0)
    {
        Blend1dDataConstant* data = BlobArray::AllocateRecord(&arena, root->m_Blend1dData);
        BlobArray::Allocate(&arena, data->m_ChildThresholdCount, data->m_ChildThresholdArray, n);
        // The thresholds are copied in the order given, without sorting. ComputeBlend1DWeights
        // expects them ascending, so the caller passes them that way.
        for (uint32_t i = 0; i < n; ++i)
            data->m_ChildThresholdArray[i] = positions[i].x;
        return tree;
    }
    Blend2dDataConstant* data = BlobArray::AllocateRecord(&arena, root->m_Blend2dData);
    BlobArray::Allocate(&arena, data->m_ChildPositionCount, data->m_ChildPositionArray, n);
    BlobArray::Allocate(&arena, data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, n);
    // The pair tables are square and indexed i + j * n, the layout PairTables reads back. With n =
    // 3 the pair from child 1 to child 2 is entry 7.
    BlobArray::Allocate(&arena, data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, n * n);
    BlobArray::Allocate(&arena, data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, n * n);
    BlobArray::Allocate(&arena, data->m_ChildNeighborListCount, data->m_ChildNeighborListArray, n);
    auto magnitude = [](const Vector2fRecord& v) { return std::sqrt(v.x * v.x + v.y * v.y); };
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2fRecord& a = positions[i];
        data->m_ChildPositionArray[i] = a;
        data->m_ChildMagnitudeArray[i] = magnitude(a);
        MotionNeighborList& list = data->m_ChildNeighborListArray[i];
        BlobArray::Allocate(&arena, list.m_NeighborCount, list.m_NeighborArray, n - 1);
        for (uint32_t j = 0, k = 0; j < n; ++j)
        {
            if (j != i)
                list.m_NeighborArray[k++] = j;
            const Vector2fRecord& b = positions[j];
            Vector2fRecord pair{b.x - a.x, b.y - a.y};
            float factor = 0.0f;
            if (kind == 2)
            {
                // Polar: the angle from a to b and their magnitudes' step,
                // over the mean magnitude.
                const float sum = magnitude(a) + magnitude(b);
                // Two over the sum is the reciprocal of the mean. Magnitudes 1 and 3 give 0.5, so
                // their step of 2 is stored as 1.
                factor = sum > 0.0f ? 2.0f / sum : 0.0f;
                const bool either = magnitude(a) == 0.0f || magnitude(b) == 0.0f;
                const float angle = either ? 0.0f : std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
                pair = Vector2fRecord{angle, (magnitude(b) - magnitude(a)) * factor};
            }
            else
            {
                // This holds the squared length. From (1, 0) to (3, 0) the pair is (2, 0) and the
                // factor 0.25; coincident positions get factor 0 instead of a division by zero.
                const float length = pair.x * pair.x + pair.y * pair.y;
                factor = length > 0.0f ? 1.0f / length : 0.0f;
            }
            data->m_ChildPairVectorArray[i + j * n] = pair;
            data->m_ChildPairAvgMagInvArray[i + j * n] = factor;
        }
    }
    return tree;
}
