#include "Runtime/Text/TextScriptingClasses.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingQueries.h"

namespace
{
TextScriptingClasses s_Classes;
} // namespace

const TextScriptingClasses& GetTextScriptingClasses()
{
    return s_Classes;
}

void FillTextScriptingClasses()
{
    s_Classes.invokeTextureRebuilt =
        Scripting::FindMethodOrLog("OrvexEngine.dll", "OrvexEngine", "Font", "InvokeTextureRebuilt_Internal");
}

void ClearTextScriptingClasses()
{
    s_Classes = TextScriptingClasses();
}

void RegisterTextScriptingClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    Scripting::RegisterClassCache(&FillTextScriptingClasses, &ClearTextScriptingClasses);
}
