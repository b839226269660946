#pragma once

// The step of a controller layer's state machine: per frame the controller
// calls EvaluateStateMachine for each layer, which plays the current state
// (and, during a transition, the next one) through their state mixers,
// takes a pending state request, evaluates the transition lists in priority
// order (the any-state list, then the lists the active transition's
// interruption source names), starts, advances, interrupts and completes
// transitions, sets the weights between the two states and of every motion
// set, and reports the state events (enter, update, exit) for the
// animator's behaviour callbacks. The transition logic (conditions, exit
// times, triggers, entry and exit nodes) and the playback of one state are
// here too.
//
// Every index the step follows is checked where it is read: a destination
// past the states makes its transition absent, a selector past the selector
// nodes, a selector chain that comes back to a node, or a default state out
// of range leads to state 0, a tree index past the trees or a clip index
// past the clip list means no motion or no clip.
//
// Time conventions: dt is the input's delta time times its speed; state
// times are normalized (1 = one length of the state's motion); durations
// are seconds at the current speed, +infinity at speed 0.
//
// Threading: the thread that steps the controller, one layer at a time;
// behaviour callbacks run inside the step. The constant is shared read-only;
// memory, output and workspace belong to one controller instance.

#include <cstdint>

#include "Runtime/Animation/Core/StateMachinePlayables.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"

enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

enum InterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4,
};

// The times a transition is judged over: t0 before this step's update, t1
// after it.
struct TransitionWindow
{
    const ValueArray* m_Values = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
};

struct TransitionResult
{
    bool m_Passes = false;
    // How far the time went past the exit time (normalized).
    float m_Offset = 0.0f;
};

// The first state whose full path, path or name hash is the ID; -1 when none.
int32_t FindStateIndexByID(const StateMachineConstant& constant, uint32_t id);
const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& constant,
                                                      const StateMachineMemory& memory);
bool IsTransitionFromAnyState(const StateMachineMemory& memory);
// A behaviour context is present and no longer lets evaluation go on.
bool IsEvaluationAborted(const StateMachineInput& input);

// Modes 1 and 2 on bools and triggers; 3 and 4 on floats and ints; 6 and 7
// on ints (compared as float). Anything else, or a parameter the constant
// lacks, is false.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant,
                       const ValueArray& values);
// Exit time once per loop (at most 1) or once absolutely (above 1), then
// every condition; a transition with neither never passes.
void EvaluateTransition(const TransitionConstant& transition, const TransitionWindow& window, TransitionResult& result,
                        const ValueArrayConstant* valuesConstant);
// Flags the reset of every trigger a mode-1 condition reads.
void ConsumeTriggers(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                     const ValueArrayConstant* valuesConstant, StateMachineWorkspace& workspace);
// Takes the first passing transition of the list and starts it; false when
// none was taken or the evaluation was aborted.
bool EvaluateTransitionList(const OffsetPtr<TransitionConstant>* list, uint32_t count, const TransitionWindow& window,
                            TransitionResult& result, const StateMachineConstant& constant,
                            const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                            StateMachineWorkspace& workspace, int32_t sourceIndex);
// Follows entry and exit nodes to a state index (0 when the chain cannot be
// resolved).
uint32_t ResolveSelectorDestination(const StateMachineConstant& constant, const ValueArray& values,
                                    uint32_t destination, const StateMachineInput& input, StateMachineMemory& memory,
                                    StateMachineWorkspace& workspace);

// State playback. `playables` holds one mixer per motion set (null entries
// allowed). The duration of the state in seconds at speed 1.
float EvaluateStateBlendTrees(const StateConstant& state, StateMachineMixerPlayable* const* playables,
                              uint32_t motionSetCount, BlendTreeWorkspaceSet* blendWorkspaces,
                              const ValueArrayConstant* valuesConstant, const StateMachineInput& input, bool current);
void UpdateStatePlayback(const ValueArrayConstant* valuesConstant, const StateConstant& state,
                         const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                         int32_t& events, uint32_t motionSetCount, BlendTreeWorkspaceSet* blendWorkspaces, bool current,
                         bool dynamic);
void BindStateClips(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                    const StateMachineMemory& memory, bool current);
void TagStateClipEvents(int32_t mask, const StateMachineMemory& memory, const StateMachineOutput& output, bool current);

// The step.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);
void EvaluateStateMachineCurrentState(const StateMachineConstant& constant, const StateMachineInput& input,
                                      StateMachineOutput& output, StateMachineMemory& memory,
                                      StateMachineWorkspace& workspace);
void CleanStateMachineAfterTransition(const StateMachineInput& input, StateMachineOutput& output,
                                      StateMachineMemory& memory);
