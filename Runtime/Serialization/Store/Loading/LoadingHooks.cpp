/*
 * Holds one process-wide hook table; each set replaces all its members at once.
 */
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"

namespace
{
LoadingHooks g_LoadingHooks;
}

void SetLoadingHooks(const LoadingHooks& hooks)
{
    g_LoadingHooks = hooks;
}

const LoadingHooks& GetLoadingHooks()
{
    return g_LoadingHooks;
}
