/*
 * Plays an animator controller as one node of a playable graph. A controller change builds runtime
 * records in an arena (parameter values, state machine memories, workspaces) and then a layer
 * mixer with a state mixer for each layer that has a machine. On a frame, PrepareFrame steps the
 * state machines, which read the parameters and drive the state mixers, and then turns layer
 * weights into mixer input weights; Evaluate later blends the inputs and exchanges curve-driven
 * parameters with the animated values. Parameter and state calls work on the same memory, so a
 * goto request or a layer weight set between frames shows up at the next step. Records must exist
 * before the graph is built, and AllocateMemory must have run before curve mapping or behaviour
 * messages have any effect.
 */
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Core/StateMachine.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"

namespace
{
// The inner mixers and clip nodes get all three flags, while the controller playable itself gets
// just the two that fix its inputs and weights, so a script may still destroy the controller as a
// whole.
constexpr uint32_t kSubgraphRestrictions =
    kPlayableInputsFixed | kPlayableWeightsFixed | kPlayableNotDestroyableByScript;
constexpr uint32_t kSharedHideFlags = 61;

// The clip inputs a state mixer needs: the most clip nodes of any tree of
// the machine in the motion set (at least one).
uint32_t ClipInputCount(const StateMachineConstant& machine, uint32_t motionSet)
{
    uint32_t most = 1;
    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = GetStateConstant(machine, s);
        const BlendTreeConstant* tree = state != nullptr ? GetStateBlendTreeConstant(*state, motionSet) : nullptr;
        if (tree == nullptr || tree->m_NodeArray.IsNull())
            continue;
        // Counts nodes, not distinct clips: a clip used by two nodes needs two inputs. Trees with
        // 3, 0 and 5 clip nodes give 5.
        uint32_t clips = 0;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
            if (const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                node != nullptr && node->m_ClipID != kNoClip)
                ++clips;
        most = clips > most ? clips : most;
    }
    return most;
}

// Walks down the inputs recursively and skips empty ports, so it covers just what is connected at
// the time of the call. Nodes attached later need a call of their own.
void RestrictSubgraph(Playable& playable)
{
    playable.SetRestrictions(kSubgraphRestrictions);
    for (uint32_t i = 0; i < playable.GetInputCount(); ++i)
        if (Playable* input = playable.GetInput(int32_t(i)))
            RestrictSubgraph(*input);
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable()
    : AnimationPlayable(kAnimationPlayableController), m_Sender(*this)
{
    SetRestrictions(kPlayableInputsFixed | kPlayableWeightsFixed);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // Frees the records alone; the mixers and the behaviour copies are torn down in OnDestroy,
    // while the graph can still be reached.
    ReleaseRuntimeRecords();
}

int32_t AnimatorControllerPlayable::ControllerInstanceID() const
{
    return m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
}

// Returns null both for an index out of range and for an empty entry, so callers need one test. A
// negative index is rejected before the cast to unsigned, where -1 would become a huge number.
const LayerConstant* AnimatorControllerPlayable::Layer(int32_t index) const
{
    if (m_Constant == nullptr || index < 0 || uint32_t(index) >= m_Constant->m_LayerCount ||
        m_Constant->m_LayerArray.IsNull())
        return nullptr;
    return m_Constant->m_LayerArray[uint32_t(index)].Get();
}

const StateMachineConstant* AnimatorControllerPlayable::Machine(uint32_t machine) const
{
    if (m_Constant == nullptr || machine >= m_Constant->m_StateMachineCount || m_Constant->m_StateMachineArray.IsNull())
        return nullptr;
    return m_Constant->m_StateMachineArray[machine].Get();
}

// Bounds come from the memory's own machine count, not from the constant's, so this answers null
// while no records exist.
StateMachineMemory* AnimatorControllerPlayable::MachineMemory(uint32_t machine) const
{
    if (m_Memory == nullptr || machine >= m_Memory->m_StateMachineCount || m_Memory->m_StateMachineMemory.IsNull())
        return nullptr;
    return m_Memory->m_StateMachineMemory[machine].Get();
}

ValueArray* AnimatorControllerPlayable::Parameters() const
{
    return m_Memory != nullptr && !m_Memory->m_Values.IsNull() ? m_Memory->m_Values.Get() : nullptr;
}

// --- Controller and runtime records ---------------------------------------

void AnimatorControllerPlayable::ReleaseRuntimeRecords()
{
    // The memory, workspaces and outputs all live in m_RuntimeArena. The pointers to them are
    // dropped before the arena is released, so that none is left pointing into freed storage.
    m_Memory = nullptr;
    m_MemoryBlobSize = 0;
    m_Machines.clear_dealloc();
    m_GotoStates.clear_dealloc();
    m_TriggerFlags.clear_dealloc();
    m_RuntimeArena.Release();
}

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // A callback during a step may ask for another controller, and switching at once would free
    // the memory the step is using. The request is parked and UpdateStateMachines applies it
    // afterwards; if several arrive in one step, the last one wins.
    if (m_Stepping)
    {
        m_PendingController = controller;
        m_ChangePending = true;
        return;
    }
    if (controller == m_Controller)
        return;
    // The old copies have to go before the new controller's behaviours can be gathered, because
    // CollectBehaviours does nothing while the list has entries.
    DestroyBehaviours();
    m_Controller = controller;
    SetAssetReference(controller);
    // RebuildState comes first because BuildGraph sizes and wires the mixers from the constant,
    // the memory and the machine records made there.
    RebuildState();
    BuildGraph();
    m_MemoryStale = true;
    NotePlayableChange();
    m_Multithreaded = controller != nullptr && controller->GetMultiThreadedStateMachine();
}

// Swaps the asset reference and builds the mixers anew, but leaves the constant, the parameter
// values and the state machine memory as they are. SetController is the call that replaces those
// as well.
void AnimatorControllerPlayable::SetControllerNoRebuild(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    SetAssetReference(controller);
    m_MemoryStale = true;
    NotePlayableChange();
    BuildGraph();
}

