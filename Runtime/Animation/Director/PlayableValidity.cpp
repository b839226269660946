#include "Runtime/Animation/Director/PlayableValidity.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableGraph.h"

namespace
{
constexpr PlayableCheck kPassed{kPlayableCheckPassed, ""};
constexpr const char* kGraphDeleted = "This PlayableGraph is invalid. It may have been deleted.";
constexpr const char* kPlayableDeleted = "The playable passed as an argument is invalid. It may have been deleted.";

// A node the pool does not know (a forged pointer) is never read: it counts
// as stale.
PlayableCheck Check(const PlayableHandle& handle, const PlayableHandlePool& pool, PlayableCheck neverCreated,
                    PlayableCheck null, PlayableCheck stale)
{
    if (handle.IsNeverCreated())
        return neverCreated;
    if (handle.IsNull())
        return null;
    return pool.IsValidHandle(handle) ? kPassed : stale;
}
} // namespace

PlayableCheck CheckGraphHandle(const PlayableHandle& graph)
{
    return Check(graph, GetDirectorManager().GetGraphHandlePool(),
                 {kPlayableCheckInvalidOperation, "This PlayableGraph is invalid. To create a valid PlayableGraph, "
                                                  "please use the CreateGraph method."},
                 {kPlayableCheckNullReference, "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify "
                                               "that they are valid before calling methods on them."},
                 {kPlayableCheckInvalidOperation, kGraphDeleted});
}

PlayableCheck CheckOutputHandle(const PlayableHandle& output)
{
    return Check(output, GetDirectorManager().GetOutputHandlePool(),
                 {kPlayableCheckInvalidOperation, "This PlayableOutput is invalid. To create a valid PlayableOutput, "
                                                  "please use the PlayableGraph.CreateOutput method."},
                 {kPlayableCheckNullReference, "This PlayableOutput is null. Call IsValid() on PlayableOutputs to "
                                               "verify that they are valid before calling methods on them."},
                 {kPlayableCheckInvalidOperation, "This PlayableOutput is invalid. It may have been deleted."});
}

PlayableCheck CheckPlayableHandle(const PlayableHandle& playable, bool nullAllowed)
{
    return Check(playable, GetDirectorManager().GetPlayableHandlePool(),
                 {kPlayableCheckArgument, "The playable passed as an argument is invalid. To create a valid playable, "
                                          "please use the appropriate Create method"},
                 nullAllowed ? kPassed
                             : PlayableCheck{kPlayableCheckArgumentNull,
                                             "The playable passed as an argument is null. Call IsValid() on "
                                             "playables to verify that they are valid before you use them."},
                 {kPlayableCheckInvalidOperation, kPlayableDeleted});
}

PlayableCheck CheckBelongsToGraph(const PlayableHandle& graph, const PlayableHandle& playable, bool& belongs)
{
    belongs = false;
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* owner = director.GetGraphHandlePool().IsValidHandle(graph) ? graph.Get<PlayableGraph>() : nullptr;
    if (owner == nullptr)
        return {kPlayableCheckInvalidOperation, kGraphDeleted};
    Playable* node = director.GetPlayableHandlePool().IsValidHandle(playable) ? playable.Get<Playable>() : nullptr;
    if (node == nullptr)
        return {kPlayableCheckInvalidOperation, kPlayableDeleted};
    belongs = node->GetGraph() == owner;
    return kPassed;
}
