#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Mono/MonoFunctionTable.h"

ORVEX_IMPLEMENT_CLASS(MonoScript, 115)

void MonoScript::Init(MonoClass* klass)
{
    m_Class = klass;
    SetName(klass != nullptr ? g_MonoFunctions.mono_class_get_name(klass) : "");
}