void AnimatorControllerPlayable::RebuildState()
{
    // The graph goes first: DestroyGraph writes to the machine outputs, which sit in the arena
    // that ReleaseRuntimeRecords frees.
    DestroyGraph();
    ReleaseRuntimeRecords();
    m_ClipReferences.clear_dealloc();
    m_Clips.clear_dealloc();
    m_ClipsResolved = false;
    m_Constant = m_Controller != nullptr ? m_Controller->GetControllerConstant(false) : nullptr;
    // With no usable constant the playable stays without memory, and BuildGraph then creates no
    // mixers. The warning is for a controller that was given but has no constant; a null
    // controller is a silent way to clear the playable.
    if (m_Constant == nullptr)
    {
        if (m_Controller != nullptr)
            ORVEX_WARNING("The Animator Controller (%s) you have used is not valid. Animations will not play",
                          m_Controller->GetName());
        return;
    }
    m_Memory = CreateControllerMemory(*m_Constant, m_RuntimeArena);
    if (m_Memory == nullptr)
        return;
    ArenaRecordAllocator records(m_RuntimeArena);
    const ValueArrayConstant* parameters = m_Constant->m_Values.Get();
    ValueArray* values = Parameters();
    // One flag more than there are bools keeps the array non-empty, so data() has storage even for
    // a controller without bools. The workspaces below are told the true count, without the extra
    // one.
    m_TriggerFlags.resize_with_value((values != nullptr ? values->m_BoolCount : 0) + 1, 0);
    // Goto requests are kept by layer index, not by machine; StepStateMachines finds a machine's
    // request through its recorded layer.
    m_GotoStates.resize_with_value(m_Constant->m_LayerCount, GotoStateInfo());
    m_Machines.resize_initialized(m_Constant->m_StateMachineCount);
    for (uint32_t s = 0; s < m_Machines.size(); ++s)
    {
        const StateMachineConstant* machine = Machine(s);
        if (machine == nullptr)
            continue;
        MachineRecords& records_ = m_Machines[s];
        // The motion sets of a machine share one workspace, so it is sized for the largest. Sets
        // needing 2, 6 and 4 clip inputs give 6.
        uint32_t maxNodes = 1;
        for (uint32_t h = 0; h < machine->m_MotionSetCount; ++h)
        {
            const uint32_t clips = ClipInputCount(*machine, h);
            maxNodes = clips > maxNodes ? clips : maxNodes;
        }
        records_.workspace = CreateStateMachineWorkspace(*machine, maxNodes, records);
        records_.output = CreateStateMachineOutput(records);
        // The workspace borrows the storage of m_TriggerFlags. Resizing that array later would
        // leave these pointers behind, so it may change only together with the workspaces.
        if (records_.workspace != nullptr)
        {
            records_.workspace->m_ValuesConstant = parameters;
            records_.workspace->m_TriggerResetFlags = m_TriggerFlags.data();
            records_.workspace->m_TriggerResetFlagCount = values != nullptr ? values->m_BoolCount : 0;
            records_.workspace->m_ControllerName = m_Controller->GetName();
        }
        // The array's length doubles as the motion set count in BuildGraph. The value 1 stands
        // until BuildGraph sets the weight of a motion set that some layer uses.
        records_.timingWeights.resize_with_value(machine->m_MotionSetCount, 1.0f);
    }
    // The references and the resolved pointers are kept at matching indices, so a step can resolve
    // entry i again without asking the controller.
    const dynamic_array<PPtr<AnimationClip>>& clips = m_Controller->GetAnimationClips();
    for (uint32_t i = 0; i < clips.size(); ++i)
    {
        m_ClipReferences.push_back(clips[i]);
        m_Clips.push_back(clips[i].Resolve());
    }
}

void AnimatorControllerPlayable::DestroyGraph()
{
    // Destroying the layer mixer's subgraph takes the state mixers under it along, so the raw
    // pointers kept here are simply forgotten.
    if (m_LayerMixer != nullptr && GetGraph() != nullptr)
        GetGraph()->DestroySubgraph(m_LayerMixer->GetHandle());
    m_LayerMixer = nullptr;
    for (MachineRecords& machine : m_Machines)
    {
        machine.mixers.clear_dealloc();
        // The output holds a pointer into the mixers array whose storage was just freed.
        if (machine.output != nullptr)
            machine.output->m_MotionSetPlayables = nullptr;
    }
}

void AnimatorControllerPlayable::BuildGraph()
{
    DestroyGraph();
    PlayableGraph* graph = GetGraph();
    // The old graph is already gone at this point, so without a constant, memory or graph the
    // playable is left with no layer mixer; the other methods test m_LayerMixer for that reason.
    if (m_Constant == nullptr || m_Memory == nullptr || graph == nullptr)
        return;
    m_LayerMixer = graph->NewPlayable<AnimationLayerMixerPlayable>();
    if (GetInputCount() == 0)
        SetInputCount(1);
    graph->Connect(m_LayerMixer, this, 0, 0);
    SetInputWeight(0, 1.0f);
    // Slots are prepared for all machines before the layers are walked, because several layers can
    // share a machine and each fills the slot of its own motion set.
    for (MachineRecords& machine : m_Machines)
    {
        const uint32_t sets = machine.timingWeights.size();
        machine.mixers.resize_with_value(sets, nullptr);
        machine.layer = -1;
    }
    for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
    {
        const LayerConstant* layer = Layer(int32_t(l));
        const StateMachineConstant* machine = layer != nullptr ? Machine(layer->m_StateMachineIndex) : nullptr;
        StateMachineMixerPlayable* mixer = nullptr;
        // The motion set index is checked here because it indexes records.mixers below, which has
        // one entry per motion set.
        if (machine != nullptr && layer->m_StateMachineMotionSetIndex < machine->m_MotionSetCount)
        {
            mixer =
                CreateStateMachineMixerPlayable(*graph, ClipInputCount(*machine, layer->m_StateMachineMotionSetIndex));
            RestrictSubgraph(*mixer);
            MachineRecords& records = m_Machines[layer->m_StateMachineIndex];
            records.mixers[layer->m_StateMachineMotionSetIndex] = mixer;
            // The first layer that uses motion set 0 becomes the machine's own layer. Its goto
            // requests and its index are what StepStateMachines hands to the machine; synced
            // layers, with a higher set, do not qualify.
            if (layer->m_StateMachineMotionSetIndex == 0 && records.layer < 0)
                records.layer = int32_t(l);
            // The mixer was just created, so a reset still pending in the memory has nothing left
            // to act on.
            if (StateMachineMemory* memory = MachineMemory(layer->m_StateMachineIndex))
                memory->m_ResetPlayableGraph = false;
        }
        // A layer without a machine keeps its port, empty.
        if (mixer != nullptr)
            graph->Connect(mixer, m_LayerMixer, 0, -1);
        else
            m_LayerMixer->SetInputCount(int32_t(l + 1));
        // The port number must equal the layer index, since weights are applied by layer index.
        // Layer 0 is the base and mixes at full weight whatever its stored weight is.
        m_LayerMixer->SetInputWeight(int32_t(l), l == 0 ? 1.0f : m_Memory->m_LayerWeights[l]);
    }
    // Runs again from the top now that the state mixers are connected, so the layer mixer and all
    // nodes below it carry the restrictions.
    RestrictSubgraph(*m_LayerMixer);
    for (uint32_t s = 0; s < m_Machines.size(); ++s)
    {
        MachineRecords& machine = m_Machines[s];
        for (uint32_t l = 0; l < m_Constant->m_LayerCount; ++l)
        {
            const LayerConstant* layer = Layer(int32_t(l));
            if (layer == nullptr || layer->m_StateMachineIndex != s ||
                layer->m_StateMachineMotionSetIndex >= machine.timingWeights.size())
                continue;
            const uint32_t set = layer->m_StateMachineMotionSetIndex;
            // Motion set 0 counts fully towards timing. A synced set counts with its layer weight
            // if the layer affects timing, otherwise with 0: a synced layer of weight 0.4 gives
            // 0.4 with the flag and 0 without it.
            machine.timingWeights[set] =
                set == 0 || !layer->m_SyncedLayerAffectsTiming ? (set == 0 ? 1.0f : 0.0f) : m_Memory->m_LayerWeights[l];
        }
        if (machine.output != nullptr)
            machine.output->m_MotionSetPlayables = machine.mixers.empty() ? nullptr : machine.mixers.data();
    }
    // Building the graph touches inputs on both playables. The flags are lowered so this wiring is
    // not taken for a later change; the callers announce the rebuild through NotePlayableChange
    // instead.
    m_LayerMixer->SetInputsChanged(false);
    SetInputsChanged(false);
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (m_LayerMixer == nullptr || m_Constant == nullptr || m_Memory == nullptr)
        return;
    // Both counts bound the loop, so a mixer with fewer ports than the controller has layers is
    // not indexed past its end.
    for (uint32_t l = 0; l < m_Constant->m_LayerCount && l < m_LayerMixer->GetInputCount(); ++l)
    {
        const LayerConstant* layer = Layer(int32_t(l));
        float motionSetWeight = 1.0f;
        if (layer != nullptr)
            if (const StateMachineMemory* memory = MachineMemory(layer->m_StateMachineIndex);
                memory != nullptr && layer->m_StateMachineMotionSetIndex < memory->m_MotionSetCount &&
                !memory->m_MotionSetAutoWeightArray.IsNull())
                motionSetWeight = memory->m_MotionSetAutoWeightArray[layer->m_StateMachineMotionSetIndex];
        const float weight = m_Memory->m_LayerWeights[l];
        // The port gets the layer weight scaled by the motion set's automatic weight, while the
        // layer record keeps the plain layer weight. With 0.5 and 0.8, the port gets 0.4 and the
        // record 0.5. The base layer is 1 in both.
        m_LayerMixer->SetInputWeight(int32_t(l), l == 0 ? 1.0f : weight * motionSetWeight);
        if (AnimationLayerMixerPlayable::LayerRecord* record = m_LayerMixer->GetLayer(l))
        {
            record->m_Weight = l == 0 ? 1.0f : weight;
            record->m_Additive = layer != nullptr && layer->m_LayerBlendingMode == 1;
        }
    }
}

