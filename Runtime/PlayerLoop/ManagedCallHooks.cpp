#include "Runtime/PlayerLoop/ManagedCallHooks.h"

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
ManagedCallHooks s_Hooks;
}

void SetManagedCallHooks(const ManagedCallHooks& hooks)
{
    s_Hooks = hooks;
}

const ManagedCallHooks& GetManagedCallHooks()
{
    return s_Hooks;
}

void RaiseManagedArgumentException(const char* message)
{
    if (s_Hooks.raiseArgumentException != nullptr)
        s_Hooks.raiseArgumentException(message);
    else
        ORVEX_ERROR("%s", message);
}
