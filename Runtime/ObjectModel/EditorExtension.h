#pragma once

// The abstract base of GameObject, Component and NamedObject; adds no state.

#include "Runtime/ObjectModel/Object.h"

class EditorExtension : public Object
{
public:
    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    ORVEX_DECLARE_CLASS(EditorExtension, Object)
};