void AnimatorControllerPlayable::SetControllerMemory(const ControllerMemory& memory)
{
    if (m_Memory == nullptr || m_Constant == nullptr)
        return;
    // Same controller: the saved memory has the same shape; copy it field
    // by field through the records so every pointer stays ours.
    m_Memory->m_FirstEval = memory.m_FirstEval;
    // Marks the memory as played back, which makes PrepareFrame skip stepping; otherwise the next
    // frame would advance the restored state.
    m_Memory->m_InPlayback = true;
    // Here and in the loops below the smaller of the two counts is the limit, so a saved memory of
    // another size cannot cause access outside either array.
    for (uint32_t i = 0; i < m_Memory->m_LayerCount && i < memory.m_LayerCount; ++i)
        m_Memory->m_LayerWeights[i] = memory.m_LayerWeights[i];
    if (ValueArray* values = Parameters(); values != nullptr && !memory.m_Values.IsNull())
        ValueArrayCopy(*memory.m_Values, *values);
    for (uint32_t s = 0; s < m_Memory->m_StateMachineCount && s < memory.m_StateMachineCount; ++s)
    {
        StateMachineMemory* target = MachineMemory(s);
        const StateMachineMemory* source = memory.m_StateMachineMemory[s].Get();
        const StateMachineConstant* machine = Machine(s);
        if (target == nullptr || source == nullptr || machine == nullptr)
            continue;
        // The whole-struct assignment below overwrites the target's array pointer and count with
        // the saved ones. Both are kept aside and put back, then the weights are copied by value.
        // With 2 sets here and 3 saved, the first 2 are copied.
        const OffsetPtr<float> weights = target->m_MotionSetAutoWeightArray;
        const uint32_t count = target->m_MotionSetCount;
        const float* savedWeights = source->m_MotionSetAutoWeightArray.Get();
        const uint32_t savedCount = source->m_MotionSetCount;
        *target = *source;
        target->m_MotionSetAutoWeightArray = weights;
        target->m_MotionSetCount = count;
        for (uint32_t h = 0; h < count && h < savedCount && savedWeights != nullptr; ++h)
            target->m_MotionSetAutoWeightArray[h] = savedWeights[h];
        ClampStateMachineMemory(*target, *machine);
        for (StateMachineMixerPlayable* mixer : m_Machines[s].mixers)
        {
            if (mixer == nullptr)
                continue;
            // The slot a mixer holds shows whether it is wired for an interrupted transition. It
            // is rewired only if that differs from the restored memory, so the mixers match the
            // state that will be evaluated.
            const bool interrupted = mixer->GetHeldSlot() == StateMachineMixerPlayable::kCurrentSlot;
            if (interrupted && !target->m_InInterruptedTransition)
                EndTransitionWiring(*mixer);
            else if (!interrupted && target->m_InInterruptedTransition)
                BeginInterruptionWiring(*mixer);
        }
    }
}

// --- Parameters -----------------------------------------------------------

namespace
{
template<class T>
bool InRange(const OffsetPtr<T>& array, uint32_t count, uint32_t index)
{
    return !array.IsNull() && index < count;
}
} // namespace

// The index returned is the parameter's position in the constant's list, which also indexes
// m_ValueMap. It is not the position in the typed value arrays; that is value->m_Index.
int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, const ValueConstant*& value) const
{
    value = nullptr;
    const ValueArrayConstant* parameters = m_Constant != nullptr ? m_Constant->m_Values.Get() : nullptr;
    const int32_t index = FindValueIndex(parameters, id);
    if (index >= 0)
        value = &parameters->m_ValueArray[uint32_t(index)];
    return index;
}

uint32_t AnimatorControllerPlayable::CheckParameter(uint32_t id, bool forWrite, const ValueConstant*& value,
                                                    uint32_t type, uint32_t alternative) const
{
    // The first failing check decides the status. On this early return value has not been written
    // at all, so callers must look at the status before using it.
    if (!IsInitialized() || Parameters() == nullptr)
        return kParameterNotInitialized;
    const int32_t index = FindParameter(id, value);
    if (index < 0)
        return kParameterNotFound;
    // Only writes are refused, since a curve would overwrite the value in the next Evaluate;
    // reading such a parameter is allowed. The map exists only between AllocateMemory and
    // DeallocateMemory, so outside that span nothing counts as curve-driven.
    if (forWrite && m_ValueMap != nullptr && uint32_t(index) < m_ValueMapCount && m_ValueMap[index] != -1)
        return kParameterControlledByCurve;
    // The alternative type lets bool access accept triggers as well. Float and int callers pass
    // their own type twice, which allows no second type.
    if (value->m_Type != type && value->m_Type != alternative)
        return kParameterTypeMismatch;
    return kParameterDone;
}

