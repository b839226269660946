/*
 * Blends the inputs of a layered animation graph into one node state, where each input is a layer
 * with its own weight, additive flag, body mask, value mask and root-motion switch. Allocation
 * builds a node state and masks per layer from the bindings and, when present, the controller
 * constant; evaluation reads them, so it relies on allocation having run. Each contributing layer
 * is evaluated into its own state, cut down by its masks and blended onto the output in input
 * order. Those layer states persist between evaluations and serve as the fallback values of the
 * next one.
 */
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"

#include "Runtime/Animation/Core/HumanPoseOps.h"

namespace
{
constexpr uint32_t kLeftHandBit = 1u << 28, kRightHandBit = 1u << 29;

const LayerConstant* ControllerLayer(const ControllerConstant* controller, uint32_t index)
{
    // The bounds check matters because callers pass mixer input indices, and the mixer may have
    // more inputs than the controller has layers; such an input gets null and is treated as having
    // no mask.
    if (controller == nullptr || index >= controller->m_LayerCount || controller->m_LayerArray.IsNull())
        return nullptr;
    return controller->m_LayerArray[index].Get();
}

const SkeletonMask* LayerSkeletonMask(const LayerConstant* layer)
{
    return layer != nullptr && !layer->m_SkeletonMask.IsNull() ? layer->m_SkeletonMask.Get() : nullptr;
}

bool MaskIsEmpty(const SkeletonMask* mask)
{
    return mask == nullptr || mask->m_Count == 0 || mask->m_Data.IsNull();
}

// Blends one evaluated layer onto the accumulated output: first the value array, then the motion
// output, then the human pose. The layer's value mask must already be cut down by the caller, as
// no skeleton mask is applied here.
void LayerBlend(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                AnimationNodeOutput& output, const AnimationNodeState& layer, float weight, bool additive,
                bool rootMotion, const HumanPoseMask& bodyMask)
{
    AnimationNodeState& state = *output.m_State;
    // Without defaults, the output's current values stand in for them, so the blend has a valid
    // reference array in either case.
    const ValueArray* defaults = GetEvaluationDefaults(constant, input);
    ValueArrayLayerBlend(defaults != nullptr ? *defaults : *state.m_Values, *layer.m_Values, *layer.m_ValuesMask, weight,
                         additive, *state.m_Values, *state.m_ValuesMask);
    // An additive layer leaves the motion output untouched. Root motion is blended only if the
    // graph has it and the caller allowed it for this layer, while the human part depends on
    // m_IsHuman alone.
    const bool motion = constant.m_HasRootMotion || constant.m_IsHuman;
    if (!additive && motion && state.m_MotionOutput != nullptr && layer.m_MotionOutput != nullptr)
        MotionOutputBlend(*state.m_MotionOutput, *layer.m_MotionOutput, weight, constant.m_HasRootMotion && rootMotion,
                          constant.m_IsHuman, bodyMask);
    if (!constant.m_IsHuman || state.m_HumanPose == nullptr || layer.m_HumanPose == nullptr)
        return;
    // The hand bits are dropped on a copy, after the motion blend has used the full body mask. A
    // missing avatar or human counts as having neither hand.
    HumanPoseMask mask = bodyMask;
    const Human* human = constant.m_Avatar != nullptr && !constant.m_Avatar->m_Human.IsNull()
                             ? constant.m_Avatar->m_Human.Get()
                             : nullptr;
    if (human == nullptr || !human->m_HasLeftHand)
        mask.word1 &= ~kLeftHandBit;
    if (human == nullptr || !human->m_HasRightHand)
        mask.word1 &= ~kRightHandBit;
    auto blend = additive ? HumanPoseAddMasked : HumanPoseBlendMasked;
    blend(*state.m_HumanPose, *layer.m_HumanPose, weight, mask);
    if (state.m_HumanPoseBase != nullptr && layer.m_HumanPoseBase != nullptr && (mask.word0 & 1u) != 0)
        blend(*state.m_HumanPoseBase, *layer.m_HumanPoseBase, weight, mask);
}
} // namespace

