/*
 * Ties an output to its source playable through a versioned handle, so a source that has been
 * destroyed reads as null instead of dangling. Script outputs register a callback for phase 2,
 * which walks the playables below each output's source and calls ProcessFrame on them.
 */
#include "Runtime/Animation/Director/PlayableOutput.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph) : m_Graph(graph), m_NameHash(nameHash) {}

PlayableOutput::~PlayableOutput()
{
    m_UserData.Release();
}

void PlayableOutput::Release()
{
    // Releasing the node makes every handle to this output stale. Clearing the pointer keeps a
    // second call from pushing the same node twice.
    GetDirectorManager().GetOutputHandlePool().Release(m_HandleNode);
    m_HandleNode = nullptr;
    m_UserData.Release();
}

ScriptingObjectPtr PlayableOutput::GetInternalUserData() const
{
    return m_UserData.HasHandle() ? m_UserData.Resolve() : nullptr;
}

void PlayableOutput::SetInternalUserData(ScriptingObjectPtr data)
{
    m_UserData.Release();
    if (data != nullptr)
        m_UserData.AcquireStrong(data);
}

PlayableHandle PlayableOutput::GetHandle()
{
    // The node is taken on first use, so an output nobody asks a handle of costs none.
    if (m_HandleNode == nullptr)
        m_HandleNode = GetDirectorManager().GetOutputHandlePool().Allocate();
    m_HandleNode->target = this;
    return PlayableHandle{m_HandleNode, m_HandleNode->version};
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = PlayableHandle::Null();
        return true;
    }
    // A refused playable leaves the previous source in place.
    if (playable->GetOutputType() != kPlayableOutputTypeAny && playable->GetOutputType() != GetOutputType())
        return false;
    m_SourceChanged = true;
    m_Source = playable->GetHandle();
    return true;
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_Source.Get<Playable>();
    // A marked playable still has a valid handle until it is deleted, so the flag is tested too.
    return source != nullptr && !source->HasFlag(kPlayableMarkedForDestruction) ? source : nullptr;
}

void ScriptPlayableOutput::GetPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& out)
{
    out.push_back(PlayablePhaseCallback{ScriptPlayableOutput::ProcessOutputs, 2});
}

namespace
{
bool ProcessVisit(PlayableVisit& visit)
{
    visit.node->ProcessFrame(visit.context0, *visit.frame, visit.context1);
    // Returning true makes the walk descend into every playable it visits.
    return true;
}
} // namespace

void ScriptPlayableOutput::ProcessOutputs(dynamic_array<PlayableOutput*>& outputs)
{
    for (PlayableOutput* output : outputs)
    {
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        Playable* root = source;
        Playable* parent = nullptr;
        // The port picks which input of the source to start from. With 2 inputs, port 1 starts at
        // the second input with the source as parent; port -1 or 5 starts at the source itself
        // with no parent.
        if (output->m_SourceInputPort >= 0 && uint32_t(output->m_SourceInputPort) < source->GetInputCount())
        {
            root = source->GetInput(output->m_SourceInputPort);
            parent = source;
        }
        // The chosen input port may have nothing connected.
        if (root == nullptr)
            continue;
        FrameData frame;
        frame.frameID = root->m_LastFrameID;
        frame.deltaTime = output->GetGraph() != nullptr ? output->GetGraph()->m_LastDeltaTime : 0.0;
        frame.playerData = output->GetInternalUserData();
        PlayableVisit visit{&frame, root, parent, 0, 0, 1.0f, false};
        WalkPlayables(visit, ProcessVisit);
    }
}