// Uses the same map test as a write in CheckParameter but without a type, so a caller can ask
// before choosing a setter.
uint32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialized())
        return kParameterNotInitialized;
    const ValueConstant* value;
    const int32_t index = FindParameter(id, value);
    if (index < 0)
        return kParameterNotFound;
    return m_ValueMap != nullptr && uint32_t(index) < m_ValueMapCount && m_ValueMap[index] != -1
               ? kParameterControlledByCurve
               : kParameterDone;
}

// Serves all typed getters and setters. The member pointers choose which typed array and count of
// ValueArray to use, so the checks exist once.
template<class T>
uint32_t AnimatorControllerPlayable::AccessParameter(uint32_t id, bool write, T& v, uint32_t type, uint32_t alternative,
                                                     OffsetPtr<T> ValueArray::*array, uint32_t ValueArray::*count) const
{
    // A read clears the result first, so a caller that ignores the status gets zero or false and
    // not an unset variable.
    if (!write)
        v = T();
    const ValueConstant* value;
    const uint32_t status = CheckParameter(id, write, value, type, alternative);
    ValueArray* values = Parameters();
    // The order of the tests matters: value and values may be used only once the status is
    // kParameterDone, which proves that the parameter was found and the value array exists.
    if (status != kParameterDone || (values->*array).IsNull() || value->m_Index >= values->*count)
        return status;
    if (write)
        (values->*array)[value->m_Index] = v;
    else
        v = (values->*array)[value->m_Index];
    return status;
}

uint32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float v)
{
    return AccessParameter(id, true, v, kValueFloat, kValueFloat, &ValueArray::m_FloatValues,
                           &ValueArray::m_FloatCount);
}

uint32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& v) const
{
    return AccessParameter(id, false, v, kValueFloat, kValueFloat, &ValueArray::m_FloatValues,
                           &ValueArray::m_FloatCount);
}

uint32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t v)
{
    return AccessParameter(id, true, v, kValueInt, kValueInt, &ValueArray::m_IntValues, &ValueArray::m_IntCount);
}

uint32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& v) const
{
    return AccessParameter(id, false, v, kValueInt, kValueInt, &ValueArray::m_IntValues, &ValueArray::m_IntCount);
}

// Triggers go through here too, because they are stored among the bools. A trigger set to true
// stays so until a step flags it as consumed and clears it.
uint32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool v)
{
    return AccessParameter(id, true, v, kValueBool, kValueTrigger, &ValueArray::m_BoolValues, &ValueArray::m_BoolCount);
}

uint32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& v) const
{
    return AccessParameter(id, false, v, kValueBool, kValueTrigger, &ValueArray::m_BoolValues,
                           &ValueArray::m_BoolCount);
}

void AnimatorControllerPlayable::ReportParameterError(uint32_t status, const char* name) const
{
    // The status is tested bit by bit, so a value combining several errors reports each of them.
    if ((status & kParameterTypeMismatch) != 0)
        ORVEX_WARNING("Parameter type '%s' does not match.", name);
    if ((status & kParameterNotFound) != 0)
        ORVEX_WARNING("Parameter '%s' does not exist.", name);
    if ((status & kParameterNotInitialized) != 0)
        ORVEX_REPORT(kLogModeWarning, ControllerInstanceID(), "Animator has not been initialized.");
    if ((status & kParameterControlledByCurve) != 0)
        ORVEX_WARNING("Parameter '%s' is controlled by a curve.", name);
}

void AnimatorControllerPlayable::ReportParameterErrorById(uint32_t status, uint32_t id) const
{
    char name[32];
    // The id is printed as a signed number, so 4294967295 appears as "Hash -1". The longest text,
    // "Hash -2147483648", has 16 characters and fits the buffer.
    std::snprintf(name, sizeof(name), "Hash %d", int32_t(id));
    ReportParameterError(status, name);
}

const char* AnimatorControllerPlayable::ResolveHash(uint32_t id) const
{
    return m_Controller != nullptr ? m_Controller->GetNameFromHash(id) : "";
}

void AnimatorControllerPlayable::GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const
{
    // Cleared before any check, so a playable that is not ready yields an empty list and not the
    // caller's old entries.
    parameters.clear();
    const ValueArrayConstant* values = m_Constant != nullptr ? m_Constant->m_Values.Get() : nullptr;
    const ValueArray* defaults = m_Constant != nullptr ? m_Constant->m_DefaultValues.Get() : nullptr;
    if (!IsInitialized() || values == nullptr)
        return;
    for (uint32_t i = 0; i < values->m_Count; ++i)
    {
        const ValueConstant& value = values->m_ValueArray[i];
        AnimatorControllerParameter& parameter = parameters.emplace_back();
        parameter.m_Name = ResolveHash(value.m_ID);
        parameter.m_Type = value.m_Type;
        // Without default values the entry still carries its name and type. The branches below
        // cover float, int and bool, so a trigger keeps the default its entry was built with.
        if (defaults == nullptr)
            continue;
        if (value.m_Type == kValueFloat && InRange(defaults->m_FloatValues, defaults->m_FloatCount, value.m_Index))
            parameter.m_DefaultFloat = defaults->m_FloatValues[value.m_Index];
        else if (value.m_Type == kValueInt && InRange(defaults->m_IntValues, defaults->m_IntCount, value.m_Index))
            parameter.m_DefaultInt = defaults->m_IntValues[value.m_Index];
        else if (value.m_Type == kValueBool && InRange(defaults->m_BoolValues, defaults->m_BoolCount, value.m_Index))
            parameter.m_DefaultBool = defaults->m_BoolValues[value.m_Index];
    }
}

// --- Layers ---------------------------------------------------------------

bool AnimatorControllerPlayable::IsValidLayerIndex(int32_t index) const
{
    // Not being initialised is answered silently, while a bad index on a ready playable logs a
    // warning. Callers rely on a true result to read the constant and index the layer weights
    // without further tests.
    if (!IsInitialized())
        return false;
    if (index < 0 || uint32_t(index) >= m_Constant->m_LayerCount)
    {
        ORVEX_REPORT(kLogModeWarning, ControllerInstanceID(), "Invalid Layer Index '%d'", index);
        return false;
    }
    return true;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() ? int32_t(m_Constant->m_LayerCount) : 0;
}

const char* AnimatorControllerPlayable::GetLayerName(int32_t index) const
{
    if (!IsValidLayerIndex(index))
        return "";
    const LayerConstant* layer = Layer(index);
    return layer != nullptr ? ResolveHash(layer->m_Binding) : "";
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized() || name == nullptr)
        return -1;
    // Layer names are not compared as text: the name is hashed and matched with the layer's
    // binding id. The first match wins, and an unknown name gives -1 without a warning.
    const uint32_t id = ComputeCRC32(name, std::strlen(name));
    for (int32_t l = 0; l < GetLayerCount(); ++l)
        if (const LayerConstant* layer = Layer(l); layer != nullptr && layer->m_Binding == id)
            return l;
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t index) const
{
    // The fallback mirrors how layers are mixed: the base layer counts as 1, any other as 0.
    if (!IsValidLayerIndex(index))
        return index == 0 ? 1.0f : 0.0f;
    return m_Memory->m_LayerWeights[uint32_t(index)];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t index, float weight)
{
    // The weight is stored as given, without clamping. It reaches the mixer when ApplyLayerWeights
    // runs at the end of the next completed step.
    if (IsValidLayerIndex(index))
        m_Memory->m_LayerWeights[uint32_t(index)] = weight;
}