// Sets every described slot of the mask to whether the skeleton mask lets the layer write it.
// Float slots always pass, and an empty skeleton mask passes everything.
void ApplySkeletonMask(const ValueArrayConstant& constant, const SkeletonMask* skeletonMask, ValueArrayMask& mask)
{
    const bool open = MaskIsEmpty(skeletonMask);
    for (uint32_t i = 0; i < constant.m_Count; ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        bool allowed = open || value.m_Type == kValueFloat;
        // Any element with positive weight and a matching path hash is enough, so a zero-weight
        // duplicate does not block a slot. A value with ID 0 matches no particular path: it passes
        // as soon as one element has positive weight. With an open mask the loop is never entered,
        // which keeps a null skeletonMask from being dereferenced.
        for (uint32_t e = 0; !allowed && e < skeletonMask->m_Count; ++e)
        {
            const SkeletonMaskElement& element = skeletonMask->m_Data[e];
            allowed = element.m_Weight > 0.0f && (value.m_ID == 0 || element.m_PathHash == value.m_ID);
        }
        auto store = [&](OffsetPtr<bool>& flags, uint32_t count)
        {
            // Slots past the mask's own count for that type are ignored instead of written out of
            // bounds.
            if (value.m_Index < count)
                flags[value.m_Index] = allowed;
        };
        switch (value.m_Type)
        {
        case kValueFloat:
            store(mask.m_FloatValues, mask.m_FloatCount);
            break;
        case kValueInt:
            store(mask.m_IntValues, mask.m_IntCount);
            break;
        case kValuePosition:
            store(mask.m_PositionValues, mask.m_PositionCount);
            break;
        case kValueQuaternion:
            store(mask.m_QuaternionValues, mask.m_QuaternionCount);
            break;
        case kValueScale:
            store(mask.m_ScaleValues, mask.m_ScaleCount);
            break;
        default:
            break;
        }
    }
}

// Decides per layer whether its root motion may reach the output. The starting answer is yes for
// layer 0 and no for the others; a non-empty skeleton mask overrides it through its entry for the
// root-motion bone.
void ApplyRootMotionMask(const AvatarConstant* avatar, const ControllerConstant& controller, uint8_t* rootMotion,
                         uint32_t count)
{
    // Stays 0 when there is no avatar or no usable root-motion bone, so the search below then
    // looks for an element whose path hash is 0.
    uint32_t root = 0;
    if (avatar != nullptr && avatar->m_RootMotionBoneIndex >= 0 && !avatar->m_AvatarSkeleton.IsNull())
    {
        const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
        if (uint32_t(avatar->m_RootMotionBoneIndex) < skeleton.m_IDCount && !skeleton.m_ID.IsNull())
            root = skeleton.m_ID[uint32_t(avatar->m_RootMotionBoneIndex)];
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        rootMotion[i] = i == 0 ? 1 : 0;
        const SkeletonMask* mask = LayerSkeletonMask(ControllerLayer(&controller, i));
        if (MaskIsEmpty(mask))
            continue;
        for (uint32_t e = 0; e < mask->m_Count; ++e)
        {
            // The first matching element decides, unlike in ApplySkeletonMask. If none matches,
            // the starting value stands: a mask on layer 1 that doesn't list the bone leaves it at
            // 0.
            if (mask->m_Data[e].m_PathHash != root)
                continue;
            rootMotion[i] = mask->m_Data[e].m_Weight > 0.0f ? 1 : 0;
            break;
        }
    }
}

void AnimationLayerMixerPlayable::SyncLayerRecords()
{
    // Records only grow, so settings survive when the input count drops. Growing may move them, so
    // don't hold a pointer from GetLayer across a change of inputs.
    if (m_Layers.size() < GetInputCount())
        m_Layers.resize_with_value(GetInputCount(), LayerRecord());
}

bool AnimationLayerMixerPlayable::SetInput(Playable* playable, int32_t port)
{
    const bool set = AnimationPlayable::SetInput(playable, port);
    SyncLayerRecords();
    return set;
}

void AnimationLayerMixerPlayable::SetInputWeight(int32_t port, float weight)
{
    AnimationPlayable::SetInputWeight(port, weight);
    SyncLayerRecords();
    // A negative port turns into a huge unsigned index and finds no record. A negative or NaN
    // weight leaves the record's weight as it was.
    if (LayerRecord* layer = GetLayer(uint32_t(port)); layer != nullptr && weight >= 0.0f)
        layer->m_Weight = weight;
}

AnimationLayerMixerPlayable::LayerRecord* AnimationLayerMixerPlayable::GetLayer(uint32_t index)
{
    SyncLayerRecords();
    return index < m_Layers.size() ? &m_Layers[index] : nullptr;
}

const AnimationLayerMixerPlayable::LayerRecord* AnimationLayerMixerPlayable::GetLayer(uint32_t index) const
{
    return index < m_Layers.size() ? &m_Layers[index] : nullptr;
}

AnimationNodeState* AnimationLayerMixerPlayable::GetLayerState(uint32_t index) const
{
    return index < m_LayerStates.size() ? m_LayerStates[index] : nullptr;
}

