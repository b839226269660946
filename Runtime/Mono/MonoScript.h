#pragma once

// The engine object that stands for one script class: named after the class
// and holding the managed class itself (not serialized).
//
// Threading: main thread only.
//
// Persistent id 115.

#include "Runtime/ObjectModel/NamedObject.h"

typedef struct _MonoClass MonoClass;

class MonoScript : public NamedObject
{
public:
    MonoScript(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ORVEX_DECLARE_CLASS(MonoScript, NamedObject)

    // Takes the class and its name.
    void Init(MonoClass* klass);
    MonoClass* GetClass() const { return m_Class; }

private:
    MonoClass* m_Class = nullptr;
};