// --- States ---------------------------------------------------------------

StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int32_t layer) const
{
    const LayerConstant* record = Layer(layer);
    return record != nullptr ? MachineMemory(record->m_StateMachineIndex) : nullptr;
}

// Unlike the memory, the mixer belongs to one layer's motion set, since synced layers play their
// own clips for the shared states.
StateMachineMixerPlayable* AnimatorControllerPlayable::GetLayerStateMixer(int32_t layer) const
{
    const LayerConstant* record = Layer(layer);
    if (record == nullptr || record->m_StateMachineIndex >= m_Machines.size())
        return nullptr;
    const MachineRecords& machine = m_Machines[record->m_StateMachineIndex];
    return record->m_StateMachineMotionSetIndex < machine.mixers.size()
               ? machine.mixers[record->m_StateMachineMotionSetIndex]
               : nullptr;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!IsValidLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t slot, AnimatorStateInfo& info) const
{
    info = AnimatorStateInfo();
    if (!IsValidLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    const StateMachineConstant* machine = Machine(Layer(layer)->m_StateMachineIndex);
    if (memory == nullptr || machine == nullptr)
        return false;
    uint32_t index;
    float time, duration, modifier;
    switch (slot)
    {
    case kStateSlotCurrent:
        index = memory->m_CurrentStateIndex;
        time = memory->m_CurrentStatePreviousTime;
        duration = memory->m_CurrentStateDuration;
        modifier = memory->m_CurrentStateSpeedModifier;
        break;
    // The next-state fields have a meaning only during a transition, so outside one the slot is
    // reported as empty.
    case kStateSlotNext:
        if (!memory->m_InTransition)
            return false;
        index = memory->m_NextStateIndex;
        time = memory->m_NextStatePreviousTime;
        duration = memory->m_NextStateDuration;
        modifier = memory->m_NextStateSpeedModifier;
        break;
    // An exited state has no running time in memory, so it is reported at the end of its play,
    // normalized time 1.
    case kStateSlotExit:
        index = memory->m_ExitStateIndex;
        time = 1.0f;
        duration = memory->m_ExitStateDuration;
        modifier = memory->m_ExitStateSpeedModifier;
        break;
    case kStateSlotInterrupted:
        index = memory->m_InterruptedStateIndex;
        time = memory->m_InterruptedStatePreviousTime;
        duration = memory->m_InterruptedStateDuration;
        modifier = memory->m_InterruptedStateSpeedModifier;
        break;
    default:
        return false;
    }
    // The slot's index selects the state's fixed data, such as ids and speed, while time, duration
    // and speed modifier come from the running memory. A slot with no matching state gives false
    // and leaves info in its reset form.
    const StateConstant* state = GetStateConstant(*machine, index);
    if (state == nullptr)
        return false;
    info.m_NameID = state->m_NameID;
    info.m_PathID = state->m_PathID;
    info.m_FullPathID = state->m_FullPathID;
    info.m_NormalizedTime = time;
    info.m_Length = duration;
    info.m_Speed = state->m_Speed;
    info.m_SpeedMultiplier = modifier;
    info.m_TagID = state->m_TagID;
    info.m_Loop = state->m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    info = AnimatorTransitionInfo();
    if (!IsValidLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    const StateMachineConstant* machine = Machine(Layer(layer)->m_StateMachineIndex);
    if (memory == nullptr || machine == nullptr)
        return false;
    // A true result says that the layer could be read, not that a transition is running. Outside a
    // transition the time is still filled in, but the ids, the any-state flag and the type keep
    // their reset values.
    info.m_NormalizedTime = memory->m_TransitionTime;
    if (const TransitionConstant* transition =
            memory->m_InTransition ? GetActiveTransitionConstant(*machine, *memory) : nullptr)
    {
        info.m_FullPathID = transition->m_FullPathID;
        info.m_UserID = transition->m_UserID;
        info.m_NameID = transition->m_ID;
        info.m_AnyState = IsTransitionFromAnyState(*memory);
        info.m_TransitionType = memory->m_TransitionType;
    }
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t id) const
{
    if (!IsValidLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = Machine(Layer(layer)->m_StateMachineIndex);
    return machine != nullptr && FindStateIndexByID(*machine, id) >= 0;
}

void AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool next,
                                                     dynamic_array<AnimatorClipInfo>& clips) const
{
    clips.clear();
    if (!IsValidLayerIndex(layer))
        return;
    StateMachineMixerPlayable* mixer = GetLayerStateMixer(layer);
    const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
    if (mixer == nullptr || memory == nullptr || (next && !memory->m_InTransition))
        return;
    const float current = mixer->GetInputWeight(StateMachineMixerPlayable::kCurrentSlot);
    // A transition that ended in the last step leaves its target in the
    // next slot until the next step moves it: that slot is the current
    // state's then.
    const bool targetInNextSlot = !next && memory->m_CleanAfterTransition;
    // Clip weights are scaled by the share of their state in the transition. If the current slot
    // weighs 0.7, a clip of weight 0.5 in the next state is reported as 0.5 * 0.3 = 0.15.
    const float factor = next || targetInNextSlot ? 1.0f - current : current;
    AnimationStateMixerPlayable* state = mixer->GetStateMixer(!next && !targetInNextSlot);
    for (uint32_t i = 0; state != nullptr && i < state->GetClipInputCount(); ++i)
    {
        const float weight = state->GetInputWeight(int32_t(i));
        AnimationClipPlayable* clip = state->GetClipInput(i);
        // Clips with no weight inside their state are left out, so the list shows what contributes
        // and not all clips of the blend tree.
        if (clip != nullptr && clip->GetClip() != nullptr && weight != 0.0f)
            clips.push_back(AnimatorClipInfo{clip->GetClip(), weight * factor});
    }
}

void AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t id, float time, float duration, float offset,
                                           bool fixed)
{
    if (!IsInitialized())
        return;
    // Layer -1 means "find it": the first layer on motion set 0 whose machine knows the state is
    // taken, and id 0 accepts the first such layer with a machine. The loop condition ends the
    // search once layer is set.
    if (layer == -1)
    {
        for (int32_t l = 0; l < GetLayerCount() && layer == -1; ++l)
        {
            const LayerConstant* record = Layer(l);
            const StateMachineConstant* machine = record != nullptr ? Machine(record->m_StateMachineIndex) : nullptr;
            if (machine != nullptr && record->m_StateMachineMotionSetIndex == 0 &&
                (id == 0 || FindStateIndexByID(*machine, id) >= 0))
                layer = l;
        }
        if (layer == -1)
        {
            ORVEX_WARNING("Animator.GotoState: State could not be found");
            return;
        }
    }
    if (!IsValidLayerIndex(layer))
        return;
    const LayerConstant* record = Layer(layer);
    // An index that reads as -1 marks a layer without a machine. That is a legal setup, so the
    // request is dropped silently; other bad indices get the warning below.
    if (record == nullptr || int32_t(record->m_StateMachineIndex) == -1)
        return;
    if (record->m_StateMachineIndex >= m_Constant->m_StateMachineCount ||
        Machine(record->m_StateMachineIndex) == nullptr)
    {
        ORVEX_WARNING("Animator.GotoState: Cannot find statemachine");
        return;
    }
    // A synced layer shares the machine of its source layer and has no states of its own to move,
    // so the request has to be made on the layer with motion set 0.
    if (record->m_StateMachineMotionSetIndex != 0)
    {
        ORVEX_WARNING("Calling Animator.GotoState on Synchronize layer");
        return;
    }
    StateMachineMemory* memory = MachineMemory(record->m_StateMachineIndex);
    if (memory == nullptr)
        return;
    const StateMachineConstant& machine = *Machine(record->m_StateMachineIndex);
    // Negative infinity stands for "no start time given". If the state is already current and no
    // transition runs, the call does nothing, so repeated calls do not restart it; otherwise play
    // starts at 0.
    if (std::isinf(time) && time < 0.0f)
    {
        const StateConstant* current = GetStateConstant(machine, memory->m_CurrentStateIndex);
        const bool isCurrent =
            current != nullptr && (current->m_NameID == id || current->m_PathID == id || current->m_FullPathID == id);
        if (!memory->m_InTransition && isCurrent)
            return;
        time = 0.0f;
    }
    // The flag in the machine memory announces the request and the record holds its details. There
    // is one record per layer, so a second call before the next step replaces the first.
    memory->m_ActiveGotoState = true;
    GotoStateInfo& request = m_GotoStates[uint32_t(layer)];
    request.m_StateID = id;
    // The time goes to one of two fields, depending on the unit. A time of 0.5 with fixed set
    // gives normalized time 0 and offset 0.5; without it, normalized time 0.5 and offset 0.
    request.m_NormalizedTime = fixed ? 0.0f : time;
    request.m_TransitionDuration = duration;
    request.m_TransitionTime = offset;
    request.m_TimeOffset = fixed ? time : 0.0f;
    request.m_FixedDuration = fixed;
}

bool AnimatorControllerPlayable::CompleteFirstEvaluation()
{
    if (!IsInitialized())
        return false;
    // Second half of a small counter: PrepareFrame moves it from 0 to 1 on the first frame with a
    // non-zero delta, and this moves it from 1 to 2. At 0 or 2 the call changes nothing.
    if (m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
    return true;
}

// --- Stepping ---------------------------------------------------------------

void AnimatorControllerPlayable::UpdateStateMachines(float delta)
{
    // While the flag is up, SetController parks its request. It is lowered before the parked
    // change is applied, or SetController would just park it again.
    m_Stepping = true;
    StepStateMachines(delta);
    m_Stepping = false;
    if (m_ChangePending)
    {
        m_ChangePending = false;
        SetController(m_PendingController);
        m_PendingController = nullptr;
    }
}

void AnimatorControllerPlayable::StepStateMachines(float delta)
{
    m_StateChanged = false;
    if (!IsInitialized())
        return;
    // The flags describe this step alone; leftovers would clear triggers that were not used this
    // time.
    std::memset(m_TriggerFlags.data(), 0, m_TriggerFlags.size());
    // A clip found through the instance-ID map stays the live object of its
    // id while the map's erase count holds, so the look-ups are skipped then;
    // a clip not found may be loaded later, so a step that missed one looks
    // them all up again on the next.
    const uint64_t erases = GetInstanceIDMapEraseCount();
    if (erases != m_ClipsEraseCount || !m_ClipsResolved)
    {
        bool found = true;
        for (uint32_t i = 0; i < m_ClipReferences.size(); ++i)
        {
            m_Clips[i] = m_ClipReferences[i].Resolve();
            found = found && m_Clips[i] != nullptr;
        }
        m_ClipsEraseCount = erases;
        m_ClipsResolved = found;
    }
    // One clip with events switches event handling on for all machines of the step; without any,
    // the machines are told they can skip it.
    bool clipEvents = false;
    for (const AnimationClip* clip : m_Clips)
        clipEvents = clipEvents || (clip != nullptr && !clip->m_Events.empty());
    for (uint32_t s = 0; s < m_Machines.size(); ++s)
    {
        MachineRecords& records = m_Machines[s];
        const StateMachineConstant* machine = Machine(s);
        StateMachineMemory* memory = MachineMemory(s);
        if (machine == nullptr || memory == nullptr || records.workspace == nullptr || records.output == nullptr)
            continue;
        StateMachineInput input;
        input.m_DeltaTime = delta;
        input.m_Clips = m_Clips.empty() ? nullptr : m_Clips.data();
        input.m_ClipCount = m_Clips.size();
        input.m_Values = Parameters();
        input.m_MotionSetTimingWeights = records.timingWeights.empty() ? nullptr : records.timingWeights.data();
        // A machine that no layer uses with motion set 0 has no request slot, so it gets null here
        // and layer index 0 below.
        input.m_GotoStateInfo = records.layer >= 0 ? &m_GotoStates[uint32_t(records.layer)] : nullptr;
        input.m_FirstEvaluation = m_Memory->m_FirstEval;
        input.m_BehaviourContext = this;
        input.m_LayerIndex = records.layer >= 0 ? records.layer : 0;
        input.m_ClipEvents = clipEvents;
        *records.output = StateMachineOutput{};
        // The output was just reset to its defaults, which also dropped the pointer to the mixers,
        // so it is set again before the machine runs.
        records.output->m_MotionSetPlayables = records.mixers.empty() ? nullptr : records.mixers.data();
        EvaluateStateMachine(*machine, input, *records.output, *memory, *records.workspace);
        // Collected over all machines, so a later quiet machine does not hide a change in an
        // earlier one. PrepareFrame passes the result on to the root.
        m_StateChanged = m_StateChanged || memory->m_InInterruptedTransition || records.output->m_Interrupted ||
                         records.output->m_ClipsRebound;
        // Rebound clips call for new animation memory. The request is just noted here, as the
        // memory must not be replaced in the middle of a step.
        if (records.output->m_ClipsRebound)
            m_ReallocationRequested = true;
        memory->m_ResetPlayableGraph = false;
        // An aborted step ends at once: the remaining machines are not run, no triggers are
        // cleared and the layer weights are not applied.
        if (IsEvaluationAborted(input))
            return;
    }
    // Triggers are cleared after all machines have run, so one trigger can start transitions in
    // several machines in the same step. Clearing it inside the loop would hide it from the later
    // ones.
    if (ValueArray* values = Parameters())
        for (uint32_t i = 0; i < values->m_BoolCount && i < m_TriggerFlags.size(); ++i)
            if (m_TriggerFlags[i] != 0)
                values->m_BoolValues[i] = false;
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableVisit& visit)
{
    // Restored memory is shown as it is, without stepping. The flags below are still passed up in
    // that case.
    if (IsInitialized() && GetInputCount() != 0 && !m_Memory->m_InPlayback)
    {
        const float delta = float(visit.frame->deltaTime);
        // A frame with zero delta leaves the counter at 0, so the first evaluation begins with the
        // first frame in which time moves.
        if (m_Memory->m_FirstEval == 0 && delta != 0.0f)
            m_Memory->m_FirstEval = 1;
        UpdateStateMachines(delta);
    }
    Playable* root = FindAnimationRoot(this, kAnimationPlayableOutputType);
    // If this playable is itself the root, or no root is found, there is nobody to tell and the
    // flags stay here.
    if (root == nullptr || root == this)
        return;
    AnimationPlayable* top = static_cast<AnimationPlayable*>(root);
    // The root owns the decision to reallocate for the whole tree, so the need is raised there and
    // not handled here.
    if (NeedsMemory() || m_ReallocationRequested)
        top->m_ReallocationRequested = true;
    if (m_StateChanged)
        top->m_StateChanged = true;
}

// Both lists are tested because m_Behaviours stays empty until AllocateMemory gathers it; before
// that, the controller's own list shows that messages will come.
bool AnimatorControllerPlayable::CanRunInJob() const
{
    // Sub-state-machine messages are sent on the thread of the walk: with
    // behaviours the graph walks on the main thread.
    return m_Multithreaded && m_Behaviours.empty() &&
           (m_Controller == nullptr || m_Controller->GetStateMachineBehaviours().empty()) &&
           AnimationPlayable::CanRunInJob();
}

void AnimatorControllerPlayable::OnDestroy()
{
    // The graph goes before the records, since DestroyGraph still writes to the outputs in the
    // arena. The constant is dropped after both, and the base class finishes last.
    DestroyGraph();
    DestroyBehaviours();
    ReleaseRuntimeRecords();
    m_Constant = nullptr;
    AnimationPlayable::OnDestroy();
}

// --- Evaluation and memory --------------------------------------------------

void AnimatorControllerPlayable::Evaluate(const AnimationEvaluationConstant& constant,
                                          const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    const ValueArrayConstant* parameters = m_Constant != nullptr ? m_Constant->m_Values.Get() : nullptr;
    ValueArray* values = Parameters();
    const bool mapped =
        m_ValueMap != nullptr && parameters != nullptr && values != nullptr && constant.m_ValueConstant != nullptr;
    // Puts the current parameter values into the output before the inputs are evaluated, so a
    // mapped parameter that no curve writes this time comes back unchanged in the copy at the end.
    if (mapped)
        ValueArrayCopyMappedReverse(*parameters, *values, *constant.m_ValueConstant, *output.m_State->m_Values,
                                    m_ValueMap);
    // Works on a copy, so this controller's defaults apply to its own inputs and the caller's
    // input structure keeps its default values.
    AnimationEvaluationInput withDefaults = input;
    if (m_DefaultValues != nullptr)
        withDefaults.m_DefaultValues = m_DefaultValues;
    EvaluateInputs(constant, withDefaults, output);
    // A finished transition in the first machine ends a target match, marked by index -1. Other
    // machines are not consulted.
    if (IsInitialized() && input.m_AvatarInput != nullptr)
        if (const StateMachineMemory* first = MachineMemory(0); first != nullptr && first->m_CleanAfterTransition)
            input.m_AvatarInput->m_TargetIndex = -1;
    // The way back: what the curves wrote becomes the parameter values that the state machines
    // read in the next step.
    if (mapped)
        ValueArrayCopyMapped(*constant.m_ValueConstant, *output.m_State->m_Values, *parameters, *values, m_ValueMap);
}

// Reads the controller's list and resolves it afresh instead of using m_Clips. Clips that do not
// resolve are skipped, so positions here need not match those in the controller.
void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Controller == nullptr)
        return;
    const dynamic_array<PPtr<AnimationClip>>& list = m_Controller->GetAnimationClips();
    for (uint32_t i = 0; i < list.size(); ++i)
        if (AnimationClip* clip = list[i].Resolve())
            clips.push_back(clip);
}

