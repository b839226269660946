/*
 * Runs one layer's state machine for a step: it advances the current state, looks for a requested
 * or listed transition, advances the next state and sets the blend weights between the two. The
 * constant is read only; the memory carries times, indices and transition progress from step to
 * step, and the playables in the output receive clips, clip times and weights. Clips are bound
 * before playback is updated, and the blend trees must have set the mixer weights before anything
 * asks whether a mixer has weight. A finished transition is recorded at the end of its step and
 * its playables are cleaned at the start of the next.
 */
#include "Runtime/Animation/Core/StateMachine.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Log/LogMessage.h"

namespace
{
// A destination with this value resolves to state 0, the same fallback as a broken or endless
// selector chain.
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;
// The deepest chain of entry and exit nodes one resolution follows.
constexpr uint32_t kMaxSelectorChain = 64;

const ValueArray& ValuesOf(const StateMachineInput& input)
{
    // Stands in for a null array so that the callers can hold a reference for the whole step.
    static const ValueArray s_Empty;
    return input.m_Values != nullptr ? *input.m_Values : s_Empty;
}

// Feeds the transition clock and the next state's time window. UpdateStatePlayback does not use
// it, because it multiplies the speed in itself.
float ScaledDeltaTime(const StateMachineInput& input)
{
    return input.m_DeltaTime * input.m_Speed;
}

// The value record of a parameter: its constant entry, or null.
const ValueConstant* FindParameter(const ValueArrayConstant* valuesConstant, uint32_t id)
{
    const int32_t index = FindValueIndex(valuesConstant, id);
    return index >= 0 ? &valuesConstant->m_ValueArray[index] : nullptr;
}

// The readers never convert between types. On a wrong type, an index out of range or a missing
// array they return false and leave out untouched, so a default placed there beforehand survives.
bool ReadFloat(const ValueConstant& value, const ValueArray& values, float& out)
{
    if (value.m_Type != kValueFloat || value.m_Index >= values.m_FloatCount || values.m_FloatValues.IsNull())
        return false;
    out = values.m_FloatValues[value.m_Index];
    return true;
}

bool ReadInt(const ValueConstant& value, const ValueArray& values, int32_t& out)
{
    if (value.m_Type != kValueInt || value.m_Index >= values.m_IntCount || values.m_IntValues.IsNull())
        return false;
    out = values.m_IntValues[value.m_Index];
    return true;
}

bool ReadBool(const ValueConstant& value, const ValueArray& values, bool& out)
{
    // Triggers live in the bool values and read like bools; what sets them apart is the reset flag
    // raised by ConsumeTriggers.
    if ((value.m_Type != kValueBool && value.m_Type != kValueTrigger) || value.m_Index >= values.m_BoolCount ||
        values.m_BoolValues.IsNull())
        return false;
    out = values.m_BoolValues[value.m_Index];
    return true;
}

// A parameter named by a state (0 = none): replaces `value` when found.
void ReadStateFloat(uint32_t id, const ValueArrayConstant* valuesConstant, const ValueArray& values, float& value)
{
    if (id == 0)
        return;
    if (const ValueConstant* parameter = FindParameter(valuesConstant, id))
        ReadFloat(*parameter, values, value);
}

// An empty list passes, which lets a selector transition without conditions act as the default. A
// null entry, or a null list with a count above 0, fails.
bool AllConditionsPass(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                       const ValueArrayConstant* valuesConstant, const ValueArray& values)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = conditions != nullptr ? conditions[i].Get() : nullptr;
        if (condition == nullptr || !EvaluateCondition(*condition, valuesConstant, values))
            return false;
    }
    return true;
}

StateMachineMixerPlayable* MotionSetPlayable(const StateMachineOutput& output, uint32_t motionSet)
{
    // The index is not checked here, so the caller keeps it within the playable array. A null
    // array or entry is allowed and is passed on as null.
    return output.m_MotionSetPlayables != nullptr ? output.m_MotionSetPlayables[motionSet] : nullptr;
}

AnimationStateMixerPlayable* StateMixer(const StateMachineOutput& output, uint32_t motionSet, bool current)
{
    StateMachineMixerPlayable* playable = MotionSetPlayable(output, motionSet);
    return playable != nullptr ? playable->GetStateMixer(current) : nullptr;
}

bool MixerHasWeight(const StateMachineOutput& output, uint32_t motionSet, bool current)
{
    AnimationStateMixerPlayable* mixer = StateMixer(output, motionSet, current);
    return mixer != nullptr && mixer->HasWeight();
}

void SetSlotWeights(const StateMachineOutput& output, uint32_t motionSet, float current, float next)
{
    if (StateMachineMixerPlayable* playable = MotionSetPlayable(output, motionSet))
    {
        playable->SetInputWeight(StateMachineMixerPlayable::kCurrentSlot, current);
        playable->SetInputWeight(StateMachineMixerPlayable::kNextSlot, next);
    }
}

// Takes the smaller count so that one index is valid both for the constant's data and for the
// arrays in the memory.
uint32_t MotionSetCount(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    return constant.m_MotionSetCount < memory.m_MotionSetCount ? constant.m_MotionSetCount : memory.m_MotionSetCount;
}

void SetAutoWeight(StateMachineMemory& memory, uint32_t motionSet, float weight)
{
    if (motionSet < memory.m_MotionSetCount && !memory.m_MotionSetAutoWeightArray.IsNull())
        memory.m_MotionSetAutoWeightArray[motionSet] = weight;
}

void UpdateAutoWeights(const StateMachineConstant& constant, const StateMachineOutput& output,
                       StateMachineMemory& memory)
{
    // An interrupted transition counts as weighted whatever the mixer says, because the held pose
    // then stands in for the current state. The final weights of a running transition may
    // overwrite this later in the step.
    for (uint32_t h = 0; h < MotionSetCount(constant, memory); ++h)
        SetAutoWeight(memory, h, memory.m_InInterruptedTransition || MixerHasWeight(output, h, true) ? 1.0f : 0.0f);
}

// Enter on the first evaluation, else update, once per step.
int32_t StartOrKeepEvents(const StateMachineInput& input)
{
    return input.m_FirstEvaluation == 1 ? kStateEventsStart : kStateEventsKeep;
}

