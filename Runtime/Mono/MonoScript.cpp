#include "Runtime/Mono/MonoScript.h"

#include <mono/metadata/class.h>

ORVEX_IMPLEMENT_CLASS(MonoScript, 115)

void MonoScript::Init(MonoClass* klass)
{
    m_Class = klass;
    SetName(klass != nullptr ? mono_class_get_name(klass) : "");
}