void AnimatorControllerPlayable::ClearInputsChanged(const AnimationEvaluationConstant* constant,
                                                    const AnimationNodeState* state)
{
    // Goes down to the layers with each layer's own node state where there is one, and otherwise
    // with the state passed in.
    if (IsInitialized() && GetInputCount() != 0 && m_LayerMixer != nullptr)
        for (uint32_t i = 0; i < m_LayerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* layer = m_LayerMixer->GetAnimationInput(int32_t(i)))
            {
                const AnimationNodeState* layerState = m_LayerMixer->GetLayerState(i);
                layer->ClearInputsChanged(constant, layerState != nullptr ? layerState : state);
            }
    if (m_LayerMixer != nullptr)
        m_LayerMixer->SetInputsChanged(false);
    SetInputsChanged(false);
    m_StateChanged = false;
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    playables.push_back(this);
}

void AnimatorControllerPlayable::RegisterAssetUsers(MotionDependencyNode& users)
{
    if (m_Controller != nullptr)
        m_Controller->AddDependent(users);
}

void AnimatorControllerPlayable::AllocateMemory(const AnimationBindingSet& bindings)
{
    // Does nothing if memory is already allocated, so a change of bindings needs DeallocateMemory
    // first; otherwise the map would keep the old indices.
    if (IsMemoryAllocated() || m_Constant == nullptr || bindings.m_ValueConstant == nullptr)
        return;
    const ValueArrayConstant* parameters = m_Constant->m_Values.Get();
    ChainedBlobAllocator& arena = GetAllocator();
    m_ValueMapCount = parameters != nullptr ? parameters->m_Count : 0;
    // One entry per parameter, holding the index of the animated value that drives it, or -1 for
    // none. A binding of parameter 2 to value 7 sets m_ValueMap[2] = 7, and from then on setters
    // for parameter 2 are refused.
    m_ValueMap = m_ValueMapCount != 0 ? arena.Construct<int32_t>(m_ValueMapCount) : nullptr;
    for (uint32_t i = 0; i < m_ValueMapCount && m_ValueMap != nullptr; ++i)
        m_ValueMap[i] = -1;
    for (uint32_t b = 0; b < bindings.m_ParameterBindingCount && m_ValueMap != nullptr; ++b)
    {
        const AnimationParameterBinding& binding = bindings.m_ParameterBindings[b];
        const int32_t parameter = FindValueIndex(parameters, binding.m_ID);
        // Bindings for unknown parameters or with an index outside the value list are ignored,
        // because the copies in Evaluate index the animated values through this map. If two
        // bindings name one parameter, the later one stands.
        if (parameter >= 0 && binding.m_ValueIndex >= 0 &&
            uint32_t(binding.m_ValueIndex) < bindings.m_ValueConstant->m_Count)
            m_ValueMap[parameter] = binding.m_ValueIndex;
    }
    // Behaviours are gathered here and not in SetController because the animator they report to
    // comes with the bindings.
    CollectBehaviours(bindings.m_Animator);
    if (m_LayerMixer != nullptr)
        m_LayerMixer->SetControllerConstant(m_Constant);
    m_AnimatedConstant = bindings.m_ValueConstant;
    // Defaults are built in two layers: first the bindings' values, then the current values of
    // mapped parameters on top. In the other order the general defaults would overwrite the
    // parameters.
    m_DefaultValues = CreateValueArray(*bindings.m_ValueConstant, arena);
    if (m_DefaultValues != nullptr)
    {
        if (bindings.m_DefaultValues != nullptr)
            ValueArrayCopy(*bindings.m_DefaultValues, *m_DefaultValues);
        if (m_ValueMap != nullptr && parameters != nullptr && Parameters() != nullptr)
            ValueArrayCopyMappedReverse(*parameters, *Parameters(), *bindings.m_ValueConstant, *m_DefaultValues,
                                        m_ValueMap);
    }
    AnimationPlayable::AllocateMemory(bindings);
}

