#pragma once

// The managed classes and entry point the text code needs: the record
// classes CharacterInfo, UIVertex, UICharInfo and UILineInfo and the class
// TextGenerator (for the arrays the text calls make), and the static
// "InvokeTextureRebuilt_Internal" of OrvexEngine.Font, which raises the
// script event Font.textureRebuilt. Filled after the assemblies load and
// cleared before they reload (Scripting::RegisterClassCache); empty without
// a scripting runtime, when nothing is called.
//
// Threading: main thread.

#include "Runtime/Mono/ScriptingApi.h"

struct TextScriptingClasses
{
    MonoClass* characterInfo = nullptr;
    ScriptingMethod invokeTextureRebuilt;
    MonoClass* textGenerator = nullptr;
    MonoClass* uiCharInfo = nullptr;
    MonoClass* uiLineInfo = nullptr;
    MonoClass* uiVertex = nullptr;
};

const TextScriptingClasses& GetTextScriptingClasses();
void FillTextScriptingClasses();
void ClearTextScriptingClasses();
// Registers the fill and clear functions once.
void RegisterTextScriptingClasses();
