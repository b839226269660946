#pragma once

// The managed entry points the text library calls: the static
// "InvokeTextureRebuilt_Internal" of OrvexEngine.Font, which raises the
// script event Font.textureRebuilt. Filled after the assemblies load and
// cleared before they reload (Scripting::RegisterClassCache); empty without
// a scripting runtime, when nothing is called.
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

struct TextScriptingClasses
{
    ScriptingMethod invokeTextureRebuilt;
};

const TextScriptingClasses& GetTextScriptingClasses();
void FillTextScriptingClasses();
void ClearTextScriptingClasses();
// Registers the fill and clear functions once.
void RegisterTextScriptingClasses();
