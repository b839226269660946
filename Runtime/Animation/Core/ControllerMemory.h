#pragma once

// The working memory of one controller instance: the memory of each of its
// state machines, the current weight of each layer, the current parameter
// values and the first-evaluation flag of its state machines. The records
// are joined by offset pointers, so the whole memory is saved and restored
// by value with CopyBlob (BlobCopy.h): the copy is one block holding the
// record, the state-machine pointer slots, each state machine's memory with
// its motion-set weights, the layer weights, then the value array.
//
// The controller workspace holds what one step of the controller's state
// machines writes besides the memory: each state machine's output and
// workspace (its blend-tree records sized for its largest tree), the timing
// weight of each motion set, and the trigger-reset flag of each bool slot;
// the blend output holds what the controller's playable blends out of its
// layers.
//
// Threading: plain data, used by the thread that steps the controller.
// Ownership: the arena passed to CreateControllerMemory owns every record;
// the workspace belongs to the allocator passed to its creator.

#include <cstdint>

#include "Runtime/Animation/Core/StateMachineRecords.h"

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Every state machine's memory in its default state, each layer at its
// default weight, the parameters at their default values; null without
// memory.
ControllerMemory* CreateControllerMemory(const ControllerConstant& controller, BlobAllocator& arena);

struct ControllerWorkspace
{
    uint32_t m_StateMachineCount = 0;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    // As many as the largest motion-set count of the state machines.
    uint32_t m_MotionSetCount = 0;
    float* m_MotionSetTimingWeights = nullptr;
    // One per bool slot of the parameters (bools and triggers).
    uint32_t m_TriggerResetFlagCount = 0;
    uint8_t* m_TriggerResetFlags = nullptr;
};

// Every state machine's workspace shares the parameter description and the
// trigger flags; null without memory.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& controller, RuntimeRecordAllocator& allocator);
// Children before the record; null does nothing.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeRecordAllocator& allocator);

// What the controller's playable blends out of its layers: its own weight
// (1 when made), two values the playable keeps per step (0 when made), and
// one clip entry per layer of the controller.
struct ControllerBlendOutput
{
    float m_Weight = 1.0f;
    float m_Time = 0.0f;
    uint32_t m_Flags = 0;
    uint32_t m_LayerCount = 0;
    BlendClipEntry* m_LayerEntries = nullptr;
};

// Every entry zeroed; null without memory.
ControllerBlendOutput* CreateControllerBlendOutput(const ControllerConstant& controller,
                                                   RuntimeRecordAllocator& allocator);
// The entries, then the record; null does nothing.
void DestroyControllerBlendOutput(ControllerBlendOutput* output, RuntimeRecordAllocator& allocator);
