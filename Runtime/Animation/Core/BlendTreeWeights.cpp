/*
 * Turns parameter values into clip weights by walking a blend tree from its root.
 * EvaluateBlendTree makes one forward pass over the nodes: an inner node looks up its parameters,
 * has its kind's function fill the shared child weight scratch array, and multiplies those shares
 * by its own weight into its children's slots. A leaf that ends up with a positive weight becomes
 * an output entry and adds to the blended duration. The freeform kinds share one scheme, in which
 * each child keeps the lowest influence found against its neighbours and the results are then
 * scaled to sum to 1.
 */
#include "Runtime/Animation/Core/BlendTreeWeights.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

bool IsZero(const Vector2fRecord& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

float Length(const Vector2fRecord& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float Dot(const Vector2fRecord& a, const Vector2fRecord& b)
{
    return a.x * b.x + a.y * b.y;
}

// The entry of a per-child table, 0 when the table is short.
template<class T>
T At(const OffsetPtr<T>& array, uint32_t count, uint32_t index)
{
    return index < count && !array.IsNull() ? array[index] : T();
}

// The neighbours of child i (none when the table is short).
const MotionNeighborList* Neighbours(const Blend2dDataConstant& data, uint32_t i)
{
    return i < data.m_ChildNeighborListCount && !data.m_ChildNeighborListArray.IsNull()
               ? &data.m_ChildNeighborListArray[i]
               : nullptr;
}

// Child i's band weight: `start`, lowered to each neighbour's influence; an
// influence below 0 makes it 0.
template<class Influence>
float WeighByNeighbours(const Blend2dDataConstant& data, uint32_t n, uint32_t i, float start, Influence influence)
{
    float weight = start;
    const MotionNeighborList* list = Neighbours(data, i);
    for (uint32_t k = 0; list != nullptr && k < list->m_NeighborCount; ++k)
    {
        const uint32_t j = list->m_NeighborArray[k];
        // Neighbour indices come from the tree's data. One at or beyond n would make the influence
        // read past the per-child arrays, so it is passed over.
        if (j >= n)
            continue;
        const float v = influence(j);
        if (v < 0.0f)
            return 0.0f;
        weight = std::min(weight, v);
    }
    return weight;
}

void Normalise(float* weights, uint32_t n)
{
    // Scales the weights to sum to 1, so 0.5 and 0.75 become 0.4 and 0.6. The test below is
    // written as a negation so that a NaN sum also takes the even split.
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    // A sum of 0 or below has no shares to divide: every child alike.
    if (!(sum > 0.0f))
    {
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i)
        weights[i] /= sum;
}

// The 2D freeform kinds read the pair tables at i + j * n.
struct PairTables
{
    const Blend2dDataConstant& data;
    uint32_t n;
    // The value for child i as seen against j. The order matters: swapping the two reads the
    // opposite vector.
    Vector2fRecord Vector(uint32_t i, uint32_t j) const
    {
        return At(data.m_ChildPairVectorArray, data.m_ChildPairVectorCount, i + j * n);
    }
    float Factor(uint32_t i, uint32_t j) const
    {
        return At(data.m_ChildPairAvgMagInvArray, data.m_ChildPairAvgMagInvCount, i + j * n);
    }
};

float PolarPairInfluence(const PairTables& pairs, const Vector2fRecord* positions, const Vector2fRecord* work,
                         bool pointIsZero, uint32_t i, uint32_t j)
{
    // Projects the point's offset from child i onto the step from i to j, in a space of angle and
    // scaled magnitude. The result is 1 at child i and falls to 0 at child j. For (1, 0) against
    // (0, 1) with the point halfway between them on the unit circle, g is pi/2, h is pi/4 and f is
    // 0, which gives 0.5.
    const Vector2fRecord pair = pairs.Vector(i, j);
    float g = pair.x;
    const float f = pair.y;
    const float m = pairs.Factor(i, j);
    float h = work[i].x;
    const float l = work[i].y;
    // A child at the origin has no direction, so the pair table holds no angle for it. The angle
    // between the point and the other child of the pair stands in.
    if (IsZero(positions[i]))
        g = work[j].x;
    else if (IsZero(positions[j]))
        g = work[i].x;
    else if (g == 0.0f || pointIsZero)
        h = g;
    return 1.0f - (f * (m * l) + g * h) / (g * g + f * f);
}

// The parameter's float value; false when the source lacks it.
bool FindParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    // Resolves the id in two steps: the id finds an entry in the value table, and that entry's
    // m_Index picks the slot in the float array. On failure `value` is left untouched.
    if (input.m_ValuesConstant == nullptr || input.m_Values == nullptr)
        return false;
    const int32_t found = FindValueIndex(input.m_ValuesConstant, id);
    if (found < 0)
        return false;
    const ValueConstant& constant = input.m_ValuesConstant->m_ValueArray[found];
    const ValueArray& values = *input.m_Values;
    if (constant.m_Type != kValueFloat || constant.m_Index >= values.m_FloatCount || values.m_FloatValues.IsNull())
        return false;
    value = values.m_FloatValues[constant.m_Index];
    return true;
}

// The span a leaf's clip plays: its muscle clip's, else its curves' range
// (0 without a clip).
float ClipLength(AnimationClip* const* clips, uint32_t clipCount, uint32_t clipID)
{
    AnimationClip* clip = clips != nullptr && clipID < clipCount ? clips[clipID] : nullptr;
    if (clip == nullptr)
        return 0.0f;
    if (const ClipMuscleConstant* muscle = clip->GetMuscleClip())
        return muscle->m_StopTime - muscle->m_StartTime;
    return clip->GetLength();
}

// The entries a node's kind writes: one per threshold or position, one per
// child for the direct kind.
uint32_t WeightCount(const BlendTreeNodeConstant& node)
{
    // EvaluateBlendTree compares this with the scratch capacity before computing, because the 1D
    // and 2D functions size their loops by these tables and not by m_ChildCount.
    switch (node.m_BlendType)
    {
    case 0:
        return node.m_Blend1dData.IsNull() ? 0 : node.m_Blend1dData->m_ChildThresholdCount;
    case 1:
    case 2:
    case 3:
        return node.m_Blend2dData.IsNull() ? 0 : node.m_Blend2dData->m_ChildPositionCount;
    default:
        return node.m_ChildCount;
    }
}

void ComputeDirectWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* weights)
{
    const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
    const uint32_t n = node.m_ChildCount;
    float total = 0.0f;
    for (uint32_t k = 0; k < n; ++k)
    {
        float value = 0.0f;
        // kNoClip doubles here as the mark for a child without a parameter, which then weighs 0.
        const uint32_t id = data != nullptr ? At(data->m_ChildBlendEventIDArray, data->m_ChildCount, k) : kNoClip;
        if (id == kNoClip || !FindParameter(input, id, value))
            value = 0.0f;
        weights[k] = value > 0.0f ? value : 0.0f;
        total += value;
    }
    // Scaling only ever shrinks: values 1 and 3 become 0.25 and 0.75, while 0.25 and 0.5 stay as
    // they are and leave the node's children below full weight.
    if (data != nullptr && data->m_NormalizedBlendValues && total > 1.0f)
        for (uint32_t k = 0; k < n; ++k)
            weights[k] /= total;
}
} // namespace

