#pragma once

// The binding-set fake of the animation playable tests, the mixer probe and
// the mixer benchmark: a value description of a few float, position and
// rotation slots (path IDs 1000 + i for transforms, 2000 + i for floats)
// with distinct defaults, the evaluation records over it, and PosePlayable,
// a leaf that writes fixed values (and optionally a motion transform) into
// the slots it is told to, counting its evaluations.
//
// Threading: one test thread. Ownership: the fake owns its records (one
// arena); playables belong to the caller's graph.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace aptest
{
constexpr uint32_t kTransformID = 1000, kFloatID = 2000;

class BindingSetFake
{
public:
    BindingSetFake(uint32_t floats, uint32_t positions, uint32_t rotations, bool rootMotion = false)
    {
        valueConstant = m_Arena.Construct<ValueArrayConstant>();
        BlobArray::Allocate(&m_Arena, valueConstant->m_Count, valueConstant->m_ValueArray,
                            floats + positions + rotations);
        uint32_t k = 0;
        auto add = [&](uint32_t id, uint32_t type, uint32_t index)
        {
            ValueConstant& value = valueConstant->m_ValueArray[k++];
            value.m_ID = id;
            value.m_Type = type;
            value.m_Index = index;
        };
        for (uint32_t i = 0; i < positions; ++i)
            add(kTransformID + i, kValuePosition, i);
        for (uint32_t i = 0; i < rotations; ++i)
            add(kTransformID + i, kValueQuaternion, i);
        for (uint32_t i = 0; i < floats; ++i)
            add(kFloatID + i, kValueFloat, i);
        defaults = CreateValueArray(*valueConstant, m_Arena);
        for (uint32_t i = 0; i < floats; ++i)
            defaults->m_FloatValues[i] = 10.0f + float(i);
        for (uint32_t i = 0; i < positions; ++i)
            defaults->m_PositionValues[i] = math::float3(1.0f, 2.0f + float(i), 3.0f);

        bindings.m_ValueConstant = valueConstant;
        bindings.m_DefaultValues = defaults;
        bindings.m_HasRootMotion = rootMotion;
        constant.m_ValueConstant = valueConstant;
        constant.m_DefaultValues = defaults;
        constant.m_HasRootMotion = rootMotion;
        input.m_AvatarInput = &avatar;
    }

    AnimationNodeState* NewState()
    {
        return CreateAnimationNodeState(*valueConstant, constant.m_HasRootMotion, false, false, m_Arena);
    }

    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaults = nullptr;
    AnimationBindingSet bindings;
    AnimationEvaluationConstant constant;
    AvatarInput avatar;
    AnimationEvaluationInput input;

private:
    ChainedBlobAllocator m_Arena;
};

// Writes its values into the flagged slots; with a motion, the motion
// transform and velocities and the root-motion-written counter.
class PosePlayable : public AnimationPlayable
{
public:
    void Evaluate(const AnimationEvaluationConstant&, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override
    {
        ++evaluations;
        lastInput = input;
        AnimationNodeState& state = *output.m_State;
        for (size_t i = 0; i < floats.size(); ++i)
            if (i < state.m_Values->m_FloatCount && writeFloat[i])
            {
                state.m_Values->m_FloatValues[i] = floats[i];
                state.m_ValuesMask->m_FloatValues[i] = true;
            }
        for (size_t i = 0; i < positions.size(); ++i)
            if (i < state.m_Values->m_PositionCount && writePosition[i])
            {
                state.m_Values->m_PositionValues[i] = positions[i];
                state.m_ValuesMask->m_PositionValues[i] = true;
            }
        for (size_t i = 0; i < rotations.size(); ++i)
            if (i < state.m_Values->m_QuaternionCount && writeRotation[i])
            {
                state.m_Values->m_QuaternionValues[i] = rotations[i];
                state.m_ValuesMask->m_QuaternionValues[i] = true;
            }
        if (hasMotion && state.m_MotionOutput != nullptr)
        {
            state.m_MotionOutput->m_MotionX = motionX;
            state.m_MotionOutput->m_Velocity.m_Linear = linear;
            state.m_MotionOutput->m_Velocity.m_Angular = angular;
            state.m_EvaluationCount = 1;
        }
        output.m_FootIK = output.m_FootIK || footIK;
    }

    void Float(uint32_t i, float value)
    {
        Grow(floats, writeFloat, i);
        floats[i] = value;
        writeFloat[i] = 1;
    }
    void Position(uint32_t i, const math::float3& value)
    {
        Grow(positions, writePosition, i);
        positions[i] = value;
        writePosition[i] = 1;
    }
    void Rotation(uint32_t i, const math::float4& value)
    {
        Grow(rotations, writeRotation, i);
        rotations[i] = value;
        writeRotation[i] = 1;
    }

    std::vector<float> floats;
    std::vector<uint8_t> writeFloat;
    std::vector<math::float3> positions;
    std::vector<uint8_t> writePosition;
    std::vector<math::float4> rotations;
    std::vector<uint8_t> writeRotation;
    bool hasMotion = false;
    math::xform motionX;
    math::float4 linear, angular;
    bool footIK = false;
    int evaluations = 0;
    AnimationEvaluationInput lastInput;

private:
    template<class T>
    static void Grow(std::vector<T>& values, std::vector<uint8_t>& flags, uint32_t i)
    {
        if (values.size() <= i)
        {
            values.resize(i + 1);
            flags.resize(i + 1, 0);
        }
    }
};

template<class T>
T* Add(PlayableGraph& graph)
{
    T* playable = ORVEX_NEW(T, kMemDirector);
    graph.AddPlayable(playable);
    return playable;
}

// An output aimed at `target` whose source is a pose playable moving by
// `linear` each step.
inline AnimationPlayableOutput* MovingPoseOutput(PlayableGraph& graph, int32_t target, const math::float4& linear)
{
    PosePlayable* pose = Add<PosePlayable>(graph);
    pose->hasMotion = true;
    pose->linear = linear;
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "motion");
    output->SetTarget(target);
    output->SetSourcePlayable(pose);
    return output;
}

// Appends `source` as the next input of `mixer` with the weight.
inline void Feed(PlayableGraph& graph, Playable* source, Playable* mixer, float weight)
{
    graph.Connect(source, mixer, 0, -1);
    mixer->SetInputWeight(int32_t(mixer->GetInputCount() - 1), weight);
}
} // namespace aptest