const OffsetPtr<TransitionConstant>* StateTransitions(const StateMachineConstant& constant, uint32_t stateIndex,
                                                      uint32_t& count)
{
    // A missing state or array also sets the count to 0, so a nonzero count goes with an existing
    // list.
    const StateConstant* state = GetStateConstant(constant, stateIndex);
    count = state != nullptr && !state->m_TransitionConstantArray.IsNull() ? state->m_TransitionCount : 0;
    return count != 0 ? state->m_TransitionConstantArray.Get() : nullptr;
}

void WarnSelectorLoop(StateMachineWorkspace& workspace, int32_t layerIndex)
{
    // The flag lives in the workspace, so a loop that is met at each step is logged once for that
    // workspace.
    if (workspace.m_SelectorLoopWarned)
        return;
    workspace.m_SelectorLoopWarned = true;
    ORVEX_WARNING("The state machine of layer %d of controller '%s' has entry or exit nodes that lead back to "
                  "themselves; the layer goes to its first state",
                  layerIndex, workspace.m_ControllerName != nullptr ? workspace.m_ControllerName : "(unnamed)");
}
} // namespace

// The first state matching by full path, path or name wins, in state order. If state 1 matches by
// name and state 4 by full path, the result is 1.
int32_t FindStateIndexByID(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantCount; ++i)
    {
        const StateConstant* state = GetStateConstant(constant, i);
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return int32_t(i);
    }
    return -1;
}

// Turns the indices in memory back into the record. Source -1 selects the any-state list, other
// sources that state's own list. A requested transition stores -1 for the transition index and
// therefore has no record, so callers must accept null during a transition.
const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& constant,
                                                      const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < constant.m_AnyStateTransitionConstantCount &&
                       !constant.m_AnyStateTransitionConstantArray.IsNull()
                   ? constant.m_AnyStateTransitionConstantArray[index].Get()
                   : nullptr;
    if (memory.m_TransitionSourceStateIndex < 0)
        return nullptr;
    uint32_t count = 0;
    const OffsetPtr<TransitionConstant>* list =
        StateTransitions(constant, uint32_t(memory.m_TransitionSourceStateIndex), count);
    return index < count ? list[index].Get() : nullptr;
}

bool IsTransitionFromAnyState(const StateMachineMemory& memory)
{
    // The source is also -1 when no transition runs and after a requested one, so the answer means
    // something only while GetActiveTransitionConstant finds a record.
    return memory.m_TransitionSourceStateIndex == -1;
}

bool IsEvaluationAborted(const StateMachineInput& input)
{
    // A context can become invalid during a callback, so this is tested again after calls that may
    // send one. Without a context nothing counts as aborted.
    return input.m_BehaviourContext != nullptr && !input.m_BehaviourContext->IsValid();
}

// The parameter's stored type decides which modes apply: bools and triggers take If and IfNot,
// integers the four comparisons, floats Greater and Less. A mode that does not fit the type, or a
// parameter that is not found, makes the condition false, also for the negative modes.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant,
                       const ValueArray& values)
{
    const uint32_t mode = condition.m_ConditionMode;
    if (mode != kConditionIf && mode != kConditionIfNot && mode != kConditionGreater && mode != kConditionLess &&
        mode != kConditionEquals && mode != kConditionNotEqual)
        return false;
    const ValueConstant* parameter = FindParameter(valuesConstant, condition.m_EventID);
    if (parameter == nullptr)
        return false;
    const float threshold = condition.m_EventThreshold;
    bool flag = false;
    int32_t integer = 0;
    float value = 0.0f;
    if (ReadBool(*parameter, values, flag))
    {
        if (mode == kConditionIf)
            return flag;
        return mode == kConditionIfNot ? !flag : false;
    }
    if (ReadInt(*parameter, values, integer))
    {
        // The threshold is a float, so the integer is compared as one. Beyond 2^24 neighbouring
        // integers can fall together: 16777217 becomes 16777216.
        const float asFloat = float(integer);
        switch (mode)
        {
        case kConditionEquals:
            return asFloat == threshold;
        case kConditionNotEqual:
            return asFloat != threshold;
        case kConditionGreater:
            return asFloat > threshold;
        case kConditionLess:
            return asFloat < threshold;
        default:
            return false;
        }
    }
    if (ReadFloat(*parameter, values, value))
    {
        if (mode == kConditionGreater)
            return value > threshold;
        return mode == kConditionLess ? value < threshold : false;
    }
    return false;
}

// Decides on exit time first and on conditions second. The result's offset is how far the window
// ran past the exit time, in normalised state time; it stays 0 without an exit time.
void EvaluateTransition(const TransitionConstant& transition, const TransitionWindow& window, TransitionResult& result,
                        const ValueArrayConstant* valuesConstant)
{
    // With neither an exit time nor conditions a transition does not pass, otherwise it would fire
    // at once.
    result.m_Passes = transition.m_ConditionConstantCount != 0;
    result.m_Offset = 0.0f;
    const float t0 = window.m_PreviousTime;
    const float t1 = window.m_Time;
    if (transition.m_HasExitTime)
    {
        result.m_Passes = false;
        const float e = transition.m_ExitTime;
        // An exit time up to 1 recurs in each loop, so it is compared with times relative to the
        // whole loops of the window's two ends. The window excludes its start and includes its
        // end, so two adjoining steps do not both take the same exit point.
        if (e <= 1.0f)
        {
            const float i0 = std::trunc(t0);
            const float i1 = std::trunc(t1);
            // Relative to the start's loop. With a window from 2.9 to 3.2 and exit time 0.95, the
            // test is 0.95 above 0.9 and up to 1.2, which passes with offset 0.25.
            if (e > t0 - i0 && e <= t1 - i0)
            {
                result.m_Passes = true;
                result.m_Offset = t1 - i0 - e;
            }
            else if (i0 != i1 && e > t0 - i1 && e <= t1 - i1)
            {
                result.m_Passes = true;
                result.m_Offset = t1 - i1 - e;
            }
        }
        else if (e > t0 && e <= t1)
        {
            result.m_Passes = true;
            result.m_Offset = t1 - e;
        }
    }
    // Conditions are checked last, so an exit time that was not reached skips them. Without values
    // a transition passes on exit time alone, provided it has no conditions.
    if (result.m_Passes && window.m_Values != nullptr)
        result.m_Passes = AllConditionsPass(transition.m_ConditionConstantArray.Get(),
                                            transition.m_ConditionConstantCount, valuesConstant, *window.m_Values);
    else if (result.m_Passes && transition.m_ConditionConstantCount != 0)
        result.m_Passes = false;
}