void AnimatorControllerPlayable::DeallocateMemory()
{
    // The map and the default values live in the allocator released below, so their pointers and
    // the count are reset with it. Afterwards parameters no longer count as curve-driven.
    if (IsMemoryAllocated())
    {
        m_ValueMap = nullptr;
        m_ValueMapCount = 0;
        m_DefaultValues = nullptr;
        m_AnimatedConstant = nullptr;
        GetAllocator().Release();
    }
    AnimationPlayable::DeallocateMemory();
}

// --- Behaviours -------------------------------------------------------------

void AnimatorControllerPlayable::CollectBehaviours(Object* animator)
{
    // A filled list means the copies exist already. Memory can be allocated again without losing
    // them, and with them the state they hold; DestroyBehaviours is what empties the list.
    if (!m_Behaviours.empty() || !IsInitialized() || m_Controller == nullptr)
        return;
    const dynamic_array<PPtr<Object>>& listed = m_Controller->GetStateMachineBehaviours();
    for (uint32_t i = 0; i < listed.size(); ++i)
    {
        Object* behaviour = listed[i].Resolve();
        // Shared behaviours are used directly and unresolved ones keep their reference. Both are
        // marked as not owned, and the entry is still added so that positions match the
        // controller's list and the two arrays stay in step.
        if (behaviour == nullptr || IsSharedBetweenAnimators(*behaviour))
        {
            m_Behaviours.push_back(listed[i]);
            m_BehaviourOwned.push_back(false);
            continue;
        }
        Object* copy = InstantiateObject(*behaviour);
        if (copy != nullptr)
            copy->SetHideFlags(kSharedHideFlags);
        // If no copy can be made, the listed object itself is used and marked as not owned, so
        // DestroyBehaviours will leave it alone.
        m_Behaviours.push_back(copy != nullptr ? PPtr<Object>(copy) : listed[i]);
        m_BehaviourOwned.push_back(copy != nullptr);
    }
    m_Sender.m_Animator = animator;
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    for (uint32_t i = 0; i < m_Behaviours.size(); ++i)
    {
        // Entries not owned are the controller's own objects, which other animators may be using;
        // just the copies made here are destroyed.
        if (!m_BehaviourOwned[i])
            continue;
        if (Object* copy = m_Behaviours[i].Resolve(); copy != nullptr && GetObjectLifecycleHooks().destroyObject)
            GetObjectLifecycleHooks().destroyObject(copy, true);
    }
    m_Behaviours.clear_dealloc();
    m_BehaviourOwned.clear_dealloc();
}

