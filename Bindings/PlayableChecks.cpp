/*
 * Turns the outcome of a playable, graph or output validity check into either a native pointer or
 * a pending script exception. The three Checked functions run their check on the handle and pass
 * the result to PlayableCheckPassed, which picks the exception class from the failure kind. The
 * pointer is read from the handle only after a pass.
 */
#include "Bindings/PlayableChecks.h"

#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Mono/ScriptingExceptions.h"

bool Bindings::PlayableCheckPassed(const PlayableCheck& check)
{
    switch (check.failure)
    {
    case kPlayableCheckPassed:
        return true;
    case kPlayableCheckInvalidOperation:
        // The message is an argument of "%s", not the format itself, so a percent sign in it is
        // printed as it stands.
        Scripting::RaiseInvalidOperationException("%s", check.message);
        break;
    case kPlayableCheckNullReference:
        Scripting::RaiseNullExceptionFormatted("%s", check.message);
        break;
    case kPlayableCheckArgument:
        Scripting::RaiseArgumentException("%s", check.message);
        break;
    case kPlayableCheckArgumentNull:
        Scripting::RaiseManagedException("System", "ArgumentNullException", "%s", check.message);
        break;
    }
    return false;
}

Playable* Bindings::CheckedPlayable(const PlayableHandle* handle)
{
    return PlayableCheckPassed(CheckPlayableHandle(*handle, false)) ? handle->Get<Playable>() : nullptr;
}

PlayableGraph* Bindings::CheckedGraph(const PlayableHandle* handle)
{
    return PlayableCheckPassed(CheckGraphHandle(*handle)) ? handle->Get<PlayableGraph>() : nullptr;
}

PlayableOutput* Bindings::CheckedOutput(const PlayableHandle* handle)
{
    return PlayableCheckPassed(CheckOutputHandle(*handle)) ? handle->Get<PlayableOutput>() : nullptr;
}