// Raises reset flags for the triggers that let a transition pass and leaves the values themselves
// alone. Only If conditions on trigger parameters count; a plain bool tested with If keeps its
// value. The flags are indexed like the bool values.
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                     const ValueArrayConstant* valuesConstant, StateMachineWorkspace& workspace)
{
    for (uint32_t i = 0; i < count && conditions != nullptr; ++i)
    {
        const ConditionConstant* condition = conditions[i].Get();
        if (condition == nullptr || condition->m_ConditionMode != kConditionIf)
            continue;
        const ValueConstant* parameter = FindParameter(valuesConstant, condition->m_EventID);
        if (parameter != nullptr && parameter->m_Type == kValueTrigger &&
            parameter->m_Index < workspace.m_TriggerResetFlagCount && workspace.m_TriggerResetFlags != nullptr)
            workspace.m_TriggerResetFlags[parameter->m_Index] = 1;
    }
}

// Follows entry and exit nodes until a plain state index comes out. The result is a state index in
// all cases; whatever cannot be resolved gives 0. Each node visited adds its kind to the
// transition type and may send a callback, so the walk has effects beyond its result.
uint32_t ResolveSelectorDestination(const StateMachineConstant& constant, const ValueArray& values,
                                    uint32_t destination, const StateMachineInput& input, StateMachineMemory& memory,
                                    StateMachineWorkspace& workspace)
{
    uint32_t visited[kMaxSelectorChain];
    uint32_t visitedCount = 0;
    for (;;)
    {
        if (IsEvaluationAborted(input) || destination == kNoDestination)
            return 0;
        // Values below the encoding offset are state indices, the rest are selector indices with
        // the offset added: the offset plus 2 means selector 2.
        if (destination < kSelectorStateEncoding)
            return destination < constant.m_StateConstantCount ? destination : 0u;
        const uint32_t index = destination - kSelectorStateEncoding;
        const SelectorStateConstant* selector =
            index < constant.m_SelectorStateConstantCount && !constant.m_SelectorStateConstantArray.IsNull()
                ? constant.m_SelectorStateConstantArray[index].Get()
                : nullptr;
        if (selector == nullptr)
            return 0;
        // Coming back to a visited selector means that the nodes lead in a circle, so the walk
        // ends here before it sends that node's callback again.
        for (uint32_t i = 0; i < visitedCount; ++i)
        {
            if (visited[i] == index)
            {
                WarnSelectorLoop(workspace, input.m_LayerIndex);
                return 0;
            }
        }
        // Keeps the write below inside the array when a chain without repeats is longer than the
        // limit.
        if (visitedCount == kMaxSelectorChain)
        {
            WarnSelectorLoop(workspace, input.m_LayerIndex);
            return 0;
        }
        visited[visitedCount++] = index;
        // The flag is added to the started flag that EvaluateTransitionList set before the call,
        // so the type must be initialised before this walk.
        memory.m_TransitionType |= selector->m_IsEntry ? kTransitionThroughEntry : kTransitionThroughExit;
        StateMachineBehaviourContext* context = input.m_BehaviourContext;
        if (context != nullptr && context->IsActive())
        {
            context->SendSubStateMachineCallback(selector->m_FullPathID, input.m_LayerIndex,
                                                 selector->m_IsEntry ? kSubStateMachineEnter : kSubStateMachineExit);
            // The callback may have ended the context's validity, in which case nothing further is
            // evaluated or consumed.
            if (IsEvaluationAborted(input))
                return 0;
        }
        const SelectorTransitionConstant* chosen = nullptr;
        // Order is priority: the first transition whose conditions pass is taken, and later ones
        // are not looked at.
        for (uint32_t i = 0; i < selector->m_TransitionCount && !selector->m_TransitionConstantArray.IsNull(); ++i)
        {
            const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[i].Get();
            if (transition != nullptr &&
                AllConditionsPass(transition->m_ConditionConstantArray.Get(), transition->m_ConditionConstantCount,
                                  workspace.m_ValuesConstant, values))
            {
                chosen = transition;
                break;
            }
        }
        if (chosen == nullptr)
            return 0;
        // Only the chosen transition uses up its triggers; those tested by rejected ones stay set.
        ConsumeTriggers(chosen->m_ConditionConstantArray.Get(), chosen->m_ConditionConstantCount,
                        workspace.m_ValuesConstant, workspace);
        destination = chosen->m_Destination;
    }
}