const ValueArrayMask* AnimationLayerMixerPlayable::GetLayerMask(uint32_t index) const
{
    return m_LayerMasks != nullptr && index < m_AllocatedLayerCount ? m_LayerMasks[index] : nullptr;
}

bool AnimationLayerMixerPlayable::GetLayerRootMotion(uint32_t index) const
{
    return m_LayerRootMotion != nullptr && index < m_AllocatedLayerCount && m_LayerRootMotion[index] != 0;
}

// The record's weight decides whether a layer reports events, and the input weight scales them.
// With an incoming weight of 0.5 and an input weight of 0.5, the source is asked to collect at
// 0.25.
void AnimationLayerMixerPlayable::CollectEvents(float weight, dynamic_array<AnimationEventRequest>& events)
{
    for (uint32_t i = 0; i < GetInputCount(); ++i)
    {
        const LayerRecord* layer = GetLayer(i);
        if (layer == nullptr || !(layer->m_Weight > 0.0f))
            continue;
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->CollectEvents(float(double(weight) * double(GetInputWeight(int32_t(i)))), events);
    }
}

void AnimationLayerMixerPlayable::AllocateMemory(const AnimationBindingSet& bindings)
{
    if (IsMemoryAllocated() || bindings.m_ValueConstant == nullptr)
        return;
    SyncLayerRecords();
    const uint32_t n = GetInputCount();
    ChainedBlobAllocator& arena = GetAllocator();
    m_LayerStates.resize_with_value(n, nullptr);
    for (uint32_t j = 0; j < n; ++j)
        m_LayerStates[j] = CreateAnimationNodeState(*bindings.m_ValueConstant, bindings.m_HasRootMotion,
                                                    bindings.m_IsHuman, bindings.m_SinglePose, arena);
    m_LayerMasks = arena.Construct<ValueArrayMask*>(n);
    m_LayerRootMotion = arena.Construct<uint8_t>(n);
    // Stays 0 if either array could not be constructed, which makes the mask and root-motion
    // getters answer null and false for every index.
    m_AllocatedLayerCount = m_LayerMasks != nullptr && m_LayerRootMotion != nullptr ? n : 0;
    for (uint32_t j = 0; j < m_AllocatedLayerCount; ++j)
    {
        // Seeds the layer's values with the defaults, because the first evaluation already reads
        // them as fallback values.
        if (m_LayerStates[j] != nullptr && bindings.m_DefaultValues != nullptr)
            ValueArrayCopy(*bindings.m_DefaultValues, *m_LayerStates[j]->m_Values);
        m_LayerMasks[j] = CreateValueArrayMask(*bindings.m_ValueConstant, arena);
        if (m_LayerMasks[j] == nullptr)
            continue;
        if (m_ControllerConstant != nullptr)
        {
            const LayerConstant* layer = ControllerLayer(m_ControllerConstant, j);
            // Points into the controller constant rather than copying, so that constant must
            // outlive the use of this record.
            m_Layers[j].m_BodyMask = layer != nullptr ? &layer->m_BodyMask : nullptr;
            // Filled first because ApplySkeletonMask writes only the slots the value constant
            // describes.
            ValueArrayMaskFill(*m_LayerMasks[j], 1);
            ApplySkeletonMask(*bindings.m_ValueConstant, LayerSkeletonMask(layer), *m_LayerMasks[j]);
        }
        else
        {
            ValueArrayMaskFill(*m_LayerMasks[j], 1);
            m_LayerRootMotion[j] = 1;
        }
    }
    // Runs after the loop and overwrites the whole array; without a controller, the loop's value
    // of 1 lets each layer's root motion through.
    if (m_ControllerConstant != nullptr && m_AllocatedLayerCount != 0)
        ApplyRootMotionMask(bindings.m_Avatar, *m_ControllerConstant, m_LayerRootMotion, m_AllocatedLayerCount);
    AnimationPlayable::AllocateMemory(bindings);
}

void AnimationLayerMixerPlayable::DeallocateMemory()
{
    if (IsMemoryAllocated())
    {
        // The states and masks live in the arena, so every pointer to them is dropped before it is
        // released.
        m_LayerStates.clear_dealloc();
        m_LayerMasks = nullptr;
        m_LayerRootMotion = nullptr;
        m_AllocatedLayerCount = 0;
        GetAllocator().Release();
    }
    AnimationPlayable::DeallocateMemory();
}

