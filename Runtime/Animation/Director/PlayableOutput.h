#pragma once

// The outputs of a playable graph: each names one source playable, from
// which the graph's walks start. The base holds the source, its weight, the
// name hash, the source input port, the reference object and the player
// data; ScriptPlayableOutput (type 3) adds the process walk of the update
// phase. The animation output derives from the base.
//
// Threading: main thread. Ownership: the graph owns its outputs.

#include <cstdint>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

class PlayableOutput;
class PlayableGraph;

typedef void (*PlayableOutputPhaseCallback)(dynamic_array<PlayableOutput*>& outputs);

struct PlayablePhaseCallback
{
    PlayableOutputPhaseCallback callback;
    int32_t phase;
};

enum PlayableOutputType : uint32_t
{
    kAnimationPlayableOutputType = 0,
    kScriptPlayableOutputType = 3,
};

class PlayableOutput
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // Gives back the handle node and the player data.
    virtual void Release();
    virtual uint32_t GetOutputType() const = 0;
    virtual void GetPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& out) { (void)out; }
    // Null clears the source; a playable of another output type is refused.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnSourceChanged() {}

    // Null when the handle is stale or the source is marked for destruction.
    Playable* GetSourcePlayable() const;
    PlayableHandle GetSourceHandle() const { return m_Source; }
    PlayableHandle GetHandle();
    PlayableGraph* GetGraph() const { return m_Graph; }
    uint32_t GetNameHash() const { return m_NameHash; }
    // The object a script passes as player data, held strongly.
    ScriptingObjectPtr GetInternalUserData() const;
    void SetInternalUserData(ScriptingObjectPtr data);

    float m_Weight = 1.0f;
    int32_t m_SourceInputPort = 0;
    int32_t m_ReferenceObject = 0;
    bool m_SourceChanged = false;

private:
    friend class PlayableGraph;
    // Made by PlayableGraph::NewOutput: its memory is in the graph's block.
    bool m_InGraphBlock = false;
    PlayableOutput* m_Prev = nullptr;
    PlayableOutput* m_Next = nullptr;
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source = PlayableHandle::Null();
    uint32_t m_NameHash;
    ManagedObjectHandle m_UserData;
};

class ScriptPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;
    uint32_t GetOutputType() const override { return kScriptPlayableOutputType; }
    void GetPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& out) override;
    // The process walk of every output given.
    static void ProcessOutputs(dynamic_array<PlayableOutput*>& outputs);
};