// Takes the first transition in the list that passes and writes it into the memory as the active
// one. It returns false both when nothing passes and when a callback aborts the evaluation. In the
// second case the memory is already marked as in transition, so the caller must test for the abort
// as well.
bool EvaluateTransitionList(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionWindow& window,
                            TransitionResult& result, const StateMachineConstant& constant,
                            const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                            StateMachineWorkspace& workspace, int32_t sourceIndex)
{
    const TransitionConstant* taken = nullptr;
    uint32_t takenIndex = 0;
    for (uint32_t i = 0; i < count && list != nullptr; ++i)
    {
        const TransitionConstant* transition = list[i].Get();
        if (transition == nullptr)
            continue;
        const uint32_t destination = transition->m_DestinationState;
        // A state index the machine lacks makes the transition absent.
        if (destination < kSelectorStateEncoding && destination >= constant.m_StateConstantCount)
            continue;
        EvaluateTransition(*transition, window, result, workspace.m_ValuesConstant);
        if (!result.m_Passes)
            continue;
        // A transition to the current state is refused only while no other transition runs and the
        // record does not allow it. Destinations behind a selector are compared in encoded form,
        // before they are resolved.
        if (transition->m_CanTransitionToSelf || memory.m_InTransition || destination != memory.m_CurrentStateIndex)
        {
            ConsumeTriggers(transition->m_ConditionConstantArray.Get(), transition->m_ConditionConstantCount,
                            workspace.m_ValuesConstant, workspace);
            taken = transition;
            takenIndex = i;
            break;
        }
        // Keeps the shared result from still reporting a pass for a transition that was refused.
        result.m_Passes = false;
    }
    if (taken == nullptr)
        return false;

    // Set before the destination is resolved, since the walk adds its flags to the type and its
    // callbacks run with the transition already marked.
    memory.m_InTransition = true;
    memory.m_TransitionType = kTransitionStarted;
    memory.m_NextStateIndex =
        ResolveSelectorDestination(constant, ValuesOf(input), taken->m_DestinationState, input, memory, workspace);
    if (IsEvaluationAborted(input))
        return false;
    memory.m_TransitionIndex = int32_t(takenIndex);
    memory.m_TransitionSourceStateIndex = sourceIndex;
    memory.m_TransitionDuration = taken->m_TransitionDuration;
    memory.m_TransitionOffset = taken->m_TransitionOffset;
    memory.m_FixedTransition = taken->m_HasFixedDuration;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionStartTime = taken->m_HasExitTime ? taken->m_ExitTime : window.m_Time;
    // Hands the start point to UpdateStatePlayback. The flag with state ID 0 means a start
    // position for the state about to be updated, unlike a nonzero ID, which asks for a state by
    // ID.
    memory.m_ActiveGotoState = true;
    if (GotoStateInfo* request = input.m_GotoStateInfo)
    {
        // The overshoot is stored as a time because the next state has another duration: 0.1 past
        // the exit point of a 2 second state is 0.2 seconds. An infinite duration gives 0, since
        // multiplying it by a zero offset would give NaN.
        request->m_StateID = 0;
        request->m_NormalizedTime = memory.m_TransitionOffset;
        request->m_TimeOffset =
            std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.m_Offset * memory.m_CurrentStateDuration;
    }
    output.m_NextStateEvents = kStateEventsStart;
    return true;
}

// Evaluates the state's blend tree for each motion set, writes leaf weights and playback settings
// into the clip inputs and returns the duration blended over the motion sets. It returns 0 when no
// tree contributes, which the caller has to replace before dividing.
float EvaluateStateBlendTrees(const StateConstant& state, StateMachineMixerPlayable* const* playables,
                              uint32_t motionSetCount, BlendTreeWorkspaceSet* blendWorkspaces,
                              const ValueArrayConstant* valuesConstant, const StateMachineInput& input, bool current)
{
    const ValueArray& values = ValuesOf(input);
    // The constant's value is the default; a parameter that is found and has a bool type replaces
    // it.
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        if (const ValueConstant* parameter = FindParameter(valuesConstant, state.m_MirrorParamID))
            ReadBool(*parameter, values, mirror);
    float cycle = state.m_CycleOffset;
    ReadStateFloat(state.m_CycleOffsetParamID, valuesConstant, values, cycle);
    if (cycle < 0.0f)
        cycle = 0.0f;
    // Mirroring shifts the cycle by half, so a mirrored state with offset 0.25 starts at 0.75. The
    // offset itself is limited to 0 to 1 first.
    const float cycleBase = (mirror ? 0.5f : 0.0f) + (cycle < 1.0f ? cycle : 1.0f);

    // Later motion sets take timing precedence: walk them last to first,
    // keeping the product of (1 - weight) of those already passed.
    float duration = 0.0f;
    float remaining = 1.0f;
    for (uint32_t h = state.m_BlendTreeIndexCount; h-- > 0;)
    {
        StateMachineMixerPlayable* playable = playables != nullptr && h < motionSetCount ? playables[h] : nullptr;
        AnimationStateMixerPlayable* mixer = playable != nullptr ? playable->GetStateMixer(current) : nullptr;
        // The blend tree below writes only the leaves it lists, so old weights must be cleared
        // first. The count includes the pose hold input at the end.
        if (mixer != nullptr)
            for (uint32_t i = 0; i < mixer->GetInputCount(); ++i)
                mixer->SetInputWeight(int32_t(i), 0.0f);
        const BlendTreeConstant* tree = GetStateBlendTreeConstant(state, h);
        // Such a motion set has lost its weights by now but adds no duration and leaves the
        // remaining share as it is.
        if (tree == nullptr || blendWorkspaces == nullptr || h >= blendWorkspaces->m_MotionSetCount)
            continue;
        BlendTreeInput* treeInput = blendWorkspaces->m_Inputs[h];
        BlendTreeOutput* treeOutput = blendWorkspaces->m_Outputs[h];
        treeInput->m_ValuesConstant = valuesConstant;
        treeInput->m_Values = &values;
        EvaluateBlendTree(*tree, *treeInput, *treeOutput, blendWorkspaces->m_NodeWeights[h], input.m_Clips,
                          input.m_ClipCount);
        // The leaf list has no count; an entry with clip index -1 ends it.
        for (const BlendClipEntry* leaf = treeOutput->m_Leaves; leaf != nullptr && leaf->m_ClipIndex != -1; ++leaf)
        {
            if (mixer == nullptr || leaf->m_LeafIndex >= mixer->GetClipInputCount())
                continue;
            mixer->SetInputWeight(int32_t(leaf->m_LeafIndex), leaf->m_Weight);
            AnimationClipPlayable* clip = mixer->GetClipInput(leaf->m_LeafIndex);
            if (clip == nullptr)
                continue;
            clip->m_ClipSpeed = leaf->m_ReciprocalDuration * state.m_Speed;
            // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            clip->m_Mirror = leaf->m_Mirror != mirror;
            clip->m_CycleOffset = cycleBase + leaf->m_CycleOffset;
            clip->m_NameID = state.m_NameID;
            clip->m_PathID = state.m_PathID;
            clip->m_FullPathID = state.m_FullPathID;
            clip->m_TagID = state.m_TagID;
            clip->m_Loop = state.m_Loop;
        }
        // The default of 1 gives this motion set the whole remaining share, so the ones below it
        // add nothing to the duration.
        const float timing =
            input.m_MotionSetTimingWeights != nullptr && h < motionSetCount ? input.m_MotionSetTimingWeights[h] : 1.0f;
        // With durations 2 and 4 and timing weights 1 and 0.25, motion set 1 adds 0.25 * 4 = 1 and
        // leaves 0.75; motion set 0 then adds 2 * 0.75 = 1.5, for 2.5 in total.
        duration += timing * treeOutput->m_Duration * remaining;
        remaining *= 1.0f - timing;
    }
    return duration;
}

