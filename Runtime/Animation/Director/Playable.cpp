/*
 * Keeps a node's ports, local clock, flags and script callbacks in step while its graph is wired,
 * walked and torn down. Connecting stores raw pointers in a port record held by the node, then
 * raises a flag and a global counter from which later passes learn that the wiring moved. During a
 * prepare walk the graph advances the clock, then has state changes reported, then calls
 * PrepareFrame. At the end OnDestroy runs the last callbacks, and the destructor gives the port
 * record and handle node back.
 */
#include "Runtime/Animation/Director/Playable.h"

#include <atomic>
#include <cmath>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Director/PlayableScripting.h"
#include "Runtime/Core/Log/LogMessage.h"

// Starts with one free output and no inputs, so the playable can feed another through port 0
// without a call to SetOutputCount.
Playable::Playable(uint32_t outputType)
    : m_Ports(GetDirectorManager().GetPortPool().Allocate(0)), m_OutputType(outputType)
{
    m_Ports->outputs.push_back(PlayablePort{0.0f, nullptr});
}

Playable::~Playable()
{
    m_ScriptInstance.Release();
    DirectorManager& director = GetDirectorManager();
    director.GetPortPool().Release(m_Ports);
    m_Ports = nullptr;
    director.GetPlayableHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
}

void Playable::AdoptPorts(PlayablePortRecord& record)
{
    // Both sizes are checked before anything is copied, so the ports move as a whole or stay where
    // they are.
    if (m_Ports->inputs.size() > record.inputs.capacity() || m_Ports->outputs.size() > record.outputs.capacity())
        return;
    for (const PlayablePort& port : m_Ports->inputs)
        record.inputs.push_back(port);
    for (const PlayablePort& port : m_Ports->outputs)
        record.outputs.push_back(port);
    GetDirectorManager().GetPortPool().Release(m_Ports);
    m_Ports = &record;
}

PlayableHandle Playable::GetHandle()
{
    // The node is taken on the first request and reused afterwards. The handle copies the node's
    // present version, so raising that version later makes the copy stale.
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetPlayableHandlePool().Allocate();
    m_HandleNode->target = this;
    return PlayableHandle{m_HandleNode, m_HandleNode->version};
}

Playable* Playable::GetInput(int32_t port) const
{
    // A port out of range and an unconnected port both give null.
    return port >= 0 && uint32_t(port) < m_Ports->inputs.size() ? m_Ports->inputs[uint32_t(port)].playable : nullptr;
}

Playable* Playable::GetOutput(int32_t port) const
{
    return port >= 0 && uint32_t(port) < m_Ports->outputs.size() ? m_Ports->outputs[uint32_t(port)].playable : nullptr;
}

namespace
{
std::atomic<uint32_t> s_PlayableChanges{0};
}

uint32_t GetPlayableChangeCount()
{
    return s_PlayableChanges.load(std::memory_order_relaxed);
}

void NotePlayableChange()
{
    // Relaxed order is enough for a count: a reader learns that something changed, not that the
    // changed data is already visible to its thread.
    s_PlayableChanges.fetch_add(1, std::memory_order_relaxed);
}

void Playable::MarkConnectionsChanged()
{
    NotePlayableChange();
    // The flag stays set until a frame or manual prepare walk visits this node and clears it in
    // PrepareVisit.
    m_Flags |= kPlayableConnectionsChanged;
    if (m_Graph != nullptr)
        m_Graph->MarkRootsOutOfDate();
}

void Playable::SetInputWeight(int32_t port, float weight)
{
    // A refused weight leaves the old one in place without a log. Weights are not wiring, so
    // nothing is marked as changed; the walk reads them afresh each time.
    if (port < 0 || uint32_t(port) >= m_Ports->inputs.size() || weight < 0.0f)
        return;
    m_Ports->inputs[uint32_t(port)].weight = weight;
}

