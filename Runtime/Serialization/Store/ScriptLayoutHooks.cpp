#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"

namespace
{
ScriptLayoutHooks s_Hooks;
}

void SetScriptLayoutHooks(const ScriptLayoutHooks& hooks)
{
    s_Hooks = hooks;
}

const ScriptLayoutHooks& GetScriptLayoutHooks()
{
    return s_Hooks;
}
