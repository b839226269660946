/*
 * Fills or empties a single player-loop table entry by plain assignment, so repeating either call
 * changes nothing further.
 */
#include "Runtime/Web/Requests/WebRequestsWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"

void InstallWebRequestsWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::WebRequestsUpdate] = &PollDownloadHandlerScripts;
}

void UninstallWebRequestsWiring()
{
    GetPlayerLoopHookTable()[PlayerLoopSlot::WebRequestsUpdate] = nullptr;
}
