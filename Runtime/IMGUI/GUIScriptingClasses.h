#pragma once

// The managed methods and classes of the engine assembly that the
// immediate-mode GUI calls or makes, in one record built on the first Get
// (an absent method or class is logged, "Unable to find ...", and left
// empty; callers test an entry before use) and registered as a scripting
// class cache, so that it is freed before the assemblies are reloaded and
// built again for the new ones. A run that never asks builds none and logs
// nothing.
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

struct IMGUIScriptingClasses
{
    ScriptingMethod makeMasterEventCurrent;
    ScriptingMethod callWindowDelegate;
    MonoClass* guiSkin = nullptr;
    MonoClass* guiStyle = nullptr;
    ScriptingMethod getGUITargetAttrValue;
    ScriptingMethod endContainerGUIFromException;
    ScriptingMethod endGUIFromException;
    ScriptingMethod processEvent;
    ScriptingMethod beginGUI;
    ScriptingMethod endGUI;
    MonoClass* sliderState = nullptr;
    ScriptingMethod setMouseMoved;
};

const IMGUIScriptingClasses& GetIMGUIScriptingClasses();