// Evaluates the blend trees, turns the time step into normalised time and drives the clips from
// it. The references below pick the current or the next state's fields in memory, so the same code
// serves both. The event mask is set only where it is still none.
void UpdateStatePlayback(const ValueArrayConstant* valuesConstant, const StateConstant& state,
                         const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                         int32_t& events, uint32_t motionSetCount, BlendTreeWorkspaceSet* blendWorkspaces, bool current,
                         bool dynamic)
{
    float& time = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& duration = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& speedModifier = current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;

    float d = EvaluateStateBlendTrees(state, output.m_MotionSetPlayables, motionSetCount, blendWorkspaces,
                                      valuesConstant, input, current);
    // Keeps the divisions below defined for a state without clips.
    if (d == 0.0f)
        d = 1.0f;
    float f = 1.0f;
    ReadStateFloat(state.m_SpeedParamID, valuesConstant, ValuesOf(input), f);
    speedModifier = f;
    // The state's own sign is dropped here but travels to the clips with the state speed. The sign
    // of the parameter and of the input speed stays, so a negative product moves the normalised
    // time backwards.
    const float g = std::fabs(state.m_Speed) * f * input.m_Speed;
    // The stored duration includes the speed and is never negative: a 2 second state at speed 2
    // lasts 1. At speed 0 it is infinite, and code that multiplies by it has to allow for that.
    duration = g == 0.0f ? std::numeric_limits<float>::infinity() : d / std::fabs(g);
    const float dn = input.m_DeltaTime * g / d;

    GotoStateInfo* request = input.m_GotoStateInfo;
    float t;
    // A handed-over start replaces the running time. With 0.2 seconds of overshoot, a duration of
    // 4 and a start at 0.5, the time becomes 0.05 + 0.5 = 0.55.
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
    {
        t = request->m_TimeOffset / duration + request->m_NormalizedTime;
        // Cleared on use, so the following steps advance normally instead of starting over.
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
        // Sets the previous time one step back, so the clips see an ordinary step up to the start
        // point rather than a jump from the old time.
        time = t - dn;
    }
    else if (dynamic)
    {
        // For a requested transition EvaluateStateMachine has already put the start time into the
        // next state's field. It is read here before the assignment below changes it, because time
        // refers to that same field.
        t = (request != nullptr ? request->m_TimeOffset / duration : 0.0f) + memory.m_NextStatePreviousTime;
        if (request != nullptr)
            request->m_TimeOffset = 0.0f;
        time = t - dn;
    }
    else
    {
        t = time + dn;
    }

    const int32_t startOrKeep = StartOrKeepEvents(input);
    for (uint32_t h = 0; h < motionSetCount; ++h)
    {
        AnimationStateMixerPlayable* mixer = StateMixer(output, h, current);
        if (mixer == nullptr)
        {
            // The state enters or stays even when this motion set has no mixer, so its events are
            // still due.
            if (events == kStateEventNone)
                events = startOrKeep;
            continue;
        }
        StatePlayable* poseHold = mixer->GetPoseHoldInput();
        // The pose hold is the mixer's last input, after the clip inputs.
        const int32_t holdPort = int32_t(mixer->GetInputCount()) - 1;
        if (GetStateBlendTreeConstant(state, h) != nullptr && mixer->GetInputCount() > 1)
        {
            bool weighted = false;
            for (uint32_t i = 0; i < mixer->GetClipInputCount(); ++i)
            {
                const float weight = mixer->GetInputWeight(int32_t(i));
                weighted |= weight > 0.0f;
                AnimationClipPlayable* clip = mixer->GetClipInput(i);
                AnimationClip* animation = clip != nullptr ? clip->GetClip() : nullptr;
                if (animation == nullptr)
                    continue;
                // A mask that is already set is kept; clips without weight get none.
                if (clip->m_EventMask == kStateEventNone && weight > 0.0f)
                    clip->m_EventMask = startOrKeep;
                const float length = animation->GetLength();
                clip->m_IKOnFeet = state.m_IKOnFeet;
                clip->m_WriteDefaultValues = state.m_WriteDefaultValues;
                // The clips run in seconds while the state runs in normalised time: at 1.25 a clip
                // of length 2 is set to 2.5. Clips of different lengths thus stay in step.
                clip->SetTime(double(t) * double(length));
                clip->m_PreviousTimeSeconds = double(length) * double(time);
                // The state's time drives the clip: a step that moved it counts
                // as the clip's advance, and one across a loop says so, so
                // that the clip's events see a forward step.
                clip->StepPlaybackState(t != time);
                // A change of the whole part in either direction counts as a loop, so 0.9 to 1.1
                // and 1.1 to 0.9 both set the flag.
                if (std::floor(t) != std::floor(time))
                    clip->SetPlaybackFlags(clip->GetPlaybackFlags() | kClipPlaybackLooped);
                clip->m_Memory = &memory;
                clip->m_FirstEvaluation = input.m_FirstEvaluation;
                clip->m_NormalizedTime = t;
                clip->m_StateDuration = duration;
                clip->m_StateSpeed = state.m_Speed;
                clip->m_SpeedModifier = f;
            }
            // One weighted clip is enough to drive the motion set, so the hold input is switched
            // off.
            if (weighted)
            {
                mixer->SetInputWeight(holdPort, 0.0f);
                output.m_HoldPose = false;
                if (events == kStateEventNone)
                    events = startOrKeep;
                continue;
            }
        }
        // Reached when no clip has weight. With default values written the hold input stays at 0;
        // otherwise it gets the full weight and is told to hold its pose.
        if (state.m_WriteDefaultValues)
        {
            mixer->SetInputWeight(holdPort, 0.0f);
            output.m_HoldPose = false;
        }
        else
        {
            mixer->SetInputWeight(holdPort, 1.0f);
            if (poseHold != nullptr)
                poseHold->m_HoldPose = true;
            output.m_HoldPose = true;
        }
        if (events == kStateEventNone)
            events = startOrKeep;
    }
    // Stored last, because the loop above still needs the old value as the previous time of the
    // clips.
    time = t;
}

