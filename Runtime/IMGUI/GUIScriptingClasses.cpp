/*
 * Looks up methods and classes by name in the engine assembly and keeps them in one heap record,
 * which `Build` fills, `Free` deletes and the getter returns by reference.
 */
#include "Runtime/IMGUI/GUIScriptingClasses.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
IMGUIScriptingClasses* s_Record = nullptr;

ScriptingMethod Method(const char* className, const char* name)
{
    return Scripting::FindMethodOrLog("OrvexEngine.dll", "OrvexEngine", className, name);
}

MonoClass* Class(const char* name)
{
    return Scripting::FindClassOrLog("OrvexEngine.dll", "OrvexEngine", name);
}

// Overwrites `s_Record` without freeing an earlier one, so it must run only while the pointer is
// null, at first use or after `Free`.
void Build()
{
    s_Record = ORVEX_NEW_ALIGNED(IMGUIScriptingClasses, kMemScriptManager, 16);
    IMGUIScriptingClasses& record = *s_Record;
    record.makeMasterEventCurrent = Method("Event", "Internal_MakeMasterEventCurrent");
    record.callWindowDelegate = Method("GUI", "CallWindowDelegate");
    record.guiSkin = Class("GUISkin");
    record.guiStyle = Class("GUIStyle");
    record.getGUITargetAttrValue = Method("GUITargetAttribute", "GetGUITargetAttrValue");
    record.endContainerGUIFromException = Method("GUIUtility", "EndContainerGUIFromException");
    record.endGUIFromException = Method("GUIUtility", "EndGUIFromException");
    record.processEvent = Method("GUIUtility", "ProcessEvent");
    record.beginGUI = Method("GUIUtility", "BeginGUI");
    record.endGUI = Method("GUIUtility", "EndGUI");
    record.sliderState = Class("SliderState");
    record.setMouseMoved = Method("SendMouseEvents", "SetMouseMoved");
}

void Free()
{
    ORVEX_DELETE(s_Record, kMemScriptManager);
    s_Record = nullptr;
}
} // namespace

// The reference is good until `Free` runs. Ask again for each use instead of keeping it, because
// after an assembly reload the old record is deleted.
const IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    if (s_Record == nullptr)
    {
        Build();
        Scripting::RegisterClassCache(&Build, &Free);
    }
    return *s_Record;
}