bool AnimatorControllerPlayable::DispatchBehaviourMessages(int32_t mask)
{
    if (m_Behaviours.empty() || !IsInitialized())
        return false;
    bool sent = false;
    // Initialisation is tested again on each pass because a message handler may replace or clear
    // the controller, which removes the records this loop reads.
    for (int32_t layer = 0; IsInitialized() && layer < GetLayerCount(); ++layer)
    {
        const LayerConstant* record = Layer(layer);
        if (record == nullptr || record->m_StateMachineIndex >= m_Machines.size())
            continue;
        const StateMachineOutput* output = m_Machines[record->m_StateMachineIndex].output;
        const StateMachineMemory* memory = GetLayerStateMachineMemory(layer);
        if (output == nullptr || memory == nullptr)
            continue;
        // A transition that ended in this step left its source in the exit
        // slot and its destination current.
        const bool ended = memory->m_CleanAfterTransition;
        // Events are paired with the slot where their state now sits. After a finished transition,
        // the events of the former current state are looked up in the exit slot and those of the
        // former next state in the current slot. They are copied to locals before any message goes
        // out.
        const struct
        {
            int32_t events;
            int32_t slot;
        } states[] = {
            {output->m_CurrentStateEvents, ended ? kStateSlotExit : kStateSlotCurrent},
            {output->m_NextStateEvents, ended ? kStateSlotCurrent : kStateSlotNext},
            {output->m_InterruptedStateEvents, kStateSlotInterrupted},
        };
        for (const auto& state : states)
        {
            const int32_t events = state.events & mask;
            AnimatorStateInfo info;
            if (state.events == kStateEventNone || events == 0 || !GetAnimatorStateInfo(layer, state.slot, info))
                continue;
            // Sends one message per event bit, lowest first, up to kStateEventIK. Events of 5 give
            // two messages, for bits 1 and 4. The call stands left of the || so that an earlier
            // success cannot skip it.
            for (int32_t bit = 1; bit <= kStateEventIK && IsInitialized(); bit <<= 1)
                if ((events & bit) != 0)
                    sent = m_Sender.SendStateMessage(info, layer, bit) || sent;
        }
    }
    return sent;
}

// Runs through the playables in list order and skips null entries. True means that at least one of
// them sent a message; a success does not stop the others.
bool StateMachineBehaviourDispatch(const dynamic_array<AnimatorControllerPlayable*>& playables, int32_t mask)
{
    bool sent = false;
    for (AnimatorControllerPlayable* playable : playables)
        if (playable != nullptr)
            sent = playable->DispatchBehaviourMessages(mask) || sent;
    return sent;
}

bool AnimatorControllerPlayable::SendSubStateMachineCallback(uint32_t fullPathID, int32_t layerIndex, int32_t kind)
{
    // With no behaviours gathered there is nobody to receive the message, so the sender is not
    // involved and the answer is false.
    if (m_Behaviours.empty())
        return false;
    return m_Sender.SendStateMachineMessage(fullPathID, layerIndex, kind);
}
