#pragma once

// A node of a playable graph: weighted input ports, output ports, its own
// local time, speed, duration, play state and done flag. Connecting the
// output port of one playable to an input port of another makes the first a
// source of the second; a walk from an output carries a FrameData record
// down through the inputs, multiplying weights and speeds. The animation
// playables derive from it and append their operations after these.
//
// Script callbacks are resolved through the director manager's cache; a
// playable without a script instance has none and may run in a job.
//
// Threading: main thread, except the prepare walk of a job-safe graph.
// Ownership: the graph owns its playables; the port record and the handle
// node go back to their pools when the playable dies.

#include <cfloat>
#include <cstdint>

#include "Runtime/Animation/Director/PlayableHandle.h"
#include "Runtime/ObjectModel/ManagedObjectHandle.h"

class PlayableGraph;

// A count that moves on every change that may leave a playable in need of
// memory or change what its walk finds: a connection made or cut (any
// graph), what the animation playables report (memory released or made
// stale, a clip set, a binding set rebuilt) and a clip's events changed.
// A pass that walked the graphs when it read a count may skip the walk
// while the count holds. Any thread (relaxed atomic).
uint32_t GetPlayableChangeCount();
void NotePlayableChange();

enum PlayableFlags : uint32_t
{
    kPlayableMarkedForDestruction = 0x01,
    kPlayableTimeWasSet = 0x02,
    kPlayableSetTimeOnInputs = 0x04,
    kPlayableGraphStartNotified = 0x08,
    kPlayableGraphStopNotified = 0x10,
    kPlayableDone = 0x20,
    kPlayableTimeJumped = 0x40,
    kPlayableConnectionsChanged = 0x80,
    // Made by PlayableGraph::NewPlayable: its memory is in the graph's block.
    kPlayableInGraphBlock = 0x100,
};

enum PlayableRestrictions : uint32_t
{
    kPlayableInputsFixed = 0x1,
    kPlayableWeightsFixed = 0x2,
    kPlayableNotDestroyableByScript = 0x4,
};

enum PlayableEvaluationKind : int32_t
{
    kEvaluateFrame = 0,
    kEvaluateGraphStart = 1,
    kEvaluateGraphStop = 2,
    kEvaluateManual = 3,
    kEvaluateGraphDestruction = 4,
};

constexpr uint32_t kPlayableOutputTypeAny = 3;

// One record per walk, shared by every node and changed on the way down.
struct FrameData
{
    uint64_t frameID = 0;
    double deltaTime = 0.0;
    double rootTime = 0.0;
    float constantOne = 1.0f;
    uint32_t constantZero = 0;
    void* playerData = nullptr;
    float effectiveWeight = 1.0f;
    float weight = 1.0f;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = 1;
    int32_t evaluationKind = kEvaluateFrame;
};

// One visited node, a copy for each input.
struct PlayableVisit
{
    FrameData* frame;
    Playable* node;
    Playable* parent;
    intptr_t context0;
    intptr_t context1;
    float startWeight;
    bool connectionsChanged;
};

class Playable
{
public:
    explicit Playable(uint32_t outputType = kPlayableOutputTypeAny);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool CanRunInJob() const { return m_ScriptCallbackIndex == 0; }
    virtual void SetInputWeight(int32_t port, float weight);
    virtual float GetInputWeight(int32_t port) const;
    virtual void PrepareFrame(const PlayableVisit& visit);
    virtual void SetDuration(double duration) { m_Duration = duration; }
    virtual double GetDuration() const { return m_Duration; }
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void SetPlayState(int32_t state) { m_PlayState = state; }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    virtual void PropagateToInputs(int32_t a, int32_t b, int32_t c);
    virtual void ProcessFrame(intptr_t context0, const FrameData& frame, intptr_t context1);
    // The script class (a MonoClass) of the managed instance, else the
    // engine's "Playable" class (null without the engine assembly).
    virtual void* GetScriptType() const;
    virtual bool IsOfType(void* scriptClass) const { return scriptClass == GetScriptType(); }
    virtual void OnPlayStateChanged(int32_t) {}
    virtual void OnDestroy();
    virtual void AdvanceTime(double delta);
    virtual bool SetInput(Playable* playable, int32_t port);
    virtual bool SetOutput(Playable* playable, int32_t port);
    virtual void DisconnectInputPort(int32_t port);
    virtual void DisconnectOutputPort(int32_t port);

    PlayableHandle GetHandle();
    // The managed instance of a script-created playable (null when none);
    // setting one resolves its class's callbacks and keeps the playable's
    // graph on the main thread.
    ScriptingObjectPtr GetScriptInstance() const;
    void SetScriptInstance(ScriptingObjectPtr instance);
    int32_t GetScriptCallbackIndex() const { return m_ScriptCallbackIndex; }
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetSpeed() const { return m_Speed; }
    double GetPreviousTime() const { return m_PreviousTime; }
    void SetDone(bool done) { SetFlag(kPlayableDone, done); }
    bool IsDone() const { return (m_Flags & kPlayableDone) != 0; }

    // Logs "Attempt to disconnect invalid input (%d)" for a port out of range.
    void DisconnectInput(int32_t port);
    void DisconnectAllInputs();
    void DisconnectAllOutputs();
    // New ports have weight 0 and no playable; shrinking drops the last. A
    // negative count is 0; one above kMaxPorts is refused with an error.
    static constexpr int32_t kMaxPorts = 65535;
    void SetInputCount(int32_t count);
    void SetOutputCount(int32_t count);

    uint32_t GetInputCount() const { return m_Ports->inputs.size(); }
    uint32_t GetOutputCount() const { return m_Ports->outputs.size(); }
    Playable* GetInput(int32_t port) const;
    Playable* GetOutput(int32_t port) const;
    uint32_t GetPortSizeClass() const { return m_Ports->sizeClass; }

    bool CanChangeInputs() const { return (m_Restrictions & kPlayableInputsFixed) == 0; }
    bool CanSetWeights() const { return (m_Restrictions & kPlayableWeightsFixed) == 0; }
    bool CanDestroy() const { return (m_Restrictions & kPlayableNotDestroyableByScript) == 0; }
    void SetRestrictions(uint32_t bits) { m_Restrictions = bits; }

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    uint32_t GetOutputType() const { return m_OutputType; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    int32_t GetExtrapolationMode() const { return m_ExtrapolationMode; }
    void SetExtrapolationMode(int32_t mode) { m_ExtrapolationMode = mode; }

    // The graph-start and graph-stop notifications and the play-state change
    // of the prepare walk.
    void NotifyState(const FrameData& frame);
    void NotifyGraphStop();

private:
    friend class PlayableGraph;
    void MarkConnectionsChanged();
    // Moves the ports into `record` (empty, of the first size class) when
    // they fit there, giving the pool's record back.
    void AdoptPorts(PlayablePortRecord& record);

    // The graph's intrusive list.
    Playable* m_Prev = nullptr;
    Playable* m_Next = nullptr;
    PlayablePortRecord* m_Ports;

public:
    uint64_t m_LastFrameID = uint64_t(-1);

private:
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = DBL_MAX;
    double m_Speed = 1.0;
    int32_t m_PlayState = 1;
    int32_t m_LastNotifiedPlayState = -1;
    uint32_t m_OutputType;
    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_ScriptCallbackIndex = 0;
    ManagedObjectHandle m_ScriptInstance;
    uint32_t m_Restrictions = 0;
    PlayableGraph* m_Graph = nullptr;
    uint32_t m_Flags = kPlayableConnectionsChanged;
    int32_t m_ExtrapolationMode = 2;
};
