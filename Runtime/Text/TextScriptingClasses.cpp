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
    s_Classes.characterInfo = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "CharacterInfo");
    s_Classes.invokeTextureRebuilt =
        Scripting::FindMethodOrLog("OrvexEngine.dll", "OrvexEngine", "Font", "InvokeTextureRebuilt_Internal");
    s_Classes.textGenerator = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "TextGenerator");
    s_Classes.uiCharInfo = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "UICharInfo");
    s_Classes.uiLineInfo = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "UILineInfo");
    s_Classes.uiVertex = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "UIVertex");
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
