/*
 * Builds the records a controller instance steps on, sizing them from its ControllerConstant. The
 * memory goes into a blob arena, which keeps whatever was built when creation fails; the workspace
 * and blend output come from a RuntimeRecordAllocator and go back to it through their Destroy
 * functions. CreateControllerWorkspace measures the constant, allocates the shared arrays, then
 * the per-machine records, and rolls back through DestroyControllerWorkspace when a step fails. A
 * null array in the constant counts as length 0, and a null state machine leaves its slot
 * unfilled, so indices keep matching the constant.
 */
#include "Runtime/Animation/Core/ControllerMemory.h"

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

template<class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    // The call order is the stored order, so moving a line changes the layout of the data.
    TransferOffsetPtrArray(transfer, m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
    TransferOffsetPtrArray(transfer, m_LayerCount, m_LayerWeights, "m_LayerWeights");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
    // Pads after the one-byte flag so that what follows starts aligned.
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(ControllerMemory)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ControllerMemory)

ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, BlobAllocator& arena)
{
    ControllerMemory* memory = arena.Construct<ControllerMemory>();
    // The length is 0 when the array pointer is null, whatever the count field says, so the loops
    // below do not index a null array. Failure returns without freeing, because the arena owns
    // what was already made.
    if (memory == nullptr ||
        !BlobArray::Allocate(&arena, memory->m_StateMachineCount, memory->m_StateMachineMemory,
                             controller.m_StateMachineArray.IsNull() ? 0 : controller.m_StateMachineCount) ||
        !BlobArray::Allocate(&arena, memory->m_LayerCount, memory->m_LayerWeights,
                             controller.m_LayerArray.IsNull() ? 0 : controller.m_LayerCount))
        return nullptr;
    // Without a parameter description m_Values stays null; with a description but no defaults, the
    // array keeps what CreateValueArray gave it.
    if (const ValueArrayConstant* parameters = controller.m_Values.Get())
    {
        ValueArray* values = CreateValueArray(*parameters, arena);
        if (values == nullptr)
            return nullptr;
        if (const ValueArray* defaults = controller.m_DefaultValues.Get())
            ValueArrayCopy(*defaults, *values);
        memory->m_Values.Set(values);
    }
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
    {
        // A missing layer gets weight 0 instead of being dropped, so weight i still belongs to
        // layer i.
        const LayerConstant* layer = controller.m_LayerArray[i].Get();
        memory->m_LayerWeights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
    }
    ArenaRecordAllocator allocator(arena);
    for (uint32_t j = 0; j < memory->m_StateMachineCount; ++j)
    {
        const StateMachineConstant* machine = controller.m_StateMachineArray[j].Get();
        if (machine == nullptr)
            continue;
        StateMachineMemory* machineMemory = CreateStateMachineMemory(*machine, allocator);
        if (machineMemory == nullptr)
            return nullptr;
        memory->m_StateMachineMemory[j].Set(machineMemory);
    }
    return memory;
}

