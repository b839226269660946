#pragma once

// The start-up and shut-down of the animation probes that make engine
// objects without the player: core and object model around the probe's body.

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"

// The body's result, or 1 when the object model fails to start or to clean
// up.
inline int RunObjectModelProbe(int (*run)())
{
    InitializeCore();
    int result = 1;
    if (InitializeObjectModel())
        result = run();
    if (CleanupObjectModel() != 0)
        result = 1;
    return result;
}
