#pragma once

// The validity checks of the script-facing playable calls, raised: each
// answers the graph, output or playable a handle designates when its check
// passes, and otherwise raises the check's exception (pending, for the
// caller to return at once) and answers null. Shared by the playable graph
// calls and the animation playable calls.
//
// Threading: the scripting thread (main thread).

#include "Runtime/Animation/Director/PlayableValidity.h"

class Playable;
class PlayableGraph;
class PlayableOutput;

namespace Bindings
{
// Raises the failed check's exception; true when the check passed.
bool PlayableCheckPassed(const PlayableCheck& check);
// A null playable fails.
Playable* CheckedPlayable(const PlayableHandle* handle);
PlayableGraph* CheckedGraph(const PlayableHandle* handle);
PlayableOutput* CheckedOutput(const PlayableHandle* handle);
} // namespace Bindings