void ClearBlendWeights(float* weights, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = 0.0f;
}

void ComputeBlend1DWeights(const Blend1dDataConstant& data, float* w, float x)
{
    const uint32_t n = data.m_ChildThresholdCount;
    if (n == 0 || data.m_ChildThresholdArray.IsNull())
        return;
    const float* t = data.m_ChildThresholdArray.Get();
    // A parameter outside the thresholds is pulled to the nearest end, so the first or last child
    // then plays alone.
    const float clamped = std::min(std::max(x, t[0]), t[n - 1]);
    // Linear falloff from 1 at the child's own threshold to 0 at the neighbour's. With thresholds
    // 0, 1, 3 and x = 2, the second child gets (2 - 3) / (1 - 3) = 0.5, the third (2 - 1) / (3 -
    // 1) = 0.5 and the first 0. Equal thresholds would divide by zero.
    auto share = [clamped](float threshold, float neighbour)
    { return threshold == neighbour ? 1.0f : (clamped - neighbour) / (threshold - neighbour); };
    for (uint32_t i = 0; i < n; ++i)
    {
        // The end tests come first in both branches, so t[i + 1] and t[i - 1] are read only where
        // they exist.
        if (clamped >= t[i])
            w[i] = i + 1 == n ? 1.0f : (clamped <= t[i + 1] ? share(t[i], t[i + 1]) : 0.0f);
        else
            w[i] = i == 0 ? 1.0f : (clamped >= t[i - 1] ? share(t[i], t[i - 1]) : 0.0f);
    }
}

