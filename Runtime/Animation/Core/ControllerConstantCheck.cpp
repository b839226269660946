#include "Runtime/Animation/Core/ControllerConstantCheck.h"

#include "Runtime/Animation/Core/ValueArrayOps.h"

#include <cmath>

namespace
{
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kSelectorBase = 30000;

template<class T>
const T* Entry(const OffsetPtr<OffsetPtr<T>>& array, uint32_t index)
{
    return array.IsNull() ? nullptr : array[index].Get();
}

bool DestinationExists(uint32_t destination, const StateMachineConstant& machine)
{
    if (destination == kNone)
        return true;
    if (destination < kSelectorBase)
        return destination < machine.m_StateConstantCount;
    return destination - kSelectorBase < machine.m_SelectorStateConstantCount;
}

// Stored numbers that are NaN or infinite would carry into a state's time,
// a blend weight or a parameter and from there into every pose.
bool AllFinite(const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

template<class Vector>
bool AllFiniteXYZ(const OffsetPtr<Vector>& values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i].x) || !std::isfinite(values[i].y) || !std::isfinite(values[i].z))
            return false;
    return true;
}

bool DefaultsFinite(const ValueArray& values)
{
    auto present = [](uint32_t count, const auto& array) { return count != 0 && !array.IsNull(); };
    if (present(values.m_FloatCount, values.m_FloatValues) &&
        !AllFinite(values.m_FloatValues.Get(), values.m_FloatCount))
        return false;
    if (present(values.m_PositionCount, values.m_PositionValues) &&
        !AllFiniteXYZ(values.m_PositionValues, values.m_PositionCount))
        return false;
    if (present(values.m_ScaleCount, values.m_ScaleValues) && !AllFiniteXYZ(values.m_ScaleValues, values.m_ScaleCount))
        return false;
    if (present(values.m_QuaternionCount, values.m_QuaternionValues))
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
            if (!AllFiniteXYZ(values.m_QuaternionValues, values.m_QuaternionCount) ||
                !std::isfinite(values.m_QuaternionValues[i].w))
                return false;
    return true;
}

const char* CheckConditions(const OffsetPtr<OffsetPtr<ConditionConstant>>& list, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = Entry(list, i);
        if (condition == nullptr)
            return "has a missing condition";
        if (!std::isfinite(condition->m_EventThreshold) || !std::isfinite(condition->m_ExitTime))
            return "has a condition whose threshold or exit time is not finite";
    }
    return nullptr;
}

const char* CheckTransitions(const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t count,
                             const StateMachineConstant& machine)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = Entry(list, i);
        if (transition == nullptr)
            return "has a missing transition";
        if (!DestinationExists(transition->m_DestinationState, machine))
            return "has a transition to a state or selector it lacks";
        if (!std::isfinite(transition->m_TransitionDuration) || !std::isfinite(transition->m_TransitionOffset) ||
            !std::isfinite(transition->m_ExitTime))
            return "has a transition whose duration, offset or exit time is not finite";
        if (const char* problem =
                CheckConditions(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
            return problem;
    }
    return nullptr;
}

// The optional tables of a node's blend data: empty or one entry each.
bool EmptyOr(uint32_t count, uint32_t expected)
{
    return count == 0 || count == expected;
}

const char* CheckNode(const BlendTreeNodeConstant& node, uint32_t index, uint32_t nodeCount, uint32_t clipCount)
{
    const uint32_t n = node.m_ChildCount;
    if (n != 0 && node.m_ChildIndices.IsNull())
        return "has a blend node without its children";
    for (uint32_t c = 0; c < n; ++c)
        if (node.m_ChildIndices[c] <= index || node.m_ChildIndices[c] >= nodeCount)
            return "has a blend node whose child does not follow it in its tree";
    if (node.m_ClipID != kNone && node.m_ClipID >= clipCount)
        return "has a blend leaf naming a clip the controller lacks";
    if (!std::isfinite(node.m_Duration) || !std::isfinite(node.m_CycleOffset))
        return "has a blend node whose duration or cycle offset is not finite";
    if (n == 0)
        return nullptr;
    switch (node.m_BlendType)
    {
    case 0:
        if (node.m_Blend1dData.IsNull() || node.m_Blend1dData->m_ChildThresholdCount != n)
            return "has a 1D blend node without one threshold per child";
        if (node.m_Blend1dData->m_ChildThresholdArray.IsNull() ||
            !AllFinite(node.m_Blend1dData->m_ChildThresholdArray.Get(), n))
            return "has a 1D blend node whose thresholds are not finite";
        return nullptr;
    case 1:
    case 2:
    case 3:
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        if (data == nullptr || data->m_ChildPositionCount != n)
            return "has a 2D blend node without one position per child";
        if (!EmptyOr(data->m_ChildMagnitudeCount, n) || !EmptyOr(data->m_ChildNeighborListCount, n) ||
            !EmptyOr(data->m_ChildPairVectorCount, n * n) || !EmptyOr(data->m_ChildPairAvgMagInvCount, n * n))
            return "has a 2D blend node whose tables do not match its children";
        if (node.m_BlendType != 1 &&
            (data->m_ChildPairVectorCount != n * n || data->m_ChildPairAvgMagInvCount != n * n))
            return "has a freeform blend node without its pair tables";
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount; ++i)
        {
            const MotionNeighborList& list = data->m_ChildNeighborListArray[i];
            for (uint32_t k = 0; k < list.m_NeighborCount; ++k)
                if (list.m_NeighborArray.IsNull() || list.m_NeighborArray[k] >= n)
                    return "has a 2D blend node whose neighbour is not one of its children";
        }
        return nullptr;
    }
    case 4:
        if (node.m_BlendDirectData.IsNull() || node.m_BlendDirectData->m_ChildCount != n)
            return "has a direct blend node without one parameter per child";
        return nullptr;
    default:
        return "has a blend node of an unknown kind";
    }
}

