#include "Runtime/Animation/Core/ControllerMemory.h"

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

template<class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
    TransferOffsetPtrArray(transfer, m_LayerCount, m_LayerWeights, "m_LayerWeights");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(ControllerMemory)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ControllerMemory)

ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, BlobAllocator& arena)
{
    ControllerMemory* memory = arena.Construct<ControllerMemory>();
    if (memory == nullptr ||
        !BlobArray::Allocate(&arena, memory->m_StateMachineCount, memory->m_StateMachineMemory,
                             controller.m_StateMachineArray.IsNull() ? 0 : controller.m_StateMachineCount) ||
        !BlobArray::Allocate(&arena, memory->m_LayerCount, memory->m_LayerWeights,
                             controller.m_LayerArray.IsNull() ? 0 : controller.m_LayerCount))
        return nullptr;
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