void ComputeBlend2DSimpleDirectionalWeights(const Blend2dDataConstant& data, float* w, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2fRecord* positions = data.m_ChildPositionArray.Get();
    if (n == 0 || positions == nullptr)
        return;
    ClearBlendWeights(w, n);
    if (n == 1)
    {
        w[0] = 1.0f;
        return;
    }
    const Vector2fRecord p{x, y};
    // The zero point has no direction to search by: the first child at the origin takes
    // everything, or all children share evenly when there is none.
    if (IsZero(p))
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsZero(positions[i]))
            {
                w[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            w[i] = 1.0f / float(n);
        return;
    }
    int32_t centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2fRecord& position = positions[i];
        if (IsZero(position))
        {
            // With a second child at the origin the function ends here, and all weights keep the 0
            // they were cleared to.
            if (centre >= 0)
                return;
            centre = int32_t(i);
            continue;
        }
        const float length = Length(position);
        const Vector2fRecord d{position.x / length, position.y / length};
        const float v = Dot(d, p);
        // The sign tells on which side of the child's direction the point lies; a and b collect
        // one side each. Within a side the largest projection wins, which is the smallest angle
        // because the point's length is common to all.
        const float c = d.x * y - d.y * x;
        if (c > 0.0f)
        {
            if (v > bestA)
            {
                bestA = v;
                a = int32_t(i);
            }
        }
        else if (v > bestB)
        {
            bestB = v;
            b = int32_t(i);
        }
    }
    float rest = 1.0f;
    const float det = a >= 0 && b >= 0 ? positions[a].x * positions[b].y - positions[a].y * positions[b].x : 0.0f;
    // Two directions on one line span no triangle with the centre: the
    // centre (or every child) takes all.
    if (det != 0.0f)
    {
        const Vector2fRecord& pa = positions[a];
        const Vector2fRecord& pb = positions[b];
        // Solves p = wa * pa + wb * pb. For pa = (1, 0), pb = (0, 1) and p = (0.25, 0.5) this
        // gives 0.25 and 0.5, leaving a rest of 0.25.
        const float wa = (pb.y * x - pb.x * y) / det;
        const float wb = (pa.x * y - pa.y * x) / det;
        rest = 1.0f - wa - wb;
        // The point lies away from the pair, on the far side of the origin. Neither direction gets
        // a share and the rest is capped at the full weight.
        if (rest > 1.0f)
            rest = 1.0f;
        else if (rest < 0.0f)
        {
            // Past the line joining the two positions the shares exceed 1 together, so they are
            // scaled back: p = (1, 1) in the case above gives 1 and 1, which become 0.5 each.
            w[a] = wa / (wa + wb);
            w[b] = wb / (wa + wb);
            rest = 0.0f;
        }
        else
        {
            w[a] = wa;
            w[b] = wb;
        }
    }
    // Without a centre child the rest is spread over all children, on top of what a and b already
    // hold, so the sum stays 1.
    if (centre >= 0)
        w[centre] = rest;
    else
        for (uint32_t i = 0; i < n; ++i)
            w[i] += rest / float(n);
}