const char* CheckState(const StateConstant& state, const StateMachineConstant& machine, uint32_t clipCount)
{
    if (!std::isfinite(state.m_Speed) || !std::isfinite(state.m_CycleOffset))
        return "has a state whose speed or cycle offset is not finite";
    if (const char* problem = CheckTransitions(state.m_TransitionConstantArray, state.m_TransitionCount, machine))
        return problem;
    if (state.m_BlendTreeIndexCount != machine.m_MotionSetCount ||
        (state.m_BlendTreeIndexCount != 0 && state.m_BlendTreeConstantIndexArray.IsNull()))
        return "has a state without one tree index per motion set";
    for (uint32_t h = 0; h < state.m_BlendTreeIndexCount; ++h)
    {
        const int32_t index = state.m_BlendTreeConstantIndexArray[h];
        if (index < -1 || (index >= 0 && uint32_t(index) >= state.m_BlendTreeCount))
            return "has a state naming a tree it lacks";
    }
    for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
    {
        const BlendTreeConstant* tree = Entry(state.m_BlendTreeConstantArray, t);
        if (tree == nullptr)
            return "has a missing blend tree";
        for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
        {
            const BlendTreeNodeConstant* node = Entry(tree->m_NodeArray, i);
            if (node == nullptr)
                return "has a missing blend node";
            if (const char* problem = CheckNode(*node, i, tree->m_NodeCount, clipCount))
                return problem;
        }
    }
    return nullptr;
}

const char* CheckMachine(const StateMachineConstant& machine, uint32_t clipCount, uint32_t layerCount)
{
    if (machine.m_StateConstantCount != 0 && machine.m_DefaultState >= machine.m_StateConstantCount)
        return "has a state machine whose default state it lacks";
    // Each motion set is played by a layer; the count sizes the memory.
    if (machine.m_MotionSetCount > (layerCount > 1 ? layerCount : 1))
        return "has a state machine with more motion sets than layers";
    for (uint32_t i = 0; i < machine.m_StateConstantCount; ++i)
    {
        const StateConstant* state = Entry(machine.m_StateConstantArray, i);
        if (state == nullptr)
            return "has a missing state";
        if (const char* problem = CheckState(*state, machine, clipCount))
            return problem;
    }
    if (const char* problem = CheckTransitions(machine.m_AnyStateTransitionConstantArray,
                                               machine.m_AnyStateTransitionConstantCount, machine))
        return problem;
    for (uint32_t i = 0; i < machine.m_SelectorStateConstantCount; ++i)
    {
        const SelectorStateConstant* selector = Entry(machine.m_SelectorStateConstantArray, i);
        if (selector == nullptr)
            return "has a missing selector node";
        for (uint32_t t = 0; t < selector->m_TransitionCount; ++t)
        {
            const SelectorTransitionConstant* transition = Entry(selector->m_TransitionConstantArray, t);
            if (transition == nullptr || !DestinationExists(transition->m_Destination, machine))
                return "has a selector transition to a state or selector it lacks";
            if (const char* problem =
                    CheckConditions(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
                return problem;
        }
    }
    return nullptr;
}

uint32_t SlotCount(const ValueArray& values, uint32_t type)
{
    switch (type)
    {
    case kValueFloat:
        return values.m_FloatCount;
    case kValueInt:
        return values.m_IntCount;
    case kValueBool:
    case kValueTrigger:
        return values.m_BoolCount;
    case kValuePosition:
        return values.m_PositionCount;
    case kValueQuaternion:
        return values.m_QuaternionCount;
    case kValueScale:
        return values.m_ScaleCount;
    default:
        return kNone;
    }
}
} // namespace

const char* CheckControllerConstant(const ControllerConstant& controller, uint32_t clipCount)
{
    for (uint32_t i = 0; i < controller.m_StateMachineCount; ++i)
    {
        const StateMachineConstant* machine = Entry(controller.m_StateMachineArray, i);
        if (machine == nullptr)
            return "has a missing state machine";
        if (const char* problem = CheckMachine(*machine, clipCount, controller.m_LayerCount))
            return problem;
    }
    for (uint32_t i = 0; i < controller.m_LayerCount; ++i)
    {
        const LayerConstant* layer = Entry(controller.m_LayerArray, i);
        if (layer == nullptr)
            return "has a missing layer";
        if (layer->m_StateMachineIndex >= controller.m_StateMachineCount)
            return "has a layer naming a state machine it lacks";
        const StateMachineConstant& machine = *Entry(controller.m_StateMachineArray, layer->m_StateMachineIndex);
        if (layer->m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return "has a layer naming a motion set its state machine lacks";
        if (!std::isfinite(layer->m_DefaultWeight))
            return "has a layer whose weight is not finite";
    }
    const ValueArrayConstant* parameters = controller.m_Values.Get();
    const ValueArray* defaults = controller.m_DefaultValues.Get();
    if (parameters != nullptr && parameters->m_Count != 0 && parameters->m_ValueArray.IsNull())
        return "has a parameter list without its parameters";
    if (defaults != nullptr && !DefaultsFinite(*defaults))
        return "has a parameter's default value that is not finite";
    for (uint32_t i = 0; parameters != nullptr && i < parameters->m_Count; ++i)
    {
        const ValueConstant& value = parameters->m_ValueArray[i];
        const uint32_t slots = defaults != nullptr ? SlotCount(*defaults, value.m_Type) : 0;
        if (slots != kNone && value.m_Index >= slots)
            return "has a parameter whose slot lies outside its default values";
    }
    return nullptr;
}
