/*
 * Checks blend tree child weights against hand-worked values, then checks that a controller with a
 * bad neighbour index is refused. The one-dimensional, simple directional and cartesian tests fill
 * a blend data record, call the weight function directly and compare its output buffer within
 * 1e-6. The direct blend test goes through a whole tree evaluation instead and reads the weights
 * back from the workspace. The arrays of these records are allocated from an arena local to the
 * test or helper, so that arena has to live as long as the data is used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Core/BlendTreeBuilding.h"
#include "Runtime/Animation/Core/BlendTreeWeights.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ControllerConstantCheck.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"

// The freeform kinds are checked against the formulas over grids of points
// from outside (tools/animation-blob controller, blend_weights.py); these
// cases are worked by hand.

namespace
{
// Two-dimensional blend data together with the arena that holds its arrays, so both last as long
// as each other. Tests that need more tables, such as neighbour lists, allocate them from the same
// arena.
struct Planar
{
    explicit Planar(const std::vector<Vector2fRecord>& points)
    {
        BlobArray::Allocate(&arena, data.m_ChildPositionCount, data.m_ChildPositionArray, uint32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            data.m_ChildPositionArray[int64_t(i)] = points[i];
    }
    std::vector<float> Simple(float x, float y)
    {
        // The -1 fill marks entries the weight function fails to write: no expected weight is
        // negative, so a skipped child shows up as a mismatch.
        std::vector<float> w(data.m_ChildPositionCount, -1.0f);
        ComputeBlend2DSimpleDirectionalWeights(data, w.data(), x, y);
        return w;
    }
    ChainedBlobAllocator arena;
    Blend2dDataConstant data;
};

void ExpectWeights(const std::vector<float>& got, const std::vector<float>& want)
{
    // The size check has to be fatal because the loop indexes both vectors by the size of the
    // first. It leaves only this helper, so the calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6f) << "child " << i;
}
} // namespace

TEST(BlendTreeWeights, OneDimensionalSharesBetweenTheSurroundingThresholds)
{
    struct Case
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> weights;
    };
    // Inside a segment the weight is the distance to the other threshold over the segment's
    // length: 1.5 between 0 and 2 gives (2 - 1.5) / 2 = 0.25 below and 0.75 above. Outside the
    // range the nearest end takes the full weight.
    const Case cases[] = {
        {{0.0f, 1.0f}, 0.25f, {0.75f, 0.25f}},
        {{0.0f, 1.0f}, -5.0f, {1.0f, 0.0f}},
        {{0.0f, 1.0f}, 5.0f, {0.0f, 1.0f}},
        {{-1.0f, 0.0f, 2.0f}, 1.5f, {0.0f, 0.25f, 0.75f}},
        // Equal thresholds both weigh 1.
        {{0.0f, 0.5f, 0.5f, 1.0f}, 0.5f, {0.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        ChainedBlobAllocator arena;
        Blend1dDataConstant data;
        BlobArray::Allocate(&arena, data.m_ChildThresholdCount, data.m_ChildThresholdArray,
                            uint32_t(c.thresholds.size()));
        for (size_t i = 0; i < c.thresholds.size(); ++i)
            data.m_ChildThresholdArray[int64_t(i)] = c.thresholds[i];
        std::vector<float> w(c.thresholds.size(), -1.0f);
        ComputeBlend1DWeights(data, w.data(), c.x);
        // Adds the sampled x to failures reported from inside the shared helper, which otherwise
        // name only the child.
        SCOPED_TRACE(c.x);
        ExpectWeights(w, c.weights);
    }
}

TEST(BlendTreeWeights, SimpleDirectionalSplitsBetweenNeighbouringDirectionsAndTheCentre)
{
    Planar withCentre({{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}});
    ExpectWeights(withCentre.Simple(0.0f, 0.0f), {0, 0, 0, 0, 1});
    ExpectWeights(withCentre.Simple(0.5f, 0.5f), {0.5f, 0.5f, 0, 0, 0});
    // The two directions take 0.25 each and the child at the origin takes the remaining 0.5.
    ExpectWeights(withCentre.Simple(0.25f, 0.25f), {0.25f, 0.25f, 0, 0, 0.5f});
    // Past the segment between the two directions they share by proportion.
    ExpectWeights(withCentre.Simple(-2.0f, -6.0f), {0, 0, 0.25f, 0.75f, 0});

    Planar ring({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    // At the origin no direction has a share, so the whole weight of 1 is split four ways.
    ExpectWeights(ring.Simple(0.0f, 0.0f), {0.25f, 0.25f, 0.25f, 0.25f});
    // Without a centre the rest is spread over every child.
    ExpectWeights(ring.Simple(0.25f, 0.25f), {0.375f, 0.375f, 0.125f, 0.125f});

    // With two children at the origin the expected result is 0 for every child, including the one
    // whose direction is sampled.
    Planar twoCentres({{1, 0}, {0, 0}, {0, 0}});
    ExpectWeights(twoCentres.Simple(0.5f, 0.0f), {0, 0, 0});
    Planar lone({{3, 4}});
    // A single child takes the full weight even when the sample is away from its position.
    ExpectWeights(lone.Simple(-1.0f, 2.0f), {1});
    // Opposite directions span nothing: the rest goes to every child.
    Planar line({{1, 0}, {-1, 0}});
    ExpectWeights(line.Simple(0.0f, 1.0f), {0.5f, 0.5f});
}

// Cartesian bands between two children; a sum of 0 (every band below 0)
// shares alike.
TEST(BlendTreeWeights, CartesianWithoutShareToDivideGivesEveryChildAlike)
{
    Planar corners({{0, 0}, {1, 0}});
    BlobArray::Allocate(&corners.arena, corners.data.m_ChildNeighborListCount, corners.data.m_ChildNeighborListArray,
                        2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        MotionNeighborList& list = corners.data.m_ChildNeighborListArray[i];
        // With two children, 1 - i makes each the only neighbour of the other.
        BlobArray::AllocateFilled(&corners.arena, list.m_NeighborCount, list.m_NeighborArray, 1, 1u - i);
    }
    // Pair (i, j) vector from i to j, factor 1 / |v|^2; at x = 5 both bands
    // fall below 0 on one side only: child 1 keeps 1, child 0 gets 0.
    BlobArray::Allocate(&corners.arena, corners.data.m_ChildPairVectorCount, corners.data.m_ChildPairVectorArray, 4);
    // The pair tables are indexed by i + j * count: entry 2 is the pair (0, 1) and entry 1 the
    // pair (1, 0).
    corners.data.m_ChildPairVectorArray[2] = Vector2fRecord{1, 0};
    corners.data.m_ChildPairVectorArray[1] = Vector2fRecord{-1, 0};
    BlobArray::AllocateFilled(&corners.arena, corners.data.m_ChildPairAvgMagInvCount,
                              corners.data.m_ChildPairAvgMagInvArray, 4, 1.0f);
    std::vector<float> w(2);
    std::vector<Vector2fRecord> work(2);
    std::vector<int32_t> neighbours(2);
    // Captures by reference, so a later change to the pair factors takes effect on the next call;
    // the weights are returned as a copy.
    auto cartesian = [&](float x, float y)
    {
        ComputeBlend2DFreeformCartesianWeights(corners.data, w.data(), neighbours.data(), work.data(), x, y);
        return w;
    };
    // Child 0 gets 1 - 0.25 = 0.75 and child 1 gets 1 - 0.75 = 0.25, which already add up to 1.
    ExpectWeights(cartesian(0.25f, 0.0f), {0.75f, 0.25f});
    ExpectWeights(cartesian(5.0f, 0.0f), {0.0f, 1.0f});
    // Steep factors put both bands below 0 midway: nothing to divide.
    corners.data.m_ChildPairAvgMagInvArray[1] = 3.0f;
    corners.data.m_ChildPairAvgMagInvArray[2] = 3.0f;
    // Each child is 0.5 away along its pair vector, so its band is 1 - 0.5 * 3 = -0.5, which
    // counts as 0.
    ExpectWeights(cartesian(0.5f, 0.0f), {0.5f, 0.5f});
}

// Direct children weigh their own parameters, clamped at 0; normalised
// values above a total of 1 are divided by it, negative ones included.
TEST(BlendTreeWeights, DirectChildrenTakeTheirParameters)
{
    struct Case
    {
        std::vector<float> values;
        bool normalised;
        std::vector<float> weights;
    };
    // In the third case the total is -0.5 + 0.8 + 0.9 = 1.2, so the positive weights are divided
    // by 1.2 rather than 1.7 and together exceed 1. The last case totals 0.75 and stays as it is.
    const Case cases[] = {
        {{0.8f, 0.7f}, true, {0.8f / 1.5f, 0.7f / 1.5f}},
        {{0.8f, 0.7f}, false, {0.8f, 0.7f}},
        {{-0.5f, 0.8f, 0.9f}, true, {0.0f, 0.8f / 1.2f, 0.9f / 1.2f}},
        {{0.25f, 0.5f}, true, {0.25f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        const uint32_t n = uint32_t(c.values.size());
        ChainedBlobAllocator arena;
        ValueArrayConstant* parameters = CreateValueArrayConstant(kValueFloat, n, arena);
        for (uint32_t i = 0; i < n; ++i)
            parameters->m_ValueArray[i].m_ID = 50 + i;
        ValueArray* values = CreateValueArray(*parameters, arena);
        for (uint32_t i = 0; i < n; ++i)
            values->m_FloatValues[i] = c.values[i];
        // A root over n leaves (clips 0 .. n - 1).
        BlendTreeConstant tree;
        BlobArray::Allocate(&arena, tree.m_NodeCount, tree.m_NodeArray, n + 1);
        BlendTreeNodeConstant* root = arena.Construct<BlendTreeNodeConstant>();
        root->m_BlendType = 4;
        BlobArray::Allocate(&arena, root->m_ChildCount, root->m_ChildIndices, n);
        BlendDirectDataConstant* direct = BlobArray::AllocateRecord(&arena, root->m_BlendDirectData);
        BlobArray::Allocate(&arena, direct->m_ChildCount, direct->m_ChildBlendEventIDArray, n);
        direct->m_NormalizedBlendValues = c.normalised;
        tree.m_NodeArray[0].Set(root);
        for (uint32_t i = 0; i < n; ++i)
        {
            // The root occupies node 0, so leaf i is node i + 1.
            root->m_ChildIndices[i] = i + 1;
            // These IDs must match the ones given to the parameters above; they tie child i to
            // value i.
            direct->m_ChildBlendEventIDArray[i] = 50 + i;
            BlendTreeNodeConstant* leaf = arena.Construct<BlendTreeNodeConstant>();
            leaf->m_ClipID = i;
            tree.m_NodeArray[i + 1].Set(leaf);
        }
        ArenaRecordAllocator records(arena);
        BlendTreeOutput* output = CreateBlendTreeOutput(n, records);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(n + 1, records);
        BlendTreeInput input;
        input.m_ValuesConstant = parameters;
        input.m_Values = values;
        EvaluateBlendTree(tree, input, *output, workspace, nullptr, 0);
        // The workspace holds one weight per node, so the root's entry is skipped to line the rest
        // up with the children.
        std::vector<float> got(workspace->m_Weights + 1, workspace->m_Weights + 1 + n);
        ExpectWeights(got, c.weights);
        // Leaves of weight 0 give no entry but keep their place.
        const BlendClipEntry& first = output->m_Leaves[0];
        // In the case that starts with -0.5, leaf 0 has no entry, so the first entry belongs to
        // leaf 1.
        EXPECT_EQ(first.m_LeafIndex, c.weights[0] > 0.0f ? 0u : 1u);
    }
}

// The freeform kinds index their pair tables by neighbour: a neighbour that
// is not one of the node's children fails the controller check.
TEST(BlendTreeWeights, TheCheckRefusesANeighbourOutsideTheChildren)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    const Vector2fRecord positions[] = {{0, 0}, {1, 0}, {0, 1}};
    BlendTreeConstant* tree = BuildBlendTree(2, positions, 3, 1, 2, arena);
    const BlendTreeConstant* trees[] = {tree};
    const StateConstant* states[] = {
        CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, trees, 1, 5, 5, 5, 0, true, records)};
    const StateMachineConstant* machines[] = {
        CreateStateMachineConstant(states, 1, 0, nullptr, 0, nullptr, 0, 1, records)};
    const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records)};
    ValueArrayConstant* parameters = CreateValueArrayConstant(kValueFloat, 2, arena);
    ControllerConstant* controller =
        CreateControllerConstant(layers, 1, machines, 1, parameters, CreateValueArray(*parameters, arena), records);
    // The unchanged controller has to pass first, so that the later refusal can only come from the
    // edited neighbour.
    EXPECT_EQ(CheckControllerConstant(*controller, 2), nullptr);
    // Three children have indices 0 to 2, which makes 3 the first value out of range. The edit is
    // made after the controller is built and relies on the controller referring to this same tree.
    tree->m_NodeArray[0]->m_Blend2dData->m_ChildNeighborListArray[1].m_NeighborArray[0] = 3;
    const char* problem = CheckControllerConstant(*controller, 2);
    // Stops the test before a null pointer is turned into a string.
    ASSERT_NE(problem, nullptr);
    // Looks for the word in the message so that a refusal for some other reason does not count.
    EXPECT_NE(std::string(problem).find("neighbour"), std::string::npos);
}