// Puts the clips of the state's blend tree nodes into the mixer's clip inputs, with overrides
// applied. It must run before the playback update, which reads clip lengths from these inputs.
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                    const StateMachineMemory& memory, bool current)
{
    // Set even if the state turns out to be missing, so it reports the attempt and not that a clip
    // changed.
    output.m_ClipsRebound = true;
    const StateConstant* state =
        GetStateConstant(constant, current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (state == nullptr)
        return;
    for (uint32_t h = 0; h < MotionSetCount(constant, memory); ++h)
    {
        const BlendTreeConstant* tree = GetStateBlendTreeConstant(*state, h);
        AnimationStateMixerPlayable* mixer = StateMixer(output, h, current);
        if (tree == nullptr || mixer == nullptr)
            continue;
        // Counts the nodes that have a clip, in node order. For a blend node followed by clips A
        // and B, A goes to input 0 and B to input 1.
        uint32_t j = 0;
        for (uint32_t n = 0; n < tree->m_NodeCount && !tree->m_NodeArray.IsNull(); ++n)
        {
            const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (node == nullptr || node->m_ClipID == kNoClip)
                continue;
            // The index advances even when the input or the clip is missing, so later clips keep
            // their places.
            AnimationClipPlayable* slot = mixer->GetClipInput(j++);
            if (slot == nullptr)
                continue;
            AnimationClip* clip = input.m_Clips != nullptr && node->m_ClipID < input.m_ClipCount
                                      ? input.m_Clips[node->m_ClipID]
                                      : nullptr;
            if (clip == nullptr)
                continue;
            for (uint32_t k = 0; k < input.m_ClipOverrideCount && input.m_ClipOverrides != nullptr; ++k)
            {
                const AnimationClipOverride& pair = input.m_ClipOverrides[k];
                // Instance IDs are compared without resolving the original. The search ends at the
                // first replacement that resolves, so a replacement is not replaced again; a pair
                // whose replacement does not resolve is passed over.
                if (pair.m_OriginalClip.GetInstanceID() != clip->GetInstanceID())
                    continue;
                if (AnimationClip* replacement = pair.m_OverrideClip.Resolve())
                {
                    clip = replacement;
                    break;
                }
            }
            slot->SetClip(clip);
        }
        // Clears the inputs beyond this tree's clips, which may still hold those of a state with
        // more clips.
        for (; j < mixer->GetClipInputCount(); ++j)
            if (AnimationClipPlayable* unused = mixer->GetClipInput(j))
                unused->SetClip(nullptr);
    }
}

// Overwrites the event masks: clips with weight get the mask, the others none. It depends on the
// weights of the last blend tree evaluation, so its place in the step matters.
void TagStateClipEvents(int32_t mask, const StateMachineMemory& memory, const StateMachineOutput& output, bool current)
{
    for (uint32_t h = 0; h < memory.m_MotionSetCount; ++h)
    {
        StateMachineMixerPlayable* playable = MotionSetPlayable(output, h);
        // A motion set that holds its current slot is left out for both mixers.
        if (playable == nullptr || playable->GetHeldSlot() == StateMachineMixerPlayable::kCurrentSlot)
            continue;
        AnimationStateMixerPlayable* mixer = playable->GetStateMixer(current);
        for (uint32_t i = 0; mixer != nullptr && i < mixer->GetClipInputCount(); ++i)
            if (AnimationClipPlayable* clip = mixer->GetClipInput(i))
                clip->m_EventMask = mixer->GetInputWeight(int32_t(i)) > 0.0f ? mask : kStateEventNone;
    }
}

// Runs once at the start of the step after a transition has ended. Clearing the interrupted flag
// here lets the current state advance again.
void CleanStateMachineAfterTransition(const StateMachineInput&, StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t h = 0; h < memory.m_MotionSetCount; ++h)
        if (StateMachineMixerPlayable* playable = MotionSetPlayable(output, h))
            playable->CleanAfterTransition();
    memory.m_InInterruptedTransition = false;
    memory.m_CleanAfterTransition = false;
}

namespace
{
// Which lists interrupt the active transition and in what order.
struct InterruptionPlan
{
    // Pass 0 is the any-state list and the later passes are state lists, so 2 means any-state plus
    // one state, and 3 adds the second state.
    uint32_t passes = 2;
    // 0 from the any-state list, 1 from the current state, 2 otherwise.
    int32_t relation = 0;
    // The pass that evaluates the active transition's own list; -1 none.
    int32_t ownPass = -1;
};

InterruptionPlan PlanInterruption(const TransitionConstant* active, const StateMachineMemory& memory)
{
    InterruptionPlan plan;
    // Without an active record the defaults apply: any-state transitions first, then those of the
    // current state.
    if (active == nullptr)
    {
        plan.ownPass = 0;
        return plan;
    }
    const int32_t source = active->m_InterruptionSource;
    switch (source)
    {
    case kInterruptionSource:
    case kInterruptionDestination:
        plan.passes = 2;
        break;
    case kInterruptionSourceThenDestination:
    case kInterruptionDestinationThenSource:
        plan.passes = 3;
        break;
    default:
        // None, and sources the data should not hold: nothing interrupts.
        plan.passes = 0;
        break;
    }
    if (IsTransitionFromAnyState(memory))
        plan.relation = 0;
    else
        plan.relation = uint32_t(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? 1 : 2;
    // Pass numbers depend on the order of the lists. With source first, pass 1 reads the current
    // state and pass 2 the next, so the relation is itself the pass number; with destination first
    // the two are swapped.
    if (plan.relation == 0)
        plan.ownPass = 0;
    else if (source == kInterruptionSource)
        plan.ownPass = plan.relation == 1 ? 1 : -1;
    else if (source == kInterruptionDestination)
        plan.ownPass = plan.relation == 2 ? 1 : -1;
    else if (source == kInterruptionSourceThenDestination)
        plan.ownPass = plan.relation;
    else if (source == kInterruptionDestinationThenSource)
        plan.ownPass = plan.relation == 2 ? 1 : 2;
    return plan;
}

// Whether pass k evaluates the next state's list (else the current's); the
// any-state list is pass 0.
bool PassUsesNextState(const TransitionConstant* active, uint32_t pass)
{
    if (active == nullptr)
        return false;
    switch (active->m_InterruptionSource)
    {
    // True for pass 0 as well, so the caller excludes that pass before it asks.
    case kInterruptionDestination:
        return true;
    case kInterruptionSourceThenDestination:
        return pass == 2;
    case kInterruptionDestinationThenSource:
        return pass == 1;
    default:
        return false;
    }
}
} // namespace

// Performs the step in a fixed order: reset and cleanup, current state, requested transition,
// transition lists, interruption, next state, weights, completion. It can return early when there
// are no states, no behaviour context, an aborted evaluation or no transition, and the memory then
// keeps what the earlier stages wrote.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    output.m_Interrupted = false;
    output.m_ClipsRebound = false;
    const uint32_t motionSets = MotionSetCount(constant, memory);
    if (constant.m_StateConstantCount == 0)
    {
        for (uint32_t h = 0; h < memory.m_MotionSetCount; ++h)
            SetAutoWeight(memory, h, 0.0f);
        return;
    }
    output.m_CurrentStateEvents = kStateEventNone;
    output.m_NextStateEvents = kStateEventNone;
    output.m_InterruptedStateEvents = kStateEventNone;
    // Playback fills a clip's mask only where it is none, so the tags of the last step must go
    // first.
    if (input.m_ClipEvents)
    {
        TagStateClipEvents(kStateEventNone, memory, output, true);
        TagStateClipEvents(kStateEventNone, memory, output, false);
    }
    // Comes before the first use of the current mixer, since the last step made the next state
    // current in memory but left the playables alone.
    if (memory.m_CleanAfterTransition)
        CleanStateMachineAfterTransition(input, output, memory);
    // Motion set 0 decides for the whole state: without weight there its clips are bound again.
    // During an interrupted transition the held pose takes this place and nothing is bound.
    if (!memory.m_InInterruptedTransition && (!MixerHasWeight(output, 0, true) || memory.m_ResetPlayableGraph))
        BindStateClips(constant, input, output, memory, true);
    // The state without a transition is the default; the weighting near the end changes it while
    // one runs.
    for (uint32_t h = 0; h < motionSets; ++h)
        SetSlotWeights(output, h, 1.0f, 0.0f);