void AnimationLayerMixerPlayable::Evaluate(const AnimationEvaluationConstant& constant,
                                           const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    AnimationNodeState& state = *output.m_State;
    const bool motion = constant.m_HasRootMotion || constant.m_IsHuman;
    const uint32_t layers = GetInputCount();
    auto layerInput = [&](uint32_t j, AnimationEvaluationInput& copy)
    {
        copy = input;
        if (const LayerRecord* layer = GetLayer(j))
        {
            copy.m_Additive = layer->m_Additive;
            if (layer->m_BodyMask != nullptr)
                copy.m_BodyMask = *layer->m_BodyMask;
        }
    };

    // One layer evaluates straight into the output, unless the controller's
    // mask keeps that layer's root motion out: then it blends as below.
    if (layers == 1 && (m_ControllerConstant == nullptr || GetLayerRootMotion(0) || constant.m_RootMotionOverride))
    {
        AnimationPlayable* source = GetAnimationInput(0);
        if (source == nullptr)
        {
            // With no source nothing is written, so the mask reports no valid slot and the motion
            // part is reset.
            ValueArrayMaskFill(*state.m_ValuesMask, 0);
            if (motion)
                ResetAnimationNodeState(state, constant.m_IsHuman);
            return;
        }
        AnimationEvaluationInput copy;
        layerInput(0, copy);
        AnimationNodeState* layerState = GetLayerState(0);
        if (layerState != nullptr)
            copy.m_FallbackValues = layerState->m_Values;
        source->Evaluate(constant, copy, output);
        // The source wrote under its own mask; this removes the slots the layer may not write
        // before the result is kept.
        if (const ValueArrayMask* mask = GetLayerMask(0))
            ValueArrayMaskAnd(*state.m_ValuesMask, *mask);
        if (constant.m_IsHuman && state.m_HumanPose != nullptr)
            HumanPoseApplyMask(*state.m_HumanPose, copy.m_BodyMask);
        // Keeps the result in the layer state, where the next evaluation finds it as its fallback
        // values.
        if (layerState != nullptr)
            CopyAnimationNodeState(state, *layerState, constant.m_HasRootMotion, constant.m_IsHuman, copy.m_BodyMask);
        return;
    }

    // The output's mask flags the slots no layer has written yet.
    ValueArrayMaskFill(*state.m_ValuesMask, 1);
    if (motion)
        ResetAnimationNodeState(state, constant.m_IsHuman);
    for (uint32_t j = 0; j < layers; ++j)
    {
        const float weight = GetInputWeight(int32_t(j));
        AnimationPlayable* source = GetAnimationInput(int32_t(j));
        AnimationNodeState* layerState = GetLayerState(j);
        // Written as a negated comparison so that a NaN weight is skipped too.
        if (!(weight > 0.0f) || source == nullptr || layerState == nullptr)
            continue;
        AnimationEvaluationInput copy;
        layerInput(j, copy);
        // The fallback array is also the one the source writes into, so a slot without a curve can
        // hold its last value. That is why only the mask and the counters are cleared below, not
        // the values.
        copy.m_FallbackValues = layerState->m_Values;
        ValueArrayMaskClear(*layerState->m_ValuesMask);
        layerState->m_EvaluationCount = 0;
        layerState->m_HumanEvaluationCount = 0;
        AnimationNodeOutput layerOutput{layerState, false};
        source->Evaluate(constant, copy, layerOutput);
        HumanPoseMask bodyMask = copy.m_BodyMask;
        if (layerState->m_HumanEvaluationCount == 0)
            bodyMask = HumanPoseMask();
        // A layer whose evaluation count stayed 0 produced no motion, so it contributes none even
        // under the root-motion override.
        const bool rootMotion =
            layerState->m_EvaluationCount != 0 && (GetLayerRootMotion(j) || constant.m_RootMotionOverride);
        output.m_FootIK = output.m_FootIK || layerOutput.m_FootIK;
        if (const ValueArrayMask* mask = GetLayerMask(j))
            ValueArrayMaskAnd(*layerState->m_ValuesMask, *mask);
        LayerBlend(constant, copy, output, *layerState, weight, copy.m_Additive, rootMotion, bodyMask);
        // Combined by OR, so the result tells only whether any layer evaluated, not how many: 1
        // and 1 give 1, not 2.
        state.m_EvaluationCount |= layerState->m_EvaluationCount;
        state.m_HumanEvaluationCount |= layerState->m_HumanEvaluationCount;
    }
    // Turns "not yet written" into the usual "written": a slot still at 1 becomes 0, and one
    // cleared by a layer becomes 1. Nothing may blend into the output after this.
    ValueArrayMaskInvert(*state.m_ValuesMask);
}