float Playable::GetInputWeight(int32_t port) const
{
    // SetInputWeight refuses negative values, so -1 can stand for a missing port.
    if (port < 0 || uint32_t(port) >= m_Ports->inputs.size())
        return -1.0f;
    return m_Ports->inputs[uint32_t(port)].weight;
}

void Playable::PrepareFrame(const PlayableVisit& visit)
{
    CallPlayableScript(*this, kScriptPrepareFrame, visit.frame, 0, nullptr);
}

void Playable::ProcessFrame(intptr_t, const FrameData& frame, intptr_t)
{
    CallPlayableScript(*this, kScriptProcessFrame, &frame, 0, frame.playerData);
}

void* Playable::GetScriptType() const
{
    if (ScriptingObjectPtr instance = GetScriptInstance())
        return GetPlayableScriptClass(instance);
    return GetPlayableBaseScriptClass();
}

ScriptingObjectPtr Playable::GetScriptInstance() const
{
    return m_ScriptInstance.HasHandle() ? m_ScriptInstance.Resolve() : nullptr;
}

void Playable::SetScriptInstance(ScriptingObjectPtr instance)
{
    // The old instance and its callback index go first, so null leaves the playable without
    // callbacks. A graph that has already lost its job-safe flag does not regain it here.
    m_ScriptInstance.Release();
    m_ScriptCallbackIndex = 0;
    if (instance == nullptr)
        return;
    m_ScriptInstance.AcquireStrong(instance);
    m_ScriptCallbackIndex = GetDirectorManager().RegisterScriptClass(GetPlayableScriptClass(instance));
    // A playable with a script instance never runs in a job: its graph
    // leaves the job-safe set now, not only at its next start.
    if (m_Graph != nullptr && !CanRunInJob())
        m_Graph->m_Flags &= ~uint8_t(kGraphJobSafe);
}

void Playable::SetTime(double time)
{
    // Makes the next AdvanceTime keep this time for one step: after SetTime(5.0) a step of 0.5
    // leaves 5.0, and the step after that moves on to 5.5.
    m_Flags |= kPlayableTimeWasSet;
    m_Time = time;
    if ((m_Flags & kPlayableSetTimeOnInputs) == 0)
        return;
    for (const PlayablePort& port : m_Ports->inputs)
        if (port.playable != nullptr)
            port.playable->SetTime(time);
}

void Playable::PropagateToInputs(int32_t a, int32_t b, int32_t c)
{
    // The base version only hands the three values down, so that an override further along the
    // inputs can act on them.
    for (const PlayablePort& port : m_Ports->inputs)
        if (port.playable != nullptr)
            port.playable->PropagateToInputs(a, b, c);
}

void Playable::AdvanceTime(double delta)
{
    if ((m_Flags & kPlayableTimeWasSet) == 0)
    {
        // Not updated after a SetTime, so it still holds the time before the last ordinary step,
        // and the comparison at the end can expose the jump.
        m_PreviousTime = m_Time;
        const double advanced = m_Time + delta;
        switch (m_ExtrapolationMode)
        {
        // Holds at the end and reports done. From 4.75 by 0.5 with a duration of 5, the duration
        // itself is stored, the difference is exactly 0 and the flag is set; an earlier time
        // clears it.
        case 2:
            m_Time = advanced < m_Duration ? advanced : m_Duration;
            SetFlag(kPlayableDone, std::fabs(m_Time - m_Duration) <= 1e-30);
            break;
        // Holds at the end as well, but leaves the done flag alone.
        case 0:
            m_Time = advanced < m_Duration ? advanced : m_Duration;
            break;
        // Loops: from 4.75 by 0.5 with a duration of 5, fmod(5.25, 5) gives 0.25. With a duration
        // of nearly zero there is nothing to wrap around, so time just runs on.
        case 1:
            m_Time =
                (advanced >= m_Duration && std::fabs(m_Duration) > 1e-6) ? std::fmod(advanced, m_Duration) : advanced;
            break;
        default:
            m_Time = advanced;
            break;
        }
    }
    // Compares where a plain step would have landed with the time actually stored. The loop from
    // 4.75 to 0.25 is off by 5 and counts as a jump; so does holding at 5 instead of 5.25.
    SetFlag(kPlayableTimeJumped, std::fabs(m_PreviousTime + delta - m_Time) > 1e-6);
    m_Flags &= ~uint32_t(kPlayableTimeWasSet);
}

