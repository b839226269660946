/*
 * Forwards install and uninstall straight to the scripting exception raisers.
 */
#include "Runtime/Mono/MonoWiring.h"

#include "Runtime/Mono/ScriptingExceptions.h"

void InstallMonoWiring()
{
    InstallScriptingExceptionRaisers();
}

void UninstallMonoWiring()
{
    UninstallScriptingExceptionRaisers();
}