namespace
{
// The highest node count among the blend trees of all states, used to size one workspace that fits
// whichever tree is evaluated. Trees of 3, 7 and 5 nodes give 7; a machine without trees gives 1,
// so the size is never 0.
uint32_t LargestTree(const StateMachineConstant& machine)
{
    uint32_t largest = 1;
    for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        if (const StateConstant* state = GetStateConstant(machine, s))
            for (uint32_t h = 0; h < state->m_BlendTreeIndexCount; ++h)
                if (const BlendTreeConstant* tree = GetStateBlendTreeConstant(*state, h))
                    largest = tree->m_NodeCount > largest ? tree->m_NodeCount : largest;
    return largest;
}
} // namespace

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, RuntimeRecordAllocator& allocator)
{
    ControllerWorkspace* workspace = allocator.New<ControllerWorkspace>();
    if (workspace == nullptr)
        return nullptr;
    const uint32_t machines = controller.m_StateMachineArray.IsNull() ? 0 : controller.m_StateMachineCount;
    const ValueArrayConstant* parameters = controller.m_Values.Get();
    // Counts the parameters that need a reset flag: one bool, one trigger and two of other types
    // give 2.
    uint32_t bools = 0;
    for (uint32_t i = 0; parameters != nullptr && i < parameters->m_Count; ++i)
    {
        const uint32_t type = parameters->m_ValueArray[i].m_Type;
        bools += type == kValueBool || type == kValueTrigger ? 1u : 0u;
    }
    // The maximum, not the sum, because the machines share one timing-weight array: motion-set
    // counts of 1, 3 and 2 give 3.
    uint32_t motionSets = 0;
    for (uint32_t m = 0; m < machines; ++m)
        if (const StateMachineConstant* machine = controller.m_StateMachineArray[m].Get())
            motionSets = machine->m_MotionSetCount > motionSets ? machine->m_MotionSetCount : motionSets;
    workspace->m_StateMachineCount = machines;
    workspace->m_StateMachineOutputs = allocator.New<StateMachineOutput*>(machines);
    workspace->m_StateMachineWorkspaces = allocator.New<StateMachineWorkspace*>(machines);
    workspace->m_MotionSetCount = motionSets;
    workspace->m_MotionSetTimingWeights = allocator.New<float>(motionSets);
    workspace->m_TriggerResetFlagCount = bools;
    workspace->m_TriggerResetFlags = allocator.New<uint8_t>(bools);
    // A null array is a failure only when its length is above 0, so a controller without
    // parameters or machines still gets a workspace.
    bool complete = (machines == 0 ||
                     (workspace->m_StateMachineOutputs != nullptr && workspace->m_StateMachineWorkspaces != nullptr)) &&
                    (motionSets == 0 || workspace->m_MotionSetTimingWeights != nullptr) &&
                    (bools == 0 || workspace->m_TriggerResetFlags != nullptr);
    for (uint32_t m = 0; complete && m < machines; ++m)
    {
        const StateMachineConstant* machine = controller.m_StateMachineArray[m].Get();
        if (machine == nullptr)
            continue;
        StateMachineOutput* output = CreateStateMachineOutput(allocator);
        StateMachineWorkspace* machineWorkspace =
            CreateStateMachineWorkspace(*machine, LargestTree(*machine), allocator);
        // Both results are stored before they are tested, so if just one was created the rollback
        // can still find and destroy it.
        workspace->m_StateMachineOutputs[m] = output;
        workspace->m_StateMachineWorkspaces[m] = machineWorkspace;
        complete = output != nullptr && machineWorkspace != nullptr;
        if (complete)
        {
            // Borrowed pointers: the parameter description stays in the constant, which must
            // outlive the workspace, and the flag array is freed once, with the controller
            // workspace.
            machineWorkspace->m_ValuesConstant = parameters;
            machineWorkspace->m_TriggerResetFlags = workspace->m_TriggerResetFlags;
            machineWorkspace->m_TriggerResetFlagCount = bools;
        }
    }
    if (!complete)
    {
        // The rollback walks every machine slot, so it depends on slots not yet filled reading as
        // null.
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeRecordAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Counting down with the test before the decrement suits an unsigned index: a count of 3
    // visits 2, 1, 0 and a count of 0 visits nothing. The arrays are tested inside because a
    // half-built workspace has its count set even when an array is missing.
    for (uint32_t m = workspace->m_StateMachineCount; m-- > 0;)
    {
        if (workspace->m_StateMachineWorkspaces != nullptr)
            DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[m], allocator);
        if (workspace->m_StateMachineOutputs != nullptr)
            DestroyStateMachineOutput(workspace->m_StateMachineOutputs[m], allocator);
    }
    for (void* array :
         {static_cast<void*>(workspace->m_TriggerResetFlags), static_cast<void*>(workspace->m_MotionSetTimingWeights),
          static_cast<void*>(workspace->m_StateMachineWorkspaces),
          static_cast<void*>(workspace->m_StateMachineOutputs)})
        if (array != nullptr)
            allocator.Free(array);
    allocator.Free(workspace);
}

ControllerBlendOutput* CreateControllerBlendOutput(const ControllerConstant& controller,
                                                   RuntimeRecordAllocator& allocator)
{
    ControllerBlendOutput* output = allocator.New<ControllerBlendOutput>();
    const uint32_t layers = controller.m_LayerArray.IsNull() ? 0 : controller.m_LayerCount;
    // With no layers the record is returned with a null entry array and a count of 0, which is a
    // success; a null result means an allocation failed.
    if (output == nullptr || layers == 0)
        return output;
    // Zeroed, not the entry's defaults.
    output->m_LayerEntries =
        static_cast<BlendClipEntry*>(allocator.Allocate(sizeof(BlendClipEntry) * layers, alignof(BlendClipEntry)));
    if (output->m_LayerEntries == nullptr)
    {
        allocator.Free(output);
        return nullptr;
    }
    // Set only once the entries exist, so a count above 0 implies a valid array.
    output->m_LayerCount = layers;
    return output;
}

void DestroyControllerBlendOutput(ControllerBlendOutput* output, RuntimeRecordAllocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_LayerEntries != nullptr)
        allocator.Free(output->m_LayerEntries);
    allocator.Free(output);
}