bool Playable::SetOutput(Playable* playable, int32_t port)
{
    // Here -1 means port 0, while in SetInput it appends a port.
    if (port == -1)
        port = 0;
    if (port < 0 || uint32_t(port) >= m_Ports->outputs.size())
    {
        ORVEX_ERROR("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayablePort& entry = m_Ports->outputs[uint32_t(port)];
    // An occupied output refuses a second playable, but null passes: Connect uses that to take an
    // output back when the input side fails.
    if (playable != nullptr && entry.playable != nullptr)
    {
        ORVEX_ERROR("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                    "Disconnect it first",
                    port);
        return false;
    }
    entry.playable = playable;
    MarkConnectionsChanged();
    return true;
}

bool Playable::SetInput(Playable* playable, int32_t port)
{
    if (port == -1)
    {
        // A full array moves to the next size class (at the last one both
        // arrays double) before the new input is appended.
        if (m_Ports->inputs.size() == m_Ports->inputs.capacity())
            m_Ports = GetDirectorManager().GetPortPool().Grow(m_Ports);
        // An appended input starts at full weight, whereas ports added by SetInputCount start at
        // 0.
        m_Ports->inputs.push_back(PlayablePort{1.0f, playable});
    }
    else if (port < 0 || uint32_t(port) >= m_Ports->inputs.size())
    {
        return false;
    }
    else
    {
        // Only the pointer is replaced, so a weight set before connecting survives.
        m_Ports->inputs[uint32_t(port)].playable = playable;
    }
    MarkConnectionsChanged();
    return true;
}

void Playable::DisconnectInputPort(int32_t port)
{
    // The caller must have checked the port. Only this side is cleared and nothing is marked as
    // changed; DisconnectInput adds both.
    m_Ports->inputs[uint32_t(port)] = PlayablePort{1.0f, nullptr};
}

void Playable::DisconnectOutputPort(int32_t port)
{
    if (port < 0 || uint32_t(port) >= m_Ports->outputs.size())
    {
        ORVEX_ERROR("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Ports->outputs[uint32_t(port)] = PlayablePort{1.0f, nullptr};
}

void Playable::DisconnectInput(int32_t port)
{
    if (port < 0 || uint32_t(port) >= m_Ports->inputs.size())
    {
        ORVEX_ERROR("Attempt to disconnect invalid input (%d)", port);
        return;
    }
    Playable* source = m_Ports->inputs[uint32_t(port)].playable;
    DisconnectInputPort(port);
    if (source != nullptr && source->GetOutputCount() != 0)
        source->m_Ports->outputs[0].playable = nullptr;
    MarkConnectionsChanged();
}

void Playable::DisconnectAllInputs()
{
    // Disconnecting empties a port without removing it, so the indices hold through the loop.
    for (uint32_t i = 0; i < m_Ports->inputs.size(); ++i)
        if (m_Ports->inputs[i].playable != nullptr)
            DisconnectInput(int32_t(i));
}

void Playable::DisconnectAllOutputs()
{
    for (uint32_t i = 0; i < m_Ports->outputs.size(); ++i)
    {
        Playable* fed = m_Ports->outputs[i].playable;
        if (fed == nullptr)
            continue;
        // One output stands for one connection, so the search ends at the first match. If a second
        // output feeds the same playable, its turn finds the next input, the first being empty by
        // then.
        for (uint32_t j = 0; j < fed->m_Ports->inputs.size(); ++j)
        {
            if (fed->m_Ports->inputs[j].playable == this)
            {
                fed->DisconnectInput(int32_t(j));
                break;
            }
        }
        // The fed playable's input cleared this output only when it was
        // port 0; clear it here in every case.
        m_Ports->outputs[i].playable = nullptr;
    }
    MarkConnectionsChanged();
}

void Playable::SetInputCount(int32_t requested)
{
    if (requested > kMaxPorts)
    {
        ORVEX_ERROR("A playable may have at most %d inputs; %d were asked for", kMaxPorts, requested);
        return;
    }
    const uint32_t count = requested > 0 ? uint32_t(requested) : 0u;
    // Grow climbs one size class at a time, so a large count may need several rounds.
    while (count > m_Ports->inputs.capacity())
        m_Ports = GetDirectorManager().GetPortPool().Grow(m_Ports);
    m_Ports->inputs.resize_with_value(count, PlayablePort{0.0f, nullptr});
    MarkConnectionsChanged();
}

void Playable::SetOutputCount(int32_t requested)
{
    if (requested > kMaxPorts)
    {
        ORVEX_ERROR("A playable may have at most %d outputs; %d were asked for", kMaxPorts, requested);
        return;
    }
    const uint32_t count = requested > 0 ? uint32_t(requested) : 0u;
    while (count > m_Ports->outputs.capacity())
        m_Ports = GetDirectorManager().GetPortPool().Grow(m_Ports);
    m_Ports->outputs.resize_with_value(count, PlayablePort{0.0f, nullptr});
    MarkConnectionsChanged();
}

void Playable::NotifyState(const FrameData& frame)
{
    // The first manual evaluation counts as a start too, because Play queues none for a manual
    // graph.
    if (frame.evaluationKind == kEvaluateGraphStart || frame.evaluationKind == kEvaluateManual)
    {
        if ((m_Flags & kPlayableGraphStartNotified) == 0)
        {
            CallPlayableScript(*this, kScriptOnGraphStart, &frame, 0, nullptr);
            m_Flags |= kPlayableGraphStartNotified;
            m_Flags &= ~uint32_t(kPlayableGraphStopNotified | kPlayableDone);
        }
    }
    // The stored state begins at -1, so the first visit reports its state whether that is 0 or 1.
    if (frame.effectivePlayState != m_LastNotifiedPlayState)
    {
        m_LastNotifiedPlayState = frame.effectivePlayState;
        OnPlayStateChanged(frame.effectivePlayState);
        CallPlayableScript(*this, kScriptOnPlayStateChanged, &frame, frame.effectivePlayState, nullptr);
    }
    if (frame.evaluationKind == kEvaluateGraphStop)
        NotifyGraphStop();
}

void Playable::NotifyGraphStop()
{
    // Both a stop walk and OnDestroy come here. The two flags take turns, so a stop is reported
    // once for each start, and not at all to a playable that never started.
    if ((m_Flags & kPlayableGraphStartNotified) == 0 || (m_Flags & kPlayableGraphStopNotified) != 0)
        return;
    CallPlayableScript(*this, kScriptOnGraphStop, nullptr, 0, nullptr);
    m_Flags |= kPlayableGraphStopNotified;
    m_Flags &= ~uint32_t(kPlayableGraphStartNotified);
}

void Playable::OnDestroy()
{
    // Stop is reported before destroy, and both before the instance is released and the callback
    // index reset.
    NotifyGraphStop();
    CallPlayableScript(*this, kScriptOnDestroy, nullptr, 0, nullptr);
    if (!m_ScriptInstance.HasHandle())
        return;
    m_ScriptInstance.Release();
    m_ScriptCallbackIndex = 0;
    // Every handle to the playable turns invalid now.
    if (m_HandleNode != nullptr)
        __atomic_add_fetch(&m_HandleNode->version, 1u, __ATOMIC_RELEASE);
}