    const float dt = ScaledDeltaTime(input);
    // Read before the playback update moves it, since it becomes the start of the window in which
    // exit times are searched.
    const float currentBefore = memory.m_CurrentStatePreviousTime;
    const ValueArrayConstant* valuesConstant = workspace.m_ValuesConstant;
    // After an interruption the current state's time stands still. The window then starts and ends
    // at the same time, so no exit time of that state can be crossed.
    if (!memory.m_InInterruptedTransition)
        if (const StateConstant* current = GetStateConstant(constant, memory.m_CurrentStateIndex))
            UpdateStatePlayback(valuesConstant, *current, input, output, memory, output.m_CurrentStateEvents,
                                motionSets, workspace.m_BlendTrees, true, false);

    const bool wasInTransition = memory.m_InTransition;
    if (wasInTransition)
    {
        // Saved before a request or a list can replace the next state, so the state that gets cut
        // off can still be identified.
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    // Needs the mixer weights that the playback update has just written.
    UpdateAutoWeights(constant, output, memory);

    bool taken = false;
    bool takenFromList = false;
    GotoStateInfo* request = input.m_GotoStateInfo;
    // A request by ID comes before the transition lists and, when found, replaces a running
    // transition. An unknown ID changes nothing, and the request stays active.
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID != 0)
    {
        const int32_t next = FindStateIndexByID(constant, request->m_StateID);
        if (next >= 0)
        {
            memory.m_NextStateIndex = uint32_t(next);
            // With both indices at -1 there is no transition record, so from here on duration and
            // mode come from the memory.
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = request->m_FixedDuration;
            memory.m_NextStatePreviousTime = request->m_NormalizedTime + request->m_TransitionTime;
            output.m_Interrupted = wasInTransition;
            output.m_NextStateEvents = kStateEventsStart;
            taken = true;
        }
    }
    // Lists are searched and transitions advanced only with a behaviour context; without one the
    // step ends after the current state and the request.
    if (input.m_BehaviourContext == nullptr)
        return;

    const TransitionConstant* active = GetActiveTransitionConstant(constant, memory);
    const InterruptionPlan plan = PlanInterruption(active, memory);
    TransitionResult result;
    // A requested transition cannot be interrupted from the lists, and the first pass that takes a
    // transition ends the search.
    for (uint32_t k = 0; !memory.m_InDynamicTransition && !taken && k < plan.passes; ++k)
    {
        const bool next = k != 0 && PassUsesNextState(active, k);
        uint32_t count = 0;
        const OffsetPtr<TransitionConstant>* list = nullptr;
        int32_t sourceIndex = -1;
        if (k == 0)
        {
            count =
                constant.m_AnyStateTransitionConstantArray.IsNull() ? 0 : constant.m_AnyStateTransitionConstantCount;
            list = constant.m_AnyStateTransitionConstantArray.Get();
        }
        else
        {
            // The list evaluation stores this index as the transition's source; -1 from pass 0
            // marks the any-state list.
            sourceIndex = int32_t(next ? memory.m_NextStateIndex : memory.m_CurrentStateIndex);
            list = StateTransitions(constant, uint32_t(sourceIndex), count);
        }
        // With ordered interruption only transitions of higher priority than the active one may
        // replace it, that is, those in earlier passes or earlier in its own list.
        if (wasInTransition && active != nullptr && active->m_OrderedInterruption)
        {
            // An own pass of -1 becomes the largest unsigned value here, so no pass is skipped in
            // that case.
            if (uint32_t(plan.ownPass) < k)
                continue;
            // Cuts the list just before the active transition: at index 2, only entries 0 and 1
            // can interrupt.
            if (plan.ownPass == int32_t(k) && plan.relation != 2 && uint32_t(memory.m_TransitionIndex) < count)
                count = uint32_t(memory.m_TransitionIndex);
        }
        TransitionWindow window;
        window.m_Values = &ValuesOf(input);
        // The next state has not advanced yet in this step, so its window is the stretch that ends
        // at its stored time. The start is worked out from the time step: at 0.5 with a step of
        // 0.1 and duration 2 it is 0.45.
        if (next)
        {
            window.m_Time = memory.m_NextStatePreviousTime;
            window.m_PreviousTime =
                memory.m_NextStateDuration != 0.0f ? window.m_Time - dt / memory.m_NextStateDuration : window.m_Time;
        }
        else
        {
            window.m_Time = memory.m_CurrentStatePreviousTime;
            window.m_PreviousTime = currentBefore;
        }
        taken = EvaluateTransitionList(list, count, window, result, constant, input, output, memory, workspace,
                                       sourceIndex);
        // A false result may come from an abort, and going on would use a half-written transition.
        if (IsEvaluationAborted(input))
            return;
        // Tells a listed transition from a requested one; the two start their clocks differently
        // below.
        takenFromList = taken;
        output.m_Interrupted = taken && wasInTransition;
    }