void ComputeBlend2DFreeformDirectionalWeights(const Blend2dDataConstant& data, float* w, int32_t*, Vector2fRecord* work,
                                              float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2fRecord* positions = data.m_ChildPositionArray.Get();
    if (n == 0 || positions == nullptr)
        return;
    const Vector2fRecord p{x, y};
    const bool pointIsZero = IsZero(p);
    const float r = Length(p);
    for (uint32_t i = 0; i < n; ++i)
    {
        const float magnitude = At(data.m_ChildMagnitudeArray, data.m_ChildMagnitudeCount, i);
        const Vector2fRecord& position = positions[i];
        float angle = 0.0f;
        if (!pointIsZero && !IsZero(position))
        {
            // Rounding can push the quotient just outside -1 to 1, where acos returns NaN.
            const float cosine = std::min(std::max(Dot(position, p) / (Length(position) * r), -1.0f), 1.0f);
            angle = std::acos(cosine);
            // acos loses the turning direction. The cross product restores it, positive
            // counter-clockwise, to match the signed angles in the pair table.
            if (y * position.x - x * position.y < 0.0f)
                angle = -angle;
        }
        work[i] = Vector2fRecord{angle, r - magnitude};
    }
    // The loop above has to finish first, since PolarPairInfluence also reads the neighbour's
    // entry in `work`.
    const PairTables pairs{data, n};
    // The starting value falls with the angle to the point, from 1 when aligned to 0 when
    // opposite, and so caps the weight even for a child without neighbours.
    for (uint32_t i = 0; i < n; ++i)
        w[i] = WeighByNeighbours(data, n, i, 1.0f - std::fabs(work[i].x) / kPi,
                                 [&](uint32_t j)
                                 {
                                     const float h = PolarPairInfluence(pairs, positions, work, pointIsZero, i, j);
                                     return h <= 0.0f ? -1.0f : h;
                                 });
    Normalise(w, n);
}

void ComputeBlend2DFreeformCartesianWeights(const Blend2dDataConstant& data, float* w, int32_t*, Vector2fRecord* work,
                                            float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2fRecord* positions = data.m_ChildPositionArray.Get();
    if (n == 0 || positions == nullptr)
        return;
    for (uint32_t i = 0; i < n; ++i)
        work[i] = Vector2fRecord{x - positions[i].x, y - positions[i].y};
    const PairTables pairs{data, n};
    // Each influence is 1 at child i and 0 at neighbour j, measured along the line between them.
    // With i at (0, 0), j at (2, 0) and the point at (0.5, 0) it is 1 - (2 * 0.5) * 0.25 = 0.75.
    for (uint32_t i = 0; i < n; ++i)
        w[i] = WeighByNeighbours(
            data, n, i, 1.0f,
            [&](uint32_t j) { return j == i ? 1.0f : 1.0f - Dot(pairs.Vector(i, j), work[i]) * pairs.Factor(i, j); });
    Normalise(w, n);
}

void ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x,
                             float y)
{
    const Blend2dDataConstant* planar = node.m_Blend2dData.Get();
    switch (node.m_BlendType)
    {
    case 0:
        if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
            ComputeBlend1DWeights(*data, weights, x);
        break;
    case 1:
        if (planar != nullptr)
            ComputeBlend2DSimpleDirectionalWeights(*planar, weights, x, y);
        break;
    case 2:
        if (planar != nullptr)
            ComputeBlend2DFreeformDirectionalWeights(*planar, weights, workspace.m_NeighbourIndices,
                                                     workspace.m_WorkVectors, x, y);
        break;
    case 3:
        if (planar != nullptr)
            ComputeBlend2DFreeformCartesianWeights(*planar, weights, workspace.m_NeighbourIndices,
                                                   workspace.m_WorkVectors, x, y);
        break;
    default:
        // Direct nodes take their weights from the parameter source, which is not passed in here;
        // EvaluateBlendTree calls ComputeDirectWeights for them instead.
        ClearBlendWeights(weights, node.m_ChildCount);
        break;
    }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace* workspace, AnimationClip* const* clips, uint32_t clipCount)
{
    // The bound is inclusive, so m_Leaves needs m_MaxLeafCount + 1 entries. Leaves are written
    // only below the maximum, which keeps the last entry at its default.
    for (uint32_t i = 0; output.m_Leaves != nullptr && i <= output.m_MaxLeafCount; ++i)
        output.m_Leaves[i] = BlendClipEntry();
    output.m_Duration = 0.0f;
    const uint32_t nodeCount = tree.m_NodeCount;
    const OffsetPtr<BlendTreeNodeConstant>* nodes = tree.m_NodeArray.Get();
    // Without room for the tree's weights nothing plays.
    if (workspace == nullptr || nodes == nullptr || workspace->m_NodeCount < nodeCount || nodeCount == 0)
    {
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace->m_Weights;
    float* childWeights = workspace->m_ChildWeights;
    ClearBlendWeights(nodeWeights, nodeCount);
    nodeWeights[0] = 1.0f;
    float sum = 0.0f;
    uint32_t leaves = 0;
    uint32_t next = 0;
    // A single pass suffices only because children have higher indices than their parent: a node's
    // weight must be final when its index comes up. Nodes no parent reaches stay at 0.
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant* node = nodes[i].Get();
        if (node == nullptr)
            continue;
        const float weight = nodeWeights[i];
        if (node->m_ClipID != kNoClip)
        {
            if (weight > 0.0f && next < output.m_MaxLeafCount)
            {
                BlendClipEntry& entry = output.m_Leaves[next++];
                entry.m_Weight = weight;
                entry.m_ClipIndex = int32_t(node->m_ClipID);
                entry.m_ReciprocalDuration = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                entry.m_Mirror = node->m_Mirror;
                entry.m_CycleOffset = node->m_CycleOffset;
                // `leaves` counts skipped leaves too, so this index identifies the leaf within the
                // tree whichever other leaves are playing.
                entry.m_LeafIndex = leaves;
                output.m_Duration +=
                    std::fabs(ClipLength(clips, clipCount, node->m_ClipID) * node->m_Duration) * weight;
                sum += weight;
            }
            ++leaves;
            continue;
        }
        const uint32_t children = node->m_ChildCount;
        // The weight functions do no bounds check on their output, so both the child count and the
        // kind's own table size must fit the scratch array first.
        if (children == 0 || node->m_ChildIndices.IsNull() || children > workspace->m_NodeCount ||
            WeightCount(*node) > workspace->m_NodeCount)
            continue;
        float x = 0.0f, y = 0.0f;
        if (node->m_BlendType == 4)
            ComputeDirectWeights(*node, input, childWeights);
        else if (node->m_BlendType > 4)
            ClearBlendWeights(childWeights, children);
        // A parameter the source lacks leaves the weights as they were.
        else if (FindParameter(input, node->m_BlendEventID, x) &&
                 (node->m_BlendType == 0 || FindParameter(input, node->m_BlendEventYID, y)))
            ComputeBlendNodeWeights(*node, *workspace, childWeights, x, y);
        for (uint32_t k = 0; k < children; ++k)
        {
            const uint32_t child = node->m_ChildIndices[k];
            if (child < nodeCount)
                nodeWeights[child] = childWeights[k] * weight;
        }
    }
    // The sum is a weighted total, so with less than full weight it is divided back to an average:
    // one leaf of length 2 at weight 0.25 adds 0.5, and 0.5 / 0.25 restores 2. When nothing plays
    // the duration is 1, not 0.
    if (sum == 0.0f)
        output.m_Duration = 1.0f;
    else if (sum < 1.0f)
        output.m_Duration /= sum;
}
