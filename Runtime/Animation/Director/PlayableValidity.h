#pragma once

// The validity checks of the script-facing playable operations, as answers:
// which exception a stale, null or never-created handle calls for and its
// text. The script bindings raise the answer (and return at once); native
// callers test PlayableHandle::IsValid instead.
//
// Threading: any thread (reads the handle node's version).

#include "Runtime/Animation/Director/PlayableHandle.h"

enum PlayableCheckFailure
{
    kPlayableCheckPassed = 0,
    kPlayableCheckInvalidOperation,
    kPlayableCheckNullReference,
    kPlayableCheckArgument,
    kPlayableCheckArgumentNull,
};

struct PlayableCheck
{
    PlayableCheckFailure failure;
    const char* message;
    bool Passed() const { return failure == kPlayableCheckPassed; }
};

PlayableCheck CheckGraphHandle(const PlayableHandle& graph);
PlayableCheck CheckOutputHandle(const PlayableHandle& output);
// A null playable passes when `nullAllowed`.
PlayableCheck CheckPlayableHandle(const PlayableHandle& playable, bool nullAllowed);
// A stale graph or playable fails; otherwise `belongs` tells whether the
// playable is the graph's.
PlayableCheck CheckBelongsToGraph(const PlayableHandle& graph, const PlayableHandle& playable, bool& belongs);