    if (output.m_Interrupted)
    {
        output.m_InterruptedStateEvents = kStateEventsLeave;
        for (uint32_t h = 0; h < motionSets; ++h)
        {
            StateMachineMixerPlayable* playable = MotionSetPlayable(output, h);
            if (playable == nullptr)
                continue;
            // A second interruption keeps the pose already held by the first, so it does not begin
            // another.
            if (!memory.m_InInterruptedTransition)
                playable->BeginInterruption();
            if (AnimationStateMixerPlayable* held = playable->GetHeldMixer())
                held->m_HoldPose = true;
        }
        memory.m_InInterruptedTransition = true;
    }

    if (!memory.m_InTransition)
        return;
    // The next state's clips are bound when it is new or when the graph was reset; otherwise the
    // inputs already hold them.
    if (taken || memory.m_ResetPlayableGraph)
        BindStateClips(constant, input, output, memory, false);
    const TransitionConstant* transition = GetActiveTransitionConstant(constant, memory);
    // A fixed transition duration is measured in seconds, others as a share of the current state's
    // duration. The base of 1 leaves the step in seconds for the first kind.
    const bool fixed = memory.m_FixedTransition || (transition != nullptr && transition->m_HasFixedDuration);
    float base = fixed ? 1.0f : memory.m_CurrentStateDuration;
    if (base == 0.0f)
        base = 1.0f;
    // A transition just taken from a list does not count this whole step, only the part past its
    // exit time, which the offset below holds.
    const float step = takenFromList ? 0.0f : dt / base;
    // Turns the normalised offset into seconds for fixed durations: 0.05 past the exit of a 2
    // second state is 0.1 seconds, or 0.2 of a 0.5 second transition. An infinite duration is left
    // out to keep the product finite.
    const float scale = fixed && std::isfinite(memory.m_CurrentStateDuration) ? memory.m_CurrentStateDuration : 1.0f;
    const float offset = takenFromList ? result.m_Offset : 0.0f;
    // A duration of 0 adds a full 1, so the transition completes in the step that takes it.
    memory.m_TransitionTime +=
        memory.m_TransitionDuration == 0.0f ? 1.0f : (scale * offset + step) / memory.m_TransitionDuration;
    // Only the blend weight is limited; the stored time may pass 1 and is compared again at the
    // end.
    const float w = memory.m_TransitionTime < 0.0f   ? 0.0f
                    : memory.m_TransitionTime > 1.0f ? 1.0f
                                                     : memory.m_TransitionTime;

    if (const StateConstant* nextState = GetStateConstant(constant, memory.m_NextStateIndex))
    {
        // The last argument is true just in the step that takes a request, so the start time is
        // applied once and later steps advance from it.
        UpdateStatePlayback(valuesConstant, *nextState, input, output, memory, output.m_NextStateEvents, motionSets,
                            workspace.m_BlendTrees, false, memory.m_InDynamicTransition && taken);
        output.m_IKOnFeet = output.m_IKOnFeet || nextState->m_IKOnFeet;
    }
    if (taken && input.m_ClipEvents)
        TagStateClipEvents(kStateEventsStart, memory, output, false);

    for (uint32_t h = 0; h < motionSets; ++h)
    {
        // Both tests come after the next state's update, because its blend trees have only now set
        // their weights.
        const bool c = MixerHasWeight(output, h, true);
        const bool n = MixerHasWeight(output, h, false);
        const bool interrupted = memory.m_InInterruptedTransition;
        // With content on both sides the slots cross-fade. An interrupted transition counts its
        // held pose as the current side.
        if ((c && n) || (interrupted && n))
            SetSlotWeights(output, h, 1.0f - w, w);
        else if (c || interrupted)
        {
            // With nothing to fade to, the slot stays at 1 and the fade goes into the motion set's
            // auto weight: 0.7 at a transition weight of 0.3.
            SetAutoWeight(memory, h, 1.0f - w);
            SetSlotWeights(output, h, 1.0f, 0.0f);
        }
        else if (n)
        {
            // The mirror case: the next slot is full at once and the auto weight rises from 0 to
            // 1.
            SetAutoWeight(memory, h, w);
            SetSlotWeights(output, h, 0.0f, 1.0f);
        }
        else
            SetSlotWeights(output, h, 1.0f - w, w);
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        // The leaving state must be saved before the next state's fields are copied over it.
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.m_CurrentStateEvents = kStateEventsLeave;
        // Must come before the playables are cleaned, while the current mixer still holds the
        // clips of the state being left.
        if (input.m_ClipEvents)
            TagStateClipEvents(kStateEventsLeave, memory, output, true);
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InTransition = false;
        memory.m_InDynamicTransition = false;
        // The playables keep both states for this step's output, so the cleanup waits until the
        // next one.
        memory.m_CleanAfterTransition = true;
    }
}

// Rebinds and updates the current state without looking at requests by ID, transition lists or the
// next state. Its time moves by the input's time step as usual, so a zero step refreshes clips and
// weights without advancing it.
void EvaluateStateMachineCurrentState(const StateMachineConstant& constant, const StateMachineInput& input,
                                      StateMachineOutput& output, StateMachineMemory& memory,
                                      StateMachineWorkspace& workspace)
{
    if (constant.m_StateConstantCount == 0)
        return;
    BindStateClips(constant, input, output, memory, true);
    if (const StateConstant* current = GetStateConstant(constant, memory.m_CurrentStateIndex))
        UpdateStatePlayback(workspace.m_ValuesConstant, *current, input, output, memory, output.m_CurrentStateEvents,
                            MotionSetCount(constant, memory), workspace.m_BlendTrees, true, false);
    UpdateAutoWeights(constant, output, memory);
}
